// Renaming one item in place: the item and its node stay, observers hear the change once, an
// item of the new name is never replaced, and a name that is not one valid component is refused
// before the file system is touched.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace nstest;

namespace {

OSStatus RenameTo(const Node& node, const std::string& utf8) {
    QOString* name = QOString::newWithUTF8(utf8.data(), utf8.size());
    const OSStatus status = NodeSetPropertyAsKFString(node.get(), kNodePropertyName, name, nullptr, 0);
    if (name) name->release();
    return status;
}

std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Events of kinds 2 and 6, counted by kind, node and property.
std::map<std::string, int> Counts(Recorder& recorder, NodeRef item) {
    std::map<std::string, int> counts;
    for (const Recorded& r : recorder.events())
        ++counts[std::to_string(r.kind) + (r.child == item ? " item " : " other ") +
                 std::string{char(r.property >> 24), char(r.property >> 16), char(r.property >> 8),
                             char(r.property)}];
    return counts;
}

TEST(NodeRename, RenamesInPlaceKeepingTheItemAndItsNodeAndIsHeardOnce) {
    rovantest::TempDir dir;
    dir.file("box/inside.txt", "deep");
    dir.file("report.txt", "text");
    Node folder = FromPath(dir.path());
    Node file = FromPath(dir / "report.txt");
    Node box = FromPath(dir / "box");
    Node inside = FromPath(dir / "box/inside.txt");
    const ino_t fileInode = rovantest::InodeOf(dir / "report.txt");
    const ino_t boxInode = rovantest::InodeOf(dir / "box");
    Recorder recorder;
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
    ASSERT_EQ(recorder.Register(file, kNodeNotifyNode), kNodeNoErr);

    ASSERT_EQ(RenameTo(file, "Report final.txt"), kNodeNoErr);
    ASSERT_EQ(RenameTo(box, "Box 2"), kNodeNoErr);
    EXPECT_EQ(rovantest::FolderListing(dir.path()), (std::set<std::string>{"Report final.txt", "Box 2"}));
    EXPECT_EQ(rovantest::InodeOf(dir / "Report final.txt"), fileInode);
    EXPECT_EQ(rovantest::InodeOf(dir / "Box 2"), boxInode);
    EXPECT_EQ(rovantest::FileContents(dir / "Report final.txt"), "text");
    // The same nodes, found under the new names; what is inside a renamed folder follows it.
    EXPECT_EQ(FromPath(dir / "Report final.txt").get(), file.get());
    EXPECT_EQ(FromPath(dir / "Box 2").get(), box.get());
    EXPECT_EQ(FromPath(dir / "Box 2/inside.txt").get(), inside.get());
    EXPECT_EQ(StringProperty(file, kNodePropertyName), "Report final.txt");
    EXPECT_EQ(GetNodeParent(file.get()), folder.get());

    // Each rename is heard once, as a change of 'pnam' of the item and of its folder's child,
    // even after the event source has read the kernel's records of it.
    rovantest::SpinMainRunLoopFor(0.3);
    recorder.Drain();
    std::map<std::string, int> counts = Counts(recorder, file.get());
    const std::map<std::string, int> expected = {{"2 item pnam", 1}, {"6 item pnam", 1}, {"6 other pnam", 1}};
    EXPECT_EQ(counts, expected);
    EXPECT_TRUE(recorder.has(kNodeEventChildChanged, folder.get(), box.get(), kNodePropertyName));
}

TEST(NodeRename, NamesThatAreNotOneValidComponentNeverReachTheFileSystem) {
    rovantest::TempDir dir;
    dir.file("item", "1");
    Node folder = FromPath(dir.path());
    Node item = FromPath(dir / "item");
    Recorder recorder;
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
    ASSERT_EQ(recorder.Register(item, kNodeNotifyNode), kNodeNoErr);

    const struct {
        const char* what;
        std::string name;
    } refused[] = {
        {"empty", ""},
        {"dot", "."},
        {"dot dot", ".."},
        {"slash inside", "a/b"},
        {"slash alone", "/"},
        {"a path upwards", "../item2"},
        {"NUL", std::string("a\0b", 3)},
        {"256 bytes of ASCII", std::string(256, 'x')},
        {"256 bytes of two-byte characters", Repeat("\xC3\xA9", 128)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const unsigned before = ns::RenamesReachingFileSystemForTesting();
        EXPECT_EQ(RenameTo(item, c.name), kNodeBadNameErr);
        EXPECT_EQ(ns::RenamesReachingFileSystemForTesting(), before);
        EXPECT_EQ(StringProperty(item, kNodePropertyName), "item");
    }
    // An unpaired surrogate has no UTF-8 form.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    QOString* surrogate = QOString::newWithCharacters(lone, 3);
    const unsigned before = ns::RenamesReachingFileSystemForTesting();
    EXPECT_EQ(NodeSetPropertyAsKFString(item.get(), kNodePropertyName, surrogate, nullptr, 0),
              kNodeBadNameErr);
    surrogate->release();
    EXPECT_EQ(ns::RenamesReachingFileSystemForTesting(), before);
    EXPECT_EQ(NodeSetPropertyAsKFString(item.get(), kNodePropertyName, nullptr, nullptr, 0), kNodeParamErr);
    EXPECT_EQ(rovantest::FolderListing(dir.path()), std::set<std::string>{"item"});
    recorder.Drain();
    EXPECT_TRUE(recorder.events().empty());

    // The longest names there can be are renamed: 255 bytes, here of three-byte characters.
    const std::string longest = Repeat("\xE2\x82\xAC", 85);
    ASSERT_EQ(RenameTo(item, longest), kNodeNoErr);
    EXPECT_EQ(rovantest::FolderListing(dir.path()), std::set<std::string>{longest});
    EXPECT_EQ(ns::RenamesReachingFileSystemForTesting(), before + 1);
}

TEST(NodeRename, AnItemOfTheNewNameIsNeverReplaced) {
    rovantest::TempDir dir;
    dir.file("a", "mine");
    dir.file("taken", "theirs");
    dir.file("shelf/keep", "kept");
    Node folder = FromPath(dir.path());
    Node a = FromPath(dir / "a");
    Node taken = FromPath(dir / "taken");
    Node shelf = FromPath(dir / "shelf");
    dir.dir("empty");
    const ino_t takenInode = rovantest::InodeOf(dir / "taken");
    Recorder recorder;
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);

    // Another link of the item's own inode is another item of the name: a plain rename onto it
    // would do nothing and report success.
    ASSERT_EQ(link((dir / "a").c_str(), (dir / "a-link").c_str()), 0);
    const struct {
        const char* what;
        const Node& item;
        const char* name;
    } takenNames[] = {
        {"a file of the name", a, "taken"},
        {"an empty folder of the name (a plain rename of a folder replaces it)", shelf, "empty"},
        {"a hard link of the same file", a, "a-link"},
    };
    for (const auto& c : takenNames) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RenameTo(c.item, c.name), kNodeDuplicateNameErr);
    }
    EXPECT_TRUE(fs::exists(dir / "shelf/keep"));
    EXPECT_TRUE(fs::is_directory(dir / "empty"));
    EXPECT_EQ(rovantest::InodeOf(dir / "a-link"), rovantest::InodeOf(dir / "a"));
    ASSERT_EQ(unlink((dir / "a-link").c_str()), 0);

    // Where the file system refuses the no-replace flag the rename fails, with a sibling of the
    // name or without one, and nothing falls back to a rename that could replace.
    ns::SetRenameNoReplaceRefusedForTesting(true);
    const OSStatus onto = RenameTo(a, "taken");
    const OSStatus elsewhere = RenameTo(a, "free");
    ns::SetRenameNoReplaceRefusedForTesting(false);
    EXPECT_EQ(onto, kNodeFlagRefusedErr);
    EXPECT_EQ(elsewhere, kNodeFlagRefusedErr);

    EXPECT_EQ(rovantest::FolderListing(dir.path()), (std::set<std::string>{"a", "taken", "shelf", "empty"}));
    EXPECT_EQ(rovantest::FileContents(dir / "a"), "mine");
    EXPECT_EQ(rovantest::FileContents(dir / "taken"), "theirs");
    EXPECT_EQ(rovantest::InodeOf(dir / "taken"), takenInode);
    EXPECT_EQ(NodeValidate(taken.get()), kNodeNoErr);
    EXPECT_EQ(StringProperty(a, kNodePropertyName), "a");
    recorder.Drain();
    EXPECT_FALSE(recorder.has(kNodeEventChildChanged, folder.get(), a.get(), kNodePropertyName));
}

