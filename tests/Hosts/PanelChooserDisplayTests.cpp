// rovan-panel as a person uses it: the program run as a child on the run's private X server, its
// window driven with xdotool, its standard output and exit status read. A temporary folder of a
// few files.
#include "tests/Hosts/PanelProgramSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using paneltest::PanelProcess;

// Dark pixels (text) in a band of the window's picture, read from the X server with xwd: rows
// [top, bottom) of the window, the whole width. -1 when no picture could be read.
long DarkPixelsInBand(unsigned long window, int top, int bottom) {
    const std::string command = "xwd -silent -id " + std::to_string(window) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string data;
    char buffer[65536];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) data.append(buffer, n);
    pclose(pipe);
    auto field = [&](size_t index) -> uint32_t {
        const auto* b = reinterpret_cast<const unsigned char*>(data.data()) + index * 4;
        return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    };
    if (data.size() < 100) return -1;
    const uint32_t headerSize = field(0), width = field(4), height = field(5), bitsPerPixel = field(11),
                   bytesPerLine = field(12), colors = field(19);
    const size_t pixels = size_t(headerSize) + size_t(colors) * 12;
    if (bitsPerPixel != 32 || data.size() < pixels + size_t(bytesPerLine) * height) return -1;
    long dark = 0;
    for (uint32_t y = uint32_t(std::max(top, 0)); y < std::min<uint32_t>(height, uint32_t(bottom)); ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + pixels + y * bytesPerLine + x * 4;
            if (int(p[0]) + p[1] + p[2] < 3 * 90) ++dark;
        }
    return dark;
}
using paneltest::ProgramRun;

const std::vector<std::string> kOnTheDisplay = {"ROVAN_BACKEND=gtk", "WAYLAND_DISPLAY="};

class PanelChooserDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!paneltest::CanDriveTestDisplay(&why)) GTEST_SKIP() << why;
        fRoot = fs::canonical(fDir.path()).string();
        fDir.file("alpha.txt", "alpha");
        fDir.file("beta.txt", "beta");
        fDir.file("gamma.txt", "gamma");
        fDir.file(".hidden.txt", "hidden");
    }
    // Starts the chooser and waits for its window.
    unsigned long Start(PanelProcess& panel, const char* title = "Open") {
        EXPECT_TRUE(panel.started());
        const unsigned long window = panel.waitForWindow(title);
        EXPECT_NE(window, 0u) << "no window titled " << title;
        return window;
    }
    // Waits until the folder's rows are drawn (the window shows before they go in): a key that
    // moves in the list acts on them only then.
    static bool WaitForRows(unsigned long window) {
        for (int i = 0; i < 200; ++i) {
            if (DarkPixelsInBand(window, 90, 200) >= 50) return true;
            usleep(50 * 1000);
        }
        return false;
    }
    // Starts the chooser, waits for its window (and for its rows when the first key moves in the
    // list) and sends the keys.
    ProgramRun Drive(const std::vector<std::string>& args, const std::vector<std::string>& keys,
                     const char* title = "Open", bool closeOut = false) {
        PanelProcess panel(args, kOnTheDisplay, closeOut);
        const unsigned long window = Start(panel, title);
        if (window && !keys.empty() && keys.front() == "Down") EXPECT_TRUE(WaitForRows(window)) << "no rows drawn";
        if (window) EXPECT_TRUE(panel.keys(window, keys));
        return panel.finish();
    }
    std::string Path(const std::string& name) const { return fRoot + "/" + name; }

    rovantest::TempDir fDir{"panel-display"};
    std::string fRoot;
};

// -- What the window does without the list's rows.

