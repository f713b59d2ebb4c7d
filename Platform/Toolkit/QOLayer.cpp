/*
 * Keeps a tree of layers whose property changes run implicit actions, and builds snapshots of the
 * tree as it looks at a given moment. A setter on a model layer stores the value, then noteChange
 * looks up an action and runs it with the value shown until then. Running animations sit in
 * fAnimations; presentationLayer copies the tree and applies them to the copy, whose fModel link
 * makes its setters store silently. The LayerKey tables serve key-value coding, default actions
 * and animation key paths alike. Display and layout only set flags, worked off later by
 * displayIfNeeded and layoutIfNeeded.
 */
#include "Platform/Toolkit/QOLayer.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/GXPath.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAnimationEngine.h"
#include "Platform/Toolkit/QOAnimationPrivate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

const char* const kQOGravityResize = "resize";
const char* const kQOGravityResizeAspect = "resizeAspect";
const char* const kQOGravityResizeAspectFill = "resizeAspectFill";
const char* const kQOGravityCenter = "center";
const char* const kQOGravityTop = "top";
const char* const kQOGravityBottom = "bottom";
const char* const kQOGravityLeft = "left";
const char* const kQOGravityRight = "right";
const char* const kQOGravityTopLeft = "topLeft";
const char* const kQOGravityTopRight = "topRight";
const char* const kQOGravityBottomLeft = "bottomLeft";
const char* const kQOGravityBottomRight = "bottomRight";
const char* const kQOCornerCurveCircular = "circular";
const char* const kQOCornerCurveContinuous = "continuous";
const char* const kQOFillRuleNonZero = "non-zero";
const char* const kQOFillRuleEvenOdd = "even-odd";

QO_DEFINE_PROTOCOL(QOLayerDelegate, {})

// ---------------------------------------------------------------------------------------------
// Filters.

QO_DEFINE_CLASS(QOLayerFilter, QOObject)
QO_END_CLASS

QOLayerFilter* QOLayerFilter::colorMatrixFilter(const Matrix& m) {
    auto* f = (new QOLayerFilter)->initWithColorMatrix(m);
    f->autorelease();
    return f;
}

const QOLayerFilter::Matrix& QOLayerFilter::identityMatrix() {
    static const Matrix sIdentity{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    return sIdentity;
}

QOLayerFilter* QOLayerFilter::initWithColorMatrix(const Matrix& m) {
    fMatrix = m;
    return this;
}

bool QOLayerFilter::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(QOLayerFilter::Class())) return false;
    auto* o = static_cast<const QOLayerFilter*>(other);
    return o->fMatrix == fMatrix && o->fName == fName;
}

// Covers the same two fields as isEqual, so equal filters hash alike; a field added to one must be
// added to the other.
size_t QOLayerFilter::hash() const {
    size_t h = std::hash<std::string>()(fName);
    for (float v : fMatrix)
        h = h * 31 + std::hash<float>()(v);
    return h;
}

// ---------------------------------------------------------------------------------------------
// Keys.

namespace {

// The first component of a key path ("bounds" of "bounds.size.width").
std::string_view FirstComponent(std::string_view path) {
    size_t dot = path.find('.');
    // The result points into the caller's string. Callers compare its size with the path's to tell
    // a whole key from a sub-path.
    return dot == std::string_view::npos ? path : path.substr(0, dot);
}

double NumberOf(const QOObject* v, double fallback = 0) {
    // Anything that is not a number gives the fallback. The setters by key path pass the current
    // value, so a misfit leaves the component as it is.
    const QONumber* n = qo_kvc::AsNumber(v);
    return n ? n->doubleValue() : fallback;
}

bool GeometryOf(const QOObject* v, QOValue::Kind kind, const QOValue** out) {
    const QOValue* g = qo_kvc::AsValue(v);
    // Numbers are turned away before the kind is looked at. On false, *out is left untouched.
    if (!g || qo_kvc::AsNumber(v)) return false;
    if (g->valueKind() != kind) return false;
    *out = g;
    return true;
}

// Rotation and scale of a 2D transform.
double RotationOf(const GXAffineTransform& t) {
    return std::atan2(t.b, t.a);
}
double ScaleXOf(const GXAffineTransform& t) {
    // The x scale is a length and so not negative; a mirrored transform shows up as a negative y
    // scale instead.
    return std::hypot(t.a, t.b);
}
double ScaleYOf(const GXAffineTransform& t) {
    // A negative determinant means the transform mirrors. For a = -1, d = 1 the parts are rotation
    // pi, x scale 1 and y scale -1, and Compose turns these back into a = -1, d = 1.
    const double det = t.a * t.d - t.b * t.c;
    const double sy = std::hypot(t.c, t.d);
    return det < 0 ? -sy : sy;
}
GXAffineTransform Compose(double angle, double sx, double sy, double tx, double ty) {
    // Builds scale first, then rotation, then translation. The two axes come out perpendicular, so
    // a shear in a transform taken apart by the functions above is lost here.
    const double c = std::cos(angle), s = std::sin(angle);
    return {sx * c, sx * s, -sy * s, sy * c, tx, ty};
}

QOString* KeyString(const char* key) {
    return QOString::stringWithUTF8String(key);
}

// A property value boxed for key paths and key-value coding (borrowed or autoreleased).
template <class D> QOObject* BoxLayerValue(const D& value) {
    if constexpr (std::is_same_v<D, GXAffineTransform>)
        return QOAffineTransformValue::valueWithTransform(value);
    else
        return qo_kvc::Box(value);
}

// A boxed value unboxed for a setter; false (nothing set) when it does not fit: a scalar from a
// number, a geometry value from a value of its own kind, an object from one of its class (the
// null placeholder and null are no object).
template <class D> bool UnboxLayerValue(QOObject* v, D& out) {
    const QOValue* g = nullptr;
    if constexpr (std::is_same_v<D, bool> || std::is_arithmetic_v<D>) {
        const QONumber* n = qo_kvc::AsNumber(v);
        if (!n) return false;
        // For a flag any number other than zero counts as true.
        if constexpr (std::is_same_v<D, bool>)
            out = n->doubleValue() != 0;
        else
            out = static_cast<D>(n->doubleValue());
        return true;
    } else if constexpr (std::is_same_v<D, QOPoint>) {
        if (!GeometryOf(v, QOValue::Kind::kPoint, &g)) return false;
        out = g->pointValue();
        return true;
    } else if constexpr (std::is_same_v<D, QOSize>) {
        if (!GeometryOf(v, QOValue::Kind::kSize, &g)) return false;
        out = g->sizeValue();
        return true;
    } else if constexpr (std::is_same_v<D, QORect>) {
        if (!GeometryOf(v, QOValue::Kind::kRect, &g)) return false;
        out = g->rectValue();
        return true;
    } else if constexpr (std::is_same_v<D, GXAffineTransform>) {
        if (!v || !v->isKindOfClass(QOAffineTransformValue::Class())) return false;
        out = static_cast<QOAffineTransformValue*>(v)->transformValue();
        return true;
    } else {
        static_assert(std::is_pointer_v<D>, "a layer property is a scalar, a geometry value or an object");
        using T = std::remove_cv_t<std::remove_pointer_t<D>>;
        // Null and the null placeholder fit every object property and clear it.
        if (!v || QOIsNull(v)) {
            out = nullptr;
            return true;
        }
        // The class check comes before the cast; an object of another class leaves the property
        // alone.
        if (!v->isKindOfClass(T::Class())) return false;
        out = static_cast<D>(v);
        return true;
    }
}

// One row per property of a layer class: its key, whether a change of it runs an implicit
// animation (the class's default action), and its getter and setter by boxed value. The
// key-value declarations of the class, the animatable keys and the first components of the
// animation key paths all come from these tables; the sub-paths of "bounds", "position" and
// "transform" are written out in valueForAnimationKeyPath.
struct LayerKey {
    const char* name;
    // False means defaultActionForKey offers no animation; the property can still be read and set
    // by key.
    bool animatable;
    qo_kvc::ValueKind kind;
    QOObject* (*get)(const QOObject* layer);
    // Returns false, with the layer unchanged, when the value does not fit the property.
    bool (*set)(QOObject* layer, QOObject* value);

