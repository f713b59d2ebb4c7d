// The offscreen backend: windows drawn into memory. It is the default backend when there is no
// display and in every test.
//
// Each window with a surface has two cairo image surfaces (ARGB32, premultiplied) of its frame
// size at its backing scale: the back buffer the display pass draws into, and the "screen" — what
// a person would see. Presenting copies the dirty region from the back buffer to the screen.
// While screen updates are disabled, presents are held back (the screen keeps the old picture)
// and shown when the last freeze ends; flushing a window rectangle copies it to the screen at
// once, frozen or not. Pictures and PNG files are taken from the screen.
//
// Everything is recorded for tests: presented and held regions per window, flushes, the cursor.
// Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOBackend.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QOBitmapImageRep;
class QOCursor;
class QODraggingSession;
class QOWindow;

class QOOffscreenBackend final : public QOBackend {
public:
    QOOffscreenBackend();
    ~QOOffscreenBackend() override;
    QOOffscreenBackend(const QOOffscreenBackend&) = delete;
    QOOffscreenBackend& operator=(const QOOffscreenBackend&) = delete;

    // The current backend when it is an offscreen one, else null.
    static QOOffscreenBackend* Current();

    // -- QOBackend.
    void createSurface(QOWindow* window) override;
    void destroySurface(QOWindow* window) override;
    void setSurfaceFrame(QOWindow* window, QORect frame) override;
    void setSurfaceVisible(QOWindow* window, bool visible) override;
    void presentWindow(QOWindow* window, QORect dirtyRect) override;
    void setCursor(QOCursor* cursor) override;
    // Null: the screen list stays as the host or the test set it (QOScreen::setScreens).
    QOArray* screens() override { return nullptr; }
    void freezeUpdates() override;
    void resumeUpdates() override;
    bool updatesFrozen() const override { return screenUpdatesDisabled(); }
    void barrier(std::function<void()> callback) override;
    void flushWindowRect(QOWindow* window, QORect rect) override;
    // The window-state hooks only record their calls (see hookCalls).
    void setSurfaceTitle(QOWindow* window, const QOString* title) override;
    void setSurfaceStyle(QOWindow* window, unsigned long styleMask) override;
    void setSurfaceSizeLimits(QOWindow* window, QOSize minSize, QOSize maxSize) override;
    void requestFocus(QOWindow* window) override;
    void setSurfaceParent(QOWindow* window, QOWindow* parent, QORect rectInParent, QOSurfaceEdge edge,
                          QOSurfacePlacement placement) override;
    void setSurfaceModal(QOWindow* window, bool modal) override;
    void beginSheetOverlay(QOWindow* parent, QOWindow* sheet) override;
    void endSheetOverlay(QOWindow* parent, QOWindow* sheet) override;
    void setSurfaceAlpha(QOWindow* window, double alpha) override;
    void appearanceDidChange() override;
    void beep() override;
    void windowResizeWithEvent(QOWindow* window, QOEvent* event, int edge) override;
    void windowMenuWithEvent(QOWindow* window, QOEvent* event) override;

    // -- Screen updates by token. Each disable hands out a token; enabling with it ends that
    // freeze (a token already used or never handed out does nothing). Updates resume when no
    // freeze is left; then the held presents reach the screen.
    using UpdatesToken = uint64_t;
    UpdatesToken disableScreenUpdates();
    void enableScreenUpdates(UpdatesToken token);
    bool screenUpdatesDisabled() const { return !fFreezes.empty(); }
    size_t screenUpdatesDisableCount() const { return fFreezes.size(); }

    // -- Records.
    bool hasSurface(const QOWindow* window) const;
    bool isSurfaceVisible(const QOWindow* window) const;
    // The frame last set (screen coordinates) and the scale of the buffers.
    QORect surfaceFrame(const QOWindow* window) const;
    double surfaceScale(const QOWindow* window) const;
    // The regions (window coordinates) shown on the screen, in order, and those held back by a
    // freeze and not shown yet.
    std::vector<QORect> presentedRects(const QOWindow* window) const;
    std::vector<QORect> heldRects(const QOWindow* window) const;
    struct Flush {
        long windowNumber;
        QORect rect;
    };
    const std::vector<Flush>& flushes() const { return fFlushes; }
    // The cursor last set (null before any) and how many times one was set.
    QOCursor* cursor() const;
    size_t cursorSetCount() const { return fCursorSets; }
    // A drag this application tracks itself (no window system runs it) began: its picture
    // (QODraggingImage.h) is drawn now, at the source window's scale, and kept.
    void draggingSessionBegan(QODraggingSession* session);
    // The picture of the last drag this application tracked itself (null before any, or when its
    // items had none), its size in points; and the part of the source window it covers.
    QOBitmapImageRep* lastDragImage() const { return fDragImage.get(); }
    QORect lastDragImageBounds() const { return fDragImageBounds; }
    // A window-state hook's call: the hook's name ("title", "style", "sizeLimits", "focus",
    // "parent", "modal", "beginSheet", "endSheet", "alpha", "appearance", "beep", "resize",
    // "windowMenu"), the window's number (0 for none), the other window's (the parent, the sheet),
    // and the values: the title, the style mask or edge in `number`, a rectangle (the rectangle
    // in the parent; the minimum size as origin and the maximum as size), and a value (alpha,
    // modal 1 or 0, the placement).
    struct HookCall {
        std::string hook;
        long window = 0;
        long other = 0;
        std::string text;
        unsigned long number = 0;
        QORect rect{};
        double value = 0;
    };
    const std::vector<HookCall>& hookCalls() const { return fHookCalls; }
    // Forgets the presented regions, flushes, hook calls and cursor count (not the surfaces or
    // freezes).
    void clearRecords();

    // -- Pictures of what is on the screen. Pending display of the window runs first, so the
    // picture is current unless updates are frozen. Autoreleased; null for a window without a
    // surface. The image's size is the frame size in points, its pixels the backing scale.
    QOBitmapImageRep* imageOfWindow(QOWindow* window);
    // Writes that picture as PNG. 0 on success; kGXErrorInvalidArgument for a window without a
    // surface or an empty path, kGXErrorIO when the file cannot be written.
    int32_t writeWindowToPNG(QOWindow* window, const char* path);

private:
    struct Surface;
    struct Freeze {
        UpdatesToken token;
        bool anonymous; // from freezeUpdates(), ended by resumeUpdates()
    };
    Surface* surfaceFor(const QOWindow* window) const;
    void matchWindow(Surface& surface, QOWindow* window);
    void copyToScreen(Surface& surface, QORect rect);
    void releaseHeld();
    HookCall& record(const char* hook, const QOWindow* window, const QOWindow* other = nullptr);
    void runPendingDisplays();

    std::map<long, std::unique_ptr<Surface>> fSurfaces; // by window number
    std::vector<Freeze> fFreezes;
    UpdatesToken fNextToken = 1;
    std::vector<Flush> fFlushes;
    std::vector<HookCall> fHookCalls;
    QOStrong<QOCursor> fCursor;
    size_t fCursorSets = 0;
    QOStrong<QOBitmapImageRep> fDragImage;
    QORect fDragImageBounds{};
    // Queued barrier callbacks check it, so a backend deleted before they run is not touched.
    std::shared_ptr<bool> fAlive;
};
