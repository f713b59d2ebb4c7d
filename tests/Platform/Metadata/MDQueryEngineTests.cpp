// Running queries on real folder trees: the first gathering against what a walk of the tree
// lists, scopes with exclusions, options, batching, holding back, stopping, extending, live
// updates from another thread, content searches through the index, and last-used dates from a
// recently used list the test writes.
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDQueries.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using rovantest::SpinMainRunLoopUntil;
using rovantest::TempDir;

QOString* Text(const std::string& text) {
    return QOString::stringWithUTF8String(text.c_str());
}

// Records what a query delivers, in order.
struct Recorder {
    std::vector<std::vector<std::string>> addedBatches;
    std::multiset<std::string> added, changed, removed;
    int finished = 0;
    int batches = 0;
    bool liveSeen = false;

    MDQueryCallbacks callbacks() {
        MDQueryCallbacks c;
        c.batch = [this](MDQueryRef, const MDQueryBatch& batch) {
            ++batches;
            liveSeen = liveSeen || batch.live;
            std::vector<std::string> names;
            for (KFIndex i = 0; i < KFArrayGetCount(batch.added); ++i) {
                const auto* hit = static_cast<MDQueryHitRef>(KFArrayGetValueAtIndex(batch.added, i));
                names.push_back(hit->pathBytes());
                added.insert(hit->pathBytes());
            }
            addedBatches.push_back(names);
            for (KFIndex i = 0; i < KFArrayGetCount(batch.changed); ++i)
                changed.insert(
                    static_cast<MDQueryHitRef>(KFArrayGetValueAtIndex(batch.changed, i))->pathBytes());
            for (KFIndex i = 0; i < KFArrayGetCount(batch.removed); ++i)
                removed.insert(
                    static_cast<MDQueryHitRef>(KFArrayGetValueAtIndex(batch.removed, i))->pathBytes());
        };
        c.gatheringFinished = [this](MDQueryRef) { ++finished; };
        return c;
    }
};

std::set<std::string> ResultPaths(MDQueryRef query) {
    std::set<std::string> paths;
    KFArrayRef results = MDQueryCopyResults(query);
    for (KFIndex i = 0; i < KFArrayGetCount(results); ++i)
        paths.insert(static_cast<MDQueryHitRef>(KFArrayGetValueAtIndex(results, i))->pathBytes());
    KFRelease(results);
    return paths;
}

// A query over `scopes` (strings and arrays of strings), run to the end of its first gathering.
struct RunningQuery {
    MDQueryRef query = nullptr;
    Recorder recorder;
    RunningQuery(const std::string& text, KFArrayRef scopes, uint32_t options = 0, uint32_t flags = 0,
                 const MDQueryBatchingParams* batching = nullptr, int64_t maximum = 0,
                 KFArrayRef values = nullptr) {
        query = MDQueryCreate(Text(text), values, scopes, batching, maximum, options);
        MDQuerySetCallbacks(query, nullptr, recorder.callbacks());
        EXPECT_TRUE(MDQueryExecute(query, flags));
    }
    ~RunningQuery() {
        MDQueryStop(query);
        KFRelease(query);
    }
    bool waitFinished(int count = 1) {
        return SpinMainRunLoopUntil([&] { return recorder.finished >= count; });
    }
};

KFArrayRef Scopes(std::initializer_list<const QOObject*> elements) {
    QOMutableArray* array = QOMutableArray::mutableArray();
    for (const QOObject* e : elements)
        array->addObject(e);
    return array;
}

KFArrayRef Group(std::initializer_list<std::string> paths) {
    QOMutableArray* array = QOMutableArray::mutableArray();
    for (const std::string& p : paths)
        array->addObject(Text(p));
    return array;
}

// What a walk of the tree lists for a name test, as `find ROOT -iname PATTERN` would (without
// invisible items and what lies in invisible folders).
std::set<std::string> Walk(const std::filesystem::path& root, const std::string& lowerContains) {
    std::set<std::string> found;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::end(it);
         ++it) {
        const std::string name = it->path().filename().string();
        if (name[0] == '.') {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        if (lower.find(lowerContains) != std::string::npos) found.insert(it->path().string());
    }
    return found;
}

// A few hundred files in folders, some invisible, some matching "Note".
void BuildTree(const TempDir& dir) {
    for (int f = 0; f < 12; ++f)
        for (int i = 0; i < 25; ++i) {
            const std::string folder = "d" + std::to_string(f) + (f == 3 ? "/.cache" : "") + "/";
            dir.file(folder + (i % 4 == 0 ? "Note " : "file ") + std::to_string(i) + ".txt", "x");
        }
    dir.file(".hidden-note.txt", "");
    // A folder's ".hidden" names more items that are not shown.
    dir.file("d7/.hidden", "Note 0.txt\nnothing here\n");
    dir.file("d5/NOTES", "");
    dir.dir("d6/notebook");
}

TEST(QueryEngineTest, FirstGatheringListsWhatAWalkListsForTheSameNameTest) {
    TempDir dir;
    BuildTree(dir);
    RunningQuery q("kMDItemDisplayName = \"*note*\"cd", Scopes({Text(dir.path().string())}));
    ASSERT_TRUE(q.waitFinished());
    std::set<std::string> shown = Walk(dir.path(), "note");
    ASSERT_EQ(shown.erase((dir / "d7/Note 0.txt").string()), 1u);
    EXPECT_EQ(ResultPaths(q.query), shown);
    EXPECT_EQ(q.recorder.finished, 1);
    EXPECT_EQ(q.recorder.added.size(), ResultPaths(q.query).size()); // each hit once
    EXPECT_FALSE(q.recorder.liveSeen);
    EXPECT_TRUE(MDQueryIsGatheringComplete(q.query));

    // With every file asked for, the invisible ones come too.
    RunningQuery all("kMDItemDisplayName = \"*note*\"cd", Scopes({Text(dir.path().string())}),
                     kMDQueryOptionAllFiles);
    ASSERT_TRUE(all.waitFinished());
    EXPECT_TRUE(ResultPaths(all.query).count((dir / ".hidden-note.txt").string()));
    EXPECT_TRUE(ResultPaths(all.query).count((dir / "d3/.cache/Note 0.txt").string()));
    EXPECT_TRUE(ResultPaths(all.query).count((dir / "d7/Note 0.txt").string()));
    EXPECT_EQ(ResultPaths(all.query).size(), ResultPaths(q.query).size() + 9);
}

