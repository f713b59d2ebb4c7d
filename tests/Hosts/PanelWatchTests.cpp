// `rovan-panel --list --watch` run as a user runs it while other programs change the folder: the
// rows it prints first, with every insertion, removal and rename it prints after them, are the
// folder's entries once the changes stop (a seeded storm while the folder is listed, atomic saves,
// renames); a deleted folder ends the watch; and without any inotify instance the folder is polled.
#include "tests/Browser/DataSource/FolderStormSupport.h"
#include "tests/Hosts/PanelProgramSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The rows of a --watch run, from its output: the listing's rows, then each change applied.
class WatchedRows {
public:
    // Reads the lines written since the last call.
    void Feed(const std::string& out) {
        for (size_t end; (end = out.find('\n', fPos)) != std::string::npos; fPos = end + 1)
            Line(out.substr(fPos, end - fPos));
    }
    bool watching() const { return fWatching; }
    const std::multiset<std::string>& rows() const { return fRows; }
    const std::string& faults() const { return fFaults; }
    // The rows against the folder's visible entries: empty when they are the same.
    std::string Difference(const fs::path& folder) const {
        std::vector<std::string> disk = stormtest::VisibleNames(folder);
        std::sort(disk.begin(), disk.end());
        const std::vector<std::string> rows(fRows.begin(), fRows.end());
        if (rows == disk) return "";
        std::vector<std::string> missing, extra;
        std::set_difference(disk.begin(), disk.end(), rows.begin(), rows.end(), std::back_inserter(missing));
        std::set_difference(rows.begin(), rows.end(), disk.begin(), disk.end(), std::back_inserter(extra));
        return std::to_string(missing.size()) + " entries without a row (" +
               (missing.empty() ? "" : missing[0]) + "…), " + std::to_string(extra.size()) +
               " rows without an entry (" + (extra.empty() ? "" : extra[0]) + "…)";
    }

private:
    void Line(const std::string& line) {
        if (!fWatching) {
            if (line.rfind("watching;", 0) == 0) {
                fWatching = true;
            } else if (fHeaderSeen) {
                fRows.insert(line.substr(0, line.find(' ')));
            } else {
                fHeaderSeen = true;
            }
            return;
        }
        const size_t colon = line.find(": folder: ");
        if (colon == std::string::npos) return;
        const std::string change = line.substr(colon + 10);
        const auto remove = [&](const std::string& name) {
            auto it = fRows.find(name);
            if (it == fRows.end())
                fFaults += "removed without a row: " + name + "\n";
            else
                fRows.erase(it);
        };
        if (change.rfind("removed  ", 0) == 0) {
            remove(change.substr(9));
        } else if (change.rfind("inserted ", 0) == 0) {
            // An item replaced under its name may be inserted before its former row is removed.
            fRows.insert(change.substr(9));
        } else if (change.rfind("renamed  ", 0) == 0) {
            const std::string names = change.substr(9);
            const size_t arrow = names.find(" → ");
            remove(names.substr(0, arrow));
            fRows.insert(names.substr(arrow + std::string(" → ").size()));
        } else if (change.find("(unnamed)") != std::string::npos) {
            fFaults += "a change of a row without a name: " + line + "\n";
        }
    }

    size_t fPos = 0;
    bool fHeaderSeen = false, fWatching = false;
    std::multiset<std::string> fRows;
    std::string fFaults;
};

// Waits (real time, at most `seconds`) for the rows of the running program to be the folder's.
bool WaitForRows(paneltest::PanelProcess& panel, WatchedRows& rows, const fs::path& folder, double seconds) {
    return rovantest::WaitUntil(
        [&] {
            panel.running();
            rows.Feed(panel.out());
            return rows.watching() && rows.Difference(folder).empty();
        },
        seconds);
}

TEST(PanelWatch, AStormWhileTheFolderIsListedEndsWithTheFoldersRows) {
    rovantest::TempDir dir("panel-watch");
    const fs::path folder = fs::canonical(dir.path());
    const uint64_t seed = stormtest::StormSeed();
    std::printf("storm seed %llu (ROVAN_STORM_SEED replays it)\n", static_cast<unsigned long long>(seed));
    SCOPED_TRACE("ROVAN_STORM_SEED=" + std::to_string(seed));
    const std::vector<std::string> names = stormtest::MakeFiles(folder, 20000);
    paneltest::PanelProcess panel({"--list", "--watch", folder.string()});
    ASSERT_TRUE(panel.started());
    // The storm begins while the program starts and lists the folder, and goes on after.
    std::atomic<bool> done{false};
    std::thread storm([&] {
        stormtest::RunStorm(folder, names, 20000, seed);
        done = true;
    });
    WatchedRows rows;
    ASSERT_TRUE(rovantest::WaitUntil(
        [&] {
            panel.running();
            rows.Feed(panel.out());
            return done.load();
        },
        120));
    storm.join();
    EXPECT_TRUE(WaitForRows(panel, rows, folder, 120)) << rows.Difference(folder) << "\n" << panel.err();
    EXPECT_EQ(rows.faults(), "");
    EXPECT_TRUE(panel.running()) << panel.err();
}

