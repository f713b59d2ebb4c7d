// Text views edited with scripted key events in a key window: the moves and deletions of the key
// binding table with and without Shift, undo and redo one typing run at a time, composition
// through the scripted input method, the pasteboard, completion, and the insertion point on the
// fake clock.

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOCompletionList.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOLayoutManager.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTextContainer.h"
#include "Platform/Toolkit/QOTextInput.h"
#include "Platform/Toolkit/QOTextStorage.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOUndoManager.h"
#include "Platform/Toolkit/QOWindow.h"

#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace toolkittest;

namespace {

constexpr QOEventModifierFlags kShift = QOEventModifierFlagShift, kOption = QOEventModifierFlagOption,
                               kCommand = QOEventModifierFlagCommand, kControl = QOEventModifierFlagControl;

// A delegate that counts the changes it is asked about and refuses any that would make the text
// longer than a limit.
class TVLimitDelegate : public QOObject, public QOTextViewDelegate {
    QO_CLASS(TVLimitDelegate, QOObject)
public:
    size_t limit = 1000;
    int asked = 0, changes = 0;
    std::vector<std::u16string> replacements;
    bool textView_shouldChangeTextInRange_replacementString(QOTextView* view, QORange range,
                                                            QOString* replacement) override {
        ++asked;
        replacements.emplace_back(replacement ? replacement->view() : u"");
        const size_t after =
            view->string()->length() - range.length + (replacement ? replacement->length() : 0);
        return after <= limit;
    }
    void textDidChange(QONotification*) override { ++changes; }
    QOArray* completions = nullptr;
    QOArray* textView_completions_forPartialWordRange_indexOfSelectedItem(QOTextView*, QOArray*, QORange,
                                                                          long* index) override {
        *index = 0;
        return completions;
    }
};

QO_DEFINE_CLASS(TVLimitDelegate, QOObject)
QO_ADOPTS(QOTextViewDelegate)
QO_METHOD(textView_shouldChangeTextInRange_replacementString,
          "textView:shouldChangeTextInRange:replacementString:")
QO_METHOD(textDidChange, "textDidChange:")
QO_METHOD(textView_completions_forPartialWordRange_indexOfSelectedItem,
          "textView:completions:forPartialWordRange:indexOfSelectedItem:")
QO_END_CLASS

// A key window with an editable text view as its first responder.
struct Editor {
    QOStrong<QOWindow> window;
    QOStrong<QOTextView> view;

    explicit Editor(const char16_t* text = u"", bool undo = true) {
        window = MakeWindow(QOMakeRect(100, 100, 400, 300));
        view = QOStrong<QOTextView>::Adopt((new QOTextView)->initWithFrame(QOMakeRect(0, 0, 400, 300)));
        view->setAllowsUndo(undo);
        window->contentView()->addSubview(view.get());
        window->makeKeyAndOrderFront(nullptr);
        window->makeFirstResponder(view.get());
        view->setString(QOString::stringWithCharacters(text, std::char_traits<char16_t>::length(text)));
    }
    void key(char16_t c, QOEventModifierFlags flags = 0) { window->sendEvent(Key(c, flags, window.get())); }
    void type(const char16_t* text) {
        for (const char16_t* p = text; *p; ++p)
            key(*p);
    }
    // Marks text in place of a range (by default the marked text or the selection), caret after it.
    void mark(const char16_t* text, QORange replacing = {kQONotFound, 0}) {
        const size_t n = std::char_traits<char16_t>::length(text);
        view->setMarkedText_selectedRange_replacementRange(QOString::stringWithCharacters(text, n), {n, 0},
                                                           replacing);
    }
    std::u16string text() const { return std::u16string(view->string()->view()); }
    QORange selection() const { return view->selectedRange(); }
};

} // namespace

class TextView : public ToolkitFixture {};

