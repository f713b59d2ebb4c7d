// The shared-server banner: which buttons a server's flags show, what the connect-as button does
// in each connection state (clicked through the window), the server's name and state followed
// through its node events, and the banner in a real pane over a scripted server, drawn offscreen.
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBannerFactory.h"
#include "Browser/RV_TBrowserViewContainerController.h"
#include "Browser/RV_TSharedServerViewController.h"
#include "Nodes/TNodeEvent.h"
#include "Operations/TNodeOperations.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOWindow.h"
#include "support/OperationRequestSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include "WindowContainerSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using nodetest::VirtualNode;

constexpr NodeKindFlags kServerTakesUser = kNodeServerTakesUserName;
constexpr NodeKindFlags kServerScreen = kNodeServerOffersScreenSharing;

// The node events of the scripted network and of the test's own nodes, served on the main thread.
bool ServerSpinUntil(const std::function<bool()>& condition) {
    return rovantest::SpinMainRunLoopUntil(
        [&] {
            TNodeEventHandler::HandleNodeEvents();
            return condition();
        },
        30.0);
}

// A virtual node standing for a server whose state and flags the test sets, as the network layer
// would, and announces with the layer's change events.
void SetServerState(const TRENode& node, int16_t state) {
    ASSERT_EQ(NodeSetPropertyAsInt16(node.GetNodeRef(), kNodePropertyConnectionState, state, nullptr, 0),
              kNodeNoErr);
    ns::PostChange(node.GetNodeRef(), kNodePropertyConnectionState);
}

class ServerBanner : public ::testing::Test {
protected:
    void SetUp() override {
        ns::UseScriptedNetworkForTesting(true);
        rovantest::ClearRecordedRequests();
        fWindow = AdoptQORef(
            (new QOWindow)
                ->initWithContentRect_styleMask_backing_defer(
                    QORect{{100, 100}, {560, 200}}, QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
    }
    void TearDown() override {
        QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);
        if (fBanner) fBanner->view()->removeFromSuperview();
        fBanner = nullptr;
        fWindow->orderOut(nullptr);
        TNodeEventHandler::HandleNodeEvents();
        NodeSetMountQuestionHandler({});
        ns::DrainNetworkForTesting();
        ns::UseScriptedNetworkForTesting(false);
        rovantest::ClearRecordedRequests();
    }
    RV_TSharedServerViewController* Show(const TRENode& node) {
        fBanner = qo_cast<RV_TSharedServerViewController>(
            RV_TBannerFactory::bannerViewControllerForType(kSharedServerBanner));
        QOView* view = fBanner->view();
        view->setTranslatesAutoresizingMaskIntoConstraints(true);
        view->setFrame(QORect{{0, 100}, {560, 48}});
        fWindow->contentView()->addSubview(view);
        fBanner->setRepresentedObject(node.GetRVNode());
        fWindow->makeKeyAndOrderFront(nullptr);
        fWindow->layoutIfNeeded();
        return fBanner.get();
    }
    // A click through the window's event dispatch, the run loop turning between down and up.
    void Click(QOButton* button) {
        ASSERT_FALSE(button->isHiddenOrHasHiddenAncestor());
        const QORect b = button->bounds();
        const QOPoint at = button->convertPoint_toView({QORectGetMidX(b), QORectGetMidY(b)}, nullptr);
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, at, fWindow.get()), false);
        QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, at, fWindow.get()));
        rovantest::DrainMainRunLoop();
    }
    static size_t Ejects() {
        size_t n = 0;
        for (const auto& r : rovantest::RecordedRequests())
            n += r.kind == rovantest::RecordedRequest::kEject;
        return n;
    }
    static ns::ScriptedServer Server(const std::string& name, int32_t state, bool takesUser, bool screen) {
        ns::ScriptedServer s;
        s.name = name;
        s.state = state;
        s.user = state == kNodeConnectionUser ? "alice" : "";
        s.takesUserName = takesUser;
        s.screenSharing = screen;
        return s;
    }

    QOAutoreleasePool fPool;
    TQORef<QOWindow> fWindow;
    TQORef<RV_TSharedServerViewController> fBanner;
};

