// The column view opened on a real path through the real data source: every column of the path
// with the path selected, links and odd names among the rows, and the scroll positions a window's
// state brings back, bad states among them.
#include "tests/Browser/ColumnView/ColumnChangesHost.h"

#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/ColumnView/RV_TColumnView.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using columnchangestest::ColumnChangesHost;
using columnchangestest::ColumnPathOf;

namespace {

// Another program makes an empty file (the way a user's shell would); answers whether it did.
bool OtherProgramTouches(const fs::path& file) {
    // The argument vector points into this string's buffer, so the string has to live until the
    // spawn call returns. The const_cast only satisfies the char* const[] signature, since
    // posix_spawnp does not write to the arguments.
    const std::string where = file.string();
    char program[] = "touch";
    char* argv[] = {program, const_cast<char*>(where.c_str()), nullptr};
    pid_t pid = -1;
    // posix_spawnp returns an error number instead of setting errno, so anything but 0 means no
    // child was started and there is nothing to wait for. The child inherits this process's
    // environment.
    if (posix_spawnp(&pid, "touch", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    // Waiting reaps the child and also orders the test: once true comes back, the file already
    // exists and its change can be expected. A wait that fails or is interrupted counts as a
    // failure.
    if (waitpid(pid, &status, 0) != pid) return false;
    // The exit status means something only after a normal exit, so a child ended by a signal is
    // ruled out first.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class ColumnPath : public ::testing::Test {
protected:
    // canonical needs an existing directory, which fDir made when the fixture was constructed.
    // Links in the temporary directory's own path are resolved here, so the paths built from fRoot
    // hold none but those a test adds.
    void SetUp() override { fRoot = fs::canonical(fDir.path()); }

    // Members are destroyed in reverse order, so this one outlives the temporary directory
    // declared after it.
    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir{"rovan-column-path"};
    fs::path fRoot;
};

TEST_F(ColumnPath, TheDeepestFolderShowsEveryColumnWithThePathSelected) {
    // Four names below the root make five containers: the last container column is 4 and the
    // target path has five nodes.
    const std::vector<std::string> levels = {"Été", "dossier deux", "niveau 3", "niveau 4"};
    fs::path at = fRoot;
    for (const std::string& name : levels) {
        at /= name;
        fs::create_directories(at);
    }
    fDir.file("Été/.cachée", "x");
    fDir.file("Été/dossier deux/note.txt", "x");
    fDir.symlink("Été/lien vers dossier", fRoot / "Été" / "dossier deux");
    fDir.symlink("Été/lien vers note", fRoot / "Été" / "dossier deux" / "note.txt");
    // A lone E9 byte followed by an ASCII character is not valid UTF-8. The hyphen also ends the
    // hex escape, which would otherwise swallow any hex digit after it.
    std::ofstream(fRoot / "Été" / std::string("caf\xe9-latin1")) << "x";
    fDir.file("Été/dossier deux/niveau 3/niveau 4/feuille.txt", "x");

    ColumnChangesHost host(ColumnPathOf(fRoot, levels));
    ASSERT_TRUE(host.OpenAndWait()) << "columns: " << host.controller()->lastContainerColumn();
    RV_TColumnViewController* controller = host.controller();
    EXPECT_EQ(controller->lastContainerColumn(), 4);
    // Runs over columns 0 to 3. Column 4 lists the deepest folder, where the path has no further
    // folder to select.
    for (int64_t column = 0; column + 1 < static_cast<int64_t>(levels.size()) + 1; ++column) {
        SCOPED_TRACE(column);
        RV_TBrowserTableView* table = host.Table(column);
        ASSERT_NE(table, nullptr);
        if (column < 4) {
            // Column n lists the contents of the path's container n, so its selected row is
            // levels[n]: column 0 lists the root and selects "Été", column 1 lists "Été" and
            // selects "dossier deux".
            const int64_t row = host.RowOf(column, levels[static_cast<size_t>(column)]);
            ASSERT_GE(row, 0) << host.RowNames(column);
            QOIndexSet* selected = table->selectedRowIndexes();
            EXPECT_EQ(selected->count(), 1u);
            EXPECT_TRUE(selected->containsIndex(static_cast<QOUInteger>(row))) << "the path's folder is selected";
        }
    }
    // The first level lists the links, the folder, the file with a name that is not UTF-8, and no
    // hidden file.
    const std::string names = host.RowNames(1);
    EXPECT_NE(names.find("lien vers dossier"), std::string::npos) << names;
    EXPECT_NE(names.find("lien vers note"), std::string::npos) << names;
    EXPECT_EQ(names.find(".cachée"), std::string::npos) << names;
    // The four are "dossier deux", the two links and the Latin-1 name. Counting proves that last
    // one is listed without having to search for its undecodable name.
    EXPECT_EQ(host.Table(1)->numberOfRows(), 4) << names;
    EXPECT_EQ(host.RowNames(4), "feuille.txt");
    EXPECT_EQ(controller->targetPath().size(), levels.size() + 1);
    EXPECT_EQ(controller->itemCount(), 1u);

    // A link to a folder gets a column of children, a link to a file none.
    EXPECT_TRUE(controller->shouldShowChildrenForNode(host.NodeOf(1, "lien vers dossier")));
    EXPECT_FALSE(controller->shouldShowChildrenForNode(host.NodeOf(1, "lien vers note")));
    // The browser's own leaf question, which takes the bare node, has to agree with the
    // controller: no column of children means a leaf.
    EXPECT_TRUE(controller->browser_isLeafItem(controller->columnView(), host.NodeOf(1, "lien vers note").GetRVNode()));
}

// The fault this guards against: a path opened at once showed every column, then fell back to
// its first columns as soon as a column's rows arrived and selected the path's next folder. The
// containers' first rows are handed to the view one container at a time, from the first column
// down and from the last one up: after each, every column of the path is still there and a column
// with rows selects the path's next folder. Then other programs add files to a folder in the
// middle of the path and to the one above it (names sorting before the path's folders, so that
// the selected rows move), one of them while the path opens.
TEST_F(ColumnPath, AFiveLevelPathKeepsEveryColumnAndItsSelectionAsEachColumnFillsIn) {
    // Five names make six containers, so columns 0 to 5 are expected and columns 0 to 4 have a
    // next folder to select.
    const std::vector<std::string> levels = {"niveau 1", "niveau 2", "niveau 3", "niveau 4", "niveau 5"};
    fs::path at = fRoot;
    for (const std::string& name : levels) {
        at /= name;
        fs::create_directories(at);
        // The neighbour goes beside the new folder, in its parent, so each column from 0 to 4 has
        // a row that must not be selected.
        std::ofstream(at.parent_path() / ("voisin de " + name)) << "x";
    }
    fDir.file("niveau 1/niveau 2/niveau 3/niveau 4/niveau 5/feuille.txt", "x");
    // This is path[2], the folder listed by column 2.
    const fs::path middle = fRoot / levels[0] / levels[1];
    for (int i = 0; i < 3000; ++i) std::ofstream(middle / ("z fichier " + std::to_string(i))) << "x";
    const TRENodeVector path = ColumnPathOf(fRoot, levels);

    // The faults seen: fewer columns than the path's, or a filled column not selecting the path.
    auto check = [&](ColumnChangesHost& host, const std::string& when, std::vector<std::string>& faults) {
        RV_TColumnViewController* controller = host.controller();
        // Stops here when columns are missing, since the lookups below would ask for columns that
        // are gone. Faults are gathered as text so that one run reports each moment at which the
        // view was wrong.
        if (controller->lastContainerColumn() < static_cast<int64_t>(levels.size())) {
            // The controller answers an index, the message gives a count: a last column of 2 reads
            // "3 columns".
            faults.push_back(when + ": " + std::to_string(controller->lastContainerColumn() + 1) + " columns");
            return;
        }
        // Stops before the deepest column, which keeps path[column + 1] inside the path's six
        // nodes.
        for (size_t column = 0; column < levels.size(); ++column) {
            RV_TBrowserTableView* table = host.Table(static_cast<int64_t>(column));
            if (!table) {
                faults.push_back(when + ": no table in column " + std::to_string(column));
                continue;
            }
            // A column whose rows have not arrived cannot select anything yet, so it is no fault.
            // Its presence was already checked.
            if (table->numberOfRows() == 0) continue;
            // Looked up by node on each call, because the row number shifts as other rows are
            // inserted above it.
            const int64_t row = table->rowForNode(path[column + 1]);
            QOIndexSet* selected = table->selectedRowIndexes();
            if (row < 0 || selected->count() != 1 || !selected->containsIndex(static_cast<QOUInteger>(row)))
                faults.push_back(when + ": column " + std::to_string(column) + " does not select " + levels[column]);
        }
    };

    for (const bool topDown : {true, false}) {
        SCOPED_TRACE(topDown ? "from the first column down" : "from the last column up");
        ColumnChangesHost host(path);
        RVChangesColumnViewController* controller = host.controller();
        // Set before opening, so that the first rows gather in held and the columns stay unfilled
        // until the test applies them.
        controller->holdChanges = true;
        ASSERT_TRUE(host.OpenAndWait());
        // The lists must have arrived before held is read, or a container's rows would be missing
        // from the replay.
        ASSERT_TRUE(host.WaitIdle());
        // One list per container, in column order.
        std::vector<std::pair<int64_t, TDataSourceChangeList>> lists;
        for (const TDataSourceChangeList& held : controller->held)
            for (const TDataSourceChangeBatch& batch : held)
                for (const auto& [key, payload] : batch) {
                    // A group node stands for rows inside a container, so its change is filed
                    // under its parent.
                    const TRENode container = controller->nodeIsGroupNode(key) ? key.GetParent() : key;
                    // The container's position in the path is its column number. A change for a
                    // node off the path ends the test.
                    const auto found = std::find(path.begin(), path.end(), container);
                    ASSERT_NE(found, path.end());
                    lists.emplace_back(found - path.begin(), columnchangestest::ChangeListFor(key, payload));
                }
        // Cleared only now, because key and payload referred into held. Holding ends before the
        // replay, so later changes are no longer kept back.
        controller->held.clear();
        controller->holdChanges = false;
        // Stable, so several lists for one container keep their order of arrival in both
        // directions.
        std::stable_sort(lists.begin(), lists.end(), [&](const auto& a, const auto& b) {
            return topDown ? a.first < b.first : a.first > b.first;
        });
        ASSERT_GE(lists.size(), path.size()) << "every container has rows to show";
        std::vector<std::string> faults;
        for (const auto& [column, list] : lists) {
            // Checked straight after each list, with no run loop turn of the test's own in
            // between, so a passing loss of columns is caught too.
            controller->Apply(list);
            check(host, "column " + std::to_string(column) + " filled", faults);
        }
        // Lets work queued on the main run loop run, then checks once more, as a late update could
        // still drop columns.
        rovantest::DrainMainRunLoop();
        check(host, "all filled", faults);
        EXPECT_EQ(faults, std::vector<std::string>{});
        for (size_t column = 0; column <= levels.size(); ++column)
            EXPECT_GT(host.Table(static_cast<int64_t>(column))->numberOfRows(), 0) << column;
        // The two besides the numbered files are "niveau 3" and its neighbour.
        EXPECT_EQ(host.Table(2)->numberOfRows(), 3000 + 2) << "the middle folder is listed whole";
        EXPECT_EQ(host.RowNames(5), "feuille.txt");
    }

    // Other programs add files, one while the path opens, two once every column is filled.
    ColumnChangesHost host(path);
    RVChangesColumnViewController* controller = host.controller();
    std::vector<std::string> faults;
    // The callback holds references to host and faults, both locals of this test.
    controller->afterEachChange = [&] {
        check(host, "change list " + std::to_string(controller->appliedChangeLists), faults);
    };
    ASSERT_TRUE(OtherProgramTouches(middle / "a pendant l'ouverture"));
    ASSERT_TRUE(host.OpenAndWait()) << "columns: " << controller->lastContainerColumn() + 1;
    // The file may come with the first listing or as a later change, so the test waits for its
    // row, not for a particular list.
    ASSERT_TRUE(ColumnChangesHost::SpinUntil([&] { return host.RowOf(2, "a pendant l'ouverture") >= 0; }));
    // Taken before the next files are made, so a higher count afterwards shows that they arrived
    // as changes to an open view.
    const int before = controller->appliedChangeLists;
    ASSERT_TRUE(OtherProgramTouches(middle / "a apres"));
    ASSERT_TRUE(OtherProgramTouches(fRoot / levels[0] / "a apres aussi"));
    // The two files lie in different columns, 2 and 1, and their changes may come in either order,
    // so both rows are awaited together.
    ASSERT_TRUE(ColumnChangesHost::SpinUntil(
        [&] { return host.RowOf(2, "a apres") >= 0 && host.RowOf(1, "a apres aussi") >= 0; }));
    EXPECT_GT(controller->appliedChangeLists, before);
    host.WaitIdle();
    check(host, "after the files made outside", faults);

    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(controller->targetPath().size(), path.size()) << "the window's path is the path opened";
    // faults is declared after host and so destroyed first. Dropping the callback keeps a change
    // during the host's teardown from writing to it.
    controller->afterEachChange = nullptr;
}

// Scroll positions: the outer view's and one per container column.
struct ColumnOrigins {
    // The tests compare x for the outer view, which scrolls across the columns, and y for the
    // inner ones, which scroll through rows.
    QOPoint outer;
    std::vector<QOPoint> inner;
};

// The origin of a clip view's bounds is its scroll position. The inner list has one entry per
// container column, in column order.
ColumnOrigins OriginsOf(RV_TColumnViewController* controller) {
    ColumnOrigins origins;
    origins.outer = controller->columnBrowser()->_scrollView()->contentView()->bounds().origin;
    for (int64_t column = 0; column <= controller->lastContainerColumn(); ++column)
        origins.inner.push_back(controller->tableForColumn(column)->enclosingScrollView()->contentView()->bounds().origin);
    return origins;
}

// Puts each scroll view back at zero, so that a position other than zero afterwards can only come
// from the restore under test.
void ScrollHome(RV_TColumnViewController* controller) {
    auto home = [](QOScrollView* scroll) {
        scroll->contentView()->scrollToPoint({0, 0});
        scroll->reflectScrolledClipView(scroll->contentView());
    };
    home(controller->columnBrowser()->_scrollView());
    for (int64_t column = 0; column <= controller->lastContainerColumn(); ++column)
        home(controller->tableForColumn(column)->enclosingScrollView());
}

QOArray* Points(const std::vector<const char*>& texts) {
    QOMutableArray* array = QOMutableArray::mutableArray();
    for (const char* text : texts) array->addObject(QOString::stringWithUTF8String(text));
    return array;
}

TEST_F(ColumnPath, ViewStatesRestoreWhatTheyCanAndIgnoreTheRest) {
    const std::vector<std::string> levels = {"un", "deux"};
    fs::path at = fRoot;
    for (const std::string& name : levels) {
        at /= name;
        fs::create_directories(at);
        // Eighty files make each list far taller than the 260 point window, leaving room to scroll
        // down by 200.
        for (int i = 0; i < 80; ++i) std::ofstream(at / ("fichier " + std::to_string(i))) << "x";
    }
    for (int i = 0; i < 80; ++i) std::ofstream(fRoot / ("racine " + std::to_string(i))) << "x";
    ColumnChangesHost::Options options;
    // Narrow on purpose: three columns of even 164 points take 492, more than 420, so the outer
    // view has somewhere to scroll.
    options.content = QORect{{100, 100}, {420, 260}};
    ColumnChangesHost host(ColumnPathOf(fRoot, levels), options);
    ASSERT_TRUE(host.OpenAndWait());
    host.Realise();
    RV_TColumnViewController* controller = host.controller();
    ASSERT_EQ(controller->lastContainerColumn(), 2);

    QOString* outerKey = QOSTR("ColumnViewOuterScrollOrigin");
    QOString* innerKey = QOSTR("ColumnViewInnerScrollOrigins");
    struct Case {
        const char* name;
        // A function, so each dictionary is built when its case runs, and a case can also answer
        // null.
        std::function<QODictionary*()> state;
        bool outerMoves;
        std::vector<bool> innerMoves;
    };
    // Entries are written key first, while setObject_forKey takes the value first.
    auto dict = [](std::vector<std::pair<QOObject*, QOObject*>> entries) {
        QOMutableDictionary* d = QOMutableDictionary::dictionary();
        for (auto& [key, value] : entries) d->setObject_forKey(value, key);
        return static_cast<QODictionary*>(d);
    };
    const std::vector<Case> cases = {
        {"a whole state",
         [&] { return dict({{outerKey, QOSTR("{120, 0}")}, {innerKey, Points({"{0, 200}", "{0, 200}", "{0, 200}"})}}); },
         true, {true, true, true}},
        {"one inner origin too many scrolls only the outer view",
         [&] {
             // Four origins for three columns: a count that does not match drops the whole inner
             // list, while the outer origin still applies.
             return dict({{outerKey, QOSTR("{120, 0}")},
                          {innerKey, Points({"{0, 200}", "{0, 200}", "{0, 200}", "{0, 200}"})}});
         },
         true, {false, false, false}},
        {"one too few", [&] { return dict({{innerKey, Points({"{0, 200}", "{0, 200}"})}}); }, false,
         {false, false, false}},
        {"points that do not parse, NaN and huge origins",
         [&] {
             // Here the count matches, so each origin is judged alone. The huge x also discards
             // the valid y of 200 beside it, and only the third column moves.
             return dict({{outerKey, QOSTR("{nan, 0}")},
                          {innerKey, Points({"not a point", "{1e300, 200}", "{0, 200}"})}});
         },
         false, {false, false, true}},
        {"values of other kinds",
         [&] {
             // Again three entries for three columns: the number and the array are passed over,
             // the string between them still scrolls column 1.
             QOMutableArray* inner = QOMutableArray::mutableArray();
             inner->addObject(QONumber::numberWithDouble(3));
             inner->addObject(QOSTR("{0, 200}"));
             inner->addObject(QOMutableArray::mutableArray());
             return dict({{outerKey, QONumber::numberWithDouble(5)}, {innerKey, inner}});
         },
         false, {false, true, false}},
        {"an inner list that is no list", [&] { return dict({{innerKey, QOSTR("{0, 200}")}}); }, false,
         {false, false, false}},
        {"no state", [] { return static_cast<QODictionary*>(nullptr); }, false, {false, false, false}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScrollHome(controller);
        controller->restoreBrowserViewState(test.state());
        const ColumnOrigins after = OriginsOf(controller);
        // Tests only whether the view moved, since the position reached may be limited by the size
        // of the content.
        EXPECT_EQ(after.outer.x != 0, test.outerMoves) << after.outer.x;
        ASSERT_EQ(after.inner.size(), test.innerMoves.size());
        for (size_t i = 0; i < after.inner.size(); ++i)
            EXPECT_EQ(after.inner[i].y != 0, test.innerMoves[i]) << "column " << i << " at " << after.inner[i].y;
    }

    // What the view writes brings its positions back.
    ScrollHome(controller);
    controller->restoreBrowserViewState(cases[0].state());
    const ColumnOrigins scrolled = OriginsOf(controller);
    // Written while the view is scrolled. Going home before restoring it means the positions
    // cannot simply be left over.
    QODictionary* written = controller->browserViewState();
    ScrollHome(controller);
    controller->restoreBrowserViewState(written);
    const ColumnOrigins back = OriginsOf(controller);
    // Exact equality is fair here, as both sides are positions the view had already accepted.
    EXPECT_EQ(back.outer.x, scrolled.outer.x);
    ASSERT_EQ(back.inner.size(), scrolled.inner.size());
    for (size_t i = 0; i < back.inner.size(); ++i) EXPECT_EQ(back.inner[i].y, scrolled.inner[i].y);
}

} // namespace
