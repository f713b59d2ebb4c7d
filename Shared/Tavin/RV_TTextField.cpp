/*
 * Implements text fields and their cells that recolour with the enabled state, centre or truncate
 * their text, resize to fit it and choose among alternative strings or formatters by width. The
 * field owns sizing and choosing; its cell measures, places, draws and hit-tests. A changed value
 * goes through valueChangedTo, which may call sizeToFit, which ends in setFrameSize; a new width
 * there makes the selectors choose again, and their choice comes back as a value. The underscored
 * setters serve that inner path, while the public string setters first drop the string selector.
 * The ideal size is cached behind a dirty flag and measured when asked for.
 */
#include "Shared/Tavin/RV_TTextField.h"

#include "ItemInfo/RV_TSizeToFitFormatter.h"
#include "ItemInfo/StSetPostsFrameChangedNotifications.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Text/QODateFormatter.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/Casts.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"
#include "Shared/Tavin/StSaveQOContextState.h"
#include "Shared/Tavin/TAttributedStringUtils.h"
#include "Shared/Tavin/TViewUtils.h"

#include <cmath>

namespace {

// Two null colours count as the same, and a null differs from any real colour. The pointer test
// comes first, so isEqual is never called on null.
bool SameColor(QOColor* a, QOColor* b) {
    if (a == b) return true;
    return a && b && a->isEqual(b);
}

// Halves away from zero.
double RoundHalfAway(double v) {
    return std::round(v);
}

} // namespace

// -- RV_TTextCell ---------------------------------------------------------------------------------

QO_DEFINE_CLASS(RV_TTextCell, QOTextFieldCell)
QO_END_CLASS

RV_TTextCell::~RV_TTextCell() = default;

// The defaults must be in place before awakeCommon, because the colour setter it calls reads
// _drawGrayTextWhenDisabled and compares with the stored enabled colour.
RV_TTextCell* RV_TTextCell::init() {
    QOTextFieldCell::init();
    initCommon();
    awakeCommon();
    return this;
}

RV_TTextCell* RV_TTextCell::initTextCell(QOString* string) {
    QOTextFieldCell::initTextCell(string);
    initCommon();
    awakeCommon();
    return this;
}

void RV_TTextCell::initCommon() {
    _drawGrayTextWhenDisabled = true;
    setCenterVertically(true);
    _enabledTextColor = QOColor::controlTextColor();
    _disabledTextColor = QOColor::disabledControlTextColor();
}

// Replaces the default enabled colour from initCommon with the colour the platform's initializer
// actually gave the cell, so enabling it later restores that one.
void RV_TTextCell::awakeCommon() {
    setEnabledTextColor(textColor());
}

// Returns an owned copy, which the caller adopts, or null when the base yields none. The colours
// are copied as objects of their own, so the two cells share neither of them.
QOObject* RV_TTextCell::copy() const {
    auto* other = static_cast<RV_TTextCell*>(QOTextFieldCell::copy());
    if (!other) return nullptr;
    other->_enabledTextColor =
        _enabledTextColor ? AdoptQORef(static_cast<QOColor*>(_enabledTextColor->copy())) : nullptr;
    other->_disabledTextColor =
        _disabledTextColor ? AdoptQORef(static_cast<QOColor*>(_disabledTextColor->copy())) : nullptr;
    other->_drawGrayTextWhenDisabled = _drawGrayTextWhenDisabled;
    // Goes through the setter, not the field, so that the platform's own centring flag is set
    // along with _centerVertically.
    other->setCenterVertically(_centerVertically);
    return other;
}

// Picks the colour for the current state: the disabled one when the cell is disabled and graying
// is on, otherwise the enabled one. A null choice leaves the text colour as it is, and an equal
// one causes no second set.
void RV_TTextCell::applyShownColor() {
    QOColor* shown =
        (!isEnabled() && _drawGrayTextWhenDisabled) ? _disabledTextColor.get() : _enabledTextColor.get();
    if (shown && !SameColor(shown, textColor())) setTextColor(shown);
}

// The colour is stored even when it is not the one showing: a disabled, grayed cell keeps its
// gray, and setEnabled brings the new colour in later through applyShownColor.
void RV_TTextCell::setEnabledTextColor(QOColor* color) {
    // Holds a reference to the old colour, since the assignment below drops the cell's own and the
    // comparison after it still needs the object.
    TQORef<QOColor> old = _enabledTextColor;
    _enabledTextColor = color;
    if (SameColor(old.get(), color)) return;
    if ((isEnabled() || !_drawGrayTextWhenDisabled) && color) setTextColor(color);
}

// The mirror of setEnabledTextColor: the text changes at once just when the cell is disabled and
// graying is on; otherwise the colour waits for the next change of state.
void RV_TTextCell::setDisabledTextColor(QOColor* color) {
    TQORef<QOColor> old = _disabledTextColor;
    _disabledTextColor = color;
    if (SameColor(old.get(), color)) return;
    if (!isEnabled() && _drawGrayTextWhenDisabled && color) setTextColor(color);
}

void RV_TTextCell::setEnabled(bool enabled) {
    const bool was = isEnabled();
    // The base goes first because applyShownColor reads isEnabled; in the other order it would
    // choose the colour of the state being left.
    QOTextFieldCell::setEnabled(enabled);
    if (was != enabled) applyShownColor();
}

void RV_TTextCell::setDrawGrayTextWhenDisabled(bool flag) {
    const bool changed = flag != _drawGrayTextWhenDisabled;
    _drawGrayTextWhenDisabled = flag;
    if (changed) applyShownColor();
}

void RV_TTextCell::setCenterVertically(bool flag) {
    _centerVertically = flag;
    _setVerticallyCentered(flag);
}

