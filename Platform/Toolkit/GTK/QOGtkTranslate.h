// The translation of the window system's input into the toolkit's terms: keys, modifiers, mouse
// buttons and click counts, positions and scrolling. Pure functions (and two small counters) of
// the event's values and of the keymap's answers, which the backend reads and passes in, so that
// tables test them without a display.
//
// Key values, modifier masks, scroll directions and units are GDK's (gdk/gdk.h); the results are
// the toolkit's (QOEvent.h).
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOEvent.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class QOArray;

namespace QOGtk {

// -- Modifiers. Ctrl is Command, Alt (and Meta) is Option, Super is Control, Shift and Caps Lock
// are themselves. `consumed` are the modifiers the layout used to pick the character (a level
// shift such as AltGr, or Alt where a layout uses it so): they are not reported as Option.
QOEventModifierFlags ModifierFlags(unsigned gdkState, unsigned consumed = 0);

// The GDK modifier bit a modifier key sets (0 when the key value is not a modifier key's).
unsigned ModifierBitOfKey(unsigned keyval);

// -- Drags.
// GDK's drag actions (GDK_ACTION_COPY 1, _MOVE 2, _LINK 4) and the toolkit's drag operations:
// a mask's copy is copy, its link link, its move or generic move; the actions another program
// offers are the mask of copy, link, and move with generic.
unsigned DragActionsOfOperationMask(QOUInteger mask);
QOUInteger OperationMaskOfDragActions(unsigned actions);
// The one action a drop is finished with for the operation the model told (0: none): copy, link,
// and move for move or generic, in that order where several bits are set.
unsigned DragActionOfOperation(QOUInteger operation);

// -- Keys.
struct KeyInput {
    bool press = true;
    unsigned keyval = 0;          // the key value the event carries (after the layout and modifiers)
    unsigned hardwareKeycode = 0; // the X or Wayland key code (evdev code + 8)
    unsigned state = 0;           // the modifier state before the event (as GDK reports it)
    unsigned consumed = 0;        // the modifiers the layout consumed for `keyval`
    // The keymap's answers for the same key (gdk_display_translate_key), 0 when it had none:
    unsigned keyvalShiftOnly = 0;        // under the state's Shift and Caps Lock only
    unsigned keyvalUnshifted = 0;        // without any modifier
    unsigned keyvalFirstLayout = 0;      // in the first layout group, Shift and Caps Lock only
    unsigned keyvalFirstLayoutPlain = 0; // in the first layout group, without any modifier
    bool alreadyDown = false;            // the key is down already (a press is then a repeat)
};

struct KeyOutput {
    QOEventType type = QOEventTypeKeyDown; // key down, key up, or flags changed for modifier keys
    std::u16string characters;
    std::u16string charactersIgnoringModifiers;
    std::u16string unshifted;            // the key without any modifier, for key equivalents
    std::u16string firstLayout;          // the key in the first layout, when the active one is not Latin
    std::u16string firstLayoutUnshifted; // the same without modifiers
    QOEventModifierFlags flags = 0;      // for flags changed: the state after the key
    unsigned short keyCode = 0;
    bool isARepeat = false;
    bool isDeadKey = false;
};

KeyOutput TranslateKey(const KeyInput& in);
// The toolkit's event for a translated key (autoreleased).
QOEvent* MakeKeyEvent(const KeyOutput& key, QOPoint location, double timestamp, long windowNumber);

// The character a key value gives in events: the function-key characters of QOEvent.h for
// arrows, function keys and the navigation block, Return 0x0D, keypad Enter 0x03, Tab 0x09,
// Shift+Tab 0x19, BackSpace 0x7F, Escape 0x1B, else the key value's Unicode character. Empty
// for key values without one (modifier keys, dead keys).
std::u16string CharactersForKeyval(unsigned keyval);
// Whether the key value is a dead key (an accent waiting for its letter).
bool IsDeadKeyval(unsigned keyval);
// The toolkit's key code for a key's position (evdev code = hardware key code − 8): the
// letter, digit and keypad blocks by position, Return 36, Escape 53, the arrows 123–126, ...;
// 0xFFFF for a position without one.
unsigned short KeyCodeForHardwareKeycode(unsigned hardwareKeycode);

// -- Mouse buttons: GDK's 1, 3, 2, 8, 9 are the toolkit's 0 (left), 1 (right), 2, 3, 4.
long ButtonNumber(unsigned gdkButton);
QOEventType ButtonDownType(long buttonNumber);
QOEventType ButtonUpType(long buttonNumber);
QOEventType ButtonDraggedType(long buttonNumber);

// Click counts: a press of the same button within the double-click time and distance of the
// previous one counts one more; another button, a later press or a longer move starts again at 1.
class ClickCounter {
public:
    // Times in milliseconds, positions and distance in points.
    long press(long button, uint32_t timeMs, QOPoint where, uint32_t doubleClickTimeMs, double distance);
    // A move of the pointer: beyond the distance from the last press, the count starts again.
    void moved(QOPoint where, double distance);
    void reset() { fCount = 0; }
    // The count of the last press of the button (what its release reports), at least 1.
    long releaseCount(long button) const { return button == fButton && fCount > 1 ? fCount : 1; }

private:
    long fButton = -1;
    long fCount = 0;
    uint32_t fTime = 0;
    QOPoint fWhere{};
};

// -- Positions. A point of the surface (top-left origin) through the surface transform and the
// drawing area's origin in its native widget into the window's base coordinates (bottom-left
// origin) for a frame of `frameHeight` points.
QOPoint WindowPoint(double surfaceX, double surfaceY, double transformX, double transformY, double areaX,
                    double areaY, double frameHeight);
// A popup's frame in its parent's base coordinates from where the window system put it: its
// drawing area's top-left corner `left`, `top` points from the parent's (top-left origin).
QORect PopupFrameInParent(double left, double top, QOSize size, double parentHeight);

// -- Scrolling.
enum class ScrollUnit { Wheel, Surface };
struct ScrollInput {
    ScrollUnit unit = ScrollUnit::Wheel;
    int direction = 4; // GDK_SCROLL_UP 0, DOWN 1, LEFT 2, RIGHT 3, SMOOTH 4
    double dx = 0, dy = 0;
    bool isStop = false;
};
struct ScrollOutput {
    double deltaX = 0, deltaY = 0;                   // lines
    double scrollingDeltaX = 0, scrollingDeltaY = 0; // lines (wheel) or points (touchpad)
    bool precise = false;
    QOEventPhase phase = QOEventPhaseNone;
    bool empty = false; // nothing to send (a smooth wheel event with no delta)
};

// The phase of touchpad sequences: began at a sequence's first event, changed, ended at the stop.
class ScrollPhaser {
public:
    ScrollOutput translate(const ScrollInput& in);

private:
    bool fInSequence = false;
};

// The points one line of a touchpad's scrolling counts for, in the line deltas.
inline constexpr double kPointsPerLine = 10;
// The toolkit's event for translated scrolling (autoreleased).
QOEvent* MakeScrollEvent(const ScrollOutput& scroll, QOPoint location, QOEventModifierFlags flags,
                         double timestamp, long windowNumber);

// -- Monitors. GDK's geometry (points, top-left origin, y down, one layout for all monitors) to
// screens in the toolkit's coordinates: bottom-left origin at the first monitor (the primary).
struct Monitor {
    QORect geometry{}; // GDK's: origin top-left
    QORect workArea{}; // likewise (the geometry where the window system reports none)
    double scale = 1;
    uint32_t displayID = 0;
};
// An autoreleased array of QOScreen, the first monitor first.
QOArray* ScreensFromMonitors(const Monitor* monitors, size_t count);
// One rectangle of GDK's layout in screen coordinates for a primary monitor `primary`.
QORect FlipToScreen(QORect gdkRect, QORect primary);

// -- The title bar buttons of "gtk-decoration-layout": the buttons left and right of the title,
// in order ('m' minimise, 'x' maximise, 'c' close); names it does not know are left out.
struct DecorationLayout {
    std::string left, right;
};
DecorationLayout ParseDecorationLayout(const char* text);

// -- OpenGL at start-up. GDK readies OpenGL when it opens an X11 display (it loads the GL driver:
// tens of milliseconds, more under a software rasteriser), though the cairo renderer never draws
// with it. The GDK_DEBUG value to open the display with when `renderer` (GSK_RENDERER) asks for
// the cairo renderer: `gdkDebug` (GDK_DEBUG) with "gl-disable" added; nothing when GL stays as GDK
// has it (another renderer or none asked for, or GL already off).
std::optional<std::string> StartDebugFlags(const char* renderer, const char* gdkDebug);

} // namespace QOGtk
