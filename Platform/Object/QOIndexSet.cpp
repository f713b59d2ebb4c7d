/*
 * Keeps a set of indexes as a sorted vector of ranges that neither overlap nor touch, with fCount
 * holding the sum of their lengths. Queries find their place by binary search in
 * rangePositionAfter and then look at the ranges from there on. Changes go through addRange,
 * removeRange, the shift or removeAllIndexes, which restore that form and advance fMutations.
 * Iterators compare that counter with their own marker to learn that their range position is
 * stale. Because a given set of indexes has just one such form, equality can compare the vectors
 * directly.
 */
#include "Platform/Object/QOIndexSet.h"

#include "Platform/Object/QOString.h"

#include <algorithm>
#include <string>

QO_DEFINE_CLASS(QOIndexSet, QOObject)
QO_METHOD(count, "count")
QO_METHOD(firstIndex, "firstIndex")
QO_METHOD(lastIndex, "lastIndex")
QO_METHOD(containsIndex, "containsIndex:")
QO_END_CLASS

QO_DEFINE_CLASS(QOMutableIndexSet, QOIndexSet)
QO_METHOD(addIndex, "addIndex:")
QO_METHOD(removeIndex, "removeIndex:")
QO_METHOD(removeAllIndexes, "removeAllIndexes")
QO_END_CLASS

namespace {

// A range clamped so that its end does not pass the largest representable index.
QORange Bounded(QORange r) {
    // kNotFound itself cannot be a member, so the largest index a set can hold is kNotFound - 1.
    // With the end capped here, location + length cannot overflow in the callers.
    const QOUInteger kMax = QOIndexSet::kNotFound;
    if (r.location >= kMax) return {r.location, 0};
    if (r.length > kMax - r.location) r.length = kMax - r.location;
    return r;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// QOIndexSet

QOIndexSet* QOIndexSet::indexSet() {
    return static_cast<QOIndexSet*>((new QOIndexSet)->init()->autorelease());
}

QOIndexSet* QOIndexSet::indexSetWithIndex(QOUInteger index) {
    return static_cast<QOIndexSet*>((new QOIndexSet)->initWithIndex(index)->autorelease());
}

QOIndexSet* QOIndexSet::indexSetWithIndexesInRange(QORange range) {
    return static_cast<QOIndexSet*>(newWithIndexesInRange(range)->autorelease());
}

QOIndexSet* QOIndexSet::newWithIndexesInRange(QORange range) {
    return (new QOIndexSet)->initWithIndexesInRange(range);
}

QOIndexSet* QOIndexSet::initWithIndexesInRange(QORange range) {
    addRange(range);
    return this;
}

// Ranges and count are copied together since they must agree. The mutation counter is not copied,
// as it concerns only iterators over the other set.
QOIndexSet* QOIndexSet::initWithIndexSet(const QOIndexSet* other) {
    if (other) {
        fRanges = other->fRanges;
        fCount = other->fCount;
    }
    return this;
}

// Finds the first range whose end lies past index, or fRanges.size() when there is none. That
// range may contain index or begin after it, so callers must still check its location. With ranges
// 2-4 and 8-9, index 4 gives position 0, while 5 and 8 both give 1.
size_t QOIndexSet::rangePositionAfter(QOUInteger index) const {
    auto it = std::upper_bound(fRanges.begin(), fRanges.end(), index,
                               [](QOUInteger i, const QORange& r) { return i < QOMaxRange(r); });
    return static_cast<size_t>(it - fRanges.begin());
}

bool QOIndexSet::containsIndex(QOUInteger index) const {
    size_t p = rangePositionAfter(index);
    return p < fRanges.size() && fRanges[p].location <= index;
}

bool QOIndexSet::containsIndexesInRange(QORange range) const {
    range = Bounded(range);
    // An empty range, or one starting at or past kNotFound, counts as not contained.
    if (range.length == 0) return false;
    size_t p = rangePositionAfter(range.location);
    // Looking at one range is enough: stored ranges do not touch, so a contiguous run of members
    // cannot be spread over two of them.
    return p < fRanges.size() && fRanges[p].location <= range.location &&
           QOMaxRange(fRanges[p]) >= QOMaxRange(range);
}

bool QOIndexSet::containsIndexes(const QOIndexSet* other) const {
    // Null is not contained, whereas an empty set is, because the loop then has nothing to refuse.
    if (!other) return false;
    for (const QORange& r : other->fRanges)
        if (!containsIndexesInRange(r)) return false;
    return true;
}

bool QOIndexSet::intersectsIndexesInRange(QORange range) const {
    return countOfIndexesInRange(range) > 0;
}

QOUInteger QOIndexSet::countOfIndexesInRange(QORange range) const {
    range = Bounded(range);
    if (range.length == 0) return 0;
    QOUInteger end = QOMaxRange(range), n = 0;
    for (size_t p = rangePositionAfter(range.location); p < fRanges.size() && fRanges[p].location < end;
         ++p) {
        // Only the overlap counts. With ranges 2-4 and 8-9, asking for {4, 5} covers 4 to 8 and
        // adds 1 from each range, giving 2.
        QOUInteger a = std::max(fRanges[p].location, range.location);
        QOUInteger b = std::min(QOMaxRange(fRanges[p]), end);
        n += b - a;
    }
    return n;
}

QOUInteger QOIndexSet::indexGreaterThanOrEqualToIndex(QOUInteger index) const {
    size_t p = rangePositionAfter(index);
    if (p >= fRanges.size()) return kNotFound;
    // Inside the range the answer is index itself; in a gap before it, the answer is the range's
    // first index.
    return std::max(index, fRanges[p].location);
}

QOUInteger QOIndexSet::indexGreaterThanIndex(QOUInteger index) const {
    // No member can be greater than kNotFound - 1, and returning here also keeps index + 1 from
    // wrapping.
    if (index >= kNotFound - 1) return kNotFound;
    return indexGreaterThanOrEqualToIndex(index + 1);
}

QOUInteger QOIndexSet::indexLessThanOrEqualToIndex(QOUInteger index) const {
    size_t p = rangePositionAfter(index);
    if (p < fRanges.size() && fRanges[p].location <= index) return index;
    if (p == 0) return kNotFound;
    // The index falls in a gap or past the last range, so the answer is the end of the range
    // before. With 2-4 and 8-9, index 6 gives p = 1 and the result 4.
    return QOMaxRange(fRanges[p - 1]) - 1;
}

QOUInteger QOIndexSet::indexLessThanIndex(QOUInteger index) const {
    if (index == 0) return kNotFound;
    return indexLessThanOrEqualToIndex(index - 1);
}

bool QOIndexSet::isEqualToIndexSet(const QOIndexSet* other) const {
    if (other == this) return true;
    return other && other->fCount == fCount && other->fRanges == fRanges;
}

bool QOIndexSet::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOIndexSet::Class())) return false;
    return isEqualToIndexSet(static_cast<const QOIndexSet*>(other));
}

