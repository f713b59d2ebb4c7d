/*
 * Finding a cell and marking it are separate steps: `NextOpenLocation` moves the cursor to the
 * free cell it hands out, but only `SetItemLocation` sets the cell's bit, so a second search
 * without marking answers the same cell. Each change of size ends in `ResizeTo`, which moves the
 * bits and then corrects the cursor, so that a search may start there without looking at earlier
 * cells. No method frees a single cell; bits go only through a clear, a change of style or a
 * resize.
 */
#include "Browser/IconView/TIconLayoutBitmap.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr TIconLayoutBitmap::Location kIconBitmapNoLocation{-1, -1};

// Rounds up to whole bytes: 8 columns take 1 byte, 10 columns take (10 + 7) / 8 = 2.
int64_t IconBitmapStrideForWidth(int64_t width) {
    return (width + 7) / 8;
}

} // namespace

void TIconLayoutBitmap::ResizeTo(int64_t width, int64_t height, bool preserve) {
    width = std::clamp<int64_t>(width, 1, kMaxWidth);
    height = std::clamp<int64_t>(height, 1, kMaxHeight);
    if (width == fWidth && height == fHeight) return;

    const int64_t rowStride = IconBitmapStrideForWidth(width);
    const int64_t byteCount = height * rowStride;
    const int64_t oldWidth = fWidth;
    const int64_t oldHeight = fHeight;
    if (preserve) {
        UpdateBitmap(byteCount, rowStride, width, height);
    } else {
        fBitmap.assign(static_cast<size_t>(byteCount), 0);
        // No bit is left, so no cell before the cursor is occupied any more.
        fLastOpenLocation = kIconBitmapNoLocation;
    }

    Location& cursor = fLastOpenLocation;
    // A cursor exactly one past the last column or row is kept: the cells before it are still
    // occupied, and the searches step over that edge.
    if (width < cursor.x || height < cursor.y) {
        cursor = kIconBitmapNoLocation;
    } else if (IsColumnOrder()) {
        // New rows add free cells to columns already passed. With 3 rows and the cursor at (2, 1),
        // growing to 5 rows puts free cells at (0, 3) and (0, 4), so the cursor returns to (0, 3).
        // In column 0 the new cells still lie ahead of it.
        if (cursor.x >= 1 && height > oldHeight) cursor = {0, oldHeight};
    } else {
        if (cursor.y >= 1 && width > oldWidth) cursor = {oldWidth, 0};
    }
    // Written last, because `UpdateBitmap` reads the old width, height and stride from these
    // fields.
    fWidth = width;
    fHeight = height;
    fRowStride = rowStride;
}

void TIconLayoutBitmap::UpdateBitmap(int64_t byteCount, int64_t rowStride, int64_t width, int64_t height) {
    // An equal width means an equal stride: the rows keep their places, and the other branch only
    // appends zeroed rows or cuts off the last ones.
    if (width != fWidth && !fBitmap.empty() && byteCount > 0) {
        std::vector<uint8_t> reshaped(static_cast<size_t>(byteCount), 0);
        const int64_t rows = std::min(fHeight, height);
        const int64_t keptColumns = std::min(fWidth, width);
        const int64_t bytesPerRow = IconBitmapStrideForWidth(keptColumns);
        // The last byte copied of a narrower row also holds the columns beyond the new width:
        // they are cleared, or a later growth would bring them back as occupied cells.
        const uint8_t tailMask =
            keptColumns % 8 == 0 ? 0xFF : static_cast<uint8_t>((1u << (keptColumns % 8)) - 1);
        for (int64_t row = 0; row < rows; ++row) {
            const uint8_t* from = fBitmap.data() + row * fRowStride;
            uint8_t* to = reshaped.data() + row * rowStride;
            std::copy(from, from + bytesPerRow, to);
            if (bytesPerRow > 0) to[bytesPerRow - 1] &= tailMask;
        }
        fBitmap = std::move(reshaped);
    } else {
        fBitmap.resize(static_cast<size_t>(byteCount), 0);
    }
}

void TIconLayoutBitmap::SetWidth(int64_t width, bool preserve) {
    width = std::max<int64_t>(width, 1);
    if (width != fWidth) ResizeTo(width, fHeight, preserve);
}

void TIconLayoutBitmap::SetHeight(int64_t height, bool preserve) {
    height = std::max<int64_t>(height, 1);
    if (height != fHeight) ResizeTo(fWidth, height, preserve);
}

bool TIconLayoutBitmap::ItemAtLocation(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return false;
    return (fBitmap[static_cast<size_t>(y * fRowStride + x / 8)] >> (x % 8)) & 1;
}

