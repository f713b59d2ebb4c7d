// The alert service on the offscreen backend: real alerts and sheets, answered by keys and
// clicks the toolkit's script posts to the application's queue, which the alert's own modal loop
// (or the application, for a sheet) sends through the window's dispatch. So each key below
// presses a button only when the alert's key equivalents say so.
#include "Operations/UAlerts.h"

#include "Platform/Object/QOArray.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOPanel.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TQOWeakPtr.h"
#include "support/AlertSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char16_t kReturn = u'\r';
constexpr char16_t kEscape = u'\x1b';
constexpr QOEventModifierFlags kCommand = QOEventModifierFlagCommand;

// Looks the key up in localization table 1 and falls back to the key text itself when there is no
// entry. A missing entry therefore shows up in a title comparison as the bare key and does not
// crash. TAutoRef takes over the reference that the copying call returns.
TString LocalizedKey(const char* key) {
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(TString(key), LocalizationTable(1)));
    return text.get() ? TString(text.get()) : TString(key);
}

// The temporary TString lives until the end of the return expression, so its characters are copied
// into the std::string before they go away.
std::string Key(const char* key) {
    return LocalizedKey(key).c_str();
}

// The full form with the given titles and positions, nothing else.
int16_t ShowThree(const char* ok, const char* cancel, const char* other, UAlerts::TButtonIndex defaultButton,
                  UAlerts::TButtonIndex cancelButton) {
    return UAlerts::DisplayStdAlert(TString("Main"), TString("Sub"), TString(ok), TString(cancel),
                                    TString(other), 2, nullptr, defaultButton, cancelButton, nullptr, false,
                                    nullptr, false, false, TString(), {}, TString());
}

// An answer of two keys: the first, then (once the alert is up) the second.
QOAlertAnswer KeyThenKey(char16_t first, QOEventModifierFlags firstModifiers, char16_t second) {
    // The second key is captured by value because the hook runs after this function has returned.
    // The helper serves to show that a key does nothing. With Command-S and then Escape, a result
    // of 2 means the first key pressed no button, since pressing the first one would have given 1.
    QOAlertAnswer answer = QOAlertAnswer::Key(first, firstModifiers);
    answer.then = [second](QOAlert*) { QOAlertScript::PostKey(second); };
    return answer;
}

// Base of the alert tests. gtest builds a new fixture for each test, so each has its own recorder.
// A test pushes an answer for each alert it expects before showing it, because a modal call does
// not return until the alert has been answered.
class AlertService : public toolkittest::ToolkitFixture {
protected:
    rovantest::AlertRecorder fAlerts{QOAlertAnswer::None()};
};

TEST_F(AlertService, TheThreeArgumentFormHasTheToolkitsOKAndCancelOnReturnAndEscape) {
    struct Case {
        char16_t key;
        int16_t result;
    };
    // Two alerts in a row, each with its own answer, so the records follow the order of this loop:
    // record 0 is the alert ended by Return and record 1 the one ended by Escape.
    for (const Case c : {Case{kReturn, 1}, Case{kEscape, 2}}) {
        fAlerts.Push(QOAlertAnswer::Key(c.key));
        EXPECT_EQ(UAlerts::DisplayStdAlert(TString("Delete it?"), TString("It is gone then."), nullptr),
                  c.result);
    }
    // The count is asserted, not merely expected, so a missing alert ends the test here and the
    // indexing below cannot run past the records.
    ASSERT_EQ(fAlerts.Count(), 2u);
    const QOAlertRecord& r = fAlerts.Records()[0];
    EXPECT_EQ(r.titles, (std::vector<std::string>{"OK", Key("AL1")}));
    EXPECT_EQ(r.defaultButton, 0);
    EXPECT_EQ(r.escapeButton, 1);
    EXPECT_EQ(r.style, QOAlertStyleWarning);
    EXPECT_FALSE(r.showsHelp);
    EXPECT_TRUE(r.ended);
}

