// The text system's pieces of the GTK backend, without a display: real keys through the text key
// bindings into a text view, the caret blink from the desktop's settings, text from other
// clients (clipboard, input method), the pre-edit text's clauses and caret, the pasteboard's
// write-through hook.
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/GTK/QOGtkBackend.h"
#include "Platform/Toolkit/GTK/QOGtkText.h"
#include "Platform/Toolkit/GTK/QOGtkTextInput.h"
#include "Platform/Toolkit/GTK/QOGtkTranslate.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/RunLoopSupport.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <string>

using namespace QOGtk;

namespace {

// A text view in a key window on the offscreen backend, typed into by translated GDK keys.
struct Editor {
    QOStrong<QOWindow> window;
    QOStrong<QOTextView> view;
    // The order matters: the view has to be in the window before it can become first responder,
    // and it has to be first responder for the keys sent to the window to reach it. The length
    // counts UTF-16 units up to the terminator.
    explicit Editor(const char16_t* text) {
        window = toolkittest::MakeWindow(QOMakeRect(100, 100, 400, 100));
        view = QOStrong<QOTextView>::Adopt((new QOTextView)->initWithFrame(QOMakeRect(0, 0, 400, 100)));
        window->contentView()->addSubview(view.get());
        window->makeKeyAndOrderFront(nullptr);
        window->makeFirstResponder(view.get());
        view->setString(QOString::stringWithCharacters(text, std::char_traits<char16_t>::length(text)));
    }
    // All three key values are the same, which suits arrows, editing keys and an unshifted letter.
    // A letter typed with Shift would need values that differ.
    void press(unsigned keyval, unsigned hardware, unsigned state) {
        KeyInput in;
        in.keyval = in.keyvalShiftOnly = in.keyvalUnshifted = keyval;
        in.hardwareKeycode = hardware;
        in.state = state;
        // Sent through the window and not straight to the view, so the first responder and the key
        // binding table take part as they do for a real key. The tests read the result right after
        // this returns.
        window->sendEvent(MakeKeyEvent(TranslateKey(in), {0, 0}, 0, window->windowNumber()));
    }
    // Returns a copy, which stays valid when the view's text changes.
    std::u16string text() const { return std::u16string(view->string()->view()); }
};

} // namespace

class GtkText : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        // The table is one for the whole process, so whatever is set here lasts beyond the test
        // until TearDown puts a table back.
        QOKeyBindingTable::SetCurrent(TextKeyBindings());
    }
    void TearDown() override {
        // The backend's table again, where this process has installed it.
        if (QOGtkBackend::Current())
            QOKeyBindingTable::SetCurrent(TextKeyBindings());
        else
            QOKeyBindingTable::ResetToStandard();
        ToolkitFixture::TearDown();
    }
};

