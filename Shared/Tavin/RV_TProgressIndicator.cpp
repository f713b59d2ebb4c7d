/*
 * Starts and stops a spinner's animation from its own state, and builds and runs a loading panel
 * that uses such a spinner. The panel's controller gets its view from a builder registered under
 * the name "LoadingView". Its two overlay methods work as a pair over fields of the controller:
 * the first saves a scroll view's settings and switches them off, the second writes them back.
 */
#include "Shared/Tavin/RV_TProgressIndicator.h"

#include "Platform/Graphics/GXPath.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TConstraintUtils.h"

#include <mutex>

QO_DEFINE_CLASS(RV_TProgressIndicator, QOProgressIndicator)
QO_METHOD(animateWhenIndeterminate, "animateWhenIndeterminate")
QO_METHOD(setAnimateWhenIndeterminate, "setAnimateWhenIndeterminate:")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TLoadingView, RV_TUpdateLayerView)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TLoadingViewController, RV_TViewController)
QO_METHOD(configForOverlay, "configForOverlay:")
QO_METHOD(undoConfigForOverlay, "undoConfigForOverlay:")
QO_END_CLASS

// ---------------------------------------------------------------------------------------------
// RV_TProgressIndicator

RV_TProgressIndicator* RV_TProgressIndicator::initWithFrame(QORect frame) {
    if (!QOProgressIndicator::initWithFrame(frame)) return nullptr;
    _animateWhenIndeterminate = true;
    return this;
}

RV_TProgressIndicator* RV_TProgressIndicator::initWithCoder(QOCoder* coder) {
    if (!QOProgressIndicator::initWithCoder(coder)) return nullptr;
    _animateWhenIndeterminate = true;
    return this;
}

void RV_TProgressIndicator::setAnimateWhenIndeterminate(bool animate) {
    // Compared with the old value, so this must come before the field is stored. While the
    // indicator is determinate only the field changes, and setIndeterminate acts on it later.
    if (animate != _animateWhenIndeterminate && isIndeterminate()) {
        if (animate)
            startAnimation(this);
        else
            stopAnimation(this);
    }
    _animateWhenIndeterminate = animate;
}

void RV_TProgressIndicator::setIndeterminate(bool indeterminate) {
    QOProgressIndicator::setIndeterminate(indeterminate);
    if (!_animateWhenIndeterminate) return;
    // Asks the platform for the state it now has instead of using the argument. With
    // animateWhenIndeterminate off, the method has already returned and the animation is left as
    // it was.
    if (isIndeterminate())
        startAnimation(this);
    else
        stopAnimation(this);
}

void RV_TProgressIndicator::viewDidMoveToWindow() {
    QOProgressIndicator::viewDidMoveToWindow();
    // Covers an indicator that was already indeterminate before it had a window, such as one
    // placed by a builder that never calls setIndeterminate. Leaving a window also comes here, but
    // window() is then null and nothing starts.
    if (window() && _animateWhenIndeterminate && isIndeterminate()) startAnimation(this);
}

// ---------------------------------------------------------------------------------------------
// RV_TLoadingView

void RV_TLoadingView::initCommon() {
    RV_TUpdateLayerView::initCommon();
    // The mask cuts the corners away, so what lies behind must be drawn there; an opaque view
    // would promise to cover it.
    setIsOpaque(false);
}

void RV_TLoadingView::updateLayer() {
    RV_TUpdateLayerView::updateLayer();
    QOLayer* viewLayer = layer();
    if (!viewLayer) return;
    const QORect b = bounds();
    // A new mask is made on each update, so it fits the current bounds. Only the mask's alpha
    // counts: black serves as a fully opaque fill, and its colour is not seen.
    QOShapeLayer* mask = QOShapeLayer::layer();
    mask->setFrame(b);
    mask->setFillColor(QOColor::blackColor());
    // The path comes from a Create function, so this method owns a reference, which TAutoRef
    // releases at the end.
    TAutoRef<GXPathRef> path(GXPathCreateWithRoundedRect(b, kCornerRadius, kCornerRadius, nullptr));
    mask->setPath(path.get());
    viewLayer->setMask(mask);
}

