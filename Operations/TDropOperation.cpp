/*
 * Works out what a drop on a node may do, and reads from the drag's pasteboard what is being
 * dragged. Findings about the dragged items live in process-wide caches shared by the states of
 * one drag; ValidateCache empties them when a state with another drag reference asks.
 * DropActionsForNode takes the modifiers, has AcceptableDropActionsForNode choose an action code
 * from the keys, the target and the drag's characteristics, corrects it for targets that cannot be
 * changed, and turns it into platform operations. NodeAcceptsDrop answers separately whether the
 * node takes the drop at all.
 */
#include "Operations/TDropOperation.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/NimbraLibraryMoves.h"
#include "Cloud/StorlinkDomainPredicates.h"
#include "Nodes/TAggregateNode.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TPackageNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Operations/TDragSource.h"
#include "Operations/RV_TRENodePasteboardItem.h"
#include "Operations/TPasteboard.h"
#include "Operations/UAlerts.h"
#include "Operations/UDragging.h"
#include "Platform/FileProvider/SLProviderDomain.h"
#include "Platform/NodeServices/NodeFromBytes.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Platform/Toolkit/Tessen.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TString.h"
#include "Tags/TSidebarTags.h"

#include <algorithm>
#include <vector>

QO_DEFINE_PROTOCOL(TDropOperationDelegateProtocol, {"offsetSpatialData:", "useSpecialInFlightAnimation"})

namespace {

// Kind flags the decision reads.
constexpr NodeKindFlags kDropKindVolume = 0x4;
constexpr NodeKindFlags kDropKindAlias = 0x10;
constexpr NodeKindFlags kDropKindApplication = 0x40;
constexpr NodeKindFlags kDropKindComputer = 0x4000;
constexpr NodeKindFlags kDropKindContainer = 0x200000;
constexpr NodeKindFlags kDropKindSharedServer = 0x1000000;
constexpr NodeKindFlags kDropKindSharedNetwork = 0x40000000;
constexpr NodeKindFlags kDropKindSharePoint = 0x80000000;
constexpr NodeKindFlags kDropKindPBF = 0x400000000;
constexpr NodeKindFlags kDropKindSharedNeighborhood = 0x800000000;
constexpr NodeKindFlags kDropKindMountedSharePoint = 0x1000000000;
constexpr NodeKindFlags kDropKindTag = 0x200000000000;
constexpr NodeKindFlags kDropKindWirelessSharing = 0x40000000000;
constexpr NodeKindFlags kDropKindCloudContainer = 0x1000000000000;
constexpr NodeKindFlags kDropKindRecentsProxy = 0x4000000000000;
constexpr NodeKindFlags kDropKindNetwork =
    kDropKindSharedServer | kDropKindSharedNetwork | kDropKindSharePoint | kDropKindSharedNeighborhood;
// The kinds of dragged node that steps of the decision answer for by themselves.
constexpr NodeKindFlags kDropKindsSpecial = kDropKindComputer | kDropKindWirelessSharing | kDropKindTag |
                                            kDropKindCloudContainer | kDropKindRecentsProxy;

// Platform drag operations.
constexpr uint32_t kDropOpCopy = 1;
constexpr uint32_t kDropOpLink = 2;
constexpr uint32_t kDropOpGeneric = 4;
constexpr uint32_t kDropOpMove = 16;

// Classic modifier bits.
constexpr short kDropCmdKey = 0x100;
constexpr short kDropOptionKey = 0x800;

// At most this many items are looked at by the flavour scan, the acceptance test and the
// characteristics.
constexpr unsigned kDropItemScanLimit = 100;

// A dragged node that the decision's node steps answer for (a computer, wireless-sharing, tag,
// cloud-container or recents node, one that an aggregate stands for, or one in the cloud drive).
// Most dragged nodes are plain files: the steps need only these, in drag order.
struct TDropSpecialNode {
    TRENode node;
    NodeKindFlags kinds = 0;
    bool aggregate = false;
    bool inCloudDrive = false;
};

// What the state keeps of the dragged nodes beside the class's caches, for the decision on every
// mouse move: the originals of the dragged nodes' replicas (ContainsNode) and the special nodes.
// Emptied with the class's caches; never destroyed.
struct TDropDerivedCaches {
    // The flags are kept apart from the containers because an empty result is a valid one: a drag
    // of plain files leaves `specials` empty, and without its flag the search would be repeated on
    // each mouse move.
    bool originalsMade = false;
    std::unordered_set<TRENode> originals;
    bool specialsMade = false;
    std::vector<TDropSpecialNode> specials;
    // Tests: the modifiers every drop reports instead of the drag framework's.
    std::optional<short> modifiersForTesting;
};
TDropDerivedCaches& DropDerivedCaches() {
    static TDropDerivedCaches* const sCaches = [] {
        auto* caches = new TDropDerivedCaches;
        caches->originals.max_load_factor(1.0f);
        return caches;
    }();
    return *sCaches;
}

template <class Container> Container& MakeDropCache() {
    auto* container = new Container;
    container->max_load_factor(1.0f);
    return *container;
}

// The pasteboard of the drag: the drag framework's, else the one the dragging info names.
TPasteboard DropPasteboardOf(TDropOperation::DragRef dragRef, QODraggingInfo* info) {
    QOPasteboardRef ref = nullptr;
    if (TessenGetPasteboardRef(dragRef, &ref) == 0 && ref) return TPasteboard(dragRef);
    return TPasteboard(info ? info->draggingPasteboard() : nullptr);
}

bool DropItemHasFlavor(TPasteboard& pasteboard, QOPasteboardItemID item, const QOString* type) {
    if (!type) return false;
    QOPasteboardFlavorFlags flags = 0;
    return pasteboard.GetFlavorFlags(item, type, flags) == 0;
}

bool DropItemHasFlavor(TPasteboard& pasteboard, QOPasteboardItemID item, uint32_t flavor) {
    return DropItemHasFlavor(pasteboard, item, UDragging::FlavorFromOSType(flavor));
}

// The node of the item's file URL, read from its text without making the URL (a drag over a
// view makes one per dragged item on its first move); nil, and false, when it has none.
bool DropNodeFromFileURLText(TPasteboard& pasteboard, QOPasteboardItemID item, TRENode& node) {
    QOData* data = nullptr;
    if (QOPasteboardCopyItemFlavorData(pasteboard.GetPasteboardRef(), item, UDragging::FlavorFromOSType('furl'),
                                       &data) != kQOPasteboardNoErr ||
        !data)
        return false;
    // The view points into the data's bytes, so the data is released only after the node has been
    // made from the text.
    const std::string_view text(reinterpret_cast<const char*>(data->bytes()), data->length());
    node = TRENode(NodeCopyFromFileURLText(text), false);
    data->release();
    return bool(node);
}

// The node the item names: its file URL, else its tag URL, else (when allowed) its promise.
TRENode DropNodeFromItem(TPasteboard& pasteboard, QOPasteboardItemID item, bool promised) {
    TRENode node;
    if (!UseStorlinkFramework() && DropNodeFromFileURLText(pasteboard, item, node)) return node;
    // The tag URL is tried only when the item has no file URL at all. A file URL that yields no
    // node goes straight on to the promise, if promises are allowed.
    if (TQORef<QOURL> url = pasteboard.CopyFlavorAsURL(item, 'furl')) {
        node = TRENode(url.get());
    } else if (TQORef<QOURL> tagURL = pasteboard.CopyFlavorAsURL(item, QOPasteboardTypeURL)) {
        if (const TString name = TagNameFromURL(tagURL.get()); name.Length())
            node = SidebarNodeForTagName(name);
    }
    if (!node && promised) node = pasteboard.PromisedNode(item);
    return node;
}

// The raw parent's source: one step up the chains the characteristics walk.
TRENode DropRawParentSource(const TRENode& node) {
    return TRENode(GetNodeParent(node.GetNodeRef()), true).GetSource();
}

// The node and its ancestors (sources of the raw parents), stopping before nil or the computer.
std::vector<TRENode> DropAncestorChain(const TRENode& node) {
    std::vector<TRENode> chain;
    for (TRENode n = node; n && !n.IsComputerNode(); n = DropRawParentSource(n))
        chain.push_back(n);
    return chain;
}

bool DropTargetInCloudDrive(const TRENode& target) {
    return NodeIsAnOriginalNimbraRoot(target) || static_cast<bool>(OriginalCloudContainerForNode(target));
}

// The platform drag operations of a drop-action code within the allowed operations.
uint64_t DropOperationOfCode(int code, uint64_t allowed) {
    // Codes 1 and 5 move, 2 and 6 copy, 4 makes an alias; 5 and 6 come from the forced branches
    // and are tested less strictly against the target in DropActionsForNode. Code 0 allows
    // nothing, and 8 is a drop that moves nothing. Only codes 3 and 7 look at `allowed`.
    switch (code) {
    case 0:
        return QODragOperationNone;
    case 1:
    case 5:
        return kDropOpMove;
    case 2:
    case 6:
        return kDropOpCopy;
    case 3:
        // Leaves the choice between copy and move open: with 55 allowed the answer is 17, both
        // bits.
        return allowed & (kDropOpCopy | kDropOpMove);
    case 4:
        return kDropOpLink;
    case 7:
        // Copy is the answer only when copying is allowed and the generic operation is not: 17 & 5
        // is 1, which gives copy, while 55 & 5 is 5, which gives generic.
        return (allowed & 5) == 1 ? kDropOpCopy : kDropOpGeneric;
    default:
        return kDropOpGeneric;
    }
}

uint32_t DropAllowableActions(TDropOperation::DragRef dragRef) {
    QODragOperation actions = 0;
    // On failure every bit is set, so that masking with the result leaves the caller's allowed
    // operations as they were.
    if (TessenGetAllowableActions(dragRef, &actions) != 0) return 0xFFFFFFFFu;
    return uint32_t(actions);
}

} // namespace

