/*
 * Implements a row of segments that the user can choose from. The cell holds the segments, the
 * selection and the layout, while the control forwards to it and adds change notices, relayout and
 * redraw. Drawing and hit testing both take their rectangles from _rectForSegment_inFrame. A click
 * starts in the control's mouseDown, which lets the cell track it: the start notes the pressed
 * segment, the stop changes the selection and sets fClicked, and the control then sends the
 * action. Selection is kept twice, as a flag in each segment and as the index fSelectedSegment, so
 * code that changes one must consider the other.
 */
#include "Platform/Toolkit/QOSegmentedControl.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QOControlSupport.h"

#include <algorithm>
#include <cmath>
#include <utility>

QO_DEFINE_CLASS(QOSegmentedCell, QOActionCell)
QO_METHOD(accessibilityAttributeNames, "accessibilityAttributeNames")
QO_METHOD(accessibilityAttributeValue, "accessibilityAttributeValue:")
QO_END_CLASS

QO_DEFINE_CLASS(QOSegmentedControl, QOControl)
QO_PROPERTY("selectedSegment", selectedSegment, setSelectedSegment)
QO_END_CLASS

namespace {

// Room on each side of a segment's content when widths are measured. Drawing insets by half of it,
// so a segment at its natural width has 8 to spare around its content.
constexpr double kSegmentPadding = 8;

// Sizes without a case of their own, the regular one included, are 22 high.
double SegmentHeight(QOControlSize size) {
    switch (size) {
    case kQOControlSizeSmall:
        return 18;
    case kQOControlSizeMini:
        return 15;
    case kQOControlSizeLarge:
        return 26;
    default:
        return 22;
    }
}

// Textured styles show selection as a pressed look instead of the accent colour, which also
// decides the label colour.
bool IsTextured(QOSegmentStyle style) {
    return style == QOSegmentStyleTexturedRounded || style == QOSegmentStyleTexturedSquare;
}

} // namespace

// -- QOSegmentedCell

QOSegmentedCell::QOSegmentedCell() = default;
QOSegmentedCell::~QOSegmentedCell() = default;

QOSegmentedCell* QOSegmentedCell::init() {
    QOActionCell::init();
    fType = QOTextCellType;
    fBordered = true;
    fAlignment = kQOTextAlignmentCenter;
    fLineBreakMode = kQOLineBreakByTruncatingTail;
    // The control sends its action itself once a click has chosen a segment (see mouseDown).
    sendActionOn(0);
    return this;
}

// The pressed segment and fClicked are left out, as they belong to a click in progress in this
// cell and not to its settings.
void QOSegmentedCell::copySettingsInto(QOCell* other) const {
    QOActionCell::copySettingsInto(other);
    if (auto* o = QOAsKind<QOSegmentedCell>(other)) {
        o->fSegments = fSegments;
        o->fTrackingMode = fTrackingMode;
        o->fSegmentStyle = fSegmentStyle;
        o->fSelectedSegment = fSelectedSegment;
    }
}

// A negative count is ignored. Growing adds default segments at the end, and shrinking drops them
// from the end. An index that no longer exists becomes -1: with segment 4 selected, a change from
// 5 segments to 3 leaves fSelectedSegment at -1. Clearing the pressed index as well means that a
// click in progress on a dropped segment chooses nothing.
void QOSegmentedCell::setSegmentCount(QOInteger count) {
    if (count < 0) return;
    fSegments.resize(static_cast<size_t>(count));
    if (fSelectedSegment >= count) fSelectedSegment = -1;
    if (fTrackingSegment >= count) fTrackingSegment = -1;
}

// Going to select-one drops every flag but that of fSelectedSegment: with 0 and 2 selected and 2
// the last, just 2 stays. Going to another mode leaves the flags as they are.
void QOSegmentedCell::setTrackingMode(QOSegmentSwitchTracking mode) {
    fTrackingMode = mode;
    if (mode == QOSegmentSwitchTrackingSelectOne) {
        // Only the selected segment keeps its selection.
        for (QOInteger i = 0; i < segmentCount(); ++i)
            fSegments[i].selected = fSegments[i].selected && i == fSelectedSegment;
    }
}