// ---------------------------------------------------------------------------------------------
// RV_TLoadingViewController

namespace {

constexpr double kLoadingViewSide = 64;
// Centred in the 64 point panel, the spinner leaves (64 - 32) / 2 = 16 points on each side.
constexpr double kSpinnerSide = 32;

// "LoadingView": the rounded panel with a spinner in its middle.
QOArray* BuildLoadingViewNib(QOObject* owner, QOBundle*) {
    QOCoder* coder = QOCoder::coderWithDictionary(nullptr);
    TAutoRef<RV_TLoadingView*> panel(
        static_cast<RV_TLoadingView*>((new RV_TLoadingView)->initWithCoder(coder)));
    panel->setFrameSize(QOSize{kLoadingViewSide, kLoadingViewSide});
    TAutoRef<RV_TProgressIndicator*> spinner(static_cast<RV_TProgressIndicator*>(
        (new RV_TProgressIndicator)->initWithFrame(QORect{{0, 0}, {kSpinnerSide, kSpinnerSide}})));
    spinner->setStyle(QOProgressIndicatorStyleSpinning);
    spinner->setTranslatesAutoresizingMaskIntoConstraints(false);
    panel->addSubview(spinner.get());
    // Only the centres are tied, so the spinner stays in the middle when the panel takes another
    // size. The spinner has to be a subview of the panel before these are activated.
    QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects({
        spinner->centerXAnchor()->constraintEqualToAnchor(panel->centerXAnchor()),
        spinner->centerYAnchor()->constraintEqualToAnchor(panel->centerYAnchor()),
    }));
    // Any view controller can be the owner, not just RV_TLoadingViewController; it receives the
    // panel as its view.
    if (auto* controller = qo_cast<QOViewController>(owner)) controller->setView(panel.get());
    return QOArray::arrayWithObjects({panel.get(), spinner.get()});
}

bool UsesOverlayScrollers(QOScrollView* scrollView) {
    // False for null as well, so both overlay methods do nothing without a scroll view.
    return scrollView && scrollView->scrollerStyle() != QOScrollerStyleLegacy;
}

} // namespace

void RV_TLoadingViewController::RegisterNib() {
    static std::once_flag sOnce;
    std::call_once(sOnce, [] { QONibBuilderRegistry::Register("LoadingView", &BuildLoadingViewNib); });
}

RV_TLoadingViewController* RV_TLoadingViewController::init() {
    // The name has to be registered before initWithNibName is given it.
    RegisterNib();
    if (!initWithNibName(QOSTR("LoadingView"))) return nullptr;
    return this;
}

void RV_TLoadingViewController::configForOverlay(QOScrollView* scrollView) {
    if (!UsesOverlayScrollers(scrollView)) return;
    // Each direction is read before it is switched off. There is one set of fields, so calls must
    // alternate with undoConfigForOverlay and use the same scroll view: a second call in a row
    // would save the switched-off values over the real ones.
    _hasVerticalScroller = scrollView->hasVerticalScroller();
    _verticalScrollElasticity = scrollView->verticalScrollElasticity();
    scrollView->setHasVerticalScroller(false);
    scrollView->setVerticalScrollElasticity(QOScrollElasticityNone);
    _hasHorizontalScroller = scrollView->hasHorizontalScroller();
    _horizontalScrollElasticity = scrollView->horizontalScrollElasticity();
    scrollView->setHasHorizontalScroller(false);
    scrollView->setHorizontalScrollElasticity(QOScrollElasticityNone);
}

void RV_TLoadingViewController::undoConfigForOverlay(QOScrollView* scrollView) {
    if (!UsesOverlayScrollers(scrollView)) return;
    // Relies on an earlier configForOverlay. Without one, the fields still have their initial
    // values, and the scroll view would get no scrollers and automatic elasticity.
    scrollView->setHasVerticalScroller(_hasVerticalScroller);
    scrollView->setVerticalScrollElasticity(static_cast<QOScrollElasticity>(_verticalScrollElasticity));
    scrollView->setHasHorizontalScroller(_hasHorizontalScroller);
    scrollView->setHorizontalScrollElasticity(static_cast<QOScrollElasticity>(_horizontalScrollElasticity));
}
