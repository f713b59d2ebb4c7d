/*
 * Sets up a thin line view for constraint-based layout: a 1 × 1 intrinsic size, combined with low
 * hugging and required compression resistance, lets the layout stretch it along one axis but not
 * squeeze it below one point.
 */
#include "Shared/Tavin/RV_TSeparatorView.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Toolkit/QOLayoutTypes.h"

QO_DEFINE_CLASS(RV_TSeparatorView, RV_TUpdateLayerView)
QO_METHOD(separatorColor, "separatorColor")
QO_METHOD(setSeparatorColor, "setSeparatorColor:")
QO_END_CLASS

namespace {

constexpr QOLayoutPriority kSeparatorHuggingPriority = 240;

} // namespace

void RV_TSeparatorView::initCommon() {
    RV_TUpdateLayerView::initCommon();
    for (QOLayoutConstraintOrientation orientation :
         {QOLayoutConstraintOrientationHorizontal, QOLayoutConstraintOrientationVertical}) {
        setContentHuggingPriority_forOrientation(kSeparatorHuggingPriority, orientation);
        // Both orientations get the same values, so one class serves horizontal and vertical
        // lines.
        setContentCompressionResistancePriority_forOrientation(QOLayoutPriorityRequired, orientation);
    }
    setBackgroundColor(QOColor::quaternaryLabelColor());
}

QOSize RV_TSeparatorView::intrinsicContentSize() const {
    return QOMakeSize(1, 1);
}
