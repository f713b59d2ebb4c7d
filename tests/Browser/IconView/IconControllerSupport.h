// The icon view controller's test harness: the real RV_TIconCollectionViewController over the
// real data source of a real folder, in an offscreen window, inside a test container whose
// answers the test sets, built and torn down as the window container does.
//
//     rovantest::IconControllerHost host(folder);
//     ASSERT_TRUE(host.OpenAndWait());
//     host.ClickAt(host.TitlePointOf(host.NodeOf("b")));
//
// Points are in the window's coordinates; input goes through the application's dispatch (the
// press's tracking takes the events queued after it).
//
// Main thread only. No gtest here.
#pragma once

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TIconCollectionViewController.h"
#include "Browser/RV_TBrowserViewContainerController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Nodes/TRENode.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TView.h"
#include "support/TestBrowserContainerController.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rovantest {

class IconControllerHost {
public:
    struct Options {
        TGroupBy groupBy = 0;
        TSortBy sortBy = 'dnam';
        QORect content = QORect{{100, 100}, {480, 360}};
        std::optional<bool> allowsMultipleSelection;
        // A cloud controller (set when it is made) of a panel that shows the new-document button.
        std::optional<bool> isNimbra;
        std::optional<bool> allowsNewDocumentButton;
    };
    explicit IconControllerHost(const TRENode& folder) : IconControllerHost(folder, Options{}) {}
    IconControllerHost(const TRENode& folder, const Options& options);
    ~IconControllerHost();
    IconControllerHost(const IconControllerHost&) = delete;
    IconControllerHost& operator=(const IconControllerHost&) = delete;

    void Open();
    // The data source has listed the target, is idle, and the view shows what it lists.
    bool WaitPopulated(double seconds = 30.0);
    bool OpenAndWait(double seconds = 30.0) {
        Open();
        return WaitPopulated(seconds);
    }
    // Lays out the window, tiles the collection view and serves what is ready.
    void Realise();
    // Gives every made item an opaque icon, so that a press on the icon hits it (an icon's
    // transparent pixels are not hit).
    void PaintIcons();

    // The node of the shown item with the name (nil when none).
    TRENode NodeOf(const std::string& name) const;
    std::vector<std::string> SelectedNames() const;
    // Window points on an item's icon, on its title, and in the gap between them (none of the
    // item's parts); the origin when the item has no made view.
    QOPoint IconPointOf(const TRENode& node) const;
    QOPoint TitlePointOf(const TRENode& node) const;
    QOPoint GapPointOf(const TRENode& node) const;
    // A window point over the view's background, right of the last item of the first row.
    QOPoint BackgroundPoint() const;

    // -- Input through the application's dispatch.
    // A press and release at the point (click count and modifiers as given).
    void ClickAt(QOPoint at, long clickCount = 1, QOEventModifierFlags flags = 0);
    // A press at `from`, drags to each point, the release at the last.
    void DragAt(QOPoint from, const std::vector<QOPoint>& through);
    // A press whose pressure reaches `stage` (0: a plain click), then `dragTo` (when given) and
    // the release.
    void PressAt(QOPoint at, long stage, std::optional<QOPoint> dragTo = std::nullopt);
    // A right press and release at the point.
    void RightClickAt(QOPoint at);

    void Close();

    QOWindow* window() const { return fWindow.get(); }
    TestBrowserContainerController* container() const { return fContainer.get(); }
    RV_TNodeViewSettings* settings() const { return fSettings.get(); }
    RV_TBrowserViewDataSource* dataSource() const { return fDataSource.get(); }
    RV_TIconCollectionViewController* controller() const { return fController.get(); }
    RV_TIconCollectionView* view() const { return fController ? fController->iconCollectionView() : nullptr; }
    const TRENode& folder() const { return fFolder; }

private:
    // A point of the item view (in its own coordinates) that the test accepts, as a window point.
    QOPoint FindPointOf(const TRENode& node, const std::function<bool(QOPoint outer)>& accept) const;

    TRENode fFolder;
    TQORef<QOWindow> fWindow;
    TQORef<RV_TView> fContent;
    TQORef<RV_TContainerLayoutManager> fManager;
    TQORef<RV_TBrowserViewContainerController> fBox;
    TQORef<TestBrowserContainerController> fContainer;
    TQORef<RV_TNodeViewSettings> fSettings;
    TQORef<RV_TBrowserViewDataSource> fDataSource;
    TQORef<RV_TIconCollectionViewController> fController;
};

} // namespace rovantest
