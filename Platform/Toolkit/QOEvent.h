// Events of the toolkit: mouse, key, tracking, scroll and application-defined events.
//
// An event is an immutable record made by the backend (or a test) and handed to the application,
// which routes it to a window (QOApplication::sendEvent). Locations are in the window's base
// coordinates (origin bottom-left of the content area); a window-less event carries a screen
// location. Time stamps are on the run loop's clock (QOClockNow()).
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOEventState.h"

#include <cstdint>
#include <vector>

class QOGraphicsContext;
class QONativeEvent;
class QOString;
class QOTrackingArea;
class QOWindow;

enum QOEventType : unsigned long {
    QOEventTypeLeftMouseDown = 1,
    QOEventTypeLeftMouseUp = 2,
    QOEventTypeRightMouseDown = 3,
    QOEventTypeRightMouseUp = 4,
    QOEventTypeMouseMoved = 5,
    QOEventTypeLeftMouseDragged = 6,
    QOEventTypeRightMouseDragged = 7,
    QOEventTypeMouseEntered = 8,
    QOEventTypeMouseExited = 9,
    QOEventTypeKeyDown = 10,
    QOEventTypeKeyUp = 11,
    QOEventTypeFlagsChanged = 12,
    QOEventTypeToolkitDefined = 13,
    QOEventTypeSystemDefined = 14,
    QOEventTypeApplicationDefined = 15,
    QOEventTypePeriodic = 16,
    QOEventTypeCursorUpdate = 17,
    QOEventTypeScrollWheel = 22,
    QOEventTypeOtherMouseDown = 25,
    QOEventTypeOtherMouseUp = 26,
    QOEventTypeOtherMouseDragged = 27,
    QOEventTypePressure = 34,
};

// Event masks: one bit per type (1 << type).
using QOEventMask = uint64_t;
constexpr QOEventMask QOEventMaskFromType(QOEventType type) {
    return QOEventMask(1) << type;
}
enum : QOEventMask {
    QOEventMaskLeftMouseDown = QOEventMask(1) << QOEventTypeLeftMouseDown,
    QOEventMaskLeftMouseUp = QOEventMask(1) << QOEventTypeLeftMouseUp,
    QOEventMaskRightMouseDown = QOEventMask(1) << QOEventTypeRightMouseDown,
    QOEventMaskRightMouseUp = QOEventMask(1) << QOEventTypeRightMouseUp,
    QOEventMaskMouseMoved = QOEventMask(1) << QOEventTypeMouseMoved,
    QOEventMaskLeftMouseDragged = QOEventMask(1) << QOEventTypeLeftMouseDragged,
    QOEventMaskRightMouseDragged = QOEventMask(1) << QOEventTypeRightMouseDragged,
    QOEventMaskMouseEntered = QOEventMask(1) << QOEventTypeMouseEntered,
    QOEventMaskMouseExited = QOEventMask(1) << QOEventTypeMouseExited,
    QOEventMaskKeyDown = QOEventMask(1) << QOEventTypeKeyDown,
    QOEventMaskKeyUp = QOEventMask(1) << QOEventTypeKeyUp,
    QOEventMaskFlagsChanged = QOEventMask(1) << QOEventTypeFlagsChanged,
    QOEventMaskToolkitDefined = QOEventMask(1) << QOEventTypeToolkitDefined,
    QOEventMaskSystemDefined = QOEventMask(1) << QOEventTypeSystemDefined,
    QOEventMaskApplicationDefined = QOEventMask(1) << QOEventTypeApplicationDefined,
    QOEventMaskPeriodic = QOEventMask(1) << QOEventTypePeriodic,
    QOEventMaskCursorUpdate = QOEventMask(1) << QOEventTypeCursorUpdate,
    QOEventMaskScrollWheel = QOEventMask(1) << QOEventTypeScrollWheel,
    QOEventMaskOtherMouseDown = QOEventMask(1) << QOEventTypeOtherMouseDown,
    QOEventMaskOtherMouseUp = QOEventMask(1) << QOEventTypeOtherMouseUp,
    QOEventMaskOtherMouseDragged = QOEventMask(1) << QOEventTypeOtherMouseDragged,
    QOEventMaskPressure = QOEventMask(1) << QOEventTypePressure,
    QOEventMaskAny = ~QOEventMask(0),
};

