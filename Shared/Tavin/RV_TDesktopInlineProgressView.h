// The view an icon view lays over one icon while the icon's item has inline progress: it carries
// the host layer of the flat bar and its optional round cancel button, and makes that button the
// only part of it that takes clicks (pressed while the mouse is held on it, the cancel handler on
// a release over it). When the progress ends it removes itself, after the bar has run to 100 %
// when the state asks for that. Main thread only.
#pragma once

#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/RV_TInlineProgressHostLayer.h"
#include "Shared/Tavin/RV_TView.h"

#include <functional>

class QOEvent;
class QOTrackingArea;

// The user-information key marking the cancel button's tracking area.
extern QOString* const kIsCancelButtonTrackingKey; // "kIsCancelButtonTrackingKey"

class RV_TDesktopInlineProgressView : public RV_TUpdateLayerView,
                                      public TTrackingAreaOwnerProtocol,
                                      public QOAnimationDelegate {
    QO_CLASS(RV_TDesktopInlineProgressView, RV_TUpdateLayerView)
public:
    using Handler = std::function<void()>;

    // The view over `frame` with its host layer filling its bounds (resized with it).
    RV_TDesktopInlineProgressView*
    initWithFrame_canCancel_initialPercentComplete(QORect frame, bool canCancel, double percent);
    // Clips nothing (the cancel button may reach beyond the view) and delays window ordering on a
    // click-through.
    void initCommon() override;

    RV_TInlineProgressHostLayer* hostLayer() const { return _inlineProgressHostLayer.get(); }

    // The host layer's values, read and written through.
    double percentComplete() const;
    // Animates.
    void setPercentComplete(double percent);
    NodeProgressState state() const;
    void setState(NodeProgressState state);
    bool canCancel() const;
    // Off stops tracking the button first.
    void setCanCancel(bool canCancel);
    // The zero rectangle without a host layer.
    QORect iconFrame() const;
    double baselineOffset() const;
    // Refreshes the tracking areas when the cancel button moved or changed size.
    void setIconFrame_baselineOffset(QORect iconFrame, double baselineOffset);
    void setCancelButtonHandler(const Handler& handler) { _cancelButtonHandler = handler; }

    // The host layer's completion; the view goes from its superview when the host layer went at
    // once, else when the host layer's last animation stops.
    void completeAnimation();
    void animationDidStop_finished(QOAnimation* animation, bool finished) override;

    // Only the cancel button: the view itself over it, null elsewhere (clicks pass through).
    QOView* hitTest(QOPoint point) override;
    bool acceptsFirstMouse(QOEvent* event) override;
    bool acceptsFirstResponder() override { return true; }

    void mouseDown(QOEvent* event) override;
    void mouseUp(QOEvent* event) override;
    // From the button's tracking area, which exists only while the mouse is held.
    void mouseEntered(QOEvent* event) override;
    void mouseExited(QOEvent* event) override;
    void trackingMouseEntered(QOEvent* event) override { mouseEntered(event); }
    void trackingMouseExited(QOEvent* event) override { mouseExited(event); }

    void startTrackingCancelButton();
    void stopTrackingCancelButton();
    void updateTrackingAreas() override;
    // The first tracking area marked as the cancel button's, or null.
    QOTrackingArea* cancelButtonTrackingArea() const;

    // The view's own layer only: the host layer, whose delegate it is too, draws itself.
    void displayLayer(QOLayer* layer) override;
    void drawLayer_inContext(QOLayer* layer, GXContextRef context) override;

protected:
    void dealloc() override;

private:
    // Whether the point in the view's coordinates lies on the cancel button.
    bool hitsCancelButton(QOPoint pointInView) const;
    void setCancelPressed(bool pressed);
    void removeIfHostLayerGone();

    TQORef<RV_TInlineProgressHostLayer> _inlineProgressHostLayer;
    Handler _cancelButtonHandler;
};
