// The network in the node layer, driven by the scripted network: the shared network's servers
// and shares as virtual nodes with their kind flags, properties and events; mounting in the
// background; connecting through the mount question handler; disconnecting and unmounting;
// screen sharing through the workspace; names from the network shown as names and escaped in
// URIs. With gvfs's network daemon running, the real shared network's servers are children too.
#include "Platform/Graphics/IconRef.h"
#include "Platform/Graphics/PVIcon.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Workspace/QOWorkspace.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace nstest;

namespace {

// The scripted network for one test; every server forgotten at the end.
struct ScriptedNetwork {
    // The switch is process-wide, so the object is declared first in a test: it is then destroyed
    // last, after the nodes, recorders and captured locals declared below it.
    ScriptedNetwork() { ns::UseScriptedNetworkForTesting(true); }
    ~ScriptedNetwork() {
        // The handler goes first: one set by a test may capture that test's locals by reference,
        // and those are already destroyed when this runs. Work still pending at the drain then
        // finds no handler to call.
        NodeSetMountQuestionHandler({});
        ns::DrainNetworkForTesting();
        ns::UseScriptedNetworkForTesting(false);
    }
};

// Returns an owning node. A nil node does not by itself mean failure, since a special folder can
// answer nil with kNodeNoErr, so a caller that cares has to pass status and check both.
Node Special(OSType code, OSStatus* status = nullptr) {
    Node n;
    const OSStatus s = NodeCopySpecialFolder(code, n.out(), nullptr, 0);
    if (status) *status = s;
    return n;
}

// The children listed (the model keeps the network's nodes while they are listed).
std::vector<NodeRef> Children(const Node& folder, NodeRequestRef request = nullptr) {
    // The refs are stored without taking a reference, so callers wrap them with Borrowed when they
    // need an owner. A folder that cannot be iterated gives the same empty list as one without
    // children.
    std::vector<NodeRef> out;
    NodeIteratorRef it = nullptr;
    if (NodeNewIterator(folder.get(), request, 0, &it) != kNodeNoErr) return out;
    for (NodeRef child = NodeIteratorFirst(it); child; child = NodeIteratorNext(it))
        out.push_back(child);
    DisposeNodeIterator(it);
    return out;
}

// Compares refs, not names. This works because the layer hands out the same node for the same
// server each time it is listed.
bool Lists(const Node& folder, NodeRef child) {
    const std::vector<NodeRef> c = Children(folder);
    return std::find(c.begin(), c.end(), child) != c.end();
}

int32_t Int32(NodeRef node, OSType code, OSStatus* status = nullptr) {
    // Starts at -1 so that a getter that fails without writing cannot be mistaken for a genuine 0,
    // which several of the expectations below look for.
    int32_t v = -1;
    const OSStatus s = GetNodePropertyAsInt32(node, code, &v, nullptr, 0);
    if (status) *status = s;
    return v;
}

NodeKindFlags KindsOf(NodeRef node, NodeKindFlags mask = ~NodeKindFlags(0)) {
    // The mask goes in as the flags asked about and comes back as those among them that are set.
    // With the default mask the question covers every flag; with a narrower one the other flags
    // cannot disturb a comparison.
    NodeIs(node, &mask);
    return mask;
}

// The first theme icon name of an icon property.
std::string ThemeIconName(NodeRef node, OSType code) {
    OpaqueIconRef* icon = nullptr;
    // An error, a missing ref, a ref without an icon and an icon without theme names all end as an
    // empty string, so a test comparing with a real name fails instead of crashing.
    if (NodeGetPropertyAsIconRef(node, code, &icon, nullptr, 0) != kNodeNoErr || !icon || !icon->icon())
        return "";
    const std::vector<std::string>& names = icon->icon()->themeIconNames();
    return names.empty() ? "" : names.front();
}

ns::ScriptedServer Server(const std::string& name) {
    // Everything but the name stays at its default; tests then switch on just the traits they are
    // about, such as shares or screen sharing.
    ns::ScriptedServer s;
    s.name = name;
    return s;
}

Node Borrowed(NodeRef node) {
    // The wrapper gives up a reference when it goes, so it is handed a fresh one here and the
    // caller's unowned ref stays as it was.
    return Node(CopyNodeRef(node));
}

} // namespace

