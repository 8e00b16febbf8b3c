// Starts net-snmp's agent (Debian package "snmpd") on 127.0.0.1 for a test and stops it on every
// path. Its configuration is written into a temporary folder: read community "tarnel", write
// community "vostrim", a fixed system group (sysContact, sysName and sysLocation left out, so
// they are writable and kept in that folder), and the objects of snmpd_pass.sh. The communities
// name no view, so a walk sees every object the agent has. Its log carries no line per request:
// nobody reads the pipe it goes to while a test runs, and a walk's thousands of requests would
// fill it and stop the agent.
#pragma once

#include "net/sockets.h"
#include "snmp/snmpsend.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>

#include "child_process.h"
#include "udp_ports.h"
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <cstdint>
#include <string>

namespace divezor::testing {

/// A running snmpd on 127.0.0.1. The constructor starts it and waits a bounded time until it
/// answers a Get; the destructor stops it and reaps it.
class SnmpdAgent {
public:
    static constexpr const char *kReadCommunity = "tarnel";
    static constexpr const char *kWriteCommunity = "vostrim";
    static constexpr const char *kSysDescr = "Divezor test agent";
    static constexpr const char *kSysObjectId = "1.3.6.1.4.1.38783.1";
    static constexpr const char *kSysServices = "72";

    SnmpdAgent()
    {
        if (!folder_.isValid() || !WriteConfiguration()) {
            error_ = "cannot write the agent's configuration";
            return;
        }
        QString program = QStandardPaths::findExecutable("snmpd");
        if (program.isEmpty())
            program = QStandardPaths::findExecutable("snmpd", {"/usr/sbin", "/sbin"});
        if (program.isEmpty()) {
            error_ = "snmpd is not installed (Debian package snmpd)";
            return;
        }
        // A port just freed can be taken by someone else before the agent binds it: try again.
        for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
            const std::uint16_t port = FreeUdpPort("127.0.0.1");
            if (port != 0 && Start(program, port))
                port_ = port;
        }
    }

    /// Stops the agent and waits for it to end.
    ~SnmpdAgent() { Stop(); }

    SnmpdAgent(const SnmpdAgent &) = delete;
    SnmpdAgent &operator=(const SnmpdAgent &) = delete;

    /// True when the agent runs and answers.
    bool Ready() const { return port_ != 0; }
    /// Why it is not ready.
    const std::string &Error() const { return error_; }
    /// Its UDP port on 127.0.0.1.
    std::uint16_t Port() const { return port_; }
    /// What the agent wrote to its log so far.
    QByteArray Log() { return process_.readAll(); }

private:
    static constexpr int kStartLimitMs = 10000;

    bool WriteConfiguration()
    {
        QFile conf(folder_.filePath("snmpd.conf"));
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Text))
            return false;
        const QString pass = QStringLiteral(DIVEZOR_PEERS_DIR "/snmpd_pass.sh");
        conf.write(QString("rocommunity %1 127.0.0.1\n"
                           "rwcommunity %2 127.0.0.1\n"
                           "sysDescr %3\n"
                           "sysObjectID %4\n"
                           "sysServices %5\n"
                           "pass .1.3.6.1.4.1.38783.5 /bin/sh %6 %7\n"
                           "dontLogTCPWrappersConnects yes\n")
                       .arg(kReadCommunity, kWriteCommunity, kSysDescr, kSysObjectId, kSysServices,
                            pass, folder_.path())
                       .toUtf8());
        return conf.error() == QFile::NoError;
    }

    bool Start(const QString &program, std::uint16_t port)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Nothing from the machine's own net-snmp setup: no MIB files, no shared config,
        // persistent state only in the temporary folder.
        environment.insert("SNMP_PERSISTENT_DIR", folder_.filePath("persist"));
        environment.insert("SNMPCONFPATH", folder_.path());
        environment.insert("MIBS", "");
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        EndWithTest(process_);
        process_.start(program, {"-f", "-Lo", "-C", "-c", folder_.filePath("snmpd.conf"),
                                 "127.0.0.1:" + QString::number(port)});
        if (!process_.waitForStarted(kStartLimitMs)) {
            error_ = "cannot start snmpd: " + process_.errorString().toStdString();
            return false;
        }
        const QDeadlineTimer deadline(kStartLimitMs);
        while (process_.state() == QProcess::Running && !deadline.hasExpired()) {
            if (Answers(port))
                return true;
            QThread::msleep(50);
        }
        error_ = "snmpd did not answer on port " + std::to_string(port) + ": " +
                 process_.readAll().toStdString();
        Stop();
        return false;
    }

    static bool Answers(std::uint16_t port)
    {
        TSNMPSend client;
        client.TargetHost = "127.0.0.1";
        client.TargetPort = std::to_string(port);
        client.Timeout = 200;
        client.Query.Version = 1;
        client.Query.PDUType = SnmpPdu::GetRequest;
        client.Query.Community = kReadCommunity;
        client.Query.AddBinding("1.3.6.1.2.1.1.1.0", "", SnmpType::Null);
        return client.Exchange() && client.Reply.BindingCount() == 1;
    }

    void Stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(kStartLimitMs)) {
            process_.kill();
            process_.waitForFinished(kStartLimitMs);
        }
    }

    QTemporaryDir folder_;
    QProcess process_;
    std::uint16_t port_ = 0;
    std::string error_;
};

} // namespace divezor::testing
