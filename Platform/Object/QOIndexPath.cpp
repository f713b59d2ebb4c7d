/*
 * Builds, derives, compares and prints paths held as one vector of indexes. The creators that take
 * indexes end in initWithIndexes_length, which copies the caller's array, so the array may be
 * temporary. Deriving a path fills a new object and leaves the receiver as it was, which is what
 * allows copy to be a mere retain. Equality, order and hash all read the same vector and so agree
 * with each other.
 */
#include "Platform/Object/QOIndexPath.h"

#include <algorithm>
#include <compare>
#include <string>

QO_DEFINE_CLASS(QOIndexPath, QOObject)
QO_METHOD(compare, "compare:")
QO_METHOD(length, "length")
QO_METHOD(indexAtPosition, "indexAtPosition:")
QO_END_CLASS

QOIndexPath::~QOIndexPath() = default;

QOIndexPath* QOIndexPath::indexPath() {
    return static_cast<QOIndexPath*>((new QOIndexPath)->init()->autorelease());
}

QOIndexPath* QOIndexPath::indexPathWithIndex(QOUInteger index) {
    return indexPathWithIndexes_length(&index, 1);
}

QOIndexPath* QOIndexPath::indexPathWithIndexes_length(const QOUInteger* indexes, QOUInteger length) {
    return static_cast<QOIndexPath*>(newWithIndexes_length(indexes, length)->autorelease());
}

QOIndexPath* QOIndexPath::indexPathWithIndexes(std::initializer_list<QOUInteger> indexes) {
    return indexPathWithIndexes_length(indexes.begin(), indexes.size());
}

// The arguments come item first but are stored section first: item 3 in section 1 becomes (1.3),
// which sorts by section and then by item.
QOIndexPath* QOIndexPath::indexPathForItem_inSection(QOInteger item, QOInteger section) {
    const QOUInteger indexes[2] = {static_cast<QOUInteger>(section), static_cast<QOUInteger>(item)};
    return indexPathWithIndexes_length(indexes, 2);
}

QOIndexPath* QOIndexPath::newWithIndexes_length(const QOUInteger* indexes, QOUInteger length) {
    return (new QOIndexPath)->initWithIndexes_length(indexes, length);
}

// A null array leaves the path empty whatever length says.
QOIndexPath* QOIndexPath::initWithIndexes_length(const QOUInteger* indexes, QOUInteger length) {
    if (indexes) fIndexes.assign(indexes, indexes + length);
    return this;
}

void QOIndexPath::getIndexes_range(QOUInteger* buffer, QORange positions) const {
    if (!buffer || positions.location >= fIndexes.size()) return;
    // The check above keeps this subtraction from wrapping, and subtracting avoids overflow in
    // location + length. With 3 indexes, positions {1, 5} copy 2.
    QOUInteger n = std::min<QOUInteger>(positions.length, fIndexes.size() - positions.location);
    std::copy_n(fIndexes.begin() + static_cast<std::ptrdiff_t>(positions.location), n, buffer);
}

QOIndexPath* QOIndexPath::indexPathByAddingIndex(QOUInteger index) const {
    auto* path = new QOIndexPath;
    // Room for the extra index is taken first, so that the append need not reallocate.
    path->fIndexes.reserve(fIndexes.size() + 1);
    path->fIndexes = fIndexes;
    path->fIndexes.push_back(index);
    return static_cast<QOIndexPath*>(path->autorelease());
}

QOIndexPath* QOIndexPath::indexPathByRemovingLastIndex() const {
    // The empty case is tested because size() - 1 would wrap around.
    return indexPathWithIndexes_length(fIndexes.data(), fIndexes.empty() ? 0 : fIndexes.size() - 1);
}

QOComparisonResult QOIndexPath::compare(const QOIndexPath* other) const {
    if (!other) return QOOrderedDescending;
    auto order = std::lexicographical_compare_three_way(fIndexes.begin(), fIndexes.end(),
                                                        other->fIndexes.begin(), other->fIndexes.end());
    return order < 0 ? QOOrderedAscending : (order > 0 ? QOOrderedDescending : QOOrderedSame);
}

bool QOIndexPath::isEqualToIndexPath(const QOIndexPath* other) const {
    return other && (other == this || other->fIndexes == fIndexes);
}

bool QOIndexPath::isEqual(const QOObject* other) const {
    return other && other->isKindOfClass(QOIndexPath::Class()) &&
           isEqualToIndexPath(static_cast<const QOIndexPath*>(other));
}

size_t QOIndexPath::hash() const {
    // Starting from the length and multiplying at each step makes both length and order count, so
    // (1.2) and (2.1) generally differ.
    size_t h = fIndexes.size();
    for (QOUInteger i : fIndexes)
        h = h * 1000003u ^ static_cast<size_t>(i);
    return h;
}

QOString* QOIndexPath::description() const {
    std::string text = "(";
    for (size_t i = 0; i < fIndexes.size(); ++i)
        text += (i ? "." : "") + std::to_string(fIndexes[i]);
    text += ")";
    return QOString::stringWithUTF8String(text.c_str());
}
