// Offscreen bitmaps for the graphics tests: a context over memory in the layout the callers use
// (R, G, B, A, premultiplied, rows top first) and pixel reads in the context's y-up coordinates.
#pragma once

#include "Platform/Graphics/GXContext.h"

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

namespace gxtest {

struct RGBA {
    int r, g, b, a;
    friend bool operator==(const RGBA&, const RGBA&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const RGBA& p) {
    return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

class Bitmap {
public:
    Bitmap(size_t w, size_t h, GXBitmapInfo info = kGXImageAlphaPremultipliedLast)
        : fW(w), fH(h), fInfo(info), fMem(w * h * 4, 0) {
        GXColorSpaceRef space = GXColorSpaceCreateDeviceRGB();
        fCtx = GXBitmapContextCreate(fMem.data(), w, h, 8, w * 4, space, info);
        GXColorSpaceRelease(space);
    }
    ~Bitmap() { GXContextRelease(fCtx); }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    GXContextRef ctx() const { return fCtx; }
    size_t width() const { return fW; }
    size_t height() const { return fH; }
    const uint8_t* bytes() const { return fMem.data(); }

    // The pixel whose lower-left corner is (x, y) in the y-up default user space.
    RGBA at(int x, int y) const {
        const uint8_t* p = &fMem[((fH - 1 - y) * fW + x) * 4];
        if ((fInfo & kGXBitmapAlphaInfoMask) == kGXImageAlphaPremultipliedLast)
            return {p[0], p[1], p[2], p[3]};
        return {p[2], p[1], p[0], p[3]};
    }
    int alpha(int x, int y) const { return at(x, y).a; }
    // The number of pixels with non-zero alpha.
    size_t coverage() const {
        size_t n = 0;
        for (size_t i = 3; i < fMem.size(); i += 4)
            n += fMem[i] != 0;
        return n;
    }

private:
    size_t fW, fH;
    GXBitmapInfo fInfo;
    std::vector<uint8_t> fMem;
    GXContextRef fCtx = nullptr;
};

} // namespace gxtest
