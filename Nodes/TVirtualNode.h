// TVirtualNode: a custom node attached to a node the library made itself (the network's
// containers, servers, share points and published folders), which keeps its own list of children
// (one custom node per library child, made by the subclass) and may stand for another node that
// it is bound to later: a client with kind flag 0x10 (an alias) is bound to its target once that
// is known, and from then on its children, volume answers and observation come from the target.
//
// Observation of the bound node follows the observers of this node, one registration for one
// registration (per option bit), and moves with each rebinding.
//
// Threads and locks: events arrive on the main thread; resolution, iteration, FindChild,
// ResolveChildNode and the volume answers may also run on workers. The base's observer-map mutex
// is taken before this node's own recursive mutex (children, bound node, populated flag), never
// after it, and the observer registry's mutex after both. The library iterator is made outside
// this node's mutex, and released children are let go outside it.
//
// TVirtualNodeHitsContainer: the children of a virtual node whose names match a search text, for
// a search scoped to that node; it forwards their changes to the search's query node.
// TFilteredCustomNodeIterator: the iterator it hands out.
#pragma once

#include "Nodes/TCustomNode.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class TVirtualNode : public TCustomNode {
public:
    // The library node this object attaches to.
    TRENode VirtualNode() const { return ClientNode(); }
    // The bound node when the client is an alias (nil while unbound), else the client node.
    TRENode ResolvedVirtualNode() const;
    // Binds the node (nil unbinds), moving every outside observer's registrations from the node
    // bound before to it.
    void SetResolvedVirtualNode(const TRENode& node);
    // The library's resolution of the client node, now; its status.
    OSStatus ResolveSynchronously(TRENode& out) const;
    // Rebuilds the children from the library's listing of ResolvedVirtualNode(), in its order.
    void PopulateChildren() const;
    void ClearChildren() const;
    // An added child not in the list rebuilds the whole list.
    void AddChild(const TRENode& child) const;
    void RemoveChild(const TRENode& child) const;
    bool ChildExists(const TRENode& child) const;
    // Whether the last population saw the library's list complete.
    bool IsPopulated() const { return fPopulated.load(); }

    // -- Events of the bound node (through the adaptor).
    void NodeAdded(const TRENode& parent, const TRENode& child) override;
    void NodeDeleted(const TRENode& parent, const TRENode& child) override;
    void AliasTargetChanged(const TRENode& node) override;
    void NodeOpenSyncStarted(const TRENode& node) override;
    void NodeOpenSyncCompleted(const TRENode& node) override;
    void NodeOpenChildListUpdated(const TRENode& node) override;

    // -- Answers.
    TRENode GetSource() const override { return ClientNode(); }
    // The first child whose name equals the name exactly; nil when none.
    TRENode FindChild(const TString& name) const override;
    VolumeAttributes VolumeIs(VolumeAttributes mask) const override;
    // True unless the node is visible and fully formed.
    bool IsDimmed() const override;
    bool IsRemote() const override;
    bool RequiresForcedSynching() const override;
    TRENode GetParent() const override;
    TRENode FollowAliasChain(bool allowUserInteraction, TAliasResolutionCallback&& callback) const override;
    TRENode GetVolume() const override;
    TQORef<QOURL> URL() const override;
    TString Name() const override;
    TString GetTypeIdentifier() const override;
    TString GetKindString() const override;
    // Unknown (-1): a server or share has no size of its own to show.
    int64_t GetPhysicalSizeAsync() const override;
    int64_t GetLogicalSizeAsync() const override;
    TIconRef Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const override;
    TQORef<QOImage> SidebarImage(uint32_t size, bool flag) const override;
    bool IconIsFetched() const override;
    OSStatus GetResolvedNode(TRENode& out, bool resolve,
                             TAliasResolutionCallback&& callback = {}) const override;
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver* observer, FetchProperties fetch,
                                                     IterateOver scope,
                                                     std::atomic<bool>* cancel) const override;
    OSStatus StartObserving(TNodeObserver& observer, NodeNotificationOptions options) override;
    void StopObserving(TNodeObserver& observer, NodeNotificationOptions options) override;
    TRENode ResolveChildNode(const TRENode& child) const override;

    // -- Added operations.
    // Registers the adaptor with this node for the options and lets it observe the bound node, so
    // that the bound node's events reach the operations above; nothing while unbound.
    virtual void StartObservingResolvedNode(NodeNotificationOptions options);
    // The reverse; the children are dropped when no observer wants bits 0x2 or 0x4 any more.
    virtual void StopObservingResolvedNode(NodeNotificationOptions options);
    // The (client node, custom node) of a new child custom node for the library child; a null
    // pair leaves the child out.
    virtual std::pair<TRENode, TCustomNode*> CreateChild(const TRENode& child) const = 0;
    // The volume attributes while no other node stands behind this one.
    virtual VolumeAttributes VirtualVolumeIs(VolumeAttributes mask) const = 0;

