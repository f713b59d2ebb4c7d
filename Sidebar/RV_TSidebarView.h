// RV_TSidebarView: the outline view of the sidebar. Its data source is the sidebar view controller
// (`controller`); its delegate answers TSidebarViewDelegate (the same controller). On top of the
// toolkit's outline it makes the two kinds of row views ("xSidebarItem", "xSidebarHeader"), keeps
// a Command-click from leaving the sidebar without its selected place, opens a place on a click in
// the key window (`rowHit:`), never takes the keyboard focus on a mouse-down, forwards drag entry
// and exit to the controller, and offers the switches the split view sets while it takes a
// picture of the sidebar. Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TShrinkToFitController.h"

class QOCoder;
class QOEvent;
class QOString;
class RV_TSidebarView;
class RV_TSidebarViewController;

// The row identifiers of the sidebar.
inline QOString* const kSidebarItemRowIdentifier = QOSTR("xSidebarItem");
inline QOString* const kSidebarHeaderRowIdentifier = QOSTR("xSidebarHeader");

// What the sidebar view asks of its delegate.
class TSidebarViewDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TSidebarViewDelegate)
public:
    // A click on a row, and an assistive client's selection of a row.
    virtual void rowHit(QOInteger row) = 0;
    virtual void axRowHit(QOInteger row) = 0;
    virtual QODragOperation sidebarView_draggingEntered(RV_TSidebarView* view, QODraggingInfo* info) = 0;
    virtual void sidebarView_draggingExited(RV_TSidebarView* view, QODraggingInfo* info) = 0;
    virtual void sidebarView_draggingEnded(RV_TSidebarView* view, QODraggingInfo* info) = 0;
};

class RV_TSidebarView : public QOOutlineView {
    QO_CLASS(RV_TSidebarView, QOOutlineView)
public:
    RV_TSidebarView* initWithFrame(QORect frame) override;
    RV_TSidebarView* initWithCoder(QOCoder* coder) override;

    // The data source, when it is a sidebar view controller.
    RV_TSidebarViewController* controller() const;
    // The controller's node of the item at the row; the nil node without a controller.
    TRENode nodeForRow(QOInteger row) const;

    // The toolkit's views first (reuse and registered builders); then a new item cell for
    // "xSidebarItem", a text field for "xSidebarHeader", none for any other identifier.
    QOView* makeViewWithIdentifier_owner(const QOString* identifier, QOObject* owner) override;
    // The toolkit's handling, then every subview that answers it gets the same style.
    void setRowSizeStyle(QOTableViewRowSizeStyle style) override;
    // NO while the application's current event is a mouse-down of any button.
    bool acceptsFirstResponder() override;

    // -- Mouse.
    void mouseDown(QOEvent* event) override;
    void mouseDragged(QOEvent* event) override;
    void _mouseDraggedInTrackingLoop(QOEvent* event) override;
    // A drag is no Command-click.
    void mouseDraggedWorkaround();
    // Ignored while a Command-click is processed.
    void deselectRow(QOInteger row) override;
    void rowHit(QOInteger row);
    // The row of the current click is not to be opened.
    void cancelPendingInvoke();
    // The preview gesture: the controller's delegate first, else the toolkit's handling.
    void optivWithEvent(QOEvent* event);

    // -- Dragging destination.
    QODragOperation draggingEntered(QODraggingInfo* info) override;
    void draggingExited(QODraggingInfo* info) override;
    void draggingEnded(QODraggingInfo* info) override;
    void updateDraggingItemsForDrag(QODraggingInfo* info) override;
    bool _wantsUserCancelledOperationForDraggingSession(QODraggingSession* session) const override;

    // -- Accessibility: a list of exactly one row element selects through the delegate's
    // `axRowHit:`; no list is the toolkit's bad-argument report.
    void accessibilitySetValue_forAttribute(QOObject* value, QOString* attribute) override;

    // -- Window and drawing.
    void viewDidMoveToWindow() override;
    bool wantsUpdateLayer() const override { return true; }
    void _drawClearForSelectionArea(QORect dirtyRect) override;
    // The selected row's cell frame in column 0 stretched to the bounds' width; zero when none.
    QORect selectionRect();

    // -- Switches.
    RV_TTableViewShrinkToFitController* stfEditorController() const { return _stfController.get(); }
    void setStfEditorController(RV_TTableViewShrinkToFitController* controller);
    bool shouldHandleCommandClickOnMouseUp() const { return _shouldHandleCommandClickOnMouseUp; }
    void setShouldHandleCommandClickOnMouseUp(bool flag) { _shouldHandleCommandClickOnMouseUp = flag; }
    bool shouldCancelPendingInvoke() const { return _shouldCancelPendingInvoke; }
    void setShouldCancelPendingInvoke(bool flag) { _shouldCancelPendingInvoke = flag; }
    bool keyOnMouseDown() const { return _keyOnMouseDown; }
    void setKeyOnMouseDown(bool flag) { _keyOnMouseDown = flag; }
    bool handlingItemClick() const { return _handlingItemClick; }
    void setHandlingItemClick(bool flag) { _handlingItemClick = flag; }
    bool suppressSelectionClearForScreenCapture() const { return _suppressSelectionClearForScreenCapture; }
    void setSuppressSelectionClearForScreenCapture(bool flag) {
        _suppressSelectionClearForScreenCapture = flag;
    }
    // The width of the cell of `row` in column 0 as the column lays it out (its width less the
    // spacing and the row's indentation), not clamped at none as a cell's frame is in an outline
    // narrower than its indentation.
    double laidOutCellWidthAtRow(QOInteger row) {
        return rectOfColumn(0).size.width - intercellSpacing().width - _leadingInsetForColumn_row(0, row);
    }

    // A zone header's name starts after the row's disclosure triangle, as an item's cell does.
    double _leadingInsetForGroupRow(QOInteger row) override;

protected:
    // Stops the inline editor first.
    ~RV_TSidebarView() override;

private:
    TSidebarViewDelegate* sidebarDelegate() const;

    bool _handlingCmdMouseDown = false;
    TQORef<RV_TTableViewShrinkToFitController> _stfController;
    bool _shouldHandleCommandClickOnMouseUp = false;
    bool _shouldCancelPendingInvoke = false;
    bool _keyOnMouseDown = false;
    bool _handlingItemClick = false;
    bool _suppressSelectionClearForScreenCapture = false;
};
