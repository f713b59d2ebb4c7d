// What a window system hears from the model: the window-state hooks of the backend (title, style,
// size limits, focus, parents, modality, sheets, alpha, appearance, beeps) in the order the model
// changes its state; the per-window surface scale; the run of the main loop and its end by
// terminate:; the standard main menu's key equivalents; key equivalents through a key's unshifted
// and first-layout characters.
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using toolkittest::MakeWindow;

namespace {

class ToolkitWindowSystem : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        QOBackend::SetCurrent(&backend);
    }
    void TearDown() override {
        ToolkitFixture::TearDown();
        QOBackend::SetCurrent(nullptr);
    }
    std::vector<std::string> hooks() const {
        std::vector<std::string> names;
        for (const auto& c : backend.hookCalls())
            names.push_back(c.hook);
        return names;
    }
    QOOffscreenBackend backend;
};

// Counts the views that hear of a backing change.
class TScaleView : public QOView {
    QO_CLASS(TScaleView, QOView)
public:
    int changes = 0;
    void viewDidChangeBackingProperties() override { changes++; }
};
QO_DEFINE_CLASS(TScaleView, QOView)
QO_END_CLASS

// A responder answering the standard menu's editing actions, recording them.
class TEditResponder : public QOView {
    QO_CLASS(TEditResponder, QOView)
public:
    std::vector<std::string> actions;
    bool acceptsFirstResponder() override { return true; }
    void undo(QOObject*) { actions.push_back("undo:"); }
    void redo(QOObject*) { actions.push_back("redo:"); }
    void cut(QOObject*) { actions.push_back("cut:"); }
    void copy_(QOObject*) { actions.push_back("copy:"); }
    void paste(QOObject*) { actions.push_back("paste:"); }
    void selectAll(QOObject*) { actions.push_back("selectAll:"); }
};
QO_DEFINE_CLASS(TEditResponder, QOView)
QO_METHOD(undo, "undo:")
QO_METHOD(redo, "redo:")
QO_METHOD(cut, "cut:")
QO_METHOD(copy_, "copy:")
QO_METHOD(paste, "paste:")
QO_METHOD(selectAll, "selectAll:")
QO_END_CLASS

QOEvent* KeyWith(const char* chars, const char* ignoring, QOEventModifierFlags flags,
                 QOWindow* window = nullptr) {
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, flags, QOClockNow(), window ? window->windowNumber() : 0,
            nullptr, QOString::stringWithUTF8String(chars), QOString::stringWithUTF8String(ignoring), false,
            0);
}

} // namespace

TEST_F(ToolkitWindowSystem, ModelChangesReachTheBackendHooksInOrder) {
    QOStrong<QOWindow> main = MakeWindow({{100, 100}, {300, 200}});
    QOStrong<QOWindow> child = MakeWindow({{150, 120}, {80, 40}}, QOWindowStyleMaskBorderless);
    QOStrong<QOWindow> sheet = MakeWindow({{0, 0}, {120, 60}});
    main->makeKeyAndOrderFront(nullptr);
    backend.clearRecords();

    main->setTitle(QOSTR("Files"));
    main->setStyleMask(QOWindowStyleMaskTitled | QOWindowStyleMaskResizable);
    main->setMinSize({200, 150});
    main->setMaxSize({900, 700});
    main->addChildWindow_ordered(child, QOWindowAbove);
    main->beginSheet_completionHandler(sheet, [](QOModalResponse) {});
    main->endSheet_returnCode(sheet, QOModalResponseOK);
    main->setAlphaValue(0.5);
    QOApp->setAppearance(QOAppearance::appearanceNamed(QOAppearanceNameDark));
    QOApp->beep();
    main->removeChildWindow(child);

    // The sheet becomes key, then the parent again when it ends.
    const std::vector<std::string> expected = {"title",      "style", "sizeLimits", "sizeLimits", "parent",
                                               "beginSheet", "focus", "endSheet",   "focus",      "alpha",
                                               "appearance", "beep",  "parent"};
    EXPECT_EQ(hooks(), expected);
    const auto& calls = backend.hookCalls();
    ASSERT_EQ(calls.size(), expected.size());
    EXPECT_EQ(calls[0].text, "Files");
    EXPECT_EQ(calls[1].number, QOWindowStyleMaskTitled | QOWindowStyleMaskResizable);
    EXPECT_EQ(calls[3].rect, QOMakeRect(200, 150, 900, 700)); // minimum as origin, maximum as size
    // The child's rectangle in the parent's base coordinates, placed exactly.
    EXPECT_EQ(calls[4].window, child->windowNumber());
    EXPECT_EQ(calls[4].other, main->windowNumber());
    EXPECT_EQ(calls[4].rect, QOMakeRect(50, 20, 80, 40));
    EXPECT_EQ(calls[4].value, double(QOSurfacePlacement::Exact));
    // The sheet (a titled 120 x 60 content) at its model frame: centred, its top at the parent's
    // content top (y 100 + 200).
    EXPECT_EQ(calls[5].other, sheet->windowNumber());
    EXPECT_EQ(calls[5].rect, QOMakeRect(190, 300 - 88, 120, 88));
    EXPECT_EQ(calls[6].window, sheet->windowNumber());
    EXPECT_EQ(calls[8].window, main->windowNumber());
    EXPECT_EQ(calls[9].value, 0.5);
    EXPECT_EQ(calls[12].other, 0); // no parent any more
}

