// The guts' show/hide life cycle on the fake clock, and their directory URL requests.
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_RovanURLResolver.h"
#include "Nodes/TApplicationsNode.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Public/RVRovanView.h"
#include "Shared/TRef.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rovantest::FakeClockTest;
using rovantest::SpinMainRunLoopUntil;
using rovantest::SpinMainRunLoopUntilDate;

// Guts that record when they are built up and torn down, and let a test place a target.
class RecordingGuts : public RVRovanViewGutsController {
    QO_CLASS(RecordingGuts, RVRovanViewGutsController)
public:
    int shows = 0, hides = 0;
    std::vector<double> hideTimes;

    void prepareToShow() override {
        if (_showing) ++shows;
        RVRovanViewGutsController::prepareToShow();
    }
    void prepareToHide() override {
        if (_showing) {
            ++hides;
            hideTimes.push_back(QOClockNow());
        }
        RVRovanViewGutsController::prepareToHide();
    }
    void SetTarget(const TRENode& node) { _targetPath = TRENodeVector{node}; }
    TViewStyle PendingStyle() const { return _pendingViewStyle; }

protected:
    ~RecordingGuts() override = default;
};

// The embeddable view as a host makes it.
class HostRovanView : public RVRovanView {
    QO_CLASS(HostRovanView, RVRovanView)
public:
    HostRovanView() = default;

protected:
    ~HostRovanView() override = default;
};

} // namespace

QO_DEFINE_CLASS(RecordingGuts, RVRovanViewGutsController)
QO_END_CLASS
QO_DEFINE_CLASS(HostRovanView, RVRovanView)
QO_END_CLASS

