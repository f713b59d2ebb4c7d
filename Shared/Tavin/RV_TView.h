// The base view of the library and its two drawing flavours.
//
// RV_TView clamps its size between a minimum and a maximum, keeps settable flipped and opaque
// flags, a background colour, a click-through window-ordering flag and a vibrancy flag, installs
// frame animations for an animation delegate, and announces moves between windows and superviews
// as local notifications. Its class operations post the same notifications for any view, so views
// that do not derive from it (tables, scroll views) announce their moves the same way.
//
// RV_TViewAnimationHelper makes any view animate its frame for a delegate for the length of one
// animation. Everything here runs on the main thread.
#pragma once

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"

#include <cstdint>
#include <limits>

class QOCoder;
class QOEvent;
class QOString;
class QOWindow;

// Notification names and user-info keys of view moves, posted on the local default centre with
// the view as object.
extern QOString* const kViewWillMoveToWindowNotification;             // "ViewWillMoveToWindowNotification"
extern QOString* const kViewWillMoveToWindowNotificationNewWindowKey; // "New Window"
extern QOString* const kViewDidMoveToWindowNotification;              // "ViewDidMoveToWindowNotification"
extern QOString* const kViewWillMoveToSuperviewNotification;          // "ViewWillMoveToSuperviewNotification"
extern QOString* const kViewWillMoveToSuperviewNotificationNewSuperviewKey; // "New Superview"
extern QOString* const kViewDidMoveToSuperviewNotification; // "ViewDidMoveToSuperviewNotification"
extern QOString* const
    kViewDidChangeBackingPropertiesNotification; // "ViewDidChangeBackingPropertiesNotification"
// "WindowDidChangeKeyStateNotification" has no constant of its own: observers use the text.

class RV_TView : public QOView {
    QO_CLASS(RV_TView, QOView)
public:
    // The platform initialiser, then initCommon.
    RV_TView* initWithFrame(QORect frame) override;
    RV_TView* initWithCoder(QOCoder* coder) override;
    // Shared set-up of every initialiser: the maximum size becomes the largest finite double in
    // both dimensions and the flipped and opaque flags take the platform's answers. Subclasses
    // override it and call the base first.
    virtual void initCommon();

    // -- Size limits. Frame and bounds sizes are clamped to them: below the minimum gives the
    // minimum, otherwise above the maximum gives the maximum.
    QOSize maxSize() const { return _maxSize; }
    // Stores the limit and re-clamps the current frame size at once; an unchanged limit does
    // nothing.
    void setMaxSize(QOSize size);
    QOSize minSize() const { return _minSize; }
    // As setMaxSize, with each component first rounded up to a whole number.
    void setMinSize(QOSize size);
    void setFrameSize(QOSize size) override;
    void setBoundsSize(QOSize size) override;

    // -- Flags.
    bool isFlipped() const override;
    void setIsFlipped(bool flipped);
    bool isOpaque() const override;
    void setIsOpaque(bool opaque);
    bool delayWindowOrderingOnClickThrough() const { return _delayWindowOrderingOnClickThrough; }
    void setDelayWindowOrderingOnClickThrough(bool delay) { _delayWindowOrderingOnClickThrough = delay; }
    // Answers delayWindowOrderingOnClickThrough whatever the event.
    bool shouldDelayWindowOrderingForEvent(QOEvent* event) override;
    bool shouldBeVibrant() const { return _shouldBeVibrant; }
    void setShouldBeVibrant(bool vibrant) { _shouldBeVibrant = vibrant; }
    // Answers shouldBeVibrant.
    bool allowsVibrancy() const override;

    // -- Background colour (held strongly; null for none).
    QOColor* backgroundColor() const { return _backgroundColor.get(); }
    virtual void setBackgroundColor(QOColor* color);

    // -- Frame animations for a delegate.
    // The delegate while it lives (autoreleased), or null.
    QOAnimationDelegate* animationDelegate() const;
    // Stores the delegate weakly, then configureAnimations with the current layer-backing flag.
    void setAnimationDelegate(QOAnimationDelegate* delegate);
    // True: configureAnimations(true) before the platform setter; false: the platform setter
    // before configureAnimations(false).
    void setWantsLayer(bool wantsLayer) override;
    // With the flag set and the delegate alive: one basic animation whose delegate is the
    // animation delegate, set for "frameSize" and "frameOrigin" in a deep mutable copy of the
    // view's animations, which then become the view's animations. Otherwise the view's animations
    // become an empty dictionary.
    void configureAnimations(bool enable);

