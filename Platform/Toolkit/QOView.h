// Views: rectangles in a tree under a window's content view, drawing their content, taking
// events and laying out their subviews.
//
// Geometry: a view's frame is in its superview's coordinates, its bounds in its own. Coordinates
// are unflipped (origin bottom-left, y up) unless the view answers isFlipped. A view without a
// superview measures its frame in its window's base coordinates ("nil" in the conversions).
//
// Every frame and bounds setter goes through the virtual setFrameOrigin/setFrameSize (and
// setBoundsOrigin/setBoundsSize), so a subclass that clamps sizes sees every change.
//
// Move hooks, in order, when a view is added to a superview: viewWillMoveToSuperview: on the
// view, viewWillMoveToWindow: on the view and each descendant (when the window changes); the view
// is inserted; viewDidMoveToWindow on the view and each descendant; viewDidMoveToSuperview on
// the view; didAddSubview: on the superview. Removal runs willRemoveSubview: on the superview,
// then the same will/did pairs with nil. Main thread only.
#pragma once

#include "Platform/Graphics/GXBase.h"
#include "Platform/Graphics/QOShadow.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOLayoutTypes.h"
#include "Platform/Toolkit/QOResponder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QOAppearance;
class QOArray;
class QOBitmapImageRep;
class QOCoder;
class QODictionary;
class QODraggingSession;
class QODraggingSource;
class QOEvent;
class QOGraphicsContext;
class QOLayer;
class QOLayoutConstraint;
class QOLayoutDimension;
class QOLayoutGuide;
class QOLayoutXAxisAnchor;
class QOLayoutYAxisAnchor;
class QOMenu;
class QOScrollView;
class QOTrackingArea;
class QOGestureRecognizer;
class QOURL;
class QOView;
struct QOLayoutEngine;
class QOViewAnimator;
class QOWindow;
struct QOViewLayoutState;

inline QOString* const QOViewFrameDidChangeNotification = QOSTR("QOViewFrameDidChangeNotification");
inline QOString* const QOViewBoundsDidChangeNotification = QOSTR("QOViewBoundsDidChangeNotification");

using QOAutoresizingMaskOptions = unsigned long;
enum : QOAutoresizingMaskOptions {
    QOViewNotSizable = 0,
    QOViewMinXMargin = 1,
    QOViewWidthSizable = 2,
    QOViewMaxXMargin = 4,
    QOViewMinYMargin = 8,
    QOViewHeightSizable = 16,
    QOViewMaxYMargin = 32,
};

// Where a window or a subview goes relative to another.
enum QOWindowOrderingMode : long {
    QOWindowAbove = 1,
    QOWindowBelow = -1,
    QOWindowOut = 0,
};

enum QOViewLayerContentsRedrawPolicy : long {
    QOViewLayerContentsRedrawNever = 0,
    QOViewLayerContentsRedrawOnSetNeedsDisplay = 1,
    QOViewLayerContentsRedrawDuringViewResize = 2,
    QOViewLayerContentsRedrawBeforeViewResize = 3,
    QOViewLayerContentsRedrawCrossfade = 4,
};

enum QOFocusRingType : unsigned long {
    QOFocusRingTypeDefault = 0,
    QOFocusRingTypeNone = 1,
    QOFocusRingTypeExterior = 2,
};

using QOAlignmentOptions = uint64_t;
enum : QOAlignmentOptions {
    QOAlignMinXInward = 1ULL << 0,
    QOAlignMinYInward = 1ULL << 1,
    QOAlignMaxXInward = 1ULL << 2,
    QOAlignMaxYInward = 1ULL << 3,
    QOAlignWidthInward = 1ULL << 4,
    QOAlignHeightInward = 1ULL << 5,
    QOAlignMinXOutward = 1ULL << 8,
    QOAlignMinYOutward = 1ULL << 9,
    QOAlignMaxXOutward = 1ULL << 10,
    QOAlignMaxYOutward = 1ULL << 11,
    QOAlignWidthOutward = 1ULL << 12,
    QOAlignHeightOutward = 1ULL << 13,
    QOAlignMinXNearest = 1ULL << 16,
    QOAlignMinYNearest = 1ULL << 17,
    QOAlignMaxXNearest = 1ULL << 18,
    QOAlignMaxYNearest = 1ULL << 19,
    QOAlignWidthNearest = 1ULL << 20,
    QOAlignHeightNearest = 1ULL << 21,
    QOAlignRectFlipped = 1ULL << 63,
    QOAlignAllEdgesInward = QOAlignMinXInward | QOAlignMaxXInward | QOAlignMinYInward | QOAlignMaxYInward,
    QOAlignAllEdgesOutward =
        QOAlignMinXOutward | QOAlignMaxXOutward | QOAlignMinYOutward | QOAlignMaxYOutward,
    QOAlignAllEdgesNearest =
        QOAlignMinXNearest | QOAlignMaxXNearest | QOAlignMinYNearest | QOAlignMaxYNearest,
};

