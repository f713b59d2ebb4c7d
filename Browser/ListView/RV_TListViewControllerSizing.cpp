// RV_TListViewController: resizing a column from its edge in the header row (a tracking loop of
// its own), the resize cursors, the fitting width of a column and the name column's minimum as
// subfolders are disclosed.
#include "Browser/ListView/RV_TListViewController.h"

#include "Browser/ListView/RV_TListBaseCellView.h"
#include "Browser/ListView/RV_TListHeaderCellView.h"
#include "Browser/ListView/RV_TListHeaderRowView.h"
#include "Browser/ListView/RV_TListRowView.h"
#include "Browser/ListView/RV_TListTableColumn.h"
#include "Browser/ListView/RV_TListView.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/RV_TBestFitStringSelector.h"
#include "Shared/Tavin/TNimbraStateCoordinator.h"
#include "Shared/Tavin/TPresselSupport.h"
#include "Shared/Tavin/TTrackingLoop.h"
#include "Shared/Tavin/TViewUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// Haptic feedback where a date column's format changes: both switches must be on.
constexpr UDefaults::RegistryID kHapticFeedbackID = static_cast<UDefaults::RegistryID>(110);
constexpr UDefaults::RegistryID kDateFormatChangeHapticID = static_cast<UDefaults::RegistryID>(115);

// What a date column adds to the width of its date text.
constexpr double kDateColumnPadding = 14;
// The status column's fitting width beyond its widest short status text: badge, spacing, margins.
constexpr double kStatusColumnExtraWidth = 1 + 16 + 21;
// The status header's title is as wide as the widest short status text and the badge beside it.
constexpr double kStatusHeaderBadgeWidth = 23;

TSortBy MainPropertyOf(const QOTableColumn* column) {
    if (auto* listColumn = qo_cast<RV_TListTableColumn>(column)) return listColumn->mainProperty();
    return IdentifierToSortBy(column ? column->identifier() : nullptr, 'dnam');
}

