// Sort descriptors, the standard order of names, sorting arrays, and index paths.
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexPath.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOSortDescriptor.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorttest {

// A value with a comparison of its own, answered by selector.
class SDVersion : public QOObject {
    QO_CLASS(SDVersion, QOObject)
public:
    int major = 0;
    int minor = 0;
    // Packs both numbers into one integer, so 1.9 becomes 1009, 1.10 becomes 1010 and 2.0 becomes
    // 2000. The order is right while minor stays within 0 to 999. The other version must not be
    // null, since its fields are read directly.
    QOComparisonResult compareVersion(SDVersion* other) {
        int a = major * 1000 + minor, b = other->major * 1000 + other->minor;
        return a < b ? QOOrderedAscending : (a > b ? QOOrderedDescending : QOOrderedSame);
    }
};
// The name given here is the one the test table passes through QOSel, so the two spellings must
// match, colon included.
QO_DEFINE_CLASS(SDVersion, QOObject)
QO_METHOD(compareVersion, "compareVersion:")
QO_END_CLASS

// A value that answers no comparison at all.
class SDOpaque : public QOObject {
    QO_CLASS(SDOpaque, QOObject)
};
QO_DEFINE_CLASS(SDOpaque, QOObject)
QO_END_CLASS

} // namespace sorttest

using namespace sorttest;

