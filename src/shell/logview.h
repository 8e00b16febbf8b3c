// A read-only log that keeps every line at little more than the text's own size: the lines
// live in a LineStore and only the visible ones are laid out and painted.
#pragma once

#include "util/linestore.h"

#include <QAbstractScrollArea>
#include <QString>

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

    QString lineText(qsizetype line) const;
    qsizetype lineCount() const;
    int lineHeight() const;
    Position positionAt(const QPoint &point) const;
    void updateScrollBars();

    divezor::LineStore lines_;
    Position anchor_, cursor_;
};
