// The completion list on screen (run on the offscreen backend) and the combo box: a text view's
// complete: through the list (keys, clicks, a press outside, a key that is typed), the list's
// place under the word, a long list drawing only its rows in sight; the combo box's entries from a
// data source or its own list, opened by the Down key or the button, closed from code, and its
// value following typing for observers of a dependent key.

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOComboBox.h"
#include "Platform/Toolkit/QOCompletionList.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenuWindow.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOWindow.h"

#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using toolkittest::Adopt;
using toolkittest::Key;
using toolkittest::MakeObject;
using toolkittest::Mouse;

namespace {

class TClWords : public QOObject, public QOTextViewDelegate {
    QO_CLASS(TClWords, QOObject)
public:
    QOStrong<QOArray> words;
    long initial = 0;
    std::vector<std::string> commands;
    QOArray* textView_completions_forPartialWordRange_indexOfSelectedItem(QOTextView*, QOArray*, QORange,
                                                                          long* index) override {
        *index = initial;
        return words.get();
    }
    bool textView_doCommandBySelector(QOTextView*, QOSel command) override {
        if (command != QOSel("complete:")) commands.push_back(command.name());
        return false;
    }
};
QO_DEFINE_CLASS(TClWords, QOObject)
QO_ADOPTS(QOTextViewDelegate)
QO_METHOD(textView_completions_forPartialWordRange_indexOfSelectedItem,
          "textView:completions:forPartialWordRange:indexOfSelectedItem:")
QO_METHOD(textView_doCommandBySelector, "textView:doCommandBySelector:")
QO_END_CLASS

// The entries of a combo box, and an owner whose key depends on the box's "stringValue".
class TClSource : public QOObject, public QOComboBoxDataSource {
    QO_CLASS(TClSource, QOObject)
public:
    std::vector<QOStrong<QOObject>> entries;
    int asked = 0;
    QOStrong<QOComboBox> box;
    long numberOfItemsInComboBox(QOComboBox*) override {
        ++asked;
        return static_cast<long>(entries.size());
    }
    QOObject* comboBox_objectValueForItemAtIndex(QOComboBox*, long index) override {
        return entries[static_cast<size_t>(index)].get();
    }
    QOComboBox* pathBox() const { return box.get(); }
    bool hasText() const { return box && box->stringValue()->length() > 0; }
};
QO_DEFINE_CLASS(TClSource, QOObject)
QO_ADOPTS(QOComboBoxDataSource)
QO_READONLY_PROPERTY("_pathComboBox", pathBox)
QO_READONLY_PROPERTY("hasText", hasText)
QO_DEPENDS_ON("hasText", "_pathComboBox.stringValue")
QO_END_CLASS

class TClObserver : public QOObject {
    QO_CLASS(TClObserver, QOObject)
public:
    std::vector<bool> seen;
    void observeValueForKeyPath_ofObject_change_context(const QOString*, QOObject* object, QODictionary*,
                                                        void*) override {
        seen.push_back(static_cast<TClSource*>(object)->hasText());
    }
};
QO_DEFINE_CLASS(TClObserver, QOObject)
QO_END_CLASS

QOArray* Strings(std::initializer_list<const char*> names) {
    QOMutableArray* a = QOMutableArray::mutableArray();
    for (const char* n : names)
        a->addObject(QOString::stringWithUTF8String(n));
    return a;
}

class ToolkitCompletionListTest : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        QOMenuTracking::_SetOpensOnScreen(true);
        window = toolkittest::MakeWindow({{100, 100}, {400, 300}});
        view = Adopt(static_cast<QOTextView*>((new QOTextView)->initWithFrame({{0, 0}, {400, 300}})));
        window->contentView()->addSubview(view.get());
        window->makeKeyAndOrderFront(nullptr);
        window->makeFirstResponder(view.get());
        words = MakeObject<TClWords>();
        words->words = Strings({"Report", "Repository", "Reprise"});
        view->setDelegate(words.get());
    }
    void TearDown() override {
        QOMenuTracking::_SetOpensOnScreen(false);
        QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);
        window->orderOut(nullptr);
        ToolkitFixture::TearDown();
    }
    void post(QOEvent* event) { QOApp->postEvent_atStart(event, false); }
    void keys(const std::u16string& chars) {
        for (char16_t c : chars)
            post(Key(c, 0, window.get()));
    }
    // Option-Escape, the key bound to complete:, through the window's dispatch.
    void complete() { QOApp->sendEvent(Key(QOEscapeCharacter, QOEventModifierFlagOption, window.get())); }
    void setText(const char16_t* text) {
        view->setString(QOString::stringWithCharacters(text, std::char_traits<char16_t>::length(text)));
    }
    std::u16string text() const { return std::u16string(view->string()->view()); }
    // The middle of a row of the list when it opens under the word (window coordinates).
    QOPoint rowPoint(long row) const {
        const QORect word = window->convertRectFromScreen(
            view->firstRectForCharacterRange_actualRange(view->rangeForUserCompletion(), nullptr));
        const double rowHeight =
            Adopt((new QOCompletionListView)->initWithNames(words->words.get()))->rowHeight();
        return {word.origin.x + 20, word.origin.y - 1 - rowHeight * (double(row) + 0.5)};
    }

    QOStrong<QOWindow> window;
    QOStrong<QOTextView> view;
    QOStrong<TClWords> words;
};

} // namespace

