// The window's layout pass over a list's first rows: the pass that takes in many new cells'
// constraints at once runs them as one bulk change of the solver, and every frame of the window
// (row views, cells and their subviews, the header, the scroll views, the layout guides) is the
// one the pass gives without it, for flat and grouped lists, a resized name column and right to
// left.
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOLayoutEngine.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOWindow.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct LayoutCase {
    const char* name;
    TGroupBy groupBy;
    bool rightToLeft;
    // Run once the list is shown; the frames are read after the next pass.
    std::function<void(RV_TListViewController*)> change;
};

std::string Describe(const char* what, const QOObject* object, const QORect& r) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %s %.17g %.17g %.17g %.17g", what, object->qoClass()->name(),
                  r.origin.x, r.origin.y, r.size.width, r.size.height);
    return text;
}

// Every view's frame and every guide's solved frame, in the tree's order.
void CollectFrames(QOView* view, std::vector<std::string>& out) {
    out.push_back(Describe("view", view, view->frame()));
    if (QOArray* guides = view->layoutGuides())
        for (QOObject* o : *guides)
            out.push_back(Describe("guide", o, static_cast<QOLayoutGuide*>(o)->frame()));
    for (const auto& sub : view->_subviews())
        CollectFrames(sub.get(), out);
}

class ListLayoutPass : public ::testing::Test {
protected:
    void SetUp() override { toolkittest::ResetApplication(); }
    // A folder of its own for each list, since a list keeps its column widths in the folder's view
    // settings (a grouped list keeps them beyond the folder, so the grouped cases change none). Names of
    // several kinds and lengths, all dated alike so that no text depends on the hour.
    TRENode MakeFolder(const std::string& where) {
        const char* extensions[] = {".txt", ".png", ".pdf", ""};
        for (int i = 0; i < 90; ++i) {
            std::string name =
                "file " + std::string(size_t(i % 7) * 3, 'w') + std::to_string(i) + extensions[i % 4];
            fDir.file(where + "/list/" + name, std::string(size_t(i) * 37, 'x'));
        }
        fDir.file(where + "/list/sub/inner.txt", "x");
        const fs::path folder = fs::canonical(fDir.path()) / where / "list";
        for (const auto& entry : fs::directory_iterator(folder)) {
            struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
            ::utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
        return nodetest::NodeAt(folder);
    }
    void TearDown() override {
        QOLayoutEngine::_setBulkChangesAllowed(true);
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        rovantest::DrainMainRunLoop();
        toolkittest::ResetApplication();
    }

    std::vector<std::string> Frames(const LayoutCase& c, const TRENode& folder, bool bulkAllowed,
                                    uint64_t& bulkPasses) {
        QOLayoutEngine::_setBulkChangesAllowed(bulkAllowed);
        QOSetApplicationUserInterfaceLayoutDirection(c.rightToLeft
                                                         ? QOUserInterfaceLayoutDirectionRightToLeft
                                                         : QOUserInterfaceLayoutDirectionLeftToRight);
        const uint64_t before = QOLayoutEngine::_bulkChangesRun();
        std::vector<std::string> frames;
        {
            QOAutoreleasePool pool;
            rovantest::ListViewHost::Options options;
            options.groupBy = c.groupBy;
            options.content = QORect{{100, 100}, {760, 520}};
            rovantest::ListViewHost host(folder, options);
            EXPECT_TRUE(host.OpenAndWait());
            host.window()->displayIfNeeded();
            // The widths a change leaves are kept for the next list: they are put back afterwards.
            std::vector<double> widths;
            QOArray* columns = host.controller()->listView()->tableColumns();
            for (QOObject* column : *columns)
                widths.push_back(static_cast<QOTableColumn*>(column)->width());
            if (c.change) {
                c.change(host.controller());
                host.window()->displayIfNeeded();
            }
            CollectFrames(host.window()->contentView(), frames);
            if (c.change) {
                for (size_t k = columns->count(); k-- > 0;)
                    static_cast<QOTableColumn*>(columns->objectAtIndex(k))->setWidth(widths[k]);
                host.window()->displayIfNeeded();
            }
            host.window()->close();
        }
        rovantest::DrainMainRunLoop();
        bulkPasses = QOLayoutEngine::_bulkChangesRun() - before;
        QOLayoutEngine::_setBulkChangesAllowed(true);
        return frames;
    }

    rovantest::TempDir fDir;
};

QOTableColumn* NameColumn(RV_TListViewController* c) {
    QOArray* columns = c->listView()->tableColumns();
    return columns && columns->count() ? static_cast<QOTableColumn*>(columns->objectAtIndex(0)) : nullptr;
}

TEST_F(ListLayoutPass, FramesAreTheSameWithTheBulkChangeAsWithout) {
    const std::vector<LayoutCase> cases = {
        {"flat", 0, false, nullptr},
        {"grouped by kind", 'kipl', false, nullptr},
        {"name column widened", 0, false,
         [](RV_TListViewController* c) {
             QOTableColumn* name = NameColumn(c);
             ASSERT_NE(name, nullptr);
             name->setWidth(name->width() + 90);
         }},
        {"name column narrowed", 0, false,
         [](RV_TListViewController* c) {
             QOTableColumn* name = NameColumn(c);
             ASSERT_NE(name, nullptr);
             name->setWidth(name->minWidth() + 4);
         }},
        {"right to left", 0, true, nullptr},
        {"right to left, grouped", 'kipl', true, nullptr},
        {"right to left, widened", 0, true,
         [](RV_TListViewController* c) {
             QOTableColumn* name = NameColumn(c);
             ASSERT_NE(name, nullptr);
             name->setWidth(name->width() + 60);
         }},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const LayoutCase& c = cases[i];
        SCOPED_TRACE(c.name);
        uint64_t bulkPasses = 0, plainPasses = 0;
        const std::vector<std::string> withBulk =
            Frames(c, MakeFolder("bulk" + std::to_string(i)), true, bulkPasses);
        const std::vector<std::string> without =
            Frames(c, MakeFolder("plain" + std::to_string(i)), false, plainPasses);
        EXPECT_GE(bulkPasses, 1u); // the first rows' cells went in as one bulk change
        EXPECT_EQ(plainPasses, 0u);
        ASSERT_GT(withBulk.size(), 100u);
        ASSERT_EQ(withBulk.size(), without.size());
        for (size_t k = 0; k < withBulk.size(); ++k)
            if (withBulk[k] != without[k]) {
                ADD_FAILURE() << "first difference, at " << k << ": " << withBulk[k] << " | " << without[k];
                break;
            }
    }
}

} // namespace
