// The offscreen backend: a back buffer and a screen buffer per window, presents copied between
// them, freezes that hold presents back, and pictures of the screen.
#include "Platform/Toolkit/QOOffscreenBackend.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QODisplayPass.h"
#include "Platform/Toolkit/QODraggingImage.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Platform/Toolkit/QOWindowBuffers.h"

#include <algorithm>
#include <cmath>

// Keeps a back buffer and a screen buffer for each window number and moves drawn regions from the
// first to the second. A present draws into the back buffer, then either copies the region to the
// screen or, while a freeze stands, queues it in the surface's held list. Ending the last freeze
// copies the queued regions in order. Drawing can run code that closes windows, so surfaces are
// looked up again after a display pass. Hook calls, flushes and cursor changes are appended to
// records that stay until they are cleared.
struct QOOffscreenBackend::Surface {
    long number = 0;
    QORect frame{}; // as last set
    bool visible = false;
    QOWindowBuffers buffers;
    std::vector<QORect> presented, held;
};

namespace {

// A static initialiser does the registration, so the offscreen backend becomes the default without
// an explicit call. The constructor mentions the constant so that it counts as used.
const bool kRegistered = [] {
    QOBackend::RegisterDefault([] { return static_cast<QOBackend*>(new QOOffscreenBackend()); });
    return true;
}();

// A window that reports a zero or negative scale gets buffers at scale 1, so their pixel size does
// not collapse to nothing.
double WindowScale(const QOWindow* window) {
    const double scale = window->backingScaleFactor();
    return scale > 0 ? scale : 1;
}

} // namespace

QOOffscreenBackend::QOOffscreenBackend() : fAlive(std::make_shared<bool>(true)) {
    (void)kRegistered;
}

// Defined here because the map's unique_ptr needs the complete Surface type to delete it.
// Destroying fAlive also expires the weak pointers that queued barrier callbacks hold.
QOOffscreenBackend::~QOOffscreenBackend() = default;

QOOffscreenBackend* QOOffscreenBackend::Current() {
    return dynamic_cast<QOOffscreenBackend*>(QOBackend::Current());
}

// The lookup goes by window number, and null means either no window or no surface. Callers test
// the result, so calls for a window without a surface do nothing.
QOOffscreenBackend::Surface* QOOffscreenBackend::surfaceFor(const QOWindow* window) const {
    if (!window) return nullptr;
    auto it = fSurfaces.find(window->windowNumber());
    return it == fSurfaces.end() ? nullptr : it->second.get();
}

// Remakes the buffers when the window's size or scale no longer matches them.
void QOOffscreenBackend::matchWindow(Surface& surface, QOWindow* window) {
    surface.buffers.match(window->frame().size, WindowScale(window));
}

void QOOffscreenBackend::copyToScreen(Surface& surface, QORect rect) {
    surface.buffers.copyToScreen(rect);
}

// -- Surfaces.

void QOOffscreenBackend::createSurface(QOWindow* window) {
    if (!window) return;
    // Indexing makes an empty slot for a new number. A second create for the same window finds the
    // slot filled, keeps its frame, visibility and records, and just matches the buffers again.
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
    // The record takes the frame passed in, while matchWindow takes the buffer size from the
    // window's own frame.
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
    // The buffers are matched before drawing because the display pass below gets the back buffer
    // itself; matching afterwards could replace what was just drawn.
    matchWindow(*s, window);
    const long number = window->windowNumber();
    const QORect drawn = QODisplayWindowRect(window, dirtyRect, s->buffers.back());
    s = surfaceFor(window); // drawing code may have closed the window
    if (!s || s->number != number || QORectIsEmpty(drawn)) return;
    // During a freeze the drawing has already reached the back buffer, and just the copy to the
    // screen waits. The region is remembered so releaseHeld can copy it later.
    if (screenUpdatesDisabled()) {
        s->held.push_back(drawn);
        return;
    }
    copyToScreen(*s, drawn);
    s->presented.push_back(drawn);
}

