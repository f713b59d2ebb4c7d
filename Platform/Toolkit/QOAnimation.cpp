/*
 * Computes the animated property values of layers and keeps the stack of transactions that
 * supplies default timing. Time enters through applyToLayer_atLocalTime, which turns local time
 * into a run number and a progress, bends the progress with the timing function and hands both to
 * applyAtProgress; a basic animation then mixes its end values and writes the result to the
 * presentation layer, while a group passes the time on to its members. The value helpers do the
 * arithmetic for numbers, geometry, colors and transforms. An animation run as an action takes
 * what it lacks from the current transaction. Transactions share one process-wide stack that has
 * no lock of its own.
 */
#include "Platform/Toolkit/QOAnimation.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOAnimationPrivate.h"
#include "Platform/Toolkit/QOLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

const char* const kQOMediaTimingFunctionLinear = "linear";
const char* const kQOMediaTimingFunctionEaseIn = "easeIn";
const char* const kQOMediaTimingFunctionEaseOut = "easeOut";
const char* const kQOMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";
const char* const kQOMediaTimingFunctionDefault = "default";
// runActionForKey_object_arguments looks this key up through a literal with the same text, so the
// two must change together.
const char* const kQOActionPreviousValueKey = "previousValue";

QO_DEFINE_PROTOCOL(QOAnimationDelegate, {})
QO_DEFINE_PROTOCOL(QOAction, {"runActionForKey:object:arguments:"})

// ---------------------------------------------------------------------------------------------
// Timing functions.

QO_DEFINE_CLASS(QOMediaTimingFunction, QOObject)
QO_END_CLASS

namespace {

// The functions made here are held by plain pointers in a static struct and given to callers
// without a retain, hence makeImmortal in place of autorelease.
QOMediaTimingFunction* MakeNamed(const char*, double c1x, double c1y, double c2x, double c2y) {
    auto* f = (new QOMediaTimingFunction)->initWithControlPoints(c1x, c1y, c2x, c2y);
    f->makeImmortal();
    return f;
}

// Filled by position in Named(), so the order of the fields must match the order of the
// initializers there.
struct NamedFunctions {
    QOMediaTimingFunction* linear;
    QOMediaTimingFunction* easeIn;
    QOMediaTimingFunction* easeOut;
    QOMediaTimingFunction* easeInEaseOut;
    QOMediaTimingFunction* deflt;
};

} // namespace

// The named functions carry their name; the struct is filled once.
class QOMediaTimingFunctionNamer {
public:
    static QOMediaTimingFunction* Name(QOMediaTimingFunction* f, const char* name) {
        f->fName = name;
        return f;
    }
};

namespace {
// The static is built on the first call; the language makes that initialization run once even when
// several threads arrive together.
const NamedFunctions& Named() {
    static const NamedFunctions sNamed{
        QOMediaTimingFunctionNamer::Name(MakeNamed("linear", 0, 0, 1, 1), kQOMediaTimingFunctionLinear),
        QOMediaTimingFunctionNamer::Name(MakeNamed("easeIn", 0.42, 0, 1, 1), kQOMediaTimingFunctionEaseIn),
        QOMediaTimingFunctionNamer::Name(MakeNamed("easeOut", 0, 0, 0.58, 1), kQOMediaTimingFunctionEaseOut),
        QOMediaTimingFunctionNamer::Name(MakeNamed("easeInEaseOut", 0.42, 0, 0.58, 1),
                                         kQOMediaTimingFunctionEaseInEaseOut),
        QOMediaTimingFunctionNamer::Name(MakeNamed("default", 0.25, 0.1, 0.25, 1),
                                         kQOMediaTimingFunctionDefault),
    };
    return sNamed;
}
} // namespace

// Answers the shared instance, so two lookups of one name give the same pointer. A null or unknown
// name gives null, which CurrentImplicitTimingFunction avoids by asking for the default name.
QOMediaTimingFunction* QOMediaTimingFunction::functionWithName(const char* name) {
    if (!name) return nullptr;
    const NamedFunctions& n = Named();
    for (QOMediaTimingFunction* f : {n.linear, n.easeIn, n.easeOut, n.easeInEaseOut, n.deflt})
        if (f->fName == name) return f;
    return nullptr;
}

QOMediaTimingFunction* QOMediaTimingFunction::functionWithName(const QOString* name) {
    if (!name) return nullptr;
    std::string s = name->utf8();
    return functionWithName(s.c_str());
}

QOMediaTimingFunction* QOMediaTimingFunction::functionWithControlPoints(double c1x, double c1y, double c2x,
                                                                        double c2y) {
    auto* f = (new QOMediaTimingFunction)->initWithControlPoints(c1x, c1y, c2x, c2y);
    f->autorelease();
    return f;
}

