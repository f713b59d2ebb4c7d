/*
 * Extends the platform's scroll view with one control size for both scrollers and with move
 * announcements sent through RV_TView's static functions. Either initialiser ends in initCommon,
 * so subclasses put their set-up there once.
 */
#include "Shared/Tavin/RV_TScrollView.h"

#include "Platform/Toolkit/QOScroller.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Tavin/RV_TView.h"

QO_DEFINE_CLASS(RV_TScrollView, QOScrollView)
QO_METHOD(controlSize, "controlSize")
QO_METHOD(setControlSize, "setControlSize:")
QO_METHOD(viewWillMoveToWindow, "viewWillMoveToWindow:")
QO_METHOD(viewDidMoveToWindow, "viewDidMoveToWindow")
QO_METHOD(viewWillMoveToSuperview, "viewWillMoveToSuperview:")
QO_METHOD(viewDidMoveToSuperview, "viewDidMoveToSuperview")
QO_END_CLASS

RV_TScrollView* RV_TScrollView::initWithFrame(QORect frame) {
    // When the platform's initialiser fails, initCommon is not run and the caller gets null.
    if (!QOScrollView::initWithFrame(frame)) return nullptr;
    initCommon();
    return this;
}

RV_TScrollView* RV_TScrollView::initWithCoder(QOCoder* coder) {
    if (!QOScrollView::initWithCoder(coder)) return nullptr;
    initCommon();
    return this;
}

QOControlSize RV_TScrollView::controlSize() const {
    // Only the horizontal scroller is asked: on a view with just a vertical one, a small size that
    // was set still reads back as regular.
    QOScroller* scroller = horizontalScroller();
    return scroller ? scroller->controlSize() : kQOControlSizeRegular;
}

void RV_TScrollView::setControlSize(QOControlSize size) {
    if (QOScroller* scroller = verticalScroller()) scroller->setControlSize(size);
    if (QOScroller* scroller = horizontalScroller()) scroller->setControlSize(size);
}

void RV_TScrollView::viewWillMoveToWindow(QOWindow* window) {
    // Sent before the platform call, so observers run while the view is still in its old window.
    RV_TView::notifyView_willMoveToWindow(this, window);
    QOScrollView::viewWillMoveToWindow(window);
}

void RV_TScrollView::viewDidMoveToWindow() {
    QOScrollView::viewDidMoveToWindow();
    RV_TView::notifyViewDidMoveToWindow(this);
}

void RV_TScrollView::viewWillMoveToSuperview(QOView* superview) {
    RV_TView::notifyView_willMoveToSuperview(this, superview);
    QOScrollView::viewWillMoveToSuperview(superview);
}

void RV_TScrollView::viewDidMoveToSuperview() {
    // The platform finishes first, so observers of the announcement find the view in its new
    // place.
    QOScrollView::viewDidMoveToSuperview();
    RV_TView::notifyViewDidMoveToSuperview(this);
}
