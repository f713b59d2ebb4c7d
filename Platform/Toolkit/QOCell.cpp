/*
 * Implements the base cell, which holds a value, an image and state and can measure, draw and
 * hit-test itself inside a rectangle that a view hands it, plus the formatter base and a cell with
 * target and action. Values enter through setObjectValue, directly or by way of setStringValue and
 * the formatter, and come back as text or numbers through the getters. Sizing, rectangles and
 * drawing share borderMargins, title and textAttributes, so an override of one of those must suit
 * all three. Mouse tracking, clicks and redraw requests go out through QOControlSupport.
 */
#include "Platform/Toolkit/QOCell.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

QO_DEFINE_CLASS(QOFormatter, QOObject)
QO_END_CLASS

QOString* QOFormatter::stringForObjectValue(QOObject*) {
    // With null here, QOCell::stringValue falls back to the value's own description, so a
    // formatter that only parses can leave this alone.
    return nullptr;
}

// The base reads no text. A cell with such a formatter ends up with a null value whenever
// setStringValue is called on it.
bool QOFormatter::getObjectValue_forString_errorDescription(QOObject**, QOString*, QOString**) {
    return false;
}

bool QOFormatter::isPartialStringValid_newEditingString_errorDescription(QOString*, QOString** newString,
                                                                         QOString**) {
    // True accepts the partial text as typed, and the out string is cleared so that a caller does
    // not read a stale replacement.
    if (newString) *newString = nullptr;
    return true;
}

// The strings are the selectors under which these methods are found at run time, with one colon
// per argument. A renamed or re-signed method needs its entry changed with it.
QO_DEFINE_CLASS(QOCell, QOObject)
QO_METHOD(performClick, "performClick:")
QO_METHOD(accessibilityAttributeNames, "accessibilityAttributeNames")
QO_METHOD(accessibilityAttributeValue, "accessibilityAttributeValue:")
QO_METHOD(accessibilityIsAttributeSettable, "accessibilityIsAttributeSettable:")
QO_METHOD(accessibilitySetValue_forAttribute, "accessibilitySetValue:forAttribute:")
QO_METHOD(accessibilityActionNames, "accessibilityActionNames")
QO_METHOD(accessibilityActionDescription, "accessibilityActionDescription:")
QO_METHOD(accessibilityPerformAction, "accessibilityPerformAction:")
QO_METHOD(_accessibilityUseConvenienceAPI, "_accessibilityUseConvenienceAPI")
// Read by selector from the sender of takeStringValueFrom:.
QO_METHOD(stringValue, "stringValue")
QO_END_CLASS

QOCell::QOCell() = default;

QO_DEFINE_CLASS(QOActionCell, QOCell)
QO_METHOD(setTarget, "setTarget:")
QO_METHOD(setAction, "setAction:")
QO_METHOD(target, "target")
QO_METHOD(action, "action")
QO_END_CLASS

QOActionCell::QOActionCell() = default;
QOActionCell::~QOActionCell() = default;

namespace {

// The text of a value that has no formatter: strings as they are, numbers in decimal, other
// objects by their description.
QOString* DescriptionOfValue(QOObject* value) {
    // A missing value reads as empty text, not null, so callers of stringValue can use the result
    // without a check on this path.
    if (!value) return QOString::emptyString();
    if (auto* s = QOAsKind<QOString>(value)) return s;
    if (auto* n = QOAsKind<QONumber>(value)) return n->stringValue();
    QOString* d = value->description();
    return d ? d : QOString::emptyString();
}

// Reads the leading number and ignores what follows: "12.5 pt" gives 12.5, while "abc", empty text
// and null give 0.
double ParseDouble(const QOString* s) {
    if (!s) return 0;
    std::string text = s->utf8();
    return std::strtod(text.c_str(), nullptr);
}

} // namespace

QOCell::~QOCell() = default;

QOCell* QOCell::init() {
    fType = QONullCellType;
    return this;
}

QOCell* QOCell::initTextCell(QOString* string) {
    // The type is set first, so the cell is a text cell even if a formatter rejects the string and
    // the value ends up null.
    fType = QOTextCellType;
    setStringValue(string ? string : QOString::emptyString());
    return this;
}

