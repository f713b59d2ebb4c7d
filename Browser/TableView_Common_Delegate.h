// What the browser's table-like views (the list's outline, the column view's tables) ask of their
// controller alike: clicks on dimmed rows and double-click bookkeeping. Every operation has a
// neutral answer here; the browser view controllers answer them.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOObject.h"

#include <functional>

class QOTableView;

class TableView_Common_Delegate : public virtual QOProtocol {
    QO_PROTOCOL(TableView_Common_Delegate)
public:
    // "canClickDimmedNodes": whether a click on a dimmed row is tracked and reported.
    virtual bool canClickDimmedNodes() { return false; }
    // "clickedOnDisabledNode:": a click on a dimmed row ended on its icon or name.
    virtual void clickedOnDisabledNode(const TRENode& node) { (void)node; }
    // "nodeIsDimmed:".
    virtual bool nodeIsDimmed(const TRENode& node) {
        (void)node;
        return false;
    }
    // "setSelectionHasBeenHandled:".
    virtual void setSelectionHasBeenHandled(bool handled) { (void)handled; }
    // "nodeToDoubleClick" and "setNodeToDoubleClick:" (the node object of the clicked row, or null).
    virtual TRENode nodeToDoubleClick() const { return TRENode(); }
    virtual void setNodeToDoubleClick(RVNode* nodeObject) { (void)nodeObject; }
};

// A table's look while a click on a dimmed row is tracked: the tracked row (-1: none) is shown
// enabled and the one tracked before (-1: none) goes back to dimmed when `stillDimmed` says its
// item still is. A view-based table enables or disables the row's cells (those that answer
// "setEnabled:"), another one reloads the row.
void ShowTrackedDimmedRow(QOTableView* table, QOInteger previous, QOInteger row,
                          const std::function<bool(QOInteger)>& stillDimmed);
