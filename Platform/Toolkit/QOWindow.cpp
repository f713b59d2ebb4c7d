/*
 * Keeps a window's frame, visibility, key and main status, first responder, children and sheet in
 * step with the application object and the backend surface that shows it. The surface may be made
 * later than the window, so setters store their value first and tell the backend only once a
 * surface exists. Frame changes go through setFrameInternal, ordering through orderIn and
 * orderOut, events through sendEvent and routeMouse, and redraws from _setNeedsDisplayInRect to
 * displayIfNeeded. Delegates, observers and view handlers run in the middle of these steps and may
 * change the window, so many methods hold strong references and walk copies of lists.
 */
#include "Platform/Toolkit/QOWindow.h"

#include "Platform/Toolkit/QOGestureRecognizer.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOBackend.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOLayoutEngine.h"
#include "Platform/Toolkit/QOScreen.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOViewController.h"

#include <algorithm>
#include <cmath>

// Delegate methods are looked up by selector at run time, in postNotification and performClose, so
// a delegate may implement just the ones it cares about.
QO_DEFINE_PROTOCOL(QOWindowDelegate, {})

QO_DEFINE_CLASS(QOWindow, QOResponder)
QO_READONLY_PROPERTY("firstResponder", firstResponder)
QO_READONLY_PROPERTY("effectiveAppearance", effectiveAppearance)
QO_METHOD(orderFront, "orderFront:")
QO_METHOD(orderBack, "orderBack:")
QO_METHOD(orderOut, "orderOut:")
QO_METHOD(makeKeyAndOrderFront, "makeKeyAndOrderFront:")
QO_METHOD(performClose, "performClose:")
QO_METHOD(close, "close")
QO_METHOD(becomeKeyWindow, "becomeKeyWindow")
QO_METHOD(resignKeyWindow, "resignKeyWindow")
QO_METHOD(becomeMainWindow, "becomeMainWindow")
QO_METHOD(resignMainWindow, "resignMainWindow")
QO_METHOD(sendEvent, "sendEvent:")
QO_METHOD(_toolbarLikeAreaShouldDragWindow, "_toolbarLikeAreaShouldDragWindow")
QO_METHOD(performWindowDragWithEvent, "performWindowDragWithEvent:")
QO_METHOD(selectNextKeyView, "selectNextKeyView:")
QO_METHOD(selectPreviousKeyView, "selectPreviousKeyView:")
QO_METHOD(undo, "undo:")
QO_METHOD(redo, "redo:")
QO_METHOD(_endLiveResize, "_endLiveResize")
QO_END_CLASS

