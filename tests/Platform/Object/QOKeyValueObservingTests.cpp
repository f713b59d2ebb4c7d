/*
 * Checks reading and writing properties by key, and the notices sent to observers when those
 * properties change. KVPerson is the model whose setters announce changes, and KVRecorder keeps
 * what it hears as Heard records that the tests compare as text. The tests go from plain keys to
 * key paths, dependent keys, and indexed and set changes, then to observers or observed objects
 * that leave at awkward moments. The last one changes the model on one thread while observers come
 * and go on another, and then looks for leftover registrations.
 */
#include "QOKeyValueTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kvtest {

// Registers the keys by name. "summary" follows two plain keys and "partnerName" follows a path
// through another object. "loopA" and "loopB" have no property behind them and depend on each
// other, purely to form a cycle.
QO_DEFINE_CLASS(KVPerson, QOObject)
QO_PROPERTY("name", name, setName)
QO_PROPERTY("age", age, setAge)
QO_PROPERTY("active", isActive, setActive)
QO_PROPERTY("height", height, setHeight)
QO_PROPERTY("frame", frame, setFrame)
QO_PROPERTY("serial", serial, setSerial)
QO_PROPERTY("partner", partner, setPartner)
QO_READONLY_PROPERTY("summary", summary)
QO_READONLY_PROPERTY("partnerName", partnerName)
QO_READONLY_PROPERTY("items", items)
QO_READONLY_PROPERTY("tags", tags)
QO_DEPENDS_ON("summary", "name", "age")
QO_DEPENDS_ON("partnerName", "partner.name")
QO_DEPENDS_ON("loopA", "loopB")
QO_DEPENDS_ON("loopB", "loopA")
QO_END_CLASS

QO_DEFINE_CLASS(KVRecorder, QOObject)
QO_END_CLASS

} // namespace kvtest

using namespace kvtest;