// Some runs of the engine under the C.UTF-8 locale: names that are not ASCII match the same.
TEST(QueryEngineTest, NonASCIINamesMatchUnderCUTF8) {
    rovantest::ScopedEnv env({{"LC_ALL", "C.UTF-8"}});
    TempDir dir;
    dir.file("Été à Paris.txt", "");
    dir.file("ETE.txt", "");
    dir.file("hiver.txt", "");
    RunningQuery q("kMDItemDisplayName = \"ete*\"cd", Scopes({Text(dir.path().string())}));
    ASSERT_TRUE(q.waitFinished());
    EXPECT_EQ(ResultPaths(q.query),
              (std::set<std::string>{(dir / "Été à Paris.txt").string(), (dir / "ETE.txt").string()}));
}

TEST(QueryEngineTest, ScopesWithExclusionsLeaveTheExcludedFoldersOut) {
    TempDir dir;
    dir.file("a/keep.txt", "");
    dir.file("a/skip/no.txt", "");
    dir.file("a/skip/deeper/no.txt", "");
    dir.file("a/skipper/yes.txt", "");
    dir.file("b/other.txt", "");
    dir.file("c/never.txt", "");
    const std::string a = (dir / "a").string(), b = (dir / "b").string();
    struct Case {
        KFArrayRef scopes;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        // A scope followed by its excluded paths.
        {Scopes({Group({a, a + "/skip"})}), {a + "/keep.txt", a + "/skipper/yes.txt"}},
        // Two groups, and a plain path beside them.
        {Scopes({Group({a, a + "/skip", a + "/skipper"}), Text(b)}), {a + "/keep.txt", b + "/other.txt"}},
        // Overlapping scopes give each item once.
        {Scopes({Text(a), Text(a + "/skip")}),
         {a + "/keep.txt", a + "/skip/no.txt", a + "/skip/deeper/no.txt", a + "/skipper/yes.txt"}},
        // Indexed network volumes: none.
        {Scopes({kMDQueryScopeNetworkIndexed}), {}},
        // A path that is no folder, and a relative one, find nothing.
        {Scopes({Text(a + "/keep.txt/x"), Text("relative/a")}), {}},
    };
    for (const Case& c : cases) {
        RunningQuery q("kMDItemDisplayName = \"*.txt\"", c.scopes);
        ASSERT_TRUE(q.waitFinished());
        EXPECT_EQ(ResultPaths(q.query), c.expected);
        EXPECT_EQ(q.recorder.added.size(), c.expected.size());
    }
}

// The home folder stands for "my files"; an exclusion written after a scope constant is read from
// the constant's text on.
TEST(QueryEngineTest, MyFilesScopeIsTheHomeFolder) {
    TempDir home;
    home.file("Documents/plan.odt", "");
    home.file("Documents/old/plan-1.odt", "");
    rovantest::ScopedEnv env({{"HOME", home.path().string()}});
    const std::string excluded = kMDQueryScopeMyFiles->utf8() + "/" + (home / "Documents/old").string();
    RunningQuery q("kMDItemDisplayName = \"plan*\"",
                   Scopes({Group({kMDQueryScopeMyFiles->utf8(), excluded})}));
    ASSERT_TRUE(q.waitFinished());
    EXPECT_EQ(ResultPaths(q.query), (std::set<std::string>{(home / "Documents/plan.odt").string()}));
}

// This machine's own line for "/" (so that the boot volume is the one the table lists).
std::string RootMountLine() {
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);)
        if (line.find(" / / ") != std::string::npos) return line;
    return "1 0 254:1 / / rw - ext4 /dev/vda1 rw";
}

