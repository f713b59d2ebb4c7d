// RV_TSharedServerViewController: the banner of a shared file server or of a remote optical disc
// another computer shares (banner types 1 and 2), and the column view's header for the same. The
// platform controller owns the view (icon, name, status line, the connect-as and share-screen
// buttons); this one shows the server node it is given and follows its events: its name, icon,
// kind flags (which buttons show) and connection state ('ntcs': 0 not connected, 3 as guest, 4 as
// a user, the state in which it can be disconnected).
//
// Connecting as another user to a server whose share is mounted ejects the share first and sends
// the request once the state has turned 0 or 3 (waiting to eject). Between creation and
// destruction it holds the process-wide set-up count of RVRovanViewGutsController.
//
// Main thread only; the delayed update after a remote disc's deletion holds the controller weakly.
#pragma once

#include "Nodes/TNodeObserverTavinBridge.h"
#include "Nodes/TRENode.h"
#include "Platform/Toolkit/QONavSharedServerViewController.h"

#include <memory>

class RV_TSharedServerViewController : public QONavSharedServerViewController,
                                       public Tavin::TNodeObserverProtocol {
    QO_CLASS(RV_TSharedServerViewController, QONavSharedServerViewController)
public:
    // The banner form (the one the banner factory makes) and the column header form.
    RV_TSharedServerViewController* initAsSharedServerBannerView() override;
    RV_TSharedServerViewController* initAsSharedServerView() override;
    // Raises the set-up count, runs the platform initialiser and makes the node observer.
    QOViewController* initWithNibName_bundle(const QOString* nibName, QOBundle* bundle) override;

    // The server node (nil and the null placeholder give the nil node).
    TRENode serverNode() const;
    int32_t networkConnectionState() const { return connectionState(); }
    void setNetworkConnectionState(int32_t state) { setConnectionState(state); }
    bool isWaitingToEject() const { return _waitingToEject; }

    // Observation of one node with options 3; nothing for the nil node.
    void startObservingNode(const TRENode& node);
    void stopObservingNode(const TRENode& node);

    // A node different from the one shown: observed instead, its name, icon and remote-disc flag
    // shown, the buttons and the state brought up to date. The same node again changes nothing.
    void setRepresentedObject(QOObject* object) override;
    // Which buttons show and where they send their actions; then the view is sized.
    void updateLayout();
    // Reads the state, updates the user name (or the disc flags), then the status line.
    void updateConnectionState();
    void updateConnectionStateAsSharedServer();
    void updateConnectionStateAsFarplate();
    // Ejects a mounted share first (the request follows at state 0 or 3), else asks at once.
    void connectToSharedServerAs();

    // The buttons' actions.
    void connectAsButtonClicked(QOObject* sender);
    void askToUseQVJClicked(QOObject* sender);
    void screenShareClicked(QOObject* sender);

    // TNodeObserverProtocol: only the server node's events are acted upon.
    void nodeObserver_nodeAdded_toObservedNode(TNodeObserver* observer, const TRENode* child,
                                               const TRENode* parent) override;
    void nodeObserver_nodeChanged_inObservedNode_property(TNodeObserver* observer, const TRENode* child,
                                                          const TRENode* parent, uint32_t property) override;
    void nodeObserver_nodeDeleted_fromObservedNode(TNodeObserver* observer, const TRENode* child,
                                                   const TRENode* parent) override;
    void nodeObserver_openSyncStarted(TNodeObserver* observer, const TRENode* node) override;
    void nodeObserver_openSyncCompleted(TNodeObserver* observer, const TRENode* node) override;

protected:
    ~RV_TSharedServerViewController() override;

private:
    void showName();
    void showIcon();
    bool isServerEvent(const TRENode* node) const;

    bool _waitingToEject = false;
    std::shared_ptr<TNodeObserverTavinBridge> _nodeObserver;
};