QOMediaTimingFunction* QOMediaTimingFunction::initWithControlPoints(double c1x, double c1y, double c2x,
                                                                    double c2y) {
    // The curve must stay a function of time: x control values are kept within [0, 1].
    fC1x = std::clamp(c1x, 0.0, 1.0);
    // The y values are not clamped, so a curve may overshoot: an eased progress of 1.1 between 0
    // and 10 gives 11, as QOInterpolateValues extrapolates.
    fC1y = c1y;
    fC2x = std::clamp(c2x, 0.0, 1.0);
    fC2y = c2y;
    return this;
}

// Points 0 and 3 are the fixed ends (0, 0) and (1, 1) and are not stored. Any index above 3 also
// answers (1, 1).
void QOMediaTimingFunction::getControlPointAtIndex_values(size_t index, double values[2]) const {
    switch (index) {
    case 0:
        values[0] = 0;
        values[1] = 0;
        break;
    case 1:
        values[0] = fC1x;
        values[1] = fC1y;
        break;
    case 2:
        values[0] = fC2x;
        values[1] = fC2y;
        break;
    default:
        values[0] = 1;
        values[1] = 1;
        break;
    }
}

// Solves x(s) = t for the curve parameter s, then answers y(s). With the linear points (0, 0, 1,
// 1) both x and y are 3s² - 2s³, so whatever s is found, the answer equals t. The first test is
// written as a negation so that a NaN time also gives 0.
double QOMediaTimingFunction::valueAtTime(double t) const {
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    // Bézier coordinates as polynomials in the curve parameter s.
    const double cx = 3 * fC1x, bx = 3 * (fC2x - fC1x) - cx, ax = 1 - cx - bx;
    const double cy = 3 * fC1y, by = 3 * (fC2y - fC1y) - cy, ay = 1 - cy - by;
    auto xAt = [&](double s) { return ((ax * s + bx) * s + cx) * s; };
    auto dxAt = [&](double s) { return (3 * ax * s + 2 * bx) * s + cx; };
    // Newton's method first, bisection when it does not converge.
    double s = t;
    bool found = false;
    for (int i = 0; i < 8; ++i) {
        const double err = xAt(s) - t;
        if (std::fabs(err) < 1e-9) {
            found = true;
            break;
        }
        const double d = dxAt(s);
        // A nearly flat curve would make the Newton step huge, so the search is left to the
        // bisection below.
        if (std::fabs(d) < 1e-9) break;
        s -= err / d;
    }
    // Newton may also settle on a root outside the curve, so s is checked against 0 and 1.
    // Bisection needs x to rise with s, which holds because both x control values were clamped to
    // [0, 1]; 60 halvings bound the work when the 1e-12 tolerance is not met.
    if (!found || s < 0 || s > 1) {
        double lo = 0, hi = 1;
        s = t;
        for (int i = 0; i < 60; ++i) {
            const double x = xAt(s);
            if (std::fabs(x - t) < 1e-12) break;
            if (x < t)
                lo = s;
            else
                hi = s;
            s = (lo + hi) / 2;
        }
    }
    return ((ay * s + by) * s + cy) * s;
}

// The name takes no part: a curve made from the points 0.42, 0, 1, 1 equals the named easeIn. The
// hash uses the same four numbers, so equal curves hash alike.
bool QOMediaTimingFunction::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOMediaTimingFunction::Class())) return false;
    auto* o = static_cast<const QOMediaTimingFunction*>(other);
    return fC1x == o->fC1x && fC1y == o->fC1y && fC2x == o->fC2x && fC2y == o->fC2y;
}

size_t QOMediaTimingFunction::hash() const {
    return std::hash<double>()(fC1x * 3 + fC1y * 5 + fC2x * 7 + fC2y * 11);
}

// ---------------------------------------------------------------------------------------------
// Transform values and interpolation.

QO_DEFINE_CLASS(QOAffineTransformValue, QOObject)
QO_END_CLASS

QOAffineTransformValue* QOAffineTransformValue::valueWithTransform(const GXAffineTransform& t) {
    auto* v = (new QOAffineTransformValue)->initWithTransform(t);
    v->autorelease();
    return v;
}

QOAffineTransformValue* QOAffineTransformValue::initWithTransform(const GXAffineTransform& t) {
    fTransform = t;
    return this;
}

bool QOAffineTransformValue::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOAffineTransformValue::Class())) return false;
    return static_cast<const QOAffineTransformValue*>(other)->fTransform == fTransform;
}

