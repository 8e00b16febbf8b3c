#include "shell/exchangerunner.h"

#include <QThread>

ExchangeRunner::ExchangeRunner(QObject *parent) : QObject(parent) {}

ExchangeRunner::~ExchangeRunner()
{
    // Whoever listens may be half destroyed already.
    blockSignals(true);
    Stop(std::chrono::milliseconds(500));
}

bool ExchangeRunner::begin(const QString &awaited, std::function<void()> work,
                           std::function<void()> done)
{
    if (thread_)
        return false;
    auto canceller = std::make_shared<divezor::net::WaitCanceller>();
    thread_ = QThread::create([canceller, work = std::move(work)] {
        const divezor::net::CancelScope scope(canceller.get());
        work();
    });
    canceller_ = std::move(canceller);
    done_ = std::move(done);
    awaited_ = awaited;
    elapsed_.start();
    // Emitted on the exchange's thread, handled on this one once the thread has ended.
    connect(thread_, &QThread::finished, this, &ExchangeRunner::finish, Qt::QueuedConnection);
    thread_->start();
    emit changed();
    return true;
}

void ExchangeRunner::finish()
{
    if (!thread_)
        return;
    // The record was written before the thread ended; the join makes it visible here.
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    canceller_.reset();
    elapsed_.invalidate();
    std::function<void()> done = std::move(done_);
    done_ = nullptr;
    // `done` may start the next exchange at once, so no event runs between the two.
    done();
    emit changed();
}

void ExchangeRunner::Cancel()
{
    if (canceller_)
        canceller_->Cancel();
}

void ExchangeRunner::Stop(std::chrono::milliseconds grace)
{
    if (!thread_)
        return;
    canceller_->Cancel();
    QThread *thread = thread_;
    thread_ = nullptr;
    done_ = nullptr;
    canceller_.reset();
    elapsed_.invalidate();
    disconnect(thread, nullptr, this, nullptr);
    if (thread->wait(QDeadlineTimer(grace.count()))) {
        delete thread;
    } else {
        // Still in a name resolution: the thread frees itself once it ends.
        thread->setParent(nullptr);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        if (thread->isFinished())
            thread->deleteLater();
    }
    emit changed();
}