// The owner of a tool-tip rectangle answers the text when the tip is shown.
class QOViewToolTipOwner : public virtual QOProtocol {
    QO_PROTOCOL(QOViewToolTipOwner)
public:
    virtual QOString* view_stringForToolTip_point_userData(QOView* view, long tag, QOPoint point,
                                                           void* data) = 0;
};

using QOViewSortFunction = QOComparisonResult (*)(QOView*, QOView*, void*);

class QOView : public QOResponder, public QOLayerDelegate {
    QO_CLASS(QOView, QOResponder)
public:
    // -- Creation.
    // Out of line, so that the members' holders need only declarations here.
    QOView();
    QOView* init();
    virtual QOView* initWithFrame(QORect frame);
    // Reads "frame" (rect), "bounds" (rect), "tag", "hidden", "autoresizingMask",
    // "autoresizesSubviews", "identifier", "toolTip" and "subviews" (an array of views) when present.
    virtual QOView* initWithCoder(QOCoder* coder);

    // -- Geometry (all virtual; setFrame goes through setFrameOrigin and setFrameSize).
    QORect frame() const { return fFrame; }
    virtual void setFrame(QORect frame);
    virtual void setFrameOrigin(QOPoint origin);
    virtual void setFrameSize(QOSize size);
    QORect bounds() const { return fBounds; }
    virtual void setBounds(QORect bounds);
    virtual void setBoundsOrigin(QOPoint origin);
    virtual void setBoundsSize(QOSize size);
    double frameRotation() const { return 0; }
    bool isRotatedFromBase() const { return false; }
    bool isRotatedOrScaledFromBase() const;
    bool postsFrameChangedNotifications() const { return fPostsFrameChanged; }
    void setPostsFrameChangedNotifications(bool flag) { fPostsFrameChanged = flag; }
    bool postsBoundsChangedNotifications() const { return fPostsBoundsChanged; }
    void setPostsBoundsChangedNotifications(bool flag) { fPostsBoundsChanged = flag; }
    virtual bool isFlipped() const { return false; }
    virtual bool isOpaque() const { return false; }
    virtual bool wantsDefaultClipping() const { return true; }

    // -- Visibility.
    bool isHidden() const { return fHidden; }
    virtual void setHidden(bool hidden);
    bool isHiddenOrHasHiddenAncestor() const;
    double alphaValue() const { return fAlphaValue; }
    virtual void setAlphaValue(double alpha);
    // The part of the bounds not clipped by an ancestor (zero outside a window or when hidden).
    QORect visibleRect() const;

    // -- The tree.
    QOView* superview() const { return fSuperview; }
    QOWindow* window() const { return fWindow; }
    // Autoreleased copy of the subviews, back to front.
    QOArray* subviews() const;
    // The subviews themselves, back to front (the view holds them).
    const std::vector<QOStrong<QOView>>& _subviews() const { return fSubviews; }
    // A copy of the list for walks that may change the tree; borrowed: the walker holds what it
    // keeps using.
    std::vector<QOView*> _subviewsSnapshot() const { return {fSubviews.begin(), fSubviews.end()}; }
    virtual void setSubviews(QOArray* subviews);
    virtual void addSubview(QOView* view);
    virtual void addSubview_positioned_relativeTo(QOView* view, QOWindowOrderingMode place, QOView* other);
    virtual void removeFromSuperview();
    void removeFromSuperviewWithoutNeedingDisplay();
    virtual void replaceSubview_with(QOView* oldView, QOView* newView);
    void sortSubviewsUsingFunction_context(QOViewSortFunction compare, void* context);
    bool isDescendantOf(const QOView* view) const;
    QOView* ancestorSharedWithView(const QOView* view) const;
    QOView* viewWithTag(long tag) const;
    virtual long tag() const { return fTag; }
    void setTag(long tag) { fTag = tag; }
    QOString* identifier() const { return fIdentifier.get(); }
    void setIdentifier(const QOString* identifier);
    QOView* opaqueAncestor() const;

