// The floating input window: which keys it consumes, what reaches the delegate when a
// composition ends (and when it is cancelled or abandoned), where the panel opens (stored place,
// default strip, a stored place on no screen) and the shared controller's life.
#include "Shared/Tavin/RV_TFloatingInputWindow.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Platform/Toolkit/QOTextInput.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Shared/DisplayUtils.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/RV_TScreen.h"

#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The library holds objects with its own holders: the holder helpers are the library tests' own.
using namespace rvtabletest;
using toolkittest::Chars;
using toolkittest::Key;
using toolkittest::MakeScreen;
using toolkittest::Mouse;
using toolkittest::ResetApplication;
using toolkittest::ToolkitFakeClockFixture;
using toolkittest::ToolkitFixture;

namespace {

// The preference that keeps the panel's place, as a rectangle with a top-left origin. A value left
// by one test would decide where the next test's panel opens, so the fixture removes it on both
// sides of each test.
constexpr RV_TUserDefaults::RegistryID kLocationID = RV_TUserDefaults::RegistryID(270);

// Keeps each delivery as a text and a time at the same index of the two vectors, so a test can
// check what arrived, how often and with which timestamp. Returning true reports the text as
// handled.
class RecordingBrowser : public QOObject, public TFloatingInputWindowDelegateProtocol {
    QO_CLASS(RecordingBrowser, QOObject)
public:
    std::vector<std::string> texts;
    std::vector<double> times;
    bool handleUnicodeTextInput_atTime(QOString* text, double timestamp) override {
        texts.push_back(text->utf8());
        times.push_back(timestamp);
        return true;
    }
};
QO_DEFINE_CLASS(RecordingBrowser, QOObject)
QO_ADOPTS(TFloatingInputWindowDelegateProtocol)
QO_METHOD(handleUnicodeTextInput_atTime, "handleUnicodeTextInput:atTime:")
QO_END_CLASS

QOEvent* KeyAt(char16_t c, double timestamp, QOEventModifierFlags flags = 0, bool repeat = false) {
    // One string serves as both the characters and the characters ignoring modifiers, and the key
    // code is 0 for each event. Keys therefore differ by character, flags, time and repeat state;
    // Escape too is told by its character.
    QOString* s = QOString::stringWithCharacters(&c, 1);
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, flags, timestamp, 0, nullptr, s, s, repeat, 0);
}

// The controller is shared by the whole process, so a panel or a stored place would outlive the
// test that made it. The fixture starts with no stored place and ends by closing whatever panel is
// left.
class TavinFloatingInput : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kLocationID);
        // The expected frames rest on this one screen: the default strip is 1440 wide, and its
        // height of 900 is what vertical flips are reckoned from.
        QOScreen::setScreens(QOArray::arrayWithObject(MakeScreen(QOMakeRect(0, 0, 1440, 900), 1, 1)));
    }
    void TearDown() override {
        // Asks for an existing controller, since singleton() would build one just to be closed.
        // Closing the window also drops the shared controller, so the next test starts with a new
        // one.
        if (RV_TFloatingInputWindowController* shared =
                RV_TFloatingInputWindowController::_sharedControllerIfAny())
            shared->window()->close();
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kLocationID);
        ToolkitFixture::TearDown();
    }
    // The shared panel with a composing engine: letters compose, a space commits them raised to
    // upper case, Escape cancels, other keys pass.
    RV_TFloatingInputWindowController* Composing() {
        // Installs the engine on the shared controller's own input context, so the tests' later
        // calls through that controller meet the script. The local reference ends on return; from
        // then on the context has to keep the engine alive.
        RV_TFloatingInputWindowController* controller = RV_TFloatingInputWindowController::singleton();
        TQORef<QOScriptedInputMethod> engine = AdoptQORef((new QOScriptedInputMethod)->init());
        engine->setHandler(QOScriptedInputMethod::UppercasingScript());
        controller->inputContext()->setInputMethod(engine.get());
        return controller;
    }
};

} // namespace

