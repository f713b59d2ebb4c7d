/*
 * Turns cell indexes and points into column and row locations and icon anchors over a grid of
 * equal cells, and records which cells are taken. The setters that change the shape store their
 * value and call updateGrid, which counts the cells that fit and hands the counts and the style to
 * the bitmap. The geometry methods read the counts back from the bitmap, so a grid that has grown
 * also answers for its extra cells. Anchors all come from getCellFrame_atGridLocation, which
 * applies direction, margins and justified gaps; the searches and the rectangle marking build on
 * those anchors.
 */
#include "Browser/IconView/RV_TDesktopGridLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

QO_DEFINE_CLASS(RV_TDesktopGridLayout, QOObject)
QO_END_CLASS

namespace {

// The answer of nextMajorIndexFromIndex when no further row or column starts inside the grid;
// compare with it before using the result as an index.
constexpr QOUInteger kDesktopGridAllBits = std::numeric_limits<QOUInteger>::max();

// A count of columns or rows: rounded down, at least 1, at most the bitmap's limit (NaN is 1).
int64_t DesktopGridCount(double value, int64_t limit) {
    // Written as a negation so that NaN, which fails every ordered comparison, also gives 1 and
    // does not reach the cast.
    if (!(value >= 1)) return 1;
    // Compared as doubles before the cast, because converting a double beyond the range of int64_t
    // is undefined. Infinity ends here too.
    if (value >= static_cast<double>(limit)) return limit;
    return static_cast<int64_t>(std::floor(value));
}

// A grid coordinate truncated to a whole cell; NaN and everything far outside read as outside.
int64_t DesktopGridCoordinate(double value) {
    // Tested first, since clamping would hand NaN on to the cast.
    if (std::isnan(value)) return -1;
    // Well inside the range of int64_t, so the cast below is defined even for an infinite
    // coordinate.
    constexpr double kFar = 1e15;
    return static_cast<int64_t>(std::trunc(std::clamp(value, -kFar, kFar)));
}

// A bound of a candidate range of cells: rounded down and held to [-1, limit].
int64_t DesktopGridBound(double value, int64_t limit) {
    if (std::isnan(value)) return -1;
    // Clamping before the cast leaves room for callers to add or subtract 1 without overflow. For
    // example -0.25 gives -1 and 3.7 gives 3.
    return static_cast<int64_t>(std::floor(std::clamp(value, -1.0, static_cast<double>(limit))));
}

// Lets occupyGridSpotsForRect refuse a rectangle before dividing; sums and differences of infinite
// edges could turn into NaN.
bool DesktopGridFiniteRect(const QORect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

} // namespace

RV_TDesktopGridLayout* RV_TDesktopGridLayout::init() {
    // The field defaults already describe a grid, but the bitmap has to be sized from them: 500
    // less two margins of 4 is 492, and (492 - 32) / 32 + 1 = 15.375 gives 15 columns and 15 rows.
    updateGrid();
    return this;
}

RV_TDesktopGridLayout* RV_TDesktopGridLayout::initWithFrame_anchoredCellFrame_layoutStyle_justifiedLayout(
    QORect frame, QORect anchoredCellFrame, int32_t layoutStyle, bool justifiedLayout) {
    // Assigned directly, not through the setters, so that the grid is computed once, after all the
    // values are in place. The margins keep their defaults.
    _frame = frame;
    _anchoredCellFrame = anchoredCellFrame;
    _cellSize = anchoredCellFrame.size;
    _layoutStyle = layoutStyle;
    _justifiedLayout = justifiedLayout;
    updateGrid();
    return this;
}

RV_TDesktopGridLayout::~RV_TDesktopGridLayout() = default;

void RV_TDesktopGridLayout::setLayoutStyle(int32_t layoutStyle) {
    if (layoutStyle == _layoutStyle) return;
    _layoutStyle = layoutStyle;
    updateGrid();
}

void RV_TDesktopGridLayout::setFrame(QORect frame) {
    // An equal frame does not reach updateGrid, so margins changed beforehand are not picked up by
    // setting the same frame again.
    if (frame == _frame) return;
    _frame = frame;
    updateGrid();
}

void RV_TDesktopGridLayout::setAnchoredCellFrame(QORect anchoredCellFrame) {
    if (anchoredCellFrame == _anchoredCellFrame) return;
    _anchoredCellFrame = anchoredCellFrame;
    // Has to follow the anchored frame: the counts and cell positions use _cellSize, while the
    // overlap test in occupyGridSpotsForRect uses the anchored frame itself.
    _cellSize = anchoredCellFrame.size;
    updateGrid();
}

void RV_TDesktopGridLayout::setExpandsIfNeeded(bool expandsIfNeeded) {
    // The flag is kept in the bitmap alone, so there is no second copy to hold in step.
    if (expandsIfNeeded == fLayoutBitmap.Expands()) return;
    fLayoutBitmap.SetExpands(expandsIfNeeded);
    updateGrid();
}

TIconLayoutBitmap::LayoutStyle RV_TDesktopGridLayout::appliedStyle() const {
    // The orientation questions and the bitmap both take the style from here, so an unknown code
    // gives one consistent layout. layoutStyle() still returns the code as it was set.
    switch (_layoutStyle) {
    case 1:
        return TIconLayoutBitmap::kRowsRightToLeft;
    case 2:
        return TIconLayoutBitmap::kColumnsLeftToRight;
    case 3:
        return TIconLayoutBitmap::kColumnsRightToLeft;
    default:
        return TIconLayoutBitmap::kRowsLeftToRight;
    }
}

QOSize RV_TDesktopGridLayout::gridDimensions() const {
    return QOMakeSize(static_cast<double>(fLayoutBitmap.Width()),
                      static_cast<double>(fLayoutBitmap.Height()));
}

bool RV_TDesktopGridLayout::isVerticalLayout() const {
    const auto style = appliedStyle();
    return style == TIconLayoutBitmap::kColumnsLeftToRight || style == TIconLayoutBitmap::kColumnsRightToLeft;
}

bool RV_TDesktopGridLayout::isLTRLayout() const {
    const auto style = appliedStyle();
    return style == TIconLayoutBitmap::kRowsLeftToRight || style == TIconLayoutBitmap::kColumnsLeftToRight;
}

QORect RV_TDesktopGridLayout::layoutFrame() const {
    // The bottom margin goes on the origin, so row 0 lies next to it. The default frame gives (4,
    // 4, 492, 492).
    return QOMakeRect(_frame.origin.x + _leftMargin, _frame.origin.y + _bottomMargin,
                      _frame.size.width - _leftMargin - _rightMargin,
                      _frame.size.height - _topMargin - _bottomMargin);
}

QOSize RV_TDesktopGridLayout::calculateGridDimensions() const {
    const QORect layout = layoutFrame();
    const QOSize cell = _cellSize;
    double columns = 0, rows = 0;
    // Both directions must hold a cell before either is counted: with the default cells and
    // margins a frame of 500 × 20 gives 1 × 1, not 15 × 1.
    if (layout.size.width >= cell.width && layout.size.height >= cell.height) {
        columns = (layout.size.width - cell.width) / cell.width + 1;
        rows = (layout.size.height - cell.height) / cell.height + 1;
    }
    columns = std::floor(columns);
    rows = std::floor(rows);
    // NaN fails the comparison and becomes 1. An infinite count, from a cell width of 0, passes
    // and is cut to the bitmap's limit in updateGrid.
    return QOMakeSize(columns >= 1 ? columns : 1, rows >= 1 ? rows : 1);
}

void RV_TDesktopGridLayout::updateGrid() {
    fLayoutBitmap.SetStyle(appliedStyle());
    const QOSize dimensions = calculateGridDimensions();
    fLayoutBitmap.ResizeTo(DesktopGridCount(dimensions.width, TIconLayoutBitmap::kMaxWidth),
                           DesktopGridCount(dimensions.height, TIconLayoutBitmap::kMaxHeight), false);
}

double RV_TDesktopGridLayout::heightForRows(QOUInteger rows) const {
    // Independent of the present grid: three rows of 32 points with the default margins need 8 +
    // 96 = 104.
    return _topMargin + _bottomMargin + static_cast<double>(rows) * _cellSize.height;
}

bool RV_TDesktopGridLayout::getCellFrame_atGridLocation(QORect* cellFrame, QOPoint gridLocation) const {
    // The result for a location outside the grid, so that cellFrame is written in either case.
    QORect frame = QOMakeRect(0, 0, _cellSize.width, _cellSize.height);
    const double columns = static_cast<double>(fLayoutBitmap.Width());
    const double rows = static_cast<double>(fLayoutBitmap.Height());
    const bool inside =
        gridLocation.x >= 0 && gridLocation.y >= 0 && gridLocation.x < columns && gridLocation.y < rows;
    if (inside) {
        const QORect layout = layoutFrame();
        const double w = _cellSize.width, h = _cellSize.height;
        const bool ltr = isLTRLayout();
        // Right to left, column 0 ends at the right edge and the sign makes later columns step
        // left: in the default frame column 0 starts at 496 - 32 = 464 and column 2 at 400.
        const double x0 = ltr ? QORectGetMinX(layout) : QORectGetMaxX(layout) - w;
        const double sign = ltr ? 1 : -1;
        const double column = gridLocation.x;
        double offset = column * w;
        if (_justifiedLayout) {
            // The spare width is shared by columns + 1 equal gaps, on both sides and between.
            const double extra = std::max(layout.size.width - w * columns, 0.0);
            // In the default frame 492 - 15 × 32 = 12 spare points make 16 gaps of 0.75, so column
            // 0 starts at 4.75 and column 1 at 37.5. Columns wider in total than the frame leave
            // gaps of 0.
            const double gap = extra / (columns + 1);
            offset += (column + 1) * gap;
        }
        frame.origin.x = x0 + sign * offset;
        frame.origin.y = layout.origin.y + gridLocation.y * h;
    }
    if (cellFrame) *cellFrame = frame;
    return inside;
}

QOPoint RV_TDesktopGridLayout::anchorAtGridLocation(QOPoint gridLocation) const {
    QORect cell;
    // The answer is ignored, so a location outside the grid yields an ordinary-looking anchor.
    // Callers that need to know must check the location first.
    getCellFrame_atGridLocation(&cell, gridLocation);
    return QOMakePoint(std::round(cell.origin.x - _anchoredCellFrame.origin.x),
                       std::round(cell.origin.y - _anchoredCellFrame.origin.y));
}

QOPoint RV_TDesktopGridLayout::anchorForIndex(QOUInteger index) const {
    const auto columns = static_cast<QOUInteger>(fLayoutBitmap.Width());
    const auto rows = static_cast<QOUInteger>(fLayoutBitmap.Height());
    const bool vertical = isVerticalLayout();
    const QOUInteger major = vertical ? rows : columns;
    // Avoids dividing by zero; the location (-1, -1) leads to the anchor used outside the grid.
    if (major == 0) return anchorAtGridLocation(QOMakePoint(-1, -1));
    // With 15 rows in a column style, index 17 is 2 along and 1 across, which is column 1, row 2.
    const QOUInteger along = index % major, across = index / major;
    const QOPoint location = vertical ? QOMakePoint(static_cast<double>(across), static_cast<double>(along))
                                      : QOMakePoint(static_cast<double>(along), static_cast<double>(across));
    return anchorAtGridLocation(location);
}

QOUInteger RV_TDesktopGridLayout::nextMajorIndexFromIndex(QOUInteger index) const {
    const auto columns = static_cast<QOUInteger>(fLayoutBitmap.Width());
    const auto rows = static_cast<QOUInteger>(fLayoutBitmap.Height());
    const QOUInteger major = isVerticalLayout() ? rows : columns;
    if (major == 0) return kDesktopGridAllBits;
    if (index % major == 0) return index;
    const QOUInteger spots = columns * rows;
    if (index >= spots) return kDesktopGridAllBits;
    // In a 15 × 15 grid index 17 gives 30, while 216 gives 225, past the last cell 224, and so all
    // bits. The range test above ensures at least one spot, so spots - 1 cannot wrap.
    const QOUInteger next = (index / major + 1) * major;
    return next > spots - 1 ? kDesktopGridAllBits : next;
}

QOUInteger RV_TDesktopGridLayout::numberOfGridSpots() const {
    return static_cast<QOUInteger>(fLayoutBitmap.Width()) * static_cast<QOUInteger>(fLayoutBitmap.Height());
}

QOPoint RV_TDesktopGridLayout::nearestGridLocation(QOPoint point) const {
    // Without this test NaN would fail each comparison below and be answered as column or row 0.
    if (std::isnan(point.x) || std::isnan(point.y)) return QOMakePoint(-1, -1);
    const int64_t columns = fLayoutBitmap.Width();
    const int64_t rows = fLayoutBitmap.Height();

    double column = 0;
    const bool ltr = isLTRLayout();
    if (point.x < QORectGetMinX(_frame)) {
        // In a right-to-left grid the left is the far side, so the answer is the column count, one
        // past the last column.
        column = ltr ? 0 : static_cast<double>(columns);
    } else if (point.x > QORectGetMaxX(_frame)) {
        column = ltr ? static_cast<double>(columns) : 0;
    } else {
        double best = std::numeric_limits<double>::infinity();
        for (int64_t c = 0; c < columns; ++c) {
            const double distance = std::fabs(point.x - anchorAtGridLocation(QOMakePoint(c, 0)).x);
            if (distance < best) {
                best = distance;
                column = static_cast<double>(c);
            } else if (distance > best) {
                break;
            }
        }
    }

    double row = 0;
    if (point.y < QORectGetMinY(_frame)) {
        row = 0;
    } else if (point.y > QORectGetMaxY(_frame)) {
        row = static_cast<double>(rows);
    } else {
        double best = std::numeric_limits<double>::infinity();
        for (int64_t r = 0; r < rows; ++r) {
            // Column 0 will do for the whole search, because a row's y does not depend on the
            // column.
            const double distance = std::fabs(point.y - anchorAtGridLocation(QOMakePoint(0, r)).y);
            if (distance < best) {
                best = distance;
                row = static_cast<double>(r);
            } else if (distance > best) {
                break;
            }
        }
    }
    return QOMakePoint(std::floor(column), std::floor(row));
}

QOPoint RV_TDesktopGridLayout::gridLocationInDirection_fromAnchor(int32_t direction, QOPoint point) const {
    const QOPoint nearest = nearestGridLocation(point);
    if (nearest.x < 0 || nearest.y < 0) return QOMakePoint(-1, -1);
    const QOPoint anchor = anchorAtGridLocation(nearest);

    // Codes 0 and 2 look on the left of the point, 1 and 3 on its right; in a right-to-left grid
    // the columns on the left have the higher numbers.
    const bool leftSide = direction == 0 || direction == 2;
    const double step = isLTRLayout() ? 1 : -1;
    double column = nearest.x;
    // With default cells, the point (50, 50) is nearest to column 1, whose anchor is 36. Codes 0
    // and 2 stay there because 50 lies right of 36, and codes 1 and 3 step to column 2. A point
    // exactly on the anchor counts as right of the cell before it.
    if (leftSide) {
        if (point.x <= anchor.x) column -= step;
    } else {
        if (point.x > anchor.x) column += step;
    }
    // Codes 0 and 1 look at the lower-numbered rows, 2 and 3 at the higher-numbered ones.
    const bool lowerRows = direction == 0 || direction == 1;
    double row = nearest.y;
    if (lowerRows) {
        if (point.y <= anchor.y) row -= 1;
    } else {
        if (point.y > anchor.y) row += 1;
    }

    column = std::floor(column);
    row = std::floor(row);
    const QOSize dimensions = gridDimensions();
    // Stepping off an edge is reported as no location and not pulled back to the border cell.
    if (column < 0 || row < 0 || column >= dimensions.width || row >= dimensions.height)
        return QOMakePoint(-1, -1);
    return QOMakePoint(column, row);
}

bool RV_TDesktopGridLayout::itemAtLocation(const QOPoint* gridLocation) const {
    if (!gridLocation) return false;
    return fLayoutBitmap.ItemAtLocation(DesktopGridCoordinate(gridLocation->x),
                                        DesktopGridCoordinate(gridLocation->y));
}

bool RV_TDesktopGridLayout::setItemLocation(const QOPoint* gridLocation) {
    if (!gridLocation) return false;
    return fLayoutBitmap.SetItemLocation(DesktopGridCoordinate(gridLocation->x),
                                         DesktopGridCoordinate(gridLocation->y));
}

void RV_TDesktopGridLayout::clearAllItemLocations() {
    fLayoutBitmap.ClearAllItemLocations();
}

bool RV_TDesktopGridLayout::nextOpenLocation(QOPoint* gridLocation) {
    TIconLayoutBitmap::Location location;
    // The result says that the grid is full, not that a cell was found; the location itself has to
    // be checked for -1.
    const bool full = fLayoutBitmap.NextOpenLocation(location);
    if (gridLocation)
        *gridLocation = QOMakePoint(static_cast<double>(location.x), static_cast<double>(location.y));
    return full;
}

std::vector<QOPoint> RV_TDesktopGridLayout::occupyGridSpots(QOUInteger count) {
    std::vector<QOPoint> anchors;
    if (count == 0) return anchors;
    // Capped by the present number of cells, so a huge count does not allocate memory up front.
    anchors.reserve(std::min(count, numberOfGridSpots()));
    for (QOUInteger remaining = count; remaining > 0; --remaining) {
        QOPoint location;
        const bool full = nextOpenLocation(&location);
        // Growth comes before the next search, so that search finds the new cells.
        if (full && expandsIfNeeded()) {
            // Room for every cell still to reserve in one step.
            const auto columns = static_cast<QOUInteger>(fLayoutBitmap.Width());
            const auto rows = static_cast<QOUInteger>(fLayoutBitmap.Height());
            if (isVerticalLayout()) {
                // The quotient plus 1 rounds up: with 15 rows and 40 cells remaining, 40 / 15 + 1
                // adds 3 columns, or 45 cells. The cap keeps the sum from overflowing for a huge
                // count.
                const QOUInteger more = std::min<QOUInteger>(remaining / rows, TIconLayoutBitmap::kMaxWidth);
                fLayoutBitmap.SetWidth(static_cast<int64_t>(more + columns + 1), true);
            } else {
                const QOUInteger more =
                    std::min<QOUInteger>(remaining / columns, TIconLayoutBitmap::kMaxHeight);
                fLayoutBitmap.SetHeight(static_cast<int64_t>(more + rows + 1), true);
            }
        }
        // No open cell ends the loop, so the result can hold fewer anchors than were asked for.
        if (location.x == -1 || location.y == -1) break;
        anchors.push_back(anchorAtGridLocation(location));
        setItemLocation(&location);
    }
    return anchors;
}

void RV_TDesktopGridLayout::occupyGridSpotsForRect(const QORect* rect) {
    if (!rect || !DesktopGridFiniteRect(*rect)) return;
    const double w = _cellSize.width, h = _cellSize.height;
    // The divisions below need positive, finite cell sides; the negated form also refuses NaN.
    if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h)) return;
    const QORect r = *rect;

    QOPoint first = anchorForIndex(0);
    // An anchor is the cell's origin less the anchored frame's origin, so adding that back gives
    // the corner of cell 0.
    first.x += _anchoredCellFrame.origin.x;
    first.y += _anchoredCellFrame.origin.y;
    // In cells from the first cell. Right to left, columns are counted from the first cell's
    // right edge to the rectangle's right edge, so that a rectangle wider than a cell covers the
    // columns under all of it.
    const double fx =
        isLTRLayout() ? (r.origin.x - first.x) / w : ((first.x + w) - (r.origin.x + r.size.width)) / w;
    const double fy = (r.origin.y - first.y) / h;
    const double fw = r.size.width / w;
    const double fh = r.size.height / h;

    // Taken before clipping to the grid, because the growth below needs the full extent. With
    // default cells, a rectangle from x = 40 to 90 reaches (90 - 4) / 32 = 2.69, so column 2.
    const int64_t lastColumnWanted = DesktopGridBound(fx + fw, TIconLayoutBitmap::kMaxWidth);
    const int64_t lastRowWanted = DesktopGridBound(fy + fh, TIconLayoutBitmap::kMaxHeight);
    if (fLayoutBitmap.Expands()) {
        // Growth adds columns in column styles and rows in row styles; what sticks out in the
        // other direction is clipped by the bounds below.
        if (isVerticalLayout()) {
            if (lastColumnWanted + 1 > fLayoutBitmap.Width())
                fLayoutBitmap.SetWidth(lastColumnWanted + 1, true);
        } else {
            if (lastRowWanted + 1 > fLayoutBitmap.Height()) fLayoutBitmap.SetHeight(lastRowWanted + 1, true);
        }
    }

    // One more cell on each side absorbs the justified gaps; only cells that overlap are marked.
    const int64_t firstColumn = std::max<int64_t>(DesktopGridBound(fx, TIconLayoutBitmap::kMaxWidth) - 1, 0);
    const int64_t firstRow = std::max<int64_t>(DesktopGridBound(fy, TIconLayoutBitmap::kMaxHeight) - 1, 0);
    // Read after the growth, so that newly added cells are included.
    const int64_t lastColumn = std::min(lastColumnWanted + 1, fLayoutBitmap.Width() - 1);
    const int64_t lastRow = std::min(lastRowWanted + 1, fLayoutBitmap.Height() - 1);
    for (int64_t column = firstColumn; column <= lastColumn; ++column) {
        for (int64_t row = firstRow; row <= lastRow; ++row) {
            const QOPoint location = QOMakePoint(static_cast<double>(column), static_cast<double>(row));
            const QOPoint anchor = anchorAtGridLocation(location);
            const QORect cell = QOOffsetRect(_anchoredCellFrame, anchor.x, anchor.y);
            // In the example above columns 0 to 3 are tried, and 1 and 2 overlap and are marked.
            // Rectangles that merely touch along an edge do not intersect.
            if (QOIntersectsRect(cell, r)) fLayoutBitmap.SetItemLocation(column, row);
        }
    }
}
