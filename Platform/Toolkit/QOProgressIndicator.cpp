#include "Platform/Toolkit/QOProgressIndicator.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Toolkit/QOControlSupport.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_CLASS(QOProgressIndicator, QOView)
QO_METHOD(startAnimation, "startAnimation:")
QO_METHOD(stopAnimation, "stopAnimation:")
QO_PROPERTY("doubleValue", doubleValue, setDoubleValue)
QO_PROPERTY("minValue", minValue, setMinValue)
QO_PROPERTY("maxValue", maxValue, setMaxValue)
QO_PROPERTY("isIndeterminate", isIndeterminate, setIndeterminate)
QO_END_CLASS

QOProgressIndicator::~QOProgressIndicator() = default;

QOProgressIndicator* QOProgressIndicator::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    return this;
}

void QOProgressIndicator::setStyle(QOProgressIndicatorStyle style) {
    fStyle = style;
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

void QOProgressIndicator::setIndeterminate(bool v) {
    QOChangeValueForKey(this, QOSTR("isIndeterminate"), [&] { fIndeterminate = v; });
    setNeedsDisplay(true);
}

void QOProgressIndicator::setControlSize(QOControlSize size) {
    fControlSize = size;
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

void QOProgressIndicator::setMinValue(double v) {
    QOChangeValueForKey(this, QOSTR("minValue"), [&] { fMin = v; });
    if (fValue < fMin) setDoubleValue(fMin);
    setNeedsDisplay(true);
}

void QOProgressIndicator::setMaxValue(double v) {
    QOChangeValueForKey(this, QOSTR("maxValue"), [&] { fMax = v; });
    if (fValue > fMax) setDoubleValue(fMax);
    setNeedsDisplay(true);
}

void QOProgressIndicator::setDoubleValue(double v) {
    if (std::isnan(v)) v = fMin;
    // Pinned to the range (a range whose maximum is below its minimum pins to the minimum).
    v = std::max(fMin, std::min(v, fMax));
    if (v == fValue) return;
    QOChangeValueForKey(this, QOSTR("doubleValue"), [&] { fValue = v; });
    setNeedsDisplay(true);
}

double QOProgressIndicator::_fraction() const {
    if (!(fMax > fMin)) return 0;
    return std::clamp((fValue - fMin) / (fMax - fMin), 0.0, 1.0);
}

void QOProgressIndicator::startAnimation(QOObject*) {
    fAnimating = true;
    setNeedsDisplay(true);
}

void QOProgressIndicator::stopAnimation(QOObject*) {
    fAnimating = false;
    setNeedsDisplay(true);
}

void QOProgressIndicator::setDisplayedWhenStopped(bool v) {
    fDisplayedWhenStopped = v;
    setNeedsDisplay(true);
}

QOSize QOProgressIndicator::intrinsicContentSize() const {
    if (fStyle == QOProgressIndicatorStyleSpinning) {
        double side = fControlSize == kQOControlSizeSmall ? 16 : fControlSize == kQOControlSizeMini ? 10 : 32;
        return {side, side};
    }
    double h = fControlSize == kQOControlSizeSmall ? 12 : fControlSize == kQOControlSizeMini ? 10 : 20;
    return {QOViewNoIntrinsicMetric, h};
}

void QOProgressIndicator::sizeToFit() {
    QOSize s = intrinsicContentSize();
    setFrameSize({s.width < 0 ? frame().size.width : s.width, s.height});
}

void QOProgressIndicator::drawRect(QORect) {
    if (!fAnimating && !fDisplayedWhenStopped &&
        (fIndeterminate || fStyle == QOProgressIndicatorStyleSpinning))
        return;
    QORect b = bounds();
    if (fStyle == QOProgressIndicatorStyleSpinning) {
        QOControlSupport::StrokeRoundedRect(QOInsetRect(b, 2, 2), b.size.width / 2, 2,
                                            QOColor::secondaryLabelColor());
        return;
    }
    double h = std::min(b.size.height, 6.0);
    QORect track{{b.origin.x, b.origin.y + (b.size.height - h) / 2}, {b.size.width, h}};
    QOControlSupport::FillRoundedRect(track, h / 2, QOColor::quaternaryLabelColor());
    if (!fIndeterminate) {
        QORect fill = track;
        fill.size.width *= _fraction();
        QOControlSupport::FillRoundedRect(fill, h / 2, QOColor::controlAccentColor());
    }
}
