// Reading a folder's children ahead of their first listing: a listing made meanwhile joins the
// reading, the children's stat data is what is on disk, changes made after the reading are still
// listed, folders that cannot be read answer as they do without it, and a prefetch that nobody
// used leaves no listing behind.
#include "Platform/NodeServices/NodeServices.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;
using namespace nstest;

namespace {

// The names and logical sizes of the folder's children, from a listing without a request. A child
// listed twice shows as an extra name, so that the answer differs from the disk's.
std::map<std::string, int64_t> ListWithSizes(const Node& folder, OSStatus* status = nullptr) {
    std::map<std::string, int64_t> out;
    NodeIteratorRef it = nullptr;
    const OSStatus st = NodeNewIterator(folder.get(), nullptr, kNodeIteratorStandard, &it);
    if (status) *status = st;
    if (st != kNodeNoErr) return out;
    for (NodeRef n = NodeIteratorFirst(it); n; n = NodeIteratorNext(it)) {
        int64_t size = -1;
        GetNodePropertyAsInt64(n, kNodePropertyLogicalSize, &size, nullptr, 0);
        const std::string name = StringProperty(Node(CopyNodeRef(n)), kNodePropertyName);
        if (!out.emplace(name, size).second) out["listed twice: " + name] = size;
    }
    DisposeNodeIterator(it);
    return out;
}

std::map<std::string, int64_t> DiskWithSizes(const fs::path& folder) {
    std::map<std::string, int64_t> out;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        out[e.path().filename().string()] = e.is_regular_file() ? int64_t(e.file_size()) : -1;
    return out;
}

int ErrnoOfLastListing(const Node& folder) {
    KFErrorRef error = NodeCopyEnumeratorError(folder.get());
    const int code = error ? int(error->code()) : 0;
    if (error) error->release();
    return code;
}

TEST(NodePrefetch, AListingJoinsTheReadingAndLaterChangesAreStillListedTsan) {
    rovantest::TempDir dir;
    // Enough children for the reading to be in parts, of sizes that tell them apart.
    for (int i = 0; i < 20000; ++i)
        dir.file("f" + std::to_string(i), std::string(size_t(i % 7), 'x'));
    Node folder = FromPath(dir.path());
    NodePrefetchRef prefetch = NodeStartPrefetch(folder.get());
    ASSERT_NE(prefetch, nullptr);
    // Made while the reading may still be going on: the listing waits for it and is complete.
    EXPECT_EQ(ListWithSizes(folder), DiskWithSizes(dir.path()));

    // Changed after the reading, outside the layer: the watch the prefetch holds reports each
    // change, so the kept listing and the stat data follow the disk.
    dir.file("added", "12345");
    fs::remove(dir / "f3");
    fs::rename(dir / "f4", dir / "renamed");
    dir.file("f5", "grown to eighteen.");
    const std::map<std::string, int64_t> changed = DiskWithSizes(dir.path());
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return ListWithSizes(folder) == changed; }));
    NodeEndPrefetch(prefetch);
}

void LockedFolderInChild() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    char root[] = "/tmp/rovan-prefetch-XXXXXX";
    if (!mkdtemp(root)) _exit(77);
    const std::string locked = std::string(root) + "/locked";
    mkdir(locked.c_str(), 0700);
    close(open((locked + "/inside").c_str(), O_CREAT | O_WRONLY, 0644));
    chmod(locked.c_str(), 0);
    int failures = 0;
    {
        Node folder = FromPath(locked);
        NodePrefetchRef prefetch = NodeStartPrefetch(folder.get());
        failures += prefetch == nullptr;
        OSStatus status = kNodeNoErr;
        failures += !ListWithSizes(folder, &status).empty() || status != kNodeAccessDeniedErr;
        failures += ErrnoOfLastListing(folder) != EACCES;
        NodeEndPrefetch(prefetch);
        // Readable again: listed at once, nothing of the failed reading kept.
        chmod(locked.c_str(), 0700);
        failures += ListWithSizes(folder, &status).size() != 1 || status != kNodeNoErr;
        failures += ErrnoOfLastListing(folder) != 0;
    }
    unlink((locked + "/inside").c_str());
    rmdir(locked.c_str());
    rmdir(root);
    _exit(failures ? 1 : 0);
}

TEST(NodePrefetch, FoldersThatCannotBeReadAnswerAsWithoutIt) {
    rovantest::TempDir dir;
    dir.file("file", "");
    dir.dir("gone");
    const Node gone = FromPath(dir / "gone");
    fs::remove(dir / "gone");
    const struct {
        const char* what;
        Node folder;
        OSStatus status;
        int error;
    } cases[] = {
        {"a file", FromPath(dir / "file"), kNodeNotFolderErr, ENOTDIR},
        {"a folder removed", gone, kNodeNotFoundErr, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NodePrefetchRef prefetch = NodeStartPrefetch(c.folder.get());
        OSStatus status = kNodeNoErr;
        EXPECT_TRUE(ListWithSizes(c.folder, &status).empty());
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(ErrnoOfLastListing(c.folder), c.error);
        NodeEndPrefetch(prefetch);
    }
    EXPECT_EQ(NodeStartPrefetch(nullptr), nullptr);
    NodeEndPrefetch(nullptr);
    // Permissions bind only a user who is not root.
    const int child = rovantest::RunInChildWithNodeEvents(LockedFolderInChild);
    if (child != 77) { EXPECT_EQ(child, 0); }
}

TEST(NodePrefetch, AnUnusedPrefetchLeavesNoListingBehind) {
    rovantest::TempDir dir;
    dir.tree({"a", "b"});
    Node folder = FromPath(dir.path());
    NodeEndPrefetch(NodeStartPrefetch(folder.get()));
    // Nobody watches the folder any more: a listing reads it again at once, so an item made a
    // moment ago is in it (a kept listing would wait for its event).
    dir.file("c", "");
    EXPECT_EQ(ListWithSizes(folder), DiskWithSizes(dir.path()));
    // The same while someone else watches: then the listing stays, kept current.
    Recorder recorder;
    NodePrefetchRef prefetch = NodeStartPrefetch(folder.get());
    ASSERT_EQ(recorder.Register(folder, kNodeNotifyChildren), kNodeNoErr);
    EXPECT_EQ(ListWithSizes(folder).size(), 3u);
    NodeEndPrefetch(prefetch);
    dir.file("d", "");
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        recorder.Drain();
        return ListWithSizes(folder) == DiskWithSizes(dir.path());
    }));
    ASSERT_EQ(recorder.Unregister(folder, kNodeNotifyChildren), kNodeNoErr);
}

} // namespace
