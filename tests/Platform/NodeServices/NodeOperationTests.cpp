// The operation engine on real folders: copies, moves, duplicates and deletions compared byte for
// byte, cancels that leave nothing half-made, conflicts answered from the main thread, and the
// sub-operations with their reports.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeOperations.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QOThread.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace nodeoptest {

using nstest::FromPath;
using nstest::Kinds;
using nstest::Node;
using rovantest::TempDir;
namespace fs = std::filesystem;

// Everything a user would lose of a tree, by raw names: kind, mode, contents or link text, user
// attributes, modification time (ns) and the allocated extent of sparse files.
std::map<std::string, std::string> Snapshot(const std::string& path, const std::string& rel = "") {
    // Keys are paths relative to the top, with "" for the top itself, so trees in different places
    // compare equal when their items do. A missing path gives an empty map; a test that relies on
    // equality should make sure its first snapshot is not empty.
    std::map<std::string, std::string> out;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return out;
    // The mode includes the type bits, so a file and a folder with the same permissions still
    // differ. lstat is used so that a link is described itself and not what it points to.
    std::string entry = std::to_string(st.st_mode) + " m" + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) {
        entry += " data:" + rovantest::FileContents(path);
        // st_blocks counts units of 512 bytes. The fixture's sparse file has a size of 16777220
        // bytes but few blocks, giving 1; a copy that wrote the hole out as zeros would give 0
        // with identical contents.
        entry += " sparse:" + std::to_string(st.st_blocks * 512 < st.st_size);
    } else if (S_ISLNK(st.st_mode)) {
        char buf[4096];
        ssize_t n = readlink(path.c_str(), buf, sizeof buf);
        // readlink adds no terminator and returns the length, or -1 on failure, which is clamped
        // to an empty text.
        entry += " link:" + std::string(buf, size_t(std::max<ssize_t>(n, 0)));
    }
    // Linux does not allow user attributes on symbolic links, so there is nothing to read for
    // them.
    if (!S_ISLNK(st.st_mode)) {
        char names[4096];
        ssize_t n = llistxattr(path.c_str(), names, sizeof names);
        std::vector<std::string> list;
        // The names come one after another, each ended by a zero byte. With "user.note" first, the
        // next one starts at 9 + 1 = 10. A failed call returns -1 and the loop does not run.
        for (ssize_t i = 0; i < n; i += ssize_t(strlen(names + i)) + 1)
            list.emplace_back(names + i);
        // The order in which a file system lists attributes is not fixed; without sorting, equal
        // items could produce different texts.
        std::sort(list.begin(), list.end());
        for (auto& name : list) {
            char value[4096];
            ssize_t v = lgetxattr(path.c_str(), name.c_str(), value, sizeof value);
            entry += " x:" + name + "=" + std::string(value, size_t(std::max<ssize_t>(v, 0)));
        }
    }
    out[rel] = entry;
    if (S_ISDIR(st.st_mode)) {
        DIR* dir = opendir(path.c_str());
        while (dirent* e = dir ? readdir(dir) : nullptr) {
            // Both entries have to be skipped, or the recursion would run into the folder itself
            // and its parent.
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
            // The absolute path is for the system calls and the relative one for the key. The
            // order of readdir does not matter because the map sorts by key.
            auto sub = Snapshot(path + "/" + e->d_name, rel + "/" + e->d_name);
            out.insert(sub.begin(), sub.end());
        }
        if (dir) closedir(dir);
    }
    return out;
}


