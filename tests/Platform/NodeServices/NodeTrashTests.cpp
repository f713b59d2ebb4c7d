// The Trash through the operation engine (records of type 5) on a temporary XDG_DATA_HOME and a
// second file system: info files and `directorysizes` as other file managers read them, numbered
// names, putting back what we and other programs trashed, and the places that are refused.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSTrash.h"
#include "Platform/NodeServices/NodeOperations.h"
#include "Platform/NodeServices/NodeServices.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <mutex>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace nodetrashtest {

using nstest::FromPath;
using nstest::Node;
using rovantest::TempDir;
namespace fs = std::filesystem;

constexpr time_t kStamp = 1767225600; // the time the tests' info files are stamped with

// The expected dates are computed through the local time zone instead of being written out,
// because the same instant reads differently per machine: kStamp is 2026-01-01T00:00:00 in UTC but
// still 2025-12-31 in zones west of it.
std::string LocalDate(time_t when) {
    tm local{};
    localtime_r(&when, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}


// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The node of a child by its name's bytes.
Node RawChild(const Node& folder, const std::string& name) {
    // The name goes down as pointer and length, with no string object between, so bytes that are
    // not UTF-8 (such as 0xFF) reach the lookup unchanged. The status is dropped; callers test the
    // returned node instead.
    Node child;
    NodeCopyChildFromRawName(folder.get(), name.data(), name.size(), child.out());
    return child;
}

// What a program prints (stdout), run through the shell.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, p))
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// One operation of type-5 records; its errors and completion recorded.
struct TrashRun {
    // The monitor points at the status beside it, and the iterator is handed the address of this
    // object, so a run has to stay where it was built. Use it in one order: add() for each item,
    // run() once, then madePath() or the records.
    OperationMonitor monitor;
    OperationStatus status;
    // Next() hands out pointers into this vector, so nothing may be added once run() has started:
    // a reallocation would leave the operation with dangling records.
    std::vector<OperationRecord> records;
    size_t next = 0;
    NodeOperationRef op = nullptr;
    std::mutex lock;
    // Written by the error callback under the lock, and copied out by run() under the same lock;
    // together with the atomic flag below, this lets the callbacks arrive on a thread other than
    // the waiting one.
    std::vector<int32_t> errors;
    std::atomic<bool> completed{false};

    TrashRun() { monitor.fStatus = &status; }
    // The operation goes first, since it works on the records. fOwned[2] is the node of the item
    // at its new place, which the run releases; fSource is only borrowed and is left alone.
    ~TrashRun() {
        NodeDisposeOperation(op);
        for (auto& r : records)
            DisposeNode(r.fOwned[2]);
    }
    // The reference is not retained, so the caller must keep its node alive until the operation is
    // done.
    void add(NodeRef source) {
        OperationRecord r;
        r.fSource = source;
        r.fType = kNodeOperationMoveToTrash;
        records.push_back(r);
    }
    // Rewinds before answering, so the records can be walked more than once; Next() then ends each
    // walk with null.
    static OperationRecord* First(void* data) {
        static_cast<TrashRun*>(data)->next = 0;
        return Next(data);
    }
    static OperationRecord* Next(void* data) {
        auto* run = static_cast<TrashRun*>(data);
        return run->next < run->records.size() ? &run->records[run->next++] : nullptr;
    }
    // Runs the records to the end; answers the errors reported.
    std::vector<int32_t> run() {
        OperationSource source{{this, First, Next}, &monitor};
        OperationCallbacks callbacks;
        callbacks.fCompleted = [this] { completed = true; };
        callbacks.fError = [this](OperationErrorRecord* record, const OperationIterator*) {
            std::lock_guard guard(lock);
            errors.push_back(record->fStatus);
        };
        EXPECT_EQ(NodeTLCreateOperation(&source, &op, &callbacks, nullptr, 0, 0), 0);
        // Waits for the completion callback for at most 60 seconds of real time, so an operation
        // that never completes shows up as a test failure and not as a hang.
        EXPECT_TRUE(rovantest::WaitUntil([&] { return completed.load(); }, 60));
        std::lock_guard guard(lock);
        return errors;
    }
    // Empty when the operation left no node for the record, so a caller comparing paths sees "" in
    // that position.
    std::string madePath(size_t i) const {
        return records[i].fOwned[2] ? ns::AbsolutePath(records[i].fOwned[2]) : "";
    }
};

// Trashes (or puts back) the items at the paths, one operation; answers its errors.
std::vector<int32_t> TrashPaths(const std::vector<std::string>& paths,
                                std::vector<std::string>* made = nullptr) {
    // Declared before the run so that it is destroyed after it: the run's records borrow these
    // references. When the vector grows, each copied Node retains the same reference, so those
    // already added stay valid.
    std::vector<Node> nodes;
    TrashRun run;
    for (const std::string& path : paths) {
        nodes.push_back(FromPath(path));
        EXPECT_TRUE(nodes.back()) << path;
        // The same record type serves both directions. An item outside the trash is moved into it,
        // and an item inside it that has an info file is put back, so the path alone decides what
        // a call does.
        run.add(nodes.back().get());
    }
    std::vector<int32_t> errors = run.run();
    if (made)
        for (size_t i = 0; i < paths.size(); ++i)
            made->push_back(run.madePath(i));
    return errors;
}

// A temporary home for the trash: XDG_DATA_HOME in a temporary folder, the info files' time fixed.
class NodeTrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the test body runs, so the engine and the programs started through the shell,
        // which inherit the environment, work on the same temporary trash and not on the user's
        // own.
        fEnv =
            std::make_unique<rovantest::ScopedEnv>(std::initializer_list<std::pair<const char*, std::string>>{
                {"XDG_DATA_HOME", (fDir / "data").string()}});
        ns::SetTrashTimeForTesting(kStamp);
    }
    // The fixed time is shared by the whole process, so it is cleared here to keep it from
    // reaching later tests.
    void TearDown() override { ns::SetTrashTimeForTesting(0); }
    std::string trash(const char* rel = "") const { return (fDir / "data/Trash" / rel).string(); }
    // Takes the item's name as it stands in the trash, which may differ from its original name:
    // info("a.txt.2") reads info/a.txt.2.trashinfo.
    std::string info(const std::string& name) const {
        return rovantest::FileContents(fs::path(trash("info")) / (name + ".trashinfo"));
    }

    // Must stay above fEnv: members are destroyed in reverse order, so the environment is restored
    // before the folder it points into goes away.
    TempDir fDir;
    std::unique_ptr<rovantest::ScopedEnv> fEnv;
};

