/*
 * Walks arrays, dictionaries and sets with batched fast enumeration and with range-for, and checks
 * the order, the batch sizes and what happens when the loop body changes the collection. A helper
 * plays the calling side of the batch protocol and reports changes through the installed mutation
 * handler. Cases that expect a report first swap in a recording handler, which collects the
 * changed collections in a shared list and lets the walk go on. The last case keeps the default
 * handler, which ends the process, and so runs its walk in child processes.
 */
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOFastEnumeration.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

QOString* Str(const std::string& s) {
    return QOString::stringWithUTF8String(s.c_str());
}

// Walks a collection the way a caller of fast enumeration does, in batches of 4, checking the
// mutation marker before each object. `body` may change the collection.
template <class Body>
std::vector<size_t> WalkInBatches(const QOFastEnumeration* c, const QOObject* self, Body body) {
    // One state serves the whole walk: it carries the position from call to call, so it must not
    // be reset between batches.
    QOFastEnumerationState state;
    QOObject* buffer[4];
    std::vector<size_t> batches;
    unsigned long marker = 0;
    bool first = true;
    while (QOUInteger n = c->countByEnumeratingWithState_objects_count(&state, buffer, 4)) {
        // The marker is taken after the first call has returned objects, as the state gets its
        // pointer from that call. An empty collection ends the loop before the pointer is read.
        if (first) marker = *state.mutationsPtr;
        first = false;
        batches.push_back(n);
        for (QOUInteger i = 0; i < n; ++i) {
            // Taking over the new marker value makes one change give one report and not one for
            // each later object. The check comes before the body, so a change made at the last
            // object goes unreported if no other object follows.
            if (*state.mutationsPtr != marker) {
                QOEnumerationMutation(self);
                marker = *state.mutationsPtr;
            }
            body(state.itemsPtr[i]);
        }
    }
    // The batch sizes let a test check how the objects were grouped as well as which ones came.
    return batches;
}

std::vector<const QOObject*> gMutated;
void RecordMutation(const QOObject* c) {
    gMutated.push_back(c);
}

// Installs the recording handler for one test and restores the default after it.
struct RecordingHandler {
    // The list is cleared first, so reports from an earlier test do not count. The destructor puts
    // the previous handler back even when an ASSERT leaves the test early.
    RecordingHandler() {
        gMutated.clear();
        fPrevious = QOSetEnumerationMutationHandler(RecordMutation);
    }
    ~RecordingHandler() { QOSetEnumerationMutationHandler(fPrevious); }
    QOEnumerationMutationHandler fPrevious;
};

TEST(QOCollectionEnumeration, FastEnumerationHandsOutBatchesOfFourInOrder) {
    QOAutoreleasePool pool;
    QOMutableArray* a = QOMutableArray::mutableArray();
    QOMutableDictionary* d = QOMutableDictionary::dictionary();
    QOMutableSet* s = QOMutableSet::set();
    for (int i = 0; i < 10; ++i) {
        a->addObject(Str(std::to_string(i)));
        // The values are numbers and the keys are strings. The walk below casts to QOString, so it
        // relies on the dictionary handing out its keys.
        d->setObject_forKey(QONumber::numberWithInt(i), Str(std::to_string(i)));
        s->addObject(Str(std::to_string(i)));
    }
    d->removeObjectForKey(Str("3")); // a hole inside the dictionary's entries is skipped
    for (const QOObject* self :
         {static_cast<QOObject*>(a), static_cast<QOObject*>(d), static_cast<QOObject*>(s)}) {
        SCOPED_TRACE(self->qoClass()->name());
        // Reached the way generic code reaches any collection: through the adopted protocol.
        const QOFastEnumeration* c = qo_protocol_cast<QOFastEnumeration>(self);
        ASSERT_NE(c, nullptr);
        std::string seen;
        std::vector<size_t> batches =
            WalkInBatches(c, self, [&](QOObject* o) { seen += static_cast<QOString*>(o)->utf8(); });
        // Nine keys are left, and the first batch is filled past the hole with 0, 1, 2 and 4
        // instead of ending short at it. That gives 4, 4 and 1.
        if (self == d) {
            EXPECT_EQ(seen, "012456789");
            EXPECT_EQ(batches, (std::vector<size_t>{4, 4, 1}));
        } else {
            EXPECT_EQ(seen, "0123456789");
            EXPECT_EQ(batches, (std::vector<size_t>{4, 4, 2}));
        }
    }
    // Empty collections visit nothing.
    EXPECT_TRUE(WalkInBatches(QOArray::array(), nullptr, [](QOObject*) { FAIL(); }).empty());
    EXPECT_TRUE(WalkInBatches(QODictionary::dictionary(), nullptr, [](QOObject*) { FAIL(); }).empty());
}