// Centres the title by its measured height, never taller than the rectangle the platform gives.
// For bounds at y 10 with height 30 and text 16 high, the result starts at 10 + (30 - 16) / 2 = 17
// and is 16 high.
QORect RV_TTextCell::titleRectForBounds(QORect bounds) const {
    QORect rect = QOTextFieldCell::titleRectForBounds(bounds);
    if (!_centerVertically) return rect;
    // The qualified call measures with the platform's rule, so a subclass's cellSizeForBounds,
    // such as the one that adds margins, has no part in it.
    const QOSize measured = QOTextFieldCell::cellSizeForBounds(rect);
    const double height = std::min(rect.size.height, measured.height);
    // The last term cancels whatever offset the platform's title rectangle already had, so the
    // result depends on the bounds alone and not on both offsets added together.
    rect.origin.y += (bounds.size.height - height) / 2 - (rect.origin.y - bounds.origin.y);
    rect.size.height = height;
    return rect;
}

QOCellHitResult RV_TTextCell::hitTestForEvent_inRect_ofView(QOEvent* event, QORect frame, QOView* view) {
    const QORect title = titleRectForBounds(frame);
    // Takes the title's horizontal extent but the whole height of the frame. With a frame 30 high
    // and a centred title from 7 to 23, a point at height 2 is therefore still tested inside the
    // rectangle.
    const QORect rect{{title.origin.x, frame.origin.y}, {title.size.width, frame.size.height}};
    QOUInteger result = QOTextFieldCell::hitTestForEvent_inRect_ofView(event, rect, view);
    // The remaining bits of the result are kept, so text that cannot be edited can still report a
    // hit on its content, which HitTestWithinText relies on.
    if (!isEditable()) result &= ~QOUInteger(QOCellHitEditableTextArea);
    // Holding Command removes the editable-area bit, so the hit is not reported as one on editable
    // text even in an editable cell.
    if ((result & QOCellHitEditableTextArea) && event &&
        (event->modifierFlags() & QOEventModifierFlagCommand))
        result &= ~QOUInteger(QOCellHitEditableTextArea);
    return static_cast<QOCellHitResult>(result);
}

// -- RV_TMarginedTextCell -------------------------------------------------------------------------

QO_DEFINE_CLASS(RV_TMarginedTextCell, RV_TTextCell)
QO_END_CLASS

void RV_TMarginedTextCell::initCommon() {
    RV_TTextCell::initCommon();
    _leftMargin = 0;
    _rightMargin = 0;
    _subpixelAntialiasing = true;
}

// Subclasses extend this by calling the base and then adding their own fields. The cast makes a
// target of another class receive just what the base copies.
void RV_TMarginedTextCell::copySettingsInto(QOCell* other) const {
    RV_TTextCell::copySettingsInto(other);
    if (auto* o = qo_cast<RV_TMarginedTextCell>(other)) {
        o->_leftMargin = _leftMargin;
        o->_rightMargin = _rightMargin;
        o->_subpixelAntialiasing = _subpixelAntialiasing;
    }
}

// Adds the margins to the text's width but stays within the bounds: text 50 wide with margins 10
// and 5 gives 65, or 60 when the bounds are 60 wide.
QOSize RV_TMarginedTextCell::cellSizeForBounds(QORect bounds) const {
    QOSize size = RV_TTextCell::cellSizeForBounds(bounds);
    size.width = std::min(size.width + _leftMargin + _rightMargin, bounds.size.width);
    return size;
}

// Takes the margins off first and lets the base centre the text in what remains. Bounds 100 wide
// at x 0 with margins 10 and 5 give x 10 and width 85; margins 60 and 50 leave no width, and the
// result is an empty rectangle at the origin.
QORect RV_TMarginedTextCell::titleRectForBounds(QORect bounds) const {
    QORect rect = bounds;
    rect.origin.x = std::min(bounds.origin.x + _leftMargin, bounds.origin.x + bounds.size.width);
    rect.size.width = std::max(bounds.size.width - _leftMargin - _rightMargin, 0.0);
    if (rect.size.width <= 0 || rect.size.height <= 0) return QORect{};
    return RV_TTextCell::titleRectForBounds(rect);
}

void RV_TMarginedTextCell::drawInteriorWithFrame_inView(QORect frame, QOView* view) {
    // Must come before the context is changed, so that the antialiasing choice made here belongs
    // to this cell's drawing and not to what is drawn next.
    StSaveQOContextState saved;
    if (QOGraphicsContext* context = QOGraphicsContext::currentContext())
        context->setShouldAntialias(_subpixelAntialiasing);
    // Nothing fits between the margins. Otherwise the base finds the title rectangle of the frame
    // itself (through titleRectForBounds): handing it the title rectangle would apply the margins
    // twice.
    if (frame.size.width - _leftMargin - _rightMargin <= 0 || frame.size.height <= 0) return;
    RV_TTextCell::drawInteriorWithFrame_inView(frame, view);
}

// -- RV_TTruncateInRangeTextCell ------------------------------------------------------------------

QO_DEFINE_CLASS(RV_TTruncateInRangeTextCell, RV_TMarginedTextCell)
QO_END_CLASS

void RV_TTruncateInRangeTextCell::copySettingsInto(QOCell* other) const {
    RV_TMarginedTextCell::copySettingsInto(other);
    if (auto* o = qo_cast<RV_TTruncateInRangeTextCell>(other)) {
        o->_truncateInRange = _truncateInRange;
        o->_hasCustomFallbackLineBreak = _hasCustomFallbackLineBreak;
        o->_customFallbackLineBreakMode = _customFallbackLineBreakMode;
    }
}

void RV_TTruncateInRangeTextCell::setTruncateInRange(QORange range) {
    if (range.location == _truncateInRange.location && range.length == _truncateInRange.length) return;
    _truncateInRange = range;
    // The range matters to drawing only in a truncating mode, so in other modes it is stored
    // without asking for a redraw. A change of an unattached cell is counted too, as the view is
    // looked up afterwards.
    if (IsTruncatingLineBreakMode(lineBreakMode())) {
        ++fDisplayRequests;
        if (QOView* view = controlView()) view->setNeedsDisplay(true);
    }
}