TEST_F(GtkText, CtrlArrowsHomeEndAndCtrlDeletionsMoveAndDeleteAsInGtksTextWidgets) {
    constexpr unsigned C = GDK_CONTROL_MASK, S = GDK_SHIFT_MASK;
    // "one two\nthree four": the caret starts at 10 ("th|ree").
    struct Case {
        const char* name;
        unsigned keyval, hardware, state;
        // The whole text after the key, followed by the selection as location and length. The
        // second line starts at 8, "three" ends at 13 and the text ends at 18.
        const char16_t* after;
        QORange selection;
    } cases[] = {
        {"Ctrl+Left", GDK_KEY_Left, 113, C, u"one two\nthree four", {8, 0}},
        {"Ctrl+Right", GDK_KEY_Right, 114, C, u"one two\nthree four", {13, 0}},
        {"Ctrl+Shift+Left", GDK_KEY_Left, 113, C | S, u"one two\nthree four", {8, 2}},
        {"Ctrl+Shift+Right", GDK_KEY_Right, 114, C | S, u"one two\nthree four", {10, 3}},
        {"Home", GDK_KEY_Home, 110, 0, u"one two\nthree four", {8, 0}},
        {"End", GDK_KEY_End, 115, 0, u"one two\nthree four", {18, 0}},
        {"Shift+Home", GDK_KEY_Home, 110, S, u"one two\nthree four", {8, 2}},
        {"Ctrl+Home", GDK_KEY_Home, 110, C, u"one two\nthree four", {0, 0}},
        {"Ctrl+End", GDK_KEY_End, 115, C, u"one two\nthree four", {18, 0}},
        {"Ctrl+Shift+End", GDK_KEY_End, 115, C | S, u"one two\nthree four", {10, 8}},
        {"Ctrl+Backspace", GDK_KEY_BackSpace, 22, C, u"one two\nree four", {8, 0}},
        {"Ctrl+Delete", GDK_KEY_Delete, 119, C, u"one two\nth four", {10, 0}},
        // The standard table stays underneath: plain keys and Ctrl+A (Command-A) as before.
        {"Left", GDK_KEY_Left, 113, 0, u"one two\nthree four", {9, 0}},
        {"Ctrl+A", GDK_KEY_a, 38, C, u"one two\nthree four", {0, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for each case, so a deletion in one can't shift the offsets of the next.
        Editor e(u"one two\nthree four");
        e.view->setSelectedRange({10, 0});
        e.press(c.keyval, c.hardware, c.state);
        EXPECT_EQ(e.text(), c.after);
        // With Shift the starting point 10 stays as one end: going left to 8 gives {8, 2}, going
        // right to 13 gives {10, 3}. Ctrl+Delete removes "ree", from 10 to 13, and the caret stays
        // where it was.
        EXPECT_EQ(e.view->selectedRange(), c.selection);
    }
}

TEST(GtkTextSettings, TheCaretBlinkFollowsTheDesktopsSettings) {
    struct Case {
        bool blink;
        int cycleMs, timeout;
        bool blinks;
        double interval, steadyAfter;
    } cases[] = {
        {true, 1200, 10, true, 0.6, 10},   // GTK's defaults
        {true, 400, 3, true, 0.2, 3},      // a fast cycle, a short time-out
        {false, 1200, 10, false, 0.6, 10}, // blinking turned off
        {true, 50, 10, false, 0.5, 10},    // a cycle too short to blink
        {true, 1200, 0, false, 0.6, 10},   // a time-out of 0 keeps it steady
        {true, 1200, -4, false, 0.6, 10},  // nonsense values keep the defaults
        {true, 1 << 30, 1 << 30, true, 30, 24 * 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cycleMs) + " ms, " + std::to_string(c.timeout) + " s");
        // The interval is half the cycle, in seconds: 1200 ms gives 0.6 on and 0.6 off. A cycle of
        // 50 ms turns blinking off and falls back to 0.5. Huge values are capped, the interval at
        // 30 seconds and the time-out at a day, 86400 seconds.
        const CaretBlink b = CaretBlinkFromSettings(c.blink, c.cycleMs, c.timeout);
        EXPECT_EQ(b.blinks, c.blinks);
        EXPECT_DOUBLE_EQ(b.interval, c.interval);
        EXPECT_DOUBLE_EQ(b.steadyAfter, c.steadyAfter);
    }
}

class GtkTextClock : public toolkittest::ToolkitFakeClockFixture {
protected:
    void TearDown() override {
        // The blink setting belongs to the class, not to one view, so without this the pace of the
        // last test would carry over to later ones.
        QOTextView::_setInsertionPointBlink(true, 0.5, 10);
        ToolkitFakeClockFixture::TearDown();
    }
};

TEST_F(GtkTextClock, TheTextViewsCaretBlinksAtTheSettingsPaceOrStaysSteady) {
    // A 400 ms cycle switches the caret every 0.2 seconds: on until 0.2, off until 0.4, then on
    // again. The samples at 0.15, 0.25 and 0.45 each lie 0.05 away from a switch.
    const CaretBlink fast = CaretBlinkFromSettings(true, 400, 2);
    QOTextView::_setInsertionPointBlink(fast.blinks, fast.interval, fast.steadyAfter);
    {
        Editor e(u"abc");
        rovantest::DrainMainRunLoop();
        ASSERT_TRUE(e.view->_hasInsertionPointTimer());
        const QOTimeInterval t0 = QOClockNow();
        rovantest::SpinMainRunLoopUntilDate(t0 + 0.15);
        EXPECT_TRUE(e.view->_insertionPointOn());
        rovantest::SpinMainRunLoopUntilDate(t0 + 0.25);
        EXPECT_FALSE(e.view->_insertionPointOn());
        rovantest::SpinMainRunLoopUntilDate(t0 + 0.45);
        EXPECT_TRUE(e.view->_insertionPointOn());
        // Steady after the time-out, with no timer.
        rovantest::SpinMainRunLoopUntilDate(t0 + 2.5);
        EXPECT_TRUE(e.view->_insertionPointOn());
        // This is the check that tells steady from blinking: at 2.5 seconds a caret still
        // switching every 0.2 would be in an "on" phase as well.
        EXPECT_FALSE(e.view->_hasInsertionPointTimer());
    }
    const CaretBlink off = CaretBlinkFromSettings(false, 1200, 10);
    QOTextView::_setInsertionPointBlink(off.blinks, off.interval, off.steadyAfter);
    Editor e(u"abc");
    rovantest::DrainMainRunLoop();
    EXPECT_TRUE(e.view->_insertionPointOn());
    // The interval is still worked out as 0.6 when blinking is off; the flag alone keeps the timer
    // from starting.
    EXPECT_FALSE(e.view->_hasInsertionPointTimer());
    rovantest::SpinMainRunLoopUntilDate(QOClockNow() + 1.3);
    EXPECT_TRUE(e.view->_insertionPointOn());
}

TEST(GtkTextSettings, TextFromAnotherClientIsValidWhateverTheBytes) {
    struct Case {
        const char* name;
        // A std::string and not a C string, because one case has NUL bytes inside and needs its
        // length.
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"plain", "copy me", u"copy me"},
        {"accents and CJK", "d\xC3\xA9j\xC3\xA0 \xE6\xBC\xA2", u"déjà 漢"},
        {"beyond the BMP", "\xF0\x9F\x93\x81!", u"\U0001F4C1!"},
        {"a stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"a cut-off sequence at the end", "ab\xE6\xBC", u"ab\uFFFD\uFFFD"},
        {"an overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"an encoded surrogate", "\xED\xA0\x80x", u"\uFFFD\uFFFD\uFFFDx"},
        {"NUL bytes are dropped", std::string("a\0b\0", 4), u"ab"},
        {"empty", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each byte that can't be decoded becomes its own U+FFFD, not one for the whole sequence:
        // the encoded surrogate ED A0 80 gives three, the cut-off E6 BC gives two.
        EXPECT_EQ(TextFromClient(c.bytes.data(), c.bytes.size()), c.text);
    }
    // A null pointer gives empty text even when the length says 5.
    EXPECT_EQ(TextFromClient(nullptr, 5), u"");
}

// Runs come as start and end in UTF-8 bytes, clauses go out as location and length in UTF-16
// units. In the two-clause case bytes 0 to 6 are two characters, so {0, 2}, and bytes 6 to 8
// become {2, 2}.
TEST(GtkTextSettings, PreeditRunsBecomeClausesInUnitsAndTheCaretCountsCharacters) {
    using Runs = std::vector<PreeditRun>;
    struct Case {
        const char* name;
        const char* utf8;
        Runs runs;
        // Counted in characters, while the expected caret below is in units: after the folder,
        // cursor 1 becomes caret 2. A cursor past the end stops at the end, as 9 does in "ab".
        long cursor;
        std::u16string text;
        // The clauses cover the whole text: where {1, 99} is cut to {1, 1}, the part before it
        // becomes an unselected clause. A run that ends inside a character is dropped, and the
        // text is then one unselected clause. Empty text has no clauses, whatever its runs.
        std::vector<std::tuple<size_t, size_t, bool>> clauses; // location, length, selected
        size_t caret;
    } cases[] = {
        {"a dead key's accent alone", "\xC2\xB4", {{0, 2, false}}, 1, u"´", {{0, 1, false}}, 1},
        {"no runs: one clause", "abc", {}, 2, u"abc", {{0, 3, false}}, 2},
        {"two clauses, the second converting",
         "\xE6\xBC\xA2\xE5\xAD\x97"
         "ab",
         {{0, 6, false}, {6, 8, true}},
         3,
         u"漢字ab",
         {{0, 2, false}, {2, 2, true}},
         3},
        {"a character beyond the BMP counts one for the caret",
         "\xF0\x9F\x93\x81x",
         {},
         1,
         u"\U0001F4C1x",
         {{0, 3, false}},
         2},
        {"runs past the end and empty ones",
         "ab",
         {{1, 1, true}, {1, 99, true}},
         9,
         u"ab",
         {{0, 1, false}, {1, 1, true}},
         2},
        {"a run ending inside a character", "\xC3\xA9x", {{0, 1, true}}, 0, u"éx", {{0, 2, false}}, 0},
        {"invalid bytes", "a\xFF", {}, 2, u"a\uFFFD", {{0, 2, false}}, 2},
        {"empty", "", {{0, 4, true}}, 0, u"", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Preedit p = PreeditFromGtk(c.utf8, c.runs, c.cursor);
        EXPECT_EQ(p.text, c.text);
        // Flattened to tuples, so one comparison checks the number, order, ranges and selection of
        // the clauses.
        std::vector<std::tuple<size_t, size_t, bool>> clauses;
        for (const QOInputMethodClause& k : p.clauses)
            clauses.emplace_back(k.range.location, k.range.length, k.selected);
        EXPECT_EQ(clauses, c.clauses);
        EXPECT_EQ(p.caret, c.caret);
    }
    // Characters and units both ways (the input method's surrounding text counts characters).
    const std::u16string text = u"a\U0001F4C1b";
    // The units are a at 0, the folder at 1 and 2, b at 3, so character 2 starts at unit 3. Counts
    // outside the text are held to its ends, 0 and 4.
    EXPECT_EQ(Utf16OffsetOfCharacter(text, 2), 3u);
    EXPECT_EQ(Utf16OffsetOfCharacter(text, 99), 4u);
    EXPECT_EQ(Utf16OffsetOfCharacter(text, -1), 0u);
    EXPECT_EQ(CharacterOfUtf16Offset(text, 3), 2);
    EXPECT_EQ(CharacterOfUtf16Offset(text, 2), 2); // inside the pair: the character counts
    EXPECT_EQ(CharacterOfUtf16Offset(text, 99), 3);
}

TEST(GtkTextSettings, ThePasteboardTellsTheModelsChangesAndNotThoseFromOutside) {
    QOPasteboard* pb = QOPasteboard::generalPasteboard();
    std::vector<std::string> told;
    // The observer holds a reference to the local list, so it has to be taken off before this test
    // returns.
    QOPasteboard::_setChangeObserver([&](QOPasteboard* p) {
        QOString* s = p->stringForType(QOPasteboardTypeString);
        told.push_back(s ? s->utf8() : "(none)");
    });
    pb->clearContents();
    pb->setString_forType(QOSTR("mine"), QOPasteboardTypeString);
    // A refused write returns false and isn't told either.
    EXPECT_FALSE(pb->setString_forType(QOSTR("other type"), QOSTR("public.png")));
    const long before = pb->changeCount();
    pb->_replaceStringFromOutside(QOSTR("theirs"));
    // A change from outside still moves the count, so code that compares counts notices it
    // although the observer hears nothing.
    EXPECT_GT(pb->changeCount(), before);
    EXPECT_EQ(pb->stringForType(QOPasteboardTypeString)->utf8(), "theirs");
    // Null from outside takes the string away, rather than leaving the old one or storing an empty
    // one.
    pb->_replaceStringFromOutside(nullptr);
    EXPECT_EQ(pb->stringForType(QOPasteboardTypeString), nullptr);
    QOPasteboard::_setChangeObserver(nullptr);
    pb->setString_forType(QOSTR("unheard"), QOPasteboardTypeString);
    // Two entries in all: the clearing, told when no string was left, and "mine". The refused
    // write, both changes from outside and the write after the observer was removed add nothing.
    EXPECT_EQ(told, (std::vector<std::string>{"(none)", "mine"}));
    // The general pasteboard is shared by the whole process, so it is left empty for later tests.
    // This runs before the observer is put back, so the clearing doesn't go out to the desktop's
    // clipboard.
    pb->clearContents();
    // The backend's mirror again, where this process has one.
    if (QOGtkBackend::Current()) QOPasteboard::_setChangeObserver(QOGtk::WritePasteboardToClipboard);
}