// Leaves out c and d. Equal transforms still hash alike, and those that differ just in c or d
// share a hash and are told apart by isEqual.
size_t QOAffineTransformValue::hash() const {
    return std::hash<double>()(fTransform.a + 3 * fTransform.b + 5 * fTransform.tx + 7 * fTransform.ty);
}

namespace {

// Booleans are turned away so that they do not blend into fractions; in QOInterpolateValues they
// switch halfway instead.
const QONumber* PlainNumber(const QOObject* v) {
    if (!v || !v->isKindOfClass(QONumber::Class())) return nullptr;
    auto* n = static_cast<const QONumber*>(v);
    return n->isBoolean() ? nullptr : n;
}

// Tests for the exact class, so an instance of a subclass of QOValue is not taken for geometry.
const QOValue* GeometryValue(const QOObject* v) {
    if (!v || !v->isMemberOfClass(QOValue::Class())) return nullptr;
    return static_cast<const QOValue*>(v);
}

const QOColor* ColorValue(const QOObject* v) {
    return v && v->isKindOfClass(QOColor::Class()) ? static_cast<const QOColor*>(v) : nullptr;
}

const QOAffineTransformValue* TransformValue(const QOObject* v) {
    return v && v->isKindOfClass(QOAffineTransformValue::Class())
               ? static_cast<const QOAffineTransformValue*>(v)
               : nullptr;
}

// The components of a geometry value (up to four) and the box of components of a kind.
int Components(const QOValue* v, double out[4]) {
    switch (v->valueKind()) {
    case QOValue::Kind::kPoint: {
        QOPoint p = v->pointValue();
        out[0] = p.x, out[1] = p.y;
        return 2;
    }
    case QOValue::Kind::kSize: {
        QOSize s = v->sizeValue();
        out[0] = s.width, out[1] = s.height;
        return 2;
    }
    case QOValue::Kind::kRect: {
        QORect r = v->rectValue();
        out[0] = r.origin.x, out[1] = r.origin.y, out[2] = r.size.width, out[3] = r.size.height;
        return 4;
    }
    case QOValue::Kind::kEdgeInsets: {
        QOEdgeInsets e = v->edgeInsetsValue();
        out[0] = e.top, out[1] = e.left, out[2] = e.bottom, out[3] = e.right;
        return 4;
    }
    default:
        return 0;
    }
}

QOObject* BoxComponents(QOValue::Kind kind, const double c[4]) {
    switch (kind) {
    case QOValue::Kind::kPoint:
        return QOValue::valueWithPoint({c[0], c[1]});
    case QOValue::Kind::kSize:
        return QOValue::valueWithSize({c[0], c[1]});
    case QOValue::Kind::kRect:
        return QOValue::valueWithRect({{c[0], c[1]}, {c[2], c[3]}});
    case QOValue::Kind::kEdgeInsets:
        return QOValue::valueWithEdgeInsets({c[0], c[1], c[2], c[3]});
    default:
        return nullptr;
    }
}

// Combines two values of one kind component by component; null when the kinds do not combine.
template <class F> QOObject* Combine(QOObject* a, QOObject* b, F f) {
    if (auto* na = PlainNumber(a), *nb = PlainNumber(b); na && nb)
        return QONumber::numberWithDouble(f(na->doubleValue(), nb->doubleValue()));
    if (auto* ga = GeometryValue(a), *gb = GeometryValue(b); ga && gb && ga->valueKind() == gb->valueKind()) {
        double ca[4] = {}, cb[4] = {}, r[4] = {};
        int n = Components(ga, ca);
        if (n == 0) return nullptr;
        Components(gb, cb);
        for (int i = 0; i < n; ++i)
            r[i] = f(ca[i], cb[i]);
        return BoxComponents(ga->valueKind(), r);
    }
    if (auto* ca = ColorValue(a), *cb = ColorValue(b); ca && cb) {
        QOColor::Components x = ca->components(), y = cb->components();
        return QOColor::colorWithSRGBRed_green_blue_alpha(f(x[0], y[0]), f(x[1], y[1]), f(x[2], y[2]),
                                                          f(x[3], y[3]));
    }
    if (auto* ta = TransformValue(a), *tb = TransformValue(b); ta && tb) {
        const GXAffineTransform& x = ta->transformValue();
        const GXAffineTransform& y = tb->transformValue();
        return QOAffineTransformValue::valueWithTransform(
            {f(x.a, y.a), f(x.b, y.b), f(x.c, y.c), f(x.d, y.d), f(x.tx, y.tx), f(x.ty, y.ty)});
    }
    return nullptr;
}

} // namespace