// The computer is the home folder and the local volumes the node layer shows, other than the boot
// volume; the network the mounted network volumes. Both read the layer's mount table, here the
// test's own, so the walk covers the test's volumes and never the machine's.
TEST(QueryEngineTest, ComputerAndNetworkScopesCoverTheVolumesTheLayerShows) {
    TempDir dir;
    const std::string inHome = dir.file("home/report-home.txt", "").string();
    const std::string onShare = dir.file("share/report-share.txt", "").string();
    dir.file("elsewhere/report-elsewhere.txt", "");
    // A local volume is shown only under /mnt, /media or /run/media: the test makes its own there.
    const std::filesystem::path local = "/mnt/" + rovantest::UniqueTestName("rovan-volume");
    std::error_code error;
    const bool haveLocal = std::filesystem::create_directories(local / "deep", error);
    const std::string onLocal = (local / "deep/report-local.txt").string();
    if (haveLocal) std::ofstream(onLocal) << "";
    {
        std::ofstream table(dir / "mountinfo");
        table << RootMountLine() << "\n"
              << "50 1 0:51 / " << (dir / "share").string() << " rw - cifs //server/share rw\n"
              << "60 1 0:61 / /run/rovan-test-hidden rw - tmpfs tmpfs rw\n";
        if (haveLocal) table << "70 1 8:33 / " << local.string() << " rw - ext4 /dev/sdc1 rw\n";
    }
    ns::SetMountInfoPathForTesting((dir / "mountinfo").c_str());
    ns::ReloadVolumes();
    rovantest::ScopedEnv env({{"HOME", (dir / "home").string()}});

    std::set<std::string> computer{inHome};
    if (haveLocal) computer.insert(onLocal);
    struct Case {
        const char* what;
        KFArrayRef scopes;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"computer", Scopes({kMDQueryScopeComputer}), computer},
        {"computer, indexed", Scopes({kMDQueryScopeComputerIndexed}), computer},
        {"no scopes", nullptr, computer},
        {"network", Scopes({kMDQueryScopeNetwork}), {onShare}},
        {"network, indexed", Scopes({kMDQueryScopeNetworkIndexed}), {}},
        {"computer and network", Scopes({kMDQueryScopeComputer, kMDQueryScopeNetwork}),
         [&] {
             std::set<std::string> both = computer;
             both.insert(onShare);
             return both;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunningQuery q("kMDItemDisplayName = \"report-*\"", c.scopes);
        ASSERT_TRUE(q.waitFinished());
        EXPECT_EQ(ResultPaths(q.query), c.expected);
    }
    ns::SetMountInfoPathForTesting(nullptr);
    ns::ReloadVolumes();
    if (haveLocal) std::filesystem::remove_all(local, error);
    if (!haveLocal) GTEST_SKIP() << "no local volume of the test's own: /mnt is not writable here";
}

TEST(QueryEngineTest, BatchesFollowTheBatchingNumbers) {
    TempDir dir;
    for (int i = 0; i < 40; ++i)
        dir.file("n" + std::to_string(i), "");
    MDQueryBatchingParams batching;
    batching.firstMaxCount = 5;
    batching.firstMaxMilliseconds = 1000000;
    batching.progressMaxCount = 10;
    batching.progressMaxMilliseconds = 1000000;
    RunningQuery q("true", Scopes({Text(dir.path().string())}), 0, 0, &batching);
    ASSERT_TRUE(q.waitFinished());
    ASSERT_GE(q.recorder.addedBatches.size(), 2u);
    EXPECT_EQ(q.recorder.addedBatches[0].size(), 5u);
    size_t total = 0;
    for (size_t i = 1; i < q.recorder.addedBatches.size(); ++i) {
        EXPECT_LE(q.recorder.addedBatches[i].size(), 10u);
        total += q.recorder.addedBatches[i].size();
    }
    EXPECT_EQ(total + 5, 40u);

    // The largest count caps the hits.
    RunningQuery capped("true", Scopes({Text(dir.path().string())}), 0, 0, nullptr, 7);
    ASSERT_TRUE(capped.waitFinished());
    EXPECT_EQ(MDQueryGetResultCount(capped.query), 7u);
}

// A search node's batching numbers (at most 100 hits in the first batch, a batch at most every
// 800 ms after it) on a folder of many matches: the hits arrive in more than one batch, the first
// while the walk still goes on, and together they are the matches a walk of the folder lists,
// each once.
TEST(QueryEngineTest, ALargeFolderStreamsItsHitsInBatchesThatMakeUpTheWholeSet) {
    TempDir dir;
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < 60; ++i)
            dir.file("f" + std::to_string(f) + "/" + (i % 2 ? "needle " : "hay ") + std::to_string(i), "");
    const MDQueryBatchingParams batching = MDQueryBatchingParams::FromValues(
        std::array<uint32_t, 6>{100, 500, 1000000, 800, 25, 300}.data());
    std::vector<int> finishedAtBatch;
    RunningQuery q("kMDItemDisplayName = \"*needle*\"cd", Scopes({Text(dir.path().string())}), 0, 0, &batching);
    MDQueryCallbacks callbacks = q.recorder.callbacks();
    callbacks.batch = [&, record = callbacks.batch](MDQueryRef query, const MDQueryBatch& batch) {
        finishedAtBatch.push_back(q.recorder.finished);
        record(query, batch);
    };
    MDQuerySetCallbacks(q.query, nullptr, callbacks);
    ASSERT_TRUE(q.waitFinished());
    ASSERT_GE(q.recorder.addedBatches.size(), 2u);
    EXPECT_EQ(q.recorder.addedBatches.front().size(), 100u);
    EXPECT_EQ(finishedAtBatch.front(), 0);
    const std::set<std::string> expected = Walk(dir.path(), "needle");
    ASSERT_EQ(expected.size(), 180u);
    EXPECT_EQ(std::set<std::string>(q.recorder.added.begin(), q.recorder.added.end()), expected);
    EXPECT_EQ(q.recorder.added.size(), expected.size());
    EXPECT_EQ(ResultPaths(q.query), expected);
}

