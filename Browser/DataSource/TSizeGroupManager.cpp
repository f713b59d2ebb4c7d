/*
 * Sorts sizes into half-open classes computed once from a list of multipliers. Construction passes
 * the stored value through MultipliersFrom, and MakeGroups turns the resulting list into fGroups.
 * A lookup then goes from the node through NodeSize to GroupForSize, which reads that vector
 * without changing it. Between those two, a negative number stands for a size that is not
 * available.
 */
#include "Browser/DataSource/TSizeGroupManager.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOArray.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TValueConverter.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace {
constexpr int64_t kMaxSize = std::numeric_limits<int64_t>::max();
constexpr UDefaults::RegistryID kGroupBySizeMultipliersRegID = UDefaults::RegistryID(307);
} // namespace

TString TSizeGroup::Name() const {
    // An upper bound of 0 marks the unknown-size group. The size classes end at 100 or above, so
    // none of them can be mistaken for it.
    if (fUpper == 0) return LocalizedStringOrKey(TString("GV9"));
    const TString upper = TAsKB::FormatAsStringDetails(fUpper, false);
    if (fLower == 0)
        return TString::WithFormat(LocalizedStringOrKey(TString("GV10")), upper, TString(), TString(),
                                   TString(), TString());
    return TString::WithFormat(LocalizedStringOrKey(TString("GV11")),
                               TAsKB::FormatAsStringDetails(fLower, false), upper, TString(), TString(),
                               TString());
}

TSizeGroupManager* TSizeGroupManager::Singleton(TGroupBy groupBy, bool folderSizes) {
    static std::mutex sLock;
    static TSizeGroupManager* sManagers[2] = {nullptr, nullptr}; // never destroyed
    std::lock_guard<std::mutex> lock(sLock);
    TSizeGroupManager*& manager = sManagers[folderSizes ? 1 : 0];
    if (!manager) manager = new TSizeGroupManager(groupBy, folderSizes);
    return manager;
}

TSizeGroupManager::TSizeGroupManager(TGroupBy groupBy, bool folderSizes)
    : TSizeGroupManager(groupBy, folderSizes,
                        RV_TUserDefaults::objectForRegID(QOClassMsg{}, kGroupBySizeMultipliersRegID)) {}

TSizeGroupManager::TSizeGroupManager(TGroupBy groupBy, bool folderSizes, const QOObject* multipliers)
    : TGroupManager(groupBy), fFolderSizes(folderSizes) {
    MakeGroups(MultipliersFrom(multipliers));
}

// One unusable entry discards the whole list: {2, 5} is used as it is, while {2, 1} and {2, 5, 5}
// both give {10}. The result is never empty, which MakeGroups relies on when it calls back().
std::vector<int64_t> TSizeGroupManager::MultipliersFrom(const QOObject* stored) {
    const std::vector<int64_t> fallback{10};
    const QOArray* array = qo_cast<QOArray>(const_cast<QOObject*>(stored));
    if (!array || array->count() == 0) return fallback;
    std::vector<int64_t> multipliers;
    for (QOUInteger i = 0; i < array->count(); ++i) {
        int64_t value = 0;
        if (!RV_TValueConverter::object_sint64Value(array->objectAtIndex(i), &value) || value < 2)
            return fallback;
        // A decreasing step would let a later product outgrow the bound the rounds are checked
        // against (and overflow), and a repeated one would make an empty class: only increasing
        // sequences are used.
        if (!multipliers.empty() && value <= multipliers.back()) return fallback;
        multipliers.push_back(value);
    }
    return multipliers;
}

void TSizeGroupManager::MakeGroups(const std::vector<int64_t>& multipliers) {
    std::vector<std::shared_ptr<TSizeGroup>> groups;
    groups.push_back(std::make_shared<TSizeGroup>(this, 0, 0, 100));
    const int64_t last = multipliers.back();
    // Makes sure that 100 * last, the largest product of the first round, fits in 64 bits. With a
    // larger multiplier only the class from 0 to 100 is made.
    if (kMaxSize / last >= 101) {
        int64_t base = 100, bound = 100, oldBase = 0;
        // Each round starts at the bound where the previous one ended: {2, 5} gives 100 to 200 and
        // 200 to 500, then 500 to 1,000 and 1,000 to 2,500. The condition tests the next round in
        // advance: base equals oldBase * last by then, so base * last stays below kMaxSize. With
        // {10} the top class ends at 10^18.
        do {
            for (int64_t m : multipliers) {
                groups.push_back(std::make_shared<TSizeGroup>(this, 0, bound, m * base));
                bound = m * base;
            }
            oldBase = base;
            base = bound;
        } while (oldBase * last < kMaxSize / last);
    }
    // The classes are built smallest first because each bound comes from the one before. The
    // unknown-size group is added after the reversal so that GroupForSize finds it with back(),
    // and the orders are set last so that they match the final positions.
    std::reverse(groups.begin(), groups.end());
    groups.push_back(std::make_shared<TSizeGroup>(this, 0, std::numeric_limits<int64_t>::min(), 0));
    for (size_t i = 0; i < groups.size(); ++i)
        groups[i]->SetOrder(static_cast<int32_t>(i));
    fGroups = std::move(groups);
}

int64_t TSizeGroupManager::NodeSize(const TRENode& node) const {
    if (node.IsContainer() && !fFolderSizes) return -1;
    if (fGroupBy == 'logs') return node.GetLogicalSizeAsync();
    if (fGroupBy == 'phys') return node.GetPhysicalSizeAsync();
    return -1;
}

std::shared_ptr<TGroup> TSizeGroupManager::GroupForSize(int64_t size) const {
    if (size < 0) return fGroups.back();
    for (const auto& group : fGroups)
        if (group->Lower() <= size && size < group->Upper()) return group;
    // Reached for a size at or above the top bound, 10^18 with the multiplier 10, so callers must
    // allow for null.
    return nullptr;
}

std::pair<TRENode, TGroupCustomNode*>
TSizeGroupManager::CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                                        const TRENode& container) const {
    return TCustomNode::MakeInstance<TSizeGroupNode>(group, container);
}
