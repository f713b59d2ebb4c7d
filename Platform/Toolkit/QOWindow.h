// Windows: a frame on the screen holding a tree of views under its content view.
//
// Frames are in screen coordinates (origin bottom-left of the primary screen); the window's base
// coordinates have their origin at the bottom-left of the window frame. A titled window has a
// title bar of 28 points above its content area unless its content view is full size.
//
// Lifetime: the application's window list keeps a window alive while it is visible (ordered in);
// otherwise its owners (a window controller, a test) keep it. Closing orders it out and leaves it
// to its owners. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOBackend.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOResponder.h"
#include "Platform/Toolkit/QOView.h"

#include <functional>
#include <memory>
#include <vector>

class QOAppearance;
class QOArray;
class QOColor;
class QONotification;
class QOScreen;
class QOTextView;
class QOUndoManager;
class QOView;
class QOWindowController;
class QOTrackingArea;
class QOWindow;
struct QOLayoutEngine;

using QOWindowStyleMask = unsigned long;
enum : QOWindowStyleMask {
    QOWindowStyleMaskBorderless = 0,
    QOWindowStyleMaskTitled = 1,
    QOWindowStyleMaskClosable = 2,
    QOWindowStyleMaskMiniaturizable = 4,
    QOWindowStyleMaskResizable = 8,
    QOWindowStyleMaskUtilityWindow = 0x10,
    QOWindowStyleMaskFullScreen = 0x4000,
    QOWindowStyleMaskFullSizeContentView = 0x8000,
};

enum QOBackingStoreType : unsigned long {
    QOBackingStoreRetained = 0,
    QOBackingStoreNonretained = 1,
    QOBackingStoreBuffered = 2,
};

using QOWindowLevel = long;
enum : QOWindowLevel {
    QONormalWindowLevel = 0,
    QOFloatingWindowLevel = 3,
    QOSubmenuWindowLevel = 3,
    QOTornOffMenuWindowLevel = 3,
    QOModalPanelWindowLevel = 8,
    QOMainMenuWindowLevel = 24,
    QOStatusWindowLevel = 25,
    QOPopUpMenuWindowLevel = 101,
    QOScreenSaverWindowLevel = 1000,
};

enum QOTitlebarSeparatorStyle : long {
    QOTitlebarSeparatorStyleAutomatic = 0,
    QOTitlebarSeparatorStyleNone = 1,
    QOTitlebarSeparatorStyleLine = 2,
    QOTitlebarSeparatorStyleShadow = 3,
};

enum QOWindowNumberListOptions : unsigned long {
    QOWindowNumberListAllApplications = 1 << 0,
    QOWindowNumberListAllSpaces = 1 << 4,
};

// The height of a title bar.
inline constexpr QOFloat kQOWindowTitleBarHeight = 28;

inline QOString* const QOWindowDidBecomeKeyNotification = QOSTR("QOWindowDidBecomeKeyNotification");
inline QOString* const QOWindowDidResignKeyNotification = QOSTR("QOWindowDidResignKeyNotification");
inline QOString* const QOWindowDidBecomeMainNotification = QOSTR("QOWindowDidBecomeMainNotification");
inline QOString* const QOWindowDidResignMainNotification = QOSTR("QOWindowDidResignMainNotification");
inline QOString* const QOWindowWillCloseNotification = QOSTR("QOWindowWillCloseNotification");
inline QOString* const QOWindowDidResizeNotification = QOSTR("QOWindowDidResizeNotification");
inline QOString* const QOWindowDidMoveNotification = QOSTR("QOWindowDidMoveNotification");
inline QOString* const QOWindowDidEndMoveNotification = QOSTR("QOWindowDidEndMoveNotification");
inline QOString* const QOWindowWillStartLiveResizeNotification =
    QOSTR("QOWindowWillStartLiveResizeNotification");