bool Exists(const std::string& path) {
    struct stat st;
    // lstat instead of stat, so a link whose target is missing still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

// A fixture of every kind of item: a name that is not UTF-8, a link, a sparse file, user
// attributes and tags.
std::string MakeFixture(const TempDir& dir) {
    const std::string root = (dir / "Fixture").string();
    dir.dir("Fixture/inner/deeper");
    dir.file("Fixture/plain.txt", "plain bytes\n");
    dir.file("Fixture/inner/deeper/leaf", std::string(5000, 'q'));
    // The bytes ff and fe cannot occur in UTF-8, so any step that passes the name through a text
    // conversion would change it.
    dir.file(std::string("Fixture/na\xff\xfe me"), "odd name");
    dir.file("Fixture/inner/caf\xc3\xa9", "composed");
    // A relative target, which still leads to the copied plain.txt inside a copied tree. The
    // second link leads nowhere, so it can be copied as a link but not by opening its target.
    symlink("../plain.txt", (root + "/inner/link").c_str());
    symlink("/nowhere/at/all", (root + "/broken").c_str());
    {
        int fd = open((root + "/sparse.bin").c_str(), O_CREAT | O_WRONLY, 0640);
        pwrite(fd, "head", 4, 0);
        // Writes 4 bytes at 16 MiB and leaves a hole between them and the 4 at the start. On a
        // file system with sparse files the hole takes no blocks.
        pwrite(fd, "tail", 4, 16 << 20);
        close(fd);
    }
    // The lengths count the bytes without a terminator: 7 for <tags/>, 8 for Red,Work and 11 for
    // the folder's note.
    setxattr((root + "/plain.txt").c_str(), "user.rovan.tags", "<tags/>", 7, 0);
    setxattr((root + "/plain.txt").c_str(), "user.xdg.tags", "Red,Work", 8, 0);
    setxattr((root + "/inner").c_str(), "user.note", "folder attr", 11, 0);
    // An unusual mode, readable by others but not by the group, which is unlikely to arise from
    // defaults if the copy forgets to set it.
    chmod((root + "/inner/deeper/leaf").c_str(), 0604);
    // Times last: the writes above moved the folders' times.
    const timespec times[2] = {{1000000, 123456789}, {1500000, 987654321}};
    for (const char* rel : {"/plain.txt", "/inner", "/inner/deeper", "/inner/deeper/leaf", "/sparse.bin", ""})
        utimensat(AT_FDCWD, (root + rel).c_str(), times, AT_SYMLINK_NOFOLLOW);
    // The link is stamped itself, not the file it leads to, because of the no-follow flag. Items
    // not stamped here keep the time of their creation, which a snapshot compares all the same.
    utimensat(AT_FDCWD, (root + "/inner/link").c_str(), times, AT_SYMLINK_NOFOLLOW);
    return root;
}

// Runs one operation over records and records its reports.
struct OpRun {
    // The monitor points at the status beside it and the callbacks hold this object's address, so
    // an OpRun has to stay where it was built until its operation is disposed.
    OperationMonitor monitor;
    OperationStatus status;
    // The engine gets pointers to these elements. All records must be added before start(),
    // because a growing vector would move them.
    std::vector<OperationRecord> records;
    size_t next = 0;
    NodeOperationRef op = nullptr;

    // Guards the four lists below, which the callbacks fill while the test's thread may be reading
    // them.
    std::mutex lock;
    std::vector<std::string> reports; // "start 20", "done 20", "error -48", "conflict", "complete"
    // The nodes the engine handed over with each finished sub-operation, null where it failed.
    // They are owned here and released in the destructor.
    std::vector<NodeRef> completedNodes;
    std::vector<int32_t> errors;
    std::vector<OperationStatus> statuses;
    std::atomic<bool> completed{false};
    std::atomic<int> conflicts{0};
    // The thread checks are flags and not assertions, so the callbacks only note what they see and
    // the test judges it on its own thread.
    std::atomic<bool> conflictOnMain{false};
    std::atomic<bool> callbackOnMain{false};
    std::atomic<int> warnings{0};
    // Called inside the engine's callback, on the thread that reports, before the operation can go
    // on.
    std::function<void(OperationErrorRecord*)> onConflict;
    std::function<void(OperationErrorRecord*)> onWarning;

    OpRun() { monitor.fStatus = &status; }
    ~OpRun() {
        // The operation goes first: once it is disposed no callback arrives that could touch the
        // records and lists being released after it.
        NodeDisposeOperation(op);
        // The third owned slot holds the item that a record resulted in, and releasing it is up to
        // the owner of the records. It stays null for a record that produced nothing.
        for (auto& r : records)
            DisposeNode(r.fOwned[2]);
        for (NodeRef n : completedNodes)
            DisposeNode(n);
    }

    void add(NodeRef source, NodeRef destination, uint32_t type, NodePropertyListRef list = nullptr) {
        OperationRecord r;
        // The raw refs are stored without a reference of their own, so the test has to keep its
        // nodes and the property list alive until the operation is done.
        r.fSource = source;
        r.fDestination = destination;
        r.fType = type;
        r.fPropertyList = list;
        records.push_back(r);
    }

    static OperationRecord* First(void* data) {
        auto* run = static_cast<OpRun*>(data);
        // Starting over is allowed: the position is reset, so the engine can go through the
        // records more than once.
        run->next = 0;
        return Next(data);
    }
    static OperationRecord* Next(void* data) {
        auto* run = static_cast<OpRun*>(data);
        // Hands out a pointer into the vector, not a copy, which is how the engine's results such
        // as fCompletion become visible in records. Null ends the iteration.
        return run->next < run->records.size() ? &run->records[run->next++] : nullptr;
    }

    void note(std::string what) {
        // Checked for every report that goes through here, so one report on the main thread is
        // enough to set the flag for the whole run.
        if (QOIsMainThread()) callbackOnMain = true;
        std::lock_guard guard(lock);
        reports.push_back(std::move(what));
    }

    OSStatus start() {
        OperationSource source{{this, First, Next}, &monitor};
        OperationCallbacks callbacks;
        callbacks.fStatus = [this](OperationStatus status) {
            if (QOIsMainThread()) callbackOnMain = true;
            std::lock_guard guard(lock);
            statuses.push_back(status);
        };
        callbacks.fCompleted = [this] {
            // The report is written before the flag is raised, so a test that was woken by wait()
            // finds "complete" already in the list.
            note("complete");
            completed = true;
        };
        callbacks.fConflict = [this](OperationErrorRecord* record, const OperationIterator*) {
            if (QOIsMainThread()) conflictOnMain = true;
            // The report is noted and counted before the hook runs, since the hook may publish the
            // pending event and wake the test at once.
            note("conflict");
            ++conflicts;
            if (onConflict) onConflict(record);
        };
        callbacks.fWarning = [this](OperationErrorRecord* record) {
            note("warning");
            ++warnings;
            if (onWarning) onWarning(record);
        };
        callbacks.fError = [this](OperationErrorRecord* record, const OperationIterator*) {
            // note() takes the lock and lets it go before it is taken again here. With the two
            // lines swapped the thread would wait for itself, because the mutex is not recursive.
            note("error " + std::to_string(record->fStatus));
            std::lock_guard guard(lock);
            errors.push_back(record->fStatus);
        };
        callbacks.fSuboperationStarted = [this](uint32_t code) { note("start " + std::to_string(code)); };
        callbacks.fSuboperationCompleted = [this](uint32_t code, NodeRef node) {
            // A finished step without a node is written as "done 21 nil", so a single list shows
            // both the order of the steps and which of them failed.
            note("done " + std::to_string(code) + (node ? "" : " nil"));
            std::lock_guard guard(lock);
            completedNodes.push_back(node);
        };
        return NodeTLCreateOperation(&source, &op, &callbacks, nullptr, 0, 0);
    }

    bool wait() {
        // Returns false after 60 seconds, so an operation that hangs fails its test at the
        // assertion instead of blocking the run.
        return rovantest::WaitUntil([&] { return completed.load(); }, 60);
    }
    std::vector<int32_t> errorList() {
        // Returns a copy made under the lock, so the caller can compare it while further reports
        // may still arrive.
        std::lock_guard guard(lock);
        return errors;
    }
    std::vector<std::string> reportList() {
        std::lock_guard guard(lock);
        return reports;
    }
};

struct XattrsRefused {
    // The destructor lifts the refusal even when an assertion leaves the test early; otherwise the
    // tests after it would run with attributes refused.
    XattrsRefused() { ns::SetXattrsRefusedForTesting(true); }
    ~XattrsRefused() { ns::SetXattrsRefusedForTesting(false); }
};

struct AcceleratorsOff {
    // Takes the wanted state so that one test body can run both ways. The destructor turns the
    // accelerators back on in either case.
    explicit AcceleratorsOff(bool off) { ns::SetCopyAcceleratorsOffForTesting(off); }
    ~AcceleratorsOff() { ns::SetCopyAcceleratorsOffForTesting(false); }
};

// ---------------------------------------------------------------------------------------------

class NodeOperationCopyTest : public ::testing::TestWithParam<bool> {};

// The steps build on each other: the copy and the duplicate need the source in place, the move
// takes it away, and the deletion uses up the copy made first.
TEST_P(NodeOperationCopyTest, CopyMoveDuplicateAndDeleteKeepEveryByte) {
    AcceleratorsOff off(GetParam());
    TempDir dir;
    const std::string fixture = MakeFixture(dir);
    dir.dir("Copies");
    dir.dir("Moved");
    const auto before = Snapshot(fixture);
    // Makes sure there is something to compare. The fixture has ten entries with its top folder,
    // and two empty snapshots would be equal as well.
    ASSERT_GT(before.size(), 8u);

    Node source = FromPath(fixture), copies = FromPath(dir / "Copies"), moved = FromPath(dir / "Moved");
    {
        OpRun run;
        run.add(source.get(), copies.get(), kNodeOperationCopy);
        ASSERT_EQ(run.start(), 0);
        ASSERT_TRUE(run.wait());
        EXPECT_TRUE(run.errorList().empty());
        EXPECT_FALSE(run.callbackOnMain);
        // The snapshots match without adjusting paths because their keys start below the top
        // folder.
        EXPECT_EQ(Snapshot(dir.path() / "Copies/Fixture"), before);
        EXPECT_EQ(rovantest::FolderListing((dir / "Copies").string()), std::set<std::string>{"Fixture"}); // no temporary left
        EXPECT_EQ(run.records[0].fCompletion, 1u);
        EXPECT_EQ(run.status.fStage, kNodeStageFinished);
        // Whatever the total was taken to be, the completed count has to arrive at exactly that
        // number.
        EXPECT_EQ(run.status.fBytesCompleted, run.status.fBytesTotal);
        ASSERT_TRUE(run.records[0].fOwned[2]);
        EXPECT_EQ(ns::AbsolutePath(run.records[0].fOwned[2]), (dir / "Copies/Fixture").string());
        // The last file copied (the kernel's copy where the file systems allow it).
        if (GetParam())
            EXPECT_EQ(ns::LastCopyMethodForTesting(), 3);
        else
            EXPECT_NE(ns::LastCopyMethodForTesting(), 3);
    }
    {
        OpRun run;
        // A duplicate has no destination: it is placed beside its source, and since the name is
        // taken there it becomes "Fixture 2".
        run.add(source.get(), nullptr, kNodeOperationDuplicate);
        ASSERT_EQ(run.start(), 0);
        ASSERT_TRUE(run.wait());
        EXPECT_EQ(Snapshot(dir.path() / "Fixture 2"), before);
        EXPECT_EQ(Snapshot(fixture), before);
    }
    {
        OpRun run;
        run.add(source.get(), moved.get(), kNodeOperationMove);
        ASSERT_EQ(run.start(), 0);
        ASSERT_TRUE(run.wait());
        EXPECT_FALSE(Exists(fixture));
        EXPECT_EQ(Snapshot(dir.path() / "Moved/Fixture"), before);
        ASSERT_TRUE(run.records[0].fOwned[2]);
        EXPECT_EQ(ns::AbsolutePath(run.records[0].fOwned[2]), (dir / "Moved/Fixture").string());
        // The node the engine left in the record has to be valid at the new place, not merely
        // carry the new path.
        EXPECT_EQ(NodeValidate(run.records[0].fOwned[2]), 0);
        EXPECT_TRUE(Kinds(Node(CopyNodeRef(run.records[0].fOwned[2]))) & kNodeIsFolder);
    }
    {
        Node copy = FromPath(dir / "Copies/Fixture");
        OpRun run;
        run.add(copy.get(), nullptr, kNodeOperationDeleteNow);
        ASSERT_EQ(run.start(), 0);
        ASSERT_TRUE(run.wait());
        EXPECT_TRUE(run.errorList().empty());
        EXPECT_TRUE(rovantest::FolderListing((dir / "Copies").string()).empty());
        // The node outlives its item. Validating it is how a holder finds out that the item is
        // gone.
        EXPECT_EQ(NodeValidate(copy.get()), kNodeNotFoundErr);
    }
}

// The parameter means "accelerators off", so true is the plain read and write run.
INSTANTIATE_TEST_SUITE_P(Accelerated, NodeOperationCopyTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ReadWrite" : "CloneOrRange"; });

TEST(NodeOperationTest, CopyUnderCLocaleKeepsRawNames) {
    rovantest::ScopedEnv env({{"LC_ALL", "C.UTF-8"}});
    TempDir dir;
    // Two continuation bytes without a leading byte are not valid UTF-8, so the name survives only
    // if it is carried as raw bytes.
    dir.file(std::string("src/\x80\x81.bin"), "x");
    dir.dir("dst");
    Node src = FromPath(dir / "src"), dst = FromPath(dir / "dst"), file;
    // The length 6 is the 2 odd bytes plus the 4 of ".bin". The child is looked up by its bytes
    // and not by a displayed name.
    ASSERT_EQ(NodeCopyChildFromRawName(src.get(), "\x80\x81.bin", 6, file.out()), 0);
    OpRun run;
    run.add(file.get(), dst.get(), kNodeOperationCopy);
    ASSERT_EQ(run.start(), 0);
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(rovantest::FolderListing((dir / "dst").string()), std::set<std::string>{"\x80\x81.bin"});
}

// Tags and settings the destination refuses go to the per-user store, read back through the layer.
TEST(NodeOperationTest, RefusedTagsAndSettingsGoToTheStore) {
    TempDir dir;
    dir.file("src/a.txt", "a");
    dir.dir("dst");
    const std::string file = (dir / "src/a.txt").string();
    // Written with the system call before the refusal is switched on, so the source really carries
    // both attributes.
    ASSERT_EQ(setxattr(file.c_str(), "user.xdg.tags", "Red,Work", 8, 0), 0);
    ASSERT_EQ(setxattr(file.c_str(), "user.xdg.comment", "a note", 6, 0), 0);
    Node a = FromPath(file), dst = FromPath(dir / "dst");
    XattrsRefused refusing;
    OpRun run;
    run.add(a.get(), dst.get(), kNodeOperationCopy);
    ASSERT_EQ(run.start(), 0);
    ASSERT_TRUE(run.wait());
    EXPECT_TRUE(run.errorList().empty());
    EXPECT_EQ(run.warnings, 0) << "nothing is lost: no warning";
    const std::string copy = (dir / "dst/a.txt").string();
    // With a size of 0 the call just asks for the length; -1 means that the attribute is not
    // there.
    EXPECT_EQ(lgetxattr(copy.c_str(), "user.xdg.tags", nullptr, 0), -1); // nothing written to the file
    Node copied = FromPath(copy);
    EXPECT_EQ(nstest::StringProperty(copied, 'cmmt'), "a note");
    KFArrayRef tags = nullptr;
    ASSERT_EQ(NodeCopyPropertyAsKFArray(copied.get(), 'ftat', &tags, nullptr, 0), 0);
    ASSERT_TRUE(tags);
    ASSERT_EQ(tags->count(), 2u);
    // The order of the tags is kept: "Red,Work" must come back with Red in front.
    auto* first = static_cast<QODictionary*>(tags->objectAtIndex(0));
    EXPECT_EQ(static_cast<QOString*>(first->objectForKey(kRovanTagNameKey))->utf8(), "Red");
    KFRelease(tags);
}

// Other user attributes the destination refuses are lost: the engine warns once per operation
// with the texts and the two ways out of an alert, waits for the reply, then stops (-128, nothing
// left under a final name, the source whole) or goes on without them.
TEST(NodeOperationTest, LostAttributesWarnOnceAndTheReplyDecides) {
    // The reply given and whether the copy is expected afterwards. The event in the reply is still
    // null here and is filled in once the engine has asked.
    struct Case {
        const char* name;
        NodeEventReply reply;
        bool copied;
    };
    const Case cases[] = {
        {"stop", {nullptr, kNodeResolutionStop, kNodeUserCanceledErr}, false},
        {"go on", {nullptr, kNodeResolutionNone, 0}, true},
    };
    XattrsRefused refusing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.file("src/Tree/a.txt", "a");
        dir.file("src/Tree/b.txt", "b");
        dir.dir("dst");
        // Both files carry an attribute that gets lost, which is what makes the count of a single
        // warning meaningful.
        for (const char* name : {"a.txt", "b.txt"})
            ASSERT_EQ(setxattr((dir / "src/Tree" / name).c_str(), "user.note", "kept", 4, 0), 0);
        const auto before = Snapshot((dir / "src/Tree").string());
        Node tree = FromPath(dir / "src/Tree"), dst = FromPath(dir / "dst");
        OpRun run;
        // Set on the engine's thread and awaited on the test's, hence atomic.
        std::atomic<NodeOperationEventRef> pending{nullptr};
        std::atomic<OperationErrorRecord*> seen{nullptr};
        run.onWarning = [&](OperationErrorRecord* record) {
            // Stored before the pending event on purpose: the test waits for the event and then
            // reads this pointer, which has to be there by that time.
            seen = record;
            pending = run.monitor.fPendingEvent;
        };
        run.add(tree.get(), dst.get(), kNodeOperationCopy);
        ASSERT_EQ(run.start(), 0);
        ASSERT_TRUE(rovantest::WaitUntil([&] { return pending.load() != nullptr; }, 30));
        EXPECT_FALSE(run.completed) << "the worker waits for the reply";
        OperationStatus now;
        EXPECT_EQ(NodeGetStatus(run.op, &now), 0);
        EXPECT_EQ(std::u16string(now.fCurrentName.unicode, now.fCurrentName.length), u"Tree")
            << "the status names the record's item";
        // A prefix test: rfind with position 0 can only match at the very start. Temporary items
        // under the engine's hidden names are allowed while it waits.
        for (const std::string& name : rovantest::FolderListing((dir / "dst").string()))
            EXPECT_EQ(name.rfind(".rovan-op-", 0), 0u) << "nothing under a final name meanwhile: " << name;
        // Read while the worker is held up by the open question, so the record cannot change
        // underneath. It must not be used after the reply.
        const OperationErrorRecord& record = *seen.load();
        EXPECT_EQ(record.fWord, kNodeOperationCopy);
        EXPECT_EQ(record.fResolution, kNodeResolutionNone) << "going on is proposed";
        const std::string path = record.fPath;
        // Either file may be reached first, because the order inside a folder is not fixed.
        EXPECT_TRUE(path == (dir / "src/Tree/a.txt").string() || path == (dir / "src/Tree/b.txt").string())
            << path;
        const auto* error = static_cast<const QOError*>(record.fError);
        ASSERT_NE(error, nullptr);
        EXPECT_NE(error->localizedDescription()->utf8().find(fs::path(path).filename().string()),
                  std::string::npos)
            << error->localizedDescription()->utf8();
        ASSERT_NE(error->localizedRecoverySuggestion(), nullptr);
        EXPECT_GT(error->localizedRecoverySuggestion()->length(), 0u);
        ASSERT_NE(error->localizedRecoveryOptions(), nullptr);
        EXPECT_EQ(error->localizedRecoveryOptions()->count(), 2u) << "stop, or go on";
        NodeEventReply reply = c.reply;
        reply.fEvent = pending.load();
        EXPECT_EQ(NodeEventPostReply(&reply), 0);
        ASSERT_TRUE(run.wait());
        EXPECT_EQ(run.warnings, 1) << "one warning for the operation, not one per item";
        // The first reply used up the event, so the same reply sent again finds nothing to answer.
        EXPECT_EQ(NodeEventPostReply(&reply), kNodeNoSuchOperationErr);
        EXPECT_EQ(Snapshot((dir / "src/Tree").string()), before);
        if (c.copied) {
            EXPECT_TRUE(run.errorList().empty());
            EXPECT_EQ(rovantest::FolderListing((dir / "dst/Tree").string()), (std::set<std::string>{"a.txt", "b.txt"}));
            EXPECT_EQ(rovantest::FileContents(dir / "dst/Tree/b.txt"), "b");
            // Going on means that the file arrives without the attribute, not that the attribute
            // is forced onto it.
            EXPECT_EQ(lgetxattr((dir / "dst/Tree/a.txt").c_str(), "user.note", nullptr, 0), -1);
            EXPECT_EQ(run.records[0].fCompletion, 1u);
        } else {
            EXPECT_EQ(run.errorList(), std::vector<int32_t>{kNodeUserCanceledErr});
            // Stopping takes the temporary tree away too, although some of its items may already
            // have been written.
            EXPECT_TRUE(rovantest::FolderListing((dir / "dst").string()).empty());
            EXPECT_EQ(run.records[0].fCompletion, 0u);
            EXPECT_EQ(run.monitor.fStopWord, 1u);
        }
    }
}

// A move within a file system carries the per-user store's entries of each item, and of what is
// inside a moved folder, to the new place; more records than the engine moves at once in the store.
TEST(NodeOperationTest, MoveCarriesTheStoresEntries) {
    TempDir dir;
    dir.file("src/Folder/inner.txt", "inside");
    const int files = 1100;
    for (int i = 0; i < files; ++i)
        dir.file("src/f" + std::to_string(i), "");
    dir.dir("dst");
    XattrsRefused refusing; // the values go to the store, and are read from it
    // The first and the last of the numbered files and one item inside the moved folder get a
    // comment, so a batch left out at either end of the list would show.
    ASSERT_EQ(NodeSetPropertyAsKFString(FromPath(dir / "src/f0").get(), kNodePropertyComment, QOSTR("first"),
                                        nullptr, 0),
              0);
    ASSERT_EQ(NodeSetPropertyAsKFString(FromPath(dir / "src/f1099").get(), kNodePropertyComment,
                                        QOSTR("last"), nullptr, 0),
              0);
    ASSERT_EQ(NodeSetPropertyAsKFString(FromPath(dir / "src/Folder/inner.txt").get(), kNodePropertyComment,
                                        QOSTR("inside"), nullptr, 0),
              0);
    Node dst = FromPath(dir / "dst");
    // These nodes own what the records merely refer to, so they have to outlive the run. With the
    // folder there are 1101 records.
    std::vector<Node> sources;
    sources.push_back(FromPath(dir / "src/Folder"));
    for (int i = 0; i < files; ++i)
        sources.push_back(FromPath(dir / ("src/f" + std::to_string(i))));
    OpRun run;
    for (const Node& source : sources)
        run.add(source.get(), dst.get(), kNodeOperationMove);
    ASSERT_EQ(run.start(), 0);
    ASSERT_TRUE(run.wait());
    EXPECT_TRUE(run.errorList().empty());
    EXPECT_EQ(nstest::StringProperty(FromPath(dir / "dst/f0"), kNodePropertyComment), "first");
    EXPECT_EQ(nstest::StringProperty(FromPath(dir / "dst/f1099"), kNodePropertyComment), "last");
    EXPECT_EQ(nstest::StringProperty(FromPath(dir / "dst/Folder/inner.txt"), kNodePropertyComment), "inside");
    // A file that had no comment must not have picked one up from its neighbours.
    EXPECT_EQ(nstest::StringProperty(FromPath(dir / "dst/f1"), kNodePropertyComment), "");
}

// The owner and group of every item copied, where the user may give them: items of the user's own
// and of others, in a folder that passes its group on to new items.
TEST(NodeOperationTest, CopiesKeepOwnersAndGroups) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser may give items to others";
    TempDir dir;
    dir.file("src/Tree/mine.txt", "m");
    dir.file("src/Tree/theirs.txt", "t");
    dir.dir("src/Tree/shared");
    dir.dir("dst");
    const std::string tree = (dir / "src/Tree").string();
    // Plain numbers that need no matching account, different for user and group so that mixing the
    // two up would show.
    ASSERT_EQ(chown((tree + "/theirs.txt").c_str(), 4321, 4322), 0);
    ASSERT_EQ(chown((tree + "/shared").c_str(), 0, 4323), 0);
    // The set-group-id bit makes Linux give items created inside the folder its group, 4323. The
    // copy's own folder does the same once it has the bit, so relying on inheritance is not
    // enough.
    ASSERT_EQ(chmod((tree + "/shared").c_str(), 02775), 0);
    dir.file("src/Tree/shared/inner.txt", "i"); // the folder's group
    dir.file("src/Tree/shared/odd.txt", "o");
    // This file has group 0 inside a folder of group 4323. The copy would inherit 4323 on
    // creation, so the engine has to set the group explicitly.
    ASSERT_EQ(chown((tree + "/shared/odd.txt").c_str(), 0, 0), 0);
    Node source = FromPath(tree), dst = FromPath(dir / "dst");
    OpRun run;
    run.add(source.get(), dst.get(), kNodeOperationCopy);
    ASSERT_EQ(run.start(), 0);
    ASSERT_TRUE(run.wait());
    EXPECT_TRUE(run.errorList().empty());
    for (const char* rel :
         {"", "/mine.txt", "/theirs.txt", "/shared", "/shared/inner.txt", "/shared/odd.txt"}) {
        SCOPED_TRACE(rel);
        struct stat from, to;
        ASSERT_EQ(lstat((tree + rel).c_str(), &from), 0);
        ASSERT_EQ(lstat(((dir / "dst/Tree").string() + rel).c_str(), &to), 0);
        EXPECT_EQ(to.st_uid, from.st_uid);
        EXPECT_EQ(to.st_gid, from.st_gid);
        // The mode is compared as a whole, which covers the set-group-id bit of the shared folder
        // as well.
        EXPECT_EQ(to.st_mode, from.st_mode);
    }
}

