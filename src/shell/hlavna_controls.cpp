// Small construction helpers shared by the window's tab files.
#include "shell/hlavna_controls.h"

#include "shell/logview.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QPushButton>
#include <QWidget>

void SetHint(QWidget *widget, const QString &hint)
{
    widget->setToolTip(hint);
    widget->setStatusTip(hint);
}

QPushButton *MakeButton(const char *name, const QString &caption, const QString &hint)
{
    auto *button = new QPushButton(caption);
    button->setObjectName(name);
    if (!hint.isEmpty())
        SetHint(button, hint);
    return button;
}

bool RefusedByKeyPress(const QKeyEvent &key, const std::function<void(QChar &)> &keyPress)
{
    const QString text = key.text();
    if (text.size() != 1 ||
        key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))
        return false;
    QChar character = text.front();
    const bool typed = character.unicode() == 8 ||
                       (character.unicode() >= 0x20 && character.unicode() != 0x7F);
    if (!typed)
        return false;
    keyPress(character);
    return character.isNull();
}

namespace {

class KeyPressHandler : public QObject {
public:
    KeyPressHandler(QWidget *control, std::function<void(QChar &)> keyPress)
        : QObject(control), keyPress_(std::move(keyPress))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        return event->type() == QEvent::KeyPress &&
               RefusedByKeyPress(*static_cast<QKeyEvent *>(event), keyPress_);
    }

private:
    std::function<void(QChar &)> keyPress_;
};

} // namespace

void InstallKeyPressHandler(QWidget *control, std::function<void(QChar &)> keyPress)
{
    new KeyPressHandler(control, std::move(keyPress));
}

QString MemoLines(QString text)
{
    return text.replace("\r\n", "\n").replace('\r', '\n');
}

void AppendToMemo(QAbstractScrollArea *memo, const QString &lines)
{
    if (auto *log = qobject_cast<LogView *>(memo))
        log->appendPlainText(lines);
    else if (auto *edit = qobject_cast<QPlainTextEdit *>(memo))
        edit->appendPlainText(lines);
}

void ClearMemo(QAbstractScrollArea *memo)
{
    if (auto *log = qobject_cast<LogView *>(memo))
        log->clear();
    else if (auto *edit = qobject_cast<QPlainTextEdit *>(memo))
        edit->clear();
}

void ScrollToEndLater(QAbstractScrollArea *memo, int delayMs)
{
    QTimer::singleShot(delayMs, memo, [memo] {
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
    });
}

ButtonsOff::ButtonsOff(std::initializer_list<QPushButton *> buttons) : buttons_(buttons)
{
    for (QPushButton *button : buttons_)
        button->setEnabled(false);
}

ButtonsOff::~ButtonsOff()
{
    for (QPushButton *button : buttons_)
        button->setEnabled(true);
}
