// rovan-panel as a person uses it: the program run as a child on the run's private X server, its
// window driven with xdotool, its standard output and exit status read. A temporary folder of a
// few files.
#include "tests/Hosts/PanelProgramSupport.h"
#include "support/HeadlessCompositor.h"
#include "support/PrivateBusSupport.h"
#include "support/TestSupport.h"

#include "Platform/Graphics/GXImage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <set>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using paneltest::PanelProcess;

// The window's picture, read from the X server with xwd: its pixels as RGB, rows top first. Empty
// when no picture could be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    bool empty() const { return width == 0; }
    const uint8_t* at(int x, int y) const { return rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3; }
    int luminance(int x, int y) const {
        const uint8_t* p = at(x, y);
        return (p[0] * 3 + p[1] * 6 + p[2]) / 10;
    }
    // Text and line work: clearly darker than the list's white and its light stripes.
    bool ink(int x, int y) const { return luminance(x, y) < 160 && !selection(x, y); }
    // The selected row's colour in a key window (not the lighter blend of it under a translucent bar).
    bool selection(int x, int y) const {
        const uint8_t* p = at(x, y);
        return p[2] > 180 && p[0] < 80 && p[1] > 70 && p[1] < 150;
    }
    bool bluish(int x, int y) const {
        const uint8_t* p = at(x, y);
        return p[2] > p[0] + 50 && p[2] > 150;
    }
};

Picture ReadWindowPicture(unsigned long window) {
    const std::string command = "xwd -silent -id " + std::to_string(window) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string data;
    char buffer[65536];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) data.append(buffer, n);
    pclose(pipe);
    auto field = [&](size_t index) -> uint32_t {
        const auto* b = reinterpret_cast<const unsigned char*>(data.data()) + index * 4;
        return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    };
    if (data.size() < 100) return {};
    const uint32_t headerSize = field(0), width = field(4), height = field(5), bitsPerPixel = field(11),
                   bytesPerLine = field(12), colors = field(19);
    const size_t pixels = size_t(headerSize) + size_t(colors) * 12;
    if (bitsPerPixel != 32 || data.size() < pixels + size_t(bytesPerLine) * height) return {};
    Picture picture;
    picture.width = int(width);
    picture.height = int(height);
    picture.rgb.resize(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // The 24-bit screen's pixels: blue, green, red, unused.
            const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + pixels + y * bytesPerLine + x * 4;
            uint8_t* out = picture.rgb.data() + (size_t(y) * width + x) * 3;
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
    return picture;
}

// Dark pixels (text) in a band of the window's picture: rows [top, bottom) of the window, the
// whole width. -1 when no picture could be read.
long DarkPixelsInBand(unsigned long window, int top, int bottom) {
    const Picture picture = ReadWindowPicture(window);
    if (picture.empty()) return -1;
    long dark = 0;
    for (int y = std::max(top, 0); y < std::min(picture.height, bottom); ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.luminance(x, y) < 90) ++dark;
    return dark;
}

// Keeps the picture as NAME in $ROVAN_SNAPSHOT_DIR, when that is set, for a person to look at.
void KeepPicture(const Picture& picture, const std::string& name) {
    const char* shots = std::getenv("ROVAN_SNAPSHOT_DIR");
    if (!shots || !*shots || picture.empty()) return;
    std::error_code ec;
    fs::create_directories(shots, ec);
    std::vector<uint8_t> native(size_t(picture.width) * picture.height * 4);
    for (size_t i = 0; i < size_t(picture.width) * picture.height; ++i) {
        native[i * 4 + 0] = picture.rgb[i * 3 + 2];
        native[i * 4 + 1] = picture.rgb[i * 3 + 1];
        native[i * 4 + 2] = picture.rgb[i * 3 + 0];
        native[i * 4 + 3] = 255;
    }
    GXImageRef image = GXImageCreateWithPixels(size_t(picture.width), size_t(picture.height),
                                               size_t(picture.width) * 4, kGXBitmapInfoNative, native.data());
    if (!image) return;
    GXImageWritePNGToPath(image, (fs::path(shots) / name).c_str());
    GXImageRelease(image);
}

// -- Where the list lies in the chooser's picture. The browser's bars each end on the list's side
// with a one-point separator line: a grey row across the browser's column (right of the sidebar,
// when it shows) between lighter ones.
struct ListArea {
    int top = -1;    // the top bar's separator line
    int bottom = -1; // the bottom bar's separator line
    int left = 0;    // the browser column's first x (0 without a sidebar)
    bool found() const { return top >= 0 && bottom > top; }
};

ListArea FindListArea(const Picture& p) {
    auto isLine = [&](int y) {
        if (y <= 0 || y + 1 >= p.height) return false;
        const int from = p.width / 2, to = p.width * 4 / 5;
        int grey = 0, lighterAround = 0;
        for (int x = from; x < to; ++x) {
            const int l = p.luminance(x, y);
            if (l >= 215 && l <= 238) ++grey;
            if (p.luminance(x, y - 1) >= 244 && p.luminance(x, y + 1) >= 244) ++lighterAround;
        }
        // Rows may show through a bar next to its line (at most the text in them is darker).
        return grey * 10 >= (to - from) * 9 && lighterAround * 10 >= (to - from) * 6;
    };
    ListArea area;
    for (int y = 30; y < p.height; ++y)
        if (isLine(y)) {
            if (area.top < 0)
                area.top = y;
            else if (y > area.top + 60)
                area.bottom = y;
        }
    // The line runs left to the browser column's edge.
    if (area.top >= 0) {
        int x = p.width / 2;
        while (x > 0) {
            const int l = p.luminance(x - 1, area.top);
            if (l < 215 || l > 238) break;
            --x;
        }
        area.left = x <= 2 ? 0 : x;
    }
    return area;
}

// A column of the list where no text lies (between the names and the dates): only the rows'
// backgrounds and the selection in the list's first 200 points.
int BlankColumn(const Picture& p, const ListArea& area) {
    const int list = p.width - area.left;
    for (int x = area.left + list / 4; x < area.left + list / 2; ++x) {
        bool blank = true;
        for (int y = area.top + 1; y < std::min(area.bottom, area.top + 200) && blank; ++y) {
            const int l = p.luminance(x, y);
            blank = l >= 252 || std::abs(l - 245) <= 1 || p.selection(x, y);
        }
        if (blank) return x;
    }
    return area.left + list * 2 / 5;
}

long InkIn(const Picture& p, int x0, int x1, int y0, int y1) {
    long ink = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, p.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, p.width); ++x)
            if (p.ink(x, y)) ++ink;
    return ink;
}

// The list's rows by their backgrounds, from the first row down: they alternate between a light
// stripe and white, the first striped. Each entry is a row's [top, bottom) in the picture.
std::vector<std::pair<int, int>> RowBands(const Picture& p, const ListArea& area) {
    std::vector<std::pair<int, int>> rows;
    const int x = BlankColumn(p, area);
    auto stripe = [&](int y) { return std::abs(p.luminance(x, y) - 245) <= 3; };
    auto white = [&](int y) { return p.luminance(x, y) >= 252; };
    int y = area.top + 1;
    while (y < area.bottom && !stripe(y))
        ++y;
    while (y < area.bottom) {
        const bool striped = stripe(y);
        int end = y;
        while (end < area.bottom && (striped ? stripe(end) : white(end)))
            ++end;
        // Below the last row the list is white to the bottom: a white last row is told by its text.
        if (!striped && end - y > 24) {
            if (InkIn(p, area.left, p.width - 24, y + 2, y + 18) > 20) rows.emplace_back(y, y + 20);
            break;
        }
        if (end - y < 10) break;
        rows.emplace_back(y, end);
        y = end;
    }
    return rows;
}

// The runs of text in the band [y0, y1) (apart by 12 points or more), each as its first x and
// the x past its last ink, left to right; the scroller's strip at the right edge left out.
std::vector<std::pair<int, int>> TextRuns(const Picture& p, int y0, int y1) {
    std::vector<std::pair<int, int>> runs;
    int lastInk = -100;
    for (int x = 0; x < p.width - 24; ++x) {
        bool ink = false;
        for (int y = std::max(y0, 0); y < std::min(y1, p.height) && !ink; ++y)
            ink = p.ink(x, y);
        if (!ink) continue;
        if (x - lastInk > 12) runs.emplace_back(x, x + 1);
        runs.back().second = x + 1;
        lastInk = x;
    }
    return runs;
}

// Where each of those runs starts.
std::vector<int> TextStarts(const Picture& p, int y0, int y1) {
    std::vector<int> starts;
    for (const auto& run : TextRuns(p, y0, y1))
        starts.push_back(run.first);
    return starts;
}

// The list's header row (28 points) shows whole below the top bar, with its titles, and the first
// row follows it: neither is under the bar.
::testing::AssertionResult TitlesAndFirstRowShowBelowTheTopBar(const Picture& p) {
    const ListArea area = FindListArea(p);
    if (!area.found()) return ::testing::AssertionFailure() << "no bars found in the picture";
    const std::vector<std::pair<int, int>> rows = RowBands(p, area);
    if (rows.empty())
        return ::testing::AssertionFailure() << "no rows below the top bar (" << area.top << ")";
    const int header = rows.front().first - (area.top + 1);
    if (header < 26 || header > 30)
        return ::testing::AssertionFailure()
               << "the first row starts " << header << " points below the top bar, not under a whole header";
    if (rows.front().second - rows.front().first < 18)
        return ::testing::AssertionFailure()
               << "the first row is cut: " << rows.front().first << " to " << rows.front().second;
    const long titles = InkIn(p, area.left, p.width - 24, area.top + 2, rows.front().first - 2);
    if (titles < 40)
        return ::testing::AssertionFailure() << "no column titles in the header (" << titles << ")";
    return ::testing::AssertionSuccess();
}

// The selected row's [top, bottom) in the blank column; {-1, -1} when none shows.
std::pair<int, int> SelectedBand(const Picture& p, const ListArea& area) {
    const int x = BlankColumn(p, area);
    int top = -1, bottom = -1;
    for (int y = 0; y < p.height; ++y)
        if (p.selection(x, y)) {
            if (top < 0) top = y;
            bottom = y + 1;
        }
    return {top, bottom};
}

// Waits until the window's picture holds still (two reads 200 ms apart agree) and answers it.
Picture SettledPicture(unsigned long window) {
    Picture before = ReadWindowPicture(window);
    for (int i = 0; i < 100; ++i) {
        usleep(200 * 1000);
        Picture now = ReadWindowPicture(window);
        if (!now.empty() && now.rgb == before.rgb) return now;
        before = std::move(now);
    }
    return before;
}

using paneltest::ProgramRun;

// What the screen shows in a window's rectangle (the X server's root picture there, whatever
// window draws it: xwd -screen), as 0xRRGGBB pixels. Empty when none could be read.
struct ScreenPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
ScreenPicture ScreenPictureOf(unsigned long window) {
    ScreenPicture picture;
    const std::string command = "xwd -silent -screen -id " + std::to_string(window) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return picture;
    std::string data;
    char buffer[65536];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        data.append(buffer, n);
    pclose(pipe);
    if (data.size() < 100) return picture;
    auto field = [&](size_t index) -> uint32_t {
        const auto* b = reinterpret_cast<const unsigned char*>(data.data()) + index * 4;
        return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    };
    const uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                   bitsPerPixel = field(11), bytesPerLine = field(12), colors = field(19);
    const size_t start = size_t(headerSize) + size_t(colors) * 12;
    const uint32_t bytes = bitsPerPixel / 8;
    if ((bytes != 3 && bytes != 4) || data.size() < start + size_t(bytesPerLine) * height) return picture;
    picture.width = int(width);
    picture.height = int(height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p =
                reinterpret_cast<const unsigned char*>(data.data()) + start + y * bytesPerLine + x * bytes;
            const uint32_t r = byteOrder == 0 ? p[2] : p[bytes - 3], g = byteOrder == 0 ? p[1] : p[bytes - 2],
                           b = byteOrder == 0 ? p[0] : p[bytes - 1];
            picture.pixels.push_back(r << 16 | g << 8 | b);
        }
    return picture;
}

// The debug and info lines of the log among what the program wrote on standard error.
std::string LogLines(const std::string& err) {
    std::string lines;
    size_t at = 0;
    while (at < err.size()) {
        const size_t end = std::min(err.find('\n', at), err.size());
        const std::string line = err.substr(at, end - at);
        if (line.find("] debug: ") != std::string::npos || line.find("] info: ") != std::string::npos)
            lines += line + "\n";
        at = end + 1;
    }
    return lines;
}

std::string DebugColumn(unsigned long window) {
    const ScreenPicture shot = ScreenPictureOf(window);
    std::string out = " " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
    for (int y = 60; y < shot.height && y < 240; y += 8) {
        char b[32];
        std::snprintf(b, sizeof b, " %d:%06x", y, shot.at(250, y));
        out += b;
    }
    return out;
}

// The middle row of the selected row's highlight in the window (-1 when none shows).
int SelectedRowCentre(unsigned long window) {
    const ScreenPicture shot = ScreenPictureOf(window);
    int first = -1, last = -1;
    for (int y = 60; y < shot.height; ++y) {
        int lit = 0;
        for (int x = 0; x < shot.width; ++x) {
            const uint32_t p = shot.at(x, y);
            const int r = int(p >> 16), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            if (b > 150 && r < 80 && b > g + 40) ++lit;
        }
        if (lit > shot.width / 2) {
            if (first < 0) first = y;
            last = y;
        } else if (first >= 0) {
            break;
        }
    }
    return first < 0 ? -1 : (first + last) / 2;
}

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
        if (window && !keys.empty() && keys.front() == "Down") { EXPECT_TRUE(WaitForRows(window)) << "no rows drawn"; }
        if (window) { EXPECT_TRUE(panel.keys(window, keys)); }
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
    if (!rovantest::HeadlessCompositor::Installed()) GTEST_SKIP() << "weston is not installed";
    rovantest::TempDir folder("panel-wayland");
    folder.file("alpha.txt", "alpha");
    rovantest::HeadlessCompositor compositor("wayland-rovan-test");
    if (!compositor.up()) GTEST_SKIP() << "the headless compositor did not start";
    const std::string socket = compositor.socket();
    const std::string runtime = compositor.runtimeDir();
    const std::string trace = (fs::path(runtime) / "first-rows").string();
    PanelProcess panel({fs::canonical(folder.path()).string()},
                       {"ROVAN_BACKEND=gtk", "GDK_BACKEND=wayland", "DISPLAY=", "WAYLAND_DISPLAY=" + socket,
                        "XDG_RUNTIME_DIR=" + runtime, "ROVAN_PANEL_TRACE_FIRST_ROWS=" + trace});
    ASSERT_TRUE(panel.started());
    // The window is up once its first rows have been drawn.
    EXPECT_TRUE(rovantest::WaitUntil([&] { return fs::exists(trace) && fs::file_size(trace) > 0; }, 30.0))
        << "no rows drawn on the compositor";
    compositor.stop();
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

// Save mode: Ctrl+Shift+N opens the new-folder sheet, a name typed and Return make the folder and
// the view shows it; Return then saves inside it.
TEST_F(PanelChooserDisplay, CtrlShiftNMakesAFolderThatReturnSavesInto) {
    PanelProcess panel({"--save", "--name", "doc.txt", fRoot}, kOnTheDisplay);
    const unsigned long window = Start(panel, "Save");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitForRows(window)) << "no rows drawn";
    // The picture before: once it no longer changes.
    long before = -2;
    for (long now = DarkPixelsInBand(window, 0, 100000), i = 0; i < 100 && now != before; ++i) {
        before = now;
        usleep(200 * 1000);
        now = DarkPixelsInBand(window, 0, 100000);
    }
    const long rows = DarkPixelsInBand(window, 90, 200);
    ASSERT_TRUE(panel.keys(window, {"ctrl+shift+n"}));
    long asking = before;
    for (int i = 0; i < 600 && asking < before + 200; ++i) {
        usleep(50 * 1000);
        asking = DarkPixelsInBand(window, 0, 100000);
    }
    ASSERT_GE(asking, before + 200) << "no sheet drawn";
    ASSERT_TRUE(panel.type(window, "Drafts"));
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    for (int i = 0; i < 600 && !fs::is_directory(Path("Drafts")); ++i) usleep(50 * 1000);
    ASSERT_TRUE(fs::is_directory(Path("Drafts")));
    // The view shows the new folder once its (empty) listing is drawn: the rows' band clears.
    long shown = rows;
    for (int i = 0; i < 600 && (shown = DarkPixelsInBand(window, 90, 200)) > rows / 2; ++i) usleep(50 * 1000);
    ASSERT_LE(shown, rows / 2) << "the new folder is not shown (" << rows << " dark pixels of rows before)";
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("Drafts/doc.txt") + "\n");
}

