/*
 * Converts what GDK reports into the toolkit's terms: modifiers, keys, mouse buttons, positions,
 * scrolling, drag actions, monitors and the button layout setting. Key and scroll input passes
 * through two steps, first into a plain output structure that holds the decisions, then into a
 * QOEvent built from it. Most of the code is stateless. The exceptions are the click counter,
 * which remembers the last press, and the scroll phaser, which remembers whether a gesture is
 * running, so both must see their input in the order it happened. Vertical positions are flipped
 * on the way, as GDK counts down from the top and the toolkit up from the bottom.
 */
#include "Platform/Toolkit/GTK/QOGtkTranslate.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOScreen.h"

#include <gdk/gdk.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace QOGtk {

// -- Modifiers.

QOEventModifierFlags ModifierFlags(unsigned gdkState, unsigned consumed) {
    // Ctrl becomes Command, so the toolkit's Command shortcuts answer to Ctrl, and Super takes the
    // place left free for Control.
    QOEventModifierFlags flags = 0;
    if (gdkState & GDK_SHIFT_MASK) flags |= QOEventModifierFlagShift;
    if (gdkState & GDK_LOCK_MASK) flags |= QOEventModifierFlagCapsLock;
    if (gdkState & GDK_CONTROL_MASK) flags |= QOEventModifierFlagCommand;
    if (gdkState & GDK_SUPER_MASK) flags |= QOEventModifierFlagControl;
    // A layout that consumed Alt (or Meta) for the character used it as a level shift.
    const unsigned option = (gdkState & (GDK_ALT_MASK | GDK_META_MASK)) & ~consumed;
    // If Alt is held but the layout consumed it to reach the character, the bit has been masked
    // out and the event carries no Option flag.
    if (option) flags |= QOEventModifierFlagOption;
    return flags;
}

// The toolkit's operation bits (QODraggingInfo.h): copy 1, link 2, generic 4, move 16.
unsigned DragActionsOfOperationMask(QOUInteger mask) {
    unsigned actions = 0;
    if (mask & 1) actions |= GDK_ACTION_COPY;
    if (mask & 2) actions |= GDK_ACTION_LINK;
    // GDK has no counterpart for the generic operation, so it travels as a move. The way back sets
    // both bits: a mask of 4 becomes a move and returns as 20.
    if (mask & (4 | 16)) actions |= GDK_ACTION_MOVE;
    return actions;
}

QOUInteger OperationMaskOfDragActions(unsigned actions) {
    QOUInteger mask = 0;
    if (actions & GDK_ACTION_COPY) mask |= 1;
    if (actions & GDK_ACTION_LINK) mask |= 2;
    if (actions & GDK_ACTION_MOVE) mask |= 4 | 16;
    return mask;
}

// Picks a single action where several bits may be set, preferring copy, then link, then move: 17,
// copy and move together, gives copy.
unsigned DragActionOfOperation(QOUInteger operation) {
    if (operation & 1) return GDK_ACTION_COPY;
    if (operation & 2) return GDK_ACTION_LINK;
    if (operation & (4 | 16)) return GDK_ACTION_MOVE;
    return 0;
}

// Gives the GDK state bit a modifier key controls. 0 covers ordinary keys, but also level shifts
// and Num Lock, which IsModifierKeyval therefore lists by name.
unsigned ModifierBitOfKey(unsigned keyval) {
    switch (keyval) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
        return GDK_SHIFT_MASK;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
        return GDK_CONTROL_MASK;
    case GDK_KEY_Caps_Lock:
        return GDK_LOCK_MASK;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
        return GDK_ALT_MASK;
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
        return GDK_META_MASK;
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
        return GDK_SUPER_MASK;
    case GDK_KEY_Hyper_L:
    case GDK_KEY_Hyper_R:
        return GDK_HYPER_MASK;
    default:
        return 0;
    }
}

