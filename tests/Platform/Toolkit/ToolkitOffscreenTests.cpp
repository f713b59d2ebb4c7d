// The offscreen backend: surfaces that follow their windows, presents shown on its screen or held
// back while updates are frozen, freeze nesting by token, barriers after queued drawing, window
// rectangle flushes, pictures and PNG files, the cursor.
#include "Platform/Graphics/GXBase.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QOArray.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/RunLoopSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

using drawingtest::Near;
using drawingtest::PixelAt;
using drawingtest::RGBA;

namespace {

// A view filled with one colour, counting its draws.
class TOffColorView : public QOView {
    QO_CLASS(TOffColorView, QOView)
public:
    std::array<double, 3> color{1, 0, 0};
    int draws = 0;
    void drawRect(QORect) override {
        draws++;
        GXContext* gx = QOGraphicsContext::currentContext()->GXContext();
        GXContextSetRGBFillColor(gx, color[0], color[1], color[2], 1);
        GXContextFillRect(gx, bounds());
    }
};
QO_DEFINE_CLASS(TOffColorView, QOView)
QO_END_CLASS

constexpr RGBA kRed{255, 0, 0, 255};
constexpr RGBA kBlue{0, 0, 255, 255};

// Each test has a backend of its own, installed as the current one, and a visible 100 × 80
// window whose content view is one colour view.
class ToolkitOffscreen : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        QOBackend::SetCurrent(&backend);
        window = toolkittest::MakeWindow({{50, 40}, {100, 80}}, QOWindowStyleMaskBorderless);
        view = toolkittest::MakeView<TOffColorView>({{0, 0}, {100, 80}});
        window->setContentView(view);
        window->orderFront(nullptr);
        window->displayIfNeeded();
        backend.clearRecords();
        view->draws = 0;
    }
    void TearDown() override {
        EXPECT_FALSE(backend.screenUpdatesDisabled()) << "a test left updates frozen";
        window->orderOut(nullptr);
        window = nullptr;
        view = nullptr;
        ToolkitFixture::TearDown();
        QOBackend::SetCurrent(nullptr);
    }

    // Repaints the view in a new colour and runs the window's display pass.
    void repaint(std::array<double, 3> color) {
        view->color = color;
        view->setNeedsDisplay(true);
        rovantest::DrainMainRunLoop();
    }
    RGBA screenPixel() { return PixelAt(backend.imageOfWindow(window), 50, 40); }

    QOOffscreenBackend backend;
    QOStrong<QOWindow> window;
    QOStrong<TOffColorView> view;
};

TEST_F(ToolkitOffscreen, SurfacesFollowTheirWindows) {
    EXPECT_EQ(QOOffscreenBackend::Current(), &backend);
    EXPECT_TRUE(backend.hasSurface(window));
    EXPECT_TRUE(backend.isSurfaceVisible(window));
    EXPECT_EQ(backend.surfaceFrame(window), (QORect{{50, 40}, {100, 80}}));
    EXPECT_EQ(backend.surfaceScale(window), 1);
    EXPECT_TRUE(Near(screenPixel(), kRed));

    // A resize remakes the buffers at the new size and the window draws into them.
    window->setFrame_display({{50, 40}, {120, 60}}, true);
    EXPECT_EQ(backend.surfaceFrame(window), (QORect{{50, 40}, {120, 60}}));
    QOBitmapImageRep* picture = backend.imageOfWindow(window);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixelsWide(), 120u);
    EXPECT_EQ(picture->pixelsHigh(), 60u);
    EXPECT_TRUE(Near(PixelAt(picture, 110, 50), kRed));

    window->orderOut(nullptr);
    EXPECT_FALSE(backend.isSurfaceVisible(window));
    window->orderFront(nullptr);

    // A deferred window gets its surface when first ordered in.
    QOStrong<QOWindow> deferred = QOStrong<QOWindow>::Adopt(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer({{0, 0}, {30, 20}}, QOWindowStyleMaskBorderless,
                                                          QOBackingStoreBuffered, true));
    EXPECT_FALSE(backend.hasSurface(deferred));
    EXPECT_EQ(backend.imageOfWindow(deferred), nullptr);
    deferred->orderFront(nullptr);
    EXPECT_TRUE(backend.hasSurface(deferred));
    deferred->orderOut(nullptr);

    // The backend keeps the screen list as the host set it, and its scale reaches the buffers.
    EXPECT_EQ(backend.screens(), nullptr);
    QOScreen::setScreens(QOArray::arrayWithObject(toolkittest::MakeScreen({{0, 0}, {800, 600}}, 2, 7)));
    EXPECT_EQ(QOScreen::screens()->count(), 1u);
    QOStrong<QOWindow> sharp = toolkittest::MakeWindow({{0, 0}, {30, 20}}, QOWindowStyleMaskBorderless);
    EXPECT_EQ(backend.surfaceScale(sharp), 2);
    sharp->orderFront(nullptr);
    EXPECT_EQ(backend.imageOfWindow(sharp)->pixelsWide(), 60u);
    sharp->orderOut(nullptr);
}

