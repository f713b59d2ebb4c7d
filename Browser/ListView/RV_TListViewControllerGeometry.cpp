// The list's node geometry and drag images: where a node's name cell and icon are, the size the
// list would like, and images of nodes (icon, name on a selection-coloured capsule) and of rows.
// Drag images are drawn lazily from an off-screen name cell built once per image.
#include "Browser/ListView/RV_TListViewController.h"

#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListTableColumn.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXPath.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOScroller.h"
#include "Platform/Toolkit/QOTableColumn.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/StSaveQOContextState.h"
#include "Shared/Tavin/TImageUtilities.h"
#include "Shared/Tavin/TViewUtils.h"

#include <cmath>

namespace {

// Subtracts the given point, so the result is the rectangle as seen from that point taken as the
// new origin: x 26 seen from x 4 becomes 22. The size is unchanged.
QORect Offset(QORect rect, QOPoint by) {
    return QORect{{rect.origin.x - by.x, rect.origin.y - by.y}, rect.size};
}

// A rounded rectangle whose corner radius is half its height, filled.
void FillCapsule(QORect rect, QOColor* color) {
    QOGraphicsContext* context = QOGraphicsContext::currentContext();
    GXContextRef gx = context ? context->GXContext() : nullptr;
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones.
    if (!gx || !(rect.size.width > 0) || !(rect.size.height > 0)) return;
    // The smaller side sets the radius, so a capsule narrower than it is tall still has corners
    // that fit: 10 by 16 gives 5, not 8.
    const double radius = std::min(rect.size.height, rect.size.width) / 2;
    TAutoRef<GXPathRef> path(GXPathCreateWithRoundedRect(rect, radius, radius, nullptr));
    // With a null color the path is filled with whatever fill color the context already has.
    if (color) GXContextSetFillColorWithColor(gx, color->GXColor());
    GXContextAddPath(gx, path.get());
    GXContextFillPath(gx);
}

} // namespace

// -- Geometry.

QORect RV_TListViewController::frameForNode(const TRENode& node) {
    // A missing list, a node without an item and an item without a row all end up as row -1, and
    // the test on the row comes first, so the list is not used below when it is null. Group rows
    // get the zero rectangle too.
    RV_TListView* outline = listView();
    QOObject* item = outline ? itemForNode(node) : nullptr;
    const QOInteger row = item ? outline->rowForItem(item) : -1;
    if (row < 0 || outlineView_isGroupItem(outline, item)) return QOZeroRect;
    return outline->frameOfCellAtColumn_row(0, row);
}

QORect RV_TListViewController::iconFrameForNode(const TRENode& node) {
    RV_TListView* outline = listView();
    QOObject* item = outline ? itemForNode(node) : nullptr;
    const QOInteger row = item ? outline->rowForItem(item) : -1;
    if (row < 0 || outlineView_isGroupItem(outline, item)) return QOZeroRect;
    // A live cell gives the exact icon bounds, converted from the icon view's coordinates to the
    // list's. A cell without an icon view gives the zero rectangle and does not fall through to
    // the estimate below.
    if (RV_TListNameCellView* cell = outline->nameCellViewAtRow(row)) {
        QOView* icon = cell->iconImageView();
        return icon ? outline->convertRect_fromView(icon->bounds(), icon) : QOZeroRect;
    }
    // No cell (the row is scrolled away): a square of the icon size where the cell would start.
    const QORect frame = outline->frameOfCellAtColumn_row(0, row);
    if (!(frame.size.width > 0) || !(frame.size.height > 0)) return QOZeroRect;
    return QORect{frame.origin, {iconSize(), iconSize()}};
}

