// Node observers: the base of everything in the program that receives node events (data sources,
// the sidebar, the path bar, caches, custom nodes' forwarding).
//
// - An observer starts and stops observing nodes with option bits. It counts, per node and bit,
//   the registrations outstanding, and asks the library to register its change handler only when
//   a bit is new for the node, and to unregister it only when a bit's count falls to zero. A custom
//   node keeps the observation itself and the library is not asked.
// - Library events reach the observer through its change handler, on the main thread while the
//   event queue is drained (TNodeEvent.h), and are routed by kind to the event operations below.
// - Live observers are listed in one process-wide registry (weakly), which program-made events and
//   the process-wide notifications walk. An observer is listed while it observes something.
// - Every observed-node map and the registry are guarded by one recursive mutex: stopping and
//   clearing call virtual operations that take it again, and handlers start and stop observing
//   while a registration is under way. Registration may happen on any thread.
#pragma once

#include "Nodes/TNodeEvent.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Shared/MakeShared.h"
#include "Shared/TString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TNodeObserver;

// The seven option bits the program counts, in order.
inline constexpr NodeNotificationOptions kAllNodeNotificationOptions[] = {0x1,  0x2,  0x4, 0x8,
                                                                          0x10, 0x20, 0x40};

// The event operations, shared by observers and custom nodes.
class TNodeObserverProtocol {
public:
    virtual ~TNodeObserverProtocol() = default;

    virtual void NodeAdded(const TRENode& parent, const TRENode& child) = 0;
    virtual void NodeChanged(const TRENode& parent, const TRENode& child, unsigned int property) = 0;
    virtual void GroupDefinitionChanged(const TRENode& node) = 0;
    virtual void NodeMoved(const TRENode& node) = 0;
    virtual void NodeDeleted(const TRENode& parent, const TRENode& child) = 0;
    virtual void NodeGoingAway(const TRENode& node) = 0;
    virtual void VolumeMounted(const TRENode& volume) = 0;
    virtual void VolumeEjected(const TRENode& volume) = 0;
    virtual void AliasTargetChanged(const TRENode& alias) = 0;
    // The attribute dictionary is borrowed for the call (null when the event has none).
    virtual void NodeMDAttrChanged(const TRENode& node, KFDictionaryRef attributes,
                                   bool displayAttributes) = 0;
    virtual void NodesGoingAway(const TRENodeVector& nodes) = 0;
    virtual void AliasesTargetChanged(const TRENodeVector& aliases) = 0;
    virtual void ChildrenSpatialDataChanged(const TRENode& node) = 0;
    virtual void NodeOpenSyncStarted(const TRENode& node) = 0;
    virtual void NodeOpenSyncCompleted(const TRENode& node) = 0;
    virtual void NodeSyncCompleted(const TRENode& node) = 0;
    virtual void NodeOpenChildListUpdated(const TRENode& node) = 0;
    virtual void NodeQueryStopped(const TRENode& node) = 0;
    virtual void NodeQueryRedefined(const TRENode& node) = 0;
    virtual void NodeGlimraAttrSyncComplete(const TRENode& node) = 0;
    virtual void DispatchSingleNodeEventDetails(const TNodeEvent& event) = 0;
    virtual void DispatchMultiNodeEventDetails(const TNodeEvent& event) = 0;
};

// The count of outstanding registrations of each option bit of one observed node.
class TObserverStats {
public:
    // The mask takes the options' bits; each counted bit set in them counts one more.
    void AddNotificationOptions(NodeNotificationOptions options);
    // Each counted bit set in the options that has a count counts one less; at zero it leaves the
    // mask. Bits without a count are skipped.
    void RemoveNotificationOptions(NodeNotificationOptions options);

    NodeNotificationOptions Mask() const { return fMask; }
    uint64_t Count(NodeNotificationOptions bit) const;

private:
    std::map<NodeNotificationOptions, uint64_t> fCounts;
    NodeNotificationOptions fMask = 0;
};