TEST_F(ToolkitOffscreen, PresentsAreHeldBackWhileFrozenAndShownAtResume) {
    repaint({0, 0, 1});
    EXPECT_EQ(backend.presentedRects(window), (std::vector<QORect>{{{0, 0}, {100, 80}}}));
    EXPECT_TRUE(Near(screenPixel(), kBlue));

    backend.clearRecords();
    const auto token = backend.disableScreenUpdates();
    repaint({1, 0, 0});
    // The window drew into its back buffer, but the screen still shows the old picture.
    EXPECT_EQ(view->draws, 2);
    EXPECT_TRUE(backend.presentedRects(window).empty());
    EXPECT_EQ(backend.heldRects(window), (std::vector<QORect>{{{0, 0}, {100, 80}}}));
    EXPECT_TRUE(Near(screenPixel(), kBlue));

    backend.enableScreenUpdates(token);
    EXPECT_TRUE(backend.heldRects(window).empty());
    EXPECT_EQ(backend.presentedRects(window), (std::vector<QORect>{{{0, 0}, {100, 80}}}));
    EXPECT_TRUE(Near(screenPixel(), kRed));
}

TEST_F(ToolkitOffscreen, FreezesNestAndEachTokenEndsOnlyItsOwn) {
    QOBackend* generic = &backend;
    const auto a = backend.disableScreenUpdates();
    const auto b = backend.disableScreenUpdates();
    EXPECT_NE(a, b);
    generic->freezeUpdates();
    EXPECT_EQ(backend.screenUpdatesDisableCount(), 3u);
    EXPECT_TRUE(generic->updatesFrozen());

    repaint({0, 0, 1});
    backend.enableScreenUpdates(a);
    backend.enableScreenUpdates(a); // already used: does not end b's freeze
    backend.enableScreenUpdates(12345);
    EXPECT_EQ(backend.screenUpdatesDisableCount(), 2u);
    generic->resumeUpdates();
    generic->resumeUpdates(); // no anonymous freeze left: does not end b's freeze
    EXPECT_TRUE(backend.screenUpdatesDisabled());
    EXPECT_TRUE(Near(screenPixel(), kRed));
    EXPECT_FALSE(backend.heldRects(window).empty());

    backend.enableScreenUpdates(b);
    EXPECT_FALSE(backend.screenUpdatesDisabled());
    EXPECT_FALSE(generic->updatesFrozen());
    EXPECT_TRUE(Near(screenPixel(), kBlue));
}

TEST_F(ToolkitOffscreen, BarriersRunInOrderAfterTheDrawingQueuedBeforeThem) {
    std::vector<std::string> seen;
    view->color = {0, 0, 1};
    view->setNeedsDisplay(true);
    backend.barrier([&] {
        seen.push_back("first: draws " + std::to_string(view->draws) + ", presents " +
                       std::to_string(backend.presentedRects(window).size()));
    });
    backend.barrier([&] { seen.push_back("second"); });
    EXPECT_TRUE(seen.empty()) << "a barrier never runs inside the call";
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(seen, (std::vector<std::string>{"first: draws 1, presents 1", "second"}));
    EXPECT_EQ(view->draws, 1);
}