// -- The process-wide state.

TRENode& TDropOperation::sCurrentNode = *new TRENode;
// Optional, since 0 is itself a reference that a state can carry (the default constructor uses
// it): no drag seen yet must differ from drag 0.
std::optional<TDropOperation::DragRef> TDropOperation::sDragRef;
uint32_t TDropOperation::sDragRefFlags = 0;
bool TDropOperation::sCachedDragRefFlags = false;
// These four hold 2 for not yet looked at, then 0 or 1. CacheDragAttributes takes sHasSideBarItems
// as the mark for all four, so they must be reset together.
int32_t TDropOperation::sHasSideBarItems = 2;
int32_t TDropOperation::sHasClippingFlavors = 2;
int32_t TDropOperation::sHasPromiseFlavors = 2;
int32_t TDropOperation::sHasNodeFlavors = 2;
TRENodeOrderedSet& TDropOperation::sCachedNodes = *new TRENodeOrderedSet;
TRENodeVector& TDropOperation::sCachedNodesByDragIndex = *new TRENodeVector;
std::unordered_set<TRENode>& TDropOperation::sAcceptedNodes = MakeDropCache<std::unordered_set<TRENode>>();
std::unordered_set<TRENode>& TDropOperation::sRefusingNodes = MakeDropCache<std::unordered_set<TRENode>>();
TRENodeVector& TDropOperation::sOriginGroupNodes = *new TRENodeVector;
std::unordered_map<TRENode, std::unordered_map<TRENode, bool>>& TDropOperation::sVTCanMoveNodeToNodeCache =
    MakeDropCache<std::unordered_map<TRENode, std::unordered_map<TRENode, bool>>>();

// -- Construction.

TDropOperation::TDropOperation(DragRef dragRef, QODraggingInfo* info)
    : fDragRef(dragRef), fMembers(std::make_unique<TMembers>()) {
    if (info) fMembers->fDraggingInfo = info->qoObject();
    ValidateCache();
    sDragRef = fDragRef;
    // Must come after ValidateCache, which could empty what is fetched here, and before the origin
    // group is copied into the members, since GetPrivateCachedNodes is what fills
    // sOriginGroupNodes.
    if (sCachedNodes.Empty()) GetPrivateCachedNodes();
    fMembers->fOriginGroupNodes = sOriginGroupNodes;
}

