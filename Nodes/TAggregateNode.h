// TAggregateNode: the custom node of a virtual folder that shows several real folders (its
// sources) as one: the Applications and Utilities folders of several domains. Its children are the
// children of every source in one list sorted by display name, built on the process's serial queue
// "AggQueue" (never on the main thread) and kept current from the sources' change events. One
// source, the primary folder, stands for the aggregate wherever a single real folder is needed:
// properties, icon, dates, volume, permissions, file operations and drops. Subclasses supply the
// parent, the name and the rules that hide or add children (TApplicationsNode.h).
//
// - States: made (no children, sources not observed); observing (the first observer registered
//   and the sources are watched for their children); populated (the list was built from complete
//   listings and open-sync-completed was announced, once; the flag never goes back); torn down
//   (AboutToTearDown ended the watching of the sources).
// - Before population only child additions, deletions and changes (kinds 3, 4, 6) are kept: each
//   waits on "AggQueue" behind the population queued before it and comes back to the main thread
//   once the list exists; any other child event is dropped (the population reads the sources
//   afresh).
// - Threads and locks: events, registration and drops on the main thread; the other queries on
//   any thread. The children lock (recursive) guards the children and the pending sources; a
//   population holds it for its whole run, sorting included, so a main-thread NewIterator waits
//   for one population at most. Events are forwarded after it is released, except the completion
//   event, which is posted to the main thread. The observer map's lock is held only around the
//   base's registration, never while the sources are registered.
#pragma once

#include "Nodes/ICustomNodeIterator.h"
#include "Nodes/ISortedNodeList.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TRENodeIterator.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

class QODispatchQueue;

// Walks the children of several containers in turn, starting each container's listing only when
// the walk (or IsFullyPopulated) reaches it.
class TAggregatedNodesIterator : public ICustomNodeIterator {
public:
    TAggregatedNodesIterator(const TRENodeVector& containers, FetchProperties fetch, IterateOver scope,
                             const TNodeObserver* observer);
    ~TAggregatedNodesIterator() override;

    TRENode First() const override;
    TRENode Next() const override;
    // Whether every container is listed completely (starting the ones not started yet, up to the
    // first that is not).
    bool IsFullyPopulated() const override;
    // The estimates of the containers started so far, added up.
    size_t EstimatedSize() const override;

private:
    // Starts the next container's listing; false when all are started.
    bool StartNext() const;
    // From the current index on: the first node of the started listings after it, starting more
    // containers when they run out; nil at the end.
    TRENode FirstFromCurrent() const;

    mutable int64_t fCurrentIndex = -1;
    mutable std::vector<std::unique_ptr<TRENodeIterator>> fStartedIterators;
    TRENodeVector fContainers;
    IterateOver fScope;
    FetchProperties fFetchOption;
    const TNodeObserver* fObserver;
};

class TAggregateNode : public TCustomNode {
public:
    using TOwnAdaptor = TEnableObserverAdaptor<TNodeObserver, TAggregateNode>;

    ~TAggregateNode() override;

    // The process-wide serial queue every aggregate builds its list on, made on first use.
    static QODispatchQueue* BackgroundSerialQueue();

    // -- Events from the sources, called by the base dispatch once populated.
    void NodeAdded(const TRENode& parent, const TRENode& child) override;
    // A change of name or display name re-sorts the child; any other change leaves the order.
    void NodeChanged(const TRENode& parent, const TRENode& child, unsigned int property) override;
    void NodeDeleted(const TRENode& parent, const TRENode& child) override;
    // A source's listing completed: builds the list (on "AggQueue") unless already populated.
    void NodeOpenSyncCompleted(const TRENode& node) override;

    // -- The node. GetSource is the aggregate's own client node; the primary folder answers the
    // rest.
    TRENode GetSource() const override { return ClientNode(); }
    TRENode FileOpNode() const override { return fPrimaryFolder; }
    uint32_t GetPermissions(uint32_t requested) const override;
    // The first source's child of that name, in source order.
    TRENode FindChild(const TString& name) const override;
    NodeKindFlags NodeIs(NodeKindFlags mask) const override;
    VolumeAttributes VolumeIs(VolumeAttributes mask) const override;
    TRENode GetVolume() const override;
    OSStatus GetAsFSRef(FSRef& out) const override;
    TQORef<QOURL> URL() const override;
    TString GetTypeIdentifier() const override;
    TString GetKindString() const override;
    // -1 before population and while any source's size is unknown; the sum after it (0 without
    // sources).
    int64_t GetPhysicalSizeAsync() const override;
    int64_t GetLogicalSizeAsync() const override;
    // The children listed by a fresh iterator (a blocking population first when not populated);
    // visible ones only unless all files are shown. The scope given is not used.
    int64_t ChildrenCount(IterateOver scope) const override;
    int64_t GetDeepVisibleItemCount() const override;
    TQORef<QODate> GetLastUsedDate() const override;
    TQORef<QODate> GetCreationDate() const override;
    TQORef<QODate> GetModificationDate() const override;
    TIconRef Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const override;
    TQORef<QOImage> IconImage(uint32_t size, double scale, bool flag) const override;
    bool IconIsFetched() const override;
    // Drops go to the primary folder, except a drop of the aggregate's own children onto it
    // without the option key, which is refused (action 8; receiving it answers 6).
    bool AcceptsDrag(const TDropOperation& drop) const override;
    int16_t DropAction(const TDropOperation& drop, int16_t modifiers) const override;
    OSStatus ReceiveDrag(TDropOperation& drop, std::shared_ptr<ISpawnOrigin> origin, bool onItem) override;