TEST_F(ServerBanner, TheServersFlagsDecideWhichButtonsShowAndAChangeOfThemRelaysTheRow) {
    const struct {
        NodeKindFlags flags;
        bool connectAs, shareScreen;
    } cases[] = {
        {0, false, false},
        {kServerTakesUser, true, false},
        {kServerScreen, false, true},
        {kServerTakesUser | kServerScreen, true, true},
    };
    for (const auto& c : cases) {
        const TRENode server = VirtualNode("server", kNodeIsSharedServer | c.flags);
        Show(server);
        EXPECT_EQ(!fBanner->connectAsButton()->isHidden(), c.connectAs) << c.flags;
        EXPECT_EQ(!fBanner->shareScreenButton()->isHidden(), c.shareScreen) << c.flags;
        if (c.connectAs) {
            EXPECT_EQ(fBanner->connectAsButton()->target(), fBanner.get());
            EXPECT_EQ(fBanner->connectAsButton()->action(), QOSel("connectAsButtonClicked:"));
        }
        if (c.shareScreen) {
            EXPECT_EQ(fBanner->shareScreenButton()->action(), QOSel("screenShareClicked:"));
        }
        fBanner->view()->removeFromSuperview();
    }

    // The flags change under the banner; 'isfs' and 'isss' lay it out again, another property
    // does not.
    const TRENode server = VirtualNode("server", kNodeIsSharedServer);
    Show(server);
    ASSERT_TRUE(fBanner->connectAsButton()->isHidden());
    // (A node of the test's own: no thread of the layer touches its flags meanwhile.)
    ns::VirtualState* state = ns::FindVirtualState(server.GetNodeRef());
    ASSERT_TRUE(state);
    state->flags |= kServerTakesUser | kServerScreen;
    const struct {
        uint32_t property;
        bool relaid;
    } changes[] = {{'dnam', false}, {'isfs', true}, {'isss', true}};
    for (const auto& c : changes) {
        fBanner->connectAsButton()->setHidden(true);
        fBanner->shareScreenButton()->setHidden(true);
        fBanner->nodeObserver_nodeChanged_inObservedNode_property(nullptr, &server, &server, c.property);
        EXPECT_EQ(!fBanner->connectAsButton()->isHidden(), c.relaid) << c.property;
        EXPECT_EQ(!fBanner->shareScreenButton()->isHidden(), c.relaid) << c.property;
    }
    // Through the node layer's own change event as well.
    state->flags &= ~kServerScreen;
    ns::PostChange(server.GetNodeRef(), 'isss');
    EXPECT_TRUE(ServerSpinUntil([&] { return fBanner->shareScreenButton()->isHidden(); }));
    EXPECT_FALSE(fBanner->connectAsButton()->isHidden());
}