// Status reports come at most once per status interval (15: a quarter of a second), the first
// without a time estimate, the last with everything counted.
TEST(NodeOperationTest, StatusAtMostOncePerInterval) {
    TempDir dir;
    for (int i = 0; i < 400; ++i)
        dir.file("src/Tree/f" + std::to_string(i), std::string(2048, 'x'));
    dir.dir("dst");
    Node tree = FromPath(dir / "src/Tree"), dst = FromPath(dir / "dst");
    OpRun run;
    // Has to be set before the start, since the first report comes from the preflight.
    run.monitor.fStatusInterval = 15;
    run.add(tree.get(), dst.get(), kNodeOperationCopy);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run.start(), 0);
    ASSERT_TRUE(run.wait());
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lists are read directly from here on, so the lock is held for the rest of the test.
    std::lock_guard guard(run.lock);
    ASSERT_GE(run.statuses.size(), 2u);
    // An upper bound that grows with the time taken: a copy of one second may report at most 1 /
    // 0.25 + 3 = 7 times, while a very quick one is allowed little more than 3.
    EXPECT_LE(double(run.statuses.size()), elapsed / 0.25 + 3); // the preflight, the end, one per interval
    EXPECT_EQ(run.statuses.front().fTimeEstimate, -1);
    EXPECT_EQ(run.statuses.front().fStage, kNodeStagePreflight);
    const OperationStatus& last = run.statuses.back();
    EXPECT_EQ(last.fStage, kNodeStageFinished);
    // One record counts as one item, however much is inside. The file system count is the 400
    // files plus their folder, and the bytes are 400 times 2048, or 819200.
    EXPECT_EQ(last.fItemsTotal, 1);
    EXPECT_EQ(last.fItemsCompleted, 1);
    EXPECT_EQ(last.fFSItemsTotal, 401);
    EXPECT_EQ(last.fFSItemsCompleted, 401);
    EXPECT_EQ(last.fBytesCompleted, 400 * 2048);
    EXPECT_EQ(run.status.fStage, last.fStage); // the monitor's record holds the last report
    EXPECT_EQ(run.status.fBytesCompleted, last.fBytesCompleted);
}

