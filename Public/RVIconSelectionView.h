// RVIconSelectionView: the selection highlight of the exported icon view, in its styles: 0 and 2
// the icon views' filled rounded rectangle, 1 the sidebar's selection material (a visual-effect
// view pinned inside, corner radius 5 with continuous corners, no background colour, no border).
// Main thread only.
#pragma once

#include "Browser/IconView/RV_TIconSelectionView.h"
#include "Platform/Toolkit/QOVisualEffectView.h"
#include "Public/RVRovanKitExport.h"
#include "Shared/TRef.h"

#include <cstdint>

class ROVANKIT_EXPORT RVIconSelectionView : public RV_TIconSelectionView {
    QO_CLASS(RVIconSelectionView, RV_TIconSelectionView)
public:
    int32_t style() const { return _style; }
    void setStyle(int32_t style);
    // Style 1 keeps the border off.
    void setShowBorder(bool show) override;
    double _cornerRadius() const override;
    QOColor* _backgroundColor() const override;
    QOVisualEffectView* visualEffectView() const { return _visualEffectView.get(); }
    void updateLayer() override;

protected:
    ~RVIconSelectionView() override;

private:
    int32_t _style = 0;
    TQORef<QOVisualEffectView> _visualEffectView;
};
