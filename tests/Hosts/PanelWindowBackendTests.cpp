// The window backend is a module the program loads from its own folder when the chooser opens a
// window, and the SVG library is loaded when an SVG document is first read: the terminal listing
// runs without either in the process, and a program whose module is not beside it says so and
// exits as it does without a display. No display is needed.
#include "support/TestSupport.h"
#include "tests/Hosts/PanelProgramSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The files a running process has mapped, one line each, from /proc.
std::string MappedFiles(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::ostringstream text;
    text << maps.rdbuf();
    return text.str();
}

// A listing kept open (--watch) has loaded everything it uses by the time it watches: neither the
// backend's module nor GTK, nor the SVG library, is among its mapped files.
TEST(PanelWindowBackend, TheTerminalListingMapsNoWindowBackend) {
    rovantest::TempDir dir("panel-backend-list");
    const fs::path folder = dir.dir("listed");
    dir.file("listed/a.txt", "a");
    paneltest::PanelProcess panel({"--list", "--watch", folder.string()});
    ASSERT_TRUE(panel.started());
    ASSERT_TRUE(rovantest::WaitUntil(
        [&] {
            panel.running();
            return panel.out().find("watching;") != std::string::npos;
        },
        60))
        << panel.err();
    const std::string maps = MappedFiles(panel.pid());
    ASSERT_NE(maps.find("librovankit.so"), std::string::npos) << maps;
    EXPECT_EQ(maps.find("librovankit-gtk"), std::string::npos);
    EXPECT_EQ(maps.find("libgtk-4"), std::string::npos);
    // Nor the SVG library: nothing is drawn.
    EXPECT_EQ(maps.find("librsvg"), std::string::npos);
}

// A copy of the program in a folder without the module: the chooser says which module it could
// not load and exits 3 (no window can be opened), before anything is printed; the terminal
// listing of the same copy needs no module.
TEST(PanelWindowBackend, AProgramWithoutItsModuleSaysSoAndTheListingStillWorks) {
    rovantest::TempDir dir("panel-backend-missing");
    const fs::path folder = dir.dir("shown");
    const fs::path copy = dir / "rovan-panel";
    // The launcher copies the program (its path comes after the launcher's arguments) and runs the
    // copy with the program's arguments.
    const std::vector<std::string> launcher = {"sh", "-c", "cp -- \"$0\" \"$COPY\" && exec \"$COPY\" \"$@\""};
    const std::vector<std::string> env = {"COPY=" + copy.string(), "ROVAN_BACKEND=gtk"};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{folder.string()}, {"--save", (folder / "new.txt").string()}}) {
        SCOPED_TRACE(args.front());
        paneltest::PanelProcess chooser(args, env, false, launcher);
        const paneltest::ProgramRun run = chooser.finish();
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("the window backend \"" + (dir.path() / "librovankit-gtk.so").string() +
                               "\" could not be loaded: "),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("`rovan-panel --list FOLDER` lists it in the terminal"), std::string::npos)
            << run.err;
    }
    paneltest::PanelProcess list({"--list", folder.string()}, env, false, launcher);
    const paneltest::ProgramRun listed = list.finish();
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    EXPECT_FALSE(listed.out.empty());
}

} // namespace