namespace {

QOString* S(const char* text) {
    return QOString::stringWithUTF8String(text);
}

// A record (a dictionary) with a "tag" to tell records apart and a "v" value (absent when null).
QODictionary* Record(const char* tag, QOObject* value) {
    QOMutableDictionary* d = QOMutableDictionary::dictionary();
    d->setObject_forKey(S(tag), S("tag"));
    // A null pointer leaves the key out altogether, while QONull::null() is an object and is
    // stored. The tests use both forms of a missing value.
    if (value) d->setObject_forKey(value, S("v"));
    return d;
}

// Joins the tags in array order, which turns a sort result into one comparable string. Each record
// needs a string under "tag", because the cast is unchecked.
std::string Tags(const QOArray* records) {
    std::string out;
    for (QOObject* r : *records) {
        if (!out.empty()) out += " ";
        out += static_cast<QOString*>(r->valueForKey(S("tag")))->utf8();
    }
    return out;
}

QOArray* One(QOSortDescriptor* d) {
    return QOArray::arrayWithObject(d);
}

QOIndexPath* Path(std::initializer_list<QOUInteger> indexes) {
    return QOIndexPath::indexPathWithIndexes(indexes);
}

// The new object is handed to the autorelease pool, so callers open a pool first and do not
// release the result.
SDVersion* Version(int major, int minor) {
    auto* v = new SDVersion;
    v->major = major;
    v->minor = minor;
    return static_cast<SDVersion*>(v->autorelease());
}

TEST(QOSortDescriptor, OrdersEachKindOfValueUnderEachSelector) {
    // Opened before the table, because the table's values are created, and some of them
    // autoreleased, while it is being initialised.
    QOAutoreleasePool pool;
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, QOObject*>> records;
        const char* selector;
        bool ascending;
        const char* expected;
    };
    // Stands for a record without any "v". It differs from QONull::null(), which the table also
    // uses and which Record stores as a value.
    QOObject* missing = nullptr;
    // Tags show the input order as well as the result, so ties can be checked. Folding b B a A
    // must give "a A b B", with b still before B. Descending turns round the comparisons, not the
    // finished array: the missing values move to the end as "none null", where reversing the
    // ascending result would give "null none". In the mixed case the kinds rank as missing,
    // number, text, date, whatever the values are.
    std::vector<Case> cases = {
        {"strings unit by unit",
         {{"b", S("b")}, {"B", S("B")}, {"a", S("a")}, {"A", S("A")}},
         "compare:",
         true,
         "A B a b"},
        {"case folded, ties keep their order",
         {{"b", S("b")}, {"B", S("B")}, {"a", S("a")}, {"A", S("A")}},
         "caseInsensitiveCompare:",
         true,
         "a A b B"},
        {"digit runs by value",
         {{"10", S("file10")}, {"2", S("File2")}, {"1", S("file1")}},
         "localizedStandardCompare:",
         true,
         "1 2 10"},
        {"descending names",
         {{"10", S("file10")}, {"2", S("File2")}, {"1", S("file1")}},
         "localizedStandardCompare:",
         false,
         "10 2 1"},
        {"numbers by value under any selector",
         {{"10", QONumber::numberWithInt(10)},
          {"2.5", QONumber::numberWithDouble(2.5)},
          {"-1", QONumber::numberWithLongLong(-1)},
          {"2", QONumber::numberWithUnsignedLongLong(2)}},
         "localizedStandardCompare:",
         true,
         "-1 2 2.5 10"},
        {"dates by time",
         {{"late", QODate::dateWithTimeIntervalSinceReferenceDate(100)},
          {"early", QODate::dateWithTimeIntervalSinceReferenceDate(-5)}},
         "compare:",
         true,
         "early late"},
        {"index paths, a path before its extensions",
         {{"1", Path({1})}, {"0.1", Path({0, 1})}, {"0", Path({0})}},
         "compare:",
         true,
         "0 0.1 1"},
        {"missing values first, in their order",
         {{"b", S("b")}, {"none", missing}, {"a", S("a")}, {"null", QONull::null()}},
         "compare:",
         true,
         "none null a b"},
        {"missing values last when descending",
         {{"b", S("b")}, {"none", missing}, {"a", S("a")}, {"null", QONull::null()}},
         "compare:",
         false,
         "b a none null"},
        {"mixed kinds by kind",
         {{"text", S("x")},
          {"date", QODate::dateWithTimeIntervalSinceReferenceDate(0)},
          {"number", QONumber::numberWithInt(5)},
          {"none", missing}},
         "compare:",
         true,
         "none number text date"},
        {"a selector the value answers",
         {{"2.0", Version(2, 0)}, {"1.10", Version(1, 10)}, {"1.9", Version(1, 9)}},
         "compareVersion:",
         true,
         "1.9 1.10 2.0"},
        {"values that answer no comparison keep their order",
         {{"p", [] { return static_cast<QOObject*>((new SDOpaque)->autorelease()); }()},
          {"q", [] { return static_cast<QOObject*>((new SDOpaque)->autorelease()); }()},
          {"n", QONumber::numberWithInt(1)}},
         "compare:",
         true,
         "n p q"},
    };
    for (const Case& c : cases) {
        QOMutableArray* records = QOMutableArray::mutableArray();
        for (const auto& [tag, value] : c.records)
            records->addObject(Record(tag, value));
        QOSortDescriptor* d = QOSortDescriptor::sortDescriptorWithKey_ascending_selector(S("v"), c.ascending,
                                                                                         QOSel(c.selector));
        EXPECT_EQ(Tags(records->sortedArrayUsingDescriptors(One(d))), c.expected) << c.name;
        // Runs after the copying sort on the same array. Sorting in place first would hand the
        // other call records already in order, and it could then pass without moving anything.
        records->sortUsingDescriptors(One(d));
        EXPECT_EQ(Tags(records), c.expected) << c.name << " (in place)";
    }
}