namespace {

TQORef<RVRovanView> MakeView() {
    return AdoptQORef(
        static_cast<RVRovanView*>((new HostRovanView)->initWithFrame(QOMakeRect(0, 0, 640, 480))));
}

template <class G> TQORef<G> MakeGuts(RVRovanView* view) {
    return AdoptQORef(static_cast<G*>(static_cast<G*>(G::Class()->createInstance())->initWithView(view)));
}

class RovanViewGutsLifeCycle : public FakeClockTest {};

// Ordering the window out and in again within the grace period tears down at once and builds
// anew; the cancelled delayed hide never fires. Two order-outs: the hide follows the second.
TEST_F(RovanViewGutsLifeCycle, DelayedHideFollowsTheLastOrderOutAndAnOrderInRunsItAtOnce) {
    struct Case {
        const char* name;
        double secondOrderOutAfter; // < 0: none
        double orderInAfter;        // < 0: none
        int showsAtEnd, hidesAtEnd;
        double hideAt; // seconds after the first order-out; < 0: the hide is checked by count only
    };
    const Case cases[] = {
        {"order in after 3 s", -1, 3.0, 2, 1, 3.0},
        {"two order-outs 8 s apart", 8.0, -1, 1, 1, 18.0},
        {"one order-out", -1, -1, 1, 1, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQORef<RVRovanView> view = MakeView();
        TQORef<RecordingGuts> guts = MakeGuts<RecordingGuts>(view.get());
        guts->windowOrderedIn();
        ASSERT_EQ(guts->shows, 1);
        // prepareToShow before the window is ordered in did nothing, and a second order-in neither.
        guts->windowOrderedIn();
        EXPECT_EQ(guts->shows, 1);
        const double start = clock().now();
        guts->windowOrderedOut();
        if (c.secondOrderOutAfter >= 0) {
            SpinMainRunLoopUntilDate(start + c.secondOrderOutAfter);
            EXPECT_EQ(guts->hides, 0);
            guts->windowOrderedOut();
        }
        if (c.orderInAfter >= 0) {
            SpinMainRunLoopUntilDate(start + c.orderInAfter);
            EXPECT_EQ(guts->hides, 0);
            guts->windowOrderedIn();
            EXPECT_EQ(guts->hides, 1);
            EXPECT_EQ(guts->shows, 2);
            EXPECT_TRUE(guts->isShowing());
        }
        SpinMainRunLoopUntilDate(start + 30.0);
        EXPECT_EQ(guts->shows, c.showsAtEnd);
        EXPECT_EQ(guts->hides, c.hidesAtEnd);
        ASSERT_EQ(guts->hideTimes.size(), 1u);
        EXPECT_GE(guts->hideTimes[0], start + c.hideAt - 1e-6);
        EXPECT_LE(guts->hideTimes[0], start + c.hideAt + 0.1);
        EXPECT_EQ(guts->isShowing(), c.orderInAfter >= 0);
    }
}

TEST_F(RovanViewGutsLifeCycle, PrepareToShowBeforeAnyOrderInDoesNothing) {
    TQORef<RVRovanView> view = MakeView();
    TQORef<RecordingGuts> guts = MakeGuts<RecordingGuts>(view.get());
    guts->prepareToShow();
    EXPECT_EQ(guts->shows, 0);
    EXPECT_FALSE(guts->isShowing());
    EXPECT_FALSE(guts->isViewLoaded());
}

// A hide remembers the shown folder and the view style; the next show starts from them.
TEST_F(RovanViewGutsLifeCycle, HideRemembersTheFolderAndStyleForTheNextShow) {
    rovantest::TempDir dir;
    const auto folder = dir.dir("shown");
    TQORef<RVRovanView> view = MakeView();
    TQORef<RecordingGuts> guts = MakeGuts<RecordingGuts>(view.get());
    TQORef<QOURL> url(
        QOURL::fileURLWithPath_isDirectory(QOString::stringWithUTF8String(folder.c_str()), true));
    const TRENode node(url.get());
    ASSERT_TRUE(node);
    guts->SetTarget(node);
    guts->windowOrderedIn();
    const TViewStyle style = guts->viewStyle();
    guts->windowOrderedOut();
    SpinMainRunLoopUntilDate(clock().now() + 11.0);
    ASSERT_EQ(guts->hides, 1);
    ASSERT_TRUE(guts->lastTargetedURLForTesting());
    EXPECT_TRUE(guts->lastTargetedURLForTesting()->isEqual(node.FilePathURL().get()));
    EXPECT_EQ(guts->PendingStyle(), style);
    guts->windowOrderedIn();
    EXPECT_EQ(guts->shows, 2);
    EXPECT_EQ(guts->targetNode(), node);
    EXPECT_EQ(guts->viewStyle(), style);
}

// Only guts of exactly the plain class mark the window for textured segmented controls.
TEST_F(RovanViewGutsLifeCycle, OnlyThePlainGutsSetTheTexturedSegmentsWindowFlag) {
    struct Case {
        const char* name;
        QOClass* cls;
        bool flag;
    };
    const Case cases[] = {{"plain guts", RVRovanViewGutsController::Class(), true},
                          {"a subclass", RecordingGuts::Class(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQORef<RVRovanView> view = MakeView();
        TQORef<RVRovanViewGutsController> guts = AdoptQORef(
            static_cast<RVRovanViewGutsController*>(c.cls->createInstance())->initWithView(view.get()));
        TQORef<QOWindow> window = AdoptQORef(
            (new QOWindow)
                ->initWithContentRect_styleMask_backing_defer(
                    QOMakeRect(0, 0, 640, 480), QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
        ASSERT_TRUE(guts->view());
        window->contentView()->addSubview(guts->view());
        guts->viewDidMoveToWindow();
        EXPECT_EQ(window->usesTexturedSegmentedControls(), c.flag);
        guts->view()->removeFromSuperview();
    }
}

TEST_F(RovanViewGutsLifeCycle, SaveFlagCountsOnceAndNewDocumentButtonNeedsAppCentric) {
    TQORef<RVRovanView> view = MakeView();
    TQORef<RecordingGuts> guts = MakeGuts<RecordingGuts>(view.get());
    EXPECT_TRUE(guts->shouldShowRecents());
    guts->setIsSavePanel(true);
    guts->setIsSavePanel(false);
    EXPECT_FALSE(guts->shouldShowRecents());
    EXPECT_FALSE(guts->contentFlowsUnderToolbar());
    // Without app-centric features the request is stored as false and nothing reloads.
    guts->setShowsNewDocumentButton(true);
    EXPECT_FALSE(guts->showsNewDocumentButton());
    EXPECT_FALSE(guts->forcedReloadIsPendingForTesting());
}

// -- Directory URL requests.

struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        QOLogSetSinkForTesting([this](const QOLogRecord& record) { lines.push_back(record.message); });
    }
    ~LogCapture() { QOLogSetSinkForTesting(nullptr); }
};

TQORef<QOURL> FolderURL(const std::filesystem::path& path) {
    return TQORef<QOURL>(
        QOURL::fileURLWithPath_isDirectory(QOString::stringWithUTF8String(path.c_str()), true));
}

std::string Describe(QOURL* url) {
    return url->description()->UTF8String();
}

class RovanViewGutsDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        fView = MakeView();
        fGuts = MakeGuts<RecordingGuts>(fView.get());
    }
    void TearDown() override { RV_RovanURLResolver::resolver()->cancelResolutions(); }
    // Whether the guts target the folder of a URL (a served URL retargets them directly, which
    // clears the remembered URL, so the shown folder is what tells which URL won).
    bool Shows(QOURL* url) const {
        const TRENode node = RV_RovanURLResolver::resolver()->nodeForURL(url);
        return node && !fGuts->targetPath().empty() && fGuts->targetPath().back() == node;
    }
    rovantest::TempDir fDir;
    TQORef<RVRovanView> fView;
    TQORef<RecordingGuts> fGuts;
};

TEST_F(RovanViewGutsDirectory, AnythingButAFileURLIsLoggedAndChangesNothing) {
    TQORef<QOURL> web(QOURL::URLWithString(QOSTR("https://example.com/a%25s")));
    struct Case {
        const char* name;
        QOObject* argument;
        std::string shown;
    };
    const Case cases[] = {{"a web URL (percent signs kept, never a format)", web.get(),
                           web ? Describe(web.get()) : std::string()},
                          {"not a URL", QOSTR("/tmp"), "/tmp"},
                          {"nil", nullptr, "(null)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        fGuts->setDirectoryURL(c.argument);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0],
                  "Invalid URL passed to an open/save panel: '" + c.shown + "'.  Using '(null)' instead.");
        EXPECT_EQ(fGuts->pendingTargetURLCountForTesting(), 0u);
        EXPECT_EQ(fGuts->lastTargetedURLForTesting(), nullptr);
    }
}

TEST_F(RovanViewGutsDirectory, SystemApplicationsFolderIsRewrittenToTheLocalOne) {
    const auto system = fDir.dir("system-apps");
    TApplicationsNode::SetLiveSystemPathForTesting(TString(system.c_str()));
    LogCapture log;
    TQORef<QOURL> requested = FolderURL(system);
    fGuts->setDirectoryURL(requested.get());
    TApplicationsNode::SetLiveSystemPathForTesting(TString(""));
    TQORef<QOURL> local =
        FolderURL(std::string(TApplicationsNode::LiveDevicePath().StringRef()->UTF8String()));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0],
              "Rewriting directoryURL " + Describe(requested.get()) + " to " + Describe(local.get()));
    ASSERT_TRUE(fGuts->lastTargetedURLForTesting());
    EXPECT_TRUE(fGuts->lastTargetedURLForTesting()->isEqual(local.get()));
}