// One library change handler on an event queue, for one observer. The handler holds the observer
// weakly: an observer that is gone receives nothing.
class TNodeChangeNotifier {
public:
    // The function pointer is accepted and not used.
    TNodeChangeNotifier(TNodeObserver& observer, void (*tickle)(OpaqueEventQueue*), OpaqueEventQueue* queue);
    ~TNodeChangeNotifier();
    TNodeChangeNotifier(const TNodeChangeNotifier&) = delete;
    TNodeChangeNotifier& operator=(const TNodeChangeNotifier&) = delete;

    // The library's handler (null when the queue is null).
    NodeChangeHandlerRef Handler() const { return fHandler; }

private:
    NodeChangeHandlerRef fHandler = nullptr; // owned: given back with NodeDisposeNotifier
};

// The one recursive mutex of every observed-node map and the registry (made on first use).
std::recursive_mutex& SObserversMutex();

class TNodeObserverRegistry {
public:
    // Appends a weak reference (no duplicate test: an observer registers once per non-empty map).
    void RegisterNodeObserver(std::shared_ptr<TNodeObserver> observer);
    // Removes the first entry of the observer; nothing when there is none.
    void UnregisterNodeObserver(std::shared_ptr<TNodeObserver> observer);
    // A copy of the list, in registration order; walk it without the lock and lock each entry.
    std::vector<std::weak_ptr<TNodeObserver>> Observers() const;
    // Removes every empty or expired entry.
    void UnregisterInvalidObservers();
    // Clears every live observer's observations and empties the list.
    void Finalize();

private:
    std::vector<std::weak_ptr<TNodeObserver>> fObservers;
};

// The process's registry (made on first use, never destroyed).
TNodeObserverRegistry& GObserverRegistry();

class TNodeObserver : public TNodeEventHandler, public TNodeObserverProtocol {
public:
    ~TNodeObserver() override;

    // -- Virtual operations.
    // Routes one event: to the custom node of its parent when there is one, otherwise by the
    // number of its children (DispatchEventDetails).
    virtual void DispatchNodeEvent(const TNodeEvent& event);
    // Answers the library's status; the options are counted only when the library accepted the
    // registration or none was needed. A failed start leaves everything as it was before it.
    virtual OSStatus StartObservingNode(const TRENode& node, NodeNotificationOptions options);
    virtual void StopObservingNode(const TRENode& node, NodeNotificationOptions options);
    // The event operations do nothing, except where said.
    void NodeAdded(const TRENode& parent, const TRENode& child) override;
    void NodeChanged(const TRENode& parent, const TRENode& child, unsigned int property) override;
    void GroupDefinitionChanged(const TRENode& node) override;
    void NodeMoved(const TRENode& node) override;
    void NodeDeleted(const TRENode& parent, const TRENode& child) override;
    void NodeGoingAway(const TRENode& node) override;
    void VolumeMounted(const TRENode& volume) override;
    // Calls NodeGoingAway with the volume.
    void VolumeEjected(const TRENode& volume) override;
    void AliasTargetChanged(const TRENode& alias) override;
    void NodeMDAttrChanged(const TRENode& node, KFDictionaryRef attributes, bool displayAttributes) override;
    // NodeGoingAway for each node in order.
    void NodesGoingAway(const TRENodeVector& nodes) override;
    // AliasTargetChanged for each node in order.
    void AliasesTargetChanged(const TRENodeVector& aliases) override;
    void ChildrenSpatialDataChanged(const TRENode& node) override;
    // By the number of children: none, nothing; one, single; more, several.
    virtual void DispatchEventDetails(const TNodeEvent& event);
    void NodeOpenSyncStarted(const TRENode& node) override;
    void NodeOpenSyncCompleted(const TRENode& node) override;
    void NodeSyncCompleted(const TRENode& node) override;
    void NodeOpenChildListUpdated(const TRENode& node) override;
    void NodeQueryStopped(const TRENode& node) override;
    void NodeQueryRedefined(const TRENode& node) override;
    void NodeGlimraAttrSyncComplete(const TRENode& node) override;
    // The tables of the event kinds.
    void DispatchSingleNodeEventDetails(const TNodeEvent& event) override;
    void DispatchMultiNodeEventDetails(const TNodeEvent& event) override;
    // A notifier for this observer on the process's event queue.
    virtual std::unique_ptr<TNodeChangeNotifier> MakeChangeNotifier();

