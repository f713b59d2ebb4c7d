// Commands of a window's main menu along the whole responder chain: a view of a view controller
// as first responder, the window controller and the application delegate behind. The items are
// validated by the objects that perform them through RV_TCommandValidation, under the managed
// policy's locks, and reached through menu validation and posted key events.
#include "../PreferenceStoreTestSupport.h"

#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Shared/TRef.h"
#include "Shared/TUIPolicyManager.h"
#include "Shared/Tavin/RV_TCommandValidation.h"
#include "Shared/Tavin/RV_TMenuItem.h"
#include "Shared/Tavin/RV_TPopoverController.h"
#include "Shared/Tavin/RVTableTestSupport.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using rvtabletest::KeyDown;
using rvtabletest::Str;

// What the chain's objects performed, in order, with the senders.
struct MCLog {
    std::vector<std::string> performed;
    std::vector<QOObject*> senders;
    void Note(const char* what, QOObject* sender) {
        performed.emplace_back(what);
        senders.push_back(sender);
    }
};
MCLog& Log() {
    static MCLog* const sLog = new MCLog;
    return *sLog;
}

// The first responder: Select All, with a validator of its own.
class MCListView : public QOView {
    QO_CLASS(MCListView, QOView)
public:
    bool hasItems = true;
    bool acceptsFirstResponder() override { return true; }
    void selectAll(QOObject* sender) { Log().Note("selectAll:", sender); }
    bool validateSelectAll(QOObject*) { return hasItems; }
    bool validateMenuItem(QOMenuItem* item) override {
        return RV_TCommandValidation::validateMenuItem_forTarget(item, this);
    }
};
QO_DEFINE_CLASS(MCListView, QOView)
QO_METHOD(selectAll, "selectAll:")
QO_METHOD(validateSelectAll, "validateSelectAll:")
QO_END_CLASS

// The view's controller: Open (with a validator), Eject (whose validator always agrees) and Go
// to Desktop.
class MCBrowserController : public QOViewController {
    QO_CLASS(MCBrowserController, QOViewController)
public:
    bool canOpen = true;
    int ejectValidations = 0;
    void cmdOpen(QOObject* sender) { Log().Note("cmdOpen:", sender); }
    bool validateOpen(QOObject*) { return canOpen; }
    void cmdEject(QOObject* sender) { Log().Note("cmdEject:", sender); }
    bool validateEject(QOObject*) {
        ++ejectValidations;
        return true;
    }
    void cmdGoToDesktop(QOObject* sender) { Log().Note("cmdGoToDesktop:", sender); }
    bool validateMenuItem(QOMenuItem* item) override {
        return RV_TCommandValidation::validateMenuItem_forTarget(item, this);
    }
};
QO_DEFINE_CLASS(MCBrowserController, QOViewController)
QO_METHOD(cmdOpen, "cmdOpen:")
QO_METHOD(validateOpen, "validateOpen:")
QO_METHOD(cmdEject, "cmdEject:")
QO_METHOD(validateEject, "validateEject:")
QO_METHOD(cmdGoToDesktop, "cmdGoToDesktop:")
QO_END_CLASS

// The window controller: New Tab, without a validator.
class MCWindowController : public QOWindowController {
    QO_CLASS(MCWindowController, QOWindowController)
public:
    void cmdNewTab(QOObject* sender) { Log().Note("cmdNewTab:", sender); }
    bool validateMenuItem(QOMenuItem* item) override {
        return RV_TCommandValidation::validateMenuItem_forTarget(item, this);
    }
};
QO_DEFINE_CLASS(MCWindowController, QOWindowController)
QO_METHOD(cmdNewTab, "cmdNewTab:")
QO_END_CLASS