// Modifier flags (QOEventState.h has the values): Caps Lock, Shift, Control, Option, Command,
// numeric pad, help, function; QOEventModifierFlagDeviceIndependentMask keeps only those bits.
using QOEventModifierFlags = uint64_t;

// Characters of the function keys (the first unit of an event's characters).
enum : char16_t {
    QOUpArrowFunctionKey = 0xF700,
    QODownArrowFunctionKey = 0xF701,
    QOLeftArrowFunctionKey = 0xF702,
    QORightArrowFunctionKey = 0xF703,
    QOF1FunctionKey = 0xF704,
    QOF2FunctionKey = 0xF705,
    QOF3FunctionKey = 0xF706,
    QOF4FunctionKey = 0xF707,
    QOF5FunctionKey = 0xF708,
    QOF6FunctionKey = 0xF709,
    QOF7FunctionKey = 0xF70A,
    QOF8FunctionKey = 0xF70B,
    QOF9FunctionKey = 0xF70C,
    QOF10FunctionKey = 0xF70D,
    QOF11FunctionKey = 0xF70E,
    QOF12FunctionKey = 0xF70F,
    QOF13FunctionKey = 0xF710,
    QOF14FunctionKey = 0xF711,
    QOF15FunctionKey = 0xF712,
    QOF16FunctionKey = 0xF713,
    QOF17FunctionKey = 0xF714,
    QOF18FunctionKey = 0xF715,
    QOF19FunctionKey = 0xF716,
    QOF20FunctionKey = 0xF717,
    QOInsertFunctionKey = 0xF727,
    QODeleteFunctionKey = 0xF728, // delete forward
    QOHomeFunctionKey = 0xF729,
    QOBeginFunctionKey = 0xF72A,
    QOEndFunctionKey = 0xF72B,
    QOPageUpFunctionKey = 0xF72C,
    QOPageDownFunctionKey = 0xF72D,
};

// Characters of the plain keys the key bindings map.
enum : char16_t {
    QOEnterCharacter = 0x0003,
    QOBackspaceCharacter = 0x0008,
    QOTabCharacter = 0x0009,
    QONewlineCharacter = 0x000A,
    QOCarriageReturnCharacter = 0x000D,
    QOBackTabCharacter = 0x0019,
    QOEscapeCharacter = 0x001B,
    QODeleteCharacter = 0x007F, // the backspace key
};

// The phase of a scroll gesture (touchpads): a sequence begins, changes and ends. Wheels have
// none.
using QOEventPhase = unsigned long;
enum : QOEventPhase {
    QOEventPhaseNone = 0,
    QOEventPhaseBegan = 0x1,
    QOEventPhaseStationary = 0x2,
    QOEventPhaseChanged = 0x4,
    QOEventPhaseEnded = 0x8,
    QOEventPhaseCancelled = 0x10,
    QOEventPhaseMayBegin = 0x20,
};

// The window system's own record of an event, held by the toolkit's event for the backend that
// made it (moving or resizing a window, starting a drag need its device, button and time). A
// backend subclasses it; the model only carries it.
class QONativeEvent : public QOObject {
    QO_CLASS(QONativeEvent, QOObject)
public:
    QONativeEvent();
    // -- Event parameters by four-character code, set by the program on the record it was given
    // (a key repeat handed to an input method is marked 'iPAH', for one). The record keeps them for
    // as long as it lives; no window system here reads them back, so they are values only.
    void setBoolValue_forParameter(bool value, uint32_t parameter);
    // False for a parameter never set.
    bool boolValueForParameter(uint32_t parameter) const;
    bool hasValueForParameter(uint32_t parameter) const;

protected:
    ~QONativeEvent() override;

private:
    // Few parameters are ever set on one record: pairs in the order set.
    struct Parameter {
        uint32_t code;
        bool value;
    };
    std::vector<Parameter> fParameters;
};

