// Layers: a tree of rectangles with geometry, contents and compositing properties, drawn by
// QOLayerRenderer and animated by QOAnimationEngine.
//
// Geometry: a layer's `bounds` is its own coordinate space; `position` is where its
// `anchorPoint` (unit coordinates of the bounds, (0.5, 0.5) by default) lies in the superlayer's
// space; `frame` is derived from both (and the transform). A layer's sublayers lie in its bounds
// with y growing upwards, unless the layer is `geometryFlipped` (then y grows downwards from the
// top of its bounds, as in a flipped view).
//
// Changing an animatable property of a layer that has a superlayer runs an implicit animation
// (actionForKey) unless the current transaction disables actions. Main thread only.
#pragma once

#include "Platform/Graphics/GXBase.h"
#include "Platform/Graphics/GXPath.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAnimation.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class QOArray;
class QOColor;
class QODictionary;
class QOGraphicsContext;
class QOImage;
class QOLayer;
class QOString;
class QOWindow;
class GXContext;
class GXPath;

namespace qo_anim {
struct CompletionGroup;
}

// ---------------------------------------------------------------------------------------------
// The delegate: every method is optional; the layer asks respondsToSelector first, so a delegate
// registers the ones it implements (QO_METHOD).

class QOLayerDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOLayerDelegate)
public:
    // Sets the layer's contents itself ("displayLayer:").
    virtual void displayLayer(QOLayer* layer) { (void)layer; }
    // Draws the layer's contents into a context of its bounds, y up ("drawLayer:inContext:").
    virtual void drawLayer_inContext(QOLayer* layer, GXContext* context) {
        (void)layer;
        (void)context;
    }
    // The action for a changed key: an object adopting QOAction, the null placeholder for "no
    // action, stop looking", or null to let the layer look further ("actionForLayer:forKey:").
    virtual QOObject* actionForLayer_forKey(QOLayer* layer, const QOString* key) {
        (void)layer;
        (void)key;
        return nullptr;
    }
    // Lays out the layer's sublayers ("layoutSublayersOfLayer:").
    virtual void layoutSublayersOfLayer(QOLayer* layer) { (void)layer; }
    // Whether a sublayer whose delegate is a view takes the window's backing scale as its
    // contents scale ("layer:shouldInheritContentsScale:fromWindow:"): asked when the layer enters
    // a window and whenever the window's scale changes. Views answer true.
    virtual bool layer_shouldInheritContentsScale_fromWindow(QOLayer* layer, double newScale,
                                                             QOWindow* window) {
        (void)layer;
        (void)newScale;
        (void)window;
        return true;
    }
};

// ---------------------------------------------------------------------------------------------
// Plain values.

// Autoresizing of a sublayer when its superlayer's bounds change size.
enum : uint32_t {
    kQOLayerNotSizable = 0,
    kQOLayerMinXMargin = 1u << 0,
    kQOLayerWidthSizable = 1u << 1,
    kQOLayerMaxXMargin = 1u << 2,
    kQOLayerMinYMargin = 1u << 3,
    kQOLayerHeightSizable = 1u << 4,
    kQOLayerMaxYMargin = 1u << 5,
};

// Contents gravity names.
extern const char* const kQOGravityResize;           // "resize" (the default: fill the bounds)
extern const char* const kQOGravityResizeAspect;     // "resizeAspect" (fit, centred)
extern const char* const kQOGravityResizeAspectFill; // "resizeAspectFill" (cover, centred)
extern const char* const kQOGravityCenter;           // "center" (natural size, centred)
extern const char* const kQOGravityTop;              // "top"
extern const char* const kQOGravityBottom;           // "bottom"
extern const char* const kQOGravityLeft;             // "left"
extern const char* const kQOGravityRight;            // "right"
extern const char* const kQOGravityTopLeft;          // "topLeft"
extern const char* const kQOGravityTopRight;         // "topRight"
extern const char* const kQOGravityBottomLeft;       // "bottomLeft"
extern const char* const kQOGravityBottomRight;      // "bottomRight"

// Corner curves (kept as given).
extern const char* const kQOCornerCurveCircular;   // "circular"
extern const char* const kQOCornerCurveContinuous; // "continuous"