// The application delegate: the inspector, last in the chain.
class MCAppDelegate : public QOObject {
    QO_CLASS(MCAppDelegate, QOObject)
public:
    void cmdShowInspector(QOObject* sender) { Log().Note("cmdShowInspector:", sender); }
    bool validateMenuItem(QOMenuItem* item) {
        return RV_TCommandValidation::validateMenuItem_forTarget(item, this);
    }
};
QO_DEFINE_CLASS(MCAppDelegate, QOObject)
QO_METHOD(cmdShowInspector, "cmdShowInspector:")
QO_METHOD(validateMenuItem, "validateMenuItem:")
QO_END_CLASS

// The items of the menu, in order.
enum Item { kOpen, kEject, kSelectAll, kNewTab, kInspector, kRun, kDesktop, kItemCount };

class MenuCommandChainTest : public rovantest::prefs::PreferenceStoreFixture {
protected:
    void SetUp() override {
        PreferenceStoreFixture::SetUp();
        TQORef<QOScreen> screen = AdoptQORef((new QOScreen)
                                                 ->initWithFrame_visibleFrame_backingScaleFactor_displayID(
                                                     {{0, 0}, {1200, 900}}, {{0, 0}, {1200, 900}}, 1, 1));
        QOScreen::setScreens(QOArray::arrayWithObject(screen.get()));
        TUIPolicyManager::GetPolicyManager().Synchronize();
        Log() = MCLog();
        QOApp->_resetForTesting();

        window = rvtabletest::MakeWindow({{100, 100}, {500, 400}});
        windowController = AdoptQORef(static_cast<MCWindowController*>((new MCWindowController)->init()));
        windowController->setWindow(window.get());
        window->setNextResponder(windowController.get());
        controller = AdoptQORef(static_cast<MCBrowserController*>((new MCBrowserController)->init()));
        list = rvtabletest::MakeView<MCListView>({{0, 0}, {500, 400}});
        controller->setView(list.get());
        window->contentView()->addSubview(list.get());
        appDelegate = rvtabletest::MakeObject<MCAppDelegate>();
        QOApp->setDelegate(appDelegate.get());
        window->makeKeyAndOrderFront(nullptr);
        window->makeFirstResponder(list.get());
        QOApp->activateIgnoringOtherApps(true);

        mainMenu = AdoptQORef((new QOMenu)->initWithTitle(Str("Main")));
        TQORef<QOMenuItem> file =
            AdoptQORef((new QOMenuItem)->initWithTitle_action_keyEquivalent(Str("File"), QOSel(), nullptr));
        fileMenu = AdoptQORef((new QOMenu)->initWithTitle(Str("File")));
        file->setSubmenu(fileMenu.get());
        mainMenu->addItem(file.get());
        Add("Open", "cmdOpen:", "o");
        Add("Eject", "cmdEject:", "e");
        Add("Select All", "selectAll:", "a");
        Add("New Tab", "cmdNewTab:", "t");
        Add("Inspector", "cmdShowInspector:", "i");
        runItem = AdoptQORef(
            (new RV_TMenuItem)
                ->initWithTitle_keyEquivalent_actionToInvoke_validator(
                    Str("Run"), Str("r"), [this] { ++runs; }, [this](RV_TMenuItem*) { return canRun; }));
        fileMenu->addItem(runItem.get());
        QOMenuItem* desktop = Add("Desktop", "cmdGoToDesktop:", "3");
        desktop->setKeyEquivalentModifierMask(QOEventModifierFlagControl);
        HideMenuItemButAllowKeyEquivalent(desktop);
        QOApp->setMainMenu(mainMenu.get());
    }
    void TearDown() override {
        QOApp->setMainMenu(nullptr);
        QOApp->setDelegate(nullptr);
        window->orderOut(nullptr);
        QOApp->_resetForTesting();
        TUIPolicyManager::SetInterfaceLevelForTesting(0);
        QOScreen::setScreens(nullptr);
        PreferenceStoreFixture::TearDown();
        TUIPolicyManager::GetPolicyManager().Synchronize();
    }