void RV_TTruncateInRangeTextCell::setCustomLineBreakFallbackMode(QOLineBreakMode mode) {
    _customFallbackLineBreakMode = mode;
    // The flag marks that a mode was given, since any value of the mode could be a deliberate
    // choice. Without the flag, drawing leaves the fallback to the drawing function's default
    // argument.
    _hasCustomFallbackLineBreak = true;
}

// Without a truncating mode or with an empty range the ordinary drawing does the work. Otherwise
// the text is drawn here, bypassing the base classes.
void RV_TTruncateInRangeTextCell::drawInteriorWithFrame_inView(QORect frame, QOView* view) {
    if (!IsTruncatingLineBreakMode(lineBreakMode()) || _truncateInRange.length == 0) {
        RV_TMarginedTextCell::drawInteriorWithFrame_inView(frame, view);
        return;
    }
    // The drawing function takes the final rectangle, so margins and centring are applied here,
    // unlike in the base path, where the base finds the title rectangle itself.
    const QORect title = titleRectForBounds(frame);
    QOAttributedString* string = attributedStringValue();
    if (_hasCustomFallbackLineBreak)
        DrawAttrStringTruncatedInRange(string, title, _truncateInRange, _customFallbackLineBreakMode);
    else
        DrawAttrStringTruncatedInRange(string, title, _truncateInRange);
}

// -- RV_TTextField --------------------------------------------------------------------------------

QO_DEFINE_CLASS(RV_TTextField, QOTextField)
QO_METHOD(stringSelector_didChangeMinStringWidth_maxStringWidth,
          "stringSelector:didChangeMinStringWidth:maxStringWidth:")
QO_ADOPTS(TBestFitStringSelectorDelegate)
QO_END_CLASS

RV_TTextField::~RV_TTextField() {
    // The selector holds the field as its delegate, so the link is cut before the members go, and
    // no call can reach a field that is half destroyed.
    if (_bestFitStringSelector) _bestFitStringSelector->SetDelegate(nullptr);
}

QOClass* RV_TTextField::cellClass() const {
    return RV_TTextCell::Class();
}

// Null when the cell is of another class, for example after a foreign cell was installed. The
// callers here test for it and then skip the cell's part.
RV_TTextCell* RV_TTextField::textCell() const {
    return qo_cast<RV_TTextCell>(cell());
}

RV_TTextField* RV_TTextField::initWithFrame(QORect frame) {
    QOTextField::initWithFrame(frame);
    setEditable(false);
    setDrawsBackground(false);
    setBordered(false);
    setBezeled(false);
    setAllowsEditingTextAttributes(false);
    setImportsGraphics(false);
    initCommon();
    awakeCommon();
    return this;
}