// A colour-matrix filter: out = M × (r, g, b, a, 1) with a 4 × 5 row-major matrix on
// unpremultiplied components.
class QOLayerFilter : public QOObject {
    QO_CLASS(QOLayerFilter, QOObject)
public:
    using Matrix = std::array<float, 20>;
    static QOLayerFilter* colorMatrixFilter(const Matrix& m); // autoreleased
    static const Matrix& identityMatrix();
    QOLayerFilter* initWithColorMatrix(const Matrix& m);
    const Matrix& colorMatrix() const { return fMatrix; }
    // "colorMatrix" for the matrix filters.
    const std::string& name() const { return fName; }
    void setName(std::string name) { fName = std::move(name); }
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOObject* copy() const override { return retain(); }

private:
    Matrix fMatrix{};
    std::string fName = "colorMatrix";
};

// ---------------------------------------------------------------------------------------------
// The class object: what a layer class answers about its keys. A subclass that changes an answer
// declares a class object deriving from QOLayerClass and defines its class with
// QO_DEFINE_CLASS_META; a subclass defined with plain QO_DEFINE_CLASS inherits its superclass's.

class QOLayerClass : public QOClass {
public:
    using QOClass::QOClass;
    // Whether a change of the key (an animated change too) redraws the layer; false by default.
    virtual bool needsDisplayForKey(const QOString* key) const;
    // The action a layer of the class runs for a changed key when neither its delegate nor its
    // `actions` answer: a basic animation for the animatable properties, null otherwise.
    virtual QOObject* defaultActionForKey(const QOString* key) const;

    // The nearest layer class object in the chain of `cls` (null when it is not a layer class).
    static const QOLayerClass* Of(const QOClass* cls);
};

// ---------------------------------------------------------------------------------------------

class QOLayer : public QOObject {
    QO_CLASS(QOLayer, QOObject)
public:
    static QOLayer* layer(); // an autoreleased new QOLayer
    QOLayer* init();
    // The presentation copy's initialiser: copies every property of `layer` (its sublayers as
    // presentation copies). Subclasses copy their own fields after calling it.
    virtual QOLayer* initWithLayer(QOLayer* layer);

    const QOLayerClass* layerClass() const { return QOLayerClass::Of(qoClass()); }
    // Class hooks, asked of the receiver's class object.
    static bool needsDisplayForKey(const QOClass* cls, const QOString* key);
    static QOObject* defaultActionForKey(const QOClass* cls, const QOString* key);

    // -- Geometry.
    QORect bounds() const { return fBounds; }
    void setBounds(QORect bounds);
    QOPoint position() const { return fPosition; }
    void setPosition(QOPoint position);
    QOPoint anchorPoint() const { return fAnchorPoint; }
    void setAnchorPoint(QOPoint anchor);
    GXFloat zPosition() const { return fZPosition; }
    void setZPosition(GXFloat z);
    // The bounds placed in the superlayer's space (through position, anchor and transform).
    QORect frame() const;
    void setFrame(QORect frame);
    // A 2D affine transform about the anchor point.
    GXAffineTransform transform() const { return fTransform; }
    void setTransform(const GXAffineTransform& t);
    bool isGeometryFlipped() const { return fGeometryFlipped; }
    bool geometryFlipped() const { return fGeometryFlipped; }
    void setGeometryFlipped(bool flipped);
    uint32_t autoresizingMask() const { return fAutoresizingMask; }
    void setAutoresizingMask(uint32_t mask) { fAutoresizingMask = mask; }

    // -- The tree. Sublayers are retained; the superlayer is not.
    QOLayer* superlayer() const { return fSuperlayer; }
    // An autoreleased array of the sublayers in drawing order (back to front), or null when none.
    QOArray* sublayers() const;
    void setSublayers(QOArray* sublayers);
    size_t sublayerCount() const { return fSublayers.size(); }
    QOLayer* sublayerAtIndex(size_t index) const;
    const std::vector<QOStrong<QOLayer>>& sublayerList() const { return fSublayers; }
    // Each removes the layer from its old superlayer first. Subclasses may override and call
    // the base.
    virtual void addSublayer(QOLayer* layer);
    virtual void insertSublayer_atIndex(QOLayer* layer, unsigned index);
    virtual void insertSublayer_below(QOLayer* layer, QOLayer* sibling);
    virtual void insertSublayer_above(QOLayer* layer, QOLayer* sibling);
    // Nothing when `oldLayer` is not a sublayer; a null `newLayer` removes it.
    virtual void replaceSublayer_with(QOLayer* oldLayer, QOLayer* newLayer);
    void removeFromSuperlayer();
    // Whether `ancestor` is this layer or one of its superlayers.
    bool isDescendantOf(const QOLayer* ancestor) const;