    QOMenuItem* Add(const char* title, const char* action, const char* key) {
        TQORef<QOMenuItem> item = AdoptQORef(
            (new QOMenuItem)->initWithTitle_action_keyEquivalent(Str(title), QOSel(action), Str(key)));
        fileMenu->addItem(item.get());
        return item.get();
    }
    QOMenuItem* At(Item i) const { return fileMenu->itemAtIndex(i); }

    // The enabled state of every item after the menu validates itself (as when it opens).
    std::vector<bool> Enabled() const {
        fileMenu->update();
        std::vector<bool> out;
        for (int i = 0; i < kItemCount; ++i)
            out.push_back(At(Item(i))->isEnabled());
        return out;
    }

    // Writes the managed lock of the eject commands, and announces the change as the managed
    // preferences do; waits until the menu shows the new state.
    void ProhibitEject(bool prohibit) {
        WriteManagedBooleans({{"ProhibitEject", prohibit}});
        QODistributedNotificationCenter::defaultCenter()->deliverLocally(Str("PTPrefsChanged"), nullptr);
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return Enabled()[kEject] == !prohibit; }))
            << "eject prohibited " << prohibit;
    }

    // Posts the key-down to the application and waits until it has been sent.
    void Post(QOEvent* event) {
        QOApp->postEvent_atStart(event, false);
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return QOApp->_queuedEventCount() == 0; }));
    }

    QOAutoreleasePool pool;
    TQORef<QOWindow> window;
    TQORef<MCWindowController> windowController;
    TQORef<MCBrowserController> controller;
    TQORef<MCListView> list;
    TQORef<MCAppDelegate> appDelegate;
    TQORef<QOMenu> mainMenu, fileMenu;
    TQORef<RV_TMenuItem> runItem;
    bool canRun = true;
    int runs = 0;
};

TEST_F(MenuCommandChainTest, TheMenuIsValidatedByWhoPerformsEachItemUnderThePolicy) {
    using V = std::vector<bool>;
    //                    open  eject  all   tab   insp  run   desktop
    EXPECT_EQ(Enabled(), (V{true, true, true, true, true, true, true}));

    // Each validator speaks for its own item only.
    controller->canOpen = false;
    list->hasItems = false;
    canRun = false;
    EXPECT_EQ(Enabled(), (V{false, true, false, true, true, false, true}));
    controller->canOpen = true;
    list->hasItems = true;
    canRun = true;

    // The same answers along the next-responder links from the first responder (the delegate of
    // the application is not on them), and for the target the application finds.
    struct Case {
        Item item;
        bool alongChain;
    };
    for (Case c : {Case{kOpen, true}, Case{kEject, true}, Case{kSelectAll, true}, Case{kNewTab, true},
                   Case{kInspector, false}}) {
        QOMenuItem* item = At(c.item);
        EXPECT_EQ(ValidateMenuItem(item, list.get()), c.alongChain) << item->title()->utf8();
        QOObject* target = QOApp->targetForAction(item->action());
        ASSERT_NE(target, nullptr) << item->title()->utf8();
        EXPECT_TRUE(RV_TCommandValidation::validateMenuItem_forTarget(item, target)) << item->title()->utf8();
    }

    // The managed lock disables Eject, and only Eject, though its performer still agrees.
    ProhibitEject(true);
    const int asked = controller->ejectValidations;
    EXPECT_EQ(Enabled(), (V{true, false, true, true, true, true, true}));
    EXPECT_GT(controller->ejectValidations, asked);
    EXPECT_FALSE(ValidateMenuItem(At(kEject), list.get()));
    EXPECT_FALSE(RV_TCommandValidation::performIfValidated_target(QOSel("cmdEject:"), controller.get()));
    EXPECT_TRUE(Log().performed.empty());

    // Lifting the lock re-enables it once the change is announced.
    ProhibitEject(false);
    EXPECT_EQ(Enabled(), (V{true, true, true, true, true, true, true}));

    // The backup level runs only its allow-list; the function-object item keeps to its validator.
    TUIPolicyManager::SetInterfaceLevelForTesting(TUIPolicyManager::kInterfaceLevelBackup);
    EXPECT_EQ(Enabled(), (V{true, false, true, false, true, true, true}));
}