void RV_TTextField::initCommon() {
    // The largest double stands for no limit, so the clamp in setFrameSize and the measuring in
    // calcSizeToFit need no special case.
    _maxSize = QOSize{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    _idealSizeIsDirty = true;
}

// Must follow the platform's setup, as it takes the current text colour as the enabled colour and
// derives the disabled one from it. Without a text colour both stay null, and a change of state
// then leaves the colour alone.
void RV_TTextField::awakeCommon() {
    _enabledTextColor = textColor();
    _disabledTextColor =
        textColor() ? textColor()->colorWithSystemEffect(kQOColorSystemEffectDisabled) : nullptr;
}

RV_TTextField* RV_TTextField::copyTextField() const {
    // Created through the class object, so a subclass gets an instance of its own class, and the
    // overridden applySettingsFrom adds that subclass's settings. The cast away from const is
    // there for the parameter's type; the source is only read.
    auto* field = static_cast<RV_TTextField*>(qoClass()->createInstance());
    field->initWithFrame(frame());
    field->applySettingsFrom(const_cast<RV_TTextField*>(this));
    return field;
}

// Takes over everything but the frame, which copyTextField passes separately. Platform setters are
// called with their class name where this class overrides them, since the overrides would resize
// the field, recolour it or drop its selectors halfway through the copying.
void RV_TTextField::applySettingsFrom(RV_TTextField* other) {
    if (!other || other == this) return;
    // The cell comes first: the setters below must act on the new cell, and installing it later
    // would throw away what they had set. The copy is owned here and released after setCell.
    if (QOCell* c = other->cell()) {
        auto copied = AdoptQORef(static_cast<QOCell*>(c->copy()));
        setCell(copied.get());
    }
    setHidden(other->isHidden());
    setTranslatesAutoresizingMaskIntoConstraints(other->translatesAutoresizingMaskIntoConstraints());
    setAutoresizesSubviews(other->autoresizesSubviews());
    setAutoresizingMask(other->autoresizingMask());
    setCanDrawConcurrently(other->canDrawConcurrently());
    setWantsLayer(other->wantsLayer());
    setAllowedTouchTypes(other->allowedTouchTypes());
    setWantsRestingTouches(other->wantsRestingTouches());
    setShadow(other->shadow());
    setToolTip(other->toolTip());
    setFocusRingType(other->focusRingType());
    for (QOLayoutConstraintOrientation o :
         {QOLayoutConstraintOrientationHorizontal, QOLayoutConstraintOrientationVertical})
        setContentHuggingPriority_forOrientation(other->contentHuggingPriorityForOrientation(o), o);
    for (QOLayoutConstraintOrientation o :
         {QOLayoutConstraintOrientationHorizontal, QOLayoutConstraintOrientationVertical})
        setContentCompressionResistancePriority_forOrientation(
            other->contentCompressionResistancePriorityForOrientation(o), o);
    setBackgroundColor(other->backgroundColor());
    setDrawsBackground(other->drawsBackground());
    setTextColor(other->textColor());
    setBordered(other->isBordered());
    setBezeled(other->isBezeled());
    setEditable(other->isEditable());
    setSelectable(other->isSelectable());
    setBezelStyle(other->bezelStyle());
    setAllowsEditingTextAttributes(other->allowsEditingTextAttributes());
    setImportsGraphics(other->importsGraphics());
    setTarget(other->target());
    setAction(other->action());
    setTag(other->tag());
    setIgnoresMultiClick(other->ignoresMultiClick());
    setContinuous(other->isContinuous());
    // Skips this class's setEnabled, which would apply _enabledTextColor or _disabledTextColor
    // while they still hold this field's old colours.
    QOControl::setEnabled(other->isEnabled());
    setAlignment(other->alignment());
    QOTextField::setFont(other->font());
    QOTextField::setFormatter(other->formatter());
    QOTextField::setObjectValue(other->objectValue());
    setBaseWritingDirection(other->baseWritingDirection());
    setRefusesFirstResponder(other->refusesFirstResponder());
    // Set after the object value and the font, so that the attributes of the source's text are the
    // ones that remain.
    if (QOAttributedString* s = other->attributedStringValue()) QOTextField::setAttributedStringValue(s);
    setUsesSingleLineMode(other->usesSingleLineMode());
    setLineBreakMode(other->lineBreakMode());
    _disableIntegralFrames = other->_disableIntegralFrames;
    QOTextField::setControlSize(other->controlSize());
    _maxSize = other->_maxSize;
    _minSize = other->_minSize;
    _enabledTextColor = other->_enabledTextColor;
    _disabledTextColor = other->_disabledTextColor;
    _drawGrayTextWhenDisabled = other->_drawGrayTextWhenDisabled;
    _delayWindowOrderingOnClickThrough = other->_delayWindowOrderingOnClickThrough;
    if (textCell() && other->textCell()) {
        setCenterVertically(other->centerVertically());
        setTruncateInRange(other->truncateInRange());
    }
    // Drops the old selector before the copy is made, so a source without one leaves this field
    // without one as well.
    clearBestFitStringSelector();
    if (other->_bestFitStringSelector) {
        _bestFitStringSelector = std::make_unique<RV_TBestFitStringSelector>(*other->_bestFitStringSelector);
        // The copied selector reports to this field just when the source's selector reported to
        // the source; a delegate that was some other object is not replaced by this field.
        if (other->_bestFitStringSelector->Delegate() == static_cast<TBestFitStringSelectorDelegate*>(other))
            _bestFitStringSelector->SetDelegate(this);
    }
    // Shared, not copied: both fields now choose from the same table, unlike the string selector
    // above, which each field owns.
    _bestFitFormatterSelector = other->_bestFitFormatterSelector;
    _stringSelectorUpdateTextWithAttributedString = other->_stringSelectorUpdateTextWithAttributedString;
    // The flags are assigned directly because their setters would start a resize. The cached ideal
    // size travels together with its dirty flag, so a stale value stays marked as stale.
    _autoAdjustHeightToFit = other->_autoAdjustHeightToFit;
    _autoSizeToFit = other->_autoSizeToFit;
    _idealSize = other->_idealSize;
    _idealSizeIsDirty = other->_idealSizeIsDirty;
}

// -- Colours.

void RV_TTextField::applyTextColorIfNeeded(QOColor* color) {
    if (color && !SameColor(color, textColor())) setTextColor(color);
}

// The field and its cell each keep a pair of colours. The new one is passed to the cell even when
// the field sees no change, because the cell's stored colour may differ.
void RV_TTextField::setEnabledTextColor(QOColor* color) {
    TQORef<QOColor> old = _enabledTextColor;
    _enabledTextColor = color;
    if (!SameColor(old.get(), color) && (isEnabled() || !_drawGrayTextWhenDisabled) && color)
        setTextColor(color);
    if (RV_TTextCell* c = textCell()) c->setEnabledTextColor(color);
}

void RV_TTextField::setDisabledTextColor(QOColor* color) {
    TQORef<QOColor> old = _disabledTextColor;
    _disabledTextColor = color;
    if (!SameColor(old.get(), color) && !isEnabled() && _drawGrayTextWhenDisabled && color)
        setTextColor(color);
    if (RV_TTextCell* c = textCell()) c->setDisabledTextColor(color);
}

void RV_TTextField::setEnabled(bool enabled) {
    const bool was = isEnabled();
    QOTextField::setEnabled(enabled);
    // Setting the same state again leaves the text colour alone, so a colour set directly with
    // setTextColor survives it.
    if (was == enabled) return;
    QOColor* shown = enabled                     ? _enabledTextColor.get()
                     : _drawGrayTextWhenDisabled ? _disabledTextColor.get()
                                                 : _enabledTextColor.get();
    applyTextColorIfNeeded(shown);
}

void RV_TTextField::setDrawGrayTextWhenDisabled(bool flag) {
    const bool changed = flag != _drawGrayTextWhenDisabled;
    _drawGrayTextWhenDisabled = flag;
    if (changed)
        applyTextColorIfNeeded(flag && !isEnabled() ? _disabledTextColor.get() : _enabledTextColor.get());
    if (RV_TTextCell* c = textCell()) c->setDrawGrayTextWhenDisabled(flag);
}

void RV_TTextField::setSubpixelAntialiasing(bool flag) {
    if (auto* c = qo_cast<RV_TMarginedTextCell>(cell())) c->setSubpixelAntialiasing(flag);
}

bool RV_TTextField::centerVertically() const {
    RV_TTextCell* c = textCell();
    return c && c->centerVertically();
}

void RV_TTextField::setCenterVertically(bool flag) {
    if (RV_TTextCell* c = textCell()) c->setCenterVertically(flag);
}

// An empty range both when none is set and when the cell cannot truncate in a range.
QORange RV_TTextField::truncateInRange() const {
    auto* c = qo_cast<RV_TTruncateInRangeTextCell>(cell());
    return c ? c->truncateInRange() : QORange{0, 0};
}

void RV_TTextField::setTruncateInRange(QORange range) {
    if (auto* c = qo_cast<RV_TTruncateInRangeTextCell>(cell())) c->setTruncateInRange(range);
}

QODictionary* RV_TTextField::textAttributes() const {
    QOTextFieldCell* c = textFieldCell();
    return c ? c->_textAttributes() : nullptr;
}

// -- Size and frame.

void RV_TTextField::setControlSize(QOControlSize size) {
    const QOControlSize old = controlSize();
    QOTextField::setControlSize(size);
    if (old == size) return;
    if (_autoSizeToFit) sizeToFit();
    _idealSizeIsDirty = true;
}

void RV_TTextField::setFrameOrigin(QOPoint origin) {
    // Whole coordinates keep the text on whole points: 10.4 becomes 10, 10.5 becomes 11 and -10.5
    // becomes -11.
    if (!_disableIntegralFrames) origin = QOPoint{RoundHalfAway(origin.x), RoundHalfAway(origin.y)};
    QOTextField::setFrameOrigin(origin);
}

// Every resize made in this class ends here, where it is limited, rounded, set and followed by a
// new choice of text. The formatter is told the size before the base sets it, so that it can
// already shorten the text for the new size.
void RV_TTextField::setFrameSize(QOSize size) {
    const QOSize current = frame().size;
    if (size.width == current.width && size.height == current.height) return;
    // Switched off from here on because the steps below can change the frame again, through a
    // newly chosen text or through sizeToFit.
    StSetPostsFrameChangedNotifications quiet(this, false);
    // The minimum is applied last and so wins over a smaller maximum: asked for 110 with a maximum
    // of 100 and a minimum of 120, the width becomes 120.
    size.width = std::max(std::min(size.width, _maxSize.width), _minSize.width);
    size.height = std::max(std::min(size.height, _maxSize.height), _minSize.height);
    if (!_disableIntegralFrames) size = QOSize{std::ceil(size.width), std::ceil(size.height)};
    // Compared after limiting and rounding: a request for 99.2 on a field 100 wide is rounded up
    // to 100, so the selectors are left alone.
    const bool widthChanged = size.width != current.width;
    if (auto* fitting = qo_cast<RV_TSizeToFitFormatter>(formatter()))
        fitting->updatedSize_attributes(size, textAttributes());
    QOTextField::setFrameSize(size);
    if (widthChanged) {
        _updateBestFitStringInWidth(size.width);
        _updateBestFitFormatterInWidth(size.width);
    }
    // sizeToFit itself arrives here through setFrameSize, and the flag keeps that call from
    // starting another fit. For a width set from outside, the fit runs again; with height
    // adjusting on, it finds the height for the new width.
    if (_autoSizeToFit && !_sizingInProgress && widthChanged) sizeToFit();
}

void RV_TTextField::setMaxSize(QOSize size) {
    size = QOSize{std::ceil(size.width), std::ceil(size.height)};
    const bool changed = size.width != _maxSize.width || size.height != _maxSize.height;
    _maxSize = size;
    const QOSize current = frame().size;
    // Refits just when the present frame exceeds the new maximum. A larger maximum leaves the
    // frame as it is, though the ideal size is marked for measuring again.
    if (_autoSizeToFit && (current.width > size.width || current.height > size.height)) sizeToFit();
    if (changed) _idealSizeIsDirty = true;
}

void RV_TTextField::setMinSize(QOSize size) {
    size = QOSize{std::ceil(size.width), std::ceil(size.height)};
    _minSize = size;
    const QOSize current = frame().size;
    if (_autoSizeToFit && (current.width < size.width || current.height < size.height)) sizeToFit();
}

// The step from off to on fits the field at once. Any other call, including a repeated on, resets
// the preferred layout width to 0 when auto layout is in use.
void RV_TTextField::setAutoSizeToFit(bool flag) {
    const bool was = _autoSizeToFit;
    _autoSizeToFit = flag;
    if (!was && flag) {
        sizeToFit();
        _idealSizeIsDirty = true;
    } else if (IsViewUsingAutoLayout(this)) {
        setPreferredMaxLayoutWidth(0);
    }
}

void RV_TTextField::setAutoAdjustHeightToFit(bool flag) {
    const bool was = _autoAdjustHeightToFit;
    _autoAdjustHeightToFit = flag;
    // Adjusting the height takes effect through sizeToFit, so turning it on refits at once only
    // when automatic sizing is on as well.
    if (_autoSizeToFit && !was && flag) {
        sizeToFit();
        _idealSizeIsDirty = true;
    } else if (IsViewUsingAutoLayout(this)) {
        setPreferredMaxLayoutWidth(0);
    }
}

// Fits both dimensions, or just the height when _autoAdjustHeightToFit is set. Under auto layout
// the frame belongs to the constraints and is not touched.
void RV_TTextField::sizeToFit() {
    TSelectorValueSwitcher<bool> sizing([this] { return _sizingInProgress; },
                                        [this](bool v) { _sizingInProgress = v; }, true);
    if (_autoAdjustHeightToFit) {
        adjustHeightToFit();
        return;
    }
    if (IsViewUsingAutoLayout(this)) return;
    const QOSize size = calcSizeToFit();
    const QORect old = frame();
    QOView* super = superview();
    if (super && !super->isFlipped()) {
        // Keep the top edge where it was.
        const double dy = size.height - old.size.height;
        // In an unflipped superview y grows upwards, so the origin moves down by the growth: y 100
        // with height 20 growing to 30 gives y 90, and the top stays at 120. A flipped superview
        // has its origin at the top and needs no move.
        setFrameOrigin(QOPoint{old.origin.x, old.origin.y - dy});
    }
    setFrameSize(size);
}

void RV_TTextField::adjustHeightToFit() {
    TSelectorValueSwitcher<bool> sizing([this] { return _sizingInProgress; },
                                        [this](bool v) { _sizingInProgress = v; }, true);
    if (IsViewUsingAutoLayout(this)) return;
    const QORect old = frame();
    // The width is fixed and the text wraps within it, so the height is the one result. An
    // unchanged height ends the function below before the frame is touched.
    const double height = calcHeightToFit(old.size.width, _maxSize.height);
    const double dy = height - old.size.height;
    if (dy == 0) return;
    QOView* super = superview();
    if (super && !super->isFlipped()) setFrameOrigin(QOPoint{old.origin.x, old.origin.y - dy});
    setFrameSize(QOSize{old.size.width, height});
}

// Measures within the maximum size, so long text wraps at the maximum width instead of running on.
// Rounding up, 80.2 to 81 for example, keeps the last fraction of a point from being cut off. The
// minimum is left to setFrameSize.
QOSize RV_TTextField::calcSizeToFit() const {
    QOCell* c = cell();
    if (!c) return QOSize{0, 0};
    const QOSize s = c->cellSizeForBounds(QORect{{0, 0}, _maxSize});
    return QOSize{std::ceil(s.width), std::ceil(s.height)};
}

double RV_TTextField::calcHeightToFit(double width, double height) const {
    QOCell* c = cell();
    if (!c) return 0;
    return std::ceil(c->cellSizeForBounds(QORect{{0, 0}, {width, height}}).height);
}

// The sources are tried in order: the string selector, then the formatter selector, both capped at
// the maximum. After them comes the frame, which automatic sizing has already fitted in both
// directions, and last a fresh measurement.
QOSize RV_TTextField::calcIdealSizeImpl() const {
    if (_bestFitStringSelector) {
        const QOSize s = _bestFitStringSelector->BestFitStringSizeInWidth(_maxSize.width);
        return QOSize{std::min(s.width, _maxSize.width), std::min(s.height, _maxSize.height)};
    }
    if (_bestFitFormatterSelector) {
        const QOSize s = _bestFitFormatterSelector->BestFitFormatterSizeInWidth(_maxSize.width);
        return QOSize{std::min(s.width, _maxSize.width), std::min(s.height, _maxSize.height)};
    }
    if (_autoSizeToFit && !_autoAdjustHeightToFit) return frame().size;
    return calcSizeToFit();
}

// Measures only when something has marked the cached size as dirty. Observers of idealSize are
// told just when the rounded size differs, so a change of text that leaves the size alone notifies
// no one.
void RV_TTextField::calcIdealSize() {
    if (!_idealSizeIsDirty) return;
    QOSize s = calcIdealSizeImpl();
    s = QOSize{std::ceil(s.width), std::ceil(s.height)};
    if (s.width == _idealSize.width && s.height == _idealSize.height) {
        _idealSizeIsDirty = false;
        return;
    }
    {
        // The assignment has to happen inside this object's scope, which encloses the change for
        // observers of the key.
        StChangeValueForKeyHelper change(this, TString("idealSize"));
        _idealSize = s;
    }
    _idealSizeIsDirty = false;
}

QOSize RV_TTextField::idealSize() {
    calcIdealSize();
    return _idealSize;
}

// Reports the largest alternative, not the one now showing. Reporting the shown one would tie the
// layout's width to a choice that itself depends on the width.
QOSize RV_TTextField::intrinsicContentSize() const {
    if (_bestFitStringSelector) {
        const QOSize s = _bestFitStringSelector->MaxStringSize();
        return QOSize{std::min(s.width, _maxSize.width), std::min(s.height, _maxSize.height)};
    }
    if (_bestFitFormatterSelector) {
        const QOSize s = _bestFitFormatterSelector->MaxFormatterSize();
        return QOSize{std::min(s.width, _maxSize.width), std::min(s.height, _maxSize.height)};
    }
    return QOTextField::intrinsicContentSize();
}

// The counterpart for the smallest alternative, raised to the minimum size where the other is
// capped at the maximum. Without a selector there is nothing shorter to show, so the platform's
// size serves as the minimum too.
QOSize RV_TTextField::minIntrinsicContentSize() const {
    if (_bestFitStringSelector) {
        const QOSize s = _bestFitStringSelector->MinStringSize();
        return QOSize{std::max(s.width, _minSize.width), std::max(s.height, _minSize.height)};
    }
    if (_bestFitFormatterSelector) {
        const QOSize s = _bestFitFormatterSelector->MinFormatterSize();
        return QOSize{std::max(s.width, _minSize.width), std::max(s.height, _minSize.height)};
    }
    return QOTextField::intrinsicContentSize();
}

// -- Values.

void RV_TTextField::valueChangedTo(bool changed) {
    if (!changed) return;
    if (_autoSizeToFit) sizeToFit();
    _idealSizeIsDirty = true;
}

// A text set from outside ends the choosing among strings, or the next change of width would
// replace it. The selector's own choices use _setStringValue, since this one would destroy the
// selector in the middle of its update.
void RV_TTextField::setStringValue(QOString* string) {
    clearBestFitStringSelector();
    _setStringValue(string);
}

void RV_TTextField::_setStringValue(QOString* string) {
    // Takes its own reference before the base replaces the value, so the old text can still be
    // compared afterwards.
    TQORef<QOString> old(stringValue());
    QOTextField::setStringValue(string);
    valueChangedTo(string && !(old && old->isEqual(string)));
}

void RV_TTextField::setObjectValue(QOObject* value) {
    // Compares the displayed strings, not the objects: a formatter may show two different values
    // as the same text, and then nothing needs resizing.
    TQORef<QOString> old(stringValue());
    QOTextField::setObjectValue(value);
    QOString* now = stringValue();
    valueChangedTo(now && !(old && old->isEqual(now)));
}

void RV_TTextField::setAttributedStringValue(QOAttributedString* string) {
    clearBestFitStringSelector();
    _setAttributedStringValue(string);
}

void RV_TTextField::_setAttributedStringValue(QOAttributedString* string) {
    TQORef<QOAttributedString> old(attributedStringValue());
    QOTextField::setAttributedStringValue(string);
    // This comparison includes the attributes, so the same words in a larger font count as a
    // change and refit the field.
    valueChangedTo(string && !(old && old->isEqualToAttributedString(string)));
}

void RV_TTextField::setFormatter(QOFormatter* formatter) {
    clearBestFitStringSelector();
    // A formatter set from outside ends the choosing, or the next width would replace it.
    _bestFitFormatterSelector.reset();
    _setFormatter(formatter);
}

// Also used for the selector's own choices, so it leaves the selectors in place. An equal
// formatter is not set again, which keeps a choice repeated at each width from causing a resize.
void RV_TTextField::_setFormatter(QOFormatter* newFormatter) {
    QOFormatter* current = formatter();
    if (newFormatter == current || (newFormatter && current && newFormatter->isEqual(current))) return;
    QOTextField::setFormatter(newFormatter);
    valueChangedTo(true);
}

void RV_TTextField::setFont(QOFont* font) {
    QOFont* current = this->font();
    // An equal font ends here, so choosing the same formatter and attributes again does not refit
    // the field.
    if (font == current || (font && current && font->isEqual(current))) return;
    QOTextField::setFont(font);
    valueChangedTo(true);
}

// -- Alternative strings.

void RV_TTextField::setStringSet_extraContentInsets(QOSet* strings, QOEdgeInsets insets) {
    TQORef<QOMutableSet> attributed(QOMutableSet::set());
    if (strings)
        for (QOObject* object : *strings)
            if (auto* s = qo_cast<QOString>(object))
                attributed->addObject(CreateMutableAttributedStringFromTextField(this, s).get());
    setAttributedStringSet_extraContentInsets_updateTextWithAttributedString(attributed.get(), insets, false);
}

void RV_TTextField::setAttributedStringSet_extraContentInsets_updateTextWithAttributedString(
    QOSet* strings, QOEdgeInsets insets, bool update) {
    // Stored before anything is shown, because _setBestFitAttributedString reads it to decide
    // between the attributed string and its plain text.
    _stringSelectorUpdateTextWithAttributedString = update;
    const QOUInteger count = strings ? strings->count() : 0;
    // Two or more strings need a selector, and an existing one is reused. A single string is shown
    // at once without one. None at all ends the choosing and leaves the shown text as it was.
    if (count > 1) {
        if (!_bestFitStringSelector) {
            _bestFitStringSelector = std::make_unique<RV_TBestFitStringSelector>();
            _bestFitStringSelector->SetDelegate(this);
        }
    } else if (count == 1) {
        _setBestFitAttributedString(qo_cast<QOAttributedString>(strings->anyObject()));
        clearBestFitStringSelector();
    } else {
        clearBestFitStringSelector();
    }
    if (_bestFitStringSelector) {
        // The insets and the strings must be set before the update, which chooses for the present
        // width at once instead of waiting for a resize.
        _bestFitStringSelector->SetExtraContentInsets(insets);
        _bestFitStringSelector->SetAttributedStringSet(strings);
        _updateBestFitStringInWidth(frame().size.width);
    }
}

// A null choice keeps the text already shown instead of emptying the field.
void RV_TTextField::_setBestFitAttributedString(QOAttributedString* string) {
    if (!string) return;
    if (_stringSelectorUpdateTextWithAttributedString)
        _setAttributedStringValue(string);
    else
        _setStringValue(string->string());
}

void RV_TTextField::_updateBestFitStringInWidth(double width) {
    if (!_bestFitStringSelector) return;
    // The reference keeps the chosen string alive while it is being shown, since showing it can
    // resize the field and start another choice.
    TQORef<QOAttributedString> best = _bestFitStringSelector->BestFitAttributedStringInWidth(width);
    _setBestFitAttributedString(best.get());
}

void RV_TTextField::clearBestFitStringSelector() {
    if (!_bestFitStringSelector) return;
    _bestFitStringSelector->SetDelegate(nullptr);
    _bestFitStringSelector.reset();
}

// -- Alternative formatters.

void RV_TTextField::setFormattersAndAttributes_extraContentInsets(const TFormattersAndAttributes& table,
                                                                  QOEdgeInsets insets) {
    // A table of formatters replaces any alternative strings; otherwise both selectors would
    // answer the same change of width.
    clearBestFitStringSelector();
    if (table.size() > 1) {
        if (!_bestFitFormatterSelector)
            _bestFitFormatterSelector = std::make_shared<TBestFitFormatterSelector>();
    } else {
        if (table.size() == 1)
            setFormatter_withAttributes(table.front().first.get(), table.front().second.get());
        _bestFitFormatterSelector.reset();
    }
    if (_bestFitFormatterSelector) {
        _bestFitFormatterSelector->SetFormattersAndAttributes(table);
        _bestFitFormatterSelector->SetExtraContentInsets(insets);
        _updateBestFitFormatterInWidth(frame().size.width);
    }
}

void RV_TTextField::setSharedBestFitFormatterSelector(std::shared_ptr<TBestFitFormatterSelector> selector) {
    // With fewer than two formatters there is nothing to choose, so the selector is not kept: a
    // single formatter is applied directly and an empty table changes no formatter. A null
    // selector passes to the code below, where it simply ends the choosing.
    if (selector && selector->FormattersAndAttributes().size() < 2) {
        clearBestFitStringSelector();
        const TFormattersAndAttributes& table = selector->FormattersAndAttributes();
        if (!table.empty())
            setFormatter_withAttributes(table.front().first.get(), table.front().second.get());
        _bestFitFormatterSelector.reset();
        return;
    }
    _bestFitFormatterSelector = std::move(selector);
    _updateBestFitFormatterInWidth(frame().size.width);
}

namespace {

// Shows the texts of a date formatter in a field: the formatters of the date columns' tables are
// date formatters, which a field cannot take as they are.
class RV_TDateFieldFormatter : public QOFormatter {
    QO_CLASS(RV_TDateFieldFormatter, QOFormatter)
public:
    // Keeps a strong reference to the date formatter, which therefore lives as long as this
    // wrapper does.
    RV_TDateFieldFormatter* initWithDateFormatter(QODateFormatter* dateFormatter) {
        init();
        _dateFormatter = dateFormatter;
        return this;
    }
    QODateFormatter* dateFormatter() const { return _dateFormatter.get(); }
    QOString* stringForObjectValue(QOObject* value) override {
        return _dateFormatter ? _dateFormatter->stringForObjectValue(value) : nullptr;
    }

protected:
    ~RV_TDateFieldFormatter() override = default;

private:
    TQORef<QODateFormatter> _dateFormatter;
};

QO_DEFINE_CLASS(RV_TDateFieldFormatter, QOFormatter)
QO_END_CLASS

} // namespace

// Installs a chosen formatter and, of its attributes, the font if there is one. It uses the inner
// setter because the public one would discard the selector that made the choice.
void RV_TTextField::setFormatter_withAttributes(QOObject* formatter, QODictionary* attributes) {
    if (auto* dateFormatter = qo_cast<QODateFormatter>(formatter)) {
        auto* current = qo_cast<RV_TDateFieldFormatter>(_dateFieldFormatter.get());
        // The wrapper is reused while the date formatter is the same object. A new wrapper each
        // time would look like a new formatter to _setFormatter and refit the field at each change
        // of width.
        if (!current || current->dateFormatter() != dateFormatter)
            _dateFieldFormatter =
                AdoptQORef((new RV_TDateFieldFormatter)->initWithDateFormatter(dateFormatter));
        formatter = _dateFieldFormatter.get();
    }
    _setFormatter(qo_cast<QOFormatter>(formatter));
    auto* font = attributes ? qo_cast<QOFont>(attributes->objectForKey(QOFontAttributeName)) : nullptr;
    if (font) setFont(font);
}

void RV_TTextField::_updateBestFitFormatterInWidth(double width) {
    if (!_bestFitFormatterSelector) return;
    auto [formatter, attributes] = _bestFitFormatterSelector->BestFitFormatterAndAttributeInWidth(width);
    // When the selector offers no formatter, the one in place stays.
    if (formatter) setFormatter_withAttributes(formatter, attributes);
}

// -- Hit testing.

QOView* RV_TTextField::hitTest(QOPoint point) {
    if (!_textHitTestingEnabled) return QOTextField::hitTest(point);
    // HitTestWithinText calls the field's hitTest again. With the flag off, that inner call takes
    // the platform's path above; left on, the two functions would call each other without end.
    TSelectorValueSwitcher<bool> off([this] { return _textHitTestingEnabled; },
                                     [this](bool v) { _textHitTestingEnabled = v; }, false);
    return HitTestWithinText(this, point);
}

// Takes a point in the superview's coordinates and returns the hit view when the cell reports its
// content there, otherwise null. The cell's test needs a mouse event at that very point, so one is
// made whenever the current event does not serve.
QOView* HitTestWithinText(QOTextField* field, QOPoint point) {
    if (!field || field->isHiddenOrHasHiddenAncestor()) return nullptr;
    QOView* hit = field->hitTest(point);
    if (!hit) return nullptr;
    const QOPoint local = field->convertPoint_fromView(point, field->superview());
    const QOPoint inWindow = field->convertPoint_toView(local, nullptr);

    QOEvent* current = QOApp ? QOApp->currentEvent() : nullptr;
    const QOEventModifierFlags flags = current ? current->modifierFlags() : QOEventModifierFlags(0);
    const double timestamp = current ? current->timestamp() : 0;
    const long windowNumber = current ? current->windowNumber() : 0;
    QOEvent* event = nullptr;
    auto isMouse = [](QOEventType t) {
        // Buttons, drags, moves, entries and exits; not the wheel or pressure.
        if (t == QOEventTypeScrollWheel || t == QOEventTypePressure) return false;
        return QOEventTypeIsMouse(t) || t == QOEventTypeMouseEntered || t == QOEventTypeMouseExited;
    };
    // With no current event, or with a key press or a wheel turn, a single left press at the point
    // stands in. It keeps the current modifier keys, so Command still has its effect in the cell's
    // test.
    if (!current || !isMouse(current->type())) {
        event = QOEvent::
            mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
                QOEventTypeLeftMouseDown, inWindow, flags, timestamp, windowNumber, nullptr, 0, 1, 1.0f);
    } else if (current->locationInWindow().x == inWindow.x && current->locationInWindow().y == inWindow.y) {
        // The event already lies at the point asked about, so it is used unchanged. The comparison
        // is exact, and even a small difference leads to a new event below.
        event = current;
    } else {
        QOEventType type = current->type();
        long clicks = current->clickCount();
        float pressure = current->pressure();
        // Moves, entries and exits are tested as a single left press at the point. Other mouse
        // events keep their type, click count and pressure, and only their location changes.
        if (type == QOEventTypeMouseMoved || type == QOEventTypeMouseEntered ||
            type == QOEventTypeMouseExited) {
            type = QOEventTypeLeftMouseDown;
            clicks = 1;
            pressure = 1.0f;
        }
        event = QOEvent::
            mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
                type, inWindow, flags, timestamp, windowNumber, nullptr, current->eventNumber(), clicks,
                pressure);
    }
    QOCell* cell = field->cell();
    if (!cell) return nullptr;
    const QOUInteger result = cell->hitTestForEvent_inRect_ofView(event, field->bounds(), field);
    // The view found earlier is returned, which may be a subview, not necessarily the field
    // itself.
    return (result & QOCellHitContentArea) ? hit : nullptr;
}

// Returns a new string that looks like the field's present text but has the given characters. It
// is a separate mutable copy, so changing it does not touch the field's value.
TQORef<QOMutableAttributedString> CreateMutableAttributedStringFromTextField(RV_TTextField* field,
                                                                             QOString* string) {
    QOAttributedString* value = field ? field->attributedStringValue() : nullptr;
    TQORef<QOMutableAttributedString> result;
    if (value)
        result = AdoptQORef(static_cast<QOMutableAttributedString*>(value->mutableCopy()));
    else {
        auto* made = new QOMutableAttributedString;
        made->init();
        result = AdoptQORef(made);
    }
    // Must be read before the replacement. Characters that replace existing ones take over their
    // attributes, but an empty text has none to pass on, so the cell's text attributes are applied
    // afterwards.
    const bool wasEmpty = result->length() == 0;
    result->replaceCharactersInRange_withString(QORange{0, result->length()}, string ? string : QOSTR(""));
    if (wasEmpty && field)
        if (QODictionary* attributes = field->textAttributes())
            result->setAttributes_range(attributes, QORange{0, result->length()});
    return result;
}
