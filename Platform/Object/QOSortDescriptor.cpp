/*
 * Orders objects by the value found at a key path. Comparing two objects and sorting a list share
 * the same steps: valueForObject reads the value, Classified tags it with its kind, and
 * CompareValues picks the rule and applies the direction. QOSortedOrder reads and tags once per
 * object and descriptor, then sorts positions rather than objects, and the two array methods
 * rebuild their contents from those positions. localizedStandardCompare is defined here too and
 * serves the string branch of the comparison.
 */
#include "Platform/Object/QOSortDescriptor.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Text/QOCollator.h"

#include <algorithm>
#include <string>

QO_DEFINE_CLASS(QOSortDescriptor, QOObject)
QO_METHOD(compareObject_toObject, "compareObject:toObject:")
QO_METHOD(reversedSortDescriptor, "reversedSortDescriptor")
QO_END_CLASS

// ---------------------------------------------------------------------------------------------
// The standard order of names

QOComparisonResult QOString::localizedStandardCompare(const QOString* other) const {
    static const QOCollator* const sCollator =
        QOCollatorForOptions(kQOCollateCaseInsensitiveMask | kQOCollateDigitsAsNumberMask);
    const char16_t* theirs = other ? other->characters() : u"";
    const size_t theirLength = other ? other->length() : 0;
    int32_t order = 0;
    // A nonzero status switches to case-insensitive unit order, where digits count as plain
    // characters: "file10" then sorts before "file2", because '1' is below '2'.
    if (QOCollatorCompareStrings(sCollator, characters(), length(), theirs, theirLength, nullptr, &order) !=
        0)
        return compare_options(other, QOCaseInsensitiveSearch); // no collator for the locale
    return order < 0 ? QOOrderedAscending : (order > 0 ? QOOrderedDescending : QOOrderedSame);
}

