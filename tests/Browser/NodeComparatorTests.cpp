// The node comparator: the comparison cascade for every kind of sort key in both directions, with
// and without folders first; group order; that the order is a strict weak order over generated
// nodes; and the parameters, the size rule and the cloud status order.
#include "Browser/DataSource/TRENodeComparator.h"
#include "Browser/DataSource/TRENodeSortHelper.h"
#include "Browser/DataSource/TRENodeSortedMap.h"
#include "Browser/DataSource/TStringPropertyGroupManager.h"
#include "Shared/RV_TUserDefaults.h"
#include "tests/Browser/ScopedComparatorLocale.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

TRef<KFStringRef> Str(const std::string& s) {
    return TAutoRef<KFStringRef>(KFStringCreateWithCString(s.c_str(), kKFStringEncodingUTF8));
}

// One side of a comparison: a node of its own and the sorting data the test sets.
struct Item {
    TRENode node;
    TNodeSortingData data;
};

// What a row says about one node. `value` is a string, a number or a date by the key; kNone
// leaves it missing.
enum ValueKind { kNone, kString, kNumber, kDate };
struct Spec {
    const char* name;
    ValueKind kind = kNone;
    const char* text = nullptr;
    int64_t number = 0;
    uint8_t flags = 0;
    NodeKindFlags kinds = 0;
};

Item Make(const Spec& s, TSortBy key) {
    Item item{nodetest::VirtualNode(s.name, s.kinds), {}};
    NodePropertySortRecord record{};
    TRef<KFStringRef> text = s.text ? Str(s.text) : TRef<KFStringRef>();
    record.stringValue = s.kind == kString ? text.get() : nullptr;
    record.numberValue = s.number;
    record.dateValue = static_cast<double>(s.number);
    record.flags = s.flags;
    // A missing value: the form of a key without a value, flags kept.
    item.data.fValue.SetRegularData(record, s.kind == kNone ? TSortBy('none') : key);
    item.data.fDisplayName = Str(s.name);
    item.data.fRawName = Str(s.name);
    return item;
}

TRENodeComparator Comparator(TSortBy key, bool increasing, bool foldersFirst,
                             TRENodeComparatorContainerType type = kComparatorOrdinaryContainer,
                             bool calculateFolderSizes = false) {
    return TRENodeComparator(
        TRENodeComparatorParameters(key, increasing, foldersFirst, type, false, calculateFolderSizes));
}

using NodeComparator = nodetest::NodeEventsTest;

struct CascadeRow {
    const char* what;
    TSortBy key;
    TRENodeComparatorContainerType type;
    bool calculateFolderSizes;
    Spec a, b;
    // The expected result for: ascending, descending; each without and with folders first.
    int ascending, descending, ascendingFoldersFirst, descendingFoldersFirst;
};

