/*
 * Pairs a GX context with a flipped flag and keeps, for each thread, the wrapper that is current
 * and a stack of earlier ones. Settings go straight to the GX context; the compositing operation
 * is also remembered in the wrapper, so saving and restoring has to move both together. The
 * class-level save and restore also push and pop the current slot, and the scope type at the end
 * is built on that pair. Saves and restores must balance and nest on the same thread.
 */
#include "Platform/Graphics/QOGraphicsContext.h"

#include <cmath>

QO_DEFINE_CLASS(QOGraphicsContext, QOObject)
QO_END_CLASS

namespace {

// Both members hold strong references, so a context stays alive while it is current or waiting on
// the stack. A null entry stands for "no context was current".
struct ThreadContexts {
    QOStrong<QOGraphicsContext> current;
    std::vector<QOStrong<QOGraphicsContext>> saved;
};

ThreadContexts& Contexts() {
    thread_local ThreadContexts sContexts;
    return sContexts;
}

} // namespace

GXBlendMode QOBlendModeForCompositingOperation(QOCompositingOperation op) {
    switch (op) {
    case kQOCompositingOperationClear:
        return kGXBlendModeClear;
    case kQOCompositingOperationCopy:
        return kGXBlendModeCopy;
    case kQOCompositingOperationSourceOver:
        return kGXBlendModeNormal;
    case kQOCompositingOperationSourceIn:
        return kGXBlendModeSourceIn;
    case kQOCompositingOperationSourceOut:
        return kGXBlendModeSourceOut;
    case kQOCompositingOperationSourceAtop:
        return kGXBlendModeSourceAtop;
    case kQOCompositingOperationDestinationOver:
        return kGXBlendModeDestinationOver;
    case kQOCompositingOperationDestinationIn:
        return kGXBlendModeDestinationIn;
    case kQOCompositingOperationDestinationOut:
        return kGXBlendModeDestinationOut;
    case kQOCompositingOperationDestinationAtop:
        return kGXBlendModeDestinationAtop;
    case kQOCompositingOperationXOR:
        return kGXBlendModeXOR;
    case kQOCompositingOperationPlusLighter:
        return kGXBlendModePlusLighter;
    }
    return kGXBlendModeNormal;
}

QOGraphicsContext* QOGraphicsContext::graphicsContextWithGXContext_flipped(GXContextRef ctx, bool flipped) {
    if (!ctx) return nullptr;
    auto* c = (new QOGraphicsContext)->initWithGXContext_flipped(ctx, flipped);
    c->autorelease();
    return c;
}

QOGraphicsContext* QOGraphicsContext::initWithGXContext_flipped(GXContextRef ctx, bool flipped) {
    fGX = GXContextRetain(ctx);
    fFlipped = flipped;
    return this;
}

QOGraphicsContext::~QOGraphicsContext() {
    GXContextRelease(fGX);
}

QOGraphicsContext* QOGraphicsContext::currentContext() {
    return Contexts().current.get();
}

void QOGraphicsContext::setCurrentContext(QOGraphicsContext* ctx) {
    Contexts().current = ctx;
}

void QOGraphicsContext::saveGraphicsState(QOClassMsg) {
    ThreadContexts& t = Contexts();
    // Pushed even when nothing is current, so that the matching restore finds its own entry and
    // can go back to having none.
    t.saved.push_back(t.current);
    if (t.current) t.current->saveGraphicsState();
}

void QOGraphicsContext::restoreGraphicsState(QOClassMsg) {
    ThreadContexts& t = Contexts();
    if (t.saved.empty()) return;
    QOStrong<QOGraphicsContext> ctx = std::move(t.saved.back());
    t.saved.pop_back();
    t.current = ctx;
    if (ctx) ctx->restoreGraphicsState();
}

void QOGraphicsContext::saveGraphicsState() {
    // The GX state does not hold the toolkit operation, hence this second stack, kept in step with
    // the GX one.
    fSavedOperations.push_back(fOperation);
    GXContextSaveGState(fGX);
}

void QOGraphicsContext::restoreGraphicsState() {
    // A restore without a matching save does nothing, so it cannot pop a state that other code
    // saved directly on the GX context.
    if (fSavedOperations.empty()) return;
    fOperation = fSavedOperations.back();
    fSavedOperations.pop_back();
    GXContextRestoreGState(fGX);
}

void QOGraphicsContext::flushGraphics() {
    GXContextFlush(fGX);
}

void QOGraphicsContext::setCompositingOperation(QOCompositingOperation op) {
    fOperation = op;
    GXContextSetBlendMode(fGX, QOBlendModeForCompositingOperation(op));
}

QOImageInterpolation QOGraphicsContext::imageInterpolation() const {
    // The number is carried over unchanged, so both enumerations must keep the same values (high
    // is 3, medium is 4).
    return static_cast<QOImageInterpolation>(GXContextGetInterpolationQuality(fGX));
}

void QOGraphicsContext::setImageInterpolation(QOImageInterpolation interpolation) {
    GXContextSetInterpolationQuality(fGX, static_cast<GXInterpolationQuality>(interpolation));
}

bool QOGraphicsContext::shouldAntialias() const {
    return fGX && fGX->state().antialias;
}

void QOGraphicsContext::setShouldAntialias(bool antialias) {
    GXContextSetShouldAntialias(fGX, antialias);
}

bool QOGraphicsContext::shouldSmoothFonts() const {
    return fGX && fGX->state().smoothFonts;
}

void QOGraphicsContext::setShouldSmoothFonts(bool smooth) {
    GXContextSetShouldSmoothFonts(fGX, smooth);
}

GXFloat QOGraphicsContext::deviceScale() const {
    if (!fGX || !fGX->cairo()) return 1;
    cairo_matrix_t m;
    cairo_get_matrix(fGX->cairo(), &m);
    // The lengths of the two transformed unit axes, so rotation does not matter: scales of 2 and 3
    // give 3, turned or not.
    return std::max(std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy));
}

QOCurrentContextScope::QOCurrentContextScope(GXContextRef ctx, bool flipped)
    : QOCurrentContextScope((new QOGraphicsContext)->initWithGXContext_flipped(ctx, flipped)) {
    // Releasing is possible only now: the delegated constructor has already stored the context in
    // the slot, and fContext itself holds no reference.
    fContext->release(); // the current-context slot holds it from here on
}

QOCurrentContextScope::QOCurrentContextScope(QOGraphicsContext* ctx) : fContext(ctx) {
    // Must come before the switch: it saves the state of the context that was current until now.
    QOGraphicsContext::saveGraphicsState(QOClassMsg{});
    QOGraphicsContext::setCurrentContext(ctx);
}

QOCurrentContextScope::~QOCurrentContextScope() {
    QOGraphicsContext::restoreGraphicsState(QOClassMsg{});
}
