/*
 * Sets up effect views that use the content-background material, blended within the window. Both
 * initialisers of RVVisualEffectView run the platform's initialiser and then initCommon, while
 * CreateContentBackgroundEffectView gives a plain platform view the same look. The separator view
 * holds its line weakly and asks it for a size at each layout query.
 */
#include "Shared/Tavin/RVVisualEffectView.h"

#include "Platform/Toolkit/QOEvent.h"

QO_DEFINE_CLASS(RVVisualEffectView, QOVisualEffectView)
QO_METHOD(acceptsFirstMouse, "acceptsFirstMouse:")
QO_END_CLASS

QO_DEFINE_CLASS(RVVisualEffectSeparatorView, RVVisualEffectView)
QO_METHOD(separator, "separator")
QO_METHOD(setSeparator, "setSeparator:")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TDefaultVibrancyVisualEffectView, QOVisualEffectView)
QO_METHOD(allowsVibrancy, "allowsVibrancy")
QO_END_CLASS

RVVisualEffectView* RVVisualEffectView::initWithFrame(QORect frame) {
    // A null from the platform's initialiser is passed on before initCommon touches the view.
    if (!QOVisualEffectView::initWithFrame(frame)) return nullptr;
    initCommon();
    return this;
}

RVVisualEffectView* RVVisualEffectView::initWithCoder(QOCoder* coder) {
    if (!QOVisualEffectView::initWithCoder(coder)) return nullptr;
    // Runs after decoding, so the material and blending mode set here replace those the platform's
    // initialiser left.
    initCommon();
    return this;
}

void RVVisualEffectView::initCommon() {
    setMaterial(QOVisualEffectMaterialContentBackground);
    setBlendingMode(QOVisualEffectBlendingModeWithinWindow);
}

bool RVVisualEffectView::acceptsFirstMouse(QOEvent*) {
    return true;
}

QOVisualEffectView* CreateContentBackgroundEffectView(QORect frame) {
    auto* view = static_cast<QOVisualEffectView*>((new QOVisualEffectView)->initWithFrame(frame));
    if (!view) return nullptr;
    view->setMaterial(QOVisualEffectMaterialContentBackground);
    view->setBlendingMode(QOVisualEffectBlendingModeWithinWindow);
    return view;
}

QOBox* RVVisualEffectSeparatorView::separator() const {
    return _separator.Lock();
}

void RVVisualEffectSeparatorView::setSeparator(QOBox* separator) {
    _separator = separator;
}

QOSize RVVisualEffectSeparatorView::intrinsicContentSize() const {
    // separator() hands back an autoreleased line; the local pool lets go of that reference on
    // return instead of leaving it to the caller's pool.
    QOAutoreleasePool pool;
    if (QOBox* line = separator()) return line->intrinsicContentSize();
    return RVVisualEffectView::intrinsicContentSize();
}

bool RV_TDefaultVibrancyVisualEffectView::allowsVibrancy() const {
    return true;
}
