/*
 * Shows the target folder's sorted children as the rows of a one-column table. The data source's
 * change lists come in through dataSourceChanged, which turns them into row removals, insertions
 * and reloads and then replaces fRowRefs, the list of nodes the table currently shows. The table's
 * row count and the reading of its selection go by fRowRefs, whereas lookups by node or index and
 * the contents of cells go to the data source under its read lock. A depth counter marks the
 * program's own selection changes, and a separate editor laid over a cell's text field handles
 * renaming.
 */
#include "support/TableBrowserViewController.h"

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TThread.h"
#include "Shared/Tavin/RV_TScrollView.h"
#include "Shared/Tavin/RV_TTableView.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

QO_DEFINE_CLASS(RVTestTableBrowserViewController, RV_TBrowserViewController)
QO_ADOPTS(QOTableViewDataSource)
QO_ADOPTS(QOTableViewDelegate)
QO_ADOPTS(TShrinkToFitDelegateProtocol)
QO_METHOD(numberOfRowsInTableView, "numberOfRowsInTableView:")
QO_METHOD(tableView_viewForTableColumn_row, "tableView:viewForTableColumn:row:")
QO_METHOD(tableViewSelectionDidChange, "tableViewSelectionDidChange:")
QO_METHOD(shrinkToFitTextViewAboutToOpen, "shrinkToFitTextViewAboutToOpen")
QO_METHOD(shrinkToFitTextViewEditingComplete, "shrinkToFitTextViewEditingComplete:")
QO_METHOD(shrinkToFitTextViewAboutToClose, "shrinkToFitTextViewAboutToClose")
QO_END_CLASS

namespace {

QOString* const kNameColumn = QOSTR("name");

// Counts a change the program makes to the table's rows or selection for its scope, so that the
// selection change it causes is not taken for the user's.
class StProgramChange {
public:
    // A count instead of a flag lets scopes nest: dataSourceChanged still holds its scope when it
    // asks for pending nodes to be selected, and a further selection scope inside takes the depth
    // from 1 to 2 and back to 1, not to 0.
    explicit StProgramChange(int& depth) : fDepth(depth) { ++fDepth; }
    ~StProgramChange() { --fDepth; }
    StProgramChange(const StProgramChange&) = delete;
    StProgramChange& operator=(const StProgramChange&) = delete;

private:
    int& fDepth;
};

// Answers an autoreleased copy, which does not depend on the lifetime of `text`; a text without a
// string gives the empty string, never null.
QOString* TextOf(const TString& text) {
    KFStringRef string = text.StringRef();
    return string ? static_cast<QOString*>(string->copy()->autorelease()) : QOSTR("");
}

} // namespace

QOFont* RVTestTableBrowserViewController::nameFont() {
    return QOFont::systemFontOfSize(13);
}

// The table can outlive the controller while a view still holds it, so it must not go on asking a
// destroyed object for rows and cells.
RVTestTableBrowserViewController::~RVTestTableBrowserViewController() {
    if (fTable) {
        fTable->setDelegate(nullptr);
        fTable->setDataSource(nullptr);
    }
}

void RVTestTableBrowserViewController::loadView() {
    const QORect frame = QOMakeRect(0, 0, kColumnWidth + 40, 300);
    TAutoRef<RV_TScrollView*> scroll(
        static_cast<RV_TScrollView*>((new RV_TScrollView)->initWithFrame(frame)));
    scroll->setHasVerticalScroller(true);
    scroll->setHasHorizontalScroller(false);
    scroll->setBorderType(QONoBorder);

    TAutoRef<RV_TTableView*> table(static_cast<RV_TTableView*>((new RV_TTableView)->initWithFrame(frame)));
    TAutoRef<QOTableColumn*> column((new QOTableColumn)->initWithIdentifier(kNameColumn));
    column->setWidth(kColumnWidth);
    table->addTableColumn(column);
    table->setHeaderView(nullptr);
    table->setColumnAutoresizingStyle(QOTableViewNoColumnAutoresizing);
    table->setRowHeight(kRowHeight);
    // No gaps between cells, so that a row takes up kRowHeight and nothing more.
    table->setIntercellSpacing(QOMakeSize(0, 0));
    table->setAllowsMultipleSelection(true);
    table->setUsesAlternatingRowBackgroundColors(false);
    table->setBackgroundColor(QOColor::whiteColor());
    table->setDataSource(this);
    table->setDelegate(this);
    scroll->setDocumentView(table);
    fTable = table.get();

    // The browser view first: configuring the view (in setView) observes it.
    setBrowserView(table);
    setView(scroll);
}

