// SNMP tab: Get and Set of one value, the system values, the OID fields' key filter.
//
// The exchanges run on the window's thread and hold it until the agent answers or the wait
// runs out, as the commands are designed; the buttons stay disabled meanwhile.
#include "comm/snmplines.h"
#include "comm/snmptext.h"
#include "shell/anchors.h"
#include "shell/bytes.h"
#include "shell/hlavna.h"
#include "shell/hlavna_controls.h"
#include "snmp/snmpsend.h"
#include "util/format.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

#include <array>
#include <functional>
#include <initializer_list>
#include <vector>

using namespace divezor;

namespace {

// Value types of the Set, in the order of the items of snmpvaluecb.
constexpr std::array kSetValueTypes = {
    SnmpType::Bool,    SnmpType::Integer, SnmpType::OctStr,  SnmpType::Null,
    SnmpType::ObjId,   SnmpType::Enum,    SnmpType::Seq,     SnmpType::SetOf,
    SnmpType::IpAddr,  SnmpType::Counter, SnmpType::Gauge,   SnmpType::TimeTicks,
    SnmpType::Opaque,  SnmpType::Counter64,
};

// The lines one command adds to the tab's memo, each with the window's time-stamp prefix.
class SnmpLog {
public:
    SnmpLog(const TORVENAF &window, QPlainTextEdit *memo) : window_(window), memo_(memo) {}

    void Line(const QString &text) const
    {
        memo_->appendPlainText(window_.TimeStampPrefix() + text);
    }

    // "SNMP GET:\t<oid>\tFrom: <address>:<port>" and its kin.
    void Request(const QString &head, const std::string &oid, const QString &direction,
                 const TSNMPSend &client) const
    {
        Line(BytesToText(
            SnmpRequestLine(TextToBytes(head), oid, TextToBytes(direction), client)));
    }

    // A failed command: the request line, whatever the settings say, then the error: the
    // agent's error status, its name and index when it refused the request, else both
    // records' statuses (0 and 0, since nothing was decoded).
    void Failure(const QString &head, const std::string &oid, const QString &direction,
                 const TSNMPSend &client, bool exchanged) const
    {
        Request(head, oid, direction, client);
        Line(BytesToText(SnmpFailureLine(client, exchanged)));
    }

    // Scrolls the memo to its last line once the lines just added are laid out.
    void ScrollLater() const
    {
        ScrollToEndLater(memo_, 10);
    }

private:
    const TORVENAF &window_;
    QPlainTextEdit *memo_;
};

// An SNMPv2c request of one binding.
void PrepareQuery(TSNMPRec &query, std::int32_t pduType, std::string community, std::string oid,
                  std::string value, std::int32_t valueType)
{
    query.Clear();
    query.Version = 1;
    query.PDUType = pduType;
    query.Community = std::move(community);
    query.AddBinding(std::move(oid), std::move(value), valueType);
}

// Sends the client's query to the device of the tab's fields and waits for the answer.
bool RunExchange(TSNMPSend &client, const QLineEdit *address, const QSpinBox *port,
                 int timeoutMs, QStatusBar *status)
{
    client.TargetHost = TextToBytes(address->text());
    client.TargetPort = std::to_string(port->value());
    client.Timeout = timeoutMs;
    // The exchange holds the window's thread: show the current state before it blocks.
    status->repaint();
    return client.Exchange();
}

} // namespace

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

    connect(snmpGetB, &QPushButton::clicked, this, &TORVENAF::snmpGetBClick);
    connect(snmpSetB, &QPushButton::clicked, this, &TORVENAF::snmpSetBClick);
    InstallKeyPressHandler(OIDprefixLE, [this](QChar &key) { OIDprefixLEKeyPress(key); });
    InstallKeyPressHandler(OIDidLE, [this](QChar &key) { OIDidLEKeyPress(key); });
}

namespace {

// A character outside Latin-1 is no digit: toLatin1() gives 0 for it, which the filter drops.
void FilterOidKey(QChar &key)
{
    key = QChar::fromLatin1(OidKeyFilter(key.toLatin1()));
}

} // namespace

void TORVENAF::OIDprefixLEKeyPress(QChar &key)
{
    FilterOidKey(key);
}

void TORVENAF::OIDidLEKeyPress(QChar &key)
{
    FilterOidKey(key);
}

void TORVENAF::snmpGetBClick()
{
    const ButtonsOff busy{snmpGetB, snmpSetB};
    const SnmpLog log(*this, snmpMO);
    const std::string oid =
        ComposeOid(TextToBytes(OIDprefixLE->text()), TextToBytes(OIDidLE->text()));
    {
        TSNMPSend client;
        PrepareQuery(client.Query, SnmpPdu::GetRequest, TextToBytes(readComLE->text()), oid, "",
                     SnmpType::Null);
        const bool exchanged =
            RunExchange(client, snmpaddrLE, smnpporte, snmpTimeoutMs_, statusBar());
        if (SnmpCommandSucceeded(exchanged, client.Reply)) {
            if (showSNMPMN->isChecked())
                log.Request("SNMP GET:\t", oid, "From: ", client);
            for (int n = 1; n <= client.Reply.BindingCount(); ++n) {
                const TSNMPMib &binding = *client.Reply.BindingAt(n - 1);
                log.Line(BytesToText(SnmpResponseLine(n, binding.ValueType, SnmpValueText(binding),
                                                      SNMPvalTypeMN->isChecked())));
            }
        } else {
            log.Failure("SNMP Get:\t", oid, "From: ", client, exchanged);
        }
    }
    log.ScrollLater();
}

void TORVENAF::snmpSetBClick()
{
    const ButtonsOff busy{snmpSetB, snmpGetB};
    const SnmpLog log(*this, snmpMO);
    const int item = snmpvaluecb->currentIndex();
    const std::int32_t valueType =
        kSetValueTypes[item >= 0 && item < int(kSetValueTypes.size()) ? item : 1];
    const std::string oid =
        ComposeOid(TextToBytes(OIDprefixLE->text()), TextToBytes(OIDidLE->text()));
    {
        TSNMPSend client;
        PrepareQuery(client.Query, SnmpPdu::SetRequest, TextToBytes(writeComLE->text()), oid,
                     TextToBytes(snmpValueLE->text()), valueType);
        const bool exchanged =
            RunExchange(client, snmpaddrLE, smnpporte, snmpTimeoutMs_, statusBar());
        if (SnmpCommandSucceeded(exchanged, client.Reply)) {
            if (showSNMPMN->isChecked())
                log.Request("SNMP Set:\t", oid, "To: ", client);
            for (int n = 1; n <= client.Reply.BindingCount(); ++n)
                log.Line(BytesToText(
                    SnmpResponseLine(n, 0, client.Reply.BindingAt(n - 1)->Value, false)));
        } else {
            log.Failure("SNMP Set:\t", oid, "To: ", client, exchanged);
        }
    }
    log.ScrollLater();
}

void TORVENAF::getSNMPsystemMNClick()
{
    if (snmpaddrLE->text().size() <= 2)
        return;
    const QString prefix = OIDprefixLE->text();
    const QString id = OIDidLE->text();
    OIDprefixLE->setText("1.3.6.1.2.1.1.");
    // sysDescr, sysObjectID, sysUpTime, sysContact, sysName, sysLocation, sysServices.
    for (const char *member : {"1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "7.0"}) {
        OIDidLE->setText(member);
        snmpGetBClick();
    }
    OIDprefixLE->setText(prefix);
    OIDidLE->setText(id);
}
