/*
 * Keeps log lines as UTF-8 and converts one to a QString only when it is painted, measured or
 * copied, so painting cost follows the view's height and not the log's length. Appending splits
 * the text and tracks the widest line, from which the scroll ranges are set; the bars' values,
 * lines vertically and pixels horizontally, are the only scroll state. Mouse points become line
 * and column positions in anchor_ and cursor_, which painting and copying put in order first.
 * Painting and hit testing both measure with columnX, so clicks land on the drawn text. Any change
 * to the lines, font or size has to be followed by updateScrollBars.
 */
#include "shell/logview.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

namespace {

// Used both for counting a line's columns and for the tab width in pixels; the scroll range fits
// the drawn text only while they agree.
constexpr qsizetype kTabColumns = 8;
// The room left of the text, as a text edit leaves it.
constexpr int kMargin = 4;

} // namespace

LogView::LogView(QWidget *parent) : QAbstractScrollArea(parent)
{
    // Focus by click as well as by Tab, so the copy and scroll keys work after a click in the log.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    updateScrollBars();
}

void LogView::appendPlainText(const QString &text)
{
    // One empty line is an empty view, as in a text edit: the text takes its place.
    if (lines_.Count() == 1 && lines_.Line(0).empty())
        lines_.Clear();
    // Line breaks as a text edit takes them: LF, CR LF, a lone CR and the paragraph separator.
    QByteArray utf8;
    if (text.contains('\r') || text.contains(QChar::ParagraphSeparator)) {
        QString lines = text;
        // CR LF is replaced first; otherwise its two characters would become two line breaks.
        lines.replace(QLatin1String("\r\n"), QLatin1String("\n"))
            .replace('\r', '\n')
            .replace(QChar::ParagraphSeparator, '\n');
        utf8 = lines.toUtf8();
    } else {
        utf8 = text.toUtf8();
    }
    // The view points into utf8, which has to stay unchanged until the loop ends.
    const std::string_view all(utf8.constData(), std::size_t(utf8.size()));
    for (std::size_t start = 0;;) {
        // With no further break, find gives npos and min turns it into the text's end. "a\nb\n"
        // adds "a", "b" and an empty line; an empty text adds one empty line.
        const std::size_t end = std::min(all.find('\n', start), all.size());
        const std::string_view line = all.substr(start, end - start);
        lines_.Append(line);
        // Character widths: UTF-8 continuation bytes take none, a tab runs to its stop.
        qsizetype columns = 0;
        // For "ab", a tab and "c" the count goes 2, then (2 / 8 + 1) * 8 = 8, then 9. A tab at
        // column 8 already goes on to 16.
        for (const char byte : line) {
            if (byte == '\t')
                columns = (columns / kTabColumns + 1) * kTabColumns;
            else if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80)
                ++columns;
        }
        widestColumns_ = std::max(widestColumns_, columns);
        if (end == all.size())
            break;
        start = end + 1;
    }
    updateScrollBars();
    viewport()->update();
}

void LogView::setPlainText(const QString &text)
{
    clear();
    appendPlainText(text);
}

void LogView::clear()
{
    lines_.Clear();
    widestColumns_ = 0;
    // The selection is dropped with the lines, as its positions would point at lines that no
    // longer exist.
    anchor_ = cursor_ = {};
    updateScrollBars();
    viewport()->update();
}

QString LogView::toPlainText() const
{
    QStringList all;
    for (qsizetype i = 0; i < qsizetype(lines_.Count()); ++i)
        all << lineText(i);
    return all.join('\n');
}

int LogView::blockCount() const
{
    return int(lineCount());
}

qsizetype LogView::lineCount() const
{
    // At least one, so lineCount() - 1 is a valid upper limit for clamping even in an empty view.
    return std::max<qsizetype>(1, qsizetype(lines_.Count()));
}