TEST(QOSortDescriptor, LaterDescriptorsBreakTiesAndEqualRecordsKeepTheirOrder) {
    QOAutoreleasePool pool;
    auto person = [](const char* tag, const char* last, QOObject* age) {
        QOMutableDictionary* d = QOMutableDictionary::dictionary();
        d->setObject_forKey(S(tag), S("tag"));
        d->setObject_forKey(S(last), S("last"));
        // A person without an age has no "age" key, so the age descriptor sees a missing value.
        if (age) d->setObject_forKey(age, S("age"));
        return d;
    };
    // Folding the last names leaves two groups, p2 p4 and p1 p3 p5 p6, so the age has to settle
    // the order within each.
    QOArray* people = QOArray::arrayWithObjects({
        person("p1", "Lind", QONumber::numberWithInt(30)),
        person("p2", "adams", QONumber::numberWithInt(40)),
        person("p3", "lind", QONumber::numberWithInt(40)),
        person("p4", "Adams", QONumber::numberWithInt(40)),
        person("p5", "lind", nullptr),
        person("p6", "LIND", QONumber::numberWithInt(30)),
    });
    QOSortDescriptor* byLast = QOSortDescriptor::sortDescriptorWithKey_ascending_selector(
        S("last"), true, QOSel("caseInsensitiveCompare:"));
    // Decides only between records whose folded last names are equal. Descending puts 40 before 30
    // and a missing age after both.
    QOSortDescriptor* byAgeDown = QOSortDescriptor::sortDescriptorWithKey_ascending(S("age"), false);
    // Adams ties keep their order (p2 before p4); among the Linds the oldest first, the one
    // without an age last, and p1 before p6.
    EXPECT_EQ(Tags(people->sortedArrayUsingDescriptors(QOArray::arrayWithObjects({byLast, byAgeDown}))),
              "p2 p4 p3 p1 p6 p5");
    // No descriptor (or only things that are not descriptors) leaves the order alone.
    EXPECT_EQ(Tags(people->sortedArrayUsingDescriptors(QOArray::array())), "p1 p2 p3 p4 p5 p6");
    EXPECT_EQ(Tags(people->sortedArrayUsingDescriptors(QOArray::arrayWithObject(S("last")))),
              "p1 p2 p3 p4 p5 p6");
    // A null descriptor array acts like an empty one.
    EXPECT_EQ(Tags(people->sortedArrayUsingDescriptors(nullptr)), "p1 p2 p3 p4 p5 p6");
}

TEST(QOSortDescriptor, ReversedDescriptorsAndComparators) {
    QOAutoreleasePool pool;
    // Counted so that the test can tell the comparator was really asked, since the expectation
    // inside it would pass unnoticed if it never ran. The lambda holds this by reference, so the
    // descriptor must not sort after the test's scope ends.
    int calls = 0;
    QOSortDescriptor* byLength = QOSortDescriptor::sortDescriptorWithKey_ascending_comparator(
        S("v"), true, [&](QOObject* a, QOObject* b) {
            ++calls;
            EXPECT_TRUE(a && b) << "missing values are ordered before the comparator is asked";
            auto la = static_cast<QOString*>(a)->length(), lb = static_cast<QOString*>(b)->length();
            return la < lb ? QOOrderedAscending : (la > lb ? QOOrderedDescending : QOOrderedSame);
        });
    // "bb" and "b2" have the same length, so they tie under the comparator and show whether input
    // order survives in both directions.
    QOArray* records =
        QOArray::arrayWithObjects({Record("ccc", S("ccc")), Record("a", S("a")), Record("none", nullptr),
                                   Record("bb", S("bb")), Record("b2", S("b2"))});
    EXPECT_EQ(Tags(records->sortedArrayUsingDescriptors(One(byLength))), "none a bb b2 ccc");
    EXPECT_GT(calls, 0);

    QOSortDescriptor* reversed = byLength->reversedSortDescriptor();
    EXPECT_FALSE(reversed->ascending());
    EXPECT_TRUE(reversed->key()->isEqualToString(S("v")));
    EXPECT_EQ(reversed->comparator(), byLength->comparator()) << "the comparator is shared";
    // The lengths run 3, 2, 2, 1 and the record without a value goes last, but bb stays ahead of
    // b2: reversing a descriptor does not reverse ties.
    EXPECT_EQ(Tags(records->sortedArrayUsingDescriptors(One(reversed))), "ccc bb b2 a none");
    // Two reversals restore the direction and keep the key and the shared comparator, which is
    // enough for equality. A single reversal differs in direction alone and is unequal.
    EXPECT_TRUE(reversed->reversedSortDescriptor()->isEqual(byLength));
    EXPECT_FALSE(reversed->isEqual(byLength));

    QOSortDescriptor* byName = QOSortDescriptor::sortDescriptorWithKey_ascending(S("name"), true);
    // Spells out the selector that the shorter factory leaves to its default, so both descriptors
    // must be equal and, being equal, must hash alike.
    QOSortDescriptor* again =
        QOSortDescriptor::sortDescriptorWithKey_ascending_selector(S("name"), true, QOSel("compare:"));
    EXPECT_TRUE(byName->isEqual(again));
    EXPECT_EQ(byName->hash(), again->hash());
    EXPECT_EQ(byName->selector(), QOSel("compare:")) << "compare: is the default selector";
    EXPECT_FALSE(byName->isEqual(QOSortDescriptor::sortDescriptorWithKey_ascending_selector(
        S("name"), true, QOSel("caseInsensitiveCompare:"))));
    EXPECT_EQ(byName->reversedSortDescriptor()->selector(), QOSel("compare:"));
    EXPECT_EQ(byName->description()->utf8(), "(name, ascending, compare:)");
}

