// Fast enumeration: a collection hands its objects out in batches through a caller-owned state
// and buffer. The state carries a pointer to the collection's mutation marker; a caller compares
// it with the value seen at the first batch and calls QOEnumerationMutation when it moved.
//
//     QOFastEnumerationState state;
//     QOObject* buffer[4];
//     unsigned long marker = 0;
//     bool first = true;
//     while (QOUInteger n = c->countByEnumeratingWithState_objects_count(&state, buffer, 4)) {
//         if (first) marker = *state.mutationsPtr, first = false;
//         for (QOUInteger i = 0; i < n; ++i) {
//             if (*state.mutationsPtr != marker) QOEnumerationMutation(collection);
//             use(state.itemsPtr[i]);
//         }
//     }
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"

struct QOFastEnumerationState {
    unsigned long state = 0;               // 0 before the first call; the collection's own cursor after
    QOObject** itemsPtr = nullptr;         // the objects of the current batch
    unsigned long* mutationsPtr = nullptr; // the collection's mutation marker
    unsigned long extra[5] = {};
};

class QOFastEnumeration : public virtual QOProtocol {
    QO_PROTOCOL(QOFastEnumeration)
public:
    // Fills the next batch of at most `len` objects (into `buffer`, or by pointing itemsPtr at
    // storage of the collection) and answers how many; 0 when the enumeration is over.
    virtual QOUInteger countByEnumeratingWithState_objects_count(QOFastEnumerationState* state,
                                                                 QOObject** buffer, QOUInteger len) const = 0;
};

// Called when a collection changed while it was being enumerated. The installed handler runs;
// the default one reports the collection and ends the process, since the objects of a batch
// may no longer be alive.
void QOEnumerationMutation(const QOObject* collection);

using QOEnumerationMutationHandler = void (*)(const QOObject* collection);
// Installs a handler (null restores the default); answers the previous one.
QOEnumerationMutationHandler QOSetEnumerationMutationHandler(QOEnumerationMutationHandler handler);

namespace qo_detail {

// A range-for iterator over an indexed collection: reads through `Access`, checks the mutation
// marker on every step and reports a change to the mutation handler. The walk ends when the
// index reaches the collection's current count, so it never reads past the end even when a
// handler lets a changed walk continue.
template <class C, class Access> class QOIndexedIterator {
public:
    struct Sentinel {};
    QOIndexedIterator(const C* c, QOUInteger index)
        : fColl(c), fIndex(index), fMarker(c ? c->mutationMarker() : 0) {}
    auto operator*() const { return Access::at(fColl, fIndex); }
    QOIndexedIterator& operator++() {
        if (fColl->mutationMarker() != fMarker) {
            QOEnumerationMutation(fColl);
            fMarker = fColl->mutationMarker();
        }
        fIndex = Access::next(fColl, fIndex);
        return *this;
    }
    bool operator!=(Sentinel) const { return fColl && Access::valid(fColl, fIndex); }
    bool operator==(Sentinel s) const { return !(*this != s); }

private:
    const C* fColl;
    QOUInteger fIndex;
    unsigned long fMarker;
};

} // namespace qo_detail