TEST_F(MenuCommandChainTest, KeyEquivalentsTravelTheChainAndLockedOnesBeep) {
    const QOEventModifierFlags cmd = QOEventModifierFlagCommand;
    struct Case {
        char16_t key;
        QOEventModifierFlags flags;
        bool repeat;
        const char* performed; // what the chain performed, or null
        int runs;
        long beeps;
    };
    auto check = [&](const std::vector<Case>& cases, const char* phase) {
        for (const Case& c : cases) {
            Log() = MCLog();
            const int runsBefore = runs;
            const long beepsBefore = QOApp->_beepCount();
            Post(KeyDown(c.key, c.flags, window.get(), c.repeat));
            const std::vector<std::string> expected =
                c.performed ? std::vector<std::string>{c.performed} : std::vector<std::string>{};
            EXPECT_EQ(Log().performed, expected) << phase << " key " << char(c.key) << " repeat " << c.repeat;
            EXPECT_EQ(runs - runsBefore, c.runs) << phase << " key " << char(c.key);
            EXPECT_EQ(QOApp->_beepCount() - beepsBefore, c.beeps) << phase << " key " << char(c.key);
        }
    };
    check(
        {
            {u'o', cmd, false, "cmdOpen:", 0, 0},          // the main menu's item, on the view's controller
            {u'o', cmd, true, nullptr, 0, 1},              // validated by the command rule: no repeats
            {u't', cmd, false, "cmdNewTab:", 0, 0},        // the window controller behind
            {u'i', cmd, false, "cmdShowInspector:", 0, 0}, // and the application's delegate
            {u'3', QOEventModifierFlagControl, false, "cmdGoToDesktop:", 0, 0}, // hidden item
            {u'r', cmd, false, nullptr, 1, 0}, // its own validator allows repeats
            {u'r', cmd, true, nullptr, 1, 0},
            {u'a', cmd, false, "selectAll:", 0, 0},
        },
        "open");
    EXPECT_EQ(Log().senders, std::vector<QOObject*>{At(kSelectAll)});

    ProhibitEject(true);
    check({{u'e', cmd, false, nullptr, 0, 1}}, "locked"); // nothing but the beep
    EXPECT_FALSE(At(kEject)->isEnabled());
    ProhibitEject(false);
    check({{u'e', cmd, false, "cmdEject:", 0, 0}}, "lifted");

    // A validator that refuses leaves its key to the beep too.
    controller->canOpen = false;
    check({{u'o', cmd, false, nullptr, 0, 1}}, "refused");
}

TEST_F(MenuCommandChainTest, EscapeClosesATransientPopover) {
    TQORef<RV_TPopoverController> popover = AdoptQORef((new RV_TPopoverController)->initWithWidth(200));
    // A field in it: the popover takes the keyboard as it shows.
    TQORef<QOTextField> row(QOTextField::textFieldWithString(Str("")));
    row->setFrame({{0, 0}, {200, 24}});
    popover->addSubview(row.get());
    popover->setBehavior(QOPopoverBehaviorTransient);
    popover->showPopoverRelativeToRect_relativeView_preferredEdge({{40, 40}, {30, 20}}, list.get(),
                                                                  QORectEdgeMaxY);
    ASSERT_TRUE(popover->isShown());
    QOWindow* popoverWindow = popover->popover()->_window();
    ASSERT_TRUE(popoverWindow->isKeyWindow());
    const long beeps = QOApp->_beepCount();
    Post(KeyDown(0x1B, 0, popoverWindow));
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(QOApp->_beepCount(), beeps);
    EXPECT_TRUE(Log().performed.empty());
}

} // namespace
