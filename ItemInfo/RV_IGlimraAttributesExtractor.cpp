/*
 * Builds a dictionary from attribute name to a summary of that attribute over a set of nodes, and
 * merges later metadata changes of one node into it. The names come from the schema entry for each
 * node's content type; extraction makes a summary per name, links the dimension pairs and then
 * feeds in the values node by node. The prefetch makes a similar read per node beforehand and
 * drops the result. The names of the last extraction stay in _attributeNames, and a merge changes
 * nothing while that is null.
 */
#include "ItemInfo/RV_IGlimraAttributesExtractor.h"

#include "ItemInfo/RV_TNodesAndValues.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDSchema.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOURL.h"

#include <memory>
#include <unordered_set>
#include <vector>

QO_DEFINE_CLASS(RV_IGlimraAttributesExtractor, RV_IPropertyDictionaryExtractor)
QO_END_CLASS

namespace {

// The dimension pairs, width first.
struct TDimensionPair {
    KFStringRef width;
    KFStringRef height;
};
const TDimensionPair kDimensionPairs[] = {
    {kMDItemPixelWidth, kMDItemPixelHeight},
    {kMDItemPageWidth, kMDItemPageHeight},
    {kMDItemResolutionWidthDPI, kMDItemResolutionHeightDPI},
};

// Links the width entry of the pair to the height entry (nothing when the width has none).
void LinkPair(QODictionary* attributes, const TDimensionPair& pair) {
    auto* width = qo_cast<RV_TNodesAndValues>(attributes->objectForKey(pair.width));
    if (!width) return;
    // When the height has no entry, the width gets a null master.
    width->setMasterValues(qo_cast<RV_TNodesAndValues>(attributes->objectForKey(pair.height)));
}

// Null for a name that belongs to no pair, which then needs no relinking.
const TDimensionPair* PairOfDimension(const QOObject* name) {
    for (const TDimensionPair& pair : kDimensionPairs)
        if (name->isEqual(pair.width) || name->isEqual(pair.height)) return &pair;
    return nullptr;
}

// Entries that are not strings are skipped, so the result can be shorter than the array.
std::vector<TString> NamesVector(const QOArray* names) {
    std::vector<TString> out;
    out.reserve(names->count());
    for (QOObject* o : *names)
        if (auto* s = qo_cast<QOString>(o)) out.emplace_back(s);
    return out;
}

} // namespace

RV_IPropertyValueExtractor* RV_IGlimraAttributesExtractor::init() {
    RV_IPropertyDictionaryExtractor::init();
    setShouldPrefetchValue(true);
    return this;
}

TQORef<QOObject> RV_IGlimraAttributesExtractor::defaultValue() {
    return TQORef<QOObject>(QODictionary::dictionary());
}

TString RV_IGlimraAttributesExtractor::whichAttributeValues() {
    return TString();
}

TQORef<QOArray> RV_IGlimraAttributesExtractor::attributeNamesForNode(const TRENode& node) {
    const TString type = node.GetTypeIdentifier(true);
    TAutoRef<KFDictionaryRef> schema(MDSchemaCopyAttributesForContentType(type.StringRef()));
    if (!schema.get()) return TQORef<QOArray>();
    const TString key = whichAttributeValues();
    // The schema dictionary is released on return; the TQORef holds its own reference to the
    // array, which outlives it.
    return TQORef<QOArray>(qo_cast<QOArray>(schema.get()->objectForKey(key.StringRef())));
}

TQORef<QOArray> RV_IGlimraAttributesExtractor::attributeNamesForNodes(const TRENodeVector& nodes) {
    TQORef<QOMutableArray> names = AdoptQORef(QOMutableArray::newMutableArray());
    std::unordered_set<TString> types;
    std::unordered_set<TString> seen;
    for (const TRENode& node : nodes) {
        // For nodes of types A, B, A the third is skipped here, before the schema is asked again.
        if (!types.insert(node.GetTypeIdentifier(true)).second) continue;
        TQORef<QOArray> ofNode = attributeNamesForNode(node);
        if (!ofNode) continue;
        for (QOObject* name : *ofNode.get()) {
            auto* string = qo_cast<QOString>(name);
            // If type A lists x, y and type B lists y, z, the names come out as x, y, z.
            if (string && seen.insert(TString(string)).second) names->addObject(string);
        }
    }
    return TQORef<QOArray>(names.get());
}

bool RV_IGlimraAttributesExtractor::isApplicableToNodes(const TRENodeVector& nodes) {
    if (!RV_IPropertyDictionaryExtractor::isApplicableToNodes(nodes)) return false;
    // One unsuitable node rules out the whole selection.
    for (const TRENode& node : nodes) {
        TQORef<QOURL> url = node.URL();
        if (!url || !url->isFileURL()) return false;
        if (node.NodeIsAny(0x4000) || node.NodeIsAny(0x10000)) return false;
    }
    return true;
}

