// Operations on the icon grid: its occupancy bitmap alone, and a view grid layout controller
// configured, snapped and asked for free anchors, with any sizes, coordinates and orders.
//
// Checks, after every operation: the bitmap never exceeds 2000 × 50000 cells and holds exactly
// its rows of bytes; no bit beyond a row's last column is set; a cell is occupied only when it was
// marked (the bitmap alone: exactly the cells a model marked and a resize kept; the grid: cells
// under an obstacle or handed out); every cell before the search cursor in search order is
// occupied; a free cell handed out is inside the grid and was free, and none is handed out only
// when every cell is taken and the grid may not grow. Snaps leave the icons that are not snapped
// where they were and, with unique spots on a grid of whole cells, never give two moved icons one
// position.
//
// Input: one operation a line, a letter and numbers (decimal; "nan" and "inf" where a coordinate
// is read). The bitmap: "r W H P" resize (P: keep the bits), "w W P", "h H P", "m X Y" mark,
// "n" next open cell, "c" clear, "s S" style, "e E" expansion. The controller: "B X Y W H" bounds,
// "I T L B R" insets, "C X Y W H" cell frame, "o R" rows, "l L" left to right, "S U X1 Y1 X2 Y2 …"
// snap every icon but each third (U: unique; "-1 -1" is the invalid anchor), "F N X1 Y1 …" free
// anchors, "R X Y W H" cells under a rectangle.
#include "support/FuzzSupport.h"

#include "Browser/IconView/RV_TGridLayoutController.h"
#include "Platform/Object/QOCheck.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Location = TIconLayoutBitmap::Location;
using CellSet = std::set<std::pair<int64_t, int64_t>>;

// Cells checked one by one only in grids up to this many cells.
constexpr int64_t kIconGridFuzzCellLimit = 1 << 14;

std::vector<std::string> IconGridFuzzTokens(std::string_view line) {
    std::vector<std::string> tokens;
    std::istringstream in{std::string(line)};
    std::string token;
    while (in >> token && tokens.size() < 64)
        tokens.push_back(token);
    return tokens;
}

long IconGridFuzzInt(const std::vector<std::string>& t, size_t i) {
    return i < t.size() ? rovanfuzz::Number(t[i]) : 0;
}

double IconGridFuzzDouble(const std::vector<std::string>& t, size_t i) {
    if (i >= t.size()) return 0;
    char* end = nullptr;
    const double v = std::strtod(t[i].c_str(), &end);
    return end && *end == 0 ? v : 0;
}

bool IconGridFuzzFlag(const std::vector<std::string>& t, size_t i) {
    return IconGridFuzzInt(t, i) != 0;
}

std::string IconGridFuzzShow(Location l) {
    return "(" + std::to_string(l.x) + ", " + std::to_string(l.y) + ")";
}

// Whether a cell lies before another in the bitmap's search order.
bool IconGridFuzzPrecedes(const TIconLayoutBitmap& b, int64_t x, int64_t y, Location cursor) {
    if (b.IsColumnOrder()) return x < cursor.x || (x == cursor.x && y < cursor.y);
    return y < cursor.y || (y == cursor.y && x < cursor.x);
}

int64_t IconGridFuzzOccupied(const TIconLayoutBitmap& b) {
    int64_t count = 0;
    for (uint8_t byte : b.Bytes())
        count += __builtin_popcount(byte);
    return count;
}

// The invariants every bitmap keeps, whoever changed it.
void CheckIconGridBitmap(const TIconLayoutBitmap& b) {
    QO_FATAL_CHECK(b.Width() >= 0 && b.Width() <= TIconLayoutBitmap::kMaxWidth, "width out of range");
    QO_FATAL_CHECK(b.Height() >= 0 && b.Height() <= TIconLayoutBitmap::kMaxHeight, "height out of range");
    QO_FATAL_CHECK(b.RowStride() == (b.Width() + 7) / 8, "row stride not the width's bytes");
    QO_FATAL_CHECK(static_cast<int64_t>(b.Bytes().size()) == b.Height() * b.RowStride(),
                   "bytes not the rows");
    if (b.Width() % 8 != 0) {
        const uint8_t beyond = static_cast<uint8_t>(~((1u << (b.Width() % 8)) - 1));
        for (int64_t row = 0; row < b.Height(); ++row)
            QO_FATAL_CHECK(
                (b.Bytes()[static_cast<size_t>(row * b.RowStride() + b.RowStride() - 1)] & beyond) == 0,
                "a bit beyond the last column of row " + std::to_string(row));
    }
    const Location cursor = b.LastOpenLocation();
    if (cursor == Location{-1, -1}) return;
    QO_FATAL_CHECK(cursor.x >= 0 && cursor.y >= 0 && cursor.x <= b.Width() && cursor.y <= b.Height(),
                   "the cursor " + IconGridFuzzShow(cursor) + " left the grid");
    if (b.Width() * b.Height() > kIconGridFuzzCellLimit) return;
    for (int64_t x = 0; x < b.Width(); ++x)
        for (int64_t y = 0; y < b.Height(); ++y)
            if (IconGridFuzzPrecedes(b, x, y, cursor))
                QO_FATAL_CHECK(b.ItemAtLocation(x, y), "the free cell " + IconGridFuzzShow({x, y}) +
                                                           " lies before the cursor " +
                                                           IconGridFuzzShow(cursor));
}

