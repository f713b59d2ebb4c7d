// The column view on real folders through the real data source: a folder on the path that may be
// entered but not listed, names under the C.UTF-8 locale, and files renamed by another program in
// every column that shows their folder.
#include "tests/Browser/ColumnView/ColumnChangesHost.h"

#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Platform/Object/QOIndexSet.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Browser/ScopedComparatorLocale.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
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
using columnchangestest::ColumnPathOf;

namespace {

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
        const TRENodeVector path = ColumnPathOf(root, levels);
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
            ColumnChangesHost host(ColumnPathOf(root, {"ouvert", "verrou"}));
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

class ColumnRealFolder : public ::testing::Test {
protected:
    void SetUp() override { fRoot = fs::canonical(fDir.path()); }
    void Touch(const fs::path& rel) const { std::ofstream(fRoot / rel) << "x"; }

    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir{"rovan-column-real"};
    fs::path fRoot;
};

// Under the C locale with UTF-8 (the environment many services run in): accented names sort with
// their base letters, numbers by value, and a name that is not UTF-8 is listed too; the path's
// accented folders are selected in their columns.
TEST_F(ColumnRealFolder, UnderTheCLocaleWithUTF8AccentedNamesAndANameThatIsNotUTF8SortAndShow) {
    struct LocaleBack {
        std::string name;
        ~LocaleBack() { std::setlocale(LC_ALL, name.c_str()); }
    } const back{std::setlocale(LC_ALL, nullptr) ? std::setlocale(LC_ALL, nullptr) : "C"};
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    rovantest::ScopedDefaultLocale locale("C.UTF-8");
    PrepareOptimizedComparator();

    const std::vector<std::string> levels = {"Été", "Œuvres à part", "fond"};
    fs::create_directories(fRoot / levels[0] / levels[1] / levels[2]);
    for (const char* name : {"eau.txt", "école.txt", "Äpfel.txt", "apricot.txt", "File 10.txt", "File 2.txt",
                             "zèbre.txt", "Zoo.txt", "ensuite"})
        Touch(fs::path(levels[0]) / name);
    Touch(fs::path(levels[0]) / std::string("caf\xe9-latin1.txt"));
    Touch(fs::path(levels[0]) / levels[1] / "Ölmühle.txt");
    Touch(fs::path(levels[0]) / levels[1] / "olive.txt");
    Touch(fs::path(levels[0]) / levels[1] / levels[2] / "feuille.txt");
    Touch("ça.txt");
    Touch("Zèle.txt");

    const TRENodeVector path = ColumnPathOf(fRoot, levels);
    ColumnChangesHost host(path);
    ASSERT_TRUE(host.OpenAndWait()) << host.controller()->lastContainerColumn();
    EXPECT_EQ(ColumnRealPathFaults(host, path), std::vector<std::string>{});
    EXPECT_EQ(host.RowNames(0), "ça.txt,Été,Zèle.txt");
    EXPECT_EQ(host.RowNames(2), "fond,olive.txt,Ölmühle.txt");
    EXPECT_EQ(host.RowNames(3), "feuille.txt");

    // The first level: every name shown, the one that is not UTF-8 among them, in the name order.
    const std::string first = host.RowNames(1);
    RV_TBrowserTableView* table = host.Table(1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->numberOfRows(), 11) << first;
    std::vector<std::string> shown;
    for (QOInteger row = 0; row < table->numberOfRows(); ++row) {
        const TRENode& node = table->nodeAtRow(row);
        KFStringRef name = node ? node.Name().StringRef() : nullptr;
        shown.push_back(name ? name->utf8() : std::string());
    }
    auto at = [&](const std::string& prefix) {
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i].rfind(prefix, 0) == 0) return static_cast<int64_t>(i);
        return int64_t(-1);
    };
    ASSERT_GE(at("caf"), 0) << first;
    EXPECT_FALSE(shown[static_cast<size_t>(at("caf"))].empty());
    const std::vector<std::pair<const char*, const char*>> before = {
        {"Äpfel.txt", "apricot.txt"}, {"apricot.txt", "caf"}, {"caf", "eau.txt"}, {"eau.txt", "école.txt"},
        {"école.txt", "ensuite"}, {"ensuite", "File 2.txt"}, {"File 2.txt", "File 10.txt"},
        {"File 10.txt", "zèbre.txt"}, {"zèbre.txt", "Zoo.txt"}};
    for (const auto& [a, b] : before) {
        SCOPED_TRACE(std::string(a) + " before " + b);
        ASSERT_GE(at(a), 0) << first;
        ASSERT_GE(at(b), 0) << first;
        EXPECT_LT(at(a), at(b)) << first;
    }
    EXPECT_EQ(static_cast<int64_t>(table->selectedRowIndexes()->firstIndex()), at("Œuvres à part"));
}