QOTableView* RVTestTableBrowserViewController::tableView() const {
    return fTable.get();
}

// Answers only cells that already exist: a row that was never scrolled into view gives null, as
// does a row outside the table. Callers that need a cell made must ask the table themselves, as
// startEditingWithNode_renameOp does.
QOTableCellView* RVTestTableBrowserViewController::cellViewAtRow(int64_t row) const {
    if (!fTable || row < 0 || row >= fTable->numberOfRows()) return nullptr;
    return qo_cast<QOTableCellView>(fTable->viewAtColumn_row_makeIfNecessary(0, row, false));
}

QORect RVTestTableBrowserViewController::nameFrameInWindowAtRow(int64_t row) const {
    QOTableCellView* cell = cellViewAtRow(row);
    QOTextField* field = cell ? cell->textField() : nullptr;
    // An empty rectangle stands for a row whose cell is not realised, so a caller has to bring the
    // row into view first.
    if (!field) return QORect{};
    return field->convertRect_toView(field->bounds(), nullptr);
}

// -- Changes of the data source.

void RVTestTableBrowserViewController::dataSourceChanged(const TDataSourceChangeList& changes) {
    const TRENode target = this->target();
    // These point into `changes` and are good only for the duration of this call. A batch without
    // an entry for the target adds nothing, and a list with no entry at all ends below without
    // being counted or reaching fAfterChange.
    std::vector<const TBVDSChangedPayload*> payloads;
    for (const TDataSourceChangeBatch& batch : changes)
        if (auto found = batch.find(target); found != batch.end()) payloads.push_back(&found->second);
    const bool touched = !payloads.empty();
    // The first rows need no sets: the table takes them all at once.
    std::unordered_set<NodeRef> removedNodes, addedNodes, reloaded;
    for (const TBVDSChangedPayload* payload :
         fRowRefs.empty() ? std::vector<const TBVDSChangedPayload*>{} : payloads) {
        for (const TRENode& node : payload->removedNodes)
            removedNodes.insert(node.GetNodeRef());
        for (const TRENode& node : payload->addedNodes)
            addedNodes.insert(node.GetNodeRef());
        for (const TRENode& node : payload->resortedNodes)
            reloaded.insert(node.GetNodeRef());
        for (const auto& changed : payload->changedProperties)
            reloaded.insert(changed.first.GetNodeRef());
    }
    RV_TBrowserViewDataSource* dataSource = this->dataSource();
    if (!touched || !fTable || !dataSource) return;

    // The state after every batch of the list, which the table takes in one step of updates.
    // Each step costs one pass over the rows: a change of a few items in a large folder stays cheap.
    std::vector<NodeRef> after;
    std::vector<size_t> insertedRows;
    {
        // The children are a reference into the data source, so their refs are copied out while
        // the lock is held. The table is updated after its release; the table's requests for cells
        // take the lock again in nodeAtIndex.
        StQOReadLock lock(dataSource);
        const TRENodeVector& children = dataSource->sortedChildrenForContainerNode(target);
        after.reserve(children.size());
        for (const TRENode& child : children)
            after.push_back(child.GetNodeRef());
        // A node taken out in one batch and put back in a later one was moved, not removed.
        for (auto it = removedNodes.begin(); it != removedNodes.end();)
            it = dataSource->indexForChild_forContainerNode(TRENode(*it, true), target) != kBVDSNotFound
                     ? removedNodes.erase(it)
                     : std::next(it);
    }

    // Must be read before the rows change: the table knows its selection by row number, and only
    // the old fRowRefs turns those numbers back into the right nodes.
    TRENodeVector selected;
    getSelectedNodesFromView_upTo(selected, UINT64_MAX);
    StProgramChange programChange(fProgramSelectionChanges);

    // When the table goes from or to no rows there is nothing to keep, so a full reload replaces
    // the row by row comparison.
    if (fRowRefs.empty() || after.empty()) {
        fRowRefs = std::move(after);
        fTable->reloadData();
    } else {
        QOMutableIndexSet* removed = QOMutableIndexSet::indexSet();
        std::vector<NodeRef> kept;
        kept.reserve(fRowRefs.size());
        // A list that only resorts or changes properties skips the set lookups for each row.
        const bool lookUp = !removedNodes.empty() || !addedNodes.empty();
        for (size_t row = 0; row < fRowRefs.size(); ++row) {
            NodeRef node = fRowRefs[row];
            if (lookUp) {
                if (removedNodes.count(node)) {
                    // Removal indexes are rows of the old list, unlike the insertion indexes
                    // below, which are rows of the new one.
                    removed->addIndex(row);
                    continue;
                }
                // After this loop, addedNodes holds only nodes the table does not show yet; one
                // left in would be counted both as kept and as inserted.
                addedNodes.erase(node); // already shown: moved at most
            }
            kept.push_back(node);
        }
        {
            StQOReadLock lock(dataSource);
            for (NodeRef node : addedNodes) {
                const int64_t index = dataSource->indexForChild_forContainerNode(TRENode(node, true), target);
                // A node added in one batch and taken out by a later one has no index any more and
                // gets no row.
                if (index != kBVDSNotFound) insertedRows.push_back(static_cast<size_t>(index));
            }
        }
        std::sort(insertedRows.begin(), insertedRows.end());

        // With rows A B C D, B removed and E added in its place, kept is A C D and insertedRows is
        // 1, and 3 + 1 matches the 4 rows of `after`. The walk further down relies on this: it
        // takes one entry of `kept` for each row that is not inserted.
        if (kept.size() + insertedRows.size() != after.size()) {
            // The payloads do not account for the rows (never expected): show the state as it is.
            fRowRefs = std::move(after);
            fTable->reloadData();
        } else {
            QOMutableIndexSet* inserted = QOMutableIndexSet::indexSet();
            for (size_t row : insertedRows)
                inserted->addIndex(row);
            // A kept row whose place another kept node takes now shows that node.
            QOMutableIndexSet* reload = QOMutableIndexSet::indexSet();
            size_t nextKept = 0, nextInserted = 0;
            for (size_t row = 0; row < after.size(); ++row) {
                if (nextInserted < insertedRows.size() && insertedRows[nextInserted] == row) {
                    ++nextInserted;
                    continue;
                }
                // For a pure reorder from A B C to B A C, nothing is removed or inserted; rows 0
                // and 1 differ from `kept` and are reloaded, row 2 is left alone. The kept index
                // must advance on each row that is not inserted, so the increment stays in the
                // first operand, which is evaluated every time.
                if (kept[nextKept++] != after[row] || (!reloaded.empty() && reloaded.count(after[row])))
                    reload->addIndex(row);
            }
            // Removals go first because they are given in old row numbers, while insertions are
            // given in final ones. fRowRefs is replaced before endUpdates, so that
            // numberOfRowsInTableView then answers the count the updates lead to.
            fTable->beginUpdates();
            if (removed->count())
                fTable->removeRowsAtIndexes_withAnimation(removed, QOTableViewAnimationEffectNone);
            if (inserted->count())
                fTable->insertRowsAtIndexes_withAnimation(inserted, QOTableViewAnimationEffectNone);
            fRowRefs = std::move(after);
            fTable->endUpdates();
            // These are final row numbers, so the reload waits until the removals and insertions
            // are done.
            if (reload->count())
                fTable->reloadDataForRowIndexes_columnIndexes(reload, QOIndexSet::indexSetWithIndex(0));
        }
    }

    // The selection follows its nodes, not their former rows.
    if (!selected.empty()) {
        // Selected nodes that are gone from the folder find no row and drop out. The table is told
        // only when the result differs from what it already has, which spares a needless selection
        // change.
        QOMutableIndexSet* selection = QOMutableIndexSet::indexSet();
        for (const TRENode& node : selected)
            if (int64_t row = indexForNode(node); row != kBrowserViewNodeNotFound) selection->addIndex(row);
        if (!selection->isEqualToIndexSet(fTable->selectedRowIndexes()))
            fTable->selectRowIndexes_byExtendingSelection(selection, false);
    }

    // Pending nodes are tried once the new rows are in place, and the hook runs last, so it sees
    // the rows and the selection as this change list leaves them.
    ++fAppliedChangeLists;
    attemptToSelectPendingNodes();
    if (fAfterChange) fAfterChange();
}

