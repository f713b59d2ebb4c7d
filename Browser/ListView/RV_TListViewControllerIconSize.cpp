// The list view controller's icon and text size: the clamped icon size, the rows animated to a
// new size, the cell fonts of a text size, the increase and decrease commands, and the icons of
// the visible rows when previews are switched or thumbnails arrive.
#include "Browser/ListView/RV_TListViewController.h"

#include "Browser/ListView/RV_TListBaseCellView.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListRowView.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TOVPreviewWindowController.h"
#include "Nodes/TProxyNode.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Shared/Tavin/StCoreAnimationGrouper.h"
#include "Shared/Tavin/StLYTransaction.h"

#include <algorithm>
#include <cmath>

namespace {

// Both bounds are sizes the list can have. They also serve as the targets of the increase and
// decrease commands, which go straight to one end.
constexpr double kMinIconSize = 16;
constexpr double kMaxListViewIconSize = 32;
// The rows move to a new icon size in this time.
constexpr double kIconSizeAnimationDuration = 0.2;

// The name cell in a row view's first column, if it has one.
RV_TListNameCellView* NameCellOfRowView(QOTableRowView* rowView) {
    // The column count is checked before column 0 is asked for. A first cell of another class
    // gives null too, so callers need a single null test.
    return rowView && rowView->numberOfColumns() > 0 ? qo_cast<RV_TListNameCellView>(rowView->viewAtColumn(0))
                                                     : nullptr;
}

bool PreviewPanelIsShowing() {
    return RV_TOVPreviewWindowController::panelIsShowing();
}

} // namespace

// The size is rounded down, then clamped: 20.7 becomes 20, 10 becomes 16 and 48 becomes 32.
// Whether anything changed is judged by iconSize() before and after the base call, so a request
// that ends at the current size leaves the rows alone.
void RV_TListViewController::setIconSize(double size) {
    const double clamped = std::clamp(std::floor(size), kMinIconSize, kMaxListViewIconSize);
    const double before = iconSize();
    RV_TBrowserViewController::setIconSize(clamped);
    if (iconSize() == before) return;
    // During the initial configuration the measurements are set without animation, and no cell is
    // touched.
    if (isInitialConfigInProgress()) {
        configureRowHeight();
        configureIndentation();
        return;
    }
    RV_TListView* outline = listView();
    stopEditing(true);
    // Layout still pending is done before the animation group opens, so that earlier changes do
    // not move along with the new size.
    if (outline) outline->layoutSubtreeIfNeeded();
    // The group lasts until the method returns, so the closing layout pass falls inside it.
    StCoreAnimationGrouper animation(kIconSizeAnimationDuration, {}, true);
    StCoreAnimationGrouper::SetTimingFunction(TString("easeInEaseOut"));
    configureRowHeight();
    configureIndentation();
    if (!outline) return;
    const bool grouping = isGrouping();
    const double newSize = iconSize();
    outline->enumerateAvailableRowViewsUsingBlock([&](QOTableRowView* rowView, QOInteger row) {
        // Without grouping, row 0 is the header row and keeps its icon. With grouping, it is
        // handled like the other rows.
        if (row == 0 && !grouping) return;
        RV_TListNameCellView* cell = NameCellOfRowView(rowView);
        if (!cell) return;
        cell->setIconImage(iconImageForNode(ListViewItemNode(outline->itemAtRow(row))));
        cell->setIconSize(newSize);
    });
    outline->layoutSubtreeIfNeeded();
}