TEST_F(TavinFloatingInput, CommandKeysAndDeadKeysAreNeverConsumedNorComposed) {
    RV_TFloatingInputWindowController* controller = Composing();
    TQORef<RecordingBrowser> browser = MakeObject<RecordingBrowser>();
    // Counted before the two keys are sent and compared after them: a false result alone would not
    // show that the engine was never asked.
    const size_t engineKeys = controller->inputContext()->_engineKeyCount();
    EXPECT_FALSE(controller->preProcessedByInputMethod_forDelegate(KeyAt(u'a', 1, QOEventModifierFlagCommand),
                                                                   browser.get()));
    // The same letter would start a composition under this script, so the dead-key mark alone
    // accounts for it being passed over.
    QOEvent* dead = KeyAt(u'a', 2);
    dead->_setDeadKey(true);
    EXPECT_FALSE(controller->preProcessedByInputMethod_forDelegate(dead, browser.get()));
    EXPECT_EQ(controller->inputContext()->_engineKeyCount(), engineKeys);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_TRUE(browser->texts.empty());
}

// Uses the controller without the composing script. False tells the view to handle the letter
// itself, so nothing may be delivered as well, or the letter would be entered twice. The panel's
// text must be empty again too, or the letter would turn up in a later composition.
TEST_F(TavinFloatingInput, APlainLetterWithoutCompositionGoesBackToTheView) {
    RV_TFloatingInputWindowController* controller = RV_TFloatingInputWindowController::singleton();
    TQORef<RecordingBrowser> browser = MakeObject<RecordingBrowser>();
    EXPECT_FALSE(controller->preProcessedByInputMethod_forDelegate(KeyAt(u'a', 1), browser.get()));
    EXPECT_EQ(controller->window()->text()->length(), 0u);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_TRUE(browser->texts.empty());
}

// Follows one composition by its keys: "k" at 1 opens the panel, "a" at 2 extends the text, and
// the space at 3.5 commits "KA". The delivery carries 3.5, the time of the committing key, not
// that of the first one. All three keys are consumed, including the two that deliver nothing.
TEST_F(TavinFloatingInput, ACompositionShowsThePanelAndDeliversTheFinishedTextOnce) {
    RV_TFloatingInputWindowController* controller = Composing();
    TQORef<RecordingBrowser> browser = MakeObject<RecordingBrowser>();
    EXPECT_TRUE(controller->preProcessedByInputMethod_forDelegate(KeyAt(u'k', 1), browser.get()));
    EXPECT_TRUE(controller->window()->isVisible());
    // The panel shows without becoming the key window, so keyboard focus is not taken from the
    // window being typed in.
    EXPECT_FALSE(controller->window()->isKeyWindow());
    EXPECT_TRUE(controller->preProcessedByInputMethod_forDelegate(KeyAt(u'a', 2), browser.get()));
    EXPECT_TRUE(browser->texts.empty());
    EXPECT_TRUE(controller->preProcessedByInputMethod_forDelegate(KeyAt(u' ', 3.5), browser.get()));
    EXPECT_EQ(browser->texts, (std::vector<std::string>{"KA"}));
    EXPECT_EQ(browser->times, (std::vector<double>{3.5}));
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_EQ(controller->window()->text()->length(), 0u);
    // The panel's place is kept, in top-left-origin coordinates.
    EXPECT_EQ(RV_TUserDefaults::rectForRegID(kLocationID),
              DisplayUtils::FlipVertical(controller->window()->frame()));

    // Cancelled by the input method: hidden, nothing delivered, yet the key is consumed.
    EXPECT_TRUE(controller->preProcessedByInputMethod_forDelegate(KeyAt(u'x', 4), browser.get()));
    EXPECT_TRUE(
        controller->preProcessedByInputMethod_forDelegate(KeyAt(QOEscapeCharacter, 5), browser.get()));
    EXPECT_FALSE(controller->window()->isVisible());
    // The one entry is the "KA" from before; the recorder is not emptied between the two
    // compositions.
    EXPECT_EQ(browser->texts.size(), 1u);
}

// Here the composition ends from outside, with no key event passing through the controller. Text
// composed so far is dropped, not committed, and the panel is hidden and emptied.
TEST_F(TavinFloatingInput, SwitchingTheInputSourceAbandonsTheComposition) {
    RV_TFloatingInputWindowController* controller = Composing();
    TQORef<RecordingBrowser> browser = MakeObject<RecordingBrowser>();
    controller->preProcessedByInputMethod_forDelegate(KeyAt(u'k', 1), browser.get());
    // Must hold first: with no panel showing, the checks after the switch would pass without a
    // composition ever having begun.
    ASSERT_TRUE(controller->window()->isVisible());
    QOTextInputContext::_keyboardSelectionDidChange();
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_EQ(controller->window()->text()->length(), 0u);
    EXPECT_TRUE(browser->texts.empty());
}

