#include "Browser/RV_TNodeViewSettings.h"

#include <array>

QO_DEFINE_CLASS(RV_TNodeViewSettings, QOObject)
QO_END_CLASS

namespace {

// Icon arrangement indexes 0 to 12; 1 and 3 are read back as 'none' only.
constexpr std::array<TSortBy, 13> kIconArrangeBy = {
    'none', 'none', 'grid', 'none', 'dnam', 'modd', 'ascd', 'ludt', 'pAdd', 'logs', 'kipl', 'ftat', 'mdSi',
};
constexpr std::array<TSortBy, 9> kColumnArrangeBy = {
    'dnam', 'modd', 'ascd', 'ludt', 'pAdd', 'logs', 'kipl', 'ftat', 'mdSi',
};

} // namespace

long RV_TNodeViewSettings::iconViewArrangeByForSortBy(TSortBy key) {
    for (size_t i = 0; i < kIconArrangeBy.size(); ++i) {
        if (kIconArrangeBy[i] == key) return long(i);
    }
    return 4;
}

TSortBy RV_TNodeViewSettings::sortByForIconViewArrangeBy(long index) {
    if (index < 2 || index > 12) return 'none';
    return kIconArrangeBy[size_t(index)];
}

long RV_TNodeViewSettings::columnViewArrangeByForSortBy(TSortBy key) {
    for (size_t i = 0; i < kColumnArrangeBy.size(); ++i) {
        if (kColumnArrangeBy[i] == key) return long(i);
    }
    return 0;
}

TSortBy RV_TNodeViewSettings::sortByForColumnViewArrangeBy(long index) {
    if (index < 1 || index > 8) return 'dnam';
    return kColumnArrangeBy[size_t(index)];
}

KFStringRef RV_TNodeViewSettings::listViewColumnIdentifierForProperty(uint32_t property) {
    TSortBy key;
    switch (property) {
    case 'FSE=':
    case 'icon':
    case 'ishp':
    case 'lsed':
    case 'lsme':
        key = 'dnam';
        break;
    case 'inpr':
        key = 'logs';
        break;
    default:
        key = PropertyToSortBy(property, 'dnam');
        break;
    }
    return SortByToIdentifier(key, 'dnam');
}
