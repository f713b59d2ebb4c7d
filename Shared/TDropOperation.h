// TDropOperation: the state of one drop in progress, as the node layer and the views ask it.
// Declared here so that the node layer may ask a drop about its nodes; Operations/TDropOperation.h
// completes it (the delegate protocol, the characteristics record) and Operations/ defines it.
//
// A state belongs to one drag of the drag framework (its reference: the dragging info's sequence
// number). What it learns of the drag (the dragged nodes, the kinds of data the drag carries, the
// targets that accepted or refused it) lives in process-wide caches keyed by that reference, so
// that the several states made for one drag (the views' current drop, the sidebar, the tags
// column, the end of a drag) read the pasteboard once. Every operation that reads the caches
// first checks that they belong to its drag, and empties them when they do not. The caches are
// filled lazily and kept until the next drag, or until Finalize.
//
// Main thread only: the caches carry no lock.
#pragma once

#include "Platform/Object/QOGeometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class ISpawnOrigin;
class QODraggingInfo;
class QOString;
class QOWindow;
class TAppManagedFilesInfo;
struct TClippingDragInfo;
class TDropOperationDelegateProtocol;
class TRENode;
class TRENodeOrderedSet;
class TRENodeVector;
class TString;
struct TTypedDataIterator;
class TUndoableAction;

class TDropOperation {
public:
    // The drag framework's reference of a drag: the dragging info's sequence number.
    using DragRef = QOInteger;
    // An item of the drag's pasteboard: its one-based position.
    using ItemID = std::uintptr_t;
    // The dragged nodes seen from one target (Operations/TDropOperation.h).
    struct TDragContentCharacteristics;

    // The status of a drop that was not carried out.
    static constexpr int32_t kDropNotHandled = 6;

    // The state of the drag `dragRef`; `info` may be null (a state made at the end of a drag).
    // The first state made for a new drag empties the caches of the previous one.
    TDropOperation(DragRef dragRef, QODraggingInfo* info);
    // A state without a drag of its own (drag reference 0, no dragging info).
    TDropOperation();
    // Releases the state's members; the caches stay.
    virtual ~TDropOperation();
    TDropOperation(const TDropOperation&) = delete;
    TDropOperation& operator=(const TDropOperation&) = delete;

    DragRef GetDragRef() const { return fDragRef; }

    // -- The caches.
    // Empties the caches when they belong to another drag (and this state's characteristics).
    void ValidateCache() const;
    // Empties the caches of the drag; the current drop target and the cache's drag stay.
    static void ClearCache();
    // The library's teardown: as ClearCache.
    static void Finalize();

    // -- The dragged nodes.
    // The dragged nodes in drag order, each once.
    virtual TRENodeVector AllNodes() const;
    // Whether a dragged node is the node or a replica of it, or the node is a replica of one.
    bool ContainsNode(const TRENode& node) const;
    // The node of the item at the one-based position (its promised file included); nil when it
    // names none. Does not fill the caches.
    TRENode GetNodeAtOneBasedIndex(unsigned index) const;
    // The node an item of the drag's pasteboard names: its file URL, its tag URL, or (when
    // `promised` is set) the file it promises; nil when none.
    TRENode GetNodeFromDragItem(ItemID item, bool promised) const;
    // Fills the node caches from the pasteboard when they are empty.
    void ComputeCachedNodes() const;
    // For a drag started by this process, takes the dragged nodes from the drag source. Whether
    // the node cache is filled.
    bool GetPrivateCachedNodes() const;

    // -- The kinds of data the drag carries. The first readable item of the drag decides them all.
    void CacheDragAttributes() const;
    bool ContainsAnySidebarItems() const;
    bool ContainsAnyClippingFlavors() const;
    bool ContainsAnyPromiseStrataFlavors() const;
    bool ContainsAnyNodeFlavors() const;
    // Whether the pasteboard has the flavour (a four-character type, or a content type) for the
    // item, or for the item at the one-based position.
    bool ContainsFlavor(ItemID item, uint32_t flavor) const;
    bool ContainsFlavor(ItemID item, const QOString* flavor) const;
    bool ContainsFlavorAtIndex(uint16_t index, uint32_t flavor) const;
    bool ContainsFlavorAtIndex(uint16_t index, const QOString* flavor) const;
    // The legacy flavour flags of a drag of this process (bit 0 'fdtt', bit 1 'fdtd', bit 2
    // 'fntb'); 0 for a drag from another process.
    uint32_t GetDragRefFlags() const;

    // -- The drag around the drop.
    // The drag's modifier keys as classic bits (command 0x100, shift 0x200, caps lock 0x400,
    // option 0x800, control 0x1000): current, at mouse-down and at mouse-up. A null pointer skips a
    // value; a failed query counts as no key.
    void GetModifiers(short* current, short* mouseDown, short* mouseUp) const;
    // The node under the drag, as the views' front end sets it.
    TRENode GetCurrentDropTargetItem() const;
    void SetCurrentDropTargetItem(const TRENode& node);
    static bool IsCurrentDropTargetItem(const TRENode& node);
    // The platform's dragging information of the drop (null: none).
    virtual QODraggingInfo* DraggingInfo() const;
    // The visible window of the drag's source view (or view controller); null when none.
    QOWindow* DraggingSourceWindow() const;
    // The container a tracked drag started from: no drag is tracked that way, so nil.
    TRENode InitialTargetContainer() const;
    // What the dragged nodes hold of application-managed items, analysed once per state.
    TAppManagedFilesInfo DragAppManagedFilesInfo() const;
    // The object that positions and selects what a drop makes (null: none); held weakly.
    TDropOperationDelegateProtocol* Delegate() const;
    void SetDelegate(TDropOperationDelegateProtocol* delegate);

