// Go to Folder as a sheet of a key window over a real temporary tree, typed into through the
// window's dispatch: the range a completion replaces, opening with and without a path, the keys
// the field ignores, completion after the pause (on the fake clock), on Tab and through the
// completion list, the hand-over on Return (a folder, a file, a leftover name, the merged
// Applications folder), errors, the history of recent paths, and the control strip's buttons.
#include "Commands/RV_TGotoWindowController.h"

#include "Nodes/TApplicationsNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QOArray.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOCompletionList.h"
#include "Platform/Toolkit/QOMenuWindow.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TBaseFormatter.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr auto kGoToField = UDefaults::RegistryID(274);
constexpr auto kGoToFieldHistory = UDefaults::RegistryID(308);

struct THandOver {
    int calls = 0;
    TRENode folder, item;
    std::string leftover;
};

std::u16string U16(const std::string& s) {
    TString t(s.c_str());
    return std::u16string(static_cast<const QOString*>(t.StringRef())->view());
}

class GotoWindow : public rovantest::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        toolkittest::ResetApplication();
        InitializeStrings();
        // The desktop folder relative paths start from when none is given.
        std::filesystem::create_directories(rovantest::TestHome() / "Desktop");
        fDir.dir("Users/jdoe/Desktop");
        fDir.dir("Users/jdoe/Documents");
        fDir.dir("Users/jdoe/Downloads");
        fDir.file("Users/jdoe/Documents/Notes.txt", "n");
        fDir.file("Users/jdoe/Documents/Report.txt", "r");
        fJdoe = (fDir.path() / "Users/jdoe").string();
        fHost = TQORef<QOWindow>(toolkittest::MakeWindow({{100, 100}, {600, 400}}).get());
        fHost->makeKeyAndOrderFront(nullptr);
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kGoToFieldHistory);
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kGoToField);
    }
    void TearDown() override {
        if (fController && !fController->isTornDown()) fController->close();
        fController = TQORef<RV_TGotoWindowController>();
        rovantest::DrainMainRunLoop();
        QOMenuTracking::_SetOpensOnScreen(false);
        QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);
        fHost->orderOut(nullptr);
        toolkittest::ResetApplication();
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kGoToFieldHistory);
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kGoToField);
        FakeClockTest::TearDown();
    }

    void open(const std::string& initial = "", bool leftover = false, bool relativeToNil = false) {
        const TRENode relativeTo = relativeToNil ? TRENode() : nodetest::NodeAt(fDir.path());
        THandOver* record = &fHandOver;
        fController = TQORef<RV_TGotoWindowController>(
            RV_TGotoWindowController::
                showGoToWindowRelativeToNode_parentWindow_initialPath_allowLeftoverLastPathComponent_completionHandler(
                    relativeTo, fHost.get(), TString(initial.c_str()), leftover,
                    [record](RV_TGotoWindowController* controller, const TRENode& folder, const TRENode& item,
                             const TString& name) {
                        record->calls++;
                        record->folder = folder;
                        record->item = item;
                        record->leftover = name.c_str();
                        controller->close();
                    }));
        ASSERT_TRUE(fController);
        ASSERT_EQ(fHost->attachedSheet(), fController->window());
    }
    QOWindow* sheet() const { return fController->window(); }
    void key(char16_t c, QOEventModifierFlags flags = 0) {
        QOApp->sendEvent(toolkittest::Key(c, flags, sheet()));
        rovantest::DrainMainRunLoop();
    }
    void type(const std::string& text) {
        for (char16_t c : U16(text))
            key(c);
    }
    QOTextView* editor() const { return fController->pathComboBox()->currentEditor(); }
    std::string text() const { return TString(fController->pathComboBox()->stringValue()).c_str(); }
    QORange selection() const { return editor()->selectedRange(); }
    // Serves the main loop until the running completion is over (the pass runs on its queue).
    bool settle() {
        return rovantest::SpinMainRunLoopUntil([&] {
            RV_TGoToAutoCompletionController* c = fController->autoCompletionController();
            return !fController->isAutoCompleting() && !fController->isGoingToFolder() &&
                   (!c || !c->isAutoCompleting());
        });
    }
    // The pause after typing: one second on the fake clock, then the completion it starts.
    void pause() {
        rovantest::SpinMainRunLoopFor(1.0);
        settle();
    }
    std::string jdoe(const std::string& rest = "") const { return fJdoe + rest; }

    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir;
    std::string fJdoe;
    TQORef<QOWindow> fHost;
    TQORef<RV_TGotoWindowController> fController;
    THandOver fHandOver;
};

} // namespace