QOCell* QOCell::initImageCell(QOImage* image) {
    // The type is image even for a null image. The sizing and drawing code then skips the title,
    // whatever value the cell holds.
    fType = QOImageCellType;
    fImage = image;
    return this;
}

QOObject* QOCell::copy() const {
    // The new object has the receiver's run-time class, so a subclass gets a copy of its own kind
    // without overriding copy. No init method runs on it; copySettingsInto supplies the settings,
    // and a subclass with fields of its own has to extend that method. If the object is not a
    // cell, the holder releases it and the result is null.
    QOStrong<QOObject> made = QOStrong<QOObject>::Adopt(qoClass()->createInstance());
    QOCell* other = QOAsKind<QOCell>(made);
    if (!other) return nullptr;
    made.detach(); // the copy is the caller's
    copySettingsInto(other);
    return other;
}

// A field added to the cell has to be added here too, or copies silently keep its default. Objects
// are shared with the original, not cloned, and the copy refers to the same control view and
// starts out with the same highlight and state.
void QOCell::copySettingsInto(QOCell* o) const {
    o->fObjectValue = fObjectValue;
    o->fFormatter = fFormatter;
    o->fFont = fFont;
    o->fImage = fImage;
    o->fRepresentedObject = fRepresentedObject;
    o->fAccessibilityLabel = fAccessibilityLabel;
    o->fControlView = fControlView;
    o->fType = fType;
    o->fAlignment = fAlignment;
    o->fWritingDirection = fWritingDirection;
    o->fLineBreakMode = fLineBreakMode;
    o->fControlSize = fControlSize;
    o->fBackgroundStyle = fBackgroundStyle;
    o->fState = fState;
    o->fSendActionOnMask = fSendActionOnMask;
    o->fEnabled = fEnabled;
    o->fHighlighted = fHighlighted;
    o->fEditable = fEditable;
    o->fSelectable = fSelectable;
    o->fBordered = fBordered;
    o->fBezeled = fBezeled;
    o->fScrollable = fScrollable;
    o->fContinuous = fContinuous;
    o->fAllowsMixedState = fAllowsMixedState;
    o->fTruncatesLastVisibleLine = fTruncatesLastVisibleLine;
    o->fRefusesFirstResponder = fRefusesFirstResponder;
    o->fShowsFirstResponder = fShowsFirstResponder;
    o->fAccessibilityElement = fAccessibilityElement;
    o->fHasDirectionOverride = fHasDirectionOverride;
    o->fLayoutDirection = fLayoutDirection;
}

QOSize QOScaledImageSize(QOSize s, QOSize area, QOImageScaling scaling) {
    // Written as a negated test so that NaN sizes are caught as well as zero and negative ones; it
    // also guards the divisions below.
    if (!(s.width > 0 && s.height > 0)) return {0, 0};
    switch (scaling) {
    case QOImageScaleAxesIndependently:
        return {std::max(0.0, area.width), std::max(0.0, area.height)};
    case QOImageScaleNone:
        return s;
    case QOImageScaleProportionallyUpOrDown:
    case QOImageScaleProportionallyDown:
    default: {
        // The smaller ratio makes both sides fit. An image of 200 by 100 in an area of 50 by 50
        // has ratios 0.25 and 0.5, so it becomes 50 by 25. A negative area gives 0.
        double k = std::max(0.0, std::min(area.width / s.width, area.height / s.height));
        // Except for up-or-down scaling the factor stops at 1: a 10 by 10 image in a 40 by 20 area
        // stays 10 by 10, where up-or-down gives 20 by 20.
        if (scaling != QOImageScaleProportionallyUpOrDown) k = std::min(k, 1.0);
        return {s.width * k, s.height * k};
    }
    }
}

QOUserInterfaceLayoutDirection QOCell::userInterfaceLayoutDirection() const {
    // An explicit direction wins, then that of the control view, then the application's. There is
    // no way back here: once set, the override flag stays on.
    if (fHasDirectionOverride) return fLayoutDirection;
    if (QOStrong<QOView> view = fControlView.lock()) return view->userInterfaceLayoutDirection();
    return QOApplicationUserInterfaceLayoutDirection();
}

void QOCell::setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirection direction) {
    fHasDirectionOverride = true;
    fLayoutDirection = direction;
}