TEST_F(ServerBanner, ConnectAsOnAMountedShareDisconnectsInState4AndEjectsFirstInState0) {
    // Connected as a user: the click disconnects, nothing is ejected.
    {
        NodeRef ref = ns::AddServer(Server("files", kNodeConnectionUser, true, false));
        const TRENode server(ref, true);
        Show(server);
        EXPECT_EQ(fBanner->networkConnectionState(), kNodeConnectionUser);
        EXPECT_EQ(fBanner->userName()->utf8(), "alice");
        EXPECT_EQ(fBanner->statusText()->utf8(), "Connected as “alice”");
        EXPECT_EQ(fBanner->connectAsButton()->title()->utf8(), "Disconnect");
        ns::TakeNetworkRequestsForTesting();
        Click(fBanner->connectAsButton());
        ns::DrainNetworkForTesting();
        EXPECT_EQ(ns::TakeNetworkRequestsForTesting(), std::vector<std::string>{"disconnect smb://files/"});
        EXPECT_EQ(Ejects(), 0u);
        fBanner->view()->removeFromSuperview();
    }

    // A mounted share, not connected: ejected first; the connect request waits for the state to
    // turn 0 or 3, and is sent then (the flag clears).
    const struct {
        int16_t next;
        bool connects;
        const char* status;
    } turns[] = {{kNodeConnectionUser, false, "Connected"}, // no user name known
                 {kNodeConnectionGuest, true, "Connected as a guest"},
                 {kNodeConnectionNone, true, "Not connected"}};
    for (const auto& t : turns) {
        SCOPED_TRACE(t.next);
        const TRENode share =
            VirtualNode("share", kNodeIsSharedServer | kNodeIsMountedSharePoint | kServerTakesUser);
        Show(share);
        rovantest::ClearRecordedRequests();
        Click(fBanner->connectAsButton());
        ASSERT_EQ(Ejects(), 1u);
        EXPECT_EQ(rovantest::RecordedRequests()[0].nodes, TRENodeVector{share});
        EXPECT_TRUE(fBanner->isWaitingToEject());
        SetServerState(share, t.next);
        EXPECT_TRUE(ServerSpinUntil([&] { return fBanner->networkConnectionState() == t.next; }));
        EXPECT_EQ(fBanner->isWaitingToEject(), !t.connects);
        EXPECT_EQ(fBanner->statusText()->utf8(), t.status);
        fBanner->view()->removeFromSuperview();
    }

    // Not mounted and not connected: the request goes at once, nothing is ejected.
    NodeRef ref = ns::AddServer(Server("plain", kNodeConnectionNone, true, false));
    Show(TRENode(ref, true));
    rovantest::ClearRecordedRequests();
    ns::TakeNetworkRequestsForTesting();
    Click(fBanner->connectAsButton());
    ns::DrainNetworkForTesting();
    EXPECT_EQ(Ejects(), 0u);
    EXPECT_FALSE(fBanner->isWaitingToEject());
    const std::vector<std::string> sent = ns::TakeNetworkRequestsForTesting();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], "connect smb://plain/");
}

TEST_F(ServerBanner, TheSameServerTwiceKeepsItsObservationAndARenameShowsAtOnce) {
    const TRENode server = VirtualNode("before", kNodeIsSharedServer | kServerTakesUser);
    Show(server);
    // Marks that a second showing would overwrite: the name, the buttons laid out.
    fBanner->setServerName(QOSTR("marked"));
    fBanner->connectAsButton()->setHidden(true);
    fBanner->setRepresentedObject(server.GetRVNode());
    fBanner->setRepresentedObject(TRENode(server).GetRVNode());
    EXPECT_EQ(fBanner->serverName()->utf8(), "marked");
    EXPECT_TRUE(fBanner->connectAsButton()->isHidden());
    EXPECT_TRUE(ns::HasRegistrations(server.GetNodeRef(), 3));

    auto* view = qo_cast<QONavSharedServerView>(fBanner->view());
    ASSERT_TRUE(view);
    ASSERT_EQ(
        NodeSetPropertyAsKFString(server.GetNodeRef(), kNodePropertyDisplayName, QOSTR("after"), nullptr, 0),
        kNodeNoErr);
    ns::PostChange(server.GetNodeRef(), kNodePropertyDisplayName);
    EXPECT_TRUE(ServerSpinUntil([&] { return view->nameField()->stringValue()->utf8() == "after"; }));

    // Another server: the first is no longer observed.
    const TRENode other = VirtualNode("other", kNodeIsSharedServer);
    fBanner->setRepresentedObject(other.GetRVNode());
    EXPECT_EQ(fBanner->serverName()->utf8(), "other");
    EXPECT_FALSE(ns::HasRegistrations(server.GetNodeRef(), 3));
    EXPECT_TRUE(ns::HasRegistrations(other.GetNodeRef(), 3));
}

// -- In a real pane.

TRENodeVector PathToScriptedServer(NodeRef server) {
    return TRENodeVector(TRENode(server, true).GetTargetPath());
}

