// Grouping by size ('logs'): size classes whose bounds grow by a sequence of multipliers from 100
// bytes upward (with the default multiplier 10: under 100, 100 to 1,000, 1,000 to 10,000, ...),
// largest class first, then a group for items whose size is unknown or not computed (folders
// when folder sizes are off). The classes are fixed when the manager is made; the manager is
// immutable afterwards, so it needs no lock.
#pragma once

#include "Browser/DataSource/TGroupManager.h"

#include <vector>

class QOObject;

class TSizeGroup : public TGroup {
public:
    TSizeGroup(TGroupManager* manager, int32_t order, int64_t lower, int64_t upper)
        : TGroup(manager, order), fLower(lower), fUpper(upper) {}
    // "GV9" for the unknown-size group, "GV10" with the upper bound for the smallest class,
    // "GV11" with both bounds for the others.
    TString Name() const override;
    // The half-open class [lower, upper).
    int64_t Lower() const { return fLower; }
    int64_t Upper() const { return fUpper; }

private:
    const int64_t fLower, fUpper;
};

class TSizeGroupManager : public TGroupManager {
public:
    // The manager for the folder-sizes setting (two at most); the first request's code is kept.
    static TSizeGroupManager* Singleton(TGroupBy groupBy, bool folderSizes);

    // Classes from the stored multipliers (preference 307) when usable, else from 10.
    TSizeGroupManager(TGroupBy groupBy, bool folderSizes);
    // Classes from the given multipliers, read as the stored preference is.
    TSizeGroupManager(TGroupBy groupBy, bool folderSizes, const QOObject* multipliers);

    // The multipliers of a stored value: an array whose every entry reads as an integer of at
    // least 2, in non-decreasing order; anything else gives the single multiplier 10.
    static std::vector<int64_t> MultipliersFrom(const QOObject* stored);

    // The node's size for the code, or -1 (unknown; a container while folder sizes are off).
    int64_t NodeSize(const TRENode& node) const;
    // The unknown-size group for a negative size; the class holding the size; none above the
    // top class.
    std::shared_ptr<TGroup> GroupForSize(int64_t size) const;
    std::shared_ptr<TGroup> GroupForNode(const TRENode& node) override {
        return GroupForSize(NodeSize(node));
    }
    std::pair<TRENode, TGroupCustomNode*>
    CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                         const TRENode& container) const override;

    // In display order.
    const std::vector<std::shared_ptr<TSizeGroup>>& Groups() const { return fGroups; }
    bool FolderSizes() const { return fFolderSizes; }

private:
    void MakeGroups(const std::vector<int64_t>& multipliers);

    std::vector<std::shared_ptr<TSizeGroup>> fGroups;
    const bool fFolderSizes;
};

class TSizeGroupNode : public TNamedGroupCustomNode {
public:
    using TNamedGroupCustomNode::TNamedGroupCustomNode;
};
