// Text on the private X server: keys typed into a field of the key window go through GTK's input
// method and give the typed string, with the caret's place told to it; a dead key shows marked
// text, then its letter commits the composed character; Ctrl+C and Ctrl+V copy between fields;
// text another process puts on the desktop clipboard pastes, and the model's copy reaches that
// process. Every test here needs the display: they skip unless scripts/run-tests started the
// private server.
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/GTK/QOGtkTextInput.h"
#include "Platform/Toolkit/QOPanel.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOTextInput.h"
#include "Platform/Toolkit/QOTextView.h"
#include "support/ChildProcess.h"
#include "tests/Platform/Toolkit/GTK/GtkDisplaySupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/RunLoopSupport.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using gtktest::ReadFile;
using gtktest::TempPath;
using gtktest::WriteFile;

std::string Utf8(QOString* s) {
    return s ? s->utf8() : std::string("(null)");
}

std::string PasteboardText() {
    return Utf8(QOPasteboard::generalPasteboard()->stringForType(QOPasteboardTypeString));
}

class GtkTextDisplay : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        if (!gtktest::OnPrivateDisplay()) GTEST_SKIP() << "needs the private X server of scripts/run-tests";
        ASSERT_NE(gtktest::Backend(), nullptr);
        ToolkitFixture::SetUp();
        window = toolkittest::MakeWindow({{0, 0}, {300, 120}});
        first = toolkittest::MakeView<QOTextField>({{20, 70}, {200, 24}});
        second = toolkittest::MakeView<QOTextField>({{20, 20}, {200, 24}});
        for (QOTextField* f : {first.get(), second.get()}) {
            f->setEditable(true);
            window->contentView()->addSubview(f);
        }
        ASSERT_TRUE(gtktest::ShowAndWaitForPaint(window));
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
            [&] { return gtk_window_is_active(GTK_WINDOW(gtktest::Backend()->widgetOfWindow(window))); },
            10));
    }
    void TearDown() override {
        if (window) window->orderOut(nullptr);
        rovantest::DrainMainRunLoop();
        ToolkitFixture::TearDown();
        QOBackend::SetCurrent(gtktest::Backend());
    }
    // Begins editing a field; answers its field editor.
    QOTextView* edit(QOTextField* field) {
        EXPECT_TRUE(window->makeFirstResponder(field));
        return field->currentEditor();
    }
    QOStrong<QOWindow> window;
    QOStrong<QOTextField> first, second;
};

// A dead acute on a key of its own for the test (the private server's keymap has none), so that
// xdotool presses that key and GDK's keymap gives the dead key value.
class DeadAcuteKey {
public:
    DeadAcuteKey() {
        GdkDisplay* gdk = gdk_display_get_default();
        fDisplay = GDK_IS_X11_DISPLAY(gdk) ? gdk_x11_display_get_xdisplay(gdk) : nullptr;
        if (!fDisplay) return;
        int min = 0, max = 0, perCode = 0;
        XDisplayKeycodes(fDisplay, &min, &max);
        KeySym* map = XGetKeyboardMapping(fDisplay, KeyCode(min), max - min + 1, &perCode);
        for (int code = max; code >= min && !fCode; code--) {
            bool unused = true;
            for (int i = 0; i < perCode; i++)
                unused = unused && map[(code - min) * perCode + i] == NoSymbol;
            if (unused) fCode = code;
        }
        XFree(map);
        if (!fCode) return;
        KeySym sym = XK_dead_acute;
        XChangeKeyboardMapping(fDisplay, fCode, 1, &sym, 1);
        XSync(fDisplay, False);
    }
    ~DeadAcuteKey() {
        if (!fCode) return;
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(fDisplay, fCode, 1, &none, 1);
        XSync(fDisplay, False);
    }
    // Whether GDK's keymap has the key now.
    bool known() const {
        GdkKeymapKey* keys = nullptr;
        int n = 0;
        const bool found = gdk_display_map_keyval(gdk_display_get_default(), GDK_KEY_dead_acute, &keys, &n);
        g_free(keys);
        return found && n > 0;
    }
    int code() const { return fCode; }

private:
    Display* fDisplay = nullptr;
    int fCode = 0;
};

} // namespace