// With --directory the files are drawn dimmed: the rows' text is grey, not dark, while the same
// rows without it are dark.
TEST_F(PanelChooserDisplay, DirectoryDrawsFilesDimmed) {
    // Dark (the normal text) and grey (dimmed text) pixels of the rows' band right of the
    // sidebar, once the picture no longer changes.
    auto settledBand = [](unsigned long window) {
        std::pair<long, long> counts{-1, -1}, last{-2, -2};
        for (int i = 0; i < 100 && counts != last; ++i) {
            last = counts;
            usleep(200 * 1000);
            const Picture picture = ReadWindowPicture(window);
            counts = {0, 0};
            for (int y = 90; y < std::min(picture.height, 200); ++y)
                for (int x = picture.width / 3; x < picture.width; ++x) {
                    const int l = picture.luminance(x, y);
                    if (l < 90) ++counts.first;
                    else if (l < 200) ++counts.second;
                }
        }
        return counts;
    };
    std::pair<long, long> plain, dimmed;
    {
        PanelProcess panel({fRoot}, kOnTheDisplay);
        const unsigned long window = Start(panel);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(WaitForRows(window)) << "no rows drawn";
        plain = settledBand(window);
        ASSERT_TRUE(panel.keys(window, {"Escape"}));
        EXPECT_EQ(panel.finish().status, 1);
    }
    {
        PanelProcess panel({"--directory", fRoot}, kOnTheDisplay);
        const unsigned long window = Start(panel);
        ASSERT_NE(window, 0u);
        for (int i = 0; i < 200 && settledBand(window).second < plain.first / 2; ++i) usleep(50 * 1000);
        dimmed = settledBand(window);
        KeepPicture(ReadWindowPicture(window), "directory-dimmed.png");
        ASSERT_TRUE(panel.keys(window, {"Escape"}));
        EXPECT_EQ(panel.finish().status, 1);
    }
    EXPECT_GE(plain.first, 50) << "the rows are not drawn dark without --directory";
    EXPECT_LT(dimmed.first, plain.first / 4) << "files are not dimmed: " << dimmed.first << " dark pixels against "
                                              << plain.first;
    EXPECT_GT(dimmed.second, plain.first / 4) << "no dimmed rows drawn";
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

// Dark pixels (text) of the message line under the list: its rectangle in the window, from the
// window's bottom-left corner as the chooser lays it out (12, 12, 500 wide, 20 high).
long MessageLinePixels(unsigned long window) {
    const ScreenPicture shot = ScreenPictureOf(window);
    if (shot.height < 60) return -1;
    long dark = 0;
    for (int y = shot.height - 36; y < shot.height - 8; ++y)
        for (int x = 12; x < 500 && x < shot.width; ++x) {
            const uint32_t p = shot.at(x, y);
            if (int(p >> 16) + int(p >> 8 & 0xFF) + int(p & 0xFF) < 3 * 90) ++dark;
        }
    return dark;
}

// The message that a name cannot hold "/" goes as soon as the name typed is valid, before it is
// saved.
TEST_F(PanelChooserDisplay, TheNameMessageGoesOnceTheNameIsValid) {
    PanelProcess panel({"--save", "--name", "a", fRoot}, kOnTheDisplay);
    const unsigned long window = Start(panel, "Save");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(panel.keys(window, {"End"}));
    ASSERT_TRUE(panel.type(window, "/b"));
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    EXPECT_TRUE(rovantest::WaitUntil([&] { return MessageLinePixels(window) >= 20; }, 30.0))
        << "no message shown";
    // The field edits on with its text selected: a valid name replaces it, and the message goes.
    ASSERT_TRUE(panel.type(window, "b"));
    EXPECT_TRUE(rovantest::WaitUntil([&] { return MessageLinePixels(window) == 0; }, 30.0))
        << "the message stays (" << MessageLinePixels(window) << " dark pixels)";
    EXPECT_TRUE(panel.running());
    EXPECT_EQ(panel.out(), "");
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("b") + "\n");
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
        if (window) { EXPECT_TRUE(panel.keys(window, {"Down", "Return"})); }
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
    if (window) { EXPECT_TRUE(panel.keys(window, {"Escape"})); }
    const ProgramRun run = panel.finish();
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write the first-rows trace"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// -- The window's layout: the list lies under the browser's translucent bars and shows its rows
// in the part between them.

// Clicks the left button at a point of the window (its picture's coordinates).
bool ClickAt(unsigned long window, int x, int y) {
    const std::string command = "xdotool mousemove --sync --window " + std::to_string(window) + " " +
                                std::to_string(x) + " " + std::to_string(y) + " click 1 >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// At launch, in save mode and after Back, the column titles and the first row are not under the
// top bar.
TEST_F(PanelChooserDisplay, TheTitlesAndTheFirstRowShowBelowTheTopBar) {
    fDir.dir("Inner");
    fDir.file("Inner/deep.txt", "deep");
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* title;
        std::vector<std::string> keys;
    } cases[] = {
        {"open", {fRoot}, "Open", {}},
        {"save", {"--save", fRoot}, "Save", {}},
        {"open, after Back", {Path("Inner")}, "Open", {"alt+Up", "alt+Left"}},
        {"save, after Back", {"--save", Path("Inner")}, "Save", {"alt+Up", "alt+Left"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelProcess panel(c.args, kOnTheDisplay);
        const unsigned long window = Start(panel, c.title);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(WaitForRows(window));
        if (!c.keys.empty()) {
            // Each key shows another folder: the rows of the last are drawn once the picture settles.
            for (const std::string& key : c.keys) {
                ASSERT_TRUE(panel.keys(window, {key}));
                SettledPicture(window);
            }
        }
        const Picture picture = SettledPicture(window);
        std::string file = std::string("panel-launch-") + c.name + ".png";
        std::replace(file.begin(), file.end(), ' ', '-');
        file.erase(std::remove(file.begin(), file.end(), ','), file.end());
        KeepPicture(picture, file);
        EXPECT_TRUE(TitlesAndFirstRowShowBelowTheTopBar(picture));
        // Ctrl+Q: Escape in the save mode's name field is the field's.
        ASSERT_TRUE(panel.keys(window, {"ctrl+q"}));
        EXPECT_EQ(panel.finish().status, 1);
    }
}

// Moving the selection past the rows in sight scrolls it into the part between the bars: below
// the column titles (which stay) and above the bottom bar, going down and going up.
TEST_F(PanelChooserDisplay, TheSelectedRowScrollsIntoThePartBetweenTheBars) {
    rovantest::TempDir many{"panel-many"};
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file%05d.txt", i);
        std::ofstream(many.path() / name).close();
    }
    const std::string root = fs::canonical(many.path()).string();
    PanelProcess panel({root}, kOnTheDisplay);
    const unsigned long window = Start(panel);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitForRows(window));
    SettledPicture(window); // all the rows in
    auto inSight = [](const Picture& p) -> ::testing::AssertionResult {
        ListArea area = FindListArea(p);
        if (area.top < 0) return ::testing::AssertionFailure() << "no top bar found in the picture";
        // A selected row under the bottom bar hides its line; the row's colour shows paler there.
        if (!area.found()) area.bottom = p.height;
        const auto [top, bottom] = SelectedBand(p, area);
        if (top < 0) return ::testing::AssertionFailure() << "no selected row in sight";
        // The header row is 28 points high; a row 20.
        if (top < area.top + 1 + 28 || bottom > area.bottom || bottom - top < 18)
            return ::testing::AssertionFailure()
                   << "the selected row lies at " << top << " to " << bottom << ", outside "
                   << area.top + 1 + 28 << " to " << area.bottom;
        const long titles = InkIn(p, area.left, p.width - 24, area.top + 3, area.top + 26);
        if (titles < 40)
            return ::testing::AssertionFailure() << "the column titles are gone (" << titles << ")";
        return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(panel.keys(window, std::vector<std::string>(21, "Down")));
    const Picture down = SettledPicture(window);
    KeepPicture(down, "panel-21-downs.png");
    EXPECT_TRUE(inSight(down)) << "after 21 × Down";
    // End scrolls to the end without selecting; Up then selects the row above the selection, far
    // above the rows in sight.
    ASSERT_TRUE(panel.keys(window, {"End"}));
    SettledPicture(window);
    ASSERT_TRUE(panel.keys(window, {"Up"}));
    const Picture up = SettledPicture(window);
    KeepPicture(up, "panel-end-up.png");
    EXPECT_TRUE(inSight(up)) << "after End and Up";
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, root + "/file00019.txt\n");
}

// The column titles stand over their columns after the window is made wider, and the columns
// fill the list then (the name column takes the width, the others move): with the sidebar at
// its narrowest, where the columns fit the window before it grows, and at its opening width,
// where they run past the list before it grows and the growth first uncovers them.
TEST_F(PanelChooserDisplay, TheColumnTitlesFollowAResizeOfTheWindow) {
    const struct {
        const char* what;
        bool narrowestSidebar;
    } cases[] = {{"the sidebar at its narrowest", true}, {"the sidebar at its opening width", false}};
    const fs::path config = fs::path(std::getenv("XDG_CONFIG_HOME")) / "rovan";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(config);
        if (c.narrowestSidebar)
            std::ofstream(config / "com.meridane.rovan.plist")
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                   "\t<key>RK_SidebarWidth</key>\n\t<real>128</real>\n</dict>\n</plist>\n";
        else
            fs::remove(config / "com.meridane.rovan.plist");
        PanelProcess panel({fRoot}, kOnTheDisplay);
        const unsigned long window = Start(panel);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(WaitForRows(window));
        // The last title (Kind) starts where the kinds of the first row start.
        auto lastTitleAndKind = [](const Picture& p) -> std::pair<int, int> {
            const ListArea area = FindListArea(p);
            const std::vector<std::pair<int, int>> rows =
                area.found() ? RowBands(p, area) : std::vector<std::pair<int, int>>{};
            if (rows.empty()) return {-1, -1};
            const std::vector<int> titles = TextStarts(p, area.top + 3, rows.front().first - 3);
            const std::vector<int> texts = TextStarts(p, rows.front().first + 2, rows.front().second - 2);
            if (titles.empty() || texts.empty()) return {-1, -1};
            return {titles.back(), texts.back()};
        };
        const Picture before = SettledPicture(window);
        KeepPicture(before, std::string("panel-before-resize-") +
                                (c.narrowestSidebar ? "narrow" : "opening") + ".png");
        const auto [titleBefore, kindBefore] = lastTitleAndKind(before);
        ASSERT_GE(kindBefore, 0) << "no titles or rows found";
        if (c.narrowestSidebar) {
            EXPECT_NEAR(titleBefore, kindBefore, 8);
        }
        const std::string resize = "xdotool windowsize --sync " + std::to_string(window) + " " +
                                   std::to_string(before.width + 200) + " " +
                                   std::to_string(before.height + 40) + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(resize.c_str()), 0);
        Picture after;
        for (int i = 0; i < 150 && (after.empty() || after.width == before.width); ++i) {
            usleep(100 * 1000);
            after = ReadWindowPicture(window);
        }
        after = SettledPicture(window);
        KeepPicture(after,
                    std::string("panel-resized-") + (c.narrowestSidebar ? "narrow" : "opening") + ".png");
        ASSERT_GE(after.width, before.width + 150) << "the window was not resized";
        const auto [titleAfter, kindAfter] = lastTitleAndKind(after);
        if (c.narrowestSidebar) {
            EXPECT_GE(kindAfter, kindBefore + 150) << "the columns did not move";
        }
        EXPECT_NEAR(titleAfter, kindAfter, 8) << "the Kind title stayed at " << titleAfter << " (it was at "
                                              << titleBefore << "), its column moved to " << kindAfter;
        // The columns reach the list's trailing edge: the last one, Kind, starts within its
        // width (about 115 points) and the scroller's of the window's edge.
        EXPECT_GE(kindAfter, after.width - 200) << "the columns end short of the list's edge";
        ASSERT_TRUE(panel.keys(window, {"Escape"}));
        EXPECT_EQ(panel.finish().status, 1);
    }
}

// The way the sort arrow whose ink starts at x points in the band [y0, y1): 1 down (a "v" is
// widest at its top row), -1 up, 0 when no ink is there.
int ArrowDirection(const Picture& p, int arrow, int y0, int y1) {
    int firstSpread = -1, lastSpread = -1;
    for (int y = y0; y < y1; ++y) {
        int from = -1, to = -1;
        for (int x = arrow; x < arrow + 16 && x < p.width; ++x)
            if (p.ink(x, y)) {
                if (from < 0) from = x;
                to = x;
            }
        if (from < 0) continue;
        if (firstSpread < 0) firstSpread = to - from;
        lastSpread = to - from;
    }
    if (firstSpread < 0 || firstSpread == lastSpread) return 0;
    return firstSpread > lastSpread ? 1 : -1;
}

// A click on the Size title sorts by size in that column's direction, largest first, as its
// arrow shows; a second click turns both round.
TEST_F(PanelChooserDisplay, TheFirstSortBySizeShowsTheRowsAsItsArrowSays) {
    const struct {
        int clicks;
        bool arrowDown;
        const char* first;
    } cases[] = {{1, true, "large.bin"}, {2, false, "small.bin"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clicks);
        // A user of its own each time: the sort is kept for every folder of the folder's class.
        rovantest::TempDir home{"panel-home"};
        std::vector<std::string> env = kOnTheDisplay;
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            env.push_back(std::string(name) + "=" + (home.path() / name).string());
        rovantest::TempDir folder{"panel-sizes"};
        folder.file("small.bin", "s");
        folder.file("middle.bin", std::string(300, 'm'));
        folder.file("large.bin", std::string(50000, 'l'));
        const std::string root = fs::canonical(folder.path()).string();
        PanelProcess panel({root}, env);
        const unsigned long window = Start(panel);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(WaitForRows(window));
        const Picture before = SettledPicture(window);
        const ListArea area = FindListArea(before);
        ASSERT_TRUE(area.found());
        const std::vector<std::pair<int, int>> rows = RowBands(before, area);
        ASSERT_FALSE(rows.empty());
        const int headerMiddle = (area.top + rows.front().first) / 2;
        // Name (with its arrow), Date, Size, Kind: the Size title is the one before the last.
        const std::vector<int> titles = TextStarts(before, area.top + 3, rows.front().first - 3);
        ASSERT_GE(titles.size(), 4u);
        const int size = titles[titles.size() - 2];
        for (int i = 0; i < c.clicks; ++i) {
            if (i) usleep(800 * 1000); // two clicks, not a double click
            ASSERT_TRUE(ClickAt(window, size + 6, headerMiddle));
        }
        const Picture sorted = SettledPicture(window);
        KeepPicture(sorted, "panel-size-sorted-" + std::to_string(c.clicks) + ".png");
        // The arrow is now the run just before the Kind title.
        const std::vector<int> now = TextStarts(sorted, area.top + 3, rows.front().first - 3);
        ASSERT_GE(now.size(), 2u);
        const int arrow = now[now.size() - 2];
        EXPECT_GT(arrow, size + 10) << "no arrow after the Size title";
        const int direction = ArrowDirection(sorted, arrow, area.top + 3, rows.front().first - 3);
        ASSERT_NE(direction, 0) << "no arrow drawn";
        EXPECT_EQ(direction > 0, c.arrowDown);
        ASSERT_TRUE(panel.keys(window, {"Down", "Return"}));
        const ProgramRun run = panel.finish();
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, root + "/" + c.first + "\n");
    }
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

    // With --directory Return goes into the folder too, so that a folder inside it can be chosen;
    // with nothing selected there it chooses the folder shown.
    PanelProcess directory({"--directory", fRoot}, kOnTheDisplay);
    const unsigned long shown = Start(directory);
    ASSERT_TRUE(WaitForRows(shown));
    ASSERT_TRUE(directory.keys(shown, {"Down", "Return"}));
    SettledPicture(shown);
    EXPECT_TRUE(directory.running());
    EXPECT_EQ(directory.out(), "");
    ASSERT_TRUE(directory.keys(shown, {"Return"}));
    EXPECT_EQ(directory.finish().out, Path("a-folder") + "\n");
}

// A symbolic link to a folder is shown as its folder (the folder's icon, with the link's badge)
// and gone into with Return or Open; with --directory it can be chosen, as its own path. A link to
// a file is chosen as its own path.
class PanelChooserLinksDisplay : public PanelChooserDisplay {
protected:
    void SetUp() override {
        PanelChooserDisplay::SetUp();
        if (IsSkipped()) return;
        fDir.file("target/inside.txt", "in");
        fDir.symlink("link", "target");
        fDir.symlink("linkfile", "alpha.txt");
    }
    // The Open button's middle: the bottom right corner of the window (12 points in, 8 up).
    static std::pair<int, int> OpenButton(const Picture& p) { return {p.width - 12 - 50, p.height - 8 - 14}; }
    // Starts the chooser, selects the row whose name starts with `name` and does `how` ("Return"
    // or "Open", the button) on it.
    ProgramRun Open(const std::vector<std::string>& args, const std::string& name, const std::string& how,
                    const std::vector<std::string>& thenKeys) {
        PanelProcess panel(args, kOnTheDisplay);
        const unsigned long window = Start(panel);
        if (!window || !WaitForRows(window)) return panel.finish(1);
        EXPECT_TRUE(panel.type(window, name));
        SettledPicture(window);
        if (how == "Return") {
            EXPECT_TRUE(panel.keys(window, {"Return"}));
        } else {
            const auto [x, y] = OpenButton(ReadWindowPicture(window));
            EXPECT_TRUE(ClickAt(window, x, y));
        }
        if (!thenKeys.empty()) {
            SettledPicture(window);
            EXPECT_TRUE(panel.keys(window, thenKeys));
        }
        return panel.finish();
    }
};

