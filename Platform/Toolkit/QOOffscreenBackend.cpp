// The offscreen backend: a back buffer and a screen buffer per window, presents copied between
// them, freezes that hold presents back, and pictures of the screen.
#include "Platform/Toolkit/QOOffscreenBackend.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QODisplayPass.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Platform/Toolkit/QOWindow.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

struct QOOffscreenBackend::Surface {
    long number = 0;
    QORect frame{}; // as last set
    bool visible = false;
    double scale = 1; // of the buffers
    QOSize points{};  // the size the buffers were made for
    size_t pixelsWide = 0, pixelsHigh = 0;
    GXContext* back = nullptr;         // owned; null for an empty window
    cairo_surface_t* screen = nullptr; // owned
    std::vector<QORect> presented, held;

    ~Surface() { dropBuffers(); }
    void dropBuffers() {
        if (back) GXContextRelease(back);
        if (screen) cairo_surface_destroy(screen);
        back = nullptr;
        screen = nullptr;
        pixelsWide = pixelsHigh = 0;
    }
};

namespace {

const bool kRegistered = [] {
    QOBackend::RegisterDefault([] { return static_cast<QOBackend*>(new QOOffscreenBackend()); });
    return true;
}();

double WindowScale(const QOWindow* window) {
    const double scale = window->backingScaleFactor();
    return scale > 0 ? scale : 1;
}

} // namespace

QOOffscreenBackend::QOOffscreenBackend() : fAlive(std::make_shared<bool>(true)) {
    (void)kRegistered;
}

QOOffscreenBackend::~QOOffscreenBackend() = default;

QOOffscreenBackend* QOOffscreenBackend::Current() {
    return dynamic_cast<QOOffscreenBackend*>(QOBackend::Current());
}

QOOffscreenBackend::Surface* QOOffscreenBackend::surfaceFor(const QOWindow* window) const {
    if (!window) return nullptr;
    auto it = fSurfaces.find(window->windowNumber());
    return it == fSurfaces.end() ? nullptr : it->second.get();
}

// Remakes the buffers when the window's size or scale no longer matches them. The new buffers
// start transparent; the window redraws what it shows after a resize.
void QOOffscreenBackend::matchWindow(Surface& surface, QOWindow* window) {
    const QOSize points = window->frame().size;
    const double scale = WindowScale(window);
    if (surface.points == points && surface.scale == scale && (surface.back || QORectIsEmpty({{}, points})))
        return;
    surface.dropBuffers();
    surface.points = points;
    surface.scale = scale;
    if (!(points.width > 0 && points.height > 0)) return;
    const auto pw = static_cast<size_t>(std::ceil(points.width * scale));
    const auto ph = static_cast<size_t>(std::ceil(points.height * scale));
    surface.back = GXBitmapContextCreateWithScale(nullptr, pw, ph, 0, scale);
    surface.screen =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pw), static_cast<int>(ph));
    if (!surface.back || cairo_surface_status(surface.screen) != CAIRO_STATUS_SUCCESS) {
        surface.dropBuffers();
        return;
    }
    surface.pixelsWide = pw;
    surface.pixelsHigh = ph;
}

// Copies a rectangle (window coordinates, y up) of the back buffer to the screen buffer, widened
// to whole pixels.
void QOOffscreenBackend::copyToScreen(Surface& surface, QORect rect) {
    if (!surface.back || QORectIsEmpty(rect)) return;
    const double s = surface.scale, h = surface.points.height;
    const double x0 = std::max(0.0, std::floor(QORectGetMinX(rect) * s));
    const double x1 = std::min(double(surface.pixelsWide), std::ceil(QORectGetMaxX(rect) * s));
    const double y0 = std::max(0.0, std::floor((h - QORectGetMaxY(rect)) * s));
    const double y1 = std::min(double(surface.pixelsHigh), std::ceil((h - QORectGetMinY(rect)) * s));
    if (x1 <= x0 || y1 <= y0) return;
    cairo_surface_t* backSurface = cairo_get_target(surface.back->cairo());
    cairo_surface_flush(backSurface);
    cairo_t* cr = cairo_create(surface.screen);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, backSurface, 0, 0);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface.screen);
}

// -- Surfaces.

void QOOffscreenBackend::createSurface(QOWindow* window) {
    if (!window) return;
    auto& slot = fSurfaces[window->windowNumber()];
    if (!slot) {
        slot = std::make_unique<Surface>();
        slot->number = window->windowNumber();
        slot->frame = window->frame();
        slot->visible = window->isVisible();
    }
    matchWindow(*slot, window);
}

void QOOffscreenBackend::destroySurface(QOWindow* window) {
    if (window) fSurfaces.erase(window->windowNumber());
}

void QOOffscreenBackend::setSurfaceFrame(QOWindow* window, QORect frame) {
    Surface* s = surfaceFor(window);
    if (!s) return;
    s->frame = frame;
    matchWindow(*s, window);
}

void QOOffscreenBackend::setSurfaceVisible(QOWindow* window, bool visible) {
    if (Surface* s = surfaceFor(window)) s->visible = visible;
}

// The window's pass draws the region into the back buffer; the screen shows it unless updates are
// frozen.
void QOOffscreenBackend::presentWindow(QOWindow* window, QORect dirtyRect) {
    Surface* s = surfaceFor(window);
    if (!s) return;
    matchWindow(*s, window);
    const long number = window->windowNumber();
    const QORect drawn = QODisplayWindowRect(window, dirtyRect, s->back);
    s = surfaceFor(window); // drawing code may have closed the window
    if (!s || s->number != number || QORectIsEmpty(drawn)) return;
    if (screenUpdatesDisabled()) {
        s->held.push_back(drawn);
        return;
    }
    copyToScreen(*s, drawn);
    s->presented.push_back(drawn);
}