TDropOperation::TDropOperation() : TDropOperation(0, nullptr) {}

TDropOperation::~TDropOperation() = default;

void TDropOperation::ValidateCache() const {
    // States of the same drag share the caches, so a new state made during the drag finds the
    // earlier findings. A state of another drag takes the caches over, and the characteristics go
    // too, since they were worked out from the dragged nodes.
    if (sDragRef && *sDragRef == fDragRef) return;
    ClearCache();
    fMembers->fCharacteristicsCache.reset();
    // The caches now belong to this state's drag.
    sDragRef = fDragRef;
}

void TDropOperation::ClearCache() {
    // The drag reference, the current target and the test modifiers are left alone. The derived
    // caches must go together with the nodes: their flags would otherwise vouch for sets built
    // from the previous drag.
    sDragRefFlags = 0;
    sCachedDragRefFlags = false;
    sHasSideBarItems = sHasClippingFlavors = sHasPromiseFlavors = sHasNodeFlavors = 2;
    sCachedNodes.Clear();
    sCachedNodesByDragIndex.clear();
    sAcceptedNodes.clear();
    sRefusingNodes.clear();
    sOriginGroupNodes.clear();
    sVTCanMoveNodeToNodeCache.clear();
    TDropDerivedCaches& derived = DropDerivedCaches();
    derived.originalsMade = false;
    derived.originals.clear();
    derived.specialsMade = false;
    derived.specials.clear();
}

void TDropOperation::Finalize() {
    ClearCache();
}

// -- The dragged nodes.

bool TDropOperation::GetPrivateCachedNodes() const {
    if (!sCachedNodes.Empty()) return true;
    // A drag started here hands over its own nodes. With the index list filled as well,
    // ComputeCachedNodes returns at once and the pasteboard is not read.
    if (TDragSource::IsInternalDrag()) {
        sCachedNodes = TDragSource::NodesInDrag();
        sCachedNodesByDragIndex = sCachedNodes.Nodes();
        sOriginGroupNodes = TDragSource::OriginGroupNodes();
    }
    return !sCachedNodes.Empty();
}

void TDropOperation::ComputeCachedNodes() const {
    if (!sCachedNodesByDragIndex.empty()) return;
    TPasteboard pasteboard = DropPasteboardOf(fDragRef, DraggingInfo());
    const QOUInteger count = pasteboard.NumberOfItems();
    sCachedNodesByDragIndex.reserve(count);
    sCachedNodes.Reserve(count);
    for (QOUInteger i = 1; i <= count; ++i) {
        QOPasteboardItemID item = 0;
        TRENode node;
        // An item without a node still gets a nil entry in the index list, so positions keep
        // matching the pasteboard, while the set holds real nodes only. Three items of which the
        // second names no node give [A, nil, C] by index and [A, C] in the set. Promises are not
        // resolved at this point.
        if (pasteboard.GetIDForIndex(i, item) == 0) node = DropNodeFromItem(pasteboard, item, false);
        if (node) sCachedNodes.AddNodes({node});
        sCachedNodesByDragIndex.push_back(std::move(node));
    }
}

// The reference leads into the process-wide set, which is emptied when a state of another drag
// validates the caches; AllNodes hands out a copy instead.
const TRENodeVector& TDropOperation::CachedNodes() const {
    ValidateCache();
    ComputeCachedNodes();
    return sCachedNodes.Nodes();
}

TRENodeVector TDropOperation::AllNodes() const {
    return CachedNodes();
}

bool TDropOperation::ContainsNode(const TRENode& node) const {
    ValidateCache();
    GetPrivateCachedNodes();
    ComputeCachedNodes();
    TDropDerivedCaches& derived = DropDerivedCaches();
    // Both sides are reduced to the original of a replica, so a node counts as dragged even when
    // the drag holds another replica of it. The set is built once per drag, as this is asked for
    // each node under the mouse.
    if (!derived.originalsMade) {
        derived.originals.reserve(sCachedNodes.Size());
        for (const TRENode& dragged : sCachedNodes.Nodes())
            derived.originals.insert(dragged.GetOriginalNodeForReplica());
        derived.originalsMade = true;
    }
    return derived.originals.count(node.GetOriginalNodeForReplica()) != 0;
}

TRENode TDropOperation::GetNodeAtOneBasedIndex(unsigned index) const {
    // Indexes count from 1. A nil entry falls through to the pasteboard, where the item's promise
    // is accepted too; that is how an item left nil by ComputeCachedNodes can still yield a node.
    if (index >= 1 && index <= sCachedNodesByDragIndex.size())
        if (const TRENode& cached = sCachedNodesByDragIndex[index - 1]) return cached;
    TPasteboard pasteboard = DropPasteboardOf(fDragRef, DraggingInfo());
    QOPasteboardItemID item = 0;
    if (pasteboard.GetIDForIndex(index, item) != 0) return TRENode();
    return DropNodeFromItem(pasteboard, item, true);
}

TRENode TDropOperation::GetNodeFromDragItem(ItemID item, bool promised) const {
    TPasteboard pasteboard = DropPasteboardOf(fDragRef, DraggingInfo());
    return DropNodeFromItem(pasteboard, item, promised);
}

// -- The kinds of data.

