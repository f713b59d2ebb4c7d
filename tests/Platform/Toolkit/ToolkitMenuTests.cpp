// Menus and menu items: validation by targets and along the responder chain, key equivalents,
// the item list and submenus, and headless opening with the delegate's calls.

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The first responder of the tests: answers doThing: and disables items tagged 2.
class TMnuResponderView : public QOView {
    QO_CLASS(TMnuResponderView, QOView)
public:
    bool acceptsFirstResponder() override { return true; }
    void doThing(QOObject* sender) { senders.push_back(sender); }
    bool validateMenuItem(QOMenuItem* item) override {
        ++validations;
        return item->tag() != 2;
    }
    std::vector<QOObject*> senders;
    int validations = 0;
};

QO_DEFINE_CLASS(TMnuResponderView, QOView)
QO_METHOD(doThing, "doThing:")
QO_METHOD(validateMenuItem, "validateMenuItem:")
QO_END_CLASS

// A view that answers an action and validates nothing of its own.
class TMnuPlainView : public QOView {
    QO_CLASS(TMnuPlainView, QOView)
public:
    void plainAction(QOObject*) {}
};

QO_DEFINE_CLASS(TMnuPlainView, QOView)
QO_METHOD(plainAction, "plainAction:")
QO_END_CLASS

// A plain target that validates through the user-interface-item route only.
class TMnuTarget : public QOObject {
    QO_CLASS(TMnuTarget, QOObject)
public:
    void other(QOObject* sender) { senders.push_back(sender); }
    bool validateUserInterfaceItem(QOValidatedUserInterfaceItem* item) { return item->tag() != 9; }
    std::vector<QOObject*> senders;
};

QO_DEFINE_CLASS(TMnuTarget, QOObject)
QO_METHOD(other, "other:")
QO_METHOD(validateUserInterfaceItem, "validateUserInterfaceItem:")
QO_END_CLASS

// Records the delegate calls; may fill the menu or cancel it while it opens.
class TMnuDelegate : public QOObject, public QOMenuDelegate {
    QO_CLASS(TMnuDelegate, QOObject)
public:
    void menuNeedsUpdate(QOMenu*) override { calls.push_back("needsUpdate"); }
    void menuWillOpen(QOMenu* menu) override {
        calls.push_back("willOpen");
        if (cancelOnOpen) menu->cancelTracking();
    }
    void menuDidClose(QOMenu*) override { calls.push_back("didClose"); }
    long numberOfItemsInMenu(QOMenu*) override { return itemCount; }
    bool menu_updateItem_atIndex_shouldCancel(QOMenu*, QOMenuItem* item, long index, bool) override {
        item->setTitle(QOString::stringWithUTF8String(("Item " + std::to_string(index)).c_str()));
        return true;
    }
    void chosen(QOObject*) { calls.push_back("action"); }
    std::vector<std::string> calls;
    long itemCount = -1;
    bool cancelOnOpen = false;
};

QO_DEFINE_CLASS(TMnuDelegate, QOObject)
QO_METHOD(menuNeedsUpdate, "menuNeedsUpdate:")
QO_METHOD(menuWillOpen, "menuWillOpen:")
QO_METHOD(menuDidClose, "menuDidClose:")
QO_METHOD(numberOfItemsInMenu, "numberOfItemsInMenu:")
QO_METHOD(menu_updateItem_atIndex_shouldCancel, "menu:updateItem:atIndex:shouldCancel:")
QO_METHOD(chosen, "chosen:")
QO_ADOPTS(QOMenuDelegate)
QO_END_CLASS

// A view of the window's tree that takes Command-K as a key equivalent of its own.
class TMnuKeyView : public QOView {
    QO_CLASS(TMnuKeyView, QOView)
public:
    bool performKeyEquivalent(QOEvent* event) override {
        if (event->charactersIgnoringModifiers()->utf8() != "k") return false;
        ++taken;
        return true;
    }
    int taken = 0;
};

QO_DEFINE_CLASS(TMnuKeyView, QOView)
QO_END_CLASS

using toolkittest::Adopt;
using toolkittest::MakeObject;
using toolkittest::MakeView;

QOMenuItem* AddItem(QOMenu* menu, const char* title, const char* action, const char* key = "") {
    return menu->addItemWithTitle_action_keyEquivalent(QOString::stringWithUTF8String(title),
                                                       action ? QOSel(action) : QOSel(),
                                                       QOString::stringWithUTF8String(key));
}