// -- Cursor.

void QOOffscreenBackend::draggingSessionBegan(QODraggingSession* session) {
    // The previous drag's picture goes first, so each early return below leaves a null picture and
    // zero bounds rather than stale ones.
    fDragImage = QOStrong<QOBitmapImageRep>();
    fDragImageBounds = QOZeroRect;
    QOWindow* window = session ? session->sourceWindow() : nullptr;
    // The scale is rounded to a whole number of at least 1: 1.25 gives 1, 1.5 gives 2, and 0 gives
    // 1.
    const int scale = window ? std::max(1, int(std::lround(window->backingScaleFactor()))) : 1;
    QORect bounds{};
    GXContextRef ctx = QODraggingImageCreate(session, scale, &bounds);
    if (!ctx) return;
    GXImageRef image = GXBitmapContextCreateImage(ctx);
    GXContextRelease(ctx);
    if (!image) return;
    auto* rep = (new QOBitmapImageRep)->initWithGXImage(image);
    GXImageRelease(image);
    // The size is set to the bounds in points, so a picture drawn at scale 2 does not measure
    // twice as large.
    rep->setSize(bounds.size);
    fDragImage = QOStrong<QOBitmapImageRep>::Adopt(rep);
    fDragImageBounds = bounds;
}

void QOOffscreenBackend::setCursor(QOCursor* cursor) {
    fCursor = cursor;
    fCursorSets++;
}

QOCursor* QOOffscreenBackend::cursor() const {
    return fCursor.get();
}

// -- Screen updates.

QOOffscreenBackend::UpdatesToken QOOffscreenBackend::disableScreenUpdates() {
    // Tokens count up from 1, so 0 is not handed out first. Anonymous freezes draw from the same
    // counter, which keeps their numbers apart from those of token holders.
    const UpdatesToken token = fNextToken++;
    fFreezes.push_back({token, false});
    return token;
}

void QOOffscreenBackend::enableScreenUpdates(UpdatesToken token) {
    // Anonymous freezes are skipped even if the number matches, so a guessed token cannot end a
    // freeze that belongs to resumeUpdates.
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
    // A reverse iterator points one past its element once turned forward, hence the step. With
    // freezes [token, anonymous, token], the match is index 1, it.base() is index 2, and
    // std::next(it).base() is index 1, the one to erase.
    fFreezes.erase(std::next(it).base());
    if (fFreezes.empty()) releaseHeld();
}

// Held regions are copied from the back buffer as it is now. Two presents of one rectangle during
// a freeze therefore both show the second drawing, though both are listed as presented.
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
    // The numbers are copied first because displaying a window can create or destroy surfaces,
    // which would disturb a walk over the map. Each window is then looked up again and skipped if
    // it is gone.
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
        // If the backend is gone, just the display passes are skipped; the caller's callback still
        // runs, so whoever waits on the barrier is not left hanging.
        if (!alive.expired()) runPendingDisplays();
        if (cb) cb();
    });
}

void QOOffscreenBackend::flushWindowRect(QOWindow* window, QORect rect) {
    if (!window) return;
    // The flush is recorded even for a window without a surface. The copy ignores freezes and
    // leaves the held list alone, so the same region may be copied again on release.
    fFlushes.push_back({window->windowNumber(), rect});
    if (Surface* s = surfaceFor(window)) copyToScreen(*s, rect);
}

// -- Window-state hooks: recorded.

namespace {
long NumberOf(const QOWindow* window) {
    return window ? window->windowNumber() : 0;
}
} // namespace

// The returned reference points into the vector and holds until the next record call, which may
// move the elements. Callers fill in their extra values at once.
QOOffscreenBackend::HookCall& QOOffscreenBackend::record(const char* hook, const QOWindow* window,
                                                         const QOWindow* other) {
    HookCall& call = fHookCalls.emplace_back();
    call.hook = hook;
    call.window = NumberOf(window);
    call.other = NumberOf(other);
    return call;
}

