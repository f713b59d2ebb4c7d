// Size groups: the classes a stored multiplier sequence makes (an unusable one gives the default
// 10), where sizes and nodes fall, and the group names.
#include "Browser/DataSource/TSizeGroupManager.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Copies the text out before the pool ends; a null string gives "".
std::string Text(const TString& s) {
    QOAutoreleasePool pool;
    const QOString* string = s;
    return string ? string->UTF8String() : "";
}

// An array of numbers and texts, autoreleased: a number entry is a long long, a text entry a
// string.
struct Entry {
    long long number;
    // A non-null text wins over the number, so {2} is the number 2 and {0, "100"} is the string
    // "100".
    const char* text = nullptr;
};
// The result lives only as long as the caller's autorelease pool, which in these tests is the
// fixture's fPool.
QOArray* Stored(std::initializer_list<Entry> entries) {
    QOMutableArray* array = QOMutableArray::mutableArray();
    for (const Entry& e : entries) {
        if (e.text)
            array->addObject(QOString::stringWithUTF8String(e.text));
        else
            array->addObject(QONumber::numberWithLongLong(e.number));
    }
    return array;
}

using Bounds = std::vector<std::pair<int64_t, int64_t>>;

// Lists (lower, upper) in the manager's own order, from the largest class down to the unknown one.
// The lower bound belongs to the class, the upper one does not.
Bounds BoundsOf(const TSizeGroupManager& manager) {
    Bounds bounds;
    for (const auto& group : manager.Groups())
        bounds.emplace_back(group->Lower(), group->Upper());
    return bounds;
}

class SizeGroups : public ::testing::Test {
protected:
    // The formatter is set up once for the whole suite, since the name test formats sizes through
    // TAsKB.
    static void SetUpTestSuite() { InitializeFormatter(); }
    static void TearDownTestSuite() { FinalizeFormatter(); }
    // As a member, the pool outlasts the test body and keeps the stored arrays alive while
    // managers are built from them.
    QOAutoreleasePool fPool;
};

TEST_F(SizeGroups, TheDefaultMultiplierMakesDecadesUpTo10To18) {
    const TSizeGroupManager manager('logs', false, nullptr);
    const Bounds bounds = BoundsOf(manager);
    // Sixteen decades from 100 up to 10^18, the class from 0 to 100 and the unknown class make 18.
    ASSERT_EQ(bounds.size(), 18u);
    EXPECT_EQ(bounds.front(), std::make_pair(int64_t(100000000000000000), int64_t(1000000000000000000)));
    EXPECT_EQ(bounds[16], std::make_pair(int64_t(0), int64_t(100)));
    // Negative sizes belong to the unknown class, so a size of -1 lands there.
    EXPECT_EQ(bounds[17], std::make_pair(std::numeric_limits<int64_t>::min(), int64_t(0)));
    // Each class starts where the next smaller one ends, so no size falls between two classes.
    for (size_t i = 0; i + 2 < bounds.size(); ++i)
        EXPECT_EQ(bounds[i].first, bounds[i + 1].second) << i;
    for (size_t i = 0; i < manager.Groups().size(); ++i)
        EXPECT_EQ(manager.Groups()[i]->Order(), int32_t(i));
}

