// The location pop-up in a window on the offscreen backend: its option defaults, the target
// (one notice and one build for a URL set twice, a beep for a URL without a node), the key table
// row by row through the window's event dispatch (a forbidden command swallowed, the cloud rows
// under both flags, no keys while disabled), the show-sidebar entry for a delegate that answers
// only whether its sidebar shows (the toggle sent only to a delegate answering it), the cloud
// section turned off while the target is in the cloud, items chosen from the menu, and a move to
// a dark window rebuilding the menu.
#include "Browser/RVLocationMenuFactory.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TStandardViewSettings.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Public/RVLocationPopUp.h"
#include "Public/RVLocationPopUpDelegate.h"
#include "Shared/TUIPolicyManager.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The row names in the key tests write Ctrl for this flag and Alt for kLpuOpt.
constexpr QOEventModifierFlags kLpuCmd = QOEventModifierFlagCommand;
constexpr QOEventModifierFlags kLpuShift = QOEventModifierFlagShift;
constexpr QOEventModifierFlags kLpuOpt = QOEventModifierFlagOption;

// Each call makes a new URL object, so two calls with one path give equal places in different
// objects.
QOURL* LpuURL(const fs::path& path) {
    return QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str()));
}

TRENode LpuNode(const fs::path& path) {
    return TRENode(LpuURL(path));
}

// Builds a key-down whose characters with and without modifiers are the same string and whose key
// code is 0, so a match can rest only on the character and the flags. A row with Shift must
// therefore pass the capital letter itself, as in u'H'. A null window gives window number 0.
QOEvent* LpuKey(char16_t c, QOEventModifierFlags flags, QOWindow* window) {
    QOString* s = QOString::stringWithCharacters(&c, 1);
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, flags, 0, window ? window->windowNumber() : 0, nullptr, s, s,
            false, 0);
}

// A delegate that hears the target changes and gives recent places.
class TLpuNotified : public QOObject, public RVLocationPopUpDelegate {
    // The notices counter tells a change that was announced from one that was ignored. lastURL
    // holds a reference, so the URL can still be read after the call that delivered it has
    // returned.
    QO_CLASS(TLpuNotified, QOObject)
public:
    void rovanLocationPopUp_didChangeToDirectoryURL(RVLocationPopUp*, QOURL* url) override {
        ++notices;
        lastURL = url;
    }
    int notices = 0;
    TQORef<QOURL> lastURL;
};
QO_DEFINE_CLASS(TLpuNotified, QOObject)
QO_ADOPTS(RVLocationPopUpDelegate)
QO_METHOD(rovanLocationPopUp_didChangeToDirectoryURL, "rovanLocationPopUp:didChangeToDirectoryURL:")
QO_END_CLASS

// Answers only whether its sidebar shows (it does not). It has a toggle member but does not
// answer the toggle: the pop-up must not send it.
class TLpuSidebarOnly : public QOObject, public RVLocationPopUpDelegate {
    QO_CLASS(TLpuSidebarOnly, QOObject)
public:
    bool rovanLocationPopUpSidebarIsShowing(RVLocationPopUp*) override { return false; }
    void cmdToggleRovanKitSidebar(QOObject*) override { ++toggles; }
    int toggles = 0;
};
// The QO_METHOD row names the one selector this class answers. Overriding a virtual of the
// delegate interface does not by itself make the object answer it, which is how the toggle member
// above can exist and stay unanswered.
QO_DEFINE_CLASS(TLpuSidebarOnly, QOObject)
QO_ADOPTS(RVLocationPopUpDelegate)
QO_METHOD(rovanLocationPopUpSidebarIsShowing, "rovanLocationPopUpSidebarIsShowing:")
QO_END_CLASS