TEST(NodeNetwork, TheSpecialFoldersAreTheNetworkContainersAndTheDiscsContainerIsNil) {
    const struct {
        OSType code;
        NodeKindFlags flags; // all of them set
    } cases[] = {
        {kNodeSpecialFolderNetwork,
         kNodeIsVirtual | kNodeIsContainer | kNodeIsSharedNetwork | kNodeBrowsesNetwork},
        {kNodeSpecialFolderSidebarNetwork,
         kNodeIsVirtual | kNodeIsContainer | kNodeIsSharedNetwork | kNodeBrowsesNetwork},
        {kNodeSpecialFolderPublishedFolders, kNodeIsVirtual | kNodeIsContainer},
    };
    for (const auto& c : cases) {
        // Starts at a value that is not kNodeNoErr, so the assertion also proves that the call
        // wrote its status.
        OSStatus status = -1;
        Node a = Special(c.code, &status);
        ASSERT_EQ(status, kNodeNoErr);
        ASSERT_TRUE(a);
        EXPECT_EQ(KindsOf(a.get(), c.flags), c.flags);
        // The first node is still held while the folder is asked for again, so equal refs mean one
        // shared container and not a freed address used a second time.
        EXPECT_EQ(Special(c.code).get(), a.get()) << "one container for the process";
    }
    EXPECT_NE(Special(kNodeSpecialFolderNetwork).get(), Special(kNodeSpecialFolderSidebarNetwork).get());
    OSStatus status = -1;
    // Nil and success together: this container is known but has nothing to offer, which callers
    // must tell apart from an error.
    EXPECT_FALSE(Special(kNodeSpecialFolderNetworkDiscs, &status));
    EXPECT_EQ(status, kNodeNoErr);
}