void TDropOperation::CacheDragAttributes() const {
    ValidateCache();
    if (sHasSideBarItems != 2) return;
    TPasteboard pasteboard = DropPasteboardOf(fDragRef, DraggingInfo());
    const QOUInteger count = std::min<QOUInteger>(pasteboard.NumberOfItems(), kDropItemScanLimit);
    // Reading an item settles sHasSideBarItems and so ends the loop: the four answers describe the
    // first item whose id can be read, and later items are looked at only while earlier ids fail.
    for (QOUInteger i = 1; i <= count && sHasSideBarItems == 2; ++i) {
        QOPasteboardItemID item = 0;
        if (pasteboard.GetIDForIndex(i, item) != 0) continue;
        auto has = [&](const QOString* type) { return DropItemHasFlavor(pasteboard, item, type); };
        auto hasCode = [&](uint32_t code) { return DropItemHasFlavor(pasteboard, item, code); };
        sHasClippingFlavors = hasCode('PICT') || hasCode('TEXT') || hasCode('snd ') || hasCode('url ');
        sHasSideBarItems = has(kRovanSidebarItemPasteboardType);
        sHasPromiseFlavors = has(QOPasteboardTypeFilePromiseURL);
        sHasNodeFlavors = has(QOPasteboardTypeFileURL) || hasCode('furl') || hasCode('node');
    }
    // With no readable item the answers settle at 0, so the pasteboard is not scanned again for
    // this drag.
    for (int32_t* state : {&sHasSideBarItems, &sHasClippingFlavors, &sHasPromiseFlavors, &sHasNodeFlavors})
        if (*state == 2) *state = 0;
}

bool TDropOperation::ContainsAnySidebarItems() const {
    CacheDragAttributes();
    return sHasSideBarItems == 1;
}

bool TDropOperation::ContainsAnyClippingFlavors() const {
    CacheDragAttributes();
    return sHasClippingFlavors == 1;
}

bool TDropOperation::ContainsAnyPromiseStrataFlavors() const {
    CacheDragAttributes();
    return sHasPromiseFlavors == 1;
}

bool TDropOperation::ContainsAnyNodeFlavors() const {
    CacheDragAttributes();
    return sHasNodeFlavors == 1;
}

bool TDropOperation::AddURLFlavor(ItemID item, uint32_t& scheme, TString& url, bool noAdd) {
    TPasteboard pasteboard = DropPasteboardOf(fDragRef, DraggingInfo());
    return UDragging::AddURLFlavorForItem(pasteboard, item, scheme, url, noAdd);
}

TString TDropOperation::GetURLFileName(ItemID item) {
    TPasteboard pasteboard = DropPasteboardOf(fDragRef, DraggingInfo());
    return UDragging::GetURLFileNameForItem(pasteboard, item);
}

void TDropOperation::GetClippingFileNameAndData(ItemID item, TString& name, TClippingDragInfo& info,
                                                TTypedDataIterator& iterator) {
    TPasteboard pasteboard = DropPasteboardOf(fDragRef, DraggingInfo());
    const OSType kind = UDragging::GetMainFlavor(pasteboard, item);
    name = UDragging::GetClippingFileNameForItem(pasteboard, item, kind);
    // Clamped before narrowing: 70000 flavours would otherwise wrap to 4464 instead of stopping at
    // 65535.
    const auto count = static_cast<uint16_t>(std::min<QOUInteger>(pasteboard.NumberOfFlavors(item), 0xFFFF));
    info = UDragging::ClippingDragInfo{pasteboard, item, 0, count};
    iterator = UDragging::MakeClippingIterator(info, kind);
}

bool TDropOperation::ContainsFlavor(ItemID item, uint32_t flavor) const {
    TPasteboard pasteboard = DropPasteboardOf(fDragRef, DraggingInfo());
    return DropItemHasFlavor(pasteboard, item, flavor);
}

bool TDropOperation::ContainsFlavor(ItemID item, const QOString* flavor) const {
    TPasteboard pasteboard = DropPasteboardOf(fDragRef, DraggingInfo());
    return DropItemHasFlavor(pasteboard, item, flavor);
}

bool TDropOperation::ContainsFlavorAtIndex(uint16_t index, uint32_t flavor) const {
    TPasteboard pasteboard = DropPasteboardOf(fDragRef, DraggingInfo());
    QOPasteboardItemID item = 0;
    return pasteboard.GetIDForIndex(index, item) == 0 && DropItemHasFlavor(pasteboard, item, flavor);
}

bool TDropOperation::ContainsFlavorAtIndex(uint16_t index, const QOString* flavor) const {
    TPasteboard pasteboard = DropPasteboardOf(fDragRef, DraggingInfo());
    QOPasteboardItemID item = 0;
    return pasteboard.GetIDForIndex(index, item) == 0 && DropItemHasFlavor(pasteboard, item, flavor);
}

uint32_t TDropOperation::GetDragRefFlags() const {
    ValidateCache();
    // The flag is needed beside the value because 0 is a valid result. A drag that leaves the
    // process answers 0 without being cached.
    if (sCachedDragRefFlags) return sDragRefFlags;
    if (!DragWithinProcess(fDragRef)) return 0;
    TPasteboard pasteboard = DropPasteboardOf(fDragRef, DraggingInfo());
    const QOUInteger count = std::min<QOUInteger>(pasteboard.NumberOfItems(), 2);
    uint32_t flags = 0;
    for (QOUInteger i = 1; i <= count; ++i) {
        QOPasteboardItemID item = 0;
        if (pasteboard.GetIDForIndex(i, item) != 0) continue;
        // Looks at two items at most. 'fntb' adds 4 and ends the scan; 'fdtt' sets 1 and drops 2;
        // 'fdtd' sets 2 only while 1 is unset. So 'fdtd' then 'fdtt' gives 1, as does the reverse
        // order, and 'fdtt' then 'fntb' gives 5. NodeAcceptsDrop refuses on 1 and 4 but not on 2.
        if (DropItemHasFlavor(pasteboard, item, 'fntb')) {
            flags |= 0x4;
            break;
        }
        if (DropItemHasFlavor(pasteboard, item, 'fdtt')) {
            flags = (flags & ~3u) | 0x1;
        } else if (!(flags & 0x1) && DropItemHasFlavor(pasteboard, item, 'fdtd')) {
            flags |= 0x2;
        }
    }
    sDragRefFlags = flags;
    sCachedDragRefFlags = true;
    return flags;
}

// -- The drag around the drop.

