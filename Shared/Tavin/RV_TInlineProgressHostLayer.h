// The layers of an icon's flat inline progress bar: the bar (which animates its percentage), the
// round cancel button, and the host layers that place both inside the icon and run the end of the
// progress (removing themselves at once, or after the bar has run to 100 %).
//
// The bar and the button may draw off the main thread on a later backend: their drawing reads
// only their own properties and the drawing functions of RV_TInlineProgressController.h. Every
// property change happens on the main thread.
#pragma once

#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOAnimation.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TLayer.h"

#include <cstdint>

// Key paths and sublayer names.
extern QOString* const kInlineProgressPercentCompleteKey; // "percentComplete"
extern QOString* const kInlineProgressLayerName;          // "_progressLayer"
extern QOString* const kInlineCancelLayerName;            // "_cancelLayer"

// Seconds the bar takes to run to a new percentage.
constexpr double kInlineProgressAnimationDuration = 0.85;

class RV_TInlineProgressBarLayer : public RV_TLayer {
    QO_CLASS(RV_TInlineProgressBarLayer, RV_TLayer)
public:
    // Variant 0 draws in the list's colours at the layer's contents scale; any other variant in
    // the icon's colours at scale 1. The direction is the application's at this moment.
    RV_TInlineProgressBarLayer* initVariant(int32_t variant);
    QOLayer* initWithLayer(QOLayer* layer) override;

    double percentComplete() const { return _percentComplete; }
    // Stores the value (shown at the next redraw; a change marks the layer for redrawing).
    void setPercentComplete(double percent);
    // Runs from what the bar shows now to `percent` in one animation under "percentComplete";
    // nothing when the model already has that value.
    void setPercentCompleteAnimated(double percent);

    NodeProgressState state() const { return _state; }
    void setState(NodeProgressState state) { _state = state; }
    int32_t flatProgressVariant() const { return _flatProgressVariant; }
    void setFlatProgressVariant(int32_t variant) { _flatProgressVariant = variant; }
    bool selected() const { return _selected; }
    void setSelected(bool selected) { _selected = selected; }
    // 0: left to right (the fill grows from the left); anything else: right to left.
    int64_t userInterfaceLayoutDirection() const { return _userInterfaceLayoutDirection; }
    void setUserInterfaceLayoutDirection(int64_t direction) { _userInterfaceLayoutDirection = direction; }

    void drawInContext(GXContextRef context) override;

private:
    double _percentComplete = 0;
    NodeProgressState _state = kNodeProgressStateNone;
    int32_t _flatProgressVariant = 0;
    bool _selected = false;
    int64_t _userInterfaceLayoutDirection = 0;
};

class RV_TInlineCancelButtonLayer : public RV_TLayer {
    QO_CLASS(RV_TInlineCancelButtonLayer, RV_TLayer)
public:
    RV_TInlineCancelButtonLayer* init();
    QOLayer* initWithLayer(QOLayer* layer) override;

    bool pressed() const { return _pressed; }
    // Redraws only when the value changes.
    void setPressed(bool pressed);

    void drawInContext(GXContextRef context) override;

private:
    bool _pressed = false;
};

// Places the bar and counts its animations; the end of the progress removes this layer from its
// superlayer, at once or when the last running animation stops.
class RV_TInlineProgressBaseHostLayer : public RV_TLayer, public QOAnimationDelegate {
    QO_CLASS(RV_TInlineProgressBaseHostLayer, RV_TLayer)
public:
    // The icon variant at 0 %.
    RV_TInlineProgressBaseHostLayer* init();
    RV_TInlineProgressBaseHostLayer* initVariant_percentComplete(int32_t variant, double percent);
    QOLayer* initWithLayer(QOLayer* layer) override;

    RV_TInlineProgressBarLayer* progressLayer() const { return _progressLayer.get(); }

    // The bar's values, read and written through.
    double percentComplete() const;
    // Animates.
    void setPercentComplete(double percent) { setPercentComplete_animated(percent, true); }
    void setPercentComplete_animated(double percent, bool animated);
    NodeProgressState state() const;
    // Shown at the bar's next redraw (normally the next percentage change).
    void setState(NodeProgressState state);
    virtual int64_t userInterfaceLayoutDirection() const;
    virtual void setUserInterfaceLayoutDirection(int64_t direction);
    void setProgressFrame(QORect frame);
    // Stores the flag on the bar and redraws it.
    void setSelected(bool selected);

    // Ends the progress: in state 3 below exactly 100 % the bar first runs to 100 % and this layer
    // goes when that animation stops; otherwise it goes at once, unless such a run is already on.
    void completeAnimation();

    // The bar's animations report here; each report then goes on to the animation delegate.
    void animationDidStart(QOAnimation* animation) override;
    void animationDidStop_finished(QOAnimation* animation, bool finished) override;

    // Held weakly.
    QOAnimationDelegate* animationDelegate() const;
    void setAnimationDelegate(QOAnimationDelegate* delegate);

    uint64_t animationCount() const { return _animationCount; }
    bool cleanupWhenFinished() const { return _cleanupWhenFinished; }

protected:
    void dealloc() override;

    TQORef<RV_TInlineProgressBarLayer> _progressLayer;
    uint64_t _animationCount = 0;
    bool _cleanupWhenFinished = false;
    TQOWeakPtr<QOAnimationDelegate> _animationDelegate;
};

// The host layer of an icon: the bar and the optional cancel button, placed from the icon's
// frame. Its recorded layout direction is passed on to the bar, so the bar grows from the leading
// edge of whoever set it (the view carrying it), not of the application when the bar was made.
class RV_TInlineProgressHostLayer : public RV_TInlineProgressBaseHostLayer {
    QO_CLASS(RV_TInlineProgressHostLayer, RV_TInlineProgressBaseHostLayer)
public:
    RV_TInlineProgressHostLayer* init();
    RV_TInlineProgressHostLayer* initWithCancel_initialPercentComplete(bool canCancel, double percent);
    QOLayer* initWithLayer(QOLayer* layer) override;

    RV_TInlineCancelButtonLayer* cancelLayer() const { return _cancelLayer.get(); }
    bool canCancel() const { return _cancelLayer != nullptr; }
    // Nothing when unchanged; on makes, names, adds and places a new cancel layer, off removes it.
    void setCanCancel(bool canCancel);
    bool cancelIsPressed() const;
    void setCancelIsPressed(bool pressed);
    // The cancel layer's frame, or the zero rectangle without one.
    QORect cancelFrame() const;

    QORect iconFrame() const { return _iconFrame; }
    double baselineOffset() const { return _baselineOffset; }
    // Places the bar and the button from the icon's frame (this layer's coordinates, y up) and
    // the title's baseline offset; nothing when both are as stored.
    void setIconFrame_baselineOffset(QORect iconFrame, double baselineOffset);

    int64_t userInterfaceLayoutDirection() const override { return _userInterfaceLayoutDirection; }
    // Records the direction and gives it to the bar (which redraws when it changed).
    void setUserInterfaceLayoutDirection(int64_t direction) override;

    // Whether the point (this layer's coordinates) lies on the cancel button.
    bool hitTestCancelLayer(QOPoint point);

private:
    void placeCancelLayer();

    TQORef<RV_TInlineCancelButtonLayer> _cancelLayer;
    double _baselineOffset = 0;
    int64_t _userInterfaceLayoutDirection = 0;
    QORect _iconFrame{};
};
