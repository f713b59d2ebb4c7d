// Bridges from node observers to controllers (platform objects): TNodeObserverTavinBridge forwards
// single events, TCoalescingNodeObserverTavinBridge the delivered batches. Each holds its
// controller weakly, learns once which operations of the controller protocol the controller
// implements (again only when the controller is set anew), and sends only those. A controller that
// is gone, or that reports itself torn down, receives nothing.
//
// Every operation's first argument is the bridge itself, so one controller can tell several
// bridges apart; nodes, lists and maps are passed by pointer to the bridge's own values, valid
// for the call only. Forwarding happens on the thread of the event operation (the main thread for
// dispatched events and deliveries).
#pragma once

#include "Nodes/TCoalescingNodeObserver.h"
#include "Nodes/TNodeObserver.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TQOWeakPtr.h"

#include <cstdint>
#include <map>

// The controller protocols are protocols of platform objects, distinct from the observers' event
// interface of the same name (TNodeObserver.h). Every operation is optional.
namespace Tavin {

class TNodeObserverProtocol : public virtual QOProtocol {
    QO_PROTOCOL(TNodeObserverProtocol)
public:
    virtual void nodeObserver_nodeAdded_toObservedNode(TNodeObserver* /*observer*/, const TRENode* /*child*/,
                                                       const TRENode* /*parent*/) {}
    virtual void nodeObserver_nodeChanged_inObservedNode_property(TNodeObserver* /*observer*/,
                                                                  const TRENode* /*child*/,
                                                                  const TRENode* /*parent*/,
                                                                  uint32_t /*property*/) {}
    virtual void nodeObserver_nodeDeleted_fromObservedNode(TNodeObserver* /*observer*/,
                                                           const TRENode* /*child*/,
                                                           const TRENode* /*parent*/) {}
    virtual void nodeObserver_nodeMoved(TNodeObserver* /*observer*/, const TRENode* /*node*/) {}
    virtual void nodeObserver_nodeGoingAway(TNodeObserver* /*observer*/, const TRENode* /*node*/) {}
    virtual void nodeObserver_nodeMDAttributeChanged_attributes_isDisplayAttributes(
        TNodeObserver* /*observer*/, const TRENode* /*node*/, KFDictionaryRef /*attributes*/,
        bool /*displayAttributes*/) {}
    virtual void nodeObserver_openSyncStarted(TNodeObserver* /*observer*/, const TRENode* /*node*/) {}
    virtual void nodeObserver_openSyncCompleted(TNodeObserver* /*observer*/, const TRENode* /*node*/) {}
    virtual void nodeObserver_syncCompleted(TNodeObserver* /*observer*/, const TRENode* /*node*/) {}
    virtual void nodeObserver_openChildListUpdated(TNodeObserver* /*observer*/, const TRENode* /*node*/) {}
    virtual void nodeObserver_aliasTargetChanged(TNodeObserver* /*observer*/, const TRENode* /*node*/) {}
    virtual void nodeObserver_childrenSpatialDataChanged(TNodeObserver* /*observer*/,
                                                         const TRENode* /*node*/) {}
    virtual void nodeObserver_queryStopped(TNodeObserver* /*observer*/, const TRENode* /*node*/) {}
};

class TCoalescingNodeObserverProtocol : public virtual QOProtocol {
    QO_PROTOCOL(TCoalescingNodeObserverProtocol)
public:
    using NodesMap = std::map<TRENode, const TRENodeVector*>;
    using ChangesMap = std::map<TRENode, const TNodeChanges*>;

    virtual void coalescingNodeObserver_nodesAdded_toObservedNode(TCoalescingNodeObserver* /*observer*/,
                                                                  const TRENodeVector* /*added*/,
                                                                  const TRENode* /*parent*/) {}
    virtual void coalescingNodeObserver_nodesChanged_inObservedNode(TCoalescingNodeObserver* /*observer*/,
                                                                    const TNodeChanges* /*changes*/,
                                                                    const TRENode* /*parent*/) {}
    virtual void coalescingNodeObserver_nodesDeleted_fromObservedNode(TCoalescingNodeObserver* /*observer*/,
                                                                      const TRENodeVector* /*deleted*/,
                                                                      const TRENode* /*parent*/) {}
    virtual void coalescingNodeObserver_nodesGoingAway(TCoalescingNodeObserver* /*observer*/,
                                                       const TRENodeVector* /*nodes*/) {}
    virtual void coalescingNodeObserver_aliasesTargetChanged(TCoalescingNodeObserver* /*observer*/,
                                                             const TRENodeVector* /*aliases*/) {}
    virtual void coalescingNodeObserver_bulkNodesAdded(TCoalescingNodeObserver* /*observer*/,
                                                       const NodesMap* /*added*/) {}
    virtual void coalescingNodeObserver_bulkNodesChanged(TCoalescingNodeObserver* /*observer*/,
                                                         const ChangesMap* /*changed*/) {}
    virtual void coalescingNodeObserver_bulkNodesDeleted(TCoalescingNodeObserver* /*observer*/,
                                                         const NodesMap* /*deleted*/) {}
    virtual void coalescingNodeObserver_nodeMoved(TCoalescingNodeObserver* /*observer*/,
                                                  const TRENode* /*node*/) {}
    virtual void coalescingNodeObserver_nodeMDAttributeChanged_attributes_isDisplayAttributes(
        TCoalescingNodeObserver* /*observer*/, const TRENode* /*node*/, KFDictionaryRef /*attributes*/,
        bool /*displayAttributes*/) {}
    virtual void coalescingNodeObserver_openSyncStarted(TCoalescingNodeObserver* /*observer*/,
                                                        const TRENode* /*node*/) {}
    virtual void coalescingNodeObserver_openSyncCompleted(TCoalescingNodeObserver* /*observer*/,
                                                          const TRENode* /*node*/) {}
    virtual void coalescingNodeObserver_syncCompleted(TCoalescingNodeObserver* /*observer*/,
                                                      const TRENode* /*node*/) {}
    virtual void coalescingNodeObserver_openChildListUpdated(TCoalescingNodeObserver* /*observer*/,
                                                             const TRENode* /*node*/) {}
    virtual void coalescingNodeObserver_childrenSpatialDataChanged(TCoalescingNodeObserver* /*observer*/,
                                                                   const TRENode* /*node*/) {}
    virtual void coalescingNodeObserver_queryStopped(TCoalescingNodeObserver* /*observer*/,
                                                     const TRENode* /*node*/) {}
    virtual void coalescingNodeObserver_glimraAttrSyncCompleted(TCoalescingNodeObserver* /*observer*/,
                                                                const TRENode* /*node*/) {}
    virtual void coalescingNodeObserver_groupDefinitionChanged(TCoalescingNodeObserver* /*observer*/,
                                                               const TRENode* /*node*/) {}
};

} // namespace Tavin