// The item is what the node stands for, not its path: an item replaced on disk after the node last
// read it (here while the event source leaves the kernel's records unread, so the node's data stay
// trusted) is not renamed, and the node answers that it is gone.
TEST(NodeRename, AnItemReplacedOnDiskIsNotRenamedInItsPlace) {
    const struct {
        const char* what;
        void (*replace)(const rovantest::TempDir& dir);
    } cases[] = {
        {"deleted and made again",
         [](const rovantest::TempDir& dir) {
             fs::remove(dir / "item");
             dir.file("item", "new");
         }},
        {"another file moved over it",
         [](const rovantest::TempDir& dir) {
             dir.file("other", "new");
             fs::rename(dir / "other", dir / "item");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rovantest::TempDir dir;
        dir.file("item", "old");
        Node folder = FromPath(dir.path());
        Recorder recorder;
        ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
        ns::SetHoldingRecordsForTesting(true);
        Node item = FromPath(dir / "item");
        ASSERT_EQ(NodeValidate(item.get()), kNodeNoErr);
        c.replace(dir);
        const OSStatus status = RenameTo(item, "renamed");
        ns::SetHoldingRecordsForTesting(false);
        EXPECT_EQ(status, kNodeNotFoundErr);
        EXPECT_EQ(rovantest::FolderListing(dir.path()), std::set<std::string>{"item"});
        EXPECT_EQ(rovantest::FileContents(dir / "item"), "new");
        EXPECT_EQ(NodeValidate(item.get()), kNodeNotFoundErr);
    }
}

// Renamed and renamed back before the event source reads the kernel's records: the late records
// leave the item its node and its name.
TEST(NodeRename, RenamedBackBeforeTheRecordsAreReadKeepsItsNode) {
    for (const char* away : {"b.txt", ".a.txt"}) {
        SCOPED_TRACE(away);
        rovantest::TempDir dir;
        dir.file("a.txt", "text");
        Node folder = FromPath(dir.path());
        Node file = FromPath(dir / "a.txt");
        Recorder recorder;
        ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
        {
            struct Held {
                Held() { ns::SetHoldingRecordsForTesting(true); }
                ~Held() { ns::SetHoldingRecordsForTesting(false); }
            } held;
            ASSERT_EQ(RenameTo(file, away), kNodeNoErr);
            ASSERT_EQ(RenameTo(file, "a.txt"), kNodeNoErr);
        }
        // The records are read in order: once a later arrival is heard, the renames' were handled.
        dir.file("later", "");
        Node later;
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
            recorder.Drain();
            if (!later) later = FromPath(dir / "later");
            return later && recorder.has(kNodeEventChildAdded, folder.get(), later.get());
        }));
        EXPECT_EQ(NodeValidate(file.get()), kNodeNoErr);
        EXPECT_EQ(StringProperty(file, kNodePropertyName), "a.txt");
        EXPECT_EQ(FromPath(dir / "a.txt").get(), file.get());
    }
}