// Numbers 10 and 20 at progress 0.25 give 10 + 10 * 0.25 = 12.5. Values that do not combine, or a
// missing end, switch from the first to the second at 0.5, so the answer is null when the chosen
// end is null.
QOObject* QOInterpolateValues(QOObject* from, QOObject* to, double progress) {
    if (from && to) {
        QOObject* r = Combine(from, to, [progress](double a, double b) { return a + (b - a) * progress; });
        if (r) return r;
    }
    return progress < 0.5 ? from : to;
}

// Transforms are concatenated, not summed entry by entry: adding two identity transforms must give
// the identity, whereas a sum would double the scale. The order of the arguments matters for
// transforms.
QOObject* QOAddValues(QOObject* a, QOObject* b) {
    if (auto* ta = TransformValue(a), *tb = TransformValue(b); ta && tb)
        return QOAffineTransformValue::valueWithTransform(
            GXAffineTransformConcat(tb->transformValue(), ta->transformValue()));
    return Combine(a, b, [](double x, double y) { return x + y; });
}

// The counterpart of QOAddValues: for an invertible b, adding b to the difference gives a again,
// since b and its inverse cancel. The concatenation orders in the two functions depend on each
// other, so change them together.
QOObject* QOSubtractValues(QOObject* a, QOObject* b) {
    if (auto* ta = TransformValue(a), *tb = TransformValue(b); ta && tb)
        return QOAffineTransformValue::valueWithTransform(
            GXAffineTransformConcat(GXAffineTransformInvert(tb->transformValue()), ta->transformValue()));
    return Combine(a, b, [](double x, double y) { return x - y; });
}

// ---------------------------------------------------------------------------------------------
// Animations.

QO_DEFINE_CLASS(QOAnimation, QOObject)
QO_ADOPTS(QOAction)
QO_END_CLASS

QOAnimationDelegate* QOAnimation::delegate() const {
    return qo_protocol_cast<QOAnimationDelegate>(fDelegate.get());
}

void QOAnimation::setDelegate(QOAnimationDelegate* delegate) {
    fDelegate = delegate ? delegate->qoObject() : nullptr;
}

// A duration of 0 or less means the default, and a repeat count of 0 or less means one run. A
// duration of 0.5 with 3 repeats and autoreverse gives 0.5 * 3 * 2 = 3 seconds. An endless count
// returns early because infinity times a zero duration would be NaN.
QOTimeInterval QOAnimation::activeDuration(QOTimeInterval defaultDuration) const {
    const double d = fDuration > 0 ? fDuration : defaultDuration;
    const double runs = fRepeatCount > 0 ? static_cast<double>(fRepeatCount) : 1.0;
    if (std::isinf(runs)) return INFINITY;
    return d * runs * (fAutoreverses ? 2 : 1);
}

// A field added to the base class must be copied here too, or copies, and so actions and group
// members, lose it. The timing function and the delegate are shared with the copy, not duplicated.
void QOAnimation::copyAnimationFieldsTo(QOAnimation* o) const {
    o->fDuration = fDuration;
    o->fBeginTime = fBeginTime;
    o->fTimingFunction = fTimingFunction;
    o->fRepeatCount = fRepeatCount;
    o->fAutoreverses = fAutoreverses;
    o->fFillMode = fFillMode;
    o->fRemovedOnCompletion = fRemovedOnCompletion;
    o->fDelegate = fDelegate;
}

QOObject* QOAnimation::copy() const {
    // An object of another kind from the factory is let go of; a plain animation stands in.
    QOStrong<QOObject> made = QOStrong<QOObject>::Adopt(qoClass()->createInstance());
    auto* c = made && made->isKindOfClass(QOAnimation::Class()) ? static_cast<QOAnimation*>(made.detach())
                                                                : new QOAnimation;
    copyAnimationFieldsTo(c);
    return c;
}

// Splits the time into a run number and a position from 0 to 1 within that run, and answers false
// when the time lies outside the active span. The time is first clamped to the span, so the
// outputs are then those of the nearer end, ready for a fill mode.
bool QOAnimation::simpleProgressAtLocalTime(QOTimeInterval t, QOTimeInterval defaultDuration,
                                            double* progress, double* iteration) const {
    const double d = fDuration > 0 ? fDuration : defaultDuration;
    const double active = activeDuration(defaultDuration);
    bool inside = true;
    if (t < 0) {
        t = 0;
        inside = false;
    } else if (t >= active) {
        t = active;
        inside = false;
    }
    if (!(d > 0)) {
        *progress = 1;
        *iteration = 0;
        return inside;
    }
    const double runLength = d * (fAutoreverses ? 2 : 1);
    double cycle = t / runLength;
    double iter = std::floor(cycle);
    double frac = cycle - iter;
    // With a duration of 1 and one run, time 1 gives cycle 1 and fraction 0, which would jump back
    // to the start value. Stepping back to run 0 with fraction 1 shows the end. A repeat count of
    // 1.5 stops at fraction 0.5 and is left alone.
    if (t >= active && frac < 1e-12 && iter > 0) {
        // The very end of the last run.
        iter -= 1;
        frac = 1;
    }
    // With a duration of 1 and autoreverse a run lasts 2 seconds: at time 1.5 the fraction is
    // 0.75, p is 1.5 and folds back to 0.5. At the end of the run p is 2 and folds to 0, the start
    // value.
    double u = frac * runLength;
    double p = u / d;
    if (fAutoreverses && p > 1) p = 2 - p;
    *progress = std::clamp(p, 0.0, 1.0);
    *iteration = iter;
    return inside;
}

