// The context menu's class operations for clicks: a Control-click becomes a secondary click sent
// to the application with the press's own fields, and Shift, Option or Command keep the menu away.
#include "Commands/RV_TContextMenu.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "support/TestSupport.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOWindow.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A view that keeps the secondary clicks that reach it.
class RVRightClickView : public QOView {
    QO_CLASS(RVRightClickView, QOView)
public:
    std::vector<TQORef<QOEvent>> rightClicks;
    // Holding each event in a TQORef lets the test read its fields after the call that sent it has
    // returned. The base class is not called, so the click goes no further than this list.
    void rightMouseDown(QOEvent* event) override { rightClicks.emplace_back(event); }

protected:
    // Protected, so a test cannot put the view on the stack or delete it directly; it goes away
    // through its references.
    ~RVRightClickView() override = default;
};

QO_DEFINE_CLASS(RVRightClickView, QOView)
QO_END_CLASS

QOEvent* Press(QOEventType type, QOPoint at, QOEventModifierFlags flags, QOWindow* window) {
    // Time 12.5, event number 7, click count 2 and pressure 0.75 all differ from one another and
    // from zero, so a field that is dropped or swapped on the way shows up in the comparisons
    // below.
    return QOEvent::
        mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
            type, at, flags, 12.5, window->windowNumber(), nullptr, 7, 2, 0.75f);
}

TEST(ContextMenuClicks, OnlyAControlClickBecomesASecondaryClickWithThePresssFields) {
    TQORef<QOWindow> window = rvtabletest::MakeWindow(QORect{{100, 100}, {300, 200}});
    // The view covers the whole 300 by 200 content area, so the point (40, 60), which is in window
    // coordinates and not screen ones, falls inside it.
    TQORef<RVRightClickView> view = rvtabletest::MakeView<RVRightClickView>(QORect{{0, 0}, {300, 200}});
    window->setContentView(view.get());
    window->makeKeyAndOrderFront(nullptr);
    const QOPoint at{40, 60};
    struct Case {
        QOEventType type;
        QOEventModifierFlags flags;
        bool secondary;
    };
    // The first row is the plain case and the others vary it: by flags, then by event type with
    // Control still held. The last two show that Control alone is not enough; the event must also
    // be a press of the left button.
    const Case cases[] = {
        {QOEventTypeLeftMouseDown, QOEventModifierFlagControl, true},
        // Caps Lock is not among the modifiers that count.
        {QOEventTypeLeftMouseDown, QOEventModifierFlagControl | QOEventModifierFlagCapsLock, true},
        {QOEventTypeLeftMouseDown, 0, false},
        {QOEventTypeLeftMouseDown, QOEventModifierFlagControl | QOEventModifierFlagShift, false},
        {QOEventTypeLeftMouseDown, QOEventModifierFlagControl | QOEventModifierFlagOption, false},
        {QOEventTypeLeftMouseDown, QOEventModifierFlagControl | QOEventModifierFlagCommand, false},
        {QOEventTypeRightMouseDown, QOEventModifierFlagControl, false},
        {QOEventTypeLeftMouseUp, QOEventModifierFlagControl, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " flags " << c.flags);
        // All rows share one view. Without this the second row would find two clicks where it
        // expects one.
        view->rightClicks.clear();
        EXPECT_EQ(RV_TContextMenu::handleMouseDownAsRightMouseDown(Press(c.type, at, c.flags, window.get())),
                  c.secondary);
        // This one has to stop the test on failure, because front() on an empty vector below is
        // undefined.
        ASSERT_EQ(view->rightClicks.size(), c.secondary ? 1u : 0u);
        if (!c.secondary) continue;
        QOEvent* sent = view->rightClicks.front().get();
        EXPECT_EQ(sent->type(), QOEventTypeRightMouseDown);
        EXPECT_EQ(sent->locationInWindow(), at);
        // The flags arrive whole: Control stays set in the secondary click, and so does Caps Lock
        // in the second row.
        EXPECT_EQ(sent->modifierFlags(), c.flags);
        EXPECT_EQ(sent->timestamp(), 12.5);
        EXPECT_EQ(sent->windowNumber(), window->windowNumber());
        EXPECT_EQ(sent->eventNumber(), 7);
        EXPECT_EQ(sent->clickCount(), 2);
        EXPECT_FLOAT_EQ(sent->pressure(), 0.75f);
    }
    // A null event is answered with false.
    EXPECT_FALSE(RV_TContextMenu::handleMouseDownAsRightMouseDown(nullptr));
    window->close();
    // Sending an event sets the modifier keys held now: leave none held.
    QOEventSetCurrentModifierFlags(0);
}

TEST(ContextMenuClicks, ShiftOptionOrCommandKeepTheMenuAway) {
    struct Case {
        QOEventModifierFlags flags;
        bool allowed;
    };
    // The last row shows which side wins: Control alone allows the menu, but Control with Option
    // does not.
    for (const Case& c : {Case{0, true}, Case{QOEventModifierFlagControl, true},
                          Case{QOEventModifierFlagCapsLock, true}, Case{QOEventModifierFlagShift, false},
                          Case{QOEventModifierFlagOption, false}, Case{QOEventModifierFlagCommand, false},
                          Case{QOEventModifierFlagControl | QOEventModifierFlagOption, false}}) {
        SCOPED_TRACE(c.flags);
        QOEvent* event = QOEvent::
            mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
                QOEventTypeRightMouseDown, QOZeroPoint, c.flags, 0, 0, nullptr, 0, 1, 1);
        EXPECT_EQ(RV_TContextMenu::allowContextualMenuForEvent(event), c.allowed);
    }
}

TEST(ContextMenuClicks, AConfiguredMenuRecordsItsRequestAndHoldsNoItem) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir("menu-request");
    const TRENode file(QOURL::fileURLWithPath(QOString::stringWithUTF8String(dir.file("a").c_str())));
    const TRENode folder(QOURL::fileURLWithPath(QOString::stringWithUTF8String(dir.path().c_str())));
    TQORef<RV_TContextMenu> menu(RV_TContextMenu::contextMenuWithDelegate(nullptr));
    // An item planted before the first configuration, so that the count of 0 in the first round
    // proves the menu was emptied. In later rounds the menu starts out empty.
    menu->addItemWithTitle_action_keyEquivalent(QOString::stringWithUTF8String("stale"), QOSel(), QOString::stringWithUTF8String(""));
    TQORef<QOView> view = rvtabletest::MakeView<QOView>(QORect{{0, 0}, {10, 10}});
    struct Case {
        TRENodeVector nodes;
        bool container;
    };
    // An empty selection is a case of its own: it must replace the folder recorded by the row
    // before it.
    const Case cases[] = {{{file}, false}, {{folder}, true}, {{}, true}};
    uint64_t count = 0;
    for (const Case& c : cases) {
        // The same menu is configured three times in a row, with neither a source menu nor an
        // event, so each round also checks that the new request overwrites the last one.
        menu->configureFromMenuNeedsUpdate_clickedView_container_event_selectedNodes(nullptr, view.get(), c.container,
                                                                                     nullptr, c.nodes);
        EXPECT_EQ(menu->numberOfItems(), 0);
        EXPECT_EQ(menu->configuredNodes(), c.nodes);
        EXPECT_EQ(menu->configuredForContainer(), c.container);
        EXPECT_EQ(menu->configuredClickedView(), view.get());
        // The count is raised before it is compared, so the rounds expect 1, 2 and 3: one step for
        // each call, starting from 0 on a new menu.
        EXPECT_EQ(menu->configurationCount(), ++count);
    }
}

} // namespace
