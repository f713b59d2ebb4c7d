/*
 * Presents a cell as a view: values, text settings and state are passed to the cell, and the
 * control adds change announcements, redrawing and layout updates. Changes of value go through
 * changeValue, and the numeric setters all end in setObjectValue. The initialiser makes the cell
 * from cellClass, and setCell can replace it later. A control may have no cell, so methods check
 * for one and fall back to a neutral answer. Clicks and actions can run code that drops the
 * control, so those paths hold it until they finish.
 */
#include "Platform/Toolkit/QOControl.h"

#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOWindow.h"

// The value keys below depend on objectValue, so an observer of stringValue or intValue is also
// told when the value is set as an object.
QO_DEFINE_CLASS(QOControl, QOView)
QO_METHOD(setTarget, "setTarget:")
QO_METHOD(setAction, "setAction:")
QO_METHOD(target, "target")
QO_METHOD(action, "action")
QO_METHOD(performClick, "performClick:")
QO_METHOD(takeStringValueFrom, "takeStringValueFrom:")
QO_METHOD(takeIntValueFrom, "takeIntValueFrom:")
QO_METHOD(takeDoubleValueFrom, "takeDoubleValueFrom:")
QO_METHOD(takeObjectValueFrom, "takeObjectValueFrom:")
QO_METHOD(isEnabled, "isEnabled")
// Read by selector from the sender of takeStringValueFrom:.
QO_METHOD(stringValue, "stringValue")
QO_PROPERTY("objectValue", objectValue, setObjectValue)
QO_PROPERTY("stringValue", stringValue, setStringValue)
QO_PROPERTY("integerValue", integerValue, setIntegerValue)
QO_PROPERTY("intValue", intValue, setIntValue)
QO_PROPERTY("doubleValue", doubleValue, setDoubleValue)
QO_PROPERTY("floatValue", floatValue, setFloatValue)
QO_READONLY_PROPERTY("boolValue", boolValue)
QO_PROPERTY("enabled", isEnabled, setEnabled)
QO_DEPENDS_ON("stringValue", "objectValue")
QO_DEPENDS_ON("integerValue", "objectValue")
QO_DEPENDS_ON("intValue", "objectValue")
QO_DEPENDS_ON("doubleValue", "objectValue")
QO_DEPENDS_ON("floatValue", "objectValue")
QO_DEPENDS_ON("boolValue", "objectValue")
QO_END_CLASS

QOControl::QOControl() = default;

namespace {

// A value read from another control or cell, as the takeValueFrom actions read it.
QOObject* ValueFromSender(QOObject* sender, const char* selector) {
    // Asks by selector, so any object that answers it can be the sender, not only a control or
    // cell. A null sender or one without the selector gives null.
    if (!sender) return nullptr;
    QOSel sel(selector);
    if (!sender->respondsToSelector(sel)) return nullptr;
    return sender->performSelector(sel).asObject();
}

} // namespace

// The cell can be held elsewhere and outlive the control, so its link back is cleared here.
QOControl::~QOControl() {
    if (fCell) fCell->setControlView(nullptr);
}

// Goes through initWithFrame, so a subclass that overrides only that one is set up properly by
// both.
QOControl* QOControl::init() {
    return initWithFrame(QOZeroRect);
}

QOControl* QOControl::initWithFrame(QORect frame) {
    QOView::initWithFrame(frame);
    QOClass* cls = cellClass();
    // A subclass picks its cell by overriding cellClass. A null class, or one whose instances are
    // not cells, leaves the control without a cell. The new instance is owned by this local until
    // fCell takes its own hold.
    QOStrong<QOObject> made = QOStrong<QOObject>::Adopt(cls ? cls->createInstance() : nullptr);
    if (QOCell* cell = QOAsKind<QOCell>(made)) {
        cell->init();
        fCell = cell;
        fCell->setControlView(this);
    }
    return this;
}

QOClass* QOControl::cellClass() const {
    return QOActionCell::Class();
}

