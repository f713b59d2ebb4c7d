// ISpawnOriginDelegateProtocol: what a view that shows nodes answers as the origin of a window
// opened for one of them: the window zooms from the node's picture on the screen.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"

class QOImage;
class QOWindow;

class ISpawnOriginDelegateProtocol : public virtual QOProtocol {
    QO_PROTOCOL(ISpawnOriginDelegateProtocol)
public:
    // Where the node's picture stands, in screen coordinates; the zero rectangle when it is not
    // shown.
    virtual QORect globalZoomRectForNode(const TRENode& node) = 0;
    // The picture a zoom from the node starts with, for the content rectangle (autoreleased).
    virtual QOImage* zoomImageForNode_contentRect(const TRENode& node, QORect contentRect) = 0;
    // The window the node is shown in.
    virtual QOWindow* window() = 0;
};