// Answers what the data source holds now, which can be ahead of fRowRefs and itemCount while a
// change list has not been applied yet. The copy is made before the lock is released.
TRENodeVector RVTestTableBrowserViewController::rows() const {
    RV_TBrowserViewDataSource* dataSource = this->dataSource();
    if (!dataSource) return {};
    StQOReadLock lock(dataSource);
    return dataSource->sortedChildrenForContainerNode(shownTarget());
}

// -- Lookups, through the data source under its read lock.

const TRENode& RVTestTableBrowserViewController::shownTarget() const {
    // The last node of the resolved path is the folder shown; without a path the shared nil node
    // is answered, so the reference stays valid either way.
    return _resolvedTargetPath.empty() ? TRENode::kNilNode : _resolvedTargetPath.back();
}

TRENode RVTestTableBrowserViewController::nodeAtIndex(int64_t index) const {
    RV_TBrowserViewDataSource* dataSource = this->dataSource();
    if (!dataSource || index < 0) return TRENode();
    const TRENode& target = shownTarget();
    // The bounds check and the fetch share one lock, so the number of children cannot change
    // between them. An index past the end gives the nil node.
    StQOReadLock lock(dataSource);
    if (static_cast<size_t>(index) >= dataSource->numberOfSortedChildrenForContainerNode(target))
        return TRENode();
    return dataSource->childOfContainerNode_atIndex(target, static_cast<size_t>(index));
}