QString LogView::lineText(qsizetype line) const
{
    // Also covers the one line that an empty view counts but does not store.
    if (line < 0 || line >= qsizetype(lines_.Count()))
        return {};
    const std::string_view bytes = lines_.Line(std::size_t(line));
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

QString LogView::selectedText() const
{
    // Dragging upwards leaves the cursor before the anchor, so the two are ordered first.
    const Position from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
    if (from == to)
        return {};
    QStringList parts;
    for (qsizetype line = from.line; line <= to.line; ++line) {
        const QString text = lineText(line);
        const qsizetype start = line == from.line ? from.column : 0;
        const qsizetype end = line == to.line ? to.column : text.size();
        parts << text.mid(start, end - start);
    }
    return parts.join('\n');
}

void LogView::selectAll()
{
    anchor_ = {};
    cursor_ = {lineCount() - 1, lineText(lineCount() - 1).size()};
    viewport()->update();
}

void LogView::copy() const
{
    const QString text = selectedText();
    // Copying without a selection leaves the clipboard's content alone.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void LogView::scrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

int LogView::lineHeight() const
{
    return fontMetrics().lineSpacing();
}

int LogView::tabWidth() const
{
    // Never below 1, since columnX divides by it.
    return std::max(1, int(kTabColumns) * fontMetrics().horizontalAdvance(u' '));
}

// Adds up the runs between tabs, moving to the next stop after each. With 8-pixel characters and
// stops every 64, column 3 of "ab", tab, "c" is at 16, moved on to 64; column 2, the tab's own
// left edge, is at 16.
int LogView::columnX(const QString &text, qsizetype column) const
{
    column = std::clamp<qsizetype>(column, 0, text.size());
    int x = 0;
    for (qsizetype start = 0;;) {
        const qsizetype tab = text.indexOf(u'\t', start);
        const qsizetype end = tab < 0 || tab >= column ? column : tab;
        x += fontMetrics().horizontalAdvance(text.mid(start, end - start));
        if (end == column)
            return x;
        x = (x / tabWidth() + 1) * tabWidth();
        start = tab + 1;
    }
}

void LogView::drawLine(QPainter &painter, const QString &text, int left, int baseline) const
{
    // Each run between tabs is drawn on its own at the place columnX gives, so painter never sees
    // a tab. The step past the text's end finishes the loop.
    for (qsizetype start = 0; start <= text.size();) {
        const qsizetype tab = text.indexOf(u'\t', start);
        const qsizetype end = tab < 0 ? text.size() : tab;
        if (end > start)
            painter.drawText(QPoint(left + columnX(text, start), baseline),
                             text.mid(start, end - start));
        start = end + 1;
    }
}

void LogView::updateScrollBars()
{
    // Counts whole lines only, so the last line is fully in view at the bottom of the range: 100
    // lines with 20 visible give 0 to 80.
    const int visible = std::max(1, viewport()->height() / lineHeight());
    verticalScrollBar()->setRange(0, int(std::max<qsizetype>(0, lineCount() - visible)));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    // The logs' font is fixed-width, so the widest line's character count gives its width; the
    // advance is taken unrounded, as the text is laid out, so a long line's end stays in reach.
    const qreal advance = QFontMetricsF(font()).horizontalAdvance(u' ');
    // 100 columns at 7.25 pixels give 725 + 8 = 733, so a view 600 wide scrolls by up to 133. With
    // the advance rounded to 7, 25 pixels would be missing.
    const qsizetype widest = qsizetype(std::ceil(qreal(widestColumns_) * advance)) + 2 * kMargin;
    horizontalScrollBar()->setRange(
        0, int(std::clamp<qsizetype>(widest - viewport()->width(), 0, INT_MAX / 2)));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(fontMetrics().horizontalAdvance(u' ') * 2);
}

LogView::Position LogView::positionAt(const QPoint &point) const
{
    const qsizetype line = std::clamp<qsizetype>(
        verticalScrollBar()->value() + point.y() / lineHeight(), 0, lineCount() - 1);
    const QString text = lineText(line);
    const int x = point.x() + horizontalScrollBar()->value() - kMargin;
    // The column whose left edge is nearest to x.
    qsizetype low = 0, high = text.size();
    // Finds the last column whose midpoint with its left neighbour is not beyond x. In "abc" with
    // 8-pixel characters the midpoints are 4, 12 and 20, so x = 13 gives column 2. The middle is
    // rounded up, or low = middle could repeat forever.
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if ((columnX(text, middle) + columnX(text, middle - 1)) / 2 <= x)
            low = middle;
        else
            high = middle - 1;
    }
    return {line, low};
}

void LogView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const int height = lineHeight();
    const int left = kMargin - horizontalScrollBar()->value();
    const Position from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
    const qsizetype first = verticalScrollBar()->value();
    // One more than the whole lines that fit, so a line cut by the bottom edge is painted too.
    const qsizetype last = std::min(lineCount() - 1, first + viewport()->height() / height + 1);
    for (qsizetype line = first; line <= last; ++line) {
        const QString text = lineText(line);
        const int top = int(line - first) * height;
        const int baseline = top + fontMetrics().ascent();
        painter.setPen(palette().color(QPalette::Text));
        drawLine(painter, text, left, baseline);
        if (from < to && line >= from.line && line <= to.line) {
            // The selected part: highlighted, its text drawn again in the highlight's colour.
            const qsizetype start = line == from.line ? from.column : 0;
            const qsizetype end = line == to.line ? to.column : text.size();
            const int x0 = left + columnX(text, start);
            int x1 = left + columnX(text, end);
            // Lines before the selection's last get a space's width more, which shows the line
            // break as selected and makes empty lines visible in it.
            if (line != to.line)
                x1 += fontMetrics().horizontalAdvance(u' ');
            const QRect selected(x0, top, x1 - x0, height);
            // The clip and the highlight pen apply to this part only. Drawing the whole line again
            // under the clip keeps the characters exactly where they were.
            painter.save();
            painter.fillRect(selected, palette().highlight());
            painter.setClipRect(selected);
            painter.setPen(palette().color(QPalette::HighlightedText));
            drawLine(painter, text, left, baseline);
            painter.restore();
        }
    }
}

