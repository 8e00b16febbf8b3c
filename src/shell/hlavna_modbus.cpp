// Modbus tab: request fields, serial settings, value formats and the transport switch.
#include "shell/anchors.h"
#include "shell/hlavna.h"
#include "shell/hlavna_controls.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

QLineEdit *MakeHexEdit(const char *name, int maxLength, const QString &hint)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, Qt::darkGreen);
    edit->setPalette(palette);
    SetHint(edit, hint);
    return edit;
}

} // namespace

void TORVENAF::buildModbusTab()
{
    ModbusTAB = addPage("ModbusTAB", "Modbus");

    ModBtn = MakeButton("ModBtn", "&Send Modbus TCP", " Send and Receive Modbus data ");
    ModbusTAB->place(ModBtn, QRect(16, 24, 168, 33));

    // Each quantity is a hex field and a decimal spin box kept in step; the spin box counts.
    devHexED = MakeHexEdit("devHexED", 6, "device ID № in HEX ");
    devHexED->setText("01");
    ModbusTAB->place(devHexED, QRect(232, 24, 46, 23));
    devSPE = addSpin(ModbusTAB, "devSPE", 0, 255, 1, QRect(280, 24, 64, 23));
    SetHint(devSPE, " device ID № in DEC ");
    funcHexED = MakeHexEdit("funcHexED", 6, "function № in HEX ");
    funcHexED->setText("04");
    ModbusTAB->place(funcHexED, QRect(360, 24, 46, 23));
    funcSPE = addSpin(ModbusTAB, "funcSPE", 0, 255, 4, QRect(408, 24, 64, 23));
    SetHint(funcSPE, " function № in DEC ");
    regHexED = MakeHexEdit("regHexED", 0, "register № in HEX ");
    regHexED->setText("0006");
    ModbusTAB->place(regHexED, QRect(488, 24, 54, 23));
    regSPE = addSpin(ModbusTAB, "regSPE", 0, 65535, 6, QRect(544, 24, 72, 23));
    SetHint(regSPE, " register № in DEC ");
    dataHexED = MakeHexEdit("dataHexED", 0, " length or data № in HEX ");
    dataHexED->setText("0002");
    ModbusTAB->place(dataHexED, QRect(632, 24, 54, 23));
    dataSPE = addSpin(ModbusTAB, "dataSPE", 0, 65535, 2, QRect(688, 24, 72, 23));
    SetHint(dataSPE, " length or data № in DEC ");
    connect(devSPE, &QSpinBox::valueChanged, this, &TORVENAF::devSPEChange);
    connect(funcSPE, &QSpinBox::valueChanged, this, &TORVENAF::funcSPEChange);
    connect(regSPE, &QSpinBox::valueChanged, this, &TORVENAF::regSPEChange);
    connect(dataSPE, &QSpinBox::valueChanged, this, &TORVENAF::dataSPEChange);

    adre = new QLineEdit;
    adre->setObjectName("adre");
    SetHint(adre, " IP Address or Hostname ");
    ModbusTAB->place(adre, QRect(16, 64, 136, 23));
    prte = addSpin(ModbusTAB, "prte", 1, 65534, 502, QRect(160, 64, 72, 23));
    SetHint(prte, " TCP port №");

    MbCpCB = addList(ModbusTAB, "MbCpCB", {}, -1, QRect(16, 64, 128, 23));
    SetHint(MbCpCB, "Selected Serial port");
    MbSpdCB = addList(ModbusTAB, "MbSpdCB",
                      {"1200", "1800", "2400", "4800", "7200", "9600", "14400", "19200", "38400",
                       "57600", "115200", "128000"},
                      7, QRect(152, 64, 88, 23));
    SetHint(MbSpdCB, " Select data bits ");
    MbDbitCB = addList(ModbusTAB, "MbDbitCB", {"9", "8", "7", "5", "6", "4"}, 1, QRect(247, 64, 48, 23));
    SetHint(MbDbitCB, " Select data bits ");
    MbParCB = addList(ModbusTAB, "MbParCB", {"N", "O", "E", "M", "S"}, 2, QRect(304, 64, 48, 23));
    SetHint(MbParCB, " Select data bits ");
    MbSbitCB = addList(ModbusTAB, "MbSbitCB", {"1", "1.5", "2"}, 0, QRect(360, 64, 48, 23));
    SetHint(MbSbitCB, " Select data bits ");

    ModFmCB = addList(ModbusTAB, "ModFmCB",
                      {"integer (int 16)", "long (int 32)", "single (float 32)", "binary",
                       "string", "hex", "filtered string"},
                      0, QRect(432, 64, 144, 23));
    SetHint(ModFmCB, " Select how to show returned Modbus data ");
    ModEndianCB = addList(ModbusTAB, "ModEndianCB",
                          {"Big Endian (ABCD)", "Little Endian (DCBA)", "Big-Mid  (BADC)",
                           "Little-Mid (CDAB)"},
                          0, QRect(592, 64, 168, 23));
    SetHint(ModEndianCB, " Select Endianness of returned Modbus data ");

    ModMO = addMemo(ModbusTAB, "ModMO", QRect(16, 112, 758, 219), kAllEdges);
}

void TORVENAF::spinToHex(QSpinBox *spin, QLineEdit *hex, int digits)
{
    // While the user types into the hex field, the field keeps the user's text.
    if (QApplication::focusWidget() == hex)
        return;
    hex->setText(QString::number(spin->value(), 16).toUpper().rightJustified(digits, '0'));
}

void TORVENAF::devSPEChange() { spinToHex(devSPE, devHexED, 2); }
void TORVENAF::funcSPEChange() { spinToHex(funcSPE, funcHexED, 2); }
void TORVENAF::regSPEChange() { spinToHex(regSPE, regHexED, 4); }
void TORVENAF::dataSPEChange() { spinToHex(dataSPE, dataHexED, 4); }

void TORVENAF::SerPortRefrMNClick()
{
    MbCpCB->clear();
    MbCpCB->addItems(listSerialPorts_ ? listSerialPorts_() : QStringList());
    MbCpCB->setCurrentIndex(MbCpCB->count() > 0 ? 0 : -1);
}

void TORVENAF::ModRtuMNClick()
{
    ModRtuMN->setChecked(true);
    adre->setVisible(false);
    prte->setVisible(false);
    for (QComboBox *list : {MbCpCB, MbSpdCB, MbDbitCB, MbParCB, MbSbitCB})
        list->setVisible(true);
    ModBtn->setText("Send &Modbus RTU");
    ModbusTcpMode = false;
}

void TORVENAF::MobTcpMNClick()
{
    MobTcpMN->setChecked(true);
    for (QComboBox *list : {MbCpCB, MbSpdCB, MbDbitCB, MbParCB, MbSbitCB})
        list->setVisible(false);
    adre->setVisible(true);
    prte->setVisible(true);
    ModBtn->setText("Send &Modbus TCP");
    ModbusTcpMode = true;
}
