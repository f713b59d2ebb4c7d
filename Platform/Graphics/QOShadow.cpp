/*
 * Holds the values of a drop shadow and hands them to a graphics context. set() looks up the
 * current context and goes through QOShadowSetInContext, which asks for the colour only then, so a
 * shadow without one of its own uses a single shared default. Equality compares that resolved
 * colour as well.
 */
#include "Platform/Graphics/QOShadow.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOGraphicsContext.h"

#include <cmath>
#include <functional>

QO_DEFINE_CLASS(QOShadow, QOObject)
QO_METHOD(set, "set")
QO_END_CLASS

namespace {
QOColor* DefaultShadowColor() {
    static QOColor* const sColor = [] {
        QOColor* c = QOColor::colorWithSRGBRed_green_blue_alpha(0, 0, 0, 1.0 / 3.0);
        // The static pointer gives out this one object for the life of the process, so it must not
        // be freed.
        c->retain();
        c->makeImmortal();
        return c;
    }();
    return sColor;
}
} // namespace

QOShadow::QOShadow() = default;
QOShadow::~QOShadow() = default;

QOShadow* QOShadow::init() {
    return this;
}

void QOShadow::setShadowBlurRadius(double radius) {
    // NaN and infinity fail the finite test, so they, like -3, are stored as 0.
    fBlurRadius = std::isfinite(radius) && radius > 0 ? radius : 0;
}

QOColor* QOShadow::shadowColor() const {
    return fColor ? fColor.get() : DefaultShadowColor();
}

void QOShadow::setShadowColor(QOColor* color) {
    fColor = color;
}

void QOShadowSetInContext(const QOShadow* shadow, GXContextRef context) {
    if (!context) return;
    if (!shadow) {
        GXContextSetShadowWithColor(context, {0, 0}, 0, nullptr);
        return;
    }
    GXContextSetShadowWithColor(context, shadow->shadowOffset(), shadow->shadowBlurRadius(),
                                shadow->shadowColor()->GXColor());
}

void QOShadow::set() const {
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (ctx) QOShadowSetInContext(this, ctx->GXContext());
}

bool QOShadow::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOShadow::Class())) return false;
    auto* o = static_cast<const QOShadow*>(other);
    return fOffset.width == o->fOffset.width && fOffset.height == o->fOffset.height &&
           fBlurRadius == o->fBlurRadius && shadowColor()->isEqual(o->shadowColor());
}

size_t QOShadow::hash() const {
    // The colour is left out: equal shadows still hash alike, and isEqual tells apart those that
    // differ only in colour.
    return std::hash<double>()(fOffset.width) * 31 + std::hash<double>()(fOffset.height) * 7 +
           std::hash<double>()(fBlurRadius);
}

QOObject* QOShadow::copy() const {
    QOShadow* s = (new QOShadow)->init();
    s->fOffset = fOffset;
    s->fBlurRadius = fBlurRadius;
    s->fColor = fColor;
    return s;
}
