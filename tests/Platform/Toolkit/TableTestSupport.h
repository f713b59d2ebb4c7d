// Shared pieces of the table and outline tests: a data source and delegate that records what the
// table asks, cell views that count their reuse, a window with a scroll view holding a table, and
// a stand-in dragging info.
#pragma once

#include "support/TestDraggingInfo.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOOutlineView.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableHeaderView.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Platform/Toolkit/QOTableView.h"

#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tabletest {

// A cell view that counts its reuses and can paint itself in one colour (for pixel tests).
class TTblCellView : public QOTableCellView {
    QO_CLASS(TTblCellView, QOTableCellView)
public:
    static inline long sMade = 0;
    static inline long sPrepared = 0;
    long reuses = 0;
    QOStrong<QOColor> fill;
    // A mark of 8 × 8 points at the leading top corner instead of a full fill.
    bool markOnly = false;
    void prepareForReuse() override;
    void drawRect(QORect dirtyRect) override;
};

// A row view that records the floating calls it hears.
class TTblRowView : public QOTableRowView {
    QO_CLASS(TTblRowView, QOTableRowView)
public:
    std::vector<bool> floatingCalls;
    void setFloating(bool floating) override;
};

// A new table (its frame is set by the scroll view it goes into).
QOStrong<QOTableView> NewTable();
// "r0", "r1", … (or another prefix).
std::vector<std::string> Names(size_t count, const std::string& prefix = "r");

// The text of a row object (the tests' rows are strings).
std::string Name(QOObject* object);
QOString* Str(const std::string& text);

// The data source and delegate of a table: rows of strings, views from the table's queues (or
// new counting cell views), and a log of the calls and notifications it hears.
class TTblSource : public QOObject, public QOTableViewDataSource, public QOTableViewDelegate {
    QO_CLASS(TTblSource, QOObject)
public:
    std::vector<QOStrong<QOObject>> rows;
    // The count answered instead of the rows' (set by tests of bad input); -1000 for none.
    QOInteger countOverride = -1000;
    std::vector<std::string> log;
    long viewsMade = 0;
    long rowViewsAsked = 0;
    // Called inside the view request (re-entry tests).
    std::function<void(QOTableView*, QOInteger)> onView;

    void setRows(const std::vector<std::string>& names);
    QOInteger numberOfRowsInTableView(QOTableView*) override;
    QOObject* tableView_objectValueForTableColumn_row(QOTableView*, QOTableColumn*, QOInteger row) override;
    QOView* tableView_viewForTableColumn_row(QOTableView* table, QOTableColumn* column,
                                             QOInteger row) override;
    void tableViewSelectionDidChange(QONotification*) override { log.push_back("didChange"); }
    void tableViewSelectionIsChanging(QONotification*) override { log.push_back("isChanging"); }
    void tableViewColumnDidMove(QONotification* note) override;
    void tableViewColumnDidResize(QONotification* note) override;
    void tableView_didAddRowView_forRow(QOTableView*, QOTableRowView*, QOInteger row) override;
    void tableView_didRemoveRowView_forRow(QOTableView*, QOTableRowView*, QOInteger row) override;
    // The log entries that start with the prefix.
    std::vector<std::string> entries(const std::string& prefix) const;
    void clearLog() { log.clear(); }
};

// Adds the selection filters (each logged) with a set of rows it refuses.
class TTblFilterSource : public TTblSource {
    QO_CLASS(TTblFilterSource, TTblSource)
public:
    std::set<QOInteger> refused;
    bool allowChange = true;
    bool selectionShouldChangeInTableView(QOTableView*) override;
    bool tableView_shouldSelectRow(QOTableView*, QOInteger row) override;
    QOIndexSet* tableView_selectionIndexesForProposedSelection(QOTableView*, QOIndexSet* proposed) override;
};

// Adds group rows (with row views that record floating) and delegate heights.
class TTblGroupSource : public TTblSource {
    QO_CLASS(TTblGroupSource, TTblSource)
public:
    std::set<QOInteger> groups;
    double groupHeight = 28;
    long heightsAsked = 0;
    long groupsAsked = 0;
    bool tableView_isGroupRow(QOTableView*, QOInteger row) override {
        ++groupsAsked;
        return groups.count(row) > 0;
    }
    double tableView_heightOfRow(QOTableView* table, QOInteger row) override;
    QOTableRowView* tableView_rowViewForRow(QOTableView* table, QOInteger row) override;
};

// Adds drops: validation retargets as told and is logged; acceptance is logged.
class TTblDropSource : public TTblSource {
    QO_CLASS(TTblDropSource, TTblSource)
public:
    QODragOperation answer = QODragOperationCopy;
    QOInteger retargetRow = -2; // -2: no retargeting
    QOTableViewDropOperation retargetOperation = QOTableViewDropOn;
    QODragOperation tableView_validateDrop_proposedRow_proposedDropOperation(
        QOTableView* table, QODraggingInfo*, QOInteger row, QOTableViewDropOperation op) override;
    bool tableView_acceptDrop_row_dropOperation(QOTableView*, QODraggingInfo*, QOInteger row,
                                                QOTableViewDropOperation op) override;
};

// A window with a scroll view (its clip view `clipHeight` points high under the header) holding a
// table with the given columns (identifiers "c0", "c1", … of width 100).
struct TableScene {
    QOStrong<QOWindow> window;
    QOStrong<QOScrollView> scroll;
    QOStrong<QOTableView> table;
    QOStrong<TTblSource> source;

    void make(QOTableView* tableView, TTblSource* dataSource, size_t columns, double clipHeight = 600,
              double width = 400);
    QOClipView* clip() const { return scroll->contentView(); }
    // Scrolls the clip view to a y and tiles.
    void scrollTo(double y);
    // Serves the run loop's performs and tiles.
    void settle();
    // The window location of a point of the table.
    QOPoint windowPoint(QOPoint tablePoint) const { return table->convertPoint_toView(tablePoint, nullptr); }
    QOPoint centreOfRow(QOInteger row, QOInteger column = 0) const;
    // The object value of the cell view of a realised row (column 0; the full-width view of a group
    // row).
    std::string realisedName(QOInteger row) const;
    // The number of cell views inside realised row views.
    size_t liveCellViews() const;
};

QOEvent* MouseAt(TableScene& scene, QOEventType type, QOPoint tablePoint, QOEventModifierFlags flags = 0,
                 long clicks = 1);

// Posts a drag from the point to the point (in steps) and the mouse-up there, then sends the
// mouse-down through the application to the window (the table's loop takes the rest), and lets
// the run loop turn.
void ClickDrag(TableScene& scene, QOPoint from, QOPoint to, QOEventModifierFlags flags = 0, int steps = 3);
void Click(TableScene& scene, QOPoint at, QOEventModifierFlags flags = 0, long clicks = 1);

// Captures the log's error records while it lives (they do not reach standard error).
struct ErrorCapture {
    std::vector<std::string> errors;
    ErrorCapture();
    ~ErrorCapture();
};

// The selected rows as a list.
std::vector<QOUInteger> Rows(QOIndexSet* set);

} // namespace tabletest