namespace {

// Keys that only change the modifier state (level shifts included): their presses and releases
// are flags-changed events.
bool IsModifierKeyval(unsigned keyval) {
    return ModifierBitOfKey(keyval) != 0 || keyval == GDK_KEY_ISO_Level3_Shift ||
           keyval == GDK_KEY_ISO_Level5_Shift || keyval == GDK_KEY_Mode_switch || keyval == GDK_KEY_Num_Lock;
}

bool IsKeypadKeyval(unsigned keyval) {
    // The range takes in the keypad's arrows, Enter and operators as well as its digits. The
    // equals key has a keyval beyond KP_9 and needs its own test.
    return keyval >= GDK_KEY_KP_Space && keyval <= GDK_KEY_KP_9 ? true : keyval == GDK_KEY_KP_Equal;
}

bool IsASCII(const std::u16string& s) {
    // A key that gives no character counts as not ASCII, so TranslateKey looks at the first layout
    // for it too.
    if (s.empty()) return false;
    for (char16_t c : s)
        if (c > 0x7F) return false;
    return true;
}

} // namespace

// -- Keys.

std::u16string CharactersForKeyval(unsigned keyval) {
    // Stays 0 for a key without a fixed character, which then goes through GDK's Unicode mapping
    // below.
    char16_t c = 0;
    switch (keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        c = QOUpArrowFunctionKey;
        break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        c = QODownArrowFunctionKey;
        break;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        c = QOLeftArrowFunctionKey;
        break;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        c = QORightArrowFunctionKey;
        break;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert:
        c = QOInsertFunctionKey;
        break;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
        c = QODeleteFunctionKey;
        break;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
        c = QOHomeFunctionKey;
        break;
    case GDK_KEY_Begin:
    case GDK_KEY_KP_Begin:
        c = QOBeginFunctionKey;
        break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
        c = QOEndFunctionKey;
        break;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
        c = QOPageUpFunctionKey;
        break;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
        c = QOPageDownFunctionKey;
        break;
    case GDK_KEY_Return:
        c = QOCarriageReturnCharacter;
        break;
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        c = QOEnterCharacter;
        break;
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
        c = QOTabCharacter;
        break;
    case GDK_KEY_ISO_Left_Tab:
        c = QOBackTabCharacter;
        break;
    case GDK_KEY_BackSpace:
        // Backspace gives the delete character, while the forward Delete key above gives a
        // function key character, so bindings can tell the two apart.
        c = QODeleteCharacter;
        break;
    case GDK_KEY_Escape:
        c = QOEscapeCharacter;
        break;
    default:
        // The keyvals from F1 to F20 are consecutive, so F5 gives QOF1FunctionKey + 4.
        if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F20)
            c = char16_t(QOF1FunctionKey + (keyval - GDK_KEY_F1));
        break;
    }
    if (c) return std::u16string(1, c);
    // Dead keys and modifiers have no text of their own. They are stopped before the mapping, so
    // it cannot supply any.
    if (IsDeadKeyval(keyval) || IsModifierKeyval(keyval)) return {};
    const uint32_t cp = gdk_keyval_to_unicode(keyval);
    // No character, a control character GDK maps for a key we did not name, or not a scalar value.
    if (cp == 0 || cp < 0x20 || cp == 0x7F || cp > 0x10FFFF || U_IS_SURROGATE(cp)) return {};
    char16_t units[2];
    int32_t length = 0;
    // Writes one unit, or a surrogate pair above U+FFFF: U+1F600 becomes D83D DE00 with a length
    // of 2. The macro does no checking, and relies on the test above having refused surrogates and
    // values out of range.
    U16_APPEND_UNSAFE(units, length, cp);
    return std::u16string(units, size_t(length));
}

// Relies on the dead keyvals forming one block between these two, both included.
bool IsDeadKeyval(unsigned keyval) {
    return keyval >= GDK_KEY_dead_grave && keyval <= GDK_KEY_dead_longsolidusoverlay;
}