void TDropOperation::GetModifiers(short* current, short* mouseDown, short* mouseUp) const {
    if (const std::optional<short>& forced = DropDerivedCaches().modifiersForTesting) {
        if (current) *current = *forced;
        if (mouseDown) *mouseDown = *forced;
        if (mouseUp) *mouseUp = *forced;
        return;
    }
    uint32_t now = 0, down = 0, up = 0;
    // A failed query counts as no keys held. Each of the three results may be left out by passing
    // null.
    if (TessenGetModifiers(fDragRef, &now, &down, &up) != 0) now = down = up = 0;
    if (current) *current = short(UDragging::TessenModifiersToSolenModifiers(now));
    if (mouseDown) *mouseDown = short(UDragging::TessenModifiersToSolenModifiers(down));
    if (mouseUp) *mouseUp = short(UDragging::TessenModifiersToSolenModifiers(up));
}

TRENode TDropOperation::GetCurrentDropTargetItem() const {
    return sCurrentNode;
}

void TDropOperation::SetCurrentDropTargetItem(const TRENode& node) {
    sCurrentNode = node;
}

bool TDropOperation::IsCurrentDropTargetItem(const TRENode& node) {
    // With no current target the answer is false even for a nil node.
    return sCurrentNode && node == sCurrentNode;
}

QODraggingInfo* TDropOperation::DraggingInfo() const {
    QOObject* info = fMembers->fDraggingInfo.get();
    return info ? qo_protocol_cast<QODraggingInfo>(info) : nullptr;
}

QOWindow* TDropOperation::DraggingSourceWindow() const {
    QODraggingInfo* info = DraggingInfo();
    if (!info) return nullptr;
    QOObject* source = info->draggingSource();
    QOView* view = qo_cast<QOView>(source);
    if (!view)
        if (QOViewController* controller = qo_cast<QOViewController>(source)) view = controller->view();
    QOWindow* window = view ? view->window() : nullptr;
    // A source that is neither a view nor a view controller, or whose window is not visible, gives
    // no window.
    return window && window->isVisible() ? window : nullptr;
}

TRENode TDropOperation::InitialTargetContainer() const {
    return fMembers->fInitialTargetContainer;
}

TAppManagedFilesInfo TDropOperation::DragAppManagedFilesInfo() const {
    fMembers->fAppManagedFilesInfo.AnalyzeNodes(CachedNodes());
    return fMembers->fAppManagedFilesInfo;
}

TDropOperationDelegateProtocol* TDropOperation::Delegate() const {
    return fMembers->fDelegate.Lock();
}

void TDropOperation::SetDelegate(TDropOperationDelegateProtocol* delegate) {
    fMembers->fDelegate = TQOWeakPtr<TDropOperationDelegateProtocol>(delegate);
}

void TDropOperation::SetDropStateForTesting(const TRENode& target, short modifiers) {
    sCurrentNode = target;
    // A target with modifiers 0 forces "no keys held"; only a nil target together with 0 removes
    // the override. The override is not tied to a drag and survives ClearCache.
    DropDerivedCaches().modifiersForTesting =
        target || modifiers ? std::optional<short>(modifiers) : std::optional<short>();
}

// -- The decision.

bool TDropOperation::NodeAcceptsDrop(const TRENode& node) const {
    ValidateCache();
    if (node && NodeValidate(node.GetNodeRef()) != 0) return false;
    if (ContainsAnySidebarItems()) return false;
    // Comes before the cached answers, so that a dragged node, or another replica of it, is
    // refused as a target.
    if (ContainsNode(node.GetDragNode(false))) return false;
    if (sAcceptedNodes.count(node)) return true;
    if (sRefusingNodes.count(node)) return false;
    if (GetDragRefFlags() & 0x5) return false;
    // A custom node decides for itself, and its answer is not cached: it is asked again each time.
    if (TCustomNode* custom = TCustomNode::Find(node)) return custom->AcceptsDrag(*this);

    const TRENode target = node.GetDropTargetNode();
    const bool isFolder = node.IsContainer() || TPackageNode::FindNode(node).second != nullptr;
    const bool clippingsOnly = ContainsAnyClippingFlavors() && !ContainsAnyNodeFlavors();
    const bool promises = ContainsAnyPromiseStrataFlavors();
    ComputeCachedNodes();
    const unsigned count = unsigned(std::min<size_t>(sCachedNodesByDragIndex.size(), kDropItemScanLimit));
    bool accepts = true;
    // Every item must pass, and the first failure ends the loop. With promises only the target's
    // being a folder counts, since there is no file yet to look at. Otherwise the application
    // library rule is asked first, and then, unless the drag holds clippings only, each item must
    // also yield a source node.
    for (unsigned i = 1; i <= count && accepts; ++i) {
        if (promises) {
            accepts = isFolder;
            continue;
        }
        const TRENode source = GetNodeAtOneBasedIndex(i).GetSource();
        if (!AppLibraryNodeAcceptsDrop(target, source)) {
            sRefusingNodes.insert(node);
            return false;
        }
        accepts = clippingsOnly ? isFolder : isFolder && static_cast<bool>(source);
    }
    // Only the application library's refusal is put in sRefusingNodes; a refusal here is worked
    // out anew at the next call, while an acceptance holds for the rest of the drag.
    if (!accepts) return false;
    sAcceptedNodes.insert(node);
    return true;
}