inline QOString* const QOWindowDidEndLiveResizeNotification = QOSTR("QOWindowDidEndLiveResizeNotification");
inline QOString* const QOWindowDidChangeBackingPropertiesNotification =
    QOSTR("QOWindowDidChangeBackingPropertiesNotification");
inline QOString* const QOWindowDidChangeScreenNotification = QOSTR("QOWindowDidChangeScreenNotification");

// The window's delegate: every method optional, sent when the delegate answers it. The
// notification methods receive the notification the window posts.
class QOWindowDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOWindowDelegate)
public:
    virtual bool windowShouldClose(QOWindow*) { return true; }
    virtual void windowWillClose(QONotification*) {}
    virtual void windowDidBecomeKey(QONotification*) {}
    virtual void windowDidResignKey(QONotification*) {}
    virtual void windowDidBecomeMain(QONotification*) {}
    virtual void windowDidResignMain(QONotification*) {}
    virtual void windowDidResize(QONotification*) {}
    virtual void windowDidMove(QONotification*) {}
    // A move by the user ended (the end of performWindowDragWithEvent:).
    virtual void windowDidEndMove(QONotification*) {}
    virtual void windowWillStartLiveResize(QONotification*) {}
    virtual void windowDidEndLiveResize(QONotification*) {}
    virtual void windowDidChangeBackingProperties(QONotification*) {}
    virtual void windowDidChangeScreen(QONotification*) {}
    virtual QOSize windowWillResize_toSize(QOWindow*, QOSize size) { return size; }
    // The field editor for an object, or null for the window's own.
    virtual QOTextView* windowWillReturnFieldEditor_toObject(QOWindow*, QOObject*) { return nullptr; }
    // The window's undo manager, or null for the window's own.
    virtual QOUndoManager* windowWillReturnUndoManager(QOWindow*) { return nullptr; }
};

class QOWindow : public QOResponder {
    QO_CLASS(QOWindow, QOResponder)
public:
    // -- Creation. The content rectangle is in screen coordinates. A deferred window makes its
    // backend surface when it is first ordered in; nothing else differs.
    // Out of line, so that the members' holders need only declarations here.
    QOWindow();
    QOWindow* init();
    virtual QOWindow* initWithContentRect_styleMask_backing_defer(QORect contentRect, QOWindowStyleMask style,
                                                                  QOBackingStoreType backing, bool defer);
    virtual QOWindow* initWithContentRect_styleMask_backing_defer_screen(QORect contentRect,
                                                                         QOWindowStyleMask style,
                                                                         QOBackingStoreType backing,
                                                                         bool defer, QOScreen* screen);

