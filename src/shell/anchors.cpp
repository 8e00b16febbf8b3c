#include "shell/anchors.h"

#include <QResizeEvent>

AnchoredPage::AnchoredPage(QSize designSize, QWidget *parent)
    : QWidget(parent), designSize_(designSize)
{
}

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

void AnchoredPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (const auto &anchored : anchored_)
        apply(anchored);
    if (afterResize_)
        afterResize_();
}
