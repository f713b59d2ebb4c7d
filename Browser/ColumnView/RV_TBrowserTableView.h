// RV_TBrowserTableView: the table of one container column of the column view. It keeps its own
// mirror of the rows, so that the column view controller applies data-source changes row by row
// and finds rows by node; hosts the inline name editor of its column; tracks clicks on dimmed
// rows; routes mouse, key, type-select, preview and context-menu input to the column view
// controller (keyboard navigation inside one column-optimizer scope); and sets up the pressure
// clicks.
//
// Invariant: after every operation here that changes rows, row i shows node i of the mirror and
// both have the same count. A lookup of a node's row is one probe of the mirror's index.
//
// Main thread only.
#pragma once

#include "Browser/TableView_Common_Delegate.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeOrderedSet.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/NodeServices/RVNode.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOBrowser.h"
#include "Platform/Toolkit/QOBrowserTableColumnViewController.h"
#include "Platform/Toolkit/QOBrowserTableView.h"
#include "Platform/Toolkit/QOTableViewTypes.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TShrinkToFitController.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <cstdint>
#include <functional>

class QOArray;
class QOEvent;
class QOImmediateActionGestureRecognizer;
class QOIndexSet;
class QOMenu;
class QOString;
class QOTableRowView;
class QOTextInputContext;
class QOWindow;
class RV_TBrowserImmediateActionGestureRecognizerDelegate;
class RV_TColumnView;
class RV_TColumnViewController;
class RV_TRenameOperation;