    // -- Frame and content.
    QORect frame() const { return fFrame; }
    virtual void setFrame_display(QORect frame, bool display);
    virtual void setFrame_display_animate(QORect frame, bool display, bool animate);
    void setFrameOrigin(QOPoint origin);
    void setFrameTopLeftPoint(QOPoint point);
    void setContentSize(QOSize size);
    QORect contentRectForFrameRect(QORect frame) const;
    QORect frameRectForContentRect(QORect content) const;
    static QORect contentRectForFrameRect_styleMask(QORect frame, QOWindowStyleMask style);
    static QORect frameRectForContentRect_styleMask(QORect content, QOWindowStyleMask style);
    QOSize minSize() const { return fMinSize; }
    void setMinSize(QOSize size);
    QOSize maxSize() const { return fMaxSize; }
    void setMaxSize(QOSize size);
    QOSize contentMinSize() const;
    void setContentMinSize(QOSize size);
    QOSize contentMaxSize() const;
    void setContentMaxSize(QOSize size);
    // The content sizes the window may have in full screen, kept as values (nothing enters full
    // screen on this platform). Zero and the largest size by default.
    QOSize minFullScreenContentSize() const { return fMinFullScreenContentSize; }
    void setMinFullScreenContentSize(QOSize size) { fMinFullScreenContentSize = size; }
    QOSize maxFullScreenContentSize() const { return fMaxFullScreenContentSize; }
    void setMaxFullScreenContentSize(QOSize size) { fMaxFullScreenContentSize = size; }
    QOView* contentView() const { return fContentView.get(); }
    virtual void setContentView(QOView* view);
    // The content area in window coordinates (below the title bar even with a full-size content view).
    QORect contentLayoutRect() const;
    QOWindowStyleMask styleMask() const { return fStyleMask; }
    void setStyleMask(QOWindowStyleMask mask);
    QOScreen* screen() const;
    // The scale of the screen holding most of the window, or the one the backend set.
    double backingScaleFactor() const;
    // Set by a backend that knows the scale of the window's own surface (0: none): while set, the
    // backing scale is this one instead of the screen's. A change reaches every view (as a
    // screen's does) and redraws the whole window.
    void _setSurfaceBackingScale(double scale);
    double _surfaceBackingScale() const { return fSurfaceScale; }
    // Re-reads the screen and the backing scale (after the screen list changed); posts the
    // change notifications and tells every view when the scale changed.
    void _screenConfigurationDidChange();
    // Keeps the window's title bar on the screen's visible frame: a window whose top is above
    // the visible top moves down, one taller than the visible frame is shortened when resizable.
    virtual QORect constrainFrameRect_toScreen(QORect frame, QOScreen* screen) const;
    void center();

    // -- Conversions between the window's base coordinates and the screen.
    QORect convertRectToScreen(QORect rect) const;
    QORect convertRectFromScreen(QORect rect) const;
    QOPoint convertPointToScreen(QOPoint point) const;
    QOPoint convertPointFromScreen(QOPoint point) const;
    QORect convertRectToBacking(QORect rect) const;
    QORect convertRectFromBacking(QORect rect) const;

    // -- Level and ordering.
    QOWindowLevel level() const { return fLevel; }
    void setLevel(QOWindowLevel level);
    virtual void orderFront(QOObject* sender);
    virtual void orderBack(QOObject* sender);
    virtual void orderOut(QOObject* sender);
    virtual void orderFrontRegardless();
    void orderWindow_relativeTo(QOWindowOrderingMode place, long otherWindowNumber);
    virtual void makeKeyAndOrderFront(QOObject* sender);
    virtual void makeKeyWindow();
    virtual void makeMainWindow();
    // Closes: posts the will-close notification, orders out, gives up key and main status.
    virtual void close();
    // Asks the delegate (windowShouldClose:) and then the window itself; closes or beeps.
    virtual void performClose(QOObject* sender);
    bool isVisible() const { return fVisible; }
    bool isKeyWindow() const;
    bool isMainWindow() const;
    virtual bool canBecomeKeyWindow() const;
    virtual bool canBecomeMainWindow() const;
    virtual void becomeKeyWindow();
    virtual void resignKeyWindow();
    virtual void becomeMainWindow();
    virtual void resignMainWindow();
    bool isReleasedWhenClosed() const { return fReleasedWhenClosed; }
    void setReleasedWhenClosed(bool flag) { fReleasedWhenClosed = flag; }
    bool hidesOnDeactivate() const { return fHidesOnDeactivate; }
    void setHidesOnDeactivate(bool flag) { fHidesOnDeactivate = flag; }
    bool isMiniaturized() const { return false; }
    bool isZoomed() const { return false; }
    bool isOnActiveSpace() const { return true; }

