/*
 * Groups nodes by the text of a property, creating a group the first time a text is seen.
 * GroupForNode reads the text and GroupForString finds or adds the group under the manager's
 * mutex, renumbering the groups after each addition. Nodes without the property share the group of
 * the empty text, which shows a default name. The app category variant ranks certain categories
 * ahead of the others and gives its header nodes a readable description of the category.
 */
#include "Browser/DataSource/TStringPropertyGroupManager.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "Shared/ICollator.h"

#include <unordered_map>

TStringPropertyGroup::TStringPropertyGroup(TGroupManager* manager, TGroupBy groupBy, const TString& value,
                                           int32_t order)
    : TGroup(manager, order), fValue(value) {
    (void)groupBy;
}

TString TStringPropertyGroup::Name() const {
    if (fValue.Length() != 0) return fValue;
    // The cast is unchecked, so a group of this type may only be created with a
    // TStringPropertyGroupManager or a class derived from it.
    return static_cast<const TStringPropertyGroupManager*>(Manager())->NameForDefaultGroup();
}

bool TStringPropertyGroupManager::GroupOrdering::operator()(const TString& a, const TString& b) const {
    // Empty text sorts after everything else. Testing `a` first also makes two empty strings
    // compare as not less, as a strict ordering requires.
    if (a.Length() == 0) return false;
    if (b.Length() == 0) return true;
    return GSystemLocaleCompare()(a, b) < 0;
}

TStringPropertyGroupManager* TStringPropertyGroupManager::Singleton(TGroupBy groupBy) {
    static std::mutex sLock;
    // Managers live for the whole process.
    static auto* const sManagers = new std::unordered_map<TGroupBy, TStringPropertyGroupManager*>;
    std::lock_guard<std::mutex> lock(sLock);
    // operator[] adds a null pointer for a new code, and the reference lets the assignment below
    // fill that same slot.
    TStringPropertyGroupManager*& manager = (*sManagers)[groupBy];
    if (!manager) manager = new TStringPropertyGroupManager(groupBy);
    return manager;
}

std::pair<TRENode, TGroupCustomNode*>
TStringPropertyGroupManager::CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                                                  const TRENode& container) const {
    return TCustomNode::MakeInstance<TStringPropertyGroupNode>(group, container);
}

std::shared_ptr<TGroup> TStringPropertyGroupManager::GroupForNode(const TRENode& node) {
    return GroupForString(GroupMappingForNode(node), TString());
}

TString TStringPropertyGroupManager::NameForDefaultGroup() const {
    return LocalizedStringOrKey(TString("GV7"));
}

TString TStringPropertyGroupManager::GroupMappingForNode(const TRENode& node) {
    // A missing property becomes empty text, so it lands in the same group as a property that is
    // present but empty.
    return node.PropertyAsString(GroupByToProperty(fGroupBy)).value_or(TString());
}

std::shared_ptr<TGroup> TStringPropertyGroupManager::GroupForString(const TString& key,
                                                                    const TString& value) {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    const auto found = fGroupMap.find(key);
    if (found != fGroupMap.end()) return found->second;
    // The text shown is `value` if there is one, else the key; it is fixed by the first call for a
    // key, and later calls get the existing group whatever they pass. The order given here is
    // provisional: with two groups present it is 12, until the loop below replaces it.
    auto group = std::make_shared<TStringPropertyGroup>(this, fGroupBy, value.Length() != 0 ? value : key,
                                                        static_cast<int32_t>(fGroupMap.size()) + 10);
    fGroupMap.emplace(key, group);
    int32_t order = 0;
    // Numbers the groups from 0 in the map's iteration order, the new one included. Groups handed
    // out earlier can change their order here, so an order read before an addition may be out of
    // date after it.
    for (auto& entry : fGroupMap)
        entry.second->SetOrder(order++);
    return group;
}

TAppCategoryGroupManager* TAppCategoryGroupManager::Singleton() {
    static TAppCategoryGroupManager* const sManager = new TAppCategoryGroupManager;
    return sManager;
}

std::pair<TRENode, TGroupCustomNode*>
TAppCategoryGroupManager::CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                                               const TRENode& container) const {
    return TCustomNode::MakeInstance<TAppCategoryGroupNode>(group, container);
}

int32_t TAppCategoryGroupManager::CategoryRank(const TString& category) {
    static const auto* const sRanks = new std::map<TString, int32_t>{
        {"public.app-category.productivity", 1},    {"public.app-category.social-networking", 2},
        {"public.app-category.video", 3},           {"public.app-category.music", 3},
        {"public.app-category.board-games", 4},     {"public.app-category.utilities", 5},
        {"public.app-category.developer-tools", 6},
    };
    const auto found = sRanks->find(category);
    // Categories without a rank come after the ranked ones.
    return found == sRanks->end() ? INT32_MAX : found->second;
}

bool TAppCategoryGroupManager::CompareGroups(const TGroup* a, const TGroup* b, bool foldersFirst) const {
    (void)foldersFirst;
    // Equal ranks fall back on the groups' own order. This settles video against music, which
    // share rank 3, and also the unranked categories among themselves.
    const int32_t ra = CategoryRank(a->Name()), rb = CategoryRank(b->Name());
    return ra < rb || (ra == rb && a->Order() < b->Order());
}

TAppCategoryGroupNode::TAppCategoryGroupNode(const std::shared_ptr<TGroup>& group, const TRENode& container)
    : TStringPropertyGroupNode(group, container) {
    if (const auto* stringGroup = dynamic_cast<const TStringPropertyGroup*>(group.get()))
        fCategory = stringGroup->Value();
    if (fCategory.Length() != 0) {
        // The description is copied into fDisplayName while the pool is still alive, so the member
        // does not depend on an autoreleased string.
        QOAutoreleasePool pool;
        if (QOString* description = QOTypeDescription(fCategory)) fDisplayName = TString(description);
    }
    // Covers both an empty category and one for which no description was found.
    if (fDisplayName.Length() == 0)
        fDisplayName =
            static_cast<const TStringPropertyGroupManager*>(group->Manager())->NameForDefaultGroup();
}