    // -- Hooks (the base does nothing; see the order above).
    virtual void viewWillMoveToWindow(QOWindow* window);
    virtual void viewDidMoveToWindow();
    virtual void viewWillMoveToSuperview(QOView* superview);
    virtual void viewDidMoveToSuperview();
    virtual void viewDidChangeBackingProperties();
    virtual void _windowChangedKeyState();
    virtual void viewDidHide();
    virtual void viewDidUnhide();
    virtual void didAddSubview(QOView* subview);
    virtual void willRemoveSubview(QOView* subview);
    virtual void viewWillStartLiveResize();
    virtual void viewDidEndLiveResize();
    bool inLiveResize() const;
    // Called before a view taken from a reuse queue (a table's) is used again; nothing here.
    virtual void prepareForReuse() {}

    // -- Hit testing and conversion. hitTest takes a point in the superview's coordinates and
    // answers the deepest visible descendant under it (hidden views never hit).
    virtual QOView* hitTest(QOPoint point);
    bool mouse_inRect(QOPoint point, QORect rect) const;
    QOPoint convertPoint_fromView(QOPoint point, const QOView* view) const;
    QOPoint convertPoint_toView(QOPoint point, const QOView* view) const;
    QOSize convertSize_fromView(QOSize size, const QOView* view) const;
    QOSize convertSize_toView(QOSize size, const QOView* view) const;
    QORect convertRect_fromView(QORect rect, const QOView* view) const;
    QORect convertRect_toView(QORect rect, const QOView* view) const;
    QORect convertRectToBacking(QORect rect) const;
    QORect convertRectFromBacking(QORect rect) const;
    QOPoint convertPointToBacking(QOPoint point) const;
    QOPoint convertPointFromBacking(QOPoint point) const;
    QOSize convertSizeToBacking(QOSize size) const;
    QOSize convertSizeFromBacking(QOSize size) const;
    QORect backingAlignedRect_options(QORect rect, QOAlignmentOptions options) const;
    QORect centerScanRect(QORect rect) const;

    // -- Scrolling. enclosingScrollView is the nearest ancestor of the scroll-view class.
    QOScrollView* enclosingScrollView() const;
    QOView* _enclosingViewOfClassNamed(const char* className) const;
    // Asks the nearest clip view ancestor to scroll so the rectangle (this view's coordinates)
    // shows; answers whether it scrolled.
    virtual bool scrollRectToVisible(QORect rect);
    // Implemented by the clip view: scroll so the rectangle (its own coordinates) shows.
    virtual bool _scrollClipToMakeRectVisible(QORect rect);

    // -- Autoresizing.
    QOAutoresizingMaskOptions autoresizingMask() const { return fAutoresizingMask; }
    void setAutoresizingMask(QOAutoresizingMaskOptions mask) { fAutoresizingMask = mask; }
    bool autoresizesSubviews() const { return fAutoresizesSubviews; }
    void setAutoresizesSubviews(bool flag) { fAutoresizesSubviews = flag; }
    virtual void resizeSubviewsWithOldSize(QOSize oldSize);
    virtual void resizeWithOldSuperviewSize(QOSize oldSize);

