/*
 * Builds event records, re-addresses them and matches key events against key equivalents. Each
 * maker gets the common fields from newEvent, adds those of its own kind and returns the event
 * autoreleased; the underscore setters then complete it before it is sent. Fields a maker does not
 * touch keep the defaults from the class declaration. The static queries do not look at an event:
 * they read the shared input state behind the QOEventState functions, or the one atomic flag kept
 * here.
 */
#include "Platform/Toolkit/QOEvent.h"

#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOTrackingArea.h"

#include <algorithm>
#include <atomic>
#include <string>

QO_DEFINE_CLASS(QOEvent, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QONativeEvent, QOObject)
QO_END_CLASS

QONativeEvent::QONativeEvent() = default;
QONativeEvent::~QONativeEvent() = default;

// An existing code is overwritten in place, so each code occurs at most once and the lookups below
// can stop at the first hit.
void QONativeEvent::setBoolValue_forParameter(bool value, uint32_t parameter) {
    for (Parameter& p : fParameters) {
        if (p.code == parameter) {
            p.value = value;
            return;
        }
    }
    fParameters.push_back({parameter, value});
}

// A parameter set to false and one never set look the same here; hasValueForParameter tells them
// apart.
bool QONativeEvent::boolValueForParameter(uint32_t parameter) const {
    auto it = std::find_if(fParameters.begin(), fParameters.end(),
                           [parameter](const Parameter& p) { return p.code == parameter; });
    return it != fParameters.end() && it->value;
}

bool QONativeEvent::hasValueForParameter(uint32_t parameter) const {
    return std::any_of(fParameters.begin(), fParameters.end(),
                       [parameter](const Parameter& p) { return p.code == parameter; });
}

namespace {
// Atomic because class queries may come from any thread. Relaxed order is enough, since no other
// data is published through the flag.
std::atomic<bool> gSupportsPressure{false};

// Null stays null, so "not given" can still be told from a string that was given.
QOStrong<QOString> CopyString(const QOString* s) {
    return QOStrong<QOString>::Adopt(s ? static_cast<QOString*>(s->copy()) : nullptr);
}

// The type tells only left, right or other, so each other button starts as 2; _setButtonNumber can
// give the actual number afterwards. Types without a button, such as a move, get 0.
long ButtonForType(QOEventType type) {
    switch (type) {
    case QOEventTypeRightMouseDown:
    case QOEventTypeRightMouseUp:
    case QOEventTypeRightMouseDragged:
        return 1;
    case QOEventTypeOtherMouseDown:
    case QOEventTypeOtherMouseUp:
    case QOEventTypeOtherMouseDragged:
        return 2;
    default:
        return 0;
    }
}
} // namespace

QOEvent::QOEvent() = default;

QOEvent::~QOEvent() = default;

// Not autoreleased: the makers do that once their own fields are filled in.
QOEvent* QOEvent::newEvent(QOEventType type, QOPoint location, QOEventModifierFlags flags, double timestamp,
                           long windowNumber) {
    QOEvent* e = new QOEvent;
    e->fType = type;
    e->fLocation = location;
    e->fModifierFlags = flags;
    e->fTimestamp = timestamp;
    e->fWindowNumber = windowNumber;
    return e;
}

QOEvent* QOEvent::
    mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
        QOEventType type, QOPoint location, QOEventModifierFlags flags, double timestamp, long windowNumber,
        QOGraphicsContext*, long eventNumber, long clickCount, float pressure) {
    QOEvent* e = newEvent(type, location, flags, timestamp, windowNumber);
    e->fEventNumber = eventNumber;
    e->fClickCount = clickCount;
    e->fPressure = pressure;
    e->fButtonNumber = ButtonForType(type);
    return static_cast<QOEvent*>(e->autorelease());
}

QOEvent* QOEvent::
    keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
        QOEventType type, QOPoint location, QOEventModifierFlags flags, double timestamp, long windowNumber,
        QOGraphicsContext*, const QOString* characters, const QOString* charactersIgnoringModifiers,
        bool isARepeat, unsigned short keyCode) {
    QOEvent* e = newEvent(type, location, flags, timestamp, windowNumber);
    // Null characters are replaced by a literal, so a key event made here does not carry null as
    // the other kinds do.
    e->fCharacters = CopyString(characters ? characters : QOSTR(""));
    // Falls back to the event's own characters, so fCharacters must be set first.
    e->fCharactersIgnoringModifiers =
        CopyString(charactersIgnoringModifiers ? charactersIgnoringModifiers : e->fCharacters);
    e->fIsARepeat = isARepeat;
    e->fKeyCode = keyCode;
    return static_cast<QOEvent*>(e->autorelease());
}