TEST_F(TextView, KeyBindingMovesAndDeletionsWithAndWithoutShift) {
    // "one two\nthree": o0 n1 e2 ' '3 t4 w5 o6 \n7 t8 h9 r10 e11 e12.
    struct Case {
        const char16_t* text;
        QORange start;
        char16_t key;
        QOEventModifierFlags flags;
        const char16_t* after; // null: unchanged
        QORange selection;
    } cases[] = {
        {u"one two\nthree", {0, 0}, QORightArrowFunctionKey, 0, nullptr, {1, 0}},
        {u"one two\nthree", {0, 0}, QORightArrowFunctionKey, kShift, nullptr, {0, 1}},
        {u"one two\nthree", {2, 3}, QOLeftArrowFunctionKey, 0, nullptr, {2, 0}},
        {u"one two\nthree", {2, 3}, QORightArrowFunctionKey, 0, nullptr, {5, 0}},
        {u"one two\nthree", {2, 0}, QOLeftArrowFunctionKey, kShift, nullptr, {1, 1}},
        {u"one two\nthree", {0, 0}, QORightArrowFunctionKey, kOption, nullptr, {3, 0}},
        {u"one two\nthree", {0, 0}, QORightArrowFunctionKey, kOption | kShift, nullptr, {0, 3}},
        {u"one two\nthree", {6, 0}, QOLeftArrowFunctionKey, kOption, nullptr, {4, 0}},
        {u"one two\nthree", {1, 0}, QORightArrowFunctionKey, kCommand, nullptr, {7, 0}},
        {u"one two\nthree", {5, 0}, QOLeftArrowFunctionKey, kCommand | kShift, nullptr, {0, 5}},
        {u"one two\nthree", {5, 0}, QODownArrowFunctionKey, kCommand, nullptr, {13, 0}},
        {u"one two\nthree", {5, 0}, QOUpArrowFunctionKey, kCommand | kShift, nullptr, {0, 5}},
        {u"one two\nthree", {1, 0}, QODownArrowFunctionKey, kOption, nullptr, {7, 0}},
        {u"one two\nthree", {10, 0}, u'a', kControl, nullptr, {8, 0}},
        {u"one two\nthree", {8, 0}, u'e', kControl | kShift, nullptr, {8, 5}},
        {u"one two\nthree", {0, 0}, QODownArrowFunctionKey, 0, nullptr, {8, 0}},
        {u"one two\nthree", {8, 0}, QOUpArrowFunctionKey, kShift, nullptr, {0, 8}},
        {u"one two\nthree", {12, 0}, QODownArrowFunctionKey, 0, nullptr, {13, 0}},
        {u"one two\nthree", {1, 0}, QOUpArrowFunctionKey, 0, nullptr, {0, 0}},
        {u"one two\nthree", {3, 0}, QODeleteCharacter, 0, u"on two\nthree", {2, 0}},
        {u"one two\nthree", {3, 0}, QODeleteCharacter, kShift, u"on two\nthree", {2, 0}},
        {u"one two\nthree", {0, 0}, QODeleteFunctionKey, 0, u"ne two\nthree", {0, 0}},
        {u"one two\nthree", {7, 0}, QODeleteCharacter, kOption, u"one \nthree", {4, 0}},
        {u"one two\nthree", {0, 0}, QODeleteFunctionKey, kOption, u" two\nthree", {0, 0}},
        {u"one two\nthree", {5, 0}, QODeleteCharacter, kCommand, u"wo\nthree", {0, 0}},
        {u"one two\nthree", {4, 0}, u'k', kControl, u"one \nthree", {4, 0}},
        {u"one two\nthree", {1, 3}, QODeleteCharacter, 0, u"otwo\nthree", {1, 0}},
        // Composed character sequences move and delete whole.
        {u"e\u0301a", {0, 0}, QORightArrowFunctionKey, 0, nullptr, {2, 0}},
        {u"e\u0301a", {2, 0}, QODeleteCharacter, 0, u"a", {0, 0}},
        {u"a\U0001F600b", {3, 0}, QOLeftArrowFunctionKey, 0, nullptr, {1, 0}},
        {u"a\U0001F600b", {3, 0}, QODeleteCharacter, 0, u"ab", {1, 0}},
        {u"a\U0001F600b", {1, 0}, QODeleteFunctionKey, 0, u"ab", {1, 0}},
        {u"a\U0001F600b", {1, 0}, QORightArrowFunctionKey, kShift, nullptr, {1, 2}},
        // Right to left text moves the other way.
        {u"\u05D0\u05D1\u05D2", {1, 0}, QOLeftArrowFunctionKey, 0, nullptr, {2, 0}},
        // Select all.
        {u"one two", {2, 0}, u'a', kCommand, nullptr, {0, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << int(c.key) << " flags " << c.flags << " from "
                                          << c.start.location << "+" << c.start.length);
        Editor e(c.text);
        e.view->setSelectedRange(c.start);
        e.key(c.key, c.flags);
        EXPECT_EQ(e.text(), c.after ? std::u16string(c.after) : std::u16string(c.text));
        EXPECT_EQ(e.selection(), c.selection);
    }
}

// Left and Right move the caret on screen. In "abc אבג def" (a left-to-right line) the Hebrew
// run shows ג ב א from left to right, so inside it Right goes to the lower index; walking Right
// from the start visits every caret position once, always further right, and Left walks back.
TEST_F(TextView, LeftAndRightMoveOnScreenThroughARightToLeftRun) {
    const char16_t* text = u"abc \u05D0\u05D1\u05D2 def";
    struct Case {
        QORange start;
        char16_t key;
        QOEventModifierFlags flags;
        QORange selection;
    } cases[] = {
        {{6, 0}, QORightArrowFunctionKey, 0, {5, 0}},
        {{5, 0}, QOLeftArrowFunctionKey, 0, {6, 0}},
        {{6, 0}, QORightArrowFunctionKey, kShift, {5, 1}},
        {{5, 0}, QOLeftArrowFunctionKey, kShift, {5, 1}},
        // A selection of ב collapses to its edge on the arrow's side.
        {{5, 1}, QOLeftArrowFunctionKey, 0, {6, 0}},
        {{5, 1}, QORightArrowFunctionKey, 0, {5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << int(c.key) << " flags " << c.flags << " from "
                                          << c.start.location << "+" << c.start.length);
        Editor e(text);
        e.view->setSelectedRange(c.start);
        QOApp->sendEvent(Key(c.key, c.flags, e.window.get()));
        EXPECT_EQ(e.selection(), c.selection);
    }
    Editor e(text);
    QOLayoutManager* m = e.view->layoutManager();
    auto walk = [&](size_t from, char16_t key) {
        e.view->setSelectedRange({from, 0});
        std::vector<size_t> visited{from};
        for (int i = 0; i < 20; i++) {
            const double x = m->_insertionPointRectForCharacterIndex(visited.back()).origin.x;
            QOApp->sendEvent(Key(key, 0, e.window.get()));
            const size_t at = e.selection().location;
            if (at == visited.back()) break;
            const double to = m->_insertionPointRectForCharacterIndex(at).origin.x;
            EXPECT_TRUE(key == QORightArrowFunctionKey ? to > x : to < x)
                << "from " << visited.back() << " at " << x << " to " << at << " at " << to;
            visited.push_back(at);
        }
        return visited;
    };
    const std::vector<size_t> rightwards{0, 1, 2, 3, 4, 6, 5, 7, 8, 9, 10, 11};
    EXPECT_EQ(walk(0, QORightArrowFunctionKey), rightwards);
    EXPECT_EQ(walk(11, QOLeftArrowFunctionKey), std::vector<size_t>(rightwards.rbegin(), rightwards.rend()));
}

// A selection never splits a surrogate pair or a composed character: a range takes in what its
// ends cut into, an insertion point inside one goes before it; so no later key splits one.
TEST_F(TextView, ASelectionNeverSplitsASurrogatePairOrAComposedCharacter) {
    struct Case {
        const char16_t* text;
        QORange asked, selected;
    } cases[] = {
        {u"a\U0001F600b", {2, 0}, {1, 0}},
        {u"a\U0001F600b", {2, 1}, {1, 2}},
        {u"a\U0001F600b", {0, 2}, {0, 3}},
        {u"a\U0001F600b", {2, 2}, {1, 3}},
        {u"a\U0001F600b", {1, 2}, {1, 2}},
        {u"a\U0001F600b", {4, 0}, {4, 0}},
        {u"e\u0301a", {1, 0}, {0, 0}},
        {u"e\u0301a", {1, 1}, {0, 2}},
        {u"e\u0301a", {0, 1}, {0, 2}},
        {u"\U0001F1F8\U0001F1EAx", {2, 0}, {0, 0}},
        {u"\U0001F1F8\U0001F1EAx", {3, 2}, {0, 5}},
        {u"ab", {1, 9}, {1, 1}},
        {u"ab", {7, 0}, {2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.asked.location << "+" << c.asked.length);
        Editor e(c.text);
        e.view->setSelectedRange(c.asked);
        EXPECT_EQ(e.selection(), c.selected);
    }
    struct Keyed {
        char16_t key;
        const char16_t* after;
    } keys[] = {{u'x', u"ax\U0001F600b"}, {QODeleteCharacter, u"\U0001F600b"}, {QODeleteFunctionKey, u"ab"}};
    for (const Keyed& k : keys) {
        Editor e(u"a\U0001F600b");
        e.view->setSelectedRange({2, 0});
        QOApp->sendEvent(Key(k.key, 0, e.window.get()));
        EXPECT_EQ(e.text(), k.after) << int(k.key);
    }
}

TEST_F(TextView, UndoAndRedoRestoreTextAndSelectionOneTypingRunAtATime) {
    Editor e;
    e.type(u"abc");
    e.key(QOLeftArrowFunctionKey); // the selection moves: the next typing is a new step
    e.type(u"X");
    EXPECT_EQ(e.text(), u"abXc");
    QOUndoManager* undo = e.view->undoManager();
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo, e.window->undoManager());
    undo->undo();
    EXPECT_EQ(e.text(), u"abc");
    EXPECT_EQ(e.selection(), QOMakeRange(2, 0));
    undo->undo();
    EXPECT_EQ(e.text(), u"");
    EXPECT_FALSE(undo->canUndo());
    undo->redo();
    EXPECT_EQ(e.text(), u"abc");
    EXPECT_EQ(e.selection(), QOMakeRange(3, 0));
    undo->redo();
    EXPECT_EQ(e.text(), u"abXc");
    EXPECT_FALSE(undo->canRedo());

    // Deleting is a kind of its own: the backspaces after typing are one more step.
    Editor d;
    d.type(u"hello");
    d.key(QODeleteCharacter);
    d.key(QODeleteCharacter);
    EXPECT_EQ(d.text(), u"hel");
    d.view->undoManager()->undo();
    EXPECT_EQ(d.text(), u"hello");
    d.view->undoManager()->undo();
    EXPECT_EQ(d.text(), u"");
    // Command-Z and Command-Shift-Z reach the window's undo manager through the responder chain.
    d.key(u'z', kCommand | kShift);
    EXPECT_EQ(d.text(), u"hello");
    d.key(u'z', kCommand);
    EXPECT_EQ(d.text(), u"");

    // Without undo, nothing is registered.
    Editor none(u"", false);
    none.type(u"ab");
    EXPECT_EQ(none.view->undoManager(), nullptr);
    EXPECT_FALSE(none.window->undoManager()->canUndo());
}

TEST_F(TextView, EveryChangeIsAskedForAndALimitHoldsForTypingPastingAndComposing) {
    QOInputMethod::SetFactory([] {
        auto* engine = (new QOScriptedInputMethod)->init();
        engine->setHandler(QOScriptedInputMethod::UppercasingScript());
        return static_cast<QOInputMethod*>(engine);
    });
    Editor e;
    QOStrong<TVLimitDelegate> limit = MakeObject<TVLimitDelegate>();
    limit->limit = 4;
    e.view->setDelegate(limit.get());
    e.type(u"12");
    EXPECT_EQ(limit->asked, 2);
    // Composition: each pre-edit change is asked for; the marked text is in the text.
    e.type(u"ab");
    EXPECT_EQ(e.text(), u"12ab");
    EXPECT_TRUE(e.view->hasMarkedText());
    EXPECT_EQ(e.view->markedRange(), QOMakeRange(2, 2));
    // The commit replaces the marked text once.
    e.key(u' ');
    EXPECT_EQ(e.text(), u"12AB");
    EXPECT_FALSE(e.view->hasMarkedText());
    EXPECT_EQ(e.selection(), QOMakeRange(4, 0));
    // At the limit a composition cannot start, and its commit inserts nothing: the text stays.
    e.key(u'c');
    EXPECT_FALSE(e.view->hasMarkedText());
    e.key(u' ');
    EXPECT_EQ(e.text(), u"12AB");
    // A paste that would pass the limit inserts nothing, not even the part that fits.
    QOPasteboard::generalPasteboard()->clearContents();
    QOPasteboard::generalPasteboard()->setString_forType(QOSTR("xyz"), QOPasteboardTypeString);
    e.view->setSelectedRange({3, 1});
    e.key(u'v', kCommand);
    EXPECT_EQ(e.text(), u"12AB");
    limit->limit = 6;
    e.key(u'v', kCommand);
    EXPECT_EQ(e.text(), u"12Axyz");
    EXPECT_EQ(limit->replacements.back(), u"xyz");
    QOInputMethod::SetFactory(nullptr);
}

TEST_F(TextView, CompositionShowsMarkedTextConsumesItsKeysAndCommitsOnce) {
    QOInputMethod::SetFactory([] {
        auto* engine = (new QOScriptedInputMethod)->init();
        engine->setHandler(QOScriptedInputMethod::UppercasingScript());
        return static_cast<QOInputMethod*>(engine);
    });
    Editor e(u"x");
    QOStrong<TVLimitDelegate> counter = MakeObject<TVLimitDelegate>();
    e.view->setDelegate(counter.get());
    QOTextInputContext* ctx = e.view->inputContext();
    ASSERT_NE(ctx, nullptr);
    ASSERT_NE(ctx->inputMethod(), nullptr);
    EXPECT_EQ(QOTextInputContext::currentInputContext(), ctx);
    e.type(u"ka");
    EXPECT_EQ(ctx->_engineKeyCount(), 2u);
    EXPECT_EQ(e.text(), u"xka");
    EXPECT_EQ(e.view->markedRange(), QOMakeRange(1, 2));
    EXPECT_EQ(e.selection(), QOMakeRange(3, 0));
    // The marked range's first rectangle is in screen coordinates: inside the window's frame.
    QORange actual{0, 0};
    const QORect screen = e.view->firstRectForCharacterRange_actualRange(e.view->markedRange(), &actual);
    EXPECT_EQ(actual, QOMakeRange(1, 2));
    EXPECT_TRUE(QORectContainsRect(e.window->frame(), screen));
    const QORect inView = e.view->convertRect_fromView(e.window->convertRectFromScreen(screen), nullptr);
    EXPECT_NEAR(inView.origin.y, 0, 0.01);
    EXPECT_GT(inView.size.width, 0);
    // Backspace edits the composition, not the text.
    e.key(QODeleteCharacter);
    EXPECT_EQ(e.text(), u"xk");
    e.key(u'i');
    e.key(u' ');
    EXPECT_EQ(e.text(), u"xKI");
    EXPECT_FALSE(e.view->hasMarkedText());
    // One undo step for the whole composition.
    e.view->undoManager()->undo();
    EXPECT_EQ(e.text(), u"x");

    // A cancelled composition inserts nothing; keys without a composition reach the bindings.
    e.type(u"zz");
    e.key(QOEscapeCharacter);
    EXPECT_EQ(e.text(), u"x");
    EXPECT_FALSE(e.view->hasMarkedText());
    const int changesBefore = counter->changes;
    e.key(u'1');
    EXPECT_EQ(e.text(), u"x1");
    EXPECT_EQ(counter->changes, changesBefore + 1);
    // A switch of input source drops a composition.
    e.type(u"q");
    ASSERT_TRUE(e.view->hasMarkedText());
    QOTextInputContext::_keyboardSelectionDidChange();
    EXPECT_FALSE(e.view->hasMarkedText());
    EXPECT_EQ(e.text(), u"x1");
    QOInputMethod::SetFactory(nullptr);
}

// A key event's window-system record keeps the parameters the program sets on it (a repeated key
// handed to an input method is marked so), each by its code, the last value winning; a new record
// has none, and a record passes through the input context with the event untouched.
TEST_F(TextView, AKeysRecordKeepsTheParametersSetOnIt) {
    Editor e(u"x");
    QOEvent* repeat = QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, 0, QOClockNow(), e.window->windowNumber(), nullptr, Chars(u'a'),
            Chars(u'a'), true, 0);
    EXPECT_EQ(repeat->_nativeEvent(), nullptr);
    QOStrong<QONativeEvent> record = Adopt(new QONativeEvent);
    repeat->_setNativeEvent(record.get());
    EXPECT_FALSE(record->hasValueForParameter('iPAH'));
    EXPECT_FALSE(record->boolValueForParameter('iPAH'));
    record->setBoolValue_forParameter(true, 'iPAH');
    record->setBoolValue_forParameter(false, 'othr');
    EXPECT_TRUE(record->hasValueForParameter('iPAH'));
    EXPECT_TRUE(record->boolValueForParameter('iPAH'));
    EXPECT_TRUE(record->hasValueForParameter('othr'));
    EXPECT_FALSE(record->boolValueForParameter('othr'));
    record->setBoolValue_forParameter(false, 'iPAH');
    EXPECT_FALSE(record->boolValueForParameter('iPAH'));
    EXPECT_TRUE(e.view->inputContext()->handleEvent(repeat));
    EXPECT_EQ(e.text(), u"xa");
    EXPECT_EQ(repeat->_nativeEvent(), record.get());
    EXPECT_TRUE(record->hasValueForParameter('iPAH'));
}

// Edits beside a composition, without an input method: each leaves the text the case says, and
// undoing everything gives the first text back, redoing everything the text after the edits.
TEST_F(TextView, EditsBesideACompositionKeepUndoInStepWithTheText) {
    struct Case {
        const char* name;
        void (*steps)(Editor&);
        std::u16string after;
    } cases[] = {
        {"marking another range commits the marked text first",
         [](Editor& e) {
             e.mark(u"ka", {3, 0});
             e.mark(u"X", {2, 0});
             EXPECT_EQ(e.view->markedRange(), QOMakeRange(2, 1));
         },
         u"ReXpkaree"},
        {"pasting over marked text takes its place",
         [](Editor& e) {
             QOPasteboard::generalPasteboard()->clearContents();
             QOPasteboard::generalPasteboard()->setString_forType(QOSTR("PP"), QOPasteboardTypeString);
             e.mark(u"abc", {3, 0});
             e.key(u'v', kCommand);
             EXPECT_FALSE(e.view->hasMarkedText());
         },
         u"RepPPree"},
        {"typing elsewhere commits the marked text",
         [](Editor& e) {
             e.mark(u"ka", {3, 0});
             e.view->insertText_replacementRange(QOSTR("Z"), {0, 0});
             e.mark(u"q");
             e.view->unmarkText();
         },
         u"ZqRepkaree"},
        {"deleting inside marked text commits it first",
         [](Editor& e) {
             e.mark(u"ka", {3, 0});
             e.view->deleteBackward(nullptr);
         },
         u"Repkree"},
        {"undoing while composing cancels the composition and undoes the step before",
         [](Editor& e) {
             e.type(u"!");
             e.window->undoManager()->_endEventGroup();
             e.mark(u"ka");
             e.key(u'z', kCommand);
             EXPECT_FALSE(e.view->hasMarkedText());
         },
         u"Repree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e(u"Repree");
        e.view->setSelectedRange({6, 0});
        e.window->undoManager()->removeAllActions();
        c.steps(e);
        EXPECT_EQ(e.text(), c.after);
        e.view->unmarkText();
        QOUndoManager* undo = e.window->undoManager();
        undo->_endEventGroup();
        const std::u16string last = [&] {
            while (undo->canRedo())
                undo->redo();
            return e.text();
        }();
        while (undo->canUndo())
            undo->undo();
        EXPECT_EQ(e.text(), u"Repree");
        while (undo->canRedo())
            undo->redo();
        EXPECT_EQ(e.text(), last);
    }
}

TEST_F(TextView, CutCopyAndPasteUseTheGeneralPasteboard) {
    Editor e(u"hello world");
    QOPasteboard* board = QOPasteboard::generalPasteboard();
    e.view->setSelectedRange({0, 5});
    const long count = board->changeCount();
    e.key(u'c', kCommand);
    EXPECT_GT(board->changeCount(), count);
    EXPECT_EQ(board->stringForType(QOPasteboardTypeString)->utf8(), "hello");
    e.view->setSelectedRange({6, 5});
    e.key(u'x', kCommand);
    EXPECT_EQ(e.text(), u"hello ");
    e.key(u'v', kCommand);
    e.key(u'v', kCommand);
    EXPECT_EQ(e.text(), u"hello worldworld");
    // Only plain text is kept.
    EXPECT_FALSE(board->setString_forType(QOSTR("x"), QOSTR("public.png")));
    EXPECT_EQ(board->stringForType(QOSTR("public.png")), nullptr);
}

// A text view of several lines takes pasted line breaks and tabs as they are (a field takes them
// as spaces: the field's tests).
TEST_F(TextView, AViewOfSeveralLinesPastesBreaksAndTabsAsTheyAre) {
    Editor e(u"");
    QOPasteboard::generalPasteboard()->clearContents();
    QOPasteboard::generalPasteboard()->setString_forType(QOSTR("two\nlines\tand\r\na tab"),
                                                         QOPasteboardTypeString);
    QOApp->sendEvent(Key(u'v', kCommand, e.window.get()));
    EXPECT_EQ(e.text(), u"two\nlines\tand\r\na tab");
}

// Without a display the list does not show: it chooses what a test set for it, or nothing (the
// list on screen: ToolkitCompletionListTests.cpp).
TEST_F(TextView, CompletionWithoutADisplayChoosesTheEntryATestSetOrLeavesTheWord) {
    Editor e(u"open Repo");
    QOStrong<TVLimitDelegate> d = MakeObject<TVLimitDelegate>();
    QOStrong<QOArray> words(QOArray::arrayWithObjects({QOSTR("Report"), QOSTR("Repository")}));
    d->completions = words.get();
    e.view->setDelegate(d.get());
    EXPECT_EQ(e.view->rangeForUserCompletion(), QOMakeRange(5, 4));
    e.key(QOEscapeCharacter, kOption);
    EXPECT_EQ(e.text(), u"open Repo");
    QOCompletionList::_setIndexToChooseOnNextRun(1);
    e.key(QOEscapeCharacter, kOption);
    EXPECT_EQ(e.text(), u"open Repository");
    EXPECT_EQ(e.selection(), QOMakeRange(15, 0));
    // No partial word: nothing to complete.
    Editor empty(u"x ");
    empty.view->setDelegate(d.get());
    const long beeps = QOApp->_beepCount();
    empty.key(QOEscapeCharacter, kOption);
    EXPECT_EQ(QOApp->_beepCount(), beeps + 1);
}

TEST_F(TextView, AccessibilityValuesComeFromTheViewsState) {
    Editor e(u"one\ntwo");
    e.view->setSelectedRange({4, 2});
    e.view->setAccessibilityIdentifier(QOSTR("notes"));
    QOArray* names = e.view->accessibilityAttributeNames();
    EXPECT_EQ(names->count(), 18u);
    auto value = [&](QOString* name) { return e.view->accessibilityAttributeValue(name); };
    EXPECT_TRUE(value(QOAccessibilityRoleAttribute)->isEqual(QOAccessibilityTextFieldRole));
    EXPECT_TRUE(value(QOAccessibilitySelectedTextAttribute)->isEqual(QOSTR("tw")));
    EXPECT_EQ(static_cast<QOValue*>(value(QOAccessibilitySelectedTextRangeAttribute))->rangeValue(),
              QOMakeRange(4, 2));
    EXPECT_EQ(static_cast<QONumber*>(value(QOAccessibilityNumberOfCharactersAttribute))->integerValue(), 7);
    EXPECT_EQ(static_cast<QONumber*>(value(QOAccessibilityInsertionPointLineNumberAttribute))->integerValue(),
              1);
    EXPECT_TRUE(static_cast<QONumber*>(value(QOAccessibilityFocusedAttribute))->boolValue());
    EXPECT_TRUE(value(QOAccessibilityIdentifierAttribute)->isEqual(QOSTR("notes")));
    EXPECT_EQ(value(QOAccessibilityWindowAttribute), e.window.get());
    EXPECT_EQ(static_cast<QOValue*>(value(QOAccessibilityVisibleCharacterRangeAttribute))->rangeValue(),
              QOMakeRange(0, 7));
}

class TextViewClock : public ToolkitFakeClockFixture {};

TEST_F(TextViewClock, TheInsertionPointBlinksOnTheClockAndRestsWhenIdleOrNotKey) {
    Editor e(u"abc");
    rovantest::DrainMainRunLoop();
    ASSERT_TRUE(e.view->_insertionPointOn());
    ASSERT_TRUE(e.view->_hasInsertionPointTimer());
    const QOTimeInterval t0 = QOClockNow();
    rovantest::SpinMainRunLoopUntilDate(t0 + 0.45);
    EXPECT_TRUE(e.view->_insertionPointOn());
    rovantest::SpinMainRunLoopUntilDate(t0 + 0.55);
    EXPECT_FALSE(e.view->_insertionPointOn());
    rovantest::SpinMainRunLoopUntilDate(t0 + 1.05);
    EXPECT_TRUE(e.view->_insertionPointOn());
    rovantest::SpinMainRunLoopUntilDate(t0 + 1.55);
    EXPECT_FALSE(e.view->_insertionPointOn());
    // A key turns it on at once, and the next off phase comes half a second later.
    e.key(QOLeftArrowFunctionKey);
    EXPECT_TRUE(e.view->_insertionPointOn());
    const QOTimeInterval t1 = QOClockNow();
    rovantest::SpinMainRunLoopUntilDate(t1 + 0.45);
    EXPECT_TRUE(e.view->_insertionPointOn());
    rovantest::SpinMainRunLoopUntilDate(t1 + 0.55);
    EXPECT_FALSE(e.view->_insertionPointOn());
    // After 10 s without input it stays on and no timer runs.
    rovantest::SpinMainRunLoopUntilDate(t1 + 10.6);
    EXPECT_TRUE(e.view->_insertionPointOn());
    EXPECT_FALSE(e.view->_hasInsertionPointTimer());
    rovantest::SpinMainRunLoopUntilDate(t1 + 12);
    EXPECT_TRUE(e.view->_insertionPointOn());
    // A selection shows no insertion point.
    e.key(QORightArrowFunctionKey, kShift);
    EXPECT_FALSE(e.view->_insertionPointOn());
    EXPECT_FALSE(e.view->_hasInsertionPointTimer());
    e.key(QORightArrowFunctionKey);
    EXPECT_TRUE(e.view->_hasInsertionPointTimer());
    // A window that is not key has no insertion point and no timer, so an idle window wakes
    // nothing.
    QOStrong<QOWindow> other = MakeWindow(QOMakeRect(600, 100, 100, 100));
    other->makeKeyAndOrderFront(nullptr);
    EXPECT_FALSE(e.window->isKeyWindow());
    EXPECT_FALSE(e.view->_insertionPointOn());
    EXPECT_FALSE(e.view->_hasInsertionPointTimer());
    e.window->makeKeyWindow();
    EXPECT_TRUE(e.view->_insertionPointOn());
    EXPECT_TRUE(e.view->_hasInsertionPointTimer());
}