// ---------------------------------------------------------------------------------------------
// Formats

TEST(NodeTrashFormatTest, InfoFilesReadAsOtherProgramsWriteThem) {
    struct Case {
        const char* text;
        bool parses;
        const char* path;
        const char* date;
    };
    // The accepted texts show what is tolerated: comments, blank lines, CRLF, spaces around "=", a
    // repeated key (the first Path wins) and a bad date, which becomes empty without failing the
    // file. Rejected are a Path outside the group, a different first group, a cut-off escape such
    // as "%2", an escaped NUL and an empty path.
    const Case cases[] = {
        {"[Trash Info]\nPath=/home/u/a%20b.txt\nDeletionDate=2026-01-02T03:04:05\n", true, "/home/u/a b.txt",
         "2026-01-02T03:04:05"},
        {"# comment\n\n[Trash Info]\r\nPath = docs/r%C3%A9sum%C3%A9\r\nDeletionDate=2026-01-02T03:04:05\r\n",
         true, "docs/r\xc3\xa9sum\xc3\xa9", "2026-01-02T03:04:05"},
        {"[Trash Info]\nPath=/x/na%FFme\nPath=/y\nDeletionDate=yesterday\n", true, "/x/na\xffme", ""},
        {"[Trash Info]\nDeletionDate=2026-01-02T03:04:05\n[Other]\nPath=/x\n", false, "", ""},
        {"[Other]\nPath=/x\n[Trash Info]\nPath=/y\n", false, "", ""},
        {"Path=/x\n[Trash Info]\n", false, "", ""},
        {"[Trash Info]\nPath=/x%2\n", false, "", ""},
        {"[Trash Info]\nPath=/x%00y\n", false, "", ""},
        {"[Trash Info]\nPath=\n", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto info = ns::ParseTrashInfo(c.text);
        ASSERT_EQ(info.has_value(), c.parses);
        if (!info) continue;
        EXPECT_EQ(info->path, c.path);
        EXPECT_EQ(info->deletionDate, c.date);
    }
    // What we write reads back, whatever bytes the path holds.
    const std::string odd = "/t/100% sure?\xff#\n[x]=y";
    // The path mixes a percent sign, a byte that is not UTF-8, a newline and the characters of the
    // format itself. Only the slashes stay as they are among the punctuation; the newline becomes
    // %0A, so a path cannot start a line of its own in the file.
    const std::string text = ns::TrashInfoText(odd, kStamp);
    EXPECT_EQ(text, "[Trash Info]\nPath=/t/100%25%20sure%3F%FF%23%0A%5Bx%5D%3Dy\nDeletionDate=" +
                        LocalDate(kStamp) + "\n");
    auto back = ns::ParseTrashInfo(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->path, odd);
    EXPECT_EQ(back->deletionDate, LocalDate(kStamp));
}

TEST(NodeTrashFormatTest, OnlyPlacesInsideTheirTrashsReachArePutBack) {
    struct Case {
        const char* path;
        bool home, allowed;
    };
    // The home's trash needs an absolute path that ends in a real name; a volume's trash needs a
    // relative one without ".." parts. Dots count only as a whole component, so "..a/b.." is
    // allowed, while "docs/.." and "docs/" (no last name) are not.
    const Case cases[] = {
        {"/home/u/a.txt", true, true}, {"/a", true, true},
        {"a.txt", true, false},        {"/", true, false},
        {"/home/u/..", true, false},   {"/home/u/.", true, false},
        {"docs/a.txt", false, true},   {"/mnt/a.txt", false, false},
        {"../a.txt", false, false},    {"docs/../../a", false, false},
        {"docs/..", false, false},     {"docs/", false, false},
        {"..a/b..", false, true},      {"", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ns::TrashPathAllowed(c.path, c.home), c.allowed)
            << c.path << (c.home ? " home" : " topdir");
}

TEST(NodeTrashFormatTest, DirectorySizesKeepTheLinesThatParse) {
    // Two of the ten lines survive. The others fail on a time that is no number, a missing name, a
    // name that decodes to "a/b", the name "..", a negative size, an unescaped space, a time
    // beyond 64 signed bits and a size beyond 64 unsigned bits.
    const std::string text = "4096 1767225600 Folder%20One\n"
                             "12 x bad\n"
                             "12 13\n"
                             "1 2 a%2Fb\n"
                             "1 2 ..\n"
                             "5 6 na%FFme\n"
                             "-1 2 neg\n"
                             "7 8 two words\n"
                             "1 9999999999999999999 past\n"
                             "99999999999999999999 1 large\n";
    const auto entries = ns::ParseDirectorySizes(text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].size, 4096u);
    EXPECT_EQ(entries[0].mtime, 1767225600);
    EXPECT_EQ(entries[0].name, "Folder One");
    EXPECT_EQ(entries[1].name, "na\xffme");
    const std::string written = ns::DirectorySizesText(entries);
    EXPECT_EQ(written, "4096 1767225600 Folder%20One\n5 6 na%FFme\n");
    // Writing what was parsed from our own text changes nothing, so repeated rewrites of the file
    // do not drift.
    EXPECT_EQ(ns::DirectorySizesText(ns::ParseDirectorySizes(written)), written);
}

// ---------------------------------------------------------------------------------------------
// The home's trash

TEST_F(NodeTrashTest, FilesAndFoldersGoToTheHomeTrashAsOtherFileManagersListThem) {
    // Inherited by the shell that Output() starts, so the listing compared at the end does not
    // vary with the machine's locale.
    rovantest::ScopedEnv locale({{"LC_ALL", "C.UTF-8"}});
    fDir.file("work/plain.txt", "plain");
    fDir.file("work/Folder x/inner/leaf.bin", std::string(3000, 'l'));
    fDir.file("work/Folder x/top.txt", "12345");
    // Holds a byte that is not UTF-8 and a literal percent sign, which must come out as %FF and
    // %25. FromPath goes through a UTF-8 string, so this item is looked up from its folder by raw
    // bytes.
    const std::string oddName = "na\xff%me";
    fDir.file("work/" + oddName, "odd");
    const std::string work = (fDir / "work").string();
    Node folderNode = FromPath(work);
    Node odd = RawChild(folderNode, oddName);
    ASSERT_TRUE(odd);

    TrashRun run;
    Node plain = FromPath(work + "/plain.txt"), folder = FromPath(work + "/Folder x");
    run.add(plain.get());
    run.add(folder.get());
    run.add(odd.get());
    EXPECT_TRUE(run.run().empty());

    EXPECT_TRUE(rovantest::FolderListing(work).empty());
    EXPECT_EQ(rovantest::FolderListing(trash("files")), (std::set<std::string>{"plain.txt", "Folder x", oddName}));
    EXPECT_EQ(rovantest::FolderListing(trash("info")),
              (std::set<std::string>{"plain.txt.trashinfo", "Folder x.trashinfo", oddName + ".trashinfo"}));
    const std::string date = "DeletionDate=" + LocalDate(kStamp) + "\n";
    EXPECT_EQ(info("plain.txt"), "[Trash Info]\nPath=" + work + "/plain.txt\n" + date);
    EXPECT_EQ(info("Folder x"), "[Trash Info]\nPath=" + work + "/Folder%20x\n" + date);
    EXPECT_EQ(info(oddName), "[Trash Info]\nPath=" + work + "/na%FF%25me\n" + date);
    EXPECT_EQ(rovantest::FileContents(trash("files/Folder x/inner/leaf.bin")), std::string(3000, 'l'));
    struct stat st;
    // The result is used twice: for the mode here, and for the modification time in the
    // directorysizes line below. It has to be read before st is filled again for the files folder.
    ASSERT_EQ(stat(trash("info/Folder x.trashinfo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // 3005 is the 3000 bytes of leaf.bin plus the 5 of top.txt; the folders themselves add
    // nothing. The time is the info file's real modification time, not kStamp, and the two plain
    // items get no line.
    EXPECT_EQ(rovantest::FileContents(trash("directorysizes")),
              "3005 " + std::to_string(st.st_mtim.tv_sec) + " Folder%20x\n");
    ASSERT_EQ(stat(trash("files").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The records name the items at their new places; their nodes are inside the trash.
    EXPECT_EQ(run.madePath(0), trash("files/plain.txt"));
    EXPECT_EQ(run.madePath(1), trash("files/Folder x"));
    ASSERT_TRUE(run.records[2].fOwned[2]);
    EXPECT_EQ(ns::RawName(run.records[2].fOwned[2]), oddName);
    // In and out: the mask says which kinds to ask about, and the call leaves the ones that hold.
    NodeKindFlags kinds = kNodeIsInsideTrash;
    ASSERT_EQ(NodeIs(run.records[0].fOwned[2], &kinds), 0);
    EXPECT_TRUE(kinds & kNodeIsInsideTrash);
    EXPECT_EQ(run.status.fItemsCompleted, 3);

    // Another file manager lists them with their places.
    const std::string listed = Output("dbus-run-session -- gio trash --list 2>/dev/null");
    EXPECT_NE(listed.find("trash:///plain.txt\t" + work + "/plain.txt"), std::string::npos) << listed;
    EXPECT_NE(listed.find(work + "/Folder x"), std::string::npos) << listed;
}

TEST_F(NodeTrashTest, NameClashesAreNumberedAndNothingInTheTrashIsReplaced) {
    for (const char* folder : {"one", "two", "three"})
        fDir.file(std::string(folder) + "/a.txt", folder);
    fDir.file("four/b", "new b");
    // An item in the trash without its info file keeps its name too.
    fDir.file("data/Trash/files/b", "orphan");
    std::vector<std::string> made;
    EXPECT_TRUE(TrashPaths({(fDir / "one/a.txt").string(), (fDir / "two/a.txt").string(),
                            (fDir / "three/a.txt").string(), (fDir / "four/b").string()},
                           &made)
                    .empty());
    // The number follows the whole name, extension included, and starts at 2. The three a.txt come
    // from one operation, so clashes are resolved against items it has just moved as well. The
    // orphaned b has no info file, yet its name still counts as taken.
    EXPECT_EQ(made, (std::vector<std::string>{trash("files/a.txt"), trash("files/a.txt.2"),
                                              trash("files/a.txt.3"), trash("files/b.2")}));
    EXPECT_EQ(rovantest::FileContents(trash("files/a.txt.3")), "three");
    EXPECT_EQ(rovantest::FileContents(trash("files/b")), "orphan");
    // rfind with position 0 tests for a prefix, which leaves the date line out of the comparison.
    EXPECT_EQ(info("a.txt.2").rfind("[Trash Info]\nPath=" + (fDir / "two").string() + "/a.txt\n", 0), 0u);
    EXPECT_EQ(rovantest::FolderListing(trash("info")), (std::set<std::string>{"a.txt.trashinfo", "a.txt.2.trashinfo",
                                                           "a.txt.3.trashinfo", "b.2.trashinfo"}));
    // A name too long for its info file is cut in the trash; the info file keeps the whole one.
    const std::string longName = std::string(240, 'n') + "\xc3\xa9" + ".txt";
    fDir.file("five/" + longName, "long");
    Node five = FromPath(fDir / "five");
    Node item = RawChild(five, longName);
    TrashRun run;
    run.add(item.get());
    EXPECT_TRUE(run.run().empty());
    ASSERT_TRUE(run.records[0].fOwned[2]);
    const std::string cut = ns::RawName(run.records[0].fOwned[2]);
    // The full name is 240 + 2 + 4 = 246 bytes, which fits the usual 255-byte limit until the 10
    // bytes of ".trashinfo" make it 256. The check asks for 18 spare bytes, so the cut name has at
    // most 237.
    EXPECT_LE(cut.size() + 18, 255u);
    EXPECT_EQ(longName.rfind(cut, 0), 0u);
    EXPECT_TRUE(ns::IsValidUTF8(cut));
    auto recorded = ns::ParseTrashInfo(info(cut));
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->path, (fDir / "five").string() + "/" + longName);
}

// Two operations trash items of one name at the same time (another program might be the other):
// each item gets a name of its own, and each info file records that item's place.
TEST_F(NodeTrashTest, ItemsOfOneNameTrashedAtOnceKeepTheirOwnInfoFiles) {
    constexpr int kEach = 40;
    std::vector<std::string> left, right;
    for (int i = 0; i < kEach; ++i)
        for (auto* side : {&left, &right}) {
            // Each file contains its own relative path, so after the race the contents tell which
            // item landed under which numbered name.
            const std::string rel = (side == &left ? "left/" : "right/") + std::to_string(i) + "/same.txt";
            fDir.file(rel, rel);
            side->push_back((fDir / rel).string());
        }
    // Written by the other thread and read only after the join, so it needs no lock.
    std::vector<int32_t> otherErrors;
    std::thread other([&] { otherErrors = TrashPaths(right); });
    EXPECT_TRUE(TrashPaths(left).empty());
    other.join();
    EXPECT_TRUE(otherErrors.empty());
    const std::set<std::string> names = rovantest::FolderListing(trash("files"));
    ASSERT_EQ(names.size(), size_t(2 * kEach));
    std::set<std::string> places;
    for (const std::string& name : names) {
        auto recorded = ns::ParseTrashInfo(info(name));
        ASSERT_TRUE(recorded) << name;
        // Drops the temporary folder and the slash after it, leaving for example
        // "left/3/same.txt", which must equal the contents of the file this info file belongs to.
        const std::string rel = recorded->path.substr(fDir.path().string().size() + 1);
        EXPECT_EQ(rovantest::FileContents(trash("files/") + name), rel) << name;
        places.insert(recorded->path);
    }
    // A set folds duplicates, so fewer than 80 places would mean that two info files recorded the
    // same item.
    EXPECT_EQ(places.size(), size_t(2 * kEach));
}

TEST_F(NodeTrashTest, ItemsTrashedByOthersAndByUsArePutBack) {
    fDir.file("work/theirs.txt", "theirs");
    fDir.file("work/Their folder/in.txt", "in");
    fDir.file("work/ours.txt", "ours");
    const std::string work = (fDir / "work").string();
    // The single quotes keep the space in "Their folder" inside one argument. The test stops here
    // if the command fails, since the rest needs items trashed by another program.
    ASSERT_EQ(system(("dbus-run-session -- gio trash '" + work + "/theirs.txt' '" + work +
                      "/Their folder' 2>/dev/null")
                         .c_str()),
              0);
    ASSERT_TRUE(TrashPaths({work + "/ours.txt"}).empty());
    ASSERT_TRUE(rovantest::FolderListing(work).empty());
    ASSERT_EQ(rovantest::FolderListing(trash("files")), (std::set<std::string>{"theirs.txt", "Their folder", "ours.txt"}));
    EXPECT_NE(Output("dbus-run-session -- gio trash --list 2>/dev/null").find(work + "/ours.txt"),
              std::string::npos);
    // A folder's line is dropped when it leaves the trash, other lines kept.
    fDir.file("data/Trash/directorysizes", "2 " + std::to_string(kStamp) + " Their%20folder\n9 9 other\n");

    std::vector<std::string> made;
    EXPECT_TRUE(
        TrashPaths({trash("files/theirs.txt"), trash("files/Their folder"), trash("files/ours.txt")}, &made)
            .empty());
    EXPECT_EQ(made,
              (std::vector<std::string>{work + "/theirs.txt", work + "/Their folder", work + "/ours.txt"}));
    EXPECT_EQ(rovantest::FileContents(work + "/theirs.txt"), "theirs");
    EXPECT_EQ(rovantest::FileContents(work + "/Their folder/in.txt"), "in");
    EXPECT_EQ(rovantest::FileContents(work + "/ours.txt"), "ours");
    EXPECT_TRUE(rovantest::FolderListing(trash("files")).empty());
    EXPECT_TRUE(rovantest::FolderListing(trash("info")).empty());
    // The line for "other" names nothing in this trash and is still kept: only the line of the
    // folder that left is removed.
    EXPECT_EQ(rovantest::FileContents(trash("directorysizes")), "9 9 other\n");
    EXPECT_EQ(Output("dbus-run-session -- gio trash --list 2>/dev/null"), "");
}

TEST_F(NodeTrashTest, APutBackThatWouldReplaceOrHasNoPlaceLosesNothing) {
    fDir.file("work/a.txt", "trashed");
    const std::string work = (fDir / "work").string();
    ASSERT_TRUE(TrashPaths({work + "/a.txt"}).empty());
    fDir.file("work/a.txt", "new one");
    const std::string before = info("a.txt");
    // The occupied place is reported as a duplicate name; the checks that follow make sure that
    // neither file nor the info file changed.
    EXPECT_EQ(TrashPaths({trash("files/a.txt")}), std::vector<int32_t>{kNodeDuplicateNameErr});
    EXPECT_EQ(rovantest::FileContents(work + "/a.txt"), "new one");
    EXPECT_EQ(rovantest::FileContents(trash("files/a.txt")), "trashed");
    EXPECT_EQ(info("a.txt"), before);
    // The mask is both question and answer, so the permission holds only if the call succeeds and
    // the bit is still set afterwards.
    auto canPutBack = [](const Node& node) {
        NodePermissions mask = kNodeCanPutBack;
        return NodeGetPermissions(node.get(), &mask) == kNodeNoErr && mask == kNodeCanPutBack;
    };
    // Still true right after the refused put back: the permission follows from the recorded place,
    // not from whether something occupies it now.
    EXPECT_TRUE(canPutBack(FromPath(trash("files/a.txt")))) << "its place is free again once a.txt goes";

    // Info files that do not parse, or name a place the home's trash may not put back.
    struct Case {
        const char* name;
        std::string info;
    };
    // The three fail at different steps: "garbled" has no group at all, "relative" parses but the
    // home's trash accepts absolute paths only, and "escape" has "%zz", which is not a pair of hex
    // digits.
    const Case cases[] = {
        {"garbled", "not an info file\n"},
        {"relative", "[Trash Info]\nPath=work/relative\nDeletionDate=2026-01-02T03:04:05\n"},
        {"escape", "[Trash Info]\nPath=" + work + "/x%zz\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fDir.file(std::string("data/Trash/files/") + c.name, "kept");
        fDir.file(std::string("data/Trash/info/") + c.name + ".trashinfo", c.info);
        Node node = FromPath(trash("files/") + c.name);
        EXPECT_FALSE(canPutBack(node)) << "no place to put it back to";
        // Still a trashed item (its info file is there), so it is put back, not trashed again.
        EXPECT_EQ(TrashPaths({trash("files/") + c.name}), std::vector<int32_t>{kNodeNoTrashPlaceErr});
        EXPECT_EQ(rovantest::FileContents(trash("files/") + c.name), "kept");
        EXPECT_EQ(info(c.name), c.info);
    }
    // Nothing named after the refused cases may have appeared beside the file that was already
    // there.
    EXPECT_EQ(rovantest::FolderListing(work), std::set<std::string>{"a.txt"});
}

// ---------------------------------------------------------------------------------------------
// Another file system: its top folder's trash, never the home's

class NodeTrashVolumeTest : public NodeTrashTest {
protected:
    void SetUp() override {
        NodeTrashTest::SetUp();
        fMount = (fDir / "mnt").string();
        fDir.dir("mnt");
        // Mounting needs privileges, so the tests are skipped where it is refused. TearDown still
        // runs after a skip, which is why fMounted records whether there is anything to unmount.
        if (mount("tmpfs", fMount.c_str(), "tmpfs", 0, "size=4m,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a file system";
        fMounted = true;
    }
    void TearDown() override {
        // Has to come before the temporary folder is removed, as the mount point lies inside it.
        // MNT_DETACH takes the mount out of the tree even while something on it is still in use.
        if (fMounted) umount2(fMount.c_str(), MNT_DETACH);
        NodeTrashTest::TearDown();
    }
    void file(const std::string& rel, const std::string& contents) const {
        fs::create_directories(fs::path(fMount + "/" + rel).parent_path());
        FILE* f = fopen((fMount + "/" + rel).c_str(), "w");
        fwrite(contents.data(), 1, contents.size(), f);
        fclose(f);
    }
    std::string fMount;
    bool fMounted = false;
    // Part of both folder names: user 0 gets ".Trash-0", or ".Trash/0" inside a shared trash.
    const std::string fUid = std::to_string(geteuid());
};

TEST_F(NodeTrashVolumeTest, TheSharedTrashIsUsedOnlyWhenARealStickyFolder) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> prepare;
        std::string trash; // relative to the mount
    };
    const std::string own = ".Trash-" + fUid;
    // Just the "sticky" case may use the shared folder; the others fall back to the user's own.
    // The link leads to a folder that is itself sticky, so being a link is the sole reason to pass
    // it over.
    const Case cases[] = {
        {"none", [](const std::string&) {}, own},
        {"sticky", [](const std::string& m) { mkdir((m + "/.Trash").c_str(), 01777); }, ".Trash/" + fUid},
        {"not sticky", [](const std::string& m) { mkdir((m + "/.Trash").c_str(), 0777); }, own},
        {"link",
         [](const std::string& m) {
             mkdir((m + "/elsewhere").c_str(), 01777);
             symlink("elsewhere", (m + "/.Trash").c_str());
         },
         own},
        {"file", [](const std::string& m) { close(creat((m + "/.Trash").c_str(), 0644)); }, own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty volume, so a trash folder made in the previous round
        // cannot decide this one.
        for (const std::string& name : rovantest::FolderListing(fMount))
            fs::remove_all(fMount + "/" + name);
        c.prepare(fMount);
        file("docs/report 1.txt", c.what);
        std::vector<std::string> made;
        EXPECT_TRUE(TrashPaths({fMount + "/docs/report 1.txt"}, &made).empty());
        const std::string root = fMount + "/" + c.trash;
        EXPECT_EQ(made, std::vector<std::string>{root + "/files/report 1.txt"});
        EXPECT_EQ(rovantest::FileContents(root + "/files/report 1.txt"), c.what);
        // The path is recorded relative to the top folder, without a leading slash, so it stays
        // right wherever the volume is mounted.
        EXPECT_EQ(rovantest::FileContents(root + "/info/report 1.txt.trashinfo"),
                  "[Trash Info]\nPath=docs/report%201.txt\nDeletionDate=" + LocalDate(kStamp) + "\n");
        struct stat st;
        // lstat, so that a link standing in for the trash folder would fail the directory check
        // instead of being followed.
        ASSERT_EQ(lstat(root.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(rovantest::FolderListing(fMount + "/elsewhere").empty());
        // And back to its place below the top folder.
        EXPECT_TRUE(TrashPaths({root + "/files/report 1.txt"}).empty());
        EXPECT_EQ(rovantest::FileContents(fMount + "/docs/report 1.txt"), c.what);
        EXPECT_TRUE(rovantest::FolderListing(root + "/info").empty());
    }
    EXPECT_FALSE(Exists(trash("files/report 1.txt")));
}

TEST_F(NodeTrashVolumeTest, NoTrashAcrossFileSystemsAndNoPlaceOutsideTheTopFolder) {
    const std::string root = fMount + "/.Trash-" + fUid;
    // A read-only volume: refused with its status, and nothing goes to the home's trash.
    file("stay.txt", "stay");
    // The file is written first, because nothing can be created once the volume is read-only; it
    // is made writable again below for the remaining steps.
    ASSERT_EQ(mount(nullptr, fMount.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << strerror(errno);
    EXPECT_EQ(TrashPaths({fMount + "/stay.txt"}), std::vector<int32_t>{kNodeWritePermissionErr});
    ASSERT_EQ(mount(nullptr, fMount.c_str(), nullptr, MS_REMOUNT, nullptr), 0);
    // A trash folder that is a link to another file system is not used either.
    symlink((fDir / "data/Trash").c_str(), root.c_str());
    EXPECT_EQ(TrashPaths({fMount + "/stay.txt"}), std::vector<int32_t>{kNodeTrashUnavailableErr});
    EXPECT_EQ(rovantest::FileContents(fMount + "/stay.txt"), "stay");
    EXPECT_TRUE(rovantest::FolderListing(trash("files")).empty());
    // Frees the name, so that the next operation can create a real trash folder there.
    unlink(root.c_str());

    // A folder trashed on the volume gets its line in that trash's directorysizes.
    file("Folder/a", "abc");
    EXPECT_TRUE(TrashPaths({fMount + "/Folder"}).empty());
    struct stat st;
    ASSERT_EQ(stat((root + "/info/Folder.trashinfo").c_str(), &st), 0);
    EXPECT_EQ(rovantest::FileContents(root + "/directorysizes"),
              "3 " + std::to_string(st.st_mtim.tv_sec) + " Folder\n");

    // Places that climb out of the top folder, or absolute ones, are never put back.
    for (const char* path : {"../escaped", "docs/../../escaped", "/tmp/escaped"}) {
        SCOPED_TRACE(path);
        file(".Trash-" + fUid + "/files/escaped", "kept");
        file(".Trash-" + fUid + "/info/escaped.trashinfo", std::string("[Trash Info]\nPath=") + path + "\n");
        EXPECT_EQ(TrashPaths({root + "/files/escaped"}), std::vector<int32_t>{kNodeNoTrashPlaceErr});
        EXPECT_EQ(rovantest::FileContents(root + "/files/escaped"), "kept");
    }
    // The mount lies directly in the temporary folder, so "../escaped" and "docs/../../escaped"
    // would both land here, one level above the top folder.
    EXPECT_FALSE(Exists((fDir / "escaped").string()));
    EXPECT_FALSE(Exists("/tmp/escaped"));
}

} // namespace nodetrashtest
