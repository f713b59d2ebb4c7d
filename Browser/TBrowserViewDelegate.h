// What a browser view asks of its controller while something is dragged over it. Nothing drives
// it: no drag session reaches the views.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Object/QOObject.h"

class QODraggingInfo;
class QOView;

class TBrowserViewDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TBrowserViewDelegate)
public:
    // Optional ("getDropTargetNode:fromDraggingInfo:inDropTargetView:"): the node a drag over the
    // view would drop into.
    virtual void getDropTargetNode_fromDraggingInfo_inDropTargetView(TRENode& outNode, QODraggingInfo* info,
                                                                     QOView* view) {
        (void)info;
        (void)view;
        outNode = TRENode();
    }
};