size_t QOIndexSet::hash() const {
    // Uses only the count and the first index, both of which are equal for equal sets. Sets that
    // differ only further along collide and are told apart by isEqual. The value changes as a
    // mutable set changes.
    return fRanges.empty() ? 0 : fCount * 31 + fRanges.front().location;
}

// Ranges print with inclusive ends and single indexes alone, as in "(2-4, 8)".
QOString* QOIndexSet::description() const {
    std::string text = "(";
    for (size_t i = 0; i < fRanges.size(); ++i) {
        if (i) text += ", ";
        text += std::to_string(fRanges[i].location);
        if (fRanges[i].length > 1) {
            text += '-';
            text += std::to_string(QOMaxRange(fRanges[i]) - 1);
        }
    }
    text += ")";
    return QOString::stringWithUTF8String(text.c_str());
}

QOObject* QOIndexSet::copy() const {
    // An immutable set can share itself; a mutable one must hand out a snapshot that later changes
    // don't reach. Either way the caller receives a reference of its own.
    if (!fMutable) return retain();
    return (new QOIndexSet)->initWithIndexSet(this);
}

QOObject* QOIndexSet::mutableCopy() const {
    return (new QOMutableIndexSet)->initWithIndexSet(this);
}

void QOIndexSet::recount() {
    fCount = 0;
    for (const QORange& r : fRanges)
        fCount += r.length;
}

// Adds a range and restores the sorted, non-touching form. Adding {5, 3} to 2-4 and 8-9 takes in
// both neighbours: start becomes 2, end 10 and merged 5, so the one range {2, 8} is left and the
// count goes from 5 to 5 - 5 + 8 = 8.
void QOIndexSet::addRange(QORange range) {
    range = Bounded(range);
    if (range.length == 0) return;
    QOUInteger start = range.location, end = QOMaxRange(range);
    // Ranges that touch or overlap [start, end) merge with it.
    auto first = std::lower_bound(fRanges.begin(), fRanges.end(), start,
                                  [](const QORange& r, QOUInteger s) { return QOMaxRange(r) < s; });
    auto last = first;
    QOUInteger merged = 0; // the indexes of the ranges taken into the new one
    // The test is <= so that a range starting exactly at end is joined too; end grows as ranges
    // are taken in.
    while (last != fRanges.end() && last->location <= end) {
        start = std::min(start, last->location);
        end = std::max(end, QOMaxRange(*last));
        merged += last->length;
        ++last;
    }
    auto pos = fRanges.erase(first, last);
    fRanges.insert(pos, QORange{start, end - start});
    // The count moves by what the new range adds: no walk over the other ranges, so adding indexes
    // one at a time stays linear in the number of ranges moved, not quadratic.
    fCount = fCount - merged + (end - start);
    ++fMutations;
}