void QOControl::setCell(QOCell* cell) {
    if (fCell.get() == cell) return;
    // The old cell is unlinked only if it still points here; it may already have been given to
    // another control.
    if (fCell && fCell->controlView() == this) fCell->setControlView(nullptr);
    fCell = cell;
    if (cell) {
        cell->setControlView(this);
        // An action the new cell brings along wins; the control's own is handed over only to a
        // cell that has none.
        if (fAction && !cell->action()) cell->setAction(fAction);
        if (QOObject* t = target(); t && !cell->target()) cell->setTarget(t);
    }
    // The new cell may differ from the old one in whether it wants to know of the pointer entering
    // and leaving.
    _updateCellTracking();
    setNeedsDisplay(true);
}

void QOControl::_updateCellTracking() {
    const bool wants = fCell && fCell->_wantsRollOverTracking();
    // Compares what the cell wants with what is installed, so repeated calls neither add a second
    // area nor remove one twice.
    if (wants == static_cast<bool>(fCellTrackingArea)) return;
    if (wants) {
        fCellTrackingArea = QOStrong<QOTrackingArea>::Adopt(
            (new QOTrackingArea)
                ->initWithRect_options_owner_userInfo(
                    QOZeroRect,
                    QOTrackingMouseEnteredAndExited | QOTrackingActiveInActiveApp | QOTrackingInVisibleRect,
                    this, nullptr));
        addTrackingArea(fCellTrackingArea.get());
    } else {
        // Removed from the view while the pointer is still held, and only then forgotten.
        removeTrackingArea(fCellTrackingArea.get());
        fCellTrackingArea = nullptr;
    }
}

void QOControl::mouseEntered(QOEvent* event) {
    // Only events of the cell's own area go to the cell; those of areas added by others take the
    // view's usual path. The first test matters for an event without an area: with none installed,
    // null would otherwise equal null.
    if (fCellTrackingArea && event && event->trackingArea() == fCellTrackingArea.get() && fCell)
        fCell->mouseEntered(event);
    else
        QOView::mouseEntered(event);
}

void QOControl::mouseExited(QOEvent* event) {
    if (fCellTrackingArea && event && event->trackingArea() == fCellTrackingArea.get() && fCell)
        fCell->mouseExited(event);
    else
        QOView::mouseExited(event);
}

// -- Target and action

QOObject* QOControl::target() const {
    // An action cell is the authority on the target. The control's weak copy answers only when
    // there is no such cell.
    if (fCell && fCell->isKindOfClass(QOActionCell::Class())) return fCell->target();
    return fTarget.lock().get();
}

void QOControl::setTarget(QOObject* target) {
    fTarget.set(target);
    if (fCell) fCell->setTarget(target);
}

void QOControl::setAction(QOSel action) {
    // Kept on the control as well as on the cell, so that setCell can pass it to a replacement.
    fAction = action;
    if (fCell) fCell->setAction(action);
}

void QOControl::setTag(long tag) {
    QOView::setTag(tag);
    if (fCell) fCell->setTag(tag);
}

bool QOControl::sendAction_to(QOSel action, QOObject* target) {
    if (!action) return false;
    // The action may release the last other hold on the control, which is still in use as the
    // sender.
    QOStrong<QOControl> keep(this);
    return QOApp->sendAction_to_from(action, target, this);
}

QOUInteger QOControl::sendActionOn(QOUInteger mask) {
    return fCell ? fCell->sendActionOn(mask) : 0;
}

void QOControl::setContinuous(bool v) {
    if (fCell) fCell->setContinuous(v);
}

// -- Values

void QOControl::valueChanged() {
    // A new value can change the size the cell needs, so layout is invalidated along with the
    // drawing. The valueDidChange hook runs last, when both requests are in.
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
    valueDidChange();
}

QOObject* QOControl::objectValue() const {
    return fCell ? fCell->objectValue() : nullptr;
}

void QOControl::setObjectValue(QOObject* value) {
    changeValue([&] {
        if (fCell) fCell->setObjectValue(value);
    });
}

QOString* QOControl::stringValue() const {
    return fCell ? fCell->stringValue() : QOString::emptyString();
}

void QOControl::setStringValue(QOString* string) {
    changeValue([&] {
        if (fCell) fCell->setStringValue(string);
    });
}

int QOControl::intValue() const {
    return fCell ? fCell->intValue() : 0;
}

void QOControl::setIntValue(int v) {
    // The numeric setters form a chain: int to integer, float to double, and both into
    // setObjectValue as a number. A subclass that overrides setObjectValue therefore sees them
    // all; setStringValue is a separate way in.
    setIntegerValue(v);
}

