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