// Takes -1 to clear the whole selection, and otherwise an enabled segment. A bad index or a
// disabled segment returns false and changes nothing. Outside select-one mode the other segments
// keep their flags. No redraw is asked for here; the control does that in change().
bool QOSegmentedCell::setSelectedSegment(QOInteger segment) {
    if (segment == -1) {
        for (Segment& s : fSegments)
            s.selected = false;
        fSelectedSegment = -1;
        return true;
    }
    if (!valid(segment) || !fSegments[segment].enabled) return false;
    if (fTrackingMode == QOSegmentSwitchTrackingSelectOne)
        for (Segment& s : fSegments)
            s.selected = false;
    fSegments[segment].selected = true;
    fSelectedSegment = segment;
    return true;
}

bool QOSegmentedCell::selectSegmentWithTag(QOInteger tag) {
    // The first segment with the tag decides. If it is disabled the result is false, and later
    // segments with the same tag are not tried.
    for (QOInteger i = 0; i < segmentCount(); ++i)
        if (fSegments[i].tag == tag) return setSelectedSegment(i);
    return false;
}

// Both macros expect a parameter called segment in the method that uses them. A getter answers a
// bad index with its fallback.
#define QOSEGMENT_GET(field, fallback) return valid(segment) ? fSegments[segment].field : (fallback)
// Returns early on a bad index, declares s for the statement and ends with a redraw request. It
// expands to several statements, so it has to stand as a method's body and not under an unbraced
// if.
#define QOSEGMENT_SET(stmt)                                                                                  \
    if (!valid(segment)) return;                                                                             \
    Segment& s = fSegments[segment];                                                                         \
    stmt;                                                                                                    \
    QOControlSupport::SetNeedsDisplay(controlView())

QOString* QOSegmentedCell::labelForSegment(QOInteger segment) const {
    QOSEGMENT_GET(label.get(), nullptr);
}
void QOSegmentedCell::setLabel_forSegment(QOString* label, QOInteger segment) {
    QOSEGMENT_SET(s.label = label);
}
QOImage* QOSegmentedCell::imageForSegment(QOInteger segment) const {
    QOSEGMENT_GET(image.get(), nullptr);
}
void QOSegmentedCell::setImage_forSegment(QOImage* image, QOInteger segment) {
    QOSEGMENT_SET(s.image = image);
}
QOImageScaling QOSegmentedCell::imageScalingForSegment(QOInteger segment) const {
    QOSEGMENT_GET(scaling, QOImageScaleProportionallyDown);
}
void QOSegmentedCell::setImageScaling_forSegment(QOImageScaling scaling, QOInteger segment) {
    QOSEGMENT_SET(s.scaling = scaling);
}
double QOSegmentedCell::widthForSegment(QOInteger segment) const {
    QOSEGMENT_GET(width, 0);
}
void QOSegmentedCell::setWidth_forSegment(double width, QOInteger segment) {
    // A width of 0 means that the segment shares the free space. Negative, infinite and NaN widths
    // all become 0, which keeps the sums in the layout finite.
    QOSEGMENT_SET(s.width = std::isfinite(width) ? std::max(0.0, width) : 0);
}
bool QOSegmentedCell::isEnabledForSegment(QOInteger segment) const {
    QOSEGMENT_GET(enabled, false);
}
void QOSegmentedCell::setEnabled_forSegment(bool enabled, QOInteger segment) {
    // Disabling a selected segment leaves it selected; it just can't be chosen again by a click or
    // by setSelectedSegment.
    QOSEGMENT_SET(s.enabled = enabled);
}
bool QOSegmentedCell::isSelectedForSegment(QOInteger segment) const {
    QOSEGMENT_GET(selected, false);
}
// Unlike setSelectedSegment, this also works on a disabled segment. Both the flag and
// fSelectedSegment are updated; deselecting a segment that is not the last selected one leaves the
// index alone.
void QOSegmentedCell::setSelected_forSegment(bool selected, QOInteger segment) {
    if (!valid(segment)) return;
    if (selected) {
        if (fTrackingMode == QOSegmentSwitchTrackingSelectOne)
            for (Segment& s : fSegments)
                s.selected = false;
        fSelectedSegment = segment;
    } else if (fSelectedSegment == segment) {
        // Outside select-any mode the index stays at -1. In it, with 0, 1 and 3 selected and 3 the
        // last, deselecting 3 makes 1 the last. The segment's own flag is still set during the
        // search, which is why the loop has to skip it.
        fSelectedSegment = -1;
        // Select any: the last selected is the highest segment still selected.
        for (QOInteger i = segmentCount() - 1; i >= 0 && fTrackingMode == QOSegmentSwitchTrackingSelectAny;
             --i)
            if (i != segment && fSegments[i].selected) {
                fSelectedSegment = i;
                break;
            }
    }
    fSegments[segment].selected = selected;
    QOControlSupport::SetNeedsDisplay(controlView());
}
QOInteger QOSegmentedCell::tagForSegment(QOInteger segment) const {
    QOSEGMENT_GET(tag, 0);
}
void QOSegmentedCell::setTag_forSegment(QOInteger tag, QOInteger segment) {
    QOSEGMENT_SET(s.tag = tag);
}
QOString* QOSegmentedCell::toolTipForSegment(QOInteger segment) const {
    QOSEGMENT_GET(toolTip.get(), nullptr);
}
void QOSegmentedCell::setToolTip_forSegment(QOString* toolTip, QOInteger segment) {
    QOSEGMENT_SET(s.toolTip = toolTip);
}

