// The size extractors: the total logical or physical size of the selected items. Folder and
// package sizes are worked out by the node layer in the background, so a size can be unknown for a
// while: the extractors remember every node's latest size per property, give the total only when
// no node is pending (never a partial sum), and tell from a batch of node changes whether the
// total needs recomputing.
//
// Sizes are signed 64-bit byte counts; -1 means not known yet, -2 that no size can be given. A
// node the user may not look into counts 0 bytes.
//
// The prefetch runs on the prefetch queue and only reads node properties; everything else,
// including both collections, runs on the thread that extracts.
#pragma once

#include "ItemInfo/RV_IPropertyValueExtractor.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QODictionary.h"

#include <cstdint>
#include <map>

class RV_IPropertySizeExtractor : public RV_IPropertyValueExtractor {
    QO_CLASS(RV_IPropertySizeExtractor, RV_IPropertyValueExtractor)
public:
    // Prefetches.
    RV_IPropertyValueExtractor* init() override;
    // The base rule, no node is a remote place or share point (0x400008c1004000), and not every
    // node is a volume.
    bool isApplicableToNodes(const TRENodeVector& nodes) override;
    // 'ownr', 'prvs', 'usac', 'usgr'.
    bool needsUpdateForProperty(OSType property) override;
    // Reads the logical size of each node that is neither a volume nor an alias, synchronously,
    // until `cancelled` is set.
    void prefetchValueOnSecondaryThread_cancelled(const TRENodeVector& nodes,
                                                  const std::atomic<bool>* cancelled) override;
    // Fixes `nodesToSize` on the first call after a flush, sizes each of them but volumes, and
    // answers `computeValue`.
    TQORef<QOObject> extractValueFromNodes(const TRENodeVector& nodes) override;
    // Empties both collections and prefetches again.
    void flush() override;

    // Sizes one node and records it; -50 in the base.
    virtual OSStatus extractValueFromNode(const TRENode& node);
    // The value of the recorded sizes; `defaultValue` in the base.
    virtual TQORef<QOObject> computeValue();
    TQORef<QOObject> value() { return defaultValue(); }

    void setValue_forProperty_ofNode(int64_t size, OSType property, const TRENode& node);
    // The recorded size; -1 when the node or the property has none.
    int64_t valueForProperty_ofNode(OSType property, const TRENode& node) const;
    // -1 for an empty map; the first negative size in map order ends the walk (-2 stays -2, any
    // other is -1); else the sum.
    int64_t sumValueForProperty(OSType property) const;
    virtual bool isWaitingForPendingNode(const TRENode& node) const;
    bool isWaitingForPendingNodes() const;
    // Whether the pairs make the total stale: a pair naming a node not being sized flushes and
    // answers true; a pair naming a sized node re-sizes it and answers true once its status is 0
    // and no node is pending.
    bool updateNeededWithUpdateList(const TNodePropertyUpdateList& list);
    // True as soon as one list, in map order, answers true.
    bool updateNeededWithChangedMap(const TNodePropertyChangedMap& map);

    const TRENodeVector& nodesToSize() const { return _nodesToSize; }

private:
    TRENodeVector _nodesToSize;
    std::map<TRENode, TQORef<QOMutableDictionary>> _nodesAndSizeMap;
};

// Sums one property, 'logs' (logical) or 'phys' (physical).
class RV_TSizePropertyExtractor : public RV_IPropertySizeExtractor {
    QO_CLASS(RV_TSizePropertyExtractor, RV_IPropertySizeExtractor)
public:
    RV_TSizePropertyExtractor* initWithProperty(OSType property);
    // The number -1.
    TQORef<QOObject> defaultValue() override;
    // The property itself, 'comp' for a physical size, else the base's answer.
    bool needsUpdateForProperty(OSType property) override;
    // A container or package the user may not look into counts 0; else the node layer's size
    // (-1 while it is being worked out): status 0, or -8074 for a negative size.
    OSStatus extractValueFromNode(const TRENode& node) override;
    // The recorded size is -1.
    bool isWaitingForPendingNode(const TRENode& node) const override;
    // The number of the total.
    TQORef<QOObject> computeValue() override;

    OSType property() const { return _property; }

private:
    OSType _property = 'logs';
};

class RV_TPropertyLogicalSizeExtractor : public RV_TSizePropertyExtractor {
    QO_CLASS(RV_TPropertyLogicalSizeExtractor, RV_TSizePropertyExtractor)
public:
    // initWithProperty 'logs'.
    RV_IPropertyValueExtractor* init() override;
};

// The column preview's size text: the "IN_G7" text while pending, the no-value text for a remote
// place or share point as the first node, else the size in kilobytes.
class RV_TPropertyColumnPreviewSizeExtractor : public RV_TPropertyLogicalSizeExtractor {
    QO_CLASS(RV_TPropertyColumnPreviewSizeExtractor, RV_TPropertyLogicalSizeExtractor)
public:
    TQORef<QOObject> defaultValue() override;
    void prefetchValueOnSecondaryThread_cancelled(const TRENodeVector& nodes,
                                                  const std::atomic<bool>* cancelled) override;
    TQORef<QOObject> extractValueFromNodes(const TRENodeVector& nodes) override;
    TQORef<QOObject> computeValue() override;
};
