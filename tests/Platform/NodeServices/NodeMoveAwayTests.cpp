// Folders moved out of a watched folder into one nobody watches: only the old folder's record of
// the move comes, yet a folder someone registered for keeps its node and is reported moved; a
// file, or a folder that is gone or out of reach by the time the record is read, is reported
// deleted as before.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "support/TestSupport.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/mount.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace nstest;

namespace {

// The event source leaves the kernel's records unread for the holder's lifetime, so that what a
// test does on disk meanwhile is all done before the records are read.
class MoveAwayHeldRecords {
public:
    MoveAwayHeldRecords() { ns::SetHoldingRecordsForTesting(true); }
    ~MoveAwayHeldRecords() { release(); }
    void release() {
        if (fHeld) ns::SetHoldingRecordsForTesting(false);
        fHeld = false;
    }

private:
    bool fHeld = true;
};

std::string PathOf(const Node& n) {
    return ns::AbsolutePath(n.get());
}

TEST(NodeMoveAway, AFolderMovedWhereNobodyWatchesKeepsItsNodeAndIsReportedMoved) {
    rovantest::TempDir dir;
    dir.tree({"watched/", "watched/moving/", "watched/moving/inside.txt", "away/"});
    Node watched = FromPath(dir / "watched");
    Node moving = FromPath(dir / "watched/moving");
    Node inside = FromPath(dir / "watched/moving/inside.txt");
    Recorder recorder;
    ASSERT_EQ(recorder.Register(moving, kNodeNotifyNode), kNodeNoErr);
    ASSERT_EQ(recorder.Register(watched, kNodeNotifyChildren), kNodeNoErr);
    ASSERT_TRUE(ns::IsFollowedForTesting(moving.get()));

    fs::rename(dir / "watched/moving", dir / "away/moved");
    ASSERT_TRUE(recorder.WaitFor(kNodeEventMoved, moving.get(), moving.get()));
    EXPECT_TRUE(recorder.has(kNodeEventChildDeleted, watched.get(), moving.get()));
    EXPECT_FALSE(recorder.has(kNodeEventDeleted, watched.get(), moving.get()));
    EXPECT_EQ(NodeValidate(moving.get()), kNodeNoErr);
    EXPECT_EQ(PathOf(moving), (dir / "away/moved").string());
    EXPECT_EQ(FromPath(dir / "away/moved").get(), moving.get());
    EXPECT_EQ(StringProperty(moving, kNodePropertyName), "moved");
    // What is inside went with it.
    EXPECT_EQ(FromPath(dir / "away/moved/inside.txt").get(), inside.get());
    EXPECT_EQ(PathOf(inside), (dir / "away/moved/inside.txt").string());

    // Its new folder is watched for it now: a deletion there is heard.
    recorder.clear();
    fs::remove_all(dir / "away/moved");
    ASSERT_TRUE(recorder.WaitFor(kNodeEventDeleted, FromPath(dir / "away").get(), moving.get()));
    EXPECT_EQ(NodeValidate(moving.get()), kNodeNotFoundErr);
}

// What happens to the folder after its move and before its record is read decides what is
// reported.
TEST(NodeMoveAway, WhatTheFolderBecameBeforeTheRecordIsReadIsReported) {
    struct Case {
        const char* what;
        std::function<void(const rovantest::TempDir&)> after; // after moving watched/moving to away/moving
        const char* followedTo;                               // null: reported deleted
    } cases[] = {
        {"renamed again where it went",
         [](const rovantest::TempDir& d) { fs::rename(d / "away/moving", d / "away/renamed"); }, "away/renamed"},
        {"moved on into a folder below", [](const rovantest::TempDir& d) {
             fs::create_directory(d / "away/deeper");
             fs::rename(d / "away/moving", d / "away/deeper/moving");
         }, "away/deeper/moving"},
        {"deleted where it went", [](const rovantest::TempDir& d) { fs::remove_all(d / "away/moving"); }, nullptr},
        {"replaced there by another folder of its name", [](const rovantest::TempDir& d) {
             fs::remove_all(d / "away/moving");
             fs::create_directory(d / "away/moving");
         }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rovantest::TempDir dir;
        dir.tree({"watched/", "watched/moving/", "away/"});
        Node watched = FromPath(dir / "watched");
        Node moving = FromPath(dir / "watched/moving");
        Recorder recorder;
        ASSERT_EQ(recorder.Register(moving, kNodeNotifyNode), kNodeNoErr);
        {
            MoveAwayHeldRecords held;
            fs::rename(dir / "watched/moving", dir / "away/moving");
            c.after(dir);
        }
        if (c.followedTo) {
            ASSERT_TRUE(recorder.WaitFor(kNodeEventMoved, moving.get(), moving.get()));
            EXPECT_EQ(PathOf(moving), (dir / c.followedTo).string());
            EXPECT_EQ(FromPath(dir / c.followedTo).get(), moving.get());
            EXPECT_FALSE(recorder.has(kNodeEventDeleted, watched.get(), moving.get()));
        } else {
            ASSERT_TRUE(recorder.WaitFor(kNodeEventDeleted, watched.get(), moving.get()));
            EXPECT_EQ(NodeValidate(moving.get()), kNodeNotFoundErr);
            EXPECT_FALSE(recorder.has(kNodeEventMoved, moving.get(), moving.get()));
            EXPECT_NE(FromPath(dir / "away/moving").get(), moving.get());
        }
    }
}

// In a private mount namespace: the folder is moved into one that another file system then covers,
// so that its path leads elsewhere by the time the record is read.
void MovedOutOfReachInChild() {
    if (unshare(CLONE_NEWNS) != 0) _exit(77);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    char made[] = "/tmp/rovan-covered-XXXXXX";
    if (!mkdtemp(made)) _exit(77);
    const fs::path dir(made);
    fs::create_directories(dir / "watched/moving");
    fs::create_directories(dir / "away");
    ns::ForgetAllDirs(); // descriptors opened before the new namespace do not see its mounts
    int failures = 0;
    {
        Node watched = FromPath(dir / "watched");
        Node moving = FromPath(dir / "watched/moving");
        Recorder recorder;
        failures += recorder.Register(moving, kNodeNotifyNode) != kNodeNoErr;
        bool covered;
        {
            MoveAwayHeldRecords held;
            fs::rename(dir / "watched/moving", dir / "away/moving");
            covered = mount("tmpfs", (dir / "away").c_str(), "tmpfs", 0, "size=64k") == 0;
            if (covered) fs::create_directory(dir / "away/moving"); // another folder at the path
        }
        if (covered) {
            failures += !recorder.WaitFor(kNodeEventDeleted, watched.get(), moving.get());
            failures += NodeValidate(moving.get()) != kNodeNotFoundErr;
            failures += recorder.has(kNodeEventMoved, moving.get(), moving.get());
            umount2((dir / "away").c_str(), MNT_DETACH);
        }
        if (!covered) failures = 77;
    }
    ns::ForgetAllDirs();
    std::error_code error;
    fs::remove_all(dir, error);
    _exit(failures == 77 ? 77 : failures ? 1 : 0);
}

TEST(NodeMoveAway, AFolderWhosePathLeadsElsewhereIsReportedDeleted) {
    const int status = rovantest::RunInChildWithNodeEvents(MovedOutOfReachInChild);
    if (status == 77) GTEST_SKIP() << "this machine cannot mount a file system in a private namespace";
    EXPECT_EQ(status, 0);
}

// Moved away and back before the record is read: nothing happened to it.
TEST(NodeMoveAway, AFolderMovedAwayAndBackIsNeitherMovedNorDeleted) {
    rovantest::TempDir dir;
    dir.tree({"watched/", "watched/moving/", "away/", "watched/later.txt"});
    Node watched = FromPath(dir / "watched");
    Node moving = FromPath(dir / "watched/moving");
    Node later = FromPath(dir / "watched/later.txt");
    Recorder recorder;
    ASSERT_EQ(recorder.Register(moving, kNodeNotifyNode), kNodeNoErr);
    ASSERT_EQ(recorder.Register(watched, kNodeNotifyChildren), kNodeNoErr);
    {
        MoveAwayHeldRecords held;
        fs::rename(dir / "watched/moving", dir / "away/moving");
        fs::rename(dir / "away/moving", dir / "watched/moving");
        fs::remove(dir / "watched/later.txt"); // a record after theirs: once it is heard, they were read
    }
    ASSERT_TRUE(recorder.WaitFor(kNodeEventChildDeleted, watched.get(), later.get()));
    recorder.Drain();
    EXPECT_EQ(NodeValidate(moving.get()), kNodeNoErr);
    EXPECT_EQ(FromPath(dir / "watched/moving").get(), moving.get());
    EXPECT_FALSE(recorder.has(kNodeEventDeleted, watched.get(), moving.get()));
    EXPECT_FALSE(recorder.has(kNodeEventChildDeleted, watched.get(), moving.get()));
    EXPECT_FALSE(recorder.has(kNodeEventMoved, moving.get(), moving.get()));
}

// What is not followed is reported deleted when it leaves, as before: a file, and a folder
// without a descriptor (over the budget).
TEST(NodeMoveAway, FilesAndFoldersOverTheDescriptorBudgetAreReportedDeleted) {
    struct Case {
        const char* what;
        const char* name; // in watched/, moved to away/
        bool folder;
        int budget;
    } cases[] = {
        {"a file", "file.txt", false, -1},
        {"a folder over the budget", "folder", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rovantest::TempDir dir;
        dir.tree({"watched/", "away/"});
        if (c.folder)
            dir.dir(std::string("watched/") + c.name);
        else
            dir.file(std::string("watched/") + c.name, "x");
        ns::SetFollowDescriptorLimitForTesting(c.budget);
        Node watched = FromPath(dir / "watched");
        Node item = FromPath(dir / "watched" / c.name);
        Recorder recorder;
        ASSERT_EQ(recorder.Register(item, kNodeNotifyNode), kNodeNoErr);
        EXPECT_FALSE(ns::IsFollowedForTesting(item.get()));
        fs::rename(dir / "watched" / c.name, dir / "away" / c.name);
        EXPECT_TRUE(recorder.WaitFor(kNodeEventDeleted, watched.get(), item.get()));
        EXPECT_FALSE(recorder.has(kNodeEventMoved, item.get(), item.get()));
        EXPECT_EQ(NodeValidate(item.get()), kNodeNotFoundErr);
        ns::SetFollowDescriptorLimitForTesting(-1);
    }
}

// A folder watched for its children whose own folder nobody watches hears its own move (its watch
// is on the folder itself): its node follows it.
TEST(NodeMoveAway, AFolderWatchedForItsChildrenFollowsItsOwnMove) {
    rovantest::TempDir dir;
    dir.tree({"unwatched/", "unwatched/shown/", "away/"});
    Node shown = FromPath(dir / "unwatched/shown");
    Recorder recorder;
    ASSERT_EQ(recorder.Register(shown, kNodeNotifyChildren), kNodeNoErr);
    ASSERT_TRUE(ns::IsFollowedForTesting(shown.get()));
    fs::rename(dir / "unwatched/shown", dir / "away/shown");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return PathOf(shown) == (dir / "away/shown").string(); }));
    EXPECT_EQ(FromPath(dir / "away/shown").get(), shown.get());
    EXPECT_EQ(NodeValidate(shown.get()), kNodeNoErr);
    // Its children are still its own.
    dir.file("away/shown/new.txt");
    Node added;
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        recorder.Drain();
        if (!added) added = FromPath(dir / "away/shown/new.txt");
        return added && recorder.has(kNodeEventChildAdded, shown.get(), added.get());
    }));
    EXPECT_EQ(GetNodeParent(added.get()), shown.get());
}