#undef QOSEGMENT_GET
#undef QOSEGMENT_SET

// The width a segment needs for its content. In a regular control a label 30.2 wide counts as 31,
// an image scaled to 16 adds 16 and a gap of 4, and the padding adds 16, which makes 67. A segment
// without label or image still gets the padding of 16.
double QOSegmentedCell::naturalWidth(const Segment& s) const {
    double w = 0;
    if (s.label && s.label->length())
        w += std::ceil(QOTextSizeWithAttributes(s.label->utf8(), textAttributes()).width);
    if (s.image) {
        // The 6 matches the inset of 3 above and below the content in
        // drawInteriorWithFrame_inView, so measured and drawn images agree at the cell's natural
        // height.
        const double room = SegmentHeight(fControlSize) - 6;
        const QOSize size = QOScaledImageSize(s.image->size(), {room, room}, s.scaling);
        w += size.width + (w > 0 ? 4 : 0);
    }
    return w + 2 * kSegmentPadding;
}

// Segments without a set width are all given the widest natural width among them, because the
// layout later splits the free space evenly. One set to 50 beside two that need 30 and 40 gives 50
// + 2 * 40 = 130.
QOSize QOSegmentedCell::cellSize() const {
    double fixed = 0, widest = 0;
    size_t shared = 0;
    for (const Segment& s : fSegments) {
        if (s.width > 0) {
            fixed += s.width;
        } else {
            ++shared;
            widest = std::max(widest, naturalWidth(s));
        }
    }
    return {fixed + widest * static_cast<double>(shared), SegmentHeight(fControlSize)};
}

// Set widths are used as they are, and the rest of the frame is split evenly among the others. In
// a frame 200 wide with widths 50, 0 and 0, the share is (200 - 50) / 2 = 75, so segment 2 starts
// at 50 + 75 = 125. Right to left it starts at 200 - 125 - 75 = 0. When all widths are set, the
// sum need not match the frame.
QORect QOSegmentedCell::_rectForSegment_inFrame(QOInteger segment, QORect frame) const {
    if (!valid(segment)) return QOZeroRect;
    double fixed = 0;
    size_t shared = 0;
    for (const Segment& s : fSegments) {
        if (s.width > 0)
            fixed += s.width;
        else
            ++shared;
    }
    // Set widths wider than the frame leave the others with no width instead of a negative one,
    // and a row without sharing segments avoids dividing by zero.
    const double share = shared ? std::max(0.0, (frame.size.width - fixed) / static_cast<double>(shared)) : 0;
    double x = 0;
    for (QOInteger i = 0; i < segment; ++i)
        x += fSegments[i].width > 0 ? fSegments[i].width : share;
    const double w = fSegments[segment].width > 0 ? fSegments[segment].width : share;
    // Right to left, the first segment is the rightmost.
    if (userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft)
        return {{QORectGetMaxX(frame) - x - w, frame.origin.y}, {w, frame.size.height}};
    return {{frame.origin.x + x, frame.origin.y}, {w, frame.size.height}};
}