QOEvent* KeyDown(const char* characters, QOEventModifierFlags flags, bool repeat = false) {
    QOString* s = QOString::stringWithUTF8String(characters);
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, {0, 0}, flags, 0, 0, nullptr, s, s, repeat, 0);
}

// A key window whose first responder is a TMnuResponderView.
class ToolkitMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        QOApp->_resetForTesting();
        window = Adopt((new QOWindow)
                           ->initWithContentRect_styleMask_backing_defer(
                               {{0, 0}, {200, 200}}, QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
        responder = MakeView<TMnuResponderView>({{0, 0}, {50, 50}});
        window->contentView()->addSubview(responder);
        window->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(window->makeFirstResponder(responder));
    }
    void TearDown() override {
        window->orderOut(nullptr);
        QOApp->_resetForTesting();
    }
    QOAutoreleasePool pool;
    QOStrong<QOWindow> window;
    QOStrong<TMnuResponderView> responder;
};

TEST_F(ToolkitMenuTest, UpdateValidatesEachItemByItsTargetOrTheResponderChain) {
    auto menu = Adopt((new QOMenu)->initWithTitle(QOSTR("File")));
    auto target = MakeObject<TMnuTarget>();
    QOMenuItem* chained = AddItem(menu, "Chained", "doThing:");
    QOMenuItem* vetoed = AddItem(menu, "Vetoed", "doThing:");
    vetoed->setTag(2);
    QOMenuItem* orphan = AddItem(menu, "Orphan", "nobodyAnswers:");
    QOMenuItem* targeted = AddItem(menu, "Targeted", "other:");
    targeted->setTarget(target);
    QOMenuItem* targetedVetoed = AddItem(menu, "Targeted vetoed", "other:");
    targetedVetoed->setTarget(target);
    targetedVetoed->setTag(9);
    // An explicit target that does not answer the action disables the item, even when the chain
    // would answer it.
    QOMenuItem* wrongTarget = AddItem(menu, "Wrong target", "doThing:");
    wrongTarget->setTarget(target);
    QOMenuItem* folder = AddItem(menu, "Submenu", nullptr);
    folder->setSubmenu(Adopt((new QOMenu)->initWithTitle(QOSTR("Sub"))));
    QOMenuItem* plain = AddItem(menu, "No action", nullptr);
    menu->addItem(QOMenuItem::separatorItem());

    menu->update();
    EXPECT_TRUE(chained->isEnabled());
    EXPECT_FALSE(vetoed->isEnabled());
    EXPECT_FALSE(orphan->isEnabled());
    EXPECT_TRUE(targeted->isEnabled());
    EXPECT_FALSE(targetedVetoed->isEnabled());
    EXPECT_FALSE(wrongTarget->isEnabled());
    EXPECT_TRUE(folder->isEnabled());
    EXPECT_FALSE(plain->isEnabled());
    EXPECT_FALSE(menu->itemAtIndex(menu->numberOfItems() - 1)->isEnabled());
    EXPECT_EQ(responder->validations, 2);

    // A responder without validation of its own keeps the item enabled.
    auto plainView = MakeView<TMnuPlainView>({{0, 0}, {10, 10}});
    QOMenuItem* unvalidated = AddItem(menu, "Unvalidated", "plainAction:");
    unvalidated->setTarget(plainView);
    menu->update();
    EXPECT_TRUE(unvalidated->isEnabled());

    // Without autoenabling the items keep what they were given.
    menu->setAutoenablesItems(false);
    orphan->setEnabled(true);
    menu->update();
    EXPECT_TRUE(orphan->isEnabled());
}

