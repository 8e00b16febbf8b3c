// The serial line of one Modbus RTU exchange: open, configure, read and write with waits.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace divezor {

/// The line settings as the tab's lists give them.
struct SerialLineSettings {
    int speed = 19200; ///< baud
    int dataBits = 8;  ///< 5 to 8 are possible; 9 and 4 are refused
    char parity = 'E'; ///< N none, O odd, E even, M mark, S space
    int stopIndex = 0; ///< 0 one, 1 one and a half, 2 two stop bits
};

/// The stop bits' names, by SerialLineSettings::stopIndex.
inline constexpr std::array<const char *, 3> kModbusStopBitWords = {"1", "1.5", "2"};

/// Line settings from the lists' texts: a speed or data-bits text that is no decimal number
/// falls back to 19200 or 8; the parity is the text's first character.
SerialLineSettings LineSettingsFromTexts(std::string_view speed, std::string_view dataBits,
                                         std::string_view parity, int stopIndex);

/// One serial port for one exchange, closed when the object goes. Blocking calls only: it
/// needs no event loop and runs on the thread that made it. The first failure of Open or
/// Configure stays as the last error; later calls then do nothing. Its waits end at once when
/// the calling thread's current canceller is cancelled (net/waitcanceller.h), and the line then
/// looks silent: nothing more is waited for and no byte counts as waiting.
class SerialLink {
public:
    /// A closed port without an error.
    SerialLink();
    /// Closes the port.
    ~SerialLink();
    SerialLink(const SerialLink &) = delete;
    SerialLink &operator=(const SerialLink &) = delete;

    /// Opens `name` (a system location such as /dev/ttyUSB0) for reading and writing.
    bool Open(const std::string &name);
    /// Applies the line settings, without flow control.
    bool Configure(const SerialLineSettings &settings);
    /// The system location of the port, as given to Open.
    std::string DeviceName() const;
    /// 0 after a successful Open and Configure; otherwise non-zero.
    int LastError() const;
    /// What went wrong, naming the port; empty without an error.
    std::string LastErrorText() const;

    /// The bytes received and not yet read; when none wait, waits up to `waitLimit` for
    /// some and returns what came, possibly nothing.
    std::string ReadAvailable(std::chrono::milliseconds waitLimit);
    /// Writes all of `bytes` before returning; false when the port would not take them.
    bool Write(std::string_view bytes);
    /// How many received bytes wait to be read; none once the waits are cancelled.
    std::size_t BytesWaiting();

private:
    struct Port;
    std::unique_ptr<Port> port_;
    std::string name_;
    int lastError_ = 0;
    std::string lastErrorText_;
};

} // namespace divezor