    // -- Observation.
    // False for the nil node; a custom node answers itself.
    bool IsObservingNode(const TRENode& node) const;
    bool IsObservingSourceNode(const TRENode& node) const;
    // 0 for the nil node; a custom node answers itself.
    NodeNotificationOptions GetObservedNodeOptions(const TRENode& node) const;
    NodeNotificationOptions GetObservedSourceNodeOptions(const TRENode& node) const;
    // Containers and packages (that are not aliases without the query bit) keep the options whole
    // (0x7F); every other node keeps 0x1 and 0x40. Unchanged while normalising is off.
    NodeNotificationOptions NormalizeNotificationOptionsForNode(const TRENode& node,
                                                                NodeNotificationOptions options) const;
    OSStatus StartObservingSourceNode(const TRENode& node, NodeNotificationOptions options);
    void StopObservingSourceNode(const TRENode& node, NodeNotificationOptions options);
    // Each node in order through the virtual start or stop; statuses are dropped. The mutex is
    // held only around each source node's registration, never while a custom node is called.
    void StartObservingNodes(const TRENodeVector& nodes, NodeNotificationOptions options);
    void StopObservingNodes(const TRENodeVector& nodes, NodeNotificationOptions options);
    // Ends the observation of the node: one stop for each registration still outstanding.
    void ClearObservedNode(const TRENode& node);
    void ClearAllObservedNodes();
    bool ClearsObserversOnNodeDeleted() const { return fClearObserversOnNodeDeleted; }
    void SetClearObserversOnNodeDeleted(bool clear) { fClearObserversOnNodeDeleted = clear; }
    virtual TString NodeObserverName() const;

    // -- Class operations.
    static void NotifyNodeGoingAway(const TRENode& node);
    // For each live observer: the given nodes (each once, nil nodes skipped) it observes, or
    // whose file parent it observes with 0x2, in one NodesGoingAway call.
    static void NotifyNodesGoingAway(const TRENodeVector& nodes);
    // Custom nodes are told themselves; for any other node, every live observer of it.
    static void NotifyGroupDefinitionChanged(const TRENodeVector& nodes);
    // Sends the network browsing mode when it changed: 0 while a network-browsing node is
    // observed with 0x2, else 2 while a sidebar's shared section is expanded, else 1.
    static void UpdateNetworkBrowserMode();
    static void SetSidebarSharedSectionIsExpanded(bool expanded);
    // Clears every live observer's observations and empties the registry (the last teardown).
    static void Finalize();

    // Registrations with 0x2 on network-browsing nodes (kind bit 0x800000000000), the expanded
    // shared sections of sidebars, and the last mode sent to the library (-1: none yet).
    static int32_t sAllNetworkExpanded;
    static int32_t sExpandedSharedSections;
    static int32_t sLastNetworkBrowserMode;

protected:
    // An empty map, no notifier, normalising and clearing on. Adds no construction step.
    explicit TNodeObserver(TMakeSharedSteps& steps);

    // Whether options are normalised for the node's kind (on by default).
    void SetNormalizesNotificationOptions(bool normalize) { fNormalizeOptions = normalize; }
    // The observed nodes, in node order (guarded by SObserversMutex()).
    const std::map<TRENode, TObserverStats>& ObservedNodes() const { return fObservedNodes; }
    // The change notifier, while the observer observes a node of the library.
    TNodeChangeNotifier* ChangeNotifier() const { return fChangeNotifier.get(); }
    // This observer in shared ownership (null while it is being destroyed).
    template <class T> std::shared_ptr<T> SharedSelf() {
        return std::static_pointer_cast<T>(weak_from_this().lock());
    }

private:
    bool fNormalizeOptions = true;
    std::map<TRENode, TObserverStats> fObservedNodes;
    std::unique_ptr<TNodeChangeNotifier> fChangeNotifier;
    bool fClearObserversOnNodeDeleted = true;
};
