// RV_TColumnViewController: how wide the columns are. The width that fits a column's names, the
// snap to it (with one haptic bump per entry into the snap zone) while the user drags an edge,
// the preview column's minimum, a new column taking its neighbour's width, one preferred width
// for every column of every column view, and the switch to columns that size themselves.
#include "Browser/ColumnView/RV_TColumnViewController.h"

#include "Browser/ColumnView/RV_TBrowserTableColumnViewController.h"
#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/ColumnView/RV_TColumnView.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TViewOptionsSettingsController.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOScroller.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/Tavin/TPresselSupport.h"
#include "Shared/Tavin/TViewUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// Serves both as the fitting width of the preview column and as its lower limit.
constexpr double kColumnWidthsPreviewMinimum = 240;
constexpr double kColumnWidthsSnapDistance = 10;
constexpr double kColumnWidthsFitExtra = 12;
constexpr UDefaults::RegistryID kColumnWidthsAutomaticID = static_cast<UDefaults::RegistryID>(135);
constexpr UDefaults::RegistryID kColumnWidthsHapticID = static_cast<UDefaults::RegistryID>(110);
constexpr UDefaults::RegistryID kColumnWidthsSnapHapticID = static_cast<UDefaults::RegistryID>(114);

} // namespace

// Only rows that have views at this moment are measured, so the result can change as the table
// scrolls. Rows of another class, or without a cell, are passed over; with none left the content
// counts as 0.
double RV_TColumnViewController::browser_sizeToFitWidthOfColumn(QOBrowser*, QOInteger column) {
    // 1.
    if (isPreviewColumn(column)) return kColumnWidthsPreviewMinimum;
    RV_TBrowserTableView* table = browserTableAt(column);
    if (!table) return kColumnWidthsFitExtra;
    // 2. The widest name cell of the rows made now.
    const double inset = TableViewRowInset(table);
    double content = 0;
    table->enumerateAvailableRowViewsUsingBlock([&](QOTableRowView* rowView, QOInteger) {
        auto* columnRow = qo_cast<RV_TColumnRowView>(rowView);
        if (!columnRow) return;
        QOView* cell = columnRow->viewAtColumn(0);
        if (!cell) return;
        double width = 0;
        if (auto* nameCell = qo_cast<RV_TListNameCellView>(cell))
            width = nameCell->idealSize().width;
        else
            width = cell->fittingSize().width;
        width += 2 * inset;
        const QORect frame = cell->frame();
        // Adds the gap on the cell's leading side, which depends on the layout direction. For a
        // row 300 wide and a cell at 20 with width 250, left to right adds 20 and right to left
        // adds 300 - 270 = 30.
        if (columnRow->userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionLeftToRight)
            width += frame.origin.x;
        else
            width += columnRow->bounds().size.width - (frame.origin.x + frame.size.width);
        content = std::max(content, width);
    });
    // 3. Room for a scroller that takes room.
    double scroller = 0;
    // An overlay scroller floats above the rows and needs no room; another style narrows them, so
    // its width is added. Content of 180 with a scroller of 15 gives 15 + 180 + 12 = 207.
    if (QOScrollView* scrollView = table->enclosingScrollView())
        if (QOScroller* vertical = scrollView->verticalScroller();
            vertical && vertical->scrollerStyle() != QOScrollerStyleOverlay)
            scroller = QOScroller::scrollerWidthForControlSize_scrollerStyle(vertical->controlSize(),
                                                                              vertical->scrollerStyle());
    // 4.
    return scroller + content + kColumnWidthsFitExtra;
}

