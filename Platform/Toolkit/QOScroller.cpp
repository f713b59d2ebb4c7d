/*
 * Keeps a scroller's value and knob proportion within 0 to 1, turns them into rectangles along the
 * bar, and uses those same rectangles for both drawing and hit testing. rectForPart is the single
 * source of that geometry: drawKnob paints from it and testPart searches it, so a change there
 * moves both together. A mouse press is classified by testPart, kept in fHitPart while the action
 * goes out, then cleared. The preferred style is shared by the whole process, apart from the style
 * each scroller holds.
 */
#include "Platform/Toolkit/QOScroller.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOControlSupport.h"

#include <algorithm>
#include <atomic>

QO_DEFINE_CLASS(QOScroller, QOControl)
QO_END_CLASS

namespace {

std::atomic<long> gPreferredStyle{QOScrollerStyleOverlay};

} // namespace

QOScroller::~QOScroller() = default;

QOScroller* QOScroller::initWithFrame(QORect frame) {
    QOControl::initWithFrame(frame);
    QOControl::setDoubleValue(0);
    // A scroller follows the mouse while it is dragged.
    sendActionOn(QOEventMaskLeftMouseDown | QOEventMaskLeftMouseDragged);
    setContinuous(true);
    return this;
}

double QOScroller::scrollerWidthForControlSize_scrollerStyle(QOControlSize size, QOScrollerStyle style) {
    if (style == QOScrollerStyleOverlay) return 0;
    return _barWidthForControlSize(size);
}

double QOScroller::_barWidthForControlSize(QOControlSize size) {
    switch (size) {
    case kQOControlSizeSmall:
    case kQOControlSizeMini:
        return 11;
    default:
        return 15;
    }
}

QOScrollerStyle QOScroller::preferredScrollerStyle() {
    return static_cast<QOScrollerStyle>(gPreferredStyle.load(std::memory_order_relaxed));
}

// The exchange stores and compares in one step, so setting the current style again posts nothing.
// Observers run after the store and already read the new style.
void QOScroller::_setPreferredScrollerStyle(QOScrollerStyle style) {
    if (gPreferredStyle.exchange(style) == style) return;
    QONotificationCenter::defaultCenter()->postNotificationName_object(
        QOPreferredScrollerStyleDidChangeNotification, nullptr);
}

void QOScroller::setScrollerStyle(QOScrollerStyle style) {
    if (fStyle == style) return;
    fStyle = style;
    setNeedsDisplay(true);
}

void QOScroller::setKnobStyle(QOScrollerKnobStyle style) {
    fKnobStyle = style;
    setNeedsDisplay(true);
}

void QOScroller::setKnobProportion(double proportion) {
    if (!(proportion >= 0)) proportion = 0; // NaN reads as 0
    fKnobProportion = std::min(proportion, 1.0);
    setNeedsDisplay(true);
}

// Negative values and NaN become 0, since NaN fails every comparison; values above 1 become 1.
void QOScroller::setDoubleValue(double v) {
    if (!(v >= 0)) v = 0;
    QOControl::setDoubleValue(std::min(v, 1.0));
}

// A square scroller counts as vertical.
bool QOScroller::_isVertical() const {
    return bounds().size.height >= bounds().size.width;
}