TEST_F(PanelChooserDisplay, EscapePrintsNothingAndExitsOne) {
    const ProgramRun run = Drive({fRoot}, {"Escape"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
}

// The folder's rows are drawn in the window (names in dark text below the list's header).
TEST_F(PanelChooserDisplay, TheWindowShowsTheFoldersRows) {
    PanelProcess panel({fRoot}, kOnTheDisplay);
    const unsigned long window = Start(panel);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(WaitForRows(window)) << "no rows drawn";
    ASSERT_TRUE(panel.keys(window, {"Escape"}));
    EXPECT_EQ(panel.finish().status, 1);
}

// The display going away while the user chooses: the backend's message, nothing printed, exit 3.
TEST_F(PanelChooserDisplay, ALostDisplayPrintsNothingAndExitsThree) {
    // An X server of this test's own, so that it can be taken away.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "no X server of its own";
    const std::string display = ":" + number;
    std::vector<std::string> env = kOnTheDisplay;
    env.push_back("DISPLAY=" + display);
    PanelProcess panel({fRoot}, env);
    ASSERT_TRUE(panel.started());
    // Its window is up once the server lists it.
    const std::string search = "DISPLAY=" + display + " timeout 30 xdotool search --sync --name '^Open$' >/dev/null 2>&1";
    EXPECT_EQ(std::system(search.c_str()), 0) << "no window on " << display;
    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
    const ProgramRun run = panel.finish(30);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("lost the connection to the display"), std::string::npos) << run.err;
}

// The same on a Wayland compositor of the test's own (headless), which the test then stops: GDK
// would end the process with its own status; the backend answers first with the X11 one's.
TEST(PanelChooserWaylandDisplay, ALostCompositorPrintsNothingAndExitsThree) {
    if (std::system("command -v weston >/dev/null 2>&1") != 0) GTEST_SKIP() << "weston is not installed";
    rovantest::TempDir runtime("panel-wayland-runtime");
    rovantest::TempDir folder("panel-wayland");
    folder.file("alpha.txt", "alpha");
    ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);
    const std::string socket = "wayland-rovan-test";
    const pid_t compositor = fork();
    ASSERT_GE(compositor, 0);
    if (compositor == 0) {
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        const std::string socketArg = "--socket=" + socket;
        execlp("weston", "weston", "--backend=headless-backend.so", socketArg.c_str(), "--idle-time=0",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    auto stopCompositor = [compositor] {
        kill(compositor, SIGTERM);
        int status = 0;
        waitpid(compositor, &status, 0);
    };
    const fs::path socketPath = fs::path(runtime.path()) / socket;
    const bool up = rovantest::WaitUntil([&] { return fs::exists(socketPath); }, 20.0);
    if (!up) {
        stopCompositor();
        GTEST_SKIP() << "the headless compositor did not start";
    }
    const std::string trace = (fs::path(runtime.path()) / "first-rows").string();
    PanelProcess panel({fs::canonical(folder.path()).string()},
                       {"ROVAN_BACKEND=gtk", "GDK_BACKEND=wayland", "DISPLAY=", "WAYLAND_DISPLAY=" + socket,
                        "XDG_RUNTIME_DIR=" + runtime.path().string(), "ROVAN_PANEL_TRACE_FIRST_ROWS=" + trace});
    ASSERT_TRUE(panel.started());
    // The window is up once its first rows have been drawn.
    EXPECT_TRUE(rovantest::WaitUntil([&] { return fs::exists(trace) && fs::file_size(trace) > 0; }, 30.0))
        << "no rows drawn on the compositor";
    stopCompositor();
    const ProgramRun run = panel.finish(30);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("lost the connection to the display " + socket), std::string::npos) << run.err;
}

TEST_F(PanelChooserDisplay, CtrlWAndCtrlQCancelToo) {
    for (const char* key : {"ctrl+w", "ctrl+q"}) {
        const ProgramRun run = Drive({fRoot}, {key});
        EXPECT_EQ(run.status, 1) << key << ": " << run.err;
        EXPECT_EQ(run.out, "") << key;
    }
}

TEST_F(PanelChooserDisplay, DirectoryWithNothingSelectedChoosesTheShownFolder) {
    const ProgramRun run = Drive({"--directory", fRoot}, {"Return"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, fRoot + "\n");
}

TEST_F(PanelChooserDisplay, SaveAsksBeforeReplacingAndLeavesTheFileAlone) {
    PanelProcess panel({"--save", "--name", "beta.txt", fRoot}, kOnTheDisplay);
    const unsigned long window = Start(panel, "Save");
    ASSERT_NE(window, 0u);
    // Return asks: the sheet's text shows in the window's picture. Escape keeps the panel and
    // prints nothing.
    // The picture before: once the rows are drawn and it no longer changes.
    for (int i = 0; i < 400 && DarkPixelsInBand(window, 90, 200) < 50; ++i) usleep(50 * 1000);
    long before = -2;
    for (long now = DarkPixelsInBand(window, 0, 100000), i = 0; i < 100 && now != before; ++i) {
        before = now;
        usleep(200 * 1000);
        now = DarkPixelsInBand(window, 0, 100000);
    }
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    long asking = before;
    for (int i = 0; i < 400 && asking < before + 200; ++i) {
        usleep(50 * 1000);
        asking = DarkPixelsInBand(window, 0, 100000);
    }
    EXPECT_GE(asking, before + 200) << "no sheet drawn (" << before << " dark pixels before, " << asking << " after)";
    ASSERT_TRUE(panel.keys(window, {"Escape"}));
    EXPECT_TRUE(panel.running());
    EXPECT_EQ(panel.out(), "");
    // Return on Save, then Replace.
    ASSERT_TRUE(panel.keys(window, {"Return", "Return"}));
    const ProgramRun run = panel.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("beta.txt") + "\n");
    EXPECT_EQ(rovantest::FileContents(Path("beta.txt")), "beta");
}

TEST_F(PanelChooserDisplay, EscapeWhileTheNameIsEditedCancels) {
    // The name field has the keyboard from the start; a letter typed there first, then Escape.
    PanelProcess panel({"--save", "--name", "new.txt", fRoot}, kOnTheDisplay);
    const unsigned long window = Start(panel, "Save");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(panel.type(window, "a"));
    ASSERT_TRUE(panel.keys(window, {"Escape"}));
    const ProgramRun run = panel.finish(30);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST_F(PanelChooserDisplay, SaveToAPathNotThereYetTakesItsFolderAndName) {
    const ProgramRun run = Drive({"--save", Path("fresh.txt")}, {"Return"}, "Save");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("fresh.txt") + "\n");
    EXPECT_FALSE(fs::exists(Path("fresh.txt")));
}

TEST_F(PanelChooserDisplay, TheNameFieldRefusesANameWithASlash) {
    PanelProcess panel({"--save", "--name", "a", fRoot}, kOnTheDisplay);
    const unsigned long window = Start(panel, "Save");
    ASSERT_NE(window, 0u);
    // "~" and "/" are typed into the name, not taken for Go to Folder.
    ASSERT_TRUE(panel.keys(window, {"End"}));
    ASSERT_TRUE(panel.type(window, "~/b"));
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    EXPECT_TRUE(panel.running());
    // The field edits on with its text selected: the next name replaces it.
    ASSERT_TRUE(panel.type(window, "a~"));
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("a~") + "\n");
}

