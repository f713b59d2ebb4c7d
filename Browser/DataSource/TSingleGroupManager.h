// Groupings with fixed groups: one group for every node (grouping by name, and the single-group
// forms of the date and size codes), and the four volume groups of the computer container
// (startup disk, other local disks, removable media, network volumes). Neither changes after
// construction.
#pragma once

#include "Browser/DataSource/TGroupManager.h"

#include <vector>

class TSingleGroup : public TGroup {
public:
    TSingleGroup(TGroupManager* manager, int32_t order, const TString& name)
        : TGroup(manager, order), fName(name) {}
    TString Name() const override { return fName; }

private:
    const TString fName;
};

class TSingleGroupCustomNode : public TNamedGroupCustomNode {
public:
    using TNamedGroupCustomNode::TNamedGroupCustomNode;
};

class TSingleGroupManager : public TGroupManager {
public:
    // The shared manager of a code: the 'modd' one for the four date codes, the 'logs' one, the
    // 'pnam' one; null for any other code.
    static TSingleGroupManager* SingleGroupManagerForGroupBy(TGroupBy groupBy);

    // Its one group is named "N220" ('pnam'), "N221" ('modd'), "N223" ('logs'), else empty.
    explicit TSingleGroupManager(TGroupBy groupBy);

    std::shared_ptr<TGroup> GroupForNode(const TRENode& node) override;
    bool NodeMayHaveChangedGroup(const TRENode& node, uint32_t property) const override;
    std::pair<TRENode, TGroupCustomNode*>
    CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                         const TRENode& container) const override;

private:
    const std::shared_ptr<TGroup> fGroup;
};

// The index of a volume's group.
using TVolumeGroupIndex = int32_t;

class TVolumeGroup : public TSingleGroup {
public:
    using TSingleGroup::TSingleGroup;
};

class TVolumeGroupNode : public TNamedGroupCustomNode {
public:
    using TNamedGroupCustomNode::TNamedGroupCustomNode;
};

class TVolumeGroupManager : public TGroupManager {
public:
    static TVolumeGroupManager* Singleton();

    TVolumeGroupManager();

    // 0 the startup disk, 3 a network volume, 2 removable media, 1 any other.
    static TVolumeGroupIndex GroupForVolume(const TRENode& node);
    // The kind text of a volume by its group ("GV1.1" to "GV4.1").
    static TString VolumeKind(const TRENode& node);

    std::shared_ptr<TGroup> GroupForNode(const TRENode& node) override;
    bool NodeMayHaveChangedGroup(const TRENode& node, uint32_t property) const override;
    std::pair<TRENode, TGroupCustomNode*>
    CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                         const TRENode& container) const override;

private:
    std::vector<std::shared_ptr<TGroup>> fGroups;
};