protected:
    explicit TVirtualNode(const TRENode& node);
    // A copy of the children, taken under this node's mutex.
    TRENodeVector CopyChildren() const;

private:
    // The custom node standing for a library child: the one attached to it, else (for an alias
    // to a share point) the first proxy registered for it; null when none.
    TCustomNode* ChildCustomNode(const TRENode& child) const;
    // Whether the client node has kind flag 0x10.
    bool ClientIsAlias() const;

    mutable std::recursive_mutex fVirtualMutex;
    mutable TRENodeVector fChildren;
    TRENode fResolvedNode;
    mutable std::atomic<bool> fPopulated{false};
};

// The iterator over another iterator's nodes that the filter accepts (the estimate and the
// populated flag are the inner iterator's, unfiltered).
class TFilteredCustomNodeIterator : public ICustomNodeIterator {
public:
    using Filter = std::function<bool(const TRENode&)>;

    TFilteredCustomNodeIterator(std::unique_ptr<ICustomNodeIterator> inner, const Filter& filter);
    TRENode First() const override;
    TRENode Next() const override;
    // True and 0 without an inner iterator.
    bool IsFullyPopulated() const override;
    size_t EstimatedSize() const override;

private:
    TRENode Accepted(TRENode node) const;

    std::unique_ptr<ICustomNodeIterator> fInner;
    Filter fFilter;
};

class TVirtualNodeHitsContainer : public TCustomNode {
public:
    // -- Events of the virtual node (through the adaptor): matching children are forwarded to the
    // query node as kinds 3 and 4, the open-sync and list events as 9, 8 and 20 of this node.
    void NodeAdded(const TRENode& parent, const TRENode& child) override;
    void NodeDeleted(const TRENode& parent, const TRENode& child) override;
    void NodeOpenSyncStarted(const TRENode& node) override;
    void NodeOpenSyncCompleted(const TRENode& node) override;
    void NodeOpenChildListUpdated(const TRENode& node) override;

    // -- Answers: the virtual node's, except the source and the filtered children.
    TRENode GetSource() const override { return ClientNode(); }
    TRENode FindChild(const TString& name) const override;
    TRENode GetParent() const override;
    TRENode GetVolume() const override;
    TString Name() const override;
    TIconRef Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const override;
    bool IconIsFetched() const override;
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver* observer, FetchProperties fetch,
                                                     IterateOver scope,
                                                     std::atomic<bool>* cancel) const override;
    // The base's answer, else the query node's.
    bool IsObservedBy(const TNodeObserver& observer) const override;

    // Whether the filter accepts the node: its name matches the search text as the search field
    // matches.
    bool Accepts(const TRENode& node) const { return fFilter(node); }

protected:
    // Over the virtual node (plain pointer; its client node is held while this node lives), for the
    // query node whose client node is given, with the query's search text. The adaptor observes the
    // virtual node with options 3 from here to the destructor.
    TVirtualNodeHitsContainer(TVirtualNode* virtualNode, const TRENode& queryNode, const TString& searchText);
    ~TVirtualNodeHitsContainer() override;

private:
    // A program-made event of the kind for the child, with the query node as its parent, handed to
    // the query node's custom node.
    void Forward(const TRENode& child, NodeEventKind kind) const;

    TVirtualNode* fVirtualNode;
    const TRENode fVirtualClient;
    const TRENode fQueryNode;
    TFilteredCustomNodeIterator::Filter fFilter;
};