    // -- Responders.
    QOResponder* firstResponder() const { return fFirstResponder; }
    // Makes `responder` the first responder (null: the window): the old one must resign and the
    // new one accept and become, else the answer is false and the old one stays (or the window
    // becomes first responder when the old one resigned and the new one refused).
    virtual bool makeFirstResponder(QOResponder* responder);
    // Not retained.
    QOView* initialFirstResponder() const { return fInitialFirstResponder.lock().get(); }
    void setInitialFirstResponder(QOView* view) { fInitialFirstResponder = view; }
    // Ends editing in the field editor when it edits for `object` (any object for null), even if
    // the editor's delegate would keep it going; the text stays as typed.
    void endEditingFor(QOObject* object);
    // The field editor for an object: the delegate's (windowWillReturnFieldEditor:toObject:),
    // else the window's own, made when `createFlag` asks for it. One per window.
    virtual QOTextView* fieldEditor_forObject(bool createFlag, QOObject* object);

    // -- The key view loop (Tab and Backtab in a field end up here).
    void selectNextKeyView(QOObject* sender);
    void selectPreviousKeyView(QOObject* sender);
    void selectKeyViewFollowingView(QOView* view);
    void selectKeyViewPrecedingView(QOView* view);
    // A Tab (Shift-Tab or Backtab: backwards) that no responder took moves the focus along the
    // key view loop; any other key goes on along the chain.
    void keyDown(QOEvent* event) override;
    // A cancelOperation: that no responder takes (the window's own chain included) performs the
    // button whose key equivalent is Escape; every other command goes along the chain.
    void doCommandBySelector(QOSel selector) override;
    // Offers a key-down of the character without modifiers (the current event when it is one) to
    // the views as a key equivalent; answers whether one took it. Return performs the default
    // button, Escape the cancel button.
    bool _performKeyEquivalentForCharacter(char16_t character);

    // -- Undo: the delegate's manager (windowWillReturnUndoManager:), else the window's own.
    // The undo: and redo: actions use it and are validated by it.
    QOUndoManager* undoManager() const override;
    virtual void undo(QOObject* sender);
    virtual void redo(QOObject* sender);
    bool validateMenuItem(QOMenuItem* item) override;
    bool validateUserInterfaceItem(QOValidatedUserInterfaceItem* item) override;

    // Whether the window draws as the key window: it is key, or a child panel that can become a
    // secondary key window is.
    bool _hasKeyAppearance() const;
    // Whether a click on the view makes the window key (panels that become key only if needed
    // answer the view's needsPanelToBecomeKey); true here.
    virtual bool _shouldBecomeKeyForClickOn(QOView* view);
    // The views' key state changed without this window's own (a child panel's did).
    void _keyAppearanceDidChange();
    // An event was sent: the undo group it opened ends (one event, one undo step).
    void _eventDidEnd();
    bool acceptsMouseMovedEvents() const { return fAcceptsMouseMovedEvents; }
    void setAcceptsMouseMovedEvents(bool flag) { fAcceptsMouseMovedEvents = flag; }
    bool ignoresMouseEvents() const { return fIgnoresMouseEvents; }
    void setIgnoresMouseEvents(bool flag) { fIgnoresMouseEvents = flag; }

    // -- Child windows: they move with their parent and are ordered next to it.
    void addChildWindow_ordered(QOWindow* child, QOWindowOrderingMode place);
    // How the backend places this window as a child (menus, tool tips and popovers let the window
    // system keep them on the monitor; child windows and panels stand exactly where the model
    // puts them), set before it is added to its parent.
    void _setSurfacePlacement(QOSurfacePlacement placement, QOSurfaceEdge edge);
    QOSurfacePlacement _surfacePlacement() const { return fPlacement; }
    QOSurfaceEdge _surfaceEdge() const { return fPlacementEdge; }
    void removeChildWindow(QOWindow* child);
    // Autoreleased array (empty when none).
    QOArray* childWindows() const;
    QOWindow* parentWindow() const { return fParentWindow; }
    void setParentWindow(QOWindow* parent);

