// The program's image views.
//
// RV_TImageView extends the toolkit's image view with click and double-click handlers, a dragging
// source that takes over drags, hit testing that can ignore transparent pixels, size limits, a
// drop shadow and the view notifications of RV_TView.
//
// RV_TBasicImageView draws its image through its layer: it keeps a copy of the image resized to
// the size it is drawn at, dims through a colour filter, hits only on opaque pixels and animates
// size changes while drawing at the larger of the old and new sizes.
//
// RV_TTrackingImageView keeps tracking areas over its bounds for other objects (mouse-over
// feedback), recognised by "kImageTrackingKey" in their user information.
//
// Everything here runs on the main thread.
#pragma once

#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TView.h"

#include <cstdint>
#include <functional>
#include <limits>

class QOArray;
class QODictionary;
class QOEvent;
class QOImage;

// Starts drags from a view in its place.
class TDraggingSource : public virtual QOProtocol {
    QO_PROTOCOL(TDraggingSource)
public:
    // Optional ("startDragInView:withEvent:").
    virtual void startDragInView_withEvent(QOView* view, QOEvent* event) {
        (void)view;
        (void)event;
    }
};

// An object that owns tracking areas of another view and hears their events. Every operation is
// optional.
class TTrackingAreaOwnerProtocol : public virtual QOProtocol {
    QO_PROTOCOL(TTrackingAreaOwnerProtocol)
public:
    virtual void trackingMouseEntered(QOEvent* event) { (void)event; } // "mouseEntered:"
    virtual void trackingMouseMoved(QOEvent* event) { (void)event; }   // "mouseMoved:"
    virtual void trackingMouseExited(QOEvent* event) { (void)event; }  // "mouseExited:"
    virtual void trackingCursorUpdate(QOEvent* event) { (void)event; } // "cursorUpdate:"
};

// The user-information key of the tracking areas of RV_TTrackingImageView.
extern QOString* const kImageTrackingKey; // "kImageTrackingKey"

class RV_TImageView : public QOImageView {
    QO_CLASS(RV_TImageView, QOImageView)
public:
    using Handler = std::function<void()>;

    // initCommon then awakeCommon.
    RV_TImageView* initWithFrame(QORect frame) override;
    // initCommon; loading from an interface file sends awakeFromNib, which runs awakeCommon.
    RV_TImageView* initWithCoder(QOCoder* coder) override;
    void awakeFromNib();
    virtual void initCommon();
    virtual void awakeCommon() {}

    void setClickHandler(Handler handler) { _clickHandler = std::move(handler); }
    void setDoubleClickHandler(Handler handler) { _doubleClickHandler = std::move(handler); }

    bool delayWindowOrderingOnClickThrough() const { return _delayWindowOrderingOnClickThrough; }
    void setDelayWindowOrderingOnClickThrough(bool delay) { _delayWindowOrderingOnClickThrough = delay; }
    TDraggingSource* draggingSourceDelegate() const { return _draggingSourceDelegate.Lock(); }
    void setDraggingSourceDelegate(TDraggingSource* delegate) { _draggingSourceDelegate = delegate; }
    bool acceptsFirstMouseFlag() const { return _acceptsFirstMouse; }
    void setAcceptsFirstMouse(bool accepts) { _acceptsFirstMouse = accepts; }
    bool isOpaqueHitTestingEnabled() const { return _opaqueHitTestingEnabled; }
    void setOpaqueHitTestingEnabled(bool enabled) { _opaqueHitTestingEnabled = enabled; }

    // -- Size limits: frame and bounds sizes are clamped per dimension as
    // max(min(value, maximum), minimum), so the minimum wins over a smaller maximum. Setting a
    // limit brings the current frame inside it.
    QOSize maxSize() const { return _maxSize; }
    void setMaxSize(QOSize size);
    QOSize minSize() const { return _minSize; }
    void setMinSize(QOSize size);
    void setFrameSize(QOSize size) override;
    void setBoundsSize(QOSize size) override;

    // Sets the image, then sends the action to the target, every time.
    void setImage(QOImage* image) override;
    // A shadow of the offset and blur radius, black at the alpha.
    void configureDropShadowWithOffset_size_alpha(QOSize offset, double blurRadius, double alpha);
    // The view's flag, and its cell's.
    void setAccessibilityElement(bool flag) override;
    bool acceptsFirstMouse(QOEvent* event) override;
    bool shouldDelayWindowOrderingForEvent(QOEvent* event) override;