TEST_F(PanelChooserDisplay, AClosedStandardOutputIsAFailureNotAChoice) {
    const ProgramRun run = Drive({"--save", "--name", "new.txt", fRoot}, {"Return"}, "Save", true);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("cannot write the chosen paths"), std::string::npos) << run.err;
}

// The launch benchmark's switch: the program writes the monotonic time of its first frame of the
// whole listing, and chooses as it would without it; a trace it cannot write is said on standard
// error and changes nothing else.
TEST_F(PanelChooserDisplay, TheFirstRowsTraceWritesTheMonotonicTimeAndChangesNothingElse) {
    rovantest::TempDir traces{"panel-trace"};
    const std::string trace = (traces.path() / "first-rows").string();
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double started = double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    std::vector<std::string> env = kOnTheDisplay;
    env.push_back("ROVAN_PANEL_TRACE_FIRST_ROWS=" + trace);
    {
        PanelProcess panel({fRoot}, env);
        const unsigned long window = Start(panel);
        std::string text;
        EXPECT_TRUE(rovantest::WaitUntil([&] {
            std::ifstream in(trace);
            return std::getline(in, text) && !text.empty();
        }, 30.0)) << "no trace written";
        clock_gettime(CLOCK_MONOTONIC, &now);
        char* end = nullptr;
        const double at = std::strtod(text.c_str(), &end);
        EXPECT_TRUE(end && *end == '\0') << text;
        EXPECT_GT(at, started);
        EXPECT_LE(at, double(now.tv_sec) + double(now.tv_nsec) * 1e-9);
        if (window) EXPECT_TRUE(panel.keys(window, {"Down", "Return"}));
        const ProgramRun run = panel.finish();
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, Path("alpha.txt") + "\n");
    }
    env.back() = "ROVAN_PANEL_TRACE_FIRST_ROWS=" + (traces.path() / "missing" / "first-rows").string();
    PanelProcess panel({fRoot}, env);
    const unsigned long window = Start(panel);
    EXPECT_TRUE(rovantest::WaitUntil([&] {
        return !panel.running() || panel.err().find("cannot write the first-rows trace") != std::string::npos;
    }, 30.0)) << panel.err();
    if (window) EXPECT_TRUE(panel.keys(window, {"Escape"}));
    const ProgramRun run = panel.finish();
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write the first-rows trace"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// -- Choosing from the list.