    // -- Moves and backing changes, announced through the class operations below.
    void viewWillMoveToWindow(QOWindow* window) override;
    void viewDidMoveToWindow() override;
    void viewWillMoveToSuperview(QOView* superview) override;
    void viewDidMoveToSuperview() override;
    void viewDidChangeBackingProperties() override;
    void _windowChangedKeyState() override;

    // -- Class operations for any view; each posts synchronously on the local default centre
    // with the view as object.
    // User info {"New Window": window} when the window is not null, else none.
    static void notifyView_willMoveToWindow(QOView* view, QOWindow* window);
    static void notifyViewDidMoveToWindow(QOView* view);
    // User info {"New Superview": superview} when the superview is not null, else none.
    static void notifyView_willMoveToSuperview(QOView* view, QOView* superview);
    static void notifyViewDidMoveToSuperview(QOView* view);
    static void notifyViewDidChangeBackingProperties(QOView* view);
    // "WindowDidChangeKeyStateNotification", only when the view is in a window.
    static void notifyWindowChangedKeyState(QOView* view);

protected:
    // Drops the background colour and the animation delegate before the platform's deallocation.
    void dealloc() override;

private:
    QOSize _maxSize{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    QOSize _minSize{};
    int8_t _isFlipped = 0;
    int8_t _isOpaque = 0;
    bool _delayWindowOrderingOnClickThrough = false;
    TQORef<QOColor> _backgroundColor;
    TQOWeakPtr<QOAnimationDelegate> _animationDelegate;
    bool _shouldBeVibrant = false;
};

// A view that draws in drawRect: the dirty rectangle is filled with the background colour (when
// there is one) before the platform's drawing.
class RV_TDrawRectView : public RV_TView {
    QO_CLASS(RV_TDrawRectView, RV_TView)
public:
    void drawRect(QORect dirtyRect) override;
};

// A view that draws through its layer: layer-backed from the start, redrawn whenever it is marked
// as needing display; its updateLayer copies the background colour (when there is one) to the
// layer.
class RV_TUpdateLayerView : public RV_TView {
    QO_CLASS(RV_TUpdateLayerView, RV_TView)
public:
    void initCommon() override;
    bool wantsUpdateLayer() const override;
    // A colour different from the old one (another object, not equal by value) marks the view as
    // needing display.
    void setBackgroundColor(QOColor* color) override;
    // A null background colour leaves the layer's background as it was.
    void updateLayer() override;
};

// Animates a view's frame for a delegate for the length of one animation: from setView until the
// animation stops it holds the view, makes it layer-backed and installs its own frame
// animations; then it gives the view back its layer-backing flag and removes the animations.
class RV_TViewAnimationHelper : public QOObject, public QOAnimationDelegate {
    QO_CLASS(RV_TViewAnimationHelper, QOObject)
public:
    // A new helper (autoreleased) animating the view.
    static RV_TViewAnimationHelper* animationHelperWithView(QOView* view);

    QOView* view() const { return _view.get(); }
    // Gives a different held view back its animations and layer-backing flag, then takes the new
    // one (null allowed), remembers its layer-backing flag, makes it layer-backed and installs the
    // animations.
    void setView(QOView* view);

    // The forwarding delegate while it lives (autoreleased), or null.
    QOAnimationDelegate* delegate() const;
    void setDelegate(QOAnimationDelegate* delegate);

    // True: the held view's animations become exactly {"frameSize", "frameOrigin"} with one new
    // basic animation whose delegate is this helper; false: an empty dictionary. The whole
    // dictionary is replaced.
    void configureAnimations(bool enable);

    // Forwarded to the delegate when it answers them; a stop then releases the view.
    void animationDidStart(QOAnimation* animation) override;
    void animationDidStop_finished(QOAnimation* animation, bool finished) override;

private:
    TQORef<QOView> _view;
    TQOWeakPtr<QOAnimationDelegate> _weakDelegate;
    bool _origWantsLayers = false;
};
