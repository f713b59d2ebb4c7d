// Groups and group managers. When a browser view is grouped, the data source hands the children
// of an open container to the group manager of its group-by code, gets back a map from groups to
// nodes, and shows each group as a group node (a custom node) whose children are the members.
//
// TGroup: one group of one manager, shared. Its order is its position in the manager's display
// order; managers renumber it while comparators may read it, so it is atomic.
// TGroupManager: turns nodes into groups for one code. Managers are made once per process and
// never destroyed (the data sources and group nodes hold plain pointers). The recursive mutex is
// held by every sort or merge that compares groups of the manager, and by the managers that keep
// state while they change it; nothing that runs on a sort's worker threads takes it.
// TGroupCustomNode: the node that stands for one group inside one container.
#pragma once

#include "Browser/DataSource/TGroupBy.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TRENodeVector.h"
#include "Shared/TString.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

class TGroupManager;

// Posted on the local default centre, with no object, when a grouping's groups were redefined
// (a day change, a change of the search categories).
extern const char* const kGroupDefinitionChangedNotification;
// Tells the observers of the containers that their grouping changed, then posts the
// notification above.
void NotifyGroupDefinitionChanged(const TRENodeVector& containers);

class TGroup : public std::enable_shared_from_this<TGroup> {
public:
    TGroup(TGroupManager* manager, int32_t order) : fManager(manager), fOrder(order) {}
    TGroup(const TGroup&) = delete;
    TGroup& operator=(const TGroup&) = delete;
    virtual ~TGroup() = default;
    // The display name (the group header's title).
    virtual TString Name() const = 0;

    TGroupManager* Manager() const { return fManager; }
    int32_t Order() const { return fOrder.load(std::memory_order_relaxed); }
    void SetOrder(int32_t order) { fOrder.store(order, std::memory_order_relaxed); }

private:
    TGroupManager* const fManager; // not owned: managers live for the whole process
    std::atomic<int32_t> fOrder;
};

// Groups to their nodes, ordered by the groups' addresses (not by display order). A null group
// collects the nodes that belong to no group (for the tags grouping: nodes to take out of their
// current group).
using TGroupNodeMap = std::map<std::shared_ptr<TGroup>, TRENodeVector>;

class TGroupCustomNode;

// The containers that show a manager's group nodes, each with the number of live group nodes in
// it. Not synchronised: the owning manager guards it with its own lock.
class TObservedContainers {
public:
    void Start(const TRENode& container) { ++fCounts[container]; }
    // Counts down; the entry goes when the count was 1 or less. An unknown container is ignored.
    void Stop(const TRENode& container);
    TRENodeVector Containers() const;
    const std::unordered_map<TRENode, int>& Counts() const { return fCounts; }

private:
    std::unordered_map<TRENode, int> fCounts;
};

class TGroupManager {
public:
    explicit TGroupManager(TGroupBy groupBy) : fGroupBy(groupBy) {}
    TGroupManager(const TGroupManager&) = delete;
    TGroupManager& operator=(const TGroupManager&) = delete;

    // The manager of a grouping code for a container; null when the code groups nothing.
    static TGroupManager* GroupManagerForGroupBy(TGroupBy groupBy, const TRENode& container,
                                                 bool calculateFolderSizes);

    // A new group node for the group shown in the container: the node's handle and the object.
    virtual std::pair<TRENode, TGroupCustomNode*>
    CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                         const TRENode& container) const = 0;
    // Whether a change of the property can move the node to another group: the grouping's own
    // property.
    virtual bool NodeMayHaveChangedGroup(const TRENode& node, uint32_t property) const;
    // Whether the order of the groups can change while the grouping stays the same.
    virtual bool GroupOrderMayChange() const { return false; }
    virtual bool IsInitiallyExpandedAsDesktopStack(const TGroup* group) const;
    // Whether a goes before b in increasing order: by order, signed.
    virtual bool CompareGroups(const TGroup* a, const TGroup* b, bool foldersFirst) const;
    // Appends each node, in input order, to the vector of its group.
    virtual void GroupNodes(const TRENodeVector& nodes, TGroupNodeMap& result);
    // The same object, or the same class made for the same code.
    virtual bool operator==(const TGroupManager& other) const;
    virtual std::shared_ptr<TGroup> GroupForNode(const TRENode& node) = 0;
    virtual ~TGroupManager() = default;

    TGroupBy GroupBy() const { return fGroupBy; }
    // Held by the sorts and merges that compare this manager's groups.
    std::recursive_mutex& Mutex() const { return fMutex; }
    // Holds the manager's mutex until the guard goes; an empty guard for a null manager.
    static std::unique_lock<std::recursive_mutex> MakeLockGuard(const TGroupManager* manager) {
        return manager ? std::unique_lock<std::recursive_mutex>(manager->fMutex)
                       : std::unique_lock<std::recursive_mutex>();
    }

protected:
    mutable std::recursive_mutex fMutex;
    const TGroupBy fGroupBy;
};

// A visible, fully formed container without children, volume or view settings, with the generic
// folder icon, whose parent is the container it is shown in.
class TGroupCustomNode : public TCustomNode {
public:
    TGroupCustomNode(const std::shared_ptr<TGroup>& group, const TRENode& container);

    const std::shared_ptr<TGroup>& Group() const { return fGroup; }
    const TRENode& Container() const { return fContainer; }

    TRENode GetSource() const override { return ClientNode(); }
    uint32_t GetPermissions(uint32_t requested) const override { return requested & 0x7FED1780; }
    TRENode FindChild(const TString& name) const override;
    NodeKindFlags NodeIs(NodeKindFlags mask) const override { return mask & 0x0020100B; }
    TRENode GetParent() const override { return fContainer; }
    TRENode GetVolume() const override { return TRENode(); }
    TIconRef Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const override;
    bool IconIsFetched() const override { return true; }
    // 'fdsc' reads true and writes nothing (success).
    rstd::optional_err<bool> PropertyAsBool(OSType code) const override;
    OSStatus SetPropertyAsBool(OSType code, bool value) override;
    // The container's answer.
    OSStatus GetPropertyAsDictionary(OSType code, TRef<KFMutableDictionaryRef>& out) const override;
    std::unique_ptr<ICustomNodeIterator> NewIterator(const TNodeObserver* observer, FetchProperties fetch,
                                                     IterateOver scope,
                                                     std::atomic<bool>* cancel) const override;
    KFMutableDictionaryRef ViewSettingsDictionary() const override { return nullptr; }
    void SetViewSettingsDictionary(KFDictionaryRef dictionary) const override { (void)dictionary; }

private:
    std::shared_ptr<TGroup> fGroup;
    TRENode fContainer;
    TIconRef fIcon;
};

// The group node whose name is its group's name.
class TNamedGroupCustomNode : public TGroupCustomNode {
public:
    using TGroupCustomNode::TGroupCustomNode;
    TString Name() const override { return Group() ? Group()->Name() : TString(); }
};
