// The translation of the window system's input, without a display: keys on several layouts,
// modifiers, key codes and flags, key equivalents through real menus, mouse buttons and click
// counts, the y flip, scrolling, the title bar layout setting.
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/GTK/QOGtkTranslate.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace QOGtk;

namespace {

// The cases expect Ctrl to arrive as kCmd, Super as kCtl, and Alt or Meta as kOpt. In a row,
// GDK_CONTROL_MASK therefore pairs with kCmd and not with kCtl.
constexpr QOEventModifierFlags kCmd = QOEventModifierFlagCommand, kShift = QOEventModifierFlagShift,
                               kOpt = QOEventModifierFlagOption, kCtl = QOEventModifierFlagControl,
                               kCaps = QOEventModifierFlagCapsLock, kFn = QOEventModifierFlagFunction,
                               kPad = QOEventModifierFlagNumericPad;

// Hardware key codes (evdev + 8) of the keys the cases press.
enum : unsigned {
    // These are the codes that go in. The key codes the cases expect back use a different
    // numbering: the A key is evdev 30, so 38 here, and comes out as key code 0; Escape is 9 here
    // and comes out as 53.
    kHwEsc = 9,
    kHwBackspace = 22,
    kHwTab = 23,
    kHwQ = 24,
    kHwReturn = 36,
    kHwA = 38,
    kHwC = 54,
    kHwPeriod = 60,
    kHwLeftShift = 50,
    kHwCaps = 66,
    kHwKP1 = 87,
    kHwKPEnter = 104,
    kHwUp = 111,
    kHwDown = 116,
    kHwLeft = 113,
    kHwRight = 114,
    kHwDelete = 119,
    kHwHome = 110,
    kHwF1 = 67,
    kHwR = 27,
    kHwEqual = 21,
    kHwMinus = 20,
    kHwL = 46,
    kHwKPPlus = 86,
    kHwKPMinus = 82,
};

// Turns UTF-16 output into UTF-8, so a case can state its characters as a plain string literal and
// a failure prints them readably. The length is passed along, so an empty result stays an empty
// string, which the dead key case relies on.
std::string U8(const std::u16string& s) {
    return QOString::stringWithCharacters(s.data(), s.size())->utf8();
}

// A key press as the keymap answers it. `shiftOnly` and `unshifted` default to the key value.
KeyInput Press(unsigned keyval, unsigned hw, unsigned state = 0, unsigned shiftOnly = 0,
               unsigned unshifted = 0) {
    // Zero for `shiftOnly` or `unshifted` means "same as the key value", so a case cannot ask for
    // a real zero there. The remaining fields keep KeyInput's defaults, and the tests that expect
    // a key down rely on that default being a press with no earlier press outstanding. Tests that
    // need a release, a repeat, consumed modifiers or a first layout set those fields afterwards.
    KeyInput in;
    in.keyval = keyval;
    in.hardwareKeycode = hw;
    in.state = state;
    in.keyvalShiftOnly = shiftOnly ? shiftOnly : keyval;
    in.keyvalUnshifted = unshifted ? unshifted : keyval;
    return in;
}

} // namespace

