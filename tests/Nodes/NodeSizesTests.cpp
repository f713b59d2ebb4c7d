// Sizes, counts, volume space, dates and cloud state through the node handle, on real temporary
// files and on virtual nodes (which keep any value in memory, so a test can give a node the
// stored sizes and flags that no Linux file carries).
#include "NodeEventTestSupport.h"
#include "NodeTestSupport.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TRENode.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QODate.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace fs = std::filesystem;
using nodetest::NodeAt;
using nodetest::VirtualNode;

namespace {

void PutInt(const TRENode& node, OSType code, int64_t value) {
    ASSERT_EQ(ns::WriteProperty(node.GetNodeRef(), code, ns::Value::Int(value), nullptr), kNodeNoErr);
}

void PutDate(const TRENode& node, OSType code, KFAbsoluteTime at) {
    ASSERT_EQ(ns::WriteProperty(node.GetNodeRef(), code, ns::Value::Date(at), nullptr), kNodeNoErr);
}

void PutStoredAt(const TRENode& node, OSType code, KFAbsoluteTime at) {
    ASSERT_EQ(ns::WriteProperty(node.GetNodeRef(), code, ns::Value::Data(&at, sizeof at), nullptr),
              kNodeNoErr);
}

struct stat StatOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

int64_t Blocks(const fs::path& path) {
    return int64_t(StatOf(path).st_blocks) * 512;
}

KFAbsoluteTime AbsoluteTime(const UTCDateTime& date) {
    return QOUTCDateTimeGetAbsoluteTime(date);
}

bool IsZero(const UTCDateTime& date) {
    return date.highSeconds == 0 && date.lowSeconds == 0 && date.fraction == 0;
}

// Seconds since 1970 as an absolute time.
KFAbsoluteTime FromUnix(double seconds) {
    return seconds - kQOTimeIntervalSince1970;
}

TRENode LibraryRoot() {
    return TRENode(GetRootNode(), true);
}

// -- Sizes -------------------------------------------------------------------------------------

TEST(NodeSizes, FilesAnswerTheirSizesAndTheNilNodeAndTheRootAnswerTheirDefaults) {
    rovantest::TempDir dir;
    const fs::path empty = dir.file("empty");
    const fs::path small = dir.file("small.txt", std::string(1000, 'x'));
    const fs::path large = dir.file("large.bin", std::string(100000, 'y'));
    struct Case {
        const char* what;
        TRENode node;
        int64_t physical, logical;
    };
    const Case cases[] = {
        {"an empty file", NodeAt(empty), Blocks(empty), 0},
        {"a small file", NodeAt(small), Blocks(small), 1000},
        {"a larger file", NodeAt(large), Blocks(large), 100000},
        {"the nil node", TRENode(), 0, -1},
        {"the library root, which has no sizes", LibraryRoot(), 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.node.GetPhysicalSizeAsync(), c.physical);
        EXPECT_EQ(c.node.GetLogicalSizeAsync(), c.logical);
    }
}

TEST(NodeSizes, AFolderSizeArrivesInTheBackgroundAndFollowsChanges) {
    rovantest::TempDir dir;
    const fs::path folder = dir.dir("folder");
    const fs::path a = dir.file("folder/a", std::string(3000, 'a'));
    const fs::path b = dir.file("folder/sub/b", std::string(5000, 'b'));
    const TRENode node = NodeAt(folder);
    ASSERT_TRUE(node.IsContainer());

    // Nothing is known yet: the read does not wait.
    EXPECT_EQ(node.GetLogicalSizeAsync(), -1);
    // Everything inside counts, at any depth; the folder itself does not.
    EXPECT_TRUE(rovantest::WaitUntil([&] { return node.GetLogicalSizeAsync() == 8000; }, 30));
    const int64_t physical = Blocks(a) + Blocks(b) + Blocks(folder / "sub");
    EXPECT_TRUE(rovantest::WaitUntil([&] { return node.GetPhysicalSizeAsync() == physical; }, 30));
    EXPECT_TRUE(rovantest::WaitUntil([&] { return node.GetDeepVisibleItemCount() == 3; }, 30));

    // A new item changes the folder's date; the size is worked out again.
    dir.file("folder/c", std::string(2000, 'c'));
    EXPECT_TRUE(rovantest::WaitUntil([&] { return node.GetLogicalSizeAsync() == 10000; }, 30));
}

// A package with a stored size: the stored size stands while the package is unchanged since it
// was stored, and otherwise only when the live size cannot be had.
TEST(NodeSizes, APackageAnswersItsStoredSizeWhileUnchanged) {
    constexpr KFAbsoluteTime kStoredAt = 700000000.0;
    struct Case {
        const char* what;
        bool stored;
        KFAbsoluteTime modified;
        bool live;
        int64_t expected;
    };
    const Case cases[] = {
        {"unchanged since the size was stored", true, kStoredAt, true, 111},
        {"changed since: the live size", true, kStoredAt + 5, true, 999},
        {"changed, and no live size: the stored one", true, kStoredAt + 5, false, 111},
        {"no stored size: the live one", false, kStoredAt, true, 999},
        {"neither", false, kStoredAt, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TRENode package = VirtualNode("Thing.app", kNodeIsPackage);
        PutDate(package, kNodePropertyModificationDate, c.modified);
        if (c.stored) {
            PutInt(package, kNodePropertyStoredPhysicalSize, 111);
            PutStoredAt(package, kNodePropertyStoredPhysicalSizeDate, kStoredAt);
            PutInt(package, kNodePropertyStoredLogicalSize, 111);
            PutStoredAt(package, kNodePropertyStoredLogicalSizeDate, kStoredAt);
        }
        if (c.live) {
            PutInt(package, kNodePropertyPhysicalSize, 999);
            PutInt(package, kNodePropertyLogicalSize, 999);
        }
        EXPECT_EQ(package.GetPhysicalSizeAsync(), c.expected);
        EXPECT_EQ(package.GetLogicalSizeAsync(), c.expected);
        // Skipping the live read leaves the stored size (or nothing).
        EXPECT_EQ(GetCachedSizeHelper(package, 'phys', 'ph1S', 'modD', true), c.stored ? 111 : -1);
    }
}

TEST(NodeSizes, WithoutFolderSizeCachingTheStoredSizesAreNotRead) {
    const TRENode package = VirtualNode("Thing.app", kNodeIsPackage);
    PutDate(package, kNodePropertyModificationDate, 700000000.0);
    PutInt(package, kNodePropertyStoredPhysicalSize, 111);
    PutStoredAt(package, kNodePropertyStoredPhysicalSizeDate, 700000000.0);
    PutInt(package, kNodePropertyPhysicalSize, 999);
    ASSERT_EQ(package.GetPhysicalSizeAsync(), 111);

    TRENode::SetFolderSizingCachingForTesting(false);
    EXPECT_EQ(package.GetPhysicalSizeAsync(), 999);
    const TRENode bare = VirtualNode("Bare.app", kNodeIsPackage);
    PutInt(bare, kNodePropertyStoredPhysicalSize, 111);
    EXPECT_EQ(bare.GetPhysicalSizeAsync(), -1);
    TRENode::SetFolderSizingCachingForTesting(true);
}

// -- Counts ------------------------------------------------------------------------------------

TEST(NodeCounts, ChildrenCountsFollowTheKindAndTheShowAllFilesSwitch) {
    rovantest::TempDir dir;
    dir.tree({"folder/a", "folder/b", "folder/.hidden", "folder/sub/", "folder/sub/deep"});
    const TRENode folder = NodeAt(dir / "folder");
    const bool showAll = RV_TUserDefaults::showAllFiles();
    struct Case {
        uint32_t kind;
        bool showAllFiles;
        int64_t expected;
    };
    const Case cases[] = {
        {0, false, 4}, // every entry, whatever the switch
        {0, true, 4},
        {1, false, 3}, // the visible ones
        {1, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + (c.showAllFiles ? ", all files shown" : ""));
        RV_TUserDefaults::_setShowAllFiles(c.showAllFiles);
        EXPECT_EQ(folder.ChildrenCount(c.kind), c.expected);
    }
    RV_TUserDefaults::_setShowAllFiles(showAll);
    EXPECT_EQ(TRENode().ChildrenCount(0), -1);
    EXPECT_EQ(NodeAt(dir / "folder/a").ChildrenCount(0), -1); // a file has no entries
    EXPECT_EQ(TRENode().GetDeepVisibleItemCount(), 0);
    EXPECT_EQ(LibraryRoot().GetDeepVisibleItemCount(), 0);
}

// -- Volume space ------------------------------------------------------------------------------

TEST(NodeVolumeSpace, CapacityAndFreeSpaceAreThoseOfTheItemsVolume) {
    rovantest::TempDir dir;
    const fs::path file = dir.file("f", "x");
    struct statvfs vfs {};
    ASSERT_EQ(statvfs(file.c_str(), &vfs), 0);
    const TRENode node = NodeAt(file);
    for (bool withoutRequest : {true, false}) {
        SCOPED_TRACE(withoutRequest ? "without a request" : "with a request");
        const TRENode::VolumeSpace capacity = node.GetCapacity(withoutRequest);
        EXPECT_EQ(capacity.status, 0);
        EXPECT_EQ(capacity.bytes, int64_t(vfs.f_blocks) * int64_t(vfs.f_frsize));
        const TRENode::VolumeSpace free = node.GetFreeSpace(withoutRequest);
        EXPECT_EQ(free.status, 0);
        EXPECT_GE(free.bytes, 0);
        EXPECT_LE(free.bytes, capacity.bytes);
    }
    for (const TRENode& none : {TRENode(), LibraryRoot()}) {
        EXPECT_EQ(none.GetCapacity(true), (TRENode::VolumeSpace{0, 0}));
        EXPECT_EQ(none.GetFreeSpace(false), (TRENode::VolumeSpace{0, 0}));
    }
    EXPECT_EQ(TRENode().GetUsedSize(), (TRENode::VolumeSpace{0, 0}));
    // A node the library cannot read a used size of answers the status beside -1.
    const TRENode::VolumeSpace used = VirtualNode("v").GetUsedSize();
    EXPECT_EQ(used.bytes, -1);
    EXPECT_EQ(used.status, kNodePropertyNotFoundErr);
}

// -- Dates -------------------------------------------------------------------------------------

// A custom node that knows its dates.
class TDatedNode : public TEmptyCustomNode {
public:
    TQORef<QODate> GetCreationDate() const override { return Date(100); }
    TQORef<QODate> GetModificationDate() const override { return Date(200); }
    TQORef<QODate> GetLastUsedDate() const override { return Date(300); }

private:
    static TQORef<QODate> Date(double at) {
        QOAutoreleasePool pool;
        return TQORef<QODate>(QODate::dateWithTimeIntervalSinceReferenceDate(at));
    }
};

class NodeDates : public nodetest::NodeEventsTest {};

TEST_F(NodeDates, DatesOfFilesAreTheirTimesAndADateThatCannotBeReadIsZero) {
    rovantest::TempDir dir;
    const fs::path file = dir.file("dated", "x");
    const struct timespec times[2] = {{1600000000, 0}, {1500000000, 0}}; // access, modification
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct statx sx {};
    ASSERT_EQ(statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &sx), 0);
    const bool hasBirthTime = (sx.stx_mask & STATX_BTIME) != 0;

    const TRENode node = NodeAt(file);
    EXPECT_EQ(AbsoluteTime(node.GetModificationDate()), FromUnix(1500000000));
    EXPECT_EQ(AbsoluteTime(node.GetLastUsedDate()), FromUnix(1600000000));
    // Linux keeps no date added; a birth time only where the file system records one.
    EXPECT_TRUE(IsZero(node.GetDateAdded()));
    if (hasBirthTime) {
        EXPECT_NEAR(AbsoluteTime(node.GetCreationDate()),
                    FromUnix(double(sx.stx_btime.tv_sec) + sx.stx_btime.tv_nsec / 1e9), 1.0 / 65536);
    }
    else
        EXPECT_TRUE(IsZero(node.GetCreationDate()));

    // Nodes without any of the dates answer 0 for each.
    for (const TRENode& none : {TRENode(), VirtualNode("undated")}) {
        EXPECT_TRUE(IsZero(none.GetCreationDate()));
        EXPECT_TRUE(IsZero(none.GetModificationDate()));
        EXPECT_TRUE(IsZero(none.GetDateAdded()));
        EXPECT_TRUE(IsZero(none.GetLastUsedDate()));
    }
}

TEST_F(NodeDates, ACustomNodeAnswersItsDatesButNeverADateAdded) {
    const TRENode client = TCustomNode::MakeInstance<TDatedNode>().first;
    PutDate(client, kNodePropertyDateAdded, 400); // the client node could answer, but is not asked
    EXPECT_EQ(AbsoluteTime(client.GetCreationDate()), 100);
    EXPECT_EQ(AbsoluteTime(client.GetModificationDate()), 200);
    EXPECT_EQ(AbsoluteTime(client.GetLastUsedDate()), 300);
    EXPECT_TRUE(IsZero(client.GetDateAdded()));
    // Opening a custom node marks nothing.
    client.MarkOpened();
    EXPECT_EQ(AbsoluteTime(client.GetLastUsedDate()), 300);
}

TEST_F(NodeDates, MarkingAFileOpenedMakesItsLastUsedDateNow) {
    rovantest::TempDir dir;
    const fs::path file = dir.file("opened", "x");
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const TRENode node = NodeAt(file);
    ASSERT_EQ(AbsoluteTime(node.GetLastUsedDate()), FromUnix(1000000000));
    const KFAbsoluteTime before = QODate::timeIntervalSinceReferenceDateNow() - 2;
    node.MarkOpened();
    EXPECT_GE(AbsoluteTime(node.GetLastUsedDate()), before);
}

// -- Synchronisation and cloud state -----------------------------------------------------------

TEST(NodeSynchronisation, OnlyItemsOfVolumesThatNeedItAreForcedToSynchronise) {
    rovantest::TempDir dir;
    EXPECT_FALSE(NodeAt(dir.file("local")).RequiresForcedSynching()); // a local volume
    EXPECT_FALSE(VirtualNode("placeholder", kNodeIsPlaceholderAliasTarget).RequiresForcedSynching());
}

TEST(NodeCloudState, TheBadgeFollowsTheFlagsInTheirOrder) {
    struct Case {
        int64_t flags;
        int badge;
    };
    const Case cases[] = {
        {0x810, 10}, // 0x800 is tested before 0x10
        {0x10, 1},
        {0x30, 1},
        {0x20, 2},
        {0x2000, 6},
        {0x2400, 6},
        {0x400, 5},
        {0x8, 8},
        {0x208, 8},
        {0x200, 4},
        {0x2, 7},
        {0x1, 11}, // not in the cloud drive
        {0x0, 0},
        {0x4000, 0},
        {int64_t(0x80000800), 10}, // only the low 31 bits count
        {int64_t(0x80000000), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags));
        const TRENode node = VirtualNode("shared");
        PutInt(node, kNodePropertyCloudFlags, c.flags);
        EXPECT_EQ(node.QuillfaneFlags(false), uint32_t(c.flags) & 0x7FFFFFFFu);
        EXPECT_EQ(node.QuillfaneBadge(true), c.badge);
        // Outside the cloud drive there is no badge.
        EXPECT_EQ(node.QuillfaneBadge(false), 0);
        EXPECT_EQ(node.QuillfaneBadge(std::nullopt), 0);
    }
    // Search results carry no flags of their own.
    const TRENode hit = VirtualNode("hit", kNodeIsSearchHit);
    PutInt(hit, kNodePropertyCloudFlags, 0x800);
    EXPECT_EQ(hit.QuillfaneFlags(false), 0u);
    EXPECT_EQ(TRENode().QuillfaneFlags(true), 0u);
}

TEST(NodeCloudState, WithoutFileProvidersNoItemIsAProviderItem) {
    rovantest::TempDir dir;
    const TRENode node = NodeAt(dir.file("plain"));
    EXPECT_FALSE(node.GetSLItem(true));
    EXPECT_FALSE(node.IsSLItemDownloaded());
    EXPECT_FALSE(node.IsTopLevelSharedItem(true));
    EXPECT_FALSE(node.IsVaultineFault());
    EXPECT_FALSE(node.IsNimbraLibrary());
    EXPECT_TRUE(VirtualNode("library", kNodeIsCloudLibrary).IsNimbraLibrary());
}

} // namespace