    qo_kvc::Property property() const {
        qo_kvc::Property p;
        p.name = name;
        p.kind = kind;
        p.get = get;
        p.set = set;
        return p;
    }
};

template <class Self, auto G, auto S> LayerKey Row(const char* name, bool animatable) {
    using Value = std::remove_cv_t<std::remove_reference_t<typename qo_kvc::Getter<G>::Result>>;
    using Param = typename qo_kvc::Setter<S>::Param;
    // Builds the two accessors as lambdas without captures, which convert to the plain function
    // pointers of LayerKey. Both cast to Self inside, so a row may be used only with layers of the
    // class it was made for. A transform is declared as an object because it is boxed in a class
    // of its own.
    return {name, animatable,
            std::is_same_v<Value, GXAffineTransform> ? qo_kvc::ValueKind::kObject : qo_kvc::KindOf<Value>(),
            [](const QOObject* layer) -> QOObject* {
                return BoxLayerValue(qo_kvc::Getter<G>::template call<Self>(layer));
            },
            [](QOObject* layer, QOObject* value) -> bool {
                Param p{};
                // The setter runs only after a successful unboxing, so a misfit cannot store the
                // default value of p.
                if (!UnboxLayerValue(value, p)) return false;
                qo_kvc::Setter<S>::template call<Self>(layer, p);
                return true;
            }};
}

const LayerKey* FindKey(const std::vector<LayerKey>& keys, std::string_view name) {
    // Compares the text, not the pointers, and the first match wins. Null when the table has no
    // such row.
    for (const LayerKey& k : keys)
        if (name == k.name) return &k;
    return nullptr;
}

// Registers a table's rows as the class's key-value properties.
struct LayerKeysLink {
    template <class Self> static void Register(QOClass* cls, const std::vector<LayerKey>& keys) {
        for (const LayerKey& k : keys)
            qo_kvc::AddProperty(cls, k.property());
    }
};

} // namespace

// In a class definition: the class's table of properties.
#define QO_LAYER_KEYS(table) .template extend<LayerKeysLink>(table)

// The tables are built on first use (the class objects ask for them while they register).
static const std::vector<LayerKey>& ShapeLayerKeys();

// ---------------------------------------------------------------------------------------------
// The class object.

bool QOLayerClass::needsDisplayForKey(const QOString*) const {
    // The base class redraws for no key; a class object derived from this one can answer
    // otherwise, and noteChange asks it.
    return false;
}

QOObject* QOLayerClass::defaultActionForKey(const QOString* key) const {
    if (!key) return nullptr;
    // Keys outside the tables and rows marked as not animatable get no action, so a change of them
    // takes effect at once.
    if (!QOLayer::isBuiltInAnimatableKey(key->utf8())) return nullptr;
    return QOBasicAnimation::animation();
}

const QOLayerClass* QOLayerClass::Of(const QOClass* cls) {
    // Finds the nearest layer class object going up from cls; null when there is none on the way.
    for (const QOClass* c = cls; c; c = c->superclass())
        if (auto* lc = dynamic_cast<const QOLayerClass*>(c)) return lc;
    return nullptr;
}

static const std::vector<LayerKey>& LayerKeys() {
    using L = QOLayer;
    static const std::vector<LayerKey> sKeys{
        Row<L, &L::bounds, &L::setBounds>("bounds", true),
        Row<L, &L::position, &L::setPosition>("position", true),
        Row<L, &L::anchorPoint, &L::setAnchorPoint>("anchorPoint", true),
        Row<L, &L::zPosition, &L::setZPosition>("zPosition", true),
        Row<L, &L::transform, &L::setTransform>("transform", true),
        // Derived from position, bounds and transform, which animate in its place.
        Row<L, &L::frame, &L::setFrame>("frame", false),
        Row<L, &L::opacity, &L::setOpacity>("opacity", true),
        Row<L, &L::isHidden, &L::setHidden>("hidden", true),
        Row<L, &L::masksToBounds, &L::setMasksToBounds>("masksToBounds", true),
        Row<L, &L::cornerRadius, &L::setCornerRadius>("cornerRadius", true),
        Row<L, &L::borderWidth, &L::setBorderWidth>("borderWidth", true),
        Row<L, &L::borderColor, &L::setBorderColor>("borderColor", true),
        Row<L, &L::backgroundColor, &L::setBackgroundColor>("backgroundColor", true),
        Row<L, &L::shadowOffset, &L::setShadowOffset>("shadowOffset", true),
        Row<L, &L::shadowRadius, &L::setShadowRadius>("shadowRadius", true),
        Row<L, &L::shadowColor, &L::setShadowColor>("shadowColor", true),
        Row<L, &L::shadowOpacity, &L::setShadowOpacity>("shadowOpacity", true),
        Row<L, &L::contents, &L::setContents>("contents", true),
        Row<L, &L::contentsRect, &L::setContentsRect>("contentsRect", true),
        // Set by whoever draws the layer for a screen; a change is not animated.
        Row<L, &L::contentsScale, &L::setContentsScale>("contentsScale", false),
        Row<L, &L::isGeometryFlipped, &L::setGeometryFlipped>("geometryFlipped", false),
        Row<L, &L::name, &L::setName>("name", false),
        Row<L, &L::mask, &L::setMask>("mask", false),
    };
    return sKeys;
}

QO_DEFINE_CLASS_META(QOLayer, QOObject, QOLayerClass, ::qo_detail::InheritTypeID)
QO_LAYER_KEYS(LayerKeys())
QO_END_CLASS

QOLayer* QOLayer::layer() {
    auto* l = (new QOLayer)->init();
    l->autorelease();
    return l;
}

QOLayer* QOLayer::init() {
    return this;
}

QOLayer::~QOLayer() {
    // Sublayers and the mask can outlive this layer if someone else holds them, so their links
    // back are cleared. The test leaves alone a layer that belongs to another parent by now.
    for (auto& s : fSublayers)
        if (s->fSuperlayer == this) s->fSuperlayer = nullptr;
    if (fMask && fMask->fMaskOwner == this) fMask->fMaskOwner = nullptr;
}

bool QOLayer::needsDisplayForKey(const QOClass* cls, const QOString* key) {
    const QOLayerClass* lc = QOLayerClass::Of(cls);
    return lc && lc->needsDisplayForKey(key);
}

QOObject* QOLayer::defaultActionForKey(const QOClass* cls, const QOString* key) {
    const QOLayerClass* lc = QOLayerClass::Of(cls);
    return lc ? lc->defaultActionForKey(key) : nullptr;
}