TEST_F(TavinFloatingInput, ThePanelOpensAtItsStoredPlaceOrAlongTheBottomOfThePrimaryScreen) {
    // Only y changes between the two origins: the stored top of 200 and height of 40 on a screen
    // 900 high give 900 - 200 - 40 = 660. The place at x 3000 lies beyond the screen's right edge
    // at 1440, so it falls back to the strip.
    struct Case {
        const char* name;
        bool stored;
        QORect place;    // top-left-origin
        QORect expected; // the panel's frame, bottom-left origin
    } cases[] = {
        {"nothing stored", false, {}, {{0, 0}, {1440, 20}}},
        {"a stored place", true, {{100, 200}, {300, 40}}, {{100, 660}, {300, 40}}},
        // A monitor since removed: the default strip, not a place no one sees.
        {"a place on no screen", true, {{3000, 200}, {300, 40}}, {{0, 0}, {1440, 20}}},
    };
    for (const Case& k : cases) {
        // The place is read when the controller is built. Without closing the previous case's
        // panel, singleton() would return it and the new preference would have no effect.
        if (RV_TFloatingInputWindowController* shared =
                RV_TFloatingInputWindowController::_sharedControllerIfAny())
            shared->window()->close();
        if (k.stored)
            RV_TUserDefaults::setRect_forRegID(k.place, kLocationID);
        else
            RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kLocationID);
        const QORect frame = RV_TFloatingInputWindowController::singleton()->window()->frame();
        EXPECT_EQ(frame, k.expected) << k.name;
        EXPECT_NE(RV_TScreen::greatestAreaScreenForRect(frame), nullptr) << k.name;
    }
}

TEST_F(TavinFloatingInput, ClosingThePanelMakesTheNextSingletonBuildANewOne) {
    RV_TFloatingInputWindowController* first = RV_TFloatingInputWindowController::singleton();
    EXPECT_EQ(RV_TFloatingInputWindowController::singleton(), first);
    // The extra reference keeps the closed panel alive, so its address cannot be reused for the
    // second panel and the inequality below means something.
    TQORef<RV_TFloatingInputWindow> panel(first->window());
    // The controller is the toolkit's window controller of its panel.
    EXPECT_TRUE(first->isKindOfClass(QOWindowController::Class()));
    EXPECT_EQ(static_cast<QOObject*>(panel->windowController()), static_cast<QOObject*>(first));
    panel->close();
    EXPECT_EQ(RV_TFloatingInputWindowController::_sharedControllerIfAny(), nullptr);
    RV_TFloatingInputWindowController* second = RV_TFloatingInputWindowController::singleton();
    EXPECT_NE(second->window(), panel.get());
    EXPECT_FALSE(second->window()->canBecomeKeyWindow());
    EXPECT_FALSE(second->window()->canBecomeMainWindow());
    // The marked-text attributes include the panel's own.
    QOArray* valid = second->window()->floatingInputView()->validAttributesForMarkedText();
    EXPECT_TRUE(valid->containsObject(QOUsesFloatingInputWindowAttributeName));
}

TEST_F(TavinFloatingInput, ARepeatedKeyMarksItsWindowSystemRecord) {
    RV_TFloatingInputWindowController* controller = RV_TFloatingInputWindowController::singleton();
    QOEvent* repeat = KeyAt(u'a', 1, 0, true);
    TQORef<QONativeEvent> native = AdoptQORef(new QONativeEvent);
    // The mark is written on the event's native record, so each event gets a record of its own to
    // read back. No delegate is needed, as the outcome is read from the record and not from a
    // delivery.
    repeat->_setNativeEvent(native.get());
    controller->preProcessedByInputMethod_forDelegate(repeat, nullptr);
    EXPECT_TRUE(native->boolValueForParameter(kFloatingInputRepeatParameter));
    // A fresh event and record show that the mark follows the event's own repeat flag and is not
    // carried over from the key before.
    QOEvent* once = KeyAt(u'a', 2);
    TQORef<QONativeEvent> other = AdoptQORef(new QONativeEvent);
    once->_setNativeEvent(other.get());
    controller->preProcessedByInputMethod_forDelegate(once, nullptr);
    EXPECT_FALSE(other->boolValueForParameter(kFloatingInputRepeatParameter));
}