void LogView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void LogView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // A new font changes the line height and the character advance, on which both ranges rest.
    if (event->type() == QEvent::FontChange)
        updateScrollBars();
}

void LogView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    cursor_ = positionAt(event->position().toPoint());
    // With Shift the anchor stays, so the click extends the selection.
    if (!(event->modifiers() & Qt::ShiftModifier))
        anchor_ = cursor_;
    viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Dragging past the top or bottom edge scrolls on, a line per move.
    const QPoint at = event->position().toPoint();
    if (at.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (at.y() >= viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Taken after the scrolling, so the selection reaches the line just brought into view.
    cursor_ = positionAt(at);
    viewport()->update();
}

void LogView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click selects the whole line.
    const Position at = positionAt(event->position().toPoint());
    anchor_ = {at.line, 0};
    cursor_ = {at.line, lineText(at.line).size()};
    viewport()->update();
}

void LogView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // There is no text cursor to move: the arrow and page keys scroll the view and leave the
    // selection as it is.
    QScrollBar *bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Left:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier)
            bar->setValue(bar->minimum());
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier)
            bar->setValue(bar->maximum());
        break;
    // Keys not handled here go to the base class, so the view does not swallow them.
    default: QAbstractScrollArea::keyPressEvent(event);
    }
}

void LogView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(tr("&Copy"), QKeySequence::Copy, this, &LogView::copy);
    // Decided once as the menu opens, so Copy is offered only with text selected.
    copyAction->setEnabled(!selectedText().isEmpty());
    menu.addAction(tr("Select All"), QKeySequence::SelectAll, this, &LogView::selectAll);
    menu.exec(event->globalPos());
}