// Changes another program makes while the first gathering walks (a matching file made, one
// deleted, one renamed to a name that does not match) leave exactly the folder's matches, each
// announced once: seen by the walk or by the watching, never by both.
TEST(QueryEngineTest, ChangesDuringTheGatheringLeaveTheFoldersMatchesEachOnce) {
    TempDir dir;
    for (int f = 0; f < 40; ++f)
        for (int i = 0; i < 50; ++i)
            dir.file("f" + std::to_string(f) + "/item " + std::to_string(i), "");
    dir.file("f3/needle old", "");
    dir.file("f5/needle gone", "");
    dir.file("f6/needle kept", "");
    const std::string root = dir.path().string();
    MDQueryBatchingParams batching;
    batching.updateMaxMilliseconds = 50;
    RunningQuery q("kMDItemDisplayName = \"*needle*\"cd", Scopes({Text(root)}), 0, kMDQueryWantsUpdates,
                   &batching);
    const std::string made = root + "/f7/needle made", gone = root + "/f5/needle gone",
                      old = root + "/f3/needle old";
    // One change while the walk goes on, two more as the gathering ends (the watches are being
    // set then).
    std::thread([&] { std::filesystem::remove(gone); }).join();
    MDQueryCallbacks callbacks = q.recorder.callbacks();
    callbacks.gatheringFinished = [&, record = callbacks.gatheringFinished](MDQueryRef query) {
        std::thread([&] {
            std::ofstream(made) << "x";
            std::filesystem::rename(old, root + "/f3/renamed");
        }).join();
        record(query);
    };
    MDQuerySetCallbacks(q.query, nullptr, callbacks);
    ASSERT_TRUE(q.waitFinished());
    // A later file, seen by the watching alone: once it is in, every change before it is too.
    const std::string later = root + "/f9/needle later";
    std::thread([&] { std::ofstream(later) << "x"; }).join();
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return q.recorder.added.count(later) == 1; }));
    const std::set<std::string> expected{root + "/f6/needle kept", made, later};
    ASSERT_EQ(Walk(dir.path(), "needle"), expected);
    EXPECT_EQ(ResultPaths(q.query), expected);
    for (const std::string& path : expected)
        EXPECT_EQ(q.recorder.added.count(path), 1u) << path;
    for (const std::string& path : {gone, old})
        EXPECT_EQ(q.recorder.added.count(path), q.recorder.removed.count(path)) << path;
    EXPECT_TRUE(q.recorder.changed.empty());
}

// A query that can match nothing (the search node's blank "false", or a conjunction with it)
// finishes its gathering at once and delivers nothing, then or later.
TEST(QueryEngineTest, AQueryThatMatchesNothingFinishesWithNothing) {
    TempDir dir;
    dir.file("a/needle 1", "");
    const std::string root = dir.path().string();
    for (const char* text : {"false", "kMDItemDisplayName = \"*needle*\"cd && false", "(false || false)"}) {
        SCOPED_TRACE(text);
        MDQueryBatchingParams batching;
        batching.updateMaxMilliseconds = 50;
        RunningQuery q(text, Scopes({Text(root)}), 0, kMDQueryWantsUpdates, &batching);
        ASSERT_TRUE(q.waitFinished());
        EXPECT_EQ(q.recorder.batches, 0);
        EXPECT_EQ(MDQueryGetResultCount(q.query), 0u);
    }
    // "true || false" is no such query.
    RunningQuery any("true || false", Scopes({Text(root)}));
    ASSERT_TRUE(any.waitFinished());
    EXPECT_EQ(ResultPaths(any.query), Walk(dir.path(), ""));
}

TEST(QueryEngineTest, HitsCarryTheirValueList) {
    TempDir dir;
    dir.file("one.txt", "12345");
    QOMutableArray* values = QOMutableArray::mutableArray();
    values->addObject(kMDItemFSSize);
    values->addObject(kMDItemDisplayName);
    values->addObject(Text("_kMDItemGroupId"));
    values->addObject(kMDItemPixelWidth);
    RunningQuery q("true", Scopes({Text(dir.path().string())}), 0, 0, nullptr, 0, values);
    ASSERT_TRUE(q.waitFinished());
    KFArrayRef results = MDQueryCopyResults(q.query);
    ASSERT_EQ(KFArrayGetCount(results), 1);
    const auto* hit = static_cast<MDQueryHitRef>(KFArrayGetValueAtIndex(results, 0));
    KFTypeRef value = nullptr;
    ASSERT_TRUE(hit->copyFetchedValue(kMDItemFSSize, &value));
    EXPECT_EQ(static_cast<const QONumber*>(value)->longLongValue(), 5);
    KFRelease(value);
    ASSERT_TRUE(hit->copyFetchedValue(kMDItemDisplayName, &value));
    EXPECT_EQ(static_cast<const QOString*>(value)->utf8(), "one.txt");
    KFRelease(value);
    ASSERT_TRUE(hit->copyFetchedValue(Text("_kMDItemGroupId"), &value));
    EXPECT_EQ(static_cast<const QONumber*>(value)->longLongValue(), 14);
    KFRelease(value);
    // Asked for but without a value; and not asked for at all.
    EXPECT_TRUE(hit->copyFetchedValue(kMDItemPixelWidth, &value));
    EXPECT_EQ(value, nullptr);
    EXPECT_FALSE(hit->copyFetchedValue(kMDItemKind, &value));
    KFRelease(results);

    KFDictionaryRef dict = _MDQueryCopyDictionary(q.query);
    EXPECT_EQ(KFDictionaryGetValue(dict, Text("UserFilesOnly")), kKFBooleanTrue);
    EXPECT_EQ(KFDictionaryGetValue(dict, Text("RovanFilesOnly")), kKFBooleanFalse);
    EXPECT_TRUE(KFEqual(KFDictionaryGetValue(dict, Text("MDQueryString")), Text("true")));
    EXPECT_TRUE(KFEqual(KFDictionaryGetValue(dict, Text("MDQueryValueList")), values));
    KFRelease(dict);
}

// A node of the layer for a path, disposed with the holder.
struct HeldNode {
    NodeRef node = nullptr;
    explicit HeldNode(const std::string& path) : node(NodeCopyFromPathName(Text(path), nullptr, 0)) {}
    ~HeldNode() {
        if (node) DisposeNode(node);
    }
};

