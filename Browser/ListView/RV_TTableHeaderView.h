// RV_TTableHeaderView: the list's table header view. The list draws its column titles in a header
// row inside the outline, so this view only reports header rectangles as tall as that row and
// draws no image of a dragged column. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOTableHeaderView.h"

class RV_TTableHeaderView : public QOTableHeaderView {
    QO_CLASS(RV_TTableHeaderView, QOTableHeaderView)
public:
    // The toolkit's rectangle; on a list with a delegate, as tall as the delegate's header row
    // view (0 without one).
    QORect headerRectOfColumn(QOInteger column) override;
    void _drawHeaderDragImageForColumn(QOInteger column) override;

protected:
    ~RV_TTableHeaderView() override = default;
};