TEST(NodeNetwork, ServersComeAndGoWithTheirFlagsPropertiesAndEvents) {
    ScriptedNetwork net;
    Node network = Special(kNodeSpecialFolderNetwork);
    Recorder recorder;
    // Registered before any server is added, because the loop below waits for the events of the
    // very first one.
    ASSERT_EQ(recorder.Register(network, kNodeNotifyChildren), kNodeNoErr);

    ns::ScriptedServer group = Server("WORKGROUP");
    group.neighbourhood = true;
    ns::ScriptedServer files = Server("files");
    files.takesUserName = true;
    // Each share is its name, the folder that serves as its mount and the status mounting it ends
    // with. An empty folder and 0 are enough here, as nothing is mounted in this test.
    files.shares = {{"public", "", 0}, {"home", "", 0}};
    ns::ScriptedServer desk = Server("desk");
    desk.screenSharing = true;
    const struct {
        // A reference to one of the servers above, which outlive the table.
        const ns::ScriptedServer& server;
        // The flags that must be present and those that must be absent, checked together by one
        // comparison in the loop.
        NodeKindFlags set, clear;
        const char* icon;
        int32_t requiresAuthentication;
    } cases[] = {
        {group, kNodeIsSharedNeighborhood | kNodeIsContainer, kNodeIsSharedServer | kNodeServerTakesUserName,
         "network-workgroup", 0},
        {files, kNodeIsSharedServer | kNodeServerTakesUserName,
         kNodeIsSharedNeighborhood | kNodeServerOffersScreenSharing, "network-server", 1},
        {desk, kNodeIsSharedServer | kNodeServerOffersScreenSharing, kNodeServerTakesUserName,
         "network-server", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server.name);
        NodeRef node = ns::AddServer(c.server);
        ASSERT_TRUE(node);
        // The ref is compared too, so an event about another server does not satisfy the wait.
        EXPECT_TRUE(recorder.WaitFor(kNodeEventChildAdded, network.get(), node));
        EXPECT_TRUE(recorder.WaitFor(kNodeEventChildListUpdated, network.get(), nullptr));
        EXPECT_TRUE(Lists(network, node));
        // Asking for both groups and expecting just the first proves presence and absence at once.
        // For "desk", the screen sharing flag must come back while the user name flag, also asked
        // for, must not.
        EXPECT_EQ(KindsOf(node, c.set | c.clear), c.set);
        EXPECT_EQ(StringProperty(Borrowed(node), kNodePropertyDisplayName), c.server.name);
        EXPECT_EQ(Int32(node, kNodePropertyConnectionState), kNodeConnectionNone);
        EXPECT_EQ(Int32(node, kNodePropertyRequiresAuthentication), c.requiresAuthentication);
        EXPECT_EQ(Int32(node, kNodePropertyMountedShares), 0);
        // The exact rank is left open; what counts is that it is positive and, further down, that
        // shares rank after their server.
        EXPECT_GT(Int32(node, kNodePropertyRank), 0);
        EXPECT_EQ(ThemeIconName(node, kNodePropertyIcon), c.icon);
        EXPECT_EQ(ThemeIconName(node, kNodePropertySidebarIcon), c.icon);
    }

    // A server's shares: aliases, not mounted, with the remote folder's icon.
    NodeRef server = ns::AddServer(files); // the same server again: the same node
    const std::vector<NodeRef> shares = Children(Borrowed(server));
    ASSERT_EQ(shares.size(), 2u);
    for (NodeRef share : shares) {
        // The mounted flag is part of the question but not of the expected answer, so a share that
        // claimed to be mounted would fail here.
        EXPECT_EQ(KindsOf(share, kNodeIsSharePoint | kNodeIsAlias | kNodeIsMountedSharePoint),
                  kNodeIsSharePoint | kNodeIsAlias);
        // A share's rank is measured against its own server's, whatever number that server got.
        EXPECT_GT(Int32(share, kNodePropertyRank), Int32(server, kNodePropertyRank));
        EXPECT_EQ(ThemeIconName(share, kNodePropertyIcon), "folder-remote");
    }

    // The sidebar's list holds only servers with a mounted share.
    EXPECT_TRUE(Children(Special(kNodeSpecialFolderSidebarNetwork)).empty());

    // A server that vanishes: kind 4, and it is listed no more (its node stays valid for holders).
    Node kept = Borrowed(server);
    // Drops the events of the additions, so that the wait below is about the removal.
    recorder.clear();
    ns::RemoveServer("files");
    EXPECT_TRUE(recorder.WaitFor(kNodeEventChildDeleted, network.get(), server));
    EXPECT_FALSE(Lists(network, kept.get()));
    EXPECT_EQ(StringProperty(kept, kNodePropertyDisplayName), "files");
}

