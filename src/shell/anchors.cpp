/*
 * Shifts or stretches child widgets by the difference between the page's current size and its
 * design size. Each placement is stored in design coordinates and the geometry is computed afresh
 * from it, so clamping at a small size is undone when the page grows. A resize replays the stored
 * placements, then runs the callback.
 */
#include "shell/anchors.h"

#include <QResizeEvent>

AnchoredPage::AnchoredPage(QSize designSize, QWidget *parent)
    : QWidget(parent), designSize_(designSize)
{}

void AnchoredPage::place(QWidget *widget, QRect designRect, Qt::Edges edges)
{
    widget->setParent(this);
    Anchored anchored{widget, designRect, edges};
    anchored_.append(anchored);
    apply(anchored);
}

void AnchoredPage::apply(const Anchored &anchored) const
{
    const int dx = width() - designSize_.width();
    const int dy = height() - designSize_.height();
    QRect r = anchored.designRect;
    const Qt::Edges e = anchored.edges;
    // With a design width of 400 and a page now 500, dx is 100: left 300, width 80 becomes left
    // 400 if only the right is anchored, or width 180 if both sides are.
    if (e & Qt::RightEdge) {
        if (e & Qt::LeftEdge)
            r.setWidth(std::max(0, r.width() + dx));
        else
            r.moveLeft(r.left() + dx);
    }
    if (e & Qt::BottomEdge) {
        if (e & Qt::TopEdge)
            r.setHeight(std::max(0, r.height() + dy));
        else
            r.moveTop(r.top() + dy);
    }
    anchored.widget->setGeometry(r);
}

void AnchoredPage::setHorizontal(QWidget *widget, int left, int width)
{
    const int dx = this->width() - designSize_.width();
    for (auto &anchored : anchored_) {
        // A widget that was never placed matches nothing, and the call has no effect.
        if (anchored.widget != widget)
            continue;
        const Qt::Edges e = anchored.edges;
        // Back to design coordinates: a right-anchored side carries the page's growth.
        const bool stretches = (e & Qt::RightEdge) && (e & Qt::LeftEdge);
        const bool follows = (e & Qt::RightEdge) && !(e & Qt::LeftEdge);
        // With dx 100, a requested left of 400 is stored as 300, and apply adds the 100 back.
        anchored.designRect.moveLeft(follows ? left - dx : left);
        anchored.designRect.setWidth(stretches ? width - dx : width);
        apply(anchored);
        return;
    }
}

void AnchoredPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (const auto &anchored : anchored_)
        apply(anchored);
    if (afterResize_)
        afterResize_();
}