unsigned short KeyCodeForHardwareKeycode(unsigned hardwareKeycode) {
    // By evdev code: the key's position on the keyboard.
    static const unsigned short kCodes[] = {
        0xFFFF, 53,  18,  19,  20,
        21,     23,  22,  26,  28, // 0-9: none, Esc, 1-8
        25,     29,  27,  24,  51,
        48,     12,  13,  14,  15, // 10-19: 9, 0, -, =, BackSpace, Tab, Q W E R
        17,     16,  32,  34,  31,
        35,     33,  30,  36,  59, // 20-29: T Y U I O P [ ] Return LCtrl
        0,      1,   2,   3,   5,
        4,      38,  40,  37,  41, // 30-39: A S D F G H J K L ;
        39,     50,  56,  42,  6,
        7,      8,   9,   11,  45, // 40-49: ' ` LShift \ Z X C V B N
        46,     43,  47,  44,  60,
        67,     58,  49,  57,  122, // 50-59: M , . / RShift KP* LAlt Space Caps F1
        120,    99,  118, 96,  97,
        98,     100, 101, 109, 71, // 60-69: F2-F10, NumLock (keypad clear)
        107,    89,  91,  92,  78,
        86,     87,  88,  69,  83, // 70-79: ScrollLock KP7 KP8 KP9 KP- KP4-6 KP+ KP1
        84,     85,  82,  65,  0xFFFF,
        0xFFFF, 10,  103, 111, 0xFFFF, // 80-89: KP2 KP3 KP0 KP. - - 102nd F11 F12 -
    };
    // Hardware keycodes are evdev codes plus 8. Smaller values would wrap round in the unsigned
    // subtraction. The answer for no key is 0xFFFF because 0 is a real key code, that of A.
    if (hardwareKeycode < 8) return 0xFFFF;
    const unsigned evdev = hardwareKeycode - 8;
    // The table covers evdev 0 to 89 without holes, using 0xFFFF for codes with no key. Keycode
    // 38, for instance, is evdev 30 and gives 0. Higher codes are sparse and go through the
    // switch.
    if (evdev < sizeof(kCodes) / sizeof(kCodes[0])) return kCodes[evdev];
    switch (evdev) {
    case 96:
        return 76; // keypad Enter
    case 97:
        return 62; // right Ctrl
    case 98:
        return 75; // keypad /
    case 100:
        return 61; // right Alt
    case 102:
        return 115; // Home
    case 103:
        return 126; // Up
    case 104:
        return 116; // Page Up
    case 105:
        return 123; // Left
    case 106:
        return 124; // Right
    case 107:
        return 119; // End
    case 108:
        return 125; // Down
    case 109:
        return 121; // Page Down
    case 110:
        return 114; // Insert
    case 111:
        return 117; // Delete
    case 117:
        return 81; // keypad =
    case 125:
        return 55; // left Super
    case 126:
        return 54; // right Super
    case 127:
        return 110; // Menu
    case 183:
        return 105; // F13
    case 184:
        return 107; // F14
    case 185:
        return 113; // F15
    case 186:
        return 106; // F16
    case 187:
        return 64; // F17
    case 188:
        return 79; // F18
    case 189:
        return 80; // F19
    case 190:
        return 90; // F20
    default:
        return 0xFFFF;
    }
}

// Works out all that a key event needs without creating one. Modifier keys take the first branch
// and leave with flags only, while the other keys get their characters in several variants for
// text and for key equivalents.
KeyOutput TranslateKey(const KeyInput& in) {
    KeyOutput out;
    out.keyCode = KeyCodeForHardwareKeycode(in.hardwareKeycode);
    if (IsModifierKeyval(in.keyval)) {
        // GDK reports the state before the key; the event carries the state after it.
        unsigned state = in.state;
        // This is 0 for level shifts and Num Lock. Their state then stays as it was, but a
        // flags-changed event still goes out.
        const unsigned bit = ModifierBitOfKey(in.keyval);
        if (bit == GDK_LOCK_MASK) {
            // Caps Lock toggles on the press. Its release leaves the state alone, unlike the held
            // modifiers below.
            if (in.press) state ^= bit;
        } else if (in.press) {
            state |= bit;
        } else {
            state &= ~bit;
        }
        out.type = QOEventTypeFlagsChanged;
        out.flags = ModifierFlags(state);
        return out;
    }
    out.type = in.press ? QOEventTypeKeyDown : QOEventTypeKeyUp;
    out.flags = ModifierFlags(in.state, in.consumed);
    // Whether the key was already down is the caller's to track. A release is not a repeat
    // whatever it says.
    out.isARepeat = in.press && in.alreadyDown;
    out.isDeadKey = IsDeadKeyval(in.keyval);
    out.characters = CharactersForKeyval(in.keyval);
    // A variant the caller could not look up arrives as 0 and falls back to the keyval actually
    // typed.
    out.charactersIgnoringModifiers =
        CharactersForKeyval(in.keyvalShiftOnly ? in.keyvalShiftOnly : in.keyval);
    out.unshifted = CharactersForKeyval(in.keyvalUnshifted ? in.keyvalUnshifted : in.keyval);
    // These bounds lie in Unicode's private use area, so ordinary text does not set the Function
    // flag.
    if (!out.characters.empty() && out.characters[0] >= 0xF700 && out.characters[0] <= 0xF8FF)
        out.flags |= QOEventModifierFlagFunction;
    if (IsKeypadKeyval(in.keyval)) out.flags |= QOEventModifierFlagNumericPad;
    // A layout without Latin characters on this key: its character in the first layout stands in
    // for key equivalents.
    if (!IsASCII(out.charactersIgnoringModifiers) && in.keyvalFirstLayout) {
        // On a Cyrillic layout the key that types "с" may be Latin "c" in the first layout, and a
        // shortcut on "c" can then still match. If the first layout has no ASCII character either,
        // both fields stay empty and MakeKeyEvent passes null for them.
        std::u16string first = CharactersForKeyval(in.keyvalFirstLayout);
        if (IsASCII(first)) {
            out.firstLayout = first;
            out.firstLayoutUnshifted = CharactersForKeyval(
                in.keyvalFirstLayoutPlain ? in.keyvalFirstLayoutPlain : in.keyvalFirstLayout);
        }
    }
    return out;
}

