/*
 * Shows one server node in the platform's banner and keeps it in step with the node's events.
 * serverNode() wraps the represented object afresh at each call, so the old node has to be
 * released from observation before that object is replaced. Events are filtered to this node and
 * routed to the name, icon, layout or connection refresh. The farplate flag picks between two sets
 * of button actions and state updates, so it is set before either is refreshed. Connecting as
 * another user may take two steps, an eject and then a request sent from a later state update.
 */
#include "Browser/RV_TSharedServerViewController.h"

#include "Browser/RVRovanViewGutsController.h"
#include "Nodes/TNetworkNodes.h"
#include "Operations/TNodeOperations.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Toolkit/QOButton.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRunAfter.h"

QO_DEFINE_CLASS(RV_TSharedServerViewController, QONavSharedServerViewController)
QO_METHOD(connectAsButtonClicked, "connectAsButtonClicked:")
QO_METHOD(askToUseQVJClicked, "askToUseQVJClicked:")
QO_METHOD(screenShareClicked, "screenShareClicked:")
QO_METHOD(nodeObserver_nodeAdded_toObservedNode, "nodeObserver:nodeAdded:toObservedNode:")
QO_METHOD(nodeObserver_nodeChanged_inObservedNode_property,
          "nodeObserver:nodeChanged:inObservedNode:property:")
QO_METHOD(nodeObserver_nodeDeleted_fromObservedNode, "nodeObserver:nodeDeleted:fromObservedNode:")
QO_METHOD(nodeObserver_openSyncStarted, "nodeObserver:openSyncStarted:")
QO_METHOD(nodeObserver_openSyncCompleted, "nodeObserver:openSyncCompleted:")
QO_ADOPTS(Tavin::TNodeObserverProtocol)
QO_END_CLASS

namespace {

// Shared by start and stop, so that a stop names the same observation as its start.
constexpr NodeNotificationOptions kServerObserverOptions = 3;
constexpr NodeKindFlags kServerButtonFlags = kNodeServerTakesUserName | kNodeServerOffersScreenSharing;
constexpr uint32_t kServerIconSize = 128;

QOString* ServerBannerString(const TString& text) {
    return const_cast<QOString*>(text.StringRef());
}

// Guest and user both count as connected. For a farplate this decides whether the button
// disconnects or asks, and whether an added or deleted node matters.
bool IsConnectedState(int32_t state) {
    return state == kNodeConnectionGuest || state == kNodeConnectionUser;
}

} // namespace

RV_TSharedServerViewController* RV_TSharedServerViewController::initAsSharedServerBannerView() {
    return static_cast<RV_TSharedServerViewController*>(
        QONavSharedServerViewController::initAsSharedServerBannerView());
}

RV_TSharedServerViewController* RV_TSharedServerViewController::initAsSharedServerView() {
    return static_cast<RV_TSharedServerViewController*>(
        QONavSharedServerViewController::initAsSharedServerView());
}

QOViewController* RV_TSharedServerViewController::initWithNibName_bundle(const QOString* nibName,
                                                                         QOBundle* bundle) {
    RVRovanViewGutsController::initializeCounted();
    if (!QONavSharedServerViewController::initWithNibName_bundle(nibName, bundle)) return nullptr;
    _nodeObserver = MakeShared<TNodeObserverTavinBridge>(static_cast<Tavin::TNodeObserverProtocol*>(this));
    // The bridge must not drop its observers by itself when a node is deleted: the deletion
    // handler below ends the observation of an ordinary server but keeps that of a farplate.
    _nodeObserver->SetClearObserversOnNodeDeleted(false);
    return this;
}

RV_TSharedServerViewController::~RV_TSharedServerViewController() {
    if (!_nodeObserver) return;
    // Has to come while the bridge is still there, since stopObservingNode() does nothing without
    // it.
    stopObservingNode(serverNode());
    // The bridge is shared and may outlive this object, so its pointer back is cleared before the
    // reference is dropped.
    _nodeObserver->SetController(nullptr);
    _nodeObserver.reset();
    RVRovanViewGutsController::finalizeCounted();
}

