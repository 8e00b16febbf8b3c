// Absolute placement with anchored sides: controls keep their designed place on a page,
// and those anchored to the right or bottom follow the page when it is resized.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>

class AnchoredPage : public QWidget {
    Q_OBJECT
public:
    /// `designSize` is the page's client size that the designed places refer to.
    explicit AnchoredPage(QSize designSize, QWidget *parent = nullptr);

    /// Places `widget` at `designRect` and keeps the sides in `edges` at their distance from
    /// the page's matching sides. Left and top alone (the default) keep the widget in place.
    void place(QWidget *widget, QRect designRect, Qt::Edges edges = Qt::LeftEdge | Qt::TopEdge);

    /// Moves a placed widget to `left` with `width` (page coordinates now), keeping its top,
    /// height and anchored sides: later resizes of the page start from the new place.
    void setHorizontal(QWidget *widget, int left, int width);

    /// Called after every resize of the page, once the anchored widgets have moved.
    void setAfterResize(std::function<void()> callback) { afterResize_ = std::move(callback); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Anchored {
        QWidget *widget;
        QRect designRect;
        Qt::Edges edges;
    };
    void apply(const Anchored &anchored) const;

    QSize designSize_;
    QList<Anchored> anchored_;
    std::function<void()> afterResize_;
};