    // -- Sheets. The completion runs with the code when the sheet ends.
    void beginSheet_completionHandler(QOWindow* sheet, std::function<void(QOModalResponse)> handler);
    void endSheet(QOWindow* sheet) { endSheet_returnCode(sheet, QOModalResponseStop); }
    void endSheet_returnCode(QOWindow* sheet, QOModalResponse code);
    QOWindow* attachedSheet() const { return fAttachedSheet.get(); }
    QOWindow* sheetParent() const { return fSheetParent; }
    bool isSheet() const { return fSheetParent != nullptr; }

    // -- Identity.
    long windowNumber() const { return fWindowNumber; }
    static QOWindow* windowWithWindowNumber(long windowNumber);
    // The numbers of this application's visible windows, front to back (array of numbers).
    static QOArray* windowNumbersWithOptions(QOWindowNumberListOptions options);
    // The number of the frontmost visible window containing the screen point, below the window
    // `belowWindowNumber` when that is not 0; 0 when none.
    static long windowNumberAtPoint_belowWindowWithWindowNumber(QOPoint point, long belowWindowNumber);

    // -- Delegate and controller.
    QOWindowDelegate* delegate() const;
    void setDelegate(QOWindowDelegate* delegate);
    QOObject* _delegateObject() const;
    QOWindowController* windowController() const { return fWindowController; }
    void setWindowController(QOWindowController* controller);

    // -- Look.
    QOString* title() const { return fTitle.get(); }
    void setTitle(const QOString* title);
    bool hasShadow() const { return fHasShadow; }
    void setHasShadow(bool flag) { fHasShadow = flag; }
    bool isOpaque() const { return fOpaque; }
    void setOpaque(bool flag) { fOpaque = flag; }
    QOColor* backgroundColor() const { return fBackgroundColor.get(); }
    void setBackgroundColor(QOColor* color);
    double alphaValue() const { return fAlphaValue; }
    void setAlphaValue(double alpha);
    bool titlebarAppearsTransparent() const { return fTitlebarAppearsTransparent; }
    void setTitlebarAppearsTransparent(bool flag) { fTitlebarAppearsTransparent = flag; }
    // Segmented controls in this window draw with the textured look (off by default).
    bool usesTexturedSegmentedControls() const { return fUsesTexturedSegmentedControls; }
    void setUsesTexturedSegmentedControls(bool flag) { fUsesTexturedSegmentedControls = flag; }
    QOTitlebarSeparatorStyle titlebarSeparatorStyle() const { return fTitlebarSeparatorStyle; }
    void setTitlebarSeparatorStyle(QOTitlebarSeparatorStyle style) { fTitlebarSeparatorStyle = style; }
    bool isMovableByWindowBackground() const { return fMovableByWindowBackground; }
    void setMovableByWindowBackground(bool flag) { fMovableByWindowBackground = flag; }
    QOAppearance* appearance() const { return fAppearance.get(); }
    void setAppearance(QOAppearance* appearance);
    QOAppearance* effectiveAppearance() const;

    // -- Events.
    virtual void sendEvent(QOEvent* event);
    // Forwards to the application.
    QOEvent* nextEventMatchingMask_untilDate_inMode_dequeue(QOEventMask mask, QOTimeInterval expiration,
                                                            const char* mode, bool dequeue);
    QOEvent* currentEvent() const;
    // A drag this application runs took the left mouse-up of the gesture a view of this window
    // began: the view that took the mouse-down lets go of the button without hearing the up.
    void _mouseUpTakenByDrag(QOEvent* event);
    // The mouse location in window coordinates.
    QOPoint mouseLocationOutsideOfEventStream() const;
    bool performKeyEquivalent(QOEvent* event) override;
    // Recomputes which tracking areas hold the mouse (after views or areas changed).
    void _updateTrackingAreas(QOEvent* event);
    // Drops a view's records of mouse state (the view leaves the window).
    void _forgetView(QOView* view);
    // Cursor rectangles: minimal (no rectangles are kept).
    void invalidateCursorRectsForView(QOView* view);
    void resetCursorRects();
    void disableCursorRects() {}
    void enableCursorRects() {}