TRENode RV_TSharedServerViewController::serverNode() const {
    return TRENode(qo_cast<RVNode>(representedObject()));
}

void RV_TSharedServerViewController::startObservingNode(const TRENode& node) {
    if (node && _nodeObserver) _nodeObserver->StartObservingNode(node, kServerObserverOptions);
}

void RV_TSharedServerViewController::stopObservingNode(const TRENode& node) {
    if (node && _nodeObserver) _nodeObserver->StopObservingNode(node, kServerObserverOptions);
}

void RV_TSharedServerViewController::setRepresentedObject(QOObject* object) {
    const TRENode node(qo_cast<RVNode>(object));
    if (node == serverNode()) return;
    // Done while the old object is still in place: after the base call serverNode() gives the new
    // node, and the old one would stay observed.
    stopObservingNode(serverNode());
    QONavSharedServerViewController::setRepresentedObject(object);
    startObservingNode(node);
    showName();
    showIcon();
    // Ahead of the two updates below, which both branch on this flag; otherwise the buttons would
    // be wired for the previous node's kind.
    setFarplate(node.IsQVJNode());
    updateLayout();
    updateConnectionState();
}

void RV_TSharedServerViewController::showName() {
    setServerName(ServerBannerString(serverNode().Name()));
}

void RV_TSharedServerViewController::showIcon() {
    const TRENode node = serverNode();
    setServerIcon(node ? node.CreateImageFromIconRef(kServerIconSize) : nullptr);
}

void RV_TSharedServerViewController::updateLayout() {
    QOButton* connectAs = connectAsButton();
    QOButton* shareScreen = shareScreenButton();
    // If either button is missing, neither is touched and the view isn't sized.
    if (!connectAs || !shareScreen) return;
    if (isFarplate()) {
        shareScreen->setHidden(true);
        connectAs->setHidden(false);
        // The same button serves two actions, so target and action are set again at each layout:
        // the controller may go from a farplate to an ordinary server when its node changes.
        connectAs->setTarget(this);
        connectAs->setAction(QOSel("askToUseQVJClicked:"));
    } else {
        // One query answers for both buttons. A node that offers screen sharing but takes no user
        // name hides connect-as and shows share-screen; the hidden button keeps whatever action it
        // had.
        const NodeKindFlags flags = serverNode().NodeIs(kServerButtonFlags);
        const bool takesUser = (flags & kNodeServerTakesUserName) != 0;
        const bool screen = (flags & kNodeServerOffersScreenSharing) != 0;
        connectAs->setHidden(!takesUser);
        if (takesUser) {
            connectAs->setTarget(this);
            connectAs->setAction(QOSel("connectAsButtonClicked:"));
        }
        shareScreen->setHidden(!screen);
        if (screen) {
            shareScreen->setTarget(this);
            shareScreen->setAction(QOSel("screenShareClicked:"));
        }
    }
    sizeToFit();
}

void RV_TSharedServerViewController::updateConnectionState() {
    // Stored first, because the shared-server update and the button actions decide by the stored
    // state and don't ask the node again.
    setNetworkConnectionState(serverNode().ServerConnectionState());
    if (isFarplate())
        updateConnectionStateAsFarplate();
    else
        updateConnectionStateAsSharedServer();
    updateStatus();
}

void RV_TSharedServerViewController::updateConnectionStateAsSharedServer() {
    const int32_t state = networkConnectionState();
    const TRENode node = serverNode();
    if (state == kNodeConnectionNone || state == kNodeConnectionGuest) {
        setUserName(ServerBannerString(node.ServerUserName()));
        // The second half of connectToSharedServerAs(). The flag is cleared before the request
        // goes out, so a state update arriving meanwhile can't send it twice. Example: a guest (3)
        // with a mounted share clicks, the share is ejected and the flag set; the next update that
        // reads 0 or 3 sends the request, while one that reads 4 leaves the flag as it is.
        if (_waitingToEject) {
            _waitingToEject = false;
            node.ConnectToSharedServerAs();
        }
    } else if (state == kNodeConnectionUser) {
        setUserName(ServerBannerString(node.ServerUserName()));
    }
}

