// Data HTTP tab: status.xml and hand-written requests to a controller.
#include "comm/httprequest.h"
#include "comm/httpworker.h"
#include "net/endpoint.h"
#include "shell/anchors.h"
#include "shell/bytes.h"
#include "shell/credentials.h"
#include "shell/hlavna.h"
#include "shell/hlavna_controls.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using divezor::Endpoint;

namespace {

// Both the address field and the progress messages take their host:port text from here, so they
// show an endpoint in the same form.
QString HostPortText(const Endpoint &endpoint)
{
    return BytesToText(divezor::EndpointText(endpoint));
}

// Cleans the typed address (any scheme dropped, port 80 when none is given), writes the
// result back as host:port and returns it.
Endpoint PrepareEndpoint(QLineEdit *field)
{
    Endpoint endpoint = divezor::ParseEndpoint(TextToBytes(field->text()));
    field->setText(HostPortText(endpoint));
    return endpoint;
}

// Request text uses CR LF line ends while the memo works with plain line feeds, so each pair
// becomes one character: "a\r\nb" is shown as "a\nb". A lone CR or LF stays as it is.
QString BytesToMemoText(const std::string &bytes)
{
    return BytesToText(bytes).replace("\r\n", "\n");
}

} // namespace

// Lays out two ways to send to one address: Button1 builds its own request and ignores httpcmdMO,
// while Button2 sends whatever httpcmdMO holds.
void TORVENAF::buildHttpTab()
{
    deviceaddrportLE = addLabelledEdit(XMLsTAB, "deviceaddrportLE", "&Device Address:port",
                                       QRect(16, 32, 136, 23));
    SetHint(deviceaddrportLE, "enter device IP address and HTTP port  (192.168.1.2:80) ");

    Button1 = MakeButton("Button1", "&Get status.xml",
                         " receive status.xml from device listed above with user name and password "
                         "listed on the Discovery tab ");
    XMLsTAB->place(Button1, QRect(16, 72, 136, 33));
    connect(Button1, &QPushButton::clicked, this, &TORVENAF::Button1Click);

    httpcmdMO = addMemo(XMLsTAB, "httpcmdMO", QRect(168, 17, 454, 88),
                        Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    // Button2Click sends this memo's text, so the user has to be able to edit it and to undo an
    // edit.
    httpcmdMO->setReadOnly(false);
    httpcmdMO->setUndoRedoEnabled(true);
    // The first command is built from the default user and password. Later changes to usernameLE
    // or passLE do not alter it; getlogcsvMNClick replaces the whole text.
    const divezor::Credentials defaults = divezor::DefaultCredentials();
    httpcmdMO->setPlainText(
        BytesToText(divezor::StatusRequestLine(defaults.user, defaults.password)));
    SetHint(httpcmdMO, " Custom HTTP command ");

    dechuncb = new QCheckBox("Decode &Chunked");
    dechuncb->setObjectName("dechuncb");
    SetHint(dechuncb, " decode CHUNKED data ");
    XMLsTAB->place(dechuncb, QRect(638, 42, 153, 23), Qt::TopEdge | Qt::RightEdge);

    Button2 =
        MakeButton("Button2", "Send and Sho&w", " Send Custom HTTP command and Show response ");
    XMLsTAB->place(Button2, QRect(638, 72, 136, 33), Qt::TopEdge | Qt::RightEdge);
    connect(Button2, &QPushButton::clicked, this, &TORVENAF::Button2Click);

    ghttpLB = new QLabel("0 B");
    ghttpLB->setObjectName("ghttpLB");
    ghttpLB->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetHint(ghttpLB, " Size of last data received ");
    XMLsTAB->place(ghttpLB, QRect(640, 8, 134, 33), Qt::TopEdge | Qt::RightEdge);

    DataMO = addMemo(XMLsTAB, "DataMO", QRect(16, 121, 758, 210), kAllEdges);
    SetFontWhenShown(DataMO, MemoFont());

    CopyHttpCmdMNI =
        addCopyCommand(XMLsTAB, httpcmdMO, "CopyHttpCmdMNI",
                       " Copy the custom HTTP command as divezor and curl command lines ",
                       &TORVENAF::CopyHttpCmdMNIClick);
}

// The address is cleaned first, so the field, the message and the request all use the same
// endpoint. The message is written before the request starts and therefore cannot overwrite
// anything the request puts into DataMO. It names the user but leaves the password out.
void TORVENAF::Button1Click()
{
    const Endpoint endpoint = PrepareEndpoint(deviceaddrportLE);
    const divezor::Credentials credentials = RequestCredentials(AddAdminMN, usernameLE, passLE);
    DataMO->setPlainText("Getting status.xml from : " + HostPortText(endpoint) + " as " +
                         BytesToText(credentials.user));
    divezor::StartHttpGet(endpoint.host, endpoint.port,
                          divezor::StatusProbeRequest(credentials.user, credentials.password));
}

void TORVENAF::Button2Click()
{
    const Endpoint endpoint = PrepareEndpoint(deviceaddrportLE);
    DataMO->setPlainText("Sending customt HTTP command to " + HostPortText(endpoint));
    // The memo hands back its lines separated by plain line feeds; RequestFromLines turns them
    // into the request bytes.
    divezor::StartHttpGet(endpoint.host, endpoint.port,
                          divezor::RequestFromLines(TextToBytes(httpcmdMO->toPlainText())));
}

// Only prepares the log request in httpcmdMO; nothing goes out until Button2 is pressed, so the
// user can still edit it. The page is shown first because the address field and the memo used
// below belong to it.
void TORVENAF::getlogcsvMNClick()
{
    showPage(XMLsTAB);
    const Endpoint endpoint = PrepareEndpoint(deviceaddrportLE);
    httpcmdMO->setPlainText(BytesToMemoText(
        divezor::LogCsvRequest(endpoint.host, RequestCredentials(AddAdminMN, usernameLE, passLE))));
}