// The same, answering the toggle.
class TLpuToggler : public TLpuSidebarOnly {
    QO_CLASS(TLpuToggler, TLpuSidebarOnly)
public:
    // Adds to the inherited counter, so a test can read toggles through a TLpuSidebarOnly pointer
    // for both delegates.
    void cmdToggleRovanKitSidebar(QOObject* sender) override {
        ++toggles;
        lastSender = sender;
    }
    // Not owned: it is only compared by address, while the menu still holds the item that was the
    // sender.
    QOObject* lastSender = nullptr;
};
// This registration makes the class answer the toggle. Without the row the override above would
// still compile, but the pop-up would treat the delegate like its base class.
QO_DEFINE_CLASS(TLpuToggler, TLpuSidebarOnly)
QO_METHOD(cmdToggleRovanKitSidebar, "cmdToggleRovanKitSidebar:")
QO_END_CLASS

std::vector<TRENode> gLpuCloud;
// Stands in for the cloud lookup: a node counts when it is a listed folder or lies below one. With
// "cloud" listed, "cloud/docs" matches through IsAncestorOf and "a" does not. An empty list puts
// nothing in the cloud.
bool LpuInCloud(const TRENode& node) {
    for (const TRENode& folder : gLpuCloud)
        if (node == folder || folder.IsAncestorOf(node)) return true;
    return false;
}

class LocationPopUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        fFolder.tree({"a/b/c/", "cloud/docs/", "container/"});
        // The Desktop, Documents and Downloads keys need real folders to go to, so the test home
        // gets them before any node is asked for.
        for (const char* name : {"Desktop", "Documents", "Downloads"})
            fs::create_directories(rovantest::TestHome() / name);
        fWindow = MakeWindow(QORect{{100, 100}, {400, 120}});
        // The fixture holds its own reference to the pop-up, so the view survives being moved from
        // one window to another.
        fPopUp = AdoptQORef(
            static_cast<RVLocationPopUp*>((new RVLocationPopUp)->initWithFrame(QORect{{10, 40}, {240, 24}})));
        fWindow->contentView()->addSubview(fPopUp.get());
        fWindow->makeKeyAndOrderFront(nullptr);
    }
    void TearDown() override {
        // Events still queued are dropped first, so that none reaches these windows, or a later
        // test, after the teardown.
        QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);
        // The hooks, the app's cloud folder, the interface level and gLpuCloud are shared by the
        // whole process. A value left behind would change the cloud and key results of the tests
        // that run next.
        RVStandardViewSettingsSeams::SetNimbraTestHooks({});
        SetAppCloudDocumentsForTesting(TRENode());
        TUIPolicyManager::SetInterfaceLevelForTesting(TUIPolicyManager::kInterfaceLevelFull);
        gLpuCloud.clear();
        // The superview holds the pop-up as well, so it is taken out of the view tree before the
        // fixture lets go of it.
        fPopUp->removeFromSuperview();
        fPopUp = nullptr;
        if (fOther) fOther->orderOut(nullptr);
        fWindow->orderOut(nullptr);
    }
    static TQORef<QOWindow> MakeWindow(QORect frame) {
        return AdoptQORef((new QOWindow)
                              ->initWithContentRect_styleMask_backing_defer(frame, QOWindowStyleMaskTitled,
                                                                            QOBackingStoreBuffered, false));
    }
    // Waits until the menu holds the last build's items (its first item the target's).
    bool MenuBuilt(uint64_t stagesBefore) {
        // The caller must read the counter before the change that starts the build. Read
        // afterwards, it could already include the finished stage, and the wait would then look
        // for a further one that never comes.
        RVLocationMenuFactory* factory = fPopUp->menuFactory();
        return rovantest::SpinMainRunLoopUntil(
            [&] { return factory->mainThreadStagesForTesting() > stagesBefore; });
    }
    std::vector<std::string> Titles() const {
        std::vector<std::string> titles;
        QOMenu* menu = fPopUp->menu();
        for (long i = 0; i < menu->numberOfItems(); ++i) {
            QOString* t = menu->itemAtIndex(i)->title();
            // A separator is listed as "--" whatever its title, and an item with a null title as
            // an empty string, so indexes in the result match the indexes in the menu.
            titles.push_back(menu->itemAtIndex(i)->isSeparatorItem() ? "--" : t ? t->UTF8String() : "");
        }
        return titles;
    }

    // Members are destroyed in reverse order: the pop-up and the windows go first, then the
    // temporary folder their nodes point into, and fReleases last.
    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fFolder{"location-popup"};
    TQORef<QOWindow> fWindow, fOther;
    TQORef<RVLocationPopUp> fPopUp;
};

