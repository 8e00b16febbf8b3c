// One short exchange at a time (a probe, a Modbus request, an SNMP Get or Set) run on a
// thread of its own, so that the window's thread keeps painting, ticking its timers and
// showing reports while the exchange waits; its record comes back on the window's thread.
#pragma once

#include "net/waitcanceller.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThread;

/// Runs blocking exchanges one after another on a QThread (which has the event dispatcher
/// that a serial port needs), with a canceller current on that thread.
class ExchangeRunner : public QObject {
    Q_OBJECT
public:
    explicit ExchangeRunner(QObject *parent = nullptr);
    /// Stops a running exchange as Stop does; its record is dropped.
    ~ExchangeRunner() override;

    /// Starts `exchange` on a new thread; when it returns, `done` gets its record on the
    /// thread that owns the runner (queued). `awaited` names what the exchange waits for.
    /// `exchange` must own everything it uses: it may outlive the runner (see Stop). Refused
    /// (false) while an exchange runs.
    template <class Record>
    bool Start(const QString &awaited, std::function<Record()> exchange,
               std::function<void(Record)> done)
    {
        auto record = std::make_shared<std::optional<Record>>();
        return begin(
            awaited, [exchange = std::move(exchange), record] { record->emplace(exchange()); },
            [done = std::move(done), record] { done(std::move(**record)); });
    }

    /// True from Start until `done` has run.
    bool Running() const { return thread_ != nullptr; }
    /// What the running exchange waits for.
    QString Awaited() const { return awaited_; }
    /// How long the running exchange has run, in ms.
    qint64 ElapsedMs() const { return elapsed_.isValid() ? elapsed_.elapsed() : 0; }

    /// Ends every wait of the running exchange now, as its time limit would: the exchange
    /// ends with the texts of a time-out and `done` runs as usual.
    void Cancel();

    /// Cancels the running exchange and waits up to `grace` for its thread; `done` never
    /// runs. A name resolution cannot be cancelled: a thread still resolving after `grace` is
    /// left to end on its own and frees itself then (it holds nothing of the window).
    void Stop(std::chrono::milliseconds grace);

signals:
    /// An exchange started or ended.
    void changed();

private:
    bool begin(const QString &awaited, std::function<void()> work, std::function<void()> done);
    void finish();

    QThread *thread_ = nullptr;
    std::shared_ptr<divezor::net::WaitCanceller> canceller_;
    std::function<void()> done_;
    QString awaited_;
    QElapsedTimer elapsed_;
};
