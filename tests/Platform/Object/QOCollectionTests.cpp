/*
 * Builds arrays, dictionaries, sets and index sets in mutable and immutable form and checks the
 * rules they share: equality and hashing by contents, frozen keys, ownership, copies, bounds, and
 * the KF functions working on the same objects. The small factory helpers lean on an open
 * autorelease pool, so the tests begin with one, while results of new, copy and Create calls are
 * released or adopted by hand. Two local classes supply objects whose lifetime or equality a test
 * can control. Two long edit sequences run beside a std::map and a std::set and must end with the
 * same contents.
 */
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// An object that counts its deallocations, to check that collections release what they retain.
int gItemDeallocs = 0;

class QOCollTestItem : public QOObject {
    QO_CLASS(QOCollTestItem, QOObject)
protected:
    // Protected, so a test cannot delete an item directly. The count rises only when the last
    // reference is released.
    ~QOCollTestItem() override { ++gItemDeallocs; }
};
QO_DEFINE_CLASS(QOCollTestItem, QOObject)
QO_END_CLASS

QOString* Str(const char* s) {
    return QOString::stringWithUTF8String(s);
}
QOMutableString* MutStr(const char* s) {
    QOMutableString* m = QOMutableString::mutableString();
    m->setString(Str(s));
    return m;
}
// This helper and the next make the same value in two widths, so tests can show that equality
// depends on the number and not on how it is stored.
QONumber* Int16(int16_t v) {
    return QONumber::numberWithShort(v);
}
QONumber* Int64(int64_t v) {
    return QONumber::numberWithLongLong(v);
}

QOMutableArray* MutArray(std::initializer_list<const QOObject*> objects) {
    QOMutableArray* a = QOMutableArray::mutableArray();
    for (const QOObject* o : objects)
        a->addObject(o);
    return a;
}

std::string Description(const QOObject* o) {
    return o->description()->utf8();
}

// ---------------------------------------------------------------------------------------------
// Equality and hashing by contents

