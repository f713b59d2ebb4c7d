// The full-size preview panel: what the active view controller offers the panel. The panel's
// controller comes with the preview; until then no controller is ever active.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"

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
