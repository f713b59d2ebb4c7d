/*
 * Fills a view with a translucent colour that stands for a material, either over the whole dirty
 * area or only within the shape of a mask image. The setters just store a value and ask for a
 * redraw; the colour is worked out afresh at each draw from the material, the blending mode and
 * whether the view counts as active. No blur is applied here: the effect comes from the alpha of
 * the fill alone.
 */
#include "Platform/Toolkit/QOVisualEffectView.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOWindow.h"

QO_DEFINE_CLASS(QOVisualEffectView, QOView)
QO_END_CLASS

QOVisualEffectView::QOVisualEffectView() = default;

QOVisualEffectView::~QOVisualEffectView() = default;

QOVisualEffectView* QOVisualEffectView::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    return this;
}

void QOVisualEffectView::setMaterial(QOVisualEffectMaterial material) {
    fMaterial = material;
    setNeedsDisplay(true);
}

void QOVisualEffectView::setBlendingMode(QOVisualEffectBlendingMode mode) {
    fBlendingMode = mode;
    setNeedsDisplay(true);
}

void QOVisualEffectView::setState(QOVisualEffectState state) {
    fState = state;
    setNeedsDisplay(true);
}

void QOVisualEffectView::setEmphasized(bool v) {
    fEmphasized = v;
    setNeedsDisplay(true);
}

void QOVisualEffectView::setMaskImage(QOImage* image) {
    fMaskImage = image;
    setNeedsDisplay(true);
}

// An explicit active or inactive state decides on its own. Any other state follows the window, so
// a view in no window counts as inactive.
bool QOVisualEffectView::_isActive() const {
    if (fState == QOVisualEffectStateActive) return true;
    if (fState == QOVisualEffectStateInactive) return false;
    QOWindow* w = window();
    return w && w->isKeyWindow();
}

// The default case takes in every material not listed, so base is set on all paths before it is
// used at the end.
QOColor* QOVisualEffectView::_materialColor() const {
    QOColor* base = nullptr;
    switch (fMaterial) {
    case QOVisualEffectMaterialSelection:
        // The emphasized selection colour needs both the flag and an active view; a selection in
        // an inactive one falls back to the unemphasized colour.
        base = fEmphasized && _isActive() ? QOColor::selectedContentBackgroundColor()
                                          : QOColor::unemphasizedSelectedContentBackgroundColor();
        break;
    case QOVisualEffectMaterialContentBackground:
        base = QOColor::controlBackgroundColor();
        break;
    case QOVisualEffectMaterialUnderPageBackground:
        base = QOColor::underPageBackgroundColor();
        break;
    case QOVisualEffectMaterialHUDWindow:
        base = QOColor::colorWithWhite_alpha(0.1, 1);
        break;
    case QOVisualEffectMaterialMenu:
    case QOVisualEffectMaterialPopover:
    case QOVisualEffectMaterialToolTip:
        base = QOColor::controlColor();
        break;
    default:
        base = QOColor::windowBackgroundColor();
        break;
    }
    // Translucent where the desktop would show through; a little more solid while inactive.
    double alpha = fBlendingMode == QOVisualEffectBlendingModeBehindWindow ? 0.8 : 0.9;
    // Overrides the blending mode's choice: an active view gets 0.8 behind the window or 0.9
    // otherwise, while an inactive one gets 0.95 in both modes.
    if (!_isActive()) alpha = 0.95;
    return base->colorWithAlphaComponent(alpha);
}

void QOVisualEffectView::drawRect(QORect dirtyRect) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx) return;
    if (fMaskImage) {
        // The mask's shape, filled with the material.
        QOImageHints hints;
        hints.templateTint = _materialColor();
        // The template flag is set on a copy, because the mask image may be in use elsewhere and
        // would start drawing tinted there too.
        QOStrong<QOImage> mask = QOStrong<QOImage>::Adopt(static_cast<QOImage*>(fMaskImage->copy()));
        mask->setTemplate(true);
        // Drawn into the full bounds rather than the dirty rectangle, since the mask is fitted to
        // the view and would otherwise be squeezed into whatever part needs repainting.
        mask->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
            bounds(), QOZeroRect, kQOCompositingOperationSourceOver, 1, true, &hints);
        return;
    }
    // A radius of 0 gives square corners, so partial repaints join without gaps.
    QOControlSupport::FillRoundedRect(dirtyRect, 0, _materialColor());
}