TEST_F(NodeComparator, CascadeByKeyDirectionAndFoldersFirst) {
    InitializeOptimizedComparator();
    PrepareOptimizedComparator();
    constexpr uint8_t F = kSortRecordIsFolder, S = kSortRecordShowsSize, V = kSortRecordIsVolume;
    const std::vector<CascadeRow> rows = {
        // Names: reversed when descending; folders first before the name in both directions.
        {"name", 'dnam', 0, false, {"alpha"}, {"beta"}, -1, 1, -1, 1},
        {"name, folder first", 'dnam', 0, false, {"beta", kNone, nullptr, 0, F}, {"alpha"}, 1, -1, -1, -1},
        {"numeric name", 'dnam', 0, false, {"file2"}, {"file10"}, -1, 1, -1, 1},
        {"no key: name ascending", 'none', 0, false, {"b"}, {"a"}, 1, 1, 1, 1},
        // Dates: earlier first, the name when equal (always ascending).
        {"date", 'modd', 0, false, {"b", kDate, nullptr, 100}, {"a", kDate, nullptr, 200}, -1, 1, -1, 1},
        {"equal dates", 'ascd', 0, false, {"b", kDate, nullptr, 100}, {"a", kDate, nullptr, 100}, 1, 1, 1, 1},
        {"date, folder",
         'pAdd',
         0,
         false,
         {"b", kDate, nullptr, 300, F},
         {"a", kDate, nullptr, 100},
         1,
         -1,
         -1,
         -1},
        // Version-like strings: an empty or missing value last in both directions.
        {"version", 'shvr', 0, false, {"a", kString, "1.10"}, {"b", kString, "1.9"}, 1, -1, 1, -1},
        {"version missing", 'shvr', 0, false, {"a"}, {"b", kString, "2"}, 1, 1, 1, 1},
        {"version empty", 'shvr', 0, false, {"a", kString, ""}, {"b", kString, "2"}, 1, 1, 1, 1},
        {"tags equal: name", 'ftat', 0, false, {"b", kString, "Red"}, {"a", kString, "red"}, 1, 1, 1, 1},
        // Comments: missing last ascending and first descending; empty sorts before text.
        {"comment", 'cmmt', 0, false, {"a", kString, "zeta"}, {"b", kString, "Alpha"}, 1, -1, 1, -1},
        {"comment missing", 'cmmt', 0, false, {"a"}, {"b", kString, "x"}, 1, -1, 1, -1},
        {"comment empty", 'cmmt', 0, false, {"b", kString, ""}, {"a", kString, "x"}, -1, 1, -1, 1},
        {"kind", 'kipl', 0, false, {"a", kString, "Text"}, {"b", kString, "Image"}, 1, -1, 1, -1},
        // Kind by rank in network browsing (preference 65 is on by default).
        {"kind rank",
         'kipl',
         kComparatorNetwork,
         false,
         {"a", kNumber, nullptr, 5},
         {"b", kNumber, nullptr, 3},
         1,
         -1,
         1,
         -1},
        {"kind rank equal",
         'kipl',
         kComparatorWirelessSharing,
         false,
         {"b", kNumber, nullptr, 3},
         {"a", kNumber, nullptr, 3},
         1,
         1,
         1,
         1},
        {"menu order",
         'mdSi',
         0,
         false,
         {"a", kNumber, nullptr, -4},
         {"b", kNumber, nullptr, 2},
         -1,
         1,
         -1,
         1},
        // Cloud status: flag bit 11 outweighs bit 5.
        {"cloud status",
         'ubqt',
         0,
         false,
         {"a", kNumber, nullptr, 1 << 11},
         {"b", kNumber, nullptr, 1 << 5},
         -1,
         1,
         -1,
         1},
        {"cloud status none",
         'ubqt',
         0,
         false,
         {"a", kNumber, nullptr, 0},
         {"b", kNumber, nullptr, 1 << 7},
         1,
         -1,
         1,
         -1},
        // Size: a node without a size first, then volumes, then by size; equal sizes by name.
        {"size",
         'logs',
         0,
         false,
         {"a", kNumber, nullptr, 10, S},
         {"b", kNumber, nullptr, 5, S},
         1,
         -1,
         1,
         -1},
        {"size equal",
         'logs',
         0,
         false,
         {"b", kNumber, nullptr, 5, S},
         {"a", kNumber, nullptr, 5, S},
         1,
         1,
         1,
         1},
        {"size not shown",
         'logs',
         0,
         false,
         {"a", kNumber, nullptr, 0, F},
         {"b", kNumber, nullptr, 1, S},
         -1,
         1,
         -1,
         -1},
        {"size calculated",
         'logs',
         0,
         true,
         {"a", kNumber, nullptr, 9},
         {"b", kNumber, nullptr, 1, S},
         1,
         -1,
         1,
         -1},
        {"size volume",
         'logs',
         0,
         false,
         {"a", kNumber, nullptr, 99, S | V},
         {"b", kNumber, nullptr, 1, S},
         -1,
         1,
         -1,
         1},
        // Cloud libraries first in the cloud drive, before folders first.
        {"cloud library",
         'dnam',
         kComparatorNimbraDrive,
         false,
         {"z", kNone, nullptr, 0, 0, kNodeIsCloudLibrary},
         {"a", kNone, nullptr, 0, F},
         -1,
         -1,
         -1,
         -1},
        {"no cloud library outside",
         'dnam',
         0,
         false,
         {"z", kNone, nullptr, 0, 0, kNodeIsCloudLibrary},
         {"a", kNone, nullptr, 0, F},
         1,
         -1,
         1,
         1},
    };
    for (const CascadeRow& row : rows) {
        const Item a = Make(row.a, row.key), b = Make(row.b, row.key);
        const int expected[4] = {row.ascending, row.descending, row.ascendingFoldersFirst,
                                 row.descendingFoldersFirst};
        for (int i = 0; i < 4; ++i) {
            const bool increasing = i % 2 == 0, foldersFirst = i >= 2;
            const TRENodeComparator c =
                Comparator(row.key, increasing, foldersFirst, row.type, row.calculateFolderSizes);
            SCOPED_TRACE(std::string(row.what) + (increasing ? " ascending" : " descending") +
                         (foldersFirst ? ", folders first" : ""));
            EXPECT_EQ(c.CompareNodes(a.node, a.data, b.node, b.data), expected[i]);
            EXPECT_EQ(c.CompareNodes(b.node, b.data, a.node, a.data), -expected[i]);
        }
    }
}

TEST_F(NodeComparator, IdentityNilAndEqualNames) {
    const Item a = Make({"File"}, 'dnam'), b = Make({"file"}, 'dnam');
    const Item same1 = Make({"same"}, 'logs'), same2 = Make({"same"}, 'logs');
    for (bool increasing : {true, false}) {
        SCOPED_TRACE(increasing);
        const TRENodeComparator byName = Comparator('dnam', increasing, false);
        const TRENodeComparator bySize = Comparator('logs', increasing, false);
        EXPECT_EQ(byName.CompareNodes(a.node, a.data, a.node, b.data), 0);
        // The nil node after every other node in both directions.
        EXPECT_EQ(byName.CompareNodes(TRENode(), a.data, a.node, a.data), 1);
        EXPECT_EQ(byName.CompareNodes(a.node, a.data, TRENode(), a.data), -1);
        // Names that differ only in case never compare equal.
        const int64_t r = byName.CompareNodes(a.node, a.data, b.node, b.data);
        EXPECT_NE(r, 0);
        EXPECT_EQ(byName.CompareNodes(b.node, b.data, a.node, a.data), -r);
        // Equal names: identity order, reversed with the name order, fixed otherwise.
        const int64_t identity = same1.node < same2.node ? -1 : 1;
        EXPECT_EQ(byName.CompareNodes(same1.node, same1.data, same2.node, same2.data),
                  increasing ? identity : -identity);
        EXPECT_EQ(bySize.CompareNodes(same1.node, same1.data, same2.node, same2.data), identity);
    }
    // A missing display name sorts after a present one.
    Item unnamed = Make({"x"}, 'dnam');
    unnamed.data.fDisplayName = nullptr;
    EXPECT_EQ(Comparator('dnam', true, false).CompareNodes(unnamed.node, unnamed.data, a.node, a.data), 1);
}