namespace {
QOString* StringOf(const std::u16string& s) {
    return QOString::stringWithCharacters(s.data(), s.size());
}
} // namespace

// Builds the event from TranslateKey's output. Flags-changed events get empty strings and no key
// equivalent characters, since they type nothing.
QOEvent* MakeKeyEvent(const KeyOutput& key, QOPoint location, double timestamp, long windowNumber) {
    QOEvent* e = QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            key.type, location, key.flags, timestamp, windowNumber, nullptr,
            key.type == QOEventTypeFlagsChanged ? QOSTR("") : StringOf(key.characters),
            key.type == QOEventTypeFlagsChanged ? QOSTR("") : StringOf(key.charactersIgnoringModifiers),
            key.isARepeat, key.keyCode);
    e->_setDeadKey(key.isDeadKey);
    if (key.type != QOEventTypeFlagsChanged)
        e->_setKeyEquivalentCharacters(
            StringOf(key.unshifted), key.firstLayout.empty() ? nullptr : StringOf(key.firstLayout),
            key.firstLayoutUnshifted.empty() ? nullptr : StringOf(key.firstLayoutUnshifted));
    return e;
}

// -- Mouse buttons and clicks.

long ButtonNumber(unsigned gdkButton) {
    // GDK numbers the middle button 2 and the right one 3, while the toolkit has right as 1 and
    // middle as 2, so the two swap.
    switch (gdkButton) {
    case 1:
        return 0;
    case 3:
        return 1;
    case 2:
        return 2;
    case 8:
        return 3;
    case 9:
        return 4;
    default:
        // Carries on from 9, which gives 4: button 10 gives 5. The numbers left over, 0 and 4 to
        // 7, are treated as the middle button.
        return gdkButton >= 10 ? long(gdkButton) - 5 : 2;
    }
}

QOEventType ButtonDownType(long n) {
    return n == 0 ? QOEventTypeLeftMouseDown : n == 1 ? QOEventTypeRightMouseDown : QOEventTypeOtherMouseDown;
}
QOEventType ButtonUpType(long n) {
    return n == 0 ? QOEventTypeLeftMouseUp : n == 1 ? QOEventTypeRightMouseUp : QOEventTypeOtherMouseUp;
}
QOEventType ButtonDraggedType(long n) {
    return n == 0   ? QOEventTypeLeftMouseDragged
           : n == 1 ? QOEventTypeRightMouseDragged
                    : QOEventTypeOtherMouseDragged;
}

namespace {
// Compares each axis by itself, so the tolerance is a square around the point and its edge counts
// as inside.
bool Within(QOPoint a, QOPoint b, double distance) {
    return std::fabs(a.x - b.x) <= distance && std::fabs(a.y - b.y) <= distance;
}
} // namespace

// Answers the position of this press in a run of clicks: 1, 2, 3 and so on without an upper limit.
// The subtraction holds across the wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
long ClickCounter::press(long button, uint32_t timeMs, QOPoint where, uint32_t doubleClickTimeMs,
                         double distance) {
    // Times wrap around (32-bit milliseconds): the difference is taken unsigned.
    const bool again = fCount > 0 && button == fButton && uint32_t(timeMs - fTime) <= doubleClickTimeMs &&
                       Within(where, fWhere, distance);
    fCount = again ? fCount + 1 : 1;
    fButton = button;
    fTime = timeMs;
    // Time and place are those of the latest press, so each click in a run is measured against the
    // one before it and not against the first.
    fWhere = where;
    return fCount;
}