// What each option leaves out: invisible items and what lies in invisible folders unless every
// file is asked for; with "only the files a person works with" also the items an application
// manages. The query's dictionary answers the options back.
TEST(QueryEngineTest, OptionsLeaveOutWhatTheySay) {
    TempDir dir;
    const std::string plain = dir.file("plain.txt", "").string();
    const std::string hidden = dir.file(".hidden.txt", "").string();
    const std::string inner = dir.file(".cache/inner.txt", "").string();
    const std::string managed = dir.file("managed.txt", "").string();
    // The layer keeps the mark with the node, which the test holds while the queries run.
    HeldNode managedNode(managed);
    ASSERT_NE(managedNode.node, nullptr);
    ns::SetApplicationManagedForTesting(managedNode.node, true);
    struct Case {
        uint32_t options;
        std::set<std::string> expected;
        bool userFilesOnly, rovanFilesOnly;
    };
    const Case cases[] = {
        {0, {plain, managed}, true, false},
        {kMDQueryOptionAllFiles, {plain, hidden, inner, managed}, false, false},
        {kMDQueryOptionRovanFilesOnly, {plain}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        RunningQuery q("kMDItemDisplayName = \"*.txt\"", Scopes({Text(dir.path().string())}), c.options,
                       kMDQueryWantsUpdates);
        ASSERT_TRUE(q.waitFinished());
        EXPECT_EQ(ResultPaths(q.query), c.expected);
        KFDictionaryRef dict = _MDQueryCopyDictionary(q.query);
        EXPECT_EQ(KFDictionaryGetValue(dict, Text("UserFilesOnly")), QOBoolean::From(c.userFilesOnly));
        EXPECT_EQ(KFDictionaryGetValue(dict, Text("RovanFilesOnly")), QOBoolean::From(c.rovanFilesOnly));
        KFRelease(dict);
        // The live re-check leaves out the same: a change of the managed item brings it in only
        // where the walk took it.
        std::ofstream(managed) << "edited";
        std::ofstream(plain) << "edited";
        ASSERT_TRUE(SpinMainRunLoopUntil([&] { return q.recorder.changed.count(plain) > 0; }));
        EXPECT_EQ(q.recorder.changed.count(managed) > 0, c.expected.count(managed) > 0);
        EXPECT_EQ(q.recorder.added.count(managed), c.expected.count(managed));
        EXPECT_EQ(ResultPaths(q.query), c.expected);
    }
}

// The values the layer gives of the attributes an application would manage: whether it manages
// the item ('appm'), the date added ('pAdd', where the layer keeps one); a document's identity and
// the menu order have no source here, so hits carry none.
TEST(QueryEngineTest, HitsCarryTheLayersApplicationManagementAndDateAdded) {
    TempDir dir;
    const std::string plain = dir.file("plain.txt", "").string();
    const std::string managed = dir.file("managed.txt", "").string();
    HeldNode managedNode(managed), plainNode(plain);
    ASSERT_NE(managedNode.node, nullptr);
    ASSERT_NE(plainNode.node, nullptr);
    ns::SetApplicationManagedForTesting(managedNode.node, true);
    QOMutableArray* values = QOMutableArray::mutableArray();
    for (KFStringRef name : {kMDItemIsApplicationManaged, kMDItemDateAdded, kMDItemDocumentIdentifier,
                             kMDQueryResultMenuRelevance})
        values->addObject(name);
    RunningQuery q("true", Scopes({Text(dir.path().string())}), 0, 0, nullptr, 0, values);
    ASSERT_TRUE(q.waitFinished());
    KFArrayRef results = MDQueryCopyResults(q.query);
    ASSERT_EQ(KFArrayGetCount(results), 2);
    for (KFIndex i = 0; i < KFArrayGetCount(results); ++i) {
        const auto* hit = static_cast<MDQueryHitRef>(KFArrayGetValueAtIndex(results, i));
        SCOPED_TRACE(hit->pathBytes());
        const NodeRef node = hit->pathBytes() == managed ? managedNode.node : plainNode.node;
        KFTypeRef value = nullptr;
        ASSERT_TRUE(hit->copyFetchedValue(kMDItemIsApplicationManaged, &value));
        EXPECT_EQ(value, QOBoolean::From(hit->pathBytes() == managed));
        KFRelease(value);
        // The date added is the layer's own answer, or none where it has none.
        KFAbsoluteTime added = 0;
        const bool layerHasOne =
            NodeGetPropertyAsKFAbsoluteTime(node, kNodePropertyDateAdded, &added, nullptr, 0) == kNodeNoErr;
        ASSERT_TRUE(hit->copyFetchedValue(kMDItemDateAdded, &value));
        EXPECT_EQ(value != nullptr, layerHasOne);
        if (value && layerHasOne) {
            EXPECT_DOUBLE_EQ(static_cast<const QODate*>(value)->timeIntervalSinceReferenceDate(), added);
        }
        KFRelease(value);
        for (KFStringRef none : {kMDItemDocumentIdentifier, kMDQueryResultMenuRelevance}) {
            EXPECT_TRUE(hit->copyFetchedValue(none, &value));
            EXPECT_EQ(value, nullptr);
            KFRelease(value);
        }
    }
    KFRelease(results);
}

TEST(QueryEngineTest, HeldBackResultsArriveWhenReleased) {
    TempDir dir;
    for (int i = 0; i < 5; ++i)
        dir.file("h" + std::to_string(i), "");
    MDQueryRef query =
        MDQueryCreate(Text("true"), nullptr, Scopes({Text(dir.path().string())}), nullptr, 0, 0);
    Recorder recorder;
    MDQuerySetCallbacks(query, nullptr, recorder.callbacks());
    MDQueryDisableUpdates(query);
    MDQueryDisableUpdates(query);
    ASSERT_TRUE(MDQueryExecute(query, 0));
    // The gathering ends on its queue; nothing reaches the callbacks while held.
    rovantest::SpinMainRunLoopFor(0.3);
    EXPECT_EQ(recorder.batches, 0);
    EXPECT_EQ(MDQueryGetResultCount(query), 0u);
    MDQueryEnableUpdates(query);
    EXPECT_EQ(recorder.batches, 0);
    MDQueryEnableUpdates(query);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return recorder.finished == 1; }));
    EXPECT_EQ(recorder.added.size(), 5u);
    EXPECT_EQ(MDQueryGetResultCount(query), 5u);
    MDQueryStop(query);
    KFRelease(query);
}

