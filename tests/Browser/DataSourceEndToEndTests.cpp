// The browser data source on a real folder, end to end: files are created, renamed, tagged and
// deleted while the folder is open, flat and grouped (the container reopened after a grouping
// change, as the window container does), and across a view-style switch. After each step the
// model is the folder's contents in display order, and the change notifications announced each
// change exactly once.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Platform/NodeServices/NodeServicesTypes.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Shared/Casts.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

std::string NameOf(const TRENode& node) {
    KFStringRef name = node.Name().StringRef();
    return name ? name->utf8() : std::string("?");
}

std::string Join(const Names& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return "[" + out + "]";
}

// What the notifications of one step announced, by row name over every entry.
struct Announced {
    std::map<std::string, int> added, removed, moved, reloaded;
    int taggedFlips = 0;

    int Count(const std::map<std::string, int>& m, const std::string& name) const {
        auto it = m.find(name);
        return it == m.end() ? 0 : it->second;
    }
    std::string Describe() const {
        std::string out;
        auto list = [&out](const char* what, const std::map<std::string, int>& m) {
            for (const auto& e : m)
                out += std::string(what) + " " + e.first + " x" + std::to_string(e.second) + "; ";
        };
        list("added", added);
        list("removed", removed);
        list("moved", moved);
        list("reloaded", reloaded);
        return out + "tag flips " + std::to_string(taggedFlips);
    }
};

// An old date for the files that must fall into a year group, not today's.
constexpr time_t kOldTime = 991396800; // 2001-06-01 12:00 UTC

class DataSourceEndToEnd : public ::testing::Test {
protected:
    static constexpr NodeNotificationOptions kObserve = kNodeNotifyNode | kNodeNotifyChildren;

    void SetUp() override {
        RVRovanViewGutsController::initializeCounted();
        fRoot = fs::canonical(fDir.path());
        for (const char* name : {"alpha.txt", "bravo.txt", "item 9.txt", "item 10.txt"})
            Touch(name);
        Touch(".hidden"); // never listed while hidden files are not shown
        fFolder = nodetest::NodeAt(fRoot);
        ASSERT_TRUE(fFolder);
        fDataSource = AdoptQORef(
            (new RV_TBrowserViewDataSource)
                ->initWithSortBy_sortInIncreasingOrder_sortFoldersFirst_groupBy_checkChildrenForTags(
                    'dnam', true, false, 0, true));
        StartObserving(
            fObservers, TString(kBrowserViewDataSourceChangedNotification),
            [this](QONotification* note) {
                QODictionary* info = note->userInfo();
                ASSERT_NE(info, nullptr);
                auto* data = qo_cast<RV_TBVDSChangedNotificationData>(info->objectForKey(
                    QOString::stringWithUTF8String(kBrowserViewDataSourceChangedNotificationDataKey)));
                ASSERT_NE(data, nullptr);
                Record(data->dataSourceChangedList());
            },
            fDataSource.get());
        Open();
    }

    void TearDown() override {
        fObservers.clear();
        fKnownNames.clear();
        if (fDataSource) {
            fDataSource->closeContainerNodes({TCloseContainerOptions{fFolder, kObserve}});
            fDataSource->aboutToTearDown();
            rovantest::SpinMainRunLoopUntil([this] { return !fDataSource->isBusy(); }, 30.0);
            fDataSource = TQORef<RV_TBrowserViewDataSource>();
        }
        fFolder = TRENode();
        rovantest::DrainMainRunLoop();
        RVRovanViewGutsController::finalizeCounted();
    }

    void Touch(const std::string& name, time_t when = 0) {
        std::ofstream(fRoot / name) << name;
        if (when) {
            const timespec times[2] = {{when, 0}, {when, 0}};
            utimensat(AT_FDCWD, (fRoot / name).c_str(), times, 0);
        }
    }

