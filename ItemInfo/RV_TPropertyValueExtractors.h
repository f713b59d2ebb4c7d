// The property value extractors of the info and preview rows: name, share owner, kind, short
// version, the creation, modification and last-opened dates, and the icon. Each answers the
// questions of RV_IPropertyValueExtractor; what a member adds is said beside it.
//
// Kind flags read here (TRENode::NodeIs): the remote-place mask (computer node, shared server,
// shared network, shared neighbourhood and 0x40000000000000) and the modification mask (computer
// node, shared network, shared neighbourhood, wireless-sharing node and 0x40000000000000).
#pragma once

#include "ItemInfo/RV_IPropertyValueExtractor.h"
#include "ItemInfo/RV_TNodesAndValues.h"
#include "Nodes/TRENode.h"

#include <cstdint>

inline constexpr uint64_t kRemotePlaceNodeMask = 0x40000841004000ULL;
inline constexpr uint64_t kModificationExcludedNodeMask = 0x40040840004000ULL;

// The display name of one node (of the canned search it lies in), through the "IN3" message.
class RV_TPropertyNameExtractor : public RV_IPropertyTextExtractor {
    QO_CLASS(RV_TPropertyNameExtractor, RV_IPropertyTextExtractor)
public:
    TQORef<QOObject> extractValueFromNodes(const TRENodeVector& nodes) override;
    bool needsUpdateForProperty(OSType property) override; // 'dnam', 'hext', 'pnam'
};

// The owners of shared cloud-drive items, each once, joined by the list separator.
class RV_TPropertyNimbraShareOwnerExtractor : public RV_IPropertyTextExtractor {
    QO_CLASS(RV_TPropertyNimbraShareOwnerExtractor, RV_IPropertyTextExtractor)
public:
    TQORef<QOObject> extractValueFromNodes(const TRENodeVector& nodes) override;
    bool needsUpdateForProperty(OSType property) override; // 'ishp', 'lsed', 'lsme', 'ubqt'
    // The base rule, and every node is a shared cloud-drive item.
    bool isApplicableToNodes(const TRENodeVector& nodes) override;
};

// One node's kind ('kipl'); for several, the counts of aliases, applications, documents, folders
// and volumes.
class RV_TPropertyKindExtractor : public RV_IPropertyTextExtractor {
    QO_CLASS(RV_TPropertyKindExtractor, RV_IPropertyTextExtractor)
public:
    TQORef<QOObject> extractValueFromNodes(const TRENodeVector& nodes) override;
    bool needsUpdateForProperty(OSType property) override; // 'kipl'
    // The kind text of the nodes (the algorithm above), shared by the members.
    static TString KindOfNodes(const TRENodeVector& nodes);
};

// One application's type description with its processor platforms when its URL has one; else
// the plain kind. (Applications here are desktop entries, which carry none.)
class RV_TPropertyKindWithArchitectureExtractor : public RV_TPropertyKindExtractor {
    QO_CLASS(RV_TPropertyKindWithArchitectureExtractor, RV_TPropertyKindExtractor)
public:
    TQORef<QOObject> extractValueFromNodes(const TRENodeVector& nodes) override;
    bool needsUpdateForProperty(OSType property) override; // 'kind', 'kipl'
};

// The column preview's kind: prefetched, and the no-value text for an empty kind.
class RV_TPropertyColumnPreviewKindExtractor : public RV_TPropertyKindExtractor {
    QO_CLASS(RV_TPropertyColumnPreviewKindExtractor, RV_TPropertyKindExtractor)
public:
    RV_IPropertyValueExtractor* init() override;
    void prefetchValueOnSecondaryThread_cancelled(const TRENodeVector& nodes,
                                                  const std::atomic<bool>* cancelled) override;
    TQORef<QOObject> extractValueFromNodes(const TRENodeVector& nodes) override;
    TQORef<QOObject> defaultValue() override; // NoValueString
    void flush() override;
};

// -- Dates. Values are summaries (a date, a date interval or a text); the default is the
// distant past.

class RV_IPropertyCreationDateExtractor : public RV_IPropertyDateExtractor {
    QO_CLASS(RV_IPropertyCreationDateExtractor, RV_IPropertyDateExtractor)
public:
    // The summary's object for display.
    TQORef<QOObject> extractValueFromNodes(const TRENodeVector& nodes) override;
    // The summary the value comes from: every node's date, or in the preview from 2001 nodes on
    // only the earliest and the latest node's.
    TQORef<RV_TNodesAndValues> summaryOfNodes(const TRENodeVector& nodes);
    TQORef<QOObject> defaultValue() override;
    bool needsUpdateForProperty(OSType property) override; // 'ascd'
};

class RV_TPropertyCreationDateExtractor : public RV_IPropertyCreationDateExtractor {
    QO_CLASS(RV_TPropertyCreationDateExtractor, RV_IPropertyCreationDateExtractor)
public:
    // The base rule, and at least one node is not a remote place.
    bool isApplicableToNodes(const TRENodeVector& nodes) override;
};