TEST_F(AlertService, KeyboardEquivalentsFollowTheTitlesAndPositions) {
    // Button positions count from 0, while the alert's result counts from 1, so a click on
    // position 0 returns 1. A position of -1 names no button. Entry i of keys and modifiers
    // belongs to button i, and an empty key with modifiers 0 means that the button has no
    // shortcut.
    struct Case {
        const char* name;
        const char* ok;
        const char* cancel;
        const char* other;
        long defaultButton, cancelButton;
        std::vector<std::string> keys;
        std::vector<QOEventModifierFlags> modifiers;
    };
    // The default takes Return and the cancel button takes Escape, both without modifiers. Each
    // other button takes Command with the lower-cased first letter of its title, if that letter is
    // ASCII and no other candidate shares it. So "Delete" and "discard" both come to d and both
    // lose it, while "Later" beside them would keep its l. With default 5 in a row of three there
    // is no default, and "Yes" gets Command-Y in place of Return.
    const std::vector<Case> cases = {
        {"S, C, D: Return, Escape, Command-D",
         "Save",
         "Cancel",
         "Don't Save",
         0,
         1,
         {"\r", "\x1b", "d"},
         {0, 0, kCommand}},
        {"one first letter for two buttons, in any case: neither",
         "OK",
         "Delete",
         "discard",
         0,
         -1,
         {"\r", "", ""},
         {0, 0, 0}},
        {"a first character at or above 128: none",
         "OK",
         "\xC3\x89teindre",
         "Later",
         0,
         -1,
         {"\r", "", "l"},
         {0, 0, kCommand}},
        {"default and cancel both 0: Return on the button",
         "Remove",
         "Keep",
         "Ask",
         0,
         0,
         {"\r", "k", "a"},
         {0, kCommand, kCommand}},
        {"positions outside the row are ignored",
         "Yes",
         "No",
         "Maybe",
         5,
         -1,
         {"y", "n", "m"},
         {kCommand, kCommand, kCommand}},
        {"an upper-case letter gives its ASCII lower case",
         "OK",
         "Ignore",
         "Later",
         0,
         -1,
         {"\r", "i", "l"},
         {0, kCommand, kCommand}},
    };
    // The process's locale, then C.UTF-8: the shortcuts do not follow the locale's case mapping.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // The name of the starting locale was copied into a string because a later setlocale call may
    // overwrite the buffer it returns.
    for (const char* locale : {before.c_str(), "C.UTF-8"}) {
        // setlocale returns null and changes nothing when the locale is not available. Without
        // this check the second pass could quietly repeat the first one under the old locale.
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.name);
            // Clearing first makes record 0 the alert of this case. The answer is a click and not
            // a key, because the row with default position 5 has no button on Return. A click on
            // position 0 ends the alert in each case with result 1, whatever shortcuts were set.
            fAlerts.Clear();
            fAlerts.Push(QOAlertAnswer::Click(0));
            EXPECT_EQ(ShowThree(c.ok, c.cancel, c.other, c.defaultButton, c.cancelButton), 1);
            ASSERT_EQ(fAlerts.Count(), 1u);
            EXPECT_EQ(fAlerts.Records()[0].keyEquivalents, c.keys);
            EXPECT_EQ(fAlerts.Records()[0].keyModifiers, c.modifiers);
        }
    }
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_ALL, before.c_str());
}

