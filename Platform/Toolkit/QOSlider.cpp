/*
 * Implements a slider as a cell that holds the range, the value and the geometry, and a control
 * that forwards to it. Two mappings carry the work: one turns the value into a knob rectangle for
 * drawing and hit testing, the other turns a point back into a value while tracking, and both use
 * the same track rectangle. Every new value is pinned to the range in the cell's setValue. The
 * control wraps writes that can move the value in changeValue, and handles the arrow and page keys
 * itself.
 */
#include "Platform/Toolkit/QOSlider.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOControlSupport.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_CLASS(QOSliderCell, QOActionCell)
QO_END_CLASS

QO_DEFINE_CLASS(QOSlider, QOControl)
QO_PROPERTY("value", value, setValue)
QO_EDITABLE_BINDING("value")
QO_DEPENDS_ON("value", "objectValue")
QO_END_CLASS

namespace {
// Side of the square the round knob is drawn in. The track is shorter than the bounds by this
// much, half a knob at each end, so the knob stays inside the bounds at both extremes.
constexpr double kKnobSide = 16;
constexpr double kTrackThickness = 4;
} // namespace

// -- QOSliderCell

QOSliderCell::QOSliderCell() = default;
QOSliderCell::~QOSliderCell() = default;

QOSliderCell* QOSliderCell::init() {
    QOActionCell::init();
    fType = QONullCellType;
    fContinuous = true;
    // Mouse up always; drags only while continuous (the tracking loop checks).
    sendActionOn((QOUInteger(1) << QOEventTypeLeftMouseUp) | (QOUInteger(1) << QOEventTypeLeftMouseDragged));
    return this;
}

// The grab offset is left out because it belongs to a drag in progress, not to the settings. The
// fields are copied directly: they already satisfy minimum <= value <= maximum, and going through
// the setters could pin one against the target's old range.
void QOSliderCell::copySettingsInto(QOCell* other) const {
    QOActionCell::copySettingsInto(other);
    if (auto* o = QOAsKind<QOSliderCell>(other)) {
        o->fMinValue = fMinValue;
        o->fMaxValue = fMaxValue;
        o->fValue = fValue;
        o->fAltIncrement = fAltIncrement;
        o->fVertical = fVertical;
    }
}

void QOSliderCell::setMinValue(double v) {
    if (!std::isfinite(v)) return;
    fMinValue = v;
    // The limit set last wins and pushes the other along: with a range of 0 to 1, a minimum of 5
    // gives 5 to 5. setValue needs this order, since std::clamp requires its low bound not to
    // exceed the high one.
    if (fMaxValue < fMinValue) fMaxValue = fMinValue;
    // Pins the present value again, as the range may have moved past it.
    setValue(fValue);
}

void QOSliderCell::setMaxValue(double v) {
    if (!std::isfinite(v)) return;
    fMaxValue = v;
    if (fMinValue > fMaxValue) fMinValue = fMaxValue;
    setValue(fValue);
}

// With no explicit orientation the answer comes from the control view's bounds, so it can change
// when the view is resized; without a view it is false. The geometry methods use verticalIn with
// the rectangle they are given instead.
bool QOSliderCell::isVertical() const {
    if (fVertical >= 0) return fVertical == 1;
    QOView* view = controlView();
    return view && verticalIn(view->bounds());
}

bool QOSliderCell::verticalIn(QORect bounds) const {
    if (fVertical >= 0) return fVertical == 1;
    // Strictly taller, so a square slider is horizontal.
    return bounds.size.height > bounds.size.width;
}

void QOSliderCell::setValue(double v) {
    // Infinities and NaN all go to the minimum; positive infinity does not become the maximum.
    fValue = std::isfinite(v) ? std::clamp(v, fMinValue, fMaxValue) : fMinValue;
}

QOObject* QOSliderCell::objectValue() const {
    return QONumber::numberWithDouble(fValue);
}