void QOAnimation::applyToLayer_atLocalTime(QOLayer* presentation, QOTimeInterval localTime,
                                           QOTimeInterval defaultDuration) const {
    double p = 0, iter = 0;
    bool inside = simpleProgressAtLocalTime(localTime, defaultDuration, &p, &iter);
    // Outside the active span the layer is left untouched unless the fill mode covers that side.
    // Backwards holds the first value before the start, forwards holds the last one after the end,
    // and both does each.
    if (!inside) {
        const bool before = localTime < 0;
        const bool fills = before ? (fFillMode == kQOFillModeBackwards || fFillMode == kQOFillModeBoth)
                                  : (fFillMode == kQOFillModeForwards || fFillMode == kQOFillModeBoth);
        if (!fills) return;
    }
    const double eased = fTimingFunction ? fTimingFunction->valueAtTime(p) : p;
    applyAtProgress(presentation, eased, iter, defaultDuration);
}

// Does nothing in the base class; the basic animation and the group override it, so a plain
// animation changes no layer.
void QOAnimation::applyAtProgress(QOLayer*, double, double, QOTimeInterval) const {}

void QOAnimation::collectKeyPaths(std::vector<std::string>*) const {}

// Works on a copy, so one animation object can serve as the action for many changes without
// keeping what is filled in here. Objects other than layers are ignored.
void QOAnimation::runActionForKey_object_arguments(const QOString* key, QOObject* object,
                                                   QODictionary* arguments) {
    if (!object || !object->isKindOfClass(QOLayer::Class())) return;
    auto* layer = static_cast<QOLayer*>(object);
    QOStrong<QOAnimation> a = QOStrong<QOAnimation>::Adopt(static_cast<QOAnimation*>(copy()));
    if (a->isKindOfClass(QOPropertyAnimation::Class())) {
        // The key names the property when the animation has no path of its own; a path already set
        // wins.
        auto* pa = static_cast<QOPropertyAnimation*>(a.get());
        if (pa->keyPathString().empty() && key) pa->setKeyPath(key);
    }
    if (a->isKindOfClass(QOBasicAnimation::Class())) {
        auto* ba = static_cast<QOBasicAnimation*>(a.get());
        // The previous value is used just when no end value is given. With a from value alone,
        // valueAtProgress runs from it to the layer's underlying value, which is the usual move
        // from old to new.
        if (!ba->fromValue() && !ba->toValue() && !ba->byValue() && arguments) {
            QOObject* previous = arguments->objectForKey(QOSTR("previousValue"));
            if (previous && !QOIsNull(previous)) ba->setFromValue(previous);
        }
    }
    if (!(a->duration() > 0)) {
        const QOTimeInterval d = qo_anim::CurrentImplicitDuration();
        if (!(d > 0)) return; // a transaction of no duration changes at once
        a->setDuration(d);
    }
    // Applied after the duration check, so an animation with its own curve keeps it and the others
    // take the transaction's curve or the default one.
    if (!a->timingFunction()) a->setTimingFunction(qo_anim::CurrentImplicitTimingFunction());
    layer->addAnimation_forKey(a.get(), key);
}

// -- Property animations.

QO_DEFINE_CLASS(QOPropertyAnimation, QOAnimation)
QO_END_CLASS

QOPropertyAnimation* QOPropertyAnimation::animationWithKeyPath(const QOString* keyPath) {
    auto* a = (new QOPropertyAnimation)->initWithKeyPath(keyPath);
    a->autorelease();
    return a;
}

QOPropertyAnimation* QOPropertyAnimation::initWithKeyPath(const QOString* keyPath) {
    setKeyPath(keyPath);
    return this;
}

QOString* QOPropertyAnimation::keyPath() const {
    return fKeyPath.empty() ? nullptr : QOString::stringWithUTF8String(fKeyPath.c_str());
}

void QOPropertyAnimation::setKeyPath(const QOString* keyPath) {
    fKeyPath = keyPath ? keyPath->utf8() : std::string();
}

