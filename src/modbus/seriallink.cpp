/*
 * Drives a QSerialPort through blocking calls, with no event loop. A link is opened first, then
 * configured, then written to and read from. Open and Configure share one sticky error: the first
 * failure is kept with its text, and both refuse to do anything after it. Reads and writes wait
 * through WaitInSlices, which cuts a long wait into short ones so that a cancel is noticed between
 * them.
 */
#include "modbus/seriallink.h"

#include "net/waitcanceller.h"

#include <QSerialPort>

#include <algorithm>
#include <charconv>

namespace divezor {

namespace {

// The longest the port's own waits last at a time: between two, a cancel is seen.
constexpr std::chrono::milliseconds kWaitSlice{20};

// Runs `wait` (a QSerialPort waitFor... call taking milliseconds) in slices until it succeeds,
// `limit` passes, the port reports an error other than the slice's time-out, or the calling
// thread's waits are cancelled. True when it succeeded.
template <typename Wait>
bool WaitInSlices(QSerialPort &port, std::chrono::milliseconds limit, Wait wait)
{
    // The deadline is fixed once, so slices that time out never extend the limit. With a limit of
    // 50 ms the waits last about 20, 20 and 10 ms.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (net::WaitsCancelled())
            return false;
        // Rounding up keeps a last fraction of a millisecond as a 1 ms wait; rounding down would
        // make it 0 and give up before the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero())
            return false;
        if (wait(static_cast<int>(std::min(left, kWaitSlice).count())))
            return true;
        // The error must be read before clearError resets it. Clearing it keeps an ordinary slice
        // time-out from being taken later for a real port error.
        const bool timedOut = port.error() == QSerialPort::TimeoutError;
        port.clearError();
        if (!timedOut)
            return false;
    }
}

// The whole text must be a number that fits an int: "9600" gives 9600, while "", "9600 " and "96x"
// give the fallback. A minus sign is accepted, so range checks are left to Configure and the port.
int DecimalOr(std::string_view text, int fallback)
{
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return fallback;
    return value;
}

} // namespace

struct SerialLink::Port {
    QSerialPort port;

    // Moves what the system holds for the port into the port's buffer, without waiting:
    // the exchange runs no event loop that would do it.
    void Pull()
    {
        // A wait of 0 ms reports a time-out when nothing has arrived, which is normal here, so the
        // error is cleared.
        if (port.isOpen()) {
            port.waitForReadyRead(0);
            port.clearError();
        }
    }
};

SerialLineSettings LineSettingsFromTexts(std::string_view speed, std::string_view dataBits,
                                         std::string_view parity, int stopIndex)
{
    SerialLineSettings settings;
    settings.speed = DecimalOr(speed, 19200);
    settings.dataBits = DecimalOr(dataBits, 8);
    // front() on an empty view is undefined, hence the test. The '\0' matches no parity letter, so
    // Configure refuses it.
    settings.parity = parity.empty() ? '\0' : parity.front();
    settings.stopIndex = stopIndex;
    return settings;
}

SerialLink::SerialLink() : port_(std::make_unique<Port>()) {}

// Defined here because unique_ptr can only destroy Port where the type is complete.
SerialLink::~SerialLink()
{
    if (port_->port.isOpen())
        port_->port.close();
}

bool SerialLink::Open(const std::string &name)
{
    if (lastError_ != 0)
        return false;
    name_ = name;
    if (name.empty()) {
        lastError_ = QSerialPort::DeviceNotFoundError;
        lastErrorText_ = "Cannot open serial port \"\": no port is selected";
        return false;
    }
    port_->port.setPortName(QString::fromStdString(name));
    if (port_->port.open(QIODevice::ReadWrite))
        return true;
    // Error and text are taken right after the failed open, while the port still holds them.
    lastError_ = port_->port.error();
    lastErrorText_ =
        "Cannot open serial port \"" + name + "\": " + port_->port.errorString().toStdString();
    return false;
}

