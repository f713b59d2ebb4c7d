// Popovers of the library. One controller class runs every popover: it owns the popover and a
// content view controller that stacks content views top to bottom with a separator between two
// of them, and, when asked, a reference to itself, so a caller can make a popover, show it and
// forget it (the controller goes once the popover has closed).
//
// RV_TPopover makes a popover that failed to appear look closed to everybody who waits for it to
// close, and can show itself again after its anchor view changed.
//
// The objects come from the interface file "Popover" (a builder of the library, run with the
// controller as owner). Main thread only.
#pragma once

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOBox.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOPopover.h"
#include "Platform/Toolkit/QOStackView.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TMarkTornDown.h"

class QOAppearance;
class QOBundle;
class QOEvent;
class QONotification;
class RV_TPopoverController;

// The name of the interface file the controller loads.
inline constexpr const char* kPopoverNibName = "Popover";

class RV_TPopover : public QOPopover {
    QO_CLASS(RV_TPopover, QOPopover)
public:
    // Shows through the platform. A popover that is not shown afterwards (hidden anchor view, no
    // window, empty rectangle) is reported (when the library's debug prints are on) and then
    // behaves as if it had closed: will-close and did-close with the standard reason, each to the
    // popover's own handling (so the delegate hears it) and on the default centre.
    void showRelativeToRect_ofView_preferredEdge(QORect rect, QOView* view, QORectEdge edge) override;
    // The window of the view the popover is anchored to (null while not shown).
    QOWindow* positioningWindow() const;
    // Shows again at the positioning rectangle of the anchor view on the edge used (given back in
    // the anchor view's own terms); nothing while not shown.
    void updatePreferredEdge();
};

// One row of content: the wrapped view pinned to all four edges, and, when asked, a separator
// along the bottom.
class RV_TPopoverContentSubview : public RV_TUpdateLayerView {
    QO_CLASS(RV_TPopoverContentSubview, RV_TUpdateLayerView)
public:
    // Frame = the view's bounds (zero for null); no autoresizing-mask constraints.
    RV_TPopoverContentSubview* initWithView(QOView* view);

    QOView* view() const { return _view.get(); }
    QOBox* separator() const { return _separator.get(); }
    // Once per row: a separator box pinned to the bottom, left and right edges (constraints with
    // the identifier "_separator").
    void addSeparator();
    // Removes the separator (nothing when there is none).
    void removeSeparator();

private:
    TQORef<QOView> _view;
    TQORef<QOBox> _separator;
};

class RV_TPopoverContentViewController : public RV_TViewController {
    QO_CLASS(RV_TPopoverContentViewController, RV_TViewController)
public:
    // The width of the view's frame (0 without a view).
    double width() const;
    // Clamped below at 0; made into a width constraint on first use, kept and changed after.
    void setWidth(double width);
    QOLayoutConstraint* widthConstraint() const { return _widthConstraint.get(); }

    // The owner while it lives and is not torn down.
    RV_TPopoverController* popoverController() const;
    void setPopoverController(RV_TPopoverController* controller);

    QOStackView* stackView() const { return _stackView.get(); }
    void setStackView(QOStackView* stackView);
    // The rows in order (borrowed).
    std::vector<RV_TPopoverContentSubview*> contentSubviews() const;

    // Nothing for null or for a view already inside the stack view. Otherwise the last row gets
    // its separator and a new row wrapping the view is appended, as wide as the row before it.
    void addSubview(QOView* view);
    // Nothing for null or for a view not inside the stack view. Otherwise its row leaves; when it
    // was the last of several, the row before it loses its separator first.
    void removeSubview(QOView* view);

    // Closes the popover, then sends performClose: with the sender to its anchor view's window.
    void performClose(QOObject* sender);
    // The extra keyboard shortcuts first; what they leave goes to the standard key handling.
    void keyDown(QOEvent* event) override;

private:
    // The owner (an RV_TPopoverController), declared after this class.
    TQOWeakPtr<QOObject> _weakPopoverController;
    TQORef<QOStackView> _stackView;
    TQORef<QOLayoutConstraint> _widthConstraint;
};

class RV_TPopoverController : public QOObject, public QOPopoverDelegate, public TMarkTornDown {
    QO_CLASS(RV_TPopoverController, QOObject)
public:
    // Loads "Popover" from the library's bundle with the new controller as owner.
    RV_TPopoverController* init();
    RV_TPopoverController* initWithWidth(double width);

    RV_TPopover* popover() const { return _popover.get(); }
    RV_TPopoverContentViewController* contentViewController() const { return _contentViewController.get(); }
    bool isShown() const;

    // Nothing for a null view or a rectangle without positive width and height.
    void showPopoverRelativeToRect_relativeView_preferredEdge(QORect rect, QOView* view, QORectEdge edge);
    void closePopover();

    void addSubview(QOView* view);
    void removeSubview(QOView* view);

    double width() const;
    void setWidth(double width);
    QOInteger behavior() const;
    void setBehavior(QOInteger behavior);
    // The popover's own appearance, else the one it shows in.
    QOAppearance* appearance() const;
    void setAppearance(QOAppearance* appearance);
    bool releasedWhenClosed() const { return _selfReference.get() != nullptr; }
    void setReleasedWhenClosed(bool released);

    // Popover delegate: tears down, and drops the self reference when released when closed.
    void popoverWillClose(QONotification* notification) override;

    // TMarkTornDown: once; the popover loses its delegate.
    bool isTornDown() const override { return tornDown; }
    void setTornDown(bool flag) override { tornDown = flag; }
    void aboutToTearDown() override;

    // The interface file "Popover": the popover and the content view controller, connected to the
    // owner when it is a popover controller. Registered with the builders on first use.
    static QOArray* BuildPopoverNib(QOObject* owner, QOBundle* bundle);
    static void RegisterPopoverNib();

protected:
    // Tears down, then closes the popover.
    void dealloc() override;

private:
    TQORef<RV_TPopoverContentViewController> _contentViewController;
    TQORef<RV_TPopover> _popover;
    TQORef<QOArray> _topLevelNibObjects;
    // Deliberately a cycle while set: the controller keeps itself until its popover closes.
    TQORef<QOObject> _selfReference;
    bool tornDown = false;
};