// Narrows down in stages: the target alone, then special dragged nodes, then keys and allowed
// operations, then volumes and permissions. The stages return as soon as they are certain, so
// their order is part of the rule: a step moved up would overrule those it passes. Bits are only
// ever taken out of `allowed`, never added.
int16_t TDropOperation::AcceptableDropActionsForNode(const TRENode& node, short modifiers,
                                                     unsigned int allowedOperations) const {
    ValidateCache();
    uint32_t allowed = allowedOperations;
    // Other modifiers are masked away and the rest compared exactly: 0x300 & 0x900 is 0x100 and
    // counts as Command alone, while 0x900 is the alias combination and neither Command nor Option
    // alone.
    const int masked = modifiers & (kDropCmdKey | kDropOptionKey);
    const bool cmdOnly = masked == kDropCmdKey;
    const bool optOnly = masked == kDropOptionKey;
    const bool cmdOpt = masked == (kDropCmdKey | kDropOptionKey);

    if (!node) return 0;
    if (TQORef<SLProviderDomain> domain = StorlinkDomain(node); domain && domain->needsAuthentication())
        return 0;
    const bool package = node.GetSource().IsPackage() && TPackageNode::FindNode(node).second != nullptr;
    // Answered before the dragged nodes are looked at; whether such a node takes the drop at all
    // is for NodeAcceptsDrop to say.
    if (!node.NodeIsAny(kDropKindContainer) && !node.NodeIsAny(kDropKindApplication) && !package) return 1;
    const TRENode target = node.GetDropTargetNode();
    if (TCustomNode* custom = TCustomNode::Find(target)) return custom->DropAction(*this, modifiers);
    // An alias whose target cannot be found gets the neutral code 8; any other node without a drop
    // target refuses.
    if (!target) return node.NodeIsAny(kDropKindAlias) ? 8 : 0;
    if (!target.NodeIsAny(kDropKindComputer | kDropKindApplication) && target.GetPermissions(0x80001000) == 0)
        return 0;

    // The dragged nodes the node steps answer for, found once per drag.
    const TRENodeVector& dragged = CachedNodes();
    TDropDerivedCaches& derived = DropDerivedCaches();
    if (!derived.specialsMade) {
        for (const TRENode& d : dragged) {
            // For a drag of plain files nothing is stored, so both loops over the special nodes
            // below cost nothing on later mouse moves.
            TDropSpecialNode special{d, d.NodeIs(kDropKindsSpecial),
                                     TCustomNode::FindWithType<TAggregateNode>(d) != nullptr,
                                     IsInNimbraDrive(d)};
            if (special.kinds || special.aggregate || special.inCloudDrive)
                derived.specials.push_back(std::move(special));
        }
        derived.specialsMade = true;
    }

    // Nodes are taken in drag order and the first decisive one answers for the whole drag. Cloud
    // drive nodes do not decide; they can only take the move bit out of `allowed`.
    for (const TDropSpecialNode& d : derived.specials) {
        if (d.kinds & kDropKindComputer) return 0;
        if (d.kinds & kDropKindWirelessSharing) return DropTargetInCloudDrive(target) ? 0 : 4;
        if (d.aggregate)
            if (TAggregateNode* aggregate = TCustomNode::FindWithType<TAggregateNode>(d.node);
                aggregate && aggregate->GetParent() == target)
                return 8;
        if (d.inCloudDrive) {
            // The answer depends on both target and dragged node, so it is cached by the pair
            // until the drag changes. A refusal turns an allowed 55 into 39, which leaves copy,
            // link and the rest open.
            auto& answers = sVTCanMoveNodeToNodeCache[target];
            if (answers.empty()) answers.max_load_factor(1.0f);
            auto found = answers.find(d.node);
            if (found == answers.end())
                found = answers.emplace(d.node, VTCanMoveNodeToNode(d.node, target)).first;
            if (!found->second) allowed &= ~kDropOpMove;
        }
    }

    if (target.IsApplication() && !package && NodeAcceptsDrop(target)) return 1;
    allowed &= DropAllowableActions(fDragRef);

    const TDragContentCharacteristics c = DragCharacteristics(dragged, target);
    // Command forces a move only if something lies outside the target. Network items are aliased
    // like Command-Option drags. Option forces a copy, and so do application-managed items when
    // neither a move nor an alias is called for: one such item dragged without keys gives
    // copyForced and later code 6.
    bool moveForced = cmdOnly && !c.allInTarget;
    bool aliasish = c.anyNetworkItem || cmdOpt;
    bool copyForced = optOnly || (!moveForced && !aliasish && DragAppManagedFilesInfo().count > 0);

    for (const TDropSpecialNode& d : derived.specials) {
        if (d.kinds & kDropKindRecentsProxy) return 0;
        if (d.kinds & kDropKindCloudContainer) {
            // A cloud container never moves and does not go into the cloud drive; elsewhere it is
            // copied, or aliased when that was already called for.
            if (copyForced || moveForced || DropTargetInCloudDrive(target)) return 0;
            copyForced = !aliasish;
        } else if (d.kinds & kDropKindTag) {
            return 0;
        }
    }

    const bool canCopy = allowed & kDropOpCopy;
    const bool canLink = allowed & kDropOpLink;
    const bool canMove = allowed & kDropOpMove;
    // If the keys ask for an operation the source or the caller does not allow, the drop is
    // refused and no other operation takes its place.
    if (!canMove && cmdOnly && !c.allInTarget) return 0;
    if (!canLink && aliasish) return 0;
    if (!canCopy && copyForced) return 0;
    // For a target with a PBF, aliasing now depends on whether any item comes from outside it, and
    // the Command key loses its effect. A forced copy skips this step altogether.
    if (!copyForced && target.PBF()) {
        if (c.anyPBF) return 0;
        aliasish = c.anyOutsideTargetPBF;
        moveForced = false;
    }
    // A single remaining operation counts as forced: 16 alone acts like a move key and 1 alone
    // like a copy key. This stands after the refusals above, which are meant for the keys
    // themselves.
    moveForced = moveForced || allowed == kDropOpMove;
    copyForced = copyForced || allowed == kDropOpCopy;
    // Data that names no file (text, a picture, a sound, an address) becomes clipping and location
    // files in the folder, whatever the keys: no move, copy or alias of nodes could take it.
    if (dragged.empty() && ContainsAnyClippingFlavors() && !ContainsAnyPromiseStrataFlavors()) return 7;

    int r = 0;
    if (moveForced) {
        // A forced move is tested before a forced copy or alias. Items from several volumes leave
        // the choice open (3). Items that can all be moved, by either test, give 5, or 8 if some
        // already lie in the target; if some cannot be moved the answer is a copy (6).
        if (c.anyVolume && (target.IsComputerNode() || TRENodeFactory::IsDesktopFolder(target))) return 8;
        if (!c.commonVolume)
            r = 3;
        else if (c.allCanMovePlain || c.allCanMoveFlagged)
            r = c.anyInTarget ? 8 : 5;
        else
            r = 6;
    } else {
        if (copyForced) return 6;
        if (aliasish) return 4;
        if (dragged.empty()) {
            r = ContainsAnyPromiseStrataFlavors() && target.IsContainer() ? 3 : 0;
        } else {
            const TRENode volume = target.GetVolume();
            const uint32_t p1 = target.GetPermissions(0x11000);
            const uint32_t p2 = target.GetPermissions(0x80001000);
            // This test precedes the volume comparison, so a target lacking this permission bit
            // gets a copy even for items on its own volume.
            if (canCopy && !(p1 & 0x10000)) {
                r = 2;
            } else if (canLink && c.allInApplications &&
                       !target.IsOrAnyAncestorIs(TRENodeFactory::IsVirtualApplicationsNode) &&
                       target != TRENodeFactory::DeviceApplications() &&
                       volume == TRENodeFactory::StartupDisk()) {
                r = 4;
            } else if (!c.commonVolume) {
                r = 3;
            } else if (volume != c.commonVolume) {
                r = canCopy ? 2 : 0;
            } else {
                // Reached when items and target share one volume. With 55 allowed and every item
                // movable, the code is 1, a plain move. Items that cannot move are copied if the
                // permission bits allow it, but not into the folder that is already their common
                // parent.
                const bool x = (canMove && c.allCanMovePlain) || c.allInTarget;
                if (!canCopy)
                    r = x ? 1 : 0;
                else if (x)
                    r = 1;
                else if (c.commonParent.GetSource() == node.GetSource())
                    r = 0;
                else
                    r = (p1 & 0x1000) || (p2 & 0x80001000) ? 2 : 0;
            }
        }
    }

    // Corrects the unforced results for dragged nodes. A volume is not moved or copied by default:
    // on the Desktop or on itself it gives 8, elsewhere an alias if links are allowed. A file
    // dragged within its own folder arrives here as 1, because allInTarget is set, and becomes 8,
    // since nothing has to move.
    if (r >= 1 && r <= 3 && !dragged.empty()) {
        if (c.anyVolume && !aliasish && !copyForced) {
            if (canMove && !moveForced && (TRENodeFactory::IsDesktopFolder(node) || node == dragged.front()))
                return 8;
            return canLink ? 4 : 0;
        }
        if (c.allInTarget && !copyForced && !moveForced && !aliasish) r = 8;
    }
    // Only a plain move of items that are not volumes gets the last test; the other codes are
    // final here. A move that is not possible falls back to an alias, or to refusal when links are
    // not allowed.
    if (c.anyVolume || r != 1) return int16_t(r);
    if (canMove || moveForced || dragged.empty() || c.allCanMovePlain) return 1;
    return canLink ? 4 : 0;
}