TEST_F(LocationPopUpTest, OptionDefaultsAndNoBuildWithoutATarget) {
    EXPECT_TRUE(fPopUp->shouldIncludeAncestors());
    EXPECT_FALSE(fPopUp->shouldShowDevices());
    EXPECT_FALSE(fPopUp->shouldShowFavorites());
    EXPECT_TRUE(fPopUp->shouldShowCloud());
    EXPECT_TRUE(fPopUp->shouldAllowTargetingCloud());
    EXPECT_TRUE(fPopUp->shouldShowKeyEquivalents());
    // The generation count rises when a build starts, so an unchanged count shows that
    // buildMenuAsync returned without starting one when there was no target.
    const uint64_t generation = fPopUp->menuFactory()->generationCount();
    fPopUp->buildMenuAsync();
    EXPECT_EQ(fPopUp->menuFactory()->generationCount(), generation);
}

TEST_F(LocationPopUpTest, OneURLTwiceIsOneNoticeAndOneBuildAndAURLWithoutANodeBeeps) {
    TQORef<TLpuNotified> delegate = AdoptQORef(static_cast<TLpuNotified*>((new TLpuNotified)->init()));
    fPopUp->setDelegate(delegate.get());
    // Two counters for two moments: the generation tells how many builds were started and can be
    // compared at once, while the stage count moves only when results reach the main thread and
    // has to be waited for.
    const uint64_t generation = fPopUp->menuFactory()->generationCount();
    const uint64_t stages = fPopUp->menuFactory()->mainThreadStagesForTesting();
    // The two calls pass different URL objects for the same folder, so the second is recognised by
    // its place and not by its pointer.
    fPopUp->setDirectoryURL(LpuURL(fFolder / "a/b/c"));
    fPopUp->setDirectoryURL(LpuURL(fFolder / "a/b/c"));
    EXPECT_EQ(delegate->notices, 1);
    ASSERT_TRUE(delegate->lastURL);
    // Compared as nodes, so a difference in how the two URLs are spelled would not matter.
    EXPECT_EQ(TRENode(delegate->lastURL.get()), LpuNode(fFolder / "a/b/c"));
    EXPECT_EQ(fPopUp->menuFactory()->generationCount(), generation + 1);
    ASSERT_TRUE(MenuBuilt(stages));
    // Ancestors are included by default, so a target of a/b/c gives at least c, b and a, with the
    // target first and its parent next.
    ASSERT_GE(fPopUp->menu()->numberOfItems(), 3);
    EXPECT_EQ(Titles()[0], "c");
    EXPECT_EQ(Titles()[1], "b");

    // Opening the menu rebuilds it; an unchanged description starts nothing.
    fPopUp->menuNeedsUpdate(fPopUp->menu());
    EXPECT_EQ(fPopUp->menuFactory()->generationCount(), generation + 1);

    // The beep counter belongs to the application and may already have counted others, so only the
    // difference is tested.
    const long beeps = QOApp->_beepCount();
    fPopUp->setDirectoryURL(LpuURL(fFolder / "missing"));
    EXPECT_EQ(QOApp->_beepCount(), beeps + 1);
    EXPECT_EQ(fPopUp->targetNode(), LpuNode(fFolder / "a/b/c"));
    EXPECT_EQ(delegate->notices, 1);

    // Choosing the parent in the menu makes it the target and tells the delegate.
    fPopUp->menu()->performActionForItemAtIndex(1);
    EXPECT_EQ(fPopUp->targetNode(), LpuNode(fFolder / "a/b"));
    EXPECT_EQ(delegate->notices, 2);
}