// What a hand-out is checked against: the bitmap as it was before the search.
struct IconGridFuzzBefore {
    int64_t width, height;
    bool expands, columnOrder;
};

IconGridFuzzBefore IconGridFuzzState(const TIconLayoutBitmap& b) {
    return {b.Width(), b.Height(), b.Expands(), b.IsColumnOrder()};
}

// A handed-out cell: inside, free, and none only when nothing is free and nothing may grow.
void CheckIconGridHandOut(const IconGridFuzzBefore& before, const TIconLayoutBitmap& after, Location l,
                          bool full) {
    if (l == Location{-1, -1}) {
        QO_FATAL_CHECK(full, "no cell but not full");
        // Nothing grew, so the bits are as they were.
        QO_FATAL_CHECK(IconGridFuzzOccupied(after) == before.width * before.height,
                       "no cell while one is free");
        const bool grows =
            before.expands && (before.columnOrder ? before.width < TIconLayoutBitmap::kMaxWidth
                                                  : before.height < TIconLayoutBitmap::kMaxHeight);
        QO_FATAL_CHECK(!grows, "no cell from a bitmap that may grow");
        return;
    }
    QO_FATAL_CHECK(l.x >= 0 && l.y >= 0 && l.x < after.Width() && l.y < after.Height(),
                   "the cell " + IconGridFuzzShow(l) + " lies outside");
    QO_FATAL_CHECK(!after.ItemAtLocation(l.x, l.y), "the cell " + IconGridFuzzShow(l) + " was taken");
    const bool grew = after.Width() != before.width || after.Height() != before.height;
    const bool last = l.x == after.Width() - 1 && l.y == after.Height() - 1;
    QO_FATAL_CHECK(full == (!grew && last), "full answered wrongly for " + IconGridFuzzShow(l));
}

// Exactly the cells of the model are occupied.
void CheckIconGridModel(const TIconLayoutBitmap& b, const CellSet& model) {
    QO_FATAL_CHECK(IconGridFuzzOccupied(b) == static_cast<int64_t>(model.size()),
                   "occupied cells " + std::to_string(IconGridFuzzOccupied(b)) + ", marked " +
                       std::to_string(model.size()));
    for (const auto& [x, y] : model)
        QO_FATAL_CHECK(b.ItemAtLocation(x, y), "a marked cell is free");
}

// The bitmap against a model of the cells marked and kept.
void RunIconGridBitmapLine(TIconLayoutBitmap& b, CellSet& model, const std::vector<std::string>& t) {
    const char op = t[0][0];
    auto keepInside = [&] {
        for (auto it = model.begin(); it != model.end();)
            it = it->first < b.Width() && it->second < b.Height() ? std::next(it) : model.erase(it);
    };
    switch (op) {
    case 'r': {
        const int64_t w = b.Width(), h = b.Height();
        const bool preserve = IconGridFuzzFlag(t, 3);
        b.ResizeTo(IconGridFuzzInt(t, 1), IconGridFuzzInt(t, 2), preserve);
        if (preserve)
            keepInside();
        else if (w != b.Width() || h != b.Height())
            model.clear();
        break;
    }
    case 'w':
    case 'h': {
        const int64_t w = b.Width(), h = b.Height();
        const bool preserve = IconGridFuzzFlag(t, 2);
        if (op == 'w')
            b.SetWidth(IconGridFuzzInt(t, 1), preserve);
        else
            b.SetHeight(IconGridFuzzInt(t, 1), preserve);
        if (preserve)
            keepInside();
        else if (w != b.Width() || h != b.Height())
            model.clear();
        break;
    }
    case 'm': {
        const int64_t x = IconGridFuzzInt(t, 1), y = IconGridFuzzInt(t, 2);
        const bool wasSet = b.ItemAtLocation(x, y);
        const bool set = b.SetItemLocation(x, y);
        QO_FATAL_CHECK(!(set && wasSet), "a marked cell newly set");
        if (set) model.insert({x, y});
        QO_FATAL_CHECK(set || wasSet || x < 0 || y < 0 || x >= TIconLayoutBitmap::kMaxWidth ||
                           y >= TIconLayoutBitmap::kMaxHeight ||
                           (!b.Expands() && (x >= b.Width() || y >= b.Height())),
                       "a cell refused that may be marked");
        keepInside();
        break;
    }
    case 'n': {
        const IconGridFuzzBefore before = IconGridFuzzState(b);
        Location l;
        const bool full = b.NextOpenLocation(l);
        CheckIconGridHandOut(before, b, l, full);
        keepInside();
        break;
    }
    case 'c':
        b.ClearAllItemLocations();
        model.clear();
        break;
    case 's': {
        const auto style = static_cast<TIconLayoutBitmap::LayoutStyle>(IconGridFuzzInt(t, 1) & 3);
        if (style != b.Style()) model.clear();
        b.SetStyle(style);
        break;
    }
    case 'e':
        b.SetExpands(IconGridFuzzFlag(t, 1));
        break;
    default:
        return;
    }
    CheckIconGridBitmap(b);
    // Large bitmaps are counted once, at the end of the input.
    if (b.Width() * b.Height() <= (int64_t(1) << 20)) CheckIconGridModel(b, model);
}

