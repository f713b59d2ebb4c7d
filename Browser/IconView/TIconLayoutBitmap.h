// The occupancy of a desktop-style icon grid: one bit per cell of `fWidth` columns and `fHeight`
// rows, row by row (`fRowStride` bytes a row; the cell at column x of row y is bit x mod 8,
// counted from the least significant bit, of byte y × stride + ⌊x ÷ 8⌋; 1 = occupied).
//
// `NextOpenLocation` hands out free cells in reading order from a remembered cursor: along a row
// then down to the next one for the row styles (0, 1), down a column then on to the next one for
// the column styles (2, 3). Invariant: every cell before the cursor in that order is occupied,
// and no bit beyond `fWidth` in a row's last byte is ever set. A bitmap that expands grows to take
// a cell outside its size, and by a row or a column when a search finds it full.
//
// Sizes are held to 1 … 2000 columns and 1 … 50000 rows once a size is set (a new bitmap is 0 × 0).
// Cost: a search skips fully occupied bytes eight cells at a time in row order; a resize that
// keeps the bits copies them row by row. Not locked: the owner serialises every call.
#pragma once

#include <cstdint>
#include <vector>

class TIconLayoutBitmap {
public:
    struct Location {
        int64_t x = -1; // column
        int64_t y = -1; // row
        friend bool operator==(const Location&, const Location&) = default;
    };

    // 0 rows left to right, 1 rows right to left, 2 columns left to right, 3 columns right to
    // left. The bitmap tells only row order (0, 1) from column order (2, 3).
    enum LayoutStyle : int32_t {
        kRowsLeftToRight = 0,
        kRowsRightToLeft = 1,
        kColumnsLeftToRight = 2,
        kColumnsRightToLeft = 3,
    };

    static constexpr int64_t kMaxWidth = 2000;
    static constexpr int64_t kMaxHeight = 50000;

    // 0 × 0, no bits, the cursor at (-1, -1), style 3, not expanding.
    TIconLayoutBitmap() = default;

    // Clamps the size to 1 … 2000 × 1 … 50000 and applies it when it differs. With `preserve` the
    // cells inside both sizes keep their bits; without, every bit is cleared and the cursor goes
    // back to (-1, -1). The cursor otherwise follows the growth: it is reset when the new size
    // leaves it outside, and moves back to the first new cell that precedes it in search order.
    void ResizeTo(int64_t width, int64_t height, bool preserve);
    // The step of `ResizeTo` that moves the bits into the new shape (`preserve` only).
    void UpdateBitmap(int64_t byteCount, int64_t rowStride, int64_t width, int64_t height);
    // A value below 1 counts as 1; a different value resizes with the other dimension unchanged.
    void SetWidth(int64_t width, bool preserve);
    void SetHeight(int64_t height, bool preserve);

    // The cell's bit; false outside the size or for a negative coordinate.
    bool ItemAtLocation(int64_t x, int64_t y) const;
    // Marks the cell; true only when its bit was newly set. Outside the size only an expanding
    // bitmap takes it (growing with its bits kept); a negative coordinate, or column 2000 or row
    // 50000 and beyond, is refused with nothing written.
    bool SetItemLocation(int64_t x, int64_t y);
    // Every cell free, the cursor at (-1, -1).
    void ClearAllItemLocations();
    // Finds the next free cell at or after the cursor, stores it in `location` and as the cursor,
    // and answers whether the bitmap is now full: true when the cell is the last one, or when no
    // cell is free and the bitmap may not (or can no longer) grow, in which case the location and
    // the cursor are (-1, -1). An expanding bitmap with no free cell grows by a row (row order) or
    // a column (column order), hands out that line's first cell and answers false.
    bool NextOpenLocation(Location& location);

    // A different style is stored and clears every bit and the cursor.
    void SetStyle(LayoutStyle style);
    void SetExpands(bool expands) { fExpands = expands; }

    int64_t Width() const { return fWidth; }
    int64_t Height() const { return fHeight; }
    int64_t RowStride() const { return fRowStride; }
    LayoutStyle Style() const { return fStyle; }
    bool Expands() const { return fExpands; }
    Location LastOpenLocation() const { return fLastOpenLocation; }
    bool IsColumnOrder() const { return fStyle == kColumnsLeftToRight || fStyle == kColumnsRightToLeft; }
    // The bytes, `fHeight` rows of `fRowStride` each.
    const std::vector<uint8_t>& Bytes() const { return fBitmap; }

private:
    // The mask of the existing columns in a row's last byte (0xFF when the width is a multiple of 8).
    uint8_t LastByteMask() const;
    bool SearchRows(int64_t startX, int64_t startY, Location& location) const;
    bool SearchColumns(int64_t startX, int64_t startY, Location& location) const;

    int64_t fRowStride = 0;
    std::vector<uint8_t> fBitmap;
    int64_t fWidth = 0;
    int64_t fHeight = 0;
    Location fLastOpenLocation;
    LayoutStyle fStyle = kColumnsRightToLeft;
    bool fExpands = false;
};