QOInteger QOControl::integerValue() const {
    return fCell ? fCell->integerValue() : 0;
}

void QOControl::setIntegerValue(QOInteger v) {
    setObjectValue(QONumber::numberWithInteger(v));
}

double QOControl::doubleValue() const {
    return fCell ? fCell->doubleValue() : 0;
}

void QOControl::setDoubleValue(double v) {
    setObjectValue(QONumber::numberWithDouble(v));
}

float QOControl::floatValue() const {
    // Narrowed from the double. Going in, 0.1f is widened to about 0.10000000149, which is what
    // doubleValue then works from.
    return static_cast<float>(doubleValue());
}

void QOControl::setFloatValue(float v) {
    setDoubleValue(v);
}

bool QOControl::boolValue() const {
    return fCell && fCell->boolValue();
}

void QOControl::takeStringValueFrom(QOObject* sender) {
    // A sender that gives no string leaves the value as it was; it is not cleared.
    if (auto* s = QOAsKind<QOString>(ValueFromSender(sender, "stringValue"))) setStringValue(s);
}

void QOControl::takeIntValueFrom(QOObject* sender) {
    // Unlike the string version, this one accepts only controls and cells. Any other sender, null
    // included, changes nothing.
    if (auto* c = QOAsKind<QOControl>(sender))
        setIntValue(c->intValue());
    else if (auto* cell = QOAsKind<QOCell>(sender))
        setIntValue(cell->intValue());
}

void QOControl::takeDoubleValueFrom(QOObject* sender) {
    if (auto* c = QOAsKind<QOControl>(sender))
        setDoubleValue(c->doubleValue());
    else if (auto* cell = QOAsKind<QOCell>(sender))
        setDoubleValue(cell->doubleValue());
}

void QOControl::takeObjectValueFrom(QOObject* sender) {
    if (auto* c = QOAsKind<QOControl>(sender))
        setObjectValue(c->objectValue());
    else if (auto* cell = QOAsKind<QOCell>(sender))
        setObjectValue(cell->objectValue());
}

QOFormatter* QOControl::formatter() const {
    return fCell ? fCell->formatter() : nullptr;
}

void QOControl::setFormatter(QOFormatter* formatter) {
    // Treated as a change of value, because the same object can read as different text under
    // another formatter.
    changeValue([&] {
        if (fCell) fCell->setFormatter(formatter);
    });
}

// -- Text settings

QOFont* QOControl::font() const {
    return fCell ? fCell->font() : QOFont::systemFontOfSize(QOFont::systemFontSize());
}