TEST(NodeNetwork, AShareMountsInTheBackgroundAndAnnouncesItsTarget) {
    ScriptedNetwork net;
    rovantest::TempDir dir;
    // An ordinary folder plays the part of the mounted file system: its node is what the alias has
    // to resolve to once the share is mounted.
    dir.tree({"mount/", "mount/report.txt"});
    ns::ScriptedServer s = Server("files");
    // One share whose mount succeeds with the folder above, and one whose mount ends with an
    // access error, so both outcomes run through the same calls.
    s.shares = {{"public", (dir / "mount").string(), 0}, {"locked", "", kNodeAccessDeniedErr}};
    NodeRef server = ns::AddServer(s);
    const std::vector<NodeRef> shares = Children(Borrowed(server));
    ASSERT_EQ(shares.size(), 2u);
    // Shares are listed in the order they were scripted, which is what lets the two be told apart
    // by index.
    NodeRef share = shares[0], locked = shares[1];
    Node sidebar = Special(kNodeSpecialFolderSidebarNetwork);
    Recorder recorder;
    // The shares are watched for their own events and the sidebar for its children, because one
    // mount is announced in both places.
    ASSERT_EQ(recorder.Register(Borrowed(share), kNodeNotifyNode), kNodeNoErr);
    ASSERT_EQ(recorder.Register(Borrowed(locked), kNodeNotifyNode), kNodeNoErr);
    ASSERT_EQ(recorder.Register(sidebar, kNodeNotifyChildren), kNodeNoErr);

    // Without a request nothing reaches the server: no target yet.
    Node target;
    EXPECT_EQ(NodeCopyFromAlias(share, false, false, target.out(), nullptr, 0), kNodeNotFoundErr);
    EXPECT_EQ(NodeFollowAlias(share, 0, target.out()), kNodeNotFoundErr);
    // Proves that the two failed calls above were answered locally and caused no mount request as
    // a side effect.
    EXPECT_TRUE(ns::TakeNetworkRequestsForTesting().empty());

    // With a request and 0x8002: a placeholder now, the mount in the background.
    NodeRequestRef request = NodeCreateNewRequest();
    ASSERT_EQ(NodeCopyFromAlias(share, false, false, target.out(), request, kNodeOptionAsyncResolution),
              kNodeNoErr);
    EXPECT_EQ(KindsOf(target.get(), kNodeIsPlaceholderAliasTarget), kNodeIsPlaceholderAliasTarget);
    // The caller lets go of the request while the mount is still under way; the events awaited
    // next show that the mount does not depend on it.
    NodeDisposeRequest(request);
    EXPECT_TRUE(recorder.WaitFor(kNodeEventAliasTargetReady, share, share));
    // The share's own change names the share as parent and child, as every kind 2 does.
    EXPECT_TRUE(recorder.has(kNodeEventChanged, share, share, kNodePropertyConnectionState));
    // The whole list is compared, so a second mount request for the same share would fail as well.
    EXPECT_EQ(ns::TakeNetworkRequestsForTesting(), std::vector<std::string>{"mount smb://files/public/"});

    // Mounted: the alias answers the mount's root at once, the share carries the mounted flag,
    // the server is connected as a guest and is in the sidebar's list.
    Node root = FromPath(dir / "mount");
    // The same call, again without a request, that found nothing before the mount. It now succeeds
    // because the target is known locally.
    ASSERT_EQ(NodeCopyFromAlias(share, false, false, target.out(), nullptr, 0), kNodeNoErr);
    EXPECT_EQ(target.get(), root.get());
    ASSERT_EQ(NodeFollowAlias(share, 0, target.out()), kNodeNoErr);
    EXPECT_EQ(target.get(), root.get());
    EXPECT_EQ(KindsOf(share, kNodeIsMountedSharePoint), kNodeIsMountedSharePoint);
    // No user name was given on the way, hence the guest state and not the user state.
    EXPECT_EQ(Int32(server, kNodePropertyConnectionState), kNodeConnectionGuest);
    EXPECT_EQ(Int32(server, kNodePropertyMountedShares), 1);
    EXPECT_TRUE(recorder.WaitFor(kNodeEventChildAdded, sidebar.get(), server));
    EXPECT_TRUE(Lists(sidebar, server));

    // The sharing record's mount point.
    GSNodeRef record = nullptr;
    ASSERT_EQ(NodeCopyGSNodeRef(share, &record), kNodeNoErr);
    KFURLRef url = nullptr;
    ASSERT_EQ(GSNodeCopyMountPoint(record, &url), kNodeNoErr);
    // Comparing nodes instead of URL text avoids depending on how the path is spelled, for example
    // on a trailing slash.
    EXPECT_EQ(Node(NodeCopyFromURL(url, nullptr, 0)).get(), root.get());
    KFRelease(url);
    GSNodeRelease(record);
    // A sharing record belongs to a share; the server that holds the share has none.
    EXPECT_EQ(NodeCopyGSNodeRef(server, &record), kNodePropertyNotFoundErr);
    ASSERT_EQ(NodeCopyGSNodeRef(locked, &record), kNodeNoErr);
    EXPECT_EQ(GSNodeCopyMountPoint(record, &url), kNodeNotFoundErr) << "not mounted";
    GSNodeRelease(record);

    // A mount that fails: kind 24 with the status, nothing mounted.
    request = NodeCreateNewRequest();
    // The call succeeds even though the mount will not: with asynchronous resolution the failure
    // arrives later, as an event on the share.
    ASSERT_EQ(NodeCopyFromAlias(locked, false, false, target.out(), request, kNodeOptionAsyncResolution),
              kNodeNoErr);
    NodeDisposeRequest(request);
    EXPECT_TRUE(recorder.WaitFor(kNodeEventAliasTargetFailed, locked, locked));
    EXPECT_EQ(KindsOf(locked, kNodeIsMountedSharePoint), 0u);
    // The failure leaves no half-known target behind, so asking without a request answers as it
    // did before the first mount.
    EXPECT_EQ(NodeCopyFromAlias(locked, false, false, target.out(), nullptr, 0), kNodeNotFoundErr);
}