namespace {

constexpr QOKeyValueObservingOptions kOldNew = QOKeyValueObservingOptionOld | QOKeyValueObservingOptionNew;

// -- Key-value coding

TEST(QOKeyValueCoding, ReadsAndWritesEveryValueKind) {
    // Declared before the strong references, so it is destroyed after them and objects
    // autoreleased during the test last until its end.
    QOAutoreleasePool pool;
    QOStrong<KVPerson> p = QOStrong<KVPerson>::Adopt(new KVPerson);
    struct Case {
        const char* key;
        QOObject* value;
        const char* readBack;
    } cases[] = {
        {"name", S("Ada"), "Ada"},
        {"age", QONumber::numberWithInt(42), "42"},
        {"age", QONumber::numberWithDouble(7.9), "7"}, // a number of another kind converts like C
        {"active", QOBoolean::True(), "true"},
        {"active", QONumber::numberWithInt(0), "false"},
        {"height", QONumber::numberWithDouble(1.75), "1.75"},
        {"serial", QONumber::numberWithUnsignedLongLong(18446744073709551615ull), "18446744073709551615"},
    };
    // The cases share one object and run in order: "age" is first 42, then 7.9 cut to 7, which is
    // the value checked after the loop.
    for (const Case& c : cases) {
        p->setValue_forKey(c.value, S(c.key));
        // The serial is the largest unsigned 64-bit number. A detour through a signed integer or a
        // double would not give back the same digits.
        EXPECT_EQ(Text(p->valueForKey(S(c.key))), c.readBack) << c.key;
    }
    EXPECT_EQ(p->age(), 7);
    // Checks the class as well, since a plain number could hold the same truth value.
    EXPECT_TRUE(p->valueForKey(S("active"))->isKindOfClass(QOBoolean::Class())); // a bool boxes as a boolean

    QORect r = QOMakeRect(1, 2, 30, 40);
    p->setValue_forKey(QOValue::valueWithRect(r), S("frame"));
    EXPECT_EQ(p->frame(), r);
    auto* boxed = static_cast<QOValue*>(p->valueForKey(S("frame")));
    // The static_cast checks nothing at run time, so the class is confirmed before rectValue is
    // called.
    ASSERT_TRUE(boxed && boxed->isKindOfClass(QOValue::Class()));
    EXPECT_EQ(boxed->rectValue(), r);
}

TEST(QOKeyValueCoding, RefusesValuesThatDoNotFit) {
    QOAutoreleasePool pool;
    // Starts from 36 rather than 0, so that a refused write can be told from one that stored zero.
    QOStrong<KVPerson> p = QOStrong<KVPerson>::Adopt(NewPerson("Ada", 36));
    QOStrong<KVPerson> partner = QOStrong<KVPerson>::Adopt(NewPerson("Bo"));
    p->setPartner(partner.get());

    p->setValue_forKey(S("forty"), S("age"));                      // not a number
    // The age must stay 36; nullptr is refused, not turned into 0.
    p->setValue_forKey(nullptr, S("age"));                         // nothing for a scalar
    p->setValue_forKey(QOValue::valueWithPoint({1, 2}), S("age")); // a geometry value
    p->setValue_forKey(QONumber::numberWithInt(5), S("frame"));    // a number for a geometry value
    p->setValue_forKey(QONumber::numberWithInt(3), S("name"));     // an object of another class
    // A KVRecorder is a QOObject too, so only a check against the property's own class can turn it
    // away.
    QOStrong<KVRecorder> stranger = QOStrong<KVRecorder>::Adopt(new KVRecorder);
    p->setValue_forKey(stranger.get(), S("partner"));
    p->setValue_forKey(S("x"), S("summary")); // read-only
    p->setValue_forKey(S("x"), S("noSuchKey"));
    // None of the refused writes throws or aborts; each leaves the old value in place.
    EXPECT_EQ(p->age(), 36);
    EXPECT_EQ(p->frame(), QORect{});
    EXPECT_EQ(Text(p->name()), "Ada");
    EXPECT_EQ(p->partner(), partner.get());
    EXPECT_EQ(p->valueForKey(S("noSuchKey")), nullptr);

    // The null placeholder stands for no object.
    p->setValue_forKey(QONull::null(), S("partner"));
    // QONull clears an object property, whereas the stranger above left the partner untouched.
    EXPECT_EQ(p->partner(), nullptr);
}

TEST(QOKeyValueCoding, KeyPathsThroughObjectsDictionariesAndArrays) {
    QOAutoreleasePool pool;
    QOStrong<KVPerson> p = QOStrong<KVPerson>::Adopt(NewPerson("Ada"));
    EXPECT_EQ(p->valueForKeyPath(S("partner.name")), nullptr); // a missing object on the way
    QOStrong<KVPerson> partner = QOStrong<KVPerson>::Adopt(NewPerson("Bo", 5));
    p->setPartner(partner.get());
    EXPECT_EQ(Text(p->valueForKeyPath(S("partner.name"))), "Bo");
    // The path is walked up to its last key, and the write lands on the partner: its age goes from
    // 5 to 9 while p's own age is not involved.
    p->setValue_forKeyPath(QONumber::numberWithInt(9), S("partner.age"));
    EXPECT_EQ(partner->age(), 9);

    QODictionary* inner = QODictionary::dictionaryWithPairs({{S("b"), QONumber::numberWithInt(1)}});
    QOMutableDictionary* outer = QOMutableDictionary::dictionary();
    outer->setObject_forKey(inner, S("a"));
    // The first key finds the inner dictionary and the second looks up "b" in it, so a path can
    // cross dictionaries just as it crosses properties.
    EXPECT_EQ(Text(outer->valueForKeyPath(S("a.b"))), "1");
    // On a mutable dictionary, setting a value by key stores an ordinary entry, which objectForKey
    // then finds.
    outer->setValue_forKey(S("v"), S("c"));
    EXPECT_EQ(Text(outer->objectForKey(S("c"))), "v");

    QOStrong<KVPerson> nameless = QOStrong<KVPerson>::Adopt(new KVPerson);
    QOArray* people = QOArray::arrayWithObjects({p.get(), nameless.get(), partner.get()});
    // The array asks each element for the key. A missing name becomes the null placeholder instead
    // of being skipped, so results keep the positions of their elements.
    EXPECT_EQ(Text(people->valueForKey(S("name"))), "[Ada,null,Bo]");
}

// -- Observing

TEST(QOKeyValueObserving, PriorNoticeComesBeforeTheChangeWithOldAndNewValues) {
    QOAutoreleasePool pool;
    QOStrong<KVPerson> p = QOStrong<KVPerson>::Adopt(NewPerson("a"));
    QOStrong<KVRecorder> rec = QOStrong<KVRecorder>::Adopt(new KVRecorder);
    QOStrong<KVRecorder> bare = QOStrong<KVRecorder>::Adopt(new KVRecorder);
    // Only the address matters: it must come back unchanged with the notice.
    int context = 0;
    // With the prior option one change gives this observer two notices, one before the assignment
    // and one after it.
    p->addObserver_forKeyPath_options_context(rec.get(), S("name"), kOldNew | QOKeyValueObservingOptionPrior,
                                              &context);
    p->addObserver_forKeyPath_options_context(bare.get(), S("name"), 0, nullptr);
    p->setName(S("b"));

    ASSERT_EQ(rec->heard.size(), 2u);
    const Heard& prior = rec->heard[0];
    EXPECT_TRUE(prior.prior);
    EXPECT_EQ(prior.oldValue, "a");
    // New values were asked for, but the assignment has not happened yet, so the prior notice has
    // none to give.
    EXPECT_EQ(prior.newValue, "(none)");
    const Heard& after = rec->heard[1];
    EXPECT_FALSE(after.prior);
    EXPECT_EQ(after.kind, QOKeyValueChangeSetting);
    EXPECT_EQ(after.oldValue, "a");
    EXPECT_EQ(after.newValue, "b");
    EXPECT_EQ(after.keyPath, "name");
    EXPECT_EQ(after.object, p.get());
    EXPECT_EQ(after.context, &context);

    // Without options: one notice per change, with neither value.
    ASSERT_EQ(bare->heard.size(), 1u);
    EXPECT_EQ(bare->heard[0].oldValue, "(none)");
    EXPECT_EQ(bare->heard[0].newValue, "(none)");

    // Nothing for a value that was nothing: the null placeholder stands in.
    p->setName(nullptr);
    // "null" and "(none)" differ: the first is a value that was asked for and is empty, the second
    // means the notice carried no value.
    EXPECT_EQ(rec->heard.back().newValue, "null");
    p->removeObserver_forKeyPath(rec.get(), S("name"));
    p->removeObserver_forKeyPath(bare.get(), S("name"));
}

TEST(QOKeyValueObserving, InitialDeliveryHappensWhileAdding) {
    QOAutoreleasePool pool;
    QOStrong<KVPerson> p = QOStrong<KVPerson>::Adopt(NewPerson("a", 3));
    QOStrong<KVRecorder> rec = QOStrong<KVRecorder>::Adopt(new KVRecorder);
    // No change is made in this test, so what the recorder hears comes from the act of adding.
    p->addObserver_forKeyPath_options_context(
        rec.get(), S("age"), QOKeyValueObservingOptionInitial | QOKeyValueObservingOptionNew, nullptr);
    ASSERT_EQ(rec->heard.size(), 1u);
    EXPECT_EQ(rec->heard[0].newValue, "3");
    // An initial notice has no earlier value to report.
    EXPECT_EQ(rec->heard[0].oldValue, "(none)");
    p->addObserver_forKeyPath_options_context(rec.get(), S("summary"), QOKeyValueObservingOptionInitial,
                                              nullptr);
    ASSERT_EQ(rec->heard.size(), 2u);
    EXPECT_EQ(rec->heard[1].keyPath, "summary");
    EXPECT_EQ(rec->heard[1].newValue, "(none)"); // no value asked for
    p->removeObserver_forKeyPath(rec.get(), S("age"));
    p->removeObserver_forKeyPath(rec.get(), S("summary"));
}

TEST(QOKeyValueObserving, KeyPathFollowsAReplacedIntermediateObject) {
    QOAutoreleasePool pool;
    // The counter is shared by the tests, so only the difference from this starting point means
    // anything.
    int deallocsBefore = gPersonDeallocs;
    {
        QOStrong<KVPerson> p = QOStrong<KVPerson>::Adopt(NewPerson("p"));
        // Raw pointers keep the test's own references to a and b, so both can still be renamed
        // after p has dropped them as partner.
        KVPerson* a = NewPerson("a");
        KVPerson* b = NewPerson("b");
        p->setPartner(a);
        QOStrong<KVRecorder> rec = QOStrong<KVRecorder>::Adopt(new KVRecorder);
        p->addObserver_forKeyPath_options_context(rec.get(), S("partner.name"), kOldNew, nullptr);

        a->setName(S("a2"));
        ASSERT_EQ(rec->heard.size(), 1u);
        EXPECT_EQ(rec->heard[0].keyPath, "partner.name");
        EXPECT_EQ(rec->heard[0].object, p.get()); // the observed object, not the one that changed
        EXPECT_EQ(rec->heard[0].oldValue, "a");
        EXPECT_EQ(rec->heard[0].newValue, "a2");

        // No name is set here, yet the value at the end of the path changes from "a2" to "b". The
        // old value has to be read through a before the partner is replaced.
        p->setPartner(b);
        ASSERT_EQ(rec->heard.size(), 2u);
        EXPECT_EQ(rec->heard[1].oldValue, "a2");
        EXPECT_EQ(rec->heard[1].newValue, "b");

        // Had the observation stayed on a, this would add a third notice.
        a->setName(S("a3")); // no longer on the path
        EXPECT_EQ(rec->heard.size(), 2u);
        b->setName(S("b2"));
        ASSERT_EQ(rec->heard.size(), 3u);
        EXPECT_EQ(rec->heard[2].newValue, "b2");

        p->setPartner(nullptr);
        ASSERT_EQ(rec->heard.size(), 4u);
        // With no partner the path leads nowhere, which is reported as the null placeholder.
        EXPECT_EQ(rec->heard[3].newValue, "null");
        // Gives the fifth notice, from nothing to "b2". The observation must pick the path up
        // again after a gap.
        p->setPartner(b);
        p->removeObserver_forKeyPath(rec.get(), S("partner.name"));
        b->setName(S("b3"));
        // Still 5, because the rename to "b3" came after the removal.
        EXPECT_EQ(rec->heard.size(), 5u);
        // Drops the test's own references. Together with p, which goes at the end of the block,
        // that should account for three deallocations.
        a->release();
        b->release();
    }
    // Nothing of the observation keeps the objects of the path alive.
    EXPECT_EQ(gPersonDeallocs - deallocsBefore, 3);
}

TEST(QOKeyValueObserving, DependentKeysAnnounceTheKeyThatDependsOnThem) {
    QOAutoreleasePool pool;
    QOStrong<KVPerson> p = QOStrong<KVPerson>::Adopt(NewPerson("x", 1));
    QOStrong<KVRecorder> rec = QOStrong<KVRecorder>::Adopt(new KVRecorder);
    p->addObserver_forKeyPath_options_context(rec.get(), S("summary"), kOldNew, nullptr);
    // The observer asked for "summary", not "name", and hears one notice under the key it asked
    // for.
    p->setName(S("y"));
    p->setAge(2);
    ASSERT_EQ(rec->heard.size(), 2u);
    EXPECT_EQ(rec->heard[0].keyPath, "summary");
    // The old summary is computed from both fields, so it must be taken before the setter assigns;
    // afterwards "x/1" could no longer be built.
    EXPECT_EQ(rec->heard[0].oldValue, "x/1");
    EXPECT_EQ(rec->heard[0].newValue, "y/1");
    EXPECT_EQ(rec->heard[1].oldValue, "y/1");
    EXPECT_EQ(rec->heard[1].newValue, "y/2");
    p->removeObserver_forKeyPath(rec.get(), S("summary"));
    p->setName(S("z"));
    // Removing the observer also ends the watch on the keys that "summary" depends on.
    EXPECT_EQ(rec->heard.size(), 2u);

    // A dependency through another object, which can itself be replaced.
    QOStrong<KVPerson> a = QOStrong<KVPerson>::Adopt(NewPerson("a"));
    QOStrong<KVPerson> b = QOStrong<KVPerson>::Adopt(NewPerson("b"));
    p->setPartner(a.get());
    QOStrong<KVRecorder> rec2 = QOStrong<KVRecorder>::Adopt(new KVRecorder);
    // Of the three changes that follow, two are heard: the rename of a while it is the partner,
    // and its replacement by b. The rename to "a3" comes too late to count.
    p->addObserver_forKeyPath_options_context(rec2.get(), S("partnerName"), kOldNew, nullptr);
    a->setName(S("a2"));
    p->setPartner(b.get());
    a->setName(S("a3"));
    ASSERT_EQ(rec2->heard.size(), 2u);
    EXPECT_EQ(rec2->heard[0].newValue, "a2");
    EXPECT_EQ(rec2->heard[1].oldValue, "a2");
    EXPECT_EQ(rec2->heard[1].newValue, "b");
    p->removeObserver_forKeyPath(rec2.get(), S("partnerName"));
}

TEST(QOKeyValueObserving, ADependencyCycleEnds) {
    QOAutoreleasePool pool;
    QOStrong<KVPerson> p = QOStrong<KVPerson>::Adopt(new KVPerson);
    QOStrong<KVRecorder> rec = QOStrong<KVRecorder>::Adopt(new KVRecorder);
    // Options of 0 ask for no values, which suits a key that has no property to read.
    p->addObserver_forKeyPath_options_context(rec.get(), S("loopA"), 0, nullptr);
    // Sends the will and did notices by hand, with no assignment between. The change to "loopB"
    // affects "loopA", which depends on "loopB" again, so following dependencies without
    // remembering visited keys would never finish.
    p->willChangeValueForKey(S("loopB"));
    p->didChangeValueForKey(S("loopB"));
    // Asks for at least one notice; how often a cycle repeats it is left open.
    EXPECT_GE(rec->heard.size(), 1u);
    p->removeObserver_forKeyPath(rec.get(), S("loopA"));
}

TEST(QOKeyValueObserving, ObserversRemovedDuringADeliveryHearNothingMore) {
    QOAutoreleasePool pool;
    QOStrong<KVPerson> p = QOStrong<KVPerson>::Adopt(NewPerson("a"));
    QOStrong<KVRecorder> first = QOStrong<KVRecorder>::Adopt(new KVRecorder);
    QOStrong<KVRecorder> second = QOStrong<KVRecorder>::Adopt(new KVRecorder);
    QOStrong<KVRecorder> quitter = QOStrong<KVRecorder>::Adopt(new KVRecorder);
    // Runs inside the delivery of "name", so the registrations change while they are being gone
    // through.
    first->onHeard = [&](KVRecorder* self, const Heard&) {
        p->removeObserver_forKeyPath(second.get(), S("name"));
        p->removeObserver_forKeyPath(self, S("name"));
    };
    // Leaves at the prior notice: it never hears the change itself.
    quitter->onHeard = [&](KVRecorder* self, const Heard&) { p->removeObserver_forKeyPath(self, S("name")); };
    p->addObserver_forKeyPath_options_context(quitter.get(), S("name"), QOKeyValueObservingOptionPrior,
                                              nullptr);
    // Order matters: first is added before second and is expected to hear the change before it.
    // That is how second can be removed in time to hear nothing.
    p->addObserver_forKeyPath_options_context(first.get(), S("name"), 0, nullptr);
    p->addObserver_forKeyPath_options_context(second.get(), S("name"), 0, nullptr);
    p->setName(S("b"));
    // A second change would expose a registration that was only skipped during the first delivery
    // and not removed.
    p->setName(S("c"));
    EXPECT_EQ(first->heard.size(), 1u);
    EXPECT_EQ(second->heard.size(), 0u);
    // The prior notice is all it gets: the removal takes effect between the two halves of the same
    // change.
    ASSERT_EQ(quitter->heard.size(), 1u);
    EXPECT_TRUE(quitter->heard[0].prior);
}

TEST(QOKeyValueObserving, IndexedAndSetChangesCarryTheirKindIndexesAndValues) {
    QOAutoreleasePool pool;
    QOStrong<KVPerson> p = QOStrong<KVPerson>::Adopt(new KVPerson);
    QOStrong<KVRecorder> rec = QOStrong<KVRecorder>::Adopt(new KVRecorder);
    p->addObserver_forKeyPath_options_context(rec.get(), S("items"), kOldNew, nullptr);
    p->insertItem_atIndex(S("x"), 0);
    // Inserting at 0 again pushes "x" to index 1, so the list is [y,x] and the removal below takes
    // out "x".
    p->insertItem_atIndex(S("y"), 0);
    p->removeItemAtIndex(1);
    ASSERT_EQ(rec->heard.size(), 3u);
    EXPECT_EQ(rec->heard[0].kind, QOKeyValueChangeInsertion);
    EXPECT_EQ(rec->heard[0].indexes, "#0;");
    // An insertion reports only the inserted objects, not the whole list, and has no old value
    // although one was asked for.
    EXPECT_EQ(rec->heard[0].newValue, "[x]");
    EXPECT_EQ(rec->heard[0].oldValue, "(none)");
    EXPECT_EQ(rec->heard[1].newValue, "[y]");
    EXPECT_EQ(rec->heard[2].kind, QOKeyValueChangeRemoval);
    EXPECT_EQ(rec->heard[2].indexes, "#1;");
    EXPECT_EQ(rec->heard[2].oldValue, "[x]");
    EXPECT_EQ(rec->heard[2].newValue, "(none)");
    p->removeObserver_forKeyPath(rec.get(), S("items"));

    QOStrong<KVRecorder> tags = QOStrong<KVRecorder>::Adopt(new KVRecorder);
    p->addObserver_forKeyPath_options_context(tags.get(), S("tags"), kOldNew, nullptr);
    struct Case {
        QOKeyValueSetMutationKind mutation;
        std::initializer_list<const char*> objects;
        long kind;
        const char* oldValue;
        const char* newValue;
    } cases[] = {
        {QOKeyValueUnionSetMutation, {"a", "b"}, QOKeyValueChangeInsertion, "(none)", "{a,b}"},
        {QOKeyValueUnionSetMutation,
         {"b", "c"},
         QOKeyValueChangeInsertion,
         "(none)",
         "{c}"}, // only what comes in
        {QOKeyValueMinusSetMutation, {"a", "z"}, QOKeyValueChangeRemoval, "{a}", "(none)"}, // only what goes
        {QOKeyValueSetSetMutation, {"c", "d"}, QOKeyValueChangeReplacement, "{b}", "{d}"},
        {QOKeyValueIntersectSetMutation, {"c"}, QOKeyValueChangeRemoval, "{d}", "(none)"},
    };
    // The cases build on one another, so their order matters. The tags go from empty to {a,b},
    // {a,b,c}, {b,c}, {c,d} and finally {c}.
    for (const Case& c : cases) {
        QOMutableSet* objects = QOMutableSet::set();
        for (const char* o : c.objects)
            objects->addObject(S(o));
        // The recorder is kept across the cases, so each one counts from here and expects exactly
        // one more notice.
        size_t before = tags->heard.size();
        // The notice holds the difference, not the argument: taking {a,z} from {a,b,c} reports
        // {a}, and setting {c,d} over {b,c} reports {b} replaced by {d}.
        p->mutateTags(c.mutation, objects);
        ASSERT_EQ(tags->heard.size(), before + 1);
        const Heard& h = tags->heard.back();
        EXPECT_EQ(h.kind, c.kind) << c.newValue;
        EXPECT_EQ(h.oldValue, c.oldValue);
        EXPECT_EQ(h.newValue, c.newValue);
    }
    EXPECT_EQ(Text(p->tags()), "{c}");
    p->removeObserver_forKeyPath(tags.get(), S("tags"));
}

TEST(QOKeyValueObserving, ChangeHelperSendsOneWillAndOneDidAroundTheAssignment) {
    QOAutoreleasePool pool;
    QOStrong<KVPerson> p = QOStrong<KVPerson>::Adopt(new KVPerson);
    QOStrong<KVRecorder> rec = QOStrong<KVRecorder>::Adopt(new KVRecorder);
    p->addObserver_forKeyPath_options_context(rec.get(), S("height"),
                                              kOldNew | QOKeyValueObservingOptionPrior, nullptr);
    p->setHeight(2.5);
    ASSERT_EQ(rec->heard.size(), 2u);
    EXPECT_TRUE(rec->heard[0].prior);
    // Height was never set, so this is the value it started with.
    EXPECT_EQ(rec->heard[0].oldValue, "0");
    EXPECT_FALSE(rec->heard[1].prior);
    EXPECT_EQ(rec->heard[1].newValue, "2.5");

    // An assignment that throws still ends with the did-change.
    EXPECT_THROW(QOChangeValueForKey(p.get(), S("height"), [] { throw std::runtime_error("no"); }),
                 std::runtime_error);
    // The throwing assignment adds two more notices, a prior one and its closing one. Without the
    // second, the observer would be left with a change that never ended.
    ASSERT_EQ(rec->heard.size(), 4u);
    EXPECT_FALSE(rec->heard[3].prior);
    p->removeObserver_forKeyPath(rec.get(), S("height"));
}

TEST(QOKeyValueObserving, DeliveryIsSynchronousOnTheChangingThread) {
    QOAutoreleasePool pool;
    QOStrong<KVPerson> p = QOStrong<KVPerson>::Adopt(new KVPerson);
    QOStrong<KVRecorder> rec = QOStrong<KVRecorder>::Adopt(new KVRecorder);
    p->addObserver_forKeyPath_options_context(rec.get(), S("age"), 0, nullptr);
    // Both variables are written by the worker and read after join, which orders the accesses, so
    // they need no lock.
    std::thread::id worker;
    size_t heardBeforeReturn = 0;
    std::thread t([&] {
        // The worker opens a pool of its own, as the one above belongs to the test's thread.
        QOAutoreleasePool threadPool;
        worker = std::this_thread::get_id();
        p->setAge(4);
        // Read on the worker as soon as the setter returns. A notice queued for later or for
        // another thread would leave this at 0.
        heardBeforeReturn = rec->heard.size();
    });
    t.join();
    EXPECT_EQ(heardBeforeReturn, 1u);
    ASSERT_EQ(rec->heard.size(), 1u);
    EXPECT_EQ(rec->heard[0].thread, worker);
    p->removeObserver_forKeyPath(rec.get(), S("age"));
}

TEST(QOKeyValueObserving, AGoneObserverOrObservedObjectIsSafe) {
    QOAutoreleasePool pool;
    QOStrong<KVPerson> p = QOStrong<KVPerson>::Adopt(NewPerson("a"));
    // An observer that goes away without removing itself hears nothing and breaks nothing.
    auto* forgetful = new KVRecorder;
    p->addObserver_forKeyPath_options_context(forgetful, S("name"), kOldNew, nullptr);
    // Drops the only reference the test holds; the registration is left in place on purpose.
    forgetful->release();
    // The notice for this change must pass over the observer that is gone.
    p->setName(S("b"));

    // An observed object that goes away with observers still registered ends their
    // registrations along the path, so the objects on it are not kept.
    int deallocsBefore = gPersonDeallocs;
    // Raw pointers let the test choose the moment each object goes: owner first, while partner is
    // still held.
    KVPerson* owner = NewPerson("owner");
    KVPerson* partner = NewPerson("partner");
    owner->setPartner(partner);
    QOStrong<KVRecorder> rec = QOStrong<KVRecorder>::Adopt(new KVRecorder);
    owner->addObserver_forKeyPath_options_context(rec.get(), S("partner.name"), 0, nullptr);
    // Reaches partner a second way, through the dependency of "partnerName" on "partner.name", so
    // both kinds of registration have to be undone.
    owner->addObserver_forKeyPath_options_context(rec.get(), S("partnerName"), 0, nullptr);
    owner->release();
    // Only owner is gone; the test's own reference still keeps partner.
    EXPECT_EQ(gPersonDeallocs - deallocsBefore, 1);
    partner->setName(S("still here"));
    // The registrations belonged to owner, so a change to partner no longer has anyone to tell.
    EXPECT_TRUE(rec->heard.empty());
    partner->release();
    // Reaches 2 only if nothing left of the observation still holds partner.
    EXPECT_EQ(gPersonDeallocs - deallocsBefore, 2);
}

} // namespace