QOColor* QOCell::highlightColorWithFrame_inView(QORect, QOView*) {
    return nullptr;
}

bool QOCell::isOpaque() const {
    // Both flags are needed; a cell with only a bezel or only a border reports itself as not
    // opaque.
    return fBezeled && fBordered;
}

// -- Values

void QOCell::setObjectValue(QOObject* value) {
    // Immutable values are kept as they are; a mutable one is frozen so later edits do not show.
    QOObject* copied = value ? value->copy() : nullptr;
    if (copied) {
        // The copy already carries a reference owned by this method, so the holder adopts it; a
        // plain assignment would leak one reference.
        fObjectValue = QOStrong<QOObject>::Adopt(copied);
    } else {
        // Reached for null and for objects that give no copy. The latter are shared, so later
        // changes to them do show in the cell.
        fObjectValue = value;
    }
    // The first real value turns an untyped cell into a text cell. Image cells keep their type,
    // and null changes nothing.
    if (fType == QONullCellType && value) fType = QOTextCellType;
}

QOString* QOCell::stringValue() const {
    QOObject* value = fObjectValue.get();
    if (fFormatter && value) {
        // A null from the formatter means it cannot show this value, and the plain description is
        // used instead.
        if (QOString* s = fFormatter->stringForObjectValue(value)) return s;
    }
    return DescriptionOfValue(value);
}

void QOCell::setStringValue(QOString* string) {
    if (!string) string = QOString::emptyString();
    // With a formatter the cell stores the parsed object, not the text, so stringValue may later
    // return a different spelling from the one set here.
    if (fFormatter) {
        QOObject* value = nullptr;
        QOString* error = nullptr;
        if (fFormatter->getObjectValue_forString_errorDescription(&value, string, &error)) {
            setObjectValue(value);
            return;
        }
        // Text the formatter does not read leaves the cell without a valid value.
        setObjectValue(nullptr);
        return;
    }
    setObjectValue(string);
}

QOInteger QOCell::integerValue() const {
    QOObject* value = fObjectValue.get();
    // Numbers are converted directly, which avoids the precision a large integer would lose on the
    // way through text and double.
    if (auto* n = QOAsKind<QONumber>(value)) return n->integerValue();
    double d = ParseDouble(stringValue());
    if (!std::isfinite(d)) return 0;
    // Casting a double outside the integer range is undefined, so the ends are clamped first. The
    // limit sits a little below 2^63, about 9.223e18, so values just under the true maximum clamp
    // as well. NaN and infinity have already returned 0.
    if (d >= 9.2e18) return LONG_MAX;
    if (d <= -9.2e18) return LONG_MIN;
    return static_cast<QOInteger>(d);
}

void QOCell::setIntegerValue(QOInteger v) {
    setObjectValue(QONumber::numberWithInteger(v));
}

double QOCell::doubleValue() const {
    QOObject* value = fObjectValue.get();
    if (auto* n = QOAsKind<QONumber>(value)) return n->doubleValue();
    return ParseDouble(stringValue());
}

void QOCell::setDoubleValue(double v) {
    setObjectValue(QONumber::numberWithDouble(v));
}

QOFont* QOCell::font() const {
    if (fFont) return fFont.get();
    // The fallback is worked out at each call, so a cell without its own font follows later
    // changes of control size.
    return QOFont::systemFontOfSize(QOFont::systemFontSizeForControlSize(fControlSize));
}

QOUInteger QOCell::sendActionOn(QOUInteger mask) {
    // Handing back the previous mask lets a caller change it for a while and then restore it.
    QOUInteger old = fSendActionOnMask;
    fSendActionOnMask = mask;
    return old;
}

// -- State

void QOCell::setState(QOInteger state) {
    if (state == QOControlStateValueMixed) {
        // Mixed is stored only where it is allowed and otherwise becomes on. Any value other than
        // mixed and off also counts as on, so setState(5) stores on.
        fState = fAllowsMixedState ? QOControlStateValueMixed : QOControlStateValueOn;
    } else if (state == QOControlStateValueOff) {
        fState = QOControlStateValueOff;
    } else {
        fState = QOControlStateValueOn;
    }
}

