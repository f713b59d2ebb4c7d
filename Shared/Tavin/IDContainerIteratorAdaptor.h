// A range over a platform collection (array, dictionary keys, set) for range-based loops, walking
// it with fast enumeration in batches of four:
//
//     for (QOObject* item : IDContainerIteratorAdaptor(array)) ...
//
// The element count is taken when the adaptor is made; the walk ends once that many elements have
// been visited, or earlier when the collection has no more to give (it shrank during the walk). A
// change of the collection during the walk is reported to the platform's mutation handler, which
// by default ends the process. A null collection is an empty range.
#pragma once

#include "Platform/Object/QOFastEnumeration.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TRef.h"

#include <cstddef>
#include <iterator>

template <class C> class QOForwardIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = QOObject*;
    using difference_type = std::ptrdiff_t;
    using pointer = QOObject* const*;
    using reference = QOObject*;

    QOForwardIterator() = default;

    // The start of the walk: fetches the first batch (none for a null collection).
    QOForwardIterator(const C* collection, QOUInteger count) : fCollection(collection), fCount(count) {
        if (!collection) return;
        Fetch();
        if (fState.mutationsPtr) fMutations = *fState.mutationsPtr;
    }

    // The end of a walk of `count` elements.
    struct EndTag {};
    QOForwardIterator(const C* collection, QOUInteger count, EndTag)
        : fCollection(collection), fCount(count), fVisited(count) {}

    QOObject* operator*() const { return fBuffer[fIndex]; }

    QOForwardIterator& operator++() {
        if (fState.mutationsPtr && *fState.mutationsPtr != fMutations)
            QOEnumerationMutation(fCollection.get());
        ++fIndex;
        ++fVisited;
        if (fIndex >= fBatchCount && fVisited < fCount) Fetch();
        return *this;
    }

    QOForwardIterator operator++(int) {
        QOForwardIterator before = *this;
        ++*this;
        return before;
    }

    friend bool operator==(const QOForwardIterator& a, const QOForwardIterator& b) {
        return a.fCollection.get() == b.fCollection.get() && a.fVisited == b.fVisited;
    }

private:
    // The next batch, copied into this iterator's own buffer so that copies stay independent. A
    // collection that has nothing more to give ends the walk.
    void Fetch() {
        QOObject* batch[kBatch] = {};
        const QOUInteger n = fCollection->countByEnumeratingWithState_objects_count(&fState, batch, kBatch);
        for (QOUInteger i = 0; i < n && i < kBatch; ++i)
            fBuffer[i] = fState.itemsPtr[i];
        fBatchCount = n < kBatch ? n : kBatch;
        fIndex = 0;
        if (fBatchCount == 0) fVisited = fCount;
    }

    static constexpr QOUInteger kBatch = 4;

    TQORef<const C> fCollection;
    QOFastEnumerationState fState;
    QOObject* fBuffer[kBatch] = {};
    QOUInteger fBatchCount = 0;
    QOUInteger fIndex = 0;
    QOUInteger fCount = 0;
    QOUInteger fVisited = 0;
    unsigned long fMutations = 0;
};

template <class C> class IDContainerIteratorAdaptor {
public:
    explicit IDContainerIteratorAdaptor(const C* collection)
        : fCollection(collection), fCount(collection ? collection->count() : 0) {}

    QOForwardIterator<C> begin() const { return QOForwardIterator<C>(fCollection.get(), fCount); }
    QOForwardIterator<C> end() const {
        return QOForwardIterator<C>(fCollection.get(), fCount, typename QOForwardIterator<C>::EndTag{});
    }

private:
    TQORef<const C> fCollection;
    QOUInteger fCount;
};