// Kept apart from copy so that the path and both flags move together; a new field of this class
// belongs here.
void QOPropertyAnimation::copyPropertyFieldsTo(QOPropertyAnimation* o) const {
    o->fKeyPath = fKeyPath;
    o->fCumulative = fCumulative;
    o->fAdditive = fAdditive;
}

QOObject* QOPropertyAnimation::copy() const {
    auto* c = static_cast<QOAnimation*>(QOAnimation::copy());
    if (c->isKindOfClass(QOPropertyAnimation::Class()))
        copyPropertyFieldsTo(static_cast<QOPropertyAnimation*>(c));
    return c;
}

void QOPropertyAnimation::collectKeyPaths(std::vector<std::string>* out) const {
    if (!fKeyPath.empty()) out->push_back(fKeyPath);
}

// -- Basic animations.

QO_DEFINE_CLASS(QOBasicAnimation, QOPropertyAnimation)
QO_END_CLASS

QOBasicAnimation* QOBasicAnimation::animation() {
    auto* a = new QOBasicAnimation;
    a->autorelease();
    return a;
}

QOBasicAnimation* QOBasicAnimation::animationWithKeyPath(const QOString* keyPath) {
    auto* a = (new QOBasicAnimation)->initWithKeyPath(keyPath);
    a->autorelease();
    return a;
}

QOBasicAnimation* QOBasicAnimation::initWithKeyPath(const QOString* keyPath) {
    setKeyPath(keyPath);
    return this;
}

QOObject* QOBasicAnimation::copy() const {
    auto* c = static_cast<QOAnimation*>(QOPropertyAnimation::copy());
    if (c->isKindOfClass(QOBasicAnimation::Class())) {
        auto* b = static_cast<QOBasicAnimation*>(c);
        b->fFrom = fFrom;
        b->fTo = fTo;
        b->fBy = fBy;
    }
    return c;
}

// Picks the two ends from whichever of from, to and by are set, with the layer's current value
// standing in for a missing one. From 10 by 5 runs 10 to 15; by 5 to 20 runs 15 to 20; by 5 alone
// over a current 3 runs 3 to 8. When all three are set, by is ignored.
QOObject* QOBasicAnimation::valueAtProgress(double progress, double iteration, QOObject* underlying) const {
    QOObject* from = fFrom.get();
    QOObject* to = fTo.get();
    QOObject* by = fBy.get();
    QOObject* a = nullptr;
    QOObject* z = nullptr;
    if (from && to) {
        a = from, z = to;
    } else if (from && by) {
        a = from, z = QOAddValues(from, by);
    } else if (by && to) {
        a = QOSubtractValues(to, by), z = to;
    } else if (from) {
        a = from, z = underlying;
    } else if (to) {
        a = underlying, z = to;
    } else if (by) {
        a = underlying, z = underlying ? QOAddValues(underlying, by) : nullptr;
    } else {
        a = underlying, z = underlying;
    }
    // A missing end takes the value of the other, which makes the animation hold still rather than
    // switch to null halfway.
    if (!a) a = z;
    if (!z) z = a;
    QOObject* v = QOInterpolateValues(a, z, progress);
    // Each finished run adds the whole change once more. From 0 to 10 in run 2 at progress 0.5
    // gives 5 + 20 = 25. Repeated adding also serves transforms, where a multiple could not be
    // formed by scaling. Values that cannot be subtracted or added stay as they are.
    if (isCumulative() && iteration >= 1 && a && z) {
        if (QOObject* change = QOSubtractValues(z, a)) {
            QOObject* acc = change;
            for (int i = 1; i < static_cast<int>(iteration) && acc; ++i)
                acc = QOAddValues(acc, change);
            if (acc)
                if (QOObject* sum = QOAddValues(v, acc)) v = sum;
        }
    }
    // Comes after the cumulative step so that the accumulated value is what is added: 25 over an
    // underlying 100 gives 125.
    if (isAdditive() && underlying && v)
        if (QOObject* sum = QOAddValues(underlying, v)) v = sum;
    return v;
}

// Reads the underlying value from the same layer it writes to, so an additive animation builds on
// what the layer holds at that moment, and the order in which animations are applied matters.
void QOBasicAnimation::applyAtProgress(QOLayer* presentation, double progress, double iteration,
                                       QOTimeInterval) const {
    const std::string& path = keyPathString();
    if (path.empty() || !presentation) return;
    QOObject* underlying = presentation->valueForAnimationKeyPath(path);
    QOObject* v = valueAtProgress(progress, iteration, underlying);
    presentation->setValue_forAnimationKeyPath(v, path);
}

// -- Groups.

QO_DEFINE_CLASS(QOAnimationGroup, QOAnimation)
QO_END_CLASS