double ClampToColumnLimits(double width, const QOTableColumn* column) {
    if (width < column->minWidth()) return column->minWidth();
    if (width > column->maxWidth()) return column->maxWidth();
    return width;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Edge resizing

void RV_TListViewController::resizeColumnFromRight_withEvent(QOTableColumn* column, QOEvent* event) {
    RV_TListView* outline = listView();
    if (!outline || !column || !event) return;
    TQORef<RV_TListViewController> keepSelf(this);
    TQORef<QOTableColumn> keepColumn(column);
    TQORef<RV_TListView> keepOutline(outline);

    // 1. The column and the press as the drag starts.
    const double startWidth = column->width();
    const double startX = event->locationInWindow().x;
    const double minWidth = column->minWidth();
    const double maxWidth = column->maxWidth();
    const bool leftToRight = IsLTRLocalization(outline);
    const QOTableViewColumnAutoresizingStyle style = outline->columnAutoresizingStyle();
    const bool isDateColumn = isDateSortBy(MainPropertyOf(column));

    // 2. Events other than the release and the drag stay queued. The loop also ends when no
    // event can come (the window closed or left the screen).
    while (QOEvent* next =
               NextEventForTrackingLoop(outline, QOEventMaskLeftMouseUp | QOEventMaskLeftMouseDragged)) {
        if (next->type() == QOEventTypeLeftMouseUp) break;
        outline->setColumnAutoresizingStyle(QOTableViewNoColumnAutoresizing);
        double delta = next->locationInWindow().x - startX;
        if (!leftToRight) delta = -delta;
        const double proposed = startWidth + delta;
        double width = proposed;
        if (proposed < minWidth)
            width = minWidth;
        else if (proposed > maxWidth)
            width = maxWidth;
        width = std::floor(width);
        if (width == column->width()) continue;
        if (isDateColumn && RV_TUserDefaults::boolForRegID(kHapticFeedbackID) &&
            RV_TUserDefaults::boolForRegID(kDateFormatChangeHapticID)) {
            const std::shared_ptr<TBestFitFormatterSelector>& selector = dateFormatterSelector();
            const QOSize before = selector->BestFitFormatterSizeInWidth(column->width() - kDateColumnPadding);
            const QOSize after = selector->BestFitFormatterSizeInWidth(width - kDateColumnPadding);
            if (before.width != after.width || before.height != after.height) PresselFeedback();
        }
        column->setWidth(width);
        setResizeCursorForColumn(column);
    }

    // 3. - 4. The release: the outline's autoresizing style is put back and the column's new width
    // goes to the view settings.
    outline->setColumnAutoresizingStyle(style);
    didChangeColumnWidthForColumn(column);
}

void RV_TListViewController::setResizeCursorForColumn(QOTableColumn* column) {
    if (!column) return;
    const bool leftToRight = IsLTRLocalization(listView());
    QOCursor* cursor = QOCursor::resizeLeftRightCursor();
    if (column->minWidth() >= column->width())
        cursor = leftToRight ? QOCursor::resizeRightCursor() : QOCursor::resizeLeftCursor();
    else if (column->width() >= column->maxWidth())
        cursor = leftToRight ? QOCursor::resizeLeftCursor() : QOCursor::resizeRightCursor();
    cursor->set();
}

// ---------------------------------------------------------------------------------------------
// Column sizing

void RV_TListViewController::adjustNameColumnWidth() {
    if (isGrouping()) return;
    RV_TListView* outline = listView();
    if (!outline || outline->_tableColumns().empty()) return;
    QOTableColumn* column = outline->_tableColumns().front().get();
    const double minWidth = minNameColumnWidth();
    if (column->width() < minWidth) column->setWidth(minWidth);
    column->setMinWidth(minWidth);
}

double RV_TListViewController::outlineView_sizeToFitWidthOfColumn(QOOutlineView*, QOInteger columnIndex) {
    RV_TListView* outline = listView();
    if (!outline || columnIndex < 0 || size_t(columnIndex) >= outline->_tableColumns().size()) return 0;
    QOTableColumn* column = outline->_tableColumns()[size_t(columnIndex)].get();
    double width = 0;
    if (isDateSortBy(MainPropertyOf(column))) {
        // 1. A date column: the widest date format and a margin of 7 on each side.
        width = dateFormatterSelector()->MaxFormatterSize().width + 7 + 7;
    } else if (IdentifierToSortBy(column->identifier(), 'dnam') == 'ubqt') {
        // 2. Fitting shrinks a status column that is not at its minimum, and widens one that is.
        if (column->width() != column->minWidth())
            width = column->minWidth();
        else
            width = ShortNimbraStatusTextPreferredSize(cellViewFont()).width + kStatusColumnExtraWidth;
    } else {
        // 3. The widest cell of the rows at hand; the name column counts its cell's offset in
        // the row as well (rows lay out in the list's direction).
        const bool leftToRight = outline->isLTRLocalization();
        outline->enumerateAvailableRowViewsUsingBlock([&](QOTableRowView* rowView, QOInteger) {
            if (!qo_cast<RV_TListRowView>(rowView)) return;
            auto* cell = qo_cast<RV_TListBaseCellView>(rowView->viewAtColumn(columnIndex));
            if (!cell) return;
            double cellWidth = cell->idealSize().width;
            if (columnIndex == 0) {
                const QORect frame = cell->frame();
                cellWidth +=
                    leftToRight ? frame.origin.x : rowView->frame().size.width - QORectGetMaxX(frame);
            }
            if (cellWidth > width) width = cellWidth;
        });
    }
    // 4. Within the column's limits.
    return ClampToColumnLimits(width, column);
}

// ---------------------------------------------------------------------------------------------
// The header row's delegate

RV_TListHeaderCellView* RV_TListViewController::headerRowView_viewForTableColumn(RV_TListHeaderRowView*,
                                                                                 QOTableColumn* column) {
    // The header row keeps the cell; the new reference goes to the pool.
    auto* cell = static_cast<RV_TListHeaderCellView*>(
        (new RV_TListHeaderCellView)->initWithFrame(QOZeroRect)->autorelease());
    if (column && IdentifierToSortBy(column->identifier(), 'dnam') == 'ubqt')
        cell->setTitleImage(NimbraBadgeTemplateImageForVTBadge(0));
    return cell;
}

void RV_TListViewController::headerRowView_updateCellView_forTableColumn(RV_TListHeaderRowView*,
                                                                         RV_TListHeaderCellView* cellView,
                                                                         QOTableColumn* column) {
    if (!cellView || !column || IdentifierToSortBy(column->identifier(), 'dnam') != 'ubqt') return;
    QOSize size = ShortNimbraStatusTextPreferredSize(cellViewFont());
    size.width += kStatusHeaderBadgeWidth;
    cellView->setTitlePreferredSize(size);
}

std::vector<TQORef<QOTableColumn>> RV_TListViewController::headerRowViewColumns() {
    std::vector<TQORef<QOTableColumn>> columns;
    if (RV_TListView* outline = listView())
        for (const auto& column : outline->_tableColumns())
            columns.emplace_back(column.get());
    return columns;
}