int64_t RVTestTableBrowserViewController::indexForNode(const TRENode& node) const {
    RV_TBrowserViewDataSource* dataSource = this->dataSource();
    if (!dataSource || !node) return kBrowserViewNodeNotFound;
    const TRENode& target = shownTarget();
    StQOReadLock lock(dataSource);
    const int64_t index = dataSource->indexForChild_forContainerNode(node, target);
    // The data source and the browser view each have their own "not found" value; callers here
    // compare with kBrowserViewNodeNotFound, so the value has to be translated.
    return index == kBVDSNotFound ? kBrowserViewNodeNotFound : index;
}

bool RVTestTableBrowserViewController::nodeIsSelected(const TRENode& node) const {
    const int64_t row = indexForNode(node);
    return fTable && row != kBrowserViewNodeNotFound && fTable->isRowSelected(row);
}

uint64_t RVTestTableBrowserViewController::itemCount() {
    return fRowRefs.size();
}

// -- Selection.

uint64_t RVTestTableBrowserViewController::getSelectedNodesFromView_upTo(TRENodeVector& nodes,
                                                                         uint64_t limit) {
    nodes.clear();
    if (!fTable) return 0;
    QOIndexSet* rows = fTable->selectedRowIndexes();
    if (!rows) return 0;
    uint64_t count = 0;
    for (QOUInteger row = rows->firstIndex(); row != kQONotFound; row = rows->indexGreaterThanIndex(row)) {
        // A selected row beyond fRowRefs has no node to give and is left out of the count as well.
        if (row >= fRowRefs.size()) continue;
        // The limit caps the nodes handed back, not the count: with five rows selected and a limit
        // of 2, `nodes` gets two entries and the answer is 5.
        if (nodes.size() < limit) nodes.push_back(TRENode(fRowRefs[row], true));
        ++count;
    }
    return count;
}

void RVTestTableBrowserViewController::setSelectedNodes_byExtendingSelection(const TRENodeVector& nodes,
                                                                             bool extend) {
    if (!fTable) return;
    // Nodes without a row are skipped. If none has one, the table still gets the empty set, which
    // without `extend` replaces the former selection.
    QOMutableIndexSet* rows = QOMutableIndexSet::indexSet();
    for (const TRENode& node : nodes)
        if (int64_t row = indexForNode(node); row != kBrowserViewNodeNotFound) rows->addIndex(row);
    StProgramChange programChange(fProgramSelectionChanges);
    fTable->selectRowIndexes_byExtendingSelection(rows, extend);
}