    void Open() {
        fDataSource->openContainerNodes({TOpenContainerOptions{fFolder, kObserve, false, false}});
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([this] { return Populated(); }, 30.0))
            << "the first population did not end";
    }
    void Reopen() {
        fDataSource->closeContainerNodes({TCloseContainerOptions{fFolder, kObserve}});
        Open();
    }

    bool Populated() { return fDataSource->containerNodeIsPopulated(fFolder) && !fDataSource->isBusy(); }

    // A deleted item has no name any more: it is known by the name it was listed under.
    std::string Known(const TRENode& node) {
        std::string name = NameOf(node);
        if (name.empty()) {
            auto it = fKnownNames.find(node);
            if (it != fKnownNames.end()) name = it->second;
        } else {
            fKnownNames[node] = name;
        }
        return name;
    }

    void Record(const TDataSourceChangeList& changes) {
        for (const TDataSourceChangeBatch& batch : changes)
            for (const auto& entry : batch) {
                const TBVDSChangedPayload& p = entry.second;
                for (const TRENode& n : p.addedNodes)
                    ++fAnnounced.added[Known(n)];
                for (const TRENode& n : p.removedNodes)
                    ++fAnnounced.removed[Known(n)];
                for (const TRENode& n : p.resortedNodes)
                    ++fAnnounced.moved[Known(n)];
                for (const auto& c : p.changedProperties)
                    ++fAnnounced.reloaded[Known(c.first)];
                if (p.taggedChildrenChanged) ++fAnnounced.taggedFlips;
            }
    }

    // The visible entries of the folder on disk.
    std::set<std::string> OnDisk() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(fRoot)) {
            const std::string name = e.path().filename().string();
            if (name[0] != '.') names.insert(name);
        }
        return names;
    }

    Names Remembered(const TRENodeVector& nodes) {
        Names names;
        for (const TRENode& n : nodes)
            names.push_back(Known(n));
        return names;
    }
    Names FlatModel() {
        StQOReadLock lock(fDataSource.get());
        return Remembered(fDataSource->sortedChildrenForContainerNode(fFolder));
    }
    // Each group's members, in the groups' order.
    std::vector<Names> GroupedModel() {
        StQOReadLock lock(fDataSource.get());
        std::vector<Names> groups;
        for (const TRENode& group : fDataSource->sortedGroupNodesForContainerNode(fFolder))
            groups.push_back(Remembered(fDataSource->sortedChildrenForContainerNode(group)));
        return groups;
    }

    // Every event delivered and applied: the flush's completion runs after the last install.
    void Settle() {
        bool flushed = false;
        rstd::unique_function<void()> done([&flushed] { flushed = true; });
        fDataSource->flushPendingEvents(&done);
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return flushed && !fDataSource->isBusy(); }, 30.0));
    }

    // Waits until the model is `expected`, lets every pending event through, and checks that the
    // model still is `expected` and holds what the folder holds.
    void ExpectFlat(const Names& expected) {
        const bool reached = rovantest::SpinMainRunLoopUntil([&] { return FlatModel() == expected; }, 30.0);
        Settle();
        EXPECT_TRUE(reached) << "model " << Join(FlatModel()) << ", expected " << Join(expected);
        EXPECT_EQ(FlatModel(), expected);
        EXPECT_EQ(std::set<std::string>(expected.begin(), expected.end()), OnDisk());
    }
    void ExpectGrouped(const std::vector<Names>& expected) {
        const bool reached =
            rovantest::SpinMainRunLoopUntil([&] { return GroupedModel() == expected; }, 30.0);
        Settle();
        std::string shown;
        for (const Names& g : GroupedModel())
            shown += Join(g);
        EXPECT_TRUE(reached) << "groups " << shown;
        EXPECT_EQ(GroupedModel(), expected);
        std::set<std::string> all;
        for (const Names& g : expected)
            all.insert(g.begin(), g.end());
        EXPECT_EQ(all, OnDisk());
    }

    // The step's announcements, and a fresh tally for the next step.
    Announced TakeAnnounced() { return std::exchange(fAnnounced, Announced{}); }

    // A created file was added once and nothing else moved in or out.
    static void ExpectOnlyAdded(const Announced& a, const std::string& name) {
        EXPECT_EQ(a.Count(a.added, name), 1) << a.Describe();
        EXPECT_EQ(a.added.size(), 1u) << a.Describe();
        EXPECT_TRUE(a.removed.empty()) << a.Describe();
    }
    static void ExpectOnlyRemoved(const Announced& a, const std::string& name) {
        EXPECT_EQ(a.Count(a.removed, name), 1) << a.Describe();
        EXPECT_EQ(a.removed.size(), 1u) << a.Describe();
        EXPECT_TRUE(a.added.empty()) << a.Describe();
    }
    // A rename is one removal and one insertion, or the same row moved or reloaded; never both,
    // never twice.
    static void ExpectRenamed(const Announced& a, const std::string& from, const std::string& to) {
        const int added = a.Count(a.added, to), removed = a.Count(a.removed, from) + a.Count(a.removed, to);
        if (added || removed) {
            EXPECT_EQ(added, 1) << a.Describe();
            EXPECT_EQ(removed, 1) << a.Describe();
            EXPECT_EQ(a.Count(a.moved, to), 0) << a.Describe();
        } else {
            EXPECT_LE(a.Count(a.moved, to), 1) << a.Describe();
            EXPECT_GE(a.Count(a.moved, to) + a.Count(a.reloaded, to), 1) << a.Describe();
        }
        EXPECT_LE(a.added.size(), 1u) << a.Describe();
    }

    rovantest::TempDir fDir{"data-source-e2e"};
    fs::path fRoot;
    TRENode fFolder;
    TQORef<RV_TBrowserViewDataSource> fDataSource;
    std::vector<TNotificationCenterObserver> fObservers;
    Announced fAnnounced;
    std::map<TRENode, std::string> fKnownNames;
};