// Adds up the width from scroller, visible columns and the spacing between them, and takes the
// height from the list's fitting size. This is not a pure query: it also sets the width of the
// first column.
QOSize RV_TListViewController::idealContentSize() {
    RV_TListView* outline = listView();
    QOScrollView* scroll = scrollView();
    if (!outline || !scroll) return RV_TBrowserViewController::idealContentSize();
    QOSize size{0, 0};
    // Overlay scrollers float above the content and take no room, so only the other style adds to
    // the size.
    if (scroll->scrollerStyle() != QOScrollerStyleOverlay) {
        const QOControlSize vertical =
            scroll->verticalScroller() ? scroll->verticalScroller()->controlSize() : kQOControlSizeRegular;
        const QOControlSize horizontal =
            scroll->horizontalScroller() ? scroll->horizontalScroller()->controlSize() : kQOControlSizeRegular;
        size.width += QOScroller::scrollerWidthForControlSize_scrollerStyle(vertical, scroll->scrollerStyle());
        size.height += QOScroller::scrollerWidthForControlSize_scrollerStyle(horizontal, scroll->scrollerStyle());
    }
    QOArray* columns = outline->tableColumns();
    // The last visible column has to be known before the widths are added, because no spacing
    // follows it. It stays -1 when every column is hidden.
    QOInteger lastShown = -1;
    for (QOUInteger i = 0; i < columns->count(); ++i)
        if (!qo_cast<QOTableColumn>(columns->objectAtIndex(i))->isHidden()) lastShown = static_cast<QOInteger>(i);
    // Example: a 15 point vertical scroller, a name column that fits in 200, one more column of 80
    // and a spacing of 3. The name column is set to 215, the spacing makes 218, and the last
    // column ends the sum at 298.
    for (QOUInteger i = 0; i < columns->count(); ++i) {
        QOTableColumn* column = qo_cast<QOTableColumn>(columns->objectAtIndex(i));
        if (column->isHidden()) continue;
        // Index 0 can stand for the name column because outlineView_shouldReorderColumn_toColumn
        // refuses user moves from or to that index.
        if (i == 0) {
            // The name column at its fitting width; it takes the running width (with the
            // vertical scroller's, when scrollers take space).
            size.width += outlineView_sizeToFitWidthOfColumn(outline, 0);
            column->setWidth(size.width);
        } else {
            size.width += column->width();
        }
        if (static_cast<QOInteger>(i) != lastShown) size.width += outline->intercellSpacing().width;
    }
    // The toolkit's table has no style content insets (none to add on either side).
    size.height = outline->fittingSize().height;
    return IdealBrowserScrollViewSize(size, minimumViewSize(), scroll->contentInsets());
}

// -- Images.

RV_TListNameCellView* RV_TListViewController::makeCellViewForDragImage(const TRENode& node) {
    // The cell is built apart from the list's rows, so a node that is scrolled away can be drawn
    // as well. Without a name column, or with a cell of another class, the result is null and no
    // image is made.
    RV_TListView* outline = listView();
    RV_TListTableColumn* column = outline ? outline->listTableColumnWithColumnProperty('dnam') : nullptr;
    RV_TListNameCellView* cell = column ? qo_cast<RV_TListNameCellView>(makeCellViewWithColumn_node(column, node))
                                        : nullptr;
    if (!cell) return nullptr;
    cell->setIconImage(iconImageForNode(node));
    cell->setIconSize(iconSize());
    cell->setTitleStr(node.NameWithoutDirectionalFormatting());
    cell->setTitleFont(nameCellViewFont());
    cell->setLnfDelegate(this);
    cell->setBackgroundStyle(QOBackgroundStyleEmphasized);
    // The generous width leaves the title room whatever the column's present width; the height is
    // that of a real row.
    cell->setFrameSize(QOSize{1000, outline->rowHeight()});
    // Layout comes after the icon, title, font and size are set, since
    // makeDragImageForNode_includeIcon_includeText_outTextFrame reads the icon and title frames
    // straight from the cell.
    cell->layoutSubtreeIfNeeded();
    return cell;
}

