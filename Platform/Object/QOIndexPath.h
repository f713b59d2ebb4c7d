// Index paths: the position of a node in a tree as the list of indexes from the root (the first
// index picks a top-level child, the next one a child of that, ...). Immutable values: equal
// when their indexes are equal, ordered position by position with a path before the paths that
// extend it.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

#include <initializer_list>
#include <vector>

class QOIndexPath : public QOObject {
    QO_CLASS(QOIndexPath, QOObject)
public:
    static constexpr QOUInteger kNotFound = static_cast<QOUInteger>(kQONotFound);

    // -- Creation. `new…` hands the caller a reference (+1); the others are autoreleased.
    static QOIndexPath* indexPath(); // the empty path (length 0)
    static QOIndexPath* indexPathWithIndex(QOUInteger index);
    static QOIndexPath* indexPathWithIndexes_length(const QOUInteger* indexes, QOUInteger length);
    static QOIndexPath* indexPathWithIndexes(std::initializer_list<QOUInteger> indexes);
    static QOIndexPath* newWithIndexes_length(const QOUInteger* indexes, QOUInteger length);
    // The path (section, item) of an item of a collection's section.
    static QOIndexPath* indexPathForItem_inSection(QOInteger item, QOInteger section);

    QOIndexPath* init() { return this; }
    QOIndexPath* initWithIndex(QOUInteger index) { return initWithIndexes_length(&index, 1); }
    QOIndexPath* initWithIndexes_length(const QOUInteger* indexes, QOUInteger length);

    // -- Reading.
    QOUInteger length() const { return fIndexes.size(); }
    // The index at a position; kNotFound at or past the end.
    QOUInteger indexAtPosition(QOUInteger position) const {
        return position < fIndexes.size() ? fIndexes[position] : kNotFound;
    }
    // The last index; kNotFound for the empty path.
    QOUInteger lastIndex() const { return fIndexes.empty() ? kNotFound : fIndexes.back(); }
    // Copies the indexes of a range of positions (clamped to the path) into a buffer.
    void getIndexes_range(QOUInteger* buffer, QORange positions) const;
    const std::vector<QOUInteger>& indexes() const { return fIndexes; }
    // A collection's (section, item) path: its first and second indexes (kNotFound when absent).
    QOUInteger section() const { return indexAtPosition(0); }
    QOUInteger item() const { return indexAtPosition(1); }

    // -- Derived paths (autoreleased).
    QOIndexPath* indexPathByAddingIndex(QOUInteger index) const;
    // The path without its last index; the empty path stays empty.
    QOIndexPath* indexPathByRemovingLastIndex() const;

    // -- Comparison: index by index; when one path extends the other, the shorter one first.
    // A null `other` orders before every path. Registered as "compare:".
    QOComparisonResult compare(const QOIndexPath* other) const;
    bool isEqualToIndexPath(const QOIndexPath* other) const;

    // -- QOObject.
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    // "(0.2.1)"; "()" for the empty path.
    QOString* description() const override;
    QOObject* copy() const override { return retain(); }

protected:
    ~QOIndexPath() override;

private:
    std::vector<QOUInteger> fIndexes;
};
