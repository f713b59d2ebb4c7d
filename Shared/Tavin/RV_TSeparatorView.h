// RV_TSeparatorView: a one-point line between areas of a window, drawn through its layer in the
// separator colour. It stays one point thick: it hugs its content a little more loosely than a
// plain view, so it stretches along its length, and never gives up its thickness.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Graphics/QOColor.h"
#include "Shared/Tavin/RV_TView.h"

class RV_TSeparatorView : public RV_TUpdateLayerView {
    QO_CLASS(RV_TSeparatorView, RV_TUpdateLayerView)
public:
    // The base's set-up, then hugging 240 and compression resistance 1000 in both orientations,
    // and the quaternary label colour as background.
    void initCommon() override;
    // One by one point.
    QOSize intrinsicContentSize() const override;

    // The line colour is the view's background colour.
    QOColor* separatorColor() const { return backgroundColor(); }
    void setSeparatorColor(QOColor* color) { setBackgroundColor(color); }
};