TEST_F(ToolkitWindowSystem, AModalSessionIsOnlyWhileItRuns) {
    QOStrong<QOWindow> panel = MakeWindow({{0, 0}, {200, 100}});
    backend.clearRecords();
    QORunLoop::mainRunLoop()->performBlock([&] {
        EXPECT_EQ(hooks(), (std::vector<std::string>{"focus", "modal"}));
        QOApp->stopModalWithCode(7);
    });
    EXPECT_EQ(QOApp->runModalForWindow(panel), 7);
    EXPECT_EQ(hooks(), (std::vector<std::string>{"focus", "modal", "modal"}));
    EXPECT_EQ(backend.hookCalls()[1].value, 1);
    EXPECT_EQ(backend.hookCalls()[2].value, 0);
}

TEST_F(ToolkitWindowSystem, AMenuOrToolTipChildAsksForAConstrainedPlacement) {
    QOStrong<QOWindow> main = MakeWindow({{0, 0}, {300, 200}});
    QOStrong<QOWindow> menu = MakeWindow({{10, 10}, {80, 100}}, QOWindowStyleMaskBorderless);
    menu->_setSurfacePlacement(QOSurfacePlacement::Constrained, QOSurfaceEdge::MaxX);
    main->orderFront(nullptr);
    backend.clearRecords();
    main->addChildWindow_ordered(menu, QOWindowAbove);
    ASSERT_EQ(hooks(), (std::vector<std::string>{"parent"}));
    EXPECT_EQ(backend.hookCalls()[0].value, double(QOSurfacePlacement::Constrained));
    EXPECT_EQ(backend.hookCalls()[0].number, static_cast<unsigned long>(QOSurfaceEdge::MaxX));
}

TEST_F(ToolkitWindowSystem, TheSurfaceScaleOverridesTheScreensAndRedrawsWhole) {
    QOScreen::setScreens(QOArray::arrayWithObjects({toolkittest::MakeScreen({{0, 0}, {800, 600}}, 1, 1)}));
    QOStrong<QOWindow> window = MakeWindow({{10, 10}, {100, 50}}, QOWindowStyleMaskBorderless);
    auto view = toolkittest::MakeView<TScaleView>({{0, 0}, {100, 50}});
    window->contentView()->addSubview(view);
    window->orderFront(nullptr);
    window->displayIfNeeded();
    ASSERT_EQ(window->backingScaleFactor(), 1);
    backend.clearRecords();

    window->_setSurfaceBackingScale(2);
    EXPECT_EQ(window->backingScaleFactor(), 2);
    EXPECT_EQ(view->changes, 1);
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(backend.surfaceScale(window), 2); // the buffers were remade at the new scale
    ASSERT_FALSE(backend.presentedRects(window).empty());
    EXPECT_EQ(backend.presentedRects(window).back(), QOMakeRect(0, 0, 100, 50));
    // A screen change does not undo it; clearing it goes back to the screen's scale.
    window->_screenConfigurationDidChange();
    EXPECT_EQ(window->backingScaleFactor(), 2);
    window->_setSurfaceBackingScale(0);
    EXPECT_EQ(window->backingScaleFactor(), 1);
    EXPECT_EQ(view->changes, 2);
}

