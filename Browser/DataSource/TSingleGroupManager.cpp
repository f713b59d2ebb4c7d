/*
 * Assigns nodes to groups that are built once, in a manager's constructor, and then handed out.
 * TSingleGroupManager answers with its one group without looking at the node, while
 * TVolumeGroupManager computes an index from the node and picks from a vector with it. The same
 * index selects a volume's kind text, so the vector, the kind table and GroupForVolume have to
 * agree on one numbering. The shared managers are created on first request and then kept.
 */
#include "Browser/DataSource/TSingleGroupManager.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Nodes/TRENodeFactory.h"

#include <mutex>

namespace {

TString SingleGroupName(TGroupBy groupBy) {
    switch (groupBy) {
    case 'pnam':
        return LocalizedStringOrKey(TString("N220"));
    case 'modd':
        return LocalizedStringOrKey(TString("N221"));
    case 'logs':
        return LocalizedStringOrKey(TString("N223"));
    default:
        return TString();
    }
}

} // namespace

// A request for 'ascd', 'ludt' or 'pAdd' yields a manager constructed with 'modd', whichever of
// the four codes came first, so the result does not carry the code that was asked for.
TSingleGroupManager* TSingleGroupManager::SingleGroupManagerForGroupBy(TGroupBy groupBy) {
    static std::mutex sLock;
    static TSingleGroupManager* sDates = nullptr; // never destroyed, like every manager
    static TSingleGroupManager* sSizes = nullptr;
    static TSingleGroupManager* sNames = nullptr;
    // Held across both the null test and the creation, so two threads asking at once cannot each
    // build a manager.
    std::lock_guard<std::mutex> lock(sLock);
    switch (groupBy) {
    case 'ascd':
    case 'ludt':
    case 'modd':
    case 'pAdd':
        if (!sDates) sDates = new TSingleGroupManager('modd');
        return sDates;
    case 'logs':
        if (!sSizes) sSizes = new TSingleGroupManager('logs');
        return sSizes;
    case 'pnam':
        if (!sNames) sNames = new TSingleGroupManager('pnam');
        return sNames;
    default:
        return nullptr;
    }
}

TSingleGroupManager::TSingleGroupManager(TGroupBy groupBy)
    : TGroupManager(groupBy), fGroup(std::make_shared<TSingleGroup>(this, 0, SingleGroupName(groupBy))) {}

std::shared_ptr<TGroup> TSingleGroupManager::GroupForNode(const TRENode& node) {
    (void)node;
    return fGroup;
}

bool TSingleGroupManager::NodeMayHaveChangedGroup(const TRENode& node, uint32_t property) const {
    (void)node;
    (void)property;
    return false;
}

std::pair<TRENode, TGroupCustomNode*>
TSingleGroupManager::CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                                          const TRENode& container) const {
    return TCustomNode::MakeInstance<TSingleGroupCustomNode>(group, container);
}

TVolumeGroupManager* TVolumeGroupManager::Singleton() {
    static TVolumeGroupManager* const sManager = new TVolumeGroupManager;
    return sManager;
}

TVolumeGroupManager::TVolumeGroupManager() : TGroupManager('kind') {
    const char* const names[] = {"GV1", "GV2", "GV3", "GV4"};
    // The position in the vector and the group's order are the same i, which lets GroupForNode
    // index by the result of GroupForVolume.
    for (int32_t i = 0; i < 4; ++i)
        fGroups.push_back(std::make_shared<TVolumeGroup>(this, i, LocalizedStringOrKey(TString(names[i]))));
}

TVolumeGroupIndex TVolumeGroupManager::GroupForVolume(const TRENode& node) {
    // The order of the tests decides for volumes that fit several: the startup disk gives 0 even
    // when it is removable, and a volume both remote and removable gives 3, not 2.
    if (node.GetSource() == TRENodeFactory::StartupDisk()) return 0;
    if (node.IsRemote()) return 3;
    if (node.IsRemovableMedia()) return 2;
    return 1;
}

TString TVolumeGroupManager::VolumeKind(const TRENode& node) {
    const char* const kinds[] = {"GV1.1", "GV2.1", "GV3.1", "GV4.1"};
    return LocalizedStringOrKey(TString(kinds[GroupForVolume(node)]));
}

std::shared_ptr<TGroup> TVolumeGroupManager::GroupForNode(const TRENode& node) {
    return fGroups[static_cast<size_t>(GroupForVolume(node))];
}

bool TVolumeGroupManager::NodeMayHaveChangedGroup(const TRENode& node, uint32_t property) const {
    (void)node;
    (void)property;
    return false;
}

std::pair<TRENode, TGroupCustomNode*>
TVolumeGroupManager::CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                                          const TRENode& container) const {
    return TCustomNode::MakeInstance<TVolumeGroupNode>(group, container);
}