TEST_F(GtkTextDisplay, TypingIntoAFieldGivesTheTypedStringThroughTheInputMethodWithTheCaretToldToIt) {
    QOTextView* editor = edit(first);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(gtktest::Xdotool("type --delay 5 'Hi there, 42!'"), 0);
    ASSERT_TRUE(
        rovantest::SpinMainRunLoopUntil([&] { return Utf8(editor->string()) == "Hi there, 42!"; }, 30))
        << Utf8(editor->string());
    // The keys went to GTK's input method first (it commits plain characters itself).
    ASSERT_NE(editor->inputContext(), nullptr);
    EXPECT_GE(editor->inputContext()->_engineKeyCount(), 13u);
    // Backspace is the key bindings' (the input method passes it on).
    ASSERT_EQ(gtktest::Xdotool("key BackSpace"), 0);
    ASSERT_TRUE(
        rovantest::SpinMainRunLoopUntil([&] { return Utf8(editor->string()) == "Hi there, 42"; }, 30));
    // The caret's place in the drawing area (top-left origin): inside the first field's rows,
    // right of where the text starts. The field spans window y 70–94, under a 28-point title bar.
    const QORect caret = QOGtk::LastCursorLocation();
    const double fieldTop = window->frame().size.height - 94, fieldBottom = window->frame().size.height - 70;
    EXPECT_GE(caret.origin.y, fieldTop - 1);
    EXPECT_LE(QORectGetMaxY(caret), fieldBottom + 1);
    EXPECT_GT(caret.origin.x, 20 + 40);
    EXPECT_LT(caret.origin.x, 220);
}

TEST_F(GtkTextDisplay, AFieldOfAKeyChildPanelTypesThroughItsToplevelsInputMethodWithTheCaretAtItsPlace) {
    const QORect wf = window->frame();
    auto panel = toolkittest::Adopt(static_cast<QOPanel*>(
        (new QOPanel)
            ->initWithContentRect_styleMask_backing_defer(
                {{wf.origin.x + 60, wf.origin.y + 20}, {160, 60}},
                QOWindowStyleMaskTitled | QOWindowStyleMaskUtilityWindow, QOBackingStoreBuffered, false)));
    auto field = toolkittest::MakeView<QOTextField>({{10, 20}, {140, 24}});
    field->setEditable(true);
    panel->contentView()->addSubview(field);
    window->addChildWindow_ordered(panel, QOWindowAbove);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return gtktest::Backend()->paintCount(panel) > 0 && gtktest::XWindowOf(panel) != 0; }, 30));
    panel->makeKeyWindow();
    ASSERT_TRUE(panel->makeFirstResponder(field));
    QOTextView* editor = field->currentEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(gtktest::Xdotool("type --delay 5 panel"), 0);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return Utf8(editor->string()) == "panel"; }, 30))
        << Utf8(editor->string());
    EXPECT_GE(editor->inputContext()->_engineKeyCount(), 5u);
    EXPECT_TRUE(panel->isKeyWindow());
    // The caret is told in the toplevel's drawing area: inside the panel's field where the panel
    // stands over its parent (top-left origin).
    const QORect pf = panel->frame(), parent = window->frame();
    const double left = pf.origin.x - parent.origin.x + 10;
    const double top = QORectGetMaxY(parent) - QORectGetMaxY(pf) + pf.size.height - 44;
    const QORect caret = QOGtk::LastCursorLocation();
    EXPECT_GT(caret.origin.x, left + 10) << caret.origin.x << " " << left;
    EXPECT_LT(caret.origin.x, left + 140);
    EXPECT_GE(caret.origin.y, top - 1) << caret.origin.y << " " << top;
    EXPECT_LE(QORectGetMaxY(caret), top + 24 + 1);
    panel->orderOut(nullptr);
}