    // -- Identity and delegate.
    QOString* name() const; // borrowed, may be null
    void setName(const QOString* name);
    // Not retained (a view is its layer's delegate).
    QOLayerDelegate* delegate() const { return fDelegate; }
    QOObject* delegateObject() const { return fDelegate ? fDelegate->qoObject() : nullptr; }
    void setDelegate(QOLayerDelegate* delegate) { fDelegate = delegate; }

    // -- Contents.
    // A QOImage, a GX image (what display() leaves there) or null.
    QOObject* contents() const { return fContents.get(); }
    void setContents(QOObject* contents);
    // Whether the contents is a toolkit image (QOImage).
    bool contentsIsImage() const;
    GXFloat contentsScale() const { return fContentsScale; }
    virtual void setContentsScale(GXFloat scale);
    const std::string& contentsGravity() const { return fContentsGravity; }
    void setContentsGravity(const char* gravity) { fContentsGravity = gravity ? gravity : kQOGravityResize; }
    // The rectangle of the contents image shown, in unit coordinates ((0, 0, 1, 1) by default).
    QORect contentsRect() const { return fContentsRect; }
    void setContentsRect(QORect r);

    // -- Appearance.
    QOColor* backgroundColor() const { return fBackgroundColor.get(); }
    void setBackgroundColor(QOColor* color);
    GXFloat cornerRadius() const { return fCornerRadius; }
    void setCornerRadius(GXFloat radius);
    const std::string& cornerCurve() const { return fCornerCurve; }
    void setCornerCurve(const char* curve) { fCornerCurve = curve ? curve : kQOCornerCurveCircular; }
    GXFloat borderWidth() const { return fBorderWidth; }
    void setBorderWidth(GXFloat width);
    QOColor* borderColor() const { return fBorderColor.get(); }
    void setBorderColor(QOColor* color);
    // A layer whose alpha masks this layer's picture (in this layer's bounds space; retained).
    QOLayer* mask() const { return fMask.get(); }
    void setMask(QOLayer* mask);
    bool masksToBounds() const { return fMasksToBounds; }
    void setMasksToBounds(bool on);
    bool isHidden() const { return fHidden; }
    bool hidden() const { return fHidden; }
    void setHidden(bool hidden);
    float opacity() const { return fOpacity; }
    void setOpacity(float opacity);
    bool isOpaque() const { return fOpaque; }
    void setOpaque(bool opaque) { fOpaque = opaque; }
    QOSize shadowOffset() const { return fShadowOffset; }
    void setShadowOffset(QOSize offset);
    GXFloat shadowRadius() const { return fShadowRadius; }
    void setShadowRadius(GXFloat radius);
    QOColor* shadowColor() const { return fShadowColor.get(); }
    void setShadowColor(QOColor* color);
    float shadowOpacity() const { return fShadowOpacity; }
    void setShadowOpacity(float opacity);
    // Colour filters (QOLayerFilter) applied to the layer's picture; borrowed, may be null.
    QOArray* filters() const { return fFilters.get(); }
    void setFilters(QOArray* filters);

    // -- Display.
    bool needsDisplay() const { return fNeedsDisplay; }
    // The whole layer, through setNeedsDisplayInRect (so a subclass that filters requests sees it).
    void setNeedsDisplay();
    // Subclasses may override (and call the base).
    virtual void setNeedsDisplayInRect(QORect rect);
    // The rectangles asked for since the last display (the whole bounds after setNeedsDisplay).
    const std::vector<QORect>& dirtyRects() const { return fDirtyRects; }
    void displayIfNeeded();
    // Makes the contents: the delegate's displayLayer: when it answers it, else a fresh bitmap
    // at the contents scale drawn by drawInContext.
    virtual void display();
    // Draws the layer's contents (the context is the layer's bounds, y up); the base asks the
    // delegate's drawLayer:inContext: when it answers it.
    virtual void drawInContext(GXContext* context);
    bool needsDisplayOnBoundsChange() const { return fNeedsDisplayOnBoundsChange; }
    void setNeedsDisplayOnBoundsChange(bool on) { fNeedsDisplayOnBoundsChange = on; }
    // Whether display() may run off the main thread (kept; drawing here is synchronous).
    bool drawsAsynchronously() const { return fDrawsAsynchronously; }
    void setDrawsAsynchronously(bool on) { fDrawsAsynchronously = on; }