bool QOLayer::isBuiltInAnimatableKey(const std::string& key) {
    // The answer does not depend on the layer's class: a shape key such as "path" counts as
    // animatable for a plain layer too. The first table holding the key decides.
    for (const std::vector<LayerKey>* table : {&LayerKeys(), &ShapeLayerKeys()})
        if (const LayerKey* k = FindKey(*table, key)) return k->animatable;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Changes.

// The setters of the built-in properties: a presentation copy stores silently; a model layer
// announces the change and runs its implicit action.
#define QO_LAYER_CHANGE(field, value, key, boxed)                                                            \
    do {                                                                                                     \
        if (fModel) {                                                                                        \
            field = value;                                                                                   \
            return;                                                                                          \
        }                                                                                                    \
        /* Held: the assignment may release the old object value. */                                         \
        QOStrong<QOObject> qoOld(boxed);                                                                     \
        const bool qoObserved = observationInfo() != nullptr;                                                \
        if (qoObserved) willChangeValueForKey(KeyString(key));                                               \
        field = value;                                                                                       \
        if (qoObserved) didChangeValueForKey(KeyString(key));                                                \
        noteChange(qoOld.get(), key);                                                                        \
    } while (0)

// Runs after the new value is stored. It marks the layer for redrawing if its class asks for that,
// then finds the action for the key and runs it with the value the animation should start from.
void QOLayer::noteChange(QOObject* oldValue, const char* key) {
    const QOLayerClass* lc = layerClass();
    // Only a derived class object is asked. QOLayerClass itself answers false for every key, so
    // the call and the key string are spared on each change of a plain layer.
    if (lc && typeid(*lc) != typeid(QOLayerClass) && lc->needsDisplayForKey(KeyString(key)))
        setNeedsDisplay();
    // A layer with neither a superlayer nor a delegate changes without animation, so one can be
    // set up before it joins a tree.
    if (!fSuperlayer && !fDelegate) return;
    if (QOTransaction::disableActions()) return;
    QOString* k = KeyString(key);
    QOObject* action = actionForKey(k);
    if (!action) return;
    QOAction* a = qo_protocol_cast<QOAction>(action);
    if (!a) return;
    // An animation already running for the key continues from where it shows the property now.
    QOObject* previous = oldValue;
    const QOTimeInterval now = QOClockNow();
    // Several animations may run for one key. Each takes the value found so far as its base, in
    // the order they were added, so `previous` ends as what the stack of them shows.
    for (const RunningAnimation& ra : fAnimations) {
        if (!ra.animation->isKindOfClass(QOBasicAnimation::Class())) continue;
        auto* ba = static_cast<QOBasicAnimation*>(ra.animation.get());
        if (ba->keyPathString() != key) continue;
        double p = 0, iter = 0;
        const QOTimeInterval local = now - ra.begin;
        bool inside = ba->simpleProgressAtLocalTime(local, 0.25, &p, &iter);
        // Outside its active time an animation counts only if it has already begun and its fill
        // mode keeps the end value. One yet to start, or one that ended without such a fill, is
        // passed over.
        if (!inside &&
            !(local >= 0 && (ba->fillMode() == kQOFillModeForwards || ba->fillMode() == kQOFillModeBoth)))
            continue;
        // The timing function bends the progress before the value is taken from it, so the new
        // animation starts from the eased position and not the linear one.
        if (QOMediaTimingFunction* tf = ba->timingFunction()) p = tf->valueAtTime(p);
        previous = ba->valueAtProgress(p, iter, previous);
    }
    // Without a value shown before, such as a colour that was not set, the action gets no
    // arguments at all.
    QODictionary* args =
        previous ? QODictionary::dictionaryWithObject_forKey(previous, QOSTR("previousValue")) : nullptr;
    a->runActionForKey_object_arguments(k, this, args);
}

void QOLayer::didChangeAnimatableValue_forKey(QOObject* oldValue, const char* key) {
    // The way in for setters that do not use the macro, such as those of the shape layer.
    // Presentation copies stop here and run no actions.
    if (fModel || !key) return;
    noteChange(oldValue, key);
}

// Asks the delegate, then the layer's own actions, then the class. At the first two stages null
// means "no opinion" and the search goes on, while the null placeholder ends it with no action.
QOObject* QOLayer::actionForKey(const QOString* key) {
    if (QOObject* d = delegateObject()) {
        if (d->respondsToSelector(QOSel("actionForLayer:forKey:"))) {
            if (QOObject* a = fDelegate->actionForLayer_forKey(this, key)) return QOIsNull(a) ? nullptr : a;
        }
    }
    if (fActions) {
        if (QOObject* a = fActions->objectForKey(key)) return QOIsNull(a) ? nullptr : a;
    }
    // Starts from the class of the object itself, so a subclass of QOLayer can bring its own
    // default actions.
    return defaultActionForKey(qoClass(), key);
}

void QOLayer::setActions(QODictionary* actions) {
    fActions = actions;
}

// ---------------------------------------------------------------------------------------------
// Geometry.

void QOLayer::setBounds(QORect bounds) {
    if (fBounds == bounds) return;
    const QOSize oldSize = fBounds.size;
    // A copy takes the value and nothing more. Its sublayers are copies with geometry of their
    // own, which resizing here would shift.
    if (fModel) {
        fBounds = bounds;
        return;
    }
    {
        // Boxed before the store, since noteChange needs the former rectangle.
        QOObject* old = QOValue::valueWithRect(fBounds);
        const bool observed = observationInfo() != nullptr;
        if (observed) willChangeValueForKey(KeyString("bounds"));
        fBounds = bounds;
        if (observed) didChangeValueForKey(KeyString("bounds"));
        noteChange(old, "bounds");
    }
    // A change of the origin alone scrolls the content and needs neither resizing nor layout. The
    // sublayers are resized after the new bounds are stored, because they read the new size from
    // their superlayer.
    if (!(oldSize == bounds.size)) {
        resizeSublayersWithOldSize(oldSize);
        setNeedsLayout();
        if (fNeedsDisplayOnBoundsChange) setNeedsDisplay();
    }
}

void QOLayer::setPosition(QOPoint position) {
    if (fPosition == position) return;
    // The old value is boxed before the store and so carries the former position. The macro
    // returns from the setter itself on a presentation copy, so code placed after it would run for
    // model layers only.
    QO_LAYER_CHANGE(fPosition, position, "position", QOValue::valueWithPoint(fPosition));
}

void QOLayer::setAnchorPoint(QOPoint anchor) {
    if (fAnchorPoint == anchor) return;
    QO_LAYER_CHANGE(fAnchorPoint, anchor, "anchorPoint", QOValue::valueWithPoint(fAnchorPoint));
}

void QOLayer::setZPosition(GXFloat z) {
    if (fZPosition == z) return;
    QO_LAYER_CHANGE(fZPosition, z, "zPosition", QONumber::numberWithDouble(fZPosition));
}

void QOLayer::setTransform(const GXAffineTransform& t) {
    if (fTransform == t) return;
    QO_LAYER_CHANGE(fTransform, t, "transform", QOAffineTransformValue::valueWithTransform(fTransform));
}

void QOLayer::setGeometryFlipped(bool flipped) {
    // Affects how sublayers and the mask are placed in this layer: transformToSuperlayer reads the
    // flag from the parent, not from the layer being placed.
    fGeometryFlipped = flipped;
}

QORect QOLayer::frame() const {
    // The anchor point is a fraction of the bounds, turned here into a point of the layer's own
    // space.
    const double ax = fBounds.origin.x + fAnchorPoint.x * fBounds.size.width;
    const double ay = fBounds.origin.y + fAnchorPoint.y * fBounds.size.height;
    // Moves the anchor to the origin, applies the transform about it, then moves it to the
    // position. Bounds of 100 by 50 at the origin with anchor (0.5, 0.5) and position (200, 100)
    // give a frame at (150, 75). Under a rotation the result is the box around the turned bounds.
    GXAffineTransform t = GXAffineTransformConcat(GXAffineTransformMakeTranslation(-ax, -ay), fTransform);
    t = GXAffineTransformConcat(t, GXAffineTransformMakeTranslation(fPosition.x, fPosition.y));
    return GXRectApplyAffineTransform(fBounds, t);
}

void QOLayer::setFrame(QORect frame) {
    // A negative width or height is turned into a positive one with the origin moved to match.
    QORect f = QORectStandardize(frame);
    QOSize size = f.size;
    // With a scale of 2, a frame of 100 by 50 gives bounds of 50 by 25. The translation is left
    // out of the inverse, as it does not bear on the size.
    if (!GXAffineTransformIsIdentity(fTransform)) {
        // The frame of a transformed layer: keep the transform, size the bounds by its inverse.
        QORect untransformed = GXRectApplyAffineTransform(
            {{0, 0}, size},
            GXAffineTransformInvert({fTransform.a, fTransform.b, fTransform.c, fTransform.d, 0, 0}));
        size = untransformed.size;
    }
    // The position comes from the size of the frame, not of the bounds, as it is a point in the
    // superlayer's space. The origin of the bounds is kept, so setting a frame does not undo
    // scrolling.
    setPosition({f.origin.x + fAnchorPoint.x * f.size.width, f.origin.y + fAnchorPoint.y * f.size.height});
    setBounds({fBounds.origin, size});
}

GXAffineTransform QOLayer::transformToSuperlayer() const {
    // A mask is placed in its owner's space just as a sublayer is in its superlayer's.
    const QOLayer* parent = fSuperlayer ? fSuperlayer : fMaskOwner;
    const bool flipped = parent && parent->fGeometryFlipped;
    const double ax = fBounds.origin.x + fAnchorPoint.x * fBounds.size.width;
    double ay = fBounds.origin.y + fAnchorPoint.y * fBounds.size.height;
    GXAffineTransform m = fTransform;
    double py = fPosition.y;
    if (flipped) {
        // The layer is placed in a top-down space: its anchor counts from its top edge, its
        // position from the parent's top, and its transform is mirrored; its inside stays y up.
        ay = fBounds.origin.y + (1 - fAnchorPoint.y) * fBounds.size.height;
        // The transform with the y axis mirrored before and after it: b, c and ty change sign, a
        // and d stay. A rotation thus turns the other way.
        m = {m.a, -m.b, -m.c, m.d, m.tx, -m.ty};
        // Mirrors the position about the middle of the parent's bounds: with bounds from 0 to 100,
        // a position of 30 from the top becomes 70 from the bottom.
        py = 2 * QORectGetMidY(parent->fBounds) - fPosition.y;
    }
    GXAffineTransform t = GXAffineTransformConcat(GXAffineTransformMakeTranslation(-ax, -ay), m);
    return GXAffineTransformConcat(t, GXAffineTransformMakeTranslation(fPosition.x, py));
}

GXAffineTransform QOLayer::transformToRoot() const {
    GXAffineTransform t = GXAffineTransformIdentity;
    // Each step appends the transform into the next space up, ending at the layer without a
    // superlayer or mask owner. That root's own position and transform are left out.
    for (const QOLayer* l = this; l; l = l->fSuperlayer ? l->fSuperlayer : l->fMaskOwner) {
        if (!l->fSuperlayer && !l->fMaskOwner) break; // the root's own space is the root space
        t = GXAffineTransformConcat(t, l->transformToSuperlayer());
    }
    return t;
}

QOPoint QOLayer::convertPoint_fromLayer(QOPoint point, const QOLayer* layer) const {
    // Goes through the root space, so both layers have to hang in the same tree for the answer to
    // mean anything. A null layer stands for the root space itself.
    GXAffineTransform fromRoot = GXAffineTransformInvert(transformToRoot());
    QOPoint inRoot = layer ? GXPointApplyAffineTransform(point, layer->transformToRoot()) : point;
    return GXPointApplyAffineTransform(inRoot, fromRoot);
}

QOPoint QOLayer::convertPoint_toLayer(QOPoint point, const QOLayer* layer) const {
    QOPoint inRoot = GXPointApplyAffineTransform(point, transformToRoot());
    if (!layer) return inRoot;
    return GXPointApplyAffineTransform(inRoot, GXAffineTransformInvert(layer->transformToRoot()));
}

QORect QOLayer::convertRect_fromLayer(QORect rect, const QOLayer* layer) const {
    GXAffineTransform t = GXAffineTransformInvert(transformToRoot());
    // The two transforms are joined before the rectangle is mapped. Mapping it twice would take a
    // bounding box twice: a square of 10 turned by 45 degrees and back would grow to 20.
    if (layer) t = GXAffineTransformConcat(layer->transformToRoot(), t);
    return GXRectApplyAffineTransform(rect, t);
}

QORect QOLayer::convertRect_toLayer(QORect rect, const QOLayer* layer) const {
    GXAffineTransform t = transformToRoot();
    // Joined into one transform for the same reason as in convertRect_fromLayer.
    if (layer) t = GXAffineTransformConcat(t, GXAffineTransformInvert(layer->transformToRoot()));
    return GXRectApplyAffineTransform(rect, t);
}

bool QOLayer::containsPoint(QOPoint p) const {
    const QORect b = QORectStandardize(fBounds);
    // All four edges count as inside, so a point on the border between two touching layers lies in
    // both.
    return p.x >= b.origin.x && p.x <= b.origin.x + b.size.width && p.y >= b.origin.y &&
           p.y <= b.origin.y + b.size.height;
}

// The point is given in the superlayer's space and brought into the layer's own before anything is
// compared. Null means that neither this layer nor a sublayer was hit.
QOLayer* QOLayer::hitTest(QOPoint point) {
    if (fHidden) return nullptr;
    QOPoint local = GXPointApplyAffineTransform(point, GXAffineTransformInvert(transformToSuperlayer()));
    // Only a clipping layer hides what sticks out of it. Without clipping, a sublayer outside the
    // bounds can still be hit.
    if (fMasksToBounds && !containsPoint(local)) return nullptr;
    // Goes from the last sublayer to the first, as the last lies in front. A hidden layer answers
    // null at once and so takes its whole subtree out.
    for (size_t i = fSublayers.size(); i-- > 0;) {
        QOStrong<QOLayer> sub = fSublayers[i];
        if (QOLayer* hit = sub->hitTest(local)) return hit;
    }
    return containsPoint(local) ? this : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The tree.

QOArray* QOLayer::sublayers() const {
    // No sublayers gives null, not an empty array.
    if (fSublayers.empty()) return nullptr;
    std::vector<const QOObject*> objs;
    objs.reserve(fSublayers.size());
    for (auto& s : fSublayers)
        objs.push_back(s.get());
    return QOArray::arrayWithObjects_count(objs.data(), objs.size());
}

QOLayer* QOLayer::sublayerAtIndex(size_t index) const {
    return index < fSublayers.size() ? fSublayers[index].get() : nullptr;
}

void QOLayer::setSublayers(QOArray* sublayers) {
    // The old list is held until the end, so a layer that is in both lists survives between
    // leaving and coming back.
    std::vector<QOStrong<QOLayer>> old;
    old.swap(fSublayers);
    for (auto& s : old)
        if (s->fSuperlayer == this) s->fSuperlayer = nullptr;
    if (!sublayers) return;
    // Objects that are not layers are skipped. A layer listed twice ends at its later place, since
    // inserting takes it out first: a, b, a gives b, a.
    for (QOUInteger i = 0; i < sublayers->count(); ++i) {
        QOObject* o = sublayers->objectAtIndex(i);
        if (o && o->isKindOfClass(QOLayer::Class()))
            insertSublayerAt(static_cast<QOLayer*>(o), fSublayers.size());
    }
}

bool QOLayer::isDescendantOf(const QOLayer* ancestor) const {
    // A layer counts as its own descendant. The way up crosses from a mask to its owner, so a
    // cycle through a mask is noticed as well.
    for (const QOLayer* l = this; l; l = l->fSuperlayer ? l->fSuperlayer : l->fMaskOwner)
        if (l == ancestor) return true;
    return false;
}

void QOLayer::detachSublayer(QOLayer* layer) {
    // Does nothing if the layer is not in the list. The caller must hold the layer, and holds it
    // after this call without a superlayer.
    for (auto it = fSublayers.begin(); it != fSublayers.end(); ++it) {
        if (it->get() != layer) continue;
        layer->fSuperlayer = nullptr;
        fSublayers.erase(it); // may release the layer: the caller holds it
        setNeedsLayout();
        return;
    }
}

void QOLayer::insertSublayerAt(QOLayer* layer, size_t index) {
    // A layer cannot contain itself or one of its ancestors.
    if (!layer || isDescendantOf(layer)) return;
    QOStrong<QOLayer> hold(layer);
    // Takes the layer out of its former superlayer, or out of its role as a mask, so it has one
    // place at a time.
    layer->removeFromSuperlayer();
    // Clamped only after the removal, which may have shortened this very list. A too large index
    // means the front.
    index = std::min(index, fSublayers.size());
    fSublayers.insert(fSublayers.begin() + static_cast<std::ptrdiff_t>(index), hold);
    layer->fSuperlayer = this;
    setNeedsLayout();
    QOViewLayerDidEnterTree(layer);
}

static size_t IndexOfSublayer(const std::vector<QOStrong<QOLayer>>& list, const QOLayer* layer) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == layer) return i;
    // Not found; the callers compare with this largest size_t value and choose a default place.
    return static_cast<size_t>(-1);
}

