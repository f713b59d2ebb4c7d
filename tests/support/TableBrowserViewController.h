// A small browser view controller of the tests and benchmarks: the data source's children of the
// target in a view-based table of one name column (each row the node's icon from
// iconImageForNode and its name), inside a scroll view.
//
// - Its dataSourceChanged applies the target's payloads to the table: removals at their former
//   rows, insertions at their rows in the data source's order, moved and changed rows reloaded,
//   so that the table always shows the data source's order; then attemptToSelectPendingNodes.
//   It keeps only the rows' node references, unretained, to find the former rows: they are
//   compared, never used, and the data source lists every one of them between two changes.
// - Its node lookups (nodeAtIndex, indexForNode and with them containsNode, and each cell's
//   node) ask the data source under its read lock.
// - A selection change of the table reports selectionChangedByUserAction YES when the user made
//   it (a click, a key), NO when the program did (a pending selection applied, rows going away).
// - startEditingWithNode:renameOp: opens the inline name editor over the row's name; the name
//   committed goes to titleOfNode:didChangeTo:renameOp:.
//
// Main thread only. No gtest here: the benchmarks link it too.
#pragma once

#include "Browser/RV_TBrowserViewController.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Toolkit/QOTableView.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TShrinkToFitController.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QOImageView;
class QOScrollView;
class QOTableCellView;
class QOTextField;

class RVTestTableBrowserViewController : public RV_TBrowserViewController,
                                         public QOTableViewDataSource,
                                         public QOTableViewDelegate,
                                         public TShrinkToFitDelegateProtocol {
    QO_CLASS(RVTestTableBrowserViewController, RV_TBrowserViewController)
public:
    // The row height and the name column's width, in points.
    static constexpr double kRowHeight = 20;
    static constexpr double kColumnWidth = 360;
    // The icon's side and the name's leading offset inside a row's cell.
    static constexpr double kIconSide = 16;
    static constexpr double kNameOffset = 22;

    // The font of the names.
    static QOFont* nameFont();

    // The view: a scroll view (vertical scroller only) holding the table as browser view.
    void loadView() override;

    QOTableView* tableView() const;
    // The nodes of the table's rows, as the data source lists them (empty without one).
    TRENodeVector rows() const;
    // The number of rows the table was told of.
    size_t rowCount() const { return fRowRefs.size(); }
    // The number of change lists that touched the target.
    int appliedChangeLists() const { return fAppliedChangeLists; }
    // Called after each applied change list (tests and benchmarks wait on it).
    void setAfterChange(std::function<void()> afterChange) { fAfterChange = std::move(afterChange); }

    // The cell view of a row when the table has made it, else null.
    QOTableCellView* cellViewAtRow(int64_t row) const;
    // Its name field, in the window's coordinates.
    QORect nameFrameInWindowAtRow(int64_t row) const;

    // -- The browser view controller's hooks.
    void dataSourceChanged(const TDataSourceChangeList& changes) override;
    TRENode nodeAtIndex(int64_t index) const override;
    int64_t indexForNode(const TRENode& node) const override;
    bool nodeIsSelected(const TRENode& node) const override;
    uint64_t itemCount() override;
    uint64_t getSelectedNodesFromView_upTo(TRENodeVector& nodes, uint64_t limit) override;
    void setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes, bool extend) override;
    void revealNodes_select(const TRENodeVector& nodes, bool select) override;
    void selectAllNodes() override;
    void deselectAllNodes() override;
    QORect frameForNode(const TRENode& node) override;
    void getVisibleNodes(TRENodeVector& nodes) const override;
    TRENode thumbnailTargetNodeFromContainerNode(const TRENode& container) const override;
    void reloadIconsInView() override;

    // -- The inline name editor.
    bool startEditingWithNode_renameOp(const TRENode& node, RV_TRenameOperation* renameOp) override;
    void stopEditing(bool commit) override;
    RV_TShrinkToFitController* nameEditor() const { return fNameEditor.get(); }
    // The row the last reveal scrolled to (-1 for none).
    int64_t lastRevealedRow() const { return fLastRevealedRow; }

    // Records each name handed on (tests read `namesHandedOn`), then the base's rename.
    void titleOfNode_didChangeTo_renameOp(const TRENode& node, const TString& name,
                                          RV_TRenameOperation* renameOp) override;
    std::vector<std::string> namesHandedOn;

    bool shrinkToFitTextViewAboutToOpen() override { return true; }
    void shrinkToFitTextViewEditingComplete(QOString* name) override;
    void shrinkToFitTextViewAboutToClose() override;

    // -- The table's data source and delegate.
    QOInteger numberOfRowsInTableView(QOTableView* table) override;
    QOView* tableView_viewForTableColumn_row(QOTableView* table, QOTableColumn* column,
                                             QOInteger row) override;
    void tableViewSelectionDidChange(QONotification* notification) override;

    void aboutToTearDown() override;

protected:
    ~RVTestTableBrowserViewController() override;

private:
    // The target, for the const lookups (the last node of the resolved path).
    const TRENode& shownTarget() const;
    // Fills the cell with the row's icon and name.
    void fillCell(QOTableCellView* cell, int64_t row);

    TQORef<QOTableView> fTable;
    // The rows' node references, in the table's order (not retained; see above).
    std::vector<NodeRef> fRowRefs;
    int fAppliedChangeLists = 0;
    // Set while the program changes the table's selection or rows.
    int fProgramSelectionChanges = 0;
    int64_t fLastRevealedRow = -1;
    std::function<void()> fAfterChange;
    TQORef<RV_TShrinkToFitController> fNameEditor;
    TRENode fEditedNode;
};
