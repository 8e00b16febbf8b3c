// Data HTTP tab: status.xml and hand-written requests to a controller.
#include "shell/anchors.h"
#include "shell/hlavna.h"
#include "shell/hlavna_controls.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

void TORVENAF::buildHttpTab()
{
    XMLsTAB = addPage("XMLsTAB", "Data HTTP");

    deviceaddrportLE = addLabelledEdit(XMLsTAB, "deviceaddrportLE", "&Device Address:port",
                                       QRect(16, 32, 136, 23));
    SetHint(deviceaddrportLE, "enter device IP address and HTTP port  (192.168.1.2:80) ");

    Button1 = MakeButton("Button1", "&Get status.xml",
                         " receive status.xml from device listed above with user name and password listed on the Discovery tab ");
    XMLsTAB->place(Button1, QRect(16, 72, 136, 33));

    httpcmdMO = addMemo(XMLsTAB, "httpcmdMO", QRect(168, 17, 454, 88),
                        Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    httpcmdMO->setReadOnly(false);
    httpcmdMO->setPlainText("GET /status.xml?a=admin:pomyx HTTP/1.1");
    SetHint(httpcmdMO, " Custom HTTP command ");

    dechuncb = new QCheckBox("Decode &Chunked");
    dechuncb->setObjectName("dechuncb");
    SetHint(dechuncb, " decode CHUNKED data ");
    XMLsTAB->place(dechuncb, QRect(638, 42, 153, 23), Qt::TopEdge | Qt::RightEdge);

    Button2 = MakeButton("Button2", "Send and Sho&w", " Send Custom HTTP command and Show response ");
    XMLsTAB->place(Button2, QRect(638, 72, 136, 33), Qt::TopEdge | Qt::RightEdge);

    ghttpLB = new QLabel("0 B");
    ghttpLB->setObjectName("ghttpLB");
    ghttpLB->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetHint(ghttpLB, " Size of last data received ");
    XMLsTAB->place(ghttpLB, QRect(640, 8, 134, 33), Qt::TopEdge | Qt::RightEdge);

    DataMO = addMemo(XMLsTAB, "DataMO", QRect(16, 121, 758, 210), kAllEdges);
}