// The left and top edges belong to a segment and the right and bottom ones do not, so a point on a
// shared border hits one segment, not two. Segments without width can't be hit, and a point
// outside the row gives -1.
QOInteger QOSegmentedCell::_segmentAtPoint_inFrame(QOPoint point, QORect frame) const {
    for (QOInteger i = 0; i < segmentCount(); ++i) {
        const QORect r = _rectForSegment_inFrame(i, frame);
        if (point.x >= r.origin.x && point.x < QORectGetMaxX(r) && point.y >= r.origin.y &&
            point.y < QORectGetMaxY(r))
            return i;
    }
    return -1;
}

void QOSegmentedCell::drawWithFrame_inView(QORect frame, QOView* view) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx || !ctx->GXContext() || QORectIsEmpty(frame)) return;
    const bool textured = IsTextured(fSegmentStyle);
    const double radius = fSegmentStyle == QOSegmentStyleTexturedSquare ? 2 : (textured ? 4 : 5);
    // Half a unit in from the frame, so that an outline 1 wide stays within it.
    const QORect bezel = QOInsetRect(frame, 0.5, 0.5);
    GXContextRef gx = ctx->GXContext();
    // The clip cuts the square segment fills to the rounded ends. It is undone before the
    // separators and the outline, since it would otherwise cut off the outer half of the outline.
    GXContextSaveGState(gx);
    QOControlSupport::ClipToRoundedRect(bezel, radius);
    QOControlSupport::FillRoundedRect(bezel, radius, QOColor::controlColor());
    for (QOInteger i = 0; i < segmentCount(); ++i) {
        const QORect r = _rectForSegment_inFrame(i, frame);
        const Segment& s = fSegments[i];
        QOColor* fill = nullptr;
        if (s.selected)
            fill = textured ? QOColor::controlColor()->colorWithSystemEffect(kQOColorSystemEffectDeepPressed)
                            : QOColor::controlAccentColor();
        // The pressed effect goes on top of the selected fill, or on the plain control colour for
        // an unselected segment, so a press is visible in both cases.
        if (i == fTrackingSegment)
            fill =
                (fill ? fill : QOColor::controlColor())->colorWithSystemEffect(kQOColorSystemEffectPressed);
        if (fill) QOControlSupport::FillRoundedRect(r, 0, fill);
    }
    GXContextRestoreGState(gx);
    // Separators between neighbours, then the outline.
    for (QOInteger i = 1; i < segmentCount(); ++i) {
        const QORect r = _rectForSegment_inFrame(i, frame);
        const bool rtl = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
        // The separator belongs on the side facing the previous segment, which is the right one
        // when the layout runs right to left.
        const double x = rtl ? QORectGetMaxX(r) : r.origin.x;
        // The line is 1 wide around the rounded border: a border at 66.67 gives a line from 66.5
        // to 67.5. It stops 3 short of the top and bottom.
        QOControlSupport::FillRoundedRect(
            {{std::round(x) - 0.5, frame.origin.y + 3}, {1, frame.size.height - 6}}, 0,
            QOColor::separatorColor());
    }
    QOControlSupport::StrokeRoundedRect(bezel, radius, 1, QOColor::separatorColor());
    drawInteriorWithFrame_inView(frame, view);
}