TEST_F(AlertService, TheKeysATitleEarnsPressItsButtonAndNoOtherKeyDoes) {
    struct Case {
        const char* name;
        long defaultButton, cancelButton;
        QOAlertAnswer answer;
        int16_t result;
    };
    // The KeyThenKey rows are the negative ones: their second key leads to a different result from
    // the one the first key would give if it worked. Command-C pressing Cancel would return 2, but
    // the Return that follows gives 1. A plain D pressing the third button would return 3, and
    // again Return gives 1.
    const std::vector<Case> cases = {
        {"Return presses the default", 0, 1, QOAlertAnswer::Key(kReturn), 1},
        {"Escape presses the cancel button", 0, 1, QOAlertAnswer::Key(kEscape), 2},
        {"Command-D presses the third", 0, 1, QOAlertAnswer::Key(u'd', kCommand), 3},
        {"Command-S is no shortcut of the default: Escape ends it", 0, 1, KeyThenKey(u's', kCommand, kEscape),
         2},
        {"Command-C is no shortcut of the cancel button: Return ends it", 0, 1,
         KeyThenKey(u'c', kCommand, kReturn), 1},
        {"a plain D is no shortcut: Return ends it", 0, 1, KeyThenKey(u'd', 0, kReturn), 1},
        {"default and cancel both 0: Escape presses the first", 0, 0, QOAlertAnswer::Key(kEscape), 1},
        {"default and cancel both 0: Return presses the first", 0, 0, QOAlertAnswer::Key(kReturn), 1},
        {"the Other button as cancel: Escape presses it", 0, 2, QOAlertAnswer::Key(kEscape), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fAlerts.Push(c.answer);
        EXPECT_EQ(ShowThree("Save", "Cancel", "Don't Save", c.defaultButton, c.cancelButton), c.result);
    }
}

// A button's key equivalent is a single key, and here the button holds Return as the default.
// Escape has to reach the same button too, which is what the extra helper view is for. Its empty
// frame keeps it out of sight, and its cell tells accessibility to ignore it, so a screen reader
// does not meet a second button.
TEST_F(AlertService, BothOnOneButtonAddsAHiddenHelperAccessibilityIgnores) {
    std::vector<QOView*> helpers;
    QOAlertAnswer answer = QOAlertAnswer::Key(kEscape);
    answer.then = [&helpers](QOAlert* alert) {
        // The subviews are searched while the alert is up, from the hook that runs after its
        // window has been built.
        for (const auto& v : alert->window()->contentView()->_subviews())
            if (v->isKindOfClass(RV_TNonAccessibleButton::Class())) helpers.push_back(v.get());
    };
    fAlerts.Push(answer);
    EXPECT_EQ(ShowThree("Remove", "", "", 0, 0), 1);
    ASSERT_EQ(helpers.size(), 1u);
    auto* helper = static_cast<RV_TNonAccessibleButton*>(helpers[0]);
    EXPECT_TRUE(QORectIsEmpty(helper->frame()));
    // The class is asserted first because the static_cast on the next line is valid only for a
    // cell of that class.
    ASSERT_TRUE(helper->buttonCell()->isKindOfClass(RV_TNonAccessibleButtonCell::Class()));
    EXPECT_TRUE(static_cast<RV_TNonAccessibleButtonCell*>(helper->buttonCell())->accessibilityIsIgnored());
    EXPECT_EQ(fAlerts.Records()[0].escapeButton, 0);
    EXPECT_EQ(fAlerts.Records()[0].defaultButton, 0);
}

TEST_F(AlertService, TheFormsTitlesTypesAndResults) {
    // The forms take different argument lists, so each row wraps its call in a function without
    // arguments. One loop can then check titles, style and result for all of them.
    struct Case {
        const char* name;
        std::function<int16_t()> show;
        std::vector<std::string> titles;
        QOAlertStyle style;
        QOAlertAnswer answer;
        int16_t result;
    };
    const std::vector<Case> cases = {
        {"five arguments: a caution alert",
         [] {
             return UAlerts::DisplayStdAlert(TString("M"), TString("S"), TString("Go"), TString("Stay"),
                                             nullptr);
         },
         {"Go", "Stay"},
         QOAlertStyleWarning,
         QOAlertAnswer::Key(kEscape),
         2},
        {"continue",
         [] { return UAlerts::DisplayContinueAlert(TString("M"), TString("S"), nullptr); },
         {Key("AL3"), Key("AL1")},
         QOAlertStyleWarning,
         QOAlertAnswer::Key(kReturn),
         1},
        {"ten arguments, Other appended",
         [] {
             // With the last argument false the third title is simply the third button, so a click
             // on position 2 returns 3.
             return UAlerts::DisplayStdAlert(TString("M"), TString("S"), TString("A"), TString("B"),
                                             TString("C"), 1, nullptr, 0, nullptr, false);
         },
         {"A", "B", "C"},
         QOAlertStyleInformational,
         QOAlertAnswer::Click(2),
         3},
        {"ten arguments, Other in its slot and the cancel button",
         [] {
             // The titles come out in the same order as in the row before, but with the last
             // argument true Escape answers 3 and not 2: the cancel role has moved from "B" to
             // "C".
             return UAlerts::DisplayStdAlert(TString("M"), TString("S"), TString("A"), TString("B"),
                                             TString("C"), 0, nullptr, 0, nullptr, true);
         },
         {"A", "B", "C"},
         QOAlertStyleCritical,
         QOAlertAnswer::Key(kEscape),
         3},
        {"a user message: one stop button",
         [] {
             // The lambda supplies the 1 itself, so for this row the result says nothing. What is
             // tested is the titles, the style and that Return dismisses the alert.
             TUserMessage(TString("M"), TString("S")).Display();
             return int16_t(1);
         },
         {"OK"},
         QOAlertStyleCritical,
         QOAlertAnswer::Key(kReturn),
         1},
        {"a plain alert value",
         [] {
             // The first title is left empty and is expected to come out as "OK". The empty third
             // title adds no button, so the row has two.
             TAlert alert(TString("M"), TString("S"), TString(), TString("No"), TString());
             alert.fAlertType = 3;
             return alert.DisplayStdAlert();
         },
         {"OK", "No"},
         QOAlertStyleInformational,
         QOAlertAnswer::Click(1),
         2},
        {"an unknown type keeps the toolkit's style",
         [] {
             // The number 9 matches no known type, so no style is set and the alert stays at the
             // toolkit's default, which is the warning style.
             TAlert alert(TString("M"), TString("S"), TString("Y"), TString(), TString());
             alert.fAlertType = 9;
             return alert.DisplayStdAlert();
         },
         {"Y"},
         QOAlertStyleWarning,
         QOAlertAnswer::Key(kReturn),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fAlerts.Clear();
        fAlerts.Push(c.answer);
        EXPECT_EQ(c.show(), c.result);
        ASSERT_EQ(fAlerts.Count(), 1u);
        EXPECT_EQ(fAlerts.Records()[0].titles, c.titles);
        EXPECT_EQ(fAlerts.Records()[0].style, c.style);
    }
}

// The default-made answer presses nothing. Its hook queues a block that stops the modal loop with
// a code of its own, as other code in the application might do. 0x12345 does not fit the 16-bit
// result, so the upper bits are dropped and 0x2345 is left.
TEST_F(AlertService, AResponseThatIsNoButtonIsAnsweredCutTo16Bits) {
    QOAlertAnswer answer;
    answer.then = [](QOAlert*) {
        QORunLoop::mainRunLoop()->performBlock([] { QOApp->stopModalWithCode(0x12345); });
    };
    fAlerts.Push(answer);
    EXPECT_EQ(UAlerts::DisplayStdAlert(TString("M"), TString("S"), nullptr), int16_t(0x2345));
}

TEST_F(AlertService, TheSubTextIsShownAsItIsWithItsPercentSigns) {
    // Each text would change if it were taken as a format string: "%@" and "%d" would read
    // arguments that were not passed, "%%" would shrink to "%", and a lone "%" is an incomplete
    // directive. The text must come back character for character.
    const char* texts[] = {"100% done", "%@ and %d and %%", "%", ""};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        fAlerts.Clear();
        fAlerts.Push(QOAlertAnswer::Key(kReturn));
        UAlerts::DisplayStdAlert(TString("Main"), TString(text), nullptr);
        ASSERT_EQ(fAlerts.Count(), 1u);
        EXPECT_EQ(fAlerts.Records()[0].informativeText, text);
    }
}

TEST_F(AlertService, TheSuppressionBoxCallsBackOnlyWhenOnAndHelpShowsItsButton) {
    int called = 0;
    TAlert alert(TString("M"), TString("S"), TString(), TString(), TString());
    alert.SuppressionButton(TString("Never again"), [&called] { ++called; });
    alert.fHelpAnchor = TString("anchor-1");
    QOAlertAnswer on = QOAlertAnswer::Key(kReturn);
    // Only the first of the two answers ticks the box. The same alert value is shown twice, so the
    // count going to 1 and staying there shows that the callback depends on the box's state at
    // each showing, not on its having been set up.
    on.checkSuppressionBox = true;
    fAlerts.Push(on);
    fAlerts.Push(QOAlertAnswer::Key(kReturn));
    EXPECT_EQ(alert.DisplayStdAlert(), 1);
    EXPECT_EQ(called, 1);
    EXPECT_EQ(alert.DisplayStdAlert(), 1);
    EXPECT_EQ(called, 1) << "the box was off";
    ASSERT_EQ(fAlerts.Count(), 2u);
    const QOAlertRecord& r = fAlerts.Records()[0];
    EXPECT_TRUE(r.showsSuppressionButton);
    EXPECT_EQ(r.suppressionTitle, "Never again");
    EXPECT_TRUE(r.suppressionOn);
    EXPECT_TRUE(r.showsHelp);
    EXPECT_EQ(r.helpAnchor, "anchor-1");

    // A help URL shows the help button with a delegate that opens it.
    alert = TAlert(TString("M"), TString("S"), TString(), TString(), TString());
    // The alert was replaced by a new value first, which drops the anchor and the suppression
    // button. The help button seen here can therefore come only from the URL.
    alert.fHelpURL = TString("https://example.com/help");
    bool delegated = false;
    QOAlertAnswer look = QOAlertAnswer::Key(kReturn);
    look.then = [&delegated](QOAlert* a) {
        // The delegate is looked at while the alert is up. The null test comes first, so an alert
        // without a delegate leaves the flag false and fails the expectation below.
        delegated = a->delegate() && a->delegate()->qoObject()->isKindOfClass(RV_TAlertHelpDelegate::Class());
    };
    fAlerts.Push(look);
    alert.DisplayStdAlert();
    EXPECT_TRUE(delegated);
    EXPECT_TRUE(fAlerts.Records().back().showsHelp);
}

// Asks the table directly and not through LocalizedKey, whose fallback would hide a missing entry.
// It shows no alert, so it needs no toolkit fixture. A failed expectation does not stop the loop,
// so one run names all the missing keys.
TEST(AlertServiceTexts, EveryKeyOfTheServiceAndTheStandardMessagesHasAnEntry) {
    const char* keys[] = {"AL1",  "AL3",  "AL4",  "AL12", "NE1",  "NE2",  "NE3",    "NE4",  "NE5",    "NE6",
                          "NE7",  "NE8",  "NE9",  "NE10", "NE11", "NE12", "NE13",   "NE14", "NE15",   "NE16",
                          "NE17", "NE18", "NE19", "NE20", "NE21", "NE22", "NE23",   "NE24", "NE25",   "NE26",
                          "NE27", "NE28", "NE29", "NE30", "NE31", "NE33", "NE34",   "N144", "NE78",   "NE82",
                          "NE83", "NE42", "NE43", "LA40", "LA41", "LA39", "N145",   "N146", "N147.1", "N147",
                          "LA30", "LA31", "LA32", "LA33", "LA34", "LA35", "LA35.1", "NE64", "NE42.1", "NE73",
                          "NE65", "NE59", "NE79", "NE80", "NE44", "NE45", "NE46",   "NE47", "NE57",   "NE58"};
    for (const char* key : keys) {
        TAutoRef<KFStringRef> text(TString::CopyLocalizedString(TString(key), LocalizationTable(1)));
        EXPECT_NE(text.get(), nullptr) << key;
    }
}

// -- Sheets.

class AlertSheets : public AlertService {
protected:
    // The base sets up the toolkit before a window can be made. detach gives up the helper's
    // reference and AdoptQORef takes it over without adding another, so fWindow is left as its
    // owner. The window is brought to the front as the sheets need a parent on screen.
    void SetUp() override {
        AlertService::SetUp();
        fWindow = AdoptQORef(toolkittest::MakeWindow({{100, 100}, {600, 400}}).detach());
        fWindow->makeKeyAndOrderFront(nullptr);
    }
    // The window leaves the screen while the toolkit is still set up, so this comes before the
    // base's own teardown.
    void TearDown() override {
        fWindow->orderOut(nullptr);
        AlertService::TearDown();
    }
    TQORef<QOWindow> fWindow;
};

// Implements the OK method of the protocol and no other. The sheet's buttons follow from what its
// client can answer, so this client stands for the one-button case.
class RecordingSheetClient : public QOObject, public TStdAlertSheetClientProtocol {
    QO_CLASS(RecordingSheetClient, QOObject)
public:
    std::vector<int> heard;
    void stdAlertSheetOKButtonPressed() override { heard.push_back(1); }
};

// The method is registered under its name, which lets the toolkit's runtime find it. Another
// answer method would have to be listed here too, and would then change the buttons this test
// expects.
QO_DEFINE_CLASS(RecordingSheetClient, QOObject)
QO_ADOPTS(TStdAlertSheetClientProtocol)
QO_METHOD(stdAlertSheetOKButtonPressed, "stdAlertSheetOKButtonPressed")
QO_END_CLASS

TEST_F(AlertSheets, TheButtonsAreTheOnesTheClientAnswers) {
    struct Case {
        const char* name;
        // A factory and not a ready client, so that the object is made inside the loop, under the
        // autorelease pool of its own case.
        std::function<TStdAlertSheetClientProtocol*()> client;
        std::vector<std::string> titles;
    };
    std::vector<long> twoButtonHeard;
    const std::vector<Case> cases = {
        {"no client: OK only", [] { return nullptr; }, {Key("AL4")}},
        {"an OK-only client: one button",
         [] {
             auto* c = new RecordingSheetClient;
             // new leaves one reference, which autorelease hands to the pool of the current pass.
             // The pool is drained at the end of the pass, so the client outlives the sheet it
             // answers.
             c->autorelease();
             return static_cast<TStdAlertSheetClientProtocol*>(c);
         },
         {Key("AL4")}},
        {"a two-button client",
         [&twoButtonHeard] {
             return TwoButtonAlertSheetClient([&twoButtonHeard](long b) { twoButtonHeard.push_back(b); });
         },
         {Key("AL4"), Key("AL1")}},
        {"a callback stub: three",
         [] {
             auto* stub = (new RV_TAlertCallbackStub)->init();
             stub->release(); // the stub keeps itself until a button ran
             return static_cast<TStdAlertSheetClientProtocol*>(stub);
         },
         {Key("AL4"), Key("AL1"), Key("AL12")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QOAutoreleasePool pool;
        fAlerts.Clear();
        fAlerts.Push(QOAlertAnswer::Key(kReturn));
        // The titles are passed empty, so the ones recorded are the localized defaults for the
        // buttons that the client calls for.
        UAlerts::DisplayStdAlertSheet(c.client(), fWindow.get(), TString("Main"), TString("Sub"), TString(),
                                      TString(), TString(), QOAlertStyleWarning, 0, false, TString(), {});
        // A sheet call returns while the sheet is still up. The main run loop has to turn for the
        // key to be delivered and the sheet to end, and the checks below hold only after that.
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
            [&] { return fAlerts.Count() == 1 && fAlerts.Records()[0].ended; }));
        EXPECT_TRUE(fAlerts.Records()[0].sheet);
        EXPECT_EQ(fAlerts.Records()[0].titles, c.titles);
        EXPECT_EQ(fWindow->attachedSheet(), nullptr);
    }
    // The callback is given the button's number counting from 1. Return pressed the first button
    // of the one case that uses this client, which leaves a single 1.
    EXPECT_EQ(twoButtonHeard, std::vector<long>{1});
}

TEST_F(AlertSheets, TheClientHearsTheButtonAndTheControllerGoesWithTheSheet) {
    TQOWeakPtr<RV_TAlertCallbackStub> weakStub;
    std::vector<std::string> heard;
    {
        // The inner block ends the pool, and with it any autoreleased reference to the stub,
        // before the test checks that the stub is gone.
        QOAutoreleasePool pool;
        auto* stub = (new RV_TAlertCallbackStub)->init();
        stub->setOk([&heard] { heard.push_back("ok"); });
        stub->setOther([&heard] { heard.push_back("other"); });
        weakStub = stub;
        // "Keep Both" is the only title that starts with K, so Command-K presses the third button
        // and the stub's "other" callback runs.
        fAlerts.Push(QOAlertAnswer::Key(u'k', kCommand));
        int suppressed = 0;
        TAlert alert(TString("Replace?"), TString("An item of the name exists."), TString("Replace"),
                     TString("Stop"), TString("Keep Both"));
        alert.SuppressionButton(TString(), [&suppressed] { ++suppressed; });
        alert.DisplayStdAlertSheet(stub, fWindow.get());
        // Drops the test's own reference while the sheet is still up. The weak pointer, which
        // keeps nothing alive, then shows whether the stub is still there.
        stub->release();
        EXPECT_FALSE(weakStub.Expired()) << "the stub keeps itself";
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !heard.empty(); }));
        EXPECT_EQ(suppressed, 0);
    }
    // The callback is heard before the sheet's remaining work has finished. Draining the run loop
    // lets that work run and release what it holds before expiry is checked.
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(heard, std::vector<std::string>{"other"}) << "Command-K is Keep Both's";
    EXPECT_TRUE(weakStub.Expired()) << "let go once a button ran";
}