QOEvent*
QOEvent::otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
    QOEventType type, QOPoint location, QOEventModifierFlags flags, double timestamp, long windowNumber,
    QOGraphicsContext*, short subtype, long data1, long data2) {
    QOEvent* e = newEvent(type, location, flags, timestamp, windowNumber);
    e->fSubtype = subtype;
    e->fData1 = data1;
    e->fData2 = data2;
    return static_cast<QOEvent*>(e->autorelease());
}

QOEvent* QOEvent::
    enterExitEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_trackingNumber_userData(
        QOEventType type, QOPoint location, QOEventModifierFlags flags, double timestamp, long windowNumber,
        QOGraphicsContext*, long eventNumber, long trackingNumber, void* userData) {
    // `userData` is kept as a bare pointer: the event neither owns nor frees it, so it must
    // outlive its use. The tracking area itself is attached separately with _setTrackingArea.
    QOEvent* e = newEvent(type, location, flags, timestamp, windowNumber);
    e->fEventNumber = eventNumber;
    e->fTrackingNumber = trackingNumber;
    e->fUserData = userData;
    return static_cast<QOEvent*>(e->autorelease());
}

QOEvent* QOEvent::scrollWheelEventWithLocation_modifierFlags_timestamp_windowNumber_deltaX_deltaY(
    QOPoint location, QOEventModifierFlags flags, double timestamp, long windowNumber, double deltaX,
    double deltaY) {
    QOEvent* e = newEvent(QOEventTypeScrollWheel, location, flags, timestamp, windowNumber);
    e->fDeltaX = deltaX;
    e->fDeltaY = deltaY;
    // Both pairs start equal and not precise. _setScrollingDeltas later replaces only the
    // scrolling pair and leaves the line deltas alone.
    e->fScrollingDeltaX = deltaX;
    e->fScrollingDeltaY = deltaY;
    return static_cast<QOEvent*>(e->autorelease());
}

// The location is stored as given, so the caller must already have converted it to the coordinates
// of the new window. Unlike the makers' results, the copy is not autoreleased: the caller owns it.
QOEvent* QOEvent::_copyWithWindowNumber_location(long windowNumber, QOPoint location) const {
    QOEvent* e = new QOEvent;
    e->fType = fType;
    e->fSubtype = fSubtype;
    e->fLocation = location;
    e->fModifierFlags = fModifierFlags;
    e->fTimestamp = fTimestamp;
    e->fWindowNumber = windowNumber;
    e->fCharacters = CopyString(fCharacters);
    e->fCharactersIgnoringModifiers = CopyString(fCharactersIgnoringModifiers);
    e->fUnshifted = CopyString(fUnshifted);
    e->fFirstLayout = CopyString(fFirstLayout);
    e->fFirstLayoutUnshifted = CopyString(fFirstLayoutUnshifted);
    // The native record is shared, not duplicated, so a parameter set through one event is seen
    // through the other.
    e->fNativeEvent = fNativeEvent;
    e->fPhase = fPhase;
    e->fIsARepeat = fIsARepeat;
    e->fPreciseDeltas = fPreciseDeltas;
    e->fKeyCode = fKeyCode;
    e->fClickCount = fClickCount;
    e->fPressure = fPressure;
    e->fStage = fStage;
    e->fEventNumber = fEventNumber;
    e->fTrackingNumber = fTrackingNumber;
    e->fDeviceID = fDeviceID;
    if (fTrackingArea) e->_setTrackingArea(fTrackingArea);
    e->fUserData = fUserData;
    e->fData1 = fData1;
    e->fData2 = fData2;
    e->fDeltaX = fDeltaX;
    e->fDeltaY = fDeltaY;
    e->fScrollingDeltaX = fScrollingDeltaX;
    e->fScrollingDeltaY = fScrollingDeltaY;
    e->fButtonNumber = fButtonNumber;
    return e;
}

void QOEvent::_setTrackingArea(QOTrackingArea* area) {
    fTrackingArea = area;
}

// All three are replaced on each call. A null clears its string, and the matching below then
// treats it as no match.
void QOEvent::_setKeyEquivalentCharacters(const QOString* unshifted, const QOString* firstLayout,
                                          const QOString* firstLayoutUnshifted) {
    fUnshifted = CopyString(unshifted);
    fFirstLayout = CopyString(firstLayout);
    fFirstLayoutUnshifted = CopyString(firstLayoutUnshifted);
}

void QOEvent::_setNativeEvent(QONativeEvent* native) {
    fNativeEvent = native;
}

// The event holds only the number, not the window, and looks it up anew on each call. Zero and
// negative numbers stand for no window.
QOWindow* QOEvent::window() const {
    if (fWindowNumber <= 0) return nullptr;
    return QOApp->windowWithWindowNumber(fWindowNumber);
}

// The QOClassMsg argument only selects this overload. It gives the modifiers as they are now,
// while the member without arguments gives those recorded in the event.
QOEventModifierFlags QOEvent::modifierFlags(QOClassMsg) {
    return QOEventCurrentModifierFlags();
}