TEST(NodeNetwork, ConnectingAsksTheHandlerAndWithoutOneIsAborted) {
    ScriptedNetwork net;
    ns::ScriptedServer s = Server("files");
    s.takesUserName = true;
    NodeRef server = ns::AddServer(s);
    Recorder recorder;
    ASSERT_EQ(recorder.Register(Borrowed(server), kNodeNotifyNode), kNodeNoErr);

    // No handler: the question is aborted (-128), the server stays unconnected.
    std::atomic<OSStatus> reported{1};
    // The tickle block does nothing because the test empties the queue itself on every turn of the
    // wait below.
    NodeEventQueueRef queue = NodeNewEventQueueWithTickleBlock([](NodeEventQueueRef) {});
    NodeChangeHandlerRef statuses = NodeNewChangeHandlerOnQueue(
        queue,
        [&reported](NodeEventRef e) {
            // Other changes on the server may pass through the same handler; just the status that
            // comes with the connection state is kept.
            NodeEventKind kind = 0;
            OSType property = 0;
            OSStatus status = 0;
            NodeEventGetKind(e, &kind);
            NodeEventGetProperty(e, &property);
            NodeEventGetStatus(e, &status);
            if (kind == kNodeEventChanged && property == kNodePropertyConnectionState) reported = status;
        },
        0, nullptr);
    ASSERT_EQ(NodeRegisterChangeNotification(server, statuses, kNodeNotifyNode), kNodeNoErr);
    // Returning no error means that the attempt was started. How it ended is known from the
    // event's status alone.
    ASSERT_EQ(NodeOpenServer(server, nullptr, 0), kNodeNoErr);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            std::vector<NodeEventRef> taken;
            NodeEventRef e = nullptr;
            while (NodeEventBlockUntilNextEventNew(&e, queue)) {
                taken.push_back(e);
                NodeDispatchEvent(e);
            }
            // The events are released together, after each has been dispatched, since the handler
            // reads from them during the dispatch.
            NodeEventsRelease(taken.data(), taken.size());
            return reported.load() != 1;
        },
        30));
    EXPECT_EQ(reported.load(), kNodeUserCanceledErr);
    EXPECT_EQ(Int32(server, kNodePropertyConnectionState), kNodeConnectionNone);
    // Unregistered first, then the handler, then the queue it delivers to, so that nothing is
    // disposed while something registered still refers to it.
    NodeUnregisterChangeNotification(server, statuses, kNodeNotifyNode);
    NodeDisposeNotifier(statuses);
    NodeDisposeEventQueue(queue);

    // A handler that answers: the question names the server; the state becomes 4 with the user,
    // and the password goes nowhere else.
    std::string asked;
    // The answer is given inside the call itself. The lambda refers to a local string, which is
    // why ScriptedNetwork removes the handler when the test ends.
    NodeSetMountQuestionHandler(
        [&asked](const NodeMountQuestion& q, std::function<void(const NodeMountAnswer&)> reply) {
            asked = q.serverName;
            EXPECT_TRUE(q.asksUserName);
            NodeMountAnswer a;
            // Marks the reply as a real answer, as opposed to a dismissed question.
            a.answered = true;
            a.user = "alice";
            a.password = "secret-word";
            reply(a);
        });
    recorder.clear();
    ASSERT_EQ(NodeOpenServer(server, nullptr, 0), kNodeNoErr);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return Int32(server, kNodePropertyConnectionState) == kNodeConnectionUser; }, 30));
    EXPECT_EQ(asked, "files");
    EXPECT_EQ(StringProperty(Borrowed(server), kNodePropertyServerUserName), "alice");
    const std::vector<std::string> requests = ns::TakeNetworkRequestsForTesting();
    // The aborted attempt counts too: one entry for each of the two calls, both carrying the bare
    // server address without the user's name.
    EXPECT_EQ(requests, (std::vector<std::string>{"connect smb://files/", "connect smb://files/"}));
    for (const std::string& r : requests)
        EXPECT_EQ(r.find("secret"), std::string::npos);

    // A node that is no server.
    Node folder = FromPath("/");
    // A valid node of the wrong sort is a parameter error, while no node at all is an invalid
    // node; the two are kept apart.
    EXPECT_EQ(NodeOpenServer(folder.get(), nullptr, 0), kNodeParamErr);
    EXPECT_EQ(NodeOpenServer(nullptr, nullptr, 0), kNodeInvalidNodeErr);
}