QORect IconGridFuzzRect(const std::vector<std::string>& t) {
    return QOMakeRect(IconGridFuzzDouble(t, 1), IconGridFuzzDouble(t, 2), IconGridFuzzDouble(t, 3),
                      IconGridFuzzDouble(t, 4));
}

std::vector<QOPoint> IconGridFuzzPoints(const std::vector<std::string>& t, size_t first) {
    std::vector<QOPoint> points;
    for (size_t i = first; i + 1 < t.size() && points.size() < 24; i += 2)
        points.push_back(QOMakePoint(IconGridFuzzDouble(t, i), IconGridFuzzDouble(t, i + 1)));
    return points;
}

// Whether distinct cells have distinct anchors: whole, finite cells on a modest frame.
bool IconGridFuzzWholeCells(RV_TDesktopGridLayout* grid) {
    const QOSize c = grid->cellSize();
    const QORect f = grid->frame();
    const double margins[] = {grid->leftMargin(), grid->rightMargin(), grid->topMargin(),
                              grid->bottomMargin()};
    for (double m : margins)
        if (!std::isfinite(m) || std::fabs(m) > 1e6) return false;
    return c.width >= 1 && c.height >= 1 && c.width < 1e6 && c.height < 1e6 && std::isfinite(f.origin.x) &&
           std::isfinite(f.origin.y) && std::isfinite(f.size.width) && std::isfinite(f.size.height) &&
           std::fabs(f.origin.x) + std::fabs(f.size.width) < 1e6 &&
           std::fabs(f.origin.y) + std::fabs(f.size.height) < 1e6;
}

// Every occupied cell lies under an obstacle or was handed out.
void CheckIconGridMarks(RV_TDesktopGridLayout* grid, const QORect& cellFrame,
                        const std::vector<QORect>& obstacles, const std::vector<QOPoint>& handedOut) {
    const TIconLayoutBitmap& b = grid->layoutBitmap();
    if (b.Width() * b.Height() > kIconGridFuzzCellLimit) return;
    for (int64_t x = 0; x < b.Width(); ++x) {
        for (int64_t y = 0; y < b.Height(); ++y) {
            if (!b.ItemAtLocation(x, y)) continue;
            const QOPoint anchor = grid->anchorAtGridLocation(QOMakePoint(x, y));
            const QORect cell = QOOffsetRect(cellFrame, anchor.x, anchor.y);
            bool explained = false;
            for (const QOPoint& p : handedOut)
                explained = explained || p == anchor;
            for (const QORect& r : obstacles)
                explained = explained || QOIntersectsRect(cell, r);
            QO_FATAL_CHECK(explained, "the cell " + IconGridFuzzShow({x, y}) + " is occupied unmarked");
        }
    }
}

