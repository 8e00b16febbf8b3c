// Small construction helpers shared by the window's tab files.
#include "shell/hlavna_controls.h"

#include "shell/anchors.h"
#include "shell/bytes.h"
#include "shell/hlavna.h"
#include "shell/logview.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOptionHeader>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

// Builds the window's controls and attaches behaviour to them. The free functions create a control
// without a parent, set it up and return it; most of the TORVENAF methods go one step further and
// place theirs on a page or in StrankyT. Behaviour that must come before a control's own handling
// goes through OnEvents: the check of typed characters and the late font of a memo both rest on
// its filter. Appending, clearing, scrolling and setting the font take a QAbstractScrollArea, so
// one call serves a LogView and a QPlainTextEdit alike.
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

namespace {

// A table's column titles measured in the table's own font. Qt measures every title in bold,
// so that a highlighted one would fit, and loads the bold face for it at the window's start;
// the highlight takes the same height, and the program sets its columns' widths itself.
class TitleHeader : public QHeaderView {
public:
    // A QHeaderView created by hand does not take clicks on its sections; without them a click on
    // a title could not sort the tables of MakeRowTable.
    TitleHeader() : QHeaderView(Qt::Horizontal)
    {
        // As a table's own header is.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    QSize sectionSizeFromContents(int section) const override
    {
        // The size is computed from the widget's font, so the style has to be applied before the
        // option is filled from it.
        ensurePolished();
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.section = section;
        option.text = model()->headerData(section, orientation()).toString();
        // Room for the arrow is reserved whenever sorting is on; the direction given here matters
        // only for the measurement.
        if (isSortIndicatorShown())
            option.sortIndicator = QStyleOptionHeader::SortDown;
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    }
};

} // namespace

QTableWidget *MakeTable(int rows, int columns)
{
    auto *table = new QTableWidget;
    // The table takes ownership of the new header and drops its former one, so this comes before
    // anything is set on horizontalHeader().
    table->setHorizontalHeader(new TitleHeader);
    // Row numbers are not shown.
    table->verticalHeader()->hide();
    table->setColumnCount(columns);
    table->setRowCount(rows);
    return table;
}

QTableWidget *MakeRowTable(const char *name, const std::vector<std::string> &titles)
{
    auto *table = MakeTable(0, static_cast<int>(titles.size()));
    table->setObjectName(name);
    for (std::size_t column = 0; column < titles.size(); ++column)
        table->setHorizontalHeaderItem(static_cast<int>(column),
                                       new QTableWidgetItem(BytesToText(titles[column])));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setDefaultSectionSize(20);
    // Switching sorting on sorts at once by the header's current section; with -1 there is none,
    // and rows stay in the order they were added. Once the user has picked a title, setting an
    // item can move its row, so code that fills a row cell by cell has to allow for that.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table->setSortingEnabled(true);
    return table;
}

QPlainTextEdit *MakeMemo(const char *name)
{
    auto *memo = new QPlainTextEdit;
    memo->setObjectName(name);
    memo->setReadOnly(true);
    // Nothing to undo where the user cannot type; the history would cost memory per line.
    memo->setUndoRedoEnabled(false);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return memo;
}

// Works on a copy of the character: only whether the handler left it null counts, and any other
// change to it is not passed on. For "a" (0x61) the handler runs, and the result is true if it set
// 0.
bool RefusedByKeyPress(const QKeyEvent &key, const std::function<void(QChar &)> &keyPress)
{
    const QString text = key.text();
    if (text.size() != 1 ||
        key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))
        return false;
    QChar character = text.front();
    // Backspace (8) counts as typed, so a handler sees it too. Tab (9), Return (0x0D), Escape
    // (0x1B) and Delete (0x7F) fail this test and go straight to the control.
    const bool typed =
        character.unicode() == 8 || (character.unicode() >= 0x20 && character.unicode() != 0x7F);
    if (!typed)
        return false;
    keyPress(character);
    return character.isNull();
}

namespace {

// The watched object is also the parent, which deletes the filter along with it. Whatever the
// handler captures has to stay valid that long.
class EventHandler : public QObject {
public:
    EventHandler(QObject *watched, std::function<bool(QEvent *)> handler)
        : QObject(watched), handler_(std::move(handler))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override { return handler_(event); }

private:
    std::function<bool(QEvent *)> handler_;
};

} // namespace

void OnEvents(QObject *watched, std::function<bool(QEvent *)> handler)
{
    // The pointer is not kept because the parent owns the object. Every call adds one more filter,
    // and Qt runs the one installed last first.
    new EventHandler(watched, std::move(handler));
}

void InstallKeyPressHandler(QWidget *control, std::function<void(QChar &)> keyPress)
{
    // The type is tested before the cast, since the filter receives events of other kinds as well;
    // those yield false and go on to the control.
    OnEvents(control, [keyPress = std::move(keyPress)](QEvent *event) {
        return event->type() == QEvent::KeyPress &&
               RefusedByKeyPress(*static_cast<QKeyEvent *>(event), keyPress);
    });
}

// The two classes are tried in turn because the common base has no way to append. A null pointer
// or another kind of scroll area matches neither and is left alone.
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