QOAnimationGroup* QOAnimationGroup::animation() {
    auto* g = new QOAnimationGroup;
    g->autorelease();
    return g;
}

QOArray* QOAnimationGroup::animations() const {
    return fAnimations.get();
}

// Entries that are not animations are dropped here, which is what lets the other group methods
// cast the members without a check. Null clears the group.
void QOAnimationGroup::setAnimations(QOArray* animations) {
    // Members are copied, so that changing them later does not change a running group.
    if (!animations) {
        fAnimations = nullptr;
        return;
    }
    QOMutableArray* members = QOMutableArray::newMutableArray(animations->count());
    for (QOUInteger i = 0; i < animations->count(); ++i) {
        QOObject* m = animations->objectAtIndex(i);
        if (!m || !m->isKindOfClass(QOAnimation::Class())) continue;
        members->addObject(QOStrong<QOObject>::Adopt(m->copy()));
    }
    fAnimations = QOStrong<QOArray>::Adopt(members);
}

// Going through setAnimations copies the members again, so the two groups share none of them.
QOObject* QOAnimationGroup::copy() const {
    auto* c = static_cast<QOAnimation*>(QOAnimation::copy());
    if (c->isKindOfClass(QOAnimationGroup::Class()))
        static_cast<QOAnimationGroup*>(c)->setAnimations(fAnimations.get());
    return c;
}

void QOAnimationGroup::applyAtProgress(QOLayer* presentation, double progress, double,
                                       QOTimeInterval defaultDuration) const {
    if (!fAnimations) return;
    const double d = duration() > 0 ? duration() : defaultDuration;
    const double groupTime = progress * d;
    for (QOUInteger i = 0; i < fAnimations->count(); ++i) {
        auto* m = static_cast<QOAnimation*>(fAnimations->objectAtIndex(i));
        m->applyToLayer_atLocalTime(presentation, groupTime - m->beginTime(), d);
    }
}

void QOAnimationGroup::collectKeyPaths(std::vector<std::string>* out) const {
    if (!fAnimations) return;
    for (QOUInteger i = 0; i < fAnimations->count(); ++i)
        static_cast<QOAnimation*>(fAnimations->objectAtIndex(i))->collectKeyPaths(out);
}

// ---------------------------------------------------------------------------------------------
// Transactions.

namespace {

// The optional fields tell "not set" from a set value such as false or 0; an unset one lets the
// next transaction outward decide. The completion group is shared because it must outlive the
// transaction while it is being closed.
struct Transaction {
    qo_anim::TransactionHandle handle = 0;
    bool implicit = false;
    std::optional<bool> disableActions;
    std::optional<QOTimeInterval> duration;
    bool timingSet = false;
    QOStrong<QOMediaTimingFunction> timing;
    std::shared_ptr<qo_anim::CompletionGroup> group;
};

// Handles start at 1, so the 0 a Transaction is built with matches none in the stack.
struct TransactionStack {
    std::vector<std::unique_ptr<Transaction>> stack; // innermost last
    qo_anim::TransactionHandle nextHandle = 1;
};

// Allocated once and not destroyed at exit, so code that runs during shutdown can still reach it.
TransactionStack& Stack() {
    static TransactionStack* sStack = new TransactionStack;
    return *sStack;
}

// The raw pointer is taken before the move. It stays valid while the vector grows, since the
// vector holds pointers, but ends with the commit of the transaction.
Transaction* Push(bool implicit) {
    auto t = std::make_unique<Transaction>();
    t->handle = Stack().nextHandle++;
    t->implicit = implicit;
    t->group = std::make_shared<qo_anim::CompletionGroup>();
    t->group->deferWhenEmpty = true;
    Transaction* raw = t.get();
    if (implicit) {
        // The implicit transaction lies below every explicit one.
        Stack().stack.insert(Stack().stack.begin(), std::move(t));
    } else {
        Stack().stack.push_back(std::move(t));
    }
    qo_anim::CompletionGroupPush(raw->group);
    return raw;
}

Transaction* ImplicitTransaction() {
    for (auto& t : Stack().stack)
        if (t->implicit) return t.get();
    return nullptr;
}

// The innermost transaction, opening the implicit one when none is open.
Transaction* Innermost() {
    if (!Stack().stack.empty()) return Stack().stack.back().get();
    Transaction* t = Push(true);
    const qo_anim::TransactionHandle h = t->handle;
    // The block holds the handle, not the pointer, because flush may commit the transaction first.
    // The later commit then finds no match and does nothing, and a newer implicit transaction has
    // a different handle.
    QORunLoop::mainRunLoop()->performBlock([h] { qo_anim::TransactionCommit(h); });
    return t;
}

Transaction* Find(qo_anim::TransactionHandle h) {
    for (auto& t : Stack().stack)
        if (t->handle == h) return t.get();
    return nullptr;
}

} // namespace