void QOLayer::addSublayer(QOLayer* layer) {
    if (!layer) return;
    if (layer->fSuperlayer == this) {
        // Moves to the front.
        QOStrong<QOLayer> hold(layer);
        detachSublayer(layer);
    }
    insertSublayerAt(layer, fSublayers.size());
}

void QOLayer::insertSublayer_atIndex(QOLayer* layer, unsigned index) {
    if (!layer) return;
    QOStrong<QOLayer> hold(layer);
    // A layer already in this list is taken out first, so the index counts among the others:
    // moving a to index 2 in a, b, c gives b, c, a.
    if (layer->fSuperlayer == this) detachSublayer(layer);
    insertSublayerAt(layer, index);
}

void QOLayer::insertSublayer_below(QOLayer* layer, QOLayer* sibling) {
    if (!layer || layer == sibling) return;
    QOStrong<QOLayer> hold(layer);
    if (layer->fSuperlayer == this) detachSublayer(layer);
    size_t i = IndexOfSublayer(fSublayers, sibling);
    // With a sibling that is not in this layer, or null, the layer goes to the very back. The
    // index is looked up after the detaching: putting a below c in a, b, c finds c at 1 and gives
    // b, a, c.
    insertSublayerAt(layer, i == static_cast<size_t>(-1) ? 0 : i);
}

