// The table view's inner state, shared by its sources (QOTableView.cpp: rows, geometry, tiling
// and row changes; QOTableViewEvents.cpp: selection, mouse, keys, type-select, drops, drawing).
#pragma once

#include "Platform/Object/QOIndexSet.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOAnimationEngine.h"
#include "Platform/Toolkit/QOTableView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Toolkit/QOClipView.h"

// How a batch of row insertions or removals renumbers the rows, applied in one pass to every
// row mark, index set and realised row (the work follows the rows and ranges touched, not the
// number of changes).
// - Insertions: ascending ranges at their positions after the change (as an index set of the
//   inserted rows gives them); an old row moves down by the rows inserted at or above it.
// - Removals: ascending ranges of the rows before the change; a removed row maps to -1, the others
//   move up by the rows removed above them.
struct QOTableRowRemap {
    bool insert = true;
    std::vector<QORange> ranges; // ascending, non-overlapping, non-empty
    std::vector<QOUInteger> at;  // insertions: the old row each range goes before
    std::vector<QOUInteger> sum; // sum[m]: the rows of ranges[0 ... m)

    static QOTableRowRemap Insertion(const std::vector<QORange>& inserted);
    static QOTableRowRemap Removal(const std::vector<QORange>& removed);

    QOUInteger total() const;
    void sums(); // fills `sum`
    // The row after the change (-1: removed, or not a row).
    QOInteger row(QOInteger old) const;
    // The set after the change (removed rows left out).
    QOStrong<QOMutableIndexSet> set(const QOIndexSet* old) const;
    // Whether a removal takes any index of the set.
    bool removesAnyOf(const QOIndexSet* set) const;
};

// What the delegate and data source answer, read when they are set.
struct QOTableViewAnswers {
    bool view = false, rowView = false, didAddRowView = false, didRemoveRowView = false, height = false,
         groupRow = false, willDisplayCell = false, selectionShouldChange = false, shouldSelect = false,
         selectionIndexes = false, typeSelectString = false, shouldTypeSelect = false, shouldEdit = false,
         shouldReorder = false, didClickColumn = false, didDragColumn = false, sizeToFitColumn = false;
    bool rows = false, value = false, setValue = false, sortChanged = false, validateDrop = false,
         acceptDrop = false, writesRows = false;
};

struct QOTableView::Impl {
    explicit Impl(QOTableView* t) : table(t) {}
    QOTableView* table; // back-pointer: the table owns this

    QOTableViewAnswers answers;

    // -- Row geometry. Heights per row when the delegate answers them; running sums of the
    // shown heights (hidden rows count 0) computed lazily from `topsValid` on.
    bool delegateHeights = false;
    std::vector<double> heights;
    mutable std::vector<double> tops;           // tops[i] = y of row i; tops[n] = total height
    mutable size_t topsValid = 0;               // tops[0 ... topsValid] are up to date
    QOStrong<QOMutableIndexSet> unknownHeights; // rows inserted in a batch, asked at its end
    // The delegate's heights that differ from the table's row height, counted against
    // `oddHeightsRowHeight` while `oddHeightsValid`: with none (and no hidden row) the rows'
    // tops are multiples of the stride, and a change of rows rewrites no running sum.
    mutable size_t oddHeights = 0;
    mutable bool oddHeightsValid = false;
    mutable double oddHeightsRowHeight = 0;

    // -- Realised rows.
    struct Row {
        QOStrong<QOTableRowView> view;
        bool group = false;
        bool madeHere = false;    // the table made the row view (it goes to the table's queue)
        bool fresh = false;       // realised by the current tiling pass
        uint64_t extraSerial = 0; // made on request outside the visible rows (0: not)
    };
    std::map<QOInteger, Row> rows;
    // Views waiting for reuse, per identifier; row views the table made itself.
    std::unordered_map<std::u16string, std::vector<QOStrong<QOView>>> queues;
    std::vector<QOStrong<QOTableRowView>> rowViewQueue;
    uint64_t extraSerial = 0;
    bool needsTile = true;
    bool tileScheduled = false;
    bool tiling = false;
    double lastVisibleWidth = -1;
    // The last change of the visible width was held back by a subclass: lastVisibleWidth is the
    // width the columns were last fitted to, not the last one seen.
    bool autoresizeHeldBack = false;

    // -- Group rows (asked for every row when they float), and the floating one. Row insertions
    // and removals keep the list, renumbered; the inserted rows are asked when it is next needed.
    bool groupRowsValid = false;
    std::vector<QOInteger> groupRows;
    QOStrong<QOMutableIndexSet> groupRowsUnasked; // rows inserted since the list was made
    QOInteger floatingRow = -1;
    QOTableRowView* floatingView = nullptr; // borrowed: a realised row view
    QORect floatingFrame{};
    // The visible width's change that column autoresizing hands out.
    double pendingAutoresize = 0;