TEST_F(PanelChooserLinksDisplay, ALinkToAFolderShowsAsItsFolder) {
    PanelProcess panel({fRoot}, kOnTheDisplay);
    const unsigned long window = Start(panel);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitForRows(window));
    const Picture picture = SettledPicture(window);
    KeepPicture(picture, "panel-links.png");
    const ListArea area = FindListArea(picture);
    ASSERT_TRUE(area.found());
    // alpha.txt, beta.txt, gamma.txt, link, linkfile, target.
    const std::vector<std::pair<int, int>> rows = RowBands(picture, area);
    ASSERT_EQ(rows.size(), 6u);
    auto blueInIcon = [&](size_t row) {
        long blue = 0;
        for (int y = rows[row].first; y < rows[row].second; ++y)
            for (int x = area.left + 22; x < area.left + 46; ++x)
                if (picture.bluish(x, y)) ++blue;
        return blue;
    };
    const long folder = blueInIcon(5), link = blueInIcon(3), linkToFile = blueInIcon(4);
    EXPECT_GT(folder, 40) << "the folder's icon is not the folder icon";
    EXPECT_GT(link, folder / 2) << "the link to the folder does not show the folder icon";
    EXPECT_LT(linkToFile, 10) << "the link to a file shows a folder icon";
    // The link's badge: its icon is not the plain folder's.
    long differs = 0;
    for (int y = 0; y < rows[3].second - rows[3].first && y < rows[5].second - rows[5].first; ++y)
        for (int x = area.left + 22; x < area.left + 46; ++x)
            if (std::abs(picture.luminance(x, rows[3].first + y) - picture.luminance(x, rows[5].first + y)) >
                60)
                ++differs;
    EXPECT_GT(differs, 8) << "the link's icon carries no badge";
    // The disclosure triangle of a folder, before the icon.
    auto triangle = [&](size_t row) {
        return InkIn(picture, area.left, area.left + 20, rows[row].first, rows[row].second);
    };
    EXPECT_GT(triangle(5), 8) << "the folder has no triangle";
    EXPECT_GT(triangle(3), 8) << "the link to the folder has no triangle";
    EXPECT_LT(triangle(4), 3) << "the link to a file has a triangle";
    ASSERT_TRUE(panel.keys(window, {"Escape"}));
    EXPECT_EQ(panel.finish().status, 1);
}

TEST_F(PanelChooserLinksDisplay, ReturnAndOpenGoIntoALinkedFolderAndALinkIsChosenAsItself) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string select, how;
        std::vector<std::string> then;
        std::string printed;
    } cases[] = {
        // Into the folder: its file is chosen there.
        {"Return on the link", {fRoot}, "link", "Return", {"Down", "Return"}, Path("target/inside.txt")},
        {"Open on the link", {fRoot}, "link", "Open", {"Down", "Return"}, Path("target/inside.txt")},
        // A link to a file is the link's path, not its file's.
        {"Return on a link to a file", {fRoot}, "linkfile", "Return", {}, Path("linkfile")},
        // With --directory: Open chooses the link as itself; Return goes into its folder, where
        // Return with nothing selected chooses the folder shown.
        {"directory, Open on the link", {"--directory", fRoot}, "link", "Open", {}, Path("link")},
        {"directory, Return on the link",
         {"--directory", fRoot},
         "link",
         "Return",
         {"Return"},
         Path("target")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = Open(c.args, c.select, c.how, c.then);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.printed + "\n");
    }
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

// Ctrl+BackSpace on the selected file: the file manager stand-in, started by the test's own bus,
// moves it to the Trash of the test's home, where GIO's own listing finds it; the others stay.
TEST_F(PanelChooserDisplay, CtrlBackSpaceMovesTheSelectedFileToTheTrash) {
    if (rovantest::UsePrivateSessionBus(ROVAN_TEST_SERVICES_DIR).empty())
        GTEST_SKIP() << "no bus of the test's own that starts the file manager";
    PanelProcess panel({fRoot}, kOnTheDisplay);
    const unsigned long window = Start(panel);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitForRows(window)) << "no rows drawn";
    ASSERT_TRUE(panel.keys(window, {"Down"}));
    ASSERT_TRUE(rovantest::WaitUntil([&] { return SelectedRowCentre(window) > 0; }, 30.0)) << "nothing selected";
    ASSERT_TRUE(panel.keys(window, {"ctrl+BackSpace"}));
    EXPECT_TRUE(rovantest::WaitUntil([&] { return !fs::exists(Path("alpha.txt")); }, 30.0)) << panel.err();
    EXPECT_TRUE(fs::exists(Path("beta.txt")));
    EXPECT_TRUE(fs::exists(Path("gamma.txt")));
    std::string listed;
    if (FILE* p = popen("dbus-run-session -- gio trash --list 2>/dev/null", "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, p))
            listed.append(buffer, n);
        pclose(p);
    }
    EXPECT_NE(listed.find("\t" + Path("alpha.txt") + "\n"), std::string::npos) << listed;
    ASSERT_TRUE(panel.keys(window, {"Escape"}));
    EXPECT_EQ(panel.finish().status, 1);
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

// -- The mouse.

// The chooser's rows are where the highlight of the selection shows after Down: a double click
// there acts on that item. Nothing is written to standard error on the way.
class PanelChooserMouseDisplay : public PanelChooserDisplay {
protected:
    void SetUp() override {
        PanelChooserDisplay::SetUp();
        if (!IsSkipped()) { ASSERT_TRUE(paneltest::MovePointerAway()); }
    }
    // Starts the chooser, selects the first item with Down, double-clicks it; answers the
    // process still running (or ended) and whether the double click was sent.
    bool DoubleClickFirstItem(PanelProcess& panel, unsigned long* windowOut) {
        const unsigned long window = Start(panel);
        *windowOut = window;
        if (!window || !WaitForRows(window)) return false;
        if (!panel.keys(window, {"Down"})) return false;
        int y = -1;
        EXPECT_TRUE(rovantest::WaitUntil([&] { return (y = SelectedRowCentre(window)) > 0; }, 30.0))
            << "no selected row drawn" << DebugColumn(window) << (panel.running() ? " running " : " ended ")
            << panel.err();
        // On the name, in the list: past the sidebar when it shows.
        const ListArea area = FindListArea(SettledPicture(window));
        return y > 0 && panel.click(window, area.left + 90, y, 1, 2);
    }
};

TEST_F(PanelChooserMouseDisplay, ADoubleClickOnAFileChoosesIt) {
    PanelProcess panel({fRoot}, kOnTheDisplay);
    unsigned long window = 0;
    ASSERT_TRUE(DoubleClickFirstItem(panel, &window));
    const ProgramRun run = panel.finish(30);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("alpha.txt") + "\n");
    EXPECT_EQ(LogLines(run.err), "") << "clicks and the choice write no log lines";
}

TEST_F(PanelChooserMouseDisplay, ADoubleClickOnAFolderGoesIntoIt) {
    fDir.dir("a-folder");
    fDir.file("a-folder/inside.txt", "in");
    PanelProcess panel({fRoot}, kOnTheDisplay);
    unsigned long window = 0;
    ASSERT_TRUE(DoubleClickFirstItem(panel, &window));
    // In the folder: its only item is the first one.
    EXPECT_TRUE(rovantest::WaitUntil([&] { return !panel.running() || SelectedRowCentre(window) < 0; }, 30.0))
        << "the folder's item stays selected";
    EXPECT_TRUE(panel.running());
    EXPECT_EQ(panel.out(), "");
    ASSERT_TRUE(WaitForRows(window));
    ASSERT_TRUE(panel.keys(window, {"Down", "Return"}));
    const ProgramRun run = panel.finish(30);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("a-folder/inside.txt") + "\n");
    EXPECT_EQ(LogLines(run.err), "");
}

// Whether a menu window of the chooser's, besides its window, shows on the screen: the X server's
// picture where it stands holds its pixels once it has painted (mostly its light background, with
// its titles' dark text where it lists items), not black and not the window below.
::testing::AssertionResult AMenuShows(PanelProcess& panel, unsigned long window, bool hasTitles) {
    unsigned long menu = 0;
    if (!rovantest::WaitUntil(
            [&] {
                for (unsigned long w : panel.visibleWindows())
                    if (w != window) menu = w;
                return menu != 0;
            },
            30.0))
        return ::testing::AssertionFailure() << "no menu window";
    int mx = 0, my = 0, mw = 0, mh = 0;
    if (!paneltest::WindowGeometry(menu, &mx, &my, &mw, &mh))
        return ::testing::AssertionFailure() << "no geometry for the menu window";
    long light = 0, dark = 0, total = 0;
    if (!rovantest::WaitUntil(
            [&] {
                const ScreenPicture shot = ScreenPictureOf(menu);
                light = dark = total = 0;
                for (uint32_t p : shot.pixels) {
                    const int sum = int(p >> 16) + int(p >> 8 & 0xFF) + int(p & 0xFF);
                    light += sum > 3 * 200;
                    dark += sum < 3 * 160;
                    ++total;
                }
                return total > 0 && light * 2 > total && (!hasTitles || dark >= 30);
            },
            30.0))
        return ::testing::AssertionFailure()
               << "the menu, " << mw << "x" << mh << " at " << mx << "," << my << ", shows " << light
               << " light and " << dark << " dark pixels of " << total;
    return ::testing::AssertionSuccess();
}

// The top bar's pop-ups and a row's context menu show on the screen (the X server's picture where
// the menu stands holds its pixels, not black and not the window below), Escape closes each, and a
// second Escape cancels the chooser.
TEST_F(PanelChooserMouseDisplay, EachMenuShowsOnTheScreenEscapeClosesItAndASecondCancels) {
    const struct {
        const char* what;
        int x, y; // where to click in the window (the pop-ups stand in the top bar)
        int button;
        bool hasTitles; // the menu lists items with titles (dark text)
    } cases[] = {
        {"the view options", 110, 47, 1, true},
        {"arrange by", 220, 47, 1, true},
        {"a row's context menu", 90, 0, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PanelProcess panel({fRoot}, kOnTheDisplay);
        const unsigned long window = Start(panel);
        ASSERT_NE(window, 0u);
        // The window has the keyboard from the start, as a window manager gives a new window.
        ASSERT_TRUE(panel.keys(window, {}));
        ASSERT_TRUE(WaitForRows(window));
        int y = c.y;
        if (y == 0) {
            ASSERT_TRUE(panel.keys(window, {"Down"}));
            ASSERT_TRUE(rovantest::WaitUntil([&] { return (y = SelectedRowCentre(window)) > 0; }, 30.0));
        }
        // The top bar and the list start right of the sidebar when it shows.
        const int left = FindListArea(SettledPicture(window)).left;
        ASSERT_TRUE(panel.click(window, left + c.x, y, c.button));
        EXPECT_TRUE(AMenuShows(panel, window, c.hasTitles));
        ASSERT_TRUE(panel.keys(window, {"Escape"}));
        EXPECT_TRUE(rovantest::WaitUntil([&] { return panel.visibleWindows().size() <= 1; }, 30.0))
            << "the menu stays open";
        EXPECT_TRUE(panel.running()) << "the first Escape closes only the menu";
        ASSERT_TRUE(panel.keys(window, {"Escape"}));
        const ProgramRun run = panel.finish(30);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(LogLines(run.err), "") << "the clicks and the beeps write no log lines";
    }
}

// The "Where:" pop-up of the top bar lists the shown folder's ancestors and Home: a click opens
// it on the screen, a click on the parent's line shows the parent, which Return with nothing
// selected then chooses.
TEST_F(PanelChooserMouseDisplay, TheLocationPopUpListsTheAncestorsAndChoosingTheParentShowsIt) {
    fDir.dir("outer");
    fDir.dir("outer/inner");
    const std::string inner = Path("outer/inner");
    PanelProcess panel({"--directory", inner}, kOnTheDisplay);
    const unsigned long window = Start(panel);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(panel.keys(window, {}));
    const Picture before = SettledPicture(window);
    const ListArea area = FindListArea(before);
    ASSERT_TRUE(area.found());
    // The top bar's runs right of the arrange-by pull-down: the label, then the pop-up's title.
    std::vector<std::pair<int, int>> runs = TextRuns(before, 37, 58);
    std::erase_if(runs, [&](const std::pair<int, int>& run) { return run.first < area.left + 240; });
    ASSERT_GE(runs.size(), 2u) << "no label and pop-up in the top bar";
    const int popUpX = (runs[1].first + runs[1].second) / 2;
    ASSERT_TRUE(panel.click(window, popUpX, 47));
    ASSERT_TRUE(AMenuShows(panel, window, true));
    unsigned long menu = 0;
    for (unsigned long w : panel.visibleWindows())
        if (w != window) menu = w;
    ASSERT_NE(menu, 0u);
    // Its titles, a line each: the two folders, the temporary folders above them, the file
    // system's root and Home. A click on the second line, the shown folder's parent, chooses it
    // (whichever item the pointer left highlighted: its highlight counts as its line).
    const Picture list = SettledPicture(menu);
    std::vector<std::pair<int, int>> lines;
    bool inText = false;
    for (int y = 0; y < list.height; ++y) {
        bool ink = false;
        for (int x = 0; x < list.width && !ink; ++x)
            ink = list.ink(x, y) || list.selection(x, y);
        if (ink && !inText) lines.emplace_back(y, y + 1);
        if (ink) lines.back().second = y + 1;
        inText = ink;
    }
    ASSERT_GE(lines.size(), 5u) << "the menu lists too few places";
    ASSERT_TRUE(panel.click(menu, list.width / 2, (lines[1].first + lines[1].second) / 2));
    ASSERT_TRUE(rovantest::WaitUntil([&] { return panel.visibleWindows().size() <= 1; }, 30.0));
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish(30);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("outer") + "\n");
    EXPECT_EQ(LogLines(run.err), "");
}

// The list's header row in a settled picture of the chooser: its rows of pixels and its runs of
// text (the titles, and the sort arrow as a run of its own, narrower than any title).
struct ListHeader {
    ListArea area;
    int top = -1, bottom = -1; // the header's rows of pixels, [top, bottom)
    std::vector<std::pair<int, int>> runs;
    int middle() const { return (top + bottom) / 2; }
    // The arrow's index among the runs (-1: none shows).
    int arrow() const {
        for (size_t i = 0; i < runs.size(); ++i)
            if (runs[i].second - runs[i].first <= 10) return int(i);
        return -1;
    }
};

::testing::AssertionResult ReadListHeader(const Picture& p, ListHeader* header) {
    header->area = FindListArea(p);
    if (!header->area.found()) return ::testing::AssertionFailure() << "no bars found in the picture";
    const std::vector<std::pair<int, int>> rows = RowBands(p, header->area);
    if (rows.empty()) return ::testing::AssertionFailure() << "no rows in the picture";
    header->top = header->area.top + 3;
    header->bottom = rows.front().first - 3;
    header->runs = TextRuns(p, header->top, header->bottom);
    // The sidebar's rows beside the header are no titles.
    std::erase_if(header->runs, [&](const std::pair<int, int>& run) { return run.first < header->area.left; });
    return ::testing::AssertionSuccess();
}

// Whether the keyboard focus ring stands around the browser, whose list has the keyboard: a line
// of the ring's colour across the window above the top bar and one below the bottom bar.
::testing::AssertionResult FocusRingAroundTheList(const Picture& p, const ListArea& area) {
    auto ringLine = [&](int y0, int y1) {
        for (int y = std::max(y0, 0); y < std::min(y1, p.height); ++y) {
            int ring = 0;
            for (int x = area.left; x < p.width; ++x)
                ring += p.bluish(x, y);
            if (ring * 10 >= (p.width - area.left) * 9) return y;
        }
        return -1;
    };
    const int above = ringLine(0, area.top), below = ringLine(area.bottom + 1, p.height);
    if (above < 0 || below < 0)
        return ::testing::AssertionFailure() << "the ring's line " << (above < 0 ? "above the top bar" : "")
                                             << (above < 0 && below < 0 ? " and " : "")
                                             << (below < 0 ? "below the bottom bar" : "") << " is missing";
    return ::testing::AssertionSuccess();
}