    // -- Layout.
    bool needsLayout() const { return fNeedsLayout; }
    void setNeedsLayout();
    void layoutIfNeeded();
    // The delegate's layoutSublayersOfLayer: when it answers it.
    virtual void layoutSublayers();
    // Applies the sublayers' autoresizing masks for a change of this layer's bounds size.
    void resizeSublayersWithOldSize(QOSize oldSize);
    void resizeWithOldSuperlayerSize(QOSize oldSize);

    // -- Hit testing and conversion. Points are in the superlayer's space for hitTest and in
    // the layer's own space for containsPoint.
    virtual QOLayer* hitTest(QOPoint point);
    virtual bool containsPoint(QOPoint point) const;
    // Null `layer` means the root space of this layer's tree.
    QOPoint convertPoint_fromLayer(QOPoint point, const QOLayer* layer) const;
    QOPoint convertPoint_toLayer(QOPoint point, const QOLayer* layer) const;
    QORect convertRect_fromLayer(QORect rect, const QOLayer* layer) const;
    QORect convertRect_toLayer(QORect rect, const QOLayer* layer) const;
    // The transform from this layer's bounds space to its superlayer's space.
    GXAffineTransform transformToSuperlayer() const;
    // The transform from this layer's bounds space to the root space of its tree.
    GXAffineTransform transformToRoot() const;

    // -- Actions.
    // Per-key actions (a dictionary of QOAction objects or the null placeholder); borrowed.
    QODictionary* actions() const { return fActions.get(); }
    void setActions(QODictionary* actions);
    // The action for a key: the delegate's answer, then `actions`, then the class default.
    // Null for none (a null placeholder answer ends the search with none).
    virtual QOObject* actionForKey(const QOString* key);
    // Subclass setters of their own animatable properties call this after storing the new value
    // (with the old value boxed): marks the layer for display when the class asks for it and
    // runs the implicit action when one applies.
    void didChangeAnimatableValue_forKey(QOObject* oldValue, const char* key);

    // -- Animations. Added animations are copied; the key may be null (a unique key is made).
    void addAnimation_forKey(QOAnimation* animation, const QOString* key);
    QOAnimation* animationForKey(const QOString* key) const; // borrowed
    void removeAnimationForKey(const QOString* key);
    void removeAllAnimations();
    QOArray* animationKeys() const; // autoreleased, null when none
    bool hasAnimations() const { return !fAnimations.empty(); }

    // -- Presentation.
    // A copy (autoreleased) of this layer and its subtree with the animated values at the
    // clock's current time; a presentation copy answers itself.
    QOLayer* presentationLayer();
    // The layer a presentation copy was made from; a model layer answers itself.
    QOLayer* modelLayer() const;
    bool isPresentationCopy() const { return fModel != nullptr; }

    // -- Values by key path, including the built-in sub-paths ("position.x", "bounds.size",
    // "transform.rotation.z", "transform.scale", …); other keys go through key-value coding
    // (subclasses register their own properties with QO_PROPERTY). Autoreleased values.
    virtual QOObject* valueForAnimationKeyPath(const std::string& keyPath) const;
    virtual void setValue_forAnimationKeyPath(QOObject* value, const std::string& keyPath);
    // Whether a key names one of the built-in animatable properties.
    static bool isBuiltInAnimatableKey(const std::string& key);

    // -- Engine side.
    struct RunningAnimation {
        std::string key;
        QOStrong<QOAnimation> animation;
        QOTimeInterval begin = 0; // resolved begin on the clock
        bool started = false;
        bool stopped = false; // the stop has been reported (kept when not removed on completion)
        uint64_t serial = 0;
        // The transactions and animation context groups that wait for it.
        std::vector<std::shared_ptr<qo_anim::CompletionGroup>> groups;
    };
    const std::vector<RunningAnimation>& runningAnimations() const { return fAnimations; }
    std::vector<RunningAnimation>& runningAnimationsForEngine() { return fAnimations; }
    // Applies every animation at the time to a presentation copy of this layer.
    void applyAnimationsTo(QOLayer* presentation, QOTimeInterval now) const;

protected:
    ~QOLayer() override;

private:
    friend class QOAnimationEngine;
    friend struct QOLayerAccess;
    void insertSublayerAt(QOLayer* layer, size_t index);
    void detachSublayer(QOLayer* layer);
    void noteChange(QOObject* oldValue, const char* key);
    void copyPropertiesFrom(const QOLayer* other);
    void stopAnimationAt(size_t index, bool finished);

