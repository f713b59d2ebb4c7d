// The stored settings of the groupings from arbitrary property lists: the size multipliers
// (preference 307) and the search categories' order ("orderedItems"). The size classes stay
// contiguous, in decreasing order, without an overflowed bound, and end with the unknown-size
// class; the categories always hold the folders and Other groups, each category at most once,
// with orders that follow the display order.
//
// Input: the whole input is a property-list document; its top-level value is read as both
// settings.
#include "support/FuzzSupport.h"

#include "Browser/DataSource/TKindGroupManager.h"
#include "Browser/DataSource/TSizeGroupManager.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOPropertyList.h"

#include <limits>
#include <set>
#include <string>

namespace rovanfuzz {

void TestInput(const uint8_t* data, size_t size) {
    int32_t status = 0;
    std::string message;
    QOObject* plist = QOPropertyList::newFromBytes(data, size, QOPropertyListImmutable, &status, &message);

    const TSizeGroupManager sizes('logs', false, plist);
    const auto& groups = sizes.Groups();
    QO_FATAL_CHECK(groups.size() >= 2, "no size classes");
    QO_FATAL_CHECK(groups.back()->Lower() == std::numeric_limits<int64_t>::min() &&
                       groups.back()->Upper() == 0,
                   "the unknown-size class is not last");
    QO_FATAL_CHECK(groups[groups.size() - 2]->Lower() == 0 && groups[groups.size() - 2]->Upper() == 100,
                   "the smallest class is not [0, 100)");
    for (size_t i = 0; i + 1 < groups.size(); ++i) {
        QO_FATAL_CHECK(groups[i]->Lower() < groups[i]->Upper(), "an empty or overflowed class");
        if (i + 2 < groups.size())
            QO_FATAL_CHECK(groups[i]->Lower() == groups[i + 1]->Upper(), "classes not contiguous");
        QO_FATAL_CHECK(groups[i]->Order() == static_cast<int32_t>(i), "order is not the position");
    }

    TKindGroupManager::TGlimraGroups kinds = TKindGroupManager::GlimraGroupsFromOrderedItems(nullptr, plist);
    QO_FATAL_CHECK(kinds.fOther && kinds.fFolders, "Other or the folders group is missing");
    std::set<int32_t> numbers;
    int32_t previous = -1;
    for (const auto& group : kinds.fOrdered) {
        QO_FATAL_CHECK(numbers.insert(group->GroupNumber()).second, "a category twice");
        QO_FATAL_CHECK(group->Order() > previous, "orders out of display order");
        previous = group->Order();
    }
    QO_FATAL_CHECK(kinds.fOther->Order() > previous, "Other is not last");
    if (plist) plist->release();
}

} // namespace rovanfuzz
