// The full-size preview panel: what the active view controller offers the panel, and the panel's
// controller in the least form the browser needs while no panel exists. The controller is one
// object for the process (`controller`); it keeps the view controller that serves the panel
// weakly and the node of a pressure-click preview as a value. No panel is ever shown:
// `panelIsShowing` answers NO and showing, hiding and updating do nothing.
//
// Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TQOWeakPtr.h"

class QOEvent;
class QOImage;
class QOView;

class TOVPreviewWindowControllerProtocol : public virtual QOProtocol {
    QO_PROTOCOL(TOVPreviewWindowControllerProtocol)
public:
    // Required ("isBackupBrowser").
    virtual bool isBackupBrowser() = 0;
    // Optional ("getOptivNodes:"): the nodes to preview.
    virtual void getOptivNodes(TRENodeVector& outNodes) { outNodes.clear(); }
    // Optional ("optivHandleEvent:"): whether an event the panel hands on was handled.
    virtual bool optivHandleEvent(QOEvent* event) {
        (void)event;
        return false;
    }
    // Optional ("globalZoomRectForNode:"): the item's frame on the screen.
    virtual QORect globalZoomRectForNode(const TRENode& node) {
        (void)node;
        return QORect{};
    }
    // Optional ("zoomImageForNode:contentRect:"): the transition image; may write the content
    // rectangle.
    virtual QOImage* zoomImageForNode_contentRect(const TRENode& node, QORect* contentRect) {
        (void)node;
        (void)contentRect;
        return nullptr;
    }
    // Optional ("optivSharedPreviewView"): a preview view the panel may take over.
    virtual QOView* optivSharedPreviewView() { return nullptr; }
    // Optional ("openOptivNode:").
    virtual void openOptivNode(const TRENode& node) { (void)node; }
    // Optional ("optivShouldShowOpenButtonForNode:").
    virtual bool optivShouldShowOpenButtonForNode(const TRENode& node) {
        (void)node;
        return false;
    }
};

class RV_TOVPreviewWindowController : public QOObject {
    QO_CLASS(RV_TOVPreviewWindowController, QOObject)
public:
    // -- Class operations.
    // The process-wide controller, made on first use and never destroyed.
    static RV_TOVPreviewWindowController* controller();
    // Whether the preview panel is open: never, while no panel exists.
    static bool panelIsShowing();
    // Whether the view controller is the one that serves the panel.
    static bool isActiveViewController(const QOObject* viewController);
    // YES when Option is the only one of Shift, Control, Option and Command the event holds.
    static bool optivShouldOpenFullscreenWithEvent(QOEvent* event);

    // -- The view controller that serves the panel, held weakly (null once it is gone or torn
    // down). Nil lets go of it.
    void setActiveViewController(TOVPreviewWindowControllerProtocol* viewController);
    TOVPreviewWindowControllerProtocol* activeViewController() const;

    // The node the panel shows in place of the selection during a pressure-click preview; the
    // nil node clears it.
    void setOverrideNode(const TRENode& node) { fOverrideNode = node; }
    const TRENode& overrideNode() const { return fOverrideNode; }

    // A host's view takes or gives back control of the panel: nothing while no panel exists.
    void beginPreviewPanelControl(QOObject* panel) { (void)panel; }
    void endPreviewPanelControl(QOObject* panel) { (void)panel; }

    // Nothing while no panel exists.
    void showFullScreen(bool fullScreen);
    void hide();
    void updatePreviewPanel();

protected:
    ~RV_TOVPreviewWindowController() override = default;

private:
    TQOWeakPtr<TOVPreviewWindowControllerProtocol> fActiveViewController;
    TRENode fOverrideNode;
};