void QOCell::setAllowsMixedState(bool v) {
    fAllowsMixedState = v;
    // Keeps the rule that a cell without mixed state never holds it, since nextState and drawing
    // rely on fState.
    if (!v && fState == QOControlStateValueMixed) fState = QOControlStateValueOn;
}

QOInteger QOCell::nextState() const {
    // Two states alternate; three go on → off → mixed → on.
    switch (fState) {
    case QOControlStateValueOn:
        return QOControlStateValueOff;
    case QOControlStateValueOff:
        return fAllowsMixedState ? QOControlStateValueMixed : QOControlStateValueOn;
    default:
        return QOControlStateValueOn; // after mixed
    }
}

void QOCell::setImage(QOImage* image) {
    fImage = image;
    // Only an untyped cell becomes an image cell. A text cell keeps its type and shows the image
    // beside its title.
    if (image && fType == QONullCellType) fType = QOImageCellType;
}

QOView* QOCell::controlView() const {
    return QOControlSupport::LockView(fControlView);
}

void QOCell::setControlView(QOView* view) {
    fControlView = QOControlSupport::WeakView(view);
}

// -- Geometry

QOSize QOCell::borderMargins() const {
    // The bezel is tested first, so a cell with both flags gets 3 on each side, not 4.
    if (fBezeled) return {3, 3};
    if (fBordered) return {1, 1};
    return {0, 0};
}

QOTextAttributes QOCell::textAttributes() const {
    QOTextAttributes a;
    a.font = font();
    a.alignment = fAlignment;
    a.lineBreakMode = fLineBreakMode;
    a.foregroundColor = fEnabled ? QOColor::controlTextColor() : QOColor::disabledControlTextColor();
    // The emphasized colour applies only to enabled cells; a disabled one keeps its dimmed colour
    // on a selected background.
    if (fBackgroundStyle == QOBackgroundStyleEmphasized && fEnabled)
        a.foregroundColor = QOColor::alternateSelectedControlTextColor();
    return a;
}

// Image and title stand side by side, so widths add up and the taller one sets the height. With a
// bezel, a 16 by 16 image and a 40 by 13 title, the width is 16 + 40 + 2 + 6 = 64 and the height
// 16 + 6 = 22.
QOSize QOCell::cellSize() const {
    QOSize margins = borderMargins();
    QOSize size{0, 0};
    if (fImage) size = fImage->size();
    QOString* text = (fType == QOImageCellType) ? nullptr : title();
    if (text && text->length()) {
        QOSize t = QOTextSizeWithAttributes(text->utf8(), textAttributes());
        size.width += t.width + (fImage ? 2 : 0);
        size.height = std::max(size.height, t.height);
    }
    size.width += 2 * margins.width;
    size.height += 2 * margins.height;
    return size;
}

QOSize QOCell::cellSizeForBounds(QORect bounds) const {
    QOSize natural = cellSize();
    QOString* text = (fType == QOImageCellType) ? nullptr : title();
    // Only wrapping text that is too wide for the bounds needs measuring again; otherwise the
    // natural size stands, even if it is narrower than the bounds.
    if (!wraps() || !text || !text->length() || natural.width <= bounds.size.width) return natural;
    QOSize margins = borderMargins();
    // This must match the width titleRectForBounds leaves for the title, or the measured height
    // will not fit the drawn lines. For bounds 100 wide, a bezel and a 16-wide image, both give
    // 100 - 6 - 18 = 76.
    double width =
        std::max(0.0, bounds.size.width - 2 * margins.width - (fImage ? fImage->size().width + 2 : 0));
    QORect r = QOTextBoundingRectWithSize(text->utf8(), {width, 0}, textAttributes());
    QOSize size{bounds.size.width,
                std::max(r.size.height, fImage ? fImage->size().height : 0) + 2 * margins.height};
    return size;
}

QORect QOCell::drawingRectForBounds(QORect bounds) const {
    QOSize m = borderMargins();
    return QOInsetRect(bounds, m.width, m.height);
}

QORect QOCell::titleRectForBounds(QORect bounds) const {
    QORect r = drawingRectForBounds(bounds);
    // The title starts after the image and the same gap of 2 that cellSize counts. Image cells
    // have no title, so their rectangle is left whole.
    if (fImage && fType != QOImageCellType) {
        double w = fImage->size().width + 2;
        r.origin.x += w;
        r.size.width = std::max(0.0, r.size.width - w);
    }
    return r;
}

