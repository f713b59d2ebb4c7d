// Sort descriptors: how to order objects by the value of one key path. A descriptor reads each
// object's value by key-value coding (the object itself when the key is null or empty) and
// compares two values with a comparison selector or a comparator, ascending or descending.
//
//     QOSortDescriptor* byName = QOSortDescriptor::sortDescriptorWithKey_ascending_selector(
//         QOSTR("name"), true, QOSel("localizedStandardCompare:"));
//     QOArray* sorted = items->sortedArrayUsingDescriptors(QOArray::arrayWithObject(byName));
//
// A list of descriptors sorts by the first, then breaks ties with the next, and so on; the sort
// is stable, so objects that compare the same under every descriptor keep their order.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

#include <functional>
#include <memory>
#include <vector>

class QOArray;

// A comparator of two values (either may be null only when a caller passes null itself: the
// descriptor orders missing values before asking).
using QOComparator = std::function<QOComparisonResult(QOObject* a, QOObject* b)>;

class QOSortDescriptor : public QOObject {
    QO_CLASS(QOSortDescriptor, QOObject)
public:
    // -- Creation (autoreleased; `new…` is owned). Without a selector or comparator the
    // descriptor compares with "compare:".
    static QOSortDescriptor* sortDescriptorWithKey_ascending(const QOString* key, bool ascending);
    static QOSortDescriptor* sortDescriptorWithKey_ascending_selector(const QOString* key, bool ascending,
                                                                      QOSel selector);
    static QOSortDescriptor* sortDescriptorWithKey_ascending_comparator(const QOString* key, bool ascending,
                                                                        QOComparator comparator);

    QOSortDescriptor();
    QOSortDescriptor* initWithKey_ascending(const QOString* key, bool ascending);
    QOSortDescriptor* initWithKey_ascending_selector(const QOString* key, bool ascending, QOSel selector);
    QOSortDescriptor* initWithKey_ascending_comparator(const QOString* key, bool ascending,
                                                       QOComparator comparator);

    // The key path read on each object (null: the object itself).
    QOString* key() const { return fKey.get(); }
    bool ascending() const { return fAscending; }
    // The comparison selector; null for a descriptor made with a comparator.
    QOSel selector() const { return fSelector; }
    // The comparator, or null when the descriptor compares with a selector.
    const QOComparator* comparator() const { return fComparator.get(); }

    // The same key and comparison in the other direction (autoreleased). A comparator is shared
    // with the reversed descriptor.
    QOSortDescriptor* reversedSortDescriptor() const;

    // Compares the two objects' values at the key. A missing value (none, or the null
    // placeholder) orders before every other value, and two missing values are the same;
    // otherwise the selector or comparator decides. The result is reversed for a descending
    // descriptor, so missing values come last then.
    //
    // The selectors: "compare:" (strings unit by unit, numbers by value, dates by time, index
    // paths position by position), "caseInsensitiveCompare:" (strings by case folding) and
    // "localizedStandardCompare:" (QOString::localizedStandardCompare); numbers, dates and index
    // paths compare by value under every selector. Any other selector is performed on the first
    // value with the second when the value answers it (a string that does not compares unit by
    // unit). Values of different kinds, or values that answer no comparison, order by kind
    // (numbers, strings, dates, index paths, anything else), so that a sort is always well
    // defined. A comparator, when given, decides for every pair of values that are not missing.
    QOComparisonResult compareObject_toObject(QOObject* a, QOObject* b) const;
    // The same comparison on values already read (the sort reads each value once).
    QOComparisonResult compareValue_toValue(QOObject* a, QOObject* b) const;

    // The value this descriptor compares for an object (borrowed or autoreleased).
    QOObject* valueForObject(QOObject* object) const;

    // -- QOObject. Descriptors are immutable: equal when key, direction and selector are equal
    // (descriptors with comparators when they share the comparator).
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOString* description() const override;
    QOObject* copy() const override { return retain(); }

protected:
    ~QOSortDescriptor() override;

private:
    QOStrong<QOString> fKey;
    bool fAscending = true;
    QOSel fSelector;
    std::shared_ptr<const QOComparator> fComparator;
};

// The stable order of `count` objects under a list of sort descriptors (elements that are not
// descriptors are skipped): the positions of the objects, first to last. Each object's value is
// read once per descriptor. No descriptor leaves the order as it is.
std::vector<QOUInteger> QOSortedOrder(QOObject* const* objects, QOUInteger count,
                                      const QOArray* sortDescriptors);
