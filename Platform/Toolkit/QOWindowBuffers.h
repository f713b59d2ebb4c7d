// The two pictures a backend keeps per window: the back buffer the display pass draws into and
// the "screen" buffer, what a person sees. Both are cairo image surfaces (ARGB32, premultiplied)
// of the frame size at the backing scale, remade when either changes (they then start
// transparent; the window redraws what it shows). Presenting copies a region from the back to
// the screen. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"

#include <cstddef>

typedef struct _cairo_surface cairo_surface_t;
class GXContext;
class QOBitmapImageRep;

class QOWindowBuffers {
public:
    QOWindowBuffers() = default;
    ~QOWindowBuffers();
    QOWindowBuffers(const QOWindowBuffers&) = delete;
    QOWindowBuffers& operator=(const QOWindowBuffers&) = delete;

    // Makes the buffers fit a frame size and scale; answers whether they were remade.
    bool match(QOSize points, double scale);
    // Drops both buffers.
    void drop();

    // The back buffer's drawing context (null for an empty window) and the screen surface.
    GXContext* back() const { return fBack; }
    cairo_surface_t* screen() const { return fScreen; }
    double scale() const { return fScale; }
    QOSize points() const { return fPoints; }
    size_t pixelsWide() const { return fPixelsWide; }
    size_t pixelsHigh() const { return fPixelsHigh; }

    // Copies a rectangle (window coordinates, y up) of the back buffer to the screen, widened to
    // whole pixels.
    void copyToScreen(QORect rect);
    // The screen's picture (autoreleased; size in points, pixels at the scale), or null.
    QOBitmapImageRep* screenImage() const;

private:
    GXContext* fBack = nullptr;         // owned
    cairo_surface_t* fScreen = nullptr; // owned
    double fScale = 1;
    QOSize fPoints{};
    size_t fPixelsWide = 0, fPixelsHigh = 0;
};