QORect QOCell::imageRectForBounds(QORect bounds) const {
    QORect r = drawingRectForBounds(bounds);
    if (!fImage) return QOZeroRect;
    QOSize s = fImage->size();
    QOString* text = (fType == QOImageCellType) ? nullptr : title();
    // Beside a title the image sits at the left edge; alone it is centred. An image larger than
    // the rectangle is not scaled, so the centring offset goes negative and it spills over both
    // sides.
    double x = (text && text->length()) ? r.origin.x : r.origin.x + (r.size.width - s.width) / 2;
    return {{x, r.origin.y + (r.size.height - s.height) / 2}, s};
}

// -- Drawing

void QOCell::drawWithFrame_inView(QORect frame, QOView* view) {
    if (fBordered || fBezeled) {
        QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
        if (ctx) {
            (fBezeled ? QOColor::separatorColor() : QOColor::gridColor())->setStroke();
            // The stroke is centred on its path, so the inset of half a unit keeps the one-unit
            // line inside the frame.
            GXContextStrokeRectWithWidth(ctx->GXContext(), QOInsetRect(frame, 0.5, 0.5), 1);
        }
    }
    drawInteriorWithFrame_inView(frame, view);
}

void QOCell::drawInteriorWithFrame_inView(QORect frame, QOView*) {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx) return;
    // The highlight goes first because image and title are painted over it. It fills the drawing
    // rectangle only, which leaves the border visible.
    if (fHighlighted) {
        QOColor::selectedContentBackgroundColor()->setFill();
        GXContextFillRect(ctx->GXContext(), drawingRectForBounds(frame));
    }
    if (fImage) {
        QOImageHints hints;
        hints.disabled = !fEnabled;
        fImage->drawInRect_fromRect_operation_fraction_respectFlipped_hints(
            imageRectForBounds(frame), QOZeroRect, kQOCompositingOperationSourceOver, 1.0, true, &hints);
    }
    QOString* text = (fType == QOImageCellType) ? nullptr : title();
    if (text && text->length()) {
        QORect r = titleRectForBounds(frame);
        QOTextAttributes a = textAttributes();
        // One line is centred vertically in its rectangle; wrapped text starts at the top.
        if (!wraps()) {
            double h = QOTextSizeWithAttributes(text->utf8(), a).height;
            double dy = std::max(0.0, (r.size.height - h) / 2);
            r = {{r.origin.x, r.origin.y + dy}, {r.size.width, std::min(h, r.size.height)}};
        }
        QOTextDrawInRect(text->utf8(), r, a);
    }
}

void QOCell::highlight_withFrame_inView(bool flag, QORect frame, QOView* view) {
    // Without this early return, tracking that reports the same highlight again would ask for a
    // redraw each time.
    if (fHighlighted == flag) return;
    setHighlighted(flag);
    (void)frame;
    QOControlSupport::SetNeedsDisplay(view);
}

QORect QOCell::expansionFrameWithFrame_inView(QORect frame, QOView*) {
    QOSize natural = cellSize();
    // Only the width decides: a cell that is wide enough gets the zero rectangle even if its
    // content is too tall.
    if (natural.width <= frame.size.width) return QOZeroRect;
    return {frame.origin, {natural.width, std::max(frame.size.height, natural.height)}};
}

// -- Hit testing and tracking

QOCellHitResult QOCell::hitTestForEvent_inRect_ofView(QOEvent* event, QORect frame, QOView* view) {
    QOPoint p = QOControlSupport::LocationInView(event, view);
    // The flipped flag matters for points exactly on the top or bottom edge, which belong to one
    // of two stacked cells, not both.
    if (!QOMouseInRect(p, frame, QOControlSupport::IsFlipped(view))) return QOCellHitNone;
    QOUInteger hit = QOCellHitContentArea;
    if (fEnabled) {
        if (isEditable() || isSelectable()) hit |= QOCellHitEditableTextArea;
        // A selectable text cell leaves the mouse to text selection and is not trackable. Other
        // enabled cells are, and a disabled cell reports the content area alone.
        if (fType != QOTextCellType || !isSelectable()) hit |= QOCellHitTrackableArea;
    }
    return static_cast<QOCellHitResult>(hit);
}

