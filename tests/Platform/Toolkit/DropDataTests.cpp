// Drag data from other programs: the `text/uri-list` reader with its bounds, and the move of
// promised files out of their source's private folder, on real temporary folders.
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QODropData.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOPromisedFiles.h"

#include "support/TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using rovantest::TempDir;

// With a path set, the entry must yield exactly that one file path. With a null path it must yield
// no file and be counted once, either as an address or as refused.
struct URIRow {
    const char* entry;
    const char* path; // null: names no item
    // Read only when path is null: true expects one address and no refusal, false expects one
    // refusal and no address.
    bool address = false;
};

TEST(DropURIList, EntriesNameLocalFilesOnly) {
    // Escapes are decoded to bytes, so "%C3%A9" becomes the two bytes C3 A9. The decoded path is
    // not normalised: "%2e%2e" arrives as "..", still in the path.
    const URIRow rows[] = {
        {"file:///tmp/a.txt", "/tmp/a.txt"},
        {"file://localhost/tmp/b", "/tmp/b"},
        {"file://LocalHost/tmp/b", "/tmp/b"},
        {"file://myhost/home/x", "/home/x"},
        {"FILE://MYHOST/home/x", "/home/x"},
        {"file:/tmp/single-slash", "/tmp/single-slash"},
        {"file:///tmp/with%20space%C3%A9", "/tmp/with space\xc3\xa9"},
        {"file:///tmp/%2e%2e", "/tmp/.."},
        {"file:///", "/"},
        // Relative, another host's, malformed, NUL-holding, no path.
        {"file:tmp/relative", nullptr},
        {"file://otherhost/tmp/a", nullptr},
        {"file://myhost.example/tmp/a", nullptr},
        {"file:///tmp/bad%zzescape", nullptr},
        {"file:///tmp/cut%2", nullptr},
        {"file:///tmp/cut%", nullptr},
        {"file:///tmp/nul%00name", nullptr},
        {"file:///tmp/query?x=1", nullptr},
        {"file:///tmp/frag#x", nullptr},
        {"file://localhost", nullptr},
        {"file:", nullptr},
        {"/tmp/plain-path", nullptr},
        {"tmp/relative", nullptr},
        {"://nothing", nullptr},
        // Other schemes: an address, never a file.
        {"https://example.org/a?b#c", nullptr, true},
        {"smb://server/share", nullptr, true},
        {"mailto:", nullptr},
    };
    for (const URIRow& row : rows) {
        SCOPED_TRACE(row.entry);
        // Each entry is read as a list of its own, with "myhost" as this machine's name. The match
        // ignores case but takes the whole host, so MYHOST is local and myhost.example is not.
        const QOURIList list = QOReadURIList(std::string(row.entry) + "\r\n", "myhost");
        // A refused entry does not make the list fail; the status stays OK and only the counter
        // shows it.
        EXPECT_EQ(list.status, QOURIListStatus::OK);
        if (row.path) {
            // Must be an ASSERT, because the next check indexes element 0.
            ASSERT_EQ(list.filePaths.size(), 1u);
            EXPECT_EQ(list.filePaths[0], row.path);
            EXPECT_EQ(list.refused, 0u);
        } else {
            EXPECT_TRUE(list.filePaths.empty());
            EXPECT_EQ(list.addresses.size(), row.address ? 1u : 0u);
            // A scheme alone is not enough to be an address: "mailto:" has nothing after the colon
            // and counts as refused.
            EXPECT_EQ(list.refused, row.address ? 0u : 1u);
        }
    }
}