void QOOffscreenBackend::setSurfaceTitle(QOWindow* window, const QOString* title) {
    record("title", window).text = title ? title->utf8() : std::string();
}

void QOOffscreenBackend::setSurfaceStyle(QOWindow* window, unsigned long styleMask) {
    record("style", window).number = styleMask;
}

void QOOffscreenBackend::setSurfaceSizeLimits(QOWindow* window, QOSize minSize, QOSize maxSize) {
    // The two sizes share one rectangle: limits of 200 by 100 and 800 by 600 are stored as origin
    // (200, 100) and size (800, 600).
    record("sizeLimits", window).rect = QORect{{minSize.width, minSize.height}, maxSize};
}

void QOOffscreenBackend::requestFocus(QOWindow* window) {
    record("focus", window);
}

void QOOffscreenBackend::setSurfaceParent(QOWindow* window, QOWindow* parent, QORect rectInParent,
                                          QOSurfaceEdge edge, QOSurfacePlacement placement) {
    HookCall& call = record("parent", window, parent);
    call.number = static_cast<unsigned long>(edge);
    call.rect = rectInParent;
    call.value = static_cast<double>(placement);
}

void QOOffscreenBackend::setSurfaceModal(QOWindow* window, bool modal) {
    record("modal", window).value = modal ? 1 : 0;
}

void QOOffscreenBackend::beginSheetOverlay(QOWindow* parent, QOWindow* sheet) {
    record("beginSheet", parent, sheet).rect = sheet ? sheet->frame() : QOZeroRect;
}

void QOOffscreenBackend::endSheetOverlay(QOWindow* parent, QOWindow* sheet) {
    record("endSheet", parent, sheet);
}

void QOOffscreenBackend::setSurfaceAlpha(QOWindow* window, double alpha) {
    record("alpha", window).value = alpha;
}

void QOOffscreenBackend::appearanceDidChange() {
    record("appearance", nullptr);
}

void QOOffscreenBackend::beep() {
    record("beep", nullptr);
}

void QOOffscreenBackend::windowResizeWithEvent(QOWindow* window, QOEvent*, int edge) {
    record("resize", window).number = static_cast<unsigned long>(edge);
}

void QOOffscreenBackend::windowMenuWithEvent(QOWindow* window, QOEvent*) {
    record("windowMenu", window);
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
    return s ? s->buffers.scale() : 0;
}

std::vector<QORect> QOOffscreenBackend::presentedRects(const QOWindow* window) const {
    const Surface* s = surfaceFor(window);
    return s ? s->presented : std::vector<QORect>{};
}

std::vector<QORect> QOOffscreenBackend::heldRects(const QOWindow* window) const {
    const Surface* s = surfaceFor(window);
    return s ? s->held : std::vector<QORect>{};
}

// Held regions are kept, because they are still owed to the screen when the last freeze ends.
void QOOffscreenBackend::clearRecords() {
    for (auto& entry : fSurfaces)
        entry.second->presented.clear();
    fFlushes.clear();
    fHookCalls.clear();
    fCursorSets = 0;
}

// -- Pictures.

QOBitmapImageRep* QOOffscreenBackend::imageOfWindow(QOWindow* window) {
    Surface* s = surfaceFor(window);
    if (!s) return nullptr;
    if (window->viewsNeedDisplay()) window->displayIfNeeded();
    s = surfaceFor(window); // the pass may have remade the buffers
    return s ? s->buffers.screenImage() : nullptr;
}

int32_t QOOffscreenBackend::writeWindowToPNG(QOWindow* window, const char* path) {
    if (!path || !*path) return kGXErrorInvalidArgument;
    QOBitmapImageRep* rep = imageOfWindow(window);
    if (!rep) return kGXErrorInvalidArgument;
    return GXImageWritePNGToPath(rep->GXImage(), path);
}