// A string is read by its leading number, so "12px" gives 12 and text without one gives 0, which
// is then pinned to the range. Anything that is neither a number nor a string selects the minimum.
void QOSliderCell::setObjectValue(QOObject* value) {
    if (auto* n = QOAsKind<QONumber>(value))
        setValue(n->doubleValue());
    else if (auto* s = QOAsKind<QOString>(value))
        setValue(std::strtod(s->utf8().c_str(), nullptr));
    else
        setValue(fMinValue);
}

double QOSliderCell::knobThickness() const {
    return kKnobSide;
}

QORect QOSliderCell::trackRectForBounds(QORect bounds) const {
    // The knob's centre runs from half a knob in from each end.
    if (verticalIn(bounds))
        return {{QORectGetMidX(bounds) - kTrackThickness / 2, bounds.origin.y + kKnobSide / 2},
                {kTrackThickness, std::max(0.0, bounds.size.height - kKnobSide)}};
    return {{bounds.origin.x + kKnobSide / 2, QORectGetMidY(bounds) - kTrackThickness / 2},
            {std::max(0.0, bounds.size.width - kKnobSide), kTrackThickness}};
}

// Places the knob's centre at the value's fraction of the track. With bounds 116 wide the track
// starts at 8 and is 100 long, so 0.25 in a range of 0 to 1 puts the centre at 33 and the knob
// from 25 to 41.
QORect QOSliderCell::knobRectForBounds(QORect bounds) const {
    const QORect track = trackRectForBounds(bounds);
    const double span = fMaxValue - fMinValue;
    // An empty range would divide by zero; the knob then rests at the minimum's end.
    const double t = span > 0 ? (fValue - fMinValue) / span : 0;
    if (verticalIn(bounds)) {
        // Unflipped, the minimum is at the bottom; flipped views get it at the top of their y.
        const double cy = track.origin.y + t * track.size.height;
        return {{QORectGetMidX(bounds) - kKnobSide / 2, cy - kKnobSide / 2}, {kKnobSide, kKnobSide}};
    }
    const double cx = track.origin.x + t * track.size.width;
    return {{cx - kKnobSide / 2, QORectGetMidY(bounds) - kKnobSide / 2}, {kKnobSide, kKnobSide}};
}

// The inverse of knobRectForBounds: in bounds 116 wide, x = 58 lies 50 along a track of 100 and
// gives the middle of the range. Points beyond the ends give the limits, and a track with no
// length gives the minimum.
double QOSliderCell::valueForPoint_inBounds(QOPoint point, QORect bounds) const {
    const QORect track = trackRectForBounds(bounds);
    const bool vertical = verticalIn(bounds);
    const double length = vertical ? track.size.height : track.size.width;
    const double along = vertical ? point.y - track.origin.y : point.x - track.origin.x;
    const double t = length > 0 ? std::clamp(along / length, 0.0, 1.0) : 0;
    return fMinValue + t * (fMaxValue - fMinValue);
}

QOSize QOSliderCell::cellSize() const {
    return isVertical() ? QOSize{kKnobSide + 4, 100} : QOSize{100, kKnobSide + 4};
}

// Paints back to front: the whole track, the filled part over it, then the knob, which covers the
// end of the filled part at its centre.
void QOSliderCell::drawWithFrame_inView(QORect frame, QOView*) {
    if (!QOGraphicsContext::currentContext()) return;
    const QORect track = trackRectForBounds(frame);
    QOControlSupport::FillRoundedRect(track, kTrackThickness / 2, QOColor::quaternaryLabelColor());
    const QORect knob = knobRectForBounds(frame);
    // The filled part of the track, from the minimum to the knob.
    QORect filled = track;
    if (verticalIn(frame))
        filled.size.height = std::max(0.0, QORectGetMidY(knob) - track.origin.y);
    else
        filled.size.width = std::max(0.0, QORectGetMidX(knob) - track.origin.x);
    QOControlSupport::FillRoundedRect(filled, kTrackThickness / 2,
                                      fEnabled ? QOColor::controlAccentColor()
                                               : QOColor::disabledControlTextColor());
    QOControlSupport::FillRoundedRect(QOInsetRect(knob, 0.5, 0.5), kKnobSide / 2, QOColor::whiteColor());
    QOControlSupport::StrokeRoundedRect(QOInsetRect(knob, 0.5, 0.5), kKnobSide / 2, 1,
                                        QOColor::separatorColor());
}