// URLs are served in arrival order: an unresolvable older URL is dropped and lets the next win;
// a cached URL is applied at once without waiting for a notice or the 1 s fallback.
TEST_F(RovanViewGutsDirectory, QueuedURLsAreServedInArrivalOrder) {
    TQORef<QOURL> missing = FolderURL(fDir / "missing");
    TQORef<QOURL> b = FolderURL(fDir.dir("b"));
    fGuts->setDirectoryURL(missing.get());
    fGuts->setDirectoryURL(b.get());
    EXPECT_EQ(fGuts->pendingTargetURLCountForTesting(), 2u);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return fGuts->pendingTargetURLCountForTesting() == 0; }, 30.0));
    EXPECT_TRUE(Shows(b.get()));

    // Now cached: applied at once.
    TQORef<QOURL> c = FolderURL(fDir.dir("c"));
    RV_RovanURLResolver::resolver()->resolveURLAsync(c.get());
    ASSERT_TRUE(SpinMainRunLoopUntil(
        [&] { return bool(RV_RovanURLResolver::resolver()->nodeForURL(c.get())); }, 30.0));
    fGuts->setDirectoryURL(c.get());
    EXPECT_EQ(fGuts->pendingTargetURLCountForTesting(), 0u);
    EXPECT_TRUE(Shows(c.get()));
}

// A newer URL that resolved first waits while the older one is still pending; when the older one
// then resolves, it wins and the newer one is dropped.
TEST_F(RovanViewGutsDirectory, OlderPendingURLWinsOverANewerOneThatResolvedFirst) {
    TQORef<QOURL> a = FolderURL(fDir.dir("a"));
    TQORef<QOURL> b = FolderURL(fDir.dir("b"));
    fGuts->setDirectoryURL(a.get());
    fGuts->setDirectoryURL(b.get());
    ASSERT_TRUE(SpinMainRunLoopUntil(
        [&] {
            return RV_RovanURLResolver::resolver()->nodeForURL(a.get()) &&
                   RV_RovanURLResolver::resolver()->nodeForURL(b.get());
        },
        10.0));
    SpinMainRunLoopUntil([&] { return fGuts->pendingTargetURLCountForTesting() == 0; }, 30.0);
    // Whatever order the completions came in, A (the older) was applied and B dropped.
    EXPECT_EQ(fGuts->pendingTargetURLCountForTesting(), 0u);
    EXPECT_TRUE(Shows(a.get()));
}

} // namespace
