// RV_TPathBarController: the controller of the path bar, the strip at the bottom of a browser that
// shows the chain of folders from the top of a location down to the selected item (or to the
// common folder of several), each with its icon. The browser view container creates it when the
// path bar is shown, places its view and hands it the browser's target and selection.
//
// The view ("PathBar", built in code) is a style-1 navigation banner view with a top divider,
// holding an RV_TPathControl whose click and double click open the component's folder (a file's
// or package's parent, with the item selected). The nodes of the path and of the selection are
// observed: renames, icon changes and deletions refresh the bar once, 0.2 s after the last one.
// Selections of 1,000 nodes or more empty the bar without being analysed; the same selection
// again costs nothing, and the components are rebuilt only when the path changed. Icons are never
// made synchronously on the main thread while the components are built. Main thread only; the
// refresh and the observers hold the controller weakly and do nothing after tear-down.
#pragma once

#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TPathControl.h"
#include "Nodes/TNodeObserverTavinBridge.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRunAfter.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TKeyValueObserver.h"
#include "Shared/Tavin/TMarkTornDown.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <cstdint>
#include <memory>

class RV_TPathBarController : public RV_TViewController,
                              public TPathControlDelegate,
                              public Tavin::TNodeObserverProtocol,
                              public QOMenuDelegate,
                              public TMarkTornDown {
    QO_CLASS(RV_TPathBarController, RV_TViewController)
public:
    // The bar's height in points (28).
    static double defaultPathBarHeight();

    // Loads "PathBar" and keeps the container weakly.
    RV_TPathBarController* initWithContainerController(RV_TBrowserContainerController* container);
    void initCommon() override;
    // Style 1 with a top divider; the control's backing-properties and appearance changes rebuild
    // the components.
    void configureView() override;

    // The container while it lives (autoreleased), or null.
    RV_TBrowserContainerController* containerController() const;
    RV_TPathControl* pathControl() const { return _pathControl.get(); }

    // The entry point of the browser view container: the target and the selection to show.
    void setTarget_selection(const TRENode& target, const TRENodeVector& selection);
    void updateSelection_forceUpdate(const TRENodeVector& selection, bool forceUpdate);
    // The observed selection again, forced.
    void refresh();

    // The nodes shown, topmost first (component i stands for node i), and the selection last
    // handed in.
    const TRENodeVector& commonPath() const { return _commonPath; }
    const TRENodeVector& observedSelection() const { return _observedSelection; }

    const TRENode* nodeForCell(QOPathComponentCell* cell) override;
    // The node of the component under a point in window coordinates, or the nil node.
    TRENode nodeInPathBar_forLocation(QOPathControl* pathControl, QOPoint location);
    // The control's click and double action.
    void pathControlDoubleClick(QOObject* sender);

    void nodeObserver_nodeChanged_inObservedNode_property(TNodeObserver* observer, const TRENode* child,
                                                          const TRENode* parent, uint32_t property) override;
    void nodeObserver_nodeDeleted_fromObservedNode(TNodeObserver* observer, const TRENode* child,
                                                   const TRENode* parent) override;

    void menuWillOpen(QOMenu* menu) override { RV_TViewController::menuWillOpen(menu); }
    void menuDidClose(QOMenu* menu) override { RV_TViewController::menuDidClose(menu); }

    bool isTornDown() const override { return _tornDown; }
    void setTornDown(bool tornDown) override { _tornDown = tornDown; }
    // Once: stops the observers, disconnects the control and its cells, forgets the nodes (they
    // are no longer observed), the node observer and the container.
    void aboutToTearDown() override;

    // Tests and benchmarks: how often a common parent was looked for, and how often the
    // components were rebuilt.
    uint64_t _preflightCount() const { return _preflights; }
    uint64_t _componentRebuildCount() const { return _componentRebuilds; }
    // The mail application's URL, and its container's library folder, as found the first time.
    static QOURL* mailApplicationURL();
    static TRENode mailContainerLibrary();
    // Tests: finds them again at the next question (after the default handler changed).
    static void _forgetMailApplicationForTesting();

protected:
    ~RV_TPathBarController() override;

private:
    friend struct RV_TPathBarNib;
    bool preflightSelection_commonParent(const TRENodeVector& selection, TRENode& commonParent);
    bool commonPathForNode_andSelection(const TRENode& node, const TRENodeVector& selection);
    void updatePathComponents();
    void scheduleUpdate();
    void setObservedSelection(const TRENodeVector& selection);
    void setCommonPath(const TRENodeVector& path);

    TQORef<RV_TPathControl> _pathControl;
    std::shared_ptr<TNodeObserverTavinBridge> _nodeObserver;
    TQOWeakPtr<RV_TBrowserContainerController> _containerController;
    TRENodeVector _commonPath;
    TRENodeVector _observedSelection;
    TNotificationCenterObserver _backingPropertiesObserver;
    TKeyValueObserver _effectiveAppearanceObserver;
    TRunAfterToken _refreshToken;
    bool _tornDown = false;
    uint64_t _preflights = 0;
    uint64_t _componentRebuilds = 0;
};