TEST_F(LocationPopUpTest, TheKeyTableRowByRow) {
    // No row leads to this folder, so finding the target still here means the key did not move it.
    const TRENode start = LpuNode(fFolder / "a");
    struct Row {
        const char* name;
        char16_t key;
        QOEventModifierFlags flags;
        TRENode expected; // nil: the key is not handled, or its place does not exist (a beep)
    } rows[] = {
        {"Ctrl-Shift-H home", u'H', kLpuCmd | kLpuShift, TRENodeFactory::Home()},
        {"Ctrl-Shift-D Desktop", u'D', kLpuCmd | kLpuShift, TRENodeFactory::DesktopFolderNode()},
        {"Ctrl-d Desktop", u'd', kLpuCmd, TRENodeFactory::DesktopFolderNode()},
        {"Ctrl-Shift-A Applications", u'A', kLpuCmd | kLpuShift, TRENodeFactory::VirtualApplications()},
        {"Ctrl-Shift-U Utilities", u'U', kLpuCmd | kLpuShift, TRENodeFactory::VirtualUtilities()},
        {"Ctrl-Shift-C the computer", u'C', kLpuCmd | kLpuShift, TRENodeFactory::Computer()},
        {"Ctrl-Alt-l Downloads", u'l', kLpuCmd | kLpuOpt, TRENodeFactory::Downloads()},
        {"Ctrl-Shift-O Documents", u'O', kLpuCmd | kLpuShift, TRENodeFactory::Documents()},
        {"Ctrl-Shift-K the network", u'K', kLpuCmd | kLpuShift, TRENodeFactory::SharedNetwork()},
        {"Ctrl-h is no row", u'h', kLpuCmd, TRENode()},
        {"Shift-H without Ctrl is no row", u'H', kLpuShift, TRENode()},
    };
    // A row with a nil place expects the target to stay at start, so a missing home or Downloads
    // would let its row pass without proving anything. These two must exist.
    ASSERT_TRUE(TRENodeFactory::Home());
    ASSERT_TRUE(TRENodeFactory::Downloads());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Going back to start before each row keeps a row from passing on the result of the one
        // before. The two Desktop rows follow each other and would otherwise hide a dead second
        // key.
        fPopUp->setTargetNode(start);
        // Sent through the application and the window, as a real key would be. The return value is
        // not visible on this path, so the target alone shows the outcome.
        QOApp->sendEvent(LpuKey(row.key, row.flags, fWindow.get()));
        EXPECT_EQ(fPopUp->targetNode(), row.expected ? row.expected : start);
    }

    // A command the managed policy forbids is handled and changes nothing.
    TUIPolicyManager::SetInterfaceLevelForTesting(TUIPolicyManager::kInterfaceLevelBackup);
    // If the backup level allowed the command, the lines below would say nothing about forbidden
    // ones.
    ASSERT_FALSE(TUIPolicyManager::IsCommandAllowed(QOSel("cmdGoToNetwork:")));
    fPopUp->setTargetNode(start);
    // Called directly because only the return value separates a swallowed key from one that was
    // never recognised; the target stays at start in both cases.
    EXPECT_TRUE(fPopUp->performKeyEquivalent(LpuKey(u'K', kLpuCmd | kLpuShift, fWindow.get())));
    EXPECT_EQ(fPopUp->targetNode(), start);
    // Back to the full level before the next part, so that a refusal there comes from the pop-up's
    // own state and not from the policy.
    TUIPolicyManager::SetInterfaceLevelForTesting(TUIPolicyManager::kInterfaceLevelFull);

    // Disabled or hidden, the pop-up takes no key.
    fPopUp->setEnabled(false);
    // The first row showed this same key working, so the false result comes from the disabled
    // state. The pop-up is enabled again before it is hidden, to test each state alone.
    EXPECT_FALSE(fPopUp->performKeyEquivalent(LpuKey(u'H', kLpuCmd | kLpuShift, fWindow.get())));
    fPopUp->setEnabled(true);
    fPopUp->setHidden(true);
    EXPECT_FALSE(fPopUp->performKeyEquivalent(LpuKey(u'H', kLpuCmd | kLpuShift, fWindow.get())));
    fPopUp->setHidden(false);
}

