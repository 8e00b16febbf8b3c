#include "shell/logview.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

LogView::LogView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    updateScrollBars();
}

void LogView::appendPlainText(const QString &text)
{
    for (const QStringView line : QStringView(text).split(u'\n'))
        lines_.Append(line.toUtf8().toStdString());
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
    return std::max<qsizetype>(1, qsizetype(lines_.Count()));
}

QString LogView::lineText(qsizetype line) const
{
    if (line < 0 || line >= qsizetype(lines_.Count()))
        return {};
    const std::string_view bytes = lines_.Line(std::size_t(line));
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

QString LogView::selectedText() const
{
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

void LogView::updateScrollBars()
{
    const int visible = std::max(1, viewport()->height() / lineHeight());
    verticalScrollBar()->setRange(0, int(std::max<qsizetype>(0, lineCount() - visible)));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    // Log lines are mostly plain ASCII: the longest line's bytes estimate its width.
    const int widest = int(lines_.LongestLine()) * fontMetrics().averageCharWidth();
    horizontalScrollBar()->setRange(0, std::max(0, widest - viewport()->width() + 8));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

LogView::Position LogView::positionAt(const QPoint &point) const
{
    const qsizetype line = std::clamp<qsizetype>(
        verticalScrollBar()->value() + point.y() / lineHeight(), 0, lineCount() - 1);
    const QString text = lineText(line);
    const int x = point.x() + horizontalScrollBar()->value() - 4;
    // The column whose left edge is nearest to x.
    qsizetype low = 0, high = text.size();
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        const int edge = fontMetrics().horizontalAdvance(text.left(middle));
        const int before = fontMetrics().horizontalAdvance(text.left(middle - 1));
        if ((edge + before) / 2 <= x)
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
    const int left = 4 - horizontalScrollBar()->value();
    const Position from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
    const qsizetype first = verticalScrollBar()->value();
    const qsizetype last = std::min(lineCount() - 1, first + viewport()->height() / height + 1);
    for (qsizetype line = first; line <= last; ++line) {
        const QString text = lineText(line);
        const int top = int(line - first) * height;
        if (from < to && line >= from.line && line <= to.line) {
            const qsizetype start = line == from.line ? from.column : 0;
            const qsizetype end = line == to.line ? to.column : text.size();
            const int x0 = left + fontMetrics().horizontalAdvance(text.left(start));
            int x1 = left + fontMetrics().horizontalAdvance(text.left(end));
            if (line != to.line)
                x1 += fontMetrics().averageCharWidth();
            painter.fillRect(QRect(x0, top, x1 - x0, height), palette().highlight());
        }
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QPoint(left, top + fontMetrics().ascent()), text);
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
    if (event->type() == QEvent::FontChange)
        updateScrollBars();
}

void LogView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    cursor_ = positionAt(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier))
        anchor_ = cursor_;
    viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    cursor_ = positionAt(event->position().toPoint());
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
    QScrollBar *bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier)
            bar->setValue(bar->minimum());
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier)
            bar->setValue(bar->maximum());
        break;
    default: QAbstractScrollArea::keyPressEvent(event);
    }
}

void LogView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(tr("&Copy"), QKeySequence::Copy, this, &LogView::copy);
    copyAction->setEnabled(!selectedText().isEmpty());
    menu.addAction(tr("Select All"), QKeySequence::SelectAll, this, &LogView::selectAll);
    menu.exec(event->globalPos());
}