TEST_F(NodeComparator, LongDigitRunsOrderWithoutOverflow) {
    InitializeOptimizedComparator();
    PrepareOptimizedComparator();
    const std::string nines(40, '9');
    const std::vector<std::string> names = {"a" + nines,
                                            "a1" + nines,
                                            "a" + std::string(17, '9'),
                                            "a" + std::string(18, '0') + "1",
                                            "a30207",
                                            "a30208",
                                            "a000000001",
                                            "a00000000001", "a7", "a07"};
    const TRENodeComparator c = Comparator('dnam', true, false);
    std::vector<Item> items;
    for (const std::string& n : names)
        items.push_back(Make({n.c_str()}, 'dnam'));
    for (const Item& x : items) {
        for (const Item& y : items) {
            if (x.node == y.node) continue;
            const int64_t expected = KFStringCompareWithOptionsAndLocale(
                x.data.fDisplayName, y.data.fDisplayName,
                KFRangeMake(0, KFStringGetLength(x.data.fDisplayName)), 0x371, c.Locale());
            EXPECT_EQ(c.CompareNodes(x.node, x.data, y.node, y.data), expected)
                << KFStringGetUTF8CString(x.data.fDisplayName) << " vs "
                << KFStringGetUTF8CString(y.data.fDisplayName);
            // Two different digests agree with the comparison.
            const uint64_t dx = c.Digest(x.node, x.data), dy = c.Digest(y.node, y.data);
            if (dx && dy && dx != dy) {
                EXPECT_EQ(dx < dy ? -1 : 1, expected);
            }
        }
    }
    // Digit values above what a digest holds give no digest.
    EXPECT_EQ(c.Digest(items[0].node, items[0].data), kNoNameDigest);
    EXPECT_TRUE(c.SupportsDigesting());
}

// A string-property manager of its own, with groups in a given order.
class OrderedGroups : public TStringPropertyGroupManager {
public:
    OrderedGroups() : TStringPropertyGroupManager('tcmp') {}
};

TEST_F(NodeComparator, GroupsByManagerOrderAndEqualOrdersByIdentity) {
    OrderedGroups manager;
    const auto first = manager.GroupForString("First", TString());
    const auto second = manager.GroupForString("Second", TString());
    first->SetOrder(1);
    second->SetOrder(2);
    auto a = manager.CreateCustomNodeForGroupAndContainer(first, TRENode());
    auto b = manager.CreateCustomNodeForGroupAndContainer(second, TRENode());
    TNodeSortingData data;
    const TRENodeComparator c(TRENodeComparatorParameters(&manager, true, false));
    EXPECT_EQ(c.GroupManager(), &manager);
    EXPECT_EQ(c.ContainerType(), kComparatorGroups);
    EXPECT_EQ(c.CompareNodes(a.first, data, b.first, data), -1);
    EXPECT_EQ(c.CompareNodes(b.first, data, a.first, data), 1);
    const TRENodeComparator descending(TRENodeComparatorParameters(&manager, false, false));
    EXPECT_EQ(descending.CompareNodes(a.first, data, b.first, data), 1);
    // Equal orders (stale groups after a day change): neither first, so identity decides, and
    // the two orders of the pair agree.
    second->SetOrder(1);
    const int64_t identity = a.first < b.first ? -1 : 1;
    EXPECT_EQ(c.CompareNodes(a.first, data, b.first, data), identity);
    EXPECT_EQ(c.CompareNodes(b.first, data, a.first, data), -identity);
    EXPECT_EQ(c.CompareNodes(a.first, data, a.first, data), 0);
}