void ClickCounter::moved(QOPoint where, double distance) {
    // Leaving the tolerance ends the run for good. Coming back before the next press does not
    // revive it, and that press counts as 1.
    if (fCount > 0 && !Within(where, fWhere, distance)) fCount = 0;
}

// -- Positions.

QOPoint WindowPoint(double surfaceX, double surfaceY, double transformX, double transformY, double areaX,
                    double areaY, double frameHeight) {
    const double x = surfaceX - transformX - areaX;
    const double y = surfaceY - transformY - areaY;
    // With a surface y of 50, a transform of 10 and an area offset of 12, y is 28 from the top. In
    // a frame 600 high that is 572 from the bottom.
    return QOMakePoint(x, frameHeight - y);
}

QORect PopupFrameInParent(double left, double top, QOSize size, double parentHeight) {
    // The origin moves to the lower left corner, hence the popup's own height: a top of 30 and a
    // height of 100 in a parent of 600 give 470.
    return {{left, parentHeight - top - size.height}, size};
}

// -- Scrolling.

ScrollOutput ScrollPhaser::translate(const ScrollInput& in) {
    ScrollOutput out;
    // Directions 0 to 3 are GDK's up, down, left and right, the first two being vertical. Any
    // other value means the deltas are to be used.
    if (in.direction >= 0 && in.direction <= 3) {
        // A discrete click (X11 may report a wheel so): one line. GDK's up moves the document
        // down, towards its beginning: a positive delta.
        const double sign = (in.direction == 0 || in.direction == 2) ? 1 : -1;
        (in.direction <= 1 ? out.deltaY : out.deltaX) = sign;
        out.scrollingDeltaX = out.deltaX;
        out.scrollingDeltaY = out.deltaY;
        // A wheel click interrupts a gesture, so the next precise scroll starts with the began
        // phase again.
        fInSequence = false;
        return out;
    }
    // The sign is turned to match the toolkit, where scrolling towards the beginning is positive.
    // A delta that is infinite or not a number counts as no movement.
    const double dx = std::isfinite(in.dx) ? -in.dx : 0;
    const double dy = std::isfinite(in.dy) ? -in.dy : 0;
    if (in.unit == ScrollUnit::Wheel) {
        // Wheels (and touchpads on X11, in fractional wheel units): lines, no phase.
        out.deltaX = out.scrollingDeltaX = dx;
        out.deltaY = out.scrollingDeltaY = dy;
        // Marks a wheel report without movement, so that a caller can tell it from a real one.
        out.empty = dx == 0 && dy == 0;
        fInSequence = false;
        return out;
    }
    out.precise = true;
    out.scrollingDeltaX = dx;
    out.scrollingDeltaY = dy;
    // Precise deltas are in points, and the plain ones hold the same distance converted to lines.
    out.deltaX = dx / kPointsPerLine;
    out.deltaY = dy / kPointsPerLine;
    // The stop closes the sequence whether or not one was running, and keeps any movement reported
    // with it.
    if (in.isStop) {
        out.phase = QOEventPhaseEnded;
        fInSequence = false;
    } else {
        // The first precise report after a stop, a wheel event or the start is the beginning, and
        // those after it are changes.
        out.phase = fInSequence ? QOEventPhaseChanged : QOEventPhaseBegan;
        fInSequence = true;
    }
    return out;
}

QOEvent* MakeScrollEvent(const ScrollOutput& scroll, QOPoint location, QOEventModifierFlags flags,
                         double timestamp, long windowNumber) {
    QOEvent* e = QOEvent::scrollWheelEventWithLocation_modifierFlags_timestamp_windowNumber_deltaX_deltaY(
        location, flags, timestamp, windowNumber, scroll.deltaX, scroll.deltaY);
    e->_setScrollingDeltas(scroll.scrollingDeltaX, scroll.scrollingDeltaY, scroll.precise);
    e->_setPhase(scroll.phase);
    return e;
}

// -- Monitors.