TEST_F(DataSourceEndToEnd, FlatFolderFollowsCreateRenameTagAndDelete) {
    ExpectFlat({"alpha.txt", "bravo.txt", "item 9.txt", "item 10.txt"});
    TakeAnnounced();

    Touch("charlie.txt");
    ExpectFlat({"alpha.txt", "bravo.txt", "charlie.txt", "item 9.txt", "item 10.txt"});
    ExpectOnlyAdded(TakeAnnounced(), "charlie.txt");

    fs::rename(fRoot / "bravo.txt", fRoot / "zulu.txt");
    ExpectFlat({"alpha.txt", "charlie.txt", "item 9.txt", "item 10.txt", "zulu.txt"});
    ExpectRenamed(TakeAnnounced(), "bravo.txt", "zulu.txt");

    // A colour tag: the row reloads once, the folder now has a tagged child, and that flip is
    // announced once.
    {
        StQOReadLock lock(fDataSource.get());
        EXPECT_FALSE(fDataSource->atLeastOneTaggedChildInContainerNode(fFolder));
    }
    ASSERT_EQ(nodetest::NodeAt(fRoot / "alpha.txt").SetPropertyAsInt16(kNodePropertyLabel, 2), kNodeNoErr);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        StQOReadLock lock(fDataSource.get());
        return fDataSource->atLeastOneTaggedChildInContainerNode(fFolder);
    }));
    ExpectFlat({"alpha.txt", "charlie.txt", "item 9.txt", "item 10.txt", "zulu.txt"});
    {
        const Announced a = TakeAnnounced();
        EXPECT_EQ(a.taggedFlips, 1) << a.Describe();
        EXPECT_GE(a.Count(a.reloaded, "alpha.txt"), 1) << a.Describe();
        EXPECT_TRUE(a.added.empty() && a.removed.empty()) << a.Describe();
    }

    fs::remove(fRoot / "item 9.txt");
    ExpectFlat({"alpha.txt", "charlie.txt", "item 10.txt", "zulu.txt"});
    ExpectOnlyRemoved(TakeAnnounced(), "item 9.txt");
}

TEST_F(DataSourceEndToEnd, GroupedFolderFollowsChangesAfterRegrouping) {
    // Two files of 2001, the others of today: grouped by date modified, today's group comes first.
    // Only the dates change (one event each), so the reloads below are those of the new dates.
    TakeAnnounced();
    for (const char* name : {"alpha.txt", "item 10.txt"}) {
        const timespec times[2] = {{kOldTime, 0}, {kOldTime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (fRoot / name).c_str(), times, 0), 0);
    }
    ExpectFlat({"alpha.txt", "bravo.txt", "item 9.txt", "item 10.txt"});
    // Regrouped at once: the reopened folder sees the new dates whether or not the open one had
    // heard of them.
    fDataSource->setGroupBy('modd');
    Reopen();
    ExpectGrouped({{"bravo.txt", "item 9.txt"}, {"alpha.txt", "item 10.txt"}});
    {
        StQOReadLock lock(fDataSource.get());
        EXPECT_TRUE(fDataSource->isInGroupMode());
        EXPECT_EQ(fDataSource->numberOfGroupNodesForContainerNode(fFolder), 2u);
        // Counting groups, the first row is the first group's header and its first member is row 1.
        const TRENode& first = fDataSource->groupedChildOfContainerNode_atIndex_countGroups(fFolder, 0, true);
        EXPECT_TRUE(fDataSource->isGroupNode_inContainerNode(first, fFolder));
        const TRENode& member = fDataSource->sortedChildrenForContainerNode(first).at(0);
        EXPECT_EQ(fDataSource->indexForGroupedChild_forContainerNode_countGroups(member, fFolder, true), 1);
    }
    TakeAnnounced();

    Touch("charlie.txt");
    ExpectGrouped({{"bravo.txt", "charlie.txt", "item 9.txt"}, {"alpha.txt", "item 10.txt"}});
    ExpectOnlyAdded(TakeAnnounced(), "charlie.txt");

    // Renamed, an old file keeps its date and so its group, and moves to its new place there.
    fs::rename(fRoot / "alpha.txt", fRoot / "zulu.txt");
    ExpectGrouped({{"bravo.txt", "charlie.txt", "item 9.txt"}, {"item 10.txt", "zulu.txt"}});
    ExpectRenamed(TakeAnnounced(), "alpha.txt", "zulu.txt");

    // The last files of a group go, and with them the group.
    fs::remove(fRoot / "zulu.txt");
    fs::remove(fRoot / "item 10.txt");
    ExpectGrouped({{"bravo.txt", "charlie.txt", "item 9.txt"}});
    {
        const Announced a = TakeAnnounced();
        EXPECT_EQ(a.Count(a.removed, "zulu.txt"), 1) << a.Describe();
        EXPECT_EQ(a.Count(a.removed, "item 10.txt"), 1) << a.Describe();
        EXPECT_TRUE(a.added.empty()) << a.Describe();
    }

    // Back to no grouping: the flat order again.
    fDataSource->setGroupBy(0);
    Reopen();
    ExpectFlat({"bravo.txt", "charlie.txt", "item 9.txt"});
}

