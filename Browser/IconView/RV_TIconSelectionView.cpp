// RV_TIconSelectionView.
#include "Browser/IconView/RV_TIconSelectionView.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Shared/Tavin/StQOImplicitAnimationDisabler.h"

#include <algorithm>
#include <cmath>

// Paints a rounded highlight through its layer. The fill colour is set once at initialization;
// corner radius and border are stored by the setters and reach the layer only when updateLayer
// next runs. The radius is a cached copy derived from the icon size, so the two have to change
// together.
QO_DEFINE_CLASS(RV_TIconSelectionView, RV_TUpdateLayerView)
QO_PROPERTY("iconSize", iconSize, setIconSize)
QO_END_CLASS

void RV_TIconSelectionView::initCommon() {
    RV_TUpdateLayerView::initCommon();
    setBackgroundColor(_backgroundColor());
    setClipsToBounds(false);
    setAccessibilityElement(false);
    _viewCornerRadius = _cornerRadius();
}

void RV_TIconSelectionView::setIconSize(QOSize size) {
    if (size.width == _iconSize.width && size.height == _iconSize.height) return;
    _iconSize = size;
    _viewCornerRadius = _cornerRadius();
    setNeedsDisplay(true);
}

void RV_TIconSelectionView::setShowBorder(bool show) {
    if (show == _showBorder) return;
    _showBorder = show;
    setNeedsDisplay(true);
}

// A 64 by 64 icon gives 64 * 2 * 0.03125 = 4, and 128 by 32 gives 8.
double RV_TIconSelectionView::selectionPaddingForIconSize(QOSize iconSize) {
    return std::max(iconSize.width, iconSize.height) * 2 * 0.03125;
}

double RV_TIconSelectionView::_cornerRadius() const {
    return selectionPaddingForIconSize(_iconSize);
}

QOColor* RV_TIconSelectionView::_backgroundColor() const {
    return QOColor::quaternaryLabelColor();
}

QOColor* RV_TIconSelectionView::borderColor() const {
    return QOColor::colorWithSRGBRed_green_blue_alpha(1, 1, 1, 0.5);
}

double RV_TIconSelectionView::borderWidth() const {
    const double padding = selectionPaddingForIconSize(_iconSize);
    // The test for a positive value keeps a negative or NaN padding from an undefined conversion
    // to unsigned. A side of 64 gives 4, capped to 2; a side of 16 gives 1.
    const auto whole = padding > 0 ? static_cast<unsigned long>(padding) : 0ul;
    return static_cast<double>(std::min(whole, 2ul));
}

void RV_TIconSelectionView::updateLayer() {
    RV_TUpdateLayerView::updateLayer();
    QOLayer* layer = this->layer();
    if (!layer) return;
    layer->setCornerRadius(_viewCornerRadius);
    if (_showBorder) {
        layer->setBorderColor(borderColor());
        layer->setBorderWidth(borderWidth());
    } else {
        layer->setBorderColor(nullptr);
        layer->setBorderWidth(0);
    }
}

void RV_TIconSelectionView::setHidden(bool hidden) {
    // Lives to the end of the scope, so it covers the base call.
    StQOImplicitAnimationDisabler off(false);
    RV_TUpdateLayerView::setHidden(hidden);
}