TEST_F(GtkTextDisplay, TheInputMethodReadsAndEditsTheTextAroundTheCaretInCharactersAndCommitsText) {
    first->setStringValue(QOSTR("na\u00EFve \U0001F4C1 caf\u00E9 ok"));
    QOTextView* editor = edit(first);
    ASSERT_NE(editor, nullptr);
    editor->setSelectedRange({10, 0}); // after "naïve 📁 c" (the folder is two units)
    // Typing through the input method focuses the toplevel's context.
    ASSERT_EQ(gtktest::Xdotool("type x"), 0);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            return Utf8(editor->string()) == "na\u00EFve \U0001F4C1 cx"
                                             "af\u00E9 ok";
        },
        10))
        << Utf8(editor->string());
    GtkIMContext* im = QOGtk::InputMethodContextOfArea(gtktest::Backend()->drawingAreaOfWindow(window));
    ASSERT_NE(im, nullptr);
    char* text = nullptr;
    int cursor = -1, anchor = -1;
    ASSERT_TRUE(gtk_im_context_get_surrounding_with_selection(im, &text, &cursor, &anchor));
    const std::string around = text ? text : "";
    g_free(text);
    EXPECT_EQ(around, "na\u00EFve \U0001F4C1 cx"
                      "af\u00E9 ok");
    // Byte indexes: "naïve " is 7 bytes, the folder 4, " cx" 3.
    EXPECT_EQ(cursor, 14);
    EXPECT_EQ(anchor, 14);
    // GTK counts characters: the two before the caret, then the two before that, the folder's
    // pair of units among them.
    ASSERT_TRUE(gtk_im_context_delete_surrounding(im, -2, 2));
    EXPECT_EQ(Utf8(editor->string()), "na\u00EFve \U0001F4C1 af\u00E9 ok");
    ASSERT_TRUE(gtk_im_context_delete_surrounding(im, -2, 2));
    EXPECT_EQ(Utf8(editor->string()), "na\u00EFve af\u00E9 ok");
    EXPECT_EQ(editor->selectedRange(), QOMakeRange(6, 0));
    // A commit inserts its text at the caret.
    g_signal_emit_by_name(im, "commit", "\u00FC\U0001F600");
    EXPECT_EQ(Utf8(editor->string()), "na\u00EFve \u00FC\U0001F600af\u00E9 ok");
}

TEST_F(GtkTextDisplay, ADeadKeyShowsMarkedTextThenItsLetterCommitsTheComposedCharacter) {
    DeadAcuteKey dead;
    ASSERT_NE(dead.code(), 0) << "no free key code for the dead key";
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return dead.known(); }, 30));
    QOTextView* editor = edit(first);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(gtktest::Xdotool("type --delay 5 caf"), 0);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return Utf8(editor->string()) == "caf"; }, 30));
    ASSERT_EQ(gtktest::Xdotool("key dead_acute"), 0);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return editor->hasMarkedText(); }, 30))
        << Utf8(editor->string());
    const QORange marked = editor->markedRange();
    EXPECT_EQ(marked.location, 3u);
    EXPECT_GE(marked.length, 1u);
    EXPECT_EQ(Utf8(editor->string()).rfind("caf", 0), 0u);
    EXPECT_EQ(Utf8(editor->string()).find("\xC3\xA9"), std::string::npos);
    ASSERT_EQ(gtktest::Xdotool("key e"), 0);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return !editor->hasMarkedText() && Utf8(editor->string()) == "caf\xC3\xA9"; }, 30))
        << Utf8(editor->string());
}