TEST_F(ToolkitMenuTest, KeyEquivalentsPerformTheFirstValidMatchingItem) {
    auto menu = Adopt((new QOMenu)->initWithTitle(QOSTR("Main")));
    auto target = MakeObject<TMnuTarget>();
    QOMenuItem* save = AddItem(menu, "Save", "doThing:", "s");
    QOMenuItem* vetoed = AddItem(menu, "Vetoed", "doThing:", "d");
    vetoed->setTag(2);
    QOMenuItem* hidden = AddItem(menu, "Hidden", "other:", "h");
    hidden->setTarget(target);
    hidden->setHidden(true);
    QOMenuItem* hiddenStrict = AddItem(menu, "Hidden strict", "other:", "j");
    hiddenStrict->setTarget(target);
    hiddenStrict->setHidden(true);
    hiddenStrict->setAllowsKeyEquivalentWhenHidden(false);
    QOMenuItem* noRepeat = AddItem(menu, "No repeat", "other:", "r");
    noRepeat->setTarget(target);
    noRepeat->_setIgnoresKeyRepeat(true);
    QOMenuItem* folder = AddItem(menu, "Edit", nullptr);
    auto submenu = Adopt((new QOMenu)->initWithTitle(QOSTR("Edit")));
    folder->setSubmenu(submenu);
    QOMenuItem* nested = AddItem(submenu, "Copy", "other:", "c");
    nested->setTarget(target);
    QOMenuItem* shifted = AddItem(menu, "Shifted", "other:", "S");
    shifted->setTarget(target);

    struct Case {
        const char* typed;
        QOEventModifierFlags flags;
        bool repeat;
        bool handled;
    };
    const QOEventModifierFlags cmd = QOEventModifierFlagCommand;
    const Case cases[] = {
        {"s", cmd, false, true},                              // Save
        {"s", 0, false, false},                               // the mask needs Command
        {"s", cmd | QOEventModifierFlagOption, false, false}, // an extra modifier
        {"d", cmd, false, false},                             // matched but not valid
        {"h", cmd, false, true},                              // hidden items still work
        {"j", cmd, false, false},                             // unless they forbid it
        {"r", cmd, true, false},                              // a repeat of a no-repeat item
        {"r", cmd, false, true},
        {"c", cmd, false, true},                            // found in the submenu
        {"S", cmd | QOEventModifierFlagShift, false, true}, // upper case implies Shift
        {"x", cmd, false, false},
    };
    size_t expectedChain = 0, expectedTarget = 0;
    for (const Case& c : cases) {
        bool handled = menu->performKeyEquivalent(KeyDown(c.typed, c.flags, c.repeat));
        EXPECT_EQ(handled, c.handled)
            << "typed '" << c.typed << "' flags " << c.flags << " repeat " << c.repeat;
        if (handled) (std::string(c.typed) == "s" ? expectedChain : expectedTarget)++;
    }
    EXPECT_EQ(responder->senders.size(), expectedChain);
    ASSERT_FALSE(responder->senders.empty());
    EXPECT_EQ(responder->senders[0], save);
    EXPECT_EQ(target->senders.size(), expectedTarget);
    // A key-up is never a key equivalent.
    QOString* s = QOSTR("s");
    EXPECT_FALSE(menu->performKeyEquivalent(
        QOEvent::
            keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
                QOEventTypeKeyUp, {0, 0}, cmd, 0, 0, nullptr, s, s, false, 0)));
}

// A Command key-down sent to the application: the key window's view tree is offered it first,
// then the main menu, whose item sends its action along the key window's responder chain; a
// key nobody takes goes to the first responder as keyDown: and beeps.
TEST_F(ToolkitMenuTest, CommandKeysReachTheMainMenuThroughTheApplication) {
    auto keyView = MakeView<TMnuKeyView>({{60, 0}, {20, 20}});
    window->contentView()->addSubview(keyView);
    auto mainMenu = Adopt((new QOMenu)->initWithTitle(QOSTR("Main")));
    QOMenuItem* edit = AddItem(mainMenu, "Edit", nullptr);
    auto editMenu = Adopt((new QOMenu)->initWithTitle(QOSTR("Edit")));
    edit->setSubmenu(editMenu);
    QOMenuItem* undo = AddItem(editMenu, "Undo", "doThing:", "z");
    AddItem(editMenu, "Keep", "doThing:", "k");
    QOApp->setMainMenu(mainMenu);
    QOApp->_resetBeepCount();

    struct Case {
        char16_t key;
        size_t actions; // sent along the chain so far
        int takenByView;
        long beeps;
    };
    const Case cases[] = {
        {u'z', 1, 0, 0}, // the menu's Undo reaches the first responder
        {u'k', 1, 1, 0}, // the view tree comes before the menu
        {u'q', 1, 1, 1}, // nobody: the first responder's keyDown: ends in a beep
        {u'z', 2, 1, 1},
    };
    for (const Case& c : cases) {
        QOApp->sendEvent(toolkittest::Key(c.key, QOEventModifierFlagCommand, window));
        EXPECT_EQ(responder->senders.size(), c.actions) << char(c.key);
        EXPECT_EQ(keyView->taken, c.takenByView) << char(c.key);
        EXPECT_EQ(QOApp->_beepCount(), c.beeps) << char(c.key);
    }
    ASSERT_FALSE(responder->senders.empty());
    EXPECT_EQ(responder->senders[0], undo);
    // Without Command the menu is not asked.
    QOApp->sendEvent(toolkittest::Key(u'z', 0, window));
    EXPECT_EQ(responder->senders.size(), 2u);
    QOApp->setMainMenu(nullptr);
}