QORect FlipToScreen(QORect r, QORect primary) {
    // Both axes are measured from the primary monitor, which itself lands at 0, 0. Beside a
    // primary of 1920 by 1080, a monitor of 1280 by 720 at 1920, 0 gets y = 1080 - 720 = 360, as
    // their top edges are level.
    return QOMakeRect(r.origin.x - primary.origin.x, QORectGetMaxY(primary) - QORectGetMaxY(r), r.size.width,
                      r.size.height);
}

QOArray* ScreensFromMonitors(const Monitor* monitors, size_t count) {
    QOMutableArray* screens = QOMutableArray::mutableArray();
    if (!monitors || count == 0) return screens;
    // The first monitor in the list is taken as the primary one, and the others are placed
    // relative to it.
    const QORect primary = monitors[0].geometry;
    for (size_t i = 0; i < count; i++) {
        const Monitor& m = monitors[i];
        // Written as a negated test so that a size that is not a number is skipped as well.
        if (!(m.geometry.size.width > 0 && m.geometry.size.height > 0)) continue;
        QORect work = QOIntersectionRect(m.workArea, m.geometry);
        // A work area that is missing or lies off the monitor would leave no room for windows, so
        // the whole monitor is used.
        if (QORectIsEmpty(work)) work = m.geometry;
        const double scale = m.scale >= 1 && m.scale <= 16 ? m.scale : 1;
        QOScreen* screen =
            (new QOScreen)
                ->initWithFrame_visibleFrame_backingScaleFactor_displayID(
                    FlipToScreen(m.geometry, primary), FlipToScreen(work, primary), scale, m.displayID);
        screens->addObject(screen);
        // Gives up the reference from the creation, leaving the screen to the array.
        screen->release();
    }
    return screens;
}

// -- Title bar buttons.

DecorationLayout ParseDecorationLayout(const char* text) {
    DecorationLayout layout;
    if (!text) return layout;
    // Names go to the left side until a colon moves this pointer to the right one.
    // "menu:minimize,close" gives an empty left side and "mc" on the right.
    std::string* side = &layout.left;
    std::string name;
    // Ends the current name and adds its letter to the current side. A name not known here, such
    // as "menu" or "icon", adds nothing.
    auto flush = [&] {
        if (name == "minimize")
            *side += 'm';
        else if (name == "maximize")
            *side += 'x';
        else if (name == "close")
            *side += 'c';
        name.clear();
    };
    for (const char* p = text; *p; ++p) {
        if (*p == ':') {
            flush();
            // Only the first colon divides the sides; anything after a second one is right too.
            side = &layout.right;
        } else if (*p == ',') {
            flush();
        } else if (*p != ' ') {
            // The cap bounds the memory a malformed setting can take. It cannot produce a false
            // match, because the known names have 8 letters at most.
            if (name.size() < 16) name += *p;
        }
    }
    // The last name has no separator after it to end it.
    flush();
    // A button listed twice is drawn once, where it is first listed.
    auto dedupe = [](std::string& s, std::string& seen) {
        std::string kept;
        for (char c : s)
            if (seen.find(c) == std::string::npos) {
                kept += c;
                seen += c;
            }
        s = kept;
    };
    // Shared by both calls, so a button on the left is not repeated on the right:
    // "close:close,minimize" becomes "c" and "m".
    std::string seen;
    dedupe(layout.left, seen);
    dedupe(layout.right, seen);
    return layout;
}

// Answers the debug flags to start GDK with, or nothing when they need no change: the renderer
// asked for is not cairo, or the flag is already there.
std::optional<std::string> StartDebugFlags(const char* renderer, const char* gdkDebug) {
    if (!renderer || g_ascii_strcasecmp(renderer, "cairo") != 0) return std::nullopt;
    const std::string flags = gdkDebug ? gdkDebug : "";
    // GDK's list separators.
    size_t start = 0;
    while (start <= flags.size()) {
        const size_t end = std::min(flags.find_first_of(",:; ", start), flags.size());
        // Compares a whole list entry, so a longer word that merely contains the flag does not
        // count. A final entry without a separator ends at the string's size, and `start` then
        // passes it and ends the loop.
        if (flags.compare(start, end - start, "gl-disable") == 0) return std::nullopt;
        start = end + 1;
    }
    // Flags already set are kept: "events" becomes "events,gl-disable".
    return flags.empty() ? std::string("gl-disable") : flags + ",gl-disable";
}

} // namespace QOGtk