TEST(QueryEngineTest, AStoppedQueryDeliversNothingMore) {
    TempDir dir;
    for (int i = 0; i < 300; ++i)
        dir.file("s/" + std::to_string(i), "");
    MDQueryRef query =
        MDQueryCreate(Text("true"), nullptr, Scopes({Text(dir.path().string())}), nullptr, 0, 0);
    Recorder recorder;
    MDQuerySetCallbacks(query, nullptr, recorder.callbacks());
    ASSERT_TRUE(MDQueryExecute(query, kMDQueryWantsUpdates));
    MDQueryStop(query);
    const int batches = recorder.batches;
    dir.file("s/late", "");
    rovantest::SpinMainRunLoopFor(0.5);
    EXPECT_EQ(recorder.batches, batches);
    EXPECT_EQ(recorder.finished, 0);
    EXPECT_FALSE(MDQueryExecute(query, 0));
    KFRelease(query);
}

// Extending: a narrower text keeps what still matches without announcing it again; a wider one
// walks again and adds only what is new.
TEST(QueryEngineTest, ExtendingKeepsTheHitsThatStillMatch) {
    TempDir dir;
    dir.file("abc", "");
    dir.file("abcd", "");
    dir.file("abce", "");
    dir.file("xyz", "");
    const std::string a = dir.path().string();
    RunningQuery q("kMDItemDisplayName = \"abc*\"cd", Scopes({Text(a)}), 0, kMDQueryWantsUpdates);
    ASSERT_TRUE(q.waitFinished());
    EXPECT_EQ(q.recorder.added.size(), 3u);

    ASSERT_TRUE(MDQuerySetQueryStringExtending(q.query, Text("kMDItemDisplayName = \"abcd*\"cd")));
    ASSERT_TRUE(q.waitFinished(2));
    EXPECT_EQ(ResultPaths(q.query), (std::set<std::string>{a + "/abcd"}));
    EXPECT_EQ(q.recorder.removed, (std::multiset<std::string>{a + "/abc", a + "/abce"}));
    EXPECT_EQ(q.recorder.added.size(), 3u);

    ASSERT_TRUE(MDQuerySetQueryStringExtending(q.query, Text("kMDItemDisplayName = \"ab*\"cd")));
    ASSERT_TRUE(q.waitFinished(3));
    EXPECT_EQ(ResultPaths(q.query), (std::set<std::string>{a + "/abc", a + "/abcd", a + "/abce"}));
    EXPECT_EQ(q.recorder.added.count(a + "/abcd"), 1u);
    EXPECT_EQ(q.recorder.added.size(), 5u);
    EXPECT_TRUE(q.recorder.changed.empty());
}

// Another thread creates, renames and deletes a matching file while the query watches: each
// change arrives once.
TEST(QueryEngineTest, LiveUpdatesDeliverEachChangeOnce) {
    TempDir dir;
    dir.file("keep/report 1.txt", "");
    const std::string root = dir.path().string();
    MDQueryBatchingParams batching;
    batching.updateMaxMilliseconds = 50;
    RunningQuery q("kMDItemDisplayName = \"report*\"cd", Scopes({Text(root)}), 0, kMDQueryWantsUpdates,
                   &batching);
    ASSERT_TRUE(q.waitFinished());
    ASSERT_EQ(q.recorder.added.size(), 1u);

    const std::string created = root + "/keep/report 2.txt", renamed = root + "/keep/Report 3.txt";
    std::thread([&] { std::ofstream(created) << "text"; }).join();
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return q.recorder.added.count(created) == 1; }));
    std::thread([&] { std::filesystem::rename(created, renamed); }).join();
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return q.recorder.added.count(renamed) == 1; }));
    EXPECT_EQ(q.recorder.removed.count(created), 1u);
    std::thread([&] { std::filesystem::remove(renamed); }).join();
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return q.recorder.removed.count(renamed) == 1; }));
    // A file that does not match, and a folder that arrives holding one that does.
    std::thread([&] {
        std::ofstream(root + "/keep/other.txt") << "x";
        std::filesystem::create_directories(root + "/tmp-made/inner");
        std::ofstream(root + "/tmp-made/inner/report 9.txt") << "x";
        std::filesystem::rename(root + "/tmp-made", root + "/moved-in");
    }).join();
    const std::string arrived = root + "/moved-in/inner/report 9.txt";
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return q.recorder.added.count(arrived) == 1; }));
    rovantest::SpinMainRunLoopFor(0.3);
    EXPECT_TRUE(q.recorder.liveSeen);
    EXPECT_EQ(q.recorder.added.count(created), 1u);
    EXPECT_EQ(q.recorder.added.count(renamed), 1u);
    EXPECT_EQ(q.recorder.removed.count(renamed), 1u);
    EXPECT_EQ(q.recorder.added.count(root + "/keep/other.txt"), 0u);
    EXPECT_TRUE(q.recorder.changed.empty());
    EXPECT_EQ(ResultPaths(q.query), (std::set<std::string>{root + "/keep/report 1.txt", arrived}));
    EXPECT_EQ(q.recorder.finished, 1);
}

// The node layer keeps the tags and labels of items that refuse extended attributes in its
// store, while the test lives.
struct RefusingExtendedAttributes {
    RefusingExtendedAttributes() { ns::SetXattrsRefusedForTesting(true); }
    ~RefusingExtendedAttributes() {
        ns::SetXattrsRefusedForTesting(false);
        ns::CloseStore();
        std::filesystem::remove(ns::StorePath());
    }
};

