// RV_TIconSelectionView: the rounded highlight behind an icon of the icon views, in the quaternary
// label colour with a corner radius of a sixteenth of the icon's larger side and an optional white
// border. The item view makes it on demand, gives it its frame and border flag and binds its
// "hidden" and "iconSize" to its own. Hiding and showing it never animates. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Shared/Tavin/RV_TView.h"

class QOColor;

class RV_TIconSelectionView : public RV_TUpdateLayerView {
    QO_CLASS(RV_TIconSelectionView, RV_TUpdateLayerView)
public:
    // The quaternary label colour as background, no clipping of subviews.
    void initCommon() override;

    QOSize iconSize() const { return _iconSize; }
    // On a change the corner radius follows.
    void setIconSize(QOSize size);
    bool showBorder() const { return _showBorder; }
    virtual void setShowBorder(bool show);

    // max(width, height) ÷ 16.
    static double selectionPaddingForIconSize(QOSize iconSize);
    virtual double _cornerRadius() const;
    virtual QOColor* _backgroundColor() const;
    QOColor* borderColor() const;
    // min(⌊padding⌋, 2).
    double borderWidth() const;
    double cornerRadius() const { return _viewCornerRadius; }

    void updateLayer() override;
    // With implicit animation off, so the highlight never fades.
    void setHidden(bool hidden) override;

protected:
    ~RV_TIconSelectionView() override = default;
    void setCornerRadius(double radius) { _viewCornerRadius = radius; }

private:
    QOSize _iconSize{64, 64};
    bool _showBorder = false;
    double _viewCornerRadius = 4;
};
