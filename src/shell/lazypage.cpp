#include "shell/lazypage.h"

LazyPage::LazyPage(QSize designSize, std::function<void()> build, QWidget *parent)
    : AnchoredPage(designSize, parent), build_(std::move(build))
{}

void LazyPage::build()
{
    if (!build_)
        return;
    // Taken first: the builder reaches the page's controls as it makes them.
    const std::function<void()> build = std::move(build_);
    build_ = nullptr;
    build();
}

void LazyPage::setVisible(bool visible)
{
    if (visible)
        build();
    AnchoredPage::setVisible(visible);
}