    // -- Moving by a drag. Whether a toolbar-like area (a top bar) drags the window: true while
    // the window is movable. The drag itself belongs to the window backend; without one the
    // request is only counted.
    bool isMovable() const { return fMovable; }
    void setMovable(bool movable) { fMovable = movable; }
    bool _toolbarLikeAreaShouldDragWindow() const { return fMovable; }
    void performWindowDragWithEvent(QOEvent* event);
    size_t _windowDragCount() const { return fWindowDragCount; }

    // -- Live resize (tests start and end it by hand).
    bool inLiveResize() const { return fInLiveResize; }
    void _startLiveResize();
    void _endLiveResize();

    // -- Display. Views mark what needs display; the window schedules one display pass on the
    // main run loop and asks the backend to present the dirty region.
    bool viewsNeedDisplay() const { return fViewsNeedDisplay; }
    void setViewsNeedDisplay(bool flag);
    // Marks a rectangle (window coordinates) dirty and schedules a pass.
    void _setNeedsDisplayInRect(QORect rect);
    QORect _dirtyRect() const { return fDirtyRect; }
    // Runs the pass now when one is due.
    void displayIfNeeded();
    void display();
    bool isAutodisplay() const { return fAutodisplay; }
    void setAutodisplay(bool flag) { fAutodisplay = flag; }
    void disableFlushWindow() { fFlushDisabled++; }
    void enableFlushWindow();
    // Keeps the scheduled display pass out of this turn of the main run loop and the next: what
    // the views mark meanwhile is displayed in the turn after that, so that a long change of the
    // window's views and the pass it causes are two turns, with timers and events served between.
    // A call of `displayIfNeeded` or `display` still draws at once.
    void _deferScheduledDisplayOneTurn();
    // The same, one turn longer, with the layout pass apart: the second turn after this one lays
    // the views out (when a display is owed) without drawing them, and the turn after it draws.
    // For a change whose layout pass and drawing together are too long for one turn.
    void _deferScheduledDisplayLayingOutFirst();
    void flushWindow();
    // -- The keyboard focus ring, which the display pass draws over the views, 3 points wide
    // outside the rectangle of the view that carries it. That view is the key window's first
    // responder, or for a field editor the field it edits, and in turn for the document view of
    // a scroll view the scroll view; none for a hidden view, or when the first responder's type
    // or the carrier's is none. Null when there is none.
    QOView* _focusRingView() const;
    // The ring's rectangle now (window coordinates, the ring's outer edge; empty for none), and
    // through `clip` the part of the window it shows in (inside the clip views around it).
    QORect _focusRingRect(QORect* clip = nullptr) const;
    // Marks the ring last drawn and the one due now for display when they differ.
    void _focusRingMayHaveChanged();
    QORect _focusRingShown() const { return fFocusRingShown; }
    void _setFocusRingShown(QORect rect) { fFocusRingShown = rect; }
    static constexpr double kFocusRingWidth = 3;
    // Whether the backend surface exists (a deferred window makes it when first ordered in).
    bool _hasSurface() const { return fHasSurface; }

    // -- Layout (defined by the layout engine's source).
    void layoutIfNeeded();
    void updateConstraintsIfNeeded();

protected:
    ~QOWindow() override;
    void dealloc() override;

private:
    // Ends one deferral of the scheduled display after `turns` turns of the main run loop.
    static void endDisplayDeferralAfterTurns(QOWeak<QOWindow> weak, int turns, bool layOutFirst);
    friend class QOView;
    friend class QOApplication;
    friend struct QOLayoutAccess;