    // -- Display. Each view keeps its dirty region; marking schedules a display pass.
    bool needsDisplay() const { return !fDirtyRects.empty(); }
    virtual void setNeedsDisplay(bool flag);
    virtual void setNeedsDisplayInRect(QORect rect);
    // The dirty rectangles (bounds coordinates) and their union.
    const std::vector<QORect>& _dirtyRects() const { return fDirtyRects; }
    QORect _dirtyRect() const;
    void _clearDirtyRegion() { fDirtyRects.clear(); }
    virtual void drawRect(QORect dirtyRect);
    // A band of the view (bounds coordinates) that one subview, `owner`, keeps to itself: the
    // other subviews are not drawn there (they pass under it). None by default; a table answers
    // the band of its floating row.
    virtual bool _subviewBand(QORect* band, QOView** owner) const {
        (void)band;
        (void)owner;
        return false;
    }
    virtual bool wantsUpdateLayer() const { return false; }
    virtual void updateLayer() {}
    virtual bool canDrawSubviewsIntoLayer() const { return fCanDrawSubviewsIntoLayer; }
    virtual void setCanDrawSubviewsIntoLayer(bool flag) { fCanDrawSubviewsIntoLayer = flag; }
    virtual bool canDrawConcurrently() const { return fCanDrawConcurrently; }
    // Defined by the drawing source (QOViewDrawing.cpp).
    void display();
    void displayIfNeeded();
    void displayIfNeededIgnoringOpacity();
    void displayRect(QORect rect);
    void displayRectIgnoringOpacity(QORect rect);
    void displayRectIgnoringOpacity_inContext(QORect rect, QOGraphicsContext* context);
    QOBitmapImageRep* bitmapImageRepForCachingDisplayInRect(QORect rect);
    void cacheDisplayInRect_toBitmapImageRep(QORect rect, QOBitmapImageRep* rep);

    // -- Layers.
    virtual bool wantsLayer() const { return fWantsLayer; }
    virtual void setWantsLayer(bool flag);
    QOLayer* layer() const { return fLayer.get(); }
    virtual void setLayer(QOLayer* layer);
    // A new layer for the view (owned by the caller).
    virtual QOLayer* makeBackingLayer();
    QOViewLayerContentsRedrawPolicy layerContentsRedrawPolicy() const { return fRedrawPolicy; }
    void setLayerContentsRedrawPolicy(QOViewLayerContentsRedrawPolicy policy) { fRedrawPolicy = policy; }
    // As the layer's delegate: updateLayer when wantsUpdateLayer, else drawRect into the context.
    void displayLayer(QOLayer* layer) override;
    void drawLayer_inContext(QOLayer* layer, GXContextRef context) override;
    // No action (the null placeholder) unless an open animation group allows implicit animation.
    QOObject* actionForLayer_forKey(QOLayer* layer, const QOString* key) override;
    // Views let the sublayers they are the delegate of take the window's scale.
    bool layer_shouldInheritContentsScale_fromWindow(QOLayer* layer, double newScale,
                                                     QOWindow* window) override;
    // Whether a layer-backed view's drawing stops at its bounds (true by default). False lets its
    // layer's sublayers show beyond the view's frame (within its superview's clip).
    bool clipsToBounds() const { return fClipsToBounds; }
    void setClipsToBounds(bool flag);

    // -- Animation. animationForKey looks in animations first, then defaultAnimationForKey.
    QODictionary* animations() const;
    void setAnimations(QODictionary* animations);
    virtual QOObject* animationForKey(const QOString* key);
    static QOObject* defaultAnimationForKey(const QOString* key);
    // The proxy whose setters animate inside an animation group with a non-zero duration.
    QOViewAnimator* animator();

    // -- Tracking areas.
    void addTrackingArea(QOTrackingArea* area);
    void removeTrackingArea(QOTrackingArea* area);
    // Autoreleased array.
    QOArray* trackingAreas() const;
    const std::vector<QOStrong<QOTrackingArea>>* _trackingAreas() const;
    virtual void updateTrackingAreas();
    // -- Gesture recognizers (QOGestureRecognizer.h): the view keeps them; each watches the mouse
    // events that reach the view or its subviews.
    void addGestureRecognizer(QOGestureRecognizer* recognizer);
    void removeGestureRecognizer(QOGestureRecognizer* recognizer);
    // Autoreleased array.
    QOArray* gestureRecognizers() const;
    const std::vector<QOStrong<QOGestureRecognizer>>* _gestureRecognizers() const;
    // Cursor rectangles (minimal: nothing is kept).
    virtual void resetCursorRects() {}
    void discardCursorRects() {}

    // -- Tool tips.
    QOString* toolTip() const;
    virtual void setToolTip(const QOString* toolTip);
    long addToolTipRect_owner_userData(QORect rect, QOObject* owner, void* data);
    void removeToolTip(long tag);
    void removeAllToolTips();
    // The tip shown at a point (bounds coordinates): the owner's text for a tip rectangle there
    // (a string owner is the text), else toolTip. Null when none.
    QOString* _toolTipAtPoint(QOPoint point);