TEST_F(SizeGroups, StoredMultipliersAreUsedOnlyWhenEveryEntryIsUsable) {
    // A usable sequence keeps its stored order within each round.
    const TSizeGroupManager steps('logs', false, Stored({{2}, {5}, {10}}));
    // Each round multiplies its starting bound by every step, and the last product starts the next
    // round: 100 gives 200, 500 and 1000, then 1000 gives 2000, 5000 and 10000.
    const Bounds bounds = BoundsOf(steps);
    // Stopping one short of the end leaves out the unknown class.
    const Bounds smallest(bounds.end() - 5, bounds.end() - 1);
    EXPECT_EQ(smallest, (Bounds{{500, 1000}, {200, 500}, {100, 200}, {0, 100}}));
    EXPECT_EQ(Bounds(bounds.end() - 8, bounds.end() - 5),
              (Bounds{{5000, 10000}, {2000, 5000}, {1000, 2000}}));
    // A text that reads as an integer counts as that number: 100 times 100 gives the class from
    // 100 to 10000 just above the smallest.
    const TSizeGroupManager text('logs', false, Stored({{0, "100"}}));
    EXPECT_EQ(BoundsOf(text)[BoundsOf(text).size() - 3], std::make_pair(int64_t(100), int64_t(10000)));

    const Bounds fallback = BoundsOf(TSizeGroupManager('logs', false, nullptr));
    struct Case {
        const char* what;
        QOObject* stored;
    };
    // One unusable entry rejects the whole sequence, even when the others are good. In {2, 5, 5}
    // the repeated step would give a class from 500 to 500.
    const Case ignored[] = {
        {"a one", Stored({{2}, {1}})},
        {"a negative number", Stored({{-10}})},
        {"a text that is no integer", Stored({{0, "ten"}})},
        {"a decreasing sequence, whose products could overflow", Stored({{1000000000}, {2}})},
        {"a repeated step, which would make an empty class", Stored({{2}, {5}, {5}})},
        {"an empty array", Stored({})},
        {"not an array", QOString::stringWithUTF8String("10")},
    };
    for (const Case& k : ignored)
        EXPECT_EQ(BoundsOf(TSizeGroupManager('logs', false, k.stored)), fallback) << k.what;
    // A multiplier so large that no round fits: only the smallest class and the unknown one.
    EXPECT_EQ(BoundsOf(TSizeGroupManager('logs', false, Stored({{4000000000000000000}}))),
              (Bounds{{0, 100}, {std::numeric_limits<int64_t>::min(), 0}}));
}

TEST_F(SizeGroups, SizesAndNodesFallIntoTheirClasses) {
    const TSizeGroupManager manager('logs', false, nullptr);
    struct Case {
        int64_t size;
        int64_t lower, upper;
    };
    // The pairs 99 and 100 test the edge: 100 is outside the class that ends there and opens the
    // next one.
    const Case cases[] = {
        {0, 0, 100}, {99, 0, 100}, {100, 100, 1000}, {999999, 100000, 1000000}, {-1, INT64_MIN, 0}};
    for (const Case& k : cases) {
        // The lookup returns the base group type; a null result stays null through the cast and is
        // caught by the assertion.
        const auto group = std::static_pointer_cast<TSizeGroup>(manager.GroupForSize(k.size));
        ASSERT_TRUE(group) << k.size;
        EXPECT_EQ(group->Lower(), k.lower) << k.size;
        EXPECT_EQ(group->Upper(), k.upper) << k.size;
    }
    // The top bound is excluded like the others and no class lies above it, so callers must be
    // ready for null.
    EXPECT_EQ(manager.GroupForSize(1000000000000000000), nullptr); // at the top bound: no group

    rovantest::TempDir dir;
    const TRENode empty = nodetest::NodeAt(dir.file("empty"));
    const TRENode hundred = nodetest::NodeAt(dir.file("hundred", std::string(100, 'x')));
    const TRENode folder = nodetest::NodeAt(dir.dir("folder"));
    TSizeGroupManager withoutFolders('logs', false, nullptr);
    EXPECT_EQ(std::static_pointer_cast<TSizeGroup>(withoutFolders.GroupForNode(empty))->Upper(), 100);
    EXPECT_EQ(std::static_pointer_cast<TSizeGroup>(withoutFolders.GroupForNode(hundred))->Lower(), 100);
    // With the folder flag false a folder has no known size and goes to the last class.
    EXPECT_EQ(withoutFolders.GroupForNode(folder), withoutFolders.Groups().back());
    // A folder's size may not be known yet, so -1 is accepted as well as a real size.
    EXPECT_EQ(TSizeGroupManager('phys', true, nullptr).NodeSize(folder) >= -1, true);
    // A code that names no size property gives -1 even for a file of 100 bytes.
    EXPECT_EQ(TSizeGroupManager('pnam', true, nullptr).NodeSize(hundred), -1);
}

TEST_F(SizeGroups, GroupNames) {
    const TSizeGroupManager manager('logs', false, nullptr);
    const auto& groups = manager.Groups();
    EXPECT_EQ(Text(groups.back()->Name()), "Unknown Size");
    // The smallest class is named by its upper bound alone, the others by both. The expected texts
    // come from the same formatter, so the test does not fix how a size is written.
    EXPECT_EQ(Text(groups[groups.size() - 2]->Name()),
              "Less than " + Text(TAsKB::FormatAsStringDetails(100, false)));
    EXPECT_EQ(Text(groups[groups.size() - 3]->Name()), Text(TAsKB::FormatAsStringDetails(100, false)) +
                                                           " to " +
                                                           Text(TAsKB::FormatAsStringDetails(1000, false)));
}

} // namespace
