// HTTP server tab: the push server's controls, log and last upload.
#include "comm/pushserver.h"
#include "comm/report.h"
#include "net/localaddr.h"
#include "shell/anchors.h"
#include "shell/bytes.h"
#include "shell/hlavna.h"
#include "shell/hlavna_controls.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <functional>

using namespace divezor;

namespace {

// Where the memos go when they are restored or maximised.
constexpr int kHttpMORestoredWidth = 448;
constexpr int kMemoRightMargin = 16;
constexpr int kMemoGap = 5;

constexpr char16_t kEnter = 13;

bool IsEnter(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Hands a control's Enter key and focus loss (when `exit` is given), and a double-click on its
// click area (when `dblClick` is given), to the window's handlers; the control still gets every
// event.
void RouteTabEvents(QWidget *control, QWidget *clickArea, std::function<void(QChar &)> keyPress,
                    std::function<void()> dblClick, std::function<void()> exit)
{
    OnEvents(control, [keyPress = std::move(keyPress), exit = std::move(exit)](QEvent *event) {
        if (IsEnter(event)) {
            QChar key(kEnter);
            keyPress(key);
        } else if (event->type() == QEvent::FocusOut && exit) {
            exit();
        }
        return false;
    });
    if (dblClick)
        OnEvents(clickArea, [dblClick = std::move(dblClick)](QEvent *event) {
            if (event->type() == QEvent::MouseButtonDblClick)
                dblClick();
            return false;
        });
}

} // namespace

void TORVENAF::buildPushTab()
{
    HttpTAB = addPage("HttpTAB", "HTTP server");

    httpporte = addSpin(HttpTAB, "httpporte", 1, 65534, 1080, QRect(16, 14, 80, 23));
    SetHint(httpporte, " HTTP server port №  ");
    httpstartB = MakeButton("httpstartB", "Start &HTTP Server");
    HttpTAB->place(httpstartB, QRect(112, 14, 192, 33));
    HttpStopB = MakeButton("HttpStopB", "S&top HTTP Server");
    HttpTAB->place(HttpStopB, QRect(320, 14, 192, 33));

    PostResponseED = new QLineEdit;
    PostResponseED->setObjectName("PostResponseED");
    SetHint(PostResponseED, " Response to POST ");
    HttpTAB->place(PostResponseED, QRect(526, 14, 136, 23), Qt::TopEdge | Qt::RightEdge);

    httpsLB = new QLabel("0 B");
    httpsLB->setObjectName("httpsLB");
    httpsLB->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetHint(httpsLB, " Size of last data received ");
    HttpTAB->place(httpsLB, QRect(584, 14, 188, 33), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    // The label shares its place with the reply edit; keep the edit on top so it stays clickable.
    httpsLB->lower();

    HttpMO = addMemo(HttpTAB, "HttpMO", QRect(16, 64, 448, 267),
                     Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    SetHint(HttpMO, " HTTP server communication log ");
    LastdataMO = addMemo(HttpTAB, "LastdataMO", QRect(472, 64, 302, 267), kAllEdges);
    LastdataMO->setPlainText("Last data received");
    QPalette palette = LastdataMO->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    LastdataMO->setPalette(palette);
    SetHint(
        LastdataMO,
        " Last datata received by HTTP server (Double Click or [Enter] to maximize / restore) ");

    connect(httpstartB, &QPushButton::clicked, this, &TORVENAF::httpstartBClick);
    connect(HttpStopB, &QPushButton::clicked, this, &TORVENAF::HttpStopBClick);
    RouteTabEvents(
        PostResponseED, PostResponseED, [this](QChar &key) { PostResponseEDKeyPress(key); }, {},
        [this] { PostResponseEDExit(); });
    RouteTabEvents(
        HttpMO, HttpMO->viewport(), [this](QChar &key) { HttpMOKeyPress(key); },
        [this] { HttpMODblClick(); }, {});
    RouteTabEvents(
        LastdataMO, LastdataMO->viewport(), [this](QChar &key) { LastdataMOKeyPress(key); },
        [this] { LastdataMODblClick(); }, {});
}

void TORVENAF::httpstartBClick()
{
    HttpMO->setPlainText("Local IP's: " + BytesToText(GetLocalAddresses()));
    ServerPort.store(httpporte->value());
    StartPushServer();
}

void TORVENAF::HttpStopBClick()
{
    StopPushServer();
}

void TORVENAF::PostResponseEDExit()
{
    PostReplyText.Set(TextToBytes(PostResponseED->text()) + "\r\n");
}

void TORVENAF::PostResponseEDKeyPress(QChar &key)
{
    if (key == QChar(kEnter))
        PostResponseEDExit();
}

void TORVENAF::HttpMODblClick()
{
    if (HttpMOTag == 1) {
        HttpMO->lower();
        HttpTAB->setHorizontal(HttpMO, HttpMO->x(), kHttpMORestoredWidth);
        HttpMOTag = 0;
    } else {
        LastdataMO->lower();
        HttpTAB->setHorizontal(HttpMO, HttpMO->x(),
                               HttpTAB->width() - HttpMO->x() - kMemoRightMargin);
        HttpMOTag = 1;
    }
}

void TORVENAF::HttpMOKeyPress(QChar &key)
{
    if (key == QChar(kEnter))
        HttpMODblClick();
}

void TORVENAF::LastdataMODblClick()
{
    int left;
    if (LastdataMOTag == 1) {
        LastdataMO->lower();
        left = HttpMO->x() + HttpMO->width() + kMemoGap;
        LastdataMOTag = 0;
    } else {
        HttpMO->lower();
        left = HttpMO->x();
        LastdataMOTag = 1;
    }
    HttpTAB->setHorizontal(LastdataMO, left, HttpTAB->width() - left - kMemoRightMargin);
}

void TORVENAF::LastdataMOKeyPress(QChar &key)
{
    if (key == QChar(kEnter))
        LastdataMODblClick();
}