// What a user changes in the folder the chooser opens on is kept for that folder: the sort by
// Size chosen with a click on its title, the Date Modified column hidden from the titles' context
// menu, then Cancel. Opened there again the Size title has the arrow (largest first, as the rows
// go), Date Modified is gone and the list has the keyboard and its focus ring; the same in save mode, where
// Escape in the name field cancels and Return saves.
TEST_F(PanelChooserMouseDisplay, ASortChosenInTheFirstFolderIsThereNextTime) {
    rovantest::TempDir folder{"panel-kept"};
    folder.file("small.bin", "s");
    folder.file("middle.bin", std::string(300, 'm'));
    folder.file("large.bin", std::string(50000, 'l'));
    const std::string root = fs::canonical(folder.path()).string();
    {
        PanelProcess panel({root}, kOnTheDisplay);
        const unsigned long window = Start(panel);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(WaitForRows(window));
        ListHeader before;
        ASSERT_TRUE(ReadListHeader(SettledPicture(window), &before));
        // Name (its arrow after it), Date Modified, Size, Kind: a click on Size.
        ASSERT_EQ(before.runs.size(), 5u);
        ASSERT_EQ(before.arrow(), 1);
        ASSERT_TRUE(panel.click(window, before.runs[3].first + 6, before.middle()));
        ListHeader sorted;
        EXPECT_TRUE(rovantest::WaitUntil(
            [&] { return ReadListHeader(SettledPicture(window), &sorted) && sorted.arrow() == 3; }, 30.0))
            << "no arrow after the Size title";
        // A right click on the Kind title: the columns' menu shows its titles, and "Date Modified",
        // typed to and chosen with Return, goes from the list.
        ASSERT_EQ(sorted.runs.size(), 5u);
        ASSERT_TRUE(panel.click(window, sorted.runs[4].first + 6, sorted.middle(), 3));
        ASSERT_TRUE(AMenuShows(panel, window, true));
        ASSERT_TRUE(panel.keys(window, {"d", "Return"}));
        EXPECT_TRUE(rovantest::WaitUntil([&] { return panel.visibleWindows().size() <= 1; }, 30.0))
            << "the menu stays open";
        ListHeader hidden;
        EXPECT_TRUE(rovantest::WaitUntil(
            [&] { return ReadListHeader(SettledPicture(window), &hidden) && hidden.runs.size() == 4u; }, 30.0))
            << "the header still has " << hidden.runs.size() << " runs of text";
        EXPECT_EQ(hidden.arrow(), 2);
        ASSERT_TRUE(panel.keys(window, {"Escape"}));
        const ProgramRun run = panel.finish(30);
        ASSERT_EQ(run.status, 1) << run.err;
    }
    // Opened again on the folder: open, then save with Escape and with Return in the name field.
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* title;
        std::vector<std::string> keys;
        int status;
        std::string out;
    } cases[] = {
        {"open", {root}, "Open", {"Down", "Return"}, 0, root + "/large.bin\n"},
        {"save, Escape", {"--save", "--name", "new.bin", root}, "Save", {"Escape"}, 1, ""},
        {"save, Return", {"--save", "--name", "new.bin", root}, "Save", {"Return"}, 0, root + "/new.bin\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PanelProcess panel(c.args, kOnTheDisplay);
        const unsigned long window = Start(panel, c.title);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(WaitForRows(window));
        // The window focused (as the window system does with a new window): its key status shows.
        ASSERT_TRUE(panel.keys(window, {}));
        const Picture again = SettledPicture(window);
        std::string file = std::string("panel-kept-") + c.what + ".png";
        file.erase(std::remove(file.begin(), file.end(), ','), file.end());
        std::replace(file.begin(), file.end(), ' ', '-');
        KeepPicture(again, file);
        ListHeader header;
        ASSERT_TRUE(ReadListHeader(again, &header));
        // Name, Size and its arrow, pointing down, Kind; Date Modified stays hidden.
        EXPECT_EQ(header.runs.size(), 4u) << "the Date Modified column shows again";
        ASSERT_EQ(header.arrow(), 2) << "the arrow is not after the Size title";
        EXPECT_EQ(ArrowDirection(again, header.runs[2].first, header.top, header.bottom), 1);
        // In save mode the name field has the keyboard, not the list.
        EXPECT_EQ(bool(FocusRingAroundTheList(again, header.area)), std::string(c.title) == "Open");
        ASSERT_TRUE(panel.keys(window, c.keys));
        const ProgramRun run = panel.finish(30);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
}

// -- Go to Folder, typed into as a person does, in a home of its own.

// The Go to sheet's path field in the window's picture: the rows inside its focus ring, whose top
// and bottom edges are the only rows in the accent colour across a third of the window while the
// list shows no selection, and the columns left of the button at its right end.
struct PathField {
    int top = -1, bottom = -1, left = -1, right = -1;
    bool found() const { return top >= 0 && right > left; }
};

PathField FindPathField(const Picture& p) {
    std::vector<int> ring;
    for (int y = 0; y < p.height; ++y) {
        int lit = 0;
        for (int x = 0; x < p.width; ++x)
            lit += p.bluish(x, y);
        if (lit * 3 >= p.width) ring.push_back(y);
    }
    PathField field;
    for (size_t i = 1; i < ring.size() && field.top < 0; ++i)
        if (ring[i] > ring[i - 1] + 10) {
            field.top = ring[i - 1] + 1;
            field.bottom = ring[i];
        }
    if (field.top < 0) return field;
    for (int x = 0; x < p.width; ++x)
        if (p.bluish(x, field.top - 1)) {
            if (field.left < 0) field.left = x + 3;
            field.right = x - 24;
        }
    return field;
}

// The pixels of the field's text that show selected (the light blue of a text selection).
long FieldSelection(const Picture& p, const PathField& field) {
    long selected = 0;
    for (int y = field.top; y < field.bottom; ++y)
        for (int x = field.left; x < field.right; ++x) {
            const uint8_t* px = p.at(x, y);
            selected += px[2] >= 240 && px[0] >= 150 && px[0] <= 205 && px[1] >= 195 && px[1] <= 230;
        }
    return selected;
}

// Where the field's text ends: past its rightmost column of ink, the caret's (ink over more than
// half of the field's height) not counted. -1 without text.
int FieldTextEnd(const Picture& p, const PathField& field) {
    const int height = field.bottom - field.top;
    for (int x = field.right - 1; x >= field.left; --x) {
        int ink = 0;
        for (int y = field.top; y < field.bottom; ++y)
            ink += p.luminance(x, y) < 160;
        if (ink > 0 && ink * 2 < height) return x + 1;
    }
    return -1;
}

class PanelGotoDisplay : public PanelChooserDisplay {
protected:
    void SetUp() override {
        PanelChooserDisplay::SetUp();
        if (IsSkipped()) return;
        fHome = fs::canonical(fHomeDir.path()).string();
        fHomeDir.dir("Desktop");
        fHomeDir.dir("Documents");
        fHomeDir.dir("Downloads");
        fHomeDir.file("Documents/Notes.txt", "notes");
        fHomeDir.file("Documents/Report.txt", "report");
    }
    std::vector<std::string> Env() const {
        std::vector<std::string> env = kOnTheDisplay;
        env.push_back("HOME=" + fHome);
        return env;
    }
    static long Settled(unsigned long window) {
        long before = -2;
        for (long now = DarkPixelsInBand(window, 0, 100000), i = 0; i < 100 && now != before; ++i) {
            before = now;
            usleep(200 * 1000);
            now = DarkPixelsInBand(window, 0, 100000);
        }
        return before;
    }
    // Waits until the sheet shows its path field (with the sidebar beside the list, the window's
    // count of dark pixels barely changes when the sheet covers the rows).
    static bool WaitForSheet(unsigned long window) {
        return WaitForField(window, [](const Picture&, const PathField&) { return true; });
    }
    // Waits until the sheet's path field shows what `shows` looks for.
    static bool WaitForField(unsigned long window,
                             const std::function<bool(const Picture&, const PathField&)>& shows) {
        return rovantest::WaitUntil(
            [&] {
                const Picture picture = ReadWindowPicture(window);
                const PathField field = FindPathField(picture);
                return field.found() && shows(picture, field);
            },
            30.0);
    }
    // Where the field's text ends once the sheet shows it.
    static int TextEndOnceShown(unsigned long window) {
        int end = -1;
        WaitForField(window,
                     [&](const Picture& p, const PathField& f) { return (end = FieldTextEnd(p, f)) > 0; });
        return end;
    }
    // Waits until the list shows a selected row (the sheet gone, the folder gone to, its item
    // selected).
    static bool WaitForSelectedRow(unsigned long window) {
        return rovantest::WaitUntil([&] { return SelectedRowCentre(window) > 0; }, 30.0);
    }

    rovantest::TempDir fHomeDir{"panel-goto-home"};
    std::string fHome;
};

// "~" opens the sheet with "~" typed; "/Doc" and a pause complete to "~/Documents" with "uments"
// selected (BackSpace takes exactly that away, and typing it again gives the folder back); Tab
// adds "/"; the start of a file's name and Return close the sheet and select the file in
// Documents, and Return then prints it.
TEST_F(PanelGotoDisplay, TypedPathCompletesAndReturnSelectsTheFile) {
    PanelProcess panel({fHome}, Env());
    const unsigned long window = Start(panel);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitForRows(window));
    Settled(window);
    ASSERT_TRUE(panel.type(window, "~"));
    ASSERT_TRUE(WaitForSheet(window)) << "no sheet drawn";
    ASSERT_TRUE(panel.type(window, "/Doc"));
    // The pause's completion: the rest of the name, selected.
    int completed = -1;
    ASSERT_TRUE(WaitForField(window, [&](const Picture& p, const PathField& f) {
        completed = FieldTextEnd(p, f);
        return FieldSelection(p, f) >= 100;
    })) << "no completion selected after the pause";
    ASSERT_TRUE(panel.keys(window, {"BackSpace"}));
    ASSERT_TRUE(WaitForField(window, [&](const Picture& p, const PathField& f) {
        return FieldSelection(p, f) == 0 && FieldTextEnd(p, f) < completed - 10;
    })) << "BackSpace left the completion";
    ASSERT_TRUE(panel.type(window, "uments"));
    ASSERT_TRUE(WaitForField(window, [&](const Picture& p, const PathField& f) {
        return FieldTextEnd(p, f) >= completed - 1;
    })) << "the name typed again does not show";
    ASSERT_TRUE(panel.keys(window, {"Tab"}));
    ASSERT_TRUE(WaitForField(window, [&](const Picture& p, const PathField& f) {
        return FieldSelection(p, f) == 0 && FieldTextEnd(p, f) >= completed + 2;
    })) << "Tab added no \"/\"";
    ASSERT_TRUE(panel.type(window, "No"));
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    EXPECT_TRUE(panel.running());
    EXPECT_EQ(panel.out(), "");
    // The sheet closed and the list shows Documents with Notes.txt selected: Return chooses it.
    ASSERT_TRUE(WaitForSelectedRow(window)) << "no item selected after Return";
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish(30);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, fHome + "/Documents/Notes.txt\n");
}

// Several names matching open the completion list on the display (a popup of the window the sheet
// is drawn in): Down and Return pick the second, and Tab, which opened it, adds "/".
TEST_F(PanelGotoDisplay, TabOpensTheListAndDownReturnPicks) {
    PanelProcess panel({fHome}, Env());
    const unsigned long window = Start(panel);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitForRows(window));
    Settled(window);
    ASSERT_TRUE(panel.type(window, "~"));
    ASSERT_TRUE(WaitForSheet(window)) << "no sheet drawn";
    const int tilde = TextEndOnceShown(window);
    ASSERT_GT(tilde, 0) << "no text in the field";
    ASSERT_TRUE(panel.type(window, "/D"));
    ASSERT_TRUE(panel.keys(window, {"Tab"}));
    ASSERT_TRUE(AMenuShows(panel, window, true)) << "no completion list with its names";
    ASSERT_TRUE(panel.keys(window, {"Down", "Return"}));
    EXPECT_TRUE(rovantest::WaitUntil([&] { return panel.visibleWindows().size() <= 1; }, 30.0))
        << "the list stays open after the pick";
    // "~/Documents/" is some ten characters wider than "~".
    ASSERT_TRUE(WaitForField(window, [&](const Picture& p, const PathField& f) {
        return FieldSelection(p, f) == 0 && FieldTextEnd(p, f) >= tilde + 50;
    })) << "the pick does not show in the field";
    ASSERT_TRUE(panel.type(window, "Re"));
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    ASSERT_TRUE(WaitForSelectedRow(window)) << "no item selected after Return";
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish(30);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, fHome + "/Documents/Report.txt\n");
}

// In a save panel a path whose last part names nothing leaves that part in the name field, and
// Save prints the path.
TEST_F(PanelGotoDisplay, SaveLeavesTheLastPartAsTheName) {
    PanelProcess panel({"--save", "--name", "first.txt", fHome}, Env());
    const unsigned long window = Start(panel, "Save");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitForRows(window));
    Settled(window);
    ASSERT_TRUE(panel.keys(window, {"ctrl+l"}));
    ASSERT_TRUE(WaitForSheet(window)) << "no sheet drawn";
    ASSERT_TRUE(panel.type(window, "~/Documents/new name.txt"));
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    // The sheet closed and the list shows Documents' two files.
    EXPECT_TRUE(rovantest::WaitUntil(
        [&] {
            const Picture picture = ReadWindowPicture(window);
            const ListArea area = FindListArea(picture);
            return area.found() && RowBands(picture, area).size() == 2;
        },
        30.0))
        << "the list does not show Documents";
    EXPECT_TRUE(panel.running());
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish(30);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, fHome + "/Documents/new name.txt\n");
}

// -- The sidebar, on a user of its own: a temporary home whose bookmarks file names two folders.

// The runs of ink rows in the sidebar's column (left of the browser column), each [top, bottom),
// with the x past its rightmost ink; the browser's bottom bar ends them.
struct SidebarBand {
    int top = 0, bottom = 0, right = 0, left = 0;
    int middle() const { return (top + bottom) / 2; }
};

std::vector<SidebarBand> SidebarBands(const Picture& p, const ListArea& area) {
    std::vector<SidebarBand> bands;
    const int x1 = area.left - 6;
    bool inBand = false;
    for (int y = 0; y < std::min(area.bottom, p.height); ++y) {
        int left = -1, right = -1;
        for (int x = 4; x < x1; ++x)
            if (p.ink(x, y)) {
                if (left < 0) left = x;
                right = x + 1;
            }
        if (right < 0) {
            inBand = false;
            continue;
        }
        if (!inBand || y > bands.back().bottom + 2) bands.push_back({y, y + 1, right, left});
        SidebarBand& band = bands.back();
        band.bottom = y + 1;
        band.right = std::max(band.right, right);
        band.left = std::min(band.left, left);
        inBand = true;
    }
    // Icons and text of one row touch or come within two pixels: merged above. Specks go.
    std::erase_if(bands, [](const SidebarBand& b) { return b.bottom - b.top < 4; });
    return bands;
}

// The stored sidebar width in the library's preference file of the home, -1 when none is there.
double StoredSidebarWidth(const fs::path& configHome) {
    std::ifstream in(configHome / "rovan" / "com.meridane.rovan.plist");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t key = text.find("<key>RK_SidebarWidth</key>");
    if (key == std::string::npos) return -1;
    const size_t open = text.find('>', text.find('<', key + 26));
    if (open == std::string::npos) return -1;
    return std::atof(text.c_str() + open + 1);
}

class PanelSidebarDisplay : public PanelChooserDisplay {
protected:
    void SetUp() override {
        PanelChooserDisplay::SetUp();
        if (IsSkipped()) return;
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            fEnv.push_back(std::string(name) + "=" + (fHome.path() / name).string());
        fProjects = fs::canonical(fPlaces.dir("Projects")).string();
        for (const char* name : {"plan-1.txt", "plan-2.txt", "plan-3.txt", "plan-4.txt", "plan-5.txt", "plan-6.txt"})
            fPlaces.file(std::string("Projects/") + name, "p");
        fs::create_directories(fHome.path() / "XDG_CONFIG_HOME" / "gtk-3.0");
        std::ofstream(Bookmarks()) << "file://" << fProjects << " The quarterly projects under way\n";
    }
    fs::path ConfigHome() const { return fHome.path() / "XDG_CONFIG_HOME"; }
    fs::path Bookmarks() const { return ConfigHome() / "gtk-3.0" / "bookmarks"; }

    // A settled picture in which the sidebar shows (or not) with at least `bands` rows of ink.
    bool WaitForSidebar(unsigned long window, bool shown, size_t bands, Picture* out = nullptr) {
        for (int i = 0; i < 150; ++i) {
            Picture p = SettledPicture(window);
            const ListArea area = FindListArea(p);
            const bool showing = area.found() && area.left > 100;
            const bool done = area.found() && showing == shown && (!shown || SidebarBands(p, area).size() >= bands);
            if (done || i == 149) {
                if (!done) KeepPicture(p, "panel-sidebar-not-as-awaited.png");
                if (out) *out = std::move(p);
                return done;
            }
            usleep(200 * 1000);
        }
        return false;
    }

