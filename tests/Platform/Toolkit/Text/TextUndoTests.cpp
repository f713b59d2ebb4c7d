// The undo manager (groups, event groups, levels, removal of a target's actions, registration
// while undoing) and the replaceable key binding table.
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOKeyBindings.h"
#include "Platform/Toolkit/QOUndoManager.h"

#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace toolkittest;

namespace {
// A value that undo changes back, registering the redo of each change.
struct Counter {
    QOUndoManager* manager;
    QOObject* target;
    int value = 0;
    void set(int v) {
        const int old = value;
        manager->registerUndoWithTarget_handler(target, [this, old](QOObject*) { set(old); });
        value = v;
    }
};
} // namespace

class TextUndo : public ToolkitFixture {};

TEST_F(TextUndo, GroupsUndoAndRedoInOrderAndRegistrationWhileUndoingGoesToRedo) {
    QOStrong<QOUndoManager> m = MakeObject<QOUndoManager>();
    QOStrong<QOObject> target = MakeObject<QOObject>();
    Counter c{m.get(), target.get()};
    m->beginUndoGrouping();
    c.set(1);
    c.set(2);
    m->endUndoGrouping();
    m->beginUndoGrouping();
    c.set(3);
    m->setActionName(QOSTR("Three"));
    m->endUndoGrouping();
    EXPECT_EQ(m->undoActionName()->utf8(), "Three");
    m->undo();
    EXPECT_EQ(c.value, 2);
    EXPECT_TRUE(m->canRedo());
    EXPECT_EQ(m->redoActionName()->utf8(), "Three");
    m->undo(); // both changes of the first group
    EXPECT_EQ(c.value, 0);
    EXPECT_FALSE(m->canUndo());
    m->redo();
    EXPECT_EQ(c.value, 2);
    m->redo();
    EXPECT_EQ(c.value, 3);
    // A new change clears what could be redone.
    m->undo();
    c.set(9);
    m->_endEventGroup();
    EXPECT_FALSE(m->canRedo());
}

TEST_F(TextUndo, EventGroupsLevelsAndTargetsGoing) {
    QOStrong<QOUndoManager> m = MakeObject<QOUndoManager>();
    QOStrong<QOObject> target = MakeObject<QOObject>();
    Counter c{m.get(), target.get()};
    // Outside a group, one event makes one step (the run loop's turn ends it).
    c.set(1);
    c.set(2);
    EXPECT_EQ(m->groupingLevel(), 1);
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(m->groupingLevel(), 0);
    c.set(3);
    m->undo(); // closes the open event group first
    EXPECT_EQ(c.value, 2);
    m->undo();
    EXPECT_EQ(c.value, 0);

    // The level limit drops the oldest steps.
    m->removeAllActions();
    m->setLevelsOfUndo(2);
    for (int v = 1; v <= 4; ++v) {
        c.set(v);
        m->_endEventGroup();
    }
    m->undo();
    m->undo();
    EXPECT_EQ(c.value, 2);
    EXPECT_FALSE(m->canUndo());

    // A target's actions can be removed; one that has gone does nothing.
    m->setLevelsOfUndo(0);
    c.set(5);
    m->_endEventGroup();
    m->removeAllActionsWithTarget(target.get());
    EXPECT_FALSE(m->canUndo());
    {
        QOStrong<QOObject> passing = MakeObject<QOObject>();
        m->registerUndoWithTarget_handler(passing.get(), [&](QOObject*) { c.value = -1; });
        m->_endEventGroup();
    }
    m->undo();
    EXPECT_NE(c.value, -1);
    // Without event groups nothing outside a group is recorded; disabled registration neither.
    m->setGroupsByEvent(false);
    c.set(7);
    EXPECT_FALSE(m->canUndo());
    m->disableUndoRegistration();
    m->beginUndoGrouping();
    c.set(8);
    m->endUndoGrouping();
    m->enableUndoRegistration();
    EXPECT_FALSE(m->canUndo());
}

TEST_F(TextUndo, TheKeyBindingTableCanBeReplaced) {
    EXPECT_EQ(QOKeyBindingTable::Current().commandFor(QOLeftArrowFunctionKey,
                                                      QOEventModifierFlagShift | QOEventModifierFlagFunction),
              QOSel("moveLeftAndModifySelection:"));
    QOKeyBindingTable table = QOKeyBindingTable::Standard();
    table.setCommand(u'j', QOEventModifierFlagControl, QOSel("moveDown:"));
    table.removeCommand(QOEscapeCharacter, 0);
    QOKeyBindingTable::SetCurrent(table);
    QOKeyBinding b = QOKeyBindingForEvent(Key(u'j', QOEventModifierFlagControl));
    EXPECT_EQ(b.kind, QOKeyBinding::kCommand);
    EXPECT_EQ(b.command, QOSel("moveDown:"));
    EXPECT_EQ(QOKeyBindingForEvent(Key(QOEscapeCharacter)).kind, QOKeyBinding::kNone);
    EXPECT_EQ(QOKeyBindingForEvent(Key(u'j')).kind, QOKeyBinding::kText);
    EXPECT_EQ(QOKeyBindingForEvent(Key(u'\u00E5', QOEventModifierFlagOption)).kind, QOKeyBinding::kText);
    QOKeyBindingTable::ResetToStandard();
    EXPECT_EQ(QOKeyBindingForEvent(Key(QOEscapeCharacter)).command, QOSel("cancelOperation:"));
}