// What a completion replaces: the whole component the caret stands in.
TEST_F(GotoWindow, CompletionRangeIsTheComponentOfTheCaret) {
    open();
    const QORange none{static_cast<QOUInteger>(LLONG_MAX), 0};
    struct Case {
        std::string text;
        QOUInteger caret;
        QORange range;
    } cases[] = {
        {"/Users/jdoe/Docu", 16, {12, 4}},
        {"/Users/jdoe/Docu", 3, {1, 5}},
        {"/Users/jdoe/Docu", 1, {1, 5}},
        {"Documents/Re", 12, {10, 2}},
        {"Documents/Re", 4, {0, 9}},
        {"/Users/jdoe/", 12, {7, 4}},
        {"/", 1, none},
        {"/Users", 0, none},
        {"", 0, none},
        {"~/Doc", 5, {2, 3}},
    };
    for (const Case& c : cases) {
        editor()->setString(QOString::stringWithUTF8String(c.text.c_str()));
        editor()->setSelectedRange({c.caret, 0});
        EXPECT_EQ(editor()->rangeForUserCompletion(), c.range) << c.text << " caret " << c.caret;
    }
}

// Without a path the last one sent with Go shows, all of it selected; with one, the caret is at
// its end; relative to nil means relative to the desktop folder. Alt+Return and Alt+Tab add
// nothing to the path.
TEST_F(GotoWindow, OpensWithTheLastPathOrTheOneGivenAndIgnoresLineBreaksAndTabs) {
    RV_TUserDefaults::setString_forRegID(QOSTR("/tmp/last"), kGoToField);
    open();
    EXPECT_EQ(text(), "/tmp/last");
    EXPECT_EQ(selection(), QOMakeRange(0, 9));
    fController->close();

    // The factory keeps the desktop folder, as in the library.
    TRENodeFactory::Initialize();
    open("~/Doc", false, true);
    EXPECT_EQ(text(), "~/Doc");
    EXPECT_EQ(selection(), QOMakeRange(5, 0));
    EXPECT_TRUE(fController->relativeToNode());
    EXPECT_EQ(fController->relativeToNode(), TRENodeFactory::DesktopFolderNode());
    TRENodeFactory::AboutToTearDown();
    rovantest::DrainMainRunLoop();
    TRENodeFactory::Finalize();
    key(u'\r', QOEventModifierFlagOption);
    key(u'\t', QOEventModifierFlagOption);
    EXPECT_EQ(text(), "~/Doc");
    EXPECT_EQ(fHandOver.calls, 0);
}

// A pause of one second completes a single match with the rest selected, and typing again within
// the second postpones it; typing then replaces the suggestion. Tab completes at once and adds "/".
TEST_F(GotoWindow, APauseOrTabCompletesASingleMatch) {
    open();
    type(jdoe("/Do"));
    rovantest::SpinMainRunLoopFor(0.6);
    type("c");
    rovantest::SpinMainRunLoopFor(0.6);
    EXPECT_EQ(text(), jdoe("/Doc")) << "typing within the second postpones the completion";
    rovantest::SpinMainRunLoopFor(0.4);
    settle();
    ASSERT_EQ(text(), jdoe("/Documents"));
    EXPECT_EQ(selection(), QOMakeRange(U16(jdoe("/Doc")).size(), 6));
    type("x");
    EXPECT_EQ(text(), jdoe("/Docx"));

    editor()->setString(QOString::stringWithUTF8String(jdoe("/users/jdoe/doc").c_str()));
    fController->pathComboBox()->setStringValue(QOString::stringWithUTF8String(jdoe("/Doc").c_str()));
    key(u'\t');
    settle();
    EXPECT_EQ(text(), jdoe("/Documents/"));
    EXPECT_EQ(selection(), QOMakeRange(U16(jdoe("/Documents/")).size(), 0));
}