// A read of the item on another thread that took its old name just as the layer renamed it on
// disk reads again under the new name: the item keeps its node.
std::atomic<NodeRef> gReadItem{nullptr};
std::atomic<bool> gReaderTookName{false};
std::atomic<bool> gReaderDone{false};
std::thread gReader;

void ReaderTookName(NodeRef node) {
    if (node == gReadItem.load()) gReaderTookName = true;
}

void ReadWhileRenamedOnDisk(NodeRef node) {
    if (node != gReadItem.load()) return;
    gReader = std::thread([node] {
        ns::RefreshStat(node, nullptr);
        gReaderDone = true;
    });
    EXPECT_TRUE(rovantest::WaitUntil([] { return gReaderTookName.load(); }, 30));
    // Given time to take the item for gone; reading again, it waits for the node's new name.
    rovantest::WaitUntil([] { return gReaderDone.load(); }, 0.3);
}

TEST(NodeRename, AReadOnAnotherThreadDuringTheRenameKeepsTheItemsNode) {
    rovantest::TempDir dir;
    dir.file("old.txt", "text");
    Node file = FromPath(dir / "old.txt");
    gReadItem = file.get();
    ns::SetStatReadHookForTesting(ReaderTookName);
    ns::SetRenamedOnDiskHookForTesting(ReadWhileRenamedOnDisk);
    const OSStatus status = RenameTo(file, "new.txt");
    ns::SetRenamedOnDiskHookForTesting(nullptr);
    if (gReader.joinable()) gReader.join();
    ns::SetStatReadHookForTesting(nullptr);
    gReadItem = nullptr;
    EXPECT_EQ(status, kNodeNoErr);
    EXPECT_TRUE(gReaderDone.load());
    EXPECT_EQ(NodeValidate(file.get()), kNodeNoErr);
    EXPECT_EQ(StringProperty(file, kNodePropertyName), "new.txt");
    EXPECT_EQ(FromPath(dir / "new.txt").get(), file.get());
}