// Grouped, a colour tag reloads the row in its group once, and the container's tagged-child
// answer flips once; the row stays where it is.
TEST_F(DataSourceEndToEnd, TaggingInAGroupReloadsTheRowOnce) {
    fDataSource->setGroupBy('modd');
    Reopen();
    ExpectGrouped({{"alpha.txt", "bravo.txt", "item 9.txt", "item 10.txt"}});
    TakeAnnounced();

    ASSERT_EQ(nodetest::NodeAt(fRoot / "bravo.txt").SetPropertyAsInt16(kNodePropertyLabel, 2), kNodeNoErr);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        StQOReadLock lock(fDataSource.get());
        return fDataSource->atLeastOneTaggedChildInContainerNode(fFolder);
    })) << "the tag was not noticed";
    ExpectGrouped({{"alpha.txt", "bravo.txt", "item 9.txt", "item 10.txt"}});
    const Announced a = TakeAnnounced();
    EXPECT_EQ(a.taggedFlips, 1) << a.Describe();
    EXPECT_GE(a.Count(a.reloaded, "bravo.txt"), 1) << a.Describe();
    EXPECT_TRUE(a.added.empty() && a.removed.empty()) << a.Describe();
}

// Grouped by date modified, a file given today's date outside the library moves to today's group.
TEST_F(DataSourceEndToEnd, WrittenFileMovesToTodaysGroup) {
    Touch("alpha.txt", kOldTime);
    fDataSource->setGroupBy('modd');
    Reopen();
    ExpectGrouped({{"bravo.txt", "item 9.txt", "item 10.txt"}, {"alpha.txt"}});
    TakeAnnounced();
    Touch("alpha.txt", time(nullptr));
    ExpectGrouped({{"alpha.txt", "bravo.txt", "item 9.txt", "item 10.txt"}});
    const Announced a = TakeAnnounced();
    EXPECT_EQ(a.Count(a.added, "alpha.txt"), 1) << a.Describe();
    EXPECT_EQ(a.Count(a.removed, "alpha.txt"), 1) << a.Describe();
}

TEST_F(DataSourceEndToEnd, ViewStyleSwitchKeepsTheModelAndItsAnnouncements) {
    ExpectFlat({"alpha.txt", "bravo.txt", "item 9.txt", "item 10.txt"});
    // The old view closes the folder and the new one opens it while the switch is on: both
    // requests are parked and worked out when it ends.
    fDataSource->setSwitchingViewStyles(true);
    fDataSource->closeContainerNodes({TCloseContainerOptions{fFolder, kObserve}});
    fDataSource->openContainerNodes({TOpenContainerOptions{fFolder, kObserve, false, false}});
    fDataSource->setSwitchingViewStyles(false);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([this] { return Populated(); }, 30.0));
    ExpectFlat({"alpha.txt", "bravo.txt", "item 9.txt", "item 10.txt"});
    TakeAnnounced();

    Touch("charlie.txt");
    ExpectFlat({"alpha.txt", "bravo.txt", "charlie.txt", "item 9.txt", "item 10.txt"});
    ExpectOnlyAdded(TakeAnnounced(), "charlie.txt");

    fs::remove(fRoot / "alpha.txt");
    ExpectFlat({"bravo.txt", "charlie.txt", "item 9.txt", "item 10.txt"});
    ExpectOnlyRemoved(TakeAnnounced(), "alpha.txt");

    // Grouped after the switch, a new file is announced once too.
    fDataSource->setGroupBy('modd');
    Reopen();
    ExpectGrouped({{"bravo.txt", "charlie.txt", "item 9.txt", "item 10.txt"}});
    TakeAnnounced();
    Touch("delta.txt");
    ExpectGrouped({{"bravo.txt", "charlie.txt", "delta.txt", "item 9.txt", "item 10.txt"}});
    ExpectOnlyAdded(TakeAnnounced(), "delta.txt");
}


