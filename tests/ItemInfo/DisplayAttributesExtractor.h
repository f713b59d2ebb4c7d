// The metadata attributes extractor of the display attributes, for the item-information tests
// (the base extractor names no schema entry).
#pragma once

#include "ItemInfo/RV_IGlimraAttributesExtractor.h"

namespace iteminfotest {

class DisplayAttributesExtractor : public RV_IGlimraAttributesExtractor {
    QO_CLASS(DisplayAttributesExtractor, RV_IGlimraAttributesExtractor)
public:
    TString whichAttributeValues() override;
};

} // namespace iteminfotest
