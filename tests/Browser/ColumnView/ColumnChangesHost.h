// The column view controller shown on a real path in an offscreen window, over the real data
// source, for the tests of its data source changes, cells, widths, menus and drops.
//
//     columnchangestest::ColumnChangesHost host({root, root / "a"});
//     ASSERT_TRUE(host.OpenAndWait());
//     EXPECT_EQ(host.RowNames(1), "b,c");
//
// - RVChangesColumnViewController: the controller, which can hold the data source's change lists
//   for the test to apply (as they are or edited), records the duration of the animation group
//   its scroll-position update runs in, counts the selection changes it reports and can answer a
//   fixed fitting width.
// - ColumnChangesHost: window, layout manager, browser view box, container, data source and
//   controller, made and torn down as the window container does.
//
// Main thread only. No gtest here.
#pragma once

#include "Browser/ColumnView/RV_TColumnViewController.h"
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/RV_TBrowserViewContainerController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TView.h"
#include "support/TestBrowserContainerController.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class RV_TBrowserTableView;

class RVChangesColumnViewController : public RV_TColumnViewController {
    QO_CLASS(RVChangesColumnViewController, RV_TColumnViewController)
public:
    // While holding, change lists are kept (in `held`) instead of applied.
    bool holdChanges = false;
    std::vector<TDataSourceChangeList> held;
    int appliedChangeLists = 0;
    // Called after each change list the data source hands over is applied.
    std::function<void()> afterEachChange;
    void dataSourceChanged(const TDataSourceChangeList& changes) override;
    // Applies a list as the data source would hand it over.
    void Apply(const TDataSourceChangeList& changes) { RV_TColumnViewController::dataSourceChanged(changes); }

    // The duration of the animation group around each scroll-position update.
    std::vector<double> scrollUpdateDurations;
    void updateScrollPosition() override;

    // The selection changes reported, by the user or not.
    std::vector<bool> selectionReports;
    void selectionChangedByUserAction(bool byUser) override;

    // When set, the width that fits every column.
    std::optional<double> fittingWidth;
    double browser_sizeToFitWidthOfColumn(QOBrowser* browser, QOInteger column) override;

protected:
    ~RVChangesColumnViewController() override = default;
};

namespace columnchangestest {

class ColumnChangesHost {
public:
    struct Options {
        TGroupBy groupBy = 0;
        QORect content = QORect{{100, 100}, {900, 400}};
        bool showIconPreview = false;
    };
    explicit ColumnChangesHost(const TRENodeVector& path);
    ColumnChangesHost(const TRENodeVector& path, const Options& options);
    ~ColumnChangesHost();
    ColumnChangesHost(const ColumnChangesHost&) = delete;
    ColumnChangesHost& operator=(const ColumnChangesHost&) = delete;

    // Opens the target; waits until every column of the path has its rows and the data source is
    // idle.
    bool OpenAndWait(double seconds = 30.0);
    static bool SpinUntil(const std::function<bool()>& condition, double seconds = 30.0);
    bool WaitIdle(double seconds = 30.0);
    // Lays the window out and draws it.
    void Realise();

    RV_TBrowserTableView* Table(int64_t column) const;
    // The names of the rows of a column, joined by ','; "-" when the column has no table.
    std::string RowNames(int64_t column) const;
    // The row of the node with this name in the column (-1 when none).
    int64_t RowOf(int64_t column, const std::string& name) const;
    TRENode NodeOf(int64_t column, const std::string& name) const;

    void Close();

    QOWindow* window() const { return fWindow.get(); }
    rovantest::TestBrowserContainerController* container() const { return fContainer.get(); }
    RV_TBrowserViewDataSource* dataSource() const { return fDataSource.get(); }
    RVChangesColumnViewController* controller() const { return fController.get(); }
    RV_TNodeViewSettings* viewSettings() const { return fSettings.get(); }

private:
    TRENodeVector fPath;
    TQORef<QOWindow> fWindow;
    TQORef<RV_TView> fContent;
    TQORef<RV_TContainerLayoutManager> fManager;
    TQORef<RV_TBrowserViewContainerController> fBox;
    TQORef<rovantest::TestBrowserContainerController> fContainer;
    TQORef<RV_TNodeViewSettings> fSettings;
    TQORef<RV_TBrowserViewDataSource> fDataSource;
    TQORef<RVChangesColumnViewController> fController;
};

// One payload batch for a container.
TDataSourceChangeList ChangeListFor(const TRENode& container, TBVDSChangedPayload payload);

// The path of nodes from a folder down through the names below it, one node a step.
TRENodeVector ColumnPathOf(const std::filesystem::path& root, const std::vector<std::string>& below);

} // namespace columnchangestest
