// The per-user store, where the file system refuses extended attributes (here refused on purpose,
// as on a read-only mount or for another user's items): a row is its item's (inode and birth
// time), not its path's; rows a rename lands on and rows of items gone are not read as the item's;
// a store of the earlier form opens with what is still valid; where the store lives when the
// environment names no home, and a store folder of another user is not used.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOLog.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace nstest;

namespace {

int16_t Label(const Node& n) {
    int16_t label = -1;
    if (GetNodePropertyAsInt16(n.get(), kNodePropertyLabel, &label, nullptr, 0) != kNodeNoErr) return -1;
    return label;
}

OSStatus SetLabel(const Node& n, int16_t label) {
    return NodeSetPropertyAsInt16(n.get(), kNodePropertyLabel, label, nullptr, 0);
}

OSStatus RenameTo(const Node& n, const char* name) {
    QOString* text = QOString::newWithUTF8String(name);
    const OSStatus status = NodeSetPropertyAsKFString(n.get(), kNodePropertyName, text, nullptr, 0);
    text->release();
    return status;
}

// Every test here keeps its values in the store.
class NodeStore : public ::testing::Test {
protected:
    void SetUp() override { ns::SetXattrsRefusedForTesting(true); }
    void TearDown() override {
        ns::SetXattrsRefusedForTesting(false);
        ns::CloseStore();
    }
};

// A rename through the layer lands on a path whose former item left its rows behind (deleted
// outside the layer): the renamed item keeps its own values, for a file and for what is inside a
// folder.
TEST_F(NodeStore, ARenameOntoTheRowsOfAFormerItemKeepsTheItemsOwnValues) {
    rovantest::TempDir dir;
    const struct {
        const char* what;
        const char* former; // the item deleted, whose rows stay
        const char* item;   // the item renamed onto the former one's path
        const char* read;   // what is read, below the new name
    } cases[] = {
        {"a file", "doc", "other", ""},
        {"a file inside a folder", "box/inside", "crate/inside", "/inside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.file(c.former, "former");
        dir.file(c.item, "item");
        ASSERT_EQ(SetLabel(FromPath(dir / c.former), 3), kNodeNoErr);
        ASSERT_EQ(SetLabel(FromPath(dir / c.item), 5), kNodeNoErr);
        const std::string formerTop = fs::path(c.former).begin()->string();
        const std::string itemTop = fs::path(c.item).begin()->string();
        fs::remove_all(dir / formerTop);

        Node moved = FromPath(dir / itemTop);
        ASSERT_EQ(RenameTo(moved, formerTop.c_str()), kNodeNoErr);
        const Node read = FromPath(dir.path() / (formerTop + c.read));
        ASSERT_TRUE(read);
        EXPECT_EQ(rovantest::FileContents(dir.path() / (formerTop + c.read)), "item");
        EXPECT_EQ(Label(read), 5);
        // The values move on with the next rename too.
        ASSERT_EQ(RenameTo(moved, (itemTop + "-again").c_str()), kNodeNoErr);
        EXPECT_EQ(Label(FromPath(dir.path() / (itemTop + "-again" + c.read))), 5);
    }
}

// A new item that the file system gives a deleted item's inode number (at once, on many file
// systems), moved to that item's path, is another item: it has none of its values. When another
// process takes the number first, the deleted item's row is given the new item's number instead.
TEST_F(NodeStore, ANewItemOnADeletedItemsInodeHasNoneOfItsValues) {
    rovantest::TempDir dir;
    dir.file("x", "deleted");
    ASSERT_EQ(SetLabel(FromPath(dir / "x"), 4), kNodeNoErr);
    const ino_t inode = rovantest::InodeOf(dir / "x");
    fs::remove(dir / "x");
    std::string reusing;
    for (int i = 0; i < 64 && reusing.empty(); ++i) {
        const std::string name = "new" + std::to_string(i);
        dir.file(name, "new");
        if (rovantest::InodeOf(dir / name) == inode) reusing = name;
    }
    if (!reusing.empty()) {
        fs::rename(dir / reusing, dir / "x");
    } else {
        dir.file("x", "new");
        ns::CloseStore();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(ns::StorePath().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE properties SET ino = ?1 WHERE path = ?2", -1, &st, nullptr),
                  SQLITE_OK);
        const std::string path = (dir / "x").string();
        sqlite3_bind_int64(st, 1, int64_t(rovantest::InodeOf(dir / "x")));
        sqlite3_bind_blob(st, 2, path.data(), int(path.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        EXPECT_EQ(sqlite3_changes(db), 1);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    const Node item = FromPath(dir / "x");
    EXPECT_EQ(Label(item), 0);
    // Its own value replaces the former one's.
    ASSERT_EQ(SetLabel(item, 2), kNodeNoErr);
    EXPECT_EQ(Label(item), 2);
}

// A store written in the earlier form (rows by path and inode number alone) opens: its values of
// items still there are read, also those of an item away from its path while the store opens
// (media not mounted), and a row whose inode is not the item's is not.
TEST_F(NodeStore, AStoreOfTheEarlierFormOpensWithWhatIsStillValid) {
    rovantest::TempDir dir;
    dir.file("kept", "1");
    dir.file("stale", "2");
    dir.file("away", "3");
    ns::CloseStore();
    const std::string store = ns::StorePath();
    fs::create_directories(fs::path(store).parent_path());
    fs::remove(store);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE properties (path BLOB NOT NULL, code INTEGER NOT NULL, "
                               "ino INTEGER NOT NULL, value BLOB NOT NULL, PRIMARY KEY (path, code))",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        const auto insert = [&](const fs::path& path, OSType code, uint64_t ino, const std::string& value) {
            sqlite3_stmt* st = nullptr;
            ASSERT_EQ(
                sqlite3_prepare_v2(db, "INSERT INTO properties VALUES (?1, ?2, ?3, ?4)", -1, &st, nullptr),
                SQLITE_OK);
            const std::string p = path.string();
            sqlite3_bind_blob(st, 1, p.data(), int(p.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 2, code);
            sqlite3_bind_int64(st, 3, int64_t(ino));
            sqlite3_bind_blob(st, 4, value.data(), int(value.size()), SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
            sqlite3_finalize(st);
        };
        insert(dir / "kept", kNodePropertyLabel, rovantest::InodeOf(dir / "kept"), "6");
        insert(dir / "kept", kNodePropertyComment, rovantest::InodeOf(dir / "kept"), "kept comment");
        insert(dir / "stale", kNodePropertyLabel, rovantest::InodeOf(dir / "stale") + 1000003, "2");
        insert(dir / "away", kNodePropertyLabel, rovantest::InodeOf(dir / "away"), "3");
        sqlite3_close(db);
    }
    fs::rename(dir / "away", dir / "elsewhere");

    EXPECT_EQ(Label(FromPath(dir / "kept")), 6);
    EXPECT_EQ(StringProperty(FromPath(dir / "kept"), kNodePropertyComment), "kept comment");
    EXPECT_EQ(Label(FromPath(dir / "stale")), 0);
    ASSERT_EQ(SetLabel(FromPath(dir / "stale"), 1), kNodeNoErr);
    fs::rename(dir / "elsewhere", dir / "away");
    EXPECT_EQ(Label(FromPath(dir / "away")), 3);

    // Opened again, the store answers the same.
    ns::CloseStore();
    EXPECT_EQ(Label(FromPath(dir / "kept")), 6);
    EXPECT_EQ(Label(FromPath(dir / "stale")), 1);
    EXPECT_EQ(Label(FromPath(dir / "away")), 3);
}

// Without XDG_DATA_HOME or HOME (both empty counts as unset) the store belongs in the user's home
// from the password database, never in a folder every user can write to.
TEST_F(NodeStore, WithoutAHomeInTheEnvironmentTheStoreIsInTheUsersHome) {
    const passwd* user = getpwuid(getuid());
    if (!user || !user->pw_dir || user->pw_dir[0] != '/') GTEST_SKIP() << "no home in the password database";
    const std::string home = user->pw_dir;
    rovantest::ScopedEnv env{{"XDG_DATA_HOME", ""}, {"HOME", ""}};
    EXPECT_EQ(ns::StorePath(), (home == "/" ? "" : home) + "/.local/share/rovan/node-properties.sqlite3");
}

// A store folder that another user made first is not used: a clear log line names it, and the
// values are kept in memory, not saved.
TEST_F(NodeStore, AStoreFolderOfAnotherUserIsNotUsed) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user here";
    rovantest::TempDir data;
    const fs::path folder = data / "rovan";
    fs::create_directories(folder);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    rovantest::ScopedEnv env{{"XDG_DATA_HOME", data.path().string()}};
    ns::CloseStore();
    std::mutex lock;
    std::vector<std::string> lines;
    QOLogSetSinkForTesting([&](const QOLogRecord& r) {
        std::lock_guard guard(lock);
        lines.push_back(r.message);
    });
    rovantest::TempDir dir;
    dir.file("item", "x");
    const OSStatus written = SetLabel(FromPath(dir / "item"), 2);
    const int16_t read = Label(FromPath(dir / "item"));
    QOLogSetSinkForTesting({});
    EXPECT_EQ(written, kNodeNoErr);
    EXPECT_EQ(read, 2);
    EXPECT_FALSE(fs::exists(folder / "node-properties.sqlite3"));
    bool named = false;
    for (const std::string& line : lines)
        named = named || line.find(folder.string()) != std::string::npos;
    EXPECT_TRUE(named) << "no log line names the folder";
}

} // namespace
