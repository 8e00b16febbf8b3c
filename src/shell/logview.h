// A read-only log that keeps every line at little more than the text's own size: the lines
// live in a LineStore and only the visible ones are laid out and painted. Tabs stop every
// eight character widths, as in a terminal; the logs use them to line up their columns.
#pragma once

#include "util/linestore.h"

#include <QAbstractScrollArea>
#include <QString>

class QPainter;

class LogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget *parent = nullptr);

    /// Adds the text as lines at the end (a line break in it starts a new line).
    void appendPlainText(const QString &text);
    /// Replaces every line with the text's lines.
    void setPlainText(const QString &text);
    /// Removes every line.
    void clear();
    /// Every line, joined by line breaks.
    QString toPlainText() const;
    /// The number of lines (an empty view holds one empty line, as a text edit does).
    int blockCount() const;
    /// Line `line`, 0 being the first; empty past the last.
    QString lineText(qsizetype line) const;
    /// The selected text, lines joined by line breaks; empty without a selection.
    QString selectedText() const;
    void selectAll();
    void copy() const;
    /// Shows the last line.
    void scrollToEnd();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Position {
        qsizetype line = 0;
        qsizetype column = 0;
        bool operator<(const Position &other) const
        {
            return line != other.line ? line < other.line : column < other.column;
        }
        bool operator==(const Position &other) const = default;
    };

    qsizetype lineCount() const;
    int lineHeight() const;
    int tabWidth() const;
    /// The distance from the start of `text` to the left edge of `column`.
    int columnX(const QString &text, qsizetype column) const;
    void drawLine(QPainter &painter, const QString &text, int left, int baseline) const;
    Position positionAt(const QPoint &point) const;
    void updateScrollBars();

    divezor::LineStore lines_;
    // The widest line in character widths, tabs expanded: the horizontal scroll range.
    qsizetype widestColumns_ = 0;
    Position anchor_, cursor_;
};