class RV_TBrowserTableView : public QOBrowserTableView,
                             public TShrinkToFitDelegateProtocol,
                             public TShrinkToFitEditorControllerAccessible {
    QO_CLASS(RV_TBrowserTableView, QOBrowserTableView)
public:
    RV_TBrowserTableView* initWithFrame(QORect frame) override;

    // -- Related objects.
    // The column's controller's browser's delegate; null when it is none of ours.
    RV_TColumnViewController* columnViewController() const;
    TableView_Common_Delegate* tvcDelegate() const;
    RV_TColumnView* columnView() const;

    // -- Rows.
    // The mirror rebuilt from the data source under its read lock (groups and their members when
    // the controller groups), then the table's rows.
    void reloadData() override;
    const TRENode& nodeAtRow(int64_t row) const;
    // kQONotFound when the node has no row.
    int64_t rowForNode(const TRENode& node) const;
    // The node object of the row's node (null out of range).
    RVNode* itemAtRow(QOInteger row) override;
    const TRENodeOrderedSet& nodeToRowSet() const { return _nodeToRowSet; }
    void insertSortedNodes_atIndexes_withAnimation(const TRENodeVector& nodes, QOIndexSet* indexes,
                                                   QOTableViewAnimationOptions options);
    void removeNodes_atIndexes_withAnimation(const TRENodeVector& nodes, QOIndexSet* indexes,
                                             QOTableViewAnimationOptions options);
    void moveNode_atIndex_toIndex(const TRENode& node, int64_t from, int64_t to);
    // The container this column shows (the nil node without a controller).
    TRENode targetNode() const;
    void synchSelectionCache();
    QOArray* selectedItems() const;
    void scrollSelectedRowToVisible();
    // The table selects, then the controller hears of a selection change not made by the user.
    void selectRowIndexes_byExtendingSelection(QOIndexSet* indexes, bool extend) override;

    // -- Cells and geometry.
    // The toolkit's rectangle one point lower.
    QORect rectOfRow(int64_t row) const;
    QORect frameOfCellAtColumn_row(QOInteger column, QOInteger row) override;
    QOCell* preparedCellAtColumn_row(QOInteger column, QOInteger row) override;
    void invalidateThumbnailForKeyNodes(const TRENodeVector& nodes);

    // -- Inline name editor.
    bool startEditingWithNode_renameOp(const TRENode& node, RV_TRenameOperation* renameOp);
    void editColumn_row_withEvent_select(QOInteger column, QOInteger row, QOEvent* event, bool select) override;
    void renameSelectedItem();
    // false commits a non-empty edited name, true cancels.
    void stopEditing(bool cancel);
    void updateSTFEditorLocation();
    unsigned editingSelectionType() const;
    QOObject* stfEditorController() const override { return _stfController.get(); }
    RV_TTableViewShrinkToFitController* stfController() const;
    bool shrinkToFitTextViewAboutToOpen() override;
    void shrinkToFitTextViewEditingComplete(QOString* name) override;
    void shrinkToFitTextViewAboutToClose() override;

    // -- Input.
    bool acceptsFirstResponder() override { return true; }
    bool becomeFirstResponder() override;
    bool acceptsFirstMouse(QOEvent* event) override;
    bool shouldDelayWindowOrderingForEvent(QOEvent* event) override;
    bool handleUnicodeTextInput_atTime(QOString* text, double timestamp);
    // Left and Right never feed type-select.
    bool _typeSelectInterpretKeyEvent(QOEvent* event) override;
    QOTextInputContext* inputContext() const override;
    void optivWithEvent(QOEvent* event);
    // None over a sheet, where the context menu refuses the event, or over a group header.
    QOMenu* menuForEvent(QOEvent* event) override;
    bool canDragRowsWithIndexes_atPoint(QOIndexSet* rows, QOPoint point) override;
    QOUInteger _hitTestForEvent_atColumn_row(QOEvent* event, QOInteger column, QOInteger row) override;
    bool _supportsTrackingAreasForCells() const override { return true; }
    bool _wantsLiveResizeToUseCachedImage() const override { return false; }
    void mouseDown(QOEvent* event) override;
    // What every mouse-down does first; true when the click is finished here.
    bool commonMouseDownAndEarlyReturn(QOEvent* event);
    void mouseDragged(QOEvent* event) override;
    void keyDown(QOEvent* event) override;
    // What the event hits in column 0 of the row (QOCellHitResult bits).
    QOUInteger hitTestForEvent_row(QOEvent* event, int64_t row);

    // -- Dimmed rows.
    int64_t disabledTrackingRow() const { return _disabledTrackingRow; }
    void setDisabledTrackingRow(int64_t row);
    void _trackDisabledClickWithEvent(QOEvent* event);

    // -- Drag destination.
    QODragOperation draggingEntered(QODraggingInfo* info) override;
    void updateDraggingItemsForDrag(QODraggingInfo* info) override;
    void draggingExited(QODraggingInfo* info) override;
    void draggingEnded(QODraggingInfo* info) override;
    bool _onlyAcceptRowDropOnContent() const override { return true; }

    // -- Moves, announced as the library's views announce them.
    void viewWillMoveToWindow(QOWindow* window) override;
    void viewDidMoveToWindow() override;
    void viewWillMoveToSuperview(QOView* superview) override;
    void viewDidMoveToSuperview() override;

    // -- Row views going: their thumbnail requests are cancelled.
    void _didRemoveRowView_forRow(QOTableRowView* rowView, QOInteger row) override;

    // -- Per-column flags the controller keeps here.
    bool storlinkMode() const { return _storlinkMode; }
    void setStorlinkMode(bool mode) { _storlinkMode = mode; }
    bool computedNimbraAndStorlinkModes() const { return _computedNimbraAndStorlinkModes; }
    void setComputedNimbraAndStorlinkModes(bool computed) { _computedNimbraAndStorlinkModes = computed; }

    // -- Pressure clicks: made once with the table; records 110 and 116 gate the preview press,
    // 110 and 117 the rename press.
    void _setUpImmediateActionGestureRecognizers();
    RV_TBrowserImmediateActionGestureRecognizerDelegate* immediateActionGestureRecognizerDelegate() const;
    QOImmediateActionGestureRecognizer* optivImmediateActionGestureRecognizer() const;
    QOImmediateActionGestureRecognizer* renameImmediateActionGestureRecognizer() const;
    // Tests: the set-up reads the three records through this function when one is given.
    static void _setPresselPreferenceReaderForTesting(std::function<bool(int32_t registryID)> reader);

protected:
    ~RV_TBrowserTableView() override;
    void dealloc() override;

private:
    TRENodeOrderedSet _nodeToRowSet;
    TQORef<QOObject> _stfController;
    TNotificationCenterObserver _clipViewBoundsChangedObserver;
    int64_t _disabledTrackingRow = -1;
    TQORef<QOObject> _immediateActionGestureRecognizerDelegate;
    TQORef<QOObject> _optivImmediateActionGestureRecognizer;
    TQORef<QOObject> _renameImmediateActionGestureRecognizer;
    bool _storlinkMode = false;
    bool _computedNimbraAndStorlinkModes = false;
};
