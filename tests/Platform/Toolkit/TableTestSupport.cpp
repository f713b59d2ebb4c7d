/*
 * Builds a live window with a table in a scroll view and drives it with synthetic mouse events,
 * while one object, both data source and delegate, logs what it hears for the tests to read back.
 * A test calls TableScene::make, changes the source's rows, tells the table, and calls settle
 * before it looks at realised views. Cell views come from the table's queues first and are made
 * only when a queue has none, so the counters tell reuse from creation. sMade and sPrepared are
 * static and run on from test to test, so only the difference of two readings means something. The
 * filter, group and drop sources share the plain source's rows and log.
 */
#include "tests/Platform/Toolkit/TableTestSupport.h"

#include "Platform/Object/QOLog.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "support/RunLoopSupport.h"

namespace tabletest {

using toolkittest::Adopt;

QO_DEFINE_CLASS(TTblCellView, QOTableCellView)
QO_END_CLASS

void TTblCellView::prepareForReuse() {
    QOTableCellView::prepareForReuse();
    // reuses belongs to this one view, sPrepared to the whole class: the difference of sPrepared
    // around a scroll is the number of views prepared in it.
    reuses++;
    sPrepared++;
}

void TTblCellView::drawRect(QORect) {
    // Without a fill the view paints nothing, since the call is not passed on to the base class.
    if (!fill) return;
    QORect b = bounds();
    if (markOnly) {
        // With bounds 100 wide starting at x 0 the mark starts at 0 from left to right, and at 100
        // - 8 = 92 from right to left.
        const bool rtl = userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
        b = {{rtl ? QORectGetMaxX(b) - 8 : b.origin.x, b.origin.y}, {8, 8}};
    }
    QOControlSupport::FillRoundedRect(b, 0, fill.get());
}

QO_DEFINE_CLASS(TTblRowView, QOTableRowView)
QO_END_CLASS

void TTblRowView::setFloating(bool floating) {
    // The comparison has to come before the base class call, which may change what isFloating()
    // answers. Only changes are kept: true, true, false on a view that does not float leaves two
    // entries.
    if (floating != isFloating()) floatingCalls.push_back(floating);
    QOTableRowView::setFloating(floating);
}

QOStrong<QOTableView> NewTable() {
    return Adopt((new QOTableView)->initWithFrame({{0, 0}, {400, 100}}));
}

std::vector<std::string> Names(size_t count, const std::string& prefix) {
    std::vector<std::string> out;
    // The number is the row's index at the start, so a name still tells where a row began after
    // moves and removals.
    for (size_t i = 0; i < count; i++)
        out.push_back(prefix + std::to_string(i));
    return out;
}

std::string Name(QOObject* object) {
    // A missing object gives readable text, so a comparison fails with a message and not with a
    // null access.
    if (!object) return "(none)";
    if (object->isKindOfClass(QOString::Class())) return static_cast<QOString*>(object)->utf8();
    return object->description()->utf8();
}

QOString* Str(const std::string& text) {
    return QOString::stringWithUTF8String(text.c_str());
}

// ---------------------------------------------------------------------------------------------

QO_DEFINE_CLASS(TTblSource, QOObject)
QO_ADOPTS(QOTableViewDataSource)
QO_ADOPTS(QOTableViewDelegate)
QO_METHOD(numberOfRowsInTableView, "numberOfRowsInTableView:")
QO_METHOD(tableView_objectValueForTableColumn_row, "tableView:objectValueForTableColumn:row:")
QO_METHOD(tableView_viewForTableColumn_row, "tableView:viewForTableColumn:row:")
QO_METHOD(tableViewSelectionDidChange, "tableViewSelectionDidChange:")
QO_METHOD(tableViewSelectionIsChanging, "tableViewSelectionIsChanging:")
QO_METHOD(tableViewColumnDidMove, "tableViewColumnDidMove:")
QO_METHOD(tableViewColumnDidResize, "tableViewColumnDidResize:")
QO_METHOD(tableView_didAddRowView_forRow, "tableView:didAddRowView:forRow:")
QO_METHOD(tableView_didRemoveRowView_forRow, "tableView:didRemoveRowView:forRow:")
QO_END_CLASS

void TTblSource::setRows(const std::vector<std::string>& names) {
    // Only the source changes here. The table is not told, so a reload or the matching insert,
    // remove or move call must follow before the two agree again. Every row gets a new string
    // object, so rows are compared by text and not by pointer.
    rows.clear();
    for (const std::string& n : names)
        rows.emplace_back(Str(n));
}

QOInteger TTblSource::numberOfRowsInTableView(QOTableView*) {
    // The mark for no override is -1000 so that other negative counts, such as -3, can be answered
    // as bad input.
    return countOverride != -1000 ? countOverride : static_cast<QOInteger>(rows.size());
}

QOObject* TTblSource::tableView_objectValueForTableColumn_row(QOTableView*, QOTableColumn*, QOInteger row) {
    // A countOverride above the real number of rows lets the table ask past the end of the list;
    // such a row gets null.
    return row >= 0 && static_cast<size_t>(row) < rows.size() ? rows[static_cast<size_t>(row)].get()
                                                              : nullptr;
}

QOView* TTblSource::tableView_viewForTableColumn_row(QOTableView* table, QOTableColumn* column,
                                                     QOInteger row) {
    // A request without a column is for the full-width view of a group row, which gets a queue of
    // its own under "group".
    QOString* identifier = column ? column->identifier() : QOSTR("group");
    QOView* view = table->makeViewWithIdentifier_owner(identifier, this);
    if (!view) {
        auto* cell = new TTblCellView;
        cell->initWithFrame({{0, 0}, {100, 17}});
        // The identifier files the view under the queue searched above; without it the view would
        // not be found again and each request would make a new one.
        cell->setIdentifier(identifier);
        // Balances the reference from new, as the view is returned as a plain pointer that the
        // caller does not release.
        cell->autorelease();
        view = cell;
        viewsMade++;
        TTblCellView::sMade++;
    }
    // Runs when the view is ready but not yet returned, so whatever the hook does, such as a
    // reloadData, happens inside the table's own request.
    if (onView) onView(table, row);
    return view;
}

void TTblSource::tableViewColumnDidMove(QONotification* note) {
    QODictionary* info = note->userInfo();
    auto* from = static_cast<QONumber*>(info->objectForKey(QOTableViewOldColumnKey));
    auto* to = static_cast<QONumber*>(info->objectForKey(QOTableViewNewColumnKey));
    log.push_back("moved " + std::to_string(from->integerValue()) + "->" +
                  std::to_string(to->integerValue()));
}

void TTblSource::tableViewColumnDidResize(QONotification* note) {
    QODictionary* info = note->userInfo();
    auto* column = static_cast<QOTableColumn*>(info->objectForKey(QOTableViewColumnKey));
    auto* old = static_cast<QONumber*>(info->objectForKey(QOTableViewOldWidthKey));
    // The old width is cut to whole points, so 103.9 is logged as 103. The new width is not in the
    // entry.
    log.push_back("resized " + column->identifier()->utf8() + " from " +
                  std::to_string(int(old->doubleValue())));
}

void TTblSource::tableView_didAddRowView_forRow(QOTableView*, QOTableRowView*, QOInteger row) {
    log.push_back("add " + std::to_string(row));
}

void TTblSource::tableView_didRemoveRowView_forRow(QOTableView*, QOTableRowView*, QOInteger row) {
    log.push_back("remove " + std::to_string(row));
}

std::vector<std::string> TTblSource::entries(const std::string& prefix) const {
    std::vector<std::string> out;
    // Searching backwards from position 0 can match only at the start, so "add" finds "add 3" and
    // not an entry with the word further in.
    for (const std::string& e : log)
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
}

// ---------------------------------------------------------------------------------------------

QO_DEFINE_CLASS(TTblFilterSource, TTblSource)
QO_METHOD(selectionShouldChangeInTableView, "selectionShouldChangeInTableView:")
QO_METHOD(tableView_shouldSelectRow, "tableView:shouldSelectRow:")
QO_METHOD(tableView_selectionIndexesForProposedSelection, "tableView:selectionIndexesForProposedSelection:")
QO_END_CLASS

bool TTblFilterSource::selectionShouldChangeInTableView(QOTableView*) {
    log.push_back("shouldChange");
    return allowChange;
}

bool TTblFilterSource::tableView_shouldSelectRow(QOTableView*, QOInteger row) {
    log.push_back("shouldSelect " + std::to_string(row));
    return !refused.count(row);
}

QOIndexSet* TTblFilterSource::tableView_selectionIndexesForProposedSelection(QOTableView*,
                                                                             QOIndexSet* proposed) {
    std::string text = "proposed";
    for (QOUInteger r : *proposed)
        text += " " + std::to_string(r);
    log.push_back(text);
    // The answer is a new set and the proposed one stays as it was. With 2, 5 and 7 proposed and 5
    // refused it holds 2 and 7; with all refused it is empty.
    QOMutableIndexSet* kept = QOMutableIndexSet::indexSet();
    for (QOUInteger r : *proposed)
        if (!refused.count(static_cast<QOInteger>(r))) kept->addIndex(r);
    return kept;
}

QO_DEFINE_CLASS(TTblGroupSource, TTblSource)
QO_METHOD(tableView_isGroupRow, "tableView:isGroupRow:")
QO_METHOD(tableView_heightOfRow, "tableView:heightOfRow:")
QO_METHOD(tableView_rowViewForRow, "tableView:rowViewForRow:")
QO_END_CLASS

double TTblGroupSource::tableView_heightOfRow(QOTableView* table, QOInteger row) {
    heightsAsked++;
    // An ordinary row answers the table's row height at the moment of asking, so a later
    // setRowHeight shows in these answers only when the heights are asked again.
    return groups.count(row) ? groupHeight : table->rowHeight();
}

QOTableRowView* TTblGroupSource::tableView_rowViewForRow(QOTableView* table, QOInteger) {
    rowViewsAsked++;
    QOView* view = table->makeViewWithIdentifier_owner(QOSTR("row"), this);
    // The columns of a scene are named c0, c1 and so on, so what is filed under "row" was made
    // below as a row view and the cast holds.
    if (view) return static_cast<QOTableRowView*>(view);
    auto* row = new TTblRowView;
    row->initWithFrame(QOZeroRect);
    row->setIdentifier(QOSTR("row"));
    row->autorelease();
    return row;
}

QO_DEFINE_CLASS(TTblDropSource, TTblSource)
QO_METHOD(tableView_validateDrop_proposedRow_proposedDropOperation,
          "tableView:validateDrop:proposedRow:proposedDropOperation:")
QO_METHOD(tableView_acceptDrop_row_dropOperation, "tableView:acceptDrop:row:dropOperation:")
QO_END_CLASS

QODragOperation TTblDropSource::tableView_validateDrop_proposedRow_proposedDropOperation(
    QOTableView* table, QODraggingInfo*, QOInteger row, QOTableViewDropOperation op) {
    // Logged before any retargeting, so the entry shows the row and operation the table proposed.
    log.push_back(std::string("validate ") + std::to_string(row) +
                  (op == QOTableViewDropOn ? " on" : " above"));
    // The mark for no retargeting is -2, which leaves -1 free to be passed on as a target.
    if (retargetRow != -2) table->setDropRow_dropOperation(retargetRow, retargetOperation);
    return answer;
}

bool TTblDropSource::tableView_acceptDrop_row_dropOperation(QOTableView*, QODraggingInfo*, QOInteger row,
                                                            QOTableViewDropOperation op) {
    log.push_back(std::string("accept ") + std::to_string(row) +
                  (op == QOTableViewDropOn ? " on" : " above"));
    return true;
}


// ---------------------------------------------------------------------------------------------

void TableScene::make(QOTableView* tableView, TTblSource* dataSource, size_t columns, double clipHeight,
                      double width) {
    // For a clip 600 high and a width of 400 the window is 500 by 724 and the scroll view 400 by
    // 624; the extra 24 points of the scroll view are for the header.
    window = toolkittest::MakeWindow({{100, 100}, {width + 100, clipHeight + 124}});
    scroll = Adopt((new QOScrollView)->initWithFrame({{0, 0}, {width, clipHeight + 24}}));
    window->contentView()->addSubview(scroll);
    // The caller's reference may be a temporary, as in make(NewTable(), ...), so the scene keeps
    // its own on both objects.
    table = tableView;
    source = dataSource;
    for (size_t c = 0; c < columns; c++) {
        auto column = Adopt((new QOTableColumn)->initWithIdentifier(Str("c" + std::to_string(c))));
        column->setTitle(Str("Column " + std::to_string(c)));
        column->setWidth(100);
        table->addTableColumn(column);
    }
    // Set before the table enters the scroll view, so that the columns keep their 100 points and
    // tests can work out x positions.
    table->setColumnAutoresizingStyle(QOTableViewNoColumnAutoresizing);
    scroll->setDocumentView(table);
    // Setting the data source and then the delegate makes the table load its rows, so rows, groups
    // and overrides must be ready before make is called.
    table->setDataSource(dataSource);
    table->setDelegate(dataSource);
    window->makeKeyAndOrderFront(nullptr);
    settle();
}

void TableScene::scrollTo(double y) {
    clip()->scrollToPoint({clip()->bounds().origin.x, y});
    scroll->reflectScrolledClipView(clip());
    settle();
}

void TableScene::settle() {
    // The run loop goes first, so that the tiling after it takes in whatever the queued work
    // changed.
    rovantest::DrainMainRunLoop();
    table->_tileIfNeeded();
}

QOPoint TableScene::centreOfRow(QOInteger row, QOInteger column) const {
    // With rows 19 apart and columns 103 apart, row 5 and column 0 give x 51.5 and y 95 + 9.5 =
    // 104.5.
    QORect r = table->rectOfRow(row);
    QORect c = table->rectOfColumn(column);
    return {QORectGetMidX(c), QORectGetMidY(r)};
}

std::string TableScene::realisedName(QOInteger row) const {
    // Passing false keeps the query from realising the row, so the answer shows only what the
    // table already has out.
    QOTableRowView* rowView = table->rowViewAtRow_makeIfNecessary(row, false);
    if (!rowView) return "(no row view)";
    for (QOInteger c = 0; c < rowView->numberOfColumns(); c++)
        if (auto* cell = QOAsKind<QOTableCellView>(rowView->viewAtColumn(c)))
            return Name(cell->objectValue());
    return "(no cell)";
}

size_t TableScene::liveCellViews() const {
    size_t n = 0;
    // Only realised row views are walked, so cell views waiting in a queue are not counted.
    table->enumerateAvailableRowViewsUsingBlock([&](QOTableRowView* rowView, QOInteger) {
        for (QOInteger c = 0; c < rowView->numberOfColumns(); c++)
            if (rowView->viewAtColumn(c)) n++;
    });
    return n;
}

QOEvent* MouseAt(TableScene& scene, QOEventType type, QOPoint tablePoint, QOEventModifierFlags flags,
                 long clicks) {
    return toolkittest::Mouse(type, scene.windowPoint(tablePoint), scene.window, flags, clicks);
}

void ClickDrag(TableScene& scene, QOPoint from, QOPoint to, QOEventModifierFlags flags, int steps) {
    // The drags and the mouse-up are queued before the mouse-down is sent, because the table's
    // tracking loop runs inside that send and needs them waiting. From x 0 to 30 in 3 steps the
    // drags stand at 10, 20 and 30.
    for (int i = 1; i <= steps; i++) {
        QOPoint p{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
        QOApp->postEvent_atStart(MouseAt(scene, QOEventTypeLeftMouseDragged, p, flags), false);
    }
    QOApp->postEvent_atStart(MouseAt(scene, QOEventTypeLeftMouseUp, to, flags), false);
    QOApp->sendEvent(MouseAt(scene, QOEventTypeLeftMouseDown, from, flags));
    scene.settle();
}

void Click(TableScene& scene, QOPoint at, QOEventModifierFlags flags, long clicks) {
    // The mouse-up waits in the queue before the mouse-down goes out, or the tracking loop would
    // have no event to end on.
    QOApp->postEvent_atStart(MouseAt(scene, QOEventTypeLeftMouseUp, at, flags, clicks), false);
    QOApp->sendEvent(MouseAt(scene, QOEventTypeLeftMouseDown, at, flags, clicks));
    scene.settle();
}

ErrorCapture::ErrorCapture() {
    // The sink holds this object's address, so the capture must stay where it was made while it
    // lives. Records below or beside the error level are dropped.
    QOLogSetSinkForTesting([this](const QOLogRecord& r) {
        if (r.level == QOLogLevel::Error) errors.push_back(r.message);
    });
}

ErrorCapture::~ErrorCapture() {
    // The sink is cleared and no earlier one is put back, so two captures must not overlap.
    QOLogSetSinkForTesting(nullptr);
}

std::vector<QOUInteger> Rows(QOIndexSet* set) {
    std::vector<QOUInteger> out;
    // A null set gives the same empty list as a set without rows.
    if (set)
        for (QOUInteger r : *set)
            out.push_back(r);
    return out;
}

} // namespace tabletest
