// rovan-panel --snapshot: a folder shown in a pane of an offscreen window and written as PNG, and
// the folders it refuses before it builds anything.
#include "Hosts/PanelSnapshot.h"
#include "Platform/Graphics/QOImage.h"
#include "support/TestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

struct SnapshotRun {
    int status;
    std::string err;
};

SnapshotRun Snapshot(const PanelSnapshotRequest& request) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* err = open_memstream(&buffer, &size);
    const int status = RunPanelSnapshot(request, err);
    std::fclose(err);
    SnapshotRun run{status, std::string(buffer, size)};
    std::free(buffer);
    return run;
}

class PanelSnapshot : public ::testing::Test {
protected:
    void SetUp() override {
        fDir.tree({"empty/", "shown/", "shown/alpha.txt", "shown/bravo.txt", "shown/charlie/", "shown/delta.png"});
        fDir.file("plain.txt", "p");
    }
    rovantest::TempDir fDir{"panel-snapshot"};
};

TEST_F(PanelSnapshot, EveryStyleWritesAPictureOfTheWholeWindowWithSomethingDrawn) {
    const QOSize window = PanelSnapshotWindowSize();
    ASSERT_GT(window.width, 0);
    ASSERT_GT(window.height, 0);
    // The same pane on an empty folder: a picture taken before the rows came would look like it.
    const fs::path emptyFile = fDir / "empty.png";
    ASSERT_EQ(Snapshot({(fDir / "empty").string(), emptyFile.string(), 'Nlsv'}).status, 0);
    QOBitmapImageRep* empty = QOBitmapImageRep::imageRepWithContentsOfFile(emptyFile.c_str());
    ASSERT_TRUE(empty);
    for (TViewStyle style : {TViewStyle('Nlsv'), TViewStyle('icnv'), TViewStyle('clmv')}) {
        SCOPED_TRACE(style);
        const fs::path file = fDir / ("shot-" + std::to_string(style) + ".png");
        const SnapshotRun run = Snapshot({(fDir / "shown").string(), file.string(), style});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        QOBitmapImageRep* picture = QOBitmapImageRep::imageRepWithContentsOfFile(file.c_str());
        ASSERT_TRUE(picture) << "not a PNG: " << file;
        // The window's frame at a whole backing scale.
        const double scale = picture->pixelsWide() / window.width;
        EXPECT_GE(scale, 1.0);
        EXPECT_EQ(scale, std::floor(scale));
        EXPECT_EQ(picture->pixelsHigh(), static_cast<size_t>(window.height * scale));
        // Not one colour, and not the empty folder's picture: the rows are drawn.
        std::set<std::tuple<int, int, int, int>> colours;
        size_t differing = 0;
        for (double y = 0.5; y < window.height; y += 1)
            for (double x = 0.5; x < window.width; x += 1) {
                const drawingtest::RGBA p = drawingtest::PixelAt(picture, x, y);
                colours.insert({p.r, p.g, p.b, p.a});
                differing += !(p == drawingtest::PixelAt(empty, x, y));
            }
        EXPECT_GT(colours.size(), 1u);
        EXPECT_GT(differing, 0u);
    }
}

// The rows' icons are in the picture, not the empty look a row has until its icon is made: the
// folder's and the picture file's icons are the only coloured pixels the list draws (titles and
// stripes are grey), and they sit in the icon column at the leading edge.
TEST_F(PanelSnapshot, TheRowsIconsAreInThePicture) {
    const fs::path file = fDir / "icons.png";
    const SnapshotRun run = Snapshot({(fDir / "shown").string(), file.string(), 'Nlsv'});
    ASSERT_EQ(run.status, 0) << run.err;
    QOBitmapImageRep* picture = QOBitmapImageRep::imageRepWithContentsOfFile(file.c_str());
    ASSERT_TRUE(picture);
    const QOSize window = PanelSnapshotWindowSize();
    size_t coloured = 0;
    for (double y = 0.5; y < window.height; y += 1)
        for (double x = 0.5; x < 60; x += 1) {
            const drawingtest::RGBA p = drawingtest::PixelAt(picture, x, y);
            const int most = std::max({p.r, p.g, p.b}), least = std::min({p.r, p.g, p.b});
            coloured += most - least > 60;
        }
    EXPECT_GT(coloured, 20u);
}

