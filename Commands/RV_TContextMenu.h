// The context menu of a browser view, and what it asks of the view controller it belongs to.
// The menu holds its delegate weakly. A context menu builds no items for the clicked nodes when
// it opens: it has none. It records the last request it was configured for (the nodes and
// whether the menu is the shown folder's).
//
// Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/TQOWeakPtr.h"

#include <cstdint>

class QOArray;
class QOEvent;
class RV_TNodeViewSettings;

class TContextMenuDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TContextMenuDelegate)
public:
    virtual QOView* browserView() = 0;
    virtual RV_TNodeViewSettings* viewSettings() = 0;
    // The object that receives the menu's commands.
    virtual QOObject* contextMenuItemTarget() = 0;
    // The nodes the command acts on.
    virtual TRENodeVector commandTarget(QOSel command) = 0;
    // The full count of the command's targets; `outNodes` holds at most `limit` of them.
    virtual uint64_t getCommandTarget_outNodes_upTo(QOSel command, TRENodeVector& outNodes,
                                                    uint64_t limit) = 0;
    // The shown folder.
    virtual TRENode target() = 0;
    virtual TRENode focusNode() = 0;
    // The host application's own menu items for the nodes.
    virtual QOArray* appCustomMenuItemsForNodes(const TRENodeVector& nodes) = 0;
    virtual bool isDesktopBrowser() = 0;
    virtual bool inBrowseMode() = 0;
    virtual bool isBrowseBySize() = 0;
    virtual QOView* anchoringViewForSharingService() = 0;
    virtual void setAnchoringViewForSharingService(QOView* view) = 0;
};

class RV_TContextMenu : public QOMenu {
    QO_CLASS(RV_TContextMenu, QOMenu)
public:
    // A new context menu (autoreleased) for the delegate, with no items.
    static RV_TContextMenu* contextMenuWithDelegate(TContextMenuDelegate* delegate);

    // Posts the application a right mouse-down at the point of the view (in its window, now, click
    // count 1, pressure 1), so that the view's usual context-menu handling runs there. Nothing
    // without a view or a point.
    static void showContextMenuInView_atPoint(QOView* view, const QOPoint* point);

    // A left mouse-down with Control as the only one of Shift, Control, Option and Command is
    // sent to the application again as the equivalent right mouse-down (same location, modifiers,
    // time stamp, window, event number, click count and pressure), and the answer is YES; any other
    // event: NO.
    static bool handleMouseDownAsRightMouseDown(QOEvent* event);
    // NO while Shift, Option or Command is held; Control alone allows the menu.
    static bool allowContextualMenuForEvent(QOEvent* event);

    // Configures the menu for a click in a browser view: every item goes, and the request is
    // recorded (the nodes, whether they stand for the shown folder, the clicked view weakly). No
    // item is built for them. The delegate becomes the menu's delegate.
    void configureFromMenuNeedsUpdate_clickedView_container_event_selectedNodes(TContextMenuDelegate* delegate,
                                                                               QOView* clickedView, bool container,
                                                                               QOEvent* event,
                                                                               const TRENodeVector& nodes);
    // The recorded request: the nodes, the container flag, the clicked view (null once gone) and
    // how many requests the menu was configured for.
    const TRENodeVector& configuredNodes() const { return fConfiguredNodes; }
    bool configuredForContainer() const { return fConfiguredForContainer; }
    QOView* configuredClickedView() const { return fConfiguredClickedView.Lock(); }
    uint64_t configurationCount() const { return fConfigurationCount; }

    // The delegate while it lives and is not torn down, else null.
    TContextMenuDelegate* contextMenuDelegate() const;
    void setContextMenuDelegate(TContextMenuDelegate* delegate);

protected:
    ~RV_TContextMenu() override = default;

private:
    TQOWeakPtr<TContextMenuDelegate> fContextMenuDelegate;
    TRENodeVector fConfiguredNodes;
    TQOWeakPtr<QOView> fConfiguredClickedView;
    uint64_t fConfigurationCount = 0;
    bool fConfiguredForContainer = false;
};
