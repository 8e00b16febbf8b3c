// Shared helpers for the window tests: finding controls by name and answering questions.
#pragma once

#include "shell/hlavna.h"
#include "shell/logview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QtTest>

/// Makes the controls of every page of the window that holds `root` that has not made them
/// yet, without showing the page.
void MakeEveryPage(const QObject *root);

/// Finds a child of the window by its component name, making the pages' controls first if it
/// is not made yet. A missing control is a defect of the window: the test binary stops there
/// with its name instead of crashing on a null pointer.
template <typename T>
T *Find(const QObject *root, const char *name)
{
    T *found = root->findChild<T *>(QString::fromLatin1(name));
    if (!found) {
        MakeEveryPage(root);
        found = root->findChild<T *>(QString::fromLatin1(name));
    }
    if (!found)
        qFatal("the window has no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

/// Records every question the window asks and answers each with `answer`.
struct AskRecorder {
    struct Question {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
    };
    QList<Question> questions;
    QMessageBox::StandardButton answer = QMessageBox::Yes;

    TORVENAF::AskFunction function()
    {
        return [this](QMessageBox::Icon icon, const QString &title, const QString &text,
                      QMessageBox::StandardButtons buttons) {
            questions.append({icon, title, text, buttons});
            return answer;
        };
    }
};

/// Lets posted events run until `done` holds or the time is up (bounded).
template <typename Predicate>
bool ProcessUntil(Predicate done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

/// The time stamp in front of a log line: "yyyymmdd-hhnnss.zzz" and a tab.
inline const QRegularExpression kStamp(R"(^\d{8}-\d{6}\.\d{3}\t)");

/// A line without its time stamp.
inline QString StripStamp(QString line)
{
    return line.remove(kStamp);
}

/// The lines of a memo or a log view.
template <class Memo>
QStringList Lines(const Memo *memo)
{
    return memo->toPlainText().split('\n');
}

/// The text of a memo or a log view, whichever `memo` is.
inline QString MemoText(const QWidget *memo)
{
    if (const auto *log = qobject_cast<const LogView *>(memo))
        return log->toPlainText();
    return qobject_cast<const QPlainTextEdit *>(memo)->toPlainText();
}

/// Replaces the text of a memo or a log view.
inline void SetMemoText(QWidget *memo, const QString &text)
{
    if (auto *log = qobject_cast<LogView *>(memo))
        log->setPlainText(text);
    else
        qobject_cast<QPlainTextEdit *>(memo)->setPlainText(text);
}

/// A loopback port that was free a moment ago (TCP or UDP).
int FreePort(bool udp = false);

/// Points the window's listeners at free ports, so that the start-up chain never depends on
/// the program's own ports being free. Call it before the window's events first run.
void UseFreeListenerPorts(TORVENAF *window);

/// Waits (bounded) until the listeners of windows destroyed before have posted their last
/// reports, so that none of them reaches the next window.
void WaitListenersGone();

/// A window built and shown the way the program does it, with the start-up chain run: its
/// push server and its trap listener listen (on free ports) when this returns.
std::unique_ptr<TORVENAF> StartWindow(AskRecorder *ask = nullptr, QStringList serialPorts = {});

/// Lets events run until no exchange of the window runs (bounded, 60 s): a click on a
/// command's button only starts its exchange.
void WaitExchangesEnded(const TORVENAF *window);
