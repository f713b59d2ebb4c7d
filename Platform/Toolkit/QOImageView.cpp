/*
 * Shows one image inside a control. The setters store what affects the look and mark the view for
 * redisplay; drawRect later asks _imageRectForBounds where the image goes and paints it there. An
 * image that arrives as the control's object value ends in the same setImage as a direct call, so
 * observers, layout and display hear of both. The mouse handlers call QOView's versions directly,
 * passing over the control's own.
 */
#include "Platform/Toolkit/QOImageView.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Toolkit/QOControlSupport.h"

#include <algorithm>

QO_DEFINE_CLASS(QOImageView, QOControl)
QO_PROPERTY("image", image, setImage)
QO_END_CLASS

QOImageView::QOImageView() = default;

QOImageView::~QOImageView() = default;

QOImageView* QOImageView::initWithFrame(QORect frame) {
    QOControl::initWithFrame(frame);
    return this;
}

// A null image gives a view of zero size at the origin.
QOImageView* QOImageView::imageViewWithImage(QOImage* image) {
    QOSize size = image ? image->size() : QOSize{};
    QOImageView* view = (new QOImageView)->initWithFrame({{0, 0}, size});
    view->setImage(image);
    view->autorelease();
    return view;
}

void QOImageView::setImage(QOImage* image) {
    // Compares pointers: setting the image already held notifies nobody and redraws nothing, even
    // if its content has changed since.
    if (fImage.get() == image) return;
    QOChangeValueForKey(this, QOSTR("image"), [&] { fImage = image; });
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

void QOImageView::setObjectValue(QOObject* value) {
    QOControl::setObjectValue(value);
    setImage(QOAsKind<QOImage>(value));
}

void QOImageView::mouseDown(QOEvent* event) {
    QOView::mouseDown(event);
}

void QOImageView::mouseDragged(QOEvent* event) {
    QOView::mouseDragged(event);
}

void QOImageView::mouseUp(QOEvent* event) {
    QOView::mouseUp(event);
}

void QOImageView::setImageScaling(QOImageScaling scaling) {
    fScaling = scaling;
    setNeedsDisplay(true);
}

void QOImageView::setImageAlignment(QOImageAlignment alignment) {
    fAlignment = alignment;
    setNeedsDisplay(true);
}

void QOImageView::setImageFrameStyle(QOImageFrameStyle style) {
    fFrameStyle = style;
    setNeedsDisplay(true);
}

void QOImageView::setContentTintColor(QOColor* color) {
    fContentTintColor = color;
    setNeedsDisplay(true);
}

void QOImageView::_setDimmed(bool v) {
    fDimmed = v;
    setNeedsDisplay(true);
}

// For example, bounds of 100 by 50 at the origin with the photo frame leave an area from (4, 4) to
// (96, 46). An image scaled to 20 by 10 and aligned top right then lands at x = 96 - 20 = 76 and y
// = 46 - 10 = 36, or at y = 4 in a flipped view.
QORect QOImageView::_imageRectForBounds(QORect bounds) const {
    if (!fImage) return QOZeroRect;
    // A frame style takes a margin of its own.
    double inset = fFrameStyle == QOImageFrameNone ? 0 : (fFrameStyle == QOImageFramePhoto ? 4 : 3);
    QORect area = QOInsetRect(bounds, inset, inset);
    QOSize s = fImage->size();
    // An image without area is turned away here, before its size enters the scaling.
    if (s.width <= 0 || s.height <= 0) return QOZeroRect;
    const QOSize d = QOScaledImageSize(s, area.size, fScaling);
    // Horizontal and vertical placement of each alignment; "top" is the high y unless flipped.
    int hx = 0, vy = 0; // -1 left/bottom-or-top-start, 0 centre, 1 right/end
    switch (fAlignment) {
    case QOImageAlignTop:
        vy = 1;
        break;
    case QOImageAlignTopLeft:
        vy = 1, hx = -1;
        break;
    case QOImageAlignTopRight:
        vy = 1, hx = 1;
        break;
    case QOImageAlignLeft:
        hx = -1;
        break;
    case QOImageAlignBottom:
        vy = -1;
        break;
    case QOImageAlignBottomLeft:
        vy = -1, hx = -1;
        break;
    case QOImageAlignBottomRight:
        vy = -1, hx = 1;
        break;
    case QOImageAlignRight:
        hx = 1;
        break;
    default:
        break;
    }
    // In a flipped view the low y is at the top, so top and bottom trade places; a centred image
    // (0) is unaffected.
    if (isFlipped()) vy = -vy;
    double x = hx < 0   ? area.origin.x
               : hx > 0 ? QORectGetMaxX(area) - d.width
                        : area.origin.x + (area.size.width - d.width) / 2;
    double y = vy < 0   ? area.origin.y
               : vy > 0 ? QORectGetMaxY(area) - d.height
                        : area.origin.y + (area.size.height - d.height) / 2;
    return {{x, y}, d};
}

QOSize QOImageView::intrinsicContentSize() const {
    if (!fImage) return {QOViewNoIntrinsicMetric, QOViewNoIntrinsicMetric};
    return fImage->size();
}

void QOImageView::drawRect(QORect) {
    // Every style but none gets this same outline, with or without an image; the styles differ
    // only in the margin.
    if (fFrameStyle != QOImageFrameNone)
        QOControlSupport::StrokeRoundedRect(bounds(), 0, 1, QOColor::separatorColor());
    if (!fImage) return;
    QOImageHints hints;
    // Disabled and dimmed are independent: one goes into the hints, the other halves the opacity,
    // so both can apply at once.
    hints.disabled = !isEnabled();
    hints.templateTint = fContentTintColor.get();
    fImage->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
        _imageRectForBounds(bounds()), QOZeroRect, kQOCompositingOperationSourceOver, fDimmed ? 0.5 : 1.0,
        true, &hints);
}