void QOSegmentedCell::drawInteriorWithFrame_inView(QORect frame, QOView*) {
    if (!QOGraphicsContext::currentContext()) return;
    const bool textured = IsTextured(fSegmentStyle);
    for (QOInteger i = 0; i < segmentCount(); ++i) {
        const Segment& s = fSegments[i];
        const QORect r = QOInsetRect(_rectForSegment_inFrame(i, frame), kSegmentPadding / 2, 3);
        // A segment too narrow for the inset draws no content, though its fill has been drawn.
        if (QORectIsEmpty(r)) continue;
        const bool enabled = fEnabled && s.enabled;
        QOTextAttributes a = textAttributes();
        // Disabled comes first, even for a selected segment. The alternate colour is meant for the
        // accent fill, so selected textured segments keep the normal text colour.
        a.foregroundColor = !enabled                    ? QOColor::disabledControlTextColor()
                            : (s.selected && !textured) ? QOColor::alternateSelectedControlTextColor()
                                                        : QOColor::controlTextColor();
        const bool hasLabel = s.label && s.label->length();
        QOSize imageSize{};
        if (s.image) imageSize = QOScaledImageSize(s.image->size(), r.size, s.scaling);
        const QOSize text = hasLabel ? QOTextSizeWithAttributes(s.label->utf8(), a) : QOSize{};
        const double gap = hasLabel && imageSize.width > 0 ? 4 : 0;
        // Image, gap and label are centred as one group. In 60 units, an image of 16, a gap of 4
        // and a label of 30 make 50 and start 5 in. The cap keeps the group from starting left of
        // the rectangle when the label is too long.
        const double total = std::min(r.size.width, imageSize.width + gap + text.width);
        double x = r.origin.x + (r.size.width - total) / 2;
        if (s.image && imageSize.width > 0) {
            QOImageHints hints;
            hints.disabled = !enabled;
            // The tint scope has to stay alive across the draw call below; it ends with this
            // block, before the label is drawn.
            QOTemplateTintScope tint(a.foregroundColor);
            s.image->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
                {{x, r.origin.y + (r.size.height - imageSize.height) / 2}, imageSize}, QOZeroRect,
                kQOCompositingOperationSourceOver, 1, true, &hints);
            x += imageSize.width + gap;
        }
        if (hasLabel) {
            // The label gets whatever is left to the right of the image, which may be less than
            // its measured width.
            const double w = std::max(0.0, QORectGetMaxX(r) - x);
            const double h = std::min(text.height, r.size.height);
            QOTextDrawInRect(s.label->utf8(), {{x, r.origin.y + (r.size.height - h) / 2}, {w, h}}, a);
        }
    }
}

// Refuses the press when it hits no segment or a disabled one, so fTrackingSegment is set just for
// a press that may become a click. A null view gives an empty rectangle, which no point can hit.
bool QOSegmentedCell::startTrackingAt_inView(QOPoint point, QOView* view) {
    const QOInteger segment = _segmentAtPoint_inFrame(point, view ? view->bounds() : QOZeroRect);
    if (segment < 0 || !fSegments[segment].enabled) return false;
    fTrackingSegment = segment;
    QOControlSupport::SetNeedsDisplay(view);
    return QOActionCell::startTrackingAt_inView(point, view);
}

bool QOSegmentedCell::continueTracking_at_inView(QOPoint last, QOPoint current, QOView* view) {
    // The pressed segment is not updated while the mouse moves: a drag onto a neighbour still
    // tracks the segment where the press began.
    return QOActionCell::continueTracking_at_inView(last, current, view);
}