TEST(QOSortDescriptor, ComparesObjectsThroughKeyPathsOrThemselves) {
    QOAutoreleasePool pool;
    // Nests the name one level down, as owner then name, so that only a key path can reach it.
    auto owned = [](const char* name) {
        QOMutableDictionary* owner = QOMutableDictionary::dictionary();
        owner->setObject_forKey(S(name), S("name"));
        QOMutableDictionary* d = QOMutableDictionary::dictionary();
        d->setObject_forKey(owner, S("owner"));
        return d;
    };
    QOSortDescriptor* byOwner = QOSortDescriptor::sortDescriptorWithKey_ascending(S("owner.name"), true);
    EXPECT_EQ(byOwner->compareObject_toObject(owned("ann"), owned("bob")), QOOrderedAscending);
    EXPECT_EQ(byOwner->compareObject_toObject(owned("bob"), owned("ann")), QOOrderedDescending);
    // The empty dictionary has no owner, so the path yields no value and the object orders first,
    // as a missing value does in a sort.
    EXPECT_EQ(byOwner->compareObject_toObject(QODictionary::dictionary(), owned("ann")), QOOrderedAscending);
    // Two null objects are both missing and therefore tie.
    EXPECT_EQ(byOwner->compareObject_toObject(nullptr, nullptr), QOOrderedSame);

    // Without a key the objects themselves are compared.
    QOSortDescriptor* plain = QOSortDescriptor::sortDescriptorWithKey_ascending_selector(
        nullptr, true, QOSel("localizedStandardCompare:"));
    // The digit runs read as 3, 20 and 100. A unit by unit order would instead give "Item 100",
    // "Item 20", "item 3", so checking the first and last places tells the two apart.
    QOArray* names = QOArray::arrayWithObjects({S("Item 20"), S("item 3"), S("Item 100")});
    QOArray* sorted = names->sortedArrayUsingDescriptors(One(plain));
    EXPECT_TRUE(sorted->objectAtIndex(0)->isEqual(S("item 3")));
    EXPECT_TRUE(sorted->objectAtIndex(2)->isEqual(S("Item 100")));
    // Equality has to cope with a null key on both sides.
    EXPECT_TRUE(plain->isEqual(QOSortDescriptor::sortDescriptorWithKey_ascending_selector(
        nullptr, true, QOSel("localizedStandardCompare:"))));
}

TEST(QOString, LocalizedStandardCompareFoldsCaseAndReadsDigitRunsAsNumbers) {
    QOAutoreleasePool pool;
    struct Case {
        const char* a;
        const char* b; // null: no string
        int expected;
    } cases[] = {
        {"a", "A", 0},
        {"Readme", "README", 0},
        {"file2", "file10", -1},
        {"File 2", "file 10", -1},
        {"x10", "x9", 1},
        {"page 007", "page 7", 0},
        {"abc", "abd", -1},
        {"", "a", -1},
        {"a", nullptr, 1},
        {"", nullptr, 0},
        {"\xC3\xA9t\xC3\xA9", "f", -1}, // collation, not code units: e-acute sorts with e
    };
    // A null second string ranks like an empty one: "a" comes after it and "" ties with it. Digit
    // runs compare by value, so "007" and "7" tie.
    for (const Case& c : cases) {
        QOString* b = c.b ? S(c.b) : nullptr;
        EXPECT_EQ(S(c.a)->localizedStandardCompare(b), c.expected) << c.a << " vs " << (c.b ? c.b : "(none)");
        // The swapped comparison must give the opposite sign. It needs a real string as receiver,
        // so the null cases are left out.
        if (b) {
            EXPECT_EQ(b->localizedStandardCompare(S(c.a)), -c.expected) << c.b << " vs " << c.a;
        }
    }
}