    // -- Dragging sources. Begins a drag of the items (QODraggingItem, frames in this view's
    // coordinates) from the mouse-down or drag event; the session runs once this returns
    // (QODraggingSession.h). Answers the session, kept by the drag until it ends.
    QODraggingSession* beginDraggingSessionWithItems_event_source(QOArray* items, QOEvent* event,
                                                                  QODraggingSource* source);

    // -- Dragging destinations. A drag over a window goes to the deepest view under the pointer
    // registered for a type the drag's pasteboard holds. It hears draggingEntered when the drag
    // comes over it, draggingUpdated at each move and modifier change, draggingExited when the
    // drag leaves it or is dropped with no operation; a drop with an operation asks
    // prepareForDragOperation, then performDragOperation, then concludeDragOperation once
    // performed; draggingEnded comes last to the view the drop was on.
    void registerForDraggedTypes(QOArray* types);
    void unregisterDraggedTypes();
    QOArray* registeredDraggedTypes() const;
    virtual QODragOperation draggingEntered(QODraggingInfo* info) {
        (void)info;
        return QODragOperationNone;
    }
    // What the view answered last, unless it follows the updates.
    virtual QODragOperation draggingUpdated(QODraggingInfo* info) {
        return info ? info->_lastDestinationOperation() : QODragOperationNone;
    }
    virtual void draggingExited(QODraggingInfo* info) { (void)info; }
    virtual bool prepareForDragOperation(QODraggingInfo* info) {
        (void)info;
        return true;
    }
    virtual bool performDragOperation(QODraggingInfo* info) {
        (void)info;
        return false;
    }
    virtual void concludeDragOperation(QODraggingInfo* info) { (void)info; }
    virtual void draggingEnded(QODraggingInfo* info) { (void)info; }
    virtual void updateDraggingItemsForDrag(QODraggingInfo* info) { (void)info; }
    virtual bool wantsPeriodicDraggingUpdates() const { return true; }

    // -- Accessibility (plain values).
    bool isAccessibilityElement() const;
    virtual void setAccessibilityElement(bool flag);
    // The element under a point (screen coordinates): the deepest accessibility element among
    // the view's subviews under it, else the view itself; null outside the view.
    virtual QOObject* accessibilityHitTest(QOPoint point);
    // Context menus: a right mouse-down (and a left one with Control, through the window) asks
    // menuForEvent: of the view and then of its superviews; the first menu is opened with
    // popUpContextMenu_withEvent_forView for the view that gave it. Without one the event goes on
    // along the responder chain.
    void rightMouseDown(QOEvent* event) override;
    bool _popUpContextMenuForEvent(QOEvent* event);
    // The standard description of the view's role ("button", "check box", …), from the
    // toolkit's string table; empty for a role without one.
    QOString* accessibilityRoleDescription() const;
    QOString* accessibilityRole() const;
    void setAccessibilityRole(const QOString* role);
    QOString* accessibilitySubrole() const;
    void setAccessibilitySubrole(const QOString* subrole);
    virtual QOString* accessibilityLabel() const;
    void setAccessibilityLabel(const QOString* label);
    QOString* accessibilityTitle() const;
    void setAccessibilityTitle(const QOString* title);
    QOString* accessibilityIdentifier() const;
    void setAccessibilityIdentifier(const QOString* identifier);
    QOString* accessibilityHelp() const;
    void setAccessibilityHelp(const QOString* help);
    QOURL* accessibilityURL() const;
    void setAccessibilityURL(QOURL* url);
    QOString* accessibilityFilename() const;
    void setAccessibilityFilename(const QOString* filename);
    QOObject* accessibilityValue() const;
    void setAccessibilityValue(QOObject* value);
    QOObject* accessibilityMinValue() const;
    void setAccessibilityMinValue(QOObject* value);
    QOObject* accessibilityMaxValue() const;
    void setAccessibilityMaxValue(QOObject* value);
    bool isAccessibilitySelected() const;
    void setAccessibilitySelected(bool flag);
    bool isAccessibilityEnabled() const;
    void setAccessibilityEnabled(bool flag);
    // The element's frame on the screen: the one set, else a rectangle of the view set in its own
    // coordinates (answered where the view stands when asked, so it follows scrolling and moves),
    // else the view's bounds there.
    QORect accessibilityFrame() const;
    void setAccessibilityFrame(QORect frame);
    void setAccessibilityFrameInBounds(QORect rect);
    // The parent (the superview unless set) and children (the subviews unless set).
    QOObject* accessibilityParent() const;
    void setAccessibilityParent(QOObject* parent);
    QOArray* accessibilityChildren() const;
    void setAccessibilityChildren(QOArray* children);
    QOObject* accessibilityTitleUIElement() const;
    void setAccessibilityTitleUIElement(QOObject* element);
    // The values above by attribute name, as cells answer them: role, role description, help,
    // enabled, focused, parent, window, top-level element, position and size on the screen,
    // children, identifier. A subclass adds its own names; none is settable here.
    virtual QOArray* accessibilityAttributeNames() const;
    virtual QOObject* accessibilityAttributeValue(QOString* attribute) const;
    virtual bool accessibilityIsAttributeSettable(QOString* attribute) const {
        (void)attribute;
        return false;
    }
    // Actions: each is recorded (see _accessibilityPerformedActions) and answers false unless a
    // subclass handles it.
    virtual bool accessibilityPerformPress();
    virtual bool accessibilityPerformShowMenu();
    virtual bool accessibilityPerformOpen();
    // The names recorded so far ("press", "showMenu", "open").
    std::vector<std::string> _accessibilityPerformedActions() const;