namespace {

// The kinds of values a descriptor tells apart, in the order that mixed kinds sort in.
enum class Kind : uint8_t { kMissing, kNumber, kString, kDate, kIndexPath, kOther };

// Pairs a borrowed object with its kind, so that a sort does not repeat the class tests for each
// comparison.
struct Value {
    QOObject* object;
    Kind kind;
};

Kind KindOf(const QOObject* v) {
    if (!v || QOIsNull(v)) return Kind::kMissing;
    if (v->isKindOfClass(QONumber::Class())) return Kind::kNumber;
    if (v->isKindOfClass(QOString::Class())) return Kind::kString;
    if (v->isKindOfClass(QODate::Class())) return Kind::kDate;
    if (v->isKindOfClass(QOIndexPath::Class())) return Kind::kIndexPath;
    return Kind::kOther;
}

QOComparisonResult Sign(long long r) {
    // Reduces a result of another size to one of the three orders, for example 7 to
    // QOOrderedDescending. CompareValues relies on this when it negates the result for a
    // descending descriptor.
    return r < 0 ? QOOrderedAscending : (r > 0 ? QOOrderedDescending : QOOrderedSame);
}

const QOSel& CompareSelector() {
    static const QOSel s("compare:");
    return s;
}
const QOSel& CaseInsensitiveSelector() {
    static const QOSel s("caseInsensitiveCompare:");
    return s;
}
const QOSel& StandardSelector() {
    static const QOSel s("localizedStandardCompare:");
    return s;
}

// Two values of the same built-in kind under the descriptor's selector.
QOComparisonResult CompareBuiltIn(QOSel sel, const Value& a, const Value& b) {
    // The caller has checked that both kinds match, which the casts below depend on, and has
    // already dealt with kMissing and kOther.
    switch (a.kind) {
    case Kind::kNumber:
        return Sign(static_cast<QONumber*>(a.object)->compare(static_cast<QONumber*>(b.object)));
    case Kind::kDate:
        return Sign(static_cast<QODate*>(a.object)->compare(static_cast<QODate*>(b.object)));
    case Kind::kIndexPath:
        return static_cast<QOIndexPath*>(a.object)->compare(static_cast<QOIndexPath*>(b.object));
    case Kind::kString: {
        auto* s = static_cast<QOString*>(a.object);
        auto* t = static_cast<QOString*>(b.object);
        if (sel == StandardSelector()) return s->localizedStandardCompare(t);
        if (sel == CaseInsensitiveSelector()) return s->compare_options(t, QOCaseInsensitiveSearch);
        // Another selector is performed only if the string answers it; "compare:" and unanswered
        // selectors end in the literal comparison below.
        if (sel != CompareSelector() && s->respondsToSelector(sel))
            return Sign(s->performSelector_withObject(sel, t).asInt());
        return s->compare(t);
    }
    default:
        return QOOrderedSame;
    }
}

// Tries the rules in a fixed order. Missing values are settled first, so neither a comparator nor
// a selector is handed one; a comparator then takes precedence over the built-in comparisons, and
// the order of kinds is the last resort.
QOComparisonResult CompareValues(const QOSortDescriptor& d, const Value& a, const Value& b) {
    QOComparisonResult r;
    if (a.kind == Kind::kMissing || b.kind == Kind::kMissing) {
        r = a.kind == b.kind ? QOOrderedSame
                             : (a.kind == Kind::kMissing ? QOOrderedAscending : QOOrderedDescending);
    } else if (const QOComparator* comparator = d.comparator()) {
        r = Sign((*comparator)(a.object, b.object));
    } else if (a.kind == b.kind && a.kind != Kind::kOther) {
        r = CompareBuiltIn(d.selector(), a, b);
    } else if (a.kind == Kind::kOther && a.object->respondsToSelector(d.selector())) {
        r = Sign(a.object->performSelector_withObject(d.selector(), b.object).asInt());
    } else {
        // Kinds are compared by their place in the enum: a string against a date gives 2 - 3 = -1,
        // so the string comes first. Two kOther values give 0 and count as the same.
        r = Sign(static_cast<int>(a.kind) - static_cast<int>(b.kind));
    }
    return d.ascending() ? r : static_cast<QOComparisonResult>(-r);
}

Value Classified(QOObject* v) {
    return Value{v, KindOf(v)};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// QOSortDescriptor

QOSortDescriptor::QOSortDescriptor() = default;
QOSortDescriptor::~QOSortDescriptor() = default;

QOSortDescriptor* QOSortDescriptor::sortDescriptorWithKey_ascending(const QOString* key, bool ascending) {
    return static_cast<QOSortDescriptor*>(
        (new QOSortDescriptor)->initWithKey_ascending(key, ascending)->autorelease());
}

QOSortDescriptor* QOSortDescriptor::sortDescriptorWithKey_ascending_selector(const QOString* key,
                                                                             bool ascending, QOSel selector) {
    return static_cast<QOSortDescriptor*>(
        (new QOSortDescriptor)->initWithKey_ascending_selector(key, ascending, selector)->autorelease());
}

QOSortDescriptor* QOSortDescriptor::sortDescriptorWithKey_ascending_comparator(const QOString* key,
                                                                               bool ascending,
                                                                               QOComparator comparator) {
    return static_cast<QOSortDescriptor*>(
        (new QOSortDescriptor)
            ->initWithKey_ascending_comparator(key, ascending, std::move(comparator))
            ->autorelease());
}

QOSortDescriptor* QOSortDescriptor::initWithKey_ascending(const QOString* key, bool ascending) {
    return initWithKey_ascending_selector(key, ascending, CompareSelector());
}

QOSortDescriptor* QOSortDescriptor::initWithKey_ascending_selector(const QOString* key, bool ascending,
                                                                   QOSel selector) {
    // The key is copied so that a mutable string passed in can change later without changing the
    // descriptor. Adopt takes over the copy's reference instead of adding one.
    fKey = QOStrong<QOString>::Adopt(key ? key->copyString() : nullptr);
    fAscending = ascending;
    fSelector = selector ? selector : CompareSelector();
    return this;
}

QOSortDescriptor* QOSortDescriptor::initWithKey_ascending_comparator(const QOString* key, bool ascending,
                                                                     QOComparator comparator) {
    if (!comparator) return initWithKey_ascending(key, ascending);
    fKey = QOStrong<QOString>::Adopt(key ? key->copyString() : nullptr);
    fAscending = ascending;
    // The function object goes into a shared pointer, which lets a reversed descriptor use the
    // same one and lets isEqual compare comparators by address.
    fComparator = std::make_shared<const QOComparator>(std::move(comparator));
    return this;
}

QOSortDescriptor* QOSortDescriptor::reversedSortDescriptor() const {
    // Fields are copied directly rather than through an init method, since a new shared pointer
    // would make the comparator count as a different one. Reversing twice therefore gives a
    // descriptor equal to the first.
    auto* reversed = new QOSortDescriptor;
    reversed->fKey = fKey;
    reversed->fAscending = !fAscending;
    reversed->fSelector = fSelector;
    reversed->fComparator = fComparator;
    return static_cast<QOSortDescriptor*>(reversed->autorelease());
}

QOObject* QOSortDescriptor::valueForObject(QOObject* object) const {
    if (!object || !fKey || fKey->length() == 0) return object;
    return object->valueForKeyPath(fKey.get());
}

QOComparisonResult QOSortDescriptor::compareObject_toObject(QOObject* a, QOObject* b) const {
    QOAutoreleasePool pool; // the boxes of scalar values
    return CompareValues(*this, Classified(valueForObject(a)), Classified(valueForObject(b)));
}

QOComparisonResult QOSortDescriptor::compareValue_toValue(QOObject* a, QOObject* b) const {
    return CompareValues(*this, Classified(a), Classified(b));
}

bool QOSortDescriptor::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOSortDescriptor::Class())) return false;
    auto* o = static_cast<const QOSortDescriptor*>(other);
    bool sameKey = fKey ? (o->fKey && fKey->isEqualToString(o->fKey.get())) : !o->fKey;
    // Function objects cannot be compared with each other, so descriptors built from separate
    // comparator arguments are unequal even if the code behind them is the same.
    return sameKey && fAscending == o->fAscending && fSelector == o->fSelector &&
           fComparator == o->fComparator;
}

