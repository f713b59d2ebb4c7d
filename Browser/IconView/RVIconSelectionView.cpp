// RVIconSelectionView.
#include "Public/RVIconSelectionView.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOVisualEffectView.h"
#include "Shared/Tavin/TConstraintUtils.h"

QO_DEFINE_CLASS(RVIconSelectionView, RV_TIconSelectionView)
QO_END_CLASS

namespace {
// Replaces the inherited corner radius while the effect view exists.
constexpr double kIconSelectionSidebarStyleCornerRadius = 5.0;
}

RVIconSelectionView::~RVIconSelectionView() = default;

// Style 1 draws the selection with a visual effect view, any other style with the inherited
// drawing. Whether _visualEffectView exists is what _cornerRadius, _backgroundColor and
// updateLayer test, so it is made or removed first and the radius and background are set
// afterwards. Going from 0 to 1 gives radius 5 and no background; going back gives the inherited
// values.
void RVIconSelectionView::setStyle(int32_t style) {
    if (style == _style) return;
    _style = style;
    if (style == 1) {
        // Calls the inherited setter directly, since the border is off in this style whatever was
        // asked for.
        RV_TIconSelectionView::setShowBorder(false);
        if (!_visualEffectView) {
            _visualEffectView = AdoptQORef(
                static_cast<QOVisualEffectView*>((new QOVisualEffectView)->initWithFrame(bounds())));
            _visualEffectView->setTranslatesAutoresizingMaskIntoConstraints(false);
            _visualEffectView->setMaterial(QOVisualEffectMaterialSelection);
            _visualEffectView->setBlendingMode(QOVisualEffectBlendingModeBehindWindow);
            _visualEffectView->setState(QOVisualEffectStateFollowsWindowActiveState);
            addSubview(_visualEffectView.get());
            ResizeWithSuperview(_visualEffectView.get(), TString("Sidebar Style Selection"), kViewEdgeAll);
        }
    } else if (_visualEffectView) {
        _visualEffectView->removeFromSuperview();
        _visualEffectView = nullptr;
    }
    setCornerRadius(_cornerRadius());
    setBackgroundColor(_backgroundColor());
    setNeedsDisplay(true);
}

void RVIconSelectionView::setShowBorder(bool show) {
    // In style 1 a request for a border is turned into false.
    RV_TIconSelectionView::setShowBorder(_style == 1 ? false : show);
}

double RVIconSelectionView::_cornerRadius() const {
    return _visualEffectView ? kIconSelectionSidebarStyleCornerRadius
                             : RV_TIconSelectionView::_cornerRadius();
}

QOColor* RVIconSelectionView::_backgroundColor() const {
    return _visualEffectView ? nullptr : RV_TIconSelectionView::_backgroundColor();
}

void RVIconSelectionView::updateLayer() {
    // The inherited update comes first, so that a background it puts on the layer is cleared below
    // and does not cover the effect.
    RV_TIconSelectionView::updateLayer();
    if (!_visualEffectView) return;
    if (QOLayer* own = layer()) own->setBackgroundColor(nullptr);
    if (QOLayer* layer = _visualEffectView->layer()) {
        layer->setCornerRadius(cornerRadius());
        layer->setCornerCurve(kQOCornerCurveContinuous);
    }
}