// One table of scripted input queued before complete: opens the list, and the text after it.
TEST_F(ToolkitCompletionListTest, KeysAndClicksChooseOrDismissAndOtherKeysAreTyped) {
    struct Case {
        const char* name;
        std::function<void()> script;
        std::u16string after;
        std::vector<std::string> commands;
    };
    Case cases[] = {
        {"Return chooses the name highlighted first", [&] { keys(u"\r"); }, u"open Report", {}},
        {"Down moves, keypad Enter chooses", [&] { keys(u"\uF701\x03"); }, u"open Repository", {}},
        {"Up from the top wraps; Tab chooses and is offered to the delegate",
         [&] { keys(u"\uF700\t"); },
         u"open Reprise",
         {"insertTab:"}},
        {"End and Home go to the ends", [&] { keys(u"\uF72B\uF729\uF72B\r"); }, u"open Reprise", {}},
        {"Escape leaves the word", [&] { keys(u"\uF701\x1B"); }, u"open Repo", {}},
        {"another key closes the list and is typed", [&] { keys(u"\uF701x"); }, u"open Repox", {}},
        {"a press outside leaves the word",
         [&] {
             post(Mouse(QOEventTypeLeftMouseDown, {390, 290}, window.get()));
         },
         u"open Repo",
         {}},
        {"a click on a row chooses it",
         [&] {
             post(Mouse(QOEventTypeLeftMouseDown, rowPoint(1), window.get()));
             post(Mouse(QOEventTypeLeftMouseUp, rowPoint(1), window.get()));
         },
         u"open Repository",
         {}},
    };
    for (Case& c : cases) {
        setText(u"open Repo");
        view->setSelectedRange({9, 0});
        words->commands.clear();
        c.script();
        complete();
        // A key given back to the queue is typed at the next turn.
        rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; });
        EXPECT_EQ(text(), c.after) << c.name;
        EXPECT_EQ(view->selectedRange().location, c.after.size()) << c.name << ": the caret after the name";
        EXPECT_EQ(words->commands, c.commands) << c.name;
        EXPECT_FALSE(QOCompletionList::IsOpen()) << c.name;
        EXPECT_EQ(window->childWindows()->count(), 0u) << c.name;
    }
}

// The list stands under the word in a child of the window, and a list of 100,000 names draws only
// the rows in sight; Cancel closes it from code.
TEST_F(ToolkitCompletionListTest, OpensUnderTheWordAndDrawsOnlyTheRowsInSight) {
    QOMutableArray* many = QOMutableArray::mutableArray();
    for (int i = 0; i < 100000; i++)
        many->addObject(QOString::stringWithUTF8String(("Repo " + std::to_string(i)).c_str()));
    words->words = many;
    words->initial = 99990;
    setText(u"open Repo");
    view->setSelectedRange({9, 0});
    const QORect word = view->firstRectForCharacterRange_actualRange({5, 4}, nullptr);
    QORect listFrame = QOZeroRect;
    long drawn = -1, lit = -1;
    bool child = false;
    QORunLoop::mainRunLoop()->performBlock([&] {
        QOCompletionListWindow* list = QOCompletionList::_OpenWindow();
        ASSERT_NE(list, nullptr);
        listFrame = list->frame();
        child = list->parentWindow() == window.get();
        list->display();
        drawn = list->listView()->_rowsDrawnLastPass();
        lit = list->listView()->highlightedRow();
        QOCompletionList::Cancel();
    });
    complete();
    EXPECT_EQ(listFrame.origin.x, word.origin.x);
    EXPECT_EQ(QORectGetMaxY(listFrame), word.origin.y);
    EXPECT_TRUE(child);
    EXPECT_EQ(lit, 99990);
    EXPECT_GT(drawn, 0);
    EXPECT_LE(drawn, QOCompletionListWindow::kVisibleRows + 1);
    EXPECT_EQ(text(), u"open Repo");
    EXPECT_FALSE(QOCompletionList::IsOpen());
}

