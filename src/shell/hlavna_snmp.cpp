// SNMP tab: Get and Set of one value, the system values, the walk of a subtree, the OID
// fields' key filter.
//
// The exchanges run off the window's thread, one after the other; the buttons stay off until
// the last record's lines are shown. A walk hands its objects over as they come and the window
// shows what has come every few tens of milliseconds, one append per batch.
#include "comm/snmpcommand.h"
#include "comm/snmplines.h"
#include "comm/snmptext.h"
#include "comm/snmpwalk.h"
#include "shell/anchors.h"
#include "shell/bytes.h"
#include "shell/exchangerunner.h"
#include "shell/hlavna.h"
#include "shell/hlavna_controls.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include <functional>
#include <iterator>
#include <mutex>
#include <utility>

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

// The objects a walk has delivered on its thread and the window has not shown yet.
class SnmpWalkInbox {
public:
    void Add(std::vector<SnmpBinding> objects)
    {
        const std::lock_guard lock(mutex_);
        waiting_.insert(waiting_.end(), std::make_move_iterator(objects.begin()),
                        std::make_move_iterator(objects.end()));
    }

    std::vector<SnmpBinding> Take()
    {
        const std::lock_guard lock(mutex_);
        return std::exchange(waiting_, {});
    }

private:
    std::mutex mutex_;
    std::vector<SnmpBinding> waiting_;
};

namespace {

// How often a running walk's new objects are shown.
constexpr int kWalkBatchMs = 50;

} // namespace

void TORVENAF::buildSnmpTab()
{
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

    snmpWalkB = MakeButton("snmpWalkB", "Wa&lk");
    SnmpTAB->place(snmpWalkB, QRect(712, 33, 62, 33));
    SetHint(snmpWalkB, " Read every object under the OID ");
    auto *repetitionsLabel = new QLabel("Bulk");
    repetitionsLabel->setObjectName("snmpMaxRepSPELabel");
    SnmpTAB->place(repetitionsLabel, QRect(712, 72, 62, 15));
    snmpMaxRepSPE = addSpin(SnmpTAB, "snmpMaxRepSPE", 1, kSnmpWalkMaxRepetitions,
                            kSnmpWalkRepetitions, QRect(712, 90, 62, 23));
    repetitionsLabel->setBuddy(snmpMaxRepSPE);
    SetHint(snmpMaxRepSPE, " Objects asked for by each GetBulk of a Walk (max-repetitions) ");

    snmpMO = addMemo(SnmpTAB, "snmpMO", QRect(16, 137, 758, 194), kAllEdges);
    SetHint(snmpMO, " HTTP server communication log ");
    snmpWalkTimer_ = new QTimer(this);
    snmpWalkTimer_->setObjectName("snmpWalkTimer");
    snmpWalkTimer_->setInterval(kWalkBatchMs);
    connect(snmpWalkTimer_, &QTimer::timeout, this, &TORVENAF::showSnmpWalkObjects);

    connect(snmpGetB, &QPushButton::clicked, this, &TORVENAF::snmpGetBClick);
    connect(snmpSetB, &QPushButton::clicked, this, &TORVENAF::snmpSetBClick);
    connect(snmpWalkB, &QPushButton::clicked, this, &TORVENAF::snmpWalkBClick);
    InstallKeyPressHandler(OIDprefixLE, [this](QChar &key) { OIDprefixLEKeyPress(key); });
    InstallKeyPressHandler(OIDidLE, [this](QChar &key) { OIDidLEKeyPress(key); });
    SetFontWhenShown(snmpMO, MemoFont());

    CopySnmpCmdMNI = addCopyCommand(
        SnmpTAB, snmpMO, "CopySnmpCmdMNI",
        " Copy the SNMP Get and Set as divezor, snmpget and snmpset command lines ",
        &TORVENAF::CopySnmpCmdMNIClick);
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
    setSnmpButtonsEnabled(false);
    snmpCancelled_ = false;
    runSnmpJobs(std::move(jobs), 0, std::move(then));
    return true;
}

void TORVENAF::runSnmpJobs(std::vector<SnmpJob> jobs, std::size_t next, std::function<void()> then)
{
    if (next == jobs.size() || snmpCancelled_) {
        setSnmpButtonsEnabled(true);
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

void TORVENAF::setSnmpButtonsEnabled(bool enabled)
{
    for (QPushButton *button : std::initializer_list<QPushButton *>{snmpGetB, snmpSetB, snmpWalkB})
        button->setEnabled(enabled);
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

void TORVENAF::snmpWalkBClick()
{
    if (snmpRunner_->Running())
        return;
    const SnmpJob get = snmpJob(SnmpAction::Get);
    SnmpWalkJob job;
    job.address = get.address;
    job.port = get.port;
    job.community = get.community;
    job.root = get.oids.front();
    job.timeoutMs = get.timeoutMs;
    job.maxRepetitions = snmpMaxRepSPE->value();
    auto inbox = std::make_shared<SnmpWalkInbox>();
    snmpWalkInbox_ = inbox;
    snmpWalkShown_ = 0;
    setSnmpButtonsEnabled(false);
    snmpWalkTimer_->start();
    // The walk holds the inbox, not the window: it may outlive a window closed meanwhile.
    snmpRunner_->Start<SnmpWalkRecord>(
        BytesToText(job.address + ":" + job.port),
        [job, inbox] {
            return RunSnmpWalk(job, [&inbox](std::vector<SnmpBinding> objects) {
                inbox->Add(std::move(objects));
            });
        },
        [this](SnmpWalkRecord record) { showSnmpWalkEnd(record); });
}

void TORVENAF::showSnmpWalkObjects()
{
    if (!snmpWalkInbox_)
        return;
    const std::vector<SnmpBinding> objects = snmpWalkInbox_->Take();
    if (objects.empty())
        return;
    const bool withType = SNMPvalTypeMN->isChecked();
    QString lines;
    for (const SnmpBinding &object : objects) {
        if (!lines.isEmpty())
            lines += '\n';
        lines += TimeStampPrefix() +
                 BytesToText(SnmpWalkObjectLine(++snmpWalkShown_, object, withType));
    }
    snmpMO->appendPlainText(lines);
    ScrollToEndLater(snmpMO, 10);
}

void TORVENAF::showSnmpWalkEnd(const SnmpWalkRecord &record)
{
    snmpWalkTimer_->stop();
    showSnmpWalkObjects();
    snmpWalkInbox_.reset();
    const SnmpLog log(*this, snmpMO);
    const std::string error = SnmpWalkErrorLine(record);
    if (!error.empty())
        log.Line(error);
    // The request line of a Get shows only on request; a walk's end line always shows, with
    // its count and time.
    log.Line(SnmpWalkSummaryLine(record));
    log.ScrollLater();
    setSnmpButtonsEnabled(true);
}
