// The drop state (Shared/TDropOperation.h) completed: what it holds, the characteristics of the
// dragged nodes seen from one target, and what it asks of the view controller it drops into (its
// delegate, installed before a drop is performed).
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeOrderedSet.h"
#include "Nodes/TRENodeTypes.h"
#include "Nodes/TRENodeVector.h"
#include "Operations/TAppManagedFilesInfo.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TDropOperation.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"

#include <cstdint>
#include <optional>
#include <utility>

class QODraggingItem;
class QOView;
class TRENodePropertyList;

class TDropOperationDelegateProtocol : public virtual QOProtocol {
    QO_PROTOCOL(TDropOperationDelegateProtocol)
public:
    // Required ("offsetSpatialData:"): moves a dropped item's icon position from its corner to
    // the place the view draws it; called after each promised file is placed.
    virtual void offsetSpatialData(IconSpatialData* spatialData) = 0;
    // Required ("useSpecialInFlightAnimation"): asked before a copy.
    virtual bool useSpecialInFlightAnimation() = 0;

    // Optional; the drop asks respondsToSelector first.
    // ("calculatePropertiesWithDrop:forNode:withPasteboardItem:pbItemIndex:inPropertyList:forcePlace:applyNow:")
    // fills the property list of a dropped node or a clipping made by the drop (its position);
    // `item` is the drag pasteboard's item id, `index` its one-based position.
    virtual void calculatePropertiesWithDrop_forNode_withPasteboardItem_pbItemIndex_inPropertyList_forcePlace_applyNow(
        TDropOperation* /*drop*/, const TRENode& /*node*/, std::uintptr_t /*item*/, uint32_t /*index*/,
        TRENodePropertyList& /*properties*/, bool /*forcePlace*/, bool /*applyNow*/) {}
    // ("calculateSpatialData:draggingItem:forcePlace:") for each promised item before the files
    // arrive.
    virtual void calculateSpatialData_draggingItem_forcePlace(IconSpatialData* /*spatialData*/,
                                                              QODraggingItem* /*item*/, bool /*forcePlace*/) {}
    // ("receivePromiseDragNode:spatialData:") for each promised file that arrived.
    virtual void receivePromiseDragNode_spatialData(const TRENode& /*node*/, IconSpatialData* /*spatialData*/) {}
    // ("dropTargetViewForDraggingInfo:") the view the promised items are enumerated for.
    virtual QOView* dropTargetViewForDraggingInfo(QODraggingInfo* /*info*/) { return nullptr; }
};

// The dragged nodes seen from one target (the first 100 of them are looked at).
struct TDropOperation::TDragContentCharacteristics {
    // Asked only when the target has a package-backed folder: some dragged node's chain of
    // parents does not reach it.
    bool anyOutsideTargetPBF = false;
    // Some dragged node is a volume.
    bool anyVolume = false;
    // Some dragged node is a shared server, shared network, share point or neighbourhood.
    bool anyNetworkItem = false;
    // Some dragged node is a package-backed folder.
    bool anyPBF = false;
    // Every dragged node can be moved (without, and with, the extra permission).
    bool allCanMovePlain = true;
    bool allCanMoveFlagged = true;
    // Every dragged node is, or lies inside, the virtual Applications node.
    bool allInApplications = false;
    // For every (some) dragged node, the source of its parent is the target.
    bool allInTarget = true;
    bool anyInTarget = false;
    // The deepest common ancestor of the parents; the computer node when there is none.
    TRENode commonParent;
    // The volume of all dragged nodes; nil when they differ.
    TRENode commonVolume;
};

struct TDropOperation::TMembers {
    // Retained; null for a state made at the end of a drag.
    TQORef<QOObject> fDraggingInfo;
    TQOWeakPtr<TDropOperationDelegateProtocol> fDelegate;
    // Stays nil: no drag is tracked by the classic loop.
    TRENode fInitialTargetContainer;
    TRENodeVector fOriginGroupNodes;
    TAppManagedFilesInfo fAppManagedFilesInfo;
    std::optional<std::pair<TRENode, TDragContentCharacteristics>> fCharacteristicsCache;
};