TEST_F(LocationPopUpTest, TheCloudRowsUnderBothFlags) {
    const TRENode start = LpuNode(fFolder / "a");
    const TRENode container = LpuNode(fFolder / "container");
    SetAppCloudDocumentsForTesting(container);
    struct Row {
        bool showCloud, allowTargeting;
        // True when either flag is on: with show off and allow on the key still works, and only
        // the row with both off leaves it unhandled.
        bool handled;
    } rows[] = {{true, true, true}, {false, true, true}, {true, false, true}, {false, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("show ") + (row.showCloud ? "on" : "off") + ", allow " +
                     (row.allowTargeting ? "on" : "off"));
        // The target is set while the cloud is shown and the row's flags follow. Otherwise the
        // flags left by the previous row would be in force while the target is reset.
        fPopUp->setShouldShowCloud(true);
        fPopUp->setTargetNode(start);
        fPopUp->setShouldShowCloud(row.showCloud);
        fPopUp->setShouldAllowTargetingCloud(row.allowTargeting);
        EXPECT_EQ(fPopUp->performKeyEquivalent(LpuKey(u'i', kLpuCmd | kLpuOpt, fWindow.get())), row.handled);
        EXPECT_EQ(fPopUp->targetNode(), row.handled ? container : start);
        // Ctrl-Shift-I goes to the cloud drive under the same flags.
        fPopUp->setTargetNode(start);
        // The cloud drive may be missing where the test runs. The key must then be unhandled and
        // the target stay, even in a row whose flags allow it; the container above was set by the
        // test and needs no such condition.
        const TRENode drive = TNimbraNode::LiveNimbraNode();
        EXPECT_EQ(fPopUp->performKeyEquivalent(LpuKey(u'I', kLpuCmd | kLpuShift, fWindow.get())),
                  row.handled && drive);
        EXPECT_EQ(fPopUp->targetNode(), row.handled && drive ? drive : start);
    }
}

TEST_F(LocationPopUpTest, TheSidebarEntryAndItsToggleGoOnlyToADelegateAnsweringIt) {
    TQORef<TLpuSidebarOnly> sidebarOnly =
        AdoptQORef(static_cast<TLpuSidebarOnly*>((new TLpuSidebarOnly)->init()));
    TQORef<TLpuToggler> toggler = AdoptQORef(static_cast<TLpuToggler*>((new TLpuToggler)->init()));
    for (TLpuSidebarOnly* delegate : {sidebarOnly.get(), static_cast<TLpuSidebarOnly*>(toggler.get())}) {
        SCOPED_TRACE(delegate == toggler.get() ? "answers the toggle" : "answers only the sidebar question");
        // Clearing the delegate first makes the later setDelegate a real change in both passes,
        // and that change is what adds the sidebar entry.
        fPopUp->setDelegate(nullptr);
        fPopUp->setTargetNode(LpuNode(fFolder / "cloud"));
        const uint64_t stages = fPopUp->menuFactory()->mainThreadStagesForTesting();
        fPopUp->setDelegate(delegate);
        // Both delegates get the section, since answering whether the sidebar shows is enough for
        // it. They answer false, so the sidebar counts as hidden and the title reads "Show
        // Sidebar".
        EXPECT_TRUE(fPopUp->wantsShowHideSidebarSection());
        EXPECT_TRUE(fPopUp->sidebarIsHidden());
        ASSERT_TRUE(MenuBuilt(stages));
        QOMenu* menu = fPopUp->menu();
        const long last = menu->numberOfItems() - 1;
        ASSERT_GT(last, 0);
        EXPECT_EQ(Titles().back(), "Show Sidebar");
        // The item calls the pop-up's own action in both passes. Whether the delegate answers the
        // toggle matters only once the item is chosen, which gives 0 toggles for the first
        // delegate and 1 for the second.
        EXPECT_EQ(menu->itemAtIndex(last)->action(), QOSel("toggleSidebar:"));
        menu->performActionForItemAtIndex(last);
        EXPECT_EQ(delegate->toggles, delegate == toggler.get() ? 1 : 0);
        // Choosing an entry normally leaves it selected, but this one is a command and not a
        // place, so the selection must return to the target at index 0.
        EXPECT_EQ(fPopUp->indexOfSelectedItem(), 0) << "the top item is chosen again";
    }
    // The sender passed on is the menu item, not the pop-up. The comparison relies on the menu
    // still being the one from the second pass.
    EXPECT_EQ(toggler->lastSender, fPopUp->menu()->itemAtIndex(fPopUp->menu()->numberOfItems() - 1));
}