// -- Cursor.

void QOOffscreenBackend::setCursor(QOCursor* cursor) {
    fCursor = cursor;
    fCursorSets++;
}

QOCursor* QOOffscreenBackend::cursor() const {
    return fCursor.get();
}

// -- Screen updates.

QOOffscreenBackend::UpdatesToken QOOffscreenBackend::disableScreenUpdates() {
    const UpdatesToken token = fNextToken++;
    fFreezes.push_back({token, false});
    return token;
}

void QOOffscreenBackend::enableScreenUpdates(UpdatesToken token) {
    auto it = std::find_if(fFreezes.begin(), fFreezes.end(),
                           [token](const Freeze& f) { return f.token == token && !f.anonymous; });
    if (it == fFreezes.end()) return;
    fFreezes.erase(it);
    if (fFreezes.empty()) releaseHeld();
}

void QOOffscreenBackend::freezeUpdates() {
    fFreezes.push_back({fNextToken++, true});
}

void QOOffscreenBackend::resumeUpdates() {
    // Ends the latest anonymous freeze; one without a matching freeze does nothing, so an extra
    // resume never unbalances the token holders.
    auto it = std::find_if(fFreezes.rbegin(), fFreezes.rend(), [](const Freeze& f) { return f.anonymous; });
    if (it == fFreezes.rend()) return;
    fFreezes.erase(std::next(it).base());
    if (fFreezes.empty()) releaseHeld();
}

void QOOffscreenBackend::releaseHeld() {
    for (auto& [number, s] : fSurfaces) {
        (void)number;
        for (const QORect& r : s->held) {
            copyToScreen(*s, r);
            s->presented.push_back(r);
        }
        s->held.clear();
    }
}

// Runs the display passes that are due, so that drawing queued before a barrier or a picture
// has been presented (or held back) by then.
void QOOffscreenBackend::runPendingDisplays() {
    std::vector<long> numbers;
    numbers.reserve(fSurfaces.size());
    for (const auto& entry : fSurfaces)
        numbers.push_back(entry.first);
    for (long n : numbers) {
        QOWindow* w = QOWindow::windowWithWindowNumber(n);
        if (w && w->viewsNeedDisplay()) w->displayIfNeeded();
    }
}

void QOOffscreenBackend::barrier(std::function<void()> callback) {
    std::weak_ptr<bool> alive = fAlive;
    QORunLoop::mainRunLoop()->performBlock([this, alive, cb = std::move(callback)] {
        if (!alive.expired()) runPendingDisplays();
        if (cb) cb();
    });
}

void QOOffscreenBackend::flushWindowRect(QOWindow* window, QORect rect) {
    if (!window) return;
    fFlushes.push_back({window->windowNumber(), rect});
    if (Surface* s = surfaceFor(window)) copyToScreen(*s, rect);
}

// -- Records.

bool QOOffscreenBackend::hasSurface(const QOWindow* window) const {
    return surfaceFor(window) != nullptr;
}

bool QOOffscreenBackend::isSurfaceVisible(const QOWindow* window) const {
    const Surface* s = surfaceFor(window);
    return s && s->visible;
}

QORect QOOffscreenBackend::surfaceFrame(const QOWindow* window) const {
    const Surface* s = surfaceFor(window);
    return s ? s->frame : QOZeroRect;
}

double QOOffscreenBackend::surfaceScale(const QOWindow* window) const {
    const Surface* s = surfaceFor(window);
    return s ? s->scale : 0;
}

std::vector<QORect> QOOffscreenBackend::presentedRects(const QOWindow* window) const {
    const Surface* s = surfaceFor(window);
    return s ? s->presented : std::vector<QORect>{};
}

std::vector<QORect> QOOffscreenBackend::heldRects(const QOWindow* window) const {
    const Surface* s = surfaceFor(window);
    return s ? s->held : std::vector<QORect>{};
}

void QOOffscreenBackend::clearRecords() {
    for (auto& entry : fSurfaces)
        entry.second->presented.clear();
    fFlushes.clear();
    fCursorSets = 0;
}

// -- Pictures.

QOBitmapImageRep* QOOffscreenBackend::imageOfWindow(QOWindow* window) {
    Surface* s = surfaceFor(window);
    if (!s) return nullptr;
    if (window->viewsNeedDisplay()) window->displayIfNeeded();
    s = surfaceFor(window); // the pass may have remade the buffers
    if (!s || !s->screen) return nullptr;
    cairo_surface_flush(s->screen);
    GXImageRef image = GXImageCreateWithPixels(s->pixelsWide, s->pixelsHigh,
                                               static_cast<size_t>(cairo_image_surface_get_stride(s->screen)),
                                               kGXBitmapInfoNative, cairo_image_surface_get_data(s->screen));
    if (!image) return nullptr;
    auto* rep = (new QOBitmapImageRep)->initWithGXImage(image);
    GXImageRelease(image);
    rep->setSize(s->points);
    return static_cast<QOBitmapImageRep*>(rep->autorelease());
}

int32_t QOOffscreenBackend::writeWindowToPNG(QOWindow* window, const char* path) {
    if (!path || !*path) return kGXErrorInvalidArgument;
    QOBitmapImageRep* rep = imageOfWindow(window);
    if (!rep) return kGXErrorInvalidArgument;
    return GXImageWritePNGToPath(rep->GXImage(), path);
}
