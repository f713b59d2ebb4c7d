// The embeddable view's keys, command forwarding and Go to Folder, over a real folder in an
// offscreen window: key events as the window backend maps them (Ctrl is the Command flag, Alt
// the Option flag) go to the guts' performKeyEquivalent; host commands reach the container by
// forwarding; Go to Folder opens its sheet on the view's window and is typed into through the
// window's dispatch, Return handing the path over.
#include "Browser/RVContainerController.h"
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TIconCollectionViewController.h"
#include "Platform/Object/QOIndexPath.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Commands/RV_TGotoWindowController.h"
#include "Nodes/TNodeEvent.h"
#include "Platform/Defaults/QOUserDefaults.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/RV_TCommandValidation.h"
#include "tests/Browser/RovanViewTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace Sel = RVRovanViewDelegateSelectors;

constexpr QOEventModifierFlags kCtrl = QOEventModifierFlagCommand; // the backend maps Ctrl here
constexpr QOEventModifierFlags kAlt = QOEventModifierFlagOption;
constexpr QOEventModifierFlags kShift = QOEventModifierFlagShift;

QOURL* URLOf(const std::filesystem::path& path) {
    return QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str()));
}

QOEvent* Key(char16_t c, QOEventModifierFlags flags, QOWindow* window = nullptr) {
    QOString* s = QOString::stringWithCharacters(&c, 1);
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, flags, 0, window ? window->windowNumber() : 0, nullptr, s, s,
            false, 0);
}

void SetArrowHistoryDefault(bool on) {
    QOUserDefaults::standardUserDefaults()->setObject_forKey(QONumber::numberWithBool(on),
                                                             QOSTR("QONavAllowHistoryShortcutWithArrows"));
}

class RovanViewKeys : public ::testing::Test {
protected:
    void SetUp() override {
        fFolder.file("Alpha.txt", "alpha");
        fFolder.file("Beta.txt", "beta");
        fFolder.file(".hidden", "hidden");
        fFolder.dir("Sub");
        fFolder.file("Sub/Inner.txt", "inner");
        fShowAllFiles = RV_TUserDefaults::showAllFiles();
    }
    void TearDown() override {
        if (fView) fView->windowOrderedOut();
        if (fWindow) fWindow->orderOut(nullptr);
        QOUserDefaults::standardUserDefaults()->removeObjectForKey(
            QOSTR("QONavAllowHistoryShortcutWithArrows"));
        RV_TUserDefaults::setShowAllFiles(fShowAllFiles);
        if (RV_TGotoWindowController* sheet = GotoSheet()) sheet->close();
    }

    // Shows the folder in a window; false when the guts show no container.
    bool Show(bool saveMode, const std::filesystem::path& folder) {
        QODictionary* options =
            QODictionary::dictionaryWithPairs({{QOSTR("saveMode"), QONumber::numberWithBool(saveMode)},
                                               {QOSTR("viewStyle"), QONumber::numberWithInteger(1)},
                                               {QOSTR("defaultDirectory"), URLOf(folder)}});
        fWindow = rovantest::MakeHostWindow();
        fView = rovantest::MakeRovanView(options);
        fHost = rovantest::MakeRecordingDelegate();
        fView->setDelegate(fHost.get());
        fWindow->setContentView(fView.get());
        fWindow->makeKeyAndOrderFront(nullptr);
        fView->windowOrderedIn();
        const bool shown =
            SpinUntil([&] { return fView->activeContainer() != nullptr && ShowsFolder(folder); });
        if (!shown) {
            QOURL* url = fView->directoryURL();
            ADD_FAILURE() << "container " << (fView->activeContainer() != nullptr) << " shows "
                          << (url && url->path() ? url->path()->utf8() : std::string("(none)"));
        }
        return shown;
    }
    bool Show(bool saveMode = false) { return Show(saveMode, fFolder.path()); }