void QOSegmentedCell::stopTracking_at_inView_mouseIsUp(QOPoint last, QOPoint stop, QOView* view,
                                                       bool mouseIsUp) {
    const QOInteger segment = fTrackingSegment;
    // Cleared before the checks, so the pressed look also goes away when the click is not
    // completed.
    fTrackingSegment = -1;
    // The release may be anywhere inside the view, even over another segment, and still chooses
    // the pressed one. The index is checked again because the segment count may have shrunk since
    // the press.
    if (mouseIsUp && valid(segment) && view &&
        QOMouseInRect(stop, view->bounds(), QOControlSupport::IsFlipped(view))) {
        // The click selects by the tracking mode before the action is sent.
        switch (fTrackingMode) {
        case QOSegmentSwitchTrackingSelectAny:
            // A click in this mode toggles one segment and leaves the others alone.
            fSegments[segment].selected = !fSegments[segment].selected;
            break;
        case QOSegmentSwitchTrackingMomentary:
            // The flag stays set while the action is sent; _endMomentaryClick takes it off
            // afterwards.
            fSegments[segment].selected = true;
            break;
        default:
            for (Segment& s : fSegments)
                s.selected = false;
            fSegments[segment].selected = true;
            break;
        }
        // Names the clicked segment in all modes, also when a select-any click has just switched
        // it off.
        fSelectedSegment = segment;
        // Tells the control's mouseDown to send the action. It is set even if the selection did
        // not change, so a click on the segment already selected sends the action again.
        fClicked = true;
    }
    QOControlSupport::SetNeedsDisplay(view);
    QOActionCell::stopTracking_at_inView_mouseIsUp(last, stop, view, mouseIsUp);
}

// Clears the flags but leaves fSelectedSegment, so the last clicked segment can still be asked for
// after the click.
void QOSegmentedCell::_endMomentaryClick() {
    if (fTrackingMode != QOSegmentSwitchTrackingMomentary) return;
    for (Segment& s : fSegments)
        s.selected = false;
}

QOArray* QOSegmentedCell::accessibilityAttributeNames() const {
    return QOArray::arrayWithObjects(
        {QOAccessibilityRoleAttribute, QOAccessibilityChildrenAttribute, QOAccessibilityEnabledAttribute});
}

QOObject* QOSegmentedCell::accessibilityAttributeValue(QOString* attribute) const {
    if (!attribute) return nullptr;
    if (attribute->isEqualToString(QOAccessibilityRoleAttribute)) return QOSTR("group");
    if (attribute->isEqualToString(QOAccessibilityChildrenAttribute)) {
        // The vector holds plain pointers. Each dictionary is autoreleased and not released, so it
        // is still alive when the array is made from them.
        std::vector<const QOObject*> children;
        QOString* role =
            fTrackingMode == QOSegmentSwitchTrackingSelectOne ? QOSTR("radioButton") : QOSTR("button");
        for (const Segment& s : fSegments) {
            auto* d = (new QOMutableDictionary)->init();
            d->setObject_forKey(role, QOAccessibilityRoleAttribute);
            d->setObject_forKey(s.label ? s.label.get() : QOString::emptyString(),
                                QOAccessibilityTitleAttribute);
            d->setObject_forKey(QONumber::numberWithBool(s.selected), QOAccessibilityValueAttribute);
            // A segment counts as enabled only if the cell is enabled too, the same rule that
            // drawing uses.
            d->setObject_forKey(QONumber::numberWithBool(fEnabled && s.enabled),
                                QOAccessibilityEnabledAttribute);
            if (s.toolTip) d->setObject_forKey(s.toolTip.get(), QOAccessibilityHelpAttribute);
            d->autorelease();
            children.push_back(d);
        }
        return QOArray::arrayWithObjects_count(children.data(), children.size());
    }
    // Attributes not answered above, the group's own enabled state among them, go to the base
    // class.
    return QOActionCell::accessibilityAttributeValue(attribute);
}

// -- QOSegmentedControl

QOSegmentedControl::QOSegmentedControl() = default;
QOSegmentedControl::~QOSegmentedControl() = default;

QOSegmentedControl* QOSegmentedControl::initWithFrame(QORect frame) {
    QOControl::initWithFrame(frame);
    return this;
}

// Returns an autoreleased control, so a caller that wants to keep it must hold on to it.
QOSegmentedControl* QOSegmentedControl::segmentedControlWithLabels_trackingMode_target_action(
    const std::vector<QOString*>& labels, QOSegmentSwitchTracking mode, QOObject* target, QOSel action) {
    QOSegmentedControl* control = (new QOSegmentedControl)->initWithFrame(QOZeroRect);
    // The count has to come before the labels, because setting a label on a segment that does not
    // exist is ignored.
    control->setSegmentCount(static_cast<QOInteger>(labels.size()));
    for (size_t i = 0; i < labels.size(); ++i)
        control->setLabel_forSegment(labels[i], static_cast<QOInteger>(i));
    control->setTrackingMode(mode);
    control->setTarget(target);
    control->setAction(action);
    // Comes after the labels, since their widths decide the size of the control.
    control->sizeToFit();
    control->autorelease();
    return control;
}

