// Drops onto a browser: what the drop state asks of the view controller it drops into. Nothing
// receives a drop, so no drop is ever in progress and nothing calls these.
#pragma once

#include "Nodes/TRENodeTypes.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"

class TDropOperationDelegateProtocol : public virtual QOProtocol {
    QO_PROTOCOL(TDropOperationDelegateProtocol)
public:
    // Required ("offsetSpatialData:"): moves a dropped item's icon position from its corner to
    // the place the view draws it; called after each promised file is placed.
    virtual void offsetSpatialData(IconSpatialData* spatialData) = 0;
    // Required ("useSpecialInFlightAnimation"): asked before a copy.
    virtual bool useSpecialInFlightAnimation() = 0;
};

class QODraggingInfo;

// The state of one drop in progress, as the views read it. Nothing makes one but tests.
class TDropOperation {
public:
    TDropOperation() = default;
    virtual ~TDropOperation() = default;
    TDropOperation(const TDropOperation&) = delete;
    TDropOperation& operator=(const TDropOperation&) = delete;

    // The dragged nodes.
    virtual TRENodeVector AllNodes() const { return {}; }
    // The platform's dragging information of the drop (null: none).
    virtual QODraggingInfo* DraggingInfo() const { return nullptr; }
};