void QOIndexSet::removeRange(QORange range) {
    range = Bounded(range);
    if (range.length == 0 || fRanges.empty()) return;
    QOUInteger start = range.location, end = QOMaxRange(range);
    std::vector<QORange> out;
    // At most one range can be split in two by the removal, hence one extra place.
    out.reserve(fRanges.size() + 1);
    bool changed = false;
    for (const QORange& r : fRanges) {
        QOUInteger rs = r.location, re = QOMaxRange(r);
        if (re <= start || rs >= end) {
            out.push_back(r);
            continue;
        }
        changed = true;
        // What sticks out on either side survives. Removing {4, 2} from 2-9 leaves 2-3 and 6-9.
        if (rs < start) out.push_back({rs, start - rs});
        if (re > end) out.push_back({end, re - end});
    }
    // Without an overlap the counter stays put, so running iterators keep their position.
    if (!changed) return;
    fRanges.swap(out);
    recount();
    ++fMutations;
}

QOIndexSet::iterator::iterator(const QOIndexSet* s) : fSet(s) {
    if (s && !s->fRanges.empty()) {
        fValue = s->fRanges.front().location;
        fMarker = s->fMutations;
    }
}

QOIndexSet::iterator& QOIndexSet::iterator::operator++() {
    if (fValue == kNotFound) return *this;
    // After a change fRange may point at another range or past the end. The iterator therefore
    // searches again by value, continuing with the next greater member even if the current one was
    // removed.
    if (fSet->fMutations != fMarker) {
        fMarker = fSet->fMutations;
        fValue = fSet->indexGreaterThanIndex(fValue);
        fRange = fValue == kNotFound ? 0 : fSet->rangePositionAfter(fValue);
        return *this;
    }
    const QORange& r = fSet->fRanges[fRange];
    if (fValue + 1 < QOMaxRange(r)) {
        ++fValue;
    } else if (++fRange < fSet->fRanges.size()) {
        fValue = fSet->fRanges[fRange].location;
    } else {
        fValue = kNotFound;
    }
    return *this;
}

// ---------------------------------------------------------------------------------------------
// QOMutableIndexSet

QOMutableIndexSet* QOMutableIndexSet::indexSet() {
    return static_cast<QOMutableIndexSet*>(newMutableIndexSet()->autorelease());
}

QOMutableIndexSet* QOMutableIndexSet::newMutableIndexSet() {
    return (new QOMutableIndexSet)->init();
}

void QOMutableIndexSet::addIndexesInRange(QORange range) {
    addRange(range);
}

void QOMutableIndexSet::addIndexes(const QOIndexSet* other) {
    // Adding a set to itself changes nothing, and going on would alter the vector while the loop
    // walks it.
    if (!other || other == this) return;
    for (const QORange& r : other->ranges())
        addRange(r);
}

void QOMutableIndexSet::removeIndexesInRange(QORange range) {
    removeRange(range);
}

void QOMutableIndexSet::removeIndexes(const QOIndexSet* other) {
    if (!other) return;
    // The loop below would replace the very vector it is walking, so removing a set from itself is
    // handled as clearing it.
    if (other == this) {
        removeAllIndexes();
        return;
    }
    for (const QORange& r : other->ranges())
        removeRange(r);
}

void QOMutableIndexSet::removeAllIndexes() {
    if (fRanges.empty()) return;
    fRanges.clear();
    fCount = 0;
    ++fMutations;
}

// Moves the members at or above index by delta. Moving down discards the members in the delta
// positions just below index: 2-5 shifted at 4 by -1 loses 3, and 4-5 become 3-4, leaving 2-4.
// Moving up opens a gap instead: 2-5 shifted at 4 by 3 gives 2-3 and 7-8.
void QOMutableIndexSet::shiftIndexesStartingAtIndex_by(QOUInteger index, QOInteger delta) {
    if (delta == 0 || fRanges.empty()) return;
    if (delta < 0) {
        QOUInteger down = static_cast<QOUInteger>(-delta);
        if (down > index) down = index; // nothing moves below 0
        // Clearing the positions below `index` splits any range that straddles it, so every
        // remaining range lies wholly below or wholly at-or-above `index`.
        removeRange({index - down, down});
        for (QORange& r : fRanges)
            if (r.location >= index) r.location -= down;
    } else {
        QOUInteger up = static_cast<QOUInteger>(delta);
        std::vector<QORange> out;
        for (const QORange& r : fRanges) {
            if (QOMaxRange(r) <= index) {
                out.push_back(r);
            } else if (r.location >= index) {
                // Bounded trims what would pass the largest index; a range pushed wholly beyond it
                // gets length 0 and is dropped below.
                out.push_back(Bounded({r.location + up, r.length}));
            } else {
                // Split at `index`: the lower part stays, the upper part moves up.
                out.push_back({r.location, index - r.location});
                out.push_back(Bounded({index + up, QOMaxRange(r) - index}));
            }
        }
        fRanges.swap(out);
    }
    // Merge ranges that now touch, and drop any that became empty.
    std::vector<QORange> merged;
    for (const QORange& r : fRanges) {
        if (r.length == 0) continue;
        if (!merged.empty() && QOMaxRange(merged.back()) >= r.location) {
            QOUInteger end = std::max(QOMaxRange(merged.back()), QOMaxRange(r));
            merged.back().length = end - merged.back().location;
        } else {
            merged.push_back(r);
        }
    }
    fRanges.swap(merged);
    // Ranges may have been cut, dropped or joined, so the count is summed anew.
    recount();
    ++fMutations;
}