TEST(QOCollectionEnumeration, MutationDuringFastEnumerationReachesTheHandler) {
    QOAutoreleasePool pool;
    RecordingHandler handler;
    QOMutableArray* a = QOMutableArray::mutableArray();
    QOMutableDictionary* d = QOMutableDictionary::dictionary();
    QOMutableSet* s = QOMutableSet::set();
    for (int i = 0; i < 6; ++i) {
        a->addObject(Str(std::to_string(i)));
        d->setObject_forKey(Str("v"), Str(std::to_string(i)));
        s->addObject(Str(std::to_string(i)));
    }
    int steps = 0;
    WalkInBatches(a, a, [&](QOObject*) {
        // The three walks make their change at different places. The array changes at its second
        // object, the dictionary at the first object of its second batch (5 of 6, so the sixth
        // sees it), and the set at its very first. Each gives exactly one report.
        if (++steps == 2) a->addObject(Str("late"));
    });
    steps = 0;
    WalkInBatches(d, d, [&](QOObject*) {
        if (++steps == 5) d->setObject_forKey(Str("w"), Str("new key"));
    });
    steps = 0;
    WalkInBatches(s, s, [&](QOObject*) {
        if (++steps == 1) s->removeObject(Str("5"));
    });
    EXPECT_EQ(gMutated, (std::vector<const QOObject*>{a, d, s}));

    // Replacing a value under a present key is a change too; reading is not.
    gMutated.clear();
    steps = 0;
    WalkInBatches(d, d, [&](QOObject* key) {
        (void)d->objectForKey(key);
        // The key "0" is present already, so the count stays the same and only the value differs;
        // the marker must move all the same.
        if (++steps == 1) d->setObject_forKey(Str("x"), Str("0"));
    });
    EXPECT_EQ(gMutated.size(), 1u);
}

TEST(QOCollectionEnumeration, RangeForReportsMutationAndNeverReadsPastTheEnd) {
    QOAutoreleasePool pool;
    RecordingHandler handler;
    QOMutableArray* a = QOMutableArray::mutableArray();
    for (int i = 0; i < 5; ++i)
        a->addObject(Str(std::to_string(i)));
    std::vector<QOObject*> seen;
    for (QOObject* o : *a) {
        seen.push_back(o);
        // Two removals at the second of five objects leave three. They give one report between
        // them, and the walk still visits index 2 before it ends.
        if (seen.size() == 2) {
            a->removeLastObject();
            a->removeLastObject();
        }
    }
    EXPECT_EQ(gMutated, (std::vector<const QOObject*>{a}));
    EXPECT_EQ(seen.size(), 3u); // the walk ends at the shrunken count
    for (QOObject* o : seen)
        EXPECT_NE(o, nullptr);

    gMutated.clear();
    QOMutableDictionary* d = QOMutableDictionary::dictionary();
    for (int i = 0; i < 12; ++i)
        d->setObject_forKey(Str("v"), Str(std::to_string(i)));
    size_t keys = 0;
    for (QOObject* key : *d) {
        ASSERT_NE(key, nullptr);
        // No key is left after this, yet one report is expected: range-for also notices a change
        // when the walk is about to end, unlike the batch helper above.
        if (++keys == 3) d->removeAllObjects();
    }
    EXPECT_EQ(gMutated.size(), 1u);
    EXPECT_EQ(keys, 3u);

    // A walk that changes nothing reports nothing.
    gMutated.clear();
    QOSet* s = QOSet::setWithObjects({Str("a"), Str("b")});
    size_t members = 0;
    for (QOObject* o : *s)
        members += o != nullptr;
    EXPECT_EQ(members, 2u);
    EXPECT_TRUE(gMutated.empty());
}

// Meant for a child process. The body adds an object on each pass, so the loop never runs out by
// itself; the default handler ends it after the first change.
void MutateUnderTheDefaultHandler() {
    QOAutoreleasePool pool;
    QOMutableArray* a = QOMutableArray::mutableArray();
    a->addObject(Str("a"));
    a->addObject(Str("b"));
    for (QOObject* o : *a) {
        (void)o;
        a->addObject(Str("c"));
    }
}

TEST(QOCollectionEnumeration, TheDefaultHandlerEndsTheProcessRatherThanContinue) {
    int status = rovantest::RunInChild(MutateUnderTheDefaultHandler);
    // A child ended by a signal is reported as 128 plus the signal number.
    EXPECT_EQ(status, 128 + SIGABRT);
    // It ends through the tree's fatal check, which names the place.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is matched against what the child writes to stderr. It pins the source file name
    // but accepts any line number, so edits within that file do not break it.
    EXPECT_DEATH(MutateUnderTheDefaultHandler(),
                 "changed while being enumerated at .*QOCollections\\.cpp:[0-9]+");
}

} // namespace
