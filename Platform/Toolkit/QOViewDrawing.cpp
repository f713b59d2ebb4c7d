// Drawing of views: the display pass of a window, displaying views on request, and caching a
// view's display in a bitmap.
//
// The pass draws into one context whose user space is the "root" space (the window's base
// coordinates, or the view's own space when caching). Each view concatenates the transform from
// its bounds to its superview's bounds, so the context's transform is the view's; the region
// (root space) decides which views draw and clips them.
#include "Platform/Toolkit/QOView.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QODisplayPass.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOLayerRenderer.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

struct Pass {
    GXContext* gx = nullptr;
    std::vector<QORect> region; // root space
    double scale = 1;           // pixels per point of layer contents
    bool clearDirty = true;
    QOStrong<QOGraphicsContext> contexts[2]; // unflipped, flipped

    Pass(GXContext* context, std::vector<QORect> rects, double contentsScale, bool clear)
        : gx(context), region(std::move(rects)), scale(contentsScale > 0 ? contentsScale : 1),
          clearDirty(clear) {
        contexts[0] =
            QOStrong<QOGraphicsContext>::Adopt((new QOGraphicsContext)->initWithGXContext_flipped(gx, false));
        contexts[1] =
            QOStrong<QOGraphicsContext>::Adopt((new QOGraphicsContext)->initWithGXContext_flipped(gx, true));
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
};

// Keeps the thread's current graphics context across a pass.
class CurrentContextKeeper {
public:
    CurrentContextKeeper() : fPrevious(QOGraphicsContext::currentContext()) {}
    ~CurrentContextKeeper() { QOGraphicsContext::setCurrentContext(fPrevious); }
    CurrentContextKeeper(const CurrentContextKeeper&) = delete;
    CurrentContextKeeper& operator=(const CurrentContextKeeper&) = delete;

private:
    QOStrong<QOGraphicsContext> fPrevious;
};

// Layer changes the pass makes (contents, scale, what updateLayer sets) show at once: they are
// redraws, not animated changes.
class ActionsDisabled {
public:
    ActionsDisabled() {
        QOTransaction::begin();
        QOTransaction::setDisableActions(true);
    }
    ~ActionsDisabled() { QOTransaction::commit(); }
    ActionsDisabled(const ActionsDisabled&) = delete;
    ActionsDisabled& operator=(const ActionsDisabled&) = delete;
};

bool SuperviewIsFlipped(const QOView* view) {
    return view->superview() && view->superview()->isFlipped();
}

// The transform from a view's bounds to its superview's bounds (`parentFlipped`: whether that
// space is y down), the same mapping as the view's point conversions.
GXAffineTransform LocalTransform(const QOView* view, bool parentFlipped) {
    const QORect f = view->frame(), b = view->bounds();
    const double sx = b.size.width != 0 ? f.size.width / b.size.width : 1;
    const double sy = b.size.height != 0 ? f.size.height / b.size.height : 1;
    if (view->isFlipped() == parentFlipped)
        return {sx, 0, 0, sy, f.origin.x - b.origin.x * sx, f.origin.y - b.origin.y * sy};
    return {sx, 0, 0, -sy, f.origin.x - b.origin.x * sx, f.origin.y + f.size.height + b.origin.y * sy};
}

bool SubtreeNeedsDisplay(const QOView* view) {
    if (view->needsDisplay()) return true;
    for (const QOView* sub : view->_subviews())
        if (!sub->isHidden() && SubtreeNeedsDisplay(sub)) return true;
    return false;
}

// How far a layer's shadow reaches outside its bounds.
double ShadowOutset(const QOLayer* layer) {
    if (!layer || !(layer->shadowOpacity() > 0)) return 0;
    const QOSize o = layer->shadowOffset();
    return std::ceil(layer->shadowRadius() * 3 + std::max(std::fabs(o.width), std::fabs(o.height)));
}

void DrawView(Pass& p, QOView* view, const GXAffineTransform& toRoot, const GXAffineTransform& toParent,
              QORect clipRoot, bool applyAlpha);

void DrawSubviews(Pass& p, QOView* view, const GXAffineTransform& toRoot, QORect clipRoot) {
    const bool flipped = view->isFlipped();
    const std::vector<QOStrong<QOView>>& subs = view->_subviews();
    for (size_t i = 0; i < subs.size(); i++) {
        QOView* sub = subs[i];
        if (sub->isHidden()) continue;
        const GXAffineTransform local = LocalTransform(sub, flipped);
        DrawView(p, sub, GXAffineTransformConcat(local, toRoot), local, clipRoot, true);
    }
}

// The view's own drawing and its subviews, in its bounds space (the context's current space).
void DrawContent(Pass& p, QOView* view, const GXAffineTransform& toRoot, QORect dirty, QORect clipRoot) {
    // A view's own appearance holds for it and the subviews that inherit it.
    std::optional<QOAppearanceDrawingScope> appearance;
    if (view->appearance()) appearance.emplace(view->appearance());
    QOGraphicsContext::setCurrentContext(p.contexts[view->isFlipped() ? 1 : 0]);
    GXContextSaveGState(p.gx);
    view->drawRect(dirty);
    GXContextRestoreGState(p.gx);
    if (p.clearDirty) view->_clearDirtyRegion();
    DrawSubviews(p, view, toRoot, clipRoot);
}

void ClearSubtreeDirty(QOView* view) {
    view->_clearDirtyRegion();
    for (QOView* sub : view->_subviews())
        ClearSubtreeDirty(sub);
}

// Makes a drawRect view's layer contents: the view and its subviews drawn into a bitmap of the
// layer's bounds at the pass's scale.
void DrawLayerContents(Pass& p, QOView* view, QOLayer* layer) {
    const QORect lb = QORectStandardize(layer->bounds());
    const QORect b = QORectStandardize(view->bounds());
    const auto pw = static_cast<size_t>(std::ceil(lb.size.width * p.scale - 1e-9));
    const auto ph = static_cast<size_t>(std::ceil(lb.size.height * p.scale - 1e-9));
    if (pw == 0 || ph == 0 || QORectIsEmpty(b)) {
        layer->setContents(nullptr);
        if (p.clearDirty) ClearSubtreeDirty(view);
        return;
    }
    QOStrong<GXContext> ctx =
        QOStrong<GXContext>::Adopt(GXBitmapContextCreateWithScale(nullptr, pw, ph, 0, p.scale));
    if (!ctx) return;
    // The view's bounds onto the whole bitmap, upright: the renderer shows the bitmap over the
    // layer's bounds, so a bitmap of a size rounded up to whole pixels puts nothing off its place.
    const double tw = double(pw) / p.scale, th = double(ph) / p.scale;
    const double kx = tw / b.size.width, ky = th / b.size.height;
    const GXAffineTransform toLayer =
        view->isFlipped() ? GXAffineTransform{kx, 0, 0, -ky, -b.origin.x * kx, th + b.origin.y * ky}
                          : GXAffineTransform{kx, 0, 0, ky, -b.origin.x * kx, -b.origin.y * ky};
    {
        Pass inner(ctx, {b}, p.scale, p.clearDirty);
        GXContextConcatCTM(ctx, toLayer);
        DrawContent(inner, view, GXAffineTransformIdentity, b, b);
    }
    QOStrong<GXImage> image = QOStrong<GXImage>::Adopt(GXBitmapContextCreateImage(ctx));
    layer->setContentsScale(p.scale);
    layer->setContents(image);
}

// A layer-backed view: its layer brought up to date, then composited. The context's current
// space is the view's bounds.
void DrawLayerBacked(Pass& p, QOView* view, const GXAffineTransform& toRoot, QORect clipRoot) {
    QOLayer* layer = view->layer();
    QOStrong<QOLayer> hold(layer);
    const bool redrawAllowed = view->layerContentsRedrawPolicy() != QOViewLayerContentsRedrawNever;
    ActionsDisabled quiet;
    if (view->wantsUpdateLayer()) {
        if (layer->contentsScale() != p.scale) layer->setContentsScale(p.scale);
        if (layer->needsDisplay() || (redrawAllowed && view->needsDisplay())) layer->display();
        if (p.clearDirty) view->_clearDirtyRegion();
    } else {
        const bool stale = !layer->contents() || layer->contentsScale() != p.scale;
        if (layer->needsDisplay() || stale || (redrawAllowed && SubtreeNeedsDisplay(view))) {
            DrawLayerContents(p, view, layer);
            // Lets the layer consider itself displayed without drawing over the contents.
            if (layer->needsDisplay()) layer->displayIfNeeded();
        }
    }
    // The layer's frame is the view's frame in the superview's numbers; the renderer reads it
    // y up, so a flipped superview mirrors it about the frame's middle.
    GXAffineTransform toUser = GXAffineTransformInvert(LocalTransform(view, SuperviewIsFlipped(view)));
    if (SuperviewIsFlipped(view)) {
        const QORect f = view->frame();
        toUser = GXAffineTransformConcat({1, 0, 0, -1, 0, 2 * f.origin.y + f.size.height}, toUser);
    }
    GXContextSaveGState(p.gx);
    QOLayerRenderer::render(layer, p.gx, toUser);
    GXContextRestoreGState(p.gx);
    // Views that set up their layer in updateLayer draw their subviews over it.
    if (view->wantsUpdateLayer()) {
        const QORect inRoot = GXRectApplyAffineTransform(QORectStandardize(view->bounds()), toRoot);
        DrawSubviews(p, view, toRoot, QOIntersectionRect(clipRoot, inRoot));
    }
}

void DrawView(Pass& p, QOView* view, const GXAffineTransform& toRoot, const GXAffineTransform& toParent,
              QORect clipRoot, bool applyAlpha) {
    if (view->isHidden()) return;
    QOLayer* layer = view->layer();
    const QORect b = QORectStandardize(view->bounds());
    const QORect boundsInRoot = GXRectApplyAffineTransform(b, toRoot);
    // A layer's shadow falls outside its bounds, so a layer-backed view is not clipped to them.
    double outset = ShadowOutset(layer);
    // A view's own shadow (without a layer to cast it) falls outside its bounds too.
    const QOShadow* viewShadow = layer ? nullptr : view->shadow();
    if (viewShadow)
        outset = std::max(outset, std::ceil(viewShadow->shadowBlurRadius() * 1.5 +
                                            std::max(std::fabs(viewShadow->shadowOffset().width),
                                                     std::fabs(viewShadow->shadowOffset().height))));
    // A layer-backed view that does not clip to its bounds lets its sublayers reach as far as the
    // superview's clip.
    const QORect reach =
        layer && !view->clipsToBounds()
            ? clipRoot
            : QOIntersectionRect(clipRoot,
                                 outset > 0 ? QOInsetRect(boundsInRoot, -outset, -outset) : boundsInRoot);
    if (QORectIsEmpty(reach)) return;
    const GXAffineTransform fromRoot = GXAffineTransformInvert(toRoot);
    std::vector<QORect> clips;
    QORect dirty = QOZeroRect;
    for (const QORect& r : p.region) {
        const QORect inRoot = QOIntersectionRect(r, reach);
        if (QORectIsEmpty(inRoot)) continue;
        const QORect local = GXRectApplyAffineTransform(inRoot, fromRoot);
        clips.push_back(local);
        const QORect own = QOIntersectionRect(local, b);
        if (!QORectIsEmpty(own)) dirty = QORectIsEmpty(dirty) ? own : QOUnionRect(dirty, own);
    }
    if (clips.empty()) return;

    GXContextSaveGState(p.gx);
    GXContextConcatCTM(p.gx, toParent);
    GXContextClipToRects(p.gx, clips.data(), clips.size());
    // A layer carries the view's alpha as its opacity.
    const double alpha = applyAlpha && !layer ? view->alphaValue() : 1;
    if (alpha <= 0) {
        if (p.clearDirty) ClearSubtreeDirty(view);
    } else {
        const bool group = alpha < 1 || viewShadow;
        if (group) {
            GXContextSetAlpha(p.gx, alpha);
            if (viewShadow) QOShadowSetInContext(viewShadow, p.gx);
            GXContextBeginTransparencyLayer(p.gx, nullptr);
            if (viewShadow) QOShadowSetInContext(nullptr, p.gx);
        }
        if (layer)
            DrawLayerBacked(p, view, toRoot, clipRoot);
        else if (!QORectIsEmpty(dirty))
            DrawContent(p, view, toRoot, dirty, QOIntersectionRect(clipRoot, boundsInRoot));
        if (group) GXContextEndTransparencyLayer(p.gx);
    }
    GXContextRestoreGState(p.gx);
}

void FillWindowBackground(QOWindow* window, GXContext* gx, QORect rect) {
    GXContextClearRect(gx, rect);
    if (!window->isOpaque()) return;
    QOColor* color = window->backgroundColor() ? window->backgroundColor() : QOColor::windowBackgroundColor();
    GXContextSetFillColorWithColor(gx, color->GXColor());
    GXContextFillRect(gx, rect);
}

// The keyboard focus ring over the views: the focus indicator colour, rounded, inside `clip`.
void DrawFocusRing(Pass& p, QORect ring, QORect clip) {
    GXContextSaveGState(p.gx);
    GXContextClipToRect(p.gx, clip);
    QOGraphicsContext::setCurrentContext(p.contexts[0]);
    QOControlSupport::StrokeRoundedRect(ring, QOWindow::kFocusRingWidth + 1, QOWindow::kFocusRingWidth,
                                        QOColor::keyboardFocusIndicatorColor());
    GXContextRestoreGState(p.gx);
}

// The window of a view that can display now, or null.
QOWindow* DisplayableWindow(const QOView* view) {
    QOWindow* window = view->window();
    if (!window || view->isHiddenOrHasHiddenAncestor()) return nullptr;
    return window;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The window's pass.

QORect QODisplayWindowRect(QOWindow* window, QORect rect, GXContext* context) {
    if (!window) return QOZeroRect;
    QOStrong<QOWindow> keep(window);
    QOAutoreleasePool pool;
    window->layoutIfNeeded();
    const QORect whole = QOMakeRect(0, 0, window->frame().size.width, window->frame().size.height);
    QORect region = QORectStandardize(rect);
    if (window->viewsNeedDisplay()) {
        region = QORectIsEmpty(region) ? window->_dirtyRect() : QOUnionRect(region, window->_dirtyRect());
        window->setViewsNeedDisplay(false);
    }
    // A focus ring that moved, came or went is drawn whole where it is now and where it was.
    QORect ringClip = QOZeroRect;
    const QORect ring = window->_focusRingRect(&ringClip);
    const QORect ringShown = window->_focusRingShown();
    if (!QOEqualRects(ring, ringShown)) {
        for (const QORect& r : {ring, ringShown})
            if (!QORectIsEmpty(r)) region = QORectIsEmpty(region) ? r : QOUnionRect(region, r);
    }
    region = QOIntersectionRect(region, whole);
    if (QORectIsEmpty(region)) return QOZeroRect;

    QOStrong<GXContext> scratch;
    if (!context) {
        scratch = QOStrong<GXContext>::Adopt(GXBitmapContextCreateWithScale(nullptr, 1, 1, 0, 1));
        context = scratch.get();
    }
    if (!context) return region;
    CurrentContextKeeper keeper;
    QOAppearanceDrawingScope appearance(window->effectiveAppearance());
    GXContextSaveGState(context);
    GXContextClipToRect(context, region);
    FillWindowBackground(window, context, region);
    if (QOView* content = window->contentView()) {
        Pass p(context, {region}, window->backingScaleFactor(), true);
        const GXAffineTransform local = LocalTransform(content, false);
        DrawView(p, content, local, local, whole, true);
        if (QOIntersectsRect(ring, region)) DrawFocusRing(p, ring, QOIntersectionRect(ringClip, region));
    }
    GXContextRestoreGState(context);
    window->_setFocusRingShown(ring);
    return region;
}

// ---------------------------------------------------------------------------------------------
// Views. Displaying goes through the window's pass, so every view under the rectangle (the
// superviews below it, siblings above it) draws in order and the backend presents the result.

void QOView::display() {
    displayRect(fBounds);
}

void QOView::displayIfNeeded() {
    QOWindow* window = DisplayableWindow(this);
    if (window && SubtreeNeedsDisplay(this)) window->displayIfNeeded();
}

void QOView::displayIfNeededIgnoringOpacity() {
    displayIfNeeded();
}

void QOView::displayRect(QORect rect) {
    QOWindow* window = DisplayableWindow(this);
    if (!window) return;
    const QORect r = QOIntersectionRect(QORectStandardize(rect), fBounds);
    if (QORectIsEmpty(r)) return;
    window->_setNeedsDisplayInRect(convertRect_toView(r, nullptr));
    window->displayIfNeeded();
}

void QOView::displayRectIgnoringOpacity(QORect rect) {
    displayRect(rect);
}

// Draws `rect` of the view and its subviews into the context's rectangle (0, 0, width, height)
// of its current user space, upright (y down when the context is flipped). Dirty regions stay.
void QOView::displayRectIgnoringOpacity_inContext(QORect rect, QOGraphicsContext* context) {
    if (!context || !context->GXContext()) return;
    const QORect r = QORectStandardize(rect);
    if (QORectIsEmpty(r)) return;
    GXContext* gx = context->GXContext();
    QOAutoreleasePool pool;
    CurrentContextKeeper keeper;
    std::optional<QOAppearanceDrawingScope> appearance;
    if (QOAppearance* a = effectiveAppearance()) appearance.emplace(a);
    const GXAffineTransform place =
        isFlipped() == context->isFlipped()
            ? GXAffineTransform{1, 0, 0, 1, -r.origin.x, -r.origin.y}
            : GXAffineTransform{1, 0, 0, -1, -r.origin.x, r.size.height + r.origin.y};
    GXContextSaveGState(gx);
    Pass p(gx, {r}, context->deviceScale(), false);
    DrawView(p, this, GXAffineTransformIdentity, place, r, false);
    GXContextRestoreGState(gx);
}

QOBitmapImageRep* QOView::bitmapImageRepForCachingDisplayInRect(QORect rect) {
    const QORect r = QORectStandardize(rect);
    if (QORectIsEmpty(r)) return nullptr;
    const double scale = fWindow && fWindow->backingScaleFactor() > 0 ? fWindow->backingScaleFactor() : 1;
    const auto pw = static_cast<size_t>(std::ceil(r.size.width * scale - 1e-9));
    const auto ph = static_cast<size_t>(std::ceil(r.size.height * scale - 1e-9));
    QOStrong<GXContext> ctx =
        QOStrong<GXContext>::Adopt(GXBitmapContextCreateWithScale(nullptr, pw, ph, 0, scale));
    if (!ctx) return nullptr;
    QOStrong<GXImage> image = QOStrong<GXImage>::Adopt(GXBitmapContextCreateImage(ctx));
    if (!image) return nullptr;
    auto* rep = (new QOBitmapImageRep)->initWithGXImage(image);
    rep->setSize(r.size);
    return static_cast<QOBitmapImageRep*>(rep->autorelease());
}

// Replaces the representation's pixels with the view's drawing of `rect`, at the
// representation's own resolution. The representation's bitmap is drawn into in place, so it
// should be one made for caching (bitmapImageRepForCachingDisplayInRect).
void QOView::cacheDisplayInRect_toBitmapImageRep(QORect rect, QOBitmapImageRep* rep) {
    const QORect r = QORectStandardize(rect);
    GXImage* image = rep ? rep->GXImage() : nullptr;
    if (!image || QORectIsEmpty(r) || image->width() == 0 || image->height() == 0) return;
    const double scale = double(image->width()) / r.size.width;
    const double width = double(image->width()) / scale, height = double(image->height()) / scale;
    QOLayerRenderer::drawIntoImage(image, scale, [&](GXContext* ctx) {
        GXContextClearRect(ctx, QOMakeRect(0, 0, width, height));
        if (height != r.size.height) GXContextScaleCTM(ctx, 1, height / r.size.height);
        QOAutoreleasePool pool;
        displayRectIgnoringOpacity_inContext(
            r, QOGraphicsContext::graphicsContextWithGXContext_flipped(ctx, false));
    });
}