TEST(QOIndexPath, BuildsComparesAndHashesPaths) {
    QOAutoreleasePool pool;
    QOIndexPath* p = Path({0, 2, 1});
    EXPECT_EQ(p->length(), 3u);
    EXPECT_EQ(p->indexAtPosition(1), 2u);
    // Position 3 is one past the last index of a three-index path.
    EXPECT_EQ(p->indexAtPosition(3), QOIndexPath::kNotFound);
    EXPECT_EQ(p->lastIndex(), 1u);
    EXPECT_EQ(p->description()->utf8(), "(0.2.1)");
    // Filled with 9, which the path does not contain, so untouched slots can be recognised.
    QOUInteger buffer[4] = {9, 9, 9, 9};
    // Asks for five indexes from position 1, but only 2 and 1 exist there. They land at the start
    // of the buffer and the third slot keeps its 9.
    p->getIndexes_range(buffer, {1, 5});
    EXPECT_EQ(buffer[0], 2u);
    EXPECT_EQ(buffer[1], 1u);
    EXPECT_EQ(buffer[2], 9u) << "the range is clamped to the path";

    QOIndexPath* longer = p->indexPathByAddingIndex(7);
    EXPECT_EQ(longer->description()->utf8(), "(0.2.1.7)");
    EXPECT_EQ(p->length(), 3u) << "paths are values";
    EXPECT_TRUE(longer->indexPathByRemovingLastIndex()->isEqual(p));
    // The empty path is a valid value: removing an index from it leaves it empty, and its last
    // index is kNotFound.
    QOIndexPath* empty = QOIndexPath::indexPath();
    EXPECT_EQ(empty->indexPathByRemovingLastIndex()->length(), 0u);
    EXPECT_EQ(empty->lastIndex(), QOIndexPath::kNotFound);
    EXPECT_EQ(empty->description()->utf8(), "()");
    EXPECT_TRUE(QOIndexPath::indexPathWithIndex(4)->isEqual(Path({4})));

    // The first differing index decides before length does, so {1} comes after {0, 5}. Length
    // counts only when one path is the start of the other, and then the shorter comes first.
    struct Case {
        std::vector<QOUInteger> a, b;
        QOComparisonResult expected;
    } cases[] = {
        {{0}, {0, 0}, QOOrderedAscending},  {{0, 1}, {0, 2}, QOOrderedAscending},
        {{1}, {0, 5}, QOOrderedDescending}, {{3, 4}, {3, 4}, QOOrderedSame},
        {{}, {0}, QOOrderedAscending},      {{2, 0, 0}, {2}, QOOrderedDescending},
    };
    for (const Case& c : cases) {
        // The length is passed separately because the empty row's vector may give a null data
        // pointer with a size of 0.
        QOIndexPath* a = QOIndexPath::indexPathWithIndexes_length(c.a.data(), c.a.size());
        QOIndexPath* b = QOIndexPath::indexPathWithIndexes_length(c.b.data(), c.b.size());
        EXPECT_EQ(a->compare(b), c.expected)
            << a->description()->utf8() << " vs " << b->description()->utf8();
        // Negating the expected result relies on ascending and descending being opposite numbers
        // with same at zero.
        EXPECT_EQ(b->compare(a), -c.expected);
        EXPECT_EQ(a->isEqual(b), c.expected == QOOrderedSame);
        // Only equal paths are bound to share a hash. Unequal ones may collide, so nothing is
        // asserted for them.
        if (c.expected == QOOrderedSame) {
            EXPECT_EQ(a->hash(), b->hash());
        }
        EXPECT_EQ(a->performSelector_withObject(QOSel("compare:"), b).asInt(), c.expected)
            << "answered by selector";
    }
    EXPECT_EQ(p->compare(nullptr), QOOrderedDescending);
    // A string with the same text as the path's description is still not equal to the path.
    EXPECT_FALSE(p->isEqual(S("(0.2.1)")));

    // Equal paths find each other as dictionary keys.
    QOMutableDictionary* d = QOMutableDictionary::dictionary();
    d->setObject_forKey(S("found"), Path({5, 1}));
    // The lookup uses a separately built path, so it succeeds only if hash and isEqual both go by
    // the indexes. The same indexes in another order, {1, 5}, are a different key.
    EXPECT_TRUE(d->objectForKey(Path({5, 1}))->isEqual(S("found")));
    EXPECT_EQ(d->objectForKey(Path({1, 5})), nullptr);
}

} // namespace