TDropOperation::TDragContentCharacteristics TDropOperation::DragCharacteristics(const TRENodeVector& nodes,
                                                                                const TRENode& target) const {
    auto& cache = fMembers->fCharacteristicsCache;
    // Holds the result for one target, which serves repeated mouse moves over the same node. The
    // nodes are not compared, so callers must pass the nodes of this drag; ValidateCache drops the
    // result when the drag changes.
    if (cache && cache->first == target) return cache->second;
    TDragContentCharacteristics characteristics;
    GetDragCharacteristics(nodes, target, characteristics);
    cache.emplace(target, characteristics);
    return characteristics;
}

void TDropOperation::GetDragCharacteristics(const TRENodeVector& nodes, const TRENode& target,
                                            TDragContentCharacteristics& c) {
    // `c` must arrive with its initial values: the "any" flags are only ever set here, and
    // allInTarget and the two allCanMove flags only ever cleared. Items beyond the first 100 have
    // no influence.
    const size_t count = std::min<size_t>(nodes.size(), kDropItemScanLimit);
    const TRENode targetPBF = target.PBF();
    bool volumesAgree = true;
    bool applicationsFailed = false;
    std::vector<TRENode> commonChain;
    bool commonChainMade = false;
    for (size_t i = 0; i < count; ++i) {
        const TRENode& node = nodes[i];
        const NodeKindFlags kinds = node.NodeIs(kDropKindVolume | kDropKindNetwork | kDropKindPBF);
        if (kinds & kDropKindVolume) c.anyVolume = true;
        if (kinds & kDropKindNetwork) c.anyNetworkItem = true;
        if (kinds & kDropKindPBF) c.anyPBF = true;
        if (c.allCanMoveFlagged && !node.CanMove(true)) c.allCanMoveFlagged = false;
        if (c.allCanMovePlain && !node.CanMove(false)) c.allCanMovePlain = false;
        if (volumesAgree) {
            const TRENode volume = node.GetVolume();
            // The first item is recognised by its index and not by a nil commonVolume, because a
            // first volume that is nil must still be compared with the later ones.
            if (i == 0) {
                c.commonVolume = volume;
            } else if (volume != c.commonVolume) {
                c.commonVolume = TRENode();
                volumesAgree = false;
            }
        }
        if (!c.anyOutsideTargetPBF && targetPBF) {
            // The climb begins at the parent, so an item counts as outside unless the target's PBF
            // is among its ancestors.
            TRENode parent = TRENode(GetNodeParent(node.GetNodeRef()), true);
            while (parent && parent != targetPBF)
                parent = TRENode(GetNodeParent(parent.GetNodeRef()), true);
            if (!parent) c.anyOutsideTargetPBF = true;
        }
        if (!applicationsFailed) {
            c.allInApplications = node.IsOrAnyAncestorIs(TRENodeFactory::IsVirtualApplicationsNode);
            applicationsFailed = !c.allInApplications;
        }
        const TRENode parent = node.GetParent().GetSource();
        c.allInTarget = c.allInTarget && parent == target;
        c.anyInTarget = c.anyInTarget || parent == target;

        if (!c.commonParent) {
            c.commonParent = parent;
        } else if (c.commonParent != parent) {
            // The chain is built only when two parents differ; a drag out of one folder never
            // needs it.
            if (!commonChainMade) {
                commonChain = DropAncestorChain(c.commonParent.GetSource());
                commonChainMade = true;
            }
            std::vector<TRENode> chain = DropAncestorChain(parent);
            // Both chains run from the folder upwards, so skipping the surplus of the longer one
            // puts equal depths side by side. With commonChain [b, a, V] and chain [a, V], b
            // starts at 1, a matches a, the common parent becomes a, and the chain is cut to [a,
            // V]. After the cut it again starts at the common parent, as the next round needs.
            size_t a = 0, b = 0;
            if (chain.size() > commonChain.size()) a = chain.size() - commonChain.size();
            if (commonChain.size() > chain.size()) b = commonChain.size() - chain.size();
            bool found = false;
            for (; a < chain.size(); ++a, ++b) {
                if (chain[a] == commonChain[b]) {
                    c.commonParent = commonChain[b];
                    commonChain.erase(commonChain.begin(), commonChain.begin() + ptrdiff_t(b));
                    found = true;
                    break;
                }
            }
            // Without a shared ancestor the computer is the common parent. The emptied chain makes
            // the loop above find nothing for later items, so the result stays the computer.
            if (!found) {
                c.commonParent = TRENodeFactory::Computer();
                commonChain.clear();
            }
        }
    }
}