void QOControl::setFont(QOFont* font) {
    if (fCell) fCell->setFont(font);
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

QOTextAlignment QOControl::alignment() const {
    return fCell ? fCell->alignment() : kQOTextAlignmentNatural;
}

void QOControl::setAlignment(QOTextAlignment alignment) {
    if (fCell) fCell->setAlignment(alignment);
    // Alignment moves the text inside the bounds without changing the size needed, so only a
    // redraw is asked for; setFont and setLineBreakMode invalidate the intrinsic size too.
    setNeedsDisplay(true);
}

QOWritingDirection QOControl::baseWritingDirection() const {
    return fCell ? fCell->baseWritingDirection() : QOWritingDirectionNatural;
}

void QOControl::setBaseWritingDirection(QOWritingDirection direction) {
    if (fCell) fCell->setBaseWritingDirection(direction);
    setNeedsDisplay(true);
}

QOLineBreakMode QOControl::lineBreakMode() const {
    return fCell ? fCell->lineBreakMode() : kQOLineBreakByWordWrapping;
}

void QOControl::setLineBreakMode(QOLineBreakMode mode) {
    if (fCell) fCell->setLineBreakMode(mode);
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

QOControlSize QOControl::controlSize() const {
    return fCell ? fCell->controlSize() : kQOControlSizeRegular;
}

void QOControl::setControlSize(QOControlSize size) {
    if (fCell) fCell->setControlSize(size);
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

// -- State

void QOControl::setEnabled(bool enabled) {
    // Setting the same state again announces nothing to observers.
    if (isEnabled() == enabled) return;
    // The control's flag and the cell's change inside one announcement, so an observer does not
    // find them disagreeing.
    QOChangeValueForKey(this, QOSTR("enabled"), [&] {
        fEnabled = enabled;
        if (fCell) fCell->setEnabled(enabled);
    });
    setNeedsDisplay(true);
}

void QOControl::setHighlighted(bool highlighted) {
    // The highlight is stored in the cell alone, so without a cell there is nothing to set.
    if (!fCell || fCell->isHighlighted() == highlighted) return;
    fCell->setHighlighted(highlighted);
    setNeedsDisplay(true);
}

bool QOControl::refusesFirstResponder() const {
    return fCell && fCell->refusesFirstResponder();
}

void QOControl::setRefusesFirstResponder(bool v) {
    if (fCell) fCell->setRefusesFirstResponder(v);
}

bool QOControl::acceptsFirstResponder() {
    // Without full keyboard access only text-taking controls take the keyboard.
    return fCell && isEnabled() && !fCell->refusesFirstResponder() && fCell->isSelectable();
}

bool QOControl::_acceptsFocusWithFullKeyboardAccess() {
    if (!fCell || !isEnabled() || fCell->refusesFirstResponder() || !QOApp->isFullKeyboardAccessEnabled())
        return false;
    QOEvent* event = QOApp->currentEvent();
    // With no current event the request counts as coming from the keyboard. Focus is refused while
    // a mouse press is being handled, so Tab can reach a button that a click leaves unfocused.
    const QOEventType type = event ? event->type() : QOEventTypeKeyDown;
    return type != QOEventTypeLeftMouseDown && type != QOEventTypeRightMouseDown &&
           type != QOEventTypeOtherMouseDown;
}

// -- Size

QOSize QOControl::sizeThatFits() const {
    // Without a cell the answer is the present size, so sizeToFit changes nothing.
    return fCell ? fCell->cellSize() : frame().size;
}

void QOControl::sizeToFit() {
    setFrameSize(sizeThatFits());
}

QOSize QOControl::intrinsicContentSize() const {
    // Tells layout that there is no natural size in either direction, which differs from a size of
    // zero.
    if (!fCell) return {QOViewNoIntrinsicMetric, QOViewNoIntrinsicMetric};
    return fCell->cellSize();
}

// -- Clicking and tracking

void QOControl::performClick(QOObject*) {
    if (!isEnabled() || !fCell) return;
    QOStrong<QOControl> keep(this);
    // Held separately from the control, since an observer or the action may replace the cell while
    // this runs.
    QOStrong<QOCell> cell(fCell);
    setHighlighted(true);
    if (cell->_clickChangesState()) {
        // The state moves before the action is sent, so the receiver reads the new value. A cell
        // that does not change state on a click still sends its action.
        changeValue([&] { cell->setNextState(); });
    }
    sendAction_to(action(), target());
    setHighlighted(false);
}

void QOControl::mouseDown(QOEvent* event) {
    if (!fCell || !isEnabled()) return;
    QOStrong<QOControl> keep(this);
    QOStrong<QOCell> cell(fCell);
    // Tracking changes the cell directly, so the state is noted first to find out afterwards
    // whether the click changed it.
    QOInteger stateBefore = cell->state();
    cell->trackMouse_inRect_ofView_untilMouseUp(event, bounds(), this, true);
    if (cell->state() != stateBefore) {
        // The click moved the cell to its next state: announce it as a value change.
        QOInteger now = cell->state();
        // Put back quietly so that changeValue surrounds a real change. If a click took the state
        // from 0 to 1, it returns to 0 here and is set to 1 again inside the announcement; without
        // this step the value would be 1 both before and after.
        cell->setState(stateBefore);
        changeValue([&] { cell->setState(now); });
    }
    setNeedsDisplay(true);
}

bool QOControl::acceptsFirstMouse(QOEvent* event) {
    return QOView::acceptsFirstMouse(event);
}

// -- Drawing

void QOControl::drawRect(QORect) {
    // The cell is given the full bounds and not the dirty rectangle, because its layout depends on
    // the whole frame.
    if (fCell) fCell->drawWithFrame_inView(bounds(), this);
}

void QOControl::updateCell(QOCell* cell) {
    // A request for a cell other than the one shown is ignored.
    if (cell && cell == fCell.get()) setNeedsDisplay(true);
}