class RV_TPropertyColumnPreviewCreationDateExtractor : public RV_TPropertyCreationDateExtractor {
    QO_CLASS(RV_TPropertyColumnPreviewCreationDateExtractor, RV_TPropertyCreationDateExtractor)
public:
    RV_IPropertyValueExtractor* init() override; // forPreview
};

class RV_IPropertyModificationDateExtractor : public RV_IPropertyDateExtractor {
    QO_CLASS(RV_IPropertyModificationDateExtractor, RV_IPropertyDateExtractor)
public:
    // The summary's object for display.
    TQORef<QOObject> extractValueFromNodes(const TRENodeVector& nodes) override;
    // The summary the value comes from: every node's date, or in the preview from 2001 nodes on
    // only the earliest and the latest node's.
    TQORef<RV_TNodesAndValues> summaryOfNodes(const TRENodeVector& nodes);
    TQORef<QOObject> defaultValue() override;
    bool needsUpdateForProperty(OSType property) override; // 'modd'
    // Its own rule: an empty vector applies; otherwise no node has a flag of the modification
    // mask.
    bool isApplicableToNodes(const TRENodeVector& nodes) override;
};

class RV_TPropertyModificationDateExtractor : public RV_IPropertyModificationDateExtractor {
    QO_CLASS(RV_TPropertyModificationDateExtractor, RV_IPropertyModificationDateExtractor)
public:
    // The base's rule, not empty, and at least one node is not a remote place.
    bool isApplicableToNodes(const TRENodeVector& nodes) override;
};

class RV_TPropertyColumnPreviewModificationDateExtractor : public RV_TPropertyModificationDateExtractor {
    QO_CLASS(RV_TPropertyColumnPreviewModificationDateExtractor, RV_TPropertyModificationDateExtractor)
public:
    RV_IPropertyValueExtractor* init() override; // forPreview
};

class RV_IPropertyLastOpenedDateExtractor : public RV_IPropertyDateExtractor {
    QO_CLASS(RV_IPropertyLastOpenedDateExtractor, RV_IPropertyDateExtractor)
public:
    RV_IPropertyValueExtractor* init() override; // prefetches
    void prefetchValueOnSecondaryThread_cancelled(const TRENodeVector& nodes,
                                                  const std::atomic<bool>* cancelled) override;
    TQORef<QOObject> extractValueFromNodes(const TRENodeVector& nodes) override;
    TQORef<QOObject> defaultValue() override;
    bool needsUpdateForProperty(OSType property) override; // 'modd', 'ludt'
    void flush() override;
};

class RV_TPropertyLastOpenedDateExtractor : public RV_IPropertyLastOpenedDateExtractor {
    QO_CLASS(RV_TPropertyLastOpenedDateExtractor, RV_IPropertyLastOpenedDateExtractor)
public:
    // Not for more than 500 nodes in the preview; otherwise the base rule and at least one node
    // is not a remote place.
    bool isApplicableToNodes(const TRENodeVector& nodes) override;
};

class RV_TPropertyColumnPreviewLastOpenedDateExtractor : public RV_TPropertyLastOpenedDateExtractor {
    QO_CLASS(RV_TPropertyColumnPreviewLastOpenedDateExtractor, RV_TPropertyLastOpenedDateExtractor)
public:
    RV_IPropertyValueExtractor* init() override; // forPreview
};

// The short and system versions of one node (a volume's build version).
class RV_TPropertyShortVersionExtractor : public RV_IPropertyTextExtractor {
    QO_CLASS(RV_TPropertyShortVersionExtractor, RV_IPropertyTextExtractor)
public:
    TQORef<QOObject> extractValueFromNodes(const TRENodeVector& nodes) override;
    bool needsUpdateForProperty(OSType property) override; // 'shvr', 'sybv', 'syvr'
    // Exactly one node, neither an alias nor the computer node.
    bool isApplicableToNodes(const TRENodeVector& nodes) override;
};

// The nodes' common icon (of at most the first 100), else the multiple-documents image; never
// fetched synchronously on the main thread.
class RV_TPropertyIconExtractor : public RV_IPropertyImageExtractor {
    QO_CLASS(RV_TPropertyIconExtractor, RV_IPropertyImageExtractor)
public:
    // 32 points, the primary screen's scale, the application's appearance.
    RV_IPropertyValueExtractor* init() override;
    TQORef<QOObject> extractValueFromNodes(const TRENodeVector& nodes) override;
    // 'aslk', 'cicn', 'dnam', 'icon', 'inpr', 'pnam', 'usac'
    bool needsUpdateForProperty(OSType property) override;

    bool darkBackground() const { return _darkBackground; }
    void setDarkBackground(bool flag);
    double iconSize() const { return _iconSize; }
    virtual void setIconSize(double size);
    double scaleFactor() const { return _scaleFactor; }
    void setScaleFactor(double scale);
    // {iconSize, scaleFactor, darkBackground, false}; observers of "imageSpec" hear changes of
    // the three.
    IconImageSpec imageSpec() const;

private:
    bool _darkBackground = false;
    double _iconSize = 32.0;
    double _scaleFactor = 1.0;
};