TEST_F(GtkTextDisplay, AKeyboardLayoutSwitchPostsTheNotificationAndDropsTheComposition) {
    DeadAcuteKey dead;
    ASSERT_NE(dead.code(), 0) << "no free key code for the dead key";
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return dead.known(); }, 30));
    QOTextView* editor = edit(first);
    ASSERT_NE(editor, nullptr);
    int switches = 0;
    QOObject* token = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
        QOTextInputContextKeyboardSelectionDidChangeNotification, nullptr,
        [&](QONotification*) { switches++; });
    ASSERT_EQ(gtktest::Xdotool("key dead_acute"), 0);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return editor->hasMarkedText(); }, 30));
    // GTK 4.8 tells of a switch through the keyboard's "direction".
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
    ASSERT_NE(keyboard, nullptr);
    g_object_notify(G_OBJECT(keyboard), "direction");
    EXPECT_EQ(switches, 1);
    EXPECT_FALSE(editor->hasMarkedText());
    EXPECT_EQ(Utf8(editor->string()), "");
    // The input method forgot the accent: the letter comes alone.
    ASSERT_EQ(gtktest::Xdotool("key e"), 0);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return Utf8(editor->string()) == "e"; }, 30))
        << Utf8(editor->string());
    QONotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(GtkTextDisplay, CtrlCInOneFieldAndCtrlVInAnotherCopyTheTextAndTheDesktopHasIt) {
    first->setStringValue(QOSTR("copied words"));
    ASSERT_NE(edit(first), nullptr); // the program's editing selects the whole text
    const long writes = QOGtk::ClipboardWrites();
    ASSERT_EQ(gtktest::Xdotool("key ctrl+c"), 0);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return PasteboardText() == "copied words"; }, 30));
    EXPECT_GT(QOGtk::ClipboardWrites(), writes);
    EXPECT_TRUE(gdk_clipboard_is_local(gdk_display_get_clipboard(gdk_display_get_default())));
    QOTextView* editor = edit(second);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(gtktest::Xdotool("key ctrl+v"), 0);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return Utf8(editor->string()) == "copied words"; }, 30))
        << Utf8(editor->string());
}

TEST_F(GtkTextDisplay, TextAnotherProcessPutsOnTheClipboardPastesAndTheModelsCopyReachesIt) {
    const std::string out = TempPath("rovan-clipboard");
    const std::string theirs = "from another client: na\xC3\xAFve \xE2\x9C\x93";
    rovantest::ChildProcess child("ROVAN_GTKCHILD_ROLE", "clipboard",
                                  {{"GTEST_FILTER", "GtkTextDisplayRole.ClipboardOwner"},
                                   {"ROVAN_GTKCHILD_OUT", out},
                                   {"ROVAN_GTKCHILD_TEXT", theirs}});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !ReadFile(out).empty(); }, 30));
    ASSERT_EQ(ReadFile(out), "ready");
    // The mirror reads the other client's text on its own.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return PasteboardText() == theirs; }, 30))
        << PasteboardText();
    QOTextView* editor = edit(second);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(gtktest::Xdotool("key ctrl+v"), 0);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return Utf8(editor->string()) == theirs; }, 30))
        << Utf8(editor->string());
    // The model's own change goes to the desktop at once: the other process reads it.
    QOPasteboard* pb = QOPasteboard::generalPasteboard();
    pb->clearContents();
    pb->setString_forType(QOSTR("back from the model"), QOPasteboardTypeString);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return ReadFile(out) != "ready"; }, 30));
    EXPECT_EQ(ReadFile(out), "read: back from the model");
    EXPECT_EQ(child.wait(30), 0);
    unlink(out.c_str());
}

// -- The child's role: it puts text on the clipboard, says so, and writes what its own mirror
// reads once another client takes the clipboard.
TEST(GtkTextDisplayRole, ClipboardOwner) {
    const char* role = std::getenv("ROVAN_GTKCHILD_ROLE");
    if (!role || std::string(role) != "clipboard") GTEST_SKIP() << "a child process's role";
    const char* out = std::getenv("ROVAN_GTKCHILD_OUT");
    if (!gtktest::Backend()) {
        WriteFile(out, "no backend");
        _exit(10);
    }
    const std::string text = std::getenv("ROVAN_GTKCHILD_TEXT");
    GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
    gdk_clipboard_set_text(clipboard, text.c_str());
    WriteFile(out, "ready");
    const double deadline = QOClockNow() + 30;
    while (QOClockNow() < deadline) {
        QORunLoop::mainRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, QOClockNow() + 0.05);
        const std::string now = PasteboardText();
        if (!gdk_clipboard_is_local(clipboard) && now != "(null)" && now != text) {
            WriteFile(out, "read: " + now);
            _exit(0);
        }
    }
    WriteFile(out, "timed out");
    _exit(11);
}