// Checks that `less` (CompareNodes < 0) is a strict weak order over the items.
void ExpectStrictWeakOrder(const TRENodeComparator& c, const std::vector<Item>& items) {
    const size_t n = items.size();
    std::vector<int8_t> r(n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            r[i * n + j] = static_cast<int8_t>(
                c.CompareNodes(items[i].node, items[i].data, items[j].node, items[j].data));
    size_t faults = 0;
    for (size_t i = 0; i < n && faults < 5; ++i) {
        if (r[i * n + i] != 0) ++faults, ADD_FAILURE() << "not irreflexive at " << i;
        for (size_t j = 0; j < n; ++j) {
            if (r[i * n + j] != -r[j * n + i]) ++faults, ADD_FAILURE() << "not asymmetric " << i << "," << j;
            for (size_t k = 0; k < n; ++k) {
                if (r[i * n + j] < 0 && r[j * n + k] < 0 && r[i * n + k] >= 0)
                    ++faults, ADD_FAILURE() << "not transitive " << i << "," << j << "," << k;
                if (r[i * n + j] == 0 && r[j * n + k] == 0 && r[i * n + k] != 0)
                    ++faults, ADD_FAILURE() << "incomparability not transitive " << i << "," << j << "," << k;
            }
        }
    }
}

TEST_F(NodeComparator, StrictWeakOrderOverGeneratedNodes) {
    InitializeOptimizedComparator();
    PrepareOptimizedComparator();
    std::mt19937 random(20);
    const std::vector<std::string> stems = {
        "a",      "A",       "file", "File",     "file2",
        "file10", "file010", "é",    "e",        "x.txt",
        "x-1",    "Ünïcode", "",     "report 7", "9" + std::string(25, '9')};
    const std::vector<const char*> texts = {"", "alpha", "Alpha", "1.2", "1.10", "béta", nullptr};
    const std::vector<TSortBy> keys = {'dnam', 'none', 'modd', 'shvr', 'cmmt',
                                       'kipl', 'mdSi', 'ubqt', 'logs'};
    for (TSortBy key : keys) {
        std::vector<Item> items;
        for (int i = 0; i < 45; ++i) {
            Spec s;
            const std::string& stem = stems[random() % stems.size()];
            s.name = stem.c_str();
            const char* text = texts[random() % texts.size()];
            s.kind = key == 'modd'                                       ? kDate
                     : (key == 'mdSi' || key == 'ubqt' || key == 'logs') ? kNumber
                                                                         : kString;
            if (!text && s.kind == kString) s.kind = kNone;
            s.text = text;
            s.number = static_cast<int64_t>(random() % 4) * (key == 'ubqt' ? 0x111 : 1);
            s.flags = static_cast<uint8_t>(random() % 8);
            s.kinds = random() % 5 == 0 ? NodeKindFlags(kNodeIsCloudLibrary) : NodeKindFlags(0);
            items.push_back(Make(s, key));
            if (random() % 3 == 0) items.back().data.fRawName = Str("raw" + std::to_string(random() % 3));
        }
        for (int i = 0; i < 8; ++i) {
            const bool increasing = i & 1, foldersFirst = i & 2;
            const TRENodeComparatorContainerType type = (i & 4) ? kComparatorNimbraDrive : kComparatorNetwork;
            SCOPED_TRACE(nodetest::Code(key) + (increasing ? " up" : " down") + (foldersFirst ? " ff" : "") +
                         " type " + std::to_string(type));
            ExpectStrictWeakOrder(Comparator(key, increasing, foldersFirst, type, i == 3), items);
        }
    }
    // Group nodes, several of equal order.
    OrderedGroups manager;
    std::vector<Item> groups;
    std::vector<std::shared_ptr<TGroup>> held;
    for (int i = 0; i < 12; ++i) {
        held.push_back(manager.GroupForString(TString(("g" + std::to_string(i)).c_str()), TString()));
        held.back()->SetOrder(i / 4);
        groups.push_back({manager.CreateCustomNodeForGroupAndContainer(held.back(), TRENode()).first, {}});
    }
    for (bool increasing : {true, false})
        ExpectStrictWeakOrder(TRENodeComparator(TRENodeComparatorParameters(&manager, increasing, true)),
                              groups);
}

// A number of the generated names: now and then leading zeros, mostly a few digits, now and then
// a run longer than the fast comparison takes (17 digits and up to `longRange` more).
void AppendNumber(std::string& s, std::mt19937& rng, unsigned longRange) {
    s += std::string(rng() % 4 == 0 ? 1 + rng() % 3 : 0, '0');
    const size_t digits = rng() % 5 == 0 ? 17 + rng() % longRange : 1 + rng() % 5;
    for (size_t d = 0; d < digits; ++d)
        s += static_cast<char>('0' + (d == 0 ? 1 + rng() % 9 : rng() % 10));
}

// Names as folders hold them, with the near neighbours that tell a fast path from its fall-back:
// words in either case (with accents, and letters some languages order apart), digit runs with
// leading zeros and of 18 digits and more, punctuation, non-Latin text, and names over 64 bytes.
std::string LocaleTableName(std::mt19937& rng) {
    static const char* const kWords[] = {"Resume",
                                         "resume",
                                         "RESUME",
                                         "R\xC3\xA9sum\xC3\xA9",
                                         "n",
                                         "N",
                                         "file",
                                         "File",
                                         "IMG_",
                                         "img",
                                         "\xC3\x84rger",
                                         "arger",
                                         "\xC3\x98re",
                                         "ore",
                                         "\xC4\xB1i",
                                         "\xC4\xB0I",
                                         "I",
                                         "i",
                                         "v",
                                         "w",
                                         "W",
                                         "\xC3\x9F",
                                         "ss",
                                         "\xE6\x97\xA5\xE6\x9C\xAC",
                                         "Zebra",
                                         "zebra",
                                         "a.b",
                                         "x-ray",
                                         "_tmp",
                                         "(copy)"};
    static const char* const kPunct[] = {" ", "-", "_", ".", " (", ")"};
    std::string s;
    const int parts = 1 + static_cast<int>(rng() % 4);
    for (int p = 0; p < parts; ++p) {
        switch (rng() % 4) {
        case 0:
        case 1:
            s += kWords[rng() % std::size(kWords)];
            break;
        case 2:
            AppendNumber(s, rng, 4);
            break;
        default:
            s += kPunct[rng() % std::size(kPunct)];
            break;
        }
    }
    if (rng() % 12 == 0) s += std::string(60 + rng() % 10, "eE"[rng() % 2]);
    return s;
}

// The identifier the Unicode library takes from a locale name set in the environment: the name
// without its code set and modifier, the C and POSIX locales as "en_US_POSIX".
std::string IdentifierOfLocaleName(const std::string& name) {
    const std::string id = name.substr(0, name.find_first_of(".@"));
    return id == "C" || id == "POSIX" ? "en_US_POSIX" : id;
}

using rovantest::ScopedDefaultLocale;

// In every locale the name order (the fast ASCII path, the digests and the locale comparison
// they fall back to) is one strict weak order, and a folder sorted by it is in the order of the
// locale comparison alone.
TEST_F(NodeComparator, NameOrderIsTheLocaleComparisonsInEveryLocale) {
    InitializeOptimizedComparator();
    std::mt19937 rng(0x10CA1E);
    std::set<std::string> unique;
    while (unique.size() < 300)
        unique.insert(LocaleTableName(rng));
    TRENodeVector nodes;
    for (const std::string& name : unique)
        nodes.push_back(nodetest::VirtualNode(name.c_str()));
    std::shuffle(nodes.begin(), nodes.end(), rng);

    // The shortcuts (the fast comparison and the digests) are taken in the English locales only.
    const struct {
        const char* name;
        bool shortcuts;
    } locales[] = {{"C.UTF-8", true},      {"POSIX", true},        {"en_US.UTF-8", true},
                   {"de_DE.UTF-8", false}, {"sv_SE.UTF-8", false}, {"tr_TR.UTF-8", false}};
    for (const auto& locale : locales) {
        SCOPED_TRACE(locale.name);
        const ScopedDefaultLocale current(IdentifierOfLocaleName(locale.name));
        PrepareOptimizedComparator();
        const auto comparator = std::make_shared<TRENodeComparator>(
            TRENodeComparatorParameters('dnam', true, false, kComparatorOrdinaryContainer, false, false));
        EXPECT_EQ(OptimizedComparatorEnabled(), locale.shortcuts);
        EXPECT_EQ(comparator->SupportsDigesting(), locale.shortcuts);

        // The comparator over the names' sorting data: a strict weak order.
        const std::vector<TNodeSortingData> data =
            TRENodeSortHelper::FetchSortingDataForNodes(nodes, *comparator);
        std::vector<Item> items;
        for (size_t i = 0; i < nodes.size(); ++i)
            items.push_back({nodes[i], data[i]});
        ExpectStrictWeakOrder(*comparator, items);

        // The locale comparison alone (with forced ordering: 0 only for equal names).
        auto localeOrder = [&](const TRENode& a, const TRENode& b) {
            const TString an = a.Name(), bn = b.Name();
            return KFStringCompareWithOptionsAndLocale(an.StringRef(), bn.StringRef(),
                                                       KFRangeMake(0, KFStringGetLength(an.StringRef())),
                                                       0x371, comparator->Locale());
        };
        TRENodeVector expected = nodes;
        std::sort(expected.begin(), expected.end(),
                  [&](const TRENode& a, const TRENode& b) { return localeOrder(a, b) < 0; });
        for (size_t i = 1; i < expected.size(); ++i)
            ASSERT_LT(localeOrder(expected[i - 1], expected[i]), 0)
                << "the locale comparison is no order at " << i;

        // The folder sorted as the data source sorts it.
        const TRENodeSortedMap map(nodes, comparator);
        ASSERT_EQ(map.Order().size(), expected.size());
        size_t misplaced = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            if (map.Order()[i] != expected[i] && misplaced++ < 5)
                ADD_FAILURE() << "at " << i << ": \"" << map.Order()[i].Name().StringRef()->utf8()
                              << "\" where the locale order has \"" << expected[i].Name().StringRef()->utf8()
                              << "\"";
        EXPECT_EQ(misplaced, 0u);
    }
}

// Names of every script, with the near neighbours that reach each stage of the name comparison:
// Latin words with accents and case, Greek, Cyrillic, Japanese, Korean, Han, Arabic and Turkish
// letters, digit runs short and long (with leading zeros), full-width and decomposed forms,
// punctuation, blanks and control characters, names over 64 bytes and names of one character.
std::string MixedScriptName(std::mt19937& rng) {
    static const char* const kWords[] = {"Report",
                                         "report",
                                         "R\xC3\xA9sum\xC3\xA9",
                                         "Re\xCC\x81sume\xCC\x81",
                                         "\xC3\x84pfel",
                                         "apfel",
                                         "\xC3\x85sa",
                                         "\xC4\xB1rmak",
                                         "\xC4\xB0stanbul",
                                         "Istanbul",
                                         "\xCE\xA9mega",
                                         "\xCF\x89mega",
                                         "\xD0\x96\xD1\x83\xD0\xBA",
                                         "\xE3\x82\xAB\xE3\x82\xBF",
                                         "\xE3\x81\x8B\xE3\x81\x9F",
                                         "\xE6\x97\xA5\xE6\x9C\xAC",
                                         "\xED\x95\x9C\xEA\xB5\xAD",
                                         "\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A",
                                         "\xEF\xBC\xA1\xEF\xBD\x82",
                                         "Ab",
                                         "\xC3\x9F",
                                         "ss",
                                         "z",
                                         "Z",
                                         "\xC3\xB8",
                                         "o"};
    static const char* const kPunct[] = {" ", "-", "_", ".", " (", ")", "~", "#", "\x01", "\t", "\xC2\xA0"};
    std::string s;
    const int parts = 1 + static_cast<int>(rng() % 4);
    for (int p = 0; p < parts; ++p) {
        switch (rng() % 5) {
        case 0:
        case 1:
            s += kWords[rng() % std::size(kWords)];
            break;
        case 2:
            AppendNumber(s, rng, 8);
            break;
        case 3:
            s += kPunct[rng() % std::size(kPunct)];
            break;
        default:
            s += static_cast<char>(rng() % 2 ? 'a' + rng() % 26 : 'A' + rng() % 26);
            break;
        }
    }
    if (rng() % 10 == 0) s += std::string(60 + rng() % 10, "eE"[rng() % 2]);
    return s;
}

// The name keys the fill makes order every pair exactly as the names' locale comparison does, in
// every locale: the same comparisons with the keys and without them.
TEST_F(NodeComparator, NameKeysOrderAsTheNamesInEveryLocale) {
    InitializeOptimizedComparator();
    std::mt19937 rng(0xC011A7E);
    std::set<std::string> unique;
    while (unique.size() < 300)
        unique.insert(MixedScriptName(rng));
    // Names equal but for case, leading zeros, width or composition, so that keys tie.
    for (const char* tie : {"Report 7", "report 07", "REPORT 7", "\xEF\xBC\xA1\xEF\xBD\x82", "Ab", "AB",
                            "R\xC3\xA9sum\xC3\xA9", "Re\xCC\x81sume\xCC\x81", "", "a\x01", "a\x02"})
        unique.insert(tie);
    TRENodeVector nodes;
    for (const std::string& name : unique)
        nodes.push_back(nodetest::VirtualNode(name.c_str()));
    std::shuffle(nodes.begin(), nodes.end(), rng);
    for (const char* locale :
         {"C.UTF-8", "POSIX", "en_US.UTF-8", "de_DE.UTF-8", "sv_SE.UTF-8", "ja_JP.UTF-8", "tr_TR.UTF-8"}) {
        SCOPED_TRACE(locale);
        const ScopedDefaultLocale current(IdentifierOfLocaleName(locale));
        PrepareOptimizedComparator();
        for (bool increasing : {true, false}) {
            const TRENodeComparator comparator(TRENodeComparatorParameters(
                'dnam', increasing, true, kComparatorOrdinaryContainer, false, false));
            const std::vector<TNodeSortingData> keyed =
                TRENodeSortHelper::FetchSortingDataForNodes(nodes, comparator);
            std::vector<TNodeSortingData> plain = keyed;
            for (size_t i = 0; i < keyed.size(); ++i) {
                ASSERT_TRUE(keyed[i].fNameKey || !keyed[i].fDisplayName) << "no key for name " << i;
                plain[i].fNameKey = TNameCollationKey();
            }
            int faults = 0;
            for (size_t i = 0; i < nodes.size(); ++i)
                for (size_t j = 0; j < nodes.size(); ++j) {
                    const int64_t withKeys = comparator.CompareNodes(nodes[i], keyed[i], nodes[j], keyed[j]);
                    const int64_t withNames = comparator.CompareNodes(nodes[i], plain[i], nodes[j], plain[j]);
                    if (withKeys != withNames && faults++ < 5)
                        ADD_FAILURE() << "keys " << withKeys << ", names " << withNames << ": \""
                                      << nodes[i].Name().StringRef()->utf8() << "\" / \""
                                      << nodes[j].Name().StringRef()->utf8() << "\"";
                }
            EXPECT_EQ(faults, 0);
        }
    }
}

// Keys are made only where the locale comparison would be asked often: in a sort by name whose
// names the fast comparison does not take (any name outside the English locales).
TEST_F(NodeComparator, NameKeysAreMadeForNamesTheFastComparisonLeaves) {
    InitializeOptimizedComparator();
    PrepareOptimizedComparator();
    ASSERT_TRUE(OptimizedComparatorEnabled());
    auto keysMade = [](TSortBy key, const std::vector<std::string>& names) {
        TRENodeVector nodes;
        for (const std::string& name : names)
            nodes.push_back(nodetest::VirtualNode(name.c_str()));
        const TRENodeComparator c(
            TRENodeComparatorParameters(key, true, false, kComparatorOrdinaryContainer, false, false));
        size_t made = 0;
        for (const TNodeSortingData& d : TRENodeSortHelper::FetchSortingDataForNodes(nodes, c))
            made += d.fNameKey ? 1 : 0;
        return made;
    };
    std::vector<std::string> plain, mixed, fewForeign;
    for (int i = 0; i < 64; ++i) {
        plain.push_back("file " + std::to_string(i));
        mixed.push_back((i % 2 ? "r\xC3\xA9sum\xC3\xA9 " : "file ") + std::to_string(i));
        fewForeign.push_back((i == 0 ? "r\xC3\xA9sum\xC3\xA9 " : "file ") + std::to_string(i));
    }
    EXPECT_EQ(keysMade('dnam', plain), 0u);
    EXPECT_EQ(keysMade('dnam', mixed), mixed.size());
    EXPECT_EQ(keysMade('dnam', fewForeign), 0u);
    EXPECT_EQ(keysMade('kipl', mixed), 0u);
    {
        const ScopedDefaultLocale german("de_DE");
        PrepareOptimizedComparator();
        EXPECT_EQ(keysMade('dnam', plain), plain.size());
    }
}

// A sort by name takes a path of its own through the cascade; it orders every pair as the whole
// cascade does: for each kind of container, direction and folders-first setting, with the name
// keys and without them, over folders, packages, saved searches, cloud libraries, the nil node,
// nameless nodes and nodes of equal names, in locales with the fast comparison on and off.
TEST_F(NodeComparator, NameOrderPathOrdersAsTheWholeCascade) {
    InitializeOptimizedComparator();
    std::mt19937 rng(0x5E1EC7);
    const NodeKindFlags kinds[] = {0, 0, kNodeIsContainer, kNodeIsPackage, kNodeIsSavedQuery, kNodeIsCloudLibrary,
                                   kNodeIsContainer | kNodeIsCloudLibrary};
    TRENodeVector nodes;
    for (int i = 0; i < 160; ++i) {
        const std::string name = i % 16 == 0 ? std::string("Same name") : MixedScriptName(rng);
        nodes.push_back(nodetest::VirtualNode(name.c_str(), kinds[rng() % std::size(kinds)]));
    }
    nodes.push_back(TRENode());
    struct Row {
        TRENodeComparatorContainerType type;
        bool increasing, foldersFirst;
    };
    const Row rows[] = {
        {kComparatorOrdinaryContainer, true, false}, {kComparatorOrdinaryContainer, false, false},
        {kComparatorOrdinaryContainer, true, true},  {kComparatorOrdinaryContainer, false, true},
        {kComparatorSearchResults, true, true},      {kComparatorNetwork, false, true},
        {kComparatorNimbraDrive, true, true},        {kComparatorNimbraDrive, false, false},
        {kComparatorWirelessSharing, false, true},
    };
    for (const char* locale : {"C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"}) {
        const ScopedDefaultLocale current(IdentifierOfLocaleName(locale));
        PrepareOptimizedComparator();
        for (const Row& row : rows) {
            const TRENodeComparator c(TRENodeComparatorParameters('dnam', row.increasing, row.foldersFirst, row.type,
                                                                  false, false));
            std::vector<TNodeSortingData> keyed = TRENodeSortHelper::FetchSortingDataForNodes(nodes, c);
            // Two nodes without a display name, one of them with a raw name.
            keyed[1].fDisplayName = TRef<KFStringRef>();
            keyed[1].fNameKey = TNameCollationKey();
            keyed[2].fDisplayName = TRef<KFStringRef>();
            keyed[2].fRawName = TRef<KFStringRef>();
            keyed[2].fNameKey = TNameCollationKey();
            std::vector<TNodeSortingData> plain = keyed;
            for (TNodeSortingData& d : plain)
                d.fNameKey = TNameCollationKey();
            for (const std::vector<TNodeSortingData>* data : {&keyed, &plain}) {
                SCOPED_TRACE(std::string(locale) + " type " + std::to_string(row.type) +
                             (row.increasing ? " up" : " down") + (row.foldersFirst ? " ff" : "") +
                             (data == &keyed ? " keyed" : " plain"));
                int faults = 0;
                for (size_t i = 0; i < nodes.size(); ++i)
                    for (size_t j = 0; j < nodes.size(); ++j) {
                        const TNodeSortingData &a = (*data)[i], &b = (*data)[j];
                        const int64_t path = c.CompareNodes(nodes[i], a, nodes[j], b);
                        const int64_t cascade = c.CompareNodesByCascade(nodes[i], a, nodes[j], b);
                        if (path != cascade && faults++ < 5)
                            ADD_FAILURE() << "path " << path << ", cascade " << cascade << " for " << i << ", " << j;
                    }
                EXPECT_EQ(faults, 0);
            }
        }
    }
}

TEST_F(NodeComparator, AttributeKeys) {
    auto attributeItem = [](const char* name, KFTypeRef first, KFTypeRef second) {
        Item item{nodetest::VirtualNode(name), {}};
        _NodeAttributeRecord record{};
        record.firstValue = first;
        record.secondValue = second;
        item.data.fValue.SetGlimraData(record);
        item.data.fDisplayName = Str(name);
        return item;
    };
    auto number = [](int64_t v) { return TAutoRef<KFTypeRef>(KFNumberCreate(kKFNumberSInt64Type, &v)); };
    // Dimensions: by area, then the narrower first; a missing value last ascending (fixed).
    {
        const auto w100 = number(100), w50 = number(50), h150 = number(150), w75 = number(75),
                   h200 = number(200);
        const Item square = attributeItem("square", w100, w100);
        const Item tall = attributeItem("tall", w50, h150);
        const Item narrow = attributeItem("narrow", w50, h200), wide = attributeItem("wide", w100, w100);
        const Item none = attributeItem("none", nullptr, nullptr);
        const TRENodeComparator up = Comparator('pDim', true, true), down = Comparator('pDim', false, true);
        EXPECT_EQ(up.CompareNodes(square.node, square.data, tall.node, tall.data), 1);
        EXPECT_EQ(down.CompareNodes(square.node, square.data, tall.node, tall.data), -1);
        EXPECT_EQ(up.CompareNodes(narrow.node, narrow.data, wide.node, wide.data), -1);
        EXPECT_EQ(up.CompareNodes(none.node, none.data, tall.node, tall.data), 1);
        EXPECT_EQ(down.CompareNodes(none.node, none.data, tall.node, tall.data), 1);
        (void)w75;
        (void)h200;
    }
    // A numeric attribute: by value; a value of another type counts as missing.
    {
        const auto one = number(1), two = number(2);
        const Item a = attributeItem("a", two, nullptr), b = attributeItem("b", one, nullptr);
        const Item text = attributeItem("c", KFSTR("3"), nullptr);
        const TRENodeComparator up = Comparator('durs', true, false);
        ASSERT_TRUE(up.AttributeHasNumericValues());
        EXPECT_EQ(up.CompareNodes(a.node, a.data, b.node, b.data), 1);
        EXPECT_EQ(Comparator('durs', false, false).CompareNodes(a.node, a.data, b.node, b.data), -1);
        EXPECT_EQ(up.CompareNodes(text.node, text.data, b.node, b.data), 1);
    }
    // A string attribute: locale order; equal values by name.
    {
        const Item a = attributeItem("b", KFSTR("Zed"), nullptr),
                   b = attributeItem("a", KFSTR("alpha"), nullptr);
        const Item c = attributeItem("a2", KFSTR("Zed"), nullptr);
        const TRENodeComparator up = Comparator('ttle', true, false);
        EXPECT_EQ(up.CompareNodes(a.node, a.data, b.node, b.data), 1);
        EXPECT_EQ(up.CompareNodes(a.node, a.data, c.node, c.data), 1);
        EXPECT_EQ(Comparator('ttle', false, false).CompareNodes(a.node, a.data, c.node, c.data), 1);
    }
    // Attribute data has no folder flag, so folders first separates nothing.
    EXPECT_EQ(attributeItem("x", nullptr, nullptr).data.fValue.Flags(), 0);
}

TEST_F(NodeComparator, DisplaySizeForNode) {
    struct Row {
        NodeKindFlags kinds;
        bool calculate, expected;
    } rows[] = {
        {kNodeIsSharedNetwork, true, false},
        {kNodeIsSharedServer, true, false},
        {kNodeIsSharePoint, true, false},
        {kNodeIsContainer, true, true},
        {kNodeIsContainer | kNodeIsVolume, false, true},
        {kNodeIsSearchHit, false, true},
        {kNodeIsCloudLibrary, false, false},
        {kNodeIsContainer, false, false},
        {kNodeIsContainer | kNodeIsAlias, false, true},
        {0, false, true},
        {kNodeIsPackage | kNodeIsContainer | kNodeIsAlias, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kinds);
        EXPECT_EQ(TRENodeComparator::DisplaySizeForNode(nodetest::VirtualNode("n", row.kinds), row.calculate),
                  row.expected);
    }
}

TEST_F(NodeComparator, CloudStatusOrder) {
    EXPECT_EQ(QuillfaneSortOrderFromFlags(0), 0u);
    const std::pair<int, int> bits[] = {{11, 9}, {5, 8}, {4, 7},  {0, 6}, {1, 5},
                                        {3, 4},  {9, 3}, {10, 2}, {8, 1}, {7, 0}};
    uint32_t all = 0;
    for (const auto& [flag, order] : bits) {
        EXPECT_EQ(QuillfaneSortOrderFromFlags(1u << flag), 1u << order) << flag;
        all |= 1u << flag;
    }
    EXPECT_EQ(QuillfaneSortOrderFromFlags(~all), 0u); // the other bits are dropped
    EXPECT_EQ(QuillfaneSortOrderFromFlags(0xFFFFFFFF), 0x3FFu);
}

TEST_F(NodeComparator, ParametersAndEquality) {
    rovantest::TempDir dir;
    const TRENode folder = nodetest::NodeAt(dir.dir("folder"));
    const TRENode network = nodetest::VirtualNode("network", kNodeIsContainer | kNodeIsSharedNetwork);
    EXPECT_EQ(TRENodeComparatorParameters::NodeType(folder), kComparatorOrdinaryContainer);
    EXPECT_EQ(TRENodeComparatorParameters::NodeType(nodetest::VirtualNode("q", kNodeIsQuery)),
              kComparatorSearchResults);
    EXPECT_EQ(TRENodeComparatorParameters::NodeType(nodetest::VirtualNode("w", kNodeIsWirelessSharing)),
              kComparatorWirelessSharing);
    EXPECT_EQ(TRENodeComparatorParameters::NodeType(network), kComparatorNetwork);
    const TRENodeComparatorParameters p('modd', false, true, folder, true);
    EXPECT_EQ(p.fContainerType, kComparatorOrdinaryContainer);
    EXPECT_EQ(p.fGroupManager, nullptr);
    EXPECT_TRUE(p.fCalculateFolderSizes);

    const TRENodeComparator base = Comparator('modd', true, false);
    EXPECT_TRUE(base == Comparator('modd', true, false));
    // The folder-size setting counts only for size sorting; custom children never count.
    EXPECT_TRUE(base == Comparator('modd', true, false, 0, true));
    EXPECT_FALSE(Comparator('logs', true, false) == Comparator('logs', true, false, 0, true));
    EXPECT_TRUE(base == TRENodeComparator(TRENodeComparatorParameters('modd', true, false, 0, true, false)));
    EXPECT_FALSE(base == Comparator('modd', false, false));
    EXPECT_FALSE(base == Comparator('modd', true, true));
    EXPECT_FALSE(base == Comparator('ascd', true, false));
    EXPECT_FALSE(base == Comparator('modd', true, false, kComparatorNetwork));
    OrderedGroups manager;
    EXPECT_FALSE(Comparator('dnam', true, false, kComparatorGroups) ==
                 TRENodeComparator(TRENodeComparatorParameters(&manager, true, false)));
}

} // namespace