    rovantest::TempDir fHome{"panel-sidebar-home"};
    rovantest::TempDir fPlaces{"panel-sidebar-places"};
    std::vector<std::string> fEnv = kOnTheDisplay;
    std::string fProjects;
};

// The sidebar shows with the favourites; Ctrl+Alt+S hides and shows it; a click on a favourite
// shows its folder in the list and leaves the keyboard with the list, so that Down and Return
// choose its first file; a bookmark another program appends meanwhile shows as a new row.
// The media zone of an open panel: a click on Photos shows the user's pictures folder as the
// media browser's grid (its files' cells right of the group list); a click on the first cell and
// Return choose that picture.
TEST_F(PanelSidebarDisplay, PhotosInTheMediaZoneShowThePicturesAndReturnChoosesOne) {
    const fs::path pictures = fs::canonical(fPlaces.dir("Pictures"));
    fPlaces.file("Pictures/only.png", "not really a picture");
    fs::create_directories(ConfigHome());
    std::ofstream(ConfigHome() / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << pictures.string() << "\"\n";
    PanelProcess panel({fRoot}, fEnv);
    const unsigned long window = Start(panel);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitForRows(window));
    Picture picture;
    ASSERT_TRUE(WaitForSidebar(window, true, 10, &picture)) << "no sidebar shows";
    const ListArea area = FindListArea(picture);
    const std::vector<SidebarBand> bands = SidebarBands(picture, area);
    // Headers stand at the left edge: favourites, locations, then the media zone with music,
    // photos and movies.
    std::vector<size_t> headers;
    for (size_t i = 0; i < bands.size(); ++i)
        if (bands[i].left < 15) headers.push_back(i);
    ASSERT_GE(headers.size(), 3u);
    ASSERT_LT(headers[2] + 2, bands.size());
    const SidebarBand photos = bands[headers[2] + 2];
    ASSERT_TRUE(panel.click(window, (photos.left + photos.right) / 2, photos.middle()));
    // The grid: the list's striped rows are gone and a cell with the file's icon stands right of
    // the group list.
    const int gridLeft = area.left + 160;
    ASSERT_TRUE(rovantest::WaitUntil(
        [&] {
            const Picture now = SettledPicture(window);
            return RowBands(now, area).empty() && InkIn(now, gridLeft, gridLeft + 90, area.top, area.top + 100) > 40;
        },
        30.0))
        << "no media grid shows";
    KeepPicture(SettledPicture(window), "panel-media-photos.png");
    ASSERT_TRUE(panel.click(window, gridLeft + 45, area.top + 40));
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish(30);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, (pictures / "only.png").string() + "\n");
}

TEST_F(PanelSidebarDisplay, AClickOnAFavouriteShowsItsFolderAndTheKeysStayWithTheList) {
    PanelProcess panel({fRoot}, fEnv);
    const unsigned long window = Start(panel);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitForRows(window));
    Picture picture;
    ASSERT_TRUE(WaitForSidebar(window, true, 3, &picture)) << "no sidebar shows";
    KeepPicture(picture, "panel-sidebar.png");
    ListArea area = FindListArea(picture);
    const size_t before = SidebarBands(picture, area).size();

    // Ctrl+Alt+S hides the sidebar and shows it again.
    ASSERT_TRUE(panel.keys(window, {"ctrl+alt+s"}));
    EXPECT_TRUE(WaitForSidebar(window, false, 0)) << "Ctrl+Alt+S did not hide the sidebar";
    ASSERT_TRUE(panel.keys(window, {"ctrl+alt+s"}));
    ASSERT_TRUE(WaitForSidebar(window, true, before, &picture)) << "Ctrl+Alt+S did not show it again";

    // The favourites: their header, the default places, then the bookmark of the projects, last
    // before the next zone's header (headers stand at the left edge, rows are indented).
    area = FindListArea(picture);
    const std::vector<SidebarBand> bands = SidebarBands(picture, area);
    // The first favourite is the built-in Recents search, shown by its name ("Recents", about as
    // wide as the home folder's "HOME" next to it), not its package's file name, several times
    // wider.
    ASSERT_GE(bands.size(), 3u);
    EXPECT_LT(bands[1].right - bands[1].left, 2 * (bands[2].right - bands[2].left))
        << "the Recents search shows a name far wider than Recents";
    size_t next = 1;
    while (next < bands.size() && bands[next].left >= 15)
        ++next;
    ASSERT_GE(next, 2u);
    ASSERT_LT(next, bands.size());
    const SidebarBand favourite = bands[next - 1];
    ASSERT_TRUE(panel.click(window, (favourite.left + favourite.right) / 2, favourite.middle()));
    // The list shows the six files of the folder.
    bool shown = false;
    for (int i = 0; i < 150 && !shown; ++i) {
        const Picture now = SettledPicture(window);
        const ListArea a = FindListArea(now);
        shown = a.found() && RowBands(now, a).size() == 6;
        if (shown || i == 149) KeepPicture(now, "panel-sidebar-clicked.png");
        if (!shown) usleep(200 * 1000);
    }
    ASSERT_TRUE(shown) << "the list does not show the favourite's folder";

    // Another program appends a bookmark to the file in place: a new row shows in the sidebar,
    // and the keys are still the list's.
    const Picture clicked = SettledPicture(window);
    const size_t rows = SidebarBands(clicked, FindListArea(clicked)).size();
    const std::string later = fs::canonical(fPlaces.dir("Later")).string();
    const std::string append =
        "printf 'file://%s Later plans\\n' '" + later + "' >> '" + Bookmarks().string() + "'";
    ASSERT_EQ(std::system(append.c_str()), 0);
    EXPECT_TRUE(WaitForSidebar(window, true, rows + 1, &picture))
        << "no row shows for the appended bookmark";
    ASSERT_TRUE(panel.keys(window, {"Down", "Return"}));
    const ProgramRun run = panel.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, fProjects + "/plan-1.txt\n");
}

// Rows of the sidebar dragged with the mouse on the display: a favourite let go between two rows
// moves there, and the bookmarks file lists it in its new place; the next zone's header let go on
// the favourites' header puts that zone before the favourites, stored as the zone order.
TEST_F(PanelSidebarDisplay, AFavouriteAndAZoneHeaderDraggedWithTheMouseMoveWhereTheyAreLetGo) {
    const std::string later = fs::canonical(fPlaces.dir("Later")).string();
    std::ofstream(Bookmarks(), std::ios::app) << "file://" << later << " Later plans\n";
    // The documents folder is made on first use, and its favourite comes with it: made first, so
    // that the rows stand still.
    fs::create_directories(fHome.path() / "HOME" / "Documents");
    PanelProcess panel({fRoot}, fEnv);
    const unsigned long window = Start(panel);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitForRows(window));
    Picture picture;
    ASSERT_TRUE(WaitForSidebar(window, true, 4, &picture)) << "no sidebar shows";
    // Rows still come in after the first ones show (places the desktop names, devices): the rows
    // are read once two pictures a second apart show the same.
    std::vector<SidebarBand> bands;
    auto same = [](const std::vector<SidebarBand>& a, const std::vector<SidebarBand>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const SidebarBand& x, const SidebarBand& y) {
                   return x.top == y.top && x.left == y.left && x.right == y.right;
               });
    };
    ASSERT_TRUE(rovantest::WaitUntil(
        [&] {
            const Picture first = SettledPicture(window);
            std::vector<SidebarBand> before = SidebarBands(first, FindListArea(first));
            usleep(1000 * 1000);
            const Picture second = SettledPicture(window);
            bands = SidebarBands(second, FindListArea(second));
            return same(before, bands);
        },
        60.0));
    // The favourites end with the two bookmarks, before the next zone's header (at the left edge).
    size_t next = 1;
    while (next < bands.size() && bands[next].left >= 15)
        ++next;
    ASSERT_GE(next, 3u);
    ASSERT_LT(next, bands.size());
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ASSERT_TRUE(paneltest::WindowGeometry(window, &wx, &wy, &ww, &wh));
    const SidebarBand above = bands[next - 3], projects = bands[next - 2], laterRow = bands[next - 1];
    auto firstBookmark = [&] {
        std::ifstream in(Bookmarks());
        std::string line;
        std::getline(in, line);
        return line.substr(0, line.find(' '));
    };
    ASSERT_EQ(firstBookmark(), "file://" + fProjects);
    // Let go where the projects' row begins: before it.
    ASSERT_TRUE(paneltest::DragOnScreen(wx + (laterRow.left + laterRow.right) / 2, wy + laterRow.middle(),
                                        wx + (projects.left + projects.right) / 2,
                                        wy + (above.bottom + projects.top) / 2));
    EXPECT_TRUE(rovantest::WaitUntil([&] { return firstBookmark() == "file://" + later; }, 30.0))
        << "the bookmarks file still begins with " << firstBookmark();

    // The next zone's header onto the favourites' header.
    const SidebarBand header = bands[0], nextHeader = bands[next];
    ASSERT_TRUE(paneltest::DragOnScreen(wx + (nextHeader.left + nextHeader.right) / 2, wy + nextHeader.middle(),
                                        wx + (header.left + header.right) / 2, wy + header.middle()));
    auto storedOrder = [&] {
        std::ifstream in(ConfigHome() / "rovan" / "com.meridane.rovan.plist");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t key = text.find("<key>SidebarZoneOrder1</key>");
        if (key == std::string::npos) return std::string();
        const size_t end = text.find("</array>", key);
        return text.substr(key, end == std::string::npos ? std::string::npos : end - key);
    };
    EXPECT_TRUE(rovantest::WaitUntil(
        [&] {
            const std::string order = storedOrder();
            const size_t favorites = order.find("<string>favorites</string>");
            return favorites != std::string::npos && order.find("</string>") < favorites;
        },
        30.0))
        << "the stored zone order: " << storedOrder();
    KeepPicture(SettledPicture(window), "panel-sidebar-reordered.png");
    ASSERT_TRUE(panel.keys(window, {"Escape"}));
    EXPECT_EQ(panel.finish().status, 1);
}

// The sidebar opens as wide as its rows need; a drag of the divider let go within 9 points of the
// width the sidebar's rows need ends at that width; let go 11 points away it stays where it was
// let go. The widths are read from what the program stores.
TEST_F(PanelSidebarDisplay, ADividerDragLetGoNearTheOptimalWidthEndsThere) {
    PanelProcess panel({fRoot}, fEnv);
    const unsigned long window = Start(panel);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitForRows(window));
    Picture picture;
    ASSERT_TRUE(WaitForSidebar(window, true, 3, &picture)) << "no sidebar shows";
    const ListArea area = FindListArea(picture);
    const int y = (area.top + area.bottom) / 2;
    // The divider is the column just left of the browser column.
    int divider = area.left - 1;
    const int opened = divider;
    double stored = StoredSidebarWidth(ConfigHome());
    int inset = -1; // where the split starts in the window, once known
    // Drags the divider to x and answers the width then stored (a change is waited for).
    auto dragTo = [&](int x) {
        // The pointer rests where the last drag let go, which is where this one presses: moved
        // away first, so that the move to the divider is a motion the server reports.
        EXPECT_TRUE(paneltest::MovePointerAway());
        EXPECT_TRUE(panel.drag(window, divider, y, x, y));
        const double was = stored;
        for (int i = 0; i < 300 && stored == was; ++i) {
            usleep(100 * 1000);
            stored = StoredSidebarWidth(ConfigHome());
        }
        // Pressed next time on the divider: where the split starts plus the width, once that
        // start is known; before, where the picture shows it.
        if (inset >= 0) {
            divider = inset + int(stored);
        } else {
            const ListArea now = FindListArea(SettledPicture(window));
            if (now.found() && now.left > 0) divider = now.left - 1;
        }
        return stored;
    };

    // Where the split starts in the window: two drags 80 pixels apart that end 80 points apart
    // (neither snapped) tell it.
    for (int x : {250, 300, 350}) {
        const double first = dragTo(x), second = dragTo(x + 80);
        if (first >= 0 && second - first == 80) {
            inset = x + 80 - int(second);
            break;
        }
    }
    ASSERT_GE(inset, 0) << "the drags do not move the divider by what the pointer moved";
    // Sweep until a drag does not end where it was let go: that is the snap, and where it ends
    // the optimal width (floored).
    double optimal = -1;
    for (int x = 170; x <= 440 && optimal < 0; x += 7) {
        const double ends = dragTo(inset + x);
        ASSERT_GE(ends, 0) << "no width stored after a drag to " << x;
        if (ends != x) optimal = ends;
    }
    ASSERT_GE(optimal, 0) << "no drag snapped";
    const int o = int(optimal);
    // Nothing was stored when it opened: the sidebar opened as wide as its rows need (the widest
    // zone's rows with some room to spare), not at its minimum with names cut.
    EXPECT_GE(opened - inset, o - 1) << "the sidebar opened narrower than its rows need";
    struct Case {
        int away;
        double ends;
    } const cases[] = {{40, o + 40.0}, {8, optimal}, {40, o + 40.0}, {-8, optimal}, {11, o + 11.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("let go at the optimal width " + std::to_string(o) + " + " + std::to_string(c.away));
        EXPECT_EQ(dragTo(inset + o + c.away), c.ends);
    }
    ASSERT_TRUE(panel.keys(window, {"Escape"}));
    EXPECT_EQ(panel.finish().status, 1);
}

} // namespace

// -- Drags between the chooser and another program: rovan-panel with the file manager stand-in
// started by the test's own bus, beside a plain GTK program that drags and takes file lists as
// the desktop's file managers do (rovan-dnd-peer), all driven with xdotool across the screen.

namespace {

// The other program: started with its arguments, its standard output read line by line.
class PanelDragPeer {
public:
    PanelDragPeer(const std::string& title, const std::vector<std::string>& args) : fTitle(title) {
#ifdef ROVAN_DND_PEER_PROGRAM
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<std::string> all = {ROVAN_DND_PEER_PROGRAM, "--title", title};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&fPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) fPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        fOut = fds[0];
        fcntl(fOut, F_SETFL, O_NONBLOCK);
#else
        (void)args;
#endif
    }
    ~PanelDragPeer() {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
        if (fOut >= 0) close(fOut);
    }
    PanelDragPeer(const PanelDragPeer&) = delete;
    PanelDragPeer& operator=(const PanelDragPeer&) = delete;

