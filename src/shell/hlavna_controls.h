// Small construction helpers shared by the window's tab files.
#pragma once

#include <QChar>
#include <QSize>
#include <QString>
#include <QtCore/qnamespace.h>

#include <functional>
#include <string>
#include <vector>

class QAbstractScrollArea;
class QAction;
class QEvent;
class QFont;
class QObject;
class QKeyEvent;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QWidget;

/// Sets a control's hint, shown as its tool tip and in the status bar.
void SetHint(QWidget *widget, const QString &hint);

/// A push button with its component name, caption and hint.
QPushButton *MakeButton(const char *name, const QString &caption, const QString &hint = {});

/// A table of `rows` and `columns` without row numbers.
QTableWidget *MakeTable(int rows, int columns);

/// A read-only table of whole rows with its component name and column titles, no row
/// numbers, sortable by a click on a title and unsorted until then.
QTableWidget *MakeRowTable(const char *name, const std::vector<std::string> &titles);

/// A read-only memo with its component name, not yet placed.
QPlainTextEdit *MakeMemo(const char *name);

/// Hands the character that `key` types to a key-press handler. True when the handler
/// refused it (turned it into 0), so the key must not reach the control. Keys that type no
/// character (arrows, Home, Delete, Tab, Return) and shortcuts (Ctrl+V) pass untouched.
bool RefusedByKeyPress(const QKeyEvent &key, const std::function<void(QChar &)> &keyPress);

/// Hands every event of `watched` to `handler` before `watched` sees it; the handler returns
/// true to stop the event there. The filter lives as long as `watched`.
void OnEvents(QObject *watched, std::function<bool(QEvent *)> handler);

/// Runs `keyPress` on every character typed into `control`, before the control sees it.
void InstallKeyPressHandler(QWidget *control, std::function<void(QChar &)> keyPress);

/// Scrolls a memo to its last line once the window's thread handles its events again (after
/// `delayMs`), so the lines just added are laid out first.
void ScrollToEndLater(QAbstractScrollArea *memo, int delayMs = 0);

/// Gives `memo` its standard context menu with `action` added at its end, after a separator.
void AddToContextMenu(QPlainTextEdit *memo, QAction *action);

/// Gives a memo `font` when it is first shown (at once if it shows): resolving the fixed-width
/// font is a good part of a start-up, for memos on pages not opened yet.
void SetFontWhenShown(QAbstractScrollArea *memo, const QFont &font);
/// The logs' fixed-width font, and the exchange memos' (the same without the style hint).
QFont LogFont();
QFont MemoFont();

/// Adds lines at the end of a memo or a log view.
void AppendToMemo(QAbstractScrollArea *memo, const QString &lines);
/// Empties a memo or a log view.
void ClearMemo(QAbstractScrollArea *memo);

/// The size each tab page is designed for; anchored controls keep their distances to it.
inline constexpr QSize kPageDesignSize{791, 342};

/// Every side of a page.
inline constexpr Qt::Edges kAllEdges = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