    // -- The decision (what a drop on a target would do).
    // Whether the target takes the drag at all. Answers are cached per drag.
    virtual bool NodeAcceptsDrop(const TRENode& target) const;
    // The drop-action code for the target: 0 refuse, 1 move, 2 copy, 3 copy or move per item, 4
    // make aliases, 5 move (forced), 6 copy (forced), 7 make clipping or URL files, 8 no transfer
    // (the items stay where they are). `allowed` is a mask of drag operations (0xFFFFFFFF: all).
    int16_t AcceptableDropActionsForNode(const TRENode& target, short modifiers, unsigned int allowed) const;
    // The characteristics of the nodes for the target: the last target's are kept.
    TDragContentCharacteristics DragCharacteristics(const TRENodeVector& nodes, const TRENode& target) const;
    static void GetDragCharacteristics(const TRENodeVector& nodes, const TRENode& target,
                                       TDragContentCharacteristics& characteristics);
    // The drag operations (a mask of the toolkit's drag-operation bits) a drop on the target
    // carries out within `allowed`: generic (4) for a drag of sidebar items, else the operation of
    // the drop-action code, after the target's volume and permissions are asked.
    virtual uint64_t DropActionsForNode(const TRENode& target, uint64_t allowed) const;
    // The same, and the cursor shows it.
    uint64_t IndicateDropActionsForNode(const TRENode& target, uint64_t allowed) const;
    // Sets the cursor for the operations: link, copy, not allowed (none) or the arrow.
    static void IndicateAllowedActions(uint64_t operations);
    // Explains a refused drop (statuses 1, 2, 3 and 5); other statuses show nothing.
    void ReportStatus(const TRENode& target, int32_t status) const;
    // The texts of a refusal status; false when the status has none.
    bool StringsForStatus(const TRENode& target, int32_t status, TString& mainText, TString& subText) const;

    // -- Receiving.
    // Carries the drop out on the target; the status (first) is what callers return.
    virtual std::pair<int32_t, std::shared_ptr<TUndoableAction>>
    ReceiveDropOnNode(const TRENode& target, std::shared_ptr<ISpawnOrigin> origin, bool onItem);
    // The drop-action code carried out on the target with the drag's items (status 0, 3, 6 or a
    // clipping's; 4, an item onto itself, answers 6). A move answers its action.
    std::pair<int32_t, std::shared_ptr<TUndoableAction>> HandleDropOnNode(bool onItem, int16_t code,
                                                                          const TRENode& target);
    // The address the item carries (UDragging::AddURLFlavorForItem on the drag's pasteboard): fills
    // the scheme code and the URL text; a text item whose text is a URL gains a 'url ' flavour of
    // it unless `noAdd`. False when the item carries none.
    bool AddURLFlavor(ItemID item, uint32_t& scheme, TString& url, bool noAdd);
    // The name of a location file made from the item (UDragging::GetURLFileNameForItem on the
    // drag's pasteboard); possibly empty.
    TString GetURLFileName(ItemID item);
    // The name of a clipping file made from the item (UDragging::GetClippingFileNameForItem for
    // its main kind on the drag's pasteboard) and its typed data: `info` the drag's pasteboard, the
    // item, index 0 and the item's number of flavours; `iterator` over `info`, of the main kind.
    void GetClippingFileNameAndData(ItemID item, TString& name, TClippingDragInfo& info,
                                    TTypedDataIterator& iterator);
    // A clipping or location file made in the target from the item's data (pasteboard item id):
    // 0 (with `node` the file, nil when the item has no clipping data) or 6.
    int32_t HandleClippingDropOnNode(ItemID item, const TRENode& target, TRENode& node);
    // A drop of this process's drag on the launcher bar's Trash: volumes ejected, the rest moved
    // to the Trash; 6 (nothing done) when those may not be trashed, else 0.
    int32_t DropOnTrash();
    // False for a cloud library item; otherwise whether the first 10 nodes may be deleted at once
    // or moved to the Trash.
    static bool NodesCanBeTrashed(const TRENodeVector& nodes);
    // The names of the promised files the dragging source writes into the paste location of the
    // drag's pasteboard (empty when there is none, or no dragging information).
    void GetRawNamesOfPromisedNodes(std::vector<TString>& names);

    // Tests: the node taken as the current drop target, and the modifier keys every drop reports
    // instead of the drag framework's (the nil node and 0 give the drag framework's back).
    static void SetDropStateForTesting(const TRENode& target, short modifiers);

    // -- The process-wide state. Built empty when the library is loaded and never destroyed (a
    // drop may still be ending while the process exits); hash containers keep a load factor of 1.
    // Tri-states: 0 no, 1 yes, 2 not yet known.
    static TRENode& sCurrentNode;
    static std::optional<DragRef> sDragRef;
    static uint32_t sDragRefFlags;
    static bool sCachedDragRefFlags;
    static int32_t sHasSideBarItems;
    static int32_t sHasClippingFlavors;
    static int32_t sHasPromiseFlavors;
    static int32_t sHasNodeFlavors;
    static TRENodeOrderedSet& sCachedNodes;
    static TRENodeVector& sCachedNodesByDragIndex;
    static std::unordered_set<TRENode>& sAcceptedNodes;
    static std::unordered_set<TRENode>& sRefusingNodes;
    static TRENodeVector& sOriginGroupNodes;
    static std::unordered_map<TRENode, std::unordered_map<TRENode, bool>>& sVTCanMoveNodeToNodeCache;

private:
    // The state's own members (Operations/TDropOperation.h).
    struct TMembers;

    // The cached dragged nodes, without copying them.
    const TRENodeVector& CachedNodes() const;

    DragRef fDragRef;
    std::unique_ptr<TMembers> fMembers;
};
