// Attributed menu titles, context menus from right and Control clicks, Command and Control key
// equivalents, and keys nobody takes offered to the window's views before the beep.
#include "Platform/Object/QODictionary.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

using toolkittest::MakeObject;
using toolkittest::MakeView;

namespace {

// A view that records mouse-downs and answers a menu of its own when it has one.
class TMkView : public QOView {
    QO_CLASS(TMkView, QOView)
public:
    QOMenu* menuForEvent(QOEvent*) override { return ownMenu.get(); }
    void mouseDown(QOEvent*) override { ++downs; }
    bool acceptsFirstResponder() override { return true; }
    QOStrong<QOMenu> ownMenu;
    int downs = 0;
};
QO_DEFINE_CLASS(TMkView, QOView)
QO_END_CLASS

class TMkTarget : public QOObject {
    QO_CLASS(TMkTarget, QOObject)
public:
    void fire(QOObject*) { ++fired; }
    int fired = 0;
};
QO_DEFINE_CLASS(TMkTarget, QOObject)
QO_METHOD(fire, "fire:")
QO_END_CLASS

QOStrong<QOMenu> NewMenu() {
    return QOStrong<QOMenu>::Adopt((new QOMenu)->initWithTitle(QOSTR("")));
}

using ToolkitMenuKeys = toolkittest::ToolkitFixture;

} // namespace

TEST_F(ToolkitMenuKeys, AttributedTitlesSetTheTitleAndClearToIt) {
    QOAutoreleasePool pool;
    auto* item = (new QOMenuItem)->initWithTitle_action_keyEquivalent(QOSTR("Plain"), QOSel(), nullptr);
    auto* styled = (new QOAttributedString)
                       ->initWithString_attributes(
                           QOSTR("Styled"), QODictionary::dictionaryWithObject_forKey(
                                                QOFont::boldSystemFontOfSize(13), QOFontAttributeName));
    item->setAttributedTitle(styled);
    EXPECT_TRUE(item->title()->isEqual(QOSTR("Styled")));
    EXPECT_TRUE(item->attributedTitle()->isEqual(styled));
    item->setAttributedTitle(nullptr);
    EXPECT_EQ(item->attributedTitle(), nullptr);
    EXPECT_TRUE(item->title()->isEqual(QOSTR("Styled")));
    item->setAttributedTitle(styled);
    item->setTitle(QOSTR("Again"));
    EXPECT_EQ(item->attributedTitle(), nullptr);
    styled->release();
    item->release();
}

TEST_F(ToolkitMenuKeys, RightAndControlClicksOpenTheNearestContextMenu) {
    QOAutoreleasePool pool;
    auto window = toolkittest::MakeWindow({{100, 100}, {200, 200}});
    auto outer = MakeView<TMkView>({{0, 0}, {200, 200}});
    auto inner = MakeView<TMkView>({{50, 50}, {50, 50}});
    window->setContentView(outer);
    outer->addSubview(inner);
    window->makeKeyAndOrderFront(nullptr);
    QOApp->activateIgnoringOtherApps(true);
    outer->ownMenu = NewMenu();

    // No menu on the inner view: the outer one's opens, for the outer view.
    QOApp->sendEvent(toolkittest::Mouse(QOEventTypeRightMouseDown, {60, 60}, window));
    EXPECT_EQ(outer->ownMenu->_lastPopUp().count, 1);
    EXPECT_EQ(outer->ownMenu->_lastPopUp().view, outer.get());
    // A Control click does the same and is not a click.
    QOApp->sendEvent(
        toolkittest::Mouse(QOEventTypeLeftMouseDown, {60, 60}, window, QOEventModifierFlagControl));
    EXPECT_EQ(outer->ownMenu->_lastPopUp().count, 2);
    EXPECT_EQ(inner->downs, 0);
    // The inner view's own menu comes first once it has one; a plain click is a click.
    inner->ownMenu = NewMenu();
    QOApp->sendEvent(toolkittest::Mouse(QOEventTypeRightMouseDown, {60, 60}, window));
    EXPECT_EQ(inner->ownMenu->_lastPopUp().count, 1);
    EXPECT_EQ(outer->ownMenu->_lastPopUp().count, 2);
    QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, {60, 60}, window));
    EXPECT_EQ(inner->downs, 1);
    window->orderOut(nullptr);
}

TEST_F(ToolkitMenuKeys, CommandAndControlKeysAreKeyEquivalentsAndUnhandledKeysReachButtons) {
    QOAutoreleasePool pool;
    auto target = MakeObject<TMkTarget>();
    auto mainMenu = NewMenu();
    auto viewMenu = NewMenu();
    QOMenuItem* holder = mainMenu->addItemWithTitle_action_keyEquivalent(QOSTR("View"), QOSel(), nullptr);
    mainMenu->setSubmenu_forItem(viewMenu, holder);
    QOMenuItem* asList =
        viewMenu->addItemWithTitle_action_keyEquivalent(QOSTR("as List"), QOSel("fire:"), QOSTR("3"));
    asList->setKeyEquivalentModifierMask(QOEventModifierFlagControl);
    asList->setTarget(target);
    QOApp->setMainMenu(mainMenu);

    auto window = toolkittest::MakeWindow({{100, 100}, {200, 200}});
    auto first = MakeView<TMkView>({{0, 0}, {200, 200}});
    window->setContentView(first);
    QOButton* ok = QOButton::buttonWithTitle_target_action(QOSTR("OK"), target, QOSel("fire:"));
    ok->setKeyEquivalent(QOSTR("\r"));
    first->addSubview(ok);
    window->makeKeyAndOrderFront(nullptr);
    window->makeFirstResponder(first);

    // Control-3 reaches the main menu's item; a plain 3 does not.
    QOApp->sendEvent(toolkittest::Key(u'3', QOEventModifierFlagControl, window));
    EXPECT_EQ(target->fired, 1);
    const long beeps = QOApp->_beepCount();
    QOApp->sendEvent(toolkittest::Key(u'3', 0, window));
    EXPECT_EQ(target->fired, 1);
    EXPECT_EQ(QOApp->_beepCount(), beeps + 1);
    // Return, which no responder takes, presses the button whose key equivalent it is.
    QOApp->sendEvent(toolkittest::Key(u'\r', 0, window));
    EXPECT_EQ(target->fired, 2);
    EXPECT_EQ(QOApp->_beepCount(), beeps + 1);
    QOApp->setMainMenu(nullptr);
    window->orderOut(nullptr);
}