// Each row is translated on its own, with no state carried over, so rows can be added or moved
// freely. Characters are expected to follow the key value, while the key code follows the hardware
// key: AltGr+Q gives "@" but keeps Q's code 12.
TEST(GtkTranslate, KeysGiveCharactersKeyCodesAndFlags) {
    // AltGr shows up only in the key value, with no bit in the state, so no flag is expected. Both
    // of the values without AltGr are q, which is where the "q" for the characters ignoring
    // modifiers comes from.
    KeyInput german_altgr_q = Press(GDK_KEY_at, kHwQ, 0, GDK_KEY_q, GDK_KEY_q);
    // A layout that makes Alt its level shift reports Alt consumed: still no Option.
    KeyInput consumed_alt = Press(GDK_KEY_at, kHwQ, GDK_ALT_MASK, GDK_KEY_q, GDK_KEY_q);
    // The Alt bit stays in the state, and this field alone says the layout already used it to pick
    // the character. Without it the row would look like the "Alt" row, which expects kOpt.
    consumed_alt.consumed = GDK_ALT_MASK;
    struct Case {
        const char* name;
        KeyInput in;
        const char* chars;
        // Shift still counts here, unlike the other modifiers: Shift+A expects "A" and not "a",
        // while AltGr+Q expects "q". The value therefore has to come from `keyvalShiftOnly`, not
        // from `keyvalUnshifted`.
        const char* ignoring;
        unsigned short code;
        QOEventModifierFlags flags;
    } cases[] = {
        {"plain", Press(GDK_KEY_a, kHwA), "a", "a", 0, 0},
        {"Shift", Press(GDK_KEY_A, kHwA, GDK_SHIFT_MASK, GDK_KEY_A, GDK_KEY_a), "A", "A", 0, kShift},
        {"Caps Lock", Press(GDK_KEY_A, kHwA, GDK_LOCK_MASK, GDK_KEY_A, GDK_KEY_a), "A", "A", 0, kCaps},
        {"Ctrl", Press(GDK_KEY_a, kHwA, GDK_CONTROL_MASK), "a", "a", 0, kCmd},
        {"Ctrl+Shift", Press(GDK_KEY_A, kHwA, GDK_CONTROL_MASK | GDK_SHIFT_MASK, GDK_KEY_A, GDK_KEY_a), "A",
         "A", 0, kCmd | kShift},
        // Alt's character (here one the layout gives no other) and the Option flag.
        {"Alt", Press(GDK_KEY_a, kHwA, GDK_ALT_MASK), "a", "a", 0, kOpt},
        {"Meta counts as Option", Press(GDK_KEY_a, kHwA, GDK_META_MASK | GDK_ALT_MASK), "a", "a", 0, kOpt},
        {"Super", Press(GDK_KEY_a, kHwA, GDK_SUPER_MASK), "a", "a", 0, kCtl},
        {"AltGr+Q on German", german_altgr_q, "@", "q", 12, 0},
        {"consumed Alt", consumed_alt, "@", "q", 12, 0},
        {"dead acute", Press(GDK_KEY_dead_acute, 21), "", "", 24, 0},
        {"keypad 1", Press(GDK_KEY_KP_1, kHwKP1), "1", "1", 83, kPad},
        {"keypad Enter", Press(GDK_KEY_KP_Enter, kHwKPEnter), "\x03", "\x03", 76, kPad},
        {"Return", Press(GDK_KEY_Return, kHwReturn), "\r", "\r", 36, 0},
        {"Tab", Press(GDK_KEY_Tab, kHwTab), "\t", "\t", 48, 0},
        {"Shift+Tab", Press(GDK_KEY_ISO_Left_Tab, kHwTab, GDK_SHIFT_MASK), "\x19", "\x19", 48, kShift},
        {"BackSpace", Press(GDK_KEY_BackSpace, kHwBackspace), "\x7f", "\x7f", 51, 0},
        {"Delete", Press(GDK_KEY_Delete, kHwDelete), "\uf728", "\uf728", 117, kFn},
        {"Escape", Press(GDK_KEY_Escape, kHwEsc), "\x1b", "\x1b", 53, 0},
        {"Up", Press(GDK_KEY_Up, kHwUp), "\uf700", "\uf700", 126, kFn},
        {"Down", Press(GDK_KEY_Down, kHwDown), "\uf701", "\uf701", 125, kFn},
        {"Left", Press(GDK_KEY_Left, kHwLeft), "\uf702", "\uf702", 123, kFn},
        {"Right", Press(GDK_KEY_Right, kHwRight), "\uf703", "\uf703", 124, kFn},
        {"Home", Press(GDK_KEY_Home, kHwHome), "\uf729", "\uf729", 115, kFn},
        {"F1", Press(GDK_KEY_F1, kHwF1), "\uf704", "\uf704", 122, kFn},
        // The key codes the system's code compares.
        {"R", Press(GDK_KEY_r, kHwR), "r", "r", 15, 0},
        {"=", Press(GDK_KEY_equal, kHwEqual), "=", "=", 24, 0},
        {"-", Press(GDK_KEY_minus, kHwMinus), "-", "-", 27, 0},
        {"L", Press(GDK_KEY_l, kHwL), "l", "l", 37, 0},
        {"keypad +", Press(GDK_KEY_KP_Add, kHwKPPlus), "+", "+", 69, kPad},
        {"keypad -", Press(GDK_KEY_KP_Subtract, kHwKPMinus), "-", "-", 78, kPad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyOutput out = TranslateKey(c.in);
        EXPECT_EQ(out.type, QOEventTypeKeyDown);
        EXPECT_EQ(U8(out.characters), c.chars);
        EXPECT_EQ(U8(out.charactersIgnoringModifiers), c.ignoring);
        EXPECT_EQ(out.keyCode, c.code);
        EXPECT_EQ(out.flags, c.flags);
        EXPECT_FALSE(out.isARepeat);
        // The expected value is taken from the row's name, so renaming that row, or adding a
        // second dead key, means changing this line too.
        EXPECT_EQ(out.isDeadKey, std::string(c.name) == "dead acute");
        // The toolkit's event carries the dead-key flag the text system reads.
        EXPECT_EQ(MakeKeyEvent(out, {0, 0}, 0, 0)->isDeadKey(), out.isDeadKey);
    }
}

// Keypad variants share the character of the main key, so KP_Up and Up both give the up arrow. The
// flag check looks at the function bit alone, which leaves a keypad row free to carry the numeric
// pad flag as well.
TEST(GtkTranslate, EveryFunctionKeyCharacter) {
    struct Case {
        unsigned keyval;
        char16_t character;
    } cases[] = {
        {GDK_KEY_Up, QOUpArrowFunctionKey},
        {GDK_KEY_Down, QODownArrowFunctionKey},
        {GDK_KEY_Left, QOLeftArrowFunctionKey},
        {GDK_KEY_Right, QORightArrowFunctionKey},
        {GDK_KEY_KP_Up, QOUpArrowFunctionKey},
        {GDK_KEY_Insert, QOInsertFunctionKey},
        {GDK_KEY_Delete, QODeleteFunctionKey},
        {GDK_KEY_KP_Delete, QODeleteFunctionKey},
        {GDK_KEY_Home, QOHomeFunctionKey},
        {GDK_KEY_Begin, QOBeginFunctionKey},
        {GDK_KEY_End, QOEndFunctionKey},
        {GDK_KEY_Page_Up, QOPageUpFunctionKey},
        {GDK_KEY_Page_Down, QOPageDownFunctionKey},
        {GDK_KEY_KP_Page_Down, QOPageDownFunctionKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyval);
        EXPECT_EQ(CharactersForKeyval(c.keyval), std::u16string(1, c.character));
        // The hardware code is 0 in each row, so the function flag can only have come from the key
        // value.
        EXPECT_TRUE(TranslateKey(Press(c.keyval, 0)).flags & kFn);
    }
    // Counts F1 to F20 by adding to the first of each range, which works because both GDK's key
    // values and the toolkit's characters are consecutive. F1 is U+F704 in the test above, so F20,
    // at n = 19, is U+F717.
    for (unsigned n = 0; n < 20; n++) {
        SCOPED_TRACE(n + 1);
        EXPECT_EQ(CharactersForKeyval(GDK_KEY_F1 + n), std::u16string(1, char16_t(QOF1FunctionKey + n)));
    }
    // Modifier keys and dead keys have no characters; a character beyond the BMP is a pair.
    EXPECT_EQ(CharactersForKeyval(GDK_KEY_Shift_L), u"");
    EXPECT_EQ(CharactersForKeyval(GDK_KEY_dead_grave), u"");
    // GDK writes a Unicode character without a named key as 0x01000000 plus its code point, here
    // U+1F600. In UTF-16 that takes two units, so a conversion that cast the value to one char16_t
    // would fail here.
    EXPECT_EQ(CharactersForKeyval(0x0101F600), u"\U0001F600");
    EXPECT_EQ(CharactersForKeyval(0xFFFFFF), u""); // GDK's VoidSymbol
}

// GDK reports the state as it was before the event, so the translation has to add the key's own
// modifier on a press and take it away on a release. Releasing Super with Super and Ctrl in the
// state leaves kCmd. Caps Lock toggles instead: both of its rows are presses, and the lock bit
// already in the state decides whether the flag goes on or off.
TEST(GtkTranslate, ModifierKeysAreFlagsChangedWithTheStateAfterThem) {
    struct Case {
        const char* name;
        unsigned keyval;
        bool press;
        unsigned before;
        QOEventModifierFlags after;
    } cases[] = {
        {"Shift down", GDK_KEY_Shift_L, true, 0, kShift},
        {"Shift up", GDK_KEY_Shift_L, false, GDK_SHIFT_MASK, 0},
        {"Ctrl down while Shift", GDK_KEY_Control_R, true, GDK_SHIFT_MASK, kShift | kCmd},
        {"Alt down", GDK_KEY_Alt_L, true, 0, kOpt},
        {"Super up", GDK_KEY_Super_L, false, GDK_SUPER_MASK | GDK_CONTROL_MASK, kCmd},
        {"Caps Lock on", GDK_KEY_Caps_Lock, true, 0, kCaps},
        {"Caps Lock off", GDK_KEY_Caps_Lock, true, GDK_LOCK_MASK, 0},
        {"AltGr changes nothing", GDK_KEY_ISO_Level3_Shift, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Left Shift's hardware code is used for each row, whatever the key, so the modifier has
        // to be recognised by its key value.
        KeyInput in = Press(c.keyval, kHwLeftShift, c.before);
        in.press = c.press;
        KeyOutput out = TranslateKey(in);
        EXPECT_EQ(out.type, QOEventTypeFlagsChanged);
        EXPECT_EQ(out.flags, c.after);
    }
    // The key code, in contrast to the flags, comes from the hardware key, so this check passes
    // Caps Lock's real code.
    EXPECT_EQ(TranslateKey(Press(GDK_KEY_Caps_Lock, kHwCaps)).keyCode, 57);
}

// The translation keeps no record of held keys; the caller reports an earlier press through
// `alreadyDown`. The last step leaves that field set and turns the input into a release, which
// must come out as a key up that is not a repeat.
TEST(GtkTranslate, ASecondPressWithoutAReleaseIsARepeat) {
    KeyInput in = Press(GDK_KEY_a, kHwA);
    EXPECT_FALSE(TranslateKey(in).isARepeat);
    in.alreadyDown = true;
    EXPECT_TRUE(TranslateKey(in).isARepeat);
    in.press = false;
    KeyOutput up = TranslateKey(in);
    EXPECT_EQ(up.type, QOEventTypeKeyUp);
    EXPECT_FALSE(up.isARepeat);
}

namespace {
// A target counting the actions its menu items send.
class TGtkMenuTarget : public QOObject {
    QO_CLASS(TGtkMenuTarget, QOObject)
public:
    // One entry per action sent, in order, so an action that fires twice shows up as two entries
    // and not merely as "it fired".
    std::vector<std::string> fired;
    void hiddenFiles(QOObject*) { fired.push_back("hidden"); }
    void copyItem(QOObject*) { fired.push_back("copy"); }
    void openItem(QOObject*) { fired.push_back("open"); }
};
// Ties the selector names to the methods above. The strings must equal the ones the test gives its
// menu items; "toggleHiddenFiles:" reaches hiddenFiles, whose C++ name differs.
QO_DEFINE_CLASS(TGtkMenuTarget, QOObject)
QO_METHOD(hiddenFiles, "toggleHiddenFiles:")
QO_METHOD(copyItem, "copy:")
QO_METHOD(openItem, "open:")
QO_END_CLASS
} // namespace

// The key equivalents a real key reaches: Command-Shift-. (hidden files), Command-C and Command-O,
// on US, German and Russian layouts, through a menu's key equivalent search.
TEST(GtkTranslate, RealKeysReachMenuKeyEquivalentsOnAnyLayout) {
    toolkittest::ResetApplication();
    auto target = toolkittest::MakeObject<TGtkMenuTarget>();
    auto menu = toolkittest::Adopt((new QOMenu)->initWithTitle(QOSTR("")));
    QOMenuItem* hidden =
        menu->addItemWithTitle_action_keyEquivalent(QOSTR("Hidden"), QOSel("toggleHiddenFiles:"), QOSTR("."));
    // The other two items keep the mask the menu gives them, which the cases expect to match
    // Command alone.
    hidden->setKeyEquivalentModifierMask(kCmd | kShift);
    menu->addItemWithTitle_action_keyEquivalent(QOSTR("Copy"), QOSel("copy:"), QOSTR("c"));
    menu->addItemWithTitle_action_keyEquivalent(QOSTR("Open"), QOSel("open:"), QOSTR("o"));
    // Runs after the last item is added, since an item added later would be left without this
    // target.
    for (QOObject* item : *menu->itemArray())
        static_cast<QOMenuItem*>(item)->setTarget(target);

    // With Shift held the key's own character is ">" on the US layout and ":" on the German one,
    // neither of which is the item's ".". The match has to be found through the unshifted value, a
    // period on both.
    KeyInput usDot =
        Press(GDK_KEY_greater, kHwPeriod, GDK_CONTROL_MASK | GDK_SHIFT_MASK, GDK_KEY_greater, GDK_KEY_period);
    KeyInput deDot =
        Press(GDK_KEY_colon, kHwPeriod, GDK_CONTROL_MASK | GDK_SHIFT_MASK, GDK_KEY_colon, GDK_KEY_period);
    // The key value is a Cyrillic letter that no item uses. The first layout's value, set with and
    // without Shift to the Latin letter, is what lets the translation offer "c" to the menu.
    KeyInput ruC = Press(GDK_KEY_Cyrillic_es, kHwC, GDK_CONTROL_MASK);
    ruC.keyvalFirstLayout = ruC.keyvalFirstLayoutPlain = GDK_KEY_c;
    KeyInput ruO = Press(GDK_KEY_Cyrillic_shcha, 40, GDK_CONTROL_MASK);
    ruO.keyvalFirstLayout = ruO.keyvalFirstLayoutPlain = GDK_KEY_o;
    // The dot without Shift is not hidden files; a Latin layout's own character wins.
    KeyInput usPlainDot = Press(GDK_KEY_period, kHwPeriod, GDK_CONTROL_MASK);
    struct Case {
        const char* name;
        KeyInput in;
        // An empty string means that no item may fire and that the menu must report the event as
        // not taken.
        const char* fires;
    } cases[] = {
        {"US Ctrl+Shift+.", usDot, "hidden"}, {"German Ctrl+Shift+.", deDot, "hidden"},
        {"Russian Ctrl+C", ruC, "copy"},      {"Russian Ctrl+O", ruO, "open"},
        {"US Ctrl+.", usPlainDot, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target is shared by the cases, so what an earlier case fired has to go before the
        // next one is compared.
        target->fired.clear();
        QOEvent* e = MakeKeyEvent(TranslateKey(c.in), QOZeroPoint, 0, 0);
        const bool took = menu->performKeyEquivalent(e);
        EXPECT_EQ(took, *c.fires != 0);
        EXPECT_EQ(target->fired, *c.fires ? std::vector<std::string>{c.fires} : std::vector<std::string>{});
    }
}

TEST(GtkTranslate, MouseButtonsAndClickCounts) {
    // GDK numbers the buttons left 1, middle 2, right 3, while the model has left 0, right 1,
    // middle 2, so the right and middle buttons change places. Buttons 8 and 9 continue as 3 and
    // 4, and everything from number 2 up shares the "other" event types.
    struct {
        unsigned gdk;
        long number;
        QOEventType down;
    } buttons[] = {{1, 0, QOEventTypeLeftMouseDown},
                   {3, 1, QOEventTypeRightMouseDown},
                   {2, 2, QOEventTypeOtherMouseDown},
                   {8, 3, QOEventTypeOtherMouseDown},
                   {9, 4, QOEventTypeOtherMouseDown}};
    for (auto& b : buttons) {
        EXPECT_EQ(ButtonNumber(b.gdk), b.number);
        // Takes the model's number, not GDK's: the right button is 1 here, although 1 is the left
        // button in GDK.
        EXPECT_EQ(ButtonDownType(b.number), b.down);
    }
    EXPECT_EQ(ButtonUpType(1), QOEventTypeRightMouseUp);
    EXPECT_EQ(ButtonDraggedType(0), QOEventTypeLeftMouseDragged);

    const uint32_t time = 400;
    const double distance = 5;
    // One counter runs through the presses below, so each expected count depends on the lines
    // before it, and inserting or moving a press changes the later results.
    ClickCounter counter;
    EXPECT_EQ(counter.press(0, 1000, {10, 10}, time, distance), 1);
    EXPECT_EQ(counter.press(0, 1300, {12, 13}, time, distance), 2); // within both
    // 350 ms after the second press but 650 ms after the first, so the limit of 400 must be
    // measured from the latest press.
    EXPECT_EQ(counter.press(0, 1650, {12, 13}, time, distance), 3);
    // 450 ms after the previous press, so the count starts again.
    EXPECT_EQ(counter.press(0, 2100, {12, 13}, time, distance), 1); // beyond the time
    // Only 100 ms later, but 8 points to the right, which is more than the 5 allowed.
    EXPECT_EQ(counter.press(0, 2200, {20, 13}, time, distance), 1); // beyond the distance
    EXPECT_EQ(counter.press(1, 2300, {20, 13}, time, distance), 1); // another button
    EXPECT_EQ(counter.press(1, 2400, {20, 13}, time, distance), 2);
    // Releases report their press's count; another button's release is a single click.
    EXPECT_EQ(counter.releaseCount(1), 2);
    EXPECT_EQ(counter.releaseCount(0), 1);
    // The pointer goes from (20, 13) to (40, 40), well over 5 points. This ends the click sequence
    // as well as the release count: the press at 2500 comes 100 ms after the last one and at the
    // same place, yet counts as 1.
    counter.moved({40, 40}, distance); // a longer move
    EXPECT_EQ(counter.releaseCount(1), 1) << "a release after a drag away is a single click";
    EXPECT_EQ(counter.press(1, 2500, {20, 13}, time, distance), 1);
    EXPECT_EQ(counter.releaseCount(1), 1);
    // The millisecond clock wraps.
    EXPECT_EQ(counter.press(1, 0xFFFFFF00u, {0, 0}, time, distance), 1);
    // Unsigned subtraction carries the interval across the wrap: 0x40 - 0xFFFFFF00 is 0x140, or
    // 320 ms, which is within 400. Comparing the two times directly would make the second press
    // look far older than the first.
    EXPECT_EQ(counter.press(1, 0x40u, {0, 0}, time, distance), 2);
}

TEST(GtkTranslate, SurfacePointsFlipIntoBaseCoordinates) {
    // A 200-point high frame whose drawing area starts 23 points into the surface (the frame's
    // shadow margin) and 0 points into its native widget.
    struct {
        // Surface coordinates grow downwards from the top left, while the expected points grow
        // upwards from the frame's bottom left. Both offsets are subtracted first, then y is taken
        // from the height: (33, 222) gives x = 33 - 23 = 10 and y = 200 - (222 - 23) = 1.
        double sx, sy;
        QOPoint expected;
    } cases[] = {{23, 23, {0, 200}}, {223, 223, {200, 0}}, {33, 222, {10, 1}}, {23, 24.5, {0, 198.5}}};
    for (auto& c : cases)
        EXPECT_EQ(WindowPoint(c.sx, c.sy, 23, 23, 0, 0, 200), c.expected);
    // Here both pairs of offsets are non-zero, so dropping either one would show: x = 50 - 10 - 5
    // = 35 and y = 100 - (50 - 10 - 5) = 65.
    EXPECT_EQ(WindowPoint(50, 50, 10, 10, 5, 5, 100), QOMakePoint(35, 65));
}

TEST(GtkTranslate, WheelScrollsByLinesAndTouchpadsByPointsWithPhases) {
    // Shared by the rows, because the phase depends on what came before. The first touchpad
    // movement begins a gesture, the next changes it, the stop ends it, and the movement after the
    // stop begins a new one, so the touchpad rows must stay in this order.
    ScrollPhaser phaser;
    struct Case {
        const char* name;
        // The number after the unit is GDK's scroll direction: 0 to 3 are up, down, left and
        // right, and 4 is smooth. A smooth row takes its amount from the two deltas, while a
        // discrete row has zeros there and moves one line in its direction.
        ScrollInput in;
        // The signs are the reverse of GDK's, where positive means down or right. The first pair
        // counts lines and the second is the scrolling delta: wheel rows have the same value in
        // both, while a touchpad's 20 points down become -2 lines and -20 points.
        double dx, dy, sdx, sdy;
        bool precise;
        QOEventPhase phase;
    } cases[] = {
        {"wheel down", {ScrollUnit::Wheel, 4, 0, 1}, 0, -1, 0, -1, false, QOEventPhaseNone},
        {"wheel up two", {ScrollUnit::Wheel, 4, 0, -2}, 0, 2, 0, 2, false, QOEventPhaseNone},
        {"wheel right", {ScrollUnit::Wheel, 4, 1, 0}, -1, 0, -1, 0, false, QOEventPhaseNone},
        {"X11 touchpad in wheel units",
         {ScrollUnit::Wheel, 4, 0.25, -0.5},
         -0.25,
         0.5,
         -0.25,
         0.5,
         false,
         QOEventPhaseNone},
        {"discrete up", {ScrollUnit::Wheel, 0, 0, 0}, 0, 1, 0, 1, false, QOEventPhaseNone},
        {"discrete down", {ScrollUnit::Wheel, 1, 0, 0}, 0, -1, 0, -1, false, QOEventPhaseNone},
        {"discrete left", {ScrollUnit::Wheel, 2, 0, 0}, 1, 0, 1, 0, false, QOEventPhaseNone},
        {"discrete right", {ScrollUnit::Wheel, 3, 0, 0}, -1, 0, -1, 0, false, QOEventPhaseNone},
        {"touchpad first", {ScrollUnit::Surface, 4, 0, 20}, 0, -2, 0, -20, true, QOEventPhaseBegan},
        {"touchpad next", {ScrollUnit::Surface, 4, -5, 10}, 0.5, -1, 5, -10, true, QOEventPhaseChanged},
        {"touchpad stop", {ScrollUnit::Surface, 4, 0, 0, true}, 0, 0, 0, 0, true, QOEventPhaseEnded},
        {"touchpad again", {ScrollUnit::Surface, 4, 0, -3}, 0, 0.3, 0, 3, true, QOEventPhaseBegan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollOutput out = phaser.translate(c.in);
        EXPECT_DOUBLE_EQ(out.deltaX, c.dx);
        EXPECT_DOUBLE_EQ(out.deltaY, c.dy);
        EXPECT_DOUBLE_EQ(out.scrollingDeltaX, c.sdx);
        EXPECT_DOUBLE_EQ(out.scrollingDeltaY, c.sdy);
        EXPECT_EQ(out.precise, c.precise);
        EXPECT_EQ(out.phase, c.phase);
        QOEvent* e = MakeScrollEvent(out, QOZeroPoint, 0, 0, 0);
        EXPECT_EQ(e->hasPreciseScrollingDeltas(), c.precise);
        EXPECT_EQ(e->phase(), c.phase);
        // The phases come from the fingers on the touchpad alone; no row expects momentum.
        EXPECT_EQ(e->momentumPhase(), QOEventPhaseNone);
    }
    // A smooth event with zero deltas has nothing to scroll and is marked empty. The discrete rows
    // also carry zeros but still move a line, so zero deltas alone do not make an event empty.
    EXPECT_TRUE(phaser.translate({ScrollUnit::Wheel, 4, 0, 0}).empty);
}

TEST(GtkTranslate, DecorationLayoutsListTheButtonsOnTheirSides) {
    // Names before the first colon go left and the rest go right, each side keeping its own order.
    // Names other than the three buttons are dropped, a repeated button counts once and spaces
    // around names are ignored. A text without a colon is all left side, and a second colon opens
    // no third side: "minimize : close : maximize" puts both close and maximize on the right.
    struct {
        const char* text;
        const char* left;
        const char* right;
    } cases[] = {
        {"icon:minimize,maximize,close", "", "mxc"},
        {"close,minimize,maximize:", "cmx", ""},
        {"menu:close", "", "c"},
        {":", "", ""},
        {"", "", ""},
        {"close", "c", ""},
        {"appmenu:spacer,close,close,bogus", "", "c"},
        {"minimize : close : maximize", "m", "cx"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        DecorationLayout layout = ParseDecorationLayout(c.text);
        EXPECT_EQ(layout.left, c.left);
        EXPECT_EQ(layout.right, c.right);
    }
    EXPECT_EQ(ParseDecorationLayout(nullptr).right, "");
}

TEST(GtkTranslate, StartDebugFlagsTurnGLOffOnlyForTheCairoRenderer) {
    struct Case {
        const char* renderer;
        const char* debug;
        // The complete new value for the debug setting, existing flags included, or no value when
        // the setting is to stay as it is.
        std::optional<std::string> flags;
    } cases[] = {
        {"cairo", nullptr, "gl-disable"},
        {"cairo", "", "gl-disable"},
        {"Cairo", nullptr, "gl-disable"},
        {"cairo", "events", "events,gl-disable"},
        {"cairo", "events:misc", "events:misc,gl-disable"},
        // Already off: left as it is.
        {"cairo", "gl-disable", std::nullopt},
        {"cairo", "events gl-disable", std::nullopt},
        {"cairo", "events,gl-disable,misc", std::nullopt},
        // A flag that only begins like it does not count.
        {"cairo", "gl-disable-x", "gl-disable-x,gl-disable"},
        // Another renderer, or none asked for: GDK keeps GL.
        {nullptr, nullptr, std::nullopt},
        {"", "events", std::nullopt},
        {"gl", nullptr, std::nullopt},
        {"ngl", "events", std::nullopt},
        {"vulkan", nullptr, std::nullopt},
        {"cairo2", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.renderer ? c.renderer : "(unset)") + " / " + (c.debug ? c.debug : "(unset)"));
        EXPECT_EQ(StartDebugFlags(c.renderer, c.debug), c.flags);
    }
}

// The model's operations as GDK's actions, both ways, and the one action a drop finishes with.
TEST(GtkTranslate, DragActionsAndOperations) {
    const struct {
        // Bits 4 and 16 both stand for a move and become the one GDK action, while 8 and 32 have
        // no counterpart and vanish. For 19, which is 1 + 2 + 16, the actions are copy, link and
        // move together.
        QOUInteger mask;
        unsigned actions;
        // At most one action, even when the mask allows several: copy wins in both rows that allow
        // all three.
        unsigned chosen; // the action a drop told this mask finishes with
    } actions[] = {
        {0, 0, 0},
        {1, GDK_ACTION_COPY, GDK_ACTION_COPY},
        {2, GDK_ACTION_LINK, GDK_ACTION_LINK},
        {4, GDK_ACTION_MOVE, GDK_ACTION_MOVE},
        {16, GDK_ACTION_MOVE, GDK_ACTION_MOVE},
        {19, GDK_ACTION_COPY | GDK_ACTION_LINK | GDK_ACTION_MOVE, GDK_ACTION_COPY},
        {8 | 32, 0, 0},
        {~QOUInteger(0), GDK_ACTION_COPY | GDK_ACTION_LINK | GDK_ACTION_MOVE, GDK_ACTION_COPY},
    };
    for (const auto& row : actions) {
        SCOPED_TRACE(row.mask);
        EXPECT_EQ(DragActionsOfOperationMask(row.mask), row.actions);
        EXPECT_EQ(DragActionOfOperation(row.mask), row.chosen);
    }
    // The way back is wider than the way there, since a move sets both of its bits: copy and move
    // give 1 + 4 + 16 = 21. A mask of 16 therefore returns as 20 after a round trip.
    EXPECT_EQ(OperationMaskOfDragActions(GDK_ACTION_COPY | GDK_ACTION_MOVE), QOUInteger(1 | 4 | 16));
    EXPECT_EQ(OperationMaskOfDragActions(GDK_ACTION_LINK), QOUInteger(2));
    EXPECT_EQ(OperationMaskOfDragActions(GDK_ACTION_ASK), QOUInteger(0));
}
