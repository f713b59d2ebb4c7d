/*
 * Supplies the schema's display-attributes key as the source of attribute names, where the base
 * extractor supplies none.
 */
#include "tests/ItemInfo/DisplayAttributesExtractor.h"

#include "Platform/Metadata/MDSchema.h"

namespace iteminfotest {

TString DisplayAttributesExtractor::whichAttributeValues() { return TString(kMDAttributeDisplayValues); }

QO_DEFINE_CLASS(DisplayAttributesExtractor, RV_IGlimraAttributesExtractor)
QO_END_CLASS

} // namespace iteminfotest