    // -- Events and responders.
    virtual bool acceptsFirstMouse(QOEvent* event);
    virtual bool shouldDelayWindowOrderingForEvent(QOEvent* event);
    virtual bool mouseDownCanMoveWindow() const;
    virtual bool needsPanelToBecomeKey() const { return false; }
    bool performKeyEquivalent(QOEvent* event) override;
    virtual QOMenu* menuForEvent(QOEvent* event);
    virtual bool allowsVibrancy() const { return false; }

    // -- Appearance and direction.
    QOAppearance* appearance() const { return fAppearance.get(); }
    virtual void setAppearance(QOAppearance* appearance);
    // Its own, else the superview's, the window's, the application's. Observable
    // ("effectiveAppearance").
    QOAppearance* effectiveAppearance() const;
    virtual void viewDidChangeEffectiveAppearance() {}
    QOUserInterfaceLayoutDirection userInterfaceLayoutDirection() const;
    void setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirection direction);
    // -- The keyboard focus ring. The window's display pass draws it, in the keyboard focus
    // indicator colour, outside the view that has the keyboard focus in the key window (see
    // QOWindow::_focusRingView); none draws for a view (or a view whose ring it carries) whose
    // type is none. A change of the focus, of the key window or of the type redraws it.
    QOFocusRingType focusRingType() const { return fFocusRingType; }
    void setFocusRingType(QOFocusRingType type);
    // The rectangle (the view's coordinates) the ring goes around while the view carries it;
    // empty for no ring. The bounds here.
    virtual QORect focusRingMaskBounds() const;

    // -- The key view loop: Tab and Backtab move the keyboard focus along it. Both links are
    // weak; setting a view's next key view makes this view that view's previous one. Without a
    // link the next key view is the next view of the window's tree that can take the focus.
    QOView* nextKeyView() const;
    void setNextKeyView(QOView* view);
    QOView* previousKeyView() const;
    // The next (previous) view along the loop that can become key view, or null.
    QOView* nextValidKeyView() const;
    QOView* previousValidKeyView() const;
    // Whether the view may take the keyboard focus now: it accepts first responder, is visible
    // and in a window.
    virtual bool canBecomeKeyView();

    // -- Values the program's views copy from one another: a shadow, concurrent drawing, the
    // touches a touch device sends.
    // A layer-backed view casts it as its layer's shadow; any other view draws with it set in
    // the context, as one shadow under everything the view and its subviews draw.
    QOShadow* shadow() const { return fShadow.get(); }
    virtual void setShadow(QOShadow* shadow);
    void _applyShadowToLayer();
    void setCanDrawConcurrently(bool flag) { fCanDrawConcurrently = flag; }
    unsigned long allowedTouchTypes() const { return fAllowedTouchTypes; }
    void setAllowedTouchTypes(unsigned long types) { fAllowedTouchTypes = types; }
    bool wantsRestingTouches() const { return fWantsRestingTouches; }
    void setWantsRestingTouches(bool flag) { fWantsRestingTouches = flag; }