// The descriptors go with what needs them: unregistering ends the following, and a stopped event
// source keeps none (it opens them again when it starts).
TEST(NodeMoveAway, DescriptorsAreKeptOnlyWhileFollowed) {
    rovantest::TempDir dir;
    dir.tree({"watched/", "watched/moving/"});
    Node moving = FromPath(dir / "watched/moving");
    Recorder recorder;
    EXPECT_FALSE(ns::IsFollowedForTesting(moving.get()));
    ASSERT_EQ(recorder.Register(moving, kNodeNotifyNode), kNodeNoErr);
    ASSERT_EQ(recorder.Register(moving, kNodeNotifyNode), kNodeNoErr);
    EXPECT_TRUE(ns::IsFollowedForTesting(moving.get()));
    ASSERT_EQ(recorder.Unregister(moving, kNodeNotifyNode), kNodeNoErr);
    EXPECT_TRUE(ns::IsFollowedForTesting(moving.get())); // registered once more
    ns::StopEventSource();
    EXPECT_FALSE(ns::IsFollowedForTesting(moving.get()));
    ns::StartEventSource();
    EXPECT_TRUE(ns::IsFollowedForTesting(moving.get()));
    ASSERT_EQ(recorder.Unregister(moving, kNodeNotifyNode), kNodeNoErr);
    EXPECT_FALSE(ns::IsFollowedForTesting(moving.get()));
}

