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

#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/IconView/RV_TIconCollectionViewController.h"
#include "Nodes/TRENode.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "support/CollectionHostBase.h"
#include "support/TestBrowserContainerController.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rovantest {

// Sets the controller's data source before it loads the view, and binds the view settings.
class IconControllerHost : public CollectionHostBase {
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
    // Gives every made item an opaque icon, so that a press on the icon hits it (an icon's
    // transparent pixels are not hit).
    void PaintIcons();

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
    // One mouse event at the point, alone (a press whose release goes elsewhere, a lone release).
    void SendMouse(QOEventType type, QOPoint at, long clickCount = 1, QOEventModifierFlags flags = 0);
    // A right press and release at the point.
    void RightClickAt(QOPoint at);

    TestBrowserContainerController* container() const { return baseContainer(); }
    RV_TIconCollectionViewController* controller() const {
        return static_cast<RV_TIconCollectionViewController*>(baseController());
    }
    RV_TIconCollectionView* view() const { return controller() ? controller()->iconCollectionView() : nullptr; }

private:
    // A point of the item view (in its own coordinates) that the test accepts, as a window point.
    QOPoint FindPointOf(const TRENode& node, const std::function<bool(QOPoint outer)>& accept) const;
};

} // namespace rovantest