// A cancel in the middle of a file's bytes, the file alone or deep in a folder after items already
// copied: nothing under a final name, no temporary left, the source whole, -128 reported and the
// completion last.
TEST(NodeOperationTest, CancelMidFileLeavesNothingAndSourceWhole) {
    // With plain reads and writes the file goes over in chunks, and the cancel is issued from the
    // hook that runs after a chunk.
    AcceleratorsOff off(true);
    for (const char* rel : {"big.bin", "Tree/inner/big.bin"}) {
        SCOPED_TRACE(rel);
        TempDir dir;
        dir.dir("dst");
        dir.file("Tree/a.txt", "a");
        dir.file("Tree/inner/b.txt", "b");
        const std::string big = (dir / rel).string();
        {
            std::string data(24 << 20, '\0');
            // Fills 24 MiB with a pattern that repeats every 256 bytes: index 0 gives 7, 8 gives
            // 255 and 9 gives 286, stored as 30. Neighbouring bytes differ, so the file has no
            // runs of zeros.
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = char(i * 31 + 7);
            int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
            close(fd);
        }
        // The first component of the path is what gets copied: the file itself in one case, the
        // whole folder Tree in the other.
        const std::string top = (dir / fs::path(rel).begin()->string()).string();
        const auto before = Snapshot(top);
        Node item = FromPath(top), dst = FromPath(dir / "dst");
        // The hook's lambda captures nothing, so it reaches the run through this static. The
        // initializer runs just once, which is why the pointer is assigned anew on each pass.
        static OpRun* current = nullptr;
        OpRun run;
        current = &run;
        ns::SetAfterChunkHookForTesting([](uint64_t) { NodeCancelOperation(current->op); });
        run.add(item.get(), dst.get(), kNodeOperationCopy);
        ASSERT_EQ(run.start(), 0);
        ASSERT_TRUE(run.wait());
        // Taken out before the run is destroyed, as the hook goes through the pointer to it.
        ns::SetAfterChunkHookForTesting(nullptr);
        EXPECT_TRUE(rovantest::FolderListing((dir / "dst").string()).empty());
        EXPECT_EQ(Snapshot(top), before);
        EXPECT_EQ(run.errorList(), std::vector<int32_t>{kNodeUserCanceledErr});
        EXPECT_EQ(run.reportList().back(), "complete");
        // The stop word is how the monitor shows that the operation was ended early; the record's
        // completion stays 0 to match.
        EXPECT_EQ(run.monitor.fStopWord, 1u);
        EXPECT_EQ(run.records[0].fCompletion, 0u);
        OperationStatus status;
        // After a cancel the query itself returns the cancel status, not success with the status
        // in the record.
        EXPECT_EQ(NodeGetStatus(run.op, &status), kNodeUserCanceledErr);
    }
}

