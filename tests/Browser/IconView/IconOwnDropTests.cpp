// Drags within the icon view of a real folder, made with the mouse through the application's
// dispatch: a file let go on a subfolder's icon moves into it (the file manager, started by the
// test's own bus, performs the move); a subfolder let go on itself is refused and nothing moves.
#include "IconControllerSupport.h"

#include "Browser/IconView/RV_TIconCollectionViewController.h"
#include "Browser/IconView/RV_TIconView.h"
#include "Operations/RV_TDragAndDrop.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "support/PrivateBusSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using rovantest::IconControllerHost;

// The folder "shown": "Alpha.txt", "Beta.txt" and the folder "Gamma", free (not kept arranged,
// so that the view's own drags on its background are its own business).
class IconOwnDrop : public ::testing::Test {
protected:
    void SetUp() override {
        if (rovantest::UsePrivateSessionBus(ROVAN_TEST_SERVICES_DIR).empty()) GTEST_SKIP() << "no dbus-daemon";
        toolkittest::ResetApplication();
        QOEventSetCurrentModifierFlags(0);
        fFolder = fs::canonical(fDir.path()) / "shown";
        fs::create_directory(fFolder);
        for (const char* name : {"Alpha.txt", "Beta.txt"}) std::ofstream(fFolder / name) << name;
        fs::create_directory(fFolder / "Gamma");
        fHost = std::make_unique<IconControllerHost>(nodetest::NodeAt(fFolder));
        ASSERT_TRUE(fHost->OpenAndWait());
        fHost->window()->makeKeyAndOrderFront(nullptr);
        fHost->window()->makeFirstResponder(fHost->view());
        // Files may be dragged in, as in a window's browser.
        fHost->controller()->setAllowsDraggingFilesIn(true);
        fHost->PaintIcons();
    }
    void TearDown() override {
        if (fHost) fHost->Close();
        fHost.reset();
        rovantest::DrainMainRunLoop();
        QOEventSetCurrentModifierFlags(0);
        toolkittest::ResetApplication();
    }
    // A press on `from`, moves past the drag threshold and on to `to` in steps, the release
    // there; answers once the drag session has ended.
    bool DragWithTheMouse(QOPoint from, QOPoint to) {
        QOWindow* window = fHost->window();
        std::vector<QOEvent*> events{toolkittest::Mouse(QOEventTypeLeftMouseDown, from, window),
                                     toolkittest::Mouse(QOEventTypeLeftMouseDragged, {from.x + 3, from.y}, window),
                                     toolkittest::Mouse(QOEventTypeLeftMouseDragged, {from.x + 12, from.y + 6}, window)};
        for (int step = 1; step <= 4; ++step)
            events.push_back(toolkittest::Mouse(QOEventTypeLeftMouseDragged,
                                                {from.x + 12 + (to.x - from.x - 12) * step / 4,
                                                 from.y + 6 + (to.y - from.y - 6) * step / 4},
                                                window));
        events.push_back(toolkittest::Mouse(QOEventTypeLeftMouseDragged, to, window));
        events.push_back(toolkittest::Mouse(QOEventTypeLeftMouseUp, to, window));
        for (QOEvent* event : events) QOApp->postEvent_atStart(event, false);
        fSession = nullptr;
        return rovantest::SpinWithNodeEventsUntil([this] {
            if (QODraggingSession* session = QODraggingSession::_current()) fSession = session;
            return QOApp->_queuedEventCount() == 0 && (!fSession || fSession->isEnded());
        });
    }
    RV_TIconCollectionViewController* Controller() const { return fHost->controller(); }

    // The session of the last drag (nil when none began).
    TQORef<QODraggingSession> fSession;
    rovantest::TempDir fDir;
    fs::path fFolder;
    std::unique_ptr<IconControllerHost> fHost;
    QOAutoreleasePool fPool;
    nodetest::CustomNodeReleases fReleases;
};

} // namespace

TEST_F(IconOwnDrop, AFileLetGoOnASubfoldersIconMovesIntoIt) {
    const TRENode alpha = fHost->NodeOf("Alpha.txt");
    const TRENode gamma = fHost->NodeOf("Gamma");
    ASSERT_TRUE(alpha && gamma);
    const QOPoint from = fHost->IconPointOf(alpha);
    const QOPoint onto = fHost->IconPointOf(gamma);
    ASSERT_NE(from.x, 0);
    ASSERT_NE(onto.x, 0);
    ASSERT_TRUE(DragWithTheMouse(from, onto));
    ASSERT_EQ(fHost->view()->_dragsBegun(), 1u) << "no drag began";
    EXPECT_TRUE(rovantest::SpinWithNodeEventsUntil(
        [&] { return fs::exists(fFolder / "Gamma" / "Alpha.txt") && !fs::exists(fFolder / "Alpha.txt"); }))
        << "the file did not move into the folder";
    // The view follows: the moved file is no longer one of its items.
    EXPECT_TRUE(rovantest::SpinWithNodeEventsUntil([&] { return !fHost->NodeOf("Alpha.txt"); }));
    EXPECT_TRUE(fHost->NodeOf("Beta.txt"));
    EXPECT_TRUE(Controller()->nodesBeingDragged().empty()) << "the drag is over";
}

TEST_F(IconOwnDrop, ASubfolderLetGoOnItselfIsRefusedAndNothingMoves) {
    const TRENode gamma = fHost->NodeOf("Gamma");
    ASSERT_TRUE(gamma);
    const QOPoint on = fHost->IconPointOf(gamma);
    ASSERT_NE(on.x, 0);
    // Away past the threshold and back onto its own icon.
    ASSERT_TRUE(DragWithTheMouse(on, {on.x + 1, on.y + 1}));
    ASSERT_EQ(fHost->view()->_dragsBegun(), 1u) << "no drag began";
    rovantest::DrainMainRunLoop();
    EXPECT_TRUE(fs::is_directory(fFolder / "Gamma"));
    EXPECT_TRUE(fs::is_empty(fFolder / "Gamma"));
    EXPECT_TRUE(fs::exists(fFolder / "Alpha.txt"));
    EXPECT_TRUE(fs::exists(fFolder / "Beta.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(fFolder), fs::directory_iterator()), 3);
    EXPECT_TRUE(fHost->NodeOf("Gamma"));
    EXPECT_TRUE(Controller()->nodesBeingDragged().empty());
}
