// SNMP tab: Get and Set of one value.
#include "shell/anchors.h"
#include "shell/hlavna.h"
#include "shell/hlavna_controls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

void TORVENAF::buildSnmpTab()
{
    SnmpTAB = addPage("SnmpTAB", "SNMP");

    snmpaddrLE = addLabelledEdit(SnmpTAB, "snmpaddrLE", "&Device Address", QRect(16, 32, 136, 23));
    SetHint(snmpaddrLE, " IP Address or Hostname ");
    smnpporte = addSpin(SnmpTAB, "smnpporte", 1, 65534, 161, QRect(160, 32, 64, 23));
    SetHint(smnpporte, " UDP port №");
    OIDprefixLE = addLabelledEdit(SnmpTAB, "OIDprefixLE", "OID &Prefix", QRect(240, 32, 168, 23));
    OIDprefixLE->setText("1.3.6.1.4.1.38783.");
    OIDidLE = addLabelledEdit(SnmpTAB, "OIDidLE", "OID &Id", QRect(424, 32, 152, 23));
    OIDidLE->setText("5.1.1.0");
    snmpGetB = MakeButton("snmpGetB", "SNMP &Get");
    SnmpTAB->place(snmpGetB, QRect(600, 33, 102, 33));

    readComLE = addLabelledEdit(SnmpTAB, "readComLE", "&Read Comunity", QRect(16, 90, 136, 23));
    readComLE->setText("tarnel");
    writeComLE = addLabelledEdit(SnmpTAB, "writeComLE", "&Write Comunity", QRect(168, 90, 136, 23));
    writeComLE->setText("vostrim");
    snmpvaluecb = addList(SnmpTAB, "snmpvaluecb",
                          {"BOOL", "INTEGER", "OCTSTR", "NULL", "OBJID", "ENUM", "SEQ", "SETOF",
                           "IPADDR", "COUNTER", "GAUGE", "TIMETICKS", "OPAQUE", "COUNTER64"},
                          1, QRect(328, 90, 100, 23));
    SetHint(snmpvaluecb, " value type ");
    snmpValueLE = addLabelledEdit(SnmpTAB, "snmpValueLE", "&Value", QRect(472, 90, 104, 23));
    snmpValueLE->setText("1");
    snmpSetB = MakeButton("snmpSetB", "S&NMP Set");
    SnmpTAB->place(snmpSetB, QRect(600, 90, 102, 33));

    snmpMO = addMemo(SnmpTAB, "snmpMO", QRect(16, 137, 758, 194), kAllEdges);
    SetHint(snmpMO, " HTTP server communication log ");
}