bool QOCell::startTrackingAt_inView(QOPoint, QOView*) {
    // The base decides by the enabled flag alone, here and in continueTracking; a subclass that
    // cares about the points overrides both.
    return fEnabled;
}

bool QOCell::continueTracking_at_inView(QOPoint, QOPoint, QOView*) {
    return fEnabled;
}

void QOCell::stopTracking_at_inView_mouseIsUp(QOPoint, QOPoint, QOView*, bool) {}

bool QOCell::trackMouse_inRect_ofView_untilMouseUp(QOEvent* event, QORect frame, QOView* view,
                                                   bool untilMouseUp) {
    return QOControlSupport::Track(this, event, frame, view, untilMouseUp);
}

void QOCell::performClick(QOObject* sender) {
    // A disabled cell ignores clicks made in code, just as startTrackingAt refuses the mouse.
    if (!fEnabled) return;
    QOView* view = controlView();
    QOControlSupport::PerformClick(this, view, sender);
}

// -- Accessibility

QOArray* QOCell::accessibilityAttributeNames() const {
    return QOArray::arrayWithObjects({QOAccessibilityRoleAttribute, QOAccessibilityTitleAttribute,
                                      QOAccessibilityValueAttribute, QOAccessibilityEnabledAttribute});
}

QOObject* QOCell::accessibilityAttributeValue(QOString* attribute) const {
    if (!attribute) return nullptr;
    if (attribute->isEqualToString(QOAccessibilityTitleAttribute)) return title();
    if (attribute->isEqualToString(QOAccessibilityValueAttribute)) return objectValue();
    // The flag is wrapped as an object because attribute values are returned as objects; null
    // stands for an attribute this cell does not know.
    if (attribute->isEqualToString(QOAccessibilityEnabledAttribute)) return QOBoolean::From(fEnabled);
    if (attribute->isEqualToString(QOAccessibilityDescriptionAttribute)) return fAccessibilityLabel.get();
    if (attribute->isEqualToString(QOAccessibilityRoleAttribute)) return QOSTR("cell");
    return nullptr;
}

bool QOCell::accessibilityIsAttributeSettable(QOString* attribute) const {
    return attribute && attribute->isEqualToString(QOAccessibilityValueAttribute) && fEnabled && fEditable;
}

void QOCell::accessibilitySetValue_forAttribute(QOObject* value, QOString* attribute) {
    // Checked again here, so a caller that skips the settable query cannot change a disabled or
    // read-only cell. The value is stored as given and does not pass through the formatter.
    if (accessibilityIsAttributeSettable(attribute)) setObjectValue(value);
}

QOArray* QOCell::accessibilityActionNames() const {
    return QOArray::array();
}

QOString* QOCell::accessibilityActionDescription(QOString* action) const {
    if (!action) return nullptr;
    QOString* k = action->isEqualToString(QOAccessibilityOpenAction)       ? QOSTR("AXActionOpen")
                  : action->isEqualToString(QOAccessibilityShowMenuAction) ? QOSTR("AXActionShowMenu")
                                                                           : nullptr;
    // Actions other than open and show-menu have no description here; a subclass that offers more
    // has to describe them itself.
    if (!k) return nullptr;
    return QOBundle::libraryBundle()->localizedStringForKey_value_table(k, k, QOSTR("Toolkit"));
}

void QOCell::accessibilityPerformAction(QOString*) {}

// -- QOActionCell

QOObject* QOActionCell::target() const {
    QOStrong<QOObject> t = fTarget.lock();
    // The target lives elsewhere; a borrowed pointer is valid while its owner keeps it.
    return t.get();
}

void QOActionCell::setTarget(QOObject* target) {
    fTarget.set(target);
}

void QOActionCell::copySettingsInto(QOCell* other) const {
    // The base settings go first, then the fields of this class if the other cell has them. The
    // copy keeps the same target and action, so it reports to the same object as the original.
    QOCell::copySettingsInto(other);
    if (auto* o = QOAsKind<QOActionCell>(other)) {
        o->fTarget = fTarget;
        o->fAction = fAction;
        o->fTag = fTag;
    }
}
