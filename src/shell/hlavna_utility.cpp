// Utility commands: About, the firewall rule, the maker's web page and clearing a log.
#include "shell/anchors.h"
#include "shell/hlavna.h"
#include "shell/hlavna_controls.h"
#include "shell/logview.h"
#include "shell/versioninfo.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSpinBox>
#include <QTabWidget>
#include <QUrl>

#include <utility>

#ifdef Q_OS_WIN
#include <shellapi.h>
#include <windows.h>
#endif

namespace {

// AboutText spells this number out in its own string, so a change here must be made there too.
constexpr int kDiscoveryPort = 30303;
// The name stands between double quotes in the netsh command, so it must not contain one itself.
const char *const kFirewallRuleName = "Zelvor Discovery for Divezor Controllers";

// Runs the commands one after another, each once the one before has succeeded, and logs how
// each ended. Never through a shell.
void RunInSequence(std::vector<QStringList> commands, QObject *context,
                   std::function<void(const QString &)> log)
{
    // The recursion ends here when the list has run out. An empty command also ends it, and the
    // ones after it are not run.
    if (commands.empty() || commands.front().isEmpty())
        return;
    const QStringList command = commands.front();
    commands.erase(commands.begin());
    // Not a child of the window: closing the window must not wait for a pending password
    // prompt. The process object is freed when the command ends.
    auto *process = new QProcess;
    // Error output is merged in, so the single readAll below logs what the command said on either
    // stream.
    process->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(process, &QProcess::errorOccurred, context,
                     [process, command, log](QProcess::ProcessError error) {
                         // When a program cannot start, Qt does not emit finished, so this handler
                         // has to log and free the process. After a crash finished does follow and
                         // does both.
                         if (error != QProcess::FailedToStart)
                             return;
                         log(command.first() + " could not be started: " + process->errorString());
                         process->deleteLater();
                     });
    // Both handlers are tied to the context: once it is destroyed neither runs, so log is not
    // called for a window that is gone.
    QObject::connect(
        process, &QProcess::finished, context,
        [process, command, commands, context, log](int code, QProcess::ExitStatus status) {
            const QString output = QString::fromLocal8Bit(process->readAll()).trimmed();
            process->deleteLater();
            // The exit code means nothing after a crash, so the exit status has to be normal as
            // well.
            const bool ok = status == QProcess::NormalExit && code == 0;
            log(command.join(' ') +
                (ok ? QString(" : done") : QString(" : failed (%1)").arg(code)) +
                (output.isEmpty() ? QString() : "\n" + output));
            // A dismissed password prompt makes pkexec exit with a nonzero code, so the commands
            // after it are not run.
            if (ok)
                RunInSequence(commands, context, log);
        });
    process->start(command.first(), command.mid(1));
}

} // namespace

// The runner holds this window's pointer and must not be called after the window is gone.
TORVENAF::CommandRunner TORVENAF::defaultCommandRunner()
{
#ifdef Q_OS_WIN
    return [this](const std::vector<QStringList> &commands) {
        for (const QStringList &command : commands) {
            // Parameters are joined with plain spaces and get no quotes here, so a command has to
            // bring its own quoting.
            const QString parameters = command.mid(1).join(' ');
            // The "runas" verb asks for administrator rights. The call does not wait for the
            // program to end, so unlike RunInSequence it gives no order between several commands
            // and logs no result.
            ShellExecuteW(reinterpret_cast<HWND>(winId()), L"runas",
                          reinterpret_cast<LPCWSTR>(command.first().utf16()),
                          reinterpret_cast<LPCWSTR>(parameters.utf16()), nullptr, SW_SHOWNORMAL);
        }
    };
#else
    return [this](const std::vector<QStringList> &commands) {
        RunInSequence(commands, this,
                      [this](const QString &line) { LogMemo->appendPlainText(line); });
    };
#endif
}

// The single & runs the outbound rule whether or not the inbound one succeeded, while && closes
// the window only if the outbound one did. After a failure there, /k keeps the window open with
// the message readable. The outermost quotes enclose the whole line for cmd, which strips them and
// leaves the inner ones around the name and the path.
QString FirewallParameterText(const QString &programPath)
{
    const QString rule =
        QString("netsh advfirewall firewall add rule name=\"%1\"").arg(kFirewallRuleName);
    return "/k \"" + rule + " dir=in action=allow program=\"" + programPath + "\" enable=yes & " +
           rule + " dir=out action=allow program=\"" + programPath + "\" enable=yes && exit\"";
}

