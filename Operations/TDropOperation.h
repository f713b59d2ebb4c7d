// Drops onto a browser: what the drop state asks of the view controller it drops into (its
// delegate, installed before a drop is performed).
#pragma once

#include "Nodes/TRENodeTypes.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TDropOperation.h"

#include <cstdint>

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