TEST(ToolkitMenuItems, TheItemListAndItsLookups) {
    QOAutoreleasePool pool;
    auto menu = Adopt((new QOMenu)->initWithTitle(QOSTR("M")));
    auto target = MakeObject<TMnuTarget>();
    QOMenuItem* a = AddItem(menu, "A", "doThing:");
    QOStrong<QOMenuItem> b(AddItem(menu, "B", "other:")); // kept: it is checked after removal
    b->setTarget(target);
    b->setTag(7);
    b->setRepresentedObject(QOSTR("rep"));
    auto c = Adopt((new QOMenuItem)->initWithTitle_action_keyEquivalent(QOSTR("C"), QOSel(), nullptr));
    menu->insertItem_atIndex(c, 0);
    menu->insertItem_atIndex(QOMenuItem::separatorItem(), 99); // past the end appends

    EXPECT_EQ(menu->numberOfItems(), 4);
    EXPECT_EQ(menu->indexOfItem(c), 0);
    EXPECT_EQ(menu->indexOfItemWithTitle(QOSTR("B")), 2);
    EXPECT_EQ(menu->indexOfItemWithTag(7), 2);
    EXPECT_EQ(menu->indexOfItemWithRepresentedObject(QOString::stringWithUTF8String("rep")),
              2); // by equality
    EXPECT_EQ(menu->indexOfItemWithTarget_andAction(target, QOSel("other:")), 2);
    EXPECT_EQ(menu->indexOfItemWithTarget_andAction(nullptr, QOSel("doThing:")), 1);
    EXPECT_EQ(menu->indexOfItemWithTitle(QOSTR("Z")), QOMenuItemIndexNotFound);
    EXPECT_EQ(menu->itemAtIndex(4), nullptr);
    EXPECT_EQ(menu->itemAtIndex(-1), nullptr);
    EXPECT_TRUE(menu->itemAtIndex(3)->isSeparatorItem());
    EXPECT_EQ(a->menu(), menu.get());

    // Adding an item that belongs to another menu moves it.
    auto other = Adopt((new QOMenu)->initWithTitle(QOSTR("Other")));
    other->addItem(a);
    EXPECT_EQ(menu->indexOfItem(a), QOMenuItemIndexNotFound);
    EXPECT_EQ(a->menu(), other.get());

    menu->removeItemAtIndex(0);
    EXPECT_EQ(c->menu(), nullptr);
    menu->removeItemAtIndex(42); // out of range: nothing
    menu->removeAllItems();
    EXPECT_EQ(menu->numberOfItems(), 0);
    EXPECT_EQ(b->menu(), nullptr);
}

TEST(ToolkitMenuItems, SubmenusBelongToOneItemAndCannotContainTheirOwnMenu) {
    QOAutoreleasePool pool;
    auto menu = Adopt((new QOMenu)->initWithTitle(QOSTR("Top")));
    auto submenu = Adopt((new QOMenu)->initWithTitle(QOSTR("Sub")));
    QOMenuItem* first = AddItem(menu, "", nullptr);
    QOMenuItem* second = AddItem(menu, "Second", nullptr);
    first->setSubmenu(submenu);
    EXPECT_EQ(submenu->supermenu(), menu.get());
    EXPECT_EQ(first->title()->utf8(), "Sub"); // an untitled item shows its submenu's title
    QOMenuItem* inner = AddItem(submenu, "Inner", nullptr);
    EXPECT_EQ(inner->parentItem(), first);

    second->setSubmenu(submenu);
    EXPECT_FALSE(first->hasSubmenu());
    EXPECT_EQ(submenu->_parentItem(), second);

    // The top menu cannot become a submenu inside itself.
    QOMenuItem* loop = AddItem(submenu, "Loop", nullptr);
    loop->setSubmenu(menu);
    EXPECT_FALSE(loop->hasSubmenu());

    // A hidden parent hides the items below it.
    second->setHidden(true);
    EXPECT_TRUE(inner->isHiddenOrHasHiddenAncestor());
    EXPECT_FALSE(inner->isHidden());
}