QOPoint QOEvent::mouseLocation() {
    QOPoint p;
    QOEventCurrentMouseLocation(&p.x, &p.y);
    return p;
}

// This and the two key repeat queries ask the shared state each time, so a changed setting shows
// at once.
double QOEvent::doubleClickInterval() {
    return QOEventDoubleClickInterval();
}
double QOEvent::keyRepeatDelay() {
    return QOEventKeyRepeatDelay();
}
double QOEvent::keyRepeatInterval() {
    return QOEventKeyRepeatInterval();
}
bool QOEvent::supportsPressure() {
    return gSupportsPressure.load(std::memory_order_relaxed);
}
void QOEvent::_setSupportsPressure(bool flag) {
    gSupportsPressure.store(flag, std::memory_order_relaxed);
}

namespace {
// 'A' (65) becomes 'a' (97). Letters outside ASCII come back unchanged, so they match only in the
// same case.
char16_t LowerASCII(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}
bool IsUpperASCII(char16_t c) {
    return c >= u'A' && c <= u'Z';
}
} // namespace

namespace {
// The characters equal the key equivalent, letters without regard to case.
bool SameKeyCharacters(const QOString* chars, const QOString* keyEquivalent) {
    // Missing event characters never match. `keyEquivalent` is not tested here: the caller has
    // already refused null and empty ones.
    if (!chars || chars->length() != keyEquivalent->length()) return false;
    const char16_t* k = keyEquivalent->characters();
    const char16_t* c = chars->characters();
    for (QOUInteger i = 0; i < keyEquivalent->length(); i++)
        if (LowerASCII(k[i]) != LowerASCII(c[i])) return false;
    return true;
}
} // namespace

// The modifiers must agree first; then up to four strings of the event are tried, from what the
// key typed to what it would type in the first layout without Shift.
bool QOEvent::_matchesKeyEquivalent_modifierMask(const QOString* keyEquivalent,
                                                 QOEventModifierFlags mask) const {
    if (fType != QOEventTypeKeyDown || !keyEquivalent || keyEquivalent->length() == 0) return false;
    constexpr QOEventModifierFlags kRelevant = QOEventModifierFlagShift | QOEventModifierFlagControl |
                                               QOEventModifierFlagOption | QOEventModifierFlagCommand;
    // Caps Lock, numeric pad and function flags are dropped from both sides, so they cannot spoil
    // a match.
    QOEventModifierFlags want = mask & kRelevant;
    const char16_t* k = keyEquivalent->characters();
    // "S" with Command therefore needs Command and Shift, just as "s" with both in the mask does.
    // Longer key equivalents imply nothing.
    if (keyEquivalent->length() == 1 && IsUpperASCII(k[0])) want |= QOEventModifierFlagShift;
    // Equality, not a subset: an extra Option held down makes the match fail.
    if ((fModifierFlags & kRelevant) != want) return false;
    // With "1" and Shift on a US layout the event may carry "!", so this test and the next fail
    // and the unshifted "1" matches further down. Without Shift in the mask the unshifted strings
    // are not tried.
    if (SameKeyCharacters(fCharactersIgnoringModifiers, keyEquivalent)) return true;
    if (SameKeyCharacters(fFirstLayout, keyEquivalent)) return true;
    // Shift was asked for and is held: the key's own character, before Shift changed it.
    if (want & QOEventModifierFlagShift)
        return SameKeyCharacters(fUnshifted, keyEquivalent) ||
               SameKeyCharacters(fFirstLayoutUnshifted, keyEquivalent);
    return false;
}

QOString* QOEvent::description() const {
    // The type and flags appear as decimal numbers and coordinates with six decimals, such as
    // loc=(1.500000,2.000000).
    std::string text = "QOEvent type=" + std::to_string(fType) + " loc=(" + std::to_string(fLocation.x) +
                       "," + std::to_string(fLocation.y) + ") flags=" + std::to_string(fModifierFlags) +
                       " win=" + std::to_string(fWindowNumber);
    // Left out for events without characters, which keeps the null holder from being dereferenced.
    if (fCharacters) text += " chars=\"" + fCharacters->utf8() + "\"";
    return QOString::stringWithUTF8String(text.c_str());
}

// Pressure events count as mouse events too. Entered, exited and cursor-update events do not,
// although they also come from the pointer.
bool QOEventTypeIsMouse(QOEventType type) {
    switch (type) {
    case QOEventTypeLeftMouseDown:
    case QOEventTypeLeftMouseUp:
    case QOEventTypeRightMouseDown:
    case QOEventTypeRightMouseUp:
    case QOEventTypeMouseMoved:
    case QOEventTypeLeftMouseDragged:
    case QOEventTypeRightMouseDragged:
    case QOEventTypeOtherMouseDown:
    case QOEventTypeOtherMouseUp:
    case QOEventTypeOtherMouseDragged:
    case QOEventTypeScrollWheel:
    case QOEventTypePressure:
        return true;
    default:
        return false;
    }
}