    // Geometry.
    QORect fBounds{};
    QOPoint fPosition{};
    QOPoint fAnchorPoint{0.5, 0.5};
    GXFloat fZPosition = 0;
    GXAffineTransform fTransform{};
    bool fGeometryFlipped = false;
    uint32_t fAutoresizingMask = 0;
    // Tree.
    QOLayer* fSuperlayer = nullptr;
    std::vector<QOStrong<QOLayer>> fSublayers;
    QOLayer* fMaskOwner = nullptr;
    QOStrong<QOString> fName;
    QOLayerDelegate* fDelegate = nullptr;
    // Contents and appearance.
    QOStrong<QOObject> fContents;
    GXFloat fContentsScale = 1;
    std::string fContentsGravity = "resize";
    QORect fContentsRect{{0, 0}, {1, 1}};
    QOStrong<QOColor> fBackgroundColor;
    GXFloat fCornerRadius = 0;
    std::string fCornerCurve = "circular";
    GXFloat fBorderWidth = 0;
    QOStrong<QOColor> fBorderColor;
    QOStrong<QOLayer> fMask;
    bool fMasksToBounds = false;
    bool fHidden = false;
    float fOpacity = 1;
    bool fOpaque = false;
    QOSize fShadowOffset{0, -3};
    GXFloat fShadowRadius = 3;
    QOStrong<QOColor> fShadowColor;
    float fShadowOpacity = 0;
    QOStrong<QOArray> fFilters;
    // Display and layout.
    bool fNeedsDisplay = false;
    bool fNeedsDisplayOnBoundsChange = false;
    bool fDrawsAsynchronously = false;
    bool fNeedsLayout = false;
    std::vector<QORect> fDirtyRects;
    // Actions and animations.
    QOStrong<QODictionary> fActions;
    std::vector<RunningAnimation> fAnimations;
    QOStrong<QOLayer> fModel; // set on presentation copies
};

// ---------------------------------------------------------------------------------------------
// A layer that draws a path: filled (non-zero or even-odd) and stroked.

extern const char* const kQOFillRuleNonZero; // "non-zero"
extern const char* const kQOFillRuleEvenOdd; // "even-odd"

class QOShapeLayer : public QOLayer {
    QO_CLASS(QOShapeLayer, QOLayer)
public:
    static QOShapeLayer* layer(); // autoreleased
    QOShapeLayer* init();
    QOLayer* initWithLayer(QOLayer* layer) override;

    // The path in the layer's bounds space (retained; may be null).
    GXPath* path() const { return fPath.get(); }
    void setPath(const GXPath* path);
    // Black by default; null fills nothing.
    QOColor* fillColor() const { return fFillColor.get(); }
    void setFillColor(QOColor* color);
    const std::string& fillRule() const { return fFillRule; }
    void setFillRule(const char* rule) { fFillRule = rule ? rule : kQOFillRuleNonZero; }
    // Null (the default) strokes nothing.
    QOColor* strokeColor() const { return fStrokeColor.get(); }
    void setStrokeColor(QOColor* color);
    GXFloat lineWidth() const { return fLineWidth; }
    void setLineWidth(GXFloat width);
    // The part of the path stroked (0 to 1 each).
    GXFloat strokeStart() const { return fStrokeStart; }
    void setStrokeStart(GXFloat v);
    GXFloat strokeEnd() const { return fStrokeEnd; }
    void setStrokeEnd(GXFloat v);

    bool containsPoint(QOPoint point) const override;
    QOObject* valueForAnimationKeyPath(const std::string& keyPath) const override;
    void setValue_forAnimationKeyPath(QOObject* value, const std::string& keyPath) override;

private:
    QOStrong<GXPath> fPath;
    QOStrong<QOColor> fFillColor;
    std::string fFillRule = "non-zero";
    QOStrong<QOColor> fStrokeColor;
    GXFloat fLineWidth = 1;
    GXFloat fStrokeStart = 0;
    GXFloat fStrokeEnd = 1;
};

// The toolkit's hook for a layer that joined a tree (QOView.cpp): when the tree belongs to a view
// in a window, the sublayers whose delegate is a view take the window's contents scale.
void QOViewLayerDidEnterTree(QOLayer* layer);