// A completion whose text the user changed before its update call leaves the field as typed:
// the key typed right after Tab reaches the field before the pass reports.
TEST_F(GotoWindow, AChangeBeforeTheUpdateCallLeavesTheTextAsTyped) {
    open();
    fController->pathComboBox()->setStringValue(
        QOString::stringWithUTF8String((fDir.path().string() + "/users/jdoe").c_str()));
    QOApp->sendEvent(toolkittest::Key(u'\t', 0, sheet()));
    QOApp->sendEvent(toolkittest::Key(u'z', 0, sheet()));
    // The Tab's pass ends with the clock standing still: the pause the "z" started must not fall
    // due meanwhile, or its own pass would rewrite the names as a pause rightly does.
    const QOTimeInterval typedAt = QOClockNow();
    EXPECT_TRUE(rovantest::WaitUntil(
        [&] {
            rovantest::DrainMainRunLoop();
            return !fController->isAutoCompleting();
        },
        30));
    EXPECT_EQ(QOClockNow(), typedAt);
    EXPECT_EQ(text(), fDir.path().string() + "/users/jdoez");
    // Left alone, the same Tab rewrites the names as the file system shows them and adds "/".
    fController->pathComboBox()->setStringValue(
        QOString::stringWithUTF8String((fDir.path().string() + "/users/jdoe").c_str()));
    key(u'\t');
    settle();
    EXPECT_EQ(text(), jdoe("/"));
}

// Several matches open the list in name order; a pick ends with "/" after Tab but not after the
// pause; Tab while the list is up makes the running completion validating.
TEST_F(GotoWindow, SeveralMatchesOpenTheListInNameOrder) {
    QOMenuTracking::_SetOpensOnScreen(true);
    open();
    struct Case {
        const char* name;
        bool byTab;       // the completion is started by Tab (else by the pause)
        char16_t pickKey; // the key that picks Downloads
        std::string after;
    } cases[] = {
        {"Tab opens the list, Return picks", true, u'\r', "/Downloads/"},
        {"the pause opens it, Return picks", false, u'\r', "/Downloads"},
        {"the pause opens it, Tab picks and validates", false, u'\t', "/Downloads/"},
    };
    for (const Case& c : cases) {
        fController->pathComboBox()->setStringValue(QOString::stringWithUTF8String(jdoe("/").c_str()));
        type("D");
        std::vector<std::string> shown;
        const char16_t pick = c.pickKey;
        QORunLoop::mainRunLoop()->performInModes(
            [&shown, pick, this] {
                if (QOCompletionListWindow* list = QOCompletionList::_OpenWindow()) {
                    QOArray* names = list->listView()->names();
                    for (QOUInteger i = 0; i < names->count(); i++)
                        shown.push_back(static_cast<QOString*>(names->objectAtIndex(i))->utf8());
                }
                for (char16_t k : std::u16string{QODownArrowFunctionKey, QODownArrowFunctionKey, pick})
                    QOApp->postEvent_atStart(toolkittest::Key(k, 0, sheet()), false);
            },
            QORunLoopModes(kQOEventTrackingRunLoopMode));
        if (c.byTab)
            key(u'\t');
        else
            rovantest::SpinMainRunLoopFor(1.0);
        settle();
        EXPECT_EQ(shown, (std::vector<std::string>{"Desktop", "Documents", "Downloads"})) << c.name;
        EXPECT_EQ(text(), jdoe(c.after)) << c.name;
        EXPECT_FALSE(fController->isAutoCompleteUIVisible()) << c.name;
    }
}