bool QOSliderCell::startTrackingAt_inView(QOPoint point, QOView* view) {
    const QORect bounds = view ? view->bounds() : QOZeroRect;
    const QORect knob = knobRectForBounds(bounds);
    const bool vertical = verticalIn(bounds);
    const bool onKnob = point.x >= knob.origin.x && point.x <= QORectGetMaxX(knob) &&
                        point.y >= knob.origin.y && point.y <= QORectGetMaxY(knob);
    if (onKnob) {
        // Remembers how far from the knob's centre the press landed, so that the knob does not
        // jump under the pointer. A press at 36 on a knob centred at 33 stores 3, and a drag to 46
        // then puts the centre at 43.
        fGrabOffset = vertical ? point.y - QORectGetMidY(knob) : point.x - QORectGetMidX(knob);
    } else {
        // A click on the track moves the knob there, and the drag goes on from its centre.
        fGrabOffset = 0;
        setValue(valueForPoint_inBounds(point, bounds));
    }
    QOControlSupport::SetNeedsDisplay(view);
    return QOActionCell::startTrackingAt_inView(point, view);
}

// Takes the grab offset off along the slider's axis and maps the rest to a value; movement across
// the track has no effect. The base hook still runs, but its answer is dropped and true returned,
// so the cell keeps asking for the drag to go on.
bool QOSliderCell::continueTracking_at_inView(QOPoint last, QOPoint current, QOView* view) {
    const QORect bounds = view ? view->bounds() : QOZeroRect;
    QOPoint p = current;
    if (verticalIn(bounds))
        p.y -= fGrabOffset;
    else
        p.x -= fGrabOffset;
    setValue(valueForPoint_inBounds(p, bounds));
    QOControlSupport::SetNeedsDisplay(view);
    QOActionCell::continueTracking_at_inView(last, current, view);
    return true;
}

void QOSliderCell::stopTracking_at_inView_mouseIsUp(QOPoint last, QOPoint stop, QOView* view,
                                                    bool mouseIsUp) {
    fGrabOffset = 0;
    QOActionCell::stopTracking_at_inView_mouseIsUp(last, stop, view, mouseIsUp);
}

// -- QOSlider

QOSlider::QOSlider() = default;
QOSlider::~QOSlider() = default;

QOSlider* QOSlider::initWithFrame(QORect frame) {
    QOControl::initWithFrame(frame);
    return this;
}

// Makes an autoreleased slider. The range is set before the value because setValue pins to the
// current range: a value of 50 set first would be cut to the default maximum of 1. If the minimum
// given exceeds the maximum, the maximum set last pulls it down.
QOSlider* QOSlider::sliderWithValue_minValue_maxValue_target_action(double value, double minValue,
                                                                    double maxValue, QOObject* target,
                                                                    QOSel action) {
    QOSlider* slider = (new QOSlider)->initWithFrame(QOZeroRect);
    slider->setMinValue(minValue);
    slider->setMaxValue(maxValue);
    slider->setValue(value);
    slider->setTarget(target);
    slider->setAction(action);
    slider->sizeToFit();
    slider->autorelease();
    return slider;
}

QOClass* QOSlider::cellClass() const {
    return QOSliderCell::Class();
}

// Null when the control's cell is of another kind, which is why the accessors below check it and
// fall back to 0 or false.
QOSliderCell* QOSlider::sliderCell() const {
    return QOAsKind<QOSliderCell>(cell());
}

