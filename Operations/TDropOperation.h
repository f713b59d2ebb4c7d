// Drops onto a browser: what the drop state asks of the view controller it drops into. Nothing
// receives a drop, so no drop is ever in progress and nothing calls these.
#pragma once

#include "Nodes/TRENodeTypes.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TDropOperation.h"

class TDropOperationDelegateProtocol : public virtual QOProtocol {
    QO_PROTOCOL(TDropOperationDelegateProtocol)
public:
    // Required ("offsetSpatialData:"): moves a dropped item's icon position from its corner to
    // the place the view draws it; called after each promised file is placed.
    virtual void offsetSpatialData(IconSpatialData* spatialData) = 0;
    // Required ("useSpecialInFlightAnimation"): asked before a copy.
    virtual bool useSpecialInFlightAnimation() = 0;
};
