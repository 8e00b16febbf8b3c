// SNMP tab: Get and Set of one value, the system values, the OID fields' key filter.
//
// The exchanges run off the window's thread, one after the other; both buttons stay off until
// the last record's lines are shown.
#include "comm/snmpcommand.h"
#include "comm/snmplines.h"
#include "comm/snmptext.h"
#include "shell/anchors.h"
#include "shell/bytes.h"
#include "shell/exchangerunner.h"
#include "shell/hlavna.h"
#include "shell/hlavna_controls.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

#include <functional>

using namespace divezor;

namespace {

// The lines one command adds to the tab's memo, each with the window's time-stamp prefix.
class SnmpLog {
public:
    SnmpLog(const TORVENAF &window, QPlainTextEdit *memo) : window_(window), memo_(memo) {}

    void Line(const std::string &text) const
    {
        memo_->appendPlainText(window_.TimeStampPrefix() + BytesToText(text));
    }

    // A failed command: the request line, whatever the settings say, then the error: the
    // agent's error status, its name and index when it refused the request, else both
    // records' statuses (0 and 0, since nothing was decoded).
    void Failure(const SnmpRecord &record) const
    {
        Line(SnmpRequestLine(record));
        Line(SnmpFailureLine(record));
    }

    // Scrolls the memo to its last line once the lines just added are laid out.
    void ScrollLater() const { ScrollToEndLater(memo_, 10); }

private:
    const TORVENAF &window_;
    QPlainTextEdit *memo_;
};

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
    readComLE->setText(kSnmpReadCommunity);
    writeComLE = addLabelledEdit(SnmpTAB, "writeComLE", "&Write Comunity", QRect(168, 90, 136, 23));
    writeComLE->setText(kSnmpWriteCommunity);
    QStringList typeNames;
    for (const std::int32_t type : kSnmpSetTypes)
        typeNames.append(QString::fromStdString(SnmpTypeName(type)));
    snmpvaluecb = addList(SnmpTAB, "snmpvaluecb", typeNames, 1, QRect(328, 90, 100, 23));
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

SnmpJob TORVENAF::snmpJob(SnmpAction action) const
{
    SnmpJob job;
    job.action = action;
    job.address = TextToBytes(snmpaddrLE->text());
    job.port = std::to_string(smnpporte->value());
    job.oids = {ComposeOid(TextToBytes(OIDprefixLE->text()), TextToBytes(OIDidLE->text()))};
    job.timeoutMs = snmpTimeoutMs_;
    if (action == SnmpAction::Get) {
        job.community = TextToBytes(readComLE->text());
    } else {
        job.community = TextToBytes(writeComLE->text());
        const int item = snmpvaluecb->currentIndex();
        job.type = kSnmpSetTypes[item >= 0 && item < int(kSnmpSetTypes.size()) ? item : 1];
        job.value = TextToBytes(snmpValueLE->text());
    }
    return job;
}

bool TORVENAF::startSnmpCommands(std::vector<SnmpJob> jobs, std::function<void()> then)
{
    if (snmpRunner_->Running() || jobs.empty())
        return false;
    snmpGetB->setEnabled(false);
    snmpSetB->setEnabled(false);
    snmpCancelled_ = false;
    runSnmpJobs(std::move(jobs), 0, std::move(then));
    return true;
}

void TORVENAF::runSnmpJobs(std::vector<SnmpJob> jobs, std::size_t next, std::function<void()> then)
{
    if (next == jobs.size() || snmpCancelled_) {
        snmpGetB->setEnabled(true);
        snmpSetB->setEnabled(true);
        if (then)
            then();
        return;
    }
    const SnmpJob job = jobs[next];
    snmpRunner_->Start<SnmpRecord>(
        BytesToText(job.address + ":" + job.port), [job] { return RunSnmpCommand(job); },
        [this, jobs = std::move(jobs), next, then = std::move(then)](SnmpRecord record) mutable {
            showSnmpRecord(record);
            runSnmpJobs(std::move(jobs), next + 1, std::move(then));
        });
}

void TORVENAF::showSnmpRecord(const SnmpRecord &record)
{
    const SnmpLog log(*this, snmpMO);
    if (record.succeeded) {
        if (showSNMPMN->isChecked())
            log.Line(SnmpRequestLine(record));
        int n = 0;
        for (const SnmpBinding &binding : record.bindings) {
            // A Set's reply shows each value as it came: no type, no rendering.
            if (record.action == SnmpAction::Get)
                log.Line(SnmpResponseLine(++n, binding.type, SnmpValueText(binding),
                                          SNMPvalTypeMN->isChecked()));
            else
                log.Line(SnmpResponseLine(++n, 0, binding.value, false));
        }
    } else {
        log.Failure(record);
    }
    log.ScrollLater();
}

bool TORVENAF::startSnmpGet(std::function<void()> then)
{
    return startSnmpCommands({snmpJob(SnmpAction::Get)}, std::move(then));
}

void TORVENAF::snmpGetBClick()
{
    startSnmpGet(nullptr);
}

void TORVENAF::snmpSetBClick()
{
    startSnmpCommands({snmpJob(SnmpAction::Set)}, nullptr);
}

void TORVENAF::getSNMPsystemMNClick()
{
    if (snmpaddrLE->text().size() <= 2)
        return;
    // Seven Gets of the system group with the tab's other fields; the OID fields keep their
    // texts, which the user may change meanwhile.
    const SnmpJob get = snmpJob(SnmpAction::Get);
    std::vector<SnmpJob> jobs;
    for (const char *member : kSnmpSystemMembers) {
        jobs.push_back(get);
        jobs.back().oids = {ComposeOid(kSnmpSystemPrefix, member)};
    }
    startSnmpCommands(std::move(jobs), nullptr);
}