private:
    QOWeak<QOView> fNextKeyView;
    QOWeak<QOView> fPreviousKeyView;
    QOStrong<QOShadow> fShadow;
    unsigned long fAllowedTouchTypes = 1; // direct touches
    bool fCanDrawConcurrently = false;
    bool fWantsRestingTouches = false;

public:
    // -- Layout (defined by the layout source, QOViewLayout.cpp).
    QOLayoutXAxisAnchor* leadingAnchor();
    QOLayoutXAxisAnchor* trailingAnchor();
    QOLayoutXAxisAnchor* leftAnchor();
    QOLayoutXAxisAnchor* rightAnchor();
    QOLayoutXAxisAnchor* centerXAnchor();
    QOLayoutYAxisAnchor* topAnchor();
    QOLayoutYAxisAnchor* bottomAnchor();
    QOLayoutYAxisAnchor* centerYAnchor();
    QOLayoutYAxisAnchor* firstBaselineAnchor();
    QOLayoutYAxisAnchor* lastBaselineAnchor();
    QOLayoutDimension* widthAnchor();
    QOLayoutDimension* heightAnchor();
    QOArray* constraints() const;
    void addConstraint(QOLayoutConstraint* constraint);
    void addConstraints(QOArray* constraints);
    void removeConstraint(QOLayoutConstraint* constraint);
    void removeConstraints(QOArray* constraints);
    QOArray* layoutGuides() const;
    void addLayoutGuide(QOLayoutGuide* guide);
    void removeLayoutGuide(QOLayoutGuide* guide);
    // The constraint engine that lays the view out now (its window's, or that of the tree it
    // belongs to), or null when none has been made; never makes one.
    QOLayoutEngine* _layoutEngine() const;
    bool translatesAutoresizingMaskIntoConstraints() const;
    void setTranslatesAutoresizingMaskIntoConstraints(bool flag);
    virtual QOSize intrinsicContentSize() const;
    void invalidateIntrinsicContentSize();
    QOLayoutPriority contentHuggingPriorityForOrientation(QOLayoutConstraintOrientation orientation) const;
    void setContentHuggingPriority_forOrientation(QOLayoutPriority priority,
                                                  QOLayoutConstraintOrientation orientation);
    QOLayoutPriority
    contentCompressionResistancePriorityForOrientation(QOLayoutConstraintOrientation orientation) const;
    void setContentCompressionResistancePriority_forOrientation(QOLayoutPriority priority,
                                                                QOLayoutConstraintOrientation orientation);
    bool needsLayout() const;
    void setNeedsLayout(bool flag);
    bool needsUpdateConstraints() const;
    void setNeedsUpdateConstraints(bool flag);
    virtual void updateConstraints();
    void updateConstraintsForSubtreeIfNeeded();
    virtual void layout();
    void layoutSubtreeIfNeeded();
    QOSize fittingSize();
    virtual QOEdgeInsets alignmentRectInsets() const;
    virtual QORect alignmentRectForFrame(QORect frame) const;
    virtual QORect frameForAlignmentRect(QORect alignmentRect) const;
    virtual double firstBaselineOffsetFromTop() const;
    virtual double lastBaselineOffsetFromBottom() const;
    virtual double baselineOffsetFromBottom() const;

protected:
    ~QOView() override;
    void dealloc() override;