// Conflicts: the worker waits (never on the main thread) until the main thread replies.
struct ConflictCase {
    const char* name;
    uint32_t resolution;
    // A status other than 0 makes the operation fail with exactly that status; the resolution sent
    // along is then 0.
    int32_t replyStatus;
    const char* existingAfter; // contents under the name afterwards
    // The statuses expected from the error callback. Skipping is no error, so its list is empty,
    // while stopping reports one.
    std::vector<int32_t> errors;
};

class NodeOperationConflictTest : public ::testing::TestWithParam<ConflictCase> {};

TEST_P(NodeOperationConflictTest, ReplyDecides) {
    const ConflictCase& c = GetParam();
    TempDir dir;
    dir.file("src/a.txt", "new contents");
    dir.file("dst/a.txt", "old contents");
    Node file = FromPath(dir / "src/a.txt"), dst = FromPath(dir / "dst");
    OpRun run;
    std::atomic<NodeOperationEventRef> pending{nullptr};
    // Not atomic, but written before the atomic event is stored and read after that event was
    // seen, so the test's thread gets the finished value.
    OperationErrorRecord* seen = nullptr;
    run.onConflict = [&](OperationErrorRecord* record) {
        seen = record;
        pending = run.monitor.fPendingEvent;
    };
    run.add(file.get(), dst.get(), kNodeOperationCopy);
    ASSERT_EQ(run.start(), 0);
    ASSERT_TRUE(rovantest::WaitUntil([&] { return pending.load() != nullptr; }, 30));
    EXPECT_FALSE(run.completed);
    EXPECT_FALSE(run.conflictOnMain);
    // Masked, because the field may hold other conflict flags beside this one.
    EXPECT_EQ(run.records[0].fConflict & kNodeConflictNameExists, kNodeConflictNameExists);
    EXPECT_EQ(seen->fStatus, kNodeDuplicateNameErr);
    // The path is that of the item already at the destination, not of the source being copied.
    EXPECT_EQ(std::string(seen->fPath), (dir / "dst/a.txt").string());
    NodeEventReply reply{pending.load(), c.resolution, c.replyStatus};
    EXPECT_EQ(NodeEventPostReply(&reply), 0);
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(rovantest::FileContents(dir / "dst/a.txt"), c.existingAfter);
    EXPECT_EQ(rovantest::FileContents(dir / "src/a.txt"), "new contents");
    // Whatever the answer was, one item under one name remains: no second copy and no temporary.
    EXPECT_EQ(rovantest::FolderListing((dir / "dst").string()), std::set<std::string>{"a.txt"});
    EXPECT_EQ(run.errorList(), c.errors);
    // The event ended with its reply: a second one is refused.
    EXPECT_EQ(NodeEventPostReply(&reply), kNodeNoSuchOperationErr);
}

