// The column view on real folders through the real data source: a folder on the path that may be
// entered but not listed, names under the C.UTF-8 locale, and files renamed by another program in
// every column that shows their folder.
#include "tests/Browser/ColumnView/ColumnChangesHost.h"

#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Platform/Object/QOIndexSet.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using columnchangestest::ColumnChangesHost;

namespace {

TRENodeVector ColumnRealPathOf(const fs::path& root, const std::vector<std::string>& below) {
    TRENodeVector path{nodetest::NodeAt(root)};
    fs::path at = root;
    for (const std::string& name : below) {
        at /= name;
        path.push_back(nodetest::NodeAt(at));
    }
    return path;
}

// The faults of a column view opened on `path`: a column missing, or a column with rows that does
// not select exactly the path's next node. Empty when every column shows the path.
std::vector<std::string> ColumnRealPathFaults(ColumnChangesHost& host, const TRENodeVector& path) {
    std::vector<std::string> faults;
    RV_TColumnViewController* controller = host.controller();
    const int64_t last = static_cast<int64_t>(path.size()) - 1;
    if (controller->lastContainerColumn() != last)
        faults.push_back(std::to_string(controller->lastContainerColumn() + 1) + " columns, not " +
                         std::to_string(last + 1));
    for (int64_t column = 0; column < last; ++column) {
        RV_TBrowserTableView* table = host.Table(column);
        if (!table) {
            faults.push_back("no table in column " + std::to_string(column));
            continue;
        }
        if (table->numberOfRows() == 0) continue;
        const int64_t row = table->rowForNode(path[static_cast<size_t>(column) + 1]);
        QOIndexSet* selected = table->selectedRowIndexes();
        if (row < 0 || selected->count() != 1 || !selected->containsIndex(static_cast<QOUInteger>(row)))
            faults.push_back("column " + std::to_string(column) + " does not select its path node (" +
                             host.RowNames(column) + ")");
    }
    return faults;
}

// A folder in the middle of the path that may be entered but not listed (mode 0311). Root lists
// every folder, so the child runs as a user without privileges. The file of the last folder is
// asked to be selected before the path's rows arrive, as a window that reveals a file asks. As
// the path's last folder it shows no children.
void UnlistableMiddleFolderInChild() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    char dir[] = "/tmp/rovan-column-unlistable-XXXXXX";
    if (!mkdtemp(dir)) _exit(77);
    const fs::path root = fs::canonical(dir);
    const std::vector<std::string> levels = {"ouvert", "verrou", "dessous", "fond"};
    fs::create_directories(root / "ouvert" / "verrou" / "dessous" / "fond");
    std::ofstream(root / "ouvert" / "voisin.txt") << "x";
    std::ofstream(root / "ouvert" / "verrou" / "cache.txt") << "x";
    std::ofstream(root / "ouvert" / "verrou" / "dessous" / "frere.txt") << "x";
    std::ofstream(root / "ouvert" / "verrou" / "dessous" / "fond" / "feuille.txt") << "x";
    const fs::path locked = root / "ouvert" / "verrou";
    chmod(locked.c_str(), 0311);
    int failures = 0;
    auto fail = [&](int bit, const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        failures |= bit;
    };
    {
        QOAutoreleasePool pool;
        nodetest::CustomNodeReleases releases;
        const TRENodeVector path = ColumnRealPathOf(root, levels);
        const TRENode leaf = nodetest::NodeAt(root / "ouvert" / "verrou" / "dessous" / "fond" / "feuille.txt");
        {
            ColumnChangesHost host(path);
            RV_TColumnViewController* controller = host.controller();
            controller->selectNodesNowOrLater(TRENodeVector{leaf});
            if (!host.OpenAndWait()) fail(1, "the path did not open");
            for (const std::string& fault : ColumnRealPathFaults(host, path)) fail(2, fault);
            // The unlistable folder's column is there and empty; the others list their folders.
            const std::vector<std::pair<int64_t, std::string>> rows = {
                {1, "verrou,voisin.txt"}, {2, ""}, {3, "fond,frere.txt"}, {4, "feuille.txt"}};
            for (const auto& [column, names] : rows)
                if (host.RowNames(column) != names)
                    fail(4, "column " + std::to_string(column) + ": " + host.RowNames(column));
            // The file asked for is selected once the path's columns are filled.
            RV_TBrowserTableView* last = host.Table(4);
            if (!ColumnChangesHost::SpinUntil([&] { return last && last->numberOfSelectedRows() == 1; }))
                fail(8, "the file asked for is not selected");
            // The columns stay while the run loop turns on.
            rovantest::SpinMainRunLoopFor(0.3);
            host.WaitIdle();
            for (const std::string& fault : ColumnRealPathFaults(host, path)) fail(16, "later: " + fault);
            if (controller->targetPath().size() != path.size())
                fail(32, "the window's path has " + std::to_string(controller->targetPath().size()) + " entries");
        }
        {
            // As the path's last folder it has no column of its own.
            ColumnChangesHost host(ColumnRealPathOf(root, {"ouvert", "verrou"}));
            host.controller()->openTarget();
            if (!ColumnChangesHost::SpinUntil([&] { return host.RowOf(1, "voisin.txt") >= 0; }) || !host.WaitIdle())
                fail(64, "the path to the unlistable folder did not open");
            if (host.controller()->lastContainerColumn() != 1)
                fail(64, "the unlistable last folder has a column: " + host.RowNames(2));
            if (host.RowNames(1) != "verrou,voisin.txt") fail(64, "column 1: " + host.RowNames(1));
        }
    }
    chmod(locked.c_str(), 0755);
    std::error_code ec;
    fs::remove_all(root, ec);
    if (failures) std::fprintf(stderr, "failures %d\n", failures);
    _exit(failures ? 1 : 0);
}

// Not on a fixture: the child starts from a process that has made no node and no window.
TEST(ColumnRealFolderChild, AnUnlistableFolderInThePathShowsEmptyAndKeepsTheColumnsAfterIt) {
    const int status = rovantest::RunInChildWithNodeEvents(UnlistableMiddleFolderInChild);
    if (status == 77) GTEST_SKIP() << "cannot run as a user without privileges here";
    EXPECT_EQ(status, 0);
}

} // namespace