    // -- Clicks: a release inside the image runs the click handler, the second release of a
    // double click the double-click handler (when there is one); a drag cancels the double click.
    void mouseDown(QOEvent* event) override;
    void mouseDragged(QOEvent* event) override;
    void mouseUp(QOEvent* event) override;
    // Within the bounds and, with opaque hit testing, on a pixel the image covers.
    bool isPointInside(QOPoint point) const;
    QOView* hitTest(QOPoint point) override;

    // -- Moves and backing changes, announced as RV_TView announces them.
    void viewWillMoveToWindow(QOWindow* window) override;
    void viewDidMoveToWindow() override;
    void viewWillMoveToSuperview(QOView* superview) override;
    void viewDidMoveToSuperview() override;
    void viewDidChangeBackingProperties() override;

    // Tests: whether the current mouse-down was the second click of a handled double click.
    bool _isDoubleClickPending() const { return _doubleClickOnMouseUp; }

private:
    Handler _clickHandler;
    Handler _doubleClickHandler;
    bool _doubleClickOnMouseUp = false;
    bool _delayWindowOrderingOnClickThrough = false;
    TQOWeakPtr<TDraggingSource> _draggingSourceDelegate;
    bool _acceptsFirstMouse = false;
    bool _opaqueHitTestingEnabled = false;
    QOSize _maxSize{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    QOSize _minSize{};
};

class RV_TBasicImageView : public RV_TUpdateLayerView {
    QO_CLASS(RV_TBasicImageView, RV_TUpdateLayerView)
public:
    enum AnimatingLarger : uint8_t { kAnimatingSmaller = 0, kAnimatingLarger = 1, kAnimatingUnset = 2 };

    void initCommon() override;

    // The image the caller set.
    QOImage* image() const { return _imageForComparison.get(); }
    // An equal image does nothing; otherwise the drawing copy is remade at its old size (the
    // bounds size when there was none).
    void setImage(QOImage* image);
    // Unless forced, nothing when the drawing copy already has the size.
    void updateImageSize_forceRedraw(QOSize size, bool force);
    QOImage* _drawingImage() const { return _imageForDrawing.get(); }

    bool isDimmed() const { return _isDimmed; }
    void setDimmed(bool dimmed);
    bool acceptsFirstMouseFlag() const { return _acceptsFirstMouse; }
    void setAcceptsFirstMouse(bool accepts) { _acceptsFirstMouse = accepts; }
    bool acceptsFirstMouse(QOEvent* event) override;

    void viewDidChangeBackingProperties() override;
    void viewDidChangeEffectiveAppearance() override;
    void setFrameSize(QOSize size) override;
    void setBoundsSize(QOSize size) override;
    // Inside an animation group that allows implicit animation, the change animates: an
    // enlarging view draws its large image meanwhile, a shrinking one keeps it until the end.
    void setFrameOrBoundsSizeHelper_oldSize_sizeChangerBlock(QOSize newSize, QOSize oldSize,
                                                             std::function<void(QOSize)> changer);
    // Partial redraws are dropped while a shrinking animation runs.
    void setNeedsDisplayInRect(QORect rect) override;
    void updateLayer() override;

    // Rectangles and points in the superview's coordinates.
    bool pointInOpaquePixels(QOPoint point) const;
    bool intersectsOpaquePixels(QORect rect) const;
    QOView* hitTest(QOPoint point) override;
    // The nearest accessible ancestor of what the screen point hits, or null.
    QOObject* accessibilityHitTest(QOPoint point) override;

    // The dimming filters (built once per appearance).
    QOArray* dimmedFilters();
    AnimatingLarger _animatingLarger() const { return _animatingFrameSizeLarger; }
    uint64_t _animatingCount() const { return _animatingFrameSizeCount; }

private:
    TQORef<QOImage> _imageForComparison;
    TQORef<QOImage> _imageForDrawing;
    TQORef<QOArray> _dimmedFilters;
    AnimatingLarger _animatingFrameSizeLarger = kAnimatingUnset;
    uint64_t _animatingFrameSizeCount = 0;
    bool _isDimmed = false;
    bool _acceptsFirstMouse = false;
};

class RV_TTrackingImageView : public RV_TBasicImageView {
    QO_CLASS(RV_TTrackingImageView, RV_TBasicImageView)
public:
    // Replaces the owner's tracking area with one over the bounds carrying the user information
    // (copied; empty when null) and "kImageTrackingKey" = true.
    void startTracking_options_userInfo(TTrackingAreaOwnerProtocol* owner, QOTrackingAreaOptions options,
                                        QODictionary* userInfo);
    void stopTracking(TTrackingAreaOwnerProtocol* owner);
    bool isTracking(TTrackingAreaOwnerProtocol* owner) const;
    void clearTracking();
    // Areas that do not follow the visible rectangle by themselves are remade over the bounds.
    void updateTrackingAreas() override;
};
