/*
 * Compares the icons of a selection's leading nodes by reference and answers either the first
 * node's own image or the generic 'mitm' one; the image function leans on the comparison to rule
 * out an empty list.
 */
#include "ItemInfo/CommonIconImage.h"

#include <algorithm>

std::optional<TIconRef> ItemsHaveSameIcon(const TRENodeVector& nodes, const IconImageSpec& spec,
                                          unsigned long limit) {
    const size_t n = std::min<size_t>(limit, nodes.size());
    if (n == 0) return std::nullopt;
    const auto size = static_cast<uint32_t>(spec.size);
    TIconRef first = nodes[0].Icon(size);
    for (size_t i = 1; i < n; ++i)
        if (nodes[i].Icon(size).GetIconRef() != first.GetIconRef()) return std::nullopt;
    return first;
}

QOImage* CommonIconImage(const TRENodeVector& nodes, const IconImageSpec& spec, bool flag,
                         unsigned long limit) {
    // An answer means that there is at least one node, so nodes[0] exists.
    if (ItemsHaveSameIcon(nodes, spec, limit))
        return nodes[0].IconImage(static_cast<uint32_t>(spec.size), spec.scale, spec.darkBackground != 0,
                                  spec.isTemplate != 0, flag);
    return IconImageForType('mitm', spec, [] {});
}