    rstd::optional_err<TString> PropertyAsString(OSType code) const override;
    OSStatus SetPropertyAsString(OSType code, const TString& value) override;
    rstd::optional_err<bool> PropertyAsBool(OSType code) const override;
    OSStatus SetPropertyAsBool(OSType code, bool value) override;
    OSStatus GetPropertyAsInt16(OSType code, int16_t& out) const override;
    OSStatus SetPropertyAsInt16(OSType code, int16_t value) override;
    OSStatus GetPropertyAsInt32(OSType code, int32_t& out) const override;
    OSStatus SetPropertyAsInt32(OSType code, int32_t value) override;
    OSStatus GetPropertyAsOSType(OSType code, uint32_t& out) const override;
    OSStatus SetPropertyAsOSType(OSType code, uint32_t value) override;
    OSStatus GetPropertyAsData(OSType code, Blob& blob) const override;
    OSStatus SetPropertyAsData(OSType code, const Blob& blob) override;
    OSStatus GetPropertyAsArray(OSType code, TRef<KFArrayRef>& out, bool withoutRequest) const override;
    OSStatus SetPropertyAsArray(OSType code, KFArrayRef array) override;
    OSStatus GetPropertyAsDictionary(OSType code, TRef<KFMutableDictionaryRef>& out) const override;
    OSStatus SetPropertyAsDictionary(OSType code, KFDictionaryRef dictionary) override;
    // Not supported (-8051).
    OSStatus GetRovanWindowInfo(Blob& blob) const override;
    OSStatus GetSpatialData(IconSpatialData& out) const override;
    OSStatus SetSpatialData(const IconSpatialData& data, bool& changed) override;

    // Synchronises every source in order.
    void Sync() override;
    void BlockingSync(bool flag) override;
    // The current children in display order, fully populated. Off the main thread, with a cancel
    // flag and no observer, it first waits for the population (checking every 50 ms; no iterator
    // once the flag is set).
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver* observer, FetchProperties fetch,
                                                     IterateOver scope,
                                                     std::atomic<bool>* cancel) const override;

    // The first observer starts the watching of the sources and, with bit 0x2 before population,
    // gets open-sync-started and queues the population.
    OSStatus StartObserving(TNodeObserver& observer, NodeNotificationOptions options) override;
    void StopObserving(TNodeObserver& observer, NodeNotificationOptions options) override;
    void DispatchNodeEvent(const TNodeEvent& event) override;

    // -- The aggregate's own operations.
    // Makes the own adaptor announce a change of a source itself as a change (kind 6) of the
    // aggregate to its parent, and watch the sources (option 1). The subclass calls it once the
    // node exists.
    virtual void StartContainerForwarding();
    // The extra children appended to the list (none).
    virtual TRENodeVector PreloadNodes() const;
    // The node shown for a child of a source: the child itself (nil hides it).
    virtual TRENode SubstituteNode(const TRENode& parent, const TRENode& child, bool fromBuild) const;
    virtual void AddToChildren(const TRENode& parent, const TRENode& node, bool announce);
    virtual void RemoveFromChildren(const TRENode& parent, const TRENode& node, bool announce);
    // The substituted nodes of the iterator, then PreloadNodes.
    virtual TRENodeVector BuildChildList(const ICustomNodeIterator& iterator) const;
    // Ends the watching of the sources (before the node is released).
    virtual void AboutToTearDown();

    // Whether some node is a child of the aggregate (or, for an aggregate, inside it).
    bool IsParentOfAny(const TRENodeVector& nodes) const;
    bool IsOrIsAncestorOf(const TRENode& node) const;
    bool IsAncestorOf(const TRENode& node) const;

    bool IsPopulated() const { return fPopulated.load(); }
    const TRENodeVector& Sources() const { return fSources; }
    bool IsSource(const TRENode& node) const { return fSourceSet.count(node) != 0; }
    const TRENode& PrimaryFolder() const { return fPrimaryFolder; }

protected:
    TAggregateNode(const TRENodeVector& sources, const TRENode& primaryFolder);

    // Builds the list under the children lock. A blocking population (the subclasses' BlockingSync)
    // fills the children but neither marks the node populated nor announces completion.
    void Populate(bool blocking);
    // Queues Populate(false) on "AggQueue"; the queued call holds the client node.
    void QueuePopulate();

private:
    // The sum of a size of every source (-1 when one is unknown).
    int64_t SumOfSourceSizes(int64_t (TRENode::*size)() const) const;

    const TRENodeVector fSources;
    const std::unordered_set<TRENode> fSourceSet;
    const TRENode fPrimaryFolder;
    mutable std::recursive_mutex fChildrenLock;
    std::shared_ptr<TOwnAdaptor> fOwnAdaptor;
    std::unordered_set<TRENode> fPendingSources; // guarded by fChildrenLock
    std::unique_ptr<ISortedNodeList> fChildren;  // guarded by fChildrenLock
    std::atomic<bool> fObservingSources{false};
    std::atomic<bool> fPopulated{false};
};