// Settings are applied one by one up to the first refusal; those already applied stay, and the
// port is not closed.
bool SerialLink::Configure(const SerialLineSettings &settings)
{
    if (lastError_ != 0)
        return false;
    QSerialPort &port = port_->port;
    const std::string device = DeviceName();
    auto refuse = [&](const std::string &what, const std::string &why) {
        // A value turned down before the port is asked, such as 9 data bits, leaves the port at
        // NoError. The substitute code keeps lastError_ non-zero, which the sticky check relies
        // on.
        lastError_ = port.error() != QSerialPort::NoError ? port.error()
                                                          : QSerialPort::UnsupportedOperationError;
        lastErrorText_ = "Serial port " + device + " refuses " + what + ": " + why;
        return false;
    };
    // Called only after a setter has failed, so it reads the message of that failure.
    auto portWhy = [&] { return port.errorString().toStdString(); };

    if (!port.setBaudRate(settings.speed))
        return refuse(std::to_string(settings.speed) + " baud", portWhy());

    QSerialPort::DataBits dataBits;
    switch (settings.dataBits) {
    case 5: dataBits = QSerialPort::Data5; break;
    case 6: dataBits = QSerialPort::Data6; break;
    case 7: dataBits = QSerialPort::Data7; break;
    case 8: dataBits = QSerialPort::Data8; break;
    default:
        return refuse(std::to_string(settings.dataBits) + " data bits",
                      "a serial port takes 5 to 8 data bits");
    }
    if (!port.setDataBits(dataBits))
        return refuse(std::to_string(settings.dataBits) + " data bits", portWhy());

    QSerialPort::Parity parity;
    switch (settings.parity) {
    case 'N': parity = QSerialPort::NoParity; break;
    case 'O': parity = QSerialPort::OddParity; break;
    case 'E': parity = QSerialPort::EvenParity; break;
    case 'M': parity = QSerialPort::MarkParity; break;
    case 'S': parity = QSerialPort::SpaceParity; break;
    default:
        return refuse(std::string("parity \"") + settings.parity + "\"",
                      "the parity is one of N, O, E, M and S");
    }
    if (!port.setParity(parity))
        return refuse(std::string("parity ") + settings.parity, portWhy());

    static constexpr QSerialPort::StopBits kStopBits[] = {
        QSerialPort::OneStop, QSerialPort::OneAndHalfStop, QSerialPort::TwoStop};
    static constexpr const char *kStopNames[] = {"1", "1.5", "2"};
    // This check must come before the index is used on the two arrays below.
    if (settings.stopIndex < 0 || settings.stopIndex > 2)
        return refuse("stop bits index " + std::to_string(settings.stopIndex),
                      "the index is 0, 1 or 2");
#ifndef Q_OS_WIN
    // termios knows one and two stop bits only; Qt would quietly send one.
    if (settings.stopIndex == 1)
        return refuse("1.5 stop bits", "this system's serial ports take 1 or 2 stop bits");
#endif
    if (!port.setStopBits(kStopBits[settings.stopIndex]))
        return refuse(std::string(kStopNames[settings.stopIndex]) + " stop bits", portWhy());

    if (!port.setFlowControl(QSerialPort::NoFlowControl))
        return refuse("switching flow control off", portWhy());
    return true;
}

std::string SerialLink::DeviceName() const
{
    return name_;
}

int SerialLink::LastError() const
{
    return lastError_;
}

std::string SerialLink::LastErrorText() const
{
    return lastErrorText_;
}

std::string SerialLink::ReadAvailable(std::chrono::milliseconds waitLimit)
{
    QSerialPort &port = port_->port;
    if (!port.isOpen())
        return {};
    // Bytes already held by the system are returned without waiting; only an empty buffer leads to
    // a wait.
    port_->Pull();
    if (port.bytesAvailable() == 0)
        WaitInSlices(port, waitLimit, [&port](int ms) { return port.waitForReadyRead(ms); });
    // The wait's result is not needed: after a time-out or cancel the buffer is simply empty. What
    // comes back may be only the start of a reply, so a caller needing more must read again.
    return port.readAll().toStdString();
}

bool SerialLink::Write(std::string_view bytes)
{
    QSerialPort &port = port_->port;
    if (!port.isOpen())
        return false;
    if (port.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size()))
        return false;
    // Each wait hands at least one byte to the system or fails, so this ends.
    while (port.bytesToWrite() > 0 &&
           WaitInSlices(port, std::chrono::milliseconds(1000),
                        [&port](int ms) { return port.waitForBytesWritten(ms); })) {
    }
    // The loop also stops when a wait fails or is cancelled, and the bytes left over tell that
    // apart from success. Its 1000 ms limit starts anew with each wait, so a long write may take
    // longer in all.
    return port.bytesToWrite() == 0;
}

std::size_t SerialLink::BytesWaiting()
{
    if (!port_->port.isOpen() || net::WaitsCancelled())
        return 0;
    // bytesAvailable counts only the port object's own buffer, so newly arrived bytes must be
    // pulled in first.
    port_->Pull();
    return static_cast<std::size_t>(port_->port.bytesAvailable());
}

} // namespace divezor
