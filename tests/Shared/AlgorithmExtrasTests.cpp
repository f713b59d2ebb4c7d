/*
 * Exercises the container helpers on vectors, sets and maps, with plain values, reference-counted
 * objects, weak pointers and platform strings. Searches return an iterator, so the tests subtract
 * begin() to check a position and compare with end() for a miss. The copy and transform helpers
 * are given either a container or an output iterator as destination. Objects from Make are
 * released by hand at the end of each test that makes them, while the platform strings rely on a
 * local autorelease pool.
 */
#include "Shared/rovan_algorithm_extras.h"

#include "SharedTestObjects.h"
#include "Platform/Object/KFTypes.h"
#include "Shared/TString.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

namespace rae = rovan_algorithm_extras;

// The caller owns the returned object and must balance it with one release.
template <class T> T* Make() {
    return static_cast<T*>((new T)->init());
}

TEST(AlgorithmExtras, EraseFirstRemovesOnlyTheFirstMatch) {
    std::vector<int> v{1, 2, 3, 2};
    // Removing the 2 at index 1 leaves {1, 3, 2}, and the returned iterator stands at index 1, now
    // the 3 that followed it. A miss returns end() and changes nothing.
    auto it = rae::erase_first(v, 2);
    EXPECT_EQ(v, (std::vector<int>{1, 3, 2}));
    ASSERT_NE(it, v.end());
    EXPECT_EQ(it - v.begin(), 1);
    EXPECT_EQ(rae::erase_first(v, 9), v.end());
    EXPECT_EQ(v, (std::vector<int>{1, 3, 2}));
}

TEST(AlgorithmExtras, ContainsConvertsTheValueToTheKeyType) {
    std::set<std::string> names{"Documents", "Music"};
    EXPECT_TRUE(rae::contains(names, "Music"));
    EXPECT_FALSE(rae::contains(names, "music"));

    RVTestCounted* o = Make<RVTestCounted>();
    std::map<TQORef<RVTestCounted>, int> byObject;
    // A null reference is an ordinary key here, so looking up nullptr succeeds until the map is
    // cleared.
    byObject[TQORef<RVTestCounted>()] = 0;
    byObject[TQORef<RVTestCounted>(o)] = 1;
    EXPECT_TRUE(rae::contains(byObject, o));
    EXPECT_TRUE(rae::contains(byObject, nullptr));
    byObject.clear();
    EXPECT_FALSE(rae::contains(byObject, nullptr));
    o->release();
}

TEST(AlgorithmExtras, FindMatchesWeakPointersByTheirLiveTarget) {
    RVTestCounted* a = Make<RVTestCounted>();
    RVTestCounted* b = Make<RVTestCounted>();
    RVTestCounted* gone = Make<RVTestCounted>();
    RVTestCounted* absent = Make<RVTestCounted>();
    std::vector<TQOWeakPtr<RVTestCounted>> delegates{
        TQOWeakPtr<RVTestCounted>(a), TQOWeakPtr<RVTestCounted>(gone), TQOWeakPtr<RVTestCounted>(b)};
    // This drops the last reference, so the weak pointer at index 1 becomes empty and a search for
    // null finds it there.
    gone->release();
    EXPECT_EQ(rae::find(delegates, b) - delegates.begin(), 2);
    EXPECT_EQ(rae::find(delegates, static_cast<RVTestCounted*>(nullptr)) - delegates.begin(), 1);
    EXPECT_EQ(rae::find(delegates, absent), delegates.end());
    // The locked objects are not left in the caller's pool.
    EXPECT_EQ(a->retainCount(), 1);
    EXPECT_EQ(b->retainCount(), 1);

    std::vector<int> plain{4, 5, 6};
    EXPECT_EQ(rae::find(plain, 5) - plain.begin(), 1);
    a->release();
    b->release();
    absent->release();
}

TEST(AlgorithmExtras, PlatformStringsAreFoundByTheirText) {
    QOAutoreleasePool pool;
    QOString* music = QOString::stringWithUTF8String("Music");
    QOString* other = QOString::stringWithUTF8String("Music");
    // The pointers must differ, or finding one by the other would not prove that text is compared.
    ASSERT_NE(music, other);
    std::vector<const QOString*> names{QOSTR("Movies"), music, nullptr};
    EXPECT_EQ(rae::find(names, other) - names.begin(), 1);
    EXPECT_EQ(rae::find(names, static_cast<const QOString*>(nullptr)) - names.begin(), 2);
    EXPECT_EQ(rae::find(names, QOSTR("music")), names.end());
    EXPECT_NE(rae::erase_first(names, QOSTR("Movies")), names.end());
    EXPECT_EQ(names.size(), 2u);
    // A string-keyed container is asked with a platform string.
    const std::set<TString> keys{TString("Music")};
    EXPECT_TRUE(rae::contains(keys, static_cast<KFStringRef>(other)));
    EXPECT_FALSE(rae::contains(keys, KFSTR("Movies")));
}

TEST(AlgorithmExtras, CopyTransformAndAllOf) {
    std::map<std::string, int> counts{{"a", 1}, {"b", 2}};
    std::vector<std::pair<std::string, int>> entries;
    EXPECT_EQ(&rae::copy(counts, entries), &entries);
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, int>>{{"a", 1}, {"b", 2}}));

    // One entry keeps the comparison independent of hash order.
    std::unordered_map<int, int> hashed{{1, 10}};
    std::vector<std::pair<int, int>> hashedEntries;
    rae::copy(hashed, hashedEntries);
    EXPECT_EQ(hashedEntries, (std::vector<std::pair<int, int>>{{1, 10}}));

    std::vector<int> source{3, 1, 3};
    std::set<int> unique;
    // The set drops the second 3, whereas the back inserter below keeps duplicates and the
    // existing 0.
    rae::copy(source, unique);
    EXPECT_EQ(unique, (std::set<int>{1, 3}));
    std::vector<int> appended{0};
    rae::copy(source, std::back_inserter(appended));
    EXPECT_EQ(appended, (std::vector<int>{0, 3, 1, 3}));

    std::vector<std::string> texts;
    rae::transform(source, texts, [](int v) { return std::to_string(v); });
    EXPECT_EQ(texts, (std::vector<std::string>{"3", "1", "3"}));

    std::vector<int> odd;
    // An empty optional skips the element: 3 gives 30, 1 gives nothing, and 3 gives 30 again.
    auto end = rae::transform_if(source.begin(), source.end(), std::back_inserter(odd),
                                 [](int v) { return v > 1 ? std::optional<int>(v * 10) : std::nullopt; });
    (void)end;
    EXPECT_EQ(odd, (std::vector<int>{30, 30}));

    // An empty range passes even with a predicate that rejects everything.
    EXPECT_TRUE(rae::all_of(std::vector<int>{}, [](int) { return false; }));
    EXPECT_TRUE(rae::all_of(source, [](int v) { return v > 0; }));
    EXPECT_FALSE(rae::all_of(source, [](int v) { return v > 1; }));
}

} // namespace