class TNodeObserverTavinBridge : public TNodeObserver {
public:
    // Stores the controller weakly and learns which operations it implements.
    void SetController(Tavin::TNodeObserverProtocol* controller);
    void ConfigRespondsToFlags();
    uint32_t RespondsToFlags() const { return fRespondsToFlags; }

    void NodeAdded(const TRENode& parent, const TRENode& child) override;
    void NodeChanged(const TRENode& parent, const TRENode& child, unsigned int property) override;
    void NodeDeleted(const TRENode& parent, const TRENode& child) override;
    void NodeMoved(const TRENode& node) override;
    void NodeGoingAway(const TRENode& node) override;
    void NodeMDAttrChanged(const TRENode& node, KFDictionaryRef attributes, bool displayAttributes) override;
    void NodeOpenSyncStarted(const TRENode& node) override;
    void NodeOpenSyncCompleted(const TRENode& node) override;
    void NodeSyncCompleted(const TRENode& node) override;
    void NodeOpenChildListUpdated(const TRENode& node) override;
    void AliasTargetChanged(const TRENode& alias) override;
    void ChildrenSpatialDataChanged(const TRENode& node) override;
    void NodeQueryStopped(const TRENode& node) override;

protected:
    TNodeObserverTavinBridge(TMakeSharedSteps& steps, Tavin::TNodeObserverProtocol* controller);

private:
    TQOWeakPtr<Tavin::TNodeObserverProtocol> fController;
    uint32_t fRespondsToFlags = 0;
};

class TCoalescingNodeObserverTavinBridge : public TCoalescingNodeObserver {
public:
    void SetController(Tavin::TCoalescingNodeObserverProtocol* controller);
    void ConfigureRespondsToFlags();
    uint32_t RespondsToFlags() const { return fRespondsToFlags; }

    void NodesAdded(const TRENode& parent, const TRENodeVector& children) override;
    void NodesChanged(const TRENode& parent, const TNodeChanges& changes) override;
    void NodesDeleted(const TRENode& parent, const TRENodeVector& children) override;
    void NodesGoingAway(const TRENodeVector& nodes) override;
    void AliasesTargetChanged(const TRENodeVector& aliases) override;
    // Sent as a one-node list.
    void AliasTargetChanged(const TRENode& alias) override;
    void BulkNodesAdded(const std::map<TRENode, const TRENodeVector*>& added) override;
    void BulkNodesChanged(const std::map<TRENode, const TNodeChanges*>& changed) override;
    void BulkNodesDeleted(const std::map<TRENode, const TRENodeVector*>& deleted) override;
    void NodeMoved(const TRENode& node) override;
    void NodeMDAttrChanged(const TRENode& node, KFDictionaryRef attributes, bool displayAttributes) override;
    void NodeOpenSyncStarted(const TRENode& node) override;
    void NodeOpenSyncCompleted(const TRENode& node) override;
    void NodeSyncCompleted(const TRENode& node) override;
    void NodeOpenChildListUpdated(const TRENode& node) override;
    void ChildrenSpatialDataChanged(const TRENode& node) override;
    void NodeQueryStopped(const TRENode& node) override;
    void NodeGlimraAttrSyncComplete(const TRENode& node) override;
    // Whether the controller implements it is asked at each call.
    void GroupDefinitionChanged(const TRENode& node) override;

protected:
    TCoalescingNodeObserverTavinBridge(TMakeSharedSteps& steps,
                                       Tavin::TCoalescingNodeObserverProtocol* controller);

private:
    TQOWeakPtr<Tavin::TCoalescingNodeObserverProtocol> fController;
    uint32_t fRespondsToFlags = 0;
};