void RVTestTableBrowserViewController::revealNodes_select(const TRENodeVector& nodes, bool select) {
    if (!fTable || nodes.empty()) return;
    // The first node alone decides: if it has no row, nothing is scrolled or selected, even when
    // later nodes are shown.
    const int64_t row = indexForNode(nodes.front());
    if (row == kBrowserViewNodeNotFound) return;
    fTable->scrollRowToVisible(row);
    fLastRevealedRow = row;
    if (select) setSelectedNodes_byExtendingSelection(nodes, false);
}

void RVTestTableBrowserViewController::selectAllNodes() {
    if (!fTable) return;
    StProgramChange programChange(fProgramSelectionChanges);
    fTable->selectAll(nullptr);
}

void RVTestTableBrowserViewController::deselectAllNodes() {
    if (!fTable) return;
    StProgramChange programChange(fProgramSelectionChanges);
    fTable->deselectAll(nullptr);
}

void RVTestTableBrowserViewController::tableViewSelectionDidChange(QONotification* /*notification*/) {
    // Taken for the user's change only when no StProgramChange is open, so this depends on the
    // table notifying before the call that changed the selection returns.
    selectionChangedByUserAction(fProgramSelectionChanges == 0);
}

// -- Geometry and icons.

QORect RVTestTableBrowserViewController::frameForNode(const TRENode& node) {
    const int64_t row = indexForNode(node);
    if (!fTable || row == kBrowserViewNodeNotFound) return QORect{};
    return fTable->frameOfCellAtColumn_row(0, row);
}

void RVTestTableBrowserViewController::getVisibleNodes(TRENodeVector& nodes) const {
    nodes.clear();
    if (!fTable) return;
    const QORange rows = fTable->rowsInRect(fTable->visibleRect());
    // The range from the table is cut off at the end of fRowRefs, so rows without a node are not
    // read.
    for (QOUInteger row = rows.location; row < rows.location + rows.length && row < fRowRefs.size(); ++row)
        nodes.push_back(TRENode(fRowRefs[row], true));
}

TRENode
RVTestTableBrowserViewController::thumbnailTargetNodeFromContainerNode(const TRENode& container) const {
    return container;
}

void RVTestTableBrowserViewController::reloadIconsInView() {
    if (!fTable) return;
    // Goes over all the rows but refills only cells that exist; the others get their icon when the
    // table first asks for them.
    for (int64_t row = 0; row < fTable->numberOfRows(); ++row)
        if (QOTableCellView* cell = cellViewAtRow(row)) fillCell(cell, row);
}

// -- The table's rows.

QOInteger RVTestTableBrowserViewController::numberOfRowsInTableView(QOTableView* /*table*/) {
    // Answered from fRowRefs and not from the data source, whose count may already have moved on:
    // the table's count must change only together with the updates it is told of.
    return static_cast<QOInteger>(fRowRefs.size());
}

QOView* RVTestTableBrowserViewController::tableView_viewForTableColumn_row(QOTableView* table,
                                                                           QOTableColumn* /*column*/,
                                                                           QOInteger row) {
    // Gives a cell the table has put aside for reuse, or null when it has none. New cells get the
    // same identifier below, without which they could not be found again here.
    auto* cell = qo_cast<QOTableCellView>(table->makeViewWithIdentifier_owner(kNameColumn, this));
    if (!cell) {
        QOTableCellView* made = Autorelease(static_cast<QOTableCellView*>(
            (new QOTableCellView)->initWithFrame(QOMakeRect(0, 0, kColumnWidth, kRowHeight))));
        made->setIdentifier(kNameColumn);
        TAutoRef<QOImageView*> image(static_cast<QOImageView*>(
            (new QOImageView)
                ->initWithFrame(QOMakeRect(3, (kRowHeight - kIconSide) / 2, kIconSide, kIconSide))));
        made->addSubview(image);
        made->setImageView(image);
        QOTextField* name = QOTextField::labelWithString(QOSTR(""));
        name->setFrame(QOMakeRect(kNameOffset, 1, kColumnWidth - kNameOffset - 2, kRowHeight - 2));
        name->setFont(nameFont());
        made->addSubview(name);
        made->setTextField(name);
        cell = made;
    }
    fillCell(cell, row);
    return cell;
}