bool TIconLayoutBitmap::SetItemLocation(int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= kMaxWidth || y >= kMaxHeight) return false;
    if (x >= fWidth || y >= fHeight) {
        if (!fExpands) return false;
        // The limits were checked above, so the clamp in `ResizeTo` cannot cut off the requested
        // cell. The reference below is taken after this call, since resizing may reallocate the
        // bytes.
        ResizeTo(std::max(x + 1, fWidth), std::max(y + 1, fHeight), true);
    }
    uint8_t& byte = fBitmap[static_cast<size_t>(y * fRowStride + x / 8)];
    const uint8_t bit = static_cast<uint8_t>(1u << (x % 8));
    if (byte & bit) return false;
    byte |= bit;
    return true;
}

void TIconLayoutBitmap::ClearAllItemLocations() {
    if (!fBitmap.empty()) std::memset(fBitmap.data(), 0, fBitmap.size());
    fLastOpenLocation = kIconBitmapNoLocation;
}

uint8_t TIconLayoutBitmap::LastByteMask() const {
    return fWidth % 8 == 0 ? 0xFF : static_cast<uint8_t>((1u << (fWidth % 8)) - 1);
}

bool TIconLayoutBitmap::SearchRows(int64_t startX, int64_t startY, Location& location) const {
    if (startX >= fWidth) {
        // Every cell of the cursor's row is behind it: the search goes on with the next row.
        startX = 0;
        ++startY;
    }
    const int64_t total = static_cast<int64_t>(fBitmap.size());
    const uint8_t lastMask = LastByteMask();
    int64_t index = startY * fRowStride + startX / 8;
    while (index < total) {
        const int64_t row = index / fRowStride;
        const int64_t byteInRow = index % fRowStride;
        // With 10 columns the second byte of a row is complete at 0x03; compared with 0xFF it
        // would never count as full.
        const uint8_t complete = byteInRow == fRowStride - 1 ? lastMask : 0xFF;
        if (fBitmap[static_cast<size_t>(index)] == complete) {
            ++index;
            continue;
        }
        // Only the byte holding the start is entered in its middle; any other is examined from its
        // first column.
        const int64_t firstColumn = row == startY && byteInRow == startX / 8 ? startX : byteInRow * 8;
        for (int64_t x = firstColumn; x < fWidth; ++x) {
            if (!ItemAtLocation(x, row)) {
                location = {x, row};
                return true;
            }
        }
        // Nothing free up to the end of this row: the next row's first byte.
        index = (row + 1) * fRowStride;
    }
    return false;
}

// Neighbouring cells of a column lie in different bytes, so they are tested one by one, without
// the whole-byte skip of `SearchRows`.
bool TIconLayoutBitmap::SearchColumns(int64_t startX, int64_t startY, Location& location) const {
    if (startY >= fHeight) {
        startY = 0;
        ++startX;
    }
    for (int64_t x = startX; x < fWidth; ++x) {
        for (int64_t y = x == startX ? startY : 0; y < fHeight; ++y) {
            if (!ItemAtLocation(x, y)) {
                location = {x, y};
                return true;
            }
        }
    }
    return false;
}

bool TIconLayoutBitmap::NextOpenLocation(Location& location) {
    // A cursor of (-1, -1) starts the search at (0, 0).
    const int64_t startX = std::max<int64_t>(fLastOpenLocation.x, 0);
    const int64_t startY = std::max<int64_t>(fLastOpenLocation.y, 0);
    Location found;
    const bool columns = IsColumnOrder();
    if (columns ? SearchColumns(startX, startY, found) : SearchRows(startX, startY, found)) {
        fLastOpenLocation = found;
        location = found;
        // All cells before the cursor are occupied, so a free last cell is the only one left. It
        // is still unmarked when this answers true.
        return found.x == fWidth - 1 && found.y == fHeight - 1;
    }

    // Full. An expanding bitmap takes one more line while it may; at its limits it stays full.
    const bool canGrow = fExpands && (columns ? fWidth < kMaxWidth : fHeight < kMaxHeight);
    if (!canGrow) {
        // With the cursor reset, the next call searches the whole grid again.
        fLastOpenLocation = kIconBitmapNoLocation;
        location = kIconBitmapNoLocation;
        return true;
    }
    if (columns) {
        // A 0 × 0 bitmap becomes 1 × 1 here, since `ResizeTo` raises the height to 1, and the cell
        // handed out is (0, 0).
        ResizeTo(fWidth + 1, fHeight, true);
        found = {fWidth - 1, 0};
    } else {
        ResizeTo(fWidth, fHeight + 1, true);
        found = {0, fHeight - 1};
    }
    fLastOpenLocation = found;
    location = found;
    return false;
}

void TIconLayoutBitmap::SetStyle(LayoutStyle style) {
    if (style == fStyle) return;
    fStyle = style;
    // The cursor's promise about earlier cells holds for one search order only. The size is kept.
    ClearAllItemLocations();
}