class QOEvent : public QOObject {
    QO_CLASS(QOEvent, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOEvent();
    // -- Makers (autoreleased events). The graphics context is accepted and ignored.
    static QOEvent*
    mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
        QOEventType type, QOPoint location, QOEventModifierFlags flags, double timestamp, long windowNumber,
        QOGraphicsContext* context, long eventNumber, long clickCount, float pressure);
    static QOEvent*
    keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
        QOEventType type, QOPoint location, QOEventModifierFlags flags, double timestamp, long windowNumber,
        QOGraphicsContext* context, const QOString* characters, const QOString* charactersIgnoringModifiers,
        bool isARepeat, unsigned short keyCode);
    static QOEvent*
    otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
        QOEventType type, QOPoint location, QOEventModifierFlags flags, double timestamp, long windowNumber,
        QOGraphicsContext* context, short subtype, long data1, long data2);
    // Entered and exited (and cursor-update) events. `userData` is carried as given.
    static QOEvent*
    enterExitEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_trackingNumber_userData(
        QOEventType type, QOPoint location, QOEventModifierFlags flags, double timestamp, long windowNumber,
        QOGraphicsContext* context, long eventNumber, long trackingNumber, void* userData);
    // A scroll-wheel event with line deltas (the scrolling deltas are the same values in points).
    static QOEvent* scrollWheelEventWithLocation_modifierFlags_timestamp_windowNumber_deltaX_deltaY(
        QOPoint location, QOEventModifierFlags flags, double timestamp, long windowNumber, double deltaX,
        double deltaY);

    // -- Fields.
    QOEventType type() const { return fType; }
    short subtype() const { return fSubtype; }
    QOPoint locationInWindow() const { return fLocation; }
    QOEventModifierFlags modifierFlags() const { return fModifierFlags; }
    double timestamp() const { return fTimestamp; }
    long windowNumber() const { return fWindowNumber; }
    // The window with the event's number, or null.
    QOWindow* window() const;
    // Key events only (null for others).
    QOString* characters() const { return fCharacters.get(); }
    QOString* charactersIgnoringModifiers() const { return fCharactersIgnoringModifiers.get(); }
    bool isARepeat() const { return fIsARepeat; }
    // Whether the key starts a composed character (an accent waiting for its letter); set by the
    // backend.
    bool isDeadKey() const { return fIsDeadKey; }
    void _setDeadKey(bool flag) { fIsDeadKey = flag; }
    unsigned short keyCode() const { return fKeyCode; }
    long clickCount() const { return fClickCount; }
    float pressure() const { return fPressure; }
    long eventNumber() const { return fEventNumber; }
    long trackingNumber() const { return fTrackingNumber; }
    uint64_t deviceID() const { return fDeviceID; }
    // Entered and exited events from tracking areas: the area and its user information.
    QOTrackingArea* trackingArea() const { return fTrackingArea.get(); }
    void* userData() const { return fUserData; }
    long data1() const { return fData1; }
    long data2() const { return fData2; }
    double deltaX() const { return fDeltaX; }
    double deltaY() const { return fDeltaY; }
    double deltaZ() const { return 0; }
    double scrollingDeltaX() const { return fScrollingDeltaX; }
    double scrollingDeltaY() const { return fScrollingDeltaY; }
    bool hasPreciseScrollingDeltas() const { return fPreciseDeltas; }
    // Scroll events: the gesture's phase (none for wheels) and its momentum phase (always none:
    // there is no momentum scrolling).
    QOEventPhase phase() const { return fPhase; }
    QOEventPhase momentumPhase() const { return QOEventPhaseNone; }
    // 0 for the left button, 1 for the right one, 2 and up for the others.
    long buttonNumber() const { return fButtonNumber; }
    // Pressure events: the stage (0, 1 or 2).
    long stage() const { return fStage; }

    // -- Class queries (any thread).
    static QOEventModifierFlags modifierFlags(QOClassMsg);
    // The mouse location in screen coordinates, as of the last event the application sent.
    static QOPoint mouseLocation();
    static double doubleClickInterval();
    static double keyRepeatDelay();
    static double keyRepeatInterval();
    // Whether the input devices sense pressure (false unless a test or the backend says so).
    static bool supportsPressure();
    static void _setSupportsPressure(bool flag);

    // Whether the key event matches a key equivalent with a modifier mask: the characters ignoring
    // modifiers equal the key equivalent (letters without regard to case) and the event's Shift,
    // Control, Option and Command flags equal the mask (an upper-case letter implies Shift).
    // Where the backend gave them, the key's unshifted characters also match when the mask holds
    // Shift (so Shift+"." matches "." with Shift on any layout), and the same key's characters
    // in the first keyboard layout match as the characters ignoring modifiers do (so Ctrl+C
    // copies on a layout without Latin letters).
    bool _matchesKeyEquivalent_modifierMask(const QOString* keyEquivalent, QOEventModifierFlags mask) const;

    QOString* description() const override;

    // -- Set by the maker's caller (backend, tests) before the event is sent.
    void _setDeviceID(uint64_t deviceID) { fDeviceID = deviceID; }
    void _setButtonNumber(long button) { fButtonNumber = button; }
    void _setTrackingArea(QOTrackingArea* area);
    void _setPressure(float pressure, long stage) {
        fPressure = pressure;
        fStage = stage;
    }
    void _setScrollingDeltas(double dx, double dy, bool precise) {
        fScrollingDeltaX = dx;
        fScrollingDeltaY = dy;
        fPreciseDeltas = precise;
    }
    void _setPhase(QOEventPhase phase) { fPhase = phase; }
    // Key events: the characters of the key without any modifier, and the key's characters in
    // the first keyboard layout with and without Shift (null: not given), for key equivalents.
    void _setKeyEquivalentCharacters(const QOString* unshifted, const QOString* firstLayout,
                                     const QOString* firstLayoutUnshifted);
    QOString* _unshiftedCharacters() const { return fUnshifted.get(); }
    QOString* _firstLayoutCharacters() const { return fFirstLayout.get(); }
    QOString* _firstLayoutUnshiftedCharacters() const { return fFirstLayoutUnshifted.get(); }
    // The window system's record of the event (null for events made by the toolkit or tests).
    QONativeEvent* _nativeEvent() const { return fNativeEvent.get(); }
    void _setNativeEvent(QONativeEvent* native);
    // A copy of the event at another window and location (the application uses it to route an
    // event to a window other than the one it names).
    QOEvent* _copyWithWindowNumber_location(long windowNumber, QOPoint location) const;