// Sets both icon and name each time, since a reused cell still carries those of the row it showed
// before.
void RVTestTableBrowserViewController::fillCell(QOTableCellView* cell, int64_t row) {
    const TRENode node = nodeAtIndex(row);
    if (QOImageView* image = cell->imageView()) image->setImage(iconImageForNode(node));
    if (QOTextField* name = cell->textField()) name->setStringValue(TextOf(node.Name()));
}

// -- The inline name editor.

bool RVTestTableBrowserViewController::startEditingWithNode_renameOp(const TRENode& node,
                                                                     RV_TRenameOperation* renameOp) {
    const int64_t row = indexForNode(node);
    QOWindow* window = fTable ? fTable->window() : nullptr;
    if (row == kBrowserViewNodeNotFound || !window) return false;
    fTable->scrollRowToVisible(row);
    // Here the cell is made if need be: a row that has only just been scrolled into view may not
    // have one yet.
    QOTableCellView* cell = qo_cast<QOTableCellView>(fTable->viewAtColumn_row_makeIfNecessary(0, row, true));
    QOTextField* field = cell ? cell->textField() : nullptr;
    if (!field) return false;

    // Comes after the checks that can fail, so a refused request leaves a running editor alone. An
    // edit still open is ended without committing it.
    stopEditing(false);
    const QORect inWindow = field->convertRect_toView(field->bounds(), nullptr);
    const QORect onScreen = window->convertRectToScreen(inWindow);
    QOFont* font = nameFont();
    TAutoRef<RV_TShrinkToFitController*> editor(
        (new RV_TShrinkToFitController)->initWithParentWindow_renameOp_delegate(window, renameOp, this));
    editor->setFont(font);
    const TString name = node.Name();
    editor->setText_selectionRange(name, QORange{0, static_cast<QOUInteger>(name.Length())});
    // The baseline lies one point and the font's ascender below the field's top edge, with y
    // growing upwards: a top edge at 500 and an ascender of 12 give 487.
    editor->setMaxGlobalFrame_andGlobalBaseline(onScreen, QORectGetMaxY(onScreen) - 1 - font->ascender());
    fNameEditor = editor.get();
    // The edited node is recorded before editing starts, so that the editor's callbacks find it.
    fEditedNode = node;
    setNodeBeingEdited(node);
    fNameEditor->startEditing(true);
    return true;
}

void RVTestTableBrowserViewController::stopEditing(bool commit) {
    // The editor's argument has the opposite sense of `commit`, hence the negation. Without an
    // editor, or with one that is not editing, nothing happens.
    if (fNameEditor && fNameEditor->isEditing()) fNameEditor->stopEditing(!commit);
}

void RVTestTableBrowserViewController::shrinkToFitTextViewEditingComplete(QOString* name) {
    // Node and operation are held in locals for the whole call, because
    // shrinkToFitTextViewAboutToClose resets fEditedNode and may run before the rename has been
    // handed on.
    const TRENode node = fEditedNode;
    TQORef<RV_TRenameOperation> renameOp = fNameEditor ? fNameEditor->renameOp() : nullptr;
    titleOfNode_didChangeTo_renameOp(node, TString(name), renameOp);
}

void RVTestTableBrowserViewController::titleOfNode_didChangeTo_renameOp(const TRENode& node,
                                                                        const TString& name,
                                                                        RV_TRenameOperation* renameOp) {
    // Noted before the base class acts on the name, so a test sees it whatever comes of the
    // rename. A name without a string is noted as empty.
    namesHandedOn.push_back(name.StringRef() ? name.StringRef()->utf8() : std::string());
    RV_TBrowserViewController::titleOfNode_didChangeTo_renameOp(node, name, renameOp);
}

void RVTestTableBrowserViewController::shrinkToFitTextViewAboutToClose() {
    // Reset on closing and not on completion, since shrinkToFitTextViewEditingComplete still needs
    // the node.
    fEditedNode = TRENode();
    setNodeBeingEdited(TRENode());
}

void RVTestTableBrowserViewController::aboutToTearDown() {
    // The base class goes first, so that a stopEditing during its teardown still finds the editor.
    RV_TBrowserViewController::aboutToTearDown();
    fNameEditor = nullptr;
}