TEST(NodeMoveAway, TheKernelsPathOfAFollowedFolderSplitsIntoFolderAndName) {
    struct Case {
        const char* path;
        const char* parent; // null: refused
        const char* name;
    } cases[] = {
        {"/a/b/c", "/a/b", "c"},
        {"/top", "/", "top"},
        {"/a/with (deleted)", "/a", "with (deleted)"},
        {"/a/line\nbreak", "/a", "line\nbreak"},
        {"/", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"relative/c", nullptr, nullptr},
        {"/a/b/", nullptr, nullptr},
        {"/a//c", nullptr, nullptr},
        {"/a/..", nullptr, nullptr},
        {"/a/./c", nullptr, nullptr},
        {"/../c", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string parent = "?", name = "?";
        const bool split = ns::SplitFollowedPath(c.path, parent, name);
        ASSERT_EQ(split, c.parent != nullptr);
        if (!split) continue;
        EXPECT_EQ(parent, c.parent);
        EXPECT_EQ(name, c.name);
    }
}

// Registrations come and go on other threads while a followed folder moves back and forth
// between a watched folder and one nobody watches: the node stays the folder's throughout.
TEST(NodeMoveAway, RegistrationsChangingWhileTheFolderMovesTsan) {
    rovantest::TempDir dir;
    dir.tree({"watched/", "watched/moving/", "away/"});
    Node moving = FromPath(dir / "watched/moving");
    Recorder keeper, churn;
    ASSERT_EQ(keeper.Register(moving, kNodeNotifyNode), kNodeNoErr);
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (!stop.load()) {
            churn.Register(moving, kNodeNotifyNode | kNodeNotifyChildren);
            churn.Unregister(moving, kNodeNotifyNode | kNodeNotifyChildren);
        }
    });
    const fs::path places[2] = {dir / "watched/moving", dir / "away/moving"};
    for (int i = 0; i < 6; ++i) {
        fs::rename(places[i % 2], places[(i + 1) % 2]);
        const std::string expected = places[(i + 1) % 2].string();
        EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
            keeper.Drain();
            return PathOf(moving) == expected;
        })) << "move " << i;
    }
    stop = true;
    other.join();
    EXPECT_EQ(NodeValidate(moving.get()), kNodeNoErr);
    EXPECT_FALSE(keeper.has(kNodeEventDeleted, FromPath(dir / "watched").get(), moving.get()));
}

} // namespace