TEST(QOCollection, EqualityAcrossMutabilityAndNumberWidths) {
    QOAutoreleasePool pool;
    QOMutableDictionary* mutDict = QOMutableDictionary::dictionary();
    // The value is a double and the key a mutable string; the table below expects this to equal an
    // immutable dictionary holding the integer 5 under the same text.
    mutDict->setObject_forKey(QONumber::numberWithDouble(5.0), MutStr("k"));
    QOMutableSet* mutSet = QOMutableSet::set();
    mutSet->addObject(Str("x"));
    mutSet->addObject(Int64(1));
    QOMutableIndexSet* mutIndexes = QOMutableIndexSet::indexSet();
    // Added out of order on purpose: 3, 1 and 2 must end up equal to the range {1, 3}, which
    // starts at 1 and has length 3.
    for (QOUInteger i : {3, 1, 2})
        mutIndexes->addIndex(i);

    struct Case {
        const char* what;
        const QOObject* a;
        const QOObject* b;
        bool equal;
    } cases[] = {
        {"array: widths and mutable strings", QOArray::arrayWithObjects({Int16(1), Str("a")}),
         MutArray({Int64(1), MutStr("a")}), true},
        {"array: order matters", QOArray::arrayWithObjects({Str("a"), Str("b")}),
         QOArray::arrayWithObjects({Str("b"), Str("a")}), false},
        {"array: a boolean is not the number 1", QOArray::arrayWithObject(Int64(1)),
         QOArray::arrayWithObject(QOBoolean::True()), false},
        {"array: different counts", QOArray::arrayWithObject(Str("a")),
         QOArray::arrayWithObjects({Str("a"), Str("a")}), false},
        {"dictionary: integer and double keys' values, mutable key",
         QODictionary::dictionaryWithPairs({{Str("k"), QONumber::numberWithInt(5)}}), mutDict, true},
        {"dictionary: a different value",
         QODictionary::dictionaryWithPairs({{Str("k"), QONumber::numberWithInt(6)}}), mutDict, false},
        {"dictionary: nested mutable and immutable arrays",
         QODictionary::dictionaryWithPairs({{Str("a"), QOArray::arrayWithObject(Int16(7))}}),
         QODictionary::dictionaryWithPairs({{Str("a"), MutArray({Int64(7)})}}), true},
        {"set: order does not matter, widths do not either", QOSet::setWithObjects({Int16(1), Str("x")}),
         mutSet, true},
        {"set: a different member", QOSet::setWithObjects({Int16(2), Str("x")}), mutSet, false},
        {"index sets: range and single indexes", QOIndexSet::indexSetWithIndexesInRange({1, 3}), mutIndexes,
         true},
        {"an array is never a set", QOArray::arrayWithObject(Str("x")), QOSet::setWithObject(Str("x")),
         false},
        {"an empty array is not an empty dictionary", QOArray::array(), QODictionary::dictionary(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Equality is checked from both sides, because each class has its own idea of what it may
        // equal. Hashes are compared only for equal pairs, since unequal objects may share a hash.
        EXPECT_EQ(c.a->isEqual(c.b), c.equal);
        EXPECT_EQ(c.b->isEqual(c.a), c.equal);
        if (c.equal) {
            EXPECT_EQ(c.a->hash(), c.b->hash());
        }
    }
}

TEST(QOCollection, CollectionsWorkAsKeysAndMembersByContent) {
    QOAutoreleasePool pool;
    QOMutableDictionary* d = QOMutableDictionary::dictionary();
    QOMutableArray* key = MutArray({Str("a"), Int16(1)});
    d->setObject_forKey(Str("value"), key);
    key->addObject(Str("changed")); // the dictionary holds a frozen copy of the key
    // The variable now holds three elements while the stored key still has two, so the very array
    // used for storing no longer finds the entry. A new array with the original two elements does,
    // even with the number in another width.
    EXPECT_EQ(d->objectForKey(key), nullptr);
    EXPECT_TRUE(d->objectForKey(QOArray::arrayWithObjects({Str("a"), Int64(1)}))->isEqual(Str("value")));

    QOMutableSet* s = QOMutableSet::set();
    s->addObject(QODictionary::dictionaryWithPairs({{Str("k"), Int16(2)}}));
    // Differs from the first member only in a mutable key and a wider number, so it counts as the
    // same member and the set stays at one.
    s->addObject(QODictionary::dictionaryWithPairs({{MutStr("k"), Int64(2)}}));
    EXPECT_EQ(s->count(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Keys, ownership and copies

TEST(QOCollection, DictionaryKeysKeepIdentityOrAreFrozen) {
    QOAutoreleasePool pool;
    QOString* key = QOString::newWithUTF8String("RXRecentFolders");
    // Taken as a baseline, so the test checks only the references that the dictionaries add and
    // give back, whatever the count is at the start.
    long before = key->retainCount();
    QOMutableDictionary* d = QOMutableDictionary::dictionary();
    d->setObject_forKey(Str("v"), key);
    EXPECT_EQ(d->keyEqualTo(Str("RXRecentFolders")), key); // the very object given
    EXPECT_EQ(key->retainCount(), before + 1);
    d->setObject_forKey(Str("w"), Str("RXRecentFolders")); // an equal key keeps the present one
    EXPECT_EQ(d->keyEqualTo(key), key);
    EXPECT_TRUE(d->objectForKey(key)->isEqual(Str("w")));

    // A mutable key is copied: later edits do not reach the stored key.
    QOMutableString* mkey = MutStr("name");
    d->setObject_forKey(Str("x"), mkey);
    EXPECT_NE(d->keyEqualTo(mkey), mkey);
    mkey->setString(Str("other"));
    EXPECT_TRUE(d->objectForKey(Str("name"))->isEqual(Str("x")));
    EXPECT_EQ(d->objectForKey(mkey), nullptr);
    // Lookup by a mutable string of the same text finds the entry.
    EXPECT_TRUE(d->objectForKey(MutStr("name"))->isEqual(Str("x")));

    // The core-object functions copy keys the same way.
    KFMutableDictionaryRef kd = KFDictionaryCreateMutable(0);
    KFDictionarySetValue(kd, key, Str("v"));
    EXPECT_EQ(kd->keyEqualTo(key), key);
    KFRelease(kd);
    // The dictionary itself lives until the pool ends. It has to be emptied here, or it would
    // still hold the key when the count is compared.
    d->removeAllObjects();
    EXPECT_EQ(key->retainCount(), before);
    key->release();
}

TEST(QOCollection, RetainsAndReleasesElementsKeysAndValues) {
    gItemDeallocs = 0;
    {
        QOAutoreleasePool pool;
        QOCollTestItem* item = new QOCollTestItem;
        // The collections come from the new... calls so that the release calls below free them at
        // once. Autoreleased ones would keep their contents until the pool ends, after the count
        // checks.
        QOMutableArray* a = QOMutableArray::newMutableArray();
        QOMutableDictionary* d = QOMutableDictionary::newMutableDictionary();
        QOMutableSet* s = QOMutableSet::newMutableSet();
        a->addObject(item);
        a->insertObject_atIndex(item, 0);
        d->setObject_forKey(item, Str("k"));
        d->setObject_forKey(Str("v"), item); // a key that does not copy is retained
        s->addObject(item);
        s->addObject(item); // already a member
        // One reference belongs to the test, two to the array slots, two to the dictionary (once
        // as a value, once as a key) and one to the set, where the second add changes nothing.
        EXPECT_EQ(item->retainCount(), 1 + 2 + 2 + 1);
        // Removes both array slots in one call. With the dictionary value gone as well, what
        // remains is the test's own reference, the dictionary key and the set member.
        a->removeObjectIdenticalTo(item);
        d->removeObjectForKey(Str("k"));
        EXPECT_EQ(item->retainCount(), 1 + 1 + 1);
        a->release();
        d->release();
        s->release();
        EXPECT_EQ(item->retainCount(), 1);
        item->release();
    }
    EXPECT_EQ(gItemDeallocs, 1);
}

TEST(QOCollection, CopiesOfImmutableCollectionsAreThemselves) {
    QOAutoreleasePool pool;
    const QOObject* immutables[] = {QOArray::arrayWithObject(Str("a")),
                                    QODictionary::dictionaryWithPairs({{Str("k"), Str("v")}}),
                                    QOSet::setWithObject(Str("a")), QOIndexSet::indexSetWithIndex(4)};
    for (const QOObject* o : immutables) {
        SCOPED_TRACE(o->qoClass()->name());
        // The copy is the same object with one more reference, so it still has to be released like
        // any other copy.
        QOObject* c = o->copy();
        EXPECT_EQ(c, o);
        c->release();
    }

    QOMutableArray* source = MutArray({Str("a")});
    // Adopt takes over the reference that copy hands out, so no release call is written for it;
    // the mutable copy below is held the same way.
    QOStrong<QOArray> frozen = QOStrong<QOArray>::Adopt(static_cast<QOArray*>(source->copy()));
    QOStrong<QOMutableArray> again =
        QOStrong<QOMutableArray>::Adopt(static_cast<QOMutableArray*>(frozen->mutableCopy()));
    // Both edits come after the copies were made. The frozen array must stay at one element, while
    // the second mutable array has its own "a" and "c".
    source->addObject(Str("b"));
    again->addObject(Str("c"));
    EXPECT_FALSE(frozen->isMutable());
    EXPECT_EQ(frozen->count(), 1u);
    EXPECT_TRUE(again->isMutable());
    EXPECT_EQ(again->count(), 2u);
    EXPECT_FALSE(frozen->isKindOfClass(QOMutableArray::Class()));
}

TEST(QOCollection, DeepMutableCopyMakesEveryLevelMutableAndLeavesSourceAlone) {
    QOAutoreleasePool pool;
    // The same dictionary object is placed twice in the array, so the test can see that the two
    // places get separate copies.
    QODictionary* inner = QODictionary::dictionaryWithPairs({{Str("width"), Int64(120)}});
    QODictionary* source = QODictionary::dictionaryWithPairs(
        {{Str("columns"), QOArray::arrayWithObjects({inner, inner})}, {Str("name"), Str("list")}});

    QOStrong<QOObject> copy =
        QOStrong<QOObject>::Adopt(QOPropertyList::newDeepCopy(source, QOPropertyListMutableContainers));
    auto* d = static_cast<QODictionary*>(copy.get());
    // The casts further down depend on these checks. ASSERT leaves the test before an immutable
    // object could be edited through a mutable type.
    ASSERT_TRUE(d->isKindOfClass(QOMutableDictionary::Class()));
    EXPECT_TRUE(d->isEqual(source));
    auto* columns = static_cast<QOArray*>(d->objectForKey(Str("columns")));
    ASSERT_TRUE(columns->isMutable());
    auto* first = static_cast<QODictionary*>(columns->objectAtIndex(0));
    ASSERT_TRUE(first->isMutable());
    EXPECT_NE(first, columns->objectAtIndex(1)); // each level copied separately
    // With this option only the containers become mutable; the strings inside stay immutable.
    EXPECT_FALSE(static_cast<QOString*>(d->objectForKey(Str("name")))->isMutable());
    EXPECT_EQ(d->keyEqualTo(Str("name")), source->keyEqualTo(Str("name"))); // keys are shared

    // Edits the copy at two depths, then looks at the source: the inner width must still be 120
    // and the columns must still number two.
    static_cast<QOMutableDictionary*>(first)->setObject_forKey(Int64(300), Str("width"));
    static_cast<QOMutableArray*>(columns)->removeLastObject();
    EXPECT_TRUE(inner->objectForKey(Str("width"))->isEqual(Int64(120)));
    EXPECT_EQ(static_cast<QOArray*>(source->objectForKey(Str("columns")))->count(), 2u);

    // Leaves too, and the immutable form at every level.
    QOStrong<QOObject> leaves = QOStrong<QOObject>::Adopt(
        QOPropertyList::newDeepCopy(source, QOPropertyListMutableContainersAndLeaves));
    EXPECT_TRUE(static_cast<QOString*>(static_cast<QODictionary*>(leaves.get())->objectForKey(Str("name")))
                    ->isMutable());
    // This source is mutable at each level, down to the string in the array, so the checks below
    // fail if freezing stops at the outer dictionary.
    QOMutableDictionary* mutSource = QOMutableDictionary::dictionary();
    mutSource->setObject_forKey(MutArray({MutStr("s")}), Str("a"));
    QOStrong<QOObject> frozen =
        QOStrong<QOObject>::Adopt(QOPropertyList::newDeepCopy(mutSource, QOPropertyListImmutable));
    auto* fd = static_cast<QODictionary*>(frozen.get());
    EXPECT_FALSE(fd->isMutable());
    auto* fa = static_cast<QOArray*>(fd->objectForKey(Str("a")));
    EXPECT_FALSE(fa->isMutable());
    EXPECT_FALSE(static_cast<QOString*>(fa->objectAtIndex(0))->isMutable());
}

TEST(QOCollection, DeepCopyOfACycleFailsInsteadOfRecursingForever) {
    QOAutoreleasePool pool;
    QOMutableArray* a = QOMutableArray::newMutableArray();
    a->addObject(a);
    // Failure is reported as null, so there is no result to release.
    EXPECT_EQ(QOPropertyList::newDeepCopy(a, QOPropertyListMutableContainers), nullptr);
    a->removeAllObjects(); // break the cycle so that the array can go
    a->release();
}

// ---------------------------------------------------------------------------------------------
// Dictionary storage against a model

TEST(QOCollection, DictionaryMatchesAModelThroughManyEditsAndRemovals) {
    QOAutoreleasePool pool;
    // The fixed seed gives the same edits on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::map<int, int> model;
    // Held by a strong reference and not by the pool, because the pool is drained again and again
    // while the dictionary is in use.
    QOStrong<QOMutableDictionary> d =
        QOStrong<QOMutableDictionary>::Adopt(QOMutableDictionary::newMutableDictionary());
    auto keyOf = [](int k) { return QOString::stringWithUTF8String(("key" + std::to_string(k)).c_str()); };
    for (int step = 0; step < 40000; ++step) {
        // With 600 keys and 40000 steps each key is touched about 67 times. Two of three
        // operations store, so around 400 keys are present at the end and the removals have left
        // many holes to reuse or skip.
        int k = static_cast<int>(rng() % 600);
        switch (rng() % 3) {
        case 0:
        case 1:
            // The step number is the value, so an entry that kept an older value is noticed and
            // not just a missing one.
            model[k] = step;
            d->setObject_forKey(Int64(step), keyOf(k));
            break;
        case 2:
            // The key may well be absent at this point, so removing a key that is not there is
            // covered too.
            model.erase(k);
            d->removeObjectForKey(keyOf(k));
            break;
        }
        if (step % 5000 == 0) pool.drain();
    }
    ASSERT_EQ(d->count(), model.size());
    for (int k = 0; k < 600; ++k) {
        QOObject* v = d->objectForKey(keyOf(k));
        auto it = model.find(k);
        if (it == model.end()) {
            EXPECT_EQ(v, nullptr) << k;
        } else {
            EXPECT_TRUE(v && v->isEqual(Int64(it->second))) << k;
        }
    }
    size_t visited = 0;
    // Removed entries must not show up here: a hole would appear as a null key or make the number
    // of visits too large.
    for (auto [key, value] : d->entries()) {
        (void)value;
        ASSERT_NE(key, nullptr);
        ++visited;
    }
    EXPECT_EQ(visited, model.size());
    // Adding and removing one key over and over never exhausts the index.
    for (int i = 0; i < 100000; ++i) {
        // Seven keys, 1000 to 1006, take turns. They lie outside the range used above, and each is
        // removed at once, so the count must come back to that of the model.
        QOString* k = keyOf(1000 + i % 7);
        d->setObject_forKey(k, k);
        d->removeObjectForKey(k);
        if (i % 5000 == 0) pool.drain();
    }
    EXPECT_EQ(d->count(), model.size());
}

// A key that equals a string of the same text (and hashes as it): a kind the store cannot read.
class QOCollTestTextKey : public QOObject {
    QO_CLASS(QOCollTestTextKey, QOObject)
public:
    QOCollTestTextKey* initWithText(const char* text) {
        // The strong member keeps the string alive after the pool that was open at its creation is
        // drained.
        fText = Str(text);
        return this;
    }
    // Equality here works from one side only: this key says it equals a string of the same text,
    // while the string says it does not equal this key. The tests below use that to show which
    // side the store asks.
    bool isEqual(const QOObject* other) const override { return fText->isEqual(other); }
    // The same hash as the string is needed; with another one, a lookup could miss the entry
    // before isEqual is ever asked.
    size_t hash() const override { return fText->hash(); }

private:
    QOStrong<QOString> fText;
};
QO_DEFINE_CLASS(QOCollTestTextKey, QOObject)
QO_END_CLASS

TEST(QOCollection, LookupByEveryKindOfKeyInSmallAndLargeStores) {
    QOAutoreleasePool pool;
    for (int filler : {0, 40}) { // searched linearly, then through the index
        SCOPED_TRACE(filler);
        QOStrong<QOMutableSet> set = QOStrong<QOMutableSet>::Adopt(QOMutableSet::newMutableSet());
        QOStrong<QOMutableDictionary> dict =
            QOStrong<QOMutableDictionary>::Adopt(QOMutableDictionary::newMutableDictionary());
        for (int i = 0; i < filler; ++i) {
            // The filler texts match none of the keys looked up later, so they change only the
            // size of the store and not the expected answers.
            set->addObject(Str(("filler " + std::to_string(i)).c_str()));
            dict->setObject_forKey(Int64(i), Str(("filler " + std::to_string(i)).c_str()));
        }
        // A set keeps a mutable member as it is (not copied): it is found by its text either way.
        QOMutableString* member = MutStr("draft");
        set->addObject(member);
        set->addObject(Str("Report.pdf"));
        set->addObject(Int64(1));
        EXPECT_TRUE(set->containsObject(Str("draft")));
        EXPECT_TRUE(set->containsObject(MutStr("draft")));
        // The set answers with the object it stores and not with the one passed in, so the result
        // is the mutable string itself.
        EXPECT_EQ(set->member(Str("draft")), member);
        EXPECT_TRUE(set->containsObject(MutStr("Report.pdf")));
        EXPECT_TRUE(set->containsObject(Int16(1)));
        EXPECT_FALSE(set->containsObject(Str("1"))); // a number is no string
        // Two near misses: a text one character shorter, and one of the same length that differs
        // only in its last character.
        EXPECT_FALSE(set->containsObject(Str("Report.pd")));
        EXPECT_FALSE(set->containsObject(Str("Report.pdg")));

        // The cast to a string holds for the entries stored below. The filler entries have numbers
        // as values and must not be looked up through this.
        auto found = [&](const QOObject* key) {
            QOObject* v = dict->objectForKey(key);
            return v ? static_cast<QOString*>(v)->utf8() : std::string("(none)");
        };
        // The text "1" and the number 1 are two separate keys in one dictionary. Removing the
        // first at the end must leave the second in place.
        dict->setObject_forKey(Str("one"), Str("1"));
        dict->setObject_forKey(Str("int"), Int64(1));
        dict->setObject_forKey(Str("empty"), Str(""));
        EXPECT_EQ(found(MutStr("1")), "one");
        EXPECT_EQ(found(Int16(1)), "int");
        EXPECT_EQ(found(QOString::emptyString()), "empty");
        // The stored key decides: a string equals no object of another kind, while a stored key
        // of another kind that equals strings is found by them.
        QOCollTestTextKey* text = (new QOCollTestTextKey)->initWithText("1");
        EXPECT_EQ(found(text), "(none)");
        QOCollTestTextKey* other = (new QOCollTestTextKey)->initWithText("other");
        dict->setObject_forKey(Str("by text key"), other);
        EXPECT_EQ(found(Str("other")), "by text key");
        // The dictionary keeps its own reference to the second key, so releasing it here does not
        // take the entry away.
        text->release();
        other->release();
        dict->removeObjectForKey(MutStr("1"));
        EXPECT_EQ(found(Str("1")), "(none)");
        EXPECT_EQ(found(Int64(1)), "int");
    }
}

TEST(QOCollection, DictionaryKeepsEntryOrderAndDescribesItself) {
    QOAutoreleasePool pool;
    QOMutableDictionary* d = QOMutableDictionary::dictionary();
    d->setObject_forKey(Str("openStorage"), Str("action"));
    d->setObject_forKey(QOArray::arrayWithObjects({Int64(1), Str("two words")}), Str("list"));
    d->setObject_forKey(QODictionary::dictionary(), Str("empty"));
    d->setObject_forKey(QODictionary::dictionaryWithPairs({{Str("a\"b"), Str("")}}), Str("nested"));
    // Entries are printed in the order they were added. A plain word stands bare, while text with
    // a blank, an inner quote or no characters is put in quotes, and an empty dictionary stays on
    // one line.
    EXPECT_EQ(Description(d), "{\n"
                              "    action = openStorage;\n"
                              "    list = (\n"
                              "        1,\n"
                              "        \"two words\"\n"
                              "    );\n"
                              "    empty = {};\n"
                              "    nested = {\n"
                              "        \"a\\\"b\" = \"\";\n"
                              "    };\n"
                              "}");
    // The list of keys follows the order of insertion too, so the first and last positions can be
    // checked directly.
    QOArray* keys = d->allKeys();
    ASSERT_EQ(keys->count(), 4u);
    EXPECT_TRUE(keys->objectAtIndex(0)->isEqual(Str("action")));
    EXPECT_TRUE(keys->objectAtIndex(3)->isEqual(Str("nested")));
}

// ---------------------------------------------------------------------------------------------
// Arrays and index sets

TEST(QOCollection, InsertingAndRemovingAtIndexSets) {
    QOAutoreleasePool pool;
    auto letters = [](QOArray* a) {
        std::string s;
        for (QOObject* o : *a)
            s += static_cast<QOString*>(o)->utf8();
        return s;
    };
    struct Case {
        // The indexes are positions in the finished array, filled from the lowest up. For {1, 3},
        // x goes to 1 and gives "axbc", then y goes to 3 and gives "axbyc". For {1, 5} only four
        // elements would stand before y, and then x is not inserted either.
        std::vector<QOUInteger> at;
        const char* expected;
    } cases[] = {
        {{1, 3}, "axbyc"}, {{0, 1}, "xyabc"}, {{3, 4}, "abcxy"},
        {{0, 4}, "xabcy"}, {{1, 5}, "abc"}, // 5 would leave a gap: nothing is inserted
    };
    for (const Case& c : cases) {
        QOMutableArray* a = MutArray({Str("a"), Str("b"), Str("c")});
        QOMutableIndexSet* at = QOMutableIndexSet::indexSet();
        for (QOUInteger i : c.at)
            at->addIndex(i);
        a->insertObjects_atIndexes(QOArray::arrayWithObjects({Str("x"), Str("y")}), at);
        EXPECT_EQ(letters(a), c.expected);
    }
    QOMutableArray* a = MutArray({Str("a"), Str("b"), Str("c"), Str("d"), Str("e")});
    QOMutableIndexSet* gone = QOMutableIndexSet::indexSet();
    gone->addIndex(0);
    gone->addIndexesInRange({2, 2});
    gone->addIndex(9);
    // The set holds 0, 2, 3 and 9. From "abcde" that removes a, c and d, and 9 is ignored because
    // nothing is there. The indexes refer to the array before the call, so removing a does not
    // move the others.
    a->removeObjectsAtIndexes(gone);
    EXPECT_EQ(letters(a), "be");
    // With three elements only 0 and 2 exist, so the read skips 3 and 9 instead of adding nulls
    // for them.
    EXPECT_EQ(letters(MutArray({Str("a"), Str("b"), Str("c")})->objectsAtIndexes(gone)), "ac");
    // Out-of-range reads and edits are refused quietly.
    EXPECT_EQ(a->objectAtIndex(2), nullptr);
    // Only two letters are left, so index 7 here and 5 on the next line both lie past the end.
    a->removeObjectAtIndex(7);
    a->replaceObjectAtIndex_withObject(5, Str("z"));
    EXPECT_EQ(letters(a), "be");
}

TEST(QOCollection, IndexSetRangesMergeSplitAndShift) {
    QOAutoreleasePool pool;
    QOMutableIndexSet* s = QOMutableIndexSet::indexSet();
    // Ranges are given as a start and a length, so {2, 3} covers 2, 3 and 4.
    s->addIndexesInRange({2, 3}); // 2-4
    s->addIndex(6);
    s->addIndex(5); // touches both: one range 2-6
    EXPECT_EQ(s->ranges().size(), 1u);
    EXPECT_EQ(s->count(), 5u);
    s->removeIndex(4); // splits: 2-3, 5-6
    EXPECT_EQ(Description(s), "(2-3, 5-6)");
    // The searches jump over the gap at 4: the next index after 3 is 5, and the one before 5 is 3.
    // When no index lies in that direction the answer is kNotFound.
    EXPECT_EQ(s->indexGreaterThanIndex(3), 5u);
    EXPECT_EQ(s->indexLessThanIndex(5), 3u);
    EXPECT_EQ(s->indexGreaterThanIndex(6), QOIndexSet::kNotFound);
    EXPECT_EQ(s->indexLessThanOrEqualToIndex(1), QOIndexSet::kNotFound);
    // The range {5, 2} is 5 and 6, both present. The range {3, 3} is 3, 4 and 5, where 4 is
    // missing, so it is not contained although two of its indexes are counted.
    EXPECT_TRUE(s->containsIndexesInRange({5, 2}));
    EXPECT_FALSE(s->containsIndexesInRange({3, 3}));
    EXPECT_EQ(s->countOfIndexesInRange({3, 3}), 2u);

    // Rows inserted above move the indexes up; rows deleted above move them down.
    s->shiftIndexesStartingAtIndex_by(3, 2); // 2, 5-6 -> 2, 3 moved to 5, 5-6 -> 7-8
    EXPECT_EQ(Description(s), "(2, 5, 7-8)");
    s->shiftIndexesStartingAtIndex_by(6, -2); // deletes 4-5, 7-8 -> 5-6
    EXPECT_EQ(Description(s), "(2, 5-6)");
    // A shift of -5 from 1 would go below zero, so it is cut to -1. Position 0 held no index and
    // nothing is lost: 2 becomes 1, and 5-6 becomes 4-5.
    s->shiftIndexesStartingAtIndex_by(1, -5); // only one position below 1: deletes 0
    EXPECT_EQ(Description(s), "(1, 4-5)");

    std::vector<QOUInteger> seen;
    for (QOUInteger i : *s)
        seen.push_back(i);
    EXPECT_EQ(seen, (std::vector<QOUInteger>{1, 4, 5}));
    QOMutableIndexSet* empty = QOMutableIndexSet::indexSet();
    // An empty set has no first or last index and answers kNotFound for both, so callers must test
    // for that value before using the result.
    EXPECT_EQ(empty->firstIndex(), QOIndexSet::kNotFound);
    EXPECT_EQ(empty->lastIndex(), QOIndexSet::kNotFound);
    EXPECT_FALSE(empty->begin() != empty->end());
}

TEST(QOCollection, IndexSetCountMatchesAModelThroughRandomRangeEdits) {
    QOAutoreleasePool pool;
    QOMutableIndexSet* s = QOMutableIndexSet::indexSet();
    std::set<QOUInteger> model;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t bound) {
        // A small generator with unsigned arithmetic, which wraps in a defined way and so gives
        // the same sequence everywhere. The lowest bits of such a generator repeat after a short
        // cycle, so they are shifted out before the remainder is taken.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (int step = 0; step < 4000; ++step) {
        // The length can be 0, and such an edit must change nothing in either the set or the
        // model.
        QOUInteger location = next(300), length = next(6);
        // Two of three edits add on average, so ranges keep merging while the removals split them
        // again.
        bool add = next(3) != 0;
        if (add)
            s->addIndexesInRange({location, length});
        else
            s->removeIndexesInRange({location, length});
        for (QOUInteger i = location; i < location + length; ++i) {
            if (add)
                model.insert(i);
            else
                model.erase(i);
        }
        // Comparing after each edit stops the test at the first step that goes wrong, while its
        // number still points to the edit that caused it.
        ASSERT_EQ(s->count(), model.size()) << "step " << step;
    }
    std::vector<QOUInteger> seen;
    for (QOUInteger i : *s)
        seen.push_back(i);
    // The std::set runs in ascending order without repeats, so this checks the order and the exact
    // indexes, which the count alone could not.
    EXPECT_EQ(seen, std::vector<QOUInteger>(model.begin(), model.end()));
}

// ---------------------------------------------------------------------------------------------
// Core-object functions

TEST(QOCollection, CoreFunctionsOwnershipAndBounds) {
    QOAutoreleasePool pool;
    KFTypeRef values[] = {Str("a"), Int64(2)};
    KFArrayRef a = KFArrayCreate(values, 2);
    EXPECT_EQ(a->retainCount(), 1);
    EXPECT_EQ(KFGetTypeID(a), KFArrayGetTypeID());
    EXPECT_EQ(KFArrayGetCount(a), 2);
    EXPECT_EQ(KFArrayGetValueAtIndex(a, 2), nullptr);
    EXPECT_EQ(KFArrayGetValueAtIndex(a, -1), nullptr);
    // The range {0, 2} covers indexes 0 and 1, and the number is found by value although its width
    // differs. The range {0, 1} ends before it, so the search fails.
    EXPECT_EQ(KFArrayGetFirstIndexOfValue(a, KFRangeMake(0, 2), Int16(2)), 1);
    EXPECT_EQ(KFArrayGetFirstIndexOfValue(a, KFRangeMake(0, 1), Int16(2)), kKFNotFound);
    // Copying an immutable array gives back the same object with one more reference, and the
    // release below pairs with this call.
    KFArrayRef same = KFArrayCreateCopy(a);
    EXPECT_EQ(same, a);
    KFRelease(same);
    // Editing an immutable array does nothing.
    KFArrayAppendValue(const_cast<QOArray*>(a), Str("c"));
    EXPECT_EQ(KFArrayGetCount(a), 2);

    KFMutableArrayRef m = KFArrayCreateMutableCopy(0, a);
    KFArraySetValueAtIndex(m, 2, Str("c")); // at the count: appends
    // After the append the array is a, 2, c; this puts z in front and makes it four. Index 9 on
    // the next line names no element, so that removal has no effect.
    KFArrayInsertValueAtIndex(m, 0, Str("z"));
    KFArrayRemoveValueAtIndex(m, 9);
    EXPECT_EQ(KFArrayGetCount(m), 4);
    EXPECT_TRUE(KFEqual(KFArrayGetValueAtIndex(m, 0), Str("z")));

    KFMutableDictionaryRef d = KFDictionaryCreateMutable(0);
    KFDictionarySetValue(d, Str("k"), m);
    // Adding leaves a present key alone and replacing skips an absent one, so there is still one
    // entry and its value is still the array.
    KFDictionaryAddValue(d, Str("k"), Str("ignored: present"));
    KFDictionaryReplaceValue(d, Str("absent"), Str("ignored: absent"));
    EXPECT_EQ(KFDictionaryGetCount(d), 1);
    EXPECT_EQ(KFDictionaryGetValue(d, Str("k")), m);
    // Starts out as something other than null, so the check below shows that a failed lookup
    // writes null and does not leave the variable as it was.
    KFTypeRef got = Str("untouched");
    EXPECT_FALSE(KFDictionaryGetValueIfPresent(d, Str("absent"), &got));
    EXPECT_EQ(got, nullptr);
    KFDictionarySetValue(d, Str("k"), nullptr); // a null value removes the key
    EXPECT_EQ(KFDictionaryGetCount(d), 0);
    // A null collection reads as an empty one: its lookup gives null and its count is zero.
    EXPECT_EQ(KFDictionaryGetValue(nullptr, Str("k")), nullptr);
    EXPECT_EQ(KFArrayGetCount(nullptr), 0);

    KFRelease(d);
    // The dictionary's reference to this array went away when the null value removed its key; this
    // gives back the one from the mutable copy.
    KFRelease(m);
    KFRelease(a);
}

} // namespace
