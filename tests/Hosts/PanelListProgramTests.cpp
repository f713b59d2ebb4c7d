// rovan-panel --list run as the user runs it, on real folders: names from disk printed so that
// they cannot drive the terminal, each grouping's headers, a folder that can be read but not
// searched, and an interrupt during the first listing. These run in the sanitizer pass too (no
// display is needed), so that what the program reads of freed memory ends it there.
#include "support/TestSupport.h"
#include "tests/Hosts/PanelProgramSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The lines of a text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// The line that begins with the text (after the indent of a grouped listing); empty when none.
std::string LineStartingWith(const std::string& out, const std::string& start) {
    for (const std::string& line : Lines(out)) {
        const size_t text = line.find_first_not_of(' ');
        if (text != std::string::npos && line.compare(text, start.size(), start) == 0) return line;
    }
    return std::string();
}

void MakeFile(const fs::path& path, off_t size = 0) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    if (size) {
        ASSERT_EQ(ftruncate(fd, size), 0);
    }
    close(fd);
}

// Every name prints as the bytes it has on disk would read in a terminal: three names that are
// not valid UTF-8 print three different escapes (not three replacement characters alike), and the
// characters that reorder a line (the bidirectional controls) are escaped as other controls are.
TEST(PanelListProgram, NamesFromDiskPrintTheirBytesEscaped) {
    rovantest::TempDir dir("panel-list-names");
    const struct {
        std::string onDisk;
        std::string printed;
    } names[] = {
        {"plain.txt", "plain.txt"},
        {"R\xC3\xA9sum\xC3\xA9", "R\xC3\xA9sum\xC3\xA9"},
        {"bad\xFF", "bad\\xFF"},
        {"bad\xFE", "bad\\xFE"},
        {"bad\xC3", "bad\\xC3"},
        {"caf\xE9 menu", "caf\\xE9 menu"},
        {"esc\x1B[2J", "esc\\x1B[2J"},
        {"next\xC2\x85line", "next\\xC2\\x85line"},                // U+0085, a C1 control
        {"evil\xE2\x80\xAEtxt.exe", "evil\\xE2\\x80\\xAEtxt.exe"}, // U+202E, right-to-left override
        {"embed\xE2\x80\xAAx", "embed\\xE2\\x80\\xAAx"},           // U+202A
        {"isolate\xE2\x81\xA6x\xE2\x81\xA9", "isolate\\xE2\\x81\\xA6x\\xE2\\x81\\xA9"}, // U+2066, U+2069
        {"mark\xE2\x80\x8Ex\xE2\x80\x8F", "mark\\xE2\\x80\\x8Ex\\xE2\\x80\\x8F"},       // U+200E, U+200F
        {"back\\slash", "back\\\\slash"},
    };
    for (const auto& n : names)
        MakeFile(dir / n.onDisk);
    const paneltest::ProgramRun run = paneltest::RunPanel({"--list", dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const auto& n : names) {
        SCOPED_TRACE(n.printed);
        EXPECT_NE(LineStartingWith(run.out, n.printed + " "), "") << run.out;
    }
    // Nothing the terminal would act on: no replacement character, no control, no bidirectional
    // control, and no byte outside well-formed UTF-8.
    EXPECT_EQ(run.out.find("\xEF\xBF\xBD"), std::string::npos) << run.out;
    for (const char* raw : {"\x1B", "\xC2\x85", "\xE2\x80\xAE", "\xE2\x80\xAA", "\xE2\x81\xA6",
                            "\xE2\x81\xA9", "\xE2\x80\x8E", "\xE2\x80\x8F", "\xFF", "\xFE"})
        EXPECT_EQ(run.out.find(raw), std::string::npos) << testing::PrintToString(std::string(raw));
}

// Each grouping prints its groups' headers, read whole, with the rows under them.
TEST(PanelListProgram, GroupedListingsPrintEveryHeader) {
    rovantest::TempDir dir("panel-list-groups");
    MakeFile(dir / "empty.txt");
    MakeFile(dir / "large.bin", 3 << 20);
    dir.dir("folder");
    const struct {
        const char* grouping;
        std::vector<std::string> headers;
    } cases[] = {
        {"Size", {"Less than ", " to ", "Unknown Size"}},
        {"Kind", {"Documents", "Folders", "Other"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grouping);
        const paneltest::ProgramRun run =
            paneltest::RunPanel({"--list", "--group", c.grouping, dir.path().string()});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // The headers stand unindented; the rows under them are indented.
        std::vector<std::string> headers, rows;
        const std::vector<std::string> lines = Lines(run.out);
        for (size_t i = 1; i < lines.size(); ++i)
            (lines[i].starts_with("  ") ? rows : headers).push_back(lines[i]);
        for (const std::string& part : c.headers) {
            bool found = false;
            for (const std::string& h : headers)
                found = found || h.find(part) != std::string::npos;
            EXPECT_TRUE(found) << "no header with \"" << part << "\" in\n" << run.out;
        }
        for (const std::string& h : headers)
            EXPECT_EQ(h.find("\\x"), std::string::npos) << "a header read from elsewhere: " << h;
        EXPECT_EQ(rows.size(), 3u) << run.out;
    }
}

// A folder that can be read but not searched (mode r--): its names are listed, each with "--"
// for what could not be read, and standard error says so. Root searches every folder, so another
// user lists it, in a child.
void UnsearchableFolderInChild() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    char made[] = "/tmp/panel-list-unsearchable-XXXXXX";
    if (!mkdtemp(made)) _exit(77);
    const fs::path root(made);
    const fs::path folder = root / "names-only";
    fs::create_directory(folder);
    for (const char* name : {"alpha.txt", "bravo.txt", "charlie"}) {
        std::FILE* f = std::fopen((folder / name).c_str(), "w");
        if (f) std::fclose(f);
    }
    chmod(folder.c_str(), 0444);
    const paneltest::ProgramRun run = paneltest::RunPanel(
        {"--list", folder.string()},
        {"HOME=" + root.string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
         "XDG_CACHE_HOME=" + (root / "cache").string(), "XDG_DATA_HOME=" + (root / "data").string(),
         "XDG_STATE_HOME=" + (root / "state").string()});
    chmod(folder.c_str(), 0755);
    fs::remove_all(root);
    int failures = 0;
    failures += run.status != 0;
    for (const char* name : {"alpha.txt ", "bravo.txt ", "charlie "}) {
        const std::string line = LineStartingWith(run.out, name);
        failures += (line.empty() || line.find("--") == std::string::npos) * 2;
    }
    failures += (run.err.find("could not be read") == std::string::npos) * 4;
    failures += (run.err.find("names-only") == std::string::npos) * 8;
    if (failures)
        std::fprintf(stderr, "failures %d (status %d)\nout:\n%s\nerr:\n%s\n", failures, run.status,
                     run.out.c_str(), run.err.c_str());
    _exit(failures ? 1 : 0);
}

TEST(PanelListProgramChild, AFolderThatCannotBeSearchedListsItsNames) {
    const int status = rovantest::RunInChild(UnsearchableFolderInChild);
    if (status == 77) GTEST_SKIP() << "cannot run as a user without privileges here";
    EXPECT_EQ(status, 0);
}

// Whether the process catches the signal (its handler is in place).
bool CatchesSignal(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("SigCgt:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// Ctrl-C while the first listing is still being read ends the program with status 130 and
// nothing printed, on either stream. The listing must still be going on when the interrupt
// comes: a folder large enough for that, made larger when the listing was done first.
TEST(PanelListProgram, AnInterruptDuringTheFirstListingExits130Quietly) {
    rovantest::TempDir dir("panel-list-interrupt");
    const fs::path folder = dir.dir("many");
    size_t made = 0;
    bool interruptedInTime = false;
    for (size_t files = 20000; files <= 160000 && !interruptedInTime; files *= 2) {
        for (; made < files; ++made)
            MakeFile(folder / ("item " + std::to_string(made)));
        paneltest::PanelProcess process({"--list", folder.string()});
        ASSERT_TRUE(process.started());
        const pid_t pid = process.pid();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool catches = false;
        while (!(catches = CatchesSignal(pid, SIGINT)) && process.running() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (catches) {
            ASSERT_EQ(kill(pid, SIGINT), 0);
        }
        const paneltest::ProgramRun run = process.finish();
        ASSERT_FALSE(!catches && run.status != 0) << "the program never took its interrupt: " << run.err;
        if (!run.out.empty()) continue; // the listing was done first: try a larger folder
        interruptedInTime = true;
        EXPECT_FALSE(run.signaled) << "ended by the signal instead of taking it";
        EXPECT_EQ(run.status, 130) << run.err;
        EXPECT_EQ(run.err, "");
    }
    EXPECT_TRUE(interruptedInTime) << "every listing was done before the interrupt came";
}

// The listing looks at each item once: the data source's fill reads each item's stat data, and
// the rows are made from what it read (the folder is watched from before its listing), not from a
// second look. Counted by the node layer itself over a folder of a few thousand files, with room
// for the few items outside the folder that the program looks at (its home, its settings).
TEST(PanelListProgram, TheListingLooksAtEachItemOnce) {
    rovantest::TempDir dir("panel-list-stats");
    const fs::path folder = dir.dir("many");
    constexpr size_t kFiles = 3000;
    for (size_t i = 0; i < kFiles; ++i)
        MakeFile(folder / ("item " + std::to_string(i)));
    const fs::path count = dir / "stat-count";
    for (const char* sort : {"name", "size", "dateModified"}) {
        SCOPED_TRACE(sort);
        const paneltest::ProgramRun run = paneltest::RunPanel(
            {"--list", "--sort", sort, folder.string()}, {"ROVAN_NODE_STAT_COUNT_FILE=" + count.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Lines(run.out).size(), kFiles + 1);
        const std::string text = rovantest::FileContents(count);
        ASSERT_FALSE(text.empty()) << "no count written";
        const unsigned long long calls = std::stoull(text);
        EXPECT_GE(calls, kFiles);
        EXPECT_LE(calls, kFiles + 100);
    }
}

} // namespace