private:
    friend class QOApplication;
    friend class QOWindow;
    friend class QOViewAnimator;
    friend struct QOLayoutAccess;
    struct Extras;

    // Defined by the layout source.
    void _layoutTearDown();
    void _layoutViewDidMoveToWindow(QOWindow* oldWindow);
    void _layoutSubviewWillBeRemoved(QOView* subview);

    Extras& extras();
    // What a move does to the sight of the moved views' controllers: nothing to follow (neither
    // window on screen), or in sight afterwards or not (a hidden view stays out).
    enum class Sight : int8_t { Untracked, Out, In };
    Sight sightOfSubview(Sight above) const {
        return above == Sight::Untracked ? above : above == Sight::In && !fHidden ? Sight::In : Sight::Out;
    }
    // Where a view moving from `oldWindow` into `newWindow` under `newSuperview` (null: none, or
    // it is the content view) ends up.
    static Sight sightAfterMove(QOWindow* oldWindow, QOWindow* newWindow, const QOView* newSuperview,
                                bool hidden);
    void setWindowForSubtree(QOWindow* window);
    void sendWillMoveToWindow(QOWindow* window, Sight sight);
    void sendDidMoveToWindow(QOWindow* oldWindow, Sight sight);
    // The appearance calls of the controllers of this view and of its descendants that are not
    // hidden on their own, parents first: the will-calls (`ending` false) before the change of
    // sight, the did-calls after it.
    void sendAppearanceTransition(bool appearing, bool ending);
    void insertSubview(QOView* view, size_t index);
    void detachFromSuperview(bool sendHooks);
    void setFrameOriginImpl(QOPoint origin);
    void setFrameSizeImpl(QOSize size);
    void frameDidChange();
    void boundsDidChange();
    void syncLayerFrame();
    void sendHiddenChange(bool hidden);
    void announceEffectiveAppearanceChange();
    // The views below `view` (itself included) that inherit their appearance, parents first: a
    // view with an appearance of its own ends the walk there (`view` itself only when
    // `includeOwn` is false).
    static void _collectAppearanceInheritors(QOView* view, bool includeOwn, std::vector<QOView*>& out);
    // Sets an appearance between the announcements of "effectiveAppearance": `owners` (outermost
    // first) and the inheriting `views` hear will-change, `assign` runs, then the views and the
    // owners (in reverse) hear did-change; when `effective` answers something else than before,
    // each view hears viewDidChangeEffectiveAppearance and is redrawn.
    static void _changeEffectiveAppearance(const std::vector<QOObject*>& owners,
                                           const std::vector<QOView*>& views,
                                           const std::function<QOAppearance*()>& effective,
                                           const std::function<void()>& assign);
    // Conversions to and from the base coordinates of the root of the tree.
    QOPoint pointToBase(QOPoint point) const;
    QOPoint pointFromBase(QOPoint point) const;
    QOPoint pointToSuperview(QOPoint point) const;
    QOPoint pointFromSuperview(QOPoint point) const;
    bool superviewIsFlipped() const;
    void _setWindowAsTopLevel(QOWindow* window); // the content view

    QORect fFrame{};
    QORect fBounds{};
    QOView* fSuperview = nullptr; // back-pointer: the superview holds this view
    QOWindow* fWindow = nullptr;  // back-pointer
    std::vector<QOStrong<QOView>> fSubviews;
    std::vector<QORect> fDirtyRects;
    QOStrong<QOAppearance> fAppearance;
    QOStrong<QOLayer> fLayer;
    QOStrong<QOString> fIdentifier;
    std::unique_ptr<Extras> fExtras; // rarely used state, made on first use
    double fAlphaValue = 1;
    long fTag = -1;
    QOAutoresizingMaskOptions fAutoresizingMask = QOViewNotSizable;
    QOViewLayerContentsRedrawPolicy fRedrawPolicy = QOViewLayerContentsRedrawDuringViewResize;
    QOFocusRingType fFocusRingType = QOFocusRingTypeDefault;
    int fFrameChangeDepth = 0;
    bool fFrameChangePending = false;
    bool fHidden = false;
    bool fAutoresizesSubviews = true;
    bool fPostsFrameChanged = true;
    bool fPostsBoundsChanged = true;
    bool fWantsLayer = false;
    bool fClipsToBounds = true;
    bool fCanDrawSubviewsIntoLayer = false;
    bool fHasDirectionOverride = false;
    QOUserInterfaceLayoutDirection fDirection = QOUserInterfaceLayoutDirectionLeftToRight;
    std::unique_ptr<QOViewLayoutState> fLayoutState;
};

// The animating proxy of a view (QOView::animator()). Inside an animation group with a non-zero
// duration, its setters run the view's animation for the key; otherwise they set at once.
class QOViewAnimator : public QOObject {
    QO_CLASS(QOViewAnimator, QOObject)
public:
    QOViewAnimator* initWithView(QOView* view);
    QOView* view() const { return fView; }
    void setFrame(QORect frame);
    void setFrameOrigin(QOPoint origin);
    void setFrameSize(QOSize size);
    void setAlphaValue(double alpha);

protected:
    ~QOViewAnimator() override;

private:
    QOView* fView = nullptr; // back-pointer: the view owns its animator
};

// Gives the sublayers of the view's layer whose delegate is a view the window's backing scale
// (layer:shouldInheritContentsScale:fromWindow:); the window calls it when its scale changes.
void QOViewInheritContentsScale(QOView* view);
