/*
 * Implements the toolkit's view tree: geometry, visibility, moves between superviews and windows,
 * coordinate conversion, dirty marks, layers, animation and accessibility data. A superview holds
 * its subviews strongly, and they carry back links that a move or the superview's dealloc resets.
 * A move to another superview runs in stages: the "will" hooks, then the change of lists, links
 * and window, then the "did" hooks down the subtree. Geometry and state changes mark dirty
 * rectangles, which reach the window in base coordinates, and are copied to the backing layer if
 * there is one. The animator drives the ordinary setters step by step.
 */
#include "Platform/Toolkit/QOView.h"

#include "Platform/Object/QONull.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOAnimationContext.h"
#include "Platform/Toolkit/QOAnimationEngine.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOGestureRecognizer.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOLayoutEngine.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Platform/Toolkit/QOWindow.h"

#include "Platform/Toolkit/QOMenu.h"

#include "Platform/Toolkit/QOScrollView.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <string>

// _toolTipAtPoint casts a tip's owner to this protocol at run time and passes over an owner that
// fails the cast. The selector spells out that call's arguments in order: view, tag, point, user
// data.
QO_DEFINE_PROTOCOL(QOViewToolTipOwner, {"view:stringForToolTip:point:userData:"})

QO_DEFINE_CLASS(QOView, QOResponder)
QO_PROPERTY("frame", frame, setFrame)
QO_PROPERTY("bounds", bounds, setBounds)
QO_PROPERTY("hidden", isHidden, setHidden)
QO_PROPERTY("alphaValue", alphaValue, setAlphaValue)
QO_READONLY_PROPERTY("effectiveAppearance", effectiveAppearance)
QO_METHOD(setNeedsDisplay, "setNeedsDisplay:")
QO_METHOD(removeFromSuperview, "removeFromSuperview")
QO_METHOD(display, "display")
QO_METHOD(viewWillMoveToWindow, "viewWillMoveToWindow:")
QO_METHOD(viewDidMoveToWindow, "viewDidMoveToWindow")
QO_METHOD(viewWillMoveToSuperview, "viewWillMoveToSuperview:")
QO_METHOD(viewDidMoveToSuperview, "viewDidMoveToSuperview")
QO_METHOD(viewDidChangeBackingProperties, "viewDidChangeBackingProperties")
QO_METHOD(_windowChangedKeyState, "_windowChangedKeyState")
QO_METHOD(viewDidHide, "viewDidHide")
QO_METHOD(viewDidUnhide, "viewDidUnhide")
QO_METHOD(didAddSubview, "didAddSubview:")
QO_METHOD(willRemoveSubview, "willRemoveSubview:")
QO_METHOD(updateTrackingAreas, "updateTrackingAreas")
QO_METHOD(acceptsFirstMouse, "acceptsFirstMouse:")
QO_METHOD(menuForEvent, "menuForEvent:")
QO_METHOD(updateLayer, "updateLayer")
QO_METHOD(displayLayer, "displayLayer:")
QO_METHOD(drawLayer_inContext, "drawLayer:inContext:")
QO_METHOD(actionForLayer_forKey, "actionForLayer:forKey:")
QO_METHOD(layer_shouldInheritContentsScale_fromWindow, "layer:shouldInheritContentsScale:fromWindow:")
QO_METHOD(accessibilityPerformPress, "accessibilityPerformPress")
QO_METHOD(accessibilityPerformShowMenu, "accessibilityPerformShowMenu")
QO_METHOD(accessibilityPerformOpen, "accessibilityPerformOpen")
QO_ADOPTS(QOLayerDelegate)
QO_END_CLASS

QO_DEFINE_CLASS(QOViewAnimator, QOObject)
QO_END_CLASS

// State few views need, made on first use so that a plain view stays small.
struct QOView::Extras {
    // A copy made by setAnimations, so later changes to the caller's dictionary do not reach the
    // view. animationForKey looks here before it asks defaultAnimationForKey.
    QOStrong<QODictionary> animations;
    QOStrong<QOViewAnimator> animator;
    std::vector<QOStrong<QOTrackingArea>> trackingAreas;
    std::vector<QOStrong<QOGestureRecognizer>> gestureRecognizers;
    QOStrong<QOString> toolTip;
    struct ToolTip {
        long tag;
        QORect rect;
        QOStrong<QOObject> stringOwner; // a string owner is the text and is kept
        // Weak, so a tip rectangle does not keep its owner alive. _toolTipAtPoint locks it for the
        // length of the call and goes on to the next tip when the owner is gone.
        QOWeak<QOObject> owner;
        void* data;
    };
    // In order of adding. The lookup walks from the end, so the later rectangle wins where two
    // overlap.
    std::vector<ToolTip> toolTips;
    // Only counts up, also across removals, so a tag kept after its tip was removed does not match
    // a newer tip. The first tag handed out is 1.
    long nextToolTipTag = 1;
    QOStrong<QOArray> draggedTypes;
    // Accessibility.
    bool axElementSet = false;
    bool axElement = false;
    bool axSelected = false;
    // Must stay true by default: isAccessibilityEnabled answers true while a view has no extras,
    // and making them for another purpose, such as a tool tip, must not turn the view disabled.
    bool axEnabled = true;
    bool axFrameSet = false;
    bool axFrameInBounds = false; // axFrame is a rectangle of the view, not of the screen
    QORect axFrame{};
    QOStrong<QOString> axRole, axSubrole, axLabel, axTitle, axIdentifier, axHelp, axFilename;
    QOStrong<QOURL> axURL;
    QOStrong<QOObject> axValue, axMinValue, axMaxValue;
    QOWeak<QOObject> axParent;
    // Tells "parent set to null" from "no parent set". With the flag on, accessibilityParent
    // answers from axParent even when that is null or its object is gone; with it off, the
    // superview is the answer.
    bool axParentSet = false;
    QOStrong<QOArray> axChildren;
    QOWeak<QOObject> axTitleElement;
    // A log of the perform calls in the order they came, as "press", "showMenu" and "open".
    std::vector<std::string> axPerformed;

    // Others may still hold a tracking area when the view goes, so each one loses its back link
    // here. dealloc does the same for the gesture recognizers.
    ~Extras() {
        for (QOTrackingArea* area : trackingAreas)
            area->_setView(nullptr);
    }
};