    bool SpinUntil(const std::function<bool()>& condition, double seconds = 30.0) {
        return rovantest::SpinWithNodeEventsUntil(condition, seconds);
    }
    // The browser shows the folder, and the host reads it as the directory.
    bool ShowsFolder(const std::filesystem::path& folder) {
        QOURL* url = fView->directoryURL();
        return url && url->path() && url->path()->utf8() == folder.string() &&
               fView->controller()->targetNode() == nodetest::NodeAt(folder);
    }
    std::string Shown() {
        QOURL* url = fView->directoryURL();
        std::string s = url && url->path() ? url->path()->utf8() : std::string("(none)");
        TRENode t = Guts()->targetNode();
        TQORef<QOURL> tu = t.URL();
        return s + " target " + (tu && tu->path() ? tu->path()->utf8() : std::string("(none)"));
    }
    RVRovanViewGutsController* Guts() { return fView->controller(); }
    // The Go to Folder sheet on the view's window, or null.
    RV_TGotoWindowController* GotoSheet() const {
        QOWindow* sheet = fWindow ? fWindow->attachedSheet() : nullptr;
        return sheet ? qo_cast<RV_TGotoWindowController>(sheet->windowController()) : nullptr;
    }
    // Types the path into the Go to Folder sheet (in place of its text) and presses Return; answers
    // once the sheet closed (true) or its completion ended with the sheet still up (false).
    bool TypeIntoGotoAndReturn(const std::string& path) {
        TQORef<RV_TGotoWindowController> sheet(GotoSheet());
        if (!sheet) return false;
        QOWindow* window = sheet->window();
        QOApp->sendEvent(Key(u'a', kCtrl, window));
        for (char16_t c : std::u16string(TString(path.c_str()).StringRef()->view()))
            QOApp->sendEvent(Key(c, 0, window));
        QOApp->sendEvent(Key(u'\r', 0, window));
        SpinUntil(
            [&] { return sheet->isTornDown() || (!sheet->isGoingToFolder() && !sheet->isAutoCompleting()); });
        return sheet->isTornDown();
    }
    bool Press(char16_t c, QOEventModifierFlags flags) { return Guts()->performKeyEquivalent(Key(c, flags)); }
    std::vector<std::string> SelectedPaths() {
        std::vector<std::string> paths;
        QOArray* urls = fView->selectedRawURLs();
        for (QOUInteger i = 0; urls && i < urls->count(); ++i)
            paths.push_back(static_cast<QOURL*>(urls->objectAtIndex(i))->path()->utf8());
        return paths;
    }
    // Goes into Sub with the history running, so that back has somewhere to go. The guts start
    // the history of their own a second after the container is made; that start comes first, so
    // that it does not forget the step into Sub however slowly the machine runs.
    void GoIntoSubWithHistory() {
        ASSERT_TRUE(SpinUntil([&] { return !Guts()->historyStartIsPendingForTesting(); }));
        Guts()->historyBeginsNow();
        fView->setDirectoryURL(URLOf(fFolder / "Sub"));
        ASSERT_TRUE(SpinUntil([&] { return ShowsFolder(fFolder / "Sub"); }));
        ASSERT_TRUE(SpinUntil([&] {
            return RV_TCommandValidation::validateCommand_forTarget(QOSel("cmdBack:"),
                                                                    fView->activeContainer());
        }));
    }

    rovantest::TempDir fFolder;
    TQORef<QOWindow> fWindow;
    TQORef<RVRovanView> fView;
    TQORef<RVRecordingRovanViewDelegate> fHost;
    bool fShowAllFiles = false;
};

TEST_F(RovanViewKeys, ViewStyleKeysAreConsumedAlsoWhileTheSwitcherIsOff) {
    ASSERT_TRUE(Show());
    EXPECT_EQ(fView->viewStyle(), 1);
    EXPECT_TRUE(Press(u'2', kCtrl));
    EXPECT_EQ(fView->viewStyle(), 1);

    // The media browser's style turns the switcher off: the key does nothing but is still taken.
    Guts()->setPendingViewStyle('medv');
    ASSERT_FALSE(Guts()->viewSwitcherEnabled());
    EXPECT_TRUE(Press(u'1', kCtrl));
    EXPECT_EQ(Guts()->activeContainer()->viewStyle(), TViewStyle('Nlsv'));
    Guts()->setPendingViewStyle('none');
    // Another modifier set is another key.
    EXPECT_FALSE(Press(u'1', kCtrl | kAlt));
}