// Return hands over: a folder, a file's folder with the file, a leftover name where one is
// allowed; elsewhere it beeps and shows the error. Each path sent lands in the history.
TEST_F(GotoWindow, ReturnHandsOverTheFolderTheItemOrTheLeftover) {
    const std::string documents = jdoe("/Documents");
    struct Case {
        std::string typed;
        bool leftover;
        bool handsOver;
        std::string folder, item, name;
    } cases[] = {
        {jdoe("/Documents"), false, true, documents, "", ""},
        {jdoe("/Documents/Notes.txt"), false, true, documents, documents + "/Notes.txt", ""},
        {jdoe("/documents/notes.TXT"), false, true, documents, documents + "/Notes.txt", ""},
        {jdoe("/Documents/new name.txt"), true, true, documents, "", "new name.txt"},
        {jdoe("/Documents/new name.txt"), false, false, "", "", ""},
        {"Users/jdoe/Downloads", false, true, jdoe("/Downloads"), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + (c.leftover ? " (leftover allowed)" : ""));
        fHandOver = THandOver();
        open("", c.leftover);
        fController->pathComboBox()->setStringValue(QOString::stringWithUTF8String(c.typed.c_str()));
        const long beeps = QOApp->_beepCount();
        key(u'\r');
        settle();
        rovantest::SpinMainRunLoopUntil(
            [&] { return fHandOver.calls > 0 || !fController->isGoingToFolder(); });
        ASSERT_EQ(fHandOver.calls, c.handsOver ? 1 : 0);
        if (c.handsOver) {
            EXPECT_EQ(fHandOver.folder, nodetest::NodeAt(c.folder));
            EXPECT_EQ(fHandOver.item, c.item.empty() ? TRENode() : nodetest::NodeAt(c.item));
            EXPECT_EQ(fHandOver.leftover, c.name);
            EXPECT_TRUE(fController->isTornDown()) << "the handler closed the window";
            EXPECT_EQ(fHost->attachedSheet(), nullptr);
        } else {
            EXPECT_GT(QOApp->_beepCount(), beeps);
            ASSERT_NE(fController->errorMsgText(), nullptr);
            EXPECT_EQ(TString(fController->errorMsgText()), LocalizedStringOrKey(KFSTR("A14.1")));
            EXPECT_EQ(selection(), QOMakeRange(0, U16(text()).size())) << "the whole text selected";
            fController->close();
        }
    }
}

// Return on the start of the device's Applications folder completes it (a folder, so with "/")
// and hands over the merged Applications folder, as the folder to show and as the item to select.
TEST_F(GotoWindow, ReturnOnTheApplicationsFolderHandsOverItsMergedFolder) {
    fDir.tree({"sysapps/", "sysapps/Alpha", "sysapps/Utilities/", "Applications/", "Applications/Beta",
               "Applications/Utilities/"});
    TApplicationsNode::SetLiveSystemPathForTesting(TString((fDir.path() / "sysapps").c_str()));
    TApplicationsNode::SetLiveDevicePathForTesting(TString((fDir.path() / "Applications").c_str()));
    TRENodeFactory::ResetOneTimeLookupsForTesting();
    TRENodeFactory::Initialize();
    const TRENode applications = TRENodeFactory::VirtualApplications();
    ASSERT_TRUE(applications);
    ASSERT_NE(applications, nodetest::NodeAt(fDir.path() / "Applications"));

    open();
    type(fDir.path().string() + "/Appl");
    key(u'\r');
    settle();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return fHandOver.calls > 0; }, 30.0));
    EXPECT_EQ(text(), fDir.path().string() + "/Applications/");
    EXPECT_EQ(fHandOver.folder, applications);
    EXPECT_EQ(fHandOver.item, applications);
    EXPECT_EQ(fHandOver.leftover, "");

    fController = TQORef<RV_TGotoWindowController>();
    fHandOver = THandOver();
    TApplicationsNode::Finalize();
    TRENodeFactory::AboutToTearDown();
    rovantest::DrainMainRunLoop();
    TRENodeFactory::Finalize();
    TApplicationsNode::SetLiveSystemPathForTesting(TString(""));
    TApplicationsNode::SetLiveDevicePathForTesting(TString(""));
    TRENodeFactory::ResetOneTimeLookupsForTesting();
}