namespace {
QOString* CopyOrNull(const QOString* s) {
    return s ? static_cast<QOString*>(s->copy()) : nullptr;
}

// The slot gets its own copy, so a mutable string changed later by the caller does not change the
// view. Adopt takes over the reference that copy() returned without adding another. A null string
// empties the slot.
void SetString(QOStrong<QOString>& slot, const QOString* s) {
    slot = QOStrong<QOString>::Adopt(CopyOrNull(s));
}

// Takes two opposite corners in any order and gives a size that is not negative. This matters
// after a conversion across a flip: corners that come out as (0, 50) and (10, 45) give origin (0,
// 45) and size 10 by 5.
QORect RectFromPoints(QOPoint a, QOPoint b) {
    return QOMakeRect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

QOClass* ClassNamed(const char* name) {
    return QOClass::Lookup(name);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Creation.

QOView::QOView() = default;

QOView* QOView::init() {
    return initWithFrame(QOZeroRect);
}

// Writes the fields directly, so nothing is announced and nothing is marked for display. The
// bounds start at origin zero with the frame's size, which is a scale of 1.
QOView* QOView::initWithFrame(QORect frame) {
    fFrame = frame;
    fBounds = QOMakeRect(0, 0, frame.size.width, frame.size.height);
    return this;
}

QOView* QOView::initWithCoder(QOCoder* coder) {
    if (!coder) return initWithFrame(QOZeroRect);
    // The frame comes first because initWithFrame also derives the bounds from it; a stored bounds
    // then replaces the derived one. In the reverse order the stored bounds would be lost.
    initWithFrame(coder->decodeRectForKey(QOSTR("frame")));
    if (coder->containsValueForKey(QOSTR("bounds"))) fBounds = coder->decodeRectForKey(QOSTR("bounds"));
    // The key is tested first so that an archive without a tag leaves the field's default in
    // place. The bounds and autoresizesSubviews are handled the same way.
    if (coder->containsValueForKey(QOSTR("tag"))) fTag = coder->decodeIntegerForKey(QOSTR("tag"));
    fHidden = coder->decodeBoolForKey(QOSTR("hidden"));
    fAutoresizingMask = QOAutoresizingMaskOptions(coder->decodeIntegerForKey(QOSTR("autoresizingMask")));
    if (coder->containsValueForKey(QOSTR("autoresizesSubviews")))
        fAutoresizesSubviews = coder->decodeBoolForKey(QOSTR("autoresizesSubviews"));
    // Decoded objects are checked for their class before the cast, here and for the tool tip and
    // subviews. An object of another class is ignored and decoding goes on.
    QOObject* identifier = coder->decodeObjectForKey(QOSTR("identifier"));
    if (identifier && identifier->isKindOfClass(QOString::Class()))
        setIdentifier(static_cast<QOString*>(identifier));
    QOObject* tip = coder->decodeObjectForKey(QOSTR("toolTip"));
    if (tip && tip->isKindOfClass(QOString::Class())) setToolTip(static_cast<QOString*>(tip));
    // Subviews go in through addSubview, so superview links, responder chain and hooks are set up
    // as for a view added by hand, and the archive's order becomes the order in the list.
    QOObject* subviews = coder->decodeObjectForKey(QOSTR("subviews"));
    if (subviews && subviews->isKindOfClass(QOArray::Class()))
        for (QOObject* o : *static_cast<QOArray*>(subviews))
            if (o && o->isKindOfClass(QOView::Class())) addSubview(static_cast<QOView*>(o));
    return this;
}

void QOView::dealloc() {
    // The subviews outlive this view only through other references; they no longer have a
    // superview or a window.
    for (QOStrong<QOView>& sub : fSubviews) {
        // The links are cut before the reference is dropped, because the subview may live on
        // through another holder and must not point to a view that is gone. This path sends no
        // move hooks; setWindowForSubtree only makes the window forget the views and clears their
        // window.
        sub->fSuperview = nullptr;
        if (sub->nextResponder() == this) sub->setNextResponder(nullptr);
        sub->setWindowForSubtree(nullptr);
        sub.reset();
    }
    fSubviews.clear();
    // A recognizer that outlives the view no longer names it.
    if (fExtras)
        for (QOStrong<QOGestureRecognizer>& r : fExtras->gestureRecognizers) r->_setView(nullptr);
    QOResponder::dealloc();
}

QOView::~QOView() {
    _layoutTearDown();
    // The layer may outlive the view: it must not call back into it.
    if (fLayer && fLayer->delegate() == static_cast<QOLayerDelegate*>(this)) fLayer->setDelegate(nullptr);
}

QOView::Extras& QOView::extras() {
    // Creates the record on first use. Getters test fExtras themselves and answer with a default,
    // so that merely asking a plain view about a tool tip or a label does not allocate one.
    if (!fExtras) fExtras = std::make_unique<Extras>();
    return *fExtras;
}

// ---------------------------------------------------------------------------------------------
// Geometry.

void QOView::setFrame(QORect frame) {
    // Origin and size go through their own setters, so overrides of those still run. The raised
    // depth keeps both from announcing "frame" themselves and makes frameDidChange only note that
    // a change is pending. The caller at depth zero then sends one key-value change and one
    // notification for both parts.
    if (frame == fFrame) return;
    bool announce = fFrameChangeDepth == 0;
    if (announce) willChangeValueForKey(QOSTR("frame"));
    fFrameChangeDepth++;
    setFrameOrigin(frame.origin);
    setFrameSize(frame.size);
    fFrameChangeDepth--;
    // One frame-change notification for the whole change, after both parts.
    if (fFrameChangeDepth == 0 && fFrameChangePending) {
        fFrameChangePending = false;
        frameDidChange();
    }
    if (announce) didChangeValueForKey(QOSTR("frame"));
}

void QOView::setFrameOrigin(QOPoint origin) {
    if (origin == fFrame.origin) return;
    bool announce = fFrameChangeDepth == 0;
    if (announce) willChangeValueForKey(QOSTR("frame"));
    // Marked before and after the move: the old place has to be repainted without the view, the
    // new place with it. A hidden view shows nothing in either place, so the superview is left
    // alone.
    if (fSuperview && !fHidden) fSuperview->setNeedsDisplayInRect(fFrame);
    fFrame.origin = origin;
    if (fSuperview && !fHidden) fSuperview->setNeedsDisplayInRect(fFrame);
    syncLayerFrame();
    frameDidChange();
    if (announce) didChangeValueForKey(QOSTR("frame"));
}

void QOView::setFrameSize(QOSize size) {
    if (size == fFrame.size) return;
    bool announce = fFrameChangeDepth == 0;
    if (announce) willChangeValueForKey(QOSTR("frame"));
    QOSize old = fFrame.size;
    if (fSuperview && !fHidden) fSuperview->setNeedsDisplayInRect(fFrame);
    fFrame.size = size;
    // The bounds follow the frame; a scaled bounds keeps its scale.
    if (fBounds.size == old || old.width == 0 || old.height == 0) {
        // The zero cases belong here because the ratio in the other branch would divide by the old
        // width or height.
        fBounds.size = size;
    } else {
        // Keeps the ratio of bounds to frame on each axis. With an old frame width of 100 and a
        // bounds width of 200, a new width of 150 gives 150 * (200 / 100) = 300, so the content is
        // still drawn at half size.
        fBounds.size.width = size.width * (fBounds.size.width / old.width);
        fBounds.size.height = size.height * (fBounds.size.height / old.height);
    }
    // Must follow the update of the bounds, since resizeWithOldSuperviewSize reads the superview's
    // current bounds as the new size.
    if (fAutoresizesSubviews) resizeSubviewsWithOldSize(old);
    setNeedsDisplay(true);
    syncLayerFrame();
    frameDidChange();
    // A new size can make the existing areas' rectangles out of date. Without a window there is
    // nothing to track; sendDidMoveToWindow makes the same call when the view enters one.
    if (fWindow && fExtras && !fExtras->trackingAreas.empty()) updateTrackingAreas();
    if (announce) didChangeValueForKey(QOSTR("frame"));
}

void QOView::setBounds(QORect bounds) {
    // Each half compares, marks and announces on its own. A change of both origin and size is
    // therefore heard as two changes of "bounds", while a change of one is heard once.
    setBoundsOrigin(bounds.origin);
    setBoundsSize(bounds.size);
}

void QOView::setBoundsOrigin(QOPoint origin) {
    if (origin == fBounds.origin) return;
    willChangeValueForKey(QOSTR("bounds"));
    fBounds.origin = origin;
    setNeedsDisplay(true);
    boundsDidChange();
    didChangeValueForKey(QOSTR("bounds"));
}

void QOView::setBoundsSize(QOSize size) {
    if (size == fBounds.size) return;
    willChangeValueForKey(QOSTR("bounds"));
    fBounds.size = size;
    setNeedsDisplay(true);
    boundsDidChange();
    didChangeValueForKey(QOSTR("bounds"));
}

bool QOView::isRotatedOrScaledFromBase() const {
    // Compares sizes only, for this view and each ancestor. A scrolled view, whose bounds differ
    // from the frame only in origin, does not count as scaled.
    for (const QOView* v = this; v; v = v->fSuperview)
        if (v->fBounds.size != v->fFrame.size) return true;
    return false;
}

void QOView::frameDidChange() {
    // Inside setFrame the notification is put off: both halves may land here, and setFrame calls
    // again once the depth is back at zero.
    if (fFrameChangeDepth > 0) {
        fFrameChangePending = true;
        return;
    }
    if (fPostsFrameChanged)
        QONotificationCenter::defaultCenter()->postNotificationName_object(QOViewFrameDidChangeNotification,
                                                                           this);
}

void QOView::boundsDidChange() {
    if (fPostsBoundsChanged)
        QONotificationCenter::defaultCenter()->postNotificationName_object(QOViewBoundsDidChangeNotification,
                                                                           this);
}

void QOView::syncLayerFrame() {
    if (!fLayer) return;
    // The layer takes the view's frame unchanged. Both frame setters call this after writing
    // fFrame, and setLayer does the same for a layer that arrives later.
    fLayer->setFrame(fFrame);
}

// ---------------------------------------------------------------------------------------------
// Visibility.

bool QOView::isHiddenOrHasHiddenAncestor() const {
    for (const QOView* v = this; v; v = v->fSuperview)
        if (v->fHidden) return true;
    return false;
}

void QOView::sendHiddenChange(bool hidden) {
    if (hidden)
        viewDidHide();
    else
        viewDidUnhide();
    // A subview that is hidden by its own flag is skipped with its subtree: it was out of sight
    // before and stays so. The loop runs over a strong copy of the list, since a hook may add,
    // remove or release subviews.
    for (QOView* sub : std::vector<QOStrong<QOView>>(fSubviews))
        if (!sub->fHidden) sub->sendHiddenChange(hidden);
}

void QOView::setHidden(bool hidden) {
    if (hidden == fHidden) return;
    // Hooks, observers and controllers run below and may drop the last outside reference to this
    // view.
    QOStrong<QOView> keep(this);
    bool ancestorHidden = fSuperview && fSuperview->isHiddenOrHasHiddenAncestor();
    // In an on-screen window the subtree's controllers come into sight or leave it.
    const bool sightChanges = !ancestorHidden && fWindow && fWindow->isVisible();
    if (sightChanges) sendAppearanceTransition(!hidden, false);
    willChangeValueForKey(QOSTR("hidden"));
    if (fSuperview) fSuperview->setNeedsDisplayInRect(fFrame);
    fHidden = hidden;
    // A view that is out of sight must not go on receiving key events. The first responder may be
    // this view or one deep inside it, and isDescendantOf covers both because a view counts as its
    // own descendant.
    if (hidden && fWindow) {
        QOResponder* first = fWindow->firstResponder();
        if (first && first->isKindOfClass(QOView::Class()) &&
            static_cast<QOView*>(first)->isDescendantOf(this))
            fWindow->makeFirstResponder(nullptr);
    }
    if (fLayer) fLayer->setHidden(hidden);
    // Below a hidden ancestor the flag changes but nothing becomes visible or invisible, so the
    // hide and unhide hooks are not sent.
    if (!ancestorHidden) sendHiddenChange(hidden);
    didChangeValueForKey(QOSTR("hidden"));
    // The second test covers a hook or observer that set the flag back in the meantime. That
    // nested call has sent its own pair of transitions, and ending this one would report the wrong
    // state.
    if (sightChanges && fHidden == hidden) sendAppearanceTransition(!hidden, true);
}

void QOView::setAlphaValue(double alpha) {
    if (alpha == fAlphaValue) return;
    willChangeValueForKey(QOSTR("alphaValue"));
    fAlphaValue = alpha;
    if (fLayer) fLayer->setOpacity(float(alpha));
    setNeedsDisplay(true);
    didChangeValueForKey(QOSTR("alphaValue"));
}

QORect QOView::visibleRect() const {
    // Starts from the bounds and cuts them by each ancestor's bounds, converted into this view's
    // coordinates. With bounds from 0 to 100 and an ancestor that shows 0 to 60, 60 remains. The
    // walk stops as soon as nothing is left.
    if (!fWindow || isHiddenOrHasHiddenAncestor()) return QOZeroRect;
    QORect r = fBounds;
    for (const QOView* a = fSuperview; a; a = a->fSuperview) {
        QORect clip = convertRect_fromView(a->fBounds, a);
        r = QOIntersectionRect(r, clip);
        if (QORectIsEmpty(r)) return QOZeroRect;
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// The tree.

QOArray* QOView::subviews() const {
    return QOArrayOf(fSubviews);
}

bool QOView::isDescendantOf(const QOView* view) const {
    if (!view) return false;
    for (const QOView* v = this; v; v = v->fSuperview)
        if (v == view) return true;
    return false;
}

// Walks up from this view and takes the first one that also holds the other, which makes it the
// nearest shared ancestor. Either view can itself be the answer when it holds the other. Views in
// separate trees give null.
QOView* QOView::ancestorSharedWithView(const QOView* view) const {
    if (!view) return nullptr;
    for (const QOView* a = this; a; a = a->fSuperview)
        if (view->isDescendantOf(a)) return const_cast<QOView*>(a);
    return nullptr;
}

// Depth first, the view itself before its subviews and those in list order. When several views
// carry the same tag, the first one met is returned.
QOView* QOView::viewWithTag(long tag) const {
    if (this->tag() == tag) return const_cast<QOView*>(this);
    for (QOView* sub : fSubviews)
        if (QOView* found = sub->viewWithTag(tag)) return found;
    return nullptr;
}

void QOView::setIdentifier(const QOString* identifier) {
    SetString(fIdentifier, identifier);
}

QOView* QOView::opaqueAncestor() const {
    for (const QOView* v = this; v; v = v->fSuperview)
        if (v->isOpaque()) return const_cast<QOView*>(v);
    return nullptr;
}

void QOView::setWindowForSubtree(QOWindow* window) {
    // The old window is told before the pointer changes, so that it can drop what it keeps about
    // this view. This runs for each view of the subtree and calls no hooks; the callers send those
    // before and after.
    if (fWindow && fWindow != window) fWindow->_forgetView(this);
    fWindow = window;
    for (QOView* sub : fSubviews)
        sub->setWindowForSubtree(window);
}

namespace {
// The controller linked into the view's chain (the one whose view it is), or null. A view's next
// responder is most often its superview or its window, which answer at once.
QOViewController* ControllerOf(QOView* view) {
    QOResponder* next = view->nextResponder();
    if (!next || next == view->superview() || next == view->window() ||
        !next->isKindOfClass(QOViewController::Class()))
        return nullptr;
    auto* controller = static_cast<QOViewController*>(next);
    // A next responder can be set by hand, so being a controller is not enough: the controller
    // must name this view as its own. viewIfLoaded is asked, as the name of the call says, without
    // making a view load.
    return controller->viewIfLoaded() == view ? controller : nullptr;
}

} // namespace

QOView::Sight QOView::sightAfterMove(QOWindow* oldWindow, QOWindow* newWindow, const QOView* newSuperview,
                                     bool hidden) {
    const bool newShown = newWindow && newWindow->isVisible();
    // Untracked means that neither window is on screen, so the controllers hear nothing. For a
    // move from a visible window into a hidden superview the result is Out, and the same for a
    // move to no window.
    if (!newShown && !(oldWindow && oldWindow->isVisible())) return Sight::Untracked;
    const bool inSight =
        newShown && !hidden && !(newSuperview && newSuperview->isHiddenOrHasHiddenAncestor());
    return inSight ? Sight::In : Sight::Out;
}

void QOView::sendWillMoveToWindow(QOWindow* window, Sight sight) {
    // Top down: a view's controller hears the start of the transition first, then the view's own
    // hook runs, then the subviews follow. sendDidMoveToWindow closes the transition with the same
    // sight value, so both passes have to be given the same one.
    if (sight != Sight::Untracked)
        if (QOViewController* controller = ControllerOf(this))
            controller->_beginAppearanceTransition(sight == Sight::In);
    viewWillMoveToWindow(window);
    for (QOView* sub : std::vector<QOStrong<QOView>>(fSubviews))
        sub->sendWillMoveToWindow(window, sub->sightOfSubview(sight));
}

void QOView::sendDidMoveToWindow(QOWindow* oldWindow, Sight sight) {
    // Layout and the layers' scale are brought up to date before viewDidMoveToWindow, so that an
    // override finds them ready. Tracking areas are renewed after the hook, which may have added
    // some, and the controller hears the end of the transition last.
    _layoutViewDidMoveToWindow(oldWindow);
    QOViewInheritContentsScale(this);
    viewDidMoveToWindow();
    if (fWindow && fExtras && !fExtras->trackingAreas.empty()) updateTrackingAreas();
    if (sight != Sight::Untracked)
        if (QOViewController* controller = ControllerOf(this))
            controller->_endAppearanceTransition(sight == Sight::In);
    for (QOView* sub : std::vector<QOStrong<QOView>>(fSubviews))
        sub->sendDidMoveToWindow(oldWindow, sub->sightOfSubview(sight));
}

void QOView::sendAppearanceTransition(bool appearing, bool ending) {
    if (QOViewController* controller = ControllerOf(this)) {
        if (ending)
            controller->_endAppearanceTransition(appearing);
        else
            controller->_beginAppearanceTransition(appearing);
    }
    // By index, each subview held while it is visited: a call may change the tree, and a
    // controller visited twice hears nothing the second time.
    for (size_t i = 0; i < fSubviews.size(); ++i) {
        // The strong reference keeps the subview alive during the call even if the call removes it
        // from the list. The loop compares the index with the current size each time round, so a
        // shorter list ends it early.
        QOStrong<QOView> sub = fSubviews[i];
        if (!sub->fHidden) sub->sendAppearanceTransition(appearing, ending);
    }
}

namespace {
// The responder that comes after a view: its controller when one is linked in.
QOResponder* ChainSlot(QOView* view) {
    // With a controller linked in, the chain runs from view to controller to superview. The link
    // to the superview belongs to the controller then; setting it on the view would cut the
    // controller out of the chain.
    if (QOViewController* controller = ControllerOf(view)) return controller;
    return view;
}

void LinkToSuperview(QOView* view, QOResponder* superview) {
    ChainSlot(view)->setNextResponder(superview);
}

// Resigns the window's first responder when it lies in the subtree that leaves the window.
void ResignFirstResponderInSubtree(QOView* view) {
    // Has to run while the view is still in its window and tree, because both the window and the
    // descent test are read from the present links.
    QOWindow* window = view->window();
    if (!window) return;
    QOResponder* first = window->firstResponder();
    if (first && first->isKindOfClass(QOView::Class()) && static_cast<QOView*>(first)->isDescendantOf(view))
        window->makeFirstResponder(nullptr);
}
} // namespace

void QOView::addSubview(QOView* view) {
    addSubview_positioned_relativeTo(view, QOWindowAbove, nullptr);
}

void QOView::addSubview_positioned_relativeTo(QOView* view, QOWindowOrderingMode place, QOView* other) {
    QO_DEBUG_CHECK(QOIsMainThread(), "toolkit objects live on the main thread");
    // A view cannot hold itself or one of its ancestors.
    if (!view || isDescendantOf(view)) return;
    QOStrong<QOView> keep(view);
    // A lambda, so that the place is worked out at the moment of insertion, after removals and
    // hooks have changed the list. In [A, B, C] with B as the reference, above gives 2 and below
    // gives 1. With no reference, or one that is not a subview here, above means the end and below
    // the start.
    auto indexFor = [&]() -> size_t {
        auto it = other ? std::find(fSubviews.begin(), fSubviews.end(), other) : fSubviews.end();
        if (it == fSubviews.end()) return place == QOWindowBelow ? 0 : fSubviews.size();
        return size_t(it - fSubviews.begin()) + (place == QOWindowBelow ? 0 : 1);
    };
    if (view->fSuperview == this) {
        // Only the order changes.
        fSubviews.erase(std::find(fSubviews.begin(), fSubviews.end(), view));
        // The index is taken from the list without the view. Moving A above C in [A, B, C] leaves
        // [B, C], the index is 2, and the result is [B, C, A]. No move hooks are sent, since
        // superview and window stay the same.
        fSubviews.insert(fSubviews.begin() + long(indexFor()), keep);
        view->setNeedsDisplay(true);
        return;
    }
    QOView* oldSuperview = view->fSuperview;
    QOWindow* oldWindow = view->fWindow;
    bool windowChanges = oldWindow != fWindow;
    const Sight sight =
        windowChanges ? sightAfterMove(oldWindow, fWindow, this, view->fHidden) : Sight::Untracked;
    // Within one on-screen window only a hidden ancestor, left or found, changes the sight.
    bool sightChangesInWindow = false, inSightAfter = false;
    if (!windowChanges && fWindow && fWindow->isVisible() && !view->fHidden) {
        inSightAfter = !isHiddenOrHasHiddenAncestor();
        // Compares being in sight before and after. A move from a visible superview into a hidden
        // one in the same window gives true and then false, so the controllers get a transition
        // although no window hook is sent.
        sightChangesInWindow = inSightAfter != !(oldSuperview && oldSuperview->isHiddenOrHasHiddenAncestor());
    }
    view->viewWillMoveToSuperview(this);
    if (windowChanges) {
        // The focus is given up before the hooks and the relinking, while the old window can still
        // see that its first responder lies inside this subtree.
        ResignFirstResponderInSubtree(view);
        view->sendWillMoveToWindow(fWindow, sight);
    } else if (sightChangesInWindow) {
        view->sendAppearanceTransition(inSightAfter, false);
    }
    if (oldSuperview) {
        oldSuperview->willRemoveSubview(view);
        oldSuperview->_layoutSubviewWillBeRemoved(view);
        oldSuperview->setNeedsDisplayInRect(view->fFrame);
        // Searched only now, because the hooks above may have reordered the old superview's list
        // or already removed the view from it.
        auto it = std::find(oldSuperview->fSubviews.begin(), oldSuperview->fSubviews.end(), view);
        if (it != oldSuperview->fSubviews.end()) oldSuperview->fSubviews.erase(it);
    }
    // The list, the superview link and the responder chain are changed together before any "did"
    // hook runs, so that hooks find a consistent tree.
    fSubviews.insert(fSubviews.begin() + long(indexFor()), keep);
    view->fSuperview = this;
    LinkToSuperview(view, this);
    if (windowChanges) {
        // Windows are set for the entire subtree before the first "did" hook, so a hook that looks
        // at a subview's window already finds the new one.
        view->setWindowForSubtree(fWindow);
        view->sendDidMoveToWindow(oldWindow, sight);
    } else if (sightChangesInWindow) {
        view->sendAppearanceTransition(inSightAfter, true);
    }
    view->viewDidMoveToSuperview();
    didAddSubview(view);
    view->setNeedsDisplay(true);
}

void QOView::removeFromSuperview() {
    detachFromSuperview(true);
}

void QOView::removeFromSuperviewWithoutNeedingDisplay() {
    detachFromSuperview(false);
}

void QOView::detachFromSuperview(bool markDisplay) {
    QO_DEBUG_CHECK(QOIsMainThread(), "toolkit objects live on the main thread");
    QOView* superview = fSuperview;
    if (!superview) return;
    // The superview's list may hold the only strong reference. Without this one the view could be
    // freed at the erase below, with hooks still to run.
    QOStrong<QOView> keep(this);
    superview->willRemoveSubview(this);
    superview->_layoutSubviewWillBeRemoved(this);
    viewWillMoveToSuperview(nullptr);
    QOWindow* oldWindow = fWindow;
    // Worked out before the links are cut and used for both passes, so that each controller that
    // hears a beginning also hears the matching end.
    const Sight sight = sightAfterMove(oldWindow, nullptr, nullptr, fHidden);
    if (oldWindow) {
        ResignFirstResponderInSubtree(this);
        sendWillMoveToWindow(nullptr, sight);
    }
    if (markDisplay) superview->setNeedsDisplayInRect(fFrame);
    // Searched from the end: views usually leave in the reverse order of their arrival.
    auto rit = std::find(superview->fSubviews.rbegin(), superview->fSubviews.rend(), this);
    // A reverse iterator's base() points one element past the one it names, so the iterator is
    // advanced first. In [A, B, C] with B found, base() names C, and std::next(rit).base() names
    // B.
    if (rit != superview->fSubviews.rend()) superview->fSubviews.erase(std::next(rit).base());
    fSuperview = nullptr;
    LinkToSuperview(this, nullptr);
    if (oldWindow) {
        setWindowForSubtree(nullptr);
        sendDidMoveToWindow(oldWindow, sight);
    }
    viewDidMoveToSuperview();
}

void QOView::replaceSubview_with(QOView* oldView, QOView* newView) {
    if (!oldView || oldView->fSuperview != this || oldView == newView) return;
    QOStrong<QOView> keepOld(oldView), keepNew(newView);
    size_t index = size_t(std::find(fSubviews.begin(), fSubviews.end(), oldView) - fSubviews.begin());
    oldView->removeFromSuperview();
    if (!newView) return;
    if (newView->fSuperview == this) newView->removeFromSuperview();
    if (index < fSubviews.size())
        addSubview_positioned_relativeTo(newView, QOWindowBelow, fSubviews[index]);
    else
        addSubview(newView);
}

void QOView::setSubviews(QOArray* subviews) {
    std::vector<QOView*> wanted;
    if (subviews)
        for (QOObject* o : *subviews)
            if (o && o->isKindOfClass(QOView::Class()) && !isDescendantOf(static_cast<QOView*>(o)))
                wanted.push_back(static_cast<QOView*>(o));
    // Held before the removals below, because taking out old subviews may release views that are
    // wanted but kept alive only by them. Entries that are not views, that are this view or that
    // are one of its ancestors have been left out already.
    std::vector<QOStrong<QOView>> keep(wanted.begin(), wanted.end());
    for (QOView* sub : std::vector<QOStrong<QOView>>(fSubviews))
        if (std::find(wanted.begin(), wanted.end(), sub) == wanted.end()) sub->removeFromSuperview();
    for (QOView* v : wanted)
        addSubview(v); // moves an existing subview to the front, so the final order is `wanted`
}

void QOView::sortSubviewsUsingFunction_context(QOViewSortFunction compare, void* context) {
    if (!compare) return;
    // Stable, so views for which the function sees no order keep their present order. Only a
    // strictly ascending answer counts as "before", which is what the sort needs from its
    // comparison.
    std::stable_sort(fSubviews.begin(), fSubviews.end(),
                     [&](QOView* a, QOView* b) { return compare(a, b, context) == QOOrderedAscending; });
    setNeedsDisplay(true);
}

// -- Hooks: the base does nothing.

void QOView::viewWillMoveToWindow(QOWindow*) {}
void QOView::viewDidMoveToWindow() {}
void QOView::viewWillMoveToSuperview(QOView*) {}
void QOView::viewDidMoveToSuperview() {}
void QOView::viewDidChangeBackingProperties() {}
void QOView::_windowChangedKeyState() {}
void QOView::viewDidHide() {}
void QOView::viewDidUnhide() {}
void QOView::didAddSubview(QOView*) {}
void QOView::willRemoveSubview(QOView*) {}
void QOView::viewWillStartLiveResize() {}
void QOView::viewDidEndLiveResize() {}

bool QOView::inLiveResize() const {
    // Asks the window each time instead of keeping a flag, so a view added in the middle of a live
    // resize gives the right answer too.
    return fWindow && fWindow->inLiveResize();
}

void QOView::_setWindowAsTopLevel(QOWindow* window) {
    if (window == fWindow) return;
    QOWindow* oldWindow = fWindow;
    // The same stages as in addSubview, for a view without a superview: resign, will-hooks,
    // window, responder link, did-hooks. The superview hooks are not sent, and the next responder
    // after the view or its controller is the window itself.
    const Sight sight = sightAfterMove(oldWindow, window, nullptr, fHidden);
    if (oldWindow) ResignFirstResponderInSubtree(this);
    sendWillMoveToWindow(window, sight);
    setWindowForSubtree(window);
    ChainSlot(this)->setNextResponder(window);
    sendDidMoveToWindow(oldWindow, sight);
    if (window) setNeedsDisplay(true);
}

// ---------------------------------------------------------------------------------------------
// Hit testing and conversion.

bool QOView::superviewIsFlipped() const {
    // A view without a superview counts as lying in an unflipped space; that is the orientation of
    // the base coordinates.
    return fSuperview ? fSuperview->isFlipped() : false;
}

QOPoint QOView::pointToSuperview(QOPoint p) const {
    // Moves the point to the bounds' origin, scales it and places it in the frame. Frame (10, 20,
    // 100, 50) with bounds (0, 0, 200, 100) has scale 0.5, so (40, 20) becomes (30, 30). If only
    // one of view and superview is flipped, y counts from the opposite edge: 20 + 50 - 10 = 60. An
    // empty bounds side uses scale 1 to avoid dividing by zero.
    double sx = fBounds.size.width != 0 ? fFrame.size.width / fBounds.size.width : 1;
    double sy = fBounds.size.height != 0 ? fFrame.size.height / fBounds.size.height : 1;
    double lx = (p.x - fBounds.origin.x) * sx;
    double ly = (p.y - fBounds.origin.y) * sy;
    QOPoint q;
    q.x = fFrame.origin.x + lx;
    q.y = isFlipped() == superviewIsFlipped() ? fFrame.origin.y + ly
                                              : fFrame.origin.y + fFrame.size.height - ly;
    return q;
}

QOPoint QOView::pointFromSuperview(QOPoint q) const {
    double sx = fBounds.size.width != 0 ? fFrame.size.width / fBounds.size.width : 1;
    double sy = fBounds.size.height != 0 ? fFrame.size.height / fBounds.size.height : 1;
    double lx = q.x - fFrame.origin.x;
    double ly = isFlipped() == superviewIsFlipped() ? q.y - fFrame.origin.y
                                                    : fFrame.origin.y + fFrame.size.height - q.y;
    // The reverse of pointToSuperview, with the steps in opposite order; a change to one needs the
    // matching change in the other. A frame side of zero gives scale 0, and the division then uses
    // 1, so the result stays finite.
    return QOMakePoint(lx / (sx != 0 ? sx : 1) + fBounds.origin.x,
                       ly / (sy != 0 ? sy : 1) + fBounds.origin.y);
}

QOPoint QOView::pointToBase(QOPoint p) const {
    for (const QOView* v = this; v; v = v->fSuperview)
        p = v->pointToSuperview(p);
    return p;
}

QOPoint QOView::pointFromBase(QOPoint p) const {
    // The way down starts at the outermost view, but the links lead upward, so the chain is
    // collected first. Up to 64 views fit on the stack without an allocation. Views further out go
    // to the vector and are applied first, from its end, before the array is read backwards.
    const QOView* chain[64];
    std::vector<const QOView*> deep;
    size_t n = 0;
    for (const QOView* v = this; v; v = v->fSuperview) {
        if (n < 64)
            chain[n++] = v;
        else
            deep.push_back(v);
    }
    for (auto it = deep.rbegin(); it != deep.rend(); ++it)
        p = (*it)->pointFromSuperview(p);
    while (n > 0)
        p = chain[--n]->pointFromSuperview(p);
    return p;
}

QOPoint QOView::convertPoint_fromView(QOPoint point, const QOView* view) const {
    if (view == this) return point;
    // Parent and child convert in one step, without the walk to the base and back.
    if (view && view->fSuperview == this) return view->pointToSuperview(point);
    if (view && view == fSuperview) return pointFromSuperview(point);
    // A null view means the point is already in the window's base coordinates. Otherwise both
    // views meet in base coordinates, and when they are in two different windows the point passes
    // through the screen, since each window has its own base.
    QOPoint base = view ? view->pointToBase(point) : point;
    if (view && view->fWindow && fWindow && view->fWindow != fWindow)
        base = fWindow->convertPointFromScreen(view->fWindow->convertPointToScreen(base));
    return pointFromBase(base);
}

QOPoint QOView::convertPoint_toView(QOPoint point, const QOView* view) const {
    if (view) return view->convertPoint_fromView(point, this);
    return pointToBase(point);
}

QOSize QOView::convertSize_fromView(QOSize size, const QOView* view) const {
    // The size is measured between two converted points, so origins cancel out and only the scale
    // is left. A flip would make the height negative, hence the absolute values.
    QOPoint a = convertPoint_fromView(QOZeroPoint, view);
    QOPoint b = convertPoint_fromView(QOMakePoint(size.width, size.height), view);
    return QOMakeSize(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

QOSize QOView::convertSize_toView(QOSize size, const QOView* view) const {
    QOPoint a = convertPoint_toView(QOZeroPoint, view);
    QOPoint b = convertPoint_toView(QOMakePoint(size.width, size.height), view);
    return QOMakeSize(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

QORect QOView::convertRect_fromView(QORect rect, const QOView* view) const {
    // Only two opposite corners are converted, which is enough because each step of the way is a
    // shift, a scale or a flip. RectFromPoints puts them back in order after a flip.
    QOPoint a = convertPoint_fromView(rect.origin, view);
    QOPoint b = convertPoint_fromView(QOMakePoint(QORectGetMaxX(rect), QORectGetMaxY(rect)), view);
    return RectFromPoints(a, b);
}

QORect QOView::convertRect_toView(QORect rect, const QOView* view) const {
    QOPoint a = convertPoint_toView(rect.origin, view);
    QOPoint b = convertPoint_toView(QOMakePoint(QORectGetMaxX(rect), QORectGetMaxY(rect)), view);
    return RectFromPoints(a, b);
}

namespace {
double BackingScale(const QOView* view) {
    // A view without a window has no screen to ask and converts at one pixel per unit.
    return view->window() ? view->window()->backingScaleFactor() : 1.0;
}
} // namespace

QORect QOView::convertRectToBacking(QORect rect) const {
    double s = BackingScale(this);
    return QOMakeRect(rect.origin.x * s, rect.origin.y * s, rect.size.width * s, rect.size.height * s);
}

QORect QOView::convertRectFromBacking(QORect rect) const {
    double s = BackingScale(this);
    return QOMakeRect(rect.origin.x / s, rect.origin.y / s, rect.size.width / s, rect.size.height / s);
}

QOPoint QOView::convertPointToBacking(QOPoint point) const {
    double s = BackingScale(this);
    return QOMakePoint(point.x * s, point.y * s);
}

QOPoint QOView::convertPointFromBacking(QOPoint point) const {
    double s = BackingScale(this);
    return QOMakePoint(point.x / s, point.y / s);
}

QOSize QOView::convertSizeToBacking(QOSize size) const {
    double s = BackingScale(this);
    return QOMakeSize(size.width * s, size.height * s);
}

QOSize QOView::convertSizeFromBacking(QOSize size) const {
    double s = BackingScale(this);
    return QOMakeSize(size.width / s, size.height / s);
}

namespace {
double AlignEdge(double v, bool inward, bool outward, bool nearest, bool isMin) {
    // At most one rule applies per edge, tested in the order nearest, inward, outward. Inward
    // rounds a lower edge up and an upper edge down, so the rectangle shrinks; outward does the
    // reverse. An edge without an option keeps its value.
    if (nearest) return std::round(v);
    if (inward) return isMin ? std::ceil(v) : std::floor(v);
    if (outward) return isMin ? std::floor(v) : std::ceil(v);
    return v;
}
} // namespace

QORect QOView::backingAlignedRect_options(QORect rect, QOAlignmentOptions o) const {
    // Rounds in pixels and converts back. At scale 2, x 0.3 with width 10.5 has its edges at 0.6
    // and 21.6 pixels; nearest gives 1 and 22, so the result is x 0.5 with width 10.5. The
    // rectangle is standardized first, so that "min" really is the lower edge.
    QORect b = convertRectToBacking(QORectStandardize(rect));
    double minX = AlignEdge(QORectGetMinX(b), o & QOAlignMinXInward, o & QOAlignMinXOutward,
                            o & QOAlignMinXNearest, true);
    double maxX = AlignEdge(QORectGetMaxX(b), o & QOAlignMaxXInward, o & QOAlignMaxXOutward,
                            o & QOAlignMaxXNearest, false);
    double minY = AlignEdge(QORectGetMinY(b), o & QOAlignMinYInward, o & QOAlignMinYOutward,
                            o & QOAlignMinYNearest, true);
    double maxY = AlignEdge(QORectGetMaxY(b), o & QOAlignMaxYInward, o & QOAlignMaxYOutward,
                            o & QOAlignMaxYNearest, false);
    // The size follows from the aligned edges unless a width or height option is given. Such an
    // option rounds the unaligned size and measures it from the aligned lower edge, which
    // overrides the upper edge. If several are set for one axis, the last test that matches wins.
    double w = maxX - minX, h = maxY - minY;
    if (o & QOAlignWidthNearest) w = std::round(b.size.width);
    if (o & QOAlignWidthInward) w = std::floor(b.size.width);
    if (o & QOAlignWidthOutward) w = std::ceil(b.size.width);
    if (o & QOAlignHeightNearest) h = std::round(b.size.height);
    if (o & QOAlignHeightInward) h = std::floor(b.size.height);
    if (o & QOAlignHeightOutward) h = std::ceil(b.size.height);
    return convertRectFromBacking(QOMakeRect(minX, minY, std::max(0.0, w), std::max(0.0, h)));
}

QORect QOView::centerScanRect(QORect rect) const {
    return backingAlignedRect_options(rect, QOAlignAllEdgesNearest);
}

QOView* QOView::hitTest(QOPoint point) {
    if (fHidden) return nullptr;
    // The point comes in the superview's coordinates, and so does the frame it is tested against.
    // A subview is asked only when its superview contains the point, so the part of a subview that
    // sticks out of its superview takes no hits.
    if (!QOMouseInRect(point, fFrame, superviewIsFlipped())) return nullptr;
    QOPoint local = pointFromSuperview(point);
    // Last to first, because later subviews lie in front. The point is converted once into this
    // view's coordinates, which is what the subviews expect. The view itself answers only when
    // none of them does.
    for (auto it = fSubviews.rbegin(); it != fSubviews.rend(); ++it)
        if (QOView* hit = (*it)->hitTest(local)) return hit;
    return this;
}

bool QOView::mouse_inRect(QOPoint point, QORect rect) const {
    return QOMouseInRect(point, rect, isFlipped());
}

// ---------------------------------------------------------------------------------------------
// Scrolling.

QOView* QOView::_enclosingViewOfClassNamed(const char* className) const {
    // The class is looked up by its registered name, and a name that is not registered gives null.
    // The search begins at the superview, so a scroll view asking for its enclosing scroll view
    // gets the outer one.
    QOClass* cls = ClassNamed(className);
    if (!cls) return nullptr;
    for (QOView* a = fSuperview; a; a = a->fSuperview)
        if (a->isKindOfClass(cls)) return a;
    return nullptr;
}

QOScrollView* QOView::enclosingScrollView() const {
    QOView* view = _enclosingViewOfClassNamed("QOScrollView");
    return static_cast<QOScrollView*>(view);
}

bool QOView::scrollRectToVisible(QORect rect) {
    QOView* clip = _enclosingViewOfClassNamed("QOClipView");
    if (!clip) return false;
    // The rectangle is converted into the clip view's coordinates before the call. The base
    // version of the called method returns false; a class that can scroll has to override it.
    return clip->_scrollClipToMakeRectVisible(clip->convertRect_fromView(rect, this));
}

bool QOView::_scrollClipToMakeRectVisible(QORect) {
    return false;
}

// ---------------------------------------------------------------------------------------------
// Autoresizing.

void QOView::resizeSubviewsWithOldSize(QOSize oldSize) {
    // Works on a snapshot, since resizing a subview can run code that changes the list of
    // subviews.
    for (QOView* sub : _subviewsSnapshot())
        sub->resizeWithOldSuperviewSize(oldSize);
}

namespace {
// Spreads `delta` over the flexible parts of one axis (a margin, the size, the other margin) in
// proportion to their current lengths, evenly when they are all zero.
void Distribute(double delta, bool flexMin, bool flexSize, bool flexMax, double minMargin, double size,
                double maxMargin, double* originOut, double* sizeOut) {
    // Example: delta 100 with a flexible lower margin of 20 and a flexible size of 80 adds 20 to
    // the origin and 80 to the size. When the flexible parts are all zero, each takes an equal
    // share. The upper margin's share is not written out; it is what remains. With no flexible
    // part nothing changes.
    int count = int(flexMin) + int(flexSize) + int(flexMax);
    if (count == 0 || delta == 0) return;
    // A negative length, such as the margin of a view that sticks out of its superview, gets
    // weight zero, so that no part moves against the direction of the resize.
    double wMin = flexMin ? std::max(0.0, minMargin) : 0;
    double wSize = flexSize ? std::max(0.0, size) : 0;
    double wMax = flexMax ? std::max(0.0, maxMargin) : 0;
    double total = wMin + wSize + wMax;
    double dMin, dSize;
    if (total > 0) {
        dMin = delta * wMin / total;
        dSize = delta * wSize / total;
    } else {
        dMin = flexMin ? delta / count : 0;
        dSize = flexSize ? delta / count : 0;
    }
    *originOut += dMin;
    *sizeOut += dSize;
}
} // namespace

void QOView::resizeWithOldSuperviewSize(QOSize oldSize) {
    if (!fSuperview || fAutoresizingMask == QOViewNotSizable) return;
    QOSize newSize = fSuperview->fBounds.size;
    QORect f = fFrame;
    QORect sb = fSuperview->fBounds;
    QOAutoresizingMaskOptions m = fAutoresizingMask;
    // Margins are measured from the superview's bounds origin, so a scrolled superview does not
    // distort them. The upper margin is what the old size leaves after the lower margin and the
    // view. Each axis is handled alone, and the result is set in one setFrame, so observers hear
    // one change.
    Distribute(newSize.width - oldSize.width, m & QOViewMinXMargin, m & QOViewWidthSizable,
               m & QOViewMaxXMargin, f.origin.x - sb.origin.x, f.size.width,
               oldSize.width - (f.origin.x - sb.origin.x + f.size.width), &f.origin.x, &f.size.width);
    Distribute(newSize.height - oldSize.height, m & QOViewMinYMargin, m & QOViewHeightSizable,
               m & QOViewMaxYMargin, f.origin.y - sb.origin.y, f.size.height,
               oldSize.height - (f.origin.y - sb.origin.y + f.size.height), &f.origin.y, &f.size.height);
    setFrame(f);
}

// ---------------------------------------------------------------------------------------------
// Display.

void QOView::setNeedsDisplay(bool flag) {
    // True marks the entire bounds. False only empties this view's own list; what has already been
    // passed on to the layer or the window stays marked there.
    if (flag)
        setNeedsDisplayInRect(fBounds);
    else
        fDirtyRects.clear();
}

void QOView::setNeedsDisplayInRect(QORect rect) {
    // Clipped to the bounds, so a rectangle wholly outside them marks nothing, here or in the
    // window.
    QORect r = QOIntersectionRect(QORectStandardize(rect), fBounds);
    if (QORectIsEmpty(r)) return;
    bool covered = false;
    for (const QORect& d : fDirtyRects)
        if (QORectContainsRect(d, r)) {
            covered = true;
            break;
        }
    if (!covered) {
        // Older rectangles that lie inside the new one are dropped, so the list holds no rectangle
        // that another one already covers.
        fDirtyRects.erase(std::remove_if(fDirtyRects.begin(), fDirtyRects.end(),
                                         [&](const QORect& d) { return QORectContainsRect(r, d); }),
                          fDirtyRects.end());
        fDirtyRects.push_back(r);
        // Keeps the list short, because each new mark is compared with all entries. The ninth
        // rectangle folds the list into one that encloses them all, at the price of repainting
        // some area that was not marked.
        if (fDirtyRects.size() > 8) {
            QORect u = fDirtyRects[0];
            for (const QORect& d : fDirtyRects)
                u = QOUnionRect(u, d);
            fDirtyRects.assign(1, u);
        }
    }
    if (fLayer && fRedrawPolicy != QOViewLayerContentsRedrawNever) fLayer->setNeedsDisplayInRect(r);
    // The view's own list is updated even while it is hidden, but the window hears only of areas
    // that can be seen. A null target view converts to the window's base coordinates.
    if (fWindow && !isHiddenOrHasHiddenAncestor())
        fWindow->_setNeedsDisplayInRect(convertRect_toView(r, nullptr));
}

QORect QOView::_dirtyRect() const {
    // The union begins with the first dirty rectangle and not with the zero rectangle, which
    // therefore plays no part in it. An empty list gives the zero rectangle.
    QORect u = QOZeroRect;
    bool first = true;
    for (const QORect& d : fDirtyRects) {
        u = first ? d : QOUnionRect(u, d);
        first = false;
    }
    return u;
}

void QOView::drawRect(QORect) {}

// ---------------------------------------------------------------------------------------------
// Layers.

void QOView::setWantsLayer(bool flag) {
    if (flag == fWantsLayer) return;
    fWantsLayer = flag;
    if (flag && !fLayer) setLayer(QOStrong<QOLayer>::Adopt(makeBackingLayer()));
}

void QOView::setLayer(QOLayer* layer) {
    if (layer == fLayer.get()) return;
    // The old layer is moved aside so that it stays alive until its delegate has been cleared. The
    // delegate is cleared only if it is still this view, since someone may have given the layer
    // another one.
    QOStrong<QOLayer> old = std::move(fLayer);
    if (old && old->delegate() == static_cast<QOLayerDelegate*>(this)) old->setDelegate(nullptr);
    fLayer = layer;
    if (fLayer) {
        fLayer->setDelegate(this);
        // A new layer starts with its own defaults, so frame, hidden state, opacity and shadow are
        // copied from the view. Later changes reach it through the setters.
        fLayer->setFrame(fFrame);
        fLayer->setHidden(fHidden);
        fLayer->setOpacity(float(fAlphaValue));
        if (shadow()) _applyShadowToLayer();
        fLayer->setNeedsDisplay();
    }
}

QOLayer* QOView::makeBackingLayer() {
    return static_cast<QOLayer*>((new QOLayer)->init());
}

void QOView::displayLayer(QOLayer*) {
    if (wantsUpdateLayer()) updateLayer();
}

void QOView::drawLayer_inContext(QOLayer*, GXContextRef context) {
    if (!context) return;
    // Makes the given context the current one, with the view's flip, for as long as drawRect runs;
    // the scope object ends it on return. Code in drawRect relies on the current context and is
    // not handed one.
    QOCurrentContextScope scope(context, isFlipped());
    drawRect(fBounds);
}

bool QOView::layer_shouldInheritContentsScale_fromWindow(QOLayer*, double, QOWindow*) {
    return true;
}

void QOView::setClipsToBounds(bool flag) {
    if (fClipsToBounds == flag) return;
    fClipsToBounds = flag;
    // The superview is marked because the setting decides what appears outside this view's bounds,
    // and that area belongs to the superview.
    if (QOView* super = superview()) super->setNeedsDisplay(true);
}

namespace {
// The view whose backing layer `layer` is, or null.
QOView* BackedView(QOLayer* layer) {
    QOView* view = QOAsKind<QOView>(layer->delegateObject());
    // Being a layer's delegate is not enough: a view may also serve as delegate for extra
    // sublayers. Only the layer that the view itself returns from layer() is its backing layer.
    return view && view->layer() == layer ? view : nullptr;
}

// Gives the sublayers of `layer` (and theirs) whose delegate is a view the window's scale, unless
// the delegate declines. Another view's backing layer is that view's own business.
void InheritContentsScale(QOLayer* layer, QOWindow* window, double scale, bool includeSelf) {
    if (includeSelf) {
        // Stops the entire branch, sublayers included, because that view sets the scale for its
        // own tree when it enters a window. The caller passes false for includeSelf on a view's
        // own layer, which would otherwise stop here at once.
        if (BackedView(layer)) return;
        if (QOView* view = QOAsKind<QOView>(layer->delegateObject())) {
            if (view->layer_shouldInheritContentsScale_fromWindow(layer, scale, window) &&
                layer->contentsScale() != scale)
                layer->setContentsScale(scale);
        }
    }
    // Also reached when the delegate declined or the layer has no view as delegate: that concerns
    // the layer itself, and its sublayers are still asked one by one.
    QOArray* subs = layer->sublayers();
    if (!subs) return;
    for (QOObject* o : *subs)
        InheritContentsScale(static_cast<QOLayer*>(o), window, scale, true);
}

} // namespace

void QOViewInheritContentsScale(QOView* view) {
    QOWindow* window = view->window();
    if (!window || !view->layer()) return;
    InheritContentsScale(view->layer(), window, window->backingScaleFactor(), false);
}

void QOViewLayerDidEnterTree(QOLayer* layer) {
    // Climbs to the nearest layer that backs a view and takes the scale from that view's window.
    // The search ends there even if the view has no window; sendDidMoveToWindow applies the scale
    // to the view's layers once it gets one.
    for (QOLayer* up = layer->superlayer(); up; up = up->superlayer()) {
        if (QOView* view = BackedView(up)) {
            if (QOWindow* window = view->window())
                InheritContentsScale(layer, window, window->backingScaleFactor(), true);
            return;
        }
    }
}

// A view's own layer follows the view at once: its changes animate only inside an animation group
// that allows implicit animation (then the layer takes the group's duration and timing).
QOObject* QOView::actionForLayer_forKey(QOLayer*, const QOString*) {
    // Null leaves the choice to the layer, which may then animate the change. The null object is a
    // definite answer, "no animation", and does not let the layer look further.
    if (QOAnimationContext::groupingDepth() > 0 &&
        QOAnimationContext::currentContext()->allowsImplicitAnimation())
        return nullptr;
    return QONull::null();
}

// ---------------------------------------------------------------------------------------------
// Animation.

QODictionary* QOView::animations() const {
    return fExtras ? fExtras->animations.get() : nullptr;
}

void QOView::setAnimations(QODictionary* animations) {
    QODictionary* copy = animations ? static_cast<QODictionary*>(animations->copy()) : nullptr;
    extras().animations = QOStrong<QODictionary>::Adopt(copy);
}

QOObject* QOView::animationForKey(const QOString* key) {
    if (QODictionary* d = animations())
        if (QOObject* a = d->objectForKey(key)) return a;
    return defaultAnimationForKey(key);
}

QOObject* QOView::defaultAnimationForKey(const QOString*) {
    return nullptr;
}

QOViewAnimator* QOView::animator() {
    Extras& e = extras();
    // Made once and kept, so repeated calls return the same object.
    if (!e.animator) e.animator = QOStrong<QOViewAnimator>::Adopt((new QOViewAnimator)->initWithView(this));
    return e.animator.get();
}

QOViewAnimator* QOViewAnimator::initWithView(QOView* view) {
    fView = view;
    return this;
}

QOViewAnimator::~QOViewAnimator() {}

namespace {
// Runs a view animation: `apply` with the progress on the engine, the animation's delegate told
// once at the start and once at the end.
void Animate(QOView* view, const QOString* key, std::function<void(double)> apply) {
    QOAnimationContext* group =
        QOAnimationContext::groupingDepth() > 0 ? QOAnimationContext::currentContext() : nullptr;
    // Outside a group, or in one without a duration, the final value is set at once. This comes
    // before the look-up of an animation, so no delegate is told, even if the key has an animation
    // with a duration of its own.
    if (!group || group->duration() <= 0) {
        apply(1.0);
        return;
    }
    QOObject* found = view->animationForKey(key);
    QOAnimation* animation =
        (found && found->isKindOfClass(QOAnimation::Class())) ? static_cast<QOAnimation*>(found) : nullptr;
    // The run may outlast the caller, so delegate, animation and view are held until the engine
    // lets go of the two functions. The setters capture the view as a plain pointer and depend on
    // this.
    QOStrong<QOObject> delegate(animation ? animation->delegateObject() : nullptr);
    QOStrong<QOAnimation> keepAnimation(animation);
    QOStrong<QOView> keepView(view);
    QOTimeInterval duration = group->duration();
    QOMediaTimingFunction* timing = group->timingFunction();
    // The animation's own duration and timing go before the group's, but only when they are set. A
    // group of 0.25 seconds with an animation of 1 second runs for 1 second.
    if (animation && animation->duration() > 0) duration = animation->duration();
    if (animation && animation->timingFunction()) timing = animation->timingFunction();
    // Asked by selector as well as by protocol, since a delegate may implement only one of the two
    // calls.
    if (delegate && delegate->respondsToSelector(QOSel("animationDidStart:")))
        if (QOAnimationDelegate* d = qo_protocol_cast<QOAnimationDelegate>(delegate.get()))
            d->animationDidStart(animation);
    QOAnimationEngine::shared()->run(
        duration, timing, [keepView, apply = std::move(apply)](double progress) { apply(progress); },
        [delegate, keepAnimation, keepView](bool finished) {
            if (delegate && delegate->respondsToSelector(QOSel("animationDidStop:finished:")))
                if (QOAnimationDelegate* d = qo_protocol_cast<QOAnimationDelegate>(delegate.get()))
                    d->animationDidStop_finished(keepAnimation.get(), finished);
        });
}

double Lerp(double a, double b, double t) {
    return a + (b - a) * t;
}
} // namespace

void QOViewAnimator::setFrame(QORect frame) {
    if (!fView) return;
    QOView* view = fView;
    QORect from = view->frame();
    // Three cases. If both parts change and both keys give the same animation, which includes none
    // for either, the frame moves in a single run. If the animations differ, size and origin run
    // side by side, each with its own timing. If one part changes, only that part is animated.
    bool sizeChanges = from.size != frame.size;
    bool originChanges = from.origin != frame.origin;
    if (sizeChanges && originChanges &&
        view->animationForKey(QOSTR("frameSize")) == view->animationForKey(QOSTR("frameOrigin"))) {
        // One animation serves both keys: run it once, so its delegate hears one start and one stop.
        Animate(view, QOSTR("frameSize"), [view, from, frame](double t) {
            view->setFrame(t >= 1 ? frame
                                  : QOMakeRect(Lerp(from.origin.x, frame.origin.x, t),
                                               Lerp(from.origin.y, frame.origin.y, t),
                                               Lerp(from.size.width, frame.size.width, t),
                                               Lerp(from.size.height, frame.size.height, t)));
        });
        return;
    }
    if (sizeChanges) setFrameSize(frame.size);
    if (originChanges) setFrameOrigin(frame.origin);
}

void QOViewAnimator::setFrameOrigin(QOPoint origin) {
    if (!fView) return;
    QOView* view = fView;
    QOPoint a = view->frame().origin;
    if (a == origin) return;
    // The start value is read once, before the run, and each step is computed from it, so rounding
    // errors do not add up. From 10 to 30 at progress 0.25 gives 15. At progress 1 or more the
    // target itself is set, so the end value is exact.
    Animate(view, QOSTR("frameOrigin"), [view, a, origin](double t) {
        view->setFrameOrigin(t >= 1 ? origin : QOMakePoint(Lerp(a.x, origin.x, t), Lerp(a.y, origin.y, t)));
    });
}

void QOViewAnimator::setFrameSize(QOSize size) {
    if (!fView) return;
    QOView* view = fView;
    QOSize a = view->frame().size;
    if (a == size) return;
    Animate(view, QOSTR("frameSize"), [view, a, size](double t) {
        view->setFrameSize(t >= 1 ? size
                                  : QOMakeSize(Lerp(a.width, size.width, t), Lerp(a.height, size.height, t)));
    });
}

void QOViewAnimator::setAlphaValue(double alpha) {
    if (!fView) return;
    QOView* view = fView;
    double a = view->alphaValue();
    if (a == alpha) return;
    Animate(view, QOSTR("alphaValue"),
            [view, a, alpha](double t) { view->setAlphaValue(t >= 1 ? alpha : Lerp(a, alpha, t)); });
}

// ---------------------------------------------------------------------------------------------
// Tracking areas.

void QOView::addTrackingArea(QOTrackingArea* area) {
    if (!area) return;
    Extras& e = extras();
    // An area that is already in the list is left alone, so adding it twice does not make it count
    // twice and one removal is enough.
    if (std::find(e.trackingAreas.begin(), e.trackingAreas.end(), area) != e.trackingAreas.end()) return;
    area->_setView(this);
    e.trackingAreas.emplace_back(area);
}

void QOView::removeTrackingArea(QOTrackingArea* area) {
    if (!area || !fExtras) return;
    auto& list = fExtras->trackingAreas;
    auto it = std::find(list.begin(), list.end(), area);
    if (it == list.end()) return;
    // Cleared before the erase, because the list may hold the last reference and the area could be
    // gone afterwards.
    area->_setView(nullptr);
    list.erase(it);
}

QOArray* QOView::trackingAreas() const {
    if (!fExtras) return QOArray::array();
    return QOArrayOf(fExtras->trackingAreas);
}

const std::vector<QOStrong<QOTrackingArea>>* QOView::_trackingAreas() const {
    // Points to the live list and not to a copy, unlike trackingAreas(). Adding or removing an
    // area while walking it invalidates the iterators, so a caller whose loop can run outside code
    // needs its own copy.
    return fExtras ? &fExtras->trackingAreas : nullptr;
}

void QOView::addGestureRecognizer(QOGestureRecognizer* recognizer) {
    if (!recognizer || recognizer->view() == this) return;
    // Held across the move, since the old view may have the only reference and drops it in
    // removeGestureRecognizer. A recognizer thus belongs to one view at a time, and its view() and
    // the list it is in stay in agreement.
    QOStrong<QOGestureRecognizer> keep(recognizer);
    if (QOView* old = recognizer->view()) old->removeGestureRecognizer(recognizer);
    extras().gestureRecognizers.push_back(keep);
    recognizer->_setView(this);
}

void QOView::removeGestureRecognizer(QOGestureRecognizer* recognizer) {
    if (!recognizer || !fExtras || recognizer->view() != this) return;
    QOStrong<QOGestureRecognizer> keep(recognizer);
    auto& list = fExtras->gestureRecognizers;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    recognizer->_setView(nullptr);
}

QOArray* QOView::gestureRecognizers() const {
    if (!fExtras) return QOArray::array();
    return QOArrayOf(fExtras->gestureRecognizers);
}

const std::vector<QOStrong<QOGestureRecognizer>>* QOView::_gestureRecognizers() const {
    return fExtras ? &fExtras->gestureRecognizers : nullptr;
}

void QOView::updateTrackingAreas() {}

// ---------------------------------------------------------------------------------------------
// Tool tips.

QOString* QOView::toolTip() const {
    return fExtras ? fExtras->toolTip.get() : nullptr;
}

void QOView::setToolTip(const QOString* toolTip) {
    // Clearing a tool tip that was not set does not create the extras.
    if (!toolTip && !fExtras) return;
    SetString(extras().toolTip, toolTip);
}

long QOView::addToolTipRect_owner_userData(QORect rect, QOObject* owner, void* data) {
    Extras& e = extras();
    Extras::ToolTip tip;
    tip.tag = e.nextToolTipTag++;
    tip.rect = rect;
    // A string is itself the text and is held strongly, as callers often pass a temporary one. Any
    // other owner is held weakly and is asked for the text when the tip is shown.
    if (owner && owner->isKindOfClass(QOString::Class()))
        tip.stringOwner = owner;
    else
        tip.owner = owner;
    tip.data = data;
    e.toolTips.push_back(std::move(tip));
    return e.toolTips.back().tag;
}

void QOView::removeToolTip(long tag) {
    if (!fExtras) return;
    auto& tips = fExtras->toolTips;
    tips.erase(
        std::remove_if(tips.begin(), tips.end(), [&](const Extras::ToolTip& t) { return t.tag == tag; }),
        tips.end());
}

void QOView::removeAllToolTips() {
    if (fExtras) fExtras->toolTips.clear();
}

QOString* QOView::_toolTipAtPoint(QOPoint point) {
    if (!fExtras) return nullptr;
    // Newest first. A tip whose owner is gone or does not adopt the protocol is passed over, and
    // an older tip below it may answer. An owner that is asked ends the search, whatever it
    // returns. The view's general tool tip is used only when no rectangle has answered.
    for (auto it = fExtras->toolTips.rbegin(); it != fExtras->toolTips.rend(); ++it) {
        if (!QOPointInRect(point, it->rect)) continue;
        if (it->stringOwner) return static_cast<QOString*>(it->stringOwner.get());
        QOStrong<QOObject> owner = it->owner.lock();
        if (!owner) continue;
        if (QOViewToolTipOwner* o = qo_protocol_cast<QOViewToolTipOwner>(owner.get()))
            return o->view_stringForToolTip_point_userData(this, it->tag, point, it->data);
    }
    return fExtras->toolTip.get();
}

// ---------------------------------------------------------------------------------------------
// Dragged types.

void QOView::registerForDraggedTypes(QOArray* types) {
    if (!types) return;
    // Builds a new array each time, so an array returned earlier by registeredDraggedTypes does
    // not change. Types add up over several calls, and one that is already there is not added
    // again.
    QOMutableArray* merged = QOMutableArray::mutableArray();
    if (fExtras && fExtras->draggedTypes) merged->addObjectsFromArray(fExtras->draggedTypes.get());
    for (QOObject* t : *types)
        if (t && !merged->containsObject(t)) merged->addObject(t);
    extras().draggedTypes = merged;
}

void QOView::unregisterDraggedTypes() {
    if (fExtras) fExtras->draggedTypes.reset();
}

QOArray* QOView::registeredDraggedTypes() const {
    if (fExtras && fExtras->draggedTypes) return fExtras->draggedTypes.get();
    return QOArray::array();
}

// ---------------------------------------------------------------------------------------------
// Accessibility.

bool QOView::isAccessibilityElement() const {
    return fExtras && fExtras->axElementSet && fExtras->axElement;
}
void QOView::setAccessibilityElement(bool flag) {
    extras().axElementSet = true;
    extras().axElement = flag;
}
// Defines one getter and setter pair over a slot in Extras. The getter gives null while there are
// no extras; the setter creates them, even for a null value, and stores a copy.
#define QO_AX_STRING(getter, setter, slot)                                                                   \
    QOString* QOView::getter() const {                                                                       \
        return fExtras ? fExtras->slot.get() : nullptr;                                                      \
    }                                                                                                        \
    void QOView::setter(const QOString* value) {                                                             \
        SetString(extras().slot, value);                                                                     \
    }
QO_AX_STRING(accessibilityRole, setAccessibilityRole, axRole)
QO_AX_STRING(accessibilitySubrole, setAccessibilitySubrole, axSubrole)
QO_AX_STRING(accessibilityLabel, setAccessibilityLabel, axLabel)
QO_AX_STRING(accessibilityTitle, setAccessibilityTitle, axTitle)
QO_AX_STRING(accessibilityIdentifier, setAccessibilityIdentifier, axIdentifier)
QO_AX_STRING(accessibilityHelp, setAccessibilityHelp, axHelp)
QO_AX_STRING(accessibilityFilename, setAccessibilityFilename, axFilename)
#undef QO_AX_STRING

QOURL* QOView::accessibilityURL() const {
    return fExtras ? fExtras->axURL.get() : nullptr;
}
void QOView::setAccessibilityURL(QOURL* url) {
    extras().axURL = url;
}
QOObject* QOView::accessibilityValue() const {
    return fExtras ? fExtras->axValue.get() : nullptr;
}
void QOView::setAccessibilityValue(QOObject* value) {
    extras().axValue = value;
}
QOObject* QOView::accessibilityMinValue() const {
    return fExtras ? fExtras->axMinValue.get() : nullptr;
}
void QOView::setAccessibilityMinValue(QOObject* value) {
    extras().axMinValue = value;
}
QOObject* QOView::accessibilityMaxValue() const {
    return fExtras ? fExtras->axMaxValue.get() : nullptr;
}
void QOView::setAccessibilityMaxValue(QOObject* value) {
    extras().axMaxValue = value;
}
bool QOView::isAccessibilitySelected() const {
    return fExtras && fExtras->axSelected;
}
void QOView::setAccessibilitySelected(bool flag) {
    extras().axSelected = flag;
}
bool QOView::isAccessibilityEnabled() const {
    return !fExtras || fExtras->axEnabled;
}
void QOView::setAccessibilityEnabled(bool flag) {
    extras().axEnabled = flag;
}

QORect QOView::accessibilityFrame() const {
    // A frame set in screen coordinates is returned as it is, even without a window. A frame set
    // in the view's bounds, or the bounds themselves when none is set, is converted on each call,
    // so it follows the view when the view or its window moves.
    if (fExtras && fExtras->axFrameSet && !fExtras->axFrameInBounds) return fExtras->axFrame;
    if (!fWindow) return QOZeroRect;
    const QORect local = fExtras && fExtras->axFrameSet ? fExtras->axFrame : fBounds;
    return fWindow->convertRectToScreen(convertRect_toView(local, nullptr));
}
void QOView::setAccessibilityFrame(QORect frame) {
    extras().axFrameSet = true;
    extras().axFrameInBounds = false;
    extras().axFrame = frame;
}
void QOView::setAccessibilityFrameInBounds(QORect rect) {
    extras().axFrameSet = true;
    extras().axFrameInBounds = true;
    extras().axFrame = rect;
}

QOObject* QOView::accessibilityParent() const {
    if (fExtras && fExtras->axParentSet) return fExtras->axParent.lock().get();
    return fSuperview;
}
void QOView::setAccessibilityParent(QOObject* parent) {
    extras().axParentSet = true;
    extras().axParent = parent;
}

QOArray* QOView::accessibilityChildren() const {
    // Children set explicitly replace the subviews completely, and an empty array therefore means
    // "no children". Setting null brings the subviews back.
    if (fExtras && fExtras->axChildren) return fExtras->axChildren.get();
    return subviews();
}
void QOView::setAccessibilityChildren(QOArray* children) {
    extras().axChildren = children;
}

QOArray* QOView::accessibilityAttributeNames() const {
    return QOArray::arrayWithObjects(
        {QOAccessibilityRoleAttribute, QOAccessibilityRoleDescriptionAttribute, QOAccessibilityHelpAttribute,
         QOAccessibilityEnabledAttribute, QOAccessibilityFocusedAttribute, QOAccessibilityParentAttribute,
         QOAccessibilityWindowAttribute, QOAccessibilityTopLevelUIElementAttribute,
         QOAccessibilityPositionAttribute, QOAccessibilitySizeAttribute, QOAccessibilityChildrenAttribute,
         QOAccessibilityIdentifierAttribute});
}

QOObject* QOView::accessibilityAttributeValue(QOString* attribute) const {
    if (!attribute) return nullptr;
    auto is = [&](QOString* name) { return attribute->isEqualToString(name); };
    if (is(QOAccessibilityRoleAttribute)) return accessibilityRole();
    if (is(QOAccessibilityRoleDescriptionAttribute)) return accessibilityRoleDescription();
    if (is(QOAccessibilityHelpAttribute)) return accessibilityHelp();
    if (is(QOAccessibilityEnabledAttribute)) return QOBoolean::From(isAccessibilityEnabled());
    if (is(QOAccessibilityFocusedAttribute)) return QOBoolean::From(fWindow && fWindow->firstResponder() == this);
    if (is(QOAccessibilityParentAttribute)) return accessibilityParent();
    if (is(QOAccessibilityWindowAttribute) || is(QOAccessibilityTopLevelUIElementAttribute)) return fWindow;
    if (is(QOAccessibilityPositionAttribute) || is(QOAccessibilitySizeAttribute)) {
        // Position and size exist only on a screen, so without a window the answer is null and not
        // a zero rectangle. This holds here even for a frame that was set in screen coordinates.
        if (!fWindow) return nullptr;
        const QORect screen = accessibilityFrame();
        return is(QOAccessibilityPositionAttribute) ? QOValue::valueWithPoint(screen.origin)
                                                    : QOValue::valueWithSize(screen.size);
    }
    if (is(QOAccessibilityChildrenAttribute)) return accessibilityChildren();
    if (is(QOAccessibilityIdentifierAttribute)) return accessibilityIdentifier();
    return nullptr;
}

QOObject* QOView::accessibilityTitleUIElement() const {
    return fExtras ? fExtras->axTitleElement.lock().get() : nullptr;
}
void QOView::setAccessibilityTitleUIElement(QOObject* element) {
    extras().axTitleElement = element;
}

bool QOView::accessibilityPerformPress() {
    // The call is recorded, but false reports that the base view did nothing with it. A subclass
    // that acts on a press overrides this and is then logged only if it also calls the base.
    extras().axPerformed.push_back("press");
    return false;
}
bool QOView::accessibilityPerformShowMenu() {
    extras().axPerformed.push_back("showMenu");
    return false;
}
bool QOView::accessibilityPerformOpen() {
    extras().axPerformed.push_back("open");
    return false;
}
std::vector<std::string> QOView::_accessibilityPerformedActions() const {
    return fExtras ? fExtras->axPerformed : std::vector<std::string>{};
}

// ---------------------------------------------------------------------------------------------
// Events.

bool QOView::acceptsFirstMouse(QOEvent*) {
    return false;
}

bool QOView::shouldDelayWindowOrderingForEvent(QOEvent*) {
    return false;
}

bool QOView::mouseDownCanMoveWindow() const {
    return !isOpaque();
}

bool QOView::performKeyEquivalent(QOEvent* event) {
    // Asks the visible subviews in list order, depth first, and stops at the first that takes the
    // event. The strong copy matters, because handling a key may close or rebuild parts of the
    // tree.
    for (QOView* sub : std::vector<QOStrong<QOView>>(fSubviews)) {
        if (sub->fHidden) continue;
        if (sub->performKeyEquivalent(event)) return true;
    }
    return false;
}

QOMenu* QOView::menuForEvent(QOEvent*) {
    return menu();
}

// ---------------------------------------------------------------------------------------------
// Appearance and direction.

QOAppearance* QOView::effectiveAppearance() const {
    // The nearest appearance set on the view or an ancestor wins, then the window's, then the
    // application's. _collectAppearanceInheritors relies on the same rule.
    for (const QOView* v = this; v; v = v->fSuperview)
        if (v->fAppearance) return v->fAppearance.get();
    if (fWindow) return fWindow->effectiveAppearance();
    return QOApp->effectiveAppearance();
}

void QOView::_collectAppearanceInheritors(QOView* view, bool includeOwn, std::vector<QOView*>& out) {
    // A view with its own appearance ends the branch, since its subviews take theirs from it and
    // do not notice a change further up. includeOwn lifts this for the starting view, whose own
    // setting is the one being changed.
    if (!view || (!includeOwn && view->appearance())) return;
    out.push_back(view);
    for (QOView* sub : view->_subviews())
        _collectAppearanceInheritors(sub, false, out);
}

void QOView::_changeEffectiveAppearance(const std::vector<QOObject*>& owners,
                                        const std::vector<QOView*>& views,
                                        const std::function<QOAppearance*()>& effective,
                                        const std::function<void()>& assign) {
    // Observers may change the tree while they hear of the change: hold everything told.
    std::vector<QOStrong<QOObject>> keep(owners.begin(), owners.end());
    // The plain pointers in both lists stay usable until the end of the function only because of
    // these references.
    keep.insert(keep.end(), views.begin(), views.end());
    QOString* key = QOSTR("effectiveAppearance");
    // Read before the assignment and compared afterwards. Setting a view to the appearance it
    // inherited already changes the setting but not the effect; the observers still get their
    // matched pair of calls, but no view is told to redraw.
    QOAppearance* before = effective();
    for (QOObject* o : owners)
        o->willChangeValueForKey(key);
    for (QOView* v : views)
        v->willChangeValueForKey(key);
    // Must lie between the two rounds of calls: all "will" calls see the old value and all "did"
    // calls the new one.
    assign();
    const bool changed = effective() != before;
    for (QOView* v : views) {
        v->didChangeValueForKey(key);
        if (changed) {
            v->viewDidChangeEffectiveAppearance();
            v->setNeedsDisplay(true);
        }
    }
    // Owners began first and end last, in reverse order, so that their changes enclose those of
    // the views.
    for (auto o = owners.rbegin(); o != owners.rend(); ++o)
        (*o)->didChangeValueForKey(key);
}

void QOView::setAppearance(QOAppearance* appearance) {
    if (appearance == fAppearance) return;
    std::vector<QOView*> views;
    // Collected before the assignment; the tree below does not depend on this view's own setting,
    // because includeOwn is true.
    _collectAppearanceInheritors(this, true, views);
    _changeEffectiveAppearance(
        {}, views, [this] { return effectiveAppearance(); }, [&] { fAppearance = appearance; });
}

void QOView::announceEffectiveAppearanceChange() {
    std::vector<QOView*> views;
    _collectAppearanceInheritors(this, true, views);
    for (QOView* v : views)
        v->willChangeValueForKey(QOSTR("effectiveAppearance"));
    for (QOView* v : views) {
        v->didChangeValueForKey(QOSTR("effectiveAppearance"));
        v->viewDidChangeEffectiveAppearance();
    }
}

QOUserInterfaceLayoutDirection QOView::userInterfaceLayoutDirection() const {
    // Follows the application's direction until one is set on the view. The flag is needed because
    // each value of the direction is a valid choice and none can stand for "not set".
    return fHasDirectionOverride ? fDirection : QOApplicationUserInterfaceLayoutDirection();
}

void QOView::setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirection direction) {
    fHasDirectionOverride = true;
    fDirection = direction;
}
