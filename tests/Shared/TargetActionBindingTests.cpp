// The target/action glue bound to the toolkit's control classes: binding a control, a menu item
// and an action cell makes the glue their target with its action, so clicking or performing
// runs the stored function.

#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Shared/TRef.h"
#include "Shared/TTimer.h"

#include <gtest/gtest.h>

namespace {

class TargetActionBinding : public ::testing::Test {
protected:
    void SetUp() override { QOApp->_resetForTesting(); }
    void TearDown() override { QOApp->_resetForTesting(); }
    QOAutoreleasePool fPool;
};

TEST_F(TargetActionBinding, TheToolkitClassesAreFoundByName) {
    // The glue looks the classes up by these names; a rename would silently unbind everything.
    for (const char* name : {"QOControl", "QOMenuItem", "QOActionCell"}) {
        QOClass* cls = QOClass::Lookup(name);
        ASSERT_NE(cls, nullptr) << name;
        EXPECT_TRUE(cls->instancesRespondToSelector(QOSel("setTarget:"))) << name;
        EXPECT_TRUE(cls->instancesRespondToSelector(QOSel("setAction:"))) << name;
    }
}

TEST_F(TargetActionBinding, ClickingABoundButtonRunsTheFunction) {
    int calls = 0;
    TAutoRef<QOButton*> button((new QOButton)->initWithFrame({{0, 0}, {80, 24}}));
    rstd::unique_function<void()> function([&calls] { ++calls; });
    // The button holds its target weakly: the caller keeps the glue.
    TQORef<RV_TTargetActionFunctor> glue;
    {
        QOAutoreleasePool inner; // the glue is handed out autoreleased
        glue = RV_TTargetActionFunctor::targetActionGlue_withFunctor(button.get(), &function);
    }
    EXPECT_EQ(button->target(), glue.get());
    EXPECT_EQ(button->action(), QOSel("action:"));
    button->performClick(nullptr);
    EXPECT_EQ(calls, 1);
    // Once the glue is gone the click reaches nobody and runs nothing.
    glue = nullptr;
    EXPECT_EQ(button->target(), nullptr);
    button->performClick(nullptr);
    EXPECT_EQ(calls, 1);
}

TEST_F(TargetActionBinding, PerformingABoundMenuItemRunsTheFunction) {
    int calls = 0;
    TAutoRef<QOMenu*> menu((new QOMenu)->initWithTitle(QOSTR("Menu")));
    QOMenuItem* item = menu->addItemWithTitle_action_keyEquivalent(QOSTR("Item"), QOSel(), QOSTR("k"));
    rstd::unique_function<void()> function([&calls] { ++calls; });
    TQORef<RV_TTargetActionFunctor> glue(
        RV_TTargetActionFunctor::targetActionGlue_withFunctor(item, &function));
    EXPECT_EQ(item->target(), glue.get());
    menu->update(); // the glue answers the action, so validation enables the item
    EXPECT_TRUE(item->isEnabled());
    menu->performActionForItemAtIndex(0);
    EXPECT_EQ(calls, 1);
    QOString* k = QOSTR("k");
    EXPECT_TRUE(menu->performKeyEquivalent(
        QOEvent::
            keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
                QOEventTypeKeyDown, {0, 0}, QOEventModifierFlagCommand, 0, 0, nullptr, k, k, false, 0)));
    EXPECT_EQ(calls, 2);
}

TEST_F(TargetActionBinding, ABoundActionCellSendsToTheFunctionWhenClicked) {
    int calls = 0;
    TAutoRef<QOActionCell*> cell(static_cast<QOActionCell*>((new QOActionCell)->init()));
    rstd::unique_function<void()> function([&calls] { ++calls; });
    TQORef<RV_TTargetActionFunctor> glue(
        RV_TTargetActionFunctor::targetActionGlue_withFunctor(cell.get(), &function));
    EXPECT_EQ(cell->target(), glue.get());
    EXPECT_EQ(cell->action(), QOSel("action:"));
    cell->performClick(nullptr); // a cell without a control view sends its own action
    EXPECT_EQ(calls, 1);
}

TEST_F(TargetActionBinding, OtherObjectsAreLeftAlone) {
    int calls = 0;
    TAutoRef<QOView*> view((new QOView)->initWithFrame({{0, 0}, {10, 10}}));
    rstd::unique_function<void()> function([&calls] { ++calls; });
    TQORef<RV_TTargetActionFunctor> glue(
        RV_TTargetActionFunctor::targetActionGlue_withFunctor(view.get(), &function));
    EXPECT_FALSE(view->respondsToSelector(QOSel("setTarget:")));
    EXPECT_EQ(calls, 0);
}

} // namespace