void QOLayer::insertSublayer_above(QOLayer* layer, QOLayer* sibling) {
    if (!layer || layer == sibling) return;
    QOStrong<QOLayer> hold(layer);
    if (layer->fSuperlayer == this) detachSublayer(layer);
    size_t i = IndexOfSublayer(fSublayers, sibling);
    // An unknown sibling puts the layer at the very front, the opposite end from
    // insertSublayer_below.
    insertSublayerAt(layer, i == static_cast<size_t>(-1) ? fSublayers.size() : i + 1);
}

void QOLayer::replaceSublayer_with(QOLayer* oldLayer, QOLayer* newLayer) {
    if (!oldLayer || oldLayer->fSuperlayer != this || oldLayer == newLayer) return;
    QOStrong<QOLayer> holdOld(oldLayer);
    // A null replacement simply removes the old layer.
    if (!newLayer) {
        detachSublayer(oldLayer);
        return;
    }
    // Refused before anything is changed: the new layer must not be this one or an ancestor of it.
    if (isDescendantOf(newLayer)) return;
    QOStrong<QOLayer> holdNew(newLayer);
    newLayer->removeFromSuperlayer();
    // The index is taken after the new layer has left its old place, which may have been in this
    // list. Replacing c by a in a, b, c first leaves b, c, finds c at 1 and ends as b, a.
    size_t i = IndexOfSublayer(fSublayers, oldLayer);
    oldLayer->fSuperlayer = nullptr;
    fSublayers[i] = holdNew;
    QOViewLayerDidEnterTree(newLayer);
    newLayer->fSuperlayer = this;
    setNeedsLayout();
}

void QOLayer::removeFromSuperlayer() {
    if (fSuperlayer) {
        // Leaving the list may drop the last reference, and fMaskOwner is still read below;
        // callers that use the layer afterwards hold it themselves.
        QOStrong<QOLayer> hold(this);
        fSuperlayer->detachSublayer(this);
    }
    if (fMaskOwner) {
        // The owner is kept in a local because clearing its mask may release this layer, so no
        // member is read after that.
        QOLayer* owner = fMaskOwner;
        fMaskOwner = nullptr;
        if (owner->fMask.get() == this) owner->fMask = nullptr;
    }
}

QOString* QOLayer::name() const {
    return fName.get();
}

void QOLayer::setName(const QOString* name) {
    QOStrong<QOString> copied;
    // Copied, so a mutable string changed later by the caller does not rename the layer.
    if (name) copied = QOStrong<QOString>::Adopt(static_cast<QOString*>(name->copy()));
    fName = copied;
}

// ---------------------------------------------------------------------------------------------
// Contents and appearance.

void QOLayer::setContents(QOObject* contents) {
    if (fContents.get() == contents) return;
    // Observers run before the store and could release the new object, so it is held until the
    // layer has it. The colour setters do the same.
    QOStrong<QOObject> hold(contents);
    QO_LAYER_CHANGE(fContents, hold, "contents", fContents.get());
}

bool QOLayer::contentsIsImage() const {
    return fContents && fContents->isKindOfClass(QOImage::Class());
}

void QOLayer::setContentsScale(GXFloat scale) {
    // Written this way round, the test turns away zero, negative numbers and NaN alike; the old
    // scale then stays.
    if (!(scale > 0)) return;
    fContentsScale = scale;
}

void QOLayer::setContentsRect(QORect r) {
    if (fContentsRect == r) return;
    QO_LAYER_CHANGE(fContentsRect, r, "contentsRect", QOValue::valueWithRect(fContentsRect));
}

void QOLayer::setBackgroundColor(QOColor* color) {
    if (fBackgroundColor.get() == color) return;
    QOStrong<QOColor> hold(color);
    QO_LAYER_CHANGE(fBackgroundColor, hold, "backgroundColor", fBackgroundColor.get());
}

void QOLayer::setCornerRadius(GXFloat radius) {
    if (fCornerRadius == radius) return;
    QO_LAYER_CHANGE(fCornerRadius, radius, "cornerRadius", QONumber::numberWithDouble(fCornerRadius));
}

void QOLayer::setBorderWidth(GXFloat width) {
    if (fBorderWidth == width) return;
    QO_LAYER_CHANGE(fBorderWidth, width, "borderWidth", QONumber::numberWithDouble(fBorderWidth));
}

void QOLayer::setBorderColor(QOColor* color) {
    if (fBorderColor.get() == color) return;
    QOStrong<QOColor> hold(color);
    QO_LAYER_CHANGE(fBorderColor, hold, "borderColor", fBorderColor.get());
}

void QOLayer::setMask(QOLayer* mask) {
    // A layer cannot mask itself.
    if (fMask.get() == mask || mask == this) return;
    QOStrong<QOLayer> hold(mask);
    // The old mask may live on elsewhere and must no longer name this layer as its owner.
    if (fMask && fMask->fMaskOwner == this) fMask->fMaskOwner = nullptr;
    if (mask) {
        // Must come before the owner is set, since it clears that link. It also ends the mask's
        // role for another layer.
        mask->removeFromSuperlayer();
        mask->fMaskOwner = this;
    }
    fMask = hold;
}

void QOLayer::setMasksToBounds(bool on) {
    if (fMasksToBounds == on) return;
    QO_LAYER_CHANGE(fMasksToBounds, on, "masksToBounds", QOBoolean::From(fMasksToBounds));
}

void QOLayer::setHidden(bool hidden) {
    if (fHidden == hidden) return;
    QO_LAYER_CHANGE(fHidden, hidden, "hidden", QOBoolean::From(fHidden));
}

void QOLayer::setOpacity(float opacity) {
    // Clamped before the comparison, so setting 1.5 on a fully opaque layer is no change and
    // starts no animation.
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    if (fOpacity == opacity) return;
    QO_LAYER_CHANGE(fOpacity, opacity, "opacity", QONumber::numberWithFloat(fOpacity));
}

void QOLayer::setShadowOffset(QOSize offset) {
    if (fShadowOffset == offset) return;
    QO_LAYER_CHANGE(fShadowOffset, offset, "shadowOffset", QOValue::valueWithSize(fShadowOffset));
}

void QOLayer::setShadowRadius(GXFloat radius) {
    if (fShadowRadius == radius) return;
    QO_LAYER_CHANGE(fShadowRadius, radius, "shadowRadius", QONumber::numberWithDouble(fShadowRadius));
}

void QOLayer::setShadowColor(QOColor* color) {
    if (fShadowColor.get() == color) return;
    QOStrong<QOColor> hold(color);
    QO_LAYER_CHANGE(fShadowColor, hold, "shadowColor", fShadowColor.get());
}

void QOLayer::setShadowOpacity(float opacity) {
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    if (fShadowOpacity == opacity) return;
    QO_LAYER_CHANGE(fShadowOpacity, opacity, "shadowOpacity", QONumber::numberWithFloat(fShadowOpacity));
}

void QOLayer::setFilters(QOArray* filters) {
    // Stored without a notice or an implicit action, unlike the animatable properties.
    fFilters = filters;
}

// ---------------------------------------------------------------------------------------------
// Display and layout.

void QOLayer::setNeedsDisplay() {
    setNeedsDisplayInRect(fBounds);
}

void QOLayer::setNeedsDisplayInRect(QORect rect) {
    fNeedsDisplay = true;
    // The list stops growing at 16 rectangles. Further ones are merged into the last, which may
    // then cover more than was asked for but not less.
    if (fDirtyRects.size() < 16)
        fDirtyRects.push_back(rect);
    else
        fDirtyRects.back() = QOUnionRect(fDirtyRects.back(), rect);
}

void QOLayer::displayIfNeeded() {
    if (fNeedsDisplay) display();
}