INSTANTIATE_TEST_SUITE_P(
    Resolutions, NodeOperationConflictTest,
    ::testing::Values(ConflictCase{"Replace", kNodeResolutionReplace, 0, "new contents", {}},
                      ConflictCase{"Skip", kNodeResolutionSkip, 0, "old contents", {}},
                      ConflictCase{"SkipAll", kNodeResolutionSkipAll, 0, "old contents", {}},
                      ConflictCase{"Stop", kNodeResolutionStop, 0, "old contents", {kNodeUserCanceledErr}},
                      ConflictCase{"FailureStatus", 0, -15267, "old contents", {-15267}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NodeOperationTest, KeepBothUsesTheMonitorsNameProcedure) {
    TempDir dir;
    dir.file("src/a.txt", "new");
    dir.file("dst/a.txt", "old");
    Node file = FromPath(dir / "src/a.txt"), dst = FromPath(dir / "dst");
    OpRun run;
    // Called to supply the new name when both items are to be kept. The names it is given are
    // ignored here and a fixed one is returned.
    run.monitor.fNameConflictProc = [](const OperationName*, const OperationName*, const NodeNameSyntaxHint*,
                                       OperationName* out) -> OSStatus {
        const char16_t name[] = u"a copy.txt";
        // The length counts UTF-16 units without a terminator, and "a copy.txt" has 10. The
        // terminator is not copied.
        out->length = 10;
        std::copy(name, name + 10, out->unicode);
        return 0;
    };
    run.onConflict = [&](OperationErrorRecord*) {
        // Answered from the callback's own thread: still a reply to the pending event.
        NodeEventReply reply{run.monitor.fPendingEvent, kNodeResolutionKeepBoth, 0};
        EXPECT_EQ(NodeEventPostReply(&reply), 0);
    };
    run.add(file.get(), dst.get(), kNodeOperationCopy);
    ASSERT_EQ(run.start(), 0);
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(rovantest::FileContents(dir / "dst/a.txt"), "old");
    EXPECT_EQ(rovantest::FileContents(dir / "dst/a copy.txt"), "new");
}

TEST(NodeOperationTest, FolderMeetingFolderFillsTheMergeRecord) {
    TempDir dir;
    dir.tree({"src/F/", "src/F/both.txt", "src/F/sub/", "src/F/mine.txt", "dst/F/", "dst/F/both.txt",
              "dst/F/sub/", "dst/F/theirs1", "dst/F/theirs2"});
    Node folder = FromPath(dir / "src/F"), dst = FromPath(dir / "dst");
    OpRun run;
    std::atomic<bool> asked{false};
    OperationMergeRecord merge;
    OSStatus mergeStatus = -1;
    run.onConflict = [&](OperationErrorRecord*) {
        // Asked from inside the conflict callback, while the record is known to be in conflict.
        // The flag is raised after the record is filled, so the test does not read it
        // half-written.
        mergeStatus = NodeCopyMergeRecord(run.op, &run.records[0], &merge);
        asked = true;
    };
    run.add(folder.get(), dst.get(), kNodeOperationCopy);
    ASSERT_EQ(run.start(), 0);
    ASSERT_TRUE(rovantest::WaitUntil([&] { return asked.load(); }, 30));
    ASSERT_EQ(mergeStatus, 0);
    EXPECT_EQ(run.records[0].fConflict & kNodeConflictFolderMerge, kNodeConflictFolderMerge);
    // The record carries its own size.
    EXPECT_EQ(merge.fSize, 80u);
    // The source has both.txt, sub and mine.txt, the destination both.txt, sub, theirs1 and
    // theirs2. Shared are one file and one folder, one item is left on the source side and two on
    // the other, hence 3 and 4 in all.
    EXPECT_EQ(merge.fSharedFiles, 1);
    EXPECT_EQ(merge.fSharedFolders, 1);
    EXPECT_EQ(merge.fSourceOnly, 1);
    EXPECT_EQ(merge.fDestinationOnly, 2);
    EXPECT_EQ(merge.fSourceItems, 3);
    EXPECT_EQ(merge.fDestinationItems, 4);
    EXPECT_TRUE(merge.fURL);
    ASSERT_TRUE(merge.fExisting);
    EXPECT_EQ(ns::AbsolutePath(merge.fExisting), (dir / "dst/F").string());
    // Comes after the last use of the existing item's node, which belongs to the merge record.
    NodeDisposeMergeRecord(&merge);
    NodeCancelOperation(run.op); // wakes the pending conflict
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(run.errorList(), std::vector<int32_t>{kNodeUserCanceledErr});
    // The folder that was already there is untouched: mine.txt did not get in, and nothing was
    // removed.
    EXPECT_EQ(rovantest::FolderListing((dir / "dst/F").string()),
              (std::set<std::string>{"both.txt", "sub", "theirs1", "theirs2"}));
}

// A replace stopped right after the exchange: both items are still there, nothing is lost.
TEST(NodeOperationTest, ReplaceInterruptedAfterExchangeLosesNothing) {
    for (uint32_t type : {kNodeOperationCopy, kNodeOperationMove}) {
        SCOPED_TRACE(type);
        TempDir dir;
        dir.file("src/a.txt", "new contents");
        dir.file("dst/a.txt", "old contents");
        Node file = FromPath(dir / "src/a.txt"), dst = FromPath(dir / "dst");
        OpRun run;
        run.add(file.get(), dst.get(), type);
        // Set on the stored record after add() and before the start, since the engine reads it
        // from there. The conflict count of 0 below confirms that nobody was asked.
        run.records[0].fResolution = kNodeResolutionReplace; // decided beforehand: no question
        // Answering false makes the engine stop at this point, after the two items have changed
        // places and before the old one is cleared away.
        ns::SetAfterExchangeHookForTesting([] { return false; });
        ASSERT_EQ(run.start(), 0);
        ASSERT_TRUE(run.wait());
        ns::SetAfterExchangeHookForTesting(nullptr);
        EXPECT_EQ(run.conflicts, 0);
        EXPECT_EQ(rovantest::FileContents(dir / "dst/a.txt"), "new contents");
        // A multiset, because two files may hold the same text. Both folders are searched, so it
        // does not matter where or under which name the old item was left.
        std::multiset<std::string> contents;
        for (auto& folder : {"src", "dst"})
            for (auto& name : rovantest::FolderListing((dir / folder).string()))
                contents.insert(rovantest::FileContents(dir / folder / name));
        // A copy keeps its source; the old item waits under a hidden name beside the new one.
        if (type == kNodeOperationCopy)
            EXPECT_EQ(contents, (std::multiset<std::string>{"new contents", "new contents", "old contents"}));
        else
            EXPECT_EQ(contents, (std::multiset<std::string>{"new contents", "old contents"}));
    }
}

// Across file systems a move is a copy, flushed, and only then the source goes.
TEST(NodeOperationTest, MoveAcrossFileSystemsDeletesOnlyAfterTheCopy) {
    TempDir dir;
    struct stat a, b;
    // With the same device number on both sides the move would be a plain rename, and the order of
    // copying and deleting could not be observed.
    if (stat("/dev/shm", &b) != 0 || stat(dir.path().c_str(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    char shm[] = "/dev/shm/rovan-op-XXXXXX";
    // mkdtemp replaces the X characters in the array itself, so the array holds the real path from
    // here on.
    ASSERT_TRUE(mkdtemp(shm));
    dir.file("Tree/one.txt", std::string(3 << 20, 'a'));
    dir.file("Tree/sub/two.txt", "two");
    const auto before = Snapshot((dir / "Tree").string());
    Node tree = FromPath(dir / "Tree"), dst = FromPath(shm);
    // Static because the hook's lambda captures nothing and has no other way to reach them.
    static std::string sourcePath;
    static std::atomic<bool> sourceGoneDuringCopy{false};
    sourcePath = (dir / "Tree/one.txt").string();
    // Looks at the source after each chunk. A source that vanished while bytes were still being
    // copied is remembered until the end of the run.
    ns::SetAfterChunkHookForTesting([](uint64_t) {
        if (!Exists(sourcePath)) sourceGoneDuringCopy = true;
    });
    OpRun run;
    run.add(tree.get(), dst.get(), kNodeOperationMove);
    ASSERT_EQ(run.start(), 0);
    ASSERT_TRUE(run.wait());
    ns::SetAfterChunkHookForTesting(nullptr);
    EXPECT_FALSE(sourceGoneDuringCopy);
    EXPECT_TRUE(run.errorList().empty());
    EXPECT_FALSE(Exists((dir / "Tree").string()));
    auto after = Snapshot(std::string(shm) + "/Tree");
    // tmpfs may not keep user attributes; everything here has none.
    EXPECT_EQ(after, before);
    // The folder lies outside the temporary folder of the test and has to be removed separately.
    fs::remove_all(shm);
}

// A destination that is full or read-only: the operation fails with its status and leaves nothing.
TEST(NodeOperationTest, FullOrReadOnlyDestinationFailsAndRemovesWhatItBegan) {
    TempDir dir;
    const std::string mnt = (dir / "mnt").string();
    dir.dir("mnt");
    // Mounting takes privileges that a normal test run may lack; the test is then skipped and not
    // failed.
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small file system";
    // Declared after the temporary folder and therefore destroyed before it, so the mount is gone
    // by the time the folder below it is removed. Detaching works even if something still has the
    // file system in use.
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{mnt};
    dir.file("src/Tree/small.txt", "small");
    // 3 MiB cannot fit into the 1 MiB file system, while the small file beside it can.
    dir.file("src/Tree/large.bin", std::string(3 << 20, 'z'));
    Node tree = FromPath(dir / "src/Tree"), dst = FromPath(mnt);
    {
        OpRun run;
        run.add(tree.get(), dst.get(), kNodeOperationCopy);
        ASSERT_EQ(run.start(), 0);
        ASSERT_TRUE(run.wait());
        EXPECT_EQ(run.errorList(), std::vector<int32_t>{kNodeDiskFullErr});
        // Empty also means that the small file, if it was copied before the space ran out, was
        // taken away again.
        EXPECT_TRUE(rovantest::FolderListing(mnt).empty());
    }
    // The same mount turned read-only: now it is not the space that is missing, and even the small
    // file is refused, with a different status.
    ASSERT_EQ(mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    {
        Node small = FromPath(dir / "src/Tree/small.txt");
        OpRun run;
        run.add(small.get(), dst.get(), kNodeOperationCopy);
        ASSERT_EQ(run.start(), 0);
        ASSERT_TRUE(run.wait());
        EXPECT_EQ(run.errorList(), std::vector<int32_t>{kNodeWritePermissionErr});
        EXPECT_TRUE(rovantest::FolderListing(mnt).empty());
    }
    EXPECT_EQ(rovantest::FileContents(dir / "src/Tree/small.txt"), "small");
}

// A folder copied or moved into itself (or a folder inside it) is refused before anything is made.
TEST(NodeOperationTest, IntoItselfIsRefused) {
    for (uint32_t type : {kNodeOperationCopy, kNodeOperationMove}) {
        SCOPED_TRACE(type);
        TempDir dir;
        dir.file("A/sub/f.txt", "f");
        Node a = FromPath(dir / "A"), sub = FromPath(dir / "A/sub");
        // The folder itself as destination, then a folder inside it; both have to be recognised as
        // lying within the source.
        for (const Node* into : {&a, &sub}) {
            OpRun run;
            run.add(a.get(), into->get(), type);
            // The operation is created all the same. The refusal comes as an error report of the
            // run, not as a result of the call.
            ASSERT_EQ(run.start(), 0);
            ASSERT_TRUE(run.wait());
            EXPECT_EQ(run.errorList(), std::vector<int32_t>{kNodeParamErr});
        }
        // Neither attempt left a folder behind, not even a temporary one.
        EXPECT_EQ(rovantest::FolderListing((dir / "A").string()), std::set<std::string>{"sub"});
        EXPECT_EQ(rovantest::FolderListing((dir / "A/sub").string()), std::set<std::string>{"f.txt"});
    }
}

// After NodeDisposeOperation nothing of the caller's is touched: no report comes, and a reply to
// the event it left is refused.
TEST(NodeOperationTest, DisposedOperationReportsNothingAndRefusesReplies) {
    TempDir dir;
    dir.file("src/a.txt", "new");
    dir.file("dst/a.txt", "old");
    Node file = FromPath(dir / "src/a.txt"), dst = FromPath(dir / "dst");
    auto run = std::make_unique<OpRun>();
    std::atomic<NodeOperationEventRef> pending{nullptr};
    run->onConflict = [&](OperationErrorRecord*) { pending = run->monitor.fPendingEvent; };
    run->add(file.get(), dst.get(), kNodeOperationCopy);
    ASSERT_EQ(run->start(), 0);
    ASSERT_TRUE(rovantest::WaitUntil([&] { return pending.load() != nullptr; }, 30));
    // Already contains "conflict", so the comparison below is between two lists that are not
    // empty.
    const auto reportsBefore = run->reportList();
    NodeDisposeOperation(run->op);
    // The destructor of OpRun disposes the operation as well; with null it has nothing left to
    // dispose.
    run->op = nullptr;
    // The event value is kept from before the disposal and must be refused, not acted on, although
    // it would have replaced the file.
    NodeEventReply reply{pending.load(), kNodeResolutionReplace, 0};
    EXPECT_EQ(NodeEventPostReply(&reply), kNodeNoSuchOperationErr);
    // Gives a late completion 0.2 seconds to turn up; the expectation is that the wait runs out.
    EXPECT_FALSE(rovantest::WaitUntil([&] { return run->completed.load(); }, 0.2));
    EXPECT_EQ(run->reportList(), reportsBefore);
    EXPECT_EQ(rovantest::FileContents(dir / "dst/a.txt"), "old");
}

// ---------------------------------------------------------------------------------------------
// Sub-operations

// The names the numbering procedure below was handed, in order.
std::vector<std::string>& HandedNames() {
    // Shared by the whole process, so a test that compares the list has to clear it first.
    static std::vector<std::string> names;
    return names;
}

// Numbers as a user's numbering does: "name.ext" becomes "name 2.ext", "name 2.ext" "name 3.ext";
// the suffix offered is the refused name's extension.
OSStatus NumberedName(KFStringRef name, KFStringRef suffix, const NodeClientContext* context,
                      QOMutableString** out) {
    // The context's info pointer is a plain counter in the test, raised once per call.
    ++*static_cast<int*>(context->fInfo);
    std::string base = name->utf8();
    const std::string extension = suffix->utf8();
    HandedNames().push_back(base + " | " + extension);
    // Cuts the extension off by its length, so the name has to end with the suffix passed in.
    base.resize(base.size() - extension.size());
    int number = 1;
    const size_t space = base.rfind(' ');
    // Only digits after the last space count as a number. In "taken 2" that is 2, so "taken 3"
    // comes out. "taken" has no number and counts as 1, giving "taken 2". A space at the very end
    // is not a number either.
    if (space != std::string::npos && space + 1 < base.size() &&
        base.find_first_not_of("0123456789", space + 1) == std::string::npos) {
        number = std::stoi(base.substr(space + 1));
        base.resize(space);
    }
    base += " " + std::to_string(number + 1) + extension;
    // The new string is handed over to the caller through out and is not released here. The
    // intermediate string is, once its contents have been set.
    QOMutableString* s = QOMutableString::newMutableString();
    QOString* text = QOString::newWithUTF8String(base.c_str());
    s->setString(text);
    text->release();
    *out = s;
    return 0;
}

struct Context {
    // Goes up with each retain and down with each release, so 0 at the end means they balance.
    // Atomic because the engine may do either on its own thread.
    std::atomic<int> retains{0};
    NodeClientContext context() {
        return NodeClientContext{this, [](void* c) { ++static_cast<Context*>(c)->retains; },
                                 [](void* c) { --static_cast<Context*>(c)->retains; }};
    }
};

// The requests are queued one after another on an operation that stays open until the end request,
// and each one applies to the state the previous one left.
TEST(NodeOperationTest, SuboperationsReportEachItemAndRetryUniqueNames) {
    TempDir dir;
    dir.file("a.txt", "a");
    dir.file("b.txt", "b");
    dir.file("taken", "someone else");
    dir.file("taken 2", "someone else too");
    dir.dir("links");
    Node a = FromPath(dir / "a.txt"), b = FromPath(dir / "b.txt"), here = FromPath(dir.path()),
         links = FromPath(dir / "links");
    Context ctx;
    int uniqueCalls = 0;
    HandedNames().clear();
    NodeClientContext context{&uniqueCalls, [](void* c) { (void)c; }, [](void* c) { (void)c; }};
    OpRun run;
    NodePropertyListRef renameA = NodeNewPropertyList(), renameB = NodeNewPropertyList();
    QOString* taken = QOString::newWithUTF8String("taken");
    QOString* fresh = QOString::newWithUTF8String("fresh");
    // Each record brings its own new name in its property list, which is why the rename request
    // itself passes no string.
    NodePropertyListSetAsKFString(renameA, 'pnam', taken);
    NodePropertyListSetAsKFString(renameB, 'pnam', fresh);
    run.add(a.get(), nullptr, kNodeOperationFileSystem, renameA);
    run.add(b.get(), nullptr, kNodeOperationFileSystem, renameB);
    ASSERT_EQ(run.start(), 0);
    NodeClientContext counted = ctx.context();
    // One request renames both records. The first has to get past two taken names, the second
    // finds its name free and does not call the procedure.
    ASSERT_EQ(NodeRequestSuboperationWithStringAndNode(run.op, kNodeSuboperationRename, nullptr, NumberedName,
                                                       &context, nullptr, nullptr),
              0);
    QOString* folderName = QOString::newWithUTF8String("taken");
    ASSERT_EQ(NodeRequestSuboperationWithStringAndNode(run.op, kNodeSuboperationNewFolder, folderName,
                                                       NumberedName, &context, here.get(), nullptr),
              0);
    // The target is the folder for the links. One link is made for each record, named after the
    // item's new name, which shows that the renames took effect first.
    ASSERT_EQ(NodeRequestSuboperationWithStringAndNode(run.op, kNodeSuboperationAlias, nullptr, nullptr,
                                                       &counted, links.get(), nullptr),
              0);
    // Without the end request the operation would go on waiting for more; the completion comes
    // after everything requested before it.
    ASSERT_EQ(NodeRequestSuboperationWithStringAndNode(run.op, kNodeSuboperationEnd, nullptr, nullptr,
                                                       &counted, nullptr, nullptr),
              0);
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(ctx.retains, 0); // every retain of the context was balanced
    // "taken" and "taken 2" exist: the first rename took the third name, the folder the fourth.
    EXPECT_EQ(rovantest::FileContents(dir / "taken 3"), "a");
    EXPECT_EQ(rovantest::FileContents(dir / "fresh"), "b");
    EXPECT_TRUE(fs::is_directory(dir / "taken 4"));
    EXPECT_EQ(fs::read_symlink(dir / "links/taken 3"), dir / "taken 3");
    EXPECT_EQ(fs::read_symlink(dir / "links/fresh"), dir / "fresh");
    // The rename is refused "taken" and "taken 2" and ends with "taken 3". The folder starts again
    // from "taken", is refused three names because of that rename, and ends with "taken 4".
    EXPECT_EQ(uniqueCalls, 5); // 2 for the rename, 3 for the folder
    // Each time the procedure is handed the name just refused.
    EXPECT_EQ(HandedNames(), (std::vector<std::string>{"taken | ", "taken 2 | ", "taken | ", "taken 2 | ",
                                                       "taken 3 | "}));
    EXPECT_EQ(run.reportList(),
              (std::vector<std::string>{"start 20", "done 20", "start 20", "done 20", "start 21", "done 21",
                                        "start 22", "done 22", "start 22", "done 22", "complete"}));
    ASSERT_EQ(run.completedNodes.size(), 5u);
    EXPECT_EQ(run.completedNodes[0], a.get()); // the rename keeps the node
    EXPECT_EQ(ns::AbsolutePath(run.completedNodes[2]), (dir / "taken 4").string());
    // The record's owned slot is overwritten by later steps, so it now shows the link and not the
    // renamed file.
    EXPECT_EQ(ns::AbsolutePath(run.records[1].fOwned[2]), (dir / "links/fresh").string()); // the last target
    // After the end request the operation takes no more work, even though it has not been disposed
    // yet.
    EXPECT_EQ(NodeRequestSuboperationWithStringAndNode(run.op, kNodeSuboperationEnd, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr),
              kNodeNoSuchOperationErr);
    // The strings and lists were created by this test, so it gives them up itself; OpRun releases
    // neither.
    taken->release();
    fresh->release();
    folderName->release();
    NodeDisposePropertyList(renameA);
    NodeDisposePropertyList(renameB);
}

// A creating operation's record names only the folder to create in: a new folder requested
// without a target goes there, and an alias request's target is the item linked to, into it,
// with the request's values on the new link.
TEST(NodeOperationTest, RecordsOfADestinationReceiveNewFoldersAndAliasesOfTheTarget) {
    TempDir dir;
    dir.file("item.txt", "item");
    dir.dir("into");
    // Occupies the name the link would get, so the numbering procedure has to be called once.
    dir.file("into/item.txt", "already there");
    Node item = FromPath(dir / "item.txt"), into = FromPath(dir / "into");
    int uniqueCalls = 0;
    HandedNames().clear();
    NodeClientContext context{&uniqueCalls, [](void*) {}, [](void*) {}};
    OpRun run;
    // No source: the record says where to create, not what to work on.
    run.add(nullptr, into.get(), kNodeOperationFileSystem);
    ASSERT_EQ(run.start(), 0);
    QOString* folderName = QOString::newWithUTF8String("new");
    // No numbering procedure is needed since "new" is free, and without a target the folder goes
    // where the record points.
    ASSERT_EQ(NodeRequestSuboperationWithStringAndNode(run.op, kNodeSuboperationNewFolder, folderName, nullptr,
                                                       nullptr, nullptr, nullptr),
              0);
    // The values travel with this one request and are applied to the link it creates, not to the
    // item linked to.
    NodePropertyListRef values = NodeNewPropertyList();
    NodePropertyListSetAsBool(values, 'hext', true);
    // Here the target is the item and the place comes from the record, the other way round from an
    // alias request on records with sources.
    ASSERT_EQ(NodeRequestSuboperationWithStringAndNode(run.op, kNodeSuboperationAlias, nullptr, NumberedName,
                                                       &context, item.get(), values),
              0);
    ASSERT_EQ(NodeRequestSuboperationWithStringAndNode(run.op, kNodeSuboperationEnd, nullptr, nullptr, nullptr,
                                                       nullptr, nullptr),
              0);
    ASSERT_TRUE(run.wait());
    EXPECT_TRUE(fs::is_directory(dir / "into/new"));
    // The extension stays at the end: the procedure gets "item.txt" with ".txt", cuts it to "item"
    // and returns "item 2.txt".
    EXPECT_EQ(fs::read_symlink(dir / "into/item 2.txt"), dir / "item.txt"); // numbered past the file
    EXPECT_EQ(HandedNames(), (std::vector<std::string>{"item.txt | .txt"}));
    EXPECT_EQ(run.reportList(),
              (std::vector<std::string>{"start 21", "done 21", "start 22", "done 22", "complete"}));
    ASSERT_EQ(run.completedNodes.size(), 2u);
    ASSERT_TRUE(run.completedNodes[1]);
    bool hidden = false;
    EXPECT_EQ(NodeGetPropertyAsBool(run.completedNodes[1], 'hext', &hidden, nullptr, 0), 0);
    EXPECT_TRUE(hidden);
    folderName->release();
    NodeDisposePropertyList(values);
}

// A request with no target and no record to take a folder from makes nothing and says so.
TEST(NodeOperationTest, ANewFolderWithNowhereToGoFails) {
    OpRun run;
    // Starting with no records is allowed; the lack of a folder matters only when a request needs
    // one.
    ASSERT_EQ(run.start(), 0);
    QOString* folderName = QOString::newWithUTF8String("new");
    // Accepted, because whether there is a place is found out when the request is carried out. The
    // failure appears in the reports as error -50 and a step finished without a node.
    ASSERT_EQ(NodeRequestSuboperationWithStringAndNode(run.op, kNodeSuboperationNewFolder, folderName, nullptr,
                                                       nullptr, nullptr, nullptr),
              0);
    // A missing name, in contrast, is refused by the call itself, so it leaves no trace in the
    // reports below.
    EXPECT_EQ(NodeRequestSuboperationWithStringAndNode(run.op, kNodeSuboperationNewFolder, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr),
              kNodeParamErr);
    ASSERT_EQ(NodeRequestSuboperationWithStringAndNode(run.op, kNodeSuboperationEnd, nullptr, nullptr, nullptr,
                                                       nullptr, nullptr),
              0);
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(run.reportList(),
              (std::vector<std::string>{"start 21", "error -50", "done 21 nil", "complete"}));
    folderName->release();
}

TEST(NodeOperationTest, RenameWithoutUniqueNamesFailsAndReportsTheItem) {
    TempDir dir;
    dir.file("a.txt", "a");
    dir.file("taken", "other");
    Node a = FromPath(dir / "a.txt");
    OpRun run;
    NodePropertyListRef list = NodeNewPropertyList();
    QOString* taken = QOString::newWithUTF8String("taken");
    NodePropertyListSetAsKFString(list, 'pnam', taken);
    run.add(a.get(), nullptr, kNodeOperationFileSystem, list);
    ASSERT_EQ(run.start(), 0);
    // Without a procedure there is no way to another name, so the taken one ends the step with -48
    // instead of replacing the item that has it.
    ASSERT_EQ(NodeRequestSuboperationWithStringAndNode(run.op, kNodeSuboperationRename, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr),
              0);
    ASSERT_EQ(NodeRequestSuboperationWithStringAndNode(run.op, kNodeSuboperationEnd, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr),
              0);
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(run.reportList(),
              (std::vector<std::string>{"start 20", "error -48", "done 20 nil", "complete"}));
    EXPECT_EQ(rovantest::FileContents(dir / "taken"), "other");
    // A failed rename leaves both files under their old names with their old contents.
    EXPECT_EQ(rovantest::FileContents(dir / "a.txt"), "a");
    taken->release();
    NodeDisposePropertyList(list);
}

TEST(NodeOperationTest, TagStampingWritesTagsAndLabel) {
    TempDir dir;
    dir.file("a.txt", "a");
    Node a = FromPath(dir / "a.txt");
    // The objects made below by the convenience constructors belong to this pool and are not
    // released one by one, unlike the property list.
    QOAutoreleasePool pool;
    QOString* name = QOString::stringWithUTF8String("Urgent");
    QODictionary* tag = QODictionary::dictionaryWithObject_forKey(name, kRovanTagNameKey);
    QOArray* tags = QOArray::arrayWithObject(tag);
    // The value is a pair: the array of tags first, then the label number. Both are written by the
    // same stamping step.
    QOArray* pair = QOArray::arrayWithObjects({tags, QONumber::numberWithInt(3)});
    NodePropertyListRef list = NodeNewPropertyList();
    NodePropertyListSetAsKFArray(list, 'ftgl', pair);
    OpRun run;
    run.add(a.get(), nullptr, kNodeOperationStampTags, list);
    ASSERT_EQ(run.start(), 0);
    ASSERT_EQ(NodeRequestTagStampingOperation(run.op, kNodeSuboperationStampTags), 0);
    ASSERT_EQ(NodeRequestTagStampingOperation(run.op, kNodeSuboperationEnd), 0);
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(run.reportList(), (std::vector<std::string>{"start 23", "done 23", "complete"}));
    char value[256] = {};
    ssize_t n = getxattr((dir / "a.txt").c_str(), "user.xdg.tags", value, sizeof value);
    // A missing attribute gives -1, which is clamped to an empty string and fails the comparison
    // plainly.
    EXPECT_EQ(std::string(value, size_t(std::max<ssize_t>(n, 0))), "Urgent");
    int16_t label = 0;
    EXPECT_EQ(GetNodePropertyAsInt16(a.get(), 'labl', &label, nullptr, 0), 0);
    EXPECT_EQ(label, 3);
    NodeDisposePropertyList(list);
}

TEST(NodeOperationTest, BadCallsAreRefused) {
    OperationMonitor monitor;
    OperationSource source{{}, &monitor};
    OperationCallbacks callbacks;
    // Starts as a value that is not null, so the check after the failed call proves that the
    // result was cleared and not simply left alone.
    NodeOperationRef op = reinterpret_cast<NodeOperationRef>(1);
    EXPECT_EQ(NodeTLCreateOperation(nullptr, &op, &callbacks, nullptr, 0, 0), kNodeParamErr);
    EXPECT_EQ(op, nullptr);
    // A version the engine does not know is refused before anything is created, with a source that
    // is otherwise acceptable.
    callbacks.fVersion = 32;
    EXPECT_EQ(NodeTLCreateOperation(&source, &op, &callbacks, nullptr, 0, 0), kNodeParamErr);
    // A made-up event that no operation handed out. It has to be looked up and found missing;
    // following it as a pointer would crash.
    NodeEventReply reply{reinterpret_cast<NodeOperationEventRef>(uint64_t(1) << 60), 0, 0};
    EXPECT_EQ(NodeEventPostReply(&reply), kNodeNoSuchOperationErr);
    EXPECT_EQ(NodeEventPostReply(nullptr), kNodeParamErr);
    // Disposing nothing is allowed, and the destructor of OpRun depends on that when a run was not
    // started or was disposed early.
    NodeDisposeOperation(nullptr);
}

} // namespace nodeoptest