protected:
    ~QOEvent() override;

private:
    // A new event (owned by the caller) with the fields every kind of event has.
    static QOEvent* newEvent(QOEventType type, QOPoint location, QOEventModifierFlags flags, double timestamp,
                             long windowNumber);
    QOEventType fType = QOEventTypeApplicationDefined;
    short fSubtype = 0;
    QOPoint fLocation{};
    QOEventModifierFlags fModifierFlags = 0;
    double fTimestamp = 0;
    long fWindowNumber = 0;
    QOStrong<QOString> fCharacters;
    QOStrong<QOString> fCharactersIgnoringModifiers;
    QOStrong<QOString> fUnshifted;
    QOStrong<QOString> fFirstLayout;
    QOStrong<QOString> fFirstLayoutUnshifted;
    QOStrong<QONativeEvent> fNativeEvent;
    QOEventPhase fPhase = QOEventPhaseNone;
    bool fIsARepeat = false;
    bool fPreciseDeltas = false;
    unsigned short fKeyCode = 0;
    long fClickCount = 0;
    float fPressure = 0;
    long fStage = 0;
    long fEventNumber = 0;
    long fTrackingNumber = 0;
    uint64_t fDeviceID = 0;
    QOStrong<QOTrackingArea> fTrackingArea;
    void* fUserData = nullptr;
    long fData1 = 0;
    long fData2 = 0;
    double fDeltaX = 0;
    double fDeltaY = 0;
    double fScrollingDeltaX = 0;
    double fScrollingDeltaY = 0;
    long fButtonNumber = 0;
    bool fIsDeadKey = false;
};

// Whether an event of `type` is a mouse-button, mouse-motion or scroll event.
bool QOEventTypeIsMouse(QOEventType type);