size_t QOSortDescriptor::hash() const {
    // Each part used here also takes part in isEqual, so equal descriptors hash alike. The
    // comparator is left out: descriptors that differ in it alone share a hash and are told apart
    // by isEqual.
    return (fKey ? fKey->hash() : 0) * 31 + (fAscending ? 1 : 0) + fSelector.hash();
}

QOString* QOSortDescriptor::description() const {
    // Gives text such as "(name, ascending, compare:)"; a null key is shown as self.
    std::string text = "(" + (fKey ? fKey->utf8() : std::string("self")) + ", " +
                       (fAscending ? "ascending" : "descending") + ", " +
                       (fComparator ? std::string("comparator") : std::string(fSelector.name())) + ")";
    return QOString::stringWithUTF8String(text.c_str());
}

// ---------------------------------------------------------------------------------------------
// Sorting

std::vector<QOUInteger> QOSortedOrder(QOObject* const* objects, QOUInteger count,
                                      const QOArray* sortDescriptors) {
    // Starts as 0, 1, 2 and so on, which is also the answer when there is nothing to sort by or
    // fewer than two objects.
    std::vector<QOUInteger> order(count);
    for (QOUInteger i = 0; i < count; ++i)
        order[i] = i;
    std::vector<const QOSortDescriptor*> descriptors;
    if (sortDescriptors)
        for (QOObject* d : *sortDescriptors)
            if (d->isKindOfClass(QOSortDescriptor::Class()))
                descriptors.push_back(static_cast<QOSortDescriptor*>(d));
    if (descriptors.empty() || count < 2) return order;

    // Every value is read once, up front; the boxes of scalar values live in this pool until
    // the sort is done.
    QOAutoreleasePool pool;
    // One flat table with a row of count values per descriptor: with 3 objects, object 2 under
    // descriptor 1 sits at 1 * 3 + 2 = 5. The table borrows its objects, some of them from the
    // pool, so it must not outlive the pool.
    std::vector<Value> values(descriptors.size() * count);
    for (size_t d = 0; d < descriptors.size(); ++d)
        for (QOUInteger i = 0; i < count; ++i)
            values[d * count + i] = Classified(descriptors[d]->valueForObject(objects[i]));
    // The first descriptor that tells the two apart decides. A full tie returns false in both
    // directions, which std::stable_sort takes as equivalent and so keeps the original order.
    std::stable_sort(order.begin(), order.end(), [&](QOUInteger a, QOUInteger b) {
        for (size_t d = 0; d < descriptors.size(); ++d) {
            QOComparisonResult r =
                CompareValues(*descriptors[d], values[d * count + a], values[d * count + b]);
            if (r != QOOrderedSame) return r == QOOrderedAscending;
        }
        return false;
    });
    return order;
}

QOArray* QOArray::sortedArrayUsingDescriptors(const QOArray* sortDescriptors) const {
    std::vector<QOUInteger> order = QOSortedOrder(fObjects.data(), fObjects.size(), sortDescriptors);
    std::vector<const QOObject*> sorted;
    sorted.reserve(order.size());
    for (QOUInteger i : order)
        sorted.push_back(fObjects[i]);
    return QOArray::arrayWithObjects_count(sorted.data(), sorted.size());
}

void QOMutableArray::sortUsingDescriptors(const QOArray* sortDescriptors) {
    std::vector<QOUInteger> order = QOSortedOrder(fObjects.data(), fObjects.size(), sortDescriptors);
    std::vector<QOObject*> sorted;
    sorted.reserve(order.size());
    for (QOUInteger i : order)
        sorted.push_back(fObjects[i]);
    // The sorted vector holds the same pointers in another order, so the array's references stay
    // balanced without a retain or release. didMutate follows once the new order is in place.
    fObjects.swap(sorted);
    didMutate();
}