void QOLayer::display() {
    // Cleared before the drawing, so a request made while drawing stays in force for the next
    // pass.
    fNeedsDisplay = false;
    fDirtyRects.clear();
    QOStrong<QOLayer> hold(this);
    if (QOObject* d = delegateObject()) {
        // A delegate that implements displayLayer: takes over completely; no bitmap is made here.
        if (d->respondsToSelector(QOSel("displayLayer:"))) {
            fDelegate->displayLayer(this);
            return;
        }
    }
    const QORect b = QORectStandardize(fBounds);
    const double scale = fContentsScale > 0 ? fContentsScale : 1;
    // Rounds up to whole pixels: a width of 10.2 at scale 2 is 20.4 and gives 21. The small amount
    // taken off keeps a product that lands a hair above a whole number from adding a column.
    const size_t w = static_cast<size_t>(std::ceil(b.size.width * scale - 1e-9));
    const size_t h = static_cast<size_t>(std::ceil(b.size.height * scale - 1e-9));
    // A layer without area gets no bitmap, and its former contents are dropped.
    if (w == 0 || h == 0) {
        fContents = nullptr;
        return;
    }
    QOStrong<GXContext> ctx =
        QOStrong<GXContext>::Adopt(GXBitmapContextCreateWithScale(nullptr, w, h, 0, scale));
    // If no bitmap context can be made, the former contents stay.
    if (!ctx) return;
    // Brings the origin of the bounds to the corner of the bitmap, so drawing code works in the
    // layer's own coordinates even when the bounds are scrolled.
    GXContextTranslateCTM(ctx, -b.origin.x, -b.origin.y);
    drawInContext(ctx);
    // Written to the field and not through setContents, so a redraw neither runs the "contents"
    // action nor notifies observers.
    fContents = QOStrong<QOObject>::Adopt(GXBitmapContextCreateImage(ctx));
}

void QOLayer::drawInContext(GXContext* context) {
    // Draws nothing by itself; without a delegate that draws, display ends up with an empty
    // bitmap.
    if (QOObject* d = delegateObject()) {
        if (d->respondsToSelector(QOSel("drawLayer:inContext:")))
            fDelegate->drawLayer_inContext(this, context);
    }
}

void QOLayer::setNeedsLayout() {
    fNeedsLayout = true;
}

void QOLayer::layoutIfNeeded() {
    QOStrong<QOLayer> hold(this);
    if (fNeedsLayout) {
        // Cleared before the layout, so a request made during layoutSublayers is kept for the next
        // pass.
        fNeedsLayout = false;
        layoutSublayers();
    }
    // Copied after this layer's own layout, so sublayers it has just added are laid out too, and
    // the loop survives changes of the tree. It runs even if this layer needed no layout, as one
    // further down may.
    std::vector<QOStrong<QOLayer>> subs = fSublayers;
    for (auto& s : subs)
        s->layoutIfNeeded();
}

void QOLayer::layoutSublayers() {
    if (QOObject* d = delegateObject()) {
        if (d->respondsToSelector(QOSel("layoutSublayersOfLayer:"))) fDelegate->layoutSublayersOfLayer(this);
    }
}

void QOLayer::resizeSublayersWithOldSize(QOSize oldSize) {
    // Works on a copy because resizing a sublayer can run actions that change the list.
    std::vector<QOStrong<QOLayer>> subs = fSublayers;
    for (auto& s : subs)
        s->resizeWithOldSuperlayerSize(oldSize);
}

void QOLayer::resizeWithOldSuperlayerSize(QOSize oldSize) {
    // An empty mask means a fixed frame. The superlayer must already have its new bounds, as the
    // change is measured against them.
    if (!fAutoresizingMask || !fSuperlayer) return;
    const QOSize now = fSuperlayer->fBounds.size;
    QORect f = frame();
    auto distribute = [](double delta, bool minMargin, bool size, bool maxMargin, double* origin,
                         double* length) {
        // Shares the change equally among the flexible parts. If the superlayer grows from 100 to
        // 130 with the min margin and the width flexible, each gets 15: the origin moves by 15 and
        // the width grows by 15. The max margin takes its share without any change here.
        const int n = int(minMargin) + int(size) + int(maxMargin);
        if (n == 0 || delta == 0) return;
        const double share = delta / n;
        if (minMargin) *origin += share;
        // Shrinking stops at zero: a width of 50 whose share is -60 becomes 0, not -10.
        if (size) *length = std::max(0.0, *length + share);
    };
    distribute(now.width - oldSize.width, fAutoresizingMask & kQOLayerMinXMargin,
               fAutoresizingMask & kQOLayerWidthSizable, fAutoresizingMask & kQOLayerMaxXMargin, &f.origin.x,
               &f.size.width);
    distribute(now.height - oldSize.height, fAutoresizingMask & kQOLayerMinYMargin,
               fAutoresizingMask & kQOLayerHeightSizable, fAutoresizingMask & kQOLayerMaxYMargin, &f.origin.y,
               &f.size.height);
    // Goes through setFrame, so the resized layer in turn resizes its own sublayers and runs its
    // implicit actions.
    if (!(f == frame())) setFrame(f);
}

// ---------------------------------------------------------------------------------------------
// Animations.

namespace {

// Starts the keys made up for animations added without one; animationKeys leaves out those that
// begin with it.
const char kUnnamedKeyPrefix = '\x01';

// Tells the delegate about the end. An animation removed before it was reported as started gets
// its start message here first.
void ReportStop(QOAnimation* animation, bool started, bool finished) {
    QOAnimationDelegate* d = animation->delegate();
    if (!d) return;
    QOObject* obj = animation->delegateObject();
    // The pair always comes in order, so counting delegates stay balanced.
    if (!started && obj->respondsToSelector(QOSel("animationDidStart:"))) d->animationDidStart(animation);
    if (obj->respondsToSelector(QOSel("animationDidStop:finished:")))
        d->animationDidStop_finished(animation, finished);
}

} // namespace

void QOLayer::addAnimation_forKey(QOAnimation* animation, const QOString* key) {
    // A presentation copy takes no animations; they belong to the model layer.
    if (!animation || fModel) return;
    static uint64_t sSerial = 0;
    // Counts across all layers, so made-up keys do not collide and the order of adding can be told
    // from the numbers.
    const uint64_t serial = ++sSerial;
    std::string k = key ? key->utf8() : std::string(1, kUnnamedKeyPrefix) + std::to_string(serial);
    // A key holds one animation at a time. The former one ends here as not finished, and its
    // delegate hears so before the new one is in the list.
    if (key) removeAnimationForKey(key);
    RunningAnimation ra;
    ra.key = std::move(k);
    // The layer runs its own copy, so changing the caller's object afterwards has no effect, and
    // the same object can be added to several layers.
    ra.animation = QOStrong<QOAnimation>::Adopt(static_cast<QOAnimation*>(animation->copy()));
    // A positive begin time is taken as a moment of the clock; anything else means now.
    ra.begin = animation->beginTime() > 0 ? animation->beginTime() : QOClockNow();
    ra.serial = serial;
    // Remembers the completion groups open at this moment. The entry added to them here is taken
    // back in stopAnimationAt, so this pair has to stay balanced.
    ra.groups = qo_anim::OpenCompletionGroups();
    qo_anim::CompletionGroupAdd(ra.groups);
    fAnimations.push_back(std::move(ra));
    QOAnimationEngine::shared()->layerDidAddAnimation(this);
}

QOAnimation* QOLayer::animationForKey(const QOString* key) const {
    if (!key) return nullptr;
    std::string k = key->utf8();
    for (const RunningAnimation& ra : fAnimations)
        if (ra.key == k) return ra.animation.get();
    // The object returned is the layer's copy, not the one passed to addAnimation_forKey.
    return nullptr;
}

void QOLayer::stopAnimationAt(size_t index, bool finished) {
    // The entry is moved out and erased before the delegate is called, because the delegate may
    // add or remove animations. Indices into fAnimations are not valid after this call.
    RunningAnimation ra = std::move(fAnimations[index]);
    fAnimations.erase(fAnimations.begin() + static_cast<std::ptrdiff_t>(index));
    // An entry already marked as stopped leaves the list without a report and without leaving its
    // groups here.
    if (ra.stopped) return;
    // The delegate may release the layer.
    QOStrong<QOLayer> hold(this);
    ReportStop(ra.animation.get(), ra.started, finished);
    // Comes after the report, so the delegate hears of the end before the groups are told.
    qo_anim::CompletionGroupRemove(ra.groups);
}

void QOLayer::removeAnimationForKey(const QOString* key) {
    if (!key) return;
    std::string k = key->utf8();
    for (size_t i = 0; i < fAnimations.size(); ++i) {
        if (fAnimations[i].key != k) continue;
        // Returns at once, as the list may have changed during the call.
        stopAnimationAt(i, false);
        return;
    }
}