// Sorted by a key that follows the files' contents, a file rewritten outside the library (a plain
// write and close) moves to the place its new size or date gives it, in either direction.
struct ContentSortCase {
    TSortBy sortBy;
    bool increasing;
    Names expected; // after "alpha.txt" was rewritten, biggest and newest
};

class DataSourceEndToEndContentSort : public DataSourceEndToEnd,
                                      public ::testing::WithParamInterface<ContentSortCase> {
protected:
    // `bytes` of content, modified `when`.
    void Write(const std::string& name, size_t bytes, time_t when = 0) {
        std::ofstream(fRoot / name) << std::string(bytes, 'x');
        if (when) {
            const timespec times[2] = {{when, 0}, {when, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, (fRoot / name).c_str(), times, 0), 0);
        }
    }
    void Configure() {
        // Sizes and dates both rise in name order, so either key starts in name order.
        const char* names[] = {"alpha.txt", "bravo.txt", "item 9.txt", "item 10.txt"};
        for (size_t i = 0; i < 4; ++i)
            Write(names[i], 10 * (i + 1), kOldTime + time_t(i) * 86400);
        fDataSource->setSortBy_inIncreasingOrder_sortFoldersFirst_completionHandler(
            GetParam().sortBy, GetParam().increasing, false, {});
        Reopen();
        Names initial(std::begin(names), std::end(names));
        if (!GetParam().increasing) std::reverse(initial.begin(), initial.end());
        ExpectFlat(initial);
        TakeAnnounced();
    }
};

TEST_P(DataSourceEndToEndContentSort, RewrittenFileMovesToItsNewPlace) {
    Configure();
    // Bigger than every other file, and written now: the newest. One write over the old content
    // changes the size and the date together (a truncation first would be a change of its own).
    {
        const int fd = ::open((fRoot / "alpha.txt").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string content(1000, 'y');
        ASSERT_EQ(::write(fd, content.data(), content.size()), ssize_t(content.size()));
        ASSERT_EQ(::close(fd), 0);
    }
    ExpectFlat(GetParam().expected);
    const Announced a = TakeAnnounced();
    EXPECT_TRUE(a.added.empty() && a.removed.empty()) << a.Describe();
    EXPECT_EQ(a.Count(a.moved, "alpha.txt"), 1) << a.Describe();

    // Renamed afterwards, it keeps its size and date and so its place.
    // The row keeps its node and its place, so the model shows the new name before the data source
    // heard of the rename: wait for the announcement first.
    fs::rename(fRoot / "alpha.txt", fRoot / "zulu.txt");
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        return fAnnounced.Count(fAnnounced.added, "zulu.txt") + fAnnounced.Count(fAnnounced.moved, "zulu.txt") +
                   fAnnounced.Count(fAnnounced.reloaded, "zulu.txt") >
               0;
    })) << fAnnounced.Describe();
    Names renamed = GetParam().expected;
    std::replace(renamed.begin(), renamed.end(), std::string("alpha.txt"), std::string("zulu.txt"));
    ExpectFlat(renamed);
    ExpectRenamed(TakeAnnounced(), "alpha.txt", "zulu.txt");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DataSourceEndToEndContentSort,
    ::testing::Values(
        ContentSortCase{'logs', true, {"bravo.txt", "item 9.txt", "item 10.txt", "alpha.txt"}},
        ContentSortCase{'logs', false, {"alpha.txt", "item 10.txt", "item 9.txt", "bravo.txt"}},
        ContentSortCase{'modd', true, {"bravo.txt", "item 9.txt", "item 10.txt", "alpha.txt"}},
        ContentSortCase{'modd', false, {"alpha.txt", "item 10.txt", "item 9.txt", "bravo.txt"}}),
    [](const ::testing::TestParamInfo<ContentSortCase>& info) {
        return std::string(info.param.sortBy == 'logs' ? "Size" : "DateModified") +
               (info.param.increasing ? "Ascending" : "Descending");
    });

} // namespace
