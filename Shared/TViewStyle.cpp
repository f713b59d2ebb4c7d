/*
 * Converts view styles between codes, strings and indexes with plain switches and one table,
 * keeping no state. Round trips can lose detail: 'medv' becomes index 0, which maps back to
 * 'icnv'.
 */
#include "Shared/TViewStyle.h"

#include "Platform/Object/QOString.h"

#include <iterator>

namespace {

// The position is the index, so the order must agree with the cases in MapClassIDToViewStyleIndex.
constexpr TViewStyle kIndexToStyle[] = {'icnv', 'Nlsv', 'clmv'};

} // namespace

uint32_t ViewStyleToFourCharCode(TViewStyle style) {
    return style;
}

TViewStyle FourCharCodeToViewStyle(uint32_t code) {
    switch (code) {
    case 'icnv':
    case 'Nlsv':
    case 'clmv':
    case 'medv':
    case 'none':
        return code;
    case 0:
        return 'none';
    default:
        return 'icnv';
    }
}

TViewStyle MapViewStyleStringToClassID(const QOString* string) {
    if (!string) return 'icnv';
    if (string->isEqualToString(QOSTR("Icon"))) return 'icnv';
    if (string->isEqualToString(QOSTR("List"))) return 'Nlsv';
    if (string->isEqualToString(QOSTR("Column"))) return 'clmv';
    if (string->isEqualToString(QOSTR("MediaBrowser"))) return 'medv';
    return 'icnv';
}

TViewStyle MapViewStyleIndexToClassID(TViewStyleIndex index) {
    // The cast makes a negative index huge, so one comparison covers both ends: -1 becomes
    // 4294967295 and gives 'none'.
    const auto i = static_cast<uint32_t>(index);
    return i < std::size(kIndexToStyle) ? kIndexToStyle[i] : 'none';
}

QOString* MapClassIDToViewStyleString(TViewStyle style) {
    switch (style) {
    case 'Nlsv':
        return QOSTR("List");
    case 'clmv':
        return QOSTR("Column");
    case 'medv':
        return QOSTR("MediaBrowser");
    default:
        return QOSTR("Icon");
    }
}

TViewStyleIndex MapClassIDToViewStyleIndex(TViewStyle style) {
    switch (style) {
    case 'Nlsv':
        return 1;
    case 'clmv':
        return 2;
    default:
        return 0;
    }
}