TEST(PanelWatch, SavesAndRenamesPrintWhatChangedAndADeletedFolderEndsTheWatch) {
    rovantest::TempDir dir("panel-watch");
    const fs::path folder = fs::canonical(dir.path()) / "watched";
    fs::create_directory(folder);
    stormtest::MakeEmptyFile(folder / "doc.txt");
    stormtest::MakeEmptyFile(folder / "a");
    paneltest::PanelProcess panel({"--list", "--watch", folder.string()});
    ASSERT_TRUE(panel.started());
    WatchedRows rows;
    ASSERT_TRUE(WaitForRows(panel, rows, folder, 60)) << panel.out() << panel.err();
    const struct {
        const char* what;
        void (*change)(const fs::path&);
        const char* printed;
    } cases[] = {
        {"an atomic save",
         [](const fs::path& f) {
             stormtest::MakeEmptyFile(f / ".doc.txt.tmp");
             fs::rename(f / ".doc.txt.tmp", f / "doc.txt");
         },
         "folder: removed  doc.txt"},
        {"a rename", [](const fs::path& f) { fs::rename(f / "a", f / "b"); }, "folder: renamed  a → b"},
        {"a download's hidden file renamed to its name",
         [](const fs::path& f) {
             stormtest::MakeEmptyFile(f / ".new.tmp");
             fs::rename(f / ".new.tmp", f / "new.txt");
         },
         "folder: inserted new.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = panel.out().size();
        c.change(folder);
        EXPECT_TRUE(rovantest::WaitUntil(
            [&] {
                panel.running();
                return panel.out().find(c.printed, before) != std::string::npos;
            },
            60))
            << panel.out().substr(before);
        EXPECT_TRUE(WaitForRows(panel, rows, folder, 60)) << rows.Difference(folder);
        EXPECT_EQ(rows.faults(), "");
    }
    // The folder itself goes: the program says so and ends.
    fs::remove_all(folder);
    const paneltest::ProgramRun run = panel.finish(60);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("is gone"), std::string::npos) << run.err;
}

// Whether a launcher can start the program in a user namespace of its own with no inotify
// instance allowed (unshare(1) and per-namespace limits).
bool CanRunWithoutInotify(std::string* why) {
    const paneltest::ProgramRun probe = [] {
        paneltest::PanelProcess p({"--help"}, {}, false,
                                  {"unshare", "-U", "-r", "sh", "-c",
                                   "echo 0 > /proc/sys/user/max_inotify_instances && exec \"$0\" \"$@\""});
        return p.started() ? p.finish(30) : paneltest::ProgramRun{};
    }();
    if (probe.status == 0) return true;
    *why = "cannot limit inotify instances in a user namespace here: " + probe.err;
    return false;
}

TEST(PanelWatch, WithoutAnyInotifyInstanceTheFolderIsPolled) {
    std::string why;
    if (!CanRunWithoutInotify(&why)) GTEST_SKIP() << why;
    rovantest::TempDir dir("panel-watch");
    const fs::path folder = fs::canonical(dir.path()) / "polled";
    fs::create_directory(folder);
    stormtest::MakeEmptyFile(folder / "first");
    paneltest::PanelProcess panel({"--list", "--watch", folder.string()}, {}, false,
                                  {"unshare", "-U", "-r", "sh", "-c",
                                   "echo 0 > /proc/sys/user/max_inotify_instances && exec \"$0\" \"$@\""});
    ASSERT_TRUE(panel.started());
    WatchedRows rows;
    ASSERT_TRUE(WaitForRows(panel, rows, folder, 60)) << panel.out() << panel.err();
    for (int i = 0; i < 10000; ++i)
        stormtest::MakeEmptyFile(folder / ("n" + std::to_string(i)));
    EXPECT_TRUE(WaitForRows(panel, rows, folder, 120)) << rows.Difference(folder) << "\n" << panel.err();
    EXPECT_EQ(rows.faults(), "");
    // Said once, where the log goes when no journal takes it.
    if (!fs::exists("/run/systemd/journal/socket")) {
        const std::string& err = panel.err();
        const size_t said = err.find("no inotify instance");
        EXPECT_NE(said, std::string::npos) << err;
        EXPECT_EQ(err.find("no inotify instance", said + 1), std::string::npos) << err;
    }
    fs::remove_all(folder);
    const paneltest::ProgramRun run = panel.finish(60);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("is gone"), std::string::npos) << run.err;
}

} // namespace