namespace qo_anim {

TransactionHandle TransactionBegin() {
    return Push(false)->handle;
}

// Removes just the transaction with this handle, even if it is not the innermost. The group is
// held before the erase destroys its transaction, and closed after it, so anything the close runs
// sees the stack without this transaction. An unknown handle does nothing.
void TransactionCommit(TransactionHandle handle) {
    auto& s = Stack().stack;
    for (auto it = s.begin(); it != s.end(); ++it) {
        if ((*it)->handle != handle) continue;
        std::shared_ptr<CompletionGroup> group = (*it)->group;
        s.erase(it);
        CompletionGroupClose(group);
        return;
    }
}

void TransactionSetDuration(TransactionHandle handle, QOTimeInterval duration) {
    if (Transaction* t = Find(handle)) t->duration = duration;
}

// A null function withdraws the setting, so lookups go on to the transactions further out.
void TransactionSetTimingFunction(TransactionHandle handle, QOMediaTimingFunction* function) {
    if (Transaction* t = Find(handle)) {
        t->timingSet = function != nullptr;
        t->timing = function;
    }
}

QOTimeInterval CurrentImplicitDuration() {
    return QOTransaction::animationDuration();
}

QOMediaTimingFunction* CurrentImplicitTimingFunction() {
    QOMediaTimingFunction* f = QOTransaction::animationTimingFunction();
    return f ? f : QOMediaTimingFunction::functionWithName(kQOMediaTimingFunctionDefault);
}

} // namespace qo_anim

void QOTransaction::begin() {
    qo_anim::TransactionBegin();
}

// Commits the innermost explicit transaction. The implicit one is passed over and left to its run
// loop block or to flush, so a commit without a matching begin does nothing.
void QOTransaction::commit() {
    auto& s = Stack().stack;
    for (auto it = s.rbegin(); it != s.rend(); ++it) {
        if ((*it)->implicit) continue;
        qo_anim::TransactionCommit((*it)->handle);
        return;
    }
}

// Commits the implicit transaction now instead of when its block runs. Explicit transactions stay
// open.
void QOTransaction::flush() {
    if (Transaction* t = ImplicitTransaction()) qo_anim::TransactionCommit(t->handle);
}

// The test is for presence, not for the value: an inner transaction that set false hides an outer
// true.
bool QOTransaction::disableActions() {
    auto& s = Stack().stack;
    for (auto it = s.rbegin(); it != s.rend(); ++it)
        if ((*it)->disableActions) return *(*it)->disableActions;
    return false;
}

void QOTransaction::setDisableActions(bool disable) {
    Innermost()->disableActions = disable;
}

// The innermost set duration wins, and a set 0 counts as set. That is how
// runActionForKey_object_arguments comes to add no animation, whereas an unset duration gives
// 0.25.
QOTimeInterval QOTransaction::animationDuration() {
    auto& s = Stack().stack;
    for (auto it = s.rbegin(); it != s.rend(); ++it)
        if ((*it)->duration) return *(*it)->duration;
    return 0.25;
}

void QOTransaction::setAnimationDuration(QOTimeInterval duration) {
    Innermost()->duration = duration;
}

QOMediaTimingFunction* QOTransaction::animationTimingFunction() {
    auto& s = Stack().stack;
    for (auto it = s.rbegin(); it != s.rend(); ++it)
        if ((*it)->timingSet) return (*it)->timing.get();
    return nullptr;
}

void QOTransaction::setAnimationTimingFunction(QOMediaTimingFunction* function) {
    Transaction* t = Innermost();
    t->timingSet = function != nullptr;
    t->timing = function;
}

// Looks at the innermost transaction alone; unlike the duration, a missing block is not sought
// further out.
std::function<void()> QOTransaction::completionBlock() {
    auto& s = Stack().stack;
    return s.empty() ? std::function<void()>() : s.back()->group->completion;
}

// Replaces an earlier block of the same transaction and opens the implicit one when none is open.
// The block is kept in the group, so it survives the erase in TransactionCommit.
void QOTransaction::setCompletionBlock(std::function<void()> block) {
    Innermost()->group->completion = std::move(block);
}

bool QOTransaction::isExplicitTransactionOpen() {
    for (auto& t : Stack().stack)
        if (!t->implicit) return true;
    return false;
}

// Tells a chosen duration from the 0.25 fallback, even when the chosen one is also 0.25. A
// duration set on the implicit transaction counts too.
bool QOTransaction::hasExplicitAnimationDuration() {
    for (auto& t : Stack().stack)
        if (t->duration) return true;
    return false;
}