// A tag or a label set on an item through the node layer (on another thread) while a query runs
// brings the item in, once; taking it away again takes the item out, once. So also for an item
// whose tags and label the layer keeps in its store, which the file system does not report.
TEST(QueryEngineTest, TagsAndLabelsSetWhileTheQueryRunsAreFollowed) {
    const std::string tagName = "Errand-" + std::to_string(getpid());
    struct Case {
        const char* what;
        std::string query;
        std::function<OSStatus(NodeRef)> set, clear;
    };
    const Case cases[] = {
        {"tag", "kMDItemUserTags == \"" + tagName + "\"",
         [&](NodeRef node) {
             QOMutableDictionary* tag = QOMutableDictionary::dictionary();
             tag->setObject_forKey(Text(tagName), kRovanTagNameKey);
             return NodeSetPropertyAsKFArray(node, kNodePropertyTags, QOArray::arrayWithObject(tag), nullptr,
                                             0);
         },
         [](NodeRef node) { return RemoveNodePropertyValue(node, kNodePropertyTags); }},
        {"label", "kMDItemFSLabel == 5",
         [](NodeRef node) { return NodeSetPropertyAsInt16(node, kNodePropertyLabel, 5, nullptr, 0); },
         [](NodeRef node) { return NodeSetPropertyAsInt16(node, kNodePropertyLabel, 0, nullptr, 0); }},
    };
    for (const bool inStore : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inStore ? " in the store" : " in the item"));
            std::optional<RefusingExtendedAttributes> refusing;
            if (inStore) refusing.emplace();
            TempDir dir;
            const std::string target = dir.file("inner/plans.txt", "x").string();
            dir.file("inner/other.txt", "x");
            MDQueryBatchingParams batching;
            batching.updateMaxMilliseconds = 50;
            RunningQuery q(c.query, Scopes({Text(dir.path().string())}), 0, kMDQueryWantsUpdates, &batching);
            ASSERT_TRUE(q.waitFinished());
            ASSERT_TRUE(ResultPaths(q.query).empty());

            auto onAnotherThread = [&](const std::function<OSStatus(NodeRef)>& change) {
                OSStatus status = -1;
                std::thread([&] {
                    QOAutoreleasePool pool;
                    NodeRef node = NodeCopyFromPathName(Text(target), nullptr, 0);
                    if (!node) return;
                    status = change(node);
                    DisposeNode(node);
                }).join();
                return status;
            };
            ASSERT_EQ(onAnotherThread(c.set), kNodeNoErr);
            ASSERT_TRUE(SpinMainRunLoopUntil([&] { return q.recorder.added.count(target) == 1; }));
            EXPECT_EQ(ResultPaths(q.query), (std::set<std::string>{target}));
            ASSERT_EQ(onAnotherThread(c.clear), kNodeNoErr);
            ASSERT_TRUE(SpinMainRunLoopUntil([&] { return q.recorder.removed.count(target) == 1; }));
            rovantest::SpinMainRunLoopFor(0.3);
            EXPECT_EQ(q.recorder.added, (std::multiset<std::string>{target}));
            EXPECT_EQ(q.recorder.removed, (std::multiset<std::string>{target}));
            EXPECT_TRUE(ResultPaths(q.query).empty());
        }
}