void RV_TListViewController::setTextSize(double size) {
    const double before = textSize();
    RV_TBrowserViewController::setTextSize(size);
    StLYTransaction transaction;
    const bool configuring = isInitialConfigInProgress();
    // An unchanged size still goes on during the initial configuration, so that the three fonts
    // get made even if the size equals the starting one.
    if (textSize() == before && !configuring) return;
    const double points = textSize();
    // The fonts are replaced before the row height and the cells are worked on, so neither step
    // can pick up a font of the old size.
    _nameCellViewFont = QOFont::fontForTextStyle_size_options(QOFontTextStyleCallout, points, {});
    _cellViewFont = QOFont::fontForTextStyle_size_options(QOFontTextStyleSubheadline, points, {});
    _monospacedDigitsCellViewFont =
        QOFont::monospacedDigitSystemFontOfSize_weight(points, kQOFontWeightRegular);
    if (configuring) {
        configureRowHeight();
        return;
    }
    RV_TListView* outline = listView();
    stopEditing(true);
    if (outline) outline->layoutSubtreeIfNeeded();
    // Zero duration: unlike an icon size change, new text sizes take effect at once.
    StCoreAnimationGrouper animation(0, {}, false);
    configureRowHeight();
    updateDateFormattersAndAttributes();
    if (!outline) return;
    // Text concerns the cells of other columns too, so this pass is not limited to name cells as
    // the icon pass is.
    outline->enumerateAvailableBaseCellViewsUsingBlock(
        [&](RV_TListBaseCellView* cell, QOInteger row, QOInteger) {
            updateCellView_node(cell, ListViewItemNode(outline->itemAtRow(row)));
        });
    outline->layoutSubtreeIfNeeded();
}

void RV_TListViewController::updateIconForNameCellView_node(RV_TListNameCellView* cell, const TRENode& node) {
    if (!cell) return;
    cell->setIconImage(iconImageForNode(node));
    cell->setIconSize(iconSize());
}

// -- Commands.

void RV_TListViewController::cmdIncreaseIconSize(QOObject*) {
    // From 16 or 20 alike, one command leads to 32. It is written to the settings; the
    // controller's own size is not set here.
    if (RV_TNodeViewSettings* settings = viewSettings()) settings->setListViewIconSize(kMaxListViewIconSize);
}

void RV_TListViewController::cmdDecreaseIconSize(QOObject*) {
    if (RV_TNodeViewSettings* settings = viewSettings()) settings->setListViewIconSize(kMinIconSize);
}

bool RV_TListViewController::validateIncreaseIconSize(QOObject*) {
    if (PreviewPanelIsShowing()) return false;
    RV_TNodeViewSettings* settings = viewSettings();
    // The comparison is strict: at 24 both commands are available, at 32 only the decrease.
    // Without settings neither is.
    return settings && settings->listViewIconSize() < kMaxListViewIconSize;
}

bool RV_TListViewController::validateDecreaseIconSize(QOObject*) {
    if (PreviewPanelIsShowing()) return false;
    RV_TNodeViewSettings* settings = viewSettings();
    return settings && settings->listViewIconSize() > kMinIconSize;
}

// -- Icon previews.

void RV_TListViewController::setShowIconPreview(bool show) {
    const bool before = showIconPreview();
    RV_TBrowserViewController::setShowIconPreview(show);
    if (showIconPreview() != before && !isInitialConfigInProgress()) reloadIconsInView();
}

// Only the images are replaced; the cells keep their icon size.
void RV_TListViewController::reloadIconsInView() {
    RV_TListView* outline = listView();
    if (!outline) return;
    outline->enumerateAvailableRowViewsUsingBlock([&](QOTableRowView* rowView, QOInteger row) {
        if (RV_TListNameCellView* cell = NameCellOfRowView(rowView))
            cell->setIconImage(iconImageForNode(ListViewItemNode(outline->itemAtRow(row))));
    });
}

void RV_TListViewController::invalidateThumbnailForKeyNodes(const TRENodeVector& nodes) {
    // The base call comes first, so the icons fetched below are asked for after the invalidation.
    RV_TBrowserViewController::invalidateThumbnailForKeyNodes(nodes);
    if (!showIconPreview()) return;
    RV_TListView* outline = listView();
    if (!outline) return;
    for (const TRENode& node : nodes) {
        // Row and icon must belong to the same node, so both switch to the proxy together.
        TRENode shown = node;
        int64_t row = indexForNode(node);
        if (row == kBrowserViewNodeNotFound) {
            // A node shown only through a proxy (inside a group, say) updates the proxy's row.
            const TRENode proxy = TProxyNode::FindProxyWithType<TProxyNode>(node).first;
            if (!proxy) continue;
            shown = proxy;
            row = indexForNode(proxy);
        }
        // The proxy may have no row either; the remaining nodes are still handled.
        if (row == kBrowserViewNodeNotFound) continue;
        // Only an existing cell: rows scrolled away get their icon when they come back.
        if (RV_TListNameCellView* cell = outline->nameCellViewAtRow(row))
            cell->setIconImage(iconImageForNode(shown));
    }
}