// A user's drag is snapped or let through; a width asked for by the program is instead derived
// from the column's place in the view.
double RV_TColumnViewController::browser_shouldSizeColumn_forUserResize_toWidth(QOBrowser* browser, QOInteger column,
                                                                                bool userResize, double proposed) {
    RV_TColumnView* view = columnView();
    if (userResize) {
        const double fitting = browser_sizeToFitWidthOfColumn(browser, column);
        const double minimum = view ? view->minColumnWidth() : 0;
        // Both ends are exclusive: for a fitting width of 207, 198 and 216 snap while 197 and 217
        // do not. A proposal below the view's minimum never snaps.
        if (fitting - kColumnWidthsSnapDistance < proposed && proposed < fitting + kColumnWidthsSnapDistance &&
            proposed >= minimum) {
            // The flag limits the feedback to one bump however many drag events fall inside the
            // zone. It goes up only when a bump was given, and both settings must be on for that.
            if (!_bumpedIn && RV_TUserDefaults::boolForRegID(kColumnWidthsHapticID) &&
                RV_TUserDefaults::boolForRegID(kColumnWidthsSnapHapticID)) {
                // A resize that no left press or drag is driving gives no bump and leaves the flag
                // down, so a later drag can still have one.
                QOEvent* event = QOApplication::sharedApplication()->currentEvent();
                if (event && (event->type() == QOEventTypeLeftMouseDown || event->type() == QOEventTypeLeftMouseDragged)) {
                    PresselFeedback();
                    _bumpedIn = true;
                }
            }
            return fitting;
        }
        // Leaving the zone arms the bump again for the next entry.
        _bumpedIn = false;
        // A drag to 225 is outside the snap zone around 240 and is still raised to 240.
        if (isPreviewColumn(column) && proposed < kColumnWidthsPreviewMinimum) return kColumnWidthsPreviewMinimum;
        return proposed;
    }
    if (!view) return proposed;
    // The preview column takes the room left after its neighbour. In a view 900 wide, a neighbour
    // ending at 500 leaves 400; one ending at 750 leaves 150, which is raised to 240.
    if (isPreviewColumn(column)) {
        double edge = 0;
        if (column > 0) {
            const QORect before = view->frameOfColumn(column - 1);
            edge = before.origin.x + before.size.width;
        }
        return std::max(kColumnWidthsPreviewMinimum, view->bounds().size.width - edge);
    }
    // The first column has no neighbour to copy and keeps the proposed width.
    if (column > 0) return view->widthOfColumn(column - 1);
    return proposed;
}

// Returns 0 when there are no settings to read from.
double RV_TColumnViewController::preferredColumnWidth() const {
    RV_TViewOptionsSettingsController* options = RV_TViewOptionsSettingsController::sharedController();
    RV_TNodeViewSettings* settings = options ? options->targetedViewOptionsSettings() : nullptr;
    return settings ? settings->columnViewPreferredColumnWidth() : 0;
}

void RV_TColumnViewController::setPreferredColumnWidth(double width) {
    RV_TViewOptionsSettingsController* options = RV_TViewOptionsSettingsController::sharedController();
    RV_TNodeViewSettings* settings = options ? options->targetedViewOptionsSettings() : nullptr;
    // An equal width is not written again, so the setter runs only for a real change.
    if (settings && settings->columnViewPreferredColumnWidth() != width)
        settings->setColumnViewPreferredColumnWidth(width);
}

void RV_TColumnViewController::columnViewConfigurationDidChange() {
    RV_TColumnView* view = columnView();
    if (!view) return;
    // 1.
    const double width = view->_preferredColumnWidth();
    // 2. One width for every column; a nested call applies none.
    if (!_resizingAllColumns) {
        // The flag must be up before the first width is set, because setting widths can lead back
        // into this method.
        TSelectorValueSwitcher<bool> resizing([this] { return _resizingAllColumns; },
                                              [this](bool on) { _resizingAllColumns = on; }, true);
        // When the default already has this width the loop is skipped, and a column with a width
        // of its own keeps it.
        if (view->defaultColumnWidth() != width) {
            view->setDefaultColumnWidth(width);
            // Runs to the view's last column, so a preview column is included, unlike in
            // adjustColumnWidthAutomaticallyChanged.
            for (int64_t column = 0; column <= view->lastColumn(); ++column) view->setWidth_ofColumn(width, column);
        }
    }
    // 3.
    setPreferredColumnWidth(width);
}

void RV_TColumnViewController::adjustColumnWidthAutomaticallyChanged() {
    RV_TColumnView* view = columnView();
    if (!view) return;
    // Both loops stop at the last container column, so a preview column behind it keeps its width.
    // In each branch the resizing type is set before the first width.
    const int64_t lastContainer = lastContainerColumn();
    if (!RV_TUserDefaults::boolForRegID(kColumnWidthsAutomaticID)) {
        view->setColumnResizingType(2);
        const double width = preferredColumnWidth();
        for (int64_t column = 0; column <= lastContainer; ++column) view->setWidth_ofColumn(width, column);
    } else {
        view->setColumnResizingType(0);
        for (int64_t column = 0; column <= lastContainer; ++column) view->setColumnWidthToIdealWidth(column);
    }
}