void RunIconGridControllerLine(RV_TViewGridLayoutController* controller, const std::vector<std::string>& t) {
    const QORect any{};
    RV_TDesktopGridLayout* grid = controller->delegate()->gridLayoutForRect(&any);
    switch (t[0][0]) {
    case 'B': {
        const QORect bounds = IconGridFuzzRect(t);
        controller->setLayoutBounds(&bounds);
        break;
    }
    case 'I': {
        const QOEdgeInsets insets{IconGridFuzzDouble(t, 1), IconGridFuzzDouble(t, 2),
                                  IconGridFuzzDouble(t, 3), IconGridFuzzDouble(t, 4)};
        controller->setLayoutInsets(&insets);
        break;
    }
    case 'C':
        controller->setAnchoredCellFrame(IconGridFuzzRect(t));
        break;
    case 'o':
        controller->setLayoutInRows(IconGridFuzzFlag(t, 1));
        break;
    case 'l':
        controller->setIsLTRLayout(IconGridFuzzFlag(t, 1));
        break;
    case 'S': {
        const bool unique = IconGridFuzzFlag(t, 1);
        std::vector<QOPoint> points = IconGridFuzzPoints(t, 2);
        const std::vector<QOPoint> before = points;
        TQORef<QOMutableIndexSet> toSnap = AdoptQORef(QOMutableIndexSet::newMutableIndexSet());
        for (size_t i = 0; i < points.size(); ++i)
            if (i % 3 != 2) toSnap->addIndex(i);
        controller->snapIndexes_ofAnchorPointsToGrid_unique(toSnap, &points, unique);
        std::set<std::pair<double, double>> moved;
        size_t movedCount = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            const bool same = points[i] == before[i] ||
                              (std::isnan(points[i].x) && std::isnan(before[i].x)) ||
                              (std::isnan(points[i].y) && std::isnan(before[i].y));
            if (!toSnap->containsIndex(i) && !(before[i] == QOMakePoint(-1, -1)))
                QO_FATAL_CHECK(same, "an icon that is not snapped moved");
            if (!same) {
                if (IconGridFuzzWholeCells(grid))
                    QO_FATAL_CHECK(std::isfinite(points[i].x) && std::isfinite(points[i].y),
                                   "an icon moved to a position that is not finite");
                moved.insert({points[i].x, points[i].y});
                ++movedCount;
            }
        }
        if (unique && IconGridFuzzWholeCells(grid))
            QO_FATAL_CHECK(moved.size() == movedCount, "two icons snapped to one spot");
        break;
    }
    case 'F': {
        const long n = IconGridFuzzInt(t, 1);
        const QOUInteger count = n < 0 ? 0 : static_cast<QOUInteger>(n % 200);
        const std::vector<QOPoint> occupied = IconGridFuzzPoints(t, 2);
        const std::vector<QOPoint> free =
            controller->findAvailableAnchorPoints_occupiedAnchorPoints(count, &occupied);
        QO_FATAL_CHECK(free.size() <= count, "more free anchors than asked");
        if (count == 0) break;
        const QORect cellFrame = controller->anchoredCellFrame();
        std::vector<QORect> obstacles;
        for (const QOPoint& p : occupied)
            if (!(p == QOMakePoint(-1, -1))) obstacles.push_back(QOOffsetRect(cellFrame, p.x, p.y));
        if (IconGridFuzzWholeCells(grid)) {
            std::set<std::pair<double, double>> distinct;
            for (const QOPoint& p : free)
                distinct.insert({p.x, p.y});
            QO_FATAL_CHECK(distinct.size() == free.size(), "one free anchor handed out twice");
            CheckIconGridMarks(grid, cellFrame, obstacles, free);
        }
        break;
    }
    case 'R': {
        // Rectangles up to 512 points a side, on grids of up to a million cells, keep a run short.
        QORect rect = IconGridFuzzRect(t);
        rect.size.width = std::fmin(rect.size.width, 512);
        rect.size.height = std::fmin(rect.size.height, 512);
        if (grid->numberOfGridSpots() > (1u << 20)) break;
        grid->clearAllItemLocations();
        grid->occupyGridSpotsForRect(&rect);
        CheckIconGridMarks(grid, controller->anchoredCellFrame(), {rect}, {});
        break;
    }
    default:
        return;
    }
    CheckIconGridBitmap(grid->layoutBitmap());
    const QOSize dimensions = grid->gridDimensions();
    QO_FATAL_CHECK(dimensions.width >= 1 && dimensions.height >= 1, "a grid without cells");
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const Lines lines(data, size);
    TIconLayoutBitmap bitmap;
    CellSet model;
    auto controller = AdoptQORef((new RV_TViewGridLayoutController)->init());
    for (size_t i = 0; i < lines.count() && i < 96; ++i) {
        const std::vector<std::string> tokens = IconGridFuzzTokens(lines[i]);
        if (tokens.empty() || tokens[0].empty()) continue;
        const char op = tokens[0][0];
        if (op >= 'a' && op <= 'z' && op != 'o' && op != 'l')
            RunIconGridBitmapLine(bitmap, model, tokens);
        else
            RunIconGridControllerLine(controller, tokens);
    }
    CheckIconGridModel(bitmap, model);
}