TEST(DropURIList, LinesCommentsAndBlanks) {
    const std::string data = "# a comment\r\n"
                             "file:///a\r\n"
                             "\r\n"
                             "  file:///b\t\n" // LF only, spaces around
                             "#file:///commented\n"
                             "file:///c"; // no final line end
    const QOURIList list = QOReadURIList(data, "");
    EXPECT_EQ(list.filePaths, (std::vector<std::string>{"/a", "/b", "/c"}));
    EXPECT_EQ(list.refused, 0u);

    // A raw NUL inside an entry refuses that entry alone.
    const std::string withNul = std::string("file:///x\0y\r\nfile:///z\r\n", 24);
    const QOURIList nul = QOReadURIList(withNul, "");
    EXPECT_EQ(nul.filePaths, (std::vector<std::string>{"/z"}));
    EXPECT_EQ(nul.refused, 1u);

    // Without a host name of its own, only an empty authority and "localhost" are local.
    EXPECT_TRUE(QOReadURIList("file://myhost/a\r\n", "").filePaths.empty());
}

TEST(DropURIList, CapsRefuseTheWholeList) {
    // One entry over the count: nothing is read, and the message says why.
    std::string many;
    many.reserve((kQODropURICountCap + 1) * 10);
    // The <= is deliberate: it writes one entry more than the cap.
    for (size_t i = 0; i <= kQODropURICountCap; i++) many += "file:///a\n";
    // The list has to stay within the byte cap, or it could be refused for its size and the count
    // would go untested.
    ASSERT_LE(many.size(), kQODropURIListByteCap);
    const QOURIList tooMany = QOReadURIList(many, "");
    EXPECT_EQ(tooMany.status, QOURIListStatus::TooManyURIs);
    EXPECT_TRUE(tooMany.filePaths.empty());
    // The number is matched as literal text and not built from the constant, so a changed cap
    // means changing the message and this line together.
    EXPECT_NE(std::string(QODropRefusalMessage(tooMany.status)).find("1,000,000"), std::string::npos);

    // Exactly the cap reads, comments not counted.
    many.resize(kQODropURICountCap * 10);
    // The resize cut off exactly the last 10-byte entry, leaving as many entries as the cap
    // allows. This line would go over it if comments were counted.
    many += "# one more line that is a comment\n";
    const QOURIList atCap = QOReadURIList(many, "");
    EXPECT_EQ(atCap.status, QOURIListStatus::OK);
    EXPECT_EQ(atCap.filePaths.size(), kQODropURICountCap);

    // One byte too many, and all of it a single comment line. Without the size check it would read
    // as a list with no entries, so only the length can cause the refusal.
    const std::string large(kQODropURIListByteCap + 1, '#');
    EXPECT_EQ(QOReadURIList(large, "").status, QOURIListStatus::TooLarge);

    // The cap depends on the type: 16 MiB for URI lists and nodes, 1 MiB for plain text, which is
    // recognised here with its charset parameter attached.
    EXPECT_EQ(QODropByteCapForType("text/uri-list"), size_t(16) << 20);
    EXPECT_EQ(QODropByteCapForType("text/plain;charset=utf-8"), size_t(1) << 20);
    EXPECT_EQ(QODropByteCapForType("com.meridane.rovan.node"), size_t(16) << 20);
}

TEST(DropURIList, WrittenListReadsBack) {
    // These names hold characters that break an unescaped list: '#' and '?' make the reader refuse
    // an entry, "%e" is a cut-off escape, and a raw line feed would split one path into two
    // entries.
    const std::vector<std::string> paths = {"/tmp/plain", "/tmp/a b#c?d%e", "/tmp/\xc3\xa9t\xc3\xa9",
                                            "/tmp/line\nbreak", "/tmp/tab\there"};
    const std::string written = QOWriteURIList(paths);
    // The first line feed must sit one past the start of the first CRLF. A bare line feed before
    // it makes the positions differ; with no line end at all, npos + 1 wraps to 0 and the check
    // fails too.
    EXPECT_EQ(written.find('\n'), written.find("\r\n") + 1); // CRLF ends each line
    const QOURIList list = QOReadURIList(written, "");
    EXPECT_EQ(list.filePaths, paths);
    EXPECT_EQ(list.refused, 0u);
}

// --- Promised files.