// On a file system that holds extended attributes, an item whose tags the layer kept in its store
// (written while the attributes were refused, or too long for one) is found by a tag query: by the
// store this process wrote, and by the store as it is opened again. Items without tags still have
// label 0.
TEST(QueryEngineTest, TagsKeptInTheStoreOfAnItemThatHoldsAttributesAreFound) {
    const std::string tagName = "Stored-" + std::to_string(getpid());
    auto tagList = [&](size_t padding) {
        QOMutableArray* tags = QOMutableArray::mutableArray();
        for (size_t i = 0; i <= padding; ++i) {
            QOMutableDictionary* tag = QOMutableDictionary::dictionary();
            tag->setObject_forKey(Text(i == padding ? tagName : "Filler tag number " + std::to_string(i)),
                                  kRovanTagNameKey);
            tags->addObject(tag);
        }
        return tags;
    };
    struct Case {
        const char* what;
        bool refusedWhileWritten;
        size_t padding;
    };
    const Case cases[] = {
        {"written while attributes were refused", true, 0},
        {"too long for an attribute", false, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefusingExtendedAttributes cleanup; // removes the store when the case ends
        ns::SetXattrsRefusedForTesting(c.refusedWhileWritten);
        TempDir dir;
        const std::string target = dir.file("inner/plans.txt", "x").string();
        const std::string other = dir.file("inner/other.txt", "x").string();
        {
            QOAutoreleasePool pool;
            NodeRef node = NodeCopyFromPathName(Text(target), nullptr, 0);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(NodeSetPropertyAsKFArray(node, kNodePropertyTags, tagList(c.padding), nullptr, 0),
                      kNodeNoErr);
            DisposeNode(node);
        }
        ns::SetXattrsRefusedForTesting(false);
        for (const char* attribute : {"user.rovan.tags", "user.xdg.tags"})
            ASSERT_LT(lgetxattr(target.c_str(), attribute, nullptr, 0), 0) << attribute << " holds the tags";
        ASSERT_EQ(errno, ENODATA);

        for (const bool reopened : {false, true}) {
            SCOPED_TRACE(reopened ? "store opened again" : "store as written");
            if (reopened) ns::CloseStore();
            RunningQuery tagged("kMDItemUserTags == \"" + tagName + "\"",
                                Scopes({Text(dir.path().string())}));
            ASSERT_TRUE(tagged.waitFinished());
            EXPECT_EQ(ResultPaths(tagged.query), (std::set<std::string>{target}));
        }
        RunningQuery unlabelled("kMDItemFSLabel == 0 && kMDItemDisplayName = \"*.txt\"",
                                Scopes({Text(dir.path().string())}));
        ASSERT_TRUE(unlabelled.waitFinished());
        EXPECT_EQ(ResultPaths(unlabelled.query), (std::set<std::string>{target, other}));
    }
}

// A word inside a text file is found through the index; after an edit, the new word is and the
// old one no longer.
TEST(QueryEngineTest, ContentSearchFollowsTheFilesText) {
    TempDir dir;
    const std::string root = dir.path().string();
    const auto letter = dir.file("letter.txt", "Dear reader, the quokka is a marsupial.");
    dir.file("other.txt", "Nothing to see here.");
    dir.file("image.png", "quokka");
    MDQueryBatchingParams batching;
    batching.updateMaxMilliseconds = 50;
    const std::string quokka = "(* = \"quokka*\"cdw || kMDItemTextContent = \"quokka*\"cdw)";
    const std::string wombat = "kMDItemTextContent = \"wombat*\"cdw";
    {
        RunningQuery q(quokka, Scopes({Text(root)}), 0, kMDQueryWantsUpdates, &batching);
        ASSERT_TRUE(q.waitFinished());
        EXPECT_EQ(ResultPaths(q.query), (std::set<std::string>{letter.string()}));
        std::thread([&] { std::ofstream(letter) << "Dear reader, the wombat digs."; }).join();
        ASSERT_TRUE(SpinMainRunLoopUntil([&] { return q.recorder.removed.count(letter.string()) == 1; }));
        EXPECT_TRUE(ResultPaths(q.query).empty());
    }
    // Now from the index, which the first query filled and the edit kept.
    for (const std::string& text : {wombat, quokka}) {
        RunningQuery q(text, Scopes({Text(root)}));
        ASSERT_TRUE(q.waitFinished());
        EXPECT_EQ(ResultPaths(q.query),
                  text == wombat ? std::set<std::string>{letter.string()} : std::set<std::string>{});
    }
    // The index is the user's alone; text that looks like FTS or SQL syntax is only text.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    ASSERT_NE(cache, nullptr);
    struct stat st;
    ASSERT_EQ(stat((std::string(cache) + "/rovan").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((std::string(cache) + "/rovan/metadata-index.sqlite3").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const char* text : {"kMDItemTextContent = \"wom\\\" OR quokka\"cd",
                             "kMDItemTextContent = \"*'); DROP TABLE files; --*\"cd",
                             "kMDItemTextContent = \"NEAR(wombat digs)\"cd"}) {
        RunningQuery q(text, Scopes({Text(root)}));
        ASSERT_TRUE(q.waitFinished());
        EXPECT_TRUE(ResultPaths(q.query).empty()) << text;
    }
    RunningQuery again(wombat, Scopes({Text(root)}));
    ASSERT_TRUE(again.waitFinished());
    EXPECT_EQ(ResultPaths(again.query), (std::set<std::string>{letter.string()}));
}

// Recents: the last-used date of the files a recently used list names, else their access time.
TEST(QueryEngineTest, LastUsedDatesComeFromTheRecentlyUsedList) {
    TempDir dir;
    const auto listed = dir.file("listed.txt", "");
    const auto old = dir.file("old.txt", "");
    const auto fresh = dir.file("fresh.txt", "");
    // Both listed and old were last read long ago.
    const double longAgo = double(time(nullptr)) - 100 * 86400.0;
    for (const auto& path : {listed, old}) {
        struct timespec times[2] = {{time_t(longAgo), 0}, {time_t(longAgo), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    const time_t twoDaysAgo = time(nullptr) - 2 * 86400;
    const std::filesystem::path list = rovantest::WriteRecentlyUsedList(
        {{"file://" + listed.string(), twoDaysAgo, "text/plain"}, {"https://example.com/x", twoDaysAgo, ""}});
    RunningQuery q("InRange(kMDItemLastUsedDate,$time.today(-30d),$time.today(+1d))",
                   Scopes({Text(dir.path().string())}));
    ASSERT_TRUE(q.waitFinished());
    EXPECT_EQ(ResultPaths(q.query), (std::set<std::string>{listed.string(), fresh.string()}));
    std::filesystem::remove(list);
}

} // namespace

namespace {

// The walk's threads, the query's queue and the main thread at once: a gathering over a tree
// that another thread changes, then live updates, then a stop while changes still arrive.
TEST(QueryEngineTsanTest, GatheringAndUpdatesWhileAnotherThreadChangesTheTree) {
    TempDir dir;
    for (int f = 0; f < 20; ++f)
        for (int i = 0; i < 20; ++i)
            dir.file("f" + std::to_string(f) + "/item " + std::to_string(i), "x");
    const std::string root = dir.path().string();
    MDQueryBatchingParams batching;
    batching.firstMaxCount = 7;
    batching.progressMaxCount = 13;
    batching.updateMaxMilliseconds = 20;
    QOMutableArray* values = QOMutableArray::mutableArray();
    values->addObject(kMDItemFSSize);
    values->addObject(kMDItemKind);
    RunningQuery q("kMDItemDisplayName = \"item*\"cd", Scopes({Text(root)}), 0, kMDQueryWantsUpdates,
                   &batching, 0, values);
    std::thread writer([&] {
        for (int i = 0; i < 60; ++i)
            std::ofstream(root + "/f" + std::to_string(i % 20) + "/item new " + std::to_string(i)) << "y";
    });
    ASSERT_TRUE(q.waitFinished());
    writer.join();
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return ResultPaths(q.query).size() == 460; }));
    EXPECT_EQ(q.recorder.added.size(), 460u);
    std::thread remover([&] {
        for (int i = 0; i < 20; ++i)
            std::filesystem::remove(root + "/f" + std::to_string(i) + "/item 0");
    });
    MDQueryStop(q.query);
    remover.join();
    rovantest::SpinMainRunLoopFor(0.2);
    EXPECT_TRUE(MDQueryIsStopped(q.query));
}

} // namespace