// The combo box: entries from a data source, opened by the Down key while the field is edited and
// by the button; a choice becomes the text (all of it selected); closed from code; entries that
// are no value are left out; the own list when no data source is used.
TEST_F(ToolkitCompletionListTest, ComboBoxOpensItsEntriesFromTheKeyAndTheButton) {
    view->removeFromSuperview();
    QOStrong<TClSource> source = MakeObject<TClSource>();
    source->entries = {QOStrong<QOObject>(QOSTR("/tmp")), QOStrong<QOObject>(),
                       QOStrong<QOObject>(QOSTR("~/Documents"))};
    auto box = Adopt(static_cast<QOComboBox*>((new QOComboBox)->initWithFrame({{20, 250}, {300, 24}})));
    box->setUsesDataSource(true);
    box->setDataSource(source.get());
    window->contentView()->addSubview(box.get());
    window->makeFirstResponder(box.get());
    ASSERT_NE(box->currentEditor(), nullptr);
    EXPECT_EQ(box->numberOfItems(), 3);

    // Down opens the list; Down again highlights the first entry; the null entry is not listed.
    keys(u"\uF701\uF701\r");
    QOApp->sendEvent(Key(QODownArrowFunctionKey, 0, window.get()));
    EXPECT_EQ(box->stringValue()->utf8(), "~/Documents");
    EXPECT_EQ(std::u16string(box->currentEditor()->string()->view()), u"~/Documents");
    EXPECT_EQ(box->currentEditor()->selectedRange(), QOMakeRange(0, 11));
    EXPECT_GE(source->asked, 1);

    // The button opens it with the current entry highlighted; Up goes to the one before.
    keys(u"\uF700\r");
    const QORect button = box->comboBoxCell()->buttonRectForBounds(box->bounds());
    const QOPoint inButton =
        box->convertPoint_toView({QORectGetMidX(button), QORectGetMidY(button)}, nullptr);
    toolkittest::Click(inButton, window.get());
    EXPECT_EQ(box->stringValue()->utf8(), "/tmp");

    // Closed from code: no choice, the text stays.
    bool wasOpen = false;
    QORunLoop::mainRunLoop()->performBlock([&] {
        wasOpen = box->isPopUpOpen();
        box->closePopUp();
    });
    EXPECT_EQ(box->popUp(), -1);
    EXPECT_TRUE(wasOpen);
    EXPECT_FALSE(box->isPopUpOpen());
    EXPECT_EQ(box->stringValue()->utf8(), "/tmp");

    // Its own entries without the data source.
    box->setUsesDataSource(false);
    box->addItemWithObjectValue(QOSTR("alpha"));
    keys(u"\uF701\r");
    EXPECT_EQ(box->popUp(), 0);
    EXPECT_EQ(box->stringValue()->utf8(), "alpha");
    EXPECT_EQ(QOApp->_queuedEventCount(), 0u);
}

// Typed text reaches the value at each change, so a key that depends on "_pathComboBox.stringValue"
// follows typing (in the C locale and in others alike: nothing here reads the locale).
TEST_F(ToolkitCompletionListTest, ComboBoxValueFollowsTypingForDependentKeys) {
    view->removeFromSuperview();
    QOStrong<TClSource> owner = MakeObject<TClSource>();
    owner->box = Adopt(static_cast<QOComboBox*>((new QOComboBox)->initWithFrame({{20, 250}, {300, 24}})));
    window->contentView()->addSubview(owner->box.get());
    QOStrong<TClObserver> observer = MakeObject<TClObserver>();
    owner->addObserver_forKeyPath_options_context(observer.get(), QOSTR("hasText"), 0, nullptr);
    window->makeFirstResponder(owner->box.get());
    for (char16_t c : std::u16string(u"/U"))
        QOApp->sendEvent(Key(c, 0, window.get()));
    EXPECT_EQ(owner->box->stringValue()->utf8(), "/U");
    ASSERT_GE(observer->seen.size(), 2u);
    EXPECT_TRUE(observer->seen.back());
    QOApp->sendEvent(Key(QODeleteCharacter, 0, window.get()));
    QOApp->sendEvent(Key(QODeleteCharacter, 0, window.get()));
    EXPECT_EQ(owner->box->stringValue()->utf8(), "");
    EXPECT_FALSE(observer->seen.back());
    // Text set by the program while editing goes into the field editor.
    owner->box->setStringValue(QOSTR("~/Doc"));
    EXPECT_EQ(std::u16string(owner->box->currentEditor()->string()->view()), u"~/Doc");
    EXPECT_TRUE(observer->seen.back());
    owner->removeObserver_forKeyPath(observer.get(), QOSTR("hasText"));
}