void RV_TSharedServerViewController::updateConnectionStateAsFarplate() {
    setUsingDisc(false);
    setWaitingForDisc(false);
}

void RV_TSharedServerViewController::connectToSharedServerAs() {
    const TRENode node = serverNode();
    if (node.IsMountedSharePoint()) {
        TNodeOperations::Eject(node, true, nullptr);
        _waitingToEject = true;
    } else {
        node.ConnectToSharedServerAs();
    }
}

void RV_TSharedServerViewController::connectAsButtonClicked(QOObject*) {
    const int32_t state = networkConnectionState();
    // The comparison is by order: a guest (3) lies below a user (4), so a guest's click asks to
    // connect under a name instead of disconnecting.
    if (state < kNodeConnectionUser)
        connectToSharedServerAs();
    else if (state == kNodeConnectionUser)
        TSharedServerNode::Disconnect(serverNode());
}

void RV_TSharedServerViewController::askToUseQVJClicked(QOObject*) {
    // Unlike the connect-as button, a guest connection is ended here too.
    if (IsConnectedState(networkConnectionState()))
        TSharedServerNode::Disconnect(serverNode());
    else
        serverNode().AskToUseQVJ();
}

void RV_TSharedServerViewController::screenShareClicked(QOObject*) {
    serverNode().LaunchScreenSharingApp();
}

bool RV_TSharedServerViewController::isServerEvent(const TRENode* node) const {
    // Null and nil are ruled out first, so that a nil node in an event can't match the nil node of
    // a banner without a server.
    return node && *node && *node == serverNode();
}

void RV_TSharedServerViewController::nodeObserver_nodeAdded_toObservedNode(TNodeObserver*, const TRENode*,
                                                                           const TRENode* parent) {
    if (!isServerEvent(parent)) return;
    // Additions matter here for a connected farplate; an ordinary server's state is refreshed by
    // the property and open-sync events.
    if (isFarplate() && IsConnectedState(networkConnectionState())) updateConnectionState();
}

void RV_TSharedServerViewController::nodeObserver_nodeChanged_inObservedNode_property(TNodeObserver*,
                                                                                      const TRENode* child,
                                                                                      const TRENode* parent,
                                                                                      uint32_t property) {
    // A change of the server itself names it as the changed node and as the observed one.
    if (!isServerEvent(child) && !isServerEvent(parent)) return;
    // Each group refreshes just the part of the banner it affects, and a property not listed
    // changes nothing.
    switch (property) {
    case 'dnam':
    case 'pnam':
        showName();
        break;
    case 'icon':
        showIcon();
        break;
    case 'isfs':
    case 'isss':
        updateLayout();
        break;
    case 'msrp':
    case 'ntcs':
    case 'reqa':
    case 'svun':
        updateConnectionState();
        break;
    default:
        break;
    }
}

void RV_TSharedServerViewController::nodeObserver_nodeDeleted_fromObservedNode(TNodeObserver*,
                                                                               const TRENode* child,
                                                                               const TRENode* parent) {
    if (!isServerEvent(child) && !isServerEvent(parent)) return;
    if (isFarplate()) {
        if (!IsConnectedState(networkConnectionState())) return;
        TQOWeakPtr<RV_TSharedServerViewController> weakThis(this);
        // Posted, not run at once, so that the state is read after this deletion has been
        // delivered. The node stays observed, since the method returns before the stop below.
        TRunAfter::Post(std::chrono::seconds(0), [weakThis] {
            if (TQORef<RV_TSharedServerViewController> strong = weakThis.LockRef())
                strong->updateConnectionState();
        });
        return;
    }
    // Reached for an ordinary server: the observation ends here because the bridge was told not to
    // end it.
    if (parent) stopObservingNode(*parent);
}

void RV_TSharedServerViewController::nodeObserver_openSyncStarted(TNodeObserver*, const TRENode* node) {
    if (isServerEvent(node)) updateConnectionState();
}

void RV_TSharedServerViewController::nodeObserver_openSyncCompleted(TNodeObserver*, const TRENode* node) {
    if (isServerEvent(node)) updateConnectionState();
}
