/*
 * Chooses the manager for a group-by code and supplies the defaults that managers and group nodes
 * inherit. GroupNodes asks the virtual GroupForNode about each node, so a manager need only
 * implement that, and overrides GroupNodes when it can read properties in bulk. TGroupCustomNode
 * makes a group look like a folder inside its container, while TObservedContainers counts the
 * containers to pass to NotifyGroupDefinitionChanged when the groups are redefined.
 */
#include "Browser/DataSource/TGroupManager.h"

#include "Browser/DataSource/TDatePropertyGroupManager.h"
#include "Browser/DataSource/TKindGroupManager.h"
#include "Browser/DataSource/TSingleGroupManager.h"
#include "Browser/DataSource/TSizeGroupManager.h"
#include "Browser/DataSource/TStringPropertyGroupManager.h"
#include "Browser/DataSource/TTagsGroupManager.h"

#include "Nodes/TChildrenIterator.h"
#include "Platform/Graphics/IconRef.h"

#include "Nodes/TNodeObserver.h"
#include "Platform/Object/QONotificationCenter.h"

#include <typeinfo>

const char* const kGroupDefinitionChangedNotification = "kGroupDefinitionChangedNotification";

void NotifyGroupDefinitionChanged(const TRENodeVector& containers) {
    TNodeObserver::NotifyGroupDefinitionChanged(containers);
    QOAutoreleasePool pool;
    QONotificationCenter::defaultCenter()->postNotificationName_object(
        QOString::stringWithUTF8String(kGroupDefinitionChangedNotification), nullptr);
}

void TObservedContainers::Stop(const TRENode& container) {
    const auto found = fCounts.find(container);
    if (found == fCounts.end()) return;
    // The last group node of a container removes the entry, so Containers no longer reports it; a
    // count of 3 needs three stops.
    if (found->second <= 1)
        fCounts.erase(found);
    else
        --found->second;
}

TRENodeVector TObservedContainers::Containers() const {
    TRENodeVector containers;
    containers.reserve(fCounts.size());
    // The order follows the hash map and carries no meaning.
    for (const auto& entry : fCounts)
        containers.push_back(entry.first);
    return containers;
}

bool TGroupManager::NodeMayHaveChangedGroup(const TRENode& node, uint32_t property) const {
    (void)node;
    return property == GroupByToProperty(fGroupBy);
}

bool TGroupManager::IsInitiallyExpandedAsDesktopStack(const TGroup* group) const {
    (void)group;
    return false;
}

bool TGroupManager::CompareGroups(const TGroup* a, const TGroup* b, bool foldersFirst) const {
    (void)foldersFirst;
    // Signed, so a negative order sorts before 0.
    return a->Order() < b->Order();
}

// operator[] creates a group's vector at its first node, so no group in the result is empty
// because of this loop. A null group is a valid key.
void TGroupManager::GroupNodes(const TRENodeVector& nodes, TGroupNodeMap& result) {
    for (const TRENode& node : nodes)
        result[GroupForNode(node)].push_back(node);
}

bool TGroupManager::operator==(const TGroupManager& other) const {
    if (&other == this) return true;
    // typeid gives the dynamic class of both objects, so an override may cast other to its own
    // class once this test has passed.
    return typeid(*this) == typeid(other) && fGroupBy == other.fGroupBy;
}

TGroupCustomNode::TGroupCustomNode(const std::shared_ptr<TGroup>& group, const TRENode& container)
    : fGroup(group), fContainer(container),
      fIcon(kIconRefSystemDomain, kIconRefSystemCreator, OSType('fldr')) {}

TRENode TGroupCustomNode::FindChild(const TString& name) const {
    (void)name;
    return TRENode();
}

TIconRef TGroupCustomNode::Icon(uint32_t size, uint32_t options, int16_t* outLabel, bool flag) const {
    (void)size;
    (void)options;
    (void)outLabel;
    (void)flag;
    return fIcon;
}

// Reads and writes of 'fdsc' are both answered here, so setting it to false succeeds and it still
// reads true.
rstd::optional_err<bool> TGroupCustomNode::PropertyAsBool(OSType code) const {
    if (code == 'fdsc') return true;
    return TCustomNode::PropertyAsBool(code);
}

OSStatus TGroupCustomNode::SetPropertyAsBool(OSType code, bool value) {
    if (code == 'fdsc') return 0;
    return TCustomNode::SetPropertyAsBool(code, value);
}

OSStatus TGroupCustomNode::GetPropertyAsDictionary(OSType code, TRef<KFMutableDictionaryRef>& out) const {
    return fContainer.GetPropertyAsDictionary(code, out);
}

std::unique_ptr<ICustomNodeIterator> TGroupCustomNode::NewIterator(const TNodeObserver* observer,
                                                                   FetchProperties fetch, IterateOver scope,
                                                                   std::atomic<bool>* cancel) const {
    (void)observer;
    (void)fetch;
    (void)cancel;
    // Built over an empty vector: iterating the group node itself yields no children.
    return std::make_unique<TChildrenIterator>(TRENodeVector(), scope, true);
}

// Can return null, which callers must handle; MakeLockGuard accepts it. The folder size flag
// matters only to the size grouping.
TGroupManager* TGroupManager::GroupManagerForGroupBy(TGroupBy groupBy, const TRENode& container,
                                                     bool calculateFolderSizes) {
    switch (groupBy) {
    case 'apcp':
        return TAppCategoryGroupManager::Singleton();
    case 'ascd':
    case 'ludt':
    case 'modd':
    case 'pAdd':
        return TDatePropertyGroupManager::Singleton(groupBy);
    case 'kind':
        // Kind is the one code whose manager depends on the container: network places group by the
        // kind string, the computer node by volume, and other containers by kind.
        if (container.IsSharedNetwork() || container.IsSharedNeighborhood())
            return TStringPropertyGroupManager::Singleton('kind');
        if (container.IsComputerNode()) return TVolumeGroupManager::Singleton();
        return TKindGroupManager::Singleton();
    case 'logs':
        return TSizeGroupManager::Singleton('logs', calculateFolderSizes);
    case 'pnam':
        return TSingleGroupManager::SingleGroupManagerForGroupBy('pnam');
    case 'ftat':
        return TTagsGroupManager::Singleton();
    case 'pOpn':
        return TOpenerAppGroupManager::Singleton();
    // Reached by 0 and also by codes that have a stored name but no case here, such as 'labl' and
    // 'ishp'.
    default:
        return nullptr;
    }
}