// -- User messages queued while an alert runs.

TEST_F(AlertService, AMessageQueuedFromAWorkerDuringAModalAlertIsShownOnTopOfItTsan) {
    std::atomic<bool> posted{false};
    size_t shownWithNested = 0;
    QOAlertAnswer outer;
    // This answer presses nothing, so the outer alert stays up. The join runs on the main thread,
    // so QueueMessage must return on the worker without waiting for the message to be shown;
    // otherwise both threads would wait for each other.
    outer.then = [&posted](QOAlert*) {
        std::thread worker([&posted] {
            TUserMessage::QueueMessage(TString("From a worker"), TString("Shown over the question."));
            posted = true;
        });
        worker.join();
    };
    // The message's Return is posted first and the hook's Escape after it. Return dismisses the
    // upper alert, and Escape then reaches the outer one and gives its result of 2.
    QOAlertAnswer nested = QOAlertAnswer::Key(kReturn);
    nested.then = [&shownWithNested](QOAlert*) {
        shownWithNested = QOAlertScript::ShownAlerts().size();
        // The outer alert's answer, taken once the message is dismissed and it is key again.
        QOAlertScript::PostKey(kEscape);
    };
    fAlerts.Push(outer);
    fAlerts.Push(nested);
    EXPECT_EQ(UAlerts::DisplayStdAlert(TString("Question"), TString("Sub"), nullptr), 2);
    EXPECT_TRUE(posted.load());
    ASSERT_EQ(fAlerts.Count(), 2u);
    // Records are kept in the order of showing, so record 0 is the question and record 1 the
    // message. It was queued on a worker but has to be shown on the main thread.
    EXPECT_EQ(fAlerts.Records()[1].messageText, "From a worker");
    EXPECT_TRUE(fAlerts.Records()[1].onMainThread);
    EXPECT_EQ(shownWithNested, 2u) << "on top of the running alert";
    EXPECT_TRUE(fAlerts.Records()[1].ended);
    EXPECT_EQ(fAlerts.Records()[0].response, QOAlertAlternateReturn) << "the older maker's own response";
}