QORect QOScroller::rectForPart(QOScrollerPart part) const {
    QORect slot = bounds();
    if (part == QOScrollerKnobSlot) return slot;
    const bool vertical = _isVertical();
    double length = vertical ? slot.size.height : slot.size.width;
    // The knob is at least 18 points long, or fills a shorter slot. With length 200 and proportion
    // 0.05, 10 is raised to 18, leaving a travel of 182; a value of 0.25 then gives an offset of
    // 45.5. Unflipped and vertical, the knob starts at 200 - 45.5 - 18 = 136.5.
    double knobLength = std::max(length * fKnobProportion, std::min(length, 18.0));
    double travel = std::max(0.0, length - knobLength);
    double offset = travel * std::clamp(doubleValue(), 0.0, 1.0);
    // A vertical knob moves from the top; the top is the low y of a flipped scroller.
    double start = vertical && !isFlipped() ? slot.size.height - offset - knobLength : offset;
    QORect knob = vertical ? QORect{{slot.origin.x, slot.origin.y + start}, {slot.size.width, knobLength}}
                           : QORect{{slot.origin.x + start, slot.origin.y}, {knobLength, slot.size.height}};
    switch (part) {
    case QOScrollerKnob:
        // At proportion 1 there is nothing to scroll, so the knob is empty; both page parts then
        // have no length either.
        return fKnobProportion >= 1 ? QOZeroRect : knob;
    case QOScrollerDecrementPage:
        if (vertical)
            return isFlipped() ? QORect{slot.origin, {slot.size.width, knob.origin.y - slot.origin.y}}
                               : QORect{{slot.origin.x, QORectGetMaxY(knob)},
                                        {slot.size.width, QORectGetMaxY(slot) - QORectGetMaxY(knob)}};
        return {slot.origin, {knob.origin.x - slot.origin.x, slot.size.height}};
    case QOScrollerIncrementPage:
        if (vertical)
            return isFlipped() ? QORect{{slot.origin.x, QORectGetMaxY(knob)},
                                        {slot.size.width, QORectGetMaxY(slot) - QORectGetMaxY(knob)}}
                               : QORect{slot.origin, {slot.size.width, knob.origin.y - slot.origin.y}};
        return {{QORectGetMaxX(knob), slot.origin.y},
                {QORectGetMaxX(slot) - QORectGetMaxX(knob), slot.size.height}};
    default:
        return QOZeroRect;
    }
}

// Takes a point in window coordinates. The slot covers the entire bounds, so it is the fallback
// after the other parts, for instance when the knob is empty.
QOScrollerPart QOScroller::testPart(QOPoint point) const {
    QOPoint p = convertPoint_fromView(point, nullptr);
    for (QOScrollerPart part : {QOScrollerKnob, QOScrollerDecrementPage, QOScrollerIncrementPage})
        if (QOPointInRect(p, rectForPart(part))) return part;
    return QOPointInRect(p, bounds()) ? QOScrollerKnobSlot : QOScrollerNoPart;
}

void QOScroller::drawKnobSlotInRect_highlight(QORect rect, bool) {
    if (fStyle == QOScrollerStyleLegacy)
        QOControlSupport::FillRoundedRect(rect, 0, QOColor::controlBackgroundColor());
}

void QOScroller::drawKnob() {
    QORect knob = rectForPart(QOScrollerKnob);
    if (QORectIsEmpty(knob)) return;
    QOColor* color = fKnobStyle == QOScrollerKnobStyleLight ? QOColor::whiteColor() : QOColor::blackColor();
    // The inset affects only the painting: a 15 point bar shows a 9 point knob, while hits count
    // over the full width.
    QOControlSupport::FillRoundedRect(QOInsetRect(knob, 3, 3), 4, color->colorWithAlphaComponent(0.45));
}

void QOScroller::drawRect(QORect) {
    drawKnobSlotInRect_highlight(rectForPart(QOScrollerKnobSlot), false);
    drawKnob();
}

void QOScroller::mouseDown(QOEvent* event) {
    if (!isEnabled() || !event) return;
    fHitPart = testPart(event->locationInWindow());
    // A click in the slot pages towards it; the scroll view reads hitPart in its action.
    if (fHitPart == QOScrollerDecrementPage || fHitPart == QOScrollerIncrementPage) {
        // fHitPart must stay set until the action returns, because the target reads it during the
        // call.
        sendAction_to(action(), target());
        fHitPart = QOScrollerNoPart;
        return;
    }
    QOControl::mouseDown(event);
    fHitPart = QOScrollerNoPart;
}