TEST(NodeNetwork, DisconnectingUnmountsTheSharesAndEndsTheConnection) {
    ScriptedNetwork net;
    rovantest::TempDir dir;
    dir.tree({"a/", "b/"});
    ns::ScriptedServer s = Server("files");
    // The server starts out connected as a user, so no question has to be answered before there is
    // something to disconnect.
    s.state = kNodeConnectionUser;
    s.user = "alice";
    s.shares = {{"a", (dir / "a").string(), 0}, {"b", (dir / "b").string(), 0}};
    NodeRef server = ns::AddServer(s);
    const std::vector<NodeRef> shares = Children(Borrowed(server));
    ASSERT_EQ(shares.size(), 2u);
    // Puts the shares straight into the mounted state without a mount request, then drains so that
    // the flags are in place before they are read.
    ns::SetScriptedShareMountedForTesting(shares[0], (dir / "a").string());
    ns::SetScriptedShareMountedForTesting(shares[1], (dir / "b").string());
    ns::DrainNetworkForTesting();
    ASSERT_EQ(KindsOf(shares[0], kNodeIsMountedSharePoint), kNodeIsMountedSharePoint);
    Node sidebar = Special(kNodeSpecialFolderSidebarNetwork);
    Recorder recorder;
    ASSERT_EQ(recorder.Register(Borrowed(server), kNodeNotifyNode), kNodeNoErr);
    ASSERT_EQ(recorder.Register(sidebar, kNodeNotifyChildren), kNodeNoErr);

    // Unmounting the root folder of one mount unmounts that share only.
    Node rootA = FromPath(dir / "a");
    // The call gets the node of a local folder, not the share; the layer has to find the share
    // whose mount has this folder as its root.
    ASSERT_EQ(NodeVolumeUnmount(rootA.get(), nullptr, 0, nullptr), kNodeNoErr);
    ns::DrainNetworkForTesting();
    EXPECT_EQ(KindsOf(shares[0], kNodeIsMountedSharePoint), 0u);
    EXPECT_EQ(KindsOf(shares[1], kNodeIsMountedSharePoint), kNodeIsMountedSharePoint);
    // Unmounting a single share leaves the server's connection and user alone.
    EXPECT_EQ(Int32(server, kNodePropertyConnectionState), kNodeConnectionUser);

    // Disconnecting the server unmounts the rest, and the state turns 0.
    ns::TakeNetworkRequestsForTesting();
    ASSERT_EQ(NodeDisconnectShare(server), kNodeNoErr);
    // Kind 2 names the server itself as its parent and child.
    EXPECT_TRUE(recorder.WaitFor(kNodeEventChanged, server, server, kNodePropertyConnectionState));
    EXPECT_EQ(Int32(server, kNodePropertyConnectionState), kNodeConnectionNone);
    EXPECT_EQ(StringProperty(Borrowed(server), kNodePropertyServerUserName), "");
    EXPECT_EQ(KindsOf(shares[1], kNodeIsMountedSharePoint), 0u);
    EXPECT_TRUE(recorder.WaitFor(kNodeEventChildDeleted, sidebar.get(), server));
    // The disconnect is recorded first, then the unmount of what was still mounted. Share "a" does
    // not appear because it was unmounted above.
    EXPECT_EQ(ns::TakeNetworkRequestsForTesting(),
              (std::vector<std::string>{"disconnect smb://files/", "unmount smb://files/b/"}));

    // What is no network mount.
    Node local = FromPath(dir.path());
    // A folder of the boot volume: no volume that can be unmounted.
    EXPECT_EQ(NodeVolumeUnmount(local.get(), nullptr, 0, nullptr), kNodeParamErr);
    EXPECT_EQ(NodeDisconnectShare(local.get()), kNodeParamErr);
    EXPECT_EQ(NodeDisconnectShare(Special(kNodeSpecialFolderNetwork).get()), kNodeParamErr);
}