TEST_F(ToolkitWindowSystem, RunEndsAtStopAndAtTerminateAfterTheNotification) {
    int willTerminate = 0;
    QOObject* token = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
        QOApplicationWillTerminateNotification, nullptr, [&](QONotification*) { willTerminate++; });
    QORunLoop::mainRunLoop()->performBlock([] {
        EXPECT_TRUE(QOApp->isRunning());
        QOApp->stop(nullptr);
    });
    QOApp->run();
    EXPECT_FALSE(QOApp->isRunning());
    EXPECT_EQ(willTerminate, 0);

    // terminate: sent as a key equivalent of the standard menu, as a person would quit.
    QOApp->installStandardMainMenu();
    QOStrong<QOWindow> window = MakeWindow({{0, 0}, {100, 100}});
    window->makeKeyAndOrderFront(nullptr);
    QOApp->postEvent_atStart(KeyWith("q", "q", QOEventModifierFlagCommand, window), false);
    QOApp->run();
    EXPECT_EQ(willTerminate, 1);
    EXPECT_FALSE(QOApp->isRunning());
    QONotificationCenter::defaultCenter()->removeObserver(token);
    QOApp->setMainMenu(nullptr);
}

TEST_F(ToolkitWindowSystem, TheStandardMainMenuSendsItsKeysAlongTheResponderChain) {
    QOApp->installStandardMainMenu();
    QOStrong<QOWindow> window = MakeWindow({{0, 0}, {200, 100}});
    auto field = toolkittest::MakeView<TEditResponder>({{0, 0}, {50, 20}});
    window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront(nullptr);
    window->makeFirstResponder(field);
    const QOEventModifierFlags cmd = QOEventModifierFlagCommand, shift = QOEventModifierFlagShift;
    struct Case {
        const char* chars;
        QOEventModifierFlags flags;
    } keys[] = {{"z", cmd}, {"Z", cmd | shift}, {"y", cmd}, {"x", cmd}, {"c", cmd}, {"v", cmd}, {"a", cmd}};
    for (const Case& k : keys)
        QOApp->sendEvent(KeyWith(k.chars, k.chars, k.flags, window));
    EXPECT_EQ(field->actions,
              (std::vector<std::string>{"undo:", "redo:", "redo:", "cut:", "copy:", "paste:", "selectAll:"}));
    // Close goes to the window.
    QOApp->sendEvent(KeyWith("w", "w", cmd, window));
    EXPECT_FALSE(window->isVisible());
    QOApp->setMainMenu(nullptr);
}

TEST_F(ToolkitWindowSystem, KeyEquivalentsMatchTheUnshiftedAndFirstLayoutCharacters) {
    const QOEventModifierFlags cmd = QOEventModifierFlagCommand, shift = QOEventModifierFlagShift;
    struct Case {
        const char* name;
        const char* ignoring; // the key's characters under Shift
        const char* unshifted;
        const char* firstLayout;
        const char* firstUnshifted;
        QOEventModifierFlags flags;
        const char* equivalent;
        QOEventModifierFlags mask;
        bool matches;
    } cases[] = {
        // Ctrl+Shift+. on a US layout gives ">", on a German one ":"; both match "." with Shift.
        {"US Ctrl+Shift+.", ">", ".", nullptr, nullptr, cmd | shift, ".", cmd | shift, true},
        {"DE Ctrl+Shift+.", ":", ".", nullptr, nullptr, cmd | shift, ".", cmd | shift, true},
        // Without Shift in the mask the unshifted character does not count.
        {"US Ctrl+Shift+. vs Ctrl+.", ">", ".", nullptr, nullptr, cmd | shift, ".", cmd, false},
        {"US Ctrl+> ", ">", ".", nullptr, nullptr, cmd | shift, ">", cmd | shift, true},
        // Ctrl+C on a Russian layout: the key's character in the first layout.
        {"RU Ctrl+C", "с", "с", "c", "c", cmd, "c", cmd, true},
        {"RU Ctrl+Shift+C", "С", "с", "C", "c", cmd | shift, "C", cmd, true},
        {"RU Ctrl+C vs v", "с", "с", "c", "c", cmd, "v", cmd, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QOEvent* e = KeyWith(c.ignoring, c.ignoring, c.flags);
        auto str = [](const char* s) { return s ? QOString::stringWithUTF8String(s) : nullptr; };
        e->_setKeyEquivalentCharacters(str(c.unshifted), str(c.firstLayout), str(c.firstUnshifted));
        EXPECT_EQ(e->_matchesKeyEquivalent_modifierMask(QOString::stringWithUTF8String(c.equivalent), c.mask),
                  c.matches);
    }
}
