#include "Nodes/TNodeObserverTavinBridge.h"

#include "Shared/TRef.h"

QO_DEFINE_PROTOCOL(Tavin::TNodeObserverProtocol, {})
QO_DEFINE_PROTOCOL(Tavin::TCoalescingNodeObserverProtocol, {})

namespace {

struct FlagSelector {
    uint32_t bit;
    const char* selector;
};

// The plain bridge's operations, in table order.
enum : uint32_t {
    kNodeAdded = 0x1,
    kNodeChanged = 0x2,
    kNodeDeleted = 0x4,
    kNodeMoved = 0x8,
    kNodeGoingAway = 0x10,
    kNodeMDAttributeChanged = 0x20,
    kOpenSyncStarted = 0x40,
    kOpenSyncCompleted = 0x80,
    kSyncCompleted = 0x100,
    kOpenChildListUpdated = 0x200,
    kAliasTargetChanged = 0x400,
    kChildrenSpatialDataChanged = 0x800,
    kQueryStopped = 0x1000,
};

constexpr FlagSelector kPlainSelectors[] = {
    {kNodeAdded, "nodeObserver:nodeAdded:toObservedNode:"},
    {kNodeChanged, "nodeObserver:nodeChanged:inObservedNode:property:"},
    {kNodeDeleted, "nodeObserver:nodeDeleted:fromObservedNode:"},
    {kNodeMoved, "nodeObserver:nodeMoved:"},
    {kNodeGoingAway, "nodeObserver:nodeGoingAway:"},
    {kNodeMDAttributeChanged, "nodeObserver:nodeMDAttributeChanged:attributes:isDisplayAttributes:"},
    {kOpenSyncStarted, "nodeObserver:openSyncStarted:"},
    {kOpenSyncCompleted, "nodeObserver:openSyncCompleted:"},
    {kSyncCompleted, "nodeObserver:syncCompleted:"},
    {kOpenChildListUpdated, "nodeObserver:openChildListUpdated:"},
    {kAliasTargetChanged, "nodeObserver:aliasTargetChanged:"},
    {kChildrenSpatialDataChanged, "nodeObserver:childrenSpatialDataChanged:"},
    {kQueryStopped, "nodeObserver:queryStopped:"},
};

// The coalescing bridge's operations, in table order.
enum : uint32_t {
    kNodesAdded = 0x1,
    kNodesChanged = 0x2,
    kNodesDeleted = 0x4,
    kNodesGoingAway = 0x8,
    kAliasesTargetChanged = 0x10,
    kBulkNodesAdded = 0x20,
    kBulkNodesChanged = 0x40,
    kBulkNodesDeleted = 0x80,
    kCoalescedNodeMoved = 0x100,
    kCoalescedNodeMDAttributeChanged = 0x200,
    kCoalescedOpenSyncStarted = 0x400,
    kCoalescedOpenSyncCompleted = 0x800,
    kCoalescedSyncCompleted = 0x1000,
    kCoalescedOpenChildListUpdated = 0x2000,
    kCoalescedChildrenSpatialDataChanged = 0x4000,
    kCoalescedQueryStopped = 0x8000,
    kGlimraAttrSyncCompleted = 0x10000,
};

constexpr FlagSelector kCoalescingSelectors[] = {
    {kNodesAdded, "coalescingNodeObserver:nodesAdded:toObservedNode:"},
    {kNodesChanged, "coalescingNodeObserver:nodesChanged:inObservedNode:"},
    {kNodesDeleted, "coalescingNodeObserver:nodesDeleted:fromObservedNode:"},
    {kNodesGoingAway, "coalescingNodeObserver:nodesGoingAway:"},
    {kAliasesTargetChanged, "coalescingNodeObserver:aliasesTargetChanged:"},
    {kBulkNodesAdded, "coalescingNodeObserver:bulkNodesAdded:"},
    {kBulkNodesChanged, "coalescingNodeObserver:bulkNodesChanged:"},
    {kBulkNodesDeleted, "coalescingNodeObserver:bulkNodesDeleted:"},
    {kCoalescedNodeMoved, "coalescingNodeObserver:nodeMoved:"},
    {kCoalescedNodeMDAttributeChanged,
     "coalescingNodeObserver:nodeMDAttributeChanged:attributes:isDisplayAttributes:"},
    {kCoalescedOpenSyncStarted, "coalescingNodeObserver:openSyncStarted:"},
    {kCoalescedOpenSyncCompleted, "coalescingNodeObserver:openSyncCompleted:"},
    {kCoalescedSyncCompleted, "coalescingNodeObserver:syncCompleted:"},
    {kCoalescedOpenChildListUpdated, "coalescingNodeObserver:openChildListUpdated:"},
    {kCoalescedChildrenSpatialDataChanged, "coalescingNodeObserver:childrenSpatialDataChanged:"},
    {kCoalescedQueryStopped, "coalescingNodeObserver:queryStopped:"},
    {kGlimraAttrSyncCompleted, "coalescingNodeObserver:glimraAttrSyncCompleted:"},
};

template <class P, size_t N>
uint32_t RespondsTo(const TQOWeakPtr<P>& controller, const FlagSelector (&table)[N]) {
    QOAutoreleasePool pool;
    P* locked = controller.Lock();
    if (!locked) return 0;
    uint32_t flags = 0;
    for (const FlagSelector& entry : table)
        if (locked->qoObject()->respondsToSelector(QOSel(entry.selector))) flags |= entry.bit;
    return flags;
}

// Sends one operation to the controller when it is there (not gone, not torn down) and
// implements it; the controller is held for the call, in a pool of its own.
template <class P, class F> void Forward(const TQOWeakPtr<P>& weak, uint32_t flags, uint32_t bit, F&& send) {
    if (!(flags & bit)) return;
    QOAutoreleasePool pool;
    TQORef<P> controller(weak.Lock());
    if (controller) send(controller.get());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TNodeObserverTavinBridge

TNodeObserverTavinBridge::TNodeObserverTavinBridge(TMakeSharedSteps& steps,
                                                   Tavin::TNodeObserverProtocol* controller)
    : TNodeObserver(steps) {
    SetController(controller);
}

void TNodeObserverTavinBridge::SetController(Tavin::TNodeObserverProtocol* controller) {
    fController.ConfigureWeakObject(controller);
    ConfigRespondsToFlags();
}

void TNodeObserverTavinBridge::ConfigRespondsToFlags() {
    fRespondsToFlags = RespondsTo(fController, kPlainSelectors);
}

void TNodeObserverTavinBridge::NodeAdded(const TRENode& parent, const TRENode& child) {
    Forward(fController, fRespondsToFlags, kNodeAdded, [&](auto* controller) {
        controller->nodeObserver_nodeAdded_toObservedNode(this, &child, &parent);
    });
}

void TNodeObserverTavinBridge::NodeChanged(const TRENode& parent, const TRENode& child,
                                           unsigned int property) {
    Forward(fController, fRespondsToFlags, kNodeChanged, [&](auto* controller) {
        controller->nodeObserver_nodeChanged_inObservedNode_property(this, &child, &parent, property);
    });
}

void TNodeObserverTavinBridge::NodeDeleted(const TRENode& parent, const TRENode& child) {
    Forward(fController, fRespondsToFlags, kNodeDeleted, [&](auto* controller) {
        controller->nodeObserver_nodeDeleted_fromObservedNode(this, &child, &parent);
    });
}

void TNodeObserverTavinBridge::NodeMoved(const TRENode& node) {
    Forward(fController, fRespondsToFlags, kNodeMoved,
            [&](auto* controller) { controller->nodeObserver_nodeMoved(this, &node); });
}

void TNodeObserverTavinBridge::NodeGoingAway(const TRENode& node) {
    Forward(fController, fRespondsToFlags, kNodeGoingAway,
            [&](auto* controller) { controller->nodeObserver_nodeGoingAway(this, &node); });
}

void TNodeObserverTavinBridge::NodeMDAttrChanged(const TRENode& node, KFDictionaryRef attributes,
                                                 bool displayAttributes) {
    Forward(fController, fRespondsToFlags, kNodeMDAttributeChanged, [&](auto* controller) {
        controller->nodeObserver_nodeMDAttributeChanged_attributes_isDisplayAttributes(
            this, &node, attributes, displayAttributes);
    });
}

void TNodeObserverTavinBridge::NodeOpenSyncStarted(const TRENode& node) {
    Forward(fController, fRespondsToFlags, kOpenSyncStarted,
            [&](auto* controller) { controller->nodeObserver_openSyncStarted(this, &node); });
}

void TNodeObserverTavinBridge::NodeOpenSyncCompleted(const TRENode& node) {
    Forward(fController, fRespondsToFlags, kOpenSyncCompleted,
            [&](auto* controller) { controller->nodeObserver_openSyncCompleted(this, &node); });
}

void TNodeObserverTavinBridge::NodeSyncCompleted(const TRENode& node) {
    Forward(fController, fRespondsToFlags, kSyncCompleted,
            [&](auto* controller) { controller->nodeObserver_syncCompleted(this, &node); });
}

void TNodeObserverTavinBridge::NodeOpenChildListUpdated(const TRENode& node) {
    Forward(fController, fRespondsToFlags, kOpenChildListUpdated,
            [&](auto* controller) { controller->nodeObserver_openChildListUpdated(this, &node); });
}

void TNodeObserverTavinBridge::AliasTargetChanged(const TRENode& alias) {
    Forward(fController, fRespondsToFlags, kAliasTargetChanged,
            [&](auto* controller) { controller->nodeObserver_aliasTargetChanged(this, &alias); });
}

void TNodeObserverTavinBridge::ChildrenSpatialDataChanged(const TRENode& node) {
    Forward(fController, fRespondsToFlags, kChildrenSpatialDataChanged,
            [&](auto* controller) { controller->nodeObserver_childrenSpatialDataChanged(this, &node); });
}

void TNodeObserverTavinBridge::NodeQueryStopped(const TRENode& node) {
    Forward(fController, fRespondsToFlags, kQueryStopped,
            [&](auto* controller) { controller->nodeObserver_queryStopped(this, &node); });
}

// ---------------------------------------------------------------------------------------------
// TCoalescingNodeObserverTavinBridge

TCoalescingNodeObserverTavinBridge::TCoalescingNodeObserverTavinBridge(
    TMakeSharedSteps& steps, Tavin::TCoalescingNodeObserverProtocol* controller)
    : TCoalescingNodeObserver(steps) {
    SetController(controller);
}

void TCoalescingNodeObserverTavinBridge::SetController(Tavin::TCoalescingNodeObserverProtocol* controller) {
    fController = TQOWeakPtr<Tavin::TCoalescingNodeObserverProtocol>(controller);
    ConfigureRespondsToFlags();
}

void TCoalescingNodeObserverTavinBridge::ConfigureRespondsToFlags() {
    fRespondsToFlags = RespondsTo(fController, kCoalescingSelectors);
}

void TCoalescingNodeObserverTavinBridge::NodesAdded(const TRENode& parent, const TRENodeVector& children) {
    Forward(fController, fRespondsToFlags, kNodesAdded, [&](auto* controller) {
        controller->coalescingNodeObserver_nodesAdded_toObservedNode(this, &children, &parent);
    });
}

void TCoalescingNodeObserverTavinBridge::NodesChanged(const TRENode& parent, const TNodeChanges& changes) {
    Forward(fController, fRespondsToFlags, kNodesChanged, [&](auto* controller) {
        controller->coalescingNodeObserver_nodesChanged_inObservedNode(this, &changes, &parent);
    });
}

void TCoalescingNodeObserverTavinBridge::NodesDeleted(const TRENode& parent, const TRENodeVector& children) {
    Forward(fController, fRespondsToFlags, kNodesDeleted, [&](auto* controller) {
        controller->coalescingNodeObserver_nodesDeleted_fromObservedNode(this, &children, &parent);
    });
}

void TCoalescingNodeObserverTavinBridge::NodesGoingAway(const TRENodeVector& nodes) {
    Forward(fController, fRespondsToFlags, kNodesGoingAway,
            [&](auto* controller) { controller->coalescingNodeObserver_nodesGoingAway(this, &nodes); });
}

void TCoalescingNodeObserverTavinBridge::AliasesTargetChanged(const TRENodeVector& aliases) {
    Forward(fController, fRespondsToFlags, kAliasesTargetChanged, [&](auto* controller) {
        controller->coalescingNodeObserver_aliasesTargetChanged(this, &aliases);
    });
}

void TCoalescingNodeObserverTavinBridge::AliasTargetChanged(const TRENode& alias) {
    const TRENodeVector aliases{alias};
    Forward(fController, fRespondsToFlags, kAliasesTargetChanged, [&](auto* controller) {
        controller->coalescingNodeObserver_aliasesTargetChanged(this, &aliases);
    });
}

void TCoalescingNodeObserverTavinBridge::BulkNodesAdded(
    const std::map<TRENode, const TRENodeVector*>& added) {
    Forward(fController, fRespondsToFlags, kBulkNodesAdded,
            [&](auto* controller) { controller->coalescingNodeObserver_bulkNodesAdded(this, &added); });
}

void TCoalescingNodeObserverTavinBridge::BulkNodesChanged(
    const std::map<TRENode, const TNodeChanges*>& changed) {
    Forward(fController, fRespondsToFlags, kBulkNodesChanged,
            [&](auto* controller) { controller->coalescingNodeObserver_bulkNodesChanged(this, &changed); });
}

void TCoalescingNodeObserverTavinBridge::BulkNodesDeleted(
    const std::map<TRENode, const TRENodeVector*>& deleted) {
    Forward(fController, fRespondsToFlags, kBulkNodesDeleted,
            [&](auto* controller) { controller->coalescingNodeObserver_bulkNodesDeleted(this, &deleted); });
}

void TCoalescingNodeObserverTavinBridge::NodeMoved(const TRENode& node) {
    Forward(fController, fRespondsToFlags, kCoalescedNodeMoved,
            [&](auto* controller) { controller->coalescingNodeObserver_nodeMoved(this, &node); });
}

void TCoalescingNodeObserverTavinBridge::NodeMDAttrChanged(const TRENode& node, KFDictionaryRef attributes,
                                                           bool displayAttributes) {
    Forward(fController, fRespondsToFlags, kCoalescedNodeMDAttributeChanged, [&](auto* controller) {
        controller->coalescingNodeObserver_nodeMDAttributeChanged_attributes_isDisplayAttributes(
            this, &node, attributes, displayAttributes);
    });
}

void TCoalescingNodeObserverTavinBridge::NodeOpenSyncStarted(const TRENode& node) {
    Forward(fController, fRespondsToFlags, kCoalescedOpenSyncStarted,
            [&](auto* controller) { controller->coalescingNodeObserver_openSyncStarted(this, &node); });
}

void TCoalescingNodeObserverTavinBridge::NodeOpenSyncCompleted(const TRENode& node) {
    Forward(fController, fRespondsToFlags, kCoalescedOpenSyncCompleted,
            [&](auto* controller) { controller->coalescingNodeObserver_openSyncCompleted(this, &node); });
}

void TCoalescingNodeObserverTavinBridge::NodeSyncCompleted(const TRENode& node) {
    Forward(fController, fRespondsToFlags, kCoalescedSyncCompleted,
            [&](auto* controller) { controller->coalescingNodeObserver_syncCompleted(this, &node); });
}

void TCoalescingNodeObserverTavinBridge::NodeOpenChildListUpdated(const TRENode& node) {
    Forward(fController, fRespondsToFlags, kCoalescedOpenChildListUpdated,
            [&](auto* controller) { controller->coalescingNodeObserver_openChildListUpdated(this, &node); });
}

void TCoalescingNodeObserverTavinBridge::ChildrenSpatialDataChanged(const TRENode& node) {
    Forward(fController, fRespondsToFlags, kCoalescedChildrenSpatialDataChanged, [&](auto* controller) {
        controller->coalescingNodeObserver_childrenSpatialDataChanged(this, &node);
    });
}

void TCoalescingNodeObserverTavinBridge::NodeQueryStopped(const TRENode& node) {
    Forward(fController, fRespondsToFlags, kCoalescedQueryStopped,
            [&](auto* controller) { controller->coalescingNodeObserver_queryStopped(this, &node); });
}

void TCoalescingNodeObserverTavinBridge::NodeGlimraAttrSyncComplete(const TRENode& node) {
    Forward(fController, fRespondsToFlags, kGlimraAttrSyncCompleted, [&](auto* controller) {
        controller->coalescingNodeObserver_glimraAttrSyncCompleted(this, &node);
    });
}

void TCoalescingNodeObserverTavinBridge::GroupDefinitionChanged(const TRENode& node) {
    QOAutoreleasePool pool;
    TQORef<Tavin::TCoalescingNodeObserverProtocol> controller(fController.Lock());
    if (controller &&
        controller->qoObject()->respondsToSelector(QOSel("coalescingNodeObserver:groupDefinitionChanged:")))
        controller->coalescingNodeObserver_groupDefinitionChanged(this, &node);
}