TEST_F(AlertService, AMessageQueuedOnTheMainThreadIsShownAndDismissedBeforeTheCallReturns) {
    // The answer has to be in place first, since the call below blocks until the message is
    // dismissed. The checks after it run without turning the run loop.
    fAlerts.Push(QOAlertAnswer::Key(kReturn));
    TUserMessage::QueueMessage(TString("Now"), TString("here"));
    ASSERT_EQ(fAlerts.Count(), 1u);
    EXPECT_TRUE(fAlerts.Records()[0].ended);
    EXPECT_TRUE(QOAlertScript::ShownAlerts().empty());
}

TEST_F(AlertService, TheAtOnceStandardErrorShowsARealAlertAndACancelNothing) {
    fAlerts.Push(QOAlertAnswer::Key(kReturn));
    // -128 is the Mac's code for an action the user cancelled, so it is no error to report. If it
    // were shown, it would use up the one answer pushed and the count below would be 2.
    UAlerts::DisplayStdError(-128, TRENode::kNilNode, true);
    UAlerts::DisplayStdError(-61, TRENode::kNilNode, true);
    ASSERT_EQ(fAlerts.Count(), 1u);
    TString mainText, subText;
    // The expected texts come from the service's own lookup, so the test ties the alert to that
    // lookup without fixing the wording.
    UAlerts::GetStandardErrorMessage(-61, TRENode::kNilNode, mainText, subText);
    EXPECT_EQ(fAlerts.Records()[0].messageText, mainText.c_str());
    EXPECT_EQ(fAlerts.Records()[0].informativeText, subText.c_str());
    EXPECT_EQ(fAlerts.Records()[0].titles, std::vector<std::string>{"OK"});
    EXPECT_TRUE(fAlerts.Records()[0].ended);
}