    const std::vector<std::string>& lines() {
        char buffer[4096];
        ssize_t n = 0;
        while (fOut >= 0 && (n = read(fOut, buffer, sizeof buffer)) > 0)
            fPending.append(buffer, size_t(n));
        for (size_t nl; (nl = fPending.find('\n')) != std::string::npos;) {
            fLines.push_back(fPending.substr(0, nl));
            fPending.erase(0, nl + 1);
        }
        return fLines;
    }
    bool has(const std::string& line) {
        const auto& all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    bool hasPrefix(const std::string& prefix) {
        for (const std::string& l : lines())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    std::string text() {
        std::string out;
        for (const std::string& l : lines())
            out += l + "; ";
        return out;
    }
    // Waits until it is mapped, then moves its window to (x, y) of the screen.
    bool showAt(int x, int y) {
        if (fPid <= 0 || !rovantest::WaitUntil([&] { return hasPrefix("ready"); }, 30.0)) return false;
        unsigned long window = 0;
        if (!rovantest::WaitUntil(
                [&] {
                    std::string out;
                    FILE* p = popen(("xdotool search --onlyvisible --name '^" + fTitle + "$' 2>/dev/null").c_str(), "r");
                    if (!p) return false;
                    char buffer[256];
                    while (size_t n = fread(buffer, 1, sizeof buffer, p))
                        out.append(buffer, n);
                    pclose(p);
                    window = std::strtoul(out.c_str(), nullptr, 10);
                    return window != 0;
                },
                30.0))
            return false;
        return paneltest::MoveWindow(window, x, y) && paneltest::WindowGeometry(window, &fX, &fY, &fWidth, &fHeight);
    }
    // Its halves' middles on the screen: the drag source on the left, the drop target on the right.
    int sourceX() const { return fX + fWidth / 4; }
    int targetX() const { return fX + fWidth * 3 / 4; }
    int middleY() const { return fY + fHeight / 2; }

private:
    std::string fTitle;
    pid_t fPid = -1;
    int fOut = -1;
    std::string fPending;
    std::vector<std::string> fLines;
    int fX = 0, fY = 0, fWidth = 0, fHeight = 0;
};

class PanelDragDisplay : public PanelChooserDisplay {
protected:
    void SetUp() override {
        PanelChooserDisplay::SetUp();
        if (IsSkipped()) return;
#ifndef ROVAN_DND_PEER_PROGRAM
        GTEST_SKIP() << "no GTK peer program in this build";
#endif
        if (rovantest::UsePrivateSessionBus(ROVAN_TEST_SERVICES_DIR).empty())
            GTEST_SKIP() << "no bus of the test's own that starts the file manager";
        ASSERT_TRUE(paneltest::MovePointerAway());
        fDir.dir("delta folder");
        fElsewhere = fs::canonical(fOther.path());
    }
    // Starts the chooser at the screen's top left and waits for its rows.
    unsigned long StartAtTopLeft(PanelProcess& panel) {
        const unsigned long window = Start(panel);
        if (!window || !paneltest::MoveWindow(window, 0, 0)) return 0;
        int width = 0, height = 0;
        if (!paneltest::WindowGeometry(window, &fPanelX, &fPanelY, &width, &height)) return 0;
        fPanelRight = fPanelX + width;
        return WaitForRows(window) ? window : 0;
    }
    // The screen point on the name of the row the list's order puts at `index` (0: "alpha.txt",
    // 1: "beta.txt", 2: "delta folder", 3: "gamma.txt"), found by the rows' backgrounds.
    bool RowPoint(unsigned long window, int index, int* x, int* y) {
        std::vector<std::pair<int, int>> rows;
        ListArea area;
        if (!rovantest::WaitUntil(
                [&] {
                    const Picture picture = SettledPicture(window);
                    area = FindListArea(picture);
                    rows = area.found() ? RowBands(picture, area) : std::vector<std::pair<int, int>>{};
                    return int(rows.size()) > index;
                },
                30.0))
            return false;
        *x = fPanelX + area.left + 90;
        // Rows are of one height: counted from the first.
        const int height = rows[0].second - rows[0].first;
        *y = fPanelY + rows[0].first + height * index + height / 2;
        return true;
    }
    std::string URLOf(const fs::path& path) const { return "file://" + path.string(); }
    // A drag of the first row, with Escape pressed before the release: over the folder's row with
    // Shift (a move), or over the other program's target (a copy).
    void EscapeDuringADrag(bool intoTheOtherProgram) {
        PanelProcess panel({fRoot}, kOnTheDisplay);
        const unsigned long window = StartAtTopLeft(panel);
        ASSERT_NE(window, 0u) << panel.err();
        PanelDragPeer peer("panel-drag-peer-escape", {});
        ASSERT_TRUE(peer.showAt(fPanelRight + 40, 0));
        int x = 0, y = 0, toX = 0, toY = 0;
        ASSERT_TRUE(RowPoint(window, 0, &x, &y));
        if (intoTheOtherProgram) {
            toX = peer.targetX();
            toY = peer.middleY();
        } else {
            ASSERT_TRUE(RowPoint(window, 2, &toX, &toY));
        }
        ASSERT_TRUE(paneltest::DragOnScreen(x, y, toX, toY, intoTheOtherProgram ? "" : "shift", true));
        // The Escape ended the drag, not the chooser, which takes a key again.
        if (!panel.running()) {
            const ProgramRun run = panel.finish(5);
            FAIL() << "the chooser ended (status " << run.status << ", output \"" << run.out << "\") " << run.err;
        }
        ASSERT_TRUE(rovantest::WaitUntil([&] { return panel.keys(window, {}); }, 30.0))
            << "the chooser's window takes no focus; the other program heard " << peer.text();
        ASSERT_TRUE(panel.keys(window, {"Return"}));
        const ProgramRun run = panel.finish(30);
        EXPECT_EQ(run.out, Path("alpha.txt") + "\n") << run.err << " (status " << run.status << ")";
        EXPECT_FALSE(peer.hasPrefix("drop")) << peer.text();
        EXPECT_EQ(rovantest::FolderListing(fRoot),
                  (std::set<std::string>{".hidden.txt", "alpha.txt", "beta.txt", "delta folder", "gamma.txt"}));
        EXPECT_TRUE(rovantest::FolderListing(Path("delta folder")).empty());
        EXPECT_EQ(rovantest::FileContents(Path("alpha.txt")), "alpha");
    }

    rovantest::TempDir fOther{"panel-drag-elsewhere"};
    fs::path fElsewhere;
    int fPanelX = 0, fPanelY = 0, fPanelRight = 0;
};

TEST_F(PanelDragDisplay, AListRowDraggedIntoThePeerArrivesAsItsURLAndStays) {
    PanelProcess panel({fRoot}, kOnTheDisplay);
    const unsigned long window = StartAtTopLeft(panel);
    ASSERT_NE(window, 0u) << panel.err();
    PanelDragPeer peer("panel-drag-peer-target", {});
    ASSERT_TRUE(peer.showAt(fPanelRight + 40, 0));
    int x = 0, y = 0;
    ASSERT_TRUE(RowPoint(window, 0, &x, &y));
    ASSERT_TRUE(paneltest::DragOnScreen(x, y, peer.targetX(), peer.middleY()));
    ASSERT_TRUE(rovantest::WaitUntil([&] { return peer.has("drop-end 1"); }, 30.0)) << peer.text() << panel.err();
    EXPECT_TRUE(peer.has("drop copy " + URLOf(Path("alpha.txt")))) << peer.text();
    EXPECT_EQ(rovantest::FileContents(Path("alpha.txt")), "alpha");
    EXPECT_EQ(rovantest::FolderListing(fRoot), (std::set<std::string>{".hidden.txt", "alpha.txt", "beta.txt", "delta folder", "gamma.txt"}));
    ASSERT_TRUE(panel.keys(window, {"Escape"}));
    EXPECT_EQ(panel.finish().status, 1);
}

TEST_F(PanelDragDisplay, AFileFromThePeerOnAFolderRowIsCopiedWithCtrlAndMovedWithShift) {
    PanelProcess panel({fRoot}, kOnTheDisplay);
    const unsigned long window = StartAtTopLeft(panel);
    ASSERT_NE(window, 0u) << panel.err();
    int x = 0, y = 0;
    ASSERT_TRUE(RowPoint(window, 2, &x, &y));
    const struct {
        const char* keys;
        const char* action;
        bool leftBehind;
    } cases[] = {
        {"ctrl", "copy", true},
        {"shift", "move", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const std::string name = std::string("from-peer-") + c.keys + ".txt";
        const fs::path file = fElsewhere / name;
        std::ofstream(file) << c.keys;
        PanelDragPeer peer(std::string("panel-drag-peer-") + c.keys, {"--files", URLOf(file)});
        ASSERT_TRUE(peer.showAt(fPanelRight + 40, 0));
        ASSERT_TRUE(paneltest::DragOnScreen(peer.sourceX(), peer.middleY(), x, y, c.keys));
        ASSERT_TRUE(rovantest::WaitUntil([&] { return peer.hasPrefix("drag-end"); }, 30.0)) << panel.err();
        EXPECT_TRUE(peer.has(std::string("drag-end ") + c.action)) << peer.text();
        EXPECT_TRUE(rovantest::WaitUntil(
            [&] { return fs::exists(Path("delta folder/" + name)) && fs::exists(file) == c.leftBehind; }, 30.0))
            << panel.err();
        EXPECT_EQ(rovantest::FileContents(Path("delta folder/" + name)), c.keys);
        EXPECT_FALSE(fs::exists(Path(name))) << "the shown folder took the drop";
    }
    ASSERT_TRUE(panel.keys(window, {"Escape"}));
    EXPECT_EQ(panel.finish().status, 1);
}

// Text dragged from the other program with Ctrl onto the list's empty part becomes a clipping
// file in the shown folder, an address a location file (a desktop entry of type Link naming it);
// the other program hears a copy.
TEST_F(PanelDragDisplay, TextAndAnAddressFromThePeerWithCtrlBecomeAClippingAndALocationFile) {
    PanelProcess panel({fRoot}, kOnTheDisplay);
    const unsigned long window = StartAtTopLeft(panel);
    ASSERT_NE(window, 0u) << panel.err();
    // Below the last row, in the list.
    int x = 0, y = 0;
    ASSERT_TRUE(RowPoint(window, 3, &x, &y));
    y += 80;
    const std::set<std::string> before = rovantest::FolderListing(fRoot);
    auto added = [&] {
        std::set<std::string> now = rovantest::FolderListing(fRoot);
        for (const std::string& name : before)
            now.erase(name);
        return now;
    };
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* extension;
        const char* holds; // a text the new file holds
    } cases[] = {
        // A clipping keeps the text's bytes in base 64.
        {"text", {"--text", "Words to keep for later"}, ".rovanclip", "V29yZHMgdG8ga2VlcCBmb3IgbGF0ZXI="},
        {"an address", {"--address", "https://example.org/a/page"}, ".desktop", "URL=https://example.org/a/page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::set<std::string> earlier = added();
        PanelDragPeer peer(std::string("panel-drag-peer-") + c.extension, c.args);
        ASSERT_TRUE(peer.showAt(fPanelRight + 40, 0));
        ASSERT_TRUE(paneltest::DragOnScreen(peer.sourceX(), peer.middleY(), x, y, "ctrl"));
        ASSERT_TRUE(rovantest::WaitUntil([&] { return peer.hasPrefix("drag-end"); }, 30.0)) << panel.err();
        EXPECT_TRUE(peer.has("drag-end copy")) << peer.text();
        std::string made;
        EXPECT_TRUE(rovantest::WaitUntil(
            [&] {
                for (const std::string& name : added())
                    if (!earlier.count(name)) made = name;
                return !made.empty();
            },
            30.0))
            << "no new file in the shown folder; " << panel.err();
        if (made.empty()) continue;
        EXPECT_TRUE(made.size() > std::strlen(c.extension) &&
                    made.compare(made.size() - std::strlen(c.extension), std::string::npos, c.extension) == 0)
            << made;
        EXPECT_NE(rovantest::FileContents(Path(made)).find(c.holds), std::string::npos) << made;
    }
    ASSERT_TRUE(panel.keys(window, {"Escape"}));
    EXPECT_EQ(panel.finish().status, 1);
}

// The second program of ours: the GTK tests' promise source, its window at (x, 0) of the screen,
// which drags two promised files ("first promised.txt", "second promised.txt") and writes them
// into its own folder when the drop asks. Its report file reads "ready", then "ended OPERATION
// written COUNT".
class PanelPromisePeer {
public:
    PanelPromisePeer(int x, const std::string& report) : fReport(report) {
#ifdef ROVAN_PROMISE_PEER_PROGRAM
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("GTEST_", 0) != 0 && v.rfind("ROVAN_GTKDND_", 0) != 0) env.push_back(v);
        }
        env.push_back("GTEST_FILTER=GtkDndDisplayRole.PromisesTwoFiles");
        env.push_back("ROVAN_GTKDND_ROLE=promiser");
        env.push_back("ROVAN_GTKDND_OUT=" + report);
        env.push_back("ROVAN_GTKDND_X=" + std::to_string(x));
        std::vector<char*> envp;
        for (auto& v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string program = ROVAN_PROMISE_PEER_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&fPid, argv[0], nullptr, nullptr, argv, envp.data()) != 0) fPid = -1;
#else
        (void)x;
#endif
    }
    ~PanelPromisePeer() {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
        std::remove(fReport.c_str());
    }
    PanelPromisePeer(const PanelPromisePeer&) = delete;
    PanelPromisePeer& operator=(const PanelPromisePeer&) = delete;

    bool started() const { return fPid > 0; }
    std::string report() const {
        std::ifstream in(fReport);
        std::string text;
        std::getline(in, text);
        return text;
    }

private:
    std::string fReport;
    pid_t fPid = -1;
};

// The number of rows the list shows selected: bands of the selection's colour at the list's left.
int SelectedRowCount(const Picture& picture, const ListArea& area) {
    int bands = 0;
    const int x = area.left + 6;
    for (int y = area.top + 1; y < area.bottom;) {
        int end = y;
        while (end < area.bottom && picture.selection(x, end))
            ++end;
        if (end - y >= 10) ++bands;
        y = end > y ? end : y + 1;
    }
    return bands;
}

// Two files another process of ours promises, dragged with Ctrl onto the list's empty part, are
// written by it when the drop asks and land whole in the shown folder, both selected.
TEST_F(PanelDragDisplay, TwoFilesPromisedByAnotherProcessOfOursLandInTheShownFolderSelected) {
#ifndef ROVAN_PROMISE_PEER_PROGRAM
    GTEST_SKIP() << "no promise source in this build";
#endif
    PanelProcess panel({"--multiple", fRoot}, kOnTheDisplay);
    const unsigned long window = StartAtTopLeft(panel);
    ASSERT_NE(window, 0u) << panel.err();
    int x = 0, y = 0;
    ASSERT_TRUE(RowPoint(window, 3, &x, &y));
    y += 80;
    const int peerX = fPanelRight + 40;
    PanelPromisePeer peer(peerX, (fElsewhere / "promise-source-report").string());
    ASSERT_TRUE(peer.started());
    ASSERT_TRUE(rovantest::WaitUntil([&] { return peer.report() == "ready"; }, 60.0)) << peer.report();
    ASSERT_TRUE(paneltest::DragOnScreen(peerX + 100, 100, x, y, "ctrl", false, true));
    ASSERT_TRUE(rovantest::WaitUntil([&] { return peer.report().rfind("ended", 0) == 0; }, 90.0)) << panel.err();
    EXPECT_EQ(peer.report(), "ended 1 written 2") << "the source heard a copy of both";
    const std::string first = Path("first promised.txt"), second = Path("second promised.txt");
    ASSERT_TRUE(rovantest::WaitUntil([&] { return fs::exists(first) && fs::exists(second); }, 30.0)) << panel.err();
    EXPECT_EQ(rovantest::FileContents(first), "first promised.txt");
    EXPECT_EQ(rovantest::FileContents(second), "second promised.txt");
    ASSERT_TRUE(panel.keys(window, {}));
    EXPECT_TRUE(rovantest::WaitUntil(
        [&] {
            const Picture picture = SettledPicture(window);
            const ListArea area = FindListArea(picture);
            return area.found() && SelectedRowCount(picture, area) == 2;
        },
        30.0))
        << "the promised files are not the selection";
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish(30);
    EXPECT_EQ(run.out, first + "\n" + second + "\n") << run.err << " (status " << run.status << ")";
}

// Escape pressed while a drag that began in the list is held over a place that would take it
// ends the drag there: nothing moves, the other program hears of no drop, and the chooser goes on
// answering its keys with the dragged row selected.
TEST_F(PanelDragDisplay, EscapeDuringADragFromTheListOntoAFolderRowEndsItAndNothingMoves) {
    EscapeDuringADrag(false);
}

TEST_F(PanelDragDisplay, EscapeDuringADragFromTheListIntoTheOtherProgramEndsItAndNothingMoves) {
    EscapeDuringADrag(true);
}

TEST_F(PanelDragDisplay, ADragLetGoOutsideBothWindowsChangesNothing) {
    PanelProcess panel({fRoot}, kOnTheDisplay);
    const unsigned long window = StartAtTopLeft(panel);
    ASSERT_NE(window, 0u) << panel.err();
    PanelDragPeer peer("panel-drag-peer-outside", {});
    ASSERT_TRUE(peer.showAt(fPanelRight + 40, 0));
    int x = 0, y = 0;
    ASSERT_TRUE(RowPoint(window, 0, &x, &y));
    // Below both windows, on the bare screen.
    ASSERT_TRUE(paneltest::DragOnScreen(x, y, fPanelRight + 200, 1100));
    // The chooser still answers its keys once the drag is over: the row chosen is the dragged one,
    // selected by the press that began the drag.
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish(30);
    EXPECT_EQ(run.out, Path("alpha.txt") + "\n") << run.err << " (status " << run.status << ")";
    EXPECT_FALSE(peer.hasPrefix("drop")) << peer.text();
    EXPECT_EQ(rovantest::FolderListing(fRoot), (std::set<std::string>{".hidden.txt", "alpha.txt", "beta.txt", "delta folder", "gamma.txt"}));
    EXPECT_EQ(rovantest::FileContents(Path("alpha.txt")), "alpha");
}

} // namespace

// -- The folder as icons (Ctrl+1).

namespace {

// The grid's part of the window: below the bar, above the buttons, right of the sidebar.
constexpr int kIconGridTop = 70, kIconGridBottomMargin = 110;

// The middle of the selection's colour in the grid's part of the picture (the selected title's
// bubble), or (-1, -1) without any; only the part right of `left` (the sidebar's).
std::pair<int, int> SelectionCentre(const Picture& picture, int left) {
    long sumX = 0, sumY = 0, count = 0;
    for (int y = kIconGridTop; y < picture.height - kIconGridBottomMargin; ++y)
        for (int x = left; x < picture.width; ++x)
            if (picture.selection(x, y)) {
                sumX += x;
                sumY += y;
                ++count;
            }
    if (count < 20) return {-1, -1};
    return {int(sumX / count), int(sumY / count)};
}

// The selection's lowest row of pixels (the bottom of the selected title's bubble), -1 without.
int SelectionBottom(const Picture& picture, int left) {
    for (int y = picture.height - kIconGridBottomMargin - 1; y >= kIconGridTop; --y)
        for (int x = left; x < picture.width; ++x)
            if (picture.selection(x, y)) return y;
    return -1;
}

} // namespace

