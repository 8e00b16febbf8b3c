// Discovery tab: the device table and the search controls.
#include "shell/anchors.h"
#include "shell/hlavna.h"
#include "shell/hlavna_controls.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

void TORVENAF::buildDiscoveryTab()
{
    DiscoveryTAB = addPage("DiscoveryTAB", "Discovery");

    NajdeneSG = new QTableWidget(8, 6);
    NajdeneSG->setObjectName("NajdeneSG");
    NajdeneSG->setHorizontalHeaderLabels(
        {"№ ", " Hostname", " Serial / MAC", " Address", " Model", " Firmware"});
    NajdeneSG->verticalHeader()->setVisible(false);
    NajdeneSG->verticalHeader()->setDefaultSectionSize(NajdeneSG->fontMetrics().height() + 8);
    NajdeneSG->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    NajdeneSG->horizontalHeader()->setStretchLastSection(false);
    NajdeneSG->setSelectionMode(QAbstractItemView::ContiguousSelection);
    NajdeneSG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    NajdeneSG->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    NajdeneSG->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    NajdeneSG->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    NajdeneSG->setShowGrid(true);
    const int widths[] = {40, 130, 156, 175, 96, 144};
    for (int column = 0; column < 6; ++column)
        NajdeneSG->setColumnWidth(column, widths[column]);
    SetHint(NajdeneSG, " Discovered devices ");
    DiscoveryTAB->place(NajdeneSG, QRect(16, 16, 759, 239), kAllEdges);

    DiscoveryB = MakeButton("DiscoveryB", "Start &Discovery", " Look for Devices on the Local Network ");
    DiscoveryTAB->place(DiscoveryB, QRect(16, 285, 168, 33), Qt::LeftEdge | Qt::BottomEdge);

    broadcadrLE = addLabelledEdit(DiscoveryTAB, "broadcadrLE", "&Broadcast Addr.",
                                  QRect(210, 295, 168, 23), Qt::LeftEdge | Qt::BottomEdge);
    SetHint(broadcadrLE, " Broadcast address, if you have more Network interfaces, use something like 192.168.1.255 ");
    usernameLE = addLabelledEdit(DiscoveryTAB, "usernameLE", "User &Name",
                                 QRect(482, 295, 128, 23), Qt::RightEdge | Qt::BottomEdge);
    usernameLE->setText("admin");
    passLE = addLabelledEdit(DiscoveryTAB, "passLE", "&Password", QRect(642, 295, 128, 23),
                             Qt::RightEdge | Qt::BottomEdge);
    passLE->setEchoMode(QLineEdit::Password);
    passLE->setText("pomyx");

    DiscoveryTAB->setAfterResize([this] { FormResize(); });
}