TEST_F(PanelSnapshot, RefusedFoldersAndAPassedDeadlineWriteNothing) {
    const struct {
        fs::path folder;
        double timeout;
        const char* message;
    } cases[] = {
        {fDir / "nowhere", 60, "no such folder"},
        {fDir / "plain.txt", 60, "is not a folder"},
        {fDir / "plain.txt" / "below", 60, "no such folder"},
        // No time at all for the listing: the deadline passes before the first population.
        {fDir / "shown", 0, "was not listed within 0 seconds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        const fs::path file = fDir / "refused.png";
        const SnapshotRun run = Snapshot({c.folder.string(), file.string(), 'Nlsv', c.timeout});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("/" + c.folder.filename().string() + "\""), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(file));
    }
}

// A snapshot that cannot be written whole leaves the file that was there as it was (no partial
// picture in its place, nothing left beside it) and says what failed in words. The file system
// takes no more past a file size limit, as a full disk takes nothing: in a child.
void FileSystemFullInChild() {
    char made[] = "/tmp/panel-snapshot-full-XXXXXX";
    if (!mkdtemp(made)) _exit(77);
    const fs::path root(made);
    fs::create_directory(root / "shown");
    std::FILE* inside = std::fopen((root / "shown" / "alpha.txt").c_str(), "w");
    if (inside) std::fclose(inside);
    const fs::path file = root / "kept.png";
    const std::string old(600, 'o');
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (!f) _exit(77);
    std::fwrite(old.data(), 1, old.size(), f);
    std::fclose(f);
    // The limit holds for every file the child writes, the test's log too when its output goes to
    // a file: the child's own output goes nowhere, and its findings go back in its exit status.
    const int none = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (none < 0 || dup2(none, 1) < 0 || dup2(none, 2) < 0) _exit(77);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(77);
    const SnapshotRun run = Snapshot({(root / "shown").string(), file.string(), 'Nlsv'});
    int failures = 0;
    failures += run.status != 1;
    failures += (rovantest::FileContents(file) != old) * 2;
    failures += (run.err.find(std::strerror(EFBIG)) == std::string::npos) * 4;
    failures += (run.err.find("kept.png") == std::string::npos) * 8;
    failures += (rovantest::FolderListing(root) != std::set<std::string>{"kept.png", "shown"}) * 16;
    fs::remove_all(root);
    _exit(failures);
}

TEST(PanelSnapshotChild, AFileSystemThatTakesNoMoreLeavesTheOldFileAndSaysWhy) {
    const int status = rovantest::RunInChildWithNodeEvents(FileSystemFullInChild);
    if (status == 77) GTEST_SKIP() << "cannot limit the file size here";
    EXPECT_EQ(status, 0) << "1: not refused, 2: the old file changed, 4: no reason in words, 8: the file not "
                            "named, 16: something left beside it";
}

// A full disk (/dev/full: every write fails with "no space") is said in words.
TEST_F(PanelSnapshot, AFullDiskIsSaidInWords) {
    const SnapshotRun run = Snapshot({(fDir / "shown").string(), "/dev/full", 'Nlsv'});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(std::string("\"/dev/full\": ") + std::strerror(ENOSPC)), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("(error"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// Root reads every folder: the unreadable one is tried by another user, in a child.
void UnreadableFolderInChild() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    char dir[] = "/tmp/panel-unreadable-XXXXXX";
    if (!mkdtemp(dir)) _exit(77);
    const fs::path root(dir);
    fs::create_directory(root / "locked");
    std::FILE* inside = std::fopen((root / "locked" / "inside.txt").c_str(), "w");
    if (inside) std::fclose(inside);
    chmod((root / "locked").c_str(), 0300); // may be entered, not listed
    const SnapshotRun run = Snapshot({(root / "locked").string(), (root / "shot.png").string(), 'Nlsv'});
    int failures = 0;
    failures += (run.status != 1);
    failures += (run.err.find("cannot read the folder") == std::string::npos) * 2;
    failures += (run.err.find("locked") == std::string::npos) * 4;
    failures += (run.err.find("Permission denied") == std::string::npos) * 8;
    failures += fs::exists(root / "shot.png") * 16;
    chmod((root / "locked").c_str(), 0700);
    fs::remove_all(root);
    if (failures) std::fprintf(stderr, "failures %d: %s\n", failures, run.err.c_str());
    _exit(failures ? 1 : 0);
}

TEST(PanelSnapshotChild, AnUnreadableFolderIsRefusedWithTheReason) {
    const int status = rovantest::RunInChild(UnreadableFolderInChild);
    if (status == 77) GTEST_SKIP() << "cannot run as a user without privileges here";
    EXPECT_EQ(status, 0);
}

} // namespace