bool RV_IGlimraAttributesExtractor::needsUpdateForProperty(OSType property) {
    return property == 'htch' || property == 'utid';
}

void RV_IGlimraAttributesExtractor::prefetchValueOnSecondaryThread_cancelled(
    const TRENodeVector& nodes, const std::atomic<bool>* cancelled) {
    if (cancelled && cancelled->load()) return;
    for (const TRENode& node : nodes) {
        TQORef<QOArray> names = attributeNamesForNode(node);
        if (!names || names->count() == 0) continue;
        // Tested before each node's read, so after a cancel only a read already under way is
        // completed.
        if (cancelled && cancelled->load()) return;
        (void)node.CopyMDAttributes(NamesVector(names.get()), true);
    }
}

TQORef<QOObject> RV_IGlimraAttributesExtractor::extractValueFromNodes(const TRENodeVector& nodes) {
    // Remembered even when the list turns out empty: mergeAttributes takes a null here to mean
    // that no extraction stands.
    _attributeNames = attributeNamesForNodes(nodes);
    QOArray* names = _attributeNames.get();
    // This answer is an empty dictionary, without even the kNodeAttributesArrayKey entry.
    if (!names || names->count() == 0) return defaultValue();

    TQORef<QOMutableDictionary> result = AdoptQORef(QOMutableDictionary::newMutableDictionary());
    result->setObject_forKey(names, kNodeAttributesArrayKey);
    // One set is handed to every summary by shared pointer, so that ten names do not need ten
    // sets.
    auto allNodes = std::make_shared<const TRENodeSet>(nodes.begin(), nodes.end());
    for (QOObject* name : *names) {
        // The static cast relies on attributeNamesForNodes adding strings only; an override has to
        // keep to that.
        TQORef<RV_TNodesAndValues> values =
            AdoptQORef((new RV_TNodesAndValues)
                           ->initWithAttribute_allNodes_forPreview(TString(static_cast<QOString*>(name)),
                                                                   allNodes, forPreview()));
        result->setObject_forKey(values.get(), name);
    }
    // Linked before any value is given, so that widths reach their heights' pairs.
    for (const TDimensionPair& pair : kDimensionPairs)
        LinkPair(result.get(), pair);

    const std::vector<TString> nameList = NamesVector(names);
    for (const TRENode& node : nodes) {
        TRef<KFDictionaryRef> attributes = node.CopyMDAttributes(nameList, false);
        if (!attributes.get()) continue;
        // A value whose name has no summary is dropped; the cast also keeps a value from reaching
        // the names array, which lives in the same dictionary.
        for (auto [name, value] : attributes.get()->entries())
            if (auto* entry = qo_cast<RV_TNodesAndValues>(result->objectForKey(name)))
                entry->setValue_forNode(value, node);
    }
    return TQORef<QOObject>(result.get());
}

TQORef<QODictionary> RV_IGlimraAttributesExtractor::mergeAttributes_withNewAttributes_forNode(
    QODictionary* oldAttributes, QODictionary* newAttributes, const TRENode& node) {
    TQORef<QODictionary> old(oldAttributes);
    if (!newAttributes || newAttributes->count() == 0 || !_attributeNames) return old;
    if (oldAttributes && oldAttributes->isEqual(newAttributes)) return old;
    // With nothing to merge into, the answer is null, whatever the new attributes hold.
    if (!oldAttributes) return old;

    TQORef<QOMutableDictionary> copy;
    for (auto [name, value] : newAttributes->entries()) {
        // Once a copy exists it is the one read, so that later names see the entries replaced by
        // earlier ones.
        auto* entry = qo_cast<RV_TNodesAndValues>(
            (copy ? static_cast<QODictionary*>(copy.get()) : oldAttributes)->objectForKey(name));
        if (!entry) continue;
        // Made at the first name that has an entry; if none has, the old dictionary itself is
        // returned and the caller sees the same pointer.
        if (!copy) copy = AdoptQORef(static_cast<QOMutableDictionary*>(oldAttributes->mutableCopy()));
        // The summary is copied before it takes the value, since the old dictionary still holds
        // the original.
        TQORef<RV_TNodesAndValues> changed = AdoptQORef(static_cast<RV_TNodesAndValues*>(entry->copy()));
        copy->setObject_forKey(changed.get(), name);
        // Linked before the value is set, as in extraction. When width and height both change,
        // width first, the new width is linked to the old height; the height's turn then replaces
        // that entry and links the new width to the new height.
        if (const TDimensionPair* pair = PairOfDimension(name)) LinkPair(copy.get(), *pair);
        changed->setValue_forNode(value, node);
    }
    return copy ? TQORef<QODictionary>(copy.get()) : old;
}

void RV_IGlimraAttributesExtractor::flush() {
    RV_IPropertyDictionaryExtractor::flush();
    // From here until the next extraction, merges hand back the old dictionary.
    _attributeNames = nullptr;
    setShouldPrefetchValue(true);
}