    void _layoutTearDown();
    void setFrameInternal(QORect frame, bool display, bool notifyMove, bool notifyResize);
    void postNotification(const QOString* name, const char* delegateSelector);
    void orderIn(QOWindowOrderingMode place, QOWindow* relativeTo);
    void windowChangedKeyState();
    void sendToViewTree(void (*fn)(QOView*));
    // The appearance calls of the content view's controllers around an ordering in or out.
    void sendAppearanceTransition(bool appearing, bool ending);
    void routeMouse(QOEvent* event);
    bool mouseDownReachesView(QOEvent* event, QOView* hit);
    void ensureSurface();
    void moveChildren(QOPoint delta);

    QORect fFrame{};
    QOWindowStyleMask fStyleMask = QOWindowStyleMaskBorderless;
    QOBackingStoreType fBacking = QOBackingStoreBuffered;
    QOSize fMinSize{0, 0};
    QOSize fMaxSize{3.4028234663852886e38, 3.4028234663852886e38};
    QOSize fMinFullScreenContentSize{0, 0};
    QOSize fMaxFullScreenContentSize{3.4028234663852886e38, 3.4028234663852886e38};
    QOStrong<QOView> fContentView;
    QOWindowLevel fLevel = QONormalWindowLevel;
    bool fVisible = false;
    bool fReleasedWhenClosed = false;
    bool fHidesOnDeactivate = false;
    bool fAcceptsMouseMovedEvents = false;
    bool fIgnoresMouseEvents = false;
    bool fHasShadow = true;
    bool fOpaque = true;
    bool fTitlebarAppearsTransparent = false;
    bool fUsesTexturedSegmentedControls = false;
    bool fMovableByWindowBackground = false;
    bool fMovable = true;
    size_t fWindowDragCount = 0;
    bool fInLiveResize = false;
    bool fViewsNeedDisplay = false;
    bool fDisplayScheduled = false;
    bool fAutodisplay = true;
    bool fHasSurface = false;
    bool fDeferred = false;
    bool fClosing = false;
    int fFlushDisabled = 0;
    int fDisplayDeferrals = 0;
    QOTitlebarSeparatorStyle fTitlebarSeparatorStyle = QOTitlebarSeparatorStyleAutomatic;
    double fAlphaValue = 1;
    double fBackingScale = 1;
    double fSurfaceScale = 0; // set by the backend; 0 when it sets none
    QOSurfacePlacement fPlacement = QOSurfacePlacement::Exact;
    QOSurfaceEdge fPlacementEdge = QOSurfaceEdge::MinY;
    QOStrong<QOScreen> fScreen;
    QORect fDirtyRect{};
    QORect fFocusRingShown{}; // the ring the last display pass drew (window coordinates)
    // Borrowed: a view of the tree (the window forgets it when it leaves), or the window.
    QOResponder* fFirstResponder = nullptr;
    QOWeak<QOView> fInitialFirstResponder;
    long fWindowNumber = 0;
    QOWeak<QOObject> fDelegate;
    QOWindowController* fWindowController = nullptr; // back-pointer: the controller owns the window
    QOStrong<QOString> fTitle;
    QOStrong<QOColor> fBackgroundColor;
    QOStrong<QOAppearance> fAppearance;
    QOWindow* fParentWindow = nullptr; // back-pointer: the parent holds its children
    std::vector<QOStrong<QOWindow>> fChildWindows;
    QOStrong<QOWindow> fAttachedSheet;
    QOWindow* fSheetParent = nullptr; // back-pointer: the parent holds its sheet
    std::function<void(QOModalResponse)> fSheetHandler;
    // Mouse routing: the view that took each button's last down (held while the button is down),
    // and the last location.
    QOStrong<QOView> fMouseDownView[3];
    QOPoint fLastMouseLocation{};
    std::unique_ptr<QOLayoutEngine> fLayoutEngine;
    // The text system's: the window's own field editor and undo manager, and a count of first
    // responder changes (a resignation may hand the status on by itself).
    QOStrong<QOObject> fFieldEditor;
    mutable QOStrong<QOObject> fUndoManager;
    uint64_t fFirstResponderSerial = 0;
};