// -- Pictures.

class AlertPictures : public AlertSheets {};

// What a test needs after the alert has closed: the image is held by reference and the frames are
// copies. The message frame starts empty, which marks that no text field has been found yet.
struct Picture {
    TQORef<QOBitmapImageRep> image;
    QORect defaultButton, otherButton, message;
};

// Brightness as the eye weighs it, in whole numbers. The weights add up to 1000, so byte channels
// give 0 to 255: white gives 255, while pure blue gives only 29.
int Luma(const drawingtest::RGBA& p) {
    return (p.r * 299 + p.g * 587 + p.b * 114) / 1000;
}

// Shows the alert (modally, or as a sheet on `window`), takes its picture once it is up, then
// answers Return.
Picture TakePicture(QOWindow* window) {
    Picture picture;
    QOAlertAnswer answer;
    answer.then = [&picture](QOAlert* alert) {
        // The block below runs after this hook has returned, so it holds a counted reference to
        // the alert and not the bare pointer.
        TQORef<QOAlert> keep(alert);
        // The picture is taken on a later turn of the run loop and not inside the hook. Capturing
        // the picture by reference is valid because this function waits for the answer before it
        // returns.
        QORunLoop::mainRunLoop()->performBlock([&picture, keep] {
            QOWindow* w = keep->window();
            picture.image = TQORef<QOBitmapImageRep>(QOOffscreenBackend::Current()->imageOfWindow(w));
            picture.defaultButton = static_cast<QOView*>(keep->buttons()->objectAtIndex(0))->frame();
            // Reading index 1 needs a second button, so both ways of showing the alert below
            // provide a cancel button.
            picture.otherButton = static_cast<QOView*>(keep->buttons()->objectAtIndex(1))->frame();
            // The message is the topmost text.
            for (const auto& v : w->contentView()->_subviews())
                if (v->isKindOfClass(QOTextField::Class()) &&
                    (QORectIsEmpty(picture.message) ||
                     QORectGetMaxY(v->frame()) > QORectGetMaxY(picture.message)))
                    picture.message = v->frame();
            // Posted last, because Return closes the window that has just been pictured and
            // measured.
            QOAlertScript::PostKey(kReturn);
        });
    };
    QOAlertScript::Push(answer);
    if (!window) {
        UAlerts::DisplayStdAlert(TString("Move the item to the Bin?"), TString("It can be put back later."),
                                 nullptr);
    } else {
        TAlert alert(TString("Move the item to the Bin?"), TString("It can be put back later."), TString(),
                     TString(), TString());
        alert.Button2TitleCancel();
        alert.DisplayStdAlertSheet(TwoButtonAlertSheetClient([](long) {}), window);
        // The first wait is for the picture and the second for the sheet to leave its window.
        // Without the second, the next sheet would be asked for while this one was still attached.
        rovantest::SpinMainRunLoopUntil([&picture] { return picture.image.get() != nullptr; });
        rovantest::SpinMainRunLoopUntil([window] { return window->attachedSheet() == nullptr; });
    }
    return picture;
}

