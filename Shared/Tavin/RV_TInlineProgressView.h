// The small pie beside a name in the list's rows and the preview pane's title: a template image
// (tinted by the row) masked by a pie-shaped layer whose angle runs forward to each new value and
// reports once when it shows full; and the one function with which a row's view shows, advances,
// completes and removes its pie from a progress record. Main thread only.
#pragma once

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TInlineProgressController.h"
#include "Shared/Tavin/RV_TLayer.h"
#include "Shared/Tavin/RV_TView.h"

#include <functional>

extern QOString* const kCircularProgressEndAngleKey; // "endAngle"

// Seconds an animated change of the pie takes.
constexpr double kCircularProgressAnimationDuration = 0.5;

// Progress as an angle: 90° at 0 %, 90° − 360° × fraction in general, −270° at 100 %.
class RV_TCircularProgressLayer : public RV_TLayer {
    QO_CLASS(RV_TCircularProgressLayer, RV_TLayer)
public:
    using Handler = std::function<void()>;

    // Clips its sublayers to its bounds and redraws when its bounds change.
    RV_TCircularProgressLayer* init();
    QOLayer* initWithLayer(QOLayer* layer) override;

    double endAngle() const { return _endAngle; }
    // Stores the angle (a change marks the layer for redrawing).
    void setEndAngle(double angle);
    // (90 − endAngle) ÷ 360.
    double fractionComplete() const { return (90 - _endAngle) / 360; }
    // Inside an animation context that allows implicit animation a change runs forward in an
    // animation (changes under a degree ignored, except to full); otherwise it applies at once.
    void setFractionComplete(double fraction);
    // Runs from the angle shown now to `angle` in one animation; a change that would run
    // backwards changes nothing.
    void setEndAngleAnimated(double angle);

    double animationDuration() const { return _animationDuration; }
    void setAnimationDuration(double seconds) { _animationDuration = seconds; }
    QOColor* fillColor() const { return _fillColor.get(); }
    // Redraws only for a colour not equal to the stored one.
    void setFillColor(QOColor* color);

    bool isProgressAnimationCompleted() const { return _progressAnimationCompleted; }
    void setProgressDidCompleteHandler(const Handler& handler) { _progressDidCompleteHandler = handler; }
    // Runs the handler, once in the layer's life, when what the layer shows is exactly −270°.
    void callProgressAnimationDidCompleteHandlerIfNeeded();

    // The standard action for "endAngle", none for every other key.
    QOObject* actionForKey(const QOString* key) override;

private:
    double _endAngle = 90;
    double _animationDuration = kCircularProgressAnimationDuration;
    TQORef<QOColor> _fillColor;
    bool _progressAnimationCompleted = false;
    Handler _progressDidCompleteHandler;
};

// Draws its progress as a pie: the done part filled clockwise from 12 o'clock, the rest outlined.
class RV_TPieChartProgressLayer : public RV_TCircularProgressLayer {
    QO_CLASS(RV_TPieChartProgressLayer, RV_TCircularProgressLayer)
public:
    void drawInContext(GXContextRef context) override;
};

// The pie of one row: a 16 × 16 template image masked by the pie layer.
class RV_TInlineProgressView : public RV_TUpdateLayerView {
    QO_CLASS(RV_TInlineProgressView, RV_TUpdateLayerView)
public:
    using Handler = std::function<void()>;

    void initCommon() override;
    void layout() override;
    void setFrameSize(QOSize size) override;
    QOSize intrinsicContentSize() const override { return {16, 16}; }
    void viewDidChangeBackingProperties() override;
    // The pie's colour for the dimmed flag, then the base.
    void updateLayer() override;

    bool isDimmed() const { return _dimmed; }
    void setDimmed(bool dimmed);
    // 0 to 1: the pie layer's fraction.
    double progress() const;
    void setProgress(double progress);
    double animationDuration() const;
    bool isProgressAnimationCompleted() const;
    void setProgressDidCompleteHandler(const Handler& handler);

    RV_TPieChartProgressLayer* pieChartLayer() const { return _pieChartLayer.get(); }
    QOImageView* templateImageView() const { return _templateImageView.get(); }

private:
    void placeImageAndPie();

    TQORef<RV_TPieChartProgressLayer> _pieChartLayer;
    TQORef<QOImageView> _templateImageView;
    bool _dimmed = false;
};

// Shows a row's progress: a running status makes the pie (into `holder`, added to `host`) and
// moves it forward only (at least a 5 % wedge); state 0 or a cancelled status runs it to full,
// after which `completion` runs (when not empty), the pie leaves `host` and `holder` empties. The
// host adds a new pie to its layout itself when the holder turns from empty to full. `holder`
// belongs to `host`: the completion touches it only while `host` is alive.
void UpdateProgressViewInView(QOView* host, TQORef<RV_TInlineProgressView>& holder,
                              const TNodeProgressStatus& status, bool dimmed,
                              const std::function<void()>& completion);
