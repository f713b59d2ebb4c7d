/*
 * Adds up the byte sizes of a set of nodes and turns the total into a number or a display text. An
 * extraction fixes the list of nodes, asks for their sizes, records the answers per node and
 * property, and has computeValue read the total back from that map. Sizes that arrive later come
 * in through the update methods, which size the named node again and report when the total can be
 * read. The list and the map describe the same selection, so flush drops both together.
 */
#include "ItemInfo/RV_TPropertySizeExtractors.h"

#include "ItemInfo/TBaseFormatter.h"

#include <algorithm>
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TString.h"

QO_DEFINE_CLASS(RV_IPropertySizeExtractor, RV_IPropertyValueExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_TSizePropertyExtractor, RV_IPropertySizeExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_TPropertyLogicalSizeExtractor, RV_TSizePropertyExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_TPropertyColumnPreviewSizeExtractor, RV_TPropertyLogicalSizeExtractor)
QO_END_CLASS

namespace {

constexpr uint64_t kUnsizedPlaceMask = 0x400008c1004000ULL;   // remote places and share points
constexpr uint64_t kColumnPreviewNoSizeMask = 0x8c1004000ULL; // the same without the library flag
constexpr uint64_t kRecentItemsProxy = 0x4000000000000ULL;
constexpr OSStatus kParamErr = -50;
constexpr OSStatus kSizePendingErr = -8074;

} // namespace

// ---------------------------------------------------------------------------------------------
// RV_IPropertySizeExtractor

RV_IPropertyValueExtractor* RV_IPropertySizeExtractor::init() {
    RV_IPropertyValueExtractor::init();
    setShouldPrefetchValue(true);
    return this;
}

bool RV_IPropertySizeExtractor::isApplicableToNodes(const TRENodeVector& nodes) {
    if (!RV_IPropertyValueExtractor::isApplicableToNodes(nodes)) return false;
    // A selection made up of volumes alone is refused, since extraction skips volumes and would
    // have nothing to add up; a volume beside a file passes. An empty selection that gets past the
    // base rule is refused too, because allVolumes starts out true.
    bool allVolumes = true;
    for (const TRENode& node : nodes) {
        if (node.NodeIsAny(kUnsizedPlaceMask)) return false;
        if (!node.NodeIsAny(0x4)) allVolumes = false;
    }
    return !allVolumes;
}

bool RV_IPropertySizeExtractor::needsUpdateForProperty(OSType property) {
    return property == 'ownr' || property == 'prvs' || property == 'usac' || property == 'usgr';
}

void RV_IPropertySizeExtractor::prefetchValueOnSecondaryThread_cancelled(const TRENodeVector& nodes,
                                                                         const std::atomic<bool>* cancelled) {
    for (const TRENode& node : nodes) {
        // The flag is looked at between nodes, so a read already under way is finished first; with
        // a null flag the walk runs to its end.
        if (cancelled && cancelled->load()) return;
        if (node.NodeIsAny(0x14)) continue;
        int64_t size = 0;
        (void)GetNodePropertyAsInt64(node.GetNodeRef(), 'logs', &size, nullptr, 0);
    }
}

TQORef<QOObject> RV_IPropertySizeExtractor::extractValueFromNodes(const TRENodeVector& nodes) {
    // Once the list is filled, the nodes passed in are ignored until flush empties it, so a caller
    // with a new selection must flush first.
    if (_nodesToSize.empty()) {
        TRENodeVector filtered;
        nodes.FilterAncestry(filtered);
        // Recent-items proxies stand for the nodes they resolve to, which are what is sized.
        for (TRENode& node : filtered)
            if (node.NodeIsAny(kRecentItemsProxy)) node = node.GetResolvedNode(false);
        _nodesToSize = std::move(filtered);
    }
    // The status can be ignored because the subclass records negative sizes as well, and
    // computeValue finds them in the map. A volume gets no entry, so a volume next to a 4096-byte
    // file gives 4096.
    for (const TRENode& node : _nodesToSize)
        if (!node.NodeIsAny(0x4)) (void)extractValueFromNode(node);
    return computeValue();
}

void RV_IPropertySizeExtractor::flush() {
    RV_IPropertyValueExtractor::flush();
    // The sum walks the whole map, so entries left from an earlier selection would be added to the
    // next one's total.
    _nodesToSize.clear();
    _nodesAndSizeMap.clear();
    setShouldPrefetchValue(true);
}

OSStatus RV_IPropertySizeExtractor::extractValueFromNode(const TRENode& node) {
    (void)node;
    return kParamErr;
}

TQORef<QOObject> RV_IPropertySizeExtractor::computeValue() {
    return defaultValue();
}

void RV_IPropertySizeExtractor::setValue_forProperty_ofNode(int64_t size, OSType property,
                                                            const TRENode& node) {
    TQORef<QOMutableDictionary>& sizes = _nodesAndSizeMap[node];
    if (!sizes) sizes = TQORef<QOMutableDictionary>(QOMutableDictionary::dictionary());
    sizes->setObject_forKey(QONumber::numberWithLongLong(size),
                            QONumber::numberWithUnsignedLongLong(property));
}

int64_t RV_IPropertySizeExtractor::valueForProperty_ofNode(OSType property, const TRENode& node) const {
    auto it = _nodesAndSizeMap.find(node);
    if (it == _nodesAndSizeMap.end() || !it->second) return -1;
    auto* size = qo_cast<QONumber>(it->second->objectForKey(QONumber::numberWithUnsignedLongLong(property)));
    return size ? size->longLongValue() : -1;
}