double QOSlider::minValue() const {
    QOSliderCell* c = sliderCell();
    return c ? c->minValue() : 0;
}
void QOSlider::setMinValue(double v) {
    // A new minimum can push the value up, so this goes through changeValue just as setValue does.
    changeValue([&] {
        if (QOSliderCell* c = sliderCell()) c->setMinValue(v);
    });
}
double QOSlider::maxValue() const {
    QOSliderCell* c = sliderCell();
    return c ? c->maxValue() : 0;
}
void QOSlider::setMaxValue(double v) {
    changeValue([&] {
        if (QOSliderCell* c = sliderCell()) c->setMaxValue(v);
    });
}
double QOSlider::altIncrementValue() const {
    QOSliderCell* c = sliderCell();
    return c ? c->altIncrementValue() : 0;
}
void QOSlider::setAltIncrementValue(double v) {
    if (QOSliderCell* c = sliderCell()) c->setAltIncrementValue(v);
}
bool QOSlider::isVertical() const {
    QOSliderCell* c = sliderCell();
    return c && c->isVertical();
}
void QOSlider::setVertical(bool v) {
    if (QOSliderCell* c = sliderCell()) c->setVertical(v);
    // The orientation decides which of the two dimensions has an intrinsic size, so the layout has
    // to ask again.
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}
double QOSlider::value() const {
    QOSliderCell* c = sliderCell();
    return c ? c->value() : 0;
}
void QOSlider::setValue(double v) {
    changeValue([&] {
        if (QOSliderCell* c = sliderCell()) c->setValue(v);
    });
}

void QOSlider::mouseDown(QOEvent* event) {
    QOSliderCell* c = sliderCell();
    if (!c || !isEnabled()) return;
    // Tracking can send the action while the drag is still running, and that code may drop the
    // slider or replace its cell; both are held until tracking returns.
    QOStrong<QOSlider> keep(this);
    QOStrong<QOSliderCell> cell(c);
    changeValue([&] { cell->trackMouse_inRect_ofView_untilMouseUp(event, bounds(), this, true); });
}

// Turns a single key into a signed step. In a range of 0 to 100 the arrows move by 5 and the page
// keys by 20; with Option and an alternate increment of 2 the arrows move by 2. An alternate
// increment of 0 or less is ignored.
void QOSlider::keyDown(QOEvent* event) {
    QOSliderCell* c = sliderCell();
    QOString* chars = event ? event->charactersIgnoringModifiers() : nullptr;
    const char16_t key = chars && chars->length() == 1 ? chars->characterAtIndex(0) : 0;
    const double span = c ? c->maxValue() - c->minValue() : 0;
    double step = 0;
    const bool option = event && (event->modifierFlags() & QOEventModifierFlagOption);
    const double small = option && c && c->altIncrementValue() > 0 ? c->altIncrementValue() : span / 20;
    switch (key) {
    case QORightArrowFunctionKey:
    case QOUpArrowFunctionKey:
        step = small;
        break;
    case QOLeftArrowFunctionKey:
    case QODownArrowFunctionKey:
        step = -small;
        break;
    case QOPageUpFunctionKey:
        step = span / 5;
        break;
    case QOPageDownFunctionKey:
        step = -span / 5;
        break;
    default:
        break;
    }
    // Other keys leave the step at 0 and go to the base class, as do these keys when the range is
    // empty and no alternate increment applies.
    if (!c || !isEnabled() || step == 0) {
        QOControl::keyDown(event);
        return;
    }
    QOStrong<QOSlider> keep(this);
    // setValue pins the sum, so a step past the end stops at the limit. The action is sent even
    // when the value was already there.
    setValue(c->value() + step);
    sendAction_to(action(), target());
}

QOSize QOSlider::intrinsicContentSize() const {
    QOSliderCell* c = sliderCell();
    if (!c) return QOControl::intrinsicContentSize();
    // Only the thickness is fixed; the length is the layout's.
    const QOSize s = c->cellSize();
    return c->isVertical() ? QOSize{s.width, QOViewNoIntrinsicMetric}
                           : QOSize{QOViewNoIntrinsicMetric, s.height};
}
