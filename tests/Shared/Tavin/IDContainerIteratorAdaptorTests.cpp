/*
 * Checks that a range-based for loop can walk toolkit collections through an adaptor that fetches
 * elements in batches of four. Arrays of numbers whose values equal their indices make a skipped,
 * repeated or misplaced element visible in the collected values. Other cases cover a null
 * collection, dictionaries and sets, a collection changed during the walk, and copied iterators.
 * The mutation handler is shared state, so the test that replaces it puts the previous one back.
 */
#include "Shared/Tavin/IDContainerIteratorAdaptor.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Casts each item to a number without checking, so it suits arrays of numbers alone. An empty
// array gives an empty vector.
std::vector<long> Walk(const QOArray* array) {
    std::vector<long> seen;
    for (QOObject* item : IDContainerIteratorAdaptor(array))
        seen.push_back(static_cast<QONumber*>(item)->integerValue());
    return seen;
}

// The element at index i holds the value i. The caller does not own the array, so the tests open
// an autorelease pool before calling this.
QOMutableArray* NumbersUpTo(long n) {
    QOMutableArray* array = QOMutableArray::mutableArray();
    for (long i = 0; i < n; ++i)
        array->addObject(QONumber::numberWithInteger(i));
    return array;
}

TEST(TavinGeometryIteration, VisitsEveryElementInOrderAcrossBatches) {
    QOAutoreleasePool pool;
    // Around the batch size of four.
    for (long n : {0L, 1L, 3L, 4L, 5L, 8L, 9L}) {
        // Three elements leave a batch part filled, 4 and 8 end exactly on a batch edge, and 5 and
        // 9 spill one element into the next batch.
        std::vector<long> expected;
        for (long i = 0; i < n; ++i)
            expected.push_back(i);
        EXPECT_EQ(Walk(NumbersUpTo(n)), expected) << n << " elements";
    }
}

TEST(TavinGeometryIteration, NullCollectionVisitsNothing) {
    const QOArray* none = nullptr;
    int visits = 0;
    for (QOObject* item : IDContainerIteratorAdaptor(none)) {
        (void)item;
        ++visits;
    }
    EXPECT_EQ(visits, 0);
}

TEST(TavinGeometryIteration, WalksDictionaryKeysAndSetMembers) {
    QOAutoreleasePool pool;
    QOMutableDictionary* dict = QOMutableDictionary::dictionary();
    // Five keys need a second batch. All share one value, since the walk yields keys and not
    // values.
    for (const char* key : {"a", "b", "c", "d", "e"})
        dict->setObject_forKey(QOSTR("v"), QOString::stringWithUTF8String(key));
    std::vector<std::string> keys;
    for (QOObject* key : IDContainerIteratorAdaptor(static_cast<const QODictionary*>(dict)))
        keys.push_back(static_cast<QOString*>(key)->UTF8String());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c", "d", "e"}));

    // The order of a set's members is not asserted, just that each visited object belongs to it
    // and that there are two visits.
    const QOSet* set = QOSet::setWithObjects({QOSTR("x"), QOSTR("y")});
    int members = 0;
    for (QOObject* member : IDContainerIteratorAdaptor(set)) {
        EXPECT_TRUE(set->containsObject(member));
        ++members;
    }
    EXPECT_EQ(members, 2);
}

// The handler is a plain function with no place for a test's own state, so the count lives outside
// it and must be zeroed before use.
int gMutations = 0;
void CountMutation(const QOObject*) {
    ++gMutations;
}

TEST(TavinGeometryIteration, MutationReachesTheHandlerAndAShrunkCollectionEndsTheWalk) {
    QOAutoreleasePool pool;
    QOMutableArray* array = NumbersUpTo(9);
    // The removed elements stay alive here, since a batch already handed out refers to them.
    QOArray* keep = QOArray::arrayWithArray(array);
    (void)keep;
    gMutations = 0;
    QOEnumerationMutationHandler previous = QOSetEnumerationMutationHandler(&CountMutation);

    std::vector<long> seen;
    for (QOObject* item : IDContainerIteratorAdaptor(static_cast<const QOArray*>(array))) {
        const long value = static_cast<QONumber*>(item)->integerValue();
        seen.push_back(value);
        // Removes indices 2 to 8 of nine, leaving two elements. The values 2 and 3 still arrive
        // because the first batch already holds 0 to 3; the next fetch finds nothing beyond them.
        if (value == 1) array->removeObjectsInRange(QOMakeRange(2, 7));
    }
    QOSetEnumerationMutationHandler(previous);

    // A lower bound, because how often the change is reported depends on how often the iterator
    // looks for it.
    EXPECT_GE(gMutations, 1);
    // The first batch was taken before the change; the walk then ends instead of running on
    // towards the count recorded at the start.
    EXPECT_EQ(seen, (std::vector<long>{0, 1, 2, 3}));
}

TEST(TavinGeometryIteration, CopiedIteratorsWalkIndependently) {
    QOAutoreleasePool pool;
    const QOArray* array = NumbersUpTo(6);
    IDContainerIteratorAdaptor range(array);
    auto a = range.begin();
    ++a;
    // Both iterators stand on element 1 here. Four more steps take a to element 5, which is slot 1
    // of the second batch; if b shared a's batch, it would now read 5 instead of 1.
    auto b = a; // a copy in the middle of the first batch
    for (int i = 0; i < 4; ++i)
        ++a; // a moves into the second batch
    EXPECT_EQ(static_cast<QONumber*>(*b)->integerValue(), 1);
    EXPECT_EQ(static_cast<QONumber*>(*a)->integerValue(), 5);
    ++a;
    EXPECT_TRUE(a == range.end());
    EXPECT_FALSE(b == range.end());
}

} // namespace
