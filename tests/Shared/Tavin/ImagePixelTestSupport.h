// Offscreen pictures for image tests: draw into a bitmap of w × h pixels (unflipped, y up, one
// pixel per point) and read its pixels back by the drawing's coordinates.
#pragma once

#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Shared/TRGXBitmapContext.h"
#include "Shared/TRef.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace imagetest {

struct Pixel {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

class Picture {
public:
    Picture(size_t w, size_t h)
        : fBitmap(std::make_unique<TRGXBitmapContext>(w, h, kGXImageAlphaPremultipliedLast)) {}
    // Draws with the bitmap as the current context.
    void Draw(const std::function<void()>& draw) {
        {
            QOCurrentContextScope scope(fBitmap->Context(), false);
            draw();
        }
        GXContextFlush(fBitmap->Context());
    }
    GXContextRef Context() const { return fBitmap->Context(); }
    // The pixel whose lower left corner is (x, y) in the drawing's coordinates.
    Pixel At(size_t x, size_t y) const {
        const uint8_t* p = fBitmap->Bits() + (fBitmap->Height() - 1 - y) * fBitmap->BytesPerRow() + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    size_t Width() const { return fBitmap->Width(); }
    size_t Height() const { return fBitmap->Height(); }
    // Whether every pixel is fully transparent.
    bool IsClear() const {
        for (size_t y = 0; y < Height(); ++y)
            for (size_t x = 0; x < Width(); ++x)
                if (At(x, y).a != 0) return false;
        return true;
    }
    bool SameAs(const Picture& other) const {
        if (Width() != other.Width() || Height() != other.Height()) return false;
        for (size_t y = 0; y < Height(); ++y)
            for (size_t x = 0; x < Width(); ++x) {
                const Pixel a = At(x, y), b = other.At(x, y);
                if (a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a) return false;
            }
        return true;
    }

private:
    std::unique_ptr<TRGXBitmapContext> fBitmap;
};

// An image of the size that fills `filled` (its own coordinates, y up) with the colour.
inline TQORef<QOImage> SolidImage(QOSize size, QORect filled, double r, double g, double b, double a = 1) {
    return TQORef<QOImage>(QOImage::imageWithSize_flipped_drawingHandler(size, false, [=](QORect) {
        GXContextRef gx = QOGraphicsContext::currentContext()->GXContext();
        GXContextSetRGBFillColor(gx, r, g, b, a);
        GXContextFillRect(gx, filled);
        return true;
    }));
}

} // namespace imagetest