int64_t RV_IPropertySizeExtractor::sumValueForProperty(OSType property) const {
    if (_nodesAndSizeMap.empty()) return -1;
    int64_t total = 0;
    // Sizes of 100 and 250 give 350, and 100 followed by -1 gives -1. With both -1 and -2
    // recorded, the one whose node sorts first decides. A size of 0 is a real size and does not
    // stop the walk.
    for (const auto& entry : _nodesAndSizeMap) {
        const int64_t size = valueForProperty_ofNode(property, entry.first);
        if (size < 0) return size == -2 ? -2 : -1;
        total += size;
    }
    return total;
}

bool RV_IPropertySizeExtractor::isWaitingForPendingNode(const TRENode& node) const {
    (void)node;
    return false;
}

bool RV_IPropertySizeExtractor::isWaitingForPendingNodes() const {
    for (const auto& entry : _nodesAndSizeMap)
        if (isWaitingForPendingNode(entry.first)) return true;
    return false;
}

bool RV_IPropertySizeExtractor::updateNeededWithUpdateList(const TNodePropertyUpdateList& list) {
    for (const auto& [node, property] : list) {
        if (!needsUpdateForProperty(property)) continue;
        // The list was fixed by an earlier extraction, so a node it lacks cannot simply be sized
        // again; flushing makes the next extraction build the list afresh.
        if (std::find(_nodesToSize.begin(), _nodesToSize.end(), node) == _nodesToSize.end()) {
            flush();
            return true;
        }
        // With nodes A and B both at -1, news of A records 4096 but B still holds the answer back;
        // news of B with 100 then gives true, and the total is 4196. Pairs after that one may stay
        // unread, since an extraction sizes all listed nodes again except volumes.
        if (extractValueFromNode(node) == 0 && !isWaitingForPendingNodes()) return true;
    }
    return false;
}

bool RV_IPropertySizeExtractor::updateNeededWithChangedMap(const TNodePropertyChangedMap& map) {
    for (const auto& entry : map)
        if (updateNeededWithUpdateList(entry.second)) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// RV_TSizePropertyExtractor

RV_TSizePropertyExtractor* RV_TSizePropertyExtractor::initWithProperty(OSType property) {
    // The base init is named in full: a plain init() would reach the override in
    // RV_TPropertyLogicalSizeExtractor, which calls this method again without end.
    RV_IPropertySizeExtractor::init();
    _property = property;
    return this;
}

TQORef<QOObject> RV_TSizePropertyExtractor::defaultValue() {
    return TQORef<QOObject>(QONumber::numberWithLongLong(-1));
}

bool RV_TSizePropertyExtractor::needsUpdateForProperty(OSType property) {
    if (property == _property || (_property == 'phys' && property == 'comp')) return true;
    return RV_IPropertySizeExtractor::needsUpdateForProperty(property);
}

OSStatus RV_TSizePropertyExtractor::extractValueFromNode(const TRENode& node) {
    // Recording 0 with status 0 keeps a folder that may not be looked into from holding up the
    // total.
    if (node.NodeIsAny(0x200080) && node.GetPermissions(0x10000) != 0x10000) {
        setValue_forProperty_ofNode(0, _property, node);
        return 0;
    }
    const int64_t size = _property == 'phys' ? node.GetPhysicalSizeAsync() : node.GetLogicalSizeAsync();
    setValue_forProperty_ofNode(size, _property, node);
    return size >= 0 ? 0 : kSizePendingErr;
}

bool RV_TSizePropertyExtractor::isWaitingForPendingNode(const TRENode& node) const {
    return valueForProperty_ofNode(_property, node) == -1;
}

TQORef<QOObject> RV_TSizePropertyExtractor::computeValue() {
    return TQORef<QOObject>(QONumber::numberWithLongLong(sumValueForProperty(_property)));
}

RV_IPropertyValueExtractor* RV_TPropertyLogicalSizeExtractor::init() {
    return initWithProperty('logs');
}

// ---------------------------------------------------------------------------------------------
// RV_TPropertyColumnPreviewSizeExtractor

TQORef<QOObject> RV_TPropertyColumnPreviewSizeExtractor::defaultValue() {
    return TextValueObject(LocalizedStringOrKey(KFSTR("IN_G7")));
}

void RV_TPropertyColumnPreviewSizeExtractor::prefetchValueOnSecondaryThread_cancelled(
    const TRENodeVector& nodes, const std::atomic<bool>* cancelled) {
    if (!nodes.empty() && nodes[0].NodeIsAny(kColumnPreviewNoSizeMask)) return;
    RV_TPropertyLogicalSizeExtractor::prefetchValueOnSecondaryThread_cancelled(nodes, cancelled);
}

TQORef<QOObject> RV_TPropertyColumnPreviewSizeExtractor::extractValueFromNodes(const TRENodeVector& nodes) {
    if (!nodes.empty() && nodes[0].NodeIsAny(kColumnPreviewNoSizeMask))
        return TextValueObject(NoValueString());
    return RV_TPropertyLogicalSizeExtractor::extractValueFromNodes(nodes);
}

TQORef<QOObject> RV_TPropertyColumnPreviewSizeExtractor::computeValue() {
    const int64_t total = sumValueForProperty('logs');
    // The test for -1 has to come before the one for negative sizes: -1 means the size may still
    // arrive, while -2 gets the no-value text.
    if (total == -1) return TextValueObject(LocalizedStringOrKey(KFSTR("IN_G7")));
    if (total < 0) return TextValueObject(NoValueString());
    return TextValueObject(TAsKB::FormatAsStringDetails(total, false));
}
