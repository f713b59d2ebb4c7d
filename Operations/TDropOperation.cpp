#include "Operations/TDropOperation.h"

QO_DEFINE_PROTOCOL(TDropOperationDelegateProtocol, {"offsetSpatialData:", "useSpecialInFlightAnimation"})