QOImage* RV_TListViewController::makeDragImageForNode_includeIcon_includeText_outTextFrame(const TRENode& node,
                                                                                          bool includeIcon,
                                                                                          bool includeText,
                                                                                          QORect* outTextFrame) {
    // Cleared first, so each early return, and an image without text, leaves the caller a zero
    // rectangle.
    if (outTextFrame) *outTextFrame = QOZeroRect;
    if (!node) return nullptr;
    TQORef<RV_TListNameCellView> cell = makeCellViewForDragImage(node);
    if (!cell) return nullptr;
    QOView* iconView = cell->iconImageView();
    const QORect I = iconView ? iconView->frame() : QOZeroRect;
    const QORect T = cell->titleFrame();

    TQORef<QOImage> icon;
    if (includeIcon && cell->iconImageView() && cell->iconImageView()->image()) {
        // A copy is resized, because setSize on the cell's own image would also change it for any
        // other holder of that image. The copy arrives already owned, hence the adoption without
        // another retain.
        icon = AdoptQORef(static_cast<QOImage*>(cell->iconImageView()->image()->copy()));
        icon->setSize(I.size);
    }
    // The local reference gives up its hold on return, so the icon is retained and autoreleased to
    // outlive it.
    if (!includeText) return icon ? Autorelease(Retain(icon.get())) : nullptr;

    TQORef<QOImage> title = AdoptQORef(cell->createTitleImage());
    // Half the gap between icon and title, rounded up, pads the capsule on both sides. With the
    // icon at x 4, 16 wide, and the title at x 26, 50 wide, the gap is 6 and the padding 3, so the
    // capsule starts at 23 and is 56 wide.
    const double g = std::ceil((T.origin.x - (I.origin.x + I.size.width)) * 0.5);
    const QORect C{{T.origin.x - g, T.origin.y}, {T.size.width + 2 * g, T.size.height}};
    // The image covers just what is drawn. In the same example it spans x 4 to 79 with the icon,
    // which puts the capsule at 19 and the title at 22; without the icon it starts at the capsule,
    // which moves to 0 and the title to 3.
    const QORect U = includeIcon ? QOUnionRect(C, I) : C;
    const QORect iconRect = Offset(I, U.origin);
    const QORect capsuleRect = Offset(C, U.origin);
    const QORect titleRect = Offset(T, U.origin);
    // The handler may run after this method has returned, so it captures the images as counted
    // references and the rectangles by value, and nothing in it touches the cell.
    QOImage* image = QOImage::imageWithSize_flipped_drawingHandler(
        U.size, cell->isFlipped(), [icon, title, iconRect, capsuleRect, titleRect](QORect) {
            if (icon)
                icon->drawInRect_fromRect_operation_fraction(iconRect, QOZeroRect, kQOCompositingOperationSourceOver, 1);
            {
                // The inner scope restores the graphics state before the title is drawn, so the
                // capsule's fill color does not carry over.
                StSaveQOContextState saved;
                FillCapsule(capsuleRect, QOColor::selectedContentBackgroundColor());
            }
            if (title)
                title->drawInRect_fromRect_operation_fraction(titleRect, QOZeroRect, kQOCompositingOperationSourceOver,
                                                              1);
            return true;
        });
    // Measured from the icon's origin, even when the icon is left out of the image, so a label
    // drawn separately can be placed beside its icon. In the example above x is 19.
    if (outTextFrame) *outTextFrame = Offset(C, I.origin);
    return image;
}

// The requested size and view are ignored: the icon keeps the size it has in the list's name cell.
QOImage* RV_TListViewController::dragFlockIconImageForNode_atIconSize_inView(const TRENode& node, double, QOView*) {
    return makeDragImageForNode_includeIcon_includeText_outTextFrame(node, true, false, nullptr);
}

QOImage* RV_TListViewController::dragFlockLabelImageForNode_outFrame_inView(const TRENode& node, QORect* outFrame,
                                                                           QOView*) {
    return makeDragImageForNode_includeIcon_includeText_outTextFrame(node, false, true, outFrame);
}

// The origin comes from the node's icon in the list and the size from the finished image. A node
// without a row still gets an image, with a zero origin; when null is returned the rectangle is
// left unwritten.
GXImage* RV_TListViewController::newRestoreImageForNode_outRect(const TRENode& node, QORect* outRect) {
    if (!node) return nullptr;
    QOImage* image = makeDragImageForNode_includeIcon_includeText_outTextFrame(node, true, true, nullptr);
    if (!image) return nullptr;
    if (outRect) *outRect = QORect{iconFrameForNode(node).origin, image->size()};
    return CreateGXImage(image, 0);
}

GXImage* RV_TListViewController::newImageForRow_outRect(QOInteger row, QORect* outRect) {
    RV_TListView* outline = listView();
    if (row == -1 || !outline) return nullptr;
    // Asking for the row view to be made if needed lets a row that is scrolled out of sight be
    // captured too.
    QOTableRowView* rowView = outline->rowViewAtRow_makeIfNecessary(row, true);
    if (outRect) *outRect = rowView ? outline->convertRect_fromView(rowView->bounds(), rowView) : QOZeroRect;
    return rowView ? CreateGXImageFromViewContents(rowView, rowView->bounds()) : nullptr;
}