    // -- Row changes.
    struct Leaving {
        QOStrong<QOTableRowView> view;
        QORect to{};
        bool madeHere = false;
    };
    struct Running {
        QOAnimationEngine::RunID id = 0;
        QORect to{};
        double alpha = 1;
    };
    std::vector<Leaving> leaving;                 // removed rows sliding out
    QOStrong<QOMutableIndexSet> inserted;         // rows inserted in the current batch
    QOTableViewAnimationOptions batchOptions = 0; // the options of the batch's changes, or-ed
    bool batchChangedRows = false;
    bool batchMoved = false;
    bool selectionLostRows = false;              // a removal took selected rows
    bool animateBatch = false;                   // the current tiling pass animates
    bool slideIn = false;                        // and slides the inserted rows in
    std::vector<std::function<void()>> deferred; // changes asked for while rows were made
    std::map<QOTableRowView*, Running> runs;     // row views moving
    QOInteger batchDelta = 0;                    // inserted minus removed rows in the batch

    // -- Prepared cell of cell-based rows.
    QOStrong<QOCell> preparedCell;

    // -- Selection gesture state.
    QOInteger anchorRow = -1;
    QOInteger cursorRow = -1;
    // Set while a Command-click takes a selected row out through deselectRow: the base then
    // applies the change as the user's (through the filters), and the click posts the notice.
    bool commandClickDeselect = false;
    // The span a click, Shift-click or arrow last selected from the anchor: the selected rows
    // beside it (`spanBase`) and the selection it left (`spanResult`). A Shift-click or
    // Shift-arrow on that same selection replaces the span and keeps the rows beside it; on any
    // other selection (set by the program, changed by row changes) it starts from that selection.
    QOStrong<QOIndexSet> spanBase;
    QOStrong<QOIndexSet> spanResult;
    void noteSpan(QOIndexSet* base, QOIndexSet* result);
    // The rows beside the last span while the selection is the one it left, else null.
    QOIndexSet* spanBaseFor(QOIndexSet* selection) const;

    // -- Type-select.
    std::u16string typed;
    QOTimeInterval lastTypedKey = -1e300;

    // -- Column resizing by the user: notifications wait for the end of the drag.
    int suppressResizeNotes = 0;

    // -- The clip view watched for scrolling, the header's clip view in the scroll view.
    QOClipView* watchedClip = nullptr; // borrowed: the superview while it is one
    QOStrong<QOClipView> headerClip;

    // -- The delegate registered for the table's notifications.
    QOWeak<QOObject> registeredDelegate;

    // -- Geometry helpers.
    QOInteger rowCount() const { return table->fNumberOfRows; }
    double rowStride() const { return table->fRowHeight + table->fIntercellSpacing.height; }
    bool variable() const { return (delegateHeights && !uniformHeights()) || table->fHiddenRows->count() > 0; }
    // Whether every delegate height is the row height (recounted when unknown).
    bool uniformHeights() const;
    // Keeps the count of odd heights through one height replaced (while it is known).
    void noteHeightReplaced(double before, double after) const {
        if (!oddHeightsValid) return;
        const double standard = oddHeightsRowHeight;
        oddHeights = oddHeights - (before != standard ? 1 : 0) + (after != standard ? 1 : 0);
    }
    // The odd heights among heights[from ... to).
    size_t oddHeightsIn(size_t from, size_t to) const;
    double shownHeight(QOInteger row) const;
    void invalidateTops(QOInteger from) const {
        if (static_cast<size_t>(std::max<QOInteger>(0, from)) < topsValid)
            topsValid = static_cast<size_t>(std::max<QOInteger>(0, from));
    }
    void ensureTops(size_t upTo) const;
    double rowTop(QOInteger row) const;
    double totalHeight() const;
    QOInteger rowAtY(double y) const;

    // -- Tiling.
    QORect tilingRect() const;
    // The part of the tiling rectangle that is not under the bars over the clip view's edges
    // (its content insets): where the rows show clear of them. Rows are made for the whole
    // tiling rectangle, since the bars let them show through.
    QORect unobscuredRect() const;
    void scheduleTile();
    void tile();
    void updateFrameSize();
    void ensureGroupRows();
    // Renumbers the group rows through a row insertion or removal.
    void remapGroupRows(const QOTableRowRemap& remap);
    bool isGroupRow(QOInteger row);
    Row* realise(QOInteger row, bool extra);
    void recycle(QOInteger row, Row& entry, QOInteger rowForDelegate);
    void recycleRowView(QOTableRowView* view, QOInteger rowForDelegate, bool madeHere);
    void enqueue(QOView* view);
    void placeRow(QOInteger row, Row& entry, bool animate);
    void placeCells(QOInteger row, Row& entry);
    void applyRowState(QOInteger row, Row& entry);
    void fillCell(QOTableRowView* rowView, QOInteger row, QOInteger column);
    void trimExtras();
    void cancelRun(QOTableRowView* view);
    void moveRowView(QOTableRowView* view, QORect from, QORect to, double fromAlpha, double toAlpha,
                     bool animate, std::function<void()> done);
    bool animating() const;
    double gapHeight() const;
    // The group row that floats over the visible rectangle, and where (-1: none).
    QOInteger floatingRowFor(QORect visible, QORect* frame);
    void updateFloating(QOInteger row, QORect frame);
    void recycleAll();

    // -- Rows changes.
    void remapRealised(const QOTableRowRemap& remap);
    void runDeferred();
    void finishBatch();
    void updateSelectionViews();
};