// The history: newest first, no duplicates, the five newest of six, a path sent again stays
// where it is; the combo box lists it. A folder's path is kept as the completion left it, with
// the "/" it added.
TEST_F(GotoWindow, HistoryKeepsTheFiveNewestWithoutDuplicates) {
    const std::vector<std::string> paths = {jdoe("/Desktop"),
                                            jdoe("/Documents"),
                                            jdoe("/Downloads"),
                                            jdoe(""),
                                            fDir.path().string() + "/Users",
                                            fDir.path().string()};
    auto send = [&](const std::string& path) {
        open();
        fController->pathComboBox()->setStringValue(QOString::stringWithUTF8String(path.c_str()));
        key(u'\r');
        settle();
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return fController->isTornDown(); })) << path;
    };
    auto history = [&] {
        std::vector<std::string> out;
        if (auto* list = static_cast<const QOArray*>(RV_TUserDefaults::arrayForRegID(kGoToFieldHistory)))
            for (QOUInteger i = 0; i < list->count(); i++)
                out.push_back(static_cast<QOString*>(list->objectAtIndex(i))->utf8());
        return out;
    };
    send(paths[0]);
    send(paths[1]);
    send(paths[0]);
    auto kept = [&](size_t i) { return paths[i] + "/"; };
    EXPECT_EQ(history(), (std::vector<std::string>{kept(1), kept(0)}))
        << "a path sent again stays where it is";
    for (size_t i = 2; i < paths.size(); i++)
        send(paths[i]);
    EXPECT_EQ(history(), (std::vector<std::string>{kept(5), kept(4), kept(3), kept(2), kept(1)}));
    EXPECT_EQ(TString(RV_TUserDefaults::stringForRegID(kGoToField)), TString(paths[5].c_str()));
    open();
    EXPECT_EQ(fController->pathComboBox()->numberOfItems(), 5);
    EXPECT_TRUE(fController->pathComboBox()->itemObjectValueAtIndex(0)->isEqual(
        QOString::stringWithUTF8String(kept(5).c_str())));
}

// The strip's Go follows the window's enableGoBtn; a delegate set twice binds once; a touch after
// the window closed does nothing.
TEST_F(GotoWindow, StripButtonsFollowTheWindow) {
    open();
    fController->pathComboBox()->setStringValue(QOString::emptyString());
    QOTouchStrip* strip = QOWindowController::tivraForWindow(sheet());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(QOWindowController::tivraForWindow(sheet()), strip);
    QOString* identifier = QOString::stringWithUTF8String(kGoAndCancelButtonGroupIdentifier);
    ASSERT_TRUE(strip->defaultItemIdentifiers()->containsObject(identifier));
    strip->_present();
    auto* item = static_cast<QOCustomTouchStripItem*>(strip->itemForIdentifier(identifier));
    ASSERT_NE(item, nullptr);
    auto* buttons = qo_cast<RV_TTivraGoToViewController>(item->viewController());
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(buttons->goButton(), nullptr);
    EXPECT_FALSE(buttons->goButton()->isEnabled()) << "an empty path";
    type("/tmp");
    EXPECT_TRUE(buttons->goButton()->isEnabled());
    EXPECT_EQ(fController->enableGoBtn(), buttons->goButton()->isEnabled());
    buttons->setDelegate(fController.get());
    buttons->setDelegate(fController.get());
    buttons->goButton()->setEnabled(false);
    QOChangeValueForKey(fController.get(), QOSTR("enableGoBtn"), [] {});
    EXPECT_TRUE(buttons->goButton()->isEnabled()) << "one binding, re-read";

    TQORef<RV_TTivraGoToViewController> keep(buttons);
    buttons->cancelButton()->performClick(nullptr);
    EXPECT_TRUE(fController->isTornDown());
    EXPECT_EQ(fHost->attachedSheet(), nullptr);
    buttons->goButton()->performClick(nullptr);
    buttons->cancelButton()->performClick(nullptr);
    EXPECT_EQ(fHandOver.calls, 0);
}