// Freezing a window rectangle: updates stop, a barrier after the pending drawing flushes the
// rectangle to the screen while the rest stays frozen, and resuming shows everything.
TEST_F(ToolkitOffscreen, ABarrierCanFlushAWindowRectangleWhileFrozen) {
    const auto token = backend.disableScreenUpdates();
    view->color = {0, 0, 1};
    view->setNeedsDisplay(true);
    const QORect rect{{0, 0}, {40, 30}};
    QOWeak<QOWindow> weak(window.get());
    backend.barrier([&, weak] {
        if (QOStrong<QOWindow> w = weak.lock()) backend.flushWindowRect(w, rect);
    });
    rovantest::DrainMainRunLoop();
    ASSERT_EQ(backend.flushes().size(), 1u);
    EXPECT_EQ(backend.flushes()[0].windowNumber, window->windowNumber());
    EXPECT_EQ(backend.flushes()[0].rect, rect);
    EXPECT_TRUE(backend.screenUpdatesDisabled());
    QOBitmapImageRep* picture = backend.imageOfWindow(window);
    EXPECT_TRUE(Near(PixelAt(picture, 10, 10), kBlue)) << "inside the flushed rectangle";
    EXPECT_TRUE(Near(PixelAt(picture, 90, 70), kRed)) << "outside it, still frozen";
    backend.enableScreenUpdates(token);
    EXPECT_TRUE(Near(PixelAt(backend.imageOfWindow(window), 90, 70), kBlue));
}

// The freeze's time-out runs on the run loop's clock, so a fake clock drives it.
TEST_F(ToolkitOffscreen, ADelayedResumeFollowsTheFakeClock) {
    rovantest::ScopedFakeClock fake;
    const QOTimeInterval start = fake.now();
    const auto token = backend.disableScreenUpdates();
    repaint({0, 0, 1});
    QODispatchQueue::mainQueue()->after(0.5, [this, token] { backend.enableScreenUpdates(token); });
    rovantest::SpinMainRunLoopFor(0.49);
    EXPECT_TRUE(backend.screenUpdatesDisabled());
    EXPECT_TRUE(Near(screenPixel(), kRed));
    // The queue hands the resume to the main loop from its own thread: wait for it to arrive.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !backend.screenUpdatesDisabled(); }));
    EXPECT_GE(fake.now(), start + 0.5);
    EXPECT_TRUE(Near(screenPixel(), kBlue));
}

TEST_F(ToolkitOffscreen, WritingPNGReportsItsErrors) {
    rovantest::TempDir dir("toolkit-offscreen");
    QOStrong<QOWindow> deferred = QOStrong<QOWindow>::Adopt(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer({{0, 0}, {30, 20}}, QOWindowStyleMaskBorderless,
                                                          QOBackingStoreBuffered, true));
    const std::string good = (dir / "window.png").string();
    const std::string missingFolder = (dir / "no-such-folder" / "window.png").string();
    struct Case {
        const char* what;
        QOWindow* window;
        const char* path;
        int32_t status;
    };
    const Case cases[] = {
        {"a window with a surface", window, good.c_str(), 0},
        {"a folder that does not exist", window, missingFolder.c_str(), kGXErrorIO},
        {"an empty path", window, "", kGXErrorInvalidArgument},
        {"no path", window, nullptr, kGXErrorInvalidArgument},
        {"a window without a surface", deferred, good.c_str(), kGXErrorInvalidArgument},
        {"no window", nullptr, good.c_str(), kGXErrorInvalidArgument},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backend.writeWindowToPNG(c.window, c.path), c.status) << c.what;
    QOBitmapImageRep* back = QOBitmapImageRep::imageRepWithContentsOfFile(good.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pixelsWide(), 100u);
    EXPECT_TRUE(Near(PixelAt(back, 50, 40), kRed, 0));
}

TEST_F(ToolkitOffscreen, CursorIsRecorded) {
    EXPECT_EQ(backend.cursor(), nullptr);
    QOCursor::IBeamCursor()->set();
    EXPECT_EQ(backend.cursor(), QOCursor::IBeamCursor());
    QOCursor::arrowCursor()->set();
    EXPECT_EQ(backend.cursor(), QOCursor::arrowCursor());
    EXPECT_EQ(backend.cursorSetCount(), 2u);
}

} // namespace
