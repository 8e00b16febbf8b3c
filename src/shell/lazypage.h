// Tab pages that make their controls when first needed: the window paints its first page
// sooner, and a page the technician never opens costs no memory.
#pragma once

#include "shell/anchors.h"

#include <functional>

/// A page whose controls its builder makes the first time the page is shown or one of them
/// is reached through a PageControl.
class LazyPage : public AnchoredPage {
    Q_OBJECT
public:
    LazyPage(QSize designSize, std::function<void()> build, QWidget *parent = nullptr);

    /// Makes the controls unless they are made or being made.
    void build();
    bool isBuilt() const { return !build_; }

    /// The controls are made before the page first shows, so they show with it.
    void setVisible(bool visible) override;

private:
    std::function<void()> build_;
};

/// A control of a LazyPage, used as a pointer to it: reaching the control makes the page's
/// controls first. The page's builder sets it.
template <typename T>
class PageControl {
public:
    explicit PageControl(LazyPage *const &page) : page_(page) {}
    PageControl(const PageControl &) = delete;
    PageControl &operator=(const PageControl &) = delete;

    PageControl &operator=(T *control)
    {
        control_ = control;
        return *this;
    }
    T *get() const
    {
        page_->build();
        return control_;
    }
    T *operator->() const { return get(); }
    operator T *() const { return get(); }

private:
    LazyPage *const &page_;
    T *control_ = nullptr;
};