class PanelIconsDisplay : public PanelChooserDisplay {
protected:
    // Starts the chooser on the folder, waits for its rows, switches to icons and waits until
    // the picture has changed from the list's; 0 when any of it failed.
    unsigned long StartAsIcons(PanelProcess& panel) {
        const unsigned long window = Start(panel);
        if (!window || !WaitForRows(window)) return 0;
        const Picture list = ReadWindowPicture(window);
        if (!panel.keys(window, {"ctrl+1"})) return 0;
        for (int i = 0; i < 200; ++i) {
            const Picture now = ReadWindowPicture(window);
            if (!now.empty() && now.rgb != list.rgb) {
                // One more turn for the items to be filled.
                usleep(200 * 1000);
                return window;
            }
            usleep(50 * 1000);
        }
        return 0;
    }
    // The selected title's middle, once a selection shows.
    static std::pair<int, int> WaitForSelection(unsigned long window) {
        for (int i = 0; i < 200; ++i) {
            const Picture picture = ReadWindowPicture(window);
            const auto centre = SelectionCentre(picture, picture.width / 4);
            if (centre.first >= 0) return centre;
            usleep(50 * 1000);
        }
        return {-1, -1};
    }
};

TEST_F(PanelIconsDisplay, CtrlOneShowsTheGridAndRightThenReturnPrintsTheNextItem) {
    PanelProcess panel({fRoot}, kOnTheDisplay);
    const unsigned long window = StartAsIcons(panel);
    ASSERT_NE(window, 0u) << "the icons never showed";
    KeepPicture(ReadWindowPicture(window), "panel-icons.png");
    // Nothing selected: Right selects the first item, the next Right the one after it.
    ASSERT_TRUE(panel.keys(window, {"Right"}));
    ASSERT_GE(WaitForSelection(window).first, 0) << "no selection showed";
    ASSERT_TRUE(panel.keys(window, {"Right", "Return"}));
    const ProgramRun run = panel.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("beta.txt") + "\n");
}

TEST_F(PanelIconsDisplay, AClickOnTheSelectedNameAPauseANewNameAndReturnRenameTheFile) {
    PanelProcess panel({fRoot}, kOnTheDisplay);
    const unsigned long window = StartAsIcons(panel);
    ASSERT_NE(window, 0u) << "the icons never showed";
    ASSERT_TRUE(panel.keys(window, {"Right"}));
    const auto centre = WaitForSelection(window);
    ASSERT_GE(centre.first, 0) << "no selection showed";
    // A point inside the selected title's bubble: just above the selection's lowest row.
    const Picture picture = ReadWindowPicture(window);
    const int bottom = SelectionBottom(picture, picture.width / 4);
    ASSERT_GT(bottom, 4);
    const std::vector<unsigned long> before = panel.visibleWindows();
    ASSERT_TRUE(panel.click(window, centre.first, bottom - 4));
    // The editor opens after its delay, as a window of its own.
    bool opened = false;
    for (int i = 0; i < 200 && !opened; ++i) {
        opened = panel.visibleWindows().size() > before.size();
        if (!opened) usleep(50 * 1000);
    }
    ASSERT_TRUE(opened) << "no name editor opened; clicked at " << centre.first << ", " << bottom - 4 << "; windows "
                        << before.size() << " then " << panel.visibleWindows().size();
    ASSERT_TRUE(panel.keys(window, {"ctrl+a"}));
    ASSERT_TRUE(panel.type(window, "renamed.txt"));
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    bool renamed = false;
    for (int i = 0; i < 600 && !renamed; ++i) {
        renamed = fs::exists(Path("renamed.txt"));
        if (!renamed) usleep(50 * 1000);
    }
    EXPECT_TRUE(renamed) << "the file was not renamed";
    EXPECT_FALSE(fs::exists(Path("alpha.txt")));
    // The grid shows the new name where it sorts, after beta and gamma, still selected: the
    // selection moves to the last column, and Return chooses the renamed file.
    std::pair<int, int> moved{-1, -1};
    EXPECT_TRUE(rovantest::WaitUntil(
        [&] {
            const Picture now = ReadWindowPicture(window);
            moved = SelectionCentre(now, now.width / 4);
            return moved.first > centre.first + 100;
        },
        30.0))
        << "the renamed item did not move to its place; the selection is at " << moved.first;
    KeepPicture(ReadWindowPicture(window), "panel-icons-renamed.png");
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish();
    EXPECT_EQ(run.out, Path("renamed.txt") + "\n");
}

// -- The grid driven with the mouse. The items' places are found from the selection the arrow
// keys show: the first item's title and the step to the next one in the row.
class PanelIconsMouseDisplay : public PanelIconsDisplay {
protected:
    void SetUp() override {
        PanelIconsDisplay::SetUp();
        if (!IsSkipped()) { ASSERT_TRUE(paneltest::MovePointerAway()); }
    }
    // The middle of the selected title once it has moved away from `other` (the one shown before).
    static std::pair<int, int> WaitForSelectionAwayFrom(unsigned long window, std::pair<int, int> other) {
        std::pair<int, int> centre{-1, -1};
        rovantest::WaitUntil(
            [&] {
                const Picture picture = ReadWindowPicture(window);
                centre = SelectionCentre(picture, picture.width / 4);
                return centre.first >= 0 && std::abs(centre.first - other.first) > 10;
            },
            30.0);
        return centre;
    }
    // Starts as icons, selects the first item and then the second with Right; `first` and
    // `second` are their titles' middles. False when any of it failed.
    bool StartAndMeasure(PanelProcess& panel, unsigned long* window, std::pair<int, int>* first,
                         std::pair<int, int>* second) {
        *window = StartAsIcons(panel);
        if (!*window || !panel.keys(*window, {"Right"})) return false;
        *first = WaitForSelection(*window);
        if (first->first < 0 || !panel.keys(*window, {"Right"})) return false;
        *second = WaitForSelectionAwayFrom(*window, *first);
        return second->first >= 0 && std::abs(second->second - first->second) < 4;
    }
    // The lowest row of the selection's colour (the selected title bubble's bottom), -1 without.
    static int WaitForSelectionBottom(unsigned long window) {
        int bottom = -1;
        rovantest::WaitUntil(
            [&] {
                const Picture picture = ReadWindowPicture(window);
                bottom = SelectionBottom(picture, picture.width / 4);
                return bottom >= 0;
            },
            30.0);
        return bottom;
    }
};

TEST_F(PanelIconsMouseDisplay, AClickOnAnotherItemsTitleSelectsItAndReturnPrintsIt) {
    PanelProcess panel({fRoot}, kOnTheDisplay);
    unsigned long window = 0;
    std::pair<int, int> alpha, beta;
    ASSERT_TRUE(StartAndMeasure(panel, &window, &alpha, &beta)) << "the first two items were not found";
    // The third item, gamma, one step further along the row; beta is selected.
    const int step = beta.first - alpha.first;
    ASSERT_TRUE(panel.click(window, beta.first + step, beta.second));
    const auto gamma = WaitForSelectionAwayFrom(window, beta);
    EXPECT_NEAR(gamma.first, beta.first + step, 12) << "the clicked item shows selected";
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("gamma.txt") + "\n");
}

TEST_F(PanelIconsMouseDisplay, ADoubleClickOnTheSubfolderGoesIntoIt) {
    fDir.dir("a-folder");
    fDir.file("a-folder/inside.txt", "in");
    PanelProcess panel({fRoot}, kOnTheDisplay);
    unsigned long window = 0;
    std::pair<int, int> folder, alpha;
    ASSERT_TRUE(StartAndMeasure(panel, &window, &folder, &alpha)) << "the first two items were not found";
    // The folder comes first by name; alpha is selected. A double click on the folder's title.
    ASSERT_TRUE(panel.click(window, folder.first, folder.second, 1, 2));
    // In the folder nothing is selected: no selection colour shows.
    EXPECT_TRUE(rovantest::WaitUntil(
        [&] {
            const Picture picture = ReadWindowPicture(window);
            return !panel.running() || SelectionCentre(picture, picture.width / 4).first < 0;
        },
        30.0))
        << "a selection still shows";
    ASSERT_TRUE(panel.running()) << panel.err();
    EXPECT_EQ(panel.out(), "");
    ASSERT_TRUE(panel.keys(window, {"Right"}));
    ASSERT_GE(WaitForSelection(window).first, 0);
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("a-folder/inside.txt") + "\n");
}

TEST_F(PanelIconsMouseDisplay, ABandFromEmptySpaceOverTwoIconsSelectsBothAndReturnPrintsThemInOrder) {
    PanelProcess panel({"--multiple", fRoot}, kOnTheDisplay);
    unsigned long window = 0;
    std::pair<int, int> alpha, beta;
    ASSERT_TRUE(StartAndMeasure(panel, &window, &alpha, &beta)) << "the first two items were not found";
    const int step = beta.first - alpha.first;
    const int bottom = WaitForSelectionBottom(window);
    ASSERT_GT(bottom, beta.second);
    // A click on the empty space below the row: nothing is selected.
    ASSERT_TRUE(panel.click(window, beta.first, bottom + 60));
    ASSERT_TRUE(rovantest::WaitUntil(
        [&] {
            const Picture now = ReadWindowPicture(window);
            return SelectionCentre(now, now.width / 4).first < 0;
        },
        30.0))
        << "a click on the background leaves the selection";
    // From the empty space below the row, left of alpha, up over the two titles to the middle of
    // beta's: the band meets alpha's and beta's titles and none of gamma's.
    ASSERT_TRUE(panel.drag(window, alpha.first - step / 3, bottom + 40, beta.first, alpha.second - 2));
    KeepPicture(ReadWindowPicture(window), "panel-icons-band.png");
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("alpha.txt") + "\n" + Path("beta.txt") + "\n");
}

TEST_F(PanelIconsMouseDisplay, AClickBetweenAnIconAndItsTitleSelectsNothing) {
    PanelProcess panel({fRoot}, kOnTheDisplay);
    unsigned long window = 0;
    std::pair<int, int> alpha, beta;
    ASSERT_TRUE(StartAndMeasure(panel, &window, &alpha, &beta)) << "the first two items were not found";
    // Gamma's column, between its icon and its title: a row of the background just above the
    // title's bubble (beta's selected bubble shows where the titles' line starts).
    const int step = beta.first - alpha.first;
    const Picture picture = ReadWindowPicture(window);
    int top = -1;
    for (int y = beta.second; y > kIconGridTop && top < 0; --y) {
        bool any = false;
        for (int x = beta.first - 15; x <= beta.first + 15 && !any; ++x) any = picture.selection(x, y);
        if (!any) top = y + 1;
    }
    ASSERT_GT(top, kIconGridTop) << "no top of the selected title";
    // Up from there, the first row of the icon's ink; the click goes halfway between.
    int iconBottom = -1;
    for (int y = top - 4; y > kIconGridTop && iconBottom < 0; --y)
        if (picture.luminance(beta.first + step, y) < 250) iconBottom = y;
    ASSERT_GT(iconBottom, kIconGridTop) << "no icon above the title";
    const int x = beta.first + step, y = (iconBottom + top) / 2;
    KeepPicture(picture, "panel-icons-between.png");
    ASSERT_TRUE(panel.click(window, x, y));
    // The click reaches the grid's background: the selection goes, and Return chooses nothing
    // from the grid (the shown folder is not a file to open: nothing is printed).
    EXPECT_TRUE(rovantest::WaitUntil(
        [&] {
            const Picture now = ReadWindowPicture(window);
            return SelectionCentre(now, now.width / 4).first < 0;
        },
        30.0))
        << "a selection still shows after the click at " << x << ", " << y;
    ASSERT_TRUE(panel.keys(window, {"Right", "Return"}));
    const ProgramRun run = panel.finish();
    EXPECT_EQ(run.out, Path("alpha.txt") + "\n") << "after the click nothing was selected: Right selects the first";
}

// -- The folder as columns (Ctrl+3).

class PanelColumnsDisplay : public PanelChooserDisplay {
protected:
    void SetUp() override {
        PanelChooserDisplay::SetUp();
        if (IsSkipped()) return;
        fDir.file("dossier/sous/fond/feuille.txt", "leaf");
        fDir.file("dossier/sous/zeta.txt", "zeta");
    }
    // Starts the chooser, waits for its rows and switches to columns; the window once the
    // picture has changed from the list's (0 when any of it failed).
    unsigned long StartAsColumns(PanelProcess& panel) {
        const unsigned long window = Start(panel);
        if (!window || !WaitForRows(window)) return 0;
        const Picture list = SettledPicture(window);
        if (!panel.keys(window, {"ctrl+3"})) return 0;
        for (int i = 0; i < 200; ++i) {
            const Picture now = ReadWindowPicture(window);
            if (!now.empty() && now.rgb != list.rgb) return window;
            usleep(50 * 1000);
        }
        return 0;
    }
    // Each key in turn, the window's picture settled after each (a folder's column opens once
    // the keys stop and its rows are listed).
    static bool KeysOneByOne(PanelProcess& panel, unsigned long window, const std::vector<std::string>& keys) {
        for (const std::string& key : keys) {
            if (!panel.keys(window, {key})) return false;
            SettledPicture(window);
        }
        return true;
    }
};

// Down walks the first column to the folder, each Right goes into the next column's first item,
// three levels down, and Return prints the file chosen there. The picture shows the path's
// columns side by side: names in four columns of the same row.
TEST_F(PanelColumnsDisplay, CtrlThreeShowsColumnsAndRightWalksDownThreeLevelsToTheFileReturnPrints) {
    PanelProcess panel({fRoot}, kOnTheDisplay);
    const unsigned long window = StartAsColumns(panel);
    ASSERT_NE(window, 0u) << "the columns never showed";
    ASSERT_TRUE(KeysOneByOne(panel, window, {"Down", "Down", "Down", "Right", "Right", "Right"}));
    const Picture picture = SettledPicture(window);
    KeepPicture(picture, "panel-columns.png");
    // The path's selection in each column: along the selected row, the selection's colour in
    // runs apart, one per column the row crosses.
    const int y = SelectedRowCentre(window);
    ASSERT_GE(y, 0) << "no selection showed";
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < picture.width; ++x) {
        if (!picture.selection(x, y)) continue;
        if (runs.empty() || x > runs.back().second + 1) runs.emplace_back(x, x);
        runs.back().second = x;
    }
    std::string seen;
    for (const auto& [from, to] : runs) seen += " " + std::to_string(from) + "-" + std::to_string(to);
    EXPECT_GE(runs.size(), 2u) << "the selection of one column only:" << seen;
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("dossier/sous/fond/feuille.txt") + "\n") << run.err;
}

// Left comes back to the column before (its folder still selected), Down moves there to the
// next item, and Return prints it.
TEST_F(PanelColumnsDisplay, LeftComesBackAColumnAndDownThenReturnPrintsItsNextItem) {
    PanelProcess panel({fRoot}, kOnTheDisplay);
    const unsigned long window = StartAsColumns(panel);
    ASSERT_NE(window, 0u) << "the columns never showed";
    ASSERT_TRUE(KeysOneByOne(panel, window, {"Down", "Down", "Down", "Right", "Right", "Right", "Left", "Down"}));
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("dossier/sous/zeta.txt") + "\n") << run.err;
}

// -- Search.

// The chooser on a folder of its own, with a home of its own (its Documents there before the
// chooser starts, so that the sidebar is steady), a match of the same name elsewhere in the home.
class PanelSearchDisplay : public PanelChooserMouseDisplay {
protected:
    void SetUp() override {
        PanelChooserMouseDisplay::SetUp();
        if (IsSkipped()) return;
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            fEnv.push_back(std::string(name) + "=" + (fHome.path() / name).string());
        fs::create_directories(fHome.path() / "HOME" / "Documents");
        const std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11);
        fDir.file("zebra-notes.txt", "z");
        fDir.file("zebra-photo.jpg", jpeg);
        fs::create_directories(fHome.path() / "HOME" / "Elsewhere");
        std::ofstream(fHome.path() / "HOME" / "Elsewhere" / "zebra-far.jpg") << jpeg;
    }
    // The scope bar's selected radio button: the first blue below the top bar's pop-ups, right of
    // the sidebar's rows (its tags' colours lie further down); false while none shows.
    static bool FindSelectedScope(const Picture& p, int* x, int* y) {
        int top = -1, bottom = -1, left = -1;
        for (int row = 60; row < std::min(140, p.height); ++row)
            for (int column = 120; column < p.width / 2; ++column)
                if (p.selection(column, row)) {
                    if (top < 0) top = row, left = column;
                    bottom = row;
                    break;
                }
        if (top < 0) return false;
        *x = left;
        *y = (top + bottom) / 2;
        return true;
    }
    // The runs of text of a band from the search bar's label on: it begins within 70 points left
    // of the first radio button, past the sidebar.
    static std::vector<std::pair<int, int>> BarRuns(const Picture& p, int from, int y0, int y1) {
        std::vector<std::pair<int, int>> runs = TextRuns(p, y0, y1);
        std::erase_if(runs, [&](const std::pair<int, int>& run) { return run.first < from; });
        return runs;
    }

    rovantest::TempDir fHome{"panel-search-home"};
    std::vector<std::string> fEnv = kOnTheDisplay;
};