TEST_F(PanelChooserDisplay, DownReturnPrintsTheFirstFile) {
    const ProgramRun run = Drive({fRoot}, {"Down", "Return"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("alpha.txt") + "\n");
}

TEST_F(PanelChooserDisplay, MultipleShiftDownPrintsTwoLinesInTheListsOrder) {
    const ProgramRun run = Drive({"--multiple", fRoot}, {"Down", "shift+Down", "Return"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("alpha.txt") + "\n" + Path("beta.txt") + "\n");
}

TEST_F(PanelChooserDisplay, ReturnOnAFolderGoesIntoItAndDirectoryPrintsIt) {
    fDir.dir("a-folder");
    fDir.file("a-folder/inside.txt", "in");
    PanelProcess panel({fRoot}, kOnTheDisplay);
    const unsigned long window = Start(panel);
    ASSERT_TRUE(WaitForRows(window));
    ASSERT_TRUE(panel.keys(window, {"Down", "Return"}));
    EXPECT_TRUE(panel.running());
    EXPECT_EQ(panel.out(), "");
    ASSERT_TRUE(panel.keys(window, {"Down", "Return"}));
    EXPECT_EQ(panel.finish().out, Path("a-folder/inside.txt") + "\n");

    const ProgramRun chosen = Drive({"--directory", fRoot}, {"Down", "Return"});
    EXPECT_EQ(chosen.out, Path("a-folder") + "\n");
}

TEST_F(PanelChooserDisplay, HiddenFilesShowWithEitherKey) {
    for (const char* key : {"ctrl+shift+period", "ctrl+h"}) {
        PanelProcess panel({fRoot}, kOnTheDisplay);
        const unsigned long window = Start(panel);
        ASSERT_TRUE(panel.keys(window, {key}));
        ASSERT_TRUE(panel.type(window, ".hidden"));
        ASSERT_TRUE(panel.keys(window, {"Return"}));
        EXPECT_EQ(panel.finish().out, Path(".hidden.txt") + "\n") << key;
    }
}

TEST_F(PanelChooserDisplay, AltUpShowsTheParentAndAltLeftComesBack) {
    fDir.dir("Inner");
    fDir.file("Inner/deep.txt", "deep");
    // The parent: its first item.
    EXPECT_EQ(Drive({Path("Inner")}, {"alt+Up", "Down", "Return"}).out, Path("alpha.txt") + "\n");
    // Back again.
    EXPECT_EQ(Drive({Path("Inner")}, {"alt+Up", "alt+Left", "Down", "Return"}).out, Path("Inner/deep.txt") + "\n");
}

TEST_F(PanelChooserDisplay, ANewlineInANameIsRefusedWithoutNull) {
    fs::remove(Path("alpha.txt"));
    fDir.file("a\nline.txt", "x");
    PanelProcess panel({fRoot}, kOnTheDisplay);
    const unsigned long window = Start(panel);
    ASSERT_TRUE(WaitForRows(window));
    ASSERT_TRUE(panel.keys(window, {"Down", "Return"}));
    EXPECT_TRUE(panel.running());
    EXPECT_EQ(panel.out(), "");
    ASSERT_TRUE(panel.keys(window, {"Escape"}));
    EXPECT_EQ(panel.finish().status, 1);

    const ProgramRun run = Drive({"--null", fRoot}, {"Down", "Return"});
    EXPECT_EQ(run.out, std::string(Path("a\nline.txt")) + std::string(1, '\0'));
}

TEST_F(PanelChooserDisplay, ANameThatIsNotUTF8PrintsItsBytes) {
    fs::remove(Path("alpha.txt"));
    const std::string name = "a-caf\xe9.txt";
    fDir.file(name, "x");
    const ProgramRun run = Drive({fRoot}, {"Down", "Return"});
    EXPECT_EQ(run.out, Path(name) + "\n");
}

TEST_F(PanelChooserDisplay, AFileGivenIsSelectedInItsFolder) {
    const ProgramRun run = Drive({Path("gamma.txt")}, {"Return"});
    EXPECT_EQ(run.out, Path("gamma.txt") + "\n");
}

} // namespace
