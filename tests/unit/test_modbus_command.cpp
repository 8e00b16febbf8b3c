// The Modbus exchange's record when the serial port fails: a pseudo-terminal takes no parity
// but none (tcsetattr answers EINVAL), so it is a ready port that refuses a setting.
#include "comm/modbuscommand.h"

#include "snmp_captures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace divezor {
namespace {

using snmptest::HexBytes;

// A pseudo-terminal pair: the test keeps the master, the exchange opens the other end.
class PseudoTerminal {
public:
    PseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY))
    {
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            if (const char *name = ptsname(master_))
                device_ = name;
    }
    ~PseudoTerminal()
    {
        if (master_ >= 0)
            close(master_);
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    const std::string &Device() const { return device_; }

    // What reached the master within `waitMs`.
    std::string Received(int waitMs) const
    {
        pollfd ready{master_, POLLIN, 0};
        std::string bytes;
        char buffer[256];
        while (poll(&ready, 1, waitMs) > 0 && (ready.revents & POLLIN)) {
            const ssize_t count = read(master_, buffer, sizeof buffer);
            if (count <= 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(count));
            waitMs = 0;
        }
        return bytes;
    }

private:
    int master_;
    std::string device_;
};

TEST(ModbusCommand, APortThatFailsSendsNothingAndSaysWhy)
{
    PseudoTerminal pty;
    ASSERT_FALSE(pty.Device().empty());
    struct Case {
        const char *what;
        std::string device;
        SerialLineSettings line;
        std::string error; // how the link's error text starts
    };
    const Case cases[] = {
        {"even parity",
         pty.Device(),
         {19200, 8, 'E', 0},
         "Serial port " + pty.Device() + " refuses parity E: "},
        {"9 data bits",
         pty.Device(),
         {19200, 9, 'N', 0},
         "Serial port " + pty.Device() + " refuses 9 data bits: "},
        {"1.5 stop bits",
         pty.Device(),
         {19200, 8, 'N', 1},
         "Serial port " + pty.Device() + " refuses 1.5 stop bits: "},
        {"no such port",
         "/dev/divezor-no-such-port",
         {19200, 8, 'N', 0},
         "Cannot open serial port \"/dev/divezor-no-such-port\": "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ModbusJob job;
        job.transport = ModbusTransport::Rtu;
        job.device = c.device;
        job.line = c.line;
        const ModbusRecord record = RunModbusCommand(job);

        EXPECT_EQ(record.transport, ModbusTransport::Rtu);
        EXPECT_EQ(record.target, c.device);
        // Device 1, function 3, register 1000, length 8: the documented frame.
        EXPECT_EQ(record.requestFrame, HexBytes("01 03 03 E8 00 08 C4 7C"));
        EXPECT_FALSE(record.sent);
        EXPECT_EQ(record.linkError.rfind(c.error, 0), 0u) << record.linkError;
        EXPECT_TRUE(record.verdict.failed);
        EXPECT_EQ(record.verdict.errorText, record.linkError);
        EXPECT_EQ(record.valueText, "");
        EXPECT_EQ(record.replyFrame, "");
        EXPECT_EQ(record.crcNote, "");
        EXPECT_FALSE(record.exception.has_value());
        EXPECT_TRUE(record.values.empty());
        // The log shows the port's error alone: no frame lines.
        EXPECT_FALSE(ModbusFramesShown(record));
        EXPECT_EQ(ModbusResultLine(record), record.linkError);
        EXPECT_EQ(pty.Received(200), "");
    }
}

} // namespace
} // namespace divezor