// Ctrl+F and a name typed search; the scope bar's second button narrows the matches to the folder
// shown; the plus button adds a criteria row whose kind menu, set to images, narrows them to the
// picture; Tab goes from the search field to the list, where Down and Return choose the picture.
TEST_F(PanelSearchDisplay, CtrlFTheFoldersScopeAKindRowAndTabToTheListChooseThePicture) {
    PanelProcess panel({fRoot}, fEnv);
    const unsigned long window = Start(panel);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitForRows(window)) << "no rows drawn";
    ASSERT_TRUE(panel.keys(window, {"ctrl+f"}));
    ASSERT_TRUE(panel.type(window, "zebra"));

    // The search bar shows below the top bar: its scope bar with a button selected.
    Picture shown;
    int radioX = -1, scope = -1;
    ASSERT_TRUE(rovantest::WaitUntil(
            [&] {
                shown = SettledPicture(window);
                return FindSelectedScope(shown, &radioX, &scope);
            },
            30.0))
            << "no scope bar" << DebugColumn(window) << [&] {
                   KeepPicture(shown, "panel-search-no-scope-bar.png");
                   return "";
               }();
    const int from = radioX - 70;
    // Its runs: the label, the two buttons' titles (a run together, the second button's circle
    // between them), the plus button. The end of the titles' run is the second button's title.
    std::vector<std::pair<int, int>> runs = BarRuns(shown, from, scope - 8, scope + 8);
    ASSERT_GE(runs.size(), 3u) << "the scope bar shows " << runs.size() << " runs";
    const std::pair<int, int> titles = runs[runs.size() - 2], plus = runs.back();
    ASSERT_TRUE(panel.click(window, titles.second - 6, scope));
    ASSERT_TRUE(rovantest::WaitUntil(
            [&] {
                int x = -1, y = -1;
                return FindSelectedScope(SettledPicture(window), &x, &y) && x > radioX + 40;
            },
            30.0))
            << "the folder's scope button was not selected";

    // The plus button: a criteria row below the scope bar, "Kind is any".
    ASSERT_TRUE(panel.click(window, (plus.first + plus.second) / 2, scope));
    std::vector<std::pair<int, int>> row;
    int rowMiddle = -1;
    ASSERT_TRUE(rovantest::WaitUntil(
            [&] {
                const Picture p = SettledPicture(window);
                for (int y = scope + 16; y < scope + 44 && rowMiddle < 0; ++y)
                    if (BarRuns(p, from, y - 4, y + 4).size() >= 5) rowMiddle = y + 2;
                if (rowMiddle > 0) row = BarRuns(p, from, rowMiddle - 6, rowMiddle + 6);
                return rowMiddle > 0;
            },
            30.0))
            << "no criteria row";
    // Its runs: the attribute's title and arrows, "is", the kind's title and arrows, minus, plus.
    ASSERT_GE(row.size(), 5u);
    ASSERT_TRUE(panel.click(window, row[3].first + 4, rowMiddle));
    ASSERT_TRUE(AMenuShows(panel, window, true));
    unsigned long menu = 0;
    for (unsigned long w : panel.visibleWindows())
        if (w != window) menu = w;
    ASSERT_NE(menu, 0u);
    // The kinds, a line each: "any" first, then by their titles: applications, archives,
    // documents, executables, folders, images, …
    const Picture kinds = SettledPicture(menu);
    std::vector<std::pair<int, int>> lines;
    bool inText = false;
    for (int y = 0; y < kinds.height; ++y) {
        bool ink = false;
        for (int x = 0; x < kinds.width && !ink; ++x)
            ink = kinds.ink(x, y) || kinds.selection(x, y);
        if (ink && !inText) lines.emplace_back(y, y + 1);
        if (ink) lines.back().second = y + 1;
        inText = ink;
    }
    ASSERT_GE(lines.size(), 12u) << "the kind menu lists too few kinds";
    ASSERT_TRUE(panel.click(menu, kinds.width / 2, (lines[6].first + lines[6].second) / 2));
    ASSERT_TRUE(rovantest::WaitUntil([&] { return panel.visibleWindows().size() <= 1; }, 30.0));
    SettledPicture(window);

    // Back in the search field, Tab goes to the list; Down selects its first row, the picture.
    ASSERT_TRUE(panel.keys(window, {"ctrl+f"}));
    ASSERT_TRUE(panel.keys(window, {"Tab"}));
    SettledPicture(window);
    ASSERT_TRUE(panel.keys(window, {"Down"}));
    EXPECT_TRUE(rovantest::WaitUntil([&] { return SelectedRowCentre(window) > 0; }, 30.0)) << "no row selected";
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish(30);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("zebra-photo.jpg") + "\n") << run.err;
}

// Escape in a column cancels the panel as in the list: nothing printed, status 1.
TEST_F(PanelColumnsDisplay, EscapeInAColumnCancels) {
    PanelProcess panel({fRoot}, kOnTheDisplay);
    const unsigned long window = StartAsColumns(panel);
    ASSERT_NE(window, 0u) << "the columns never showed";
    ASSERT_TRUE(KeysOneByOne(panel, window, {"Down", "Down", "Down", "Right"}));
    ASSERT_TRUE(panel.keys(window, {"Escape"}));
    const ProgramRun run = panel.finish(30);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
}

// -- The columns driven with the mouse, in a window wide enough for four columns side by side.
// Where things are is read from the picture: the selection's colour shows each column's selected
// row from the column's leading edge to the pixel before its divider.

// A rectangle of the selection's colour: a column's selected row.
struct ColumnSelectedRow {
    int left = -1, right = -1, top = -1, bottom = -1; // [left, right) x [top, bottom)
    bool found() const { return left >= 0; }
    int height() const { return bottom - top; }
};

// The selected rows of the picture, left to right, found along their top lines (above the text
// that breaks a selected row's colour).
std::vector<ColumnSelectedRow> ColumnSelectedRows(const Picture& p) {
    std::vector<ColumnSelectedRow> rows;
    for (int y = 60; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (!p.selection(x, y) || (y > 0 && p.selection(x, y - 1))) continue;
            bool inside = false;
            for (const ColumnSelectedRow& r : rows) inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
            if (inside) continue;
            ColumnSelectedRow row;
            row.left = x;
            row.top = y;
            int end = x;
            while (end < p.width && p.selection(end, y)) ++end;
            row.right = end;
            // Down its trailing end, where no text or icon lies.
            int bottom = y;
            while (bottom < p.height && p.selection(end - 2, bottom)) ++bottom;
            row.bottom = bottom;
            x = end;
            // A selected row is a column wide: shorter runs are text or icons in the colour.
            if (row.right - row.left >= 100 && row.height() >= 12) rows.push_back(row);
        }
    std::sort(rows.begin(), rows.end(), [](const ColumnSelectedRow& a, const ColumnSelectedRow& b) { return a.left < b.left; });
    return rows;
}

std::string DescribeColumnSelectedRows(const std::vector<ColumnSelectedRow>& rows) {
    std::string out;
    for (const ColumnSelectedRow& r : rows)
        out += " [" + std::to_string(r.left) + "-" + std::to_string(r.right) + " x " + std::to_string(r.top) + "-" +
               std::to_string(r.bottom) + "]";
    return out.empty() ? " none" : out;
}

class PanelColumnsMouseDisplay : public PanelColumnsDisplay {
protected:
    void SetUp() override {
        PanelColumnsDisplay::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(paneltest::MovePointerAway());
    }
    // Starts the chooser at the screen's top left, widened to 1200 by 700, and shows columns.
    unsigned long StartWideAsColumns(PanelProcess& panel) {
        const unsigned long window = Start(panel);
        if (!window || !paneltest::MoveWindow(window, 0, 0)) return 0;
        if (std::system(("xdotool windowsize --sync " + std::to_string(window) + " 1200 700").c_str()) != 0) return 0;
        int width = 0, height = 0;
        if (!paneltest::WindowGeometry(window, &fWindowX, &fWindowY, &width, &height) || width < 1100) return 0;
        if (!WaitForRows(window)) return 0;
        const Picture list = SettledPicture(window);
        if (!panel.keys(window, {"ctrl+3"})) return 0;
        const bool changed = rovantest::WaitUntil(
            [&] {
                const Picture now = ReadWindowPicture(window);
                return !now.empty() && now.rgb != list.rgb;
            },
            30.0);
        return changed ? window : 0;
    }
    // Waits until the settled picture shows `count` selected rows; answers them (fewer when it
    // never did).
    static std::vector<ColumnSelectedRow> WaitForSelectedRows(unsigned long window, size_t count, Picture* out = nullptr) {
        std::vector<ColumnSelectedRow> rows;
        Picture picture;
        rovantest::WaitUntil(
            [&] {
                picture = SettledPicture(window);
                rows = ColumnSelectedRows(picture);
                return rows.size() == count;
            },
            30.0);
        if (out) *out = std::move(picture);
        return rows;
    }
    int fWindowX = 0, fWindowY = 0;
};

// Down walks to the folder, Right into the next column (its first folder selected, its items in
// the third column); a double click on the third column's second item, a file, chooses it as
// Return does: the panel prints its path and ends.
TEST_F(PanelColumnsMouseDisplay, ADoubleClickOnAFileInTheThirdColumnChoosesIt) {
    PanelProcess panel({fRoot}, kOnTheDisplay);
    const unsigned long window = StartWideAsColumns(panel);
    ASSERT_NE(window, 0u) << "the columns never showed";
    ASSERT_TRUE(KeysOneByOne(panel, window, {"Down", "Down", "Down", "Right"}));
    Picture picture;
    const std::vector<ColumnSelectedRow> rows = WaitForSelectedRows(window, 2, &picture);
    KeepPicture(picture, "panel-columns-double-click.png");
    ASSERT_EQ(rows.size(), 2u) << "the folder and its first item selected:" << DescribeColumnSelectedRows(rows);
    // The second column's selection is its first row; the third column starts past its divider.
    const ColumnSelectedRow& second = rows[1];
    const int x = second.right + 1 + 60, y = second.top + second.height() * 3 / 2;
    ASSERT_LT(x, picture.width);
    ASSERT_GT(InkIn(picture, second.right + 2, second.right + 200, second.bottom + 2, second.bottom + second.height() - 2), 20)
        << "no name in the third column's second row";
    ASSERT_TRUE(panel.click(window, x, y, 1, 2));
    const ProgramRun run = panel.finish(30);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("dossier/sous/zeta.txt") + "\n");
}

// A file of the third column dragged onto a folder's row in the first column moves into that
// folder on disk: the third column loses its row, and the folder's own column (the second,
// open beside them) lists it, where a click selects it and Return prints its new path. On the GTK
// backend the drag starts from the column's table, but the drop never reaches the column view.
TEST_F(PanelColumnsMouseDisplay, DISABLED_AFileDraggedOntoAFolderRowOfAnotherColumnMovesThere) {
    if (rovantest::UsePrivateSessionBus(ROVAN_TEST_SERVICES_DIR).empty())
        GTEST_SKIP() << "no bus of the test's own that starts the file manager";
    PanelProcess panel({fRoot}, kOnTheDisplay);
    const unsigned long window = StartWideAsColumns(panel);
    ASSERT_NE(window, 0u) << "the columns never showed";
    ASSERT_TRUE(KeysOneByOne(panel, window, {"Down", "Down", "Down", "Right"}));
    Picture picture;
    const std::vector<ColumnSelectedRow> before = WaitForSelectedRows(window, 2, &picture);
    ASSERT_EQ(before.size(), 2u) << DescribeColumnSelectedRows(before);
    // The first column's third row is the folder "dossier" (selected); the second column shows
    // what it holds ("sous", selected), the third what "sous" holds: "fond", then "zeta.txt".
    const ColumnSelectedRow& folder = before[0];
    const ColumnSelectedRow& second = before[1];
    const int h = second.height();
    const int thirdLeft = second.right + 2, secondRow = second.bottom;
    auto inkOfRow = [&](const Picture& p, int left, int top) { return InkIn(p, left, left + 200, top + 2, top + h - 2); };
    ASSERT_GT(inkOfRow(picture, thirdLeft, secondRow), 20) << "no file in the third column's second row";
    ASSERT_LT(inkOfRow(picture, second.left, secondRow), 5) << "the second column has a second row already";
    const int fromX = fWindowX + thirdLeft + 60, fromY = fWindowY + secondRow + h / 2;
    const int toX = fWindowX + folder.left + 60, toY = fWindowY + folder.top + h / 2;
    ASSERT_TRUE(paneltest::DragOnScreen(fromX, fromY, toX, toY));
    EXPECT_TRUE(rovantest::WaitUntil(
        [&] { return fs::exists(Path("dossier/zeta.txt")) && !fs::exists(Path("dossier/sous/zeta.txt")); }, 30.0))
        << "the file was not moved; " << panel.err();
    EXPECT_EQ(rovantest::FileContents(Path("dossier/zeta.txt")), "zeta");
    // The third column lost the row, the second shows it.
    EXPECT_TRUE(rovantest::WaitUntil(
        [&] {
            picture = SettledPicture(window);
            return inkOfRow(picture, thirdLeft, secondRow) < 5 && inkOfRow(picture, second.left, secondRow) > 20;
        },
        30.0))
        << "the columns do not show the move";
    KeepPicture(picture, "panel-columns-moved.png");
    ASSERT_TRUE(paneltest::MovePointerAway());
    ASSERT_TRUE(panel.click(window, second.left + 60, secondRow + h / 2));
    ASSERT_TRUE(rovantest::WaitUntil(
        [&] {
            const std::vector<ColumnSelectedRow> now = ColumnSelectedRows(SettledPicture(window));
            return now.size() == 2 && now[1].top == secondRow;
        },
        30.0))
        << "the moved file's row was not selected by the click";
    ASSERT_TRUE(panel.keys(window, {"Return"}));
    const ProgramRun run = panel.finish(30);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Path("dossier/zeta.txt") + "\n");
}

// The first column's edge dragged to widths one after the other: it ends where it is let go,
// except within 10 points of the width that fits its names, where it snaps to that width. The
// sweep finds that width; let go 7 points either side it snaps, 12 points away it does not. The
// widths are read from the first column's divider (the pixel after its selected row).
TEST_F(PanelColumnsMouseDisplay, AColumnEdgeLetGoNearTheWidthThatFitsItsNamesSnapsToIt) {
    // A name that needs more than the default width, last in the folder.
    fDir.file("zodiaque-un-nom-bien-plus-long-que-les-autres.txt", "z");
    rovantest::TempDir home{"panel-columns-home"};
    std::vector<std::string> env = kOnTheDisplay;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        env.push_back(std::string(name) + "=" + (home.path() / name).string());
    fs::create_directories(home.path() / "HOME" / "Documents");
    PanelProcess panel({fRoot}, env);
    const unsigned long window = StartWideAsColumns(panel);
    ASSERT_NE(window, 0u) << "the columns never showed";
    ASSERT_TRUE(KeysOneByOne(panel, window, {"Down", "Down", "Down"}));
    std::vector<ColumnSelectedRow> rows = WaitForSelectedRows(window, 1);
    ASSERT_EQ(rows.size(), 1u) << DescribeColumnSelectedRows(rows);
    const int origin = rows[0].left;
    const int y = rows[0].bottom + 150;
    int divider = rows[0].right;
    // Drags the divider to x and answers where the divider then stands (-1: no selected row).
    auto dragTo = [&](int x) {
        // Moved away first: the press is where the last drag may have let go.
        EXPECT_TRUE(paneltest::MovePointerAway());
        EXPECT_TRUE(panel.drag(window, divider, y, x, y));
        rows = WaitForSelectedRows(window, 1);
        divider = rows.empty() ? -1 : rows[0].right;
        return divider;
    };
    // The sweep, from just above the minimum width (164 points) up: the first drag that does
    // not end where it was let go snapped, and ended at the fitting width.
    int fits = -1;
    std::string sweep;
    for (int x = origin + 170; x <= origin + 520 && fits < 0; x += 7) {
        const int ends = dragTo(x);
        ASSERT_GE(ends, 0) << "no selected row after a drag to " << x;
        sweep += " " + std::to_string(x - origin) + "->" + std::to_string(ends - origin);
        if (std::abs(ends - x) > 1) fits = ends;
    }
    KeepPicture(SettledPicture(window), "panel-columns-snapped.png");
    ASSERT_GE(fits, 0) << "no drag snapped:" << sweep;
    EXPECT_GT(fits - origin, 200) << "snapped short of the long name:" << sweep;
    struct Case {
        int away;
        bool snaps;
    } const cases[] = {{40, false}, {7, true}, {40, false}, {-7, true}, {12, false}, {-12, false}, {-40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("let go " + std::to_string(c.away) + " points from the fitting width " + std::to_string(fits - origin));
        const int ends = dragTo(fits + c.away);
        EXPECT_NEAR(ends, c.snaps ? fits : fits + c.away, 1);
    }
    ASSERT_TRUE(panel.keys(window, {"Escape"}));
    EXPECT_EQ(panel.finish().status, 1);
}