namespace {
// Raised before use, so the first window gets 1 and 0 stays free to mean "no window", as
// windowNumberAtPoint_belowWindowWithWindowNumber returns it.
long gLastWindowNumber = 0;

// An empty rectangle counts as 0, so a screen that does not overlap the frame cannot win in
// ScreenForFrame.
double Area(const QORect& r) {
    return QORectIsEmpty(r) ? 0 : r.size.width * r.size.height;
}

// The screen holding the largest part of `frame`, or null.
QOScreen* ScreenForFrame(QORect frame) {
    QOScreen* best = nullptr;
    double bestArea = 0;
    QOArray* screens = QOScreen::screens();
    for (QOObject* o : *screens) {
        QOScreen* s = static_cast<QOScreen*>(o);
        double a = Area(QOIntersectionRect(s->frame(), frame));
        // The comparison is strict: on a tie the earlier screen stays, and an overlap of 0 never
        // counts. A frame 800 by 600 at x = 1600, with screens 1920 wide side by side, covers 320
        // x 600 = 192000 of the first and 480 x 600 = 288000 of the second, so the second is
        // chosen.
        if (a > bestArea) {
            bestArea = a;
            best = s;
        }
    }
    return best;
}

// The first screen in the list, or null without screens. It stands in for scale and centring when
// the window lies on no screen.
QOScreen* PrimaryScreen() {
    QOArray* screens = QOScreen::screens();
    return screens->count() ? static_cast<QOScreen*>(screens->objectAtIndex(0)) : nullptr;
}

// Visits the view before its subviews. The view is held because `fn` may remove it, and the
// subviews are copied with strong references because `fn` may change the list. The copy is taken
// after `fn(view)`, so subviews added by that call are visited too.
void SendToTree(QOView* view, void (*fn)(QOView*)) {
    if (!view) return;
    QOStrong<QOView> keep(view);
    fn(view);
    for (QOView* sub : std::vector<QOStrong<QOView>>(view->_subviews()))
        SendToTree(sub, fn);
}

// Picks the slot in fMouseDownView, keeping the index within 0 to 2: button 4 gives 2, so all
// further buttons share the last slot, and a negative number gives 0.
long ButtonIndex(QOEvent* event) {
    long b = event->buttonNumber();
    return b < 0 ? 0 : (b > 2 ? 2 : b);
}

// Sends a button's down, up or drag to the view's handler for that button.
void SendButtonEvent(QOView* view, QOEvent* event) {
    switch (event->type()) {
    case QOEventTypeLeftMouseDown:
        return view->mouseDown(event);
    case QOEventTypeRightMouseDown:
        return view->rightMouseDown(event);
    case QOEventTypeOtherMouseDown:
        return view->otherMouseDown(event);
    case QOEventTypeLeftMouseUp:
        return view->mouseUp(event);
    case QOEventTypeRightMouseUp:
        return view->rightMouseUp(event);
    case QOEventTypeOtherMouseUp:
        return view->otherMouseUp(event);
    case QOEventTypeLeftMouseDragged:
        return view->mouseDragged(event);
    case QOEventTypeRightMouseDragged:
        return view->rightMouseDragged(event);
    case QOEventTypeOtherMouseDragged:
        return view->otherMouseDragged(event);
    default:
        return;
    }
}

// Sends an event-handling selector to an owner that may not be a responder.
void SendToOwner(QOObject* owner, QOSel sel, QOEvent* event) {
    // An owner that does not implement the selector is passed over silently; tracking areas may
    // have owners that handle just some of the events.
    if (owner && owner->respondsToSelector(sel)) owner->performSelector_withObject(sel, event);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Creation.

QOWindow::QOWindow() = default;

// An empty content rectangle with a title bar gives a frame of zero width and just the bar's
// height. The surface is made at once, since `defer` is false.
QOWindow* QOWindow::init() {
    return initWithContentRect_styleMask_backing_defer(QOZeroRect, QOWindowStyleMaskTitled,
                                                       QOBackingStoreBuffered, false);
}

QOWindow* QOWindow::initWithContentRect_styleMask_backing_defer(QORect contentRect, QOWindowStyleMask style,
                                                                QOBackingStoreType backing, bool defer) {
    return initWithContentRect_styleMask_backing_defer_screen(contentRect, style, backing, defer, nullptr);
}

// With a screen given, `contentRect` is relative to that screen's origin: x = 100 on a screen
// starting at 1920 becomes 2020. The frame must be set before the content view, which takes its
// size from it, and the surface comes last, when the window's other state is in place.
QOWindow* QOWindow::initWithContentRect_styleMask_backing_defer_screen(QORect contentRect,
                                                                       QOWindowStyleMask style,
                                                                       QOBackingStoreType backing, bool defer,
                                                                       QOScreen* screen) {
    QO_DEBUG_CHECK(QOIsMainThread(), "toolkit objects live on the main thread");
    fStyleMask = style;
    fBacking = backing;
    if (screen) contentRect = QOOffsetRect(contentRect, screen->frame().origin.x, screen->frame().origin.y);
    fFrame = frameRectForContentRect(contentRect);
    fWindowNumber = ++gLastWindowNumber;
    // The window as its own first responder means that no view holds the status; becomeKeyWindow
    // and makeFirstResponder test for exactly this.
    fFirstResponder = this;
    QOApp->_windowDidInit(this);
    // Adopt takes over the reference that `new` gave, so once this statement ends only the
    // window's own reference keeps the view.
    setContentView(QOStrong<QOView>::Adopt((new QOView)->initWithFrame(QOZeroRect)));
    // Set directly and not through _screenConfigurationDidChange, so that creating a window
    // announces no change of screen or scale. Off every screen the primary screen's scale is used,
    // and without any screen the scale is 1.
    fScreen = ScreenForFrame(fFrame);
    QOScreen* scaleScreen = fScreen ? fScreen.get() : PrimaryScreen();
    fBackingScale = scaleScreen ? scaleScreen->backingScaleFactor() : 1;
    fDeferred = defer;
    if (!defer) ensureSurface();
    return this;
}

// The flag is set before the backend is called, so a nested call returns at once. The frame and
// the parent are sent here because changes made to them earlier, without a surface, did not reach
// the backend.
void QOWindow::ensureSurface() {
    if (fHasSurface) return;
    fHasSurface = true;
    QOBackend::Current()->createSurface(this);
    QOBackend::Current()->setSurfaceFrame(this, fFrame);
    if (fParentWindow)
        QOBackend::Current()->setSurfaceParent(
            this, fParentWindow, fParentWindow->convertRectFromScreen(fFrame), fPlacementEdge, fPlacement);
}

// Children and the sheet can outlive this window when others hold them, so their links back to it
// are cleared before the references are let go. The views leave the window before its surface is
// destroyed, and the superclass's dealloc comes last.
void QOWindow::dealloc() {
    QOApp->_windowWillDealloc(this);
    for (QOWindow* child : fChildWindows)
        child->fParentWindow = nullptr;
    fChildWindows.clear();
    if (fAttachedSheet) {
        fAttachedSheet->fSheetParent = nullptr;
        fAttachedSheet.reset();
    }
    for (QOStrong<QOView>& v : fMouseDownView)
        v.reset();
    // Moved out of the member first, so code that runs while the views leave finds no content
    // view. The next responder is cleared only when it is this window; one set by somebody else
    // stays.
    if (QOStrong<QOView> content = std::move(fContentView)) {
        content->setWindowForSubtree(nullptr);
        if (content->nextResponder() == this) content->setNextResponder(nullptr);
    }
    if (fHasSurface) QOBackend::Current()->destroySurface(this);
    _layoutTearDown();
    QOResponder::dealloc();
}

QOWindow::~QOWindow() = default;

// ---------------------------------------------------------------------------------------------
// Frame and content.

QORect QOWindow::contentRectForFrameRect_styleMask(QORect frame, QOWindowStyleMask style) {
    // The title bar lies at the top and y grows upwards, so only the height changes and the origin
    // stays. A frame lower than the bar gives a height of 0, not a negative one. With full-size
    // content the content covers the bar, and nothing is taken off.
    if ((style & QOWindowStyleMaskTitled) && !(style & QOWindowStyleMaskFullSizeContentView))
        frame.size.height = std::max(0.0, frame.size.height - kQOWindowTitleBarHeight);
    return frame;
}

// Undoes contentRectForFrameRect_styleMask for the same style. The round trip returns the same
// frame unless the frame was lower than the title bar, where the height was cut to 0.
QORect QOWindow::frameRectForContentRect_styleMask(QORect content, QOWindowStyleMask style) {
    if ((style & QOWindowStyleMaskTitled) && !(style & QOWindowStyleMaskFullSizeContentView))
        content.size.height += kQOWindowTitleBarHeight;
    return content;
}

QORect QOWindow::contentRectForFrameRect(QORect frame) const {
    return contentRectForFrameRect_styleMask(frame, fStyleMask);
}

QORect QOWindow::frameRectForContentRect(QORect content) const {
    return frameRectForContentRect_styleMask(content, fStyleMask);
}

// The part of the window below the title bar, in window coordinates. Unlike
// contentRectForFrameRect it leaves the bar out even with full-size content;
// beginSheet_completionHandler hangs sheets from its top edge.
QORect QOWindow::contentLayoutRect() const {
    double h = fFrame.size.height;
    if (fStyleMask & QOWindowStyleMaskTitled) h = std::max(0.0, h - kQOWindowTitleBarHeight);
    return QOMakeRect(0, 0, fFrame.size.width, h);
}

QOSize QOWindow::contentMinSize() const {
    return contentRectForFrameRect(QOMakeRect(0, 0, fMinSize.width, fMinSize.height)).size;
}
// Limits are stored for the frame and converted on each call. After a change of style mask the
// frame's limit is therefore the same, while the content limit read back may differ by the title
// bar's height.
void QOWindow::setContentMinSize(QOSize size) {
    setMinSize(frameRectForContentRect(QOMakeRect(0, 0, size.width, size.height)).size);
}
QOSize QOWindow::contentMaxSize() const {
    return contentRectForFrameRect(QOMakeRect(0, 0, fMaxSize.width, fMaxSize.height)).size;
}
void QOWindow::setContentMaxSize(QOSize size) {
    setMaxSize(frameRectForContentRect(QOMakeRect(0, 0, size.width, size.height)).size);
}

// The new view is held first because it may be a descendant of the old content view, whose release
// could free it. It leaves its former superview, gets its size, and only then joins the window, so
// it already has its final frame when it learns of the window. Null leaves the window without
// content; the same view again does nothing.
void QOWindow::setContentView(QOView* view) {
    if (view == fContentView.get()) return;
    QOStrong<QOView> keep(view);
    if (QOStrong<QOView> old = std::move(fContentView)) old->_setWindowAsTopLevel(nullptr);
    if (!view) return;
    if (view->superview()) view->removeFromSuperview();
    fContentView = view;
    QORect content = contentRectForFrameRect(fFrame);
    view->setFrame(QOMakeRect(0, 0, content.size.width, content.size.height));
    view->_setWindowAsTopLevel(this);
}

// The frame stays as it is and the content view takes up the difference: dropping the titled style
// makes the content taller by the height of the bar.
void QOWindow::setStyleMask(QOWindowStyleMask mask) {
    fStyleMask = mask;
    if (fContentView) fContentView->setFrameSize(contentRectForFrameRect(fFrame).size);
    if (fHasSurface) QOBackend::Current()->setSurfaceStyle(this, fStyleMask);
}

void QOWindow::setMinSize(QOSize size) {
    fMinSize = size;
    if (fHasSurface) QOBackend::Current()->setSurfaceSizeLimits(this, fMinSize, fMaxSize);
}

void QOWindow::setMaxSize(QOSize size) {
    fMaxSize = size;
    if (fHasSurface) QOBackend::Current()->setSurfaceSizeLimits(this, fMinSize, fMaxSize);
}

void QOWindow::setFrame_display(QORect frame, bool display) {
    setFrameInternal(frame, display, true, true);
}

void QOWindow::setFrame_display_animate(QORect frame, bool display, bool) {
    // Frames change at once: nothing in the system waits on a window's own resize animation.
    setFrameInternal(frame, display, true, true);
}

void QOWindow::setFrameOrigin(QOPoint origin) {
    setFrame_display(QORect{origin, fFrame.size}, false);
}

// The origin is the lower left corner, so the height is subtracted: a top left y of 900 with a
// height of 600 gives an origin y of 300.
void QOWindow::setFrameTopLeftPoint(QOPoint point) {
    setFrameOrigin(QOMakePoint(point.x, point.y - fFrame.size.height));
}

// The lower left corner stays where it is, so the window grows upwards and to the right: content
// going from 400 to 500 high raises the top edge by 100.
void QOWindow::setContentSize(QOSize size) {
    QORect content = contentRectForFrameRect(fFrame);
    content.size = size;
    setFrame_display(frameRectForContentRect(content), true);
}

// The new frame is stored before anything is told of it, so callbacks read the new value and a
// nested call with the same frame ends at once. Content, children and surface follow before the
// notifications, so observers find them already moved. A mere move does not display, since the
// views' contents have not changed size.
void QOWindow::setFrameInternal(QORect frame, bool display, bool notifyMove, bool notifyResize) {
    if (frame == fFrame) return;
    QOStrong<QOWindow> keep(this);
    QORect old = fFrame;
    fFrame = frame;
    bool moved = old.origin != frame.origin;
    bool resized = old.size != frame.size;
    if (resized && fContentView) fContentView->setFrameSize(contentRectForFrameRect(frame).size);
    if (moved) moveChildren(QOMakePoint(frame.origin.x - old.origin.x, frame.origin.y - old.origin.y));
    if (fHasSurface) QOBackend::Current()->setSurfaceFrame(this, fFrame);
    _screenConfigurationDidChange();
    if (moved && notifyMove) postNotification(QOWindowDidMoveNotification, "windowDidMove:");
    if (resized && notifyResize) postNotification(QOWindowDidResizeNotification, "windowDidResize:");
    if (display && resized) displayIfNeeded();
}

// Shifts children and the sheet by the same distance as the window; each child moves its own
// children through its own frame change. A window going from (100, 100) to (130, 90) takes a child
// at (200, 150) to (230, 140). The list is copied because a child's move notification may add or
// remove children.
void QOWindow::moveChildren(QOPoint delta) {
    for (QOWindow* child : std::vector<QOStrong<QOWindow>>(fChildWindows)) {
        QORect f = child->frame();
        child->setFrameOrigin(QOMakePoint(f.origin.x + delta.x, f.origin.y + delta.y));
    }
    if (fAttachedSheet) {
        QORect f = fAttachedSheet->frame();
        fAttachedSheet->setFrameOrigin(QOMakePoint(f.origin.x + delta.x, f.origin.y + delta.y));
    }
}

QOScreen* QOWindow::screen() const {
    return fScreen.get();
}

double QOWindow::backingScaleFactor() const {
    return fBackingScale;
}

// A scale reported for the surface takes precedence over the screen's; 0 or less is stored as 0
// and means there is none. The views are redrawn only if the scale in effect changes: a surface
// scale of 2 on a screen of scale 2 alters nothing.
void QOWindow::_setSurfaceBackingScale(double scale) {
    const double set = scale > 0 ? scale : 0;
    if (set == fSurfaceScale) return;
    QOStrong<QOWindow> keep(this);
    fSurfaceScale = set;
    const double before = fBackingScale;
    _screenConfigurationDidChange();
    if (fBackingScale != before) setViewsNeedDisplay(true);
}

// Both the screen and the scale are stored before the first notification, so an observer of either
// reads the new pair. Off every screen fScreen becomes null while the scale comes from the primary
// screen. Views take over the new scale before their own hook runs.
void QOWindow::_screenConfigurationDidChange() {
    QOScreen* screen = ScreenForFrame(fFrame);
    QOScreen* scaleScreen = screen ? screen : PrimaryScreen();
    double scale = fSurfaceScale > 0 ? fSurfaceScale : (scaleScreen ? scaleScreen->backingScaleFactor() : 1);
    bool screenChanged = screen != fScreen.get();
    bool scaleChanged = scale != fBackingScale;
    if (screenChanged) fScreen = screen;
    fBackingScale = scale;
    if (screenChanged) postNotification(QOWindowDidChangeScreenNotification, "windowDidChangeScreen:");
    if (scaleChanged) {
        postNotification(QOWindowDidChangeBackingPropertiesNotification, "windowDidChangeBackingProperties:");
        sendToViewTree([](QOView* v) {
            QOViewInheritContentsScale(v);
            v->viewDidChangeBackingProperties();
        });
    }
}

// Only the top edge is constrained. With a visible area from 0 to 1000, a frame at y = 600 and 500
// high moves down to y = 500. One 1200 high is cut to 1000 if the window is resizable; otherwise
// it ends at y = -200, its top still in view and its bottom hanging out. Without a screen the
// frame comes back as it was.
QORect QOWindow::constrainFrameRect_toScreen(QORect frame, QOScreen* screen) const {
    if (!screen) return frame;
    QORect vf = screen->visibleFrame();
    if (QORectGetMaxY(frame) > QORectGetMaxY(vf)) {
        if (frame.size.height > vf.size.height && (fStyleMask & QOWindowStyleMaskResizable))
            frame.size.height = vf.size.height;
        frame.origin.y = QORectGetMaxY(vf) - frame.size.height;
    }
    return frame;
}

// Rounds down to a whole origin: a window 801 wide in a visible area of 1440 from 0 gives 720 -
// 400.5 = 319.5, so 319. Without any screen the window stays where it is.
void QOWindow::center() {
    QOScreen* s = fScreen ? fScreen.get() : PrimaryScreen();
    if (!s) return;
    QORect vf = s->visibleFrame();
    setFrameOrigin(QOMakePoint(std::floor(QORectGetMidX(vf) - fFrame.size.width / 2),
                               std::floor(QORectGetMidY(vf) - fFrame.size.height / 2)));
}

// -- Conversions.

QORect QOWindow::convertRectToScreen(QORect rect) const {
    // Window coordinates start at the frame's lower left corner, so the conversions to and from
    // the screen are mere shifts by the frame's origin; sizes and scale are not touched.
    return QOOffsetRect(rect, fFrame.origin.x, fFrame.origin.y);
}
QORect QOWindow::convertRectFromScreen(QORect rect) const {
    return QOOffsetRect(rect, -fFrame.origin.x, -fFrame.origin.y);
}
QOPoint QOWindow::convertPointToScreen(QOPoint p) const {
    return QOMakePoint(p.x + fFrame.origin.x, p.y + fFrame.origin.y);
}
QOPoint QOWindow::convertPointFromScreen(QOPoint p) const {
    return QOMakePoint(p.x - fFrame.origin.x, p.y - fFrame.origin.y);
}
// The origin is scaled as well as the size, and nothing is rounded: at scale 1.5 a width of 101
// becomes 151.5. Callers that need whole pixels must round themselves.
QORect QOWindow::convertRectToBacking(QORect r) const {
    double s = fBackingScale;
    return QOMakeRect(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s);
}
QORect QOWindow::convertRectFromBacking(QORect r) const {
    double s = fBackingScale;
    return QOMakeRect(r.origin.x / s, r.origin.y / s, r.size.width / s, r.size.height / s);
}

// ---------------------------------------------------------------------------------------------
// Ordering, key and main.

void QOWindow::setLevel(QOWindowLevel level) {
    if (level == fLevel) return;
    fLevel = level;
    // A visible window is reported as ordered again, so that the application can place it by its
    // new level. A hidden one is reported when it next orders in.
    if (fVisible) QOApp->_windowDidOrder(this, QOWindowAbove, nullptr);
}

// The appearance calls enclose the moment of showing: the first comes while the window is still
// hidden, the second once its surface is visible, and neither comes when it was visible already.
// Children and the sheet are ordered in after their parent, so they end up above it.
void QOWindow::orderIn(QOWindowOrderingMode place, QOWindow* relativeTo) {
    QOStrong<QOWindow> keep(this);
    ensureSurface();
    bool wasVisible = fVisible;
    if (!wasVisible) sendAppearanceTransition(true, false);
    fVisible = true;
    QOApp->_windowDidOrder(this, place, relativeTo);
    if (!wasVisible) {
        QOBackend::Current()->setSurfaceVisible(this, true);
        sendAppearanceTransition(true, true);
    }
    for (QOWindow* child : std::vector<QOStrong<QOWindow>>(fChildWindows))
        child->orderIn(QOWindowAbove, this);
    if (fAttachedSheet) fAttachedSheet->orderIn(QOWindowAbove, this);
    // Rectangles marked while the window was hidden were recorded but not scheduled. Passing the
    // recorded one back leaves it unchanged and schedules the display.
    if (fViewsNeedDisplay) _setNeedsDisplayInRect(fDirtyRect);
}

void QOWindow::orderFront(QOObject*) {
    orderIn(QOWindowAbove, nullptr);
}

void QOWindow::orderBack(QOObject*) {
    orderIn(QOWindowBelow, nullptr);
}

void QOWindow::orderFrontRegardless() {
    orderIn(QOWindowAbove, nullptr);
}

void QOWindow::orderWindow_relativeTo(QOWindowOrderingMode place, long otherWindowNumber) {
    if (place == QOWindowOut) {
        orderOut(nullptr);
        return;
    }
    orderIn(place, QOApp->windowWithWindowNumber(otherWindowNumber));
}

namespace {
// Gives key (or main) status to the frontmost visible window that can take it.
void PassStatus(QOWindow* leaving, bool key) {
    // Walks a copy because making a window key or main calls delegates that may reorder windows.
    // The leaving window is skipped by identity; windows that cannot take the status, such as
    // borderless ones for key, are passed over. If none can, nobody gets it.
    for (QOWindow* w : std::vector<QOStrong<QOWindow>>(QOApp->_orderedWindows())) {
        if (w == leaving) continue;
        if (key && w->canBecomeKeyWindow()) {
            w->makeKeyWindow();
            return;
        }
        if (!key && w->canBecomeMainWindow()) {
            w->makeMainWindow();
            return;
        }
    }
}
} // namespace

// Children and the sheet go first, while their parent is still visible. The status is passed on
// only after this window is hidden and has resigned, so the window that takes over does not find
// it still key or main.
void QOWindow::orderOut(QOObject*) {
    if (!fVisible) return;
    QOStrong<QOWindow> keep(this);
    for (QOWindow* child : std::vector<QOStrong<QOWindow>>(fChildWindows))
        child->orderOut(nullptr);
    if (fAttachedSheet) fAttachedSheet->orderOut(nullptr);
    sendAppearanceTransition(false, false);
    fVisible = false;
    QOBackend::Current()->setSurfaceVisible(this, false);
    QOApp->_windowDidOrder(this, QOWindowOut, nullptr);
    sendAppearanceTransition(false, true);
    // Asked only now, because the appearance callbacks above may have moved the status to another
    // window already.
    bool wasKey = isKeyWindow();
    bool wasMain = isMainWindow();
    if (wasKey) {
        QOApp->_setKeyWindow(nullptr);
        resignKeyWindow();
    }
    if (wasMain) {
        QOApp->_setMainWindow(nullptr);
        resignMainWindow();
    }
    // A sheet gives key status back to the window it hangs on, ahead of whichever window is
    // frontmost.
    if (wasKey) {
        if (fSheetParent && fSheetParent->isVisible())
            fSheetParent->makeKeyWindow();
        else
            PassStatus(this, true);
    }
    // makeKeyWindow also makes its window main when it can, so this pass is needed only if there
    // is still no main window.
    if (wasMain && !QOApp->mainWindow()) PassStatus(this, false);
}

void QOWindow::makeKeyAndOrderFront(QOObject*) {
    orderIn(QOWindowAbove, nullptr);
    makeKeyWindow();
}

// The old window resigns while the application has no key window, so its isKeyWindow is already
// false in its callbacks; the new one is recorded before its own callbacks, so there it is true.
// The backend is asked for focus only on an actual change.
void QOWindow::makeKeyWindow() {
    if (!canBecomeKeyWindow()) return;
    QOStrong<QOWindow> keep(this);
    QOWindow* old = QOApp->keyWindow();
    if (old != this) {
        if (old) {
            QOStrong<QOWindow> keepOld(old);
            QOApp->_setKeyWindow(nullptr);
            old->resignKeyWindow();
        }
        QOApp->_setKeyWindow(this);
        becomeKeyWindow();
        if (fHasSurface) QOBackend::Current()->requestFocus(this);
    }
    // Tried even when the window was key already. A utility window or a sheet takes key status
    // only, and the former main window stays main.
    if (canBecomeMainWindow()) makeMainWindow();
}

void QOWindow::makeMainWindow() {
    if (!canBecomeMainWindow()) return;
    QOWindow* old = QOApp->mainWindow();
    if (old == this) return;
    QOStrong<QOWindow> keep(this);
    if (old) {
        QOStrong<QOWindow> keepOld(old);
        QOApp->_setMainWindow(nullptr);
        old->resignMainWindow();
    }
    QOApp->_setMainWindow(this);
    becomeMainWindow();
}

bool QOWindow::isKeyWindow() const {
    return QOApp->keyWindow() == this;
}

bool QOWindow::isMainWindow() const {
    return QOApp->mainWindow() == this;
}

// A sheet can be key whatever its style; other windows need a title bar or a resizable edge.
// Visibility is not asked here, unlike in canBecomeMainWindow.
bool QOWindow::canBecomeKeyWindow() const {
    return isSheet() || (fStyleMask & (QOWindowStyleMaskTitled | QOWindowStyleMaskResizable)) != 0;
}

bool QOWindow::canBecomeMainWindow() const {
    return fVisible && !isSheet() && (fStyleMask & QOWindowStyleMaskTitled) &&
           !(fStyleMask & QOWindowStyleMaskUtilityWindow);
}

// The initial first responder is used only while no view holds the status, so a window that
// becomes key again keeps the view that had it. It is held weakly and may have moved to another
// window meanwhile, hence both checks.
void QOWindow::becomeKeyWindow() {
    QOStrong<QOView> initial = fInitialFirstResponder.lock();
    if (fFirstResponder == this && initial && initial->window() == this) makeFirstResponder(initial);
    postNotification(QOWindowDidBecomeKeyNotification, "windowDidBecomeKey:");
    windowChangedKeyState();
}

void QOWindow::resignKeyWindow() {
    postNotification(QOWindowDidResignKeyNotification, "windowDidResignKey:");
    windowChangedKeyState();
}

void QOWindow::becomeMainWindow() {
    postNotification(QOWindowDidBecomeMainNotification, "windowDidBecomeMain:");
}

void QOWindow::resignMainWindow() {
    postNotification(QOWindowDidResignMainNotification, "windowDidResignMain:");
}

void QOWindow::windowChangedKeyState() {
    sendToViewTree([](QOView* v) { v->_windowChangedKeyState(); });
    _focusRingMayHaveChanged();
}

void QOWindow::sendAppearanceTransition(bool appearing, bool ending) {
    QOStrong<QOView> content = fContentView;
    if (content && !content->isHidden()) content->sendAppearanceTransition(appearing, ending);
}

void QOWindow::sendToViewTree(void (*fn)(QOView*)) {
    SendToTree(fContentView, fn);
}

// The flag stops a second close from the delegate's windowWillClose: or a sheet's handler. A
// window that is itself a sheet is ended with the abort code first, so its handler runs. The flag
// is cleared at the end, so a window shown again can be closed again.
void QOWindow::close() {
    if (fClosing) return;
    QOStrong<QOWindow> keep(this);
    fClosing = true;
    postNotification(QOWindowWillCloseNotification, "windowWillClose:");
    if (fSheetParent) fSheetParent->endSheet_returnCode(this, QOModalResponseAbort);
    orderOut(nullptr);
    if (fParentWindow) fParentWindow->removeChildWindow(this);
    fClosing = false;
}

// Only this path asks the delegate; close() does not. A delegate without windowShouldClose: counts
// as agreeing, and one that answers false leaves the window open with a beep.
void QOWindow::performClose(QOObject*) {
    QOStrong<QOWindow> keep(this);
    QOObject* delegate = _delegateObject();
    QOSel sel("windowShouldClose:");
    if (delegate && delegate->respondsToSelector(sel) &&
        !delegate->performSelector_withObject(sel, this).asBool()) {
        QOApp->beep();
        return;
    }
    close();
}

// ---------------------------------------------------------------------------------------------
// Responders.

bool QOWindow::makeFirstResponder(QOResponder* responder) {
    // Null asks for the status to go back to the window itself. A view must already be in this
    // window and the target must accept, and both are checked before the present holder is asked
    // to resign, so a refused request disturbs nothing.
    QOResponder* target = responder ? responder : this;
    if (target == fFirstResponder) return true;
    if (target != this) {
        if (target->isKindOfClass(QOView::Class()) && static_cast<QOView*>(target)->window() != this)
            return false;
        if (!target->acceptsFirstResponder()) return false;
    }
    QOStrong<QOResponder> keepOld(fFirstResponder);
    QOStrong<QOResponder> keepNew(target);
    QOResponder* before = fFirstResponder;
    // The serial reveals a nested change made during the resignation. If it is 5 here and the old
    // responder makes view B first responder, it reads 6 afterwards: a request for view C must
    // then ask B to resign too, and a request for the window itself is done.
    const uint64_t serial = fFirstResponderSerial;
    if (before && before != this && !before->resignFirstResponder()) return false;
    if (fFirstResponderSerial != serial) {
        // The resignation handed the status on itself (a field editor's Tab moving to the next
        // key view): a request to give the status up is done; another one goes on from there.
        if (target == this || target == fFirstResponder) return true;
        QOStrong<QOResponder> keepTaker(fFirstResponder);
        if (fFirstResponder != this && !fFirstResponder->resignFirstResponder()) return false;
    }
    willChangeValueForKey(QOSTR("firstResponder"));
    // The window holds the status while the target is becoming first responder, so a nested
    // makeFirstResponder does not ask the half-ready target to resign. If the target refuses, the
    // status stays with the window and the result is false; the old responder does not get it
    // back.
    fFirstResponder = this;
    ++fFirstResponderSerial;
    bool accepted = target == this || target->becomeFirstResponder();
    // A responder that handed the status on while becoming it (a text field to its field
    // editor) keeps the hand-over.
    if (accepted && fFirstResponder == this) fFirstResponder = target;
    didChangeValueForKey(QOSTR("firstResponder"));
    _focusRingMayHaveChanged();
    return accepted;
}

// ---------------------------------------------------------------------------------------------
// Child windows and sheets.

void QOWindow::addChildWindow_ordered(QOWindow* child, QOWindowOrderingMode place) {
    if (!child || child == this) return;
    for (QOWindow* p = this; p; p = p->fParentWindow)
        if (p == child) return; // no cycles
    // Held because leaving its former parent drops that parent's reference. Adding a child that is
    // already here moves it to the end of the list.
    QOStrong<QOWindow> keep(child);
    if (child->fParentWindow) child->fParentWindow->removeChildWindow(child);
    fChildWindows.push_back(keep);
    child->fParentWindow = this;
    // The backend wants the child's frame in the parent's coordinates. A child without a surface
    // is told of its parent in ensureSurface.
    if (child->fHasSurface)
        QOBackend::Current()->setSurfaceParent(child, this, convertRectFromScreen(child->frame()),
                                               child->fPlacementEdge, child->fPlacement);
    // Under a hidden parent the child is only recorded; the parent's orderIn shows it later.
    if (fVisible && place != QOWindowOut) child->orderIn(place, this);
}

// The child stays on screen if it was visible. Its surface no longer has a parent, so its frame is
// passed in screen coordinates.
void QOWindow::removeChildWindow(QOWindow* child) {
    auto it = std::find(fChildWindows.begin(), fChildWindows.end(), child);
    if (it == fChildWindows.end()) return;
    QOStrong<QOWindow> keep(child);
    child->fParentWindow = nullptr;
    fChildWindows.erase(it);
    if (child->fHasSurface)
        QOBackend::Current()->setSurfaceParent(child, nullptr, child->frame(), child->fPlacementEdge,
                                               child->fPlacement);
}

// Only records the values. They reach the backend with the next setSurfaceParent, so they must be
// set before the child is added or, for a child already added, before its surface is made.
void QOWindow::_setSurfacePlacement(QOSurfacePlacement placement, QOSurfaceEdge edge) {
    fPlacement = placement;
    fPlacementEdge = edge;
}

QOArray* QOWindow::childWindows() const {
    return QOArrayOf(fChildWindows);
}

void QOWindow::setParentWindow(QOWindow* parent) {
    if (parent == fParentWindow) return;
    if (parent)
        parent->addChildWindow_ordered(this, QOWindowAbove);
    else if (fParentWindow)
        fParentWindow->removeChildWindow(this);
}

// A refused sheet's handler hears the abort code at once, so its caller does not wait for an end
// that never comes. Asking again for the sheet already attached leaves that one and its first
// handler as they are.
void QOWindow::beginSheet_completionHandler(QOWindow* sheet, std::function<void(QOModalResponse)> handler) {
    if (!sheet || sheet == this || fAttachedSheet || sheet->fSheetParent) {
        // One sheet at a time: a second one is refused at once.
        if (handler && sheet != fAttachedSheet) handler(QOModalResponseAbort);
        return;
    }
    fAttachedSheet = sheet;
    sheet->fSheetParent = this;
    sheet->fSheetHandler = std::move(handler);
    QORect content = contentLayoutRect();
    QORect f = sheet->frame();
    // Centres the sheet and puts its top at the bottom of the title bar. With the parent at (100,
    // 200), 1000 wide and its layout area 600 high, a sheet of 400 by 250 goes to x = 100 + 300 =
    // 400 and y = 200 + 600 - 250 = 550.
    sheet->setFrameOrigin(QOMakePoint(std::floor(fFrame.origin.x + (fFrame.size.width - f.size.width) / 2),
                                      fFrame.origin.y + QORectGetMaxY(content) - f.size.height));
    sheet->ensureSurface();
    QOBackend::Current()->beginSheetOverlay(this, sheet);
    // On a hidden window the sheet stays attached but unseen; orderIn brings it up together with
    // the window.
    if (fVisible) {
        sheet->orderIn(QOWindowAbove, this);
        sheet->makeKeyWindow();
    }
}

// The handler is taken out before anything else runs, so a nested end cannot call it twice. The
// sheet is ordered out while it still knows its parent, which lets orderOut hand key status back.
// The handler comes last, when no sheet is attached any more, so it may begin the next one.
void QOWindow::endSheet_returnCode(QOWindow* sheet, QOModalResponse code) {
    if (!sheet || sheet != fAttachedSheet) return;
    QOStrong<QOWindow> keep(this);
    std::function<void(QOModalResponse)> handler = std::move(sheet->fSheetHandler);
    sheet->fSheetHandler = nullptr;
    bool sheetWasKey = sheet->isKeyWindow();
    QOBackend::Current()->endSheetOverlay(this, sheet);
    sheet->orderOut(nullptr);
    sheet->fSheetParent = nullptr;
    QOStrong<QOWindow> ended = std::move(fAttachedSheet); // held until the handler has run
    if (sheetWasKey && fVisible) makeKeyWindow();
    if (handler) handler(code);
}

// ---------------------------------------------------------------------------------------------
// Identity.

QOWindow* QOWindow::windowWithWindowNumber(long windowNumber) {
    return QOApp->windowWithWindowNumber(windowNumber);
}

QOArray* QOWindow::windowNumbersWithOptions(QOWindowNumberListOptions) {
    QOMutableArray* numbers = QOMutableArray::mutableArray();
    for (QOWindow* w : QOApp->_orderedWindows())
        numbers->addObject(QONumber::numberWithInteger(w->windowNumber()));
    return numbers;
}

// The point is in screen coordinates. With 0 the search starts at the front; otherwise windows are
// skipped up to and including the given one. In the order 5, 3, 8, asking below 3 tests only 8. A
// number not in the list skips them all and gives 0.
long QOWindow::windowNumberAtPoint_belowWindowWithWindowNumber(QOPoint point, long belowWindowNumber) {
    bool passed = belowWindowNumber == 0;
    for (QOWindow* w : QOApp->_orderedWindows()) {
        if (!passed) {
            passed = w->windowNumber() == belowWindowNumber;
            continue;
        }
        if (!w->ignoresMouseEvents() && QOPointInRect(point, w->frame())) return w->windowNumber();
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Delegate, controller, look.

QOWindowDelegate* QOWindow::delegate() const {
    return qo_protocol_cast<QOWindowDelegate>(_delegateObject());
}

void QOWindow::setDelegate(QOWindowDelegate* delegate) {
    fDelegate = QOObjectOf(delegate);
}

QOObject* QOWindow::_delegateObject() const {
    return fDelegate.lock().get();
}

void QOWindow::setWindowController(QOWindowController* controller) {
    fWindowController = controller;
}

// Observers hear first, then the delegate, with the same notification. The delegate is locked only
// after the observers have run, so one that was replaced or freed by them is not called, and the
// lock keeps it alive through its own call.
void QOWindow::postNotification(const QOString* name, const char* delegateSelector) {
    QONotification* note = QONotification::notificationWithName_object(name, this);
    QONotificationCenter::defaultCenter()->postNotification(note);
    QOStrong<QOObject> delegate = fDelegate.lock();
    QOSel sel(delegateSelector);
    if (delegate && delegate->respondsToSelector(sel)) delegate->performSelector_withObject(sel, note);
}

// Keeps a copy, so later changes to a mutable string do not alter the title behind the backend's
// back. Null clears it.
void QOWindow::setTitle(const QOString* title) {
    fTitle = QOStrong<QOString>::Adopt(title ? static_cast<QOString*>(title->copy()) : nullptr);
    if (fHasSurface) QOBackend::Current()->setSurfaceTitle(this, fTitle);
}

void QOWindow::setBackgroundColor(QOColor* color) {
    fBackgroundColor = color;
    if (fContentView) fContentView->setNeedsDisplay(true);
}

void QOWindow::setAlphaValue(double alpha) {
    fAlphaValue = std::clamp(alpha, 0.0, 1.0);
    if (fHasSurface) QOBackend::Current()->setSurfaceAlpha(this, fAlphaValue);
}

QOAppearance* QOWindow::effectiveAppearance() const {
    return fAppearance ? fAppearance.get() : QOApp->effectiveAppearance();
}

// The inheriting views are collected before the change, and the assignment is handed over as a
// closure, so the helper decides when it happens and can act on both sides of it.
void QOWindow::setAppearance(QOAppearance* appearance) {
    if (appearance == fAppearance) return;
    std::vector<QOView*> views;
    QOView::_collectAppearanceInheritors(fContentView, false, views);
    QOView::_changeEffectiveAppearance(
        {this}, views, [this] { return effectiveAppearance(); }, [&] { fAppearance = appearance; });
}

// ---------------------------------------------------------------------------------------------
// Events.

QOEvent* QOWindow::nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMask mask, QOTimeInterval expiration,
                                                                  const char* mode, bool dequeue) {
    return QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(mask, expiration, mode, dequeue);
}

QOEvent* QOWindow::currentEvent() const {
    return QOApp->currentEvent();
}

QOPoint QOWindow::mouseLocationOutsideOfEventStream() const {
    return convertPointFromScreen(QOEvent::mouseLocation());
}

bool QOWindow::performKeyEquivalent(QOEvent* event) {
    return fContentView ? fContentView->performKeyEquivalent(event) : false;
}

// Mouse events go through hit testing in routeMouse, key events to the first responder, and
// entered and exited events straight to the owner of their tracking area.
void QOWindow::sendEvent(QOEvent* event) {
    if (!event) return;
    QOStrong<QOWindow> keep(this);
    QOStrong<QOEvent> keepEvent(event);
    switch (event->type()) {
    case QOEventTypeLeftMouseDown:
    case QOEventTypeRightMouseDown:
    case QOEventTypeOtherMouseDown:
    case QOEventTypeLeftMouseUp:
    case QOEventTypeRightMouseUp:
    case QOEventTypeOtherMouseUp:
    case QOEventTypeLeftMouseDragged:
    case QOEventTypeRightMouseDragged:
    case QOEventTypeOtherMouseDragged:
    case QOEventTypeMouseMoved:
    case QOEventTypeScrollWheel:
    case QOEventTypePressure:
    case QOEventTypeCursorUpdate:
        routeMouse(event);
        break;
    case QOEventTypeKeyDown: {
        // Command and Control keys are key equivalents first: the views, then the main menu.
        if (event->modifierFlags() & (QOEventModifierFlagCommand | QOEventModifierFlagControl)) {
            if (performKeyEquivalent(event)) break;
            if (QOApp->_performMenuKeyEquivalent(event)) break;
        }
        // A key equivalent that neither the views nor the menu took arrives here like any other
        // key.
        if (fFirstResponder) fFirstResponder->keyDown(event);
        break;
    }
    case QOEventTypeKeyUp:
        if (fFirstResponder) fFirstResponder->keyUp(event);
        break;
    case QOEventTypeFlagsChanged:
        if (fFirstResponder) fFirstResponder->flagsChanged(event);
        break;
    case QOEventTypeMouseEntered:
        if (QOTrackingArea* area = event->trackingArea())
            SendToOwner(area->owner(), QOSel("mouseEntered:"), event);
        break;
    case QOEventTypeMouseExited:
        if (QOTrackingArea* area = event->trackingArea())
            SendToOwner(area->owner(), QOSel("mouseExited:"), event);
        break;
    default:
        break;
    }
    // Reached for each event that is not null, whether or not anything handled it.
    _eventDidEnd();
}

// A drag that consumed the release leaves no mouse-up to come, so the left button's slot is
// emptied here. The tracking areas are updated only if the event belongs to this window, since its
// location is relative to its own window.
void QOWindow::_mouseUpTakenByDrag(QOEvent* event) {
    QOStrong<QOWindow> keep(this);
    fMouseDownView[0].reset();
    if (event && event->windowNumber() == windowNumber()) _updateTrackingAreas(event);
}

void QOWindow::routeMouse(QOEvent* event) {
    if (fIgnoresMouseEvents) return;
    const QOEventType type = event->type();
    // Remembered for _updateTrackingAreas, which falls back on it when called without an event.
    fLastMouseLocation = event->locationInWindow();
    QOStrong<QOView> hit(fContentView ? fContentView->hitTest(fLastMouseLocation) : nullptr);
    // Each button has its own slot, so a right press during a left drag does not replace the view
    // that follows the left button.
    QOStrong<QOView>& downView = fMouseDownView[ButtonIndex(event)];
    // The gesture recognizers of the hit view and its superviews watch the click first.
    QOGestureRecognizer::_windowWillRouteEvent(this, event, hit.get());
    switch (type) {
    case QOEventTypeLeftMouseDown:
    case QOEventTypeRightMouseDown:
    case QOEventTypeOtherMouseDown:
        if (!mouseDownReachesView(event, hit)) return;
        // A press whose release never came ends before the next one starts: the view that took
        // it (or the nearest superview that listens) is told, and no release will reach it.
        if (QOStrong<QOView> abandoned = std::move(downView)) {
            static const QOSel sAbandoned("mouseDownAbandoned:");
            for (QOView* v = abandoned.get(); v; v = v->superview())
                if (v->respondsToSelector(sAbandoned)) {
                    v->performSelector_withObject(sAbandoned, event);
                    break;
                }
        }
        // Stored before the view hears of the press, so that a drag or release arriving while its
        // handler still runs finds it.
        downView = hit;
        // A left mouse-down with Control is a context click: it opens the context menu.
        if (hit && type == QOEventTypeLeftMouseDown &&
            (event->modifierFlags() & QOEventModifierFlagControl) && hit->_popUpContextMenuForEvent(event)) {
            downView = nullptr;
            return;
        }
        if (hit) SendButtonEvent(hit, event);
        return;
    case QOEventTypeLeftMouseUp:
    case QOEventTypeRightMouseUp:
    case QOEventTypeOtherMouseUp: {
        // The view that took the down takes the up, and lets go of the button.
        QOStrong<QOView> target = downView ? std::move(downView) : hit;
        if (!target) return;
        SendButtonEvent(target, event);
        _updateTrackingAreas(event);
        return;
    }
    case QOEventTypeLeftMouseDragged:
    case QOEventTypeRightMouseDragged:
    case QOEventTypeOtherMouseDragged:
        // The view that took the press keeps getting drags even when the pointer has left it; the
        // slot stays filled until the release.
        if (QOStrong<QOView> target = downView ? downView : hit) SendButtonEvent(target, event);
        _updateTrackingAreas(event);
        return;
    case QOEventTypeMouseMoved:
        _updateTrackingAreas(event);
        // Only this delivery to the first responder depends on the window's setting; tracking
        // areas get their moves from the call above regardless.
        if (fAcceptsMouseMovedEvents && fFirstResponder) fFirstResponder->mouseMoved(event);
        return;
    case QOEventTypeScrollWheel:
        if (hit) hit->scrollWheel(event);
        return;
    case QOEventTypePressure:
        // Pressure belongs to the left button, slot 0, and follows the view that took the press.
        if (QOView* target = fMouseDownView[0] ? fMouseDownView[0].get() : hit.get())
            target->pressureChangeWithEvent(event);
        return;
    case QOEventTypeCursorUpdate:
        if (hit) hit->cursorUpdate(event);
        return;
    default:
        return;
    }
}

// A click in a window that is not key makes it key (and orders it front unless ordering is
// delayed or prevented); then it reaches the view only when the view accepts the first mouse. A
// left click makes the view first responder when it accepts.
bool QOWindow::mouseDownReachesView(QOEvent* event, QOView* hit) {
    if (!isKeyWindow() && canBecomeKeyWindow() && _shouldBecomeKeyForClickOn(hit)) {
        const bool delay = hit && hit->shouldDelayWindowOrderingForEvent(event);
        if (delay || QOApp->_windowOrderingPrevented())
            makeKeyWindow();
        else
            makeKeyAndOrderFront(nullptr);
        if (!hit || !hit->acceptsFirstMouse(event)) return false;
    }
    // The result is ignored: the click still reaches the view when the present first responder
    // refuses to resign.
    if (event->type() == QOEventTypeLeftMouseDown && hit && hit != fFirstResponder &&
        hit->acceptsFirstResponder())
        makeFirstResponder(hit);
    return true;
}

namespace {
// A hidden view leaves out its own areas and those of everything below it. Areas come out with a
// view's own before those of its subviews.
void CollectAreas(QOView* view, std::vector<QOStrong<QOTrackingArea>>& out) {
    if (!view || view->isHidden()) return;
    if (const std::vector<QOStrong<QOTrackingArea>>* areas = view->_trackingAreas())
        out.insert(out.end(), areas->begin(), areas->end());
    for (QOView* sub : view->_subviews())
        CollectAreas(sub, out);
}
} // namespace

// Works in two stages: first it settles which areas the pointer is in, then it tells the owners,
// so what an owner does cannot disturb the calculation. Without an event it uses the last known
// location, the current modifier keys and the clock, and sends no mouse-moved.
void QOWindow::_updateTrackingAreas(QOEvent* event) {
    if (!fContentView) return;
    // Held: the owners hear of changes and may remove areas meanwhile.
    std::vector<QOStrong<QOTrackingArea>> areas;
    CollectAreas(fContentView, areas);
    if (areas.empty()) return;
    QOPoint p = event ? event->locationInWindow() : fLastMouseLocation;
    QOEventType type = event ? event->type() : QOEventTypeMouseMoved;
    bool dragging = type == QOEventTypeLeftMouseDragged || type == QOEventTypeRightMouseDragged ||
                    type == QOEventTypeOtherMouseDragged;
    struct Change {
        QOTrackingArea* area;
        bool entered;
    };
    std::vector<Change> changes;
    std::vector<QOTrackingArea*> moved;
    for (QOTrackingArea* area : areas) {
        QOView* view = area->_view();
        if (!view) continue;
        QOTrackingAreaOptions o = area->options();
        // Any one matching condition is enough, and an area that names none of the four is active
        // throughout. An inactive area counts as outside, so one that needs the key window reports
        // an exit at the first update after the window stops being key.
        bool active = (o & QOTrackingActiveAlways) || ((o & QOTrackingActiveInKeyWindow) && isKeyWindow()) ||
                      ((o & QOTrackingActiveInActiveApp) && QOApp->isActive()) ||
                      ((o & QOTrackingActiveWhenFirstResponder) && fFirstResponder == view) ||
                      !(o & (QOTrackingActiveAlways | QOTrackingActiveInKeyWindow |
                             QOTrackingActiveInActiveApp | QOTrackingActiveWhenFirstResponder));
        // Areas not enabled during drags keep their old state; the update after the release then
        // reports what changed meanwhile.
        if (dragging && !(o & QOTrackingEnabledDuringMouseDrag)) continue;
        QOPoint local = view->convertPoint_fromView(p, nullptr);
        // The visible rectangle is tested as well, so a part of the area that is scrolled or
        // clipped away does not count.
        bool inside = active && view->mouse_inRect(local, area->_effectiveRect()) &&
                      view->mouse_inRect(local, view->visibleRect());
        // Only a flip is reported: a pointer that moves within the area gives neither an entry nor
        // an exit. The state is stored even when the area's options ask for no such events.
        if (inside != area->_isInside()) {
            area->_setInside(inside);
            changes.push_back({area, inside});
        }
        if (inside && (o & QOTrackingMouseMoved) && (type == QOEventTypeMouseMoved || dragging))
            moved.push_back(area);
    }
    double now = event ? event->timestamp() : QOClockNow();
    QOEventModifierFlags flags = event ? event->modifierFlags() : QOEventCurrentModifierFlags();
    // Exits first, then entries, so an owner moving between two areas hears them in that order.
    for (int pass = 0; pass < 2; pass++) {
        for (const Change& c : changes) {
            // Pass 0 takes the changes with `entered` false, pass 1 those with it true.
            if (c.entered != (pass == 1)) continue;
            QOTrackingAreaOptions o = c.area->options();
            QOObject* owner = c.area->owner();
            QOStrong<QOObject> keepOwner(owner);
            if (o & QOTrackingMouseEnteredAndExited) {
                QOEvent* e = QOEvent::
                    enterExitEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_trackingNumber_userData(
                        c.entered ? QOEventTypeMouseEntered : QOEventTypeMouseExited, p, flags, now,
                        fWindowNumber, nullptr, 0, long(reinterpret_cast<uintptr_t>(c.area)),
                        c.area->userInfo());
                // Attached so that a handler, or sendEvent when given such an event, can find the
                // area it concerns.
                e->_setTrackingArea(c.area);
                SendToOwner(owner, c.entered ? QOSel("mouseEntered:") : QOSel("mouseExited:"), e);
            }
            if ((o & QOTrackingCursorUpdate) && c.entered) {
                QOEvent* e = QOEvent::
                    enterExitEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_trackingNumber_userData(
                        QOEventTypeCursorUpdate, p, flags, now, fWindowNumber, nullptr, 0,
                        long(reinterpret_cast<uintptr_t>(c.area)), c.area->userInfo());
                e->_setTrackingArea(c.area);
                SendToOwner(owner, QOSel("cursorUpdate:"), e);
            }
        }
    }
    // Moves pass on the real event, so there is nothing to send without one. The bare pointers in
    // `moved` stay valid because `areas` still holds each area.
    if (event)
        for (QOTrackingArea* area : moved)
            SendToOwner(area->owner(), QOSel("mouseMoved:"), event);
}

// Drops what the window remembers of the view: no later release or drag goes to it from a slot,
// and the first responder falls back to the window without the view being asked. An area that
// assumes the pointer inside starts as inside again, so its first report can be an exit and not an
// entry.
void QOWindow::_forgetView(QOView* view) {
    for (QOStrong<QOView>& v : fMouseDownView)
        if (v.get() == view) v.reset();
    if (fFirstResponder == view) {
        fFirstResponder = this;
        _focusRingMayHaveChanged();
    }
    if (const std::vector<QOStrong<QOTrackingArea>>* areas = view->_trackingAreas())
        for (QOTrackingArea* area : *areas)
            area->_setInside((area->options() & QOTrackingAssumeInside) != 0);
}

void QOWindow::invalidateCursorRectsForView(QOView*) {}

void QOWindow::resetCursorRects() {}

// ---------------------------------------------------------------------------------------------
// Live resize.

void QOWindow::performWindowDragWithEvent(QOEvent* event) {
    if (!fMovable || !event) return;
    ++fWindowDragCount;
    QOStrong<QOWindow> keep(this);
    QOBackend::Current()->windowDragWithEvent(this, event);
    // The backend's drag runs to its end before it returns.
    postNotification(QOWindowDidEndMoveNotification, "windowDidEndMove:");
}

// The flag pairs start and end: a second start or a stray end does nothing. The delegate hears of
// the start before the views, and of the end after them.
void QOWindow::_startLiveResize() {
    if (fInLiveResize) return;
    fInLiveResize = true;
    postNotification(QOWindowWillStartLiveResizeNotification, "windowWillStartLiveResize:");
    sendToViewTree([](QOView* v) { v->viewWillStartLiveResize(); });
}

void QOWindow::_endLiveResize() {
    if (!fInLiveResize) return;
    fInLiveResize = false;
    sendToViewTree([](QOView* v) { v->viewDidEndLiveResize(); });
    postNotification(QOWindowDidEndLiveResizeNotification, "windowDidEndLiveResize:");
}

// ---------------------------------------------------------------------------------------------
// Display.

void QOWindow::setViewsNeedDisplay(bool flag) {
    if (flag)
        _setNeedsDisplayInRect(QOMakeRect(0, 0, fFrame.size.width, fFrame.size.height));
    else {
        // A display block that is already scheduled still runs, but displayIfNeeded then finds
        // nothing to do.
        fViewsNeedDisplay = false;
        fDirtyRect = QOZeroRect;
    }
}

void QOWindow::_setNeedsDisplayInRect(QORect rect) {
    QORect r =
        QOIntersectionRect(QORectStandardize(rect), QOMakeRect(0, 0, fFrame.size.width, fFrame.size.height));
    if (QORectIsEmpty(r)) return;
    // One rectangle covers all marks: (0, 0, 10, 10) and (50, 50, 10, 10) join into (0, 0, 60,
    // 60), so areas between the two are drawn again as well.
    fDirtyRect = fViewsNeedDisplay && !QORectIsEmpty(fDirtyRect) ? QOUnionRect(fDirtyRect, r) : r;
    fViewsNeedDisplay = true;
    // The mark is kept even when nothing is scheduled: orderIn picks it up for a hidden window,
    // the end of a deferral for a deferred one. At most one block waits at a time, however many
    // marks arrive.
    if (fDisplayScheduled || !fAutodisplay || !fVisible || fDisplayDeferrals > 0) return;
    fDisplayScheduled = true;
    // Held weakly, so that a waiting display does not keep a released window alive.
    QOWeak<QOWindow> weak(this);
    QORunLoop::mainRunLoop()->performBlock([weak] {
        if (QOStrong<QOWindow> w = weak.lock()) {
            // Cleared before displaying, so views marked during the drawing can schedule another
            // pass.
            w->fDisplayScheduled = false;
            // Scheduled before a deferral: the deferral's end schedules it again. A frame still
            // to paint takes the pass with it: the backend displays the window before it paints.
            if (w->fDisplayDeferrals == 0 && !QOBackend::Current()->takesScheduledDisplay(w.get()))
                w->displayIfNeeded();
        }
    });
}

void QOWindow::_deferScheduledDisplayOneTurn() {
    // Deferrals are counted, so overlapping ones hold the display back until the last has ended.
    ++fDisplayDeferrals;
    endDisplayDeferralAfterTurns(QOWeak<QOWindow>(this), 1, false);
}

// Asked for in turn 0, the views are laid out in turn 2 and the display runs in turn 3; the turns
// before let further changes gather.
void QOWindow::_deferScheduledDisplayLayingOutFirst() {
    ++fDisplayDeferrals;
    endDisplayDeferralAfterTurns(QOWeak<QOWindow>(this), 2, true);
}

void QOWindow::endDisplayDeferralAfterTurns(QOWeak<QOWindow> weak, int turns, bool layOutFirst) {
    // Posted from this turn, the block runs in the next one; each turn still to wait posts it
    // again. The last lays the views out first when asked (without drawing); the display it
    // schedules then runs in the turn after.
    QORunLoop::mainRunLoop()->performBlock([weak, turns, layOutFirst] {
        QOStrong<QOWindow> w = weak.lock();
        if (!w || w->fDisplayDeferrals == 0) return;
        if (turns > 1) return endDisplayDeferralAfterTurns(weak, turns - 1, layOutFirst);
        if (layOutFirst && w->fViewsNeedDisplay && w->fVisible) w->layoutIfNeeded();
        // Marks made during the deferral were recorded without being scheduled, so the recorded
        // rectangle is passed back to schedule them.
        if (--w->fDisplayDeferrals == 0 && w->fViewsNeedDisplay) w->_setNeedsDisplayInRect(w->fDirtyRect);
    });
}

void QOWindow::displayIfNeeded() {
    if (!fViewsNeedDisplay || !fVisible || !fHasSurface || fFlushDisabled > 0) return;
    QOStrong<QOWindow> keep(this);
    // Copied and cleared before the backend draws, so a mark made while drawing counts as new and
    // is not wiped out afterwards. When the checks above return early, the marks stay for a later
    // call.
    QORect dirty = fDirtyRect;
    fDirtyRect = QOZeroRect;
    fViewsNeedDisplay = false;
    QOBackend::Current()->presentWindow(this, dirty);
}

// Draws the whole window at once, without waiting for the run loop or for deferrals. On a hidden
// window it only leaves everything marked, to be drawn after orderIn.
void QOWindow::display() {
    fDirtyRect = QOMakeRect(0, 0, fFrame.size.width, fFrame.size.height);
    fViewsNeedDisplay = true;
    displayIfNeeded();
}

// Calls are counted: after two disables the first enable changes nothing and the second schedules
// what is still marked. An extra enable does not take the count below 0.
void QOWindow::enableFlushWindow() {
    if (fFlushDisabled > 0) fFlushDisabled--;
    if (fFlushDisabled == 0 && fViewsNeedDisplay) _setNeedsDisplayInRect(fDirtyRect);
}

// Hands over the whole window area without clearing any marks, so views waiting to be drawn still
// are afterwards.
void QOWindow::flushWindow() {
    if (fFlushDisabled > 0 || !fHasSurface) return;
    QOBackend::Current()->flushWindowRect(this, QOMakeRect(0, 0, fFrame.size.width, fFrame.size.height));
}
