// Modbus peers for the tests: the pymodbus server over TCP and over a socat pty pair, and a
// misbehaving RTU slave of our own. Each starts its peer, waits a bounded time until the peer
// answers, and stops it on every path.
#pragma once

#include "comm/reportedtcp.h"
#include "modbus/modbusframes.h"
#include "modbus/seriallink.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#include "child_process.h"
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <memory>
#include <string>

namespace divezor::testing {

inline constexpr int kPeerStartLimitMs = 10000;

/// Asks a running `process` to end (by closing its standard input, or else by SIGTERM),
/// kills it when it has not ended within a bounded time, and reaps it.
inline void StopProcess(QProcess &process, bool byClosingInput)
{
    if (process.state() == QProcess::NotRunning)
        return;
    if (byClosingInput)
        process.closeWriteChannel();
    else
        process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

/// A child process that tells it is ready by its first output line. Closing its standard
/// input asks it to end; it is killed when it does not within a bounded time.
class PeerProcess {
public:
    /// Starts `program` with `arguments` and waits a bounded time for its first line.
    PeerProcess(const QString &program, const QStringList &arguments)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        EndWithTest(process_);
        process_.start(program, arguments);
        if (!process_.waitForStarted(kPeerStartLimitMs)) {
            error_ = "cannot start " + program.toStdString() + ": " +
                     process_.errorString().toStdString();
            return;
        }
        const QDeadlineTimer deadline(kPeerStartLimitMs);
        while (!process_.canReadLine() && process_.state() == QProcess::Running &&
               !deadline.hasExpired())
            process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        firstLine_ = process_.readLine().trimmed().toStdString();
        if (firstLine_.empty())
            error_ =
                program.toStdString() + " " + arguments.join(' ').toStdString() + " said nothing";
    }

    /// Ends the process and reaps it.
    ~PeerProcess() { StopProcess(process_, true); }

    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    /// The line the process printed first, without its line end; empty when it failed.
    const std::string &FirstLine() const { return firstLine_; }
    /// Why it is not ready; empty when it is.
    const std::string &Error() const { return error_; }

private:
    QProcess process_;
    std::string firstLine_;
    std::string error_;
};

/// Two connected pseudo-terminals made by socat, reachable as Near() and Far().
class PtyPair {
public:
    /// Starts socat and waits a bounded time until both ends exist.
    PtyPair()
    {
        if (!dir_.isValid()) {
            error_ = "no temporary folder";
            return;
        }
        socat_.setProcessChannelMode(QProcess::ForwardedChannels);
        EndWithTest(socat_);
        socat_.start("socat", {"pty,raw,echo=0,link=" + dir_.filePath("near"),
                               "pty,raw,echo=0,link=" + dir_.filePath("far")});
        if (!socat_.waitForStarted(kPeerStartLimitMs)) {
            error_ = "cannot start socat: " + socat_.errorString().toStdString();
            return;
        }
        const QDeadlineTimer deadline(kPeerStartLimitMs);
        while (!(QFileInfo::exists(dir_.filePath("near")) &&
                 QFileInfo::exists(dir_.filePath("far")))) {
            if (deadline.hasExpired() || socat_.state() != QProcess::Running) {
                error_ = "socat made no pty pair";
                return;
            }
            QThread::msleep(20);
        }
    }

    /// Stops socat, which removes the two ends.
    ~PtyPair() { StopProcess(socat_, false); }

    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    /// The end that the peer serves.
    std::string Near() const { return dir_.filePath("near").toStdString(); }
    /// The end that the program under test opens.
    std::string Far() const { return dir_.filePath("far").toStdString(); }
    /// Why it is not ready; empty when it is.
    const std::string &Error() const { return error_; }

private:
    QTemporaryDir dir_;
    QProcess socat_;
    std::string error_;
};

/// One RTU request on `device` at 19200 8N1; the reply collected until the line is silent
/// for 200 ms or two seconds pass.
inline std::string RtuProbe(const std::string &device, const ModbusRequest &request)
{
    SerialLink link;
    link.Open(device);
    link.Configure({19200, 8, 'N', 0});
    if (link.LastError() != 0 || !link.Write(ModbusRtuFrame(request)))
        return {};
    std::string reply = link.ReadAvailable(std::chrono::milliseconds(2000));
    for (int piece = 0; piece < 20 && !reply.empty(); ++piece) {
        const std::string more = link.ReadAvailable(std::chrono::milliseconds(200));
        if (more.empty())
            break;
        reply += more;
    }
    return reply;
}

inline QString PeerScript(const char *name)
{
    return QStringLiteral(DIVEZOR_PEERS_DIR "/") + QString::fromLatin1(name);
}

/// The pymodbus server of modbus_server.py serving Modbus TCP on 127.0.0.1.
class ModbusTcpPeer {
public:
    /// Starts the server and waits a bounded time until it answers a read.
    ModbusTcpPeer() : server_("/usr/bin/python3", {PeerScript("modbus_server.py"), "--tcp"})
    {
        if (!server_.Error().empty()) {
            error_ = server_.Error();
            return;
        }
        port_ = server_.FirstLine();
        const std::string read = ModbusTcpFrame(1, {1, 3, 0, 1});
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (!ReportedTcpTransaction("127.0.0.1", port_, std::chrono::milliseconds(1000), read)
                     .empty())
                return;
            QThread::msleep(100);
        }
        error_ = "the Modbus TCP server on port " + port_ + " does not answer";
    }

    /// Its port on 127.0.0.1, as decimal text.
    const std::string &Port() const { return port_; }
    /// Why it is not ready; empty when it is.
    const std::string &Error() const { return error_; }

private:
    PeerProcess server_;
    std::string port_;
    std::string error_;
};

/// An RTU peer on the near end of a pty pair; the test opens Device(), the far end.
class ModbusRtuPeer {
public:
    /// Starts `script` on the pair's near end and waits a bounded time until it answers
    /// `probe` on the far end.
    ModbusRtuPeer(const char *script, const QStringList &arguments, const ModbusRequest &probe)
    {
        if (!pty_.Error().empty()) {
            error_ = pty_.Error();
            return;
        }
        peer_ = std::make_unique<PeerProcess>("/usr/bin/python3",
                                              QStringList{PeerScript(script)} + arguments +
                                                  QStringList{QString::fromStdString(pty_.Near())});
        if (!peer_->Error().empty()) {
            error_ = peer_->Error();
            return;
        }
        for (int attempt = 0; attempt < 5; ++attempt)
            if (!RtuProbe(pty_.Far(), probe).empty())
                return;
        error_ = std::string(script) + " does not answer on " + pty_.Far();
    }

    /// The pymodbus server of modbus_server.py serving Modbus RTU.
    static std::unique_ptr<ModbusRtuPeer> Pymodbus()
    {
        return std::make_unique<ModbusRtuPeer>("modbus_server.py", QStringList{"--rtu"},
                                               ModbusRequest{1, 3, 0, 1});
    }

    /// The misbehaving slave of modbus_rtu_misbehaving.py.
    static std::unique_ptr<ModbusRtuPeer> Misbehaving()
    {
        return std::make_unique<ModbusRtuPeer>("modbus_rtu_misbehaving.py", QStringList{},
                                               ModbusRequest{1, 3, 1, 2});
    }

    /// The device the program under test opens.
    std::string Device() const { return pty_.Far(); }
    /// Why it is not ready; empty when it is.
    const std::string &Error() const { return error_; }

private:
    PtyPair pty_;
    std::unique_ptr<PeerProcess> peer_;
    std::string error_;
};

} // namespace divezor::testing