QOClass* QOSegmentedControl::cellClass() const {
    return QOSegmentedCell::Class();
}

bool QOSegmentedControl::acceptsFirstResponder() {
    return QOControl::acceptsFirstResponder() || _acceptsFocusWithFullKeyboardAccess();
}

QOSegmentedCell* QOSegmentedControl::segmentedCell() const {
    return QOAsKind<QOSegmentedCell>(cell());
}

// The way in for the control's setters. The function runs only if there is a segmented cell, while
// the relayout and redraw requests go out in either case. Refused changes, such as a bad index,
// cause them too.
template <class F> void QOSegmentedControl::change(F&& f) {
    if (QOSegmentedCell* c = segmentedCell()) f(c);
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

// Declares c for the expression and returns the fallback when the cell is not a segmented one. It
// holds a declaration and a return, so it has to be the whole body of a getter.
#define QOSEG_GET(expr, fallback)                                                                            \
    QOSegmentedCell* c = segmentedCell();                                                                    \
    return c ? (expr) : (fallback)

QOInteger QOSegmentedControl::segmentCount() const {
    QOSEG_GET(c->segmentCount(), 0);
}
void QOSegmentedControl::setSegmentCount(QOInteger count) {
    // Announced as a change of selectedSegment because a smaller count can reset the selection to
    // -1.
    QOChangeValueForKey(this, QOSTR("selectedSegment"),
                        [&] { change([&](QOSegmentedCell* c) { c->setSegmentCount(count); }); });
}
QOSegmentSwitchTracking QOSegmentedControl::trackingMode() const {
    QOSEG_GET(c->trackingMode(), QOSegmentSwitchTrackingSelectOne);
}
void QOSegmentedControl::setTrackingMode(QOSegmentSwitchTracking mode) {
    // No notice for selectedSegment is needed: the cell may clear flags here, but it does not
    // touch fSelectedSegment.
    change([&](QOSegmentedCell* c) { c->setTrackingMode(mode); });
}
QOSegmentStyle QOSegmentedControl::segmentStyle() const {
    QOSEG_GET(c->segmentStyle(), QOSegmentStyleAutomatic);
}
void QOSegmentedControl::setSegmentStyle(QOSegmentStyle style) {
    change([&](QOSegmentedCell* c) { c->setSegmentStyle(style); });
}
QOInteger QOSegmentedControl::selectedSegment() const {
    QOSEG_GET(c->selectedSegment(), -1);
}
void QOSegmentedControl::setSelectedSegment(QOInteger segment) {
    // The notice wraps the attempt, so it is made even when the cell refuses a disabled or missing
    // segment. The cell's result is dropped; selectSegmentWithTag is the one that reports it.
    QOChangeValueForKey(this, QOSTR("selectedSegment"),
                        [&] { change([&](QOSegmentedCell* c) { c->setSelectedSegment(segment); }); });
}
bool QOSegmentedControl::selectSegmentWithTag(QOInteger tag) {
    // Set from inside the nested functions, and still false if there is no segmented cell to run
    // them on.
    bool done = false;
    QOChangeValueForKey(this, QOSTR("selectedSegment"),
                        [&] { change([&](QOSegmentedCell* c) { done = c->selectSegmentWithTag(tag); }); });
    return done;
}
QOString* QOSegmentedControl::labelForSegment(QOInteger segment) const {
    QOSEG_GET(c->labelForSegment(segment), nullptr);
}
void QOSegmentedControl::setLabel_forSegment(QOString* label, QOInteger segment) {
    change([&](QOSegmentedCell* c) { c->setLabel_forSegment(label, segment); });
}
QOImage* QOSegmentedControl::imageForSegment(QOInteger segment) const {
    QOSEG_GET(c->imageForSegment(segment), nullptr);
}
void QOSegmentedControl::setImage_forSegment(QOImage* image, QOInteger segment) {
    change([&](QOSegmentedCell* c) { c->setImage_forSegment(image, segment); });
}
QOImageScaling QOSegmentedControl::imageScalingForSegment(QOInteger segment) const {
    QOSEG_GET(c->imageScalingForSegment(segment), QOImageScaleProportionallyDown);
}
void QOSegmentedControl::setImageScaling_forSegment(QOImageScaling scaling, QOInteger segment) {
    change([&](QOSegmentedCell* c) { c->setImageScaling_forSegment(scaling, segment); });
}
double QOSegmentedControl::widthForSegment(QOInteger segment) const {
    QOSEG_GET(c->widthForSegment(segment), 0);
}
void QOSegmentedControl::setWidth_forSegment(double width, QOInteger segment) {
    change([&](QOSegmentedCell* c) { c->setWidth_forSegment(width, segment); });
}
bool QOSegmentedControl::isEnabledForSegment(QOInteger segment) const {
    QOSEG_GET(c->isEnabledForSegment(segment), false);
}
void QOSegmentedControl::setEnabled_forSegment(bool enabled, QOInteger segment) {
    change([&](QOSegmentedCell* c) { c->setEnabled_forSegment(enabled, segment); });
}
bool QOSegmentedControl::isSelectedForSegment(QOInteger segment) const {
    QOSEG_GET(c->isSelectedForSegment(segment), false);
}
void QOSegmentedControl::setSelected_forSegment(bool selected, QOInteger segment) {
    // Selecting or deselecting one segment can move fSelectedSegment, so this too is announced.
    QOChangeValueForKey(this, QOSTR("selectedSegment"), [&] {
        change([&](QOSegmentedCell* c) { c->setSelected_forSegment(selected, segment); });
    });
}
QOInteger QOSegmentedControl::tagForSegment(QOInteger segment) const {
    QOSEG_GET(c->tagForSegment(segment), 0);
}
void QOSegmentedControl::setTag_forSegment(QOInteger tag, QOInteger segment) {
    change([&](QOSegmentedCell* c) { c->setTag_forSegment(tag, segment); });
}
QOString* QOSegmentedControl::toolTipForSegment(QOInteger segment) const {
    QOSEG_GET(c->toolTipForSegment(segment), nullptr);
}
void QOSegmentedControl::setToolTip_forSegment(QOString* toolTip, QOInteger segment) {
    change([&](QOSegmentedCell* c) { c->setToolTip_forSegment(toolTip, segment); });
}

#undef QOSEG_GET

void QOSegmentedControl::mouseDown(QOEvent* event) {
    QOSegmentedCell* c = segmentedCell();
    if (!c || !isEnabled()) return;
    // Tracking and the action can run client code that lets go of the control or replaces its
    // cell; both are still used after that.
    QOStrong<QOSegmentedControl> keep(this);
    QOStrong<QOSegmentedCell> cell(c);
    willChangeValueForKey(QOSTR("selectedSegment"));
    // Clears any earlier result, so that just this press can lead to an action.
    cell->fClicked = false;
    cell->trackMouse_inRect_ofView_untilMouseUp(event, bounds(), this, true);
    // The notice is finished before the action is sent, so observers hear of the new selection
    // ahead of the target. It is also given when the press chose nothing.
    didChangeValueForKey(QOSTR("selectedSegment"));
    // The action goes through sendAction_to even without an action of the control's own, so
    // that a subclass may send something else for the clicked segment.
    if (std::exchange(cell->fClicked, false)) sendAction_to(action(), target());
    // Has to follow the action, so that a handler can still see the clicked segment as selected in
    // momentary mode. The redraw below then shows it released.
    cell->_endMomentaryClick();
    setNeedsDisplay(true);
}

QOSize QOSegmentedControl::intrinsicContentSize() const {
    QOSegmentedCell* c = segmentedCell();
    // The cell's size depends on labels, images, widths and control size, which is why change()
    // invalidates it.
    return c ? c->cellSize() : QOControl::intrinsicContentSize();
}