std::vector<QStringList> LinuxFirewallCommands(const QString &tool, int discoveryPort, int pushPort,
                                               int trapPort)
{
    // ufw takes several ports in one rule when the protocol is given, so discovery and traps share
    // one, such as "30303,162".
    const QString udp = QString("%1,%2").arg(discoveryPort).arg(trapPort);
    if (tool == "firewall-cmd") {
        // With --permanent only the saved configuration changes; the reload puts it into effect
        // and so must come second.
        return {
            {"pkexec", "firewall-cmd", "--permanent",
             QString("--add-port=%1/udp").arg(discoveryPort),
             QString("--add-port=%1/tcp").arg(pushPort),
             QString("--add-port=%1/udp").arg(trapPort)},
            {"pkexec", "firewall-cmd", "--reload"},
        };
    }
    // Any tool name other than firewall-cmd gets the ufw commands. The rule name is one list
    // element, so its spaces need no quotes.
    return {
        {"pkexec", "ufw", "allow", "proto", "udp", "to", "any", "port", udp, "comment",
         kFirewallRuleName},
        {"pkexec", "ufw", "allow", "proto", "tcp", "to", "any", "port", QString::number(pushPort),
         "comment", kFirewallRuleName},
    };
}

QString TORVENAF::AboutText() const
{
    const TVersionInfo &info = TVersionInfo::Get();
    return info.fileDescription + "\r\n" + "Version: " + info.fileVersion +
           ", Compiled: " + info.buildDateTime + "\r\n" + info.legalCopyright + "\r\n" +
           info.companyName + "\r\n\r\n" + info.toolkitVersion + ", " + info.compilerVersion +
           ", " + info.target + "\r\n" + info.architectureWords + "\r\n\r\n" +
           "Open following ports at firewall:\r\n30303, 1080, 502, 162, 161.";
}

void TORVENAF::MenuItem5Click()
{
    ask(QMessageBox::Information, AboutText(), QMessageBox::Ok);
}

void TORVENAF::FwOpenmnClick()
{
#ifdef Q_OS_WIN
    if (ask(QMessageBox::Question,
            "Do you want to add execption to Windows Firewall?\n\nThis has to be done once, only "
            "in case when this program can't communicate on the Network.\n\nYou'll need to "
            "provide administrator permission.",
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Qt returns the path with forward slashes, and the Windows command needs backslashes.
    const QString parameters =
        FirewallParameterText(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    LogMemo->appendPlainText("Allow in firewall - executing:\n" + parameters);
    // The parameters go in as one element, so joining them leaves their quoting untouched.
    runCommands_({{"cmd", parameters}});
#else
    runFirewallCommandsLinux();
#endif
}

void TORVENAF::runFirewallCommandsLinux()
{
    QString tool;
    // The first match wins: with both tools installed, ufw is used.
    for (const char *candidate : {"ufw", "firewall-cmd"}) {
        if (!findExecutable_(candidate).isEmpty()) {
            tool = candidate;
            break;
        }
    }
    // The HTTP and trap ports are taken from the spin boxes as they stand at the click.
    const auto commands = LinuxFirewallCommands(tool.isEmpty() ? "ufw" : tool, kDiscoveryPort,
                                                httpporte->value(), trapporte->value());
    QString listing;
    for (const QStringList &command : commands)
        listing += "\n" + command.join(' ');

    // Without a tool nothing is run and no question asked; the ports go to the log for opening by
    // hand.
    if (tool.isEmpty()) {
        LogMemo->appendPlainText(
            QString("No firewall tool (ufw, firewall-cmd) found. If a firewall blocks this "
                    "program, let in %1/udp (discovery), %2/tcp (HTTP server) and %3/udp "
                    "(SNMP traps).")
                .arg(kDiscoveryPort)
                .arg(httpporte->value())
                .arg(trapporte->value()));
        return;
    }
    if (ask(QMessageBox::Question,
            "Do you want to open this program's ports in the firewall (" + tool +
                ")?\n\n"
                "This has to be done once, only in case when this program can't communicate on the "
                "Network.\n\nYou'll need to provide administrator permission.",
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    LogMemo->appendPlainText("Allow in firewall - executing:" + listing);
    runCommands_(commands);
}

void TORVENAF::webzelvormnClick()
{
    // QUrl lower-cases the scheme, so "HTTP" passes too. An empty address or another scheme, such
    // as file, opens nothing.
    const QUrl url(makerWebPage_);
    if (url.scheme() == "http" || url.scheme() == "https")
        openUrl_(makerWebPage_);
}

void TORVENAF::clearlogMNClick()
{
    // Clears only the log of the page in front; on a page without a branch here nothing happens.
    const QWidget *page = StrankyT->currentWidget();
    if (page == ModbusTAB)
        ClearMemo(ModMO);
    else if (page == SnmpTAB)
        ClearMemo(snmpMO);
    else if (page == TrapTAB)
        ClearMemo(TrapMO);
    else if (page == HttpTAB)
        ClearMemo(HttpMO);
    else if (page == LogTAB)
        ClearMemo(LogMemo);
}
