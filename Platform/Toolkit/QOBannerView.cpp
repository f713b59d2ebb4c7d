/*
 * Sets up a visual-effect view as a header strip and paints a one-point separator over the
 * material, with setters that ask for a redraw only when their value really changes, so that
 * drawRect picks up the new divider on the next pass.
 */
#include "Platform/Toolkit/QOBannerView.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Toolkit/QOControlSupport.h"

QO_DEFINE_CLASS(QOBannerView, QOVisualEffectView)
QO_END_CLASS

QOBannerView* QOBannerView::initWithFrame(QORect frame) {
    QOVisualEffectView::initWithFrame(frame);
    setMaterial(QOVisualEffectMaterialHeaderView);
    setBlendingMode(QOVisualEffectBlendingModeBehindWindow);
    setState(QOVisualEffectStateFollowsWindowActiveState);
    return this;
}

void QOBannerView::setBannerStyle(long style) {
    if (fBannerStyle == style) return;
    fBannerStyle = style;
    setNeedsDisplay(true);
}

void QOBannerView::setDividerPosition(long position) {
    if (fDividerPosition == position) return;
    fDividerPosition = position;
    setNeedsDisplay(true);
}

void QOBannerView::drawRect(QORect dirtyRect) {
    QOVisualEffectView::drawRect(dirtyRect);
    if (fDividerPosition != 1 && fDividerPosition != 2) return;
    const QORect b = bounds();
    // Unflipped, the top edge is the high y; a flipped view has it at the low y.
    const bool top = (fDividerPosition == 1) != isFlipped();
    // Here top means the high y edge: position 1 unflipped or position 2 flipped. With bounds 30
    // high at y 0 the line sits at y 29, otherwise at 0.
    const double y = top ? QORectGetMaxY(b) - 1 : b.origin.y;
    QOControlSupport::FillRoundedRect({{b.origin.x, y}, {b.size.width, 1}}, 0, QOColor::separatorColor());
}