void QOLayer::removeAllAnimations() {
    QOStrong<QOLayer> hold(this);
    // Takes the first entry afresh each time instead of counting, since a delegate called on the
    // way may alter the list.
    while (!fAnimations.empty())
        stopAnimationAt(0, false);
}

QOArray* QOLayer::animationKeys() const {
    // Keeps the strings alive while the array is built from plain pointers to them. Null when no
    // animation has a key given by a caller.
    std::vector<QOStrong<QOString>> keys;
    for (const RunningAnimation& ra : fAnimations)
        if (!ra.key.empty() && ra.key[0] != kUnnamedKeyPrefix)
            keys.push_back(QOStrong<QOString>::Adopt(QOString::newWithUTF8String(ra.key.c_str())));
    if (keys.empty()) return nullptr;
    std::vector<const QOObject*> objs;
    for (auto& s : keys)
        objs.push_back(s.get());
    return QOArray::arrayWithObjects_count(objs.data(), objs.size());
}

void QOLayer::applyAnimationsTo(QOLayer* presentation, QOTimeInterval now) const {
    // Applied in the order of adding, so of two animations on the same property the later one
    // works on the result of the earlier.
    for (const RunningAnimation& ra : fAnimations)
        ra.animation->applyToLayer_atLocalTime(presentation, now - ra.begin, 0.25);
}

// ---------------------------------------------------------------------------------------------
// Presentation.

struct QOLayerAccess {
    // Makes the copy of one layer with its whole subtree, as seen at `now`. The caller owns the
    // result and has to adopt or autorelease it.
    static QOLayer* MakePresentation(QOLayer* model, QOTimeInterval now) {
        // An object of another kind from the factory is let go of; a plain layer stands in.
        QOStrong<QOObject> made = QOStrong<QOObject>::Adopt(model->qoClass()->createInstance());
        QOLayer* c = made && made->isKindOfClass(QOLayer::Class()) ? static_cast<QOLayer*>(made.detach())
                                                                   : new QOLayer;
        // Set before anything else: from here on the setters see a presentation copy and store
        // without notices, actions or redrawing.
        c->fModel = model;
        c = c->initWithLayer(model);
        // Comes after the copying, as the animations change values already taken over from the
        // model.
        model->applyAnimationsTo(c, now);
        return c;
    }
};

QOLayer* QOLayer::initWithLayer(QOLayer* layer) {
    if (!layer) return this;
    // Fills the copy with the model's stored values, then copies sublayers and mask through
    // MakePresentation, which applies their own animations to them.
    copyPropertiesFrom(layer);
    const QOTimeInterval now = QOClockNow();
    for (auto& s : layer->fSublayers) {
        QOLayer* c = QOLayerAccess::MakePresentation(s.get(), now);
        // Linked by hand instead of through insertSublayerAt, so building a snapshot marks no
        // layout and reports no layer entering a tree.
        c->fSuperlayer = this;
        fSublayers.push_back(QOStrong<QOLayer>::Adopt(c));
    }
    if (layer->fMask) {
        QOLayer* m = QOLayerAccess::MakePresentation(layer->fMask.get(), now);
        m->fMaskOwner = this;
        fMask = QOStrong<QOLayer>::Adopt(m);
    }
    return this;
}

// Assigns the fields directly, without setters. A property added to the layer has to be added here
// too, or snapshots show its default. Tree links, running animations and the display and layout
// flags are deliberately not part of it.
void QOLayer::copyPropertiesFrom(const QOLayer* o) {
    fBounds = o->fBounds;
    fPosition = o->fPosition;
    fAnchorPoint = o->fAnchorPoint;
    fZPosition = o->fZPosition;
    fTransform = o->fTransform;
    fGeometryFlipped = o->fGeometryFlipped;
    fAutoresizingMask = o->fAutoresizingMask;
    fName = o->fName;
    fDelegate = o->fDelegate;
    fContents = o->fContents;
    fContentsScale = o->fContentsScale;
    fContentsGravity = o->fContentsGravity;
    fContentsRect = o->fContentsRect;
    fBackgroundColor = o->fBackgroundColor;
    fCornerRadius = o->fCornerRadius;
    fCornerCurve = o->fCornerCurve;
    fBorderWidth = o->fBorderWidth;
    fBorderColor = o->fBorderColor;
    fMasksToBounds = o->fMasksToBounds;
    fHidden = o->fHidden;
    fOpacity = o->fOpacity;
    fOpaque = o->fOpaque;
    fShadowOffset = o->fShadowOffset;
    fShadowRadius = o->fShadowRadius;
    fShadowColor = o->fShadowColor;
    fShadowOpacity = o->fShadowOpacity;
    fFilters = o->fFilters;
    fNeedsDisplayOnBoundsChange = o->fNeedsDisplayOnBoundsChange;
    fDrawsAsynchronously = o->fDrawsAsynchronously;
    fActions = o->fActions;
}

QOLayer* QOLayer::presentationLayer() {
    // A copy is its own presentation. A model layer builds a new snapshot on each call, so the
    // cost grows with the subtree, and the result does not follow later changes.
    if (fModel) return this;
    QOLayer* c = QOLayerAccess::MakePresentation(this, QOClockNow());
    c->autorelease();
    return c;
}

QOLayer* QOLayer::modelLayer() const {
    // Answers the layer itself when it is no copy, so callers can use it without asking first.
    return fModel ? fModel.get() : const_cast<QOLayer*>(this);
}

// ---------------------------------------------------------------------------------------------
// Values by key path.

// The sub-paths of the geometry keys, by hand; every whole key is a row of the table.
QOObject* QOLayer::valueForAnimationKeyPath(const std::string& path) const {
    const std::string_view first = FirstComponent(path);
    // Equal sizes mean the path has no dot and is a whole key. One missing from the table goes on
    // to key-value coding at the end.
    if (first.size() == path.size()) {
        if (const LayerKey* k = FindKey(LayerKeys(), path)) return k->get(this);
    } else if (first == "bounds") {
        if (path == "bounds.origin") return QOValue::valueWithPoint(fBounds.origin);
        if (path == "bounds.size") return QOValue::valueWithSize(fBounds.size);
        if (path == "bounds.origin.x") return QONumber::numberWithDouble(fBounds.origin.x);
        if (path == "bounds.origin.y") return QONumber::numberWithDouble(fBounds.origin.y);
        if (path == "bounds.size.width") return QONumber::numberWithDouble(fBounds.size.width);
        if (path == "bounds.size.height") return QONumber::numberWithDouble(fBounds.size.height);
        // An unknown part below a geometry key gives null and is not tried by key-value coding.
        return nullptr;
    } else if (first == "position") {
        if (path == "position.x") return QONumber::numberWithDouble(fPosition.x);
        if (path == "position.y") return QONumber::numberWithDouble(fPosition.y);
        return nullptr;
    } else if (first == "transform") {
        if (path == "transform.rotation" || path == "transform.rotation.z")
            return QONumber::numberWithDouble(RotationOf(fTransform));
        // The x scale stands for both axes when the scale is read as one number.
        if (path == "transform.scale" || path == "transform.scale.x")
            return QONumber::numberWithDouble(ScaleXOf(fTransform));
        if (path == "transform.scale.y") return QONumber::numberWithDouble(ScaleYOf(fTransform));
        if (path == "transform.translation.x") return QONumber::numberWithDouble(fTransform.tx);
        if (path == "transform.translation.y") return QONumber::numberWithDouble(fTransform.ty);
        // A translation travels as a size, with the x offset as width and the y offset as height.
        if (path == "transform.translation") return QOValue::valueWithSize({fTransform.tx, fTransform.ty});
        return nullptr;
    }
    QOString* k = QOString::stringWithUTF8String(path.c_str());
    return k ? valueForKeyPath(k) : nullptr;
}

