#include "Nodes/TRENodeVector.h"

#include "Platform/Object/QOArray.h"
#include "Shared/Casts.h"

#include <algorithm>
#include <unordered_set>

TRENodeVector::TRENodeVector(QOArray* nodes) {
    if (!nodes) return;
    const QOUInteger count = nodes->count();
    reserve(count);
    for (QOUInteger i = 0; i < count; ++i)
        if (RVNode* node = qo_cast<RVNode>(nodes->objectAtIndex(i))) emplace_back(node);
}

void TRENodeVector::pop_front(size_t n) {
    Base::erase(begin(), begin() + std::min(n, size()));
}

TRENodeVector::iterator TRENodeVector::erase(const TRENodeVector& other) {
    if (empty() || other.empty()) return end();
    const std::unordered_set<TRENode> drop(other.begin(), other.end());
    return Base::erase(std::remove_if(begin(), end(), [&](const TRENode& n) { return drop.count(n) != 0; }),
                       end());
}

bool TRENodeVector::IncludesAll(const TRENodeVector& a, const TRENodeVector& b) {
    if (b.size() > a.size()) return false;
    return std::all_of(b.begin(), b.end(),
                       [&](const TRENode& n) { return std::find(a.begin(), a.end(), n) != a.end(); });
}
