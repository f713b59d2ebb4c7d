// Busy indicators: a progress indicator that spins by itself whenever it is indeterminate and in a
// window (its users only switch it between determinate and indeterminate), and the loading
// placeholder a browser lays over its content while a folder loads. Main thread only.
//
// The placeholder covers a scroll view: for as long as it is up its controller hides that scroll
// view's overlay scrollers and stops its elastic scrolling, and puts both back afterwards. Legacy
// scrollers take room of their own and are left alone.
#pragma once

#include "Platform/Toolkit/QOProgressIndicator.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/RV_TViewController.h"

#include <cstdint>

class QOCoder;

class RV_TProgressIndicator : public QOProgressIndicator {
    QO_CLASS(RV_TProgressIndicator, QOProgressIndicator)
public:
    RV_TProgressIndicator* initWithFrame(QORect frame) override;
    RV_TProgressIndicator* initWithCoder(QOCoder* coder) override;

    bool animateWhenIndeterminate() const { return _animateWhenIndeterminate; }
    // A change while indeterminate starts (true) or stops (false) the animation.
    void setAnimateWhenIndeterminate(bool animate);
    // After the platform: with animateWhenIndeterminate, indeterminate starts the animation and
    // determinate stops it.
    void setIndeterminate(bool indeterminate) override;
    // Coming into a window indeterminate (and animating when indeterminate) starts the animation.
    void viewDidMoveToWindow() override;

private:
    bool _animateWhenIndeterminate = true;
};

// The placeholder panel: not opaque, its corners rounded by 6 points through a mask layer.
class RV_TLoadingView : public RV_TUpdateLayerView {
    QO_CLASS(RV_TLoadingView, RV_TUpdateLayerView)
public:
    static constexpr double kCornerRadius = 6;
    void initCommon() override;
    void updateLayer() override;
};

// The placeholder's controller; its view (interface file "LoadingView") is an RV_TLoadingView
// with a spinner and the loading text.
class RV_TLoadingViewController : public RV_TViewController {
    QO_CLASS(RV_TLoadingViewController, RV_TViewController)
public:
    // A controller of the interface file "LoadingView".
    RV_TLoadingViewController* init();

    // With overlay scrollers: remembers the scroller settings and elasticities of both directions,
    // then turns the scrollers off and the elasticity to none. Legacy scrollers: nothing.
    void configForOverlay(QOScrollView* scrollView);
    // With overlay scrollers: puts the four remembered values back. Legacy scrollers: nothing.
    void undoConfigForOverlay(QOScrollView* scrollView);

    // The builder of "LoadingView" (registered on first use).
    static void RegisterNib();

private:
    bool _hasVerticalScroller = false;
    int64_t _verticalScrollElasticity = QOScrollElasticityAutomatic;
    bool _hasHorizontalScroller = false;
    int64_t _horizontalScrollElasticity = QOScrollElasticityAutomatic;
};