struct PromiseFolders {
    TempDir source{"rovan-promise-src"};
    TempDir destination{"rovan-promise-dst"};
    int sourceFd = open(source.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int destinationFd = open(destination.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ~PromiseFolders() {
        close(sourceFd);
        close(destinationFd);
    }
};

TEST(PromisedFiles, MoveNumbersAClashAndKeepsTheInode) {
    PromiseFolders f;
    f.destination.file("report.txt", "already here");
    // With both the plain name and number 2 taken, the move has to go on searching and settle on
    // 3.
    f.destination.file("report 2.txt", "and here");
    f.source.file("report.txt", "promised");
    f.source.file("notes", "no extension");
    f.destination.file("notes", "taken");
    // Taken before the move, to compare afterwards: an unchanged inode shows the file was renamed,
    // where a copy would have got a new one.
    const ino_t inode = rovantest::InodeOf(f.source / "report.txt");

    std::string placed;
    ASSERT_EQ(QOMovePromisedFile(f.sourceFd, "report.txt", f.destinationFd, &placed), 0);
    EXPECT_EQ(placed, "report 3.txt");
    EXPECT_EQ(rovantest::FileContents(f.destination / "report 3.txt"), "promised");
    EXPECT_EQ(rovantest::InodeOf(f.destination / "report 3.txt"), inode);
    EXPECT_EQ(rovantest::FileContents(f.destination / "report.txt"), "already here");
    EXPECT_EQ(rovantest::FileContents(f.destination / "report 2.txt"), "and here");
    EXPECT_FALSE(std::filesystem::exists(f.source / "report.txt"));

    ASSERT_EQ(QOMovePromisedFile(f.sourceFd, "notes", f.destinationFd, &placed), 0);
    // Without an extension the number goes at the end; with one it goes before the dot, as in
    // "report 3.txt".
    EXPECT_EQ(placed, "notes 2");
}

// Three kinds of failure are kept apart: EINVAL for a name that is not a plain single component,
// EPERM for an item of the wrong type, ENOENT for an item that does not exist.
TEST(PromisedFiles, RefusesNamesAndItemsThatAreNotRegularFiles) {
    PromiseFolders f;
    const std::filesystem::path outside = f.destination.file("outside.txt", "keep");
    // The link points to a regular file, so a check that followed it would let it through. EPERM
    // shows that the link itself is judged.
    f.source.symlink("link", outside);
    f.source.dir("folder");
    // A plain blocking open of a FIFO for reading waits for a writer, so a mover that opened items
    // this way before knowing their type would hang here.
    ASSERT_EQ(mkfifo((f.source / "fifo").c_str(), 0600), 0);
    const struct {
        const char* name;
        int error;
    } rows[] = {
        {"", EINVAL},     {".", EINVAL},    {"..", EINVAL},   {"a/b", EINVAL},
        {"../outside.txt", EINVAL},         {"link", EPERM},  {"folder", EPERM},
        {"fifo", EPERM},  {"missing", ENOENT},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A marker value, to show that a failed move leaves the caller's string alone.
        std::string placed = "untouched";
        EXPECT_EQ(QOMovePromisedFile(f.sourceFd, row.name, f.destinationFd, &placed), row.error);
        EXPECT_EQ(placed, "untouched");
    }
    // No refused row may leave anything in the destination, not even a partly written file.
    EXPECT_EQ(rovantest::FolderListing(f.destination.path()), (std::set<std::string>{"outside.txt"}));
    EXPECT_EQ(rovantest::FileContents(outside), "keep");
    // The length of 3 keeps the NUL inside the name; seen as a C string it would be just "a".
    EXPECT_FALSE(QOIsPromisedFileNameAcceptable(std::string("a\0b", 3)));

    // A character device is never moved either.
    const int devFd = open("/dev", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(QOMovePromisedFile(devFd, "null", f.destinationFd, nullptr), EPERM);
    close(devFd);
}

// The copy path: forced on one file system, and for real onto a second tmpfs where there is one.
TEST(PromisedFiles, CopyAcrossFileSystemsArrivesWholeUnderItsName) {
    // An empty parent stands for the probe folder. When forced is set, renaming is switched off so
    // that the copy path runs even on one file system.
    struct Target {
        std::string parent;
        bool forced;
    };
    std::vector<Target> targets = {{"", true}};
    struct stat tmpStat, shmStat;
    TempDir probe;
    // The device numbers are compared only after both stat calls succeed, since the structures are
    // not filled in otherwise. A rename fails between file systems only, so equal devices would
    // not exercise the real case.
    if (stat("/dev/shm", &shmStat) == 0 && stat(probe.path().c_str(), &tmpStat) == 0 &&
        shmStat.st_dev != tmpStat.st_dev && access("/dev/shm", W_OK) == 0)
        targets.push_back({"/dev/shm", false});
    else
        std::printf("no second file system at /dev/shm: the real cross-device row is skipped\n");

    for (const Target& t : targets) {
        SCOPED_TRACE(t.parent.empty() ? "forced copy" : t.parent);
        TempDir source{"rovan-promise-src"};
        int err = 0;
        const std::string dst = t.parent.empty() ? QOMakePromiseFolder(probe.path(), &err)
                                                 : QOMakePromiseFolder(t.parent, &err);
        ASSERT_FALSE(dst.empty()) << err;
        struct stat dstStat;
        ASSERT_EQ(stat(dst.c_str(), &dstStat), 0);
        EXPECT_EQ(dstStat.st_mode & 0777, 0700u);
        std::string big(3 << 20, 'x');
        // Marks the start of each 4096-byte block with a letter from a to z in turn, 768 blocks in
        // all. A lost or swapped neighbouring block then changes the contents, which a uniform
        // fill would hide.
        for (size_t i = 0; i < big.size(); i += 4096) big[i] = char('a' + (i / 4096) % 26);
        source.file("big.bin", big);
        // Set with chmod so that the umask has no say, and different from the 0600 of the clashing
        // file, so the later mode check shows the source's mode was carried over.
        chmod((source / "big.bin").c_str(), 0640);
        const int sfd = open(source.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int dfd = open(dst.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(openat(dfd, "big.bin", O_CREAT | O_WRONLY | O_CLOEXEC, 0600)); // a clash
        QOSetPromisedFileRenameOffForTesting(t.forced);
        std::string placed;
        // EXPECT and not ASSERT: a failing ASSERT would return from the test before renaming is
        // switched on again.
        EXPECT_EQ(QOMovePromisedFile(sfd, "big.bin", dfd, &placed), 0);
        QOSetPromisedFileRenameOffForTesting(false);
        EXPECT_EQ(placed, "big 2.bin");
        EXPECT_EQ(rovantest::FileContents(std::filesystem::path(dst) / "big 2.bin"), big);
        struct stat placedStat;
        ASSERT_EQ(stat((std::filesystem::path(dst) / "big 2.bin").c_str(), &placedStat), 0);
        EXPECT_EQ(placedStat.st_mode & 0777, 0640u);
        // Nothing hidden is left behind, and the source is gone.
        EXPECT_EQ(rovantest::FolderListing(dst), (std::set<std::string>{"big.bin", "big 2.bin"}));
        EXPECT_FALSE(std::filesystem::exists(source / "big.bin"));
        close(sfd);
        close(dfd);
        // The folder came from QOMakePromiseFolder and has no TempDir of its own, so it is removed
        // by hand.
        std::filesystem::remove_all(dst);
    }
}

} // namespace

namespace {

// What a source answers is moved only from a private promise folder of this user.
TEST(PromisedFiles, OnlyFilesOfAPrivatePromiseFolderMoveIn) {
    TempDir base{"rovan-dnd-base"};
    TempDir destination{"rovan-promise-dst"};
    int err = 0;
    const std::string promise = QOMakePromiseFolder(base.path(), &err);
    ASSERT_FALSE(promise.empty()) << err;
    std::filesystem::create_directory(base / "rovan-promise-open");
    // The right kind of name but readable by others, so it is the mode that rules this folder out.
    // The chmod sets the exact mode whatever the umask was.
    chmod((base / "rovan-promise-open").c_str(), 0755);
    // Private, but not a name the promise folders have.
    std::filesystem::create_directory(base / "rovan-promise-toolong");
    chmod((base / "rovan-promise-toolong").c_str(), 0700);
    std::filesystem::create_directory(base / "elsewhere");
    // The reverse case: private to the user, but without the name of a promise folder.
    chmod((base / "elsewhere").c_str(), 0700);
    const auto write = [](const std::filesystem::path& p, const char* text) {
        FILE* f = std::fopen(p.c_str(), "w");
        std::fputs(text, f);
        std::fclose(f);
    };
    write(std::filesystem::path(promise) / "one.txt", "1");
    write(std::filesystem::path(promise) / "two.txt", "2");
    write(base / "rovan-promise-open" / "open.txt", "o");
    write(base / "rovan-promise-toolong" / "longer.txt", "l");
    write(base / "elsewhere" / "secret.txt", "s");
    // Leads to the genuine folder, so its target would pass. The path through the link must be
    // refused all the same.
    std::filesystem::create_directory_symlink(promise, base / "rovan-promise-link");

    const int dfd = open(destination.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t failures = 0;
    // Nine paths, of which only the first and last qualify. The one with "/../" begins with the
    // genuine folder's path, so comparing prefixes would not be enough. two.txt is first refused
    // through the link and then moved by its direct path, so a refusal leaves the file in place
    // and does not stop the rest.
    const std::vector<std::string> names = QOMovePromisedFilesInto(
        {promise + "/one.txt", (base / "rovan-promise-open/open.txt").string(), (base / "elsewhere/secret.txt").string(),
         (base / "rovan-promise-toolong/longer.txt").string(),
         (base / "rovan-promise-link/two.txt").string(), promise + "/../elsewhere/secret.txt", promise + "/",
         "relative/rovan-promise-x/a", promise + "/two.txt"},
        dfd, &failures);
    close(dfd);
    EXPECT_EQ(names, (std::vector<std::string>{"one.txt", "two.txt"}));
    EXPECT_EQ(failures, 7u);
    EXPECT_EQ(rovantest::FolderListing(destination.path()), (std::set<std::string>{"one.txt", "two.txt"}));
    EXPECT_EQ(rovantest::FileContents(base / "elsewhere" / "secret.txt"), "s");
    EXPECT_EQ(rovantest::FileContents(base / "rovan-promise-open" / "open.txt"), "o");
}

} // namespace

// A source of promised files: asked for an item's promised URL, it writes that file into its
// private folder and answers the file's URL (or, for the bad rows, a URL it should not).
class DropTestPromiser : public QOObject, public QOPasteboardItemDataProvider {
    QO_CLASS(DropTestPromiser, QOObject)
public:
    // Joined to a file name with "/", so it is set without a trailing slash.
    std::string folder;
    std::vector<std::string> answers; // per item: a name to write, or "=URL" to answer as given
    // Counts the requests, which lets the test show when and how often the promises are called in.
    int asked = 0;
    // Finds the item's position by pointer identity and uses it as the index into answers, so
    // answers must follow the order in which the items were written to the pasteboard.
    void pasteboard_item_provideDataForType(QOPasteboard* pasteboard, QOPasteboardItem* item, QOString* type) override {
        asked++;
        QOArray* items = pasteboard->pasteboardItems();
        QOUInteger i = 0;
        while (i < items->count() && items->objectAtIndex(i) != item) i++;
        // at() throws if the item was not found and the index has run past the end, where
        // operator[] would read out of bounds.
        const std::string& answer = answers.at(i);
        std::string url;
        if (answer.rfind("=", 0) == 0) {
            url = answer.substr(1);
        } else {
            FILE* f = std::fopen((folder + "/" + answer).c_str(), "w");
            // The file's content is its own original name, so it can still be recognised after a
            // move has renumbered it.
            std::fputs(answer.c_str(), f);
            std::fclose(f);
            url = QOURL::fileURLWithPath(QOString::stringWithUTF8String((folder + "/" + answer).c_str()))
                      ->absoluteString()
                      ->utf8();
        }
        item->setData_forType(QOData::dataWithBytes(url.data(), url.size()), type);
    }
};

QO_DEFINE_CLASS(DropTestPromiser, QOObject)
QO_ADOPTS(QOPasteboardItemDataProvider)
QO_END_CLASS

namespace {

TEST(PromisedFiles, ReceivingAsksEachPromiseAndMovesItsFileIn) {
    // Declared first and so destroyed last, after the objects below that may still hand references
    // to it.
    QOAutoreleasePool pool;
    TempDir base{"rovan-dnd-base"};
    TempDir destination{"rovan-promise-dst"};
    destination.file("one.txt", "already here");
    const std::filesystem::path outside = base.file("outside.txt", "mine");
    int err = 0;
    QOStrong<DropTestPromiser> promiser = QOStrong<DropTestPromiser>::Adopt(new DropTestPromiser);
    promiser->folder = QOMakePromiseFolder(base.path(), &err);
    ASSERT_FALSE(promiser->folder.empty());
    // One good file that clashes, a file outside the promise folder, a second good file, and a web
    // address. The fifth only keeps the list as long as the items: that item gets no provider, so
    // three.txt is never written.
    promiser->answers = {"one.txt", "=file://" + outside.string(), "two.txt", "=https://example.org/x", "three.txt"};
    QOStrong<QOPasteboard> board = QOStrong<QOPasteboard>::Adopt(new QOPasteboard);
    QOMutableArray* items = QOMutableArray::mutableArray();
    for (size_t i = 0; i < promiser->answers.size(); i++) {
        QOPasteboardItem* item = new QOPasteboardItem;
        // The last item promises nothing: only its content type.
        if (i + 1 < promiser->answers.size())
            item->setDataProvider_forTypes(promiser.get(), QOArray::arrayWithObject(QOPasteboardTypeFilePromiseURL));
        else
            item->setString_forType(QOSTR("public.data"), QOPasteboardTypeFilePromiseContent);
        items->addObject(item);
        // The array holds its own reference, so the one from new is given up here.
        item->release();
    }
    ASSERT_TRUE(board->writeObjects(items));
    EXPECT_EQ(promiser->asked, 0); // nothing written before the drop asks

    QOArray* names = QOReceivePromisedFiles(
        board.get(), QOURL::fileURLWithPath(QOString::stringWithUTF8String(destination.path().c_str())));
    // The fifth item offers only a content type and no promised URL, so it is not asked.
    EXPECT_EQ(promiser->asked, 4);
    std::vector<std::string> got;
    for (QOUInteger i = 0; i < names->count(); i++) got.push_back(static_cast<QOString*>(names->objectAtIndex(i))->utf8());
    // The names are the final ones, in item order. The two unsuitable answers drop out without
    // stopping the items after them.
    EXPECT_EQ(got, (std::vector<std::string>{"one 2.txt", "two.txt"}));
    EXPECT_EQ(rovantest::FileContents(destination / "one.txt"), "already here");
    EXPECT_EQ(rovantest::FileContents(destination / "one 2.txt"), "one.txt");
    EXPECT_EQ(rovantest::FileContents(outside), "mine"); // a file outside the source's folder stays
    // Both files the promiser wrote have been moved and not copied, so its folder is empty again.
    EXPECT_TRUE(rovantest::FolderListing(promiser->folder).empty());

    // No destination, or one that is not a file URL: nothing is asked.
    EXPECT_EQ(QOReceivePromisedFiles(board.get(), nullptr)->count(), 0u);
    EXPECT_EQ(QOReceivePromisedFiles(board.get(), QOURL::URLWithString(QOSTR("https://example.org/")))->count(), 0u);
}

} // namespace