namespace {

// The two loops assert nothing themselves. Trouble shows as a crash, a thread sanitizer report or
// a wrong count at the end.
TEST(QOKeyValueObservingTsan, ChangesWhileObserversComeAndGoOnAnotherThread) {
    // The model is changed on one thread only (its own fields are not guarded); observers of
    // plain keys, dependent keys and a key path come and go on another.
    QOStrong<KVPerson> p = QOStrong<KVPerson>::Adopt(NewPerson("p"));
    // Stays the partner for the whole test, so the key path's middle object is fixed while
    // registrations come and go.
    QOStrong<KVPerson> a = QOStrong<KVPerson>::Adopt(NewPerson("a"));
    p->setPartner(a.get());
    // Atomic because one thread sets it while the other polls it.
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        QOAutoreleasePool pool;
        for (int i = 0; !stop; ++i) {
            p->setName(S(i % 2 ? "x" : "y"));
            p->setAge(i % 7);
            a->setName(S(i % 3 ? "m" : "n"));
            // Drained on each pass, as the loop may run for long and its temporary strings would
            // pile up.
            pool.drain();
        }
    });
    {
        QOAutoreleasePool pool;
        for (int i = 0; i < 300; ++i) {
            // The last reference goes right after the removal, possibly while a change is being
            // delivered to it on the other thread.
            auto* rec = new KVRecorder;
            // The four registrations cover a plain key with prior notices, a dependent key, a key
            // path, and a dependent key that runs through a key path.
            p->addObserver_forKeyPath_options_context(rec, S("name"),
                                                      kOldNew | QOKeyValueObservingOptionPrior, nullptr);
            p->addObserver_forKeyPath_options_context(rec, S("summary"), kOldNew, nullptr);
            p->addObserver_forKeyPath_options_context(rec, S("partner.name"), kOldNew, nullptr);
            p->addObserver_forKeyPath_options_context(rec, S("partnerName"), kOldNew, nullptr);
            // Taken away in the reverse order of adding, each by the same key path it was added
            // with.
            p->removeObserver_forKeyPath(rec, S("partnerName"));
            p->removeObserver_forKeyPath(rec, S("partner.name"));
            p->removeObserver_forKeyPath(rec, S("summary"));
            p->removeObserver_forKeyPath(rec, S("name"));
            rec->release();
            pool.drain();
        }
    }
    stop = true;
    // After the join this thread alone touches the model, so the checks below need no
    // synchronisation.
    changer.join();
    // Every registration made along the way is gone again: the dependent key is announced once
    // per change, not once per leftover internal observation.
    QOStrong<KVRecorder> last = QOStrong<KVRecorder>::Adopt(new KVRecorder);
    p->addObserver_forKeyPath_options_context(last.get(), S("summary"), 0, nullptr);
    p->addObserver_forKeyPath_options_context(last.get(), S("partnerName"), 0, nullptr);
    // Announces "summary" once. A dependency watch left over from the loop would announce it again
    // and push the count past 2.
    p->setName(S("z"));
    // Announces "partnerName" once, by way of the partner's name.
    a->setName(S("z"));
    ASSERT_EQ(last->heard.size(), 2u);
    EXPECT_EQ(last->heard[0].keyPath, "summary");
    EXPECT_EQ(last->heard[1].keyPath, "partnerName");
    p->removeObserver_forKeyPath(last.get(), S("summary"));
    p->removeObserver_forKeyPath(last.get(), S("partnerName"));
}

} // namespace