// Meant for one call per memo: a second call would connect a second handler, and each would open a
// menu of its own. The action is captured as a bare pointer and must live as long as the memo can
// ask for a menu.
void AddToContextMenu(QPlainTextEdit *memo, QAction *action)
{
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(memo, &QWidget::customContextMenuRequested, memo,
                     [memo, action](const QPoint &at) {
                         QMenu *menu = memo->createStandardContextMenu();
                         // popup() returns while the menu is still open, so the menu has to delete
                         // itself on closing. The action is only listed in it, not owned, and
                         // survives for the next menu.
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         menu->addSeparator();
                         menu->addAction(action);
                         // A scroll area reports the position relative to its viewport, so mapping
                         // from the memo itself would be off by the frame.
                         menu->popup(memo->viewport()->mapToGlobal(at));
                     });
}

void ScrollToEndLater(QAbstractScrollArea *memo, int delayMs)
{
    // With the memo as context the call is dropped if the memo is destroyed first. The maximum is
    // read when the timer fires, after the new lines have changed it.
    QTimer::singleShot(delayMs, memo, [memo] {
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
    });
}

void SetFontWhenShown(QAbstractScrollArea *memo, const QFont &font)
{
    if (memo->isVisible()) {
        memo->setFont(font);
        return;
    }
    // The three captured flags are the filter's memory between events: the first resize or show
    // records the scroll position, the first show applies the font, and after that the filter lets
    // everything pass.
    OnEvents(memo, [memo, font, seen = false, followEnd = false,
                    done = false](QEvent *event) mutable {
        if (done || (event->type() != QEvent::Resize && event->type() != QEvent::Show))
            return false;
        // A memo that lines were added to while hidden was scrolled to its end then; it shows
        // its last line when it first appears in its real size and its font.
        QScrollBar *bar = memo->verticalScrollBar();
        if (!seen) {
            seen = true;
            // Read before the memo handles the event, while the old position still stands. With
            // value 40 of 40 the end is followed, with 12 of 40 it is not; a maximum of 0 means
            // nothing to scroll, although value and maximum are equal there too.
            followEnd = bar->maximum() > 0 && bar->value() == bar->maximum();
        }
        if (event->type() != QEvent::Show)
            return false;
        // Set before the font, because the calls below can send the memo further resize events,
        // which come back through this same filter.
        done = true;
        memo->setFont(font);
        // The memo takes its show first: a text edit lays its lines out anew as it appears.
        static_cast<QObject *>(memo)->event(event);
        if (followEnd)
            bar->setValue(bar->maximum());
        // The memo has already had this event from the direct call; returning false would make it
        // handle the show twice.
        return true;
    });
}

QFont LogFont()
{
    QFont font;
    font.setFamilies({"Lucida Console", "monospace"});
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(8);
    return font;
}

QFont MemoFont()
{
    const QFont log = LogFont();
    // Families and size are taken from LogFont, so a change there carries over to this font.
    return QFont(log.families(), log.pointSize());
}

// ---- The window's control builders ---------------------------------------------------------

AnchoredPage *TORVENAF::addPage(const char *name, const QString &caption)
{
    auto *page = new AnchoredPage(kPageDesignSize);
    page->setObjectName(name);
    StrankyT->addTab(page, caption);
    return page;
}

LazyPage *TORVENAF::addLazyPage(const char *name, const QString &caption, void (TORVENAF::*build)())
{
    // The member pointer is bound to this window in the callback, so the page can run the builder
    // without knowing the window's class.
    auto *page = new LazyPage(kPageDesignSize, [this, build] { (this->*build)(); });
    page->setObjectName(name);
    StrankyT->addTab(page, caption);
    return page;
}

QAction *TORVENAF::addItem(QMenu *menu, const char *name, const QString &caption,
                           const QString &hint)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    // Without a hint the action keeps Qt's default tool tip, which is made from its caption.
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    return action;
}

QLineEdit *TORVENAF::addLabelledEdit(AnchoredPage *page, const char *name, const QString &label,
                                     QRect rect, Qt::Edges edges)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    auto *caption = new QLabel(label);
    caption->setObjectName(QString::fromLatin1(name) + "Label");
    // The buddy makes the label's mnemonic work: with "&Password", Alt+P moves the focus to the
    // edit.
    caption->setBuddy(edit);
    // The label sits above its edit, as wide as the edit, and follows the same sides.
    page->place(caption, QRect(rect.left(), rect.top() - 18, rect.width(), 15), edges);
    page->place(edit, rect, edges);
    return edit;
}

QPlainTextEdit *TORVENAF::addMemo(AnchoredPage *page, const char *name, QRect rect, Qt::Edges edges)
{
    QPlainTextEdit *memo = MakeMemo(name);
    page->place(memo, rect, edges);
    return memo;
}

LogView *TORVENAF::addLog(AnchoredPage *page, const char *name, QRect rect, Qt::Edges edges)
{
    // A log that the program only adds to and that may run for days: kept compactly.
    auto *log = new LogView;
    log->setObjectName(name);
    page->place(log, rect, edges);
    return log;
}

QSpinBox *TORVENAF::addSpin(AnchoredPage *page, const char *name, int min, int max, int value,
                            QRect rect)
{
    auto *spin = new QSpinBox;
    spin->setObjectName(name);
    // The range goes first: a new spin box accepts 0 to 99, so a value of 502 set earlier would be
    // cut to 99. A value outside min and max is clamped to the nearer one.
    spin->setRange(min, max);
    spin->setValue(value);
    page->place(spin, rect);
    return spin;
}

QComboBox *TORVENAF::addList(AnchoredPage *page, const char *name, const QStringList &items,
                             int selected, QRect rect)
{
    auto *list = new QComboBox;
    list->setObjectName(name);
    list->setEditable(false);
    list->addItems(items);
    // The index can only take effect once the items are there; -1 leaves nothing selected.
    list->setCurrentIndex(selected);
    page->place(list, rect);
    return list;
}