uint64_t TDropOperation::DropActionsForNode(const TRENode& node, uint64_t allowed) const {
    short modifiers = 0;
    GetModifiers(&modifiers, nullptr, nullptr);
    if (ContainsAnySidebarItems()) return kDropOpGeneric;
    int r = AcceptableDropActionsForNode(node, modifiers, unsigned(allowed));
    const NodeKindFlags kinds = node.NodeIs(
        kDropKindSharePoint | kDropKindMountedSharePoint | kDropKindComputer | kDropKindSharedServer |
        kDropKindSharedNetwork | kDropKindSharedNeighborhood | kDropKindWirelessSharing);
    if (kinds & kDropKindSharePoint) {
        if (kinds & kDropKindMountedSharePoint) {
            const TRENode targeted = node.GetTargetedNode();
            // A mounted share point is judged by the node it stands for: if that cannot be
            // modified, the drop is refused whatever the keys say.
            if (targeted && targeted != node && !targeted.CanModify()) r = 0;
        }
    } else if ((kinds & (kDropKindComputer | kDropKindSharedServer | kDropKindSharedNetwork |
                         kDropKindSharedNeighborhood | kDropKindWirelessSharing)) ||
               node.IsSLItem(true)) {
        // These answer for themselves.
    } else {
        const TRENode target = node.GetSource().GetDropTargetNode();
        const TRENode volume = target.GetVolume();
        auto modifyTest = [&] {
            // A target that cannot be modified refuses only new clipping files (7) and drops on
            // remote targets; for a local one the code is kept.
            if (!target.CanModify() && (r == 7 || target.IsRemote())) r = 0;
        };
        // Read-only and locked targets refuse even code 8, because this test comes first. Codes 5
        // and 6 skip the modify test, but not this one.
        if (volume.NodeIsAny(0x1) || volume.IsOnReadOnlyVolume() || target.IsLocked()) {
            r = 0;
        } else if (r == 8) {
            // Nothing moves: the target need not take anything.
        } else if (target.IsSystemRestricted()) {
            if (!target.IsApplication())
                r = 0;
            else if (r != 5 && r != 6)
                modifyTest();
        } else if (r != 5 && r != 6) {
            modifyTest();
        }
    }
    allowed &= DropAllowableActions(fDragRef);
    return DropOperationOfCode(r, allowed);
}

uint64_t TDropOperation::IndicateDropActionsForNode(const TRENode& node, uint64_t allowed) const {
    const uint64_t operations = DropActionsForNode(node, allowed);
    IndicateAllowedActions(operations);
    return operations;
}

void TDropOperation::IndicateAllowedActions(uint64_t operations) {
    // Values are compared whole, not bit by bit: a choice of copy and move (17) shows the arrow,
    // just as a move or a generic drop does.
    QOCursor* cursor = operations == kDropOpLink   ? QOCursor::dragLinkCursor()
                       : operations == kDropOpCopy ? QOCursor::dragCopyCursor()
                       : operations == 0           ? QOCursor::operationNotAllowedCursor()
                                                   : QOCursor::arrowCursor();
    cursor->set();
}

void TDropOperation::ReportStatus(const TRENode& target, int32_t status) const {
    if (status == 0) return;
    TString mainText, subText;
    // A status without texts, such as 4, shows nothing.
    if (StringsForStatus(target, status, mainText, subText)) UAlerts::DisplayStdError(mainText, subText);
}

bool TDropOperation::StringsForStatus(const TRENode& target, int32_t status, TString& mainText,
                                      TString& subText) const {
    // Per status: the keys for one dragged node, then for several or none.
    struct TStatusKeys {
        int32_t status;
        const char* oneMain;
        const char* oneSub;
        const char* manyMain;
        const char* manySub;
    };
    static constexpr TStatusKeys kKeys[] = {
        {1, "N15", "N16", "N17", "N18"},
        {2, "N19", "N20", "N21", "N22"},
        {3, "N23", "N24", "N25", "N26"},
        {5, "N29", "N30", "N31", "N32"},
    };
    const TStatusKeys* keys = nullptr;
    for (const TStatusKeys& k : kKeys)
        if (k.status == status) keys = &k;
    if (!keys) return false;
    const TRENodeVector& dragged = CachedNodes();
    // A drag without nodes uses the wording for several, and the item name is then empty; the
    // target name is passed second in either case.
    const bool one = dragged.size() == 1;
    const TString itemName = one ? dragged.front().Name() : TString();
    const TString targetName = target.Name();
    auto text = [&](const char* key) {
        const TString format = LocalizedStringOrKey(TString(key).StringRef());
        return TString::WithFormat(format, itemName, targetName, TString(), TString(), TString());
    };
    mainText = text(one ? keys->oneMain : keys->manyMain);
    subText = text(one ? keys->oneSub : keys->manySub);
    return true;
}

