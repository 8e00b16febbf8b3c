// Starts tests/peers/controller_emulator.py for one test and stops it on every path.
#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

namespace divezor::testing {

/// A running controller emulator on 127.0.0.1. The constructor starts it and waits a bounded
/// time for the port it prints; the destructor kills it and reaps it.
class ControllerEmulator {
public:
    /// Starts the emulator with `arguments` (for example {"--mode", "pieces"}).
    explicit ControllerEmulator(const QStringList &arguments)
    {
        const QString script = QStringLiteral(DIVEZOR_PEERS_DIR "/controller_emulator.py");
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + arguments);
        if (!process_.waitForStarted(kStartLimitMs)) {
            error_ = "cannot start the emulator: " + process_.errorString().toStdString();
            return;
        }
        // The first line is the port; wait for it a bounded time, however it arrives.
        const QDeadlineTimer deadline(kStartLimitMs);
        while (!process_.canReadLine() && process_.state() == QProcess::Running &&
               !deadline.hasExpired())
            process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        const QByteArray line = process_.readLine().trimmed();
        bool ok = false;
        const uint value = line.toUInt(&ok);
        if (!ok || value == 0 || value > 65535) {
            error_ = "the emulator printed no port (got \"" + line.toStdString() + "\")";
            return;
        }
        port_ = static_cast<std::uint16_t>(value);
    }

    /// Kills the emulator and waits for it to end.
    ~ControllerEmulator()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kStartLimitMs);
        }
    }

    ControllerEmulator(const ControllerEmulator &) = delete;
    ControllerEmulator &operator=(const ControllerEmulator &) = delete;

    /// True when the emulator runs and told its port.
    bool Ready() const { return port_ != 0; }
    /// Why it is not ready.
    const std::string &Error() const { return error_; }
    /// Its TCP port on 127.0.0.1.
    std::uint16_t Port() const { return port_; }
    /// Its TCP port as decimal text.
    std::string PortText() const { return std::to_string(port_); }

private:
    static constexpr int kStartLimitMs = 10000;

    QProcess process_;
    std::uint16_t port_ = 0;
    std::string error_;
};

} // namespace divezor::testing
