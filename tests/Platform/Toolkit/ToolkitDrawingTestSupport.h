// Pictures for the drawing and offscreen-backend tests: pixel reads from a window's picture,
// and snapshots written where a person can look at them.
#pragma once

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace drawingtest {

struct RGBA {
    int r, g, b, a;
    friend bool operator==(const RGBA&, const RGBA&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const RGBA& p) {
    return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

// The pixel under the point (x, y) of a picture, in points from its bottom-left corner.
inline RGBA PixelAt(QOBitmapImageRep* rep, double x, double y) {
    GXImage* image = rep->GXImage();
    const double scale = double(rep->pixelsWide()) / rep->size().width;
    const auto px = static_cast<size_t>(std::floor(x * scale));
    const auto py = static_cast<size_t>(std::floor(y * scale));
    if (px >= image->width() || py >= image->height()) return {-1, -1, -1, -1};
    const uint8_t* p = image->bytes() + (image->height() - 1 - py) * image->bytesPerRow() + px * 4;
    return {p[2], p[1], p[0], p[3]}; // native layout: B, G, R, A in memory
}

// The pixels of a region of a picture, in points from its bottom left, row by row.
inline std::vector<RGBA> RegionPixels(QOBitmapImageRep* picture, QORect region) {
    const double scale = double(picture->pixelsWide()) / picture->size().width;
    std::vector<RGBA> pixels;
    const int width = int(region.size.width * scale), height = int(region.size.height * scale);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(
                PixelAt(picture, region.origin.x + (x + 0.5) / scale, region.origin.y + (y + 0.5) / scale));
    return pixels;
}

// Whether each component is within `tolerance` of the expected one.
inline ::testing::AssertionResult Near(const RGBA& actual, const RGBA& expected, int tolerance = 3) {
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not near " << expected;
}

inline constexpr RGBA kWhite{255, 255, 255, 255};
inline constexpr RGBA kBlack{0, 0, 0, 255};

// Writes the window's picture into `dir` as `name`, and into $ROVAN_SNAPSHOT_DIR as well when
// that is set, for a person to look at. Answers the status of the first write.
inline int32_t WriteSnapshot(QOOffscreenBackend* backend, QOWindow* window, const std::filesystem::path& dir,
                             const std::string& name) {
    const int32_t status = backend->writeWindowToPNG(window, (dir / name).c_str());
    if (const char* shots = std::getenv("ROVAN_SNAPSHOT_DIR"); shots && *shots) {
        std::error_code ec;
        std::filesystem::create_directories(shots, ec);
        backend->writeWindowToPNG(window, (std::filesystem::path(shots) / name).c_str());
    }
    return status;
}

// What the screen shows of the windows (in the order given, the last on top): each window's
// picture, pixel for pixel from its bottom left corner (where its drawing starts, rounded to a
// whole point), into a picture of `screen` points at scale 1. Autoreleased.
inline QOBitmapImageRep* PictureOfWindows(QOOffscreenBackend* backend,
                                          std::initializer_list<QOWindow*> windows, QOSize screen) {
    GXContextRef gx =
        GXBitmapContextCreateWithScale(nullptr, size_t(screen.width), size_t(screen.height), 0, 1);
    for (QOWindow* w : windows) {
        QOBitmapImageRep* picture = backend->imageOfWindow(w);
        if (!picture) continue;
        const QORect frame = w->frame();
        const double wide = double(picture->pixelsWide()), high = double(picture->pixelsHigh());
        GXContextDrawImage(gx, GXRect{{std::round(frame.origin.x), std::round(frame.origin.y)}, {wide, high}},
                           picture->GXImage());
    }
    GXImageRef image = GXBitmapContextCreateImage(gx);
    GXContextRelease(gx);
    auto* rep = static_cast<QOBitmapImageRep*>((new QOBitmapImageRep)->initWithGXImage(image)->autorelease());
    GXImageRelease(image);
    return rep;
}

// Writes a picture into `dir` as `name`, and into $ROVAN_SNAPSHOT_DIR as well when that is set.
inline int32_t WritePicture(QOBitmapImageRep* picture, const std::filesystem::path& dir,
                            const std::string& name) {
    const int32_t status = GXImageWritePNGToPath(picture->GXImage(), (dir / name).c_str());
    if (const char* shots = std::getenv("ROVAN_SNAPSHOT_DIR"); shots && *shots) {
        std::error_code ec;
        std::filesystem::create_directories(shots, ec);
        GXImageWritePNGToPath(picture->GXImage(), (std::filesystem::path(shots) / name).c_str());
    }
    return status;
}

} // namespace drawingtest