TEST_F(LocationPopUpTest, TurningTheCloudOffRetargetsACloudTargetToDocuments) {
    gLpuCloud = {LpuNode(fFolder / "cloud")};
    // Only the hook that decides cloud membership is replaced; the other two are left null.
    RVStandardViewSettingsSeams::SetNimbraTestHooks({nullptr, LpuInCloud, nullptr});
    fPopUp->setTargetNode(LpuNode(fFolder / "a"));
    fPopUp->setShouldShowCloud(false);
    EXPECT_EQ(fPopUp->targetNode(), LpuNode(fFolder / "a")) << "a target outside the cloud stays";
    fPopUp->setShouldShowCloud(true);
    // The target lies below the listed folder and is not the folder itself, so it is found in the
    // cloud only through the ancestor test in LpuInCloud.
    fPopUp->setTargetNode(LpuNode(fFolder / "cloud/docs"));
    fPopUp->setShouldShowCloud(false);
    // The pop-up falls back to the same place as the view controller, and the next line pins that
    // place to Documents.
    EXPECT_EQ(fPopUp->targetNode(), RVRovanViewGutsController::fallbackTargetNode());
    EXPECT_EQ(fPopUp->targetNode(), TRENodeFactory::Documents());
}

TEST_F(LocationPopUpTest, ADarkWindowRebuildsTheMenuAndAnEqualOneDoesNot) {
    fPopUp->setTargetNode(LpuNode(fFolder / "a"));
    RVLocationMenuFactory* factory = fPopUp->menuFactory();
    EXPECT_FALSE(factory->data().fIsDarkBackground);

    fOther = MakeWindow(QORect{{100, 300}, {400, 120}});
    fOther->makeKeyAndOrderFront(nullptr);
    // Read after the second window is open and before the move, so only the move itself can raise
    // it.
    uint64_t generation = factory->generationCount();
    fOther->contentView()->addSubview(fPopUp.get()); // a light window of the same scale
    EXPECT_EQ(factory->generationCount(), generation);

    TQORef<QOWindow> dark = MakeWindow(QORect{{100, 500}, {400, 120}});
    // The appearance is set before the pop-up arrives, so entering the window is the only change
    // the pop-up sees. The generation is compared right after the move, so the build must start
    // within addSubview.
    dark->setAppearance(QOAppearance::appearanceNamed(QOAppearanceNameDark));
    dark->makeKeyAndOrderFront(nullptr);
    dark->contentView()->addSubview(fPopUp.get());
    EXPECT_EQ(factory->generationCount(), generation + 1);
    EXPECT_TRUE(factory->data().fIsDarkBackground);
    // Moving back shows that the flag follows the window in both directions, and takes the pop-up
    // out of the local dark window before that one closes.
    fWindow->contentView()->addSubview(fPopUp.get());
    EXPECT_FALSE(factory->data().fIsDarkBackground);
    dark->orderOut(nullptr);
}

} // namespace
