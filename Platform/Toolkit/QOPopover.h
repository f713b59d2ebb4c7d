// Popovers: content shown beside a rectangle of a view, in a borderless child window of the
// view's window (it moves, hides and closes with it) that can become key (its fields take typing)
// but never main. The window is the content size plus an arrow on the side that faces the
// rectangle; it stands on the preferred edge of the rectangle, on the opposite edge when the
// screen's visible frame lacks room there, and slides to stay inside (a popover larger than the
// visible frame shrinks to it, and its content with it); the arrow points at the middle of the
// rectangle's edge, clear of the rounded corners. The window is not opaque: outside the rounded
// body and the arrow it is transparent. When a view of the content takes the keyboard, the window
// becomes key as the popover shows and gives the key status back to its parent as it closes.
//
// The preferred edge is in the view's coordinates (QORectEdgeMinY is the top of a flipped view,
// the bottom of an unflipped one). The popover records its anchor view and the edge it used in
// top-down terms (1 above, 3 below, 0 left, 2 right; -1 while not shown).
//
// Showing fails, leaving the popover closed, for a view without a window or in a window that is
// not visible, for a hidden view (or one with a hidden ancestor) and for an empty rectangle.
//
// Behaviours: transient popovers close on a mouse-down outside them in any of the application's
// windows, on Escape in them and when the application resigns active; semi-transient ones the
// same but the last; application-defined ones only on performClose and close. The application
// offers each mouse-down to the shown popovers before it routes it, and the one that closes a
// popover goes no further. Closes by the user and performClose ask the delegate's
// popoverShouldClose: (close does not). Delegate methods are sent by selector.
#pragma once

#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Toolkit/QOResponder.h"
#include "Platform/Toolkit/QOWindow.h"

class QOAppearance;
class QOPopover;
class QOView;
class QOViewController;

enum QORectEdge : QOInteger {
    QORectEdgeMinX = 0,
    QORectEdgeMinY = 1,
    QORectEdgeMaxX = 2,
    QORectEdgeMaxY = 3,
};

enum QOPopoverBehavior : QOInteger {
    QOPopoverBehaviorApplicationDefined = 0,
    QOPopoverBehaviorTransient = 1,
    QOPopoverBehaviorSemitransient = 2,
};

inline QOString* const QOPopoverWillShowNotification = QOSTR("QOPopoverWillShowNotification");
inline QOString* const QOPopoverDidShowNotification = QOSTR("QOPopoverDidShowNotification");
inline QOString* const QOPopoverWillCloseNotification = QOSTR("QOPopoverWillCloseNotification");
inline QOString* const QOPopoverDidCloseNotification = QOSTR("QOPopoverDidCloseNotification");
// The user information key of the close notifications, and its values.
inline QOString* const QOPopoverCloseReasonKey = QOSTR("QOPopoverCloseReasonKey");
inline QOString* const QOPopoverCloseReasonStandard = QOSTR("QOPopoverCloseReasonStandard");
inline QOString* const QOPopoverCloseReasonDetachToWindow = QOSTR("QOPopoverCloseReasonDetachToWindow");

// Every method optional; each takes the popover's notification (popoverShouldClose: the popover).
class QOPopoverDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOPopoverDelegate)
public:
    virtual bool popoverShouldClose(QOPopover*) { return true; }
    virtual void popoverWillShow(QONotification*) {}
    virtual void popoverDidShow(QONotification*) {}
    virtual void popoverWillClose(QONotification*) {}
    virtual void popoverDidClose(QONotification*) {}
};

// The window a popover shows in.
class QOPopoverWindow : public QOWindow {
    QO_CLASS(QOPopoverWindow, QOWindow)
public:
    QOPopover* popover() const { return fPopover; }
    void _setPopover(QOPopover* popover) { fPopover = popover; }
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }
    // Escape closes a transient or semi-transient popover.
    void keyDown(QOEvent* event) override;
    void cancelOperation(QOObject* sender);

