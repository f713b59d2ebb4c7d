/*
 * Paints the images of a session's dragging items into one bitmap that can stand for the drag. A
 * first pass places each image component in the source window's coordinates and grows a common
 * area around them; a second pass draws them relative to that area's corner. The bitmap is sized
 * between the two, so nothing can be drawn until every frame is known.
 */
#include "Platform/Toolkit/QODraggingImage.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

GXContextRef QODraggingImageCreate(QODraggingSession* session, int scale, QORect* bounds) {
    QOArray* items = session ? session->draggingItems() : nullptr;
    QOWindow* window = session ? session->sourceWindow() : nullptr;
    if (!items || items->count() == 0 || !window || scale < 1) return nullptr;
    // The frames are in screen coordinates once the drag has begun.
    const auto frameOf = [&](QOUInteger i) {
        return window->convertRectFromScreen(static_cast<QODraggingItem*>(items->objectAtIndex(i))->draggingFrame());
    };
    // Each item's components, asked once, placed in the window: the picture covers them all.
    struct Placed {
        QOImage* image;
        QORect frame;
    };
    std::vector<Placed> placed;
    // Items past the eighth add neither pixels nor area, which bounds the work for a large
    // selection.
    const QOUInteger shown = std::min<QOUInteger>(items->count(), 8);
    QORect area = QOZeroRect;
    for (QOUInteger i = 0; i < shown; i++) {
        const QORect itemFrame = frameOf(i);
        QOArray* components = static_cast<QODraggingItem*>(items->objectAtIndex(i))->imageComponents();
        for (QOUInteger c = 0; components && c < components->count(); c++) {
            auto* component = static_cast<QODraggingImageComponent*>(components->objectAtIndex(c));
            QOObject* contents = component->contents();
            if (!contents || !contents->isKindOfClass(QOImage::Class())) continue;
            QORect r = component->frame();
            if (r.size.width <= 0 || r.size.height <= 0) continue;
            // Component frames are relative to their item, so a component at (4, 2) in an item at
            // (100, 50) lands at (104, 52).
            r.origin.x += itemFrame.origin.x;
            r.origin.y += itemFrame.origin.y;
            placed.push_back({static_cast<QOImage*>(contents), r});
            // The first frame replaces the zero rectangle, so the window's origin does not count
            // as part of the picture.
            area = area.size.width > 0 ? QOUnionRect(area, r) : r;
        }
    }
    if (placed.empty() || area.size.width < 1 || area.size.height < 1) return nullptr;
    // The origin stays put, so content beyond 512 points from it is cut off, not scaled down: 700
    // by 100 points at scale 2 gives 1024 by 200 pixels.
    area.size.width = std::min(area.size.width, 512.0);
    area.size.height = std::min(area.size.height, 512.0);
    const size_t w = size_t(std::ceil(area.size.width * scale)), h = size_t(std::ceil(area.size.height * scale));
    GXContextRef ctx = GXBitmapContextCreateWithScale(nullptr, w, h, 0, GXFloat(scale));
    if (!ctx) return nullptr;
    QOGraphicsContext::saveGraphicsState(QOClassMsg{});
    QOGraphicsContext::setCurrentContext(QOGraphicsContext::graphicsContextWithGXContext_flipped(ctx, false));
    for (const Placed& p : placed) {
        QORect r = p.frame;
        r.origin.x -= area.origin.x;
        r.origin.y -= area.origin.y;
        p.image->drawInRect_fromRect_operation_fraction(r, QOZeroRect, kQOCompositingOperationSourceOver, 0.75);
    }
    QOGraphicsContext::restoreGraphicsState(QOClassMsg{});
    // Written only on success, in window coordinates and after the size limit; on a null result
    // the caller's rectangle is untouched.
    if (bounds) *bounds = area;
    return ctx;
}
