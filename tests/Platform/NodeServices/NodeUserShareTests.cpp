// The folders this user shares (Samba user shares): the share files' "path=" lines, only files the
// user owns, the published folders container's children and the published-folder mark.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace nstest;

namespace {

void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ShareFile(const std::string& path) {
    return "#VERSION 2\npath=" + path + "\ncomment=\nusershare_acl=S-1-1-0:R,\nguest_ok=n\nsharename=x\n";
}

struct ShareFolder {
    explicit ShareFolder(const std::filesystem::path& path) {
        std::filesystem::create_directories(path);
        ns::SetUserShareFolderForTesting(path.c_str());
    }
    ~ShareFolder() { ns::SetUserShareFolderForTesting(nullptr); }
};

std::vector<NodeRef> Children(const Node& folder, std::vector<Node>& keep) {
    std::vector<NodeRef> out;
    NodeIteratorRef it = nullptr;
    if (NodeNewIterator(folder.get(), nullptr, 0, &it) != kNodeNoErr) return out;
    for (NodeRef child = NodeIteratorFirst(it); child; child = NodeIteratorNext(it)) {
        keep.emplace_back(CopyNodeRef(child));
        out.push_back(child);
    }
    DisposeNodeIterator(it);
    return out;
}

} // namespace

TEST(NodeUserShares, TheShareFilesPathLine) {
    const struct {
        std::string text;
        std::optional<std::string> path;
    } cases[] = {
        {ShareFile("/home/a/Public"), "/home/a/Public"},
        {"path=/srv/x/\r\n", "/srv/x"},
        {"sharename=x\npath=/\n", "/"},
        {"comment=path=/not/this\n", std::nullopt},
        {"path=relative/folder\n", std::nullopt},
        {"path=\n", std::nullopt},
        {std::string("path=/a\0b\n", 10), std::nullopt},
        {"", std::nullopt},
        {"path=/first\npath=/second\n", "/first"},
        {"path=/with\nnewline", "/with"},
        // A carriage return ends a line only before a line feed; one inside names no folder.
        {"path=/srv/a\rname=x\r\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ns::UserSharePath(c.text), c.path);
    }
}

TEST(NodeUserShares, TheUsersOwnSharesArePublishedFoldersAndOthersAreSkipped) {
    rovantest::TempDir dir;
    dir.tree({"mine/", "theirs/", "gone-folder-parent/", "plain/", "file.txt"});
    ShareFolder shares(dir / "usershares");
    Write(dir / "usershares/mine", ShareFile((dir / "mine").string()));
    Write(dir / "usershares/theirs", ShareFile((dir / "theirs").string()));
    Write(dir / "usershares/missing", ShareFile((dir / "gone-folder-parent/missing").string()));
    Write(dir / "usershares/file", ShareFile((dir / "file.txt").string()));
    // A share file someone else owns names a folder of this user: not this user's share.
    const bool canChown = chown((dir / "usershares/theirs").c_str(), geteuid() + 1, getegid()) == 0;
    // A link to a share file is not one.
    std::filesystem::create_symlink(dir / "usershares/mine", dir / "usershares/link");

    Node mine = FromPath(dir / "mine"), theirs = FromPath(dir / "theirs"), plain = FromPath(dir / "plain");
    Node file = FromPath(dir / "file.txt");
    EXPECT_EQ(Kinds(mine, kNodeIsPublishedFolder), kNodeIsPublishedFolder);
    EXPECT_EQ(Kinds(plain, kNodeIsPublishedFolder), 0u);
    EXPECT_EQ(Kinds(file, kNodeIsPublishedFolder), 0u) << "only folders";
    if (canChown) {
        EXPECT_EQ(Kinds(theirs, kNodeIsPublishedFolder), 0u);
    }

    Node container;
    ASSERT_EQ(NodeCopySpecialFolder(kNodeSpecialFolderPublishedFolders, container.out(), nullptr, 0),
              kNodeNoErr);
    std::vector<Node> keep;
    std::vector<NodeRef> children = Children(container, keep);
    if (canChown) {
        EXPECT_EQ(children, std::vector<NodeRef>{mine.get()}) << "the existing folders of own share files";
    }

    // A share removed: read again, no longer published.
    std::filesystem::remove(dir / "usershares/mine");
    std::filesystem::remove(dir / "usershares/link");
    EXPECT_EQ(Kinds(mine, kNodeIsPublishedFolder), 0u);
    keep.clear();
    EXPECT_TRUE(Children(container, keep).empty() || !canChown);

    // No share-file folder at all: nothing published.
    ns::SetUserShareFolderForTesting((dir / "no-such-folder").c_str());
    EXPECT_TRUE(ns::UserShareFolders().empty());
}

// While the published folders container is observed for its children, the share-file folder is
// watched: a folder whose share appears is added, one whose share goes is deleted, one whose share
// file is written again is changed; the folder itself may come only later.
TEST(NodeUserShares, TheContainersRegistrationsHearSharesComeChangeAndGo) {
    rovantest::TempDir dir;
    dir.tree({"one/", "two/"});
    const std::filesystem::path shares = dir / "usershares";
    ns::SetUserShareFolderForTesting(shares.c_str()); // missing at first: it is made below
    struct Reset {
        ~Reset() { ns::SetUserShareFolderForTesting(nullptr); }
    } reset;
    Node container;
    ASSERT_EQ(NodeCopySpecialFolder(kNodeSpecialFolderPublishedFolders, container.out(), nullptr, 0),
              kNodeNoErr);
    Node one = FromPath(dir / "one"), two = FromPath(dir / "two");
    Recorder recorder;
    ASSERT_EQ(recorder.Register(container, kNodeNotifyChildren), kNodeNoErr);
    NodeRef c = container.get();

    // The folder appears, then a share in it (written as `net usershare` does: a new file
    // renamed into place).
    std::filesystem::create_directory(shares);
    Write(shares / ".tmp-one", ShareFile((dir / "one").string()));
    std::filesystem::rename(shares / ".tmp-one", shares / "one");
    EXPECT_TRUE(recorder.WaitFor(kNodeEventChildAdded, c, one.get()));
    EXPECT_EQ(Kinds(one, kNodeIsPublishedFolder), kNodeIsPublishedFolder);

    // Written again in place, naming the same folder: changed.
    recorder.clear();
    Write(shares / "one", ShareFile((dir / "one").string()) + "comment=again\n");
    EXPECT_TRUE(recorder.WaitFor(kNodeEventChildChanged, c, one.get()));
    EXPECT_FALSE(recorder.has(kNodeEventChildAdded, c, one.get()));

    // Written again naming another folder: the first goes, the second comes.
    recorder.clear();
    Write(shares / "one", ShareFile((dir / "two").string()));
    EXPECT_TRUE(recorder.WaitFor(kNodeEventChildAdded, c, two.get()));
    EXPECT_TRUE(recorder.WaitFor(kNodeEventChildDeleted, c, one.get()));
    EXPECT_EQ(Kinds(one, kNodeIsPublishedFolder), 0u);
    EXPECT_EQ(Kinds(two, kNodeIsPublishedFolder), kNodeIsPublishedFolder);

    // A second share of the same folder adds nothing; removing one of the two removes nothing.
    recorder.clear();
    Write(shares / "again", ShareFile((dir / "two").string()));
    EXPECT_TRUE(recorder.WaitFor(kNodeEventChildChanged, c, two.get()));
    std::filesystem::remove(shares / "one");
    Write(shares / "marker", ShareFile((dir / "one").string()));
    EXPECT_TRUE(recorder.WaitFor(kNodeEventChildAdded, c, one.get()));
    EXPECT_FALSE(recorder.has(kNodeEventChildDeleted, c, two.get()));

    // The share files go: deleted.
    recorder.clear();
    std::filesystem::remove(shares / "again");
    std::filesystem::remove(shares / "marker");
    EXPECT_TRUE(recorder.WaitFor(kNodeEventChildDeleted, c, two.get()));
    EXPECT_TRUE(recorder.WaitFor(kNodeEventChildDeleted, c, one.get()));

    // The whole folder goes and comes back: its shares are heard again.
    recorder.clear();
    std::filesystem::remove_all(shares);
    std::filesystem::create_directory(shares);
    Write(shares / "one", ShareFile((dir / "one").string()));
    EXPECT_TRUE(recorder.WaitFor(kNodeEventChildAdded, c, one.get()));
    recorder.Unregister(container, kNodeNotifyChildren);
}