TEST(ToolkitMenuItems, ItemDefaultsAndSeparators) {
    QOAutoreleasePool pool;
    auto item = Adopt((new QOMenuItem)->init());
    EXPECT_EQ(item->keyEquivalentModifierMask(), QOEventModifierFlagCommand);
    EXPECT_EQ(item->title()->utf8(), "");
    EXPECT_TRUE(item->allowsKeyEquivalentWhenHidden());
    item->setIndentationLevel(40);
    EXPECT_EQ(item->indentationLevel(), 15);
    item->setIndentationLevel(-3);
    EXPECT_EQ(item->indentationLevel(), 0);
    QOMenuItem* separator = QOMenuItem::separatorItem();
    separator->setEnabled(true);
    EXPECT_FALSE(separator->isEnabled());
    QOMenuItem* header = QOMenuItem::sectionHeaderWithTitle(QOSTR("Places"));
    EXPECT_TRUE(header->isSectionHeader());
    EXPECT_EQ(header->title()->utf8(), "Places");
    // A copy has its own submenu copy, so the original keeps its submenu.
    auto menu = Adopt((new QOMenu)->initWithTitle(QOSTR("S")));
    item->setSubmenu(menu);
    auto copied = Adopt(static_cast<QOMenuItem*>(item->copy()));
    EXPECT_TRUE(copied->hasSubmenu());
    EXPECT_NE(copied->submenu(), menu.get());
    EXPECT_EQ(item->submenu(), menu.get());
}

TEST_F(ToolkitMenuTest, PopUpTellsTheDelegateAndSendsTheChosenItemsActionAfterClosing) {
    auto menu = Adopt((new QOMenu)->initWithTitle(QOSTR("Pop")));
    auto delegate = MakeObject<TMnuDelegate>();
    menu->setDelegate(delegate);
    QOMenuItem* item = AddItem(menu, "Choose", "chosen:");
    item->setTarget(delegate);
    menu->_setItemToChooseOnNextPopUp(item);
    EXPECT_TRUE(menu->popUpMenuPositioningItem_atLocation_inView(item, {5, 6}, responder));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"needsUpdate", "willOpen", "didClose", "action"}));
    EXPECT_EQ(menu->_lastPopUp().positioningItem, item);
    EXPECT_EQ(menu->_lastPopUp().location, (QOPoint{5, 6}));
    EXPECT_EQ(menu->_lastPopUp().view, responder.get());
    EXPECT_FALSE(menu->_isOpen());

    // Cancelled while opening: closed once, nothing chosen.
    delegate->calls.clear();
    delegate->cancelOnOpen = true;
    menu->_setItemToChooseOnNextPopUp(item);
    EXPECT_FALSE(menu->popUpMenuPositioningItem_atLocation_inView(nullptr, {0, 0}, nullptr));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"needsUpdate", "willOpen", "didClose"}));
}

TEST_F(ToolkitMenuTest, ADelegateThatCountsItemsFillsTheMenuWhenItOpens) {
    auto menu = Adopt((new QOMenu)->initWithTitle(QOSTR("Filled")));
    auto delegate = MakeObject<TMnuDelegate>();
    delegate->itemCount = 3;
    menu->setDelegate(delegate);
    AddItem(menu, "stale", nullptr);
    QOMenu::popUpContextMenu_withEvent_forView(menu, nullptr, responder);
    ASSERT_EQ(menu->numberOfItems(), 3);
    EXPECT_EQ(menu->itemAtIndex(2)->title()->utf8(), "Item 2");
    EXPECT_EQ(menu->_lastPopUp().count, 1);
    // A delegate that has gone is not called.
    delegate.reset();
    QOMenu::popUpContextMenu_withEvent_forView(menu, nullptr, responder);
    EXPECT_EQ(menu->numberOfItems(), 3);
}

} // namespace