// Ctrl+1 shows the folder as icons: the icon view holds the folder's items and can make their
// item views; Ctrl+2 the list again.
TEST_F(RovanViewKeys, CtrlOneShowsIconsAndCtrlTwoTheList) {
    ASSERT_TRUE(Show());
    EXPECT_TRUE(Press(u'1', kCtrl));
    EXPECT_EQ(fView->viewStyle(), 0);
    auto* icons = qo_cast<RV_TIconCollectionViewController>(Guts()->activeContainer()->browserViewController());
    ASSERT_NE(icons, nullptr);
    RV_TCollectionView* view = icons->collectionView();
    EXPECT_TRUE(SpinUntil([&] { return view->numberOfItems() == 3; })) << "Alpha.txt, Beta.txt and Sub";
    EXPECT_NE(view->makeItemWithIdentifier_forIndexPath(icons->itemIdentifier(),
                                                        QOIndexPath::indexPathForItem_inSection(0, 0)),
              nullptr);
    EXPECT_TRUE(Press(u'2', kCtrl));
    EXPECT_EQ(fView->viewStyle(), 1);
}

TEST_F(RovanViewKeys, HistoryKeysAndTheArrowDefault) {
    ASSERT_TRUE(Show());
    GoIntoSubWithHistory();
    struct Case {
        const char* what;
        bool arrowDefault;
        char16_t key;
        QOEventModifierFlags flags;
        bool handled;
        bool wentBack;
    };
    const Case cases[] = {
        {"left arrow, default off: passed on", false, QOLeftArrowFunctionKey, 0, false, false},
        {"left arrow, default on: back", true, QOLeftArrowFunctionKey, 0, true, true},
        {"Ctrl+[ : back, whatever the default", false, u'[', kCtrl, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetArrowHistoryDefault(c.arrowDefault);
        EXPECT_EQ(Press(c.key, c.flags), c.handled);
        if (c.wentBack) {
            EXPECT_TRUE(SpinUntil([&] { return ShowsFolder(fFolder.path()); }));
            // Forward again, by the key of the other direction.
            EXPECT_TRUE(Press(c.key == u'[' ? u']' : char16_t(QORightArrowFunctionKey), c.flags));
            EXPECT_TRUE(SpinUntil([&] { return ShowsFolder(fFolder / "Sub"); }));
        } else {
            EXPECT_TRUE(ShowsFolder(fFolder / "Sub"));
        }
    }
}

TEST_F(RovanViewKeys, ParentKeyGoesUpOnlyWithItsModifiers) {
    ASSERT_TRUE(Show(false, fFolder / "Sub"));
    // Ctrl+Alt+Shift+Up is not the parent key: nothing else takes it.
    EXPECT_FALSE(Press(QOUpArrowFunctionKey, kCtrl | kAlt | kShift));
    EXPECT_TRUE(ShowsFolder(fFolder / "Sub"));
    EXPECT_FALSE(Press(QOUpArrowFunctionKey, 0));
    // Ctrl+Up and Ctrl+Alt+Up go up.
    EXPECT_TRUE(Press(QOUpArrowFunctionKey, kCtrl | kAlt));
    EXPECT_TRUE(SpinUntil([&] { return ShowsFolder(fFolder.path()); })) << Shown();
    fView->setDirectoryURL(URLOf(fFolder / "Sub"));
    ASSERT_TRUE(SpinUntil([&] { return ShowsFolder(fFolder / "Sub"); }));
    EXPECT_TRUE(Press(QOUpArrowFunctionKey, kCtrl));
    EXPECT_TRUE(SpinUntil([&] { return ShowsFolder(fFolder.path()); })) << Shown();
}

TEST_F(RovanViewKeys, ParentKeyWithNothingAboveFallsThrough) {
    ASSERT_TRUE(Show(false, "/"));
    // Up to the top of what can be shown (the root's parent, where there is one).
    for (int i = 0; i < 3 && Guts()->targetNode().ParentOriginalNodeToOpen(); ++i) {
        const TRENode before = Guts()->targetNode();
        ASSERT_TRUE(Press(QOUpArrowFunctionKey, kCtrl));
        ASSERT_TRUE(SpinUntil([&] { return Guts()->targetNode() != before; }));
    }
    const TRENode top = Guts()->targetNode();
    ASSERT_FALSE(top.ParentOriginalNodeToOpen());
    // Past the down arrow and "o", to the base class, which takes nothing.
    EXPECT_FALSE(Press(QOUpArrowFunctionKey, kCtrl));
    EXPECT_EQ(Guts()->targetNode(), top);
}

TEST_F(RovanViewKeys, OpenKeysAskTheHostAndGoIntoAFolder) {
    ASSERT_TRUE(Show());
    fView->setSelectedURLs(QOArray::arrayWithObject(URLOf(fFolder / "Alpha.txt")));
    ASSERT_TRUE(SpinUntil([&] { return !SelectedPaths().empty(); }));
    fHost->openSelectionAnswer = true;
    EXPECT_TRUE(Press(QODownArrowFunctionKey, kCtrl));
    EXPECT_EQ(fHost->Count(Sel::kOpenSelection), 1u);
    EXPECT_TRUE(ShowsFolder(fFolder.path()));

    // A host that declines: a selected folder is gone into.
    fHost->openSelectionAnswer = false;
    // (A host's preselected folder URL shows that folder: select it in the browser.)
    Guts()->activeBrowserViewController()->selectNodesNowOrLater(
        TRENodeVector{nodetest::NodeAt(fFolder / "Sub")});
    ASSERT_TRUE(
        SpinUntil([&] { return SelectedPaths() == std::vector<std::string>{(fFolder / "Sub").string()}; }));
    EXPECT_TRUE(Press(u'o', kCtrl));
    EXPECT_EQ(fHost->Count(Sel::kOpenSelection), 2u);
    EXPECT_TRUE(SpinUntil([&] { return ShowsFolder(fFolder / "Sub"); }));
    // Ctrl+Alt+Shift+Down is not the open key.
    EXPECT_FALSE(Press(QODownArrowFunctionKey, kCtrl | kAlt | kShift));
}

TEST_F(RovanViewKeys, HiddenFilesKeyFlipsThePreference) {
    ASSERT_TRUE(Show());
    RV_TUserDefaults::setShowAllFiles(false);
    EXPECT_TRUE(Press(u'.', kCtrl | kShift));
    EXPECT_TRUE(RV_TUserDefaults::showAllFiles());
    EXPECT_TRUE(Guts()->showsHiddenFiles());
    EXPECT_TRUE(Press(u'.', kCtrl | kShift));
    EXPECT_FALSE(RV_TUserDefaults::showAllFiles());
    EXPECT_FALSE(Press(u'.', kCtrl));
}

TEST_F(RovanViewKeys, TrashKeyIsPassedOnWithNothingToTrashAndInATextField) {
    ASSERT_TRUE(Show());
    ASSERT_TRUE(SelectedPaths().empty());
    EXPECT_FALSE(Press(QODeleteCharacter, kCtrl));

    // A selected file while a text field is being edited: the key is the field's delete-word,
    // and the file stays where it is.
    fView->setSelectedURLs(QOArray::arrayWithObject(URLOf(fFolder / "Alpha.txt")));
    ASSERT_TRUE(SpinUntil(
        [&] { return SelectedPaths() == std::vector<std::string>{(fFolder / "Alpha.txt").string()}; }));
    TQORef<QOTextField> field =
        AdoptQORef(static_cast<QOTextField*>((new QOTextField)->initWithFrame(QOMakeRect(0, 0, 100, 22))));
    fView->addSubview(field.get());
    ASSERT_TRUE(fWindow->makeFirstResponder(field.get()));
    auto* editor = qo_cast<QOTextView>(fWindow->firstResponder());
    ASSERT_TRUE(editor && editor->isFieldEditor());
    EXPECT_FALSE(Press(QODeleteCharacter, kCtrl));
    EXPECT_TRUE(std::filesystem::exists(fFolder / "Alpha.txt"));
    field->removeFromSuperview();
}

TEST_F(RovanViewKeys, KeysGoToTheBaseClassWhileTheViewIsHidden) {
    ASSERT_TRUE(Show());
    fHost->openSelectionAnswer = true;
    fView->setHidden(true);
    for (const auto& [key, flags] : std::vector<std::pair<char16_t, QOEventModifierFlags>>{
             {u'o', kCtrl}, {u'1', kCtrl}, {u'.', kCtrl | kShift}, {u's', kCtrl | kAlt}})
        EXPECT_FALSE(Press(key, flags)) << char(key);
    EXPECT_EQ(fHost->Count(Sel::kOpenSelection), 0u);
    fView->setHidden(false);
    EXPECT_TRUE(Press(u's', kCtrl | kAlt)); // the sidebar key
    EXPECT_TRUE(Press(u'f', kCtrl));        // search: taken
}

// -- Forwarding.

TEST_F(RovanViewKeys, WhichSelectorsAreForwarded) {
    struct Case {
        const char* selector;
        bool forwarded;
    };
    const Case cases[] = {
        {"cmdBack:", true},
        {"cmdMoveToTrash:", true},
        {"validateBack:", true},
        {"cut:", true},
        {"copy:", true},
        {"paste:", true},
        {"delete:", true},
        {"selectAll:", true},
        {"validateMenuItem:", false},
        {"validateUserInterfaceItem:", false},
        {"validateToolbarItem:", false},
        {"openSelection", false},
        {"undo:", false},
        {"cm:", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RVRovanViewGutsController::shouldForwardSelectorToContainer(QOSel(c.selector)), c.forwarded)
            << c.selector;
}

TEST_F(RovanViewKeys, HostCommandsReachTheContainerAndMenuValidationStaysWithTheGuts) {
    ASSERT_TRUE(Show());
    RVRovanViewGutsController* guts = Guts();
    RVContainerController* container = fView->activeContainer();
    EXPECT_TRUE(guts->respondsToSelector(QOSel("cmdBack:")));
    EXPECT_EQ(guts->forwardingTargetForSelector(QOSel("cmdBack:")), container);
    // The container answers cmdMoveToTrash: through its browser view controller.
    EXPECT_TRUE(guts->respondsToSelector(QOSel("cmdMoveToTrash:")));
    EXPECT_NE(guts->forwardingTargetForSelector(QOSel("validateMenuItem:")), container);
    EXPECT_FALSE(guts->respondsToSelector(QOSel("cmdNoSuchCommand:")));
    EXPECT_EQ(guts->forwardingTargetForSelector(QOSel("cmdNoSuchCommand:")), nullptr);

    // A host menu item's "cmd" action, sent up the chain from the guts, reaches the container.
    GoIntoSubWithHistory();
    TQORef<QOMenuItem> item = AdoptQORef(
        (new QOMenuItem)->initWithTitle_action_keyEquivalent(QOSTR("Back"), QOSel("cmdBack:"), QOSTR("")));
    EXPECT_TRUE(guts->validateMenuItem(item.get()));
    EXPECT_TRUE(guts->tryToPerform_with(QOSel("cmdBack:"), item.get()));
    EXPECT_TRUE(SpinUntil([&] { return ShowsFolder(fFolder.path()); }));
    // Back at the first folder: the container's validator refuses, through the guts' validation.
    EXPECT_TRUE(SpinUntil([&] { return !guts->validateMenuItem(item.get()); }));

    // Signatures: the guts' own, else the container's for a forwarded selector, else none.
    EXPECT_NE(
        RVRovanViewGutsController::instanceMethodSignatureForSelector(QOSel("showGotoWithInitialFilename:")),
        nullptr);
    EXPECT_EQ(RVRovanViewGutsController::instanceMethodSignatureForSelector(QOSel("cmdBack:")),
              RV_TBrowserContainerController::instanceMethodSignatureForSelector(QOSel("cmdBack:")));
    EXPECT_NE(RVRovanViewGutsController::instanceMethodSignatureForSelector(QOSel("cmdBack:")), nullptr);
    EXPECT_EQ(RVRovanViewGutsController::instanceMethodSignatureForSelector(QOSel("noSuchThing:")), nullptr);
}

TEST_F(RovanViewKeys, WithoutAContainerNothingIsForwarded) {
    fView = rovantest::MakeRovanView(nullptr);
    RVRovanViewGutsController* guts = Guts();
    ASSERT_EQ(guts->activeContainer(), nullptr);
    EXPECT_FALSE(guts->respondsToSelector(QOSel("cmdBack:")));
    EXPECT_EQ(guts->forwardingTargetForSelector(QOSel("cmdBack:")), nullptr);
    EXPECT_TRUE(guts->respondsToSelector(QOSel("validateMenuItem:")));
}

// -- Go to Folder.

TEST_F(RovanViewKeys, GotoOpensASheetRelativeToTheShownFolder) {
    for (bool saveMode : {false, true}) {
        SCOPED_TRACE(saveMode ? "save" : "open");
        if (RV_TGotoWindowController* sheet = GotoSheet()) sheet->close();
        if (fView) fView->windowOrderedOut();
        ASSERT_TRUE(Show(saveMode));
        EXPECT_TRUE(fView->showGotoWithInitialFilename(QOSTR("~/Documents")));
        TQORef<RV_TGotoWindowController> sheet(GotoSheet());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(TString(sheet->pathComboBox()->stringValue()), TString("~/Documents"));
        EXPECT_EQ(sheet->relativeToNode(), nodetest::NodeAt(fFolder.path()));
        EXPECT_EQ(sheet->parentWindow(), fWindow.get());
        EXPECT_EQ(sheet->allowLeftoverLastPathComponent(), saveMode);
    }
}

TEST_F(RovanViewKeys, GotoShowsTheFolderAndSelectsTheItem) {
    ASSERT_TRUE(Show());
    ASSERT_TRUE(fView->showGotoWithInitialFilename(QOSTR("")));
    ASSERT_TRUE(TypeIntoGotoAndReturn("Sub/Inner.txt"));
    EXPECT_EQ(GotoSheet(), nullptr);
    EXPECT_TRUE(SpinUntil([&] { return ShowsFolder(fFolder / "Sub"); }));
    EXPECT_TRUE(SpinUntil(
        [&] { return SelectedPaths() == std::vector<std::string>{(fFolder / "Sub/Inner.txt").string()}; }));
    EXPECT_EQ(fHost->Count(Sel::kConfigureForGotoWithFilename), 0u);
}

TEST_F(RovanViewKeys, GotoInASavePanelHandsTheLeftOverNameToTheHost) {
    ASSERT_TRUE(Show(true));
    ASSERT_TRUE(fView->showGotoWithInitialFilename(QOSTR("")));
    ASSERT_TRUE(TypeIntoGotoAndReturn("Sub/Report.txt"));
    EXPECT_TRUE(SpinUntil([&] { return ShowsFolder(fFolder / "Sub"); }));
    ASSERT_EQ(fHost->Count(Sel::kConfigureForGotoWithFilename), 1u);
    for (const auto& call : fHost->calls)
        if (call.selector == Sel::kConfigureForGotoWithFilename) {
            EXPECT_EQ(call.argument, "Report.txt");
            EXPECT_TRUE(call.marked);
        }
}

TEST_F(RovanViewKeys, GotoInAnOpenPanelRefusesAPathThatNamesNothing) {
    ASSERT_TRUE(Show(false));
    ASSERT_TRUE(fView->showGotoWithInitialFilename(QOSTR("")));
    EXPECT_FALSE(TypeIntoGotoAndReturn("Sub/Report.txt"));
    ASSERT_NE(GotoSheet(), nullptr);
    EXPECT_NE(GotoSheet()->errorMsgText(), nullptr);
    EXPECT_TRUE(ShowsFolder(fFolder.path()));
    EXPECT_EQ(fHost->Count(Sel::kConfigureForGotoWithFilename), 0u);
}

// What the guts do with what the window hands over (items no path typed can name).
TEST_F(RovanViewKeys, GotoNamingADimmedItemHandsItsNameToTheHost) {
    ASSERT_TRUE(Show(true));
    // An item not fully formed yet is dimmed.
    const TRENode draft = nodetest::VirtualNode("Draft.txt", 0);
    ASSERT_TRUE(Guts()->nodeIsDimmed(draft));
    Guts()->gotoCompleted(nullptr, nodetest::NodeAt(fFolder / "Sub"), draft, TString());
    EXPECT_TRUE(SpinUntil([&] { return ShowsFolder(fFolder / "Sub"); }));
    EXPECT_TRUE(SelectedPaths().empty());
    ASSERT_EQ(fHost->Count(Sel::kConfigureForGotoWithFilename), 1u);
    for (const auto& call : fHost->calls)
        if (call.selector == Sel::kConfigureForGotoWithFilename) { EXPECT_EQ(call.argument, "Draft.txt"); }
}

TEST_F(RovanViewKeys, GotoNamingAPackageShowsItsContentsWhenPackagesAreBrowsed) {
    ASSERT_TRUE(Show());
    const TRENode folder = nodetest::NodeAt(fFolder / "Sub");
    NodeRef made = nullptr;
    ASSERT_EQ(NodeCreateNewVirtualNode(folder.GetNodeRef(), "Bundle.pkg",
                                       kNodeIsContainer | kNodeIsPackage | kNodeIsFullyFormed, 0, &made),
              0);
    const TRENode package(made, false);
    ASSERT_TRUE(package.IsPackage());
    for (bool browsePackages : {false, true}) {
        SCOPED_TRACE(browsePackages ? "packages browsed" : "packages as items");
        Guts()->setTreatsFilePackagesAsDirectories(browsePackages);
        Guts()->gotoCompleted(nullptr, folder, package, TString());
        if (browsePackages) {
            EXPECT_TRUE(SpinUntil([&] { return Guts()->targetNode() == package; }));
        }
        else
            EXPECT_TRUE(SpinUntil([&] { return Guts()->targetNode() == folder; }));
        fView->setDirectoryURL(URLOf(fFolder.path()));
        ASSERT_TRUE(SpinUntil([&] { return ShowsFolder(fFolder.path()); }));
    }
}

// The sheet outlives the view it was opened for: Return then changes nothing and the sheet stays.
TEST_F(RovanViewKeys, GotoCompletionDoesNothingOnceTheGutsAreGone) {
    ASSERT_TRUE(Show());
    ASSERT_TRUE(fView->showGotoWithInitialFilename(QOSTR("")));
    TQORef<RV_TGotoWindowController> sheet(GotoSheet());
    ASSERT_TRUE(sheet);
    {
        QOAutoreleasePool pool;
        fView->windowOrderedOut();
        fWindow->setContentView(nullptr);
        fView = TQORef<RVRovanView>();
    }
    // Typed into the sheet itself: the view's window may have let it go with the view.
    QOWindow* window = sheet->window();
    QOApp->sendEvent(Key(u'a', kCtrl, window));
    for (char16_t c : std::u16string(u"Sub"))
        QOApp->sendEvent(Key(c, 0, window));
    QOApp->sendEvent(Key(u'\r', 0, window));
    SpinUntil(
        [&] { return sheet->isTornDown() || (!sheet->isGoingToFolder() && !sheet->isAutoCompleting()); });
    EXPECT_FALSE(sheet->isTornDown()) << "nothing closed it: the guts were gone";
    EXPECT_EQ(fHost->Count(Sel::kConfigureForGotoWithFilename), 0u);
    sheet->close();
}

} // namespace