private:
    QOPopover* fPopover = nullptr; // back-pointer: the popover holds its window
};

class QOPopover : public QOResponder {
    QO_CLASS(QOPopover, QOResponder)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOPopover();
    QOPopover* init();

    QOViewController* contentViewController() const;
    void setContentViewController(QOViewController* controller);
    // The size of the content (the content view's size until set).
    QOSize contentSize() const;
    void setContentSize(QOSize size);
    QOPopoverBehavior behavior() const { return fBehavior; }
    void setBehavior(QOPopoverBehavior behavior) { fBehavior = behavior; }
    // The popover's own appearance (null: none), and the one it shows in: its own, else the
    // anchor view's.
    QOAppearance* appearance() const;
    void setAppearance(QOAppearance* appearance);
    QOAppearance* effectiveAppearance() const;
    // Kept as a value: the popover shows and closes without animating.
    bool animates() const { return fAnimates; }
    void setAnimates(bool flag) { fAnimates = flag; }
    QOObject* delegate() const;
    void setDelegate(QOObject* delegate);

    bool isShown() const { return fShown; }
    // The rectangle (in the anchor view) the popover was last shown for.
    QORect positioningRect() const { return fPositioningRect; }
    void setPositioningRect(QORect rect);
    // Shows (or, shown, moves) the popover; see the header comment for when it fails.
    virtual void showRelativeToRect_ofView_preferredEdge(QORect rect, QOView* view, QORectEdge edge);
    // Asks the delegate, then closes.
    virtual void performClose(QOObject* sender);
    // Closes without asking.
    virtual void close();

    // -- Recorded while shown: the anchor view and the edge used, top-down (-1: not shown).
    QOView* _anchorView() const;
    QOInteger _anchorEdge() const { return fShown ? fTopDownEdge : -1; }
    QOPopoverWindow* _window() const { return fWindow.get(); }
    // The arrow's tip, in screen coordinates (while shown).
    QOPoint _arrowTip() const { return fArrowTip; }

    // -- The popover's own will-close and did-close handling (what the delegate hears); the
    // notifications are posted after each.
    virtual void _willCloseWithNotification(QONotification* notification);
    virtual void _didCloseWithNotification(QONotification* notification);
    // A close notification with the standard reason (autoreleased).
    QONotification* _closeNotificationNamed(QOString* name);

    // The application offers each mouse-down to the shown popovers; answers whether one closed.
    static bool _offerMouseDown(QOEvent* event, QOWindow* window);
    // The shown popovers (borrowed).
    static std::vector<QOPopover*> _shownPopovers();

    static constexpr double kArrowHeight = 10;
    static constexpr double kArrowWidth = 20;
    static constexpr double kCornerRadius = 8;

protected:
    ~QOPopover() override;

private:
    // Shows at the top-down edge (the edge already on screen terms).
    void place(QORect rect, QOView* view, QOInteger topDown);
    void userClose();
    void closeNow();
    void parentWillClose(QONotification* note);
    void applicationDidResignActive(QONotification* note);
    void sendToDelegate(const char* selector, QONotification* note);
    void observeParent(QOWindow* parent);

    QOStrong<QOViewController> fContentViewController;
    QOStrong<QOAppearance> fAppearance;
    QOWeak<QOObject> fDelegate;
    QOStrong<QOPopoverWindow> fWindow;
    QOWeak<QOView> fAnchorView;
    QOWindow* fObservedParent = nullptr; // identity only, for removing the observer
    QOSize fContentSize{};
    QORect fPositioningRect{};
    QOPoint fArrowTip{};
    QOInteger fTopDownEdge = -1;
    QOPopoverBehavior fBehavior = QOPopoverBehaviorApplicationDefined;
    bool fContentSizeSet = false;
    bool fAnimates = true;
    bool fShown = false;
    bool fClosing = false;
};