TEST(NodeNetwork, ScreenSharingOpensTheServerThroughTheWorkspace) {
    ScriptedNetwork net;
    ns::ScriptedServer desk = Server("desk 2");
    desk.screenSharing = true;
    NodeRef withScreen = ns::AddServer(desk);
    NodeRef without = ns::AddServer(Server("files"));
    // Throws away what was recorded before, because the count below has to be exactly one.
    QOWorkspaceTakeRecordedRequests();
    // Refused without a trace: the single recorded request further down belongs to the other
    // server.
    EXPECT_EQ(NodeOpenScreenShare(without, nullptr, 0), kNodeParamErr);
    ASSERT_EQ(NodeOpenScreenShare(withScreen, nullptr, 0), kNodeNoErr);
    const std::vector<QOWorkspaceRequest> requests = QOWorkspaceTakeRecordedRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, QOWorkspaceRequest::kOpenURL);
    // The space in "desk 2" becomes %20, so the 2 that follows reads as part of %202.
    EXPECT_EQ(requests[0].url, "vnc://desk%202");
}

// Names of servers and shares come from the network: any bytes. They are shown as names (the
// display text of their bytes) and reach a URI only as one escaped component.
TEST(NodeNetwork, NamesFromTheNetworkAreShownAsNamesAndReachURIsOnlyEscaped) {
    ScriptedNetwork net;
    // Each name strains a different spot: separators, a zero byte (hence the explicit length of
    // 8), the escape character itself, a line break, 300 bytes where common file systems allow
    // 255, the parent folder's name, and the characters that delimit parts of a URI.
    const std::string names[] = {
        "a/b", std::string("nul\0byte", 8), "100%", "line\nbreak", std::string(300, 'x'), "..", "x@y:1?#",
    };
    for (const std::string& name : names) {
        // The trace shows the length because some of the names do not print well; the seven
        // lengths all differ.
        SCOPED_TRACE(name.size());
        ns::ScriptedServer s = Server(name);
        s.shares = {{name, "", 0}};
        NodeRef server = ns::AddServer(s);
        ASSERT_TRUE(server);
        NodeRef share = Children(Borrowed(server)).at(0);
        for (NodeRef node : {server, share}) {
            size_t length = 0;
            char bytes[512];
            ASSERT_EQ(NodeGetRawName(node, bytes, sizeof bytes, &length), kNodeNoErr);
            // Built from the reported length, as a comparison up to the first zero byte would miss
            // the rest of "nul\0byte".
            EXPECT_EQ(std::string(bytes, length), name);
            KFStringRef display = nullptr;
            ASSERT_EQ(NodeCopyPropertyAsKFString(node, kNodePropertyDisplayName, &display, nullptr, 0),
                      kNodeNoErr);
            // The names are plain ASCII, so one byte corresponds to one character and the two
            // lengths can be compared directly.
            EXPECT_EQ(display->length(), long(name.size())) << "every byte shown";
            display->release();
        }
        // The URIs: one host and one path component, each decoding back to the name's bytes.
        const std::string serverURI = ns::ServerURI(name);
        const std::string shareURI = ns::ShareURI(serverURI, name);
        char *host = nullptr, *path = nullptr;
        // The flags keep the percent escapes in the parts that come back and stop the host from
        // being treated as a DNS name, so the test can decode both parts itself.
        ASSERT_TRUE(g_uri_split(shareURI.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS),
                                nullptr, nullptr, &host, nullptr, &path, nullptr, nullptr, nullptr))
            << shareURI;
        // Decoded to bytes with a size and not to a C string, since one of the names contains a
        // zero byte.
        GBytes* hostBytes = g_uri_unescape_bytes(host, -1, nullptr, nullptr);
        ASSERT_TRUE(hostBytes);
        gsize size = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(hostBytes, &size));
        EXPECT_EQ(std::string(data, size), name);
        g_bytes_unref(hostBytes);
        const std::string p = path;
        ASSERT_GE(p.size(), 2u);
        EXPECT_EQ(p.front(), '/');
        EXPECT_EQ(p.back(), '/');
        // Cuts the leading and the trailing slash. For "a/b" the path has the form /a%2Fb/, 7
        // characters, and the 5 in the middle remain.
        const std::string component = p.substr(1, p.size() - 2);
        // A raw slash here would mean that the name had split into two path components; a raw ? or
        // # would have ended the path early.
        EXPECT_EQ(component.find_first_of("/\n?#"), std::string::npos);
        GBytes* shareBytes = g_uri_unescape_bytes(component.c_str(), -1, nullptr, nullptr);
        ASSERT_TRUE(shareBytes);
        data = static_cast<const char*>(g_bytes_get_data(shareBytes, &size));
        EXPECT_EQ(std::string(data, size), name);
        g_bytes_unref(shareBytes);
        g_free(host);
        g_free(path);
        ns::RemoveServer(name);
    }
}