TEST_F(AlertPictures, AModalAlertAndASheetAreDrawnInTheAppearanceInUse) {
    // Each appearance is set before the alert is made, and both kinds of alert are drawn in it, so
    // four pictures are checked.
    for (bool dark : {false, true}) {
        QOApp->setAppearance(
            QOAppearance::appearanceNamed(dark ? QOAppearanceNameDark : QOAppearanceNameLight));
        for (bool sheet : {false, true}) {
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + (sheet ? " sheet" : " modal"));
            QOAutoreleasePool pool;
            Picture p = TakePicture(sheet ? fWindow.get() : nullptr);
            ASSERT_TRUE(p.image);
            // A point close to the corner, clear of the texts and buttons, shows the plain
            // background.
            const drawingtest::RGBA background = drawingtest::PixelAt(p.image.get(), 4, 4);
            // Six units in from the left edge at mid height lies inside the button's fill, past
            // its border.
            const drawingtest::RGBA defaultFill = drawingtest::PixelAt(
                p.image.get(), p.defaultButton.origin.x + 6, QORectGetMidY(p.defaultButton));
            const drawingtest::RGBA otherFill =
                drawingtest::PixelAt(p.image.get(), p.otherButton.origin.x + 6, QORectGetMidY(p.otherButton));
            if (dark) {
                EXPECT_LT(Luma(background), 90) << background;
            } else {
                EXPECT_GT(Luma(background), 200) << background;
            }
            // The accent is recognised by its blue standing more than 40 above red. The other
            // button must be close to grey, with the two less than 30 apart.
            EXPECT_GT(defaultFill.b, defaultFill.r + 40)
                << "the default button has the accent: " << defaultFill;
            EXPECT_LT(std::abs(otherFill.b - otherFill.r), 30) << "the other button has none: " << otherFill;
            // The message is drawn in the text colour of the appearance: dark marks on light, light on dark.
            int marks = 0;
            // Each pixel that contrasts with the background adds 1: brightness above 180 in dark,
            // below 80 in light. More than 20 such pixels are asked for, so a few stray ones do
            // not pass for text.
            for (const drawingtest::RGBA& px : drawingtest::RegionPixels(p.image.get(), p.message))
                marks += dark ? Luma(px) > 180 : Luma(px) < 80;
            EXPECT_GT(marks, 20) << "the message text shows";
        }
    }
}

} // namespace
