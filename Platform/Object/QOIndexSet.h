// Sets of unsigned indexes (row and column positions): QOIndexSet (immutable) and
// QOMutableIndexSet, kept as sorted, disjoint, non-touching ranges. Range-for visits the
// indexes in increasing order:
//
//     for (QOUInteger i : *indexes) ...
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"

#include <vector>

class QOString;

class QOIndexSet : public QOObject {
    QO_CLASS(QOIndexSet, QOObject)
public:
    static constexpr QOUInteger kNotFound = static_cast<QOUInteger>(kQONotFound);

    // -- Creation. `new…` hands the caller a reference (+1); the others are autoreleased.
    static QOIndexSet* indexSet();
    static QOIndexSet* indexSetWithIndex(QOUInteger index);
    static QOIndexSet* indexSetWithIndexesInRange(QORange range);
    static QOIndexSet* newWithIndexesInRange(QORange range);

    QOIndexSet* init() { return this; }
    QOIndexSet* initWithIndex(QOUInteger index) { return initWithIndexesInRange({index, 1}); }
    QOIndexSet* initWithIndexesInRange(QORange range);
    QOIndexSet* initWithIndexSet(const QOIndexSet* other);

    // -- Reading.
    QOUInteger count() const { return fCount; }
    // kNotFound when the set is empty.
    QOUInteger firstIndex() const { return fRanges.empty() ? kNotFound : fRanges.front().location; }
    QOUInteger lastIndex() const { return fRanges.empty() ? kNotFound : QOMaxRange(fRanges.back()) - 1; }
    bool containsIndex(QOUInteger index) const;
    bool containsIndexesInRange(QORange range) const;
    bool containsIndexes(const QOIndexSet* other) const;
    bool intersectsIndexesInRange(QORange range) const;
    QOUInteger countOfIndexesInRange(QORange range) const;
    // The nearest index above / below / at-or-above / at-or-below, or kNotFound.
    QOUInteger indexGreaterThanIndex(QOUInteger index) const;
    QOUInteger indexLessThanIndex(QOUInteger index) const;
    QOUInteger indexGreaterThanOrEqualToIndex(QOUInteger index) const;
    QOUInteger indexLessThanOrEqualToIndex(QOUInteger index) const;
    // The ranges in increasing order.
    const std::vector<QORange>& ranges() const { return fRanges; }
    bool isEqualToIndexSet(const QOIndexSet* other) const;

    bool isMutable() const { return fMutable; }

    // -- QOObject.
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOString* description() const override;
    QOObject* copy() const override;
    QOObject* mutableCopy() const override;

    // -- Range-for over the indexes. A change of the set during the walk continues from the
    // next index above the current one.
    class iterator {
    public:
        struct Sentinel {};
        iterator(const QOIndexSet* s);
        QOUInteger operator*() const { return fValue; }
        iterator& operator++();
        bool operator!=(Sentinel) const { return fValue != kNotFound; }
        bool operator==(Sentinel s) const { return !(*this != s); }

    private:
        const QOIndexSet* fSet;
        size_t fRange = 0;
        QOUInteger fValue = kNotFound;
        unsigned long fMarker = 0;
    };
    iterator begin() const { return iterator(this); }
    iterator::Sentinel end() const { return {}; }

protected:
    // The position of the first range that ends after `index` (fRanges.size() when none).
    size_t rangePositionAfter(QOUInteger index) const;
    void addRange(QORange range);
    void removeRange(QORange range);
    void recount();

    std::vector<QORange> fRanges;
    QOUInteger fCount = 0;
    unsigned long fMutations = 0;
    bool fMutable = false;
};

class QOMutableIndexSet : public QOIndexSet {
    QO_CLASS(QOMutableIndexSet, QOIndexSet)
public:
    QOMutableIndexSet() { fMutable = true; }
    static QOMutableIndexSet* indexSet();
    static QOMutableIndexSet* newMutableIndexSet();

    QOMutableIndexSet* init() { return this; }

    void addIndex(QOUInteger index) { addIndexesInRange({index, 1}); }
    void addIndexesInRange(QORange range);
    void addIndexes(const QOIndexSet* other);
    void removeIndex(QOUInteger index) { removeIndexesInRange({index, 1}); }
    void removeIndexesInRange(QORange range);
    void removeIndexes(const QOIndexSet* other);
    void removeAllIndexes();
    // Moves every index at or above `index` by `delta`: up (positive) or down (negative).
    // Moving down removes the indexes of the `-delta` positions just below `index` first, the
    // way rows are shifted when rows above them are deleted; indexes never go below 0.
    void shiftIndexesStartingAtIndex_by(QOUInteger index, QOInteger delta);
};