// With gvfs's network daemon (label network): the servers of "network:///" are the shared
// network's children once browsing is on.
TEST(NodeNetworkGvfs, TheSharedNetworkListsTheServersGvfsFinds) {
    // The array ends with a null entry and belongs to the GVfs object, so it is walked but not
    // freed.
    const char* const* schemes = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
    bool gvfs = false;
    for (; schemes && *schemes; ++schemes)
        gvfs = gvfs || strcmp(*schemes, "network") == 0;
    if (!gvfs) GTEST_SKIP() << "gvfs's network daemon does not run here";
    GFile* root = g_file_new_for_uri("network:///");
    // Asks GIO directly, past the node layer, for an independent list to compare with. If it
    // cannot be enumerated, the list stays empty.
    GFileEnumerator* e =
        g_file_enumerate_children(root, "standard::display-name", G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    std::vector<std::string> expected;
    if (e) {
        while (GFileInfo* info = g_file_enumerator_next_file(e, nullptr, nullptr)) {
            expected.push_back(g_file_info_get_display_name(info));
            g_object_unref(info);
        }
        g_object_unref(e);
    }
    g_object_unref(root);
    // Browsing has to be on before the children can appear; it is switched off again at the end
    // because the setting outlives this test.
    SetNetworkBrowserMode(1);
    Node network = Special(kNodeSpecialFolderNetwork);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            // Read anew on every turn, as servers turn up over time while the main run loop spins.
            std::vector<std::string> names;
            for (NodeRef n : Children(network))
                names.push_back(StringProperty(Borrowed(n), kNodePropertyDisplayName));
            // Servers beyond the expected ones are allowed, because the network may change between
            // the two listings.
            return std::all_of(expected.begin(), expected.end(), [&](const std::string& name) {
                return std::find(names.begin(), names.end(), name) != names.end();
            });
        },
        30));
    SetNetworkBrowserMode(0);
}