// A read of an item's name texts that took its name just before a rename keeps no text made from
// the former name: from then on the node's texts are the new name's. (A text of the former name
// kept after the rename would stay for good: the node, valid under its new name, would show its
// former one to every row that lists it.)
NodeRef gTextReadItem = nullptr;
std::function<void()> gDuringTextRead;

void RenameDuringTextRead(NodeRef node) {
    if (node != gTextReadItem || !gDuringTextRead) return;
    const std::function<void()> rename = std::move(gDuringTextRead);
    gDuringTextRead = nullptr;
    rename();
}

TEST(NodeRename, ANameReadDuringARenameKeepsNoTextOfTheFormerNameTsan) {
    const struct {
        const char* what;
        bool bulk;    // the bulk read of sort records, else one read
        bool outside; // renamed by another program and seen by the event source, else through the layer
    } cases[] = {
        {"one read, renamed through the layer", false, false},
        {"one read, renamed outside", false, true},
        {"a bulk read, renamed through the layer", true, false},
        {"a bulk read, renamed outside", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rovantest::TempDir dir;
        dir.file("old.txt", "text");
        Node folder = FromPath(dir.path());
        Node file = FromPath(dir / "old.txt");
        Recorder recorder;
        ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
        gTextReadItem = file.get();
        gDuringTextRead = [&] {
            if (c.outside) {
                fs::rename(dir / "old.txt", dir / "new.txt");
                EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return ns::RawName(file.get()) == "new.txt"; }));
            } else {
                EXPECT_EQ(RenameTo(file, "new.txt"), kNodeNoErr);
            }
        };
        ns::SetNameTextHookForTesting(RenameDuringTextRead);
        QOString* name = nullptr;
        QOString* displayName = nullptr;
        if (c.bulk) {
            const NodeRef nodes[1] = {file.get()};
            ns::CopyNamesOfNodes(nodes, 1, &name, &displayName);
        } else {
            name = ns::CopyName(file.get());
        }
        ns::SetNameTextHookForTesting(nullptr);
        gTextReadItem = nullptr;
        EXPECT_FALSE(gDuringTextRead) << "the read took no name";
        gDuringTextRead = nullptr;
        if (name) name->release();
        if (displayName) displayName->release();
        EXPECT_EQ(StringProperty(file, kNodePropertyName), "new.txt");
        EXPECT_EQ(StringProperty(file, kNodePropertyDisplayName), "new.txt");
        EXPECT_EQ(NodeValidate(file.get()), kNodeNoErr);
    }
}

} // namespace