TEST(ServerBannerPane, AServerConnectedAsAUserShowsItsBannerAndConnectAsDisconnects) {
    QOAutoreleasePool pool;
    RVRovanViewGutsController::initializeCounted();
    ns::UseScriptedNetworkForTesting(true);
    rovantest::TempDir dir{"rovan-server-banner"};
    ns::ScriptedServer s;
    s.name = "files";
    s.state = kNodeConnectionUser;
    s.user = "alice";
    s.takesUserName = true;
    s.screenSharing = false;
    {
        containertest::Pane pane(PathToScriptedServer(ns::AddServer(s)));
        pane.window()->makeKeyAndOrderFront(nullptr);
        ASSERT_TRUE(pane.WaitPopulated());
        pane.window()->layoutIfNeeded();
        rovantest::DrainMainRunLoop();
        RV_TBrowserViewContainerController* box = pane->browserViewContainerController();
        ASSERT_TRUE(box);
        auto* view = qo_cast<QONavSharedServerView>(box->bannerView());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->nameField()->stringValue()->utf8(), "files");
        EXPECT_EQ(view->statusField()->stringValue()->utf8(), "Connected as “alice”");
        EXPECT_EQ(view->connectAsButton()->title()->utf8(), "Disconnect");
        EXPECT_FALSE(view->connectAsButton()->isHidden());
        EXPECT_TRUE(view->shareScreenButton()->isHidden());
        EXPECT_TRUE(view->iconView()->image());

        // By pixels: the banner's tint under it, ink where the name, the icon and the shown
        // button are, none where the hidden button would be.
        drawingtest::WriteSnapshot(QOOffscreenBackend::Current(), pane.window(), dir.path(),
                                   "server-banner.png");
        QOBitmapImageRep* picture = QOOffscreenBackend::Current()->imageOfWindow(pane.window());
        ASSERT_TRUE(picture);
        const drawingtest::RGBA tint{230, 235, 242, 255};
        auto inWindow = [](QOView* v) { return v->convertRect_toView(v->bounds(), nullptr); };
        auto distinct = [&](QOView* v) {
            int differing = 0;
            for (const drawingtest::RGBA& p : drawingtest::RegionPixels(picture, inWindow(v)))
                differing += !drawingtest::Near(p, tint, 12);
            return differing;
        };
        const QORect whole = inWindow(view);
        EXPECT_TRUE(drawingtest::Near(drawingtest::PixelAt(picture, whole.origin.x + whole.size.width / 2,
                                                           whole.origin.y + whole.size.height - 3),
                                      tint, 6));
        EXPECT_GT(distinct(view->nameField()), 10) << "the name is drawn";
        EXPECT_GT(distinct(view->iconView()), 50) << "the icon is drawn";
        EXPECT_GT(distinct(view->connectAsButton()), 20) << "the connect-as button is drawn";
        // Where the share-screen button would stand, before the connect-as button: nothing.
        const QORect connectAs = inWindow(view->connectAsButton());
        const QORect before{{connectAs.origin.x - 68, connectAs.origin.y}, {60, connectAs.size.height}};
        int marks = 0;
        for (const drawingtest::RGBA& p : drawingtest::RegionPixels(picture, before))
            marks += !drawingtest::Near(p, tint, 12);
        EXPECT_EQ(marks, 0) << "nothing where a second button would be";

        // Connect As (state 4) disconnects through the scripted network.
        ns::TakeNetworkRequestsForTesting();
        toolkittest::Click(
            view->connectAsButton()->convertPoint_toView({QORectGetMidX(view->connectAsButton()->bounds()),
                                                          QORectGetMidY(view->connectAsButton()->bounds())},
                                                         nullptr),
            pane.window());
        rovantest::DrainMainRunLoop();
        ns::DrainNetworkForTesting();
        EXPECT_EQ(ns::TakeNetworkRequestsForTesting(), std::vector<std::string>{"disconnect smb://files/"});

        // The network layer's own change of the server's state reaches the banner: not
        // connected, and the button offers to connect again.
        EXPECT_TRUE(
            ServerSpinUntil([&] { return view->statusField()->stringValue()->utf8() == "Not connected"; }));
        EXPECT_EQ(box->bannerView(), view);
        EXPECT_EQ(view->connectAsButton()->title()->utf8(), "Connect As…");
        EXPECT_FALSE(view->connectAsButton()->isHidden());
        EXPECT_TRUE(view->shareScreenButton()->isHidden());
    }
    NodeSetMountQuestionHandler({});
    ns::DrainNetworkForTesting();
    ns::UseScriptedNetworkForTesting(false);
    RVRovanViewGutsController::finalizeCounted();
}

} // namespace
