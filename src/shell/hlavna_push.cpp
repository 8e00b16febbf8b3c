// HTTP server tab: the push server's controls, log and last upload.
#include "shell/anchors.h"
#include "shell/hlavna.h"
#include "shell/hlavna_controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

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
    SetHint(LastdataMO, " Last datata received by HTTP server (Double Click or [Enter] to maximize / restore) ");
}

void TORVENAF::httpstartBClick() {}