// The counterpart of valueForAnimationKeyPath. A value of the wrong type or an unknown sub-path of
// a geometry key leaves the property as it was.
void QOLayer::setValue_forAnimationKeyPath(QOObject* v, const std::string& path) {
    const std::string_view first = FirstComponent(path);
    const QOValue* g = nullptr;
    if (first.size() == path.size()) {
        if (const LayerKey* k = FindKey(LayerKeys(), path)) {
            k->set(this, v);
            return;
        }
    } else if (first == "bounds") {
        // Changes one part of a copy and hands the whole to the setter, so "bounds.size.width" set
        // to 80 keeps origin and height and still resizes the sublayers of a model layer.
        QORect b = fBounds;
        if (path == "bounds.origin" && GeometryOf(v, QOValue::Kind::kPoint, &g))
            b.origin = g->pointValue();
        else if (path == "bounds.size" && GeometryOf(v, QOValue::Kind::kSize, &g))
            b.size = g->sizeValue();
        else if (path == "bounds.origin.x")
            b.origin.x = NumberOf(v, b.origin.x);
        else if (path == "bounds.origin.y")
            b.origin.y = NumberOf(v, b.origin.y);
        else if (path == "bounds.size.width")
            b.size.width = NumberOf(v, b.size.width);
        else if (path == "bounds.size.height")
            b.size.height = NumberOf(v, b.size.height);
        setBounds(b);
        return;
    } else if (first == "position") {
        QOPoint p = fPosition;
        if (path == "position.x")
            p.x = NumberOf(v, p.x);
        else if (path == "position.y")
            p.y = NumberOf(v, p.y);
        setPosition(p);
        return;
    } else if (first == "transform") {
        GXAffineTransform t = fTransform;
        // Taken apart once, so changing one part can put the other two back unchanged.
        const double angle = RotationOf(t), sx = ScaleXOf(t), sy = ScaleYOf(t);
        if (path == "transform.rotation" || path == "transform.rotation.z") {
            t = Compose(NumberOf(v, angle), sx, sy, t.tx, t.ty);
        } else if (path == "transform.scale") {
            const double scale = NumberOf(v, sx);
            // Sets both axes to the same number; a mirrored y axis is thereby no longer mirrored
            // if the number is positive.
            t = Compose(angle, scale, scale, t.tx, t.ty);
        } else if (path == "transform.scale.x") {
            t = Compose(angle, NumberOf(v, sx), sy, t.tx, t.ty);
        } else if (path == "transform.scale.y") {
            t = Compose(angle, sx, NumberOf(v, sy), t.tx, t.ty);
        } else if (path == "transform.translation.x") {
            // The offsets are written straight into the transform, so unlike rotation and scale
            // they leave its other four numbers exactly as they were.
            t.tx = NumberOf(v, t.tx);
        } else if (path == "transform.translation.y") {
            t.ty = NumberOf(v, t.ty);
        } else if (path == "transform.translation" && GeometryOf(v, QOValue::Kind::kSize, &g)) {
            t.tx = g->sizeValue().width;
            t.ty = g->sizeValue().height;
        }
        setTransform(t);
        return;
    }
    // Whatever is neither a table row nor a geometry sub-path goes to key-value coding, which lets
    // a subclass animate properties of its own.
    QOString* k = QOString::stringWithUTF8String(path.c_str());
    if (k) setValue_forKeyPath(v, k);
}

// ---------------------------------------------------------------------------------------------
// Shape layers.

static const std::vector<LayerKey>& ShapeLayerKeys() {
    using S = QOShapeLayer;
    // Only the shape layer's own properties; those of QOLayer stay in LayerKeys and are found by
    // the fallback in the methods below.
    static const std::vector<LayerKey> sKeys{
        Row<S, &S::path, &S::setPath>("path", true),
        Row<S, &S::fillColor, &S::setFillColor>("fillColor", true),
        Row<S, &S::strokeColor, &S::setStrokeColor>("strokeColor", true),
        Row<S, &S::lineWidth, &S::setLineWidth>("lineWidth", true),
        Row<S, &S::strokeStart, &S::setStrokeStart>("strokeStart", true),
        Row<S, &S::strokeEnd, &S::setStrokeEnd>("strokeEnd", true),
    };
    return sKeys;
}

QO_DEFINE_CLASS(QOShapeLayer, QOLayer)
QO_LAYER_KEYS(ShapeLayerKeys())
QO_END_CLASS

QOShapeLayer* QOShapeLayer::layer() {
    auto* l = (new QOShapeLayer)->init();
    l->autorelease();
    return l;
}

QOShapeLayer* QOShapeLayer::init() {
    QOLayer::init();
    // A new shape is filled in black, so one with just a path set is visible.
    fFillColor = QOColor::blackColor();
    return this;
}

QOLayer* QOShapeLayer::initWithLayer(QOLayer* layer) {
    QOLayer::initWithLayer(layer);
    // A source that is no shape layer supplies only the common properties. As in
    // copyPropertiesFrom, a new field of the shape has to be added here to show in snapshots.
    if (layer && layer->isKindOfClass(QOShapeLayer::Class())) {
        auto* o = static_cast<QOShapeLayer*>(layer);
        fPath = o->fPath;
        fFillColor = o->fFillColor;
        fFillRule = o->fFillRule;
        fStrokeColor = o->fStrokeColor;
        fLineWidth = o->fLineWidth;
        fStrokeStart = o->fStrokeStart;
        fStrokeEnd = o->fStrokeEnd;
    }
    return this;
}

void QOShapeLayer::setPath(const GXPath* path) {
    QOStrong<GXPath> copied;
    // Copied, so a path the caller goes on building does not change the layer unnoticed.
    if (path) copied = QOStrong<GXPath>::Adopt(static_cast<GXPath*>(path->copy()));
    QOObject* old = fPath.get();
    // Keeps the old path alive past the assignment, as the plain pointer `old` is used after it.
    // There is no test for an equal path, so setting the same one again counts as a change.
    QOStrong<GXPath> keepOld(fPath);
    fPath = copied;
    didChangeAnimatableValue_forKey(old, "path");
}

void QOShapeLayer::setFillColor(QOColor* color) {
    if (fFillColor.get() == color) return;
    // The former colour must outlive the assignment, because the implicit action starts from it.
    QOStrong<QOColor> keepOld(fFillColor);
    fFillColor = color;
    didChangeAnimatableValue_forKey(keepOld.get(), "fillColor");
}

void QOShapeLayer::setStrokeColor(QOColor* color) {
    if (fStrokeColor.get() == color) return;
    QOStrong<QOColor> keepOld(fStrokeColor);
    fStrokeColor = color;
    didChangeAnimatableValue_forKey(keepOld.get(), "strokeColor");
}

void QOShapeLayer::setLineWidth(GXFloat width) {
    if (fLineWidth == width) return;
    // The old number is boxed for a model layer only; on a copy the report below stops before
    // using it, and animations set this on copies again and again.
    QOObject* old = isPresentationCopy() ? nullptr : QONumber::numberWithDouble(fLineWidth);
    fLineWidth = width;
    didChangeAnimatableValue_forKey(old, "lineWidth");
}

void QOShapeLayer::setStrokeStart(GXFloat v) {
    if (fStrokeStart == v) return;
    QOObject* old = isPresentationCopy() ? nullptr : QONumber::numberWithDouble(fStrokeStart);
    fStrokeStart = v;
    didChangeAnimatableValue_forKey(old, "strokeStart");
}

void QOShapeLayer::setStrokeEnd(GXFloat v) {
    if (fStrokeEnd == v) return;
    QOObject* old = isPresentationCopy() ? nullptr : QONumber::numberWithDouble(fStrokeEnd);
    fStrokeEnd = v;
    didChangeAnimatableValue_forKey(old, "strokeEnd");
}

QOObject* QOShapeLayer::valueForAnimationKeyPath(const std::string& path) const {
    // The shape's rows match whole keys. Everything else, such as "position.x", is left to the
    // base class.
    if (const LayerKey* k = FindKey(ShapeLayerKeys(), path)) return k->get(this);
    return QOLayer::valueForAnimationKeyPath(path);
}

void QOShapeLayer::setValue_forAnimationKeyPath(QOObject* v, const std::string& path) {
    // A value that does not fit is ignored and does not go on to the base class.
    if (const LayerKey* k = FindKey(ShapeLayerKeys(), path))
        k->set(this, v);
    else
        QOLayer::setValue_forAnimationKeyPath(v, path);
}

bool QOShapeLayer::containsPoint(QOPoint point) const {
    // The area filled under the layer's fill rule counts, not the bounds: a point inside the
    // bounds but off the path is not contained. With the even-odd rule a hole in the path is
    // outside.
    return GXPathContainsPoint(fPath.get(), nullptr, point, fFillRule == kQOFillRuleEvenOdd);
}
