// "Copy as command" in the Data HTTP, Modbus and SNMP tabs: the current request as the command
// lines that send it again, put on the clipboard.
#include "comm/copycommand.h"
#include "net/endpoint.h"
#include "shell/bytes.h"
#include "shell/credentials.h"
#include "shell/anchors.h"
#include "shell/hlavna.h"
#include "shell/hlavna_controls.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace divezor;

// Creates the "Copy as command" action of a tab and puts the request on the clipboard as text. The
// action is reachable by shortcut anywhere in its page and from the memo's context menu, and both
// ways trigger the same handler. Each handler gathers its fields into a job when it is called, so
// the text matches what the controls hold at that moment, and joins the resulting command lines
// with CopiedText.
QAction *TORVENAF::addCopyCommand(QWidget *page, QPlainTextEdit *memo, const char *name,
                                  const QString &statusTip, void (TORVENAF::*handler)())
{
    auto *action = new QAction("Copy as command", page);
    action->setObjectName(name);
    // The same keys can serve several pages because the shortcut works only while the focus is
    // within this page; adding the action to the page is what makes it active before any menu is
    // opened.
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setStatusTip(statusTip);
    page->addAction(action);
    connect(action, &QAction::triggered, this, handler);
    AddToContextMenu(memo, action);
    return action;
}

void TORVENAF::CopyHttpCmdMNIClick()
{
    const Endpoint endpoint = ParseEndpoint(TextToBytes(deviceaddrportLE->text()));
    const Credentials credentials = RequestCredentials(AddAdminMN, usernameLE, passLE);
    // The values are matched to the job's fields by position, so their order must follow the
    // struct.
    const HttpCopyJob job{endpoint.host,
                          endpoint.port,
                          TextToBytes(httpcmdMO->toPlainText()),
                          dechuncb->isChecked(),
                          credentials.user,
                          credentials.password};
    QGuiApplication::clipboard()->setText(
        BytesToText(CopiedText({DivezorHttpCommand(job), CurlCommand(job)})));
}

void TORVENAF::CopyModbusCmdMNIClick()
{
    const ModbusJob job = modbusJob();
    QGuiApplication::clipboard()->setText(
        BytesToText(CopiedText({DivezorModbusCommand(job), MbpollCommand(job)})));
}

void TORVENAF::CopySnmpCmdMNIClick()
{
    // One copy covers both directions: the two Get commands come first, then the two Set commands.
    const SnmpJob get = snmpJob(SnmpAction::Get);
    const SnmpJob set = snmpJob(SnmpAction::Set);
    QGuiApplication::clipboard()->setText(BytesToText(CopiedText(
        {DivezorSnmpCommand(get), NetSnmpCommand(get), DivezorSnmpCommand(set),
         NetSnmpCommand(set)})));
}