// Other programs rename files in every folder the columns show, among them a folder shown twice
// (its own column and the column of a link to it), with the renamed names sorting across the
// selected rows: every column follows, the path's folders and the user's file stay selected.
TEST_F(ColumnRealFolder, FilesRenamedOutsideAreFollowedInEveryColumnShowingTheirFolderAndSelectionsStay) {
    fs::create_directories(fRoot / "un" / "deux");
    Touch("a-racine");
    Touch("un/b-voisin");
    Touch("un/deux/a.txt");
    Touch("un/deux/m.txt");
    fs::create_directory_symlink(fRoot / "un" / "deux", fRoot / "un" / "deux" / "retour");
    const TRENodeVector path = ColumnPathOf(fRoot, {"un", "deux", "retour"});
    ColumnChangesHost host(path);
    ASSERT_TRUE(host.OpenAndWait());
    RVChangesColumnViewController* controller = host.controller();
    ASSERT_EQ(controller->lastContainerColumn(), 3);
    EXPECT_EQ(host.RowNames(2), "a.txt,m.txt,retour");
    EXPECT_EQ(host.RowNames(3), "a.txt,m.txt,retour") << "the link's column shows the folder it names";
    // The user selects a file in the link's column.
    controller->setSelectedItems_inColumn_byExtendingSelection(
        QOIndexSet::indexSetWithIndex(static_cast<QOUInteger>(host.RowOf(3, "m.txt"))), 3, false);
    const TRENode chosen = host.NodeOf(3, "m.txt");
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(host.WaitIdle());

    fs::rename(fRoot / "a-racine", fRoot / "z-racine");
    fs::rename(fRoot / "un" / "b-voisin", fRoot / "un" / "z-voisin");
    fs::rename(fRoot / "un" / "deux" / "a.txt", fRoot / "un" / "deux" / "t.txt");
    fs::rename(fRoot / "un" / "deux" / "m.txt", fRoot / "un" / "deux" / "s.txt");
    const std::vector<std::string> expected = {"un,z-racine", "deux,z-voisin", "retour,s.txt,t.txt",
                                               "retour,s.txt,t.txt"};
    auto rows = [&] {
        std::vector<std::string> names;
        for (int64_t column = 0; column <= 3; ++column) names.push_back(host.RowNames(column));
        return names;
    };
    EXPECT_TRUE(ColumnChangesHost::SpinUntil([&] { return rows() == expected; }))
        << ::testing::PrintToString(rows());
    ASSERT_TRUE(host.WaitIdle());

    EXPECT_EQ(ColumnRealPathFaults(host, path), std::vector<std::string>{});
    RV_TBrowserTableView* linkColumn = host.Table(3);
    ASSERT_NE(linkColumn, nullptr);
    QOIndexSet* selected = linkColumn->selectedRowIndexes();
    ASSERT_EQ(selected->count(), 1u);
    EXPECT_EQ(static_cast<int64_t>(selected->firstIndex()), host.RowOf(3, "s.txt"));
    EXPECT_EQ(linkColumn->nodeAtRow(static_cast<int64_t>(selected->firstIndex())), chosen)
        << "the same file, renamed";
    EXPECT_EQ(host.Table(2)->numberOfSelectedRows(), 1);
    EXPECT_EQ(controller->targetPath().size(), path.size());
    EXPECT_EQ(controller->lastContainerColumn(), 3);
}

} // namespace
