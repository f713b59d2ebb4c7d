#include "Browser/ListView/RV_TNimbraStatusCellView.h"

#include "Platform/Toolkit/QOLayoutConstraint.h"

QO_DEFINE_CLASS(RV_TNimbraStatusCellView, RV_TListBaseCellView)
QO_END_CLASS

RV_TNimbraStatusCellView::~RV_TNimbraStatusCellView() = default;

RV_TNimbraStatusCellView* RV_TNimbraStatusCellView::initWithFrame(QORect frame) {
    RV_TListBaseCellView::initWithFrame(frame);
    makeTitleTextField();
    return this;
}

void RV_TNimbraStatusCellView::setTitleFont(QOFont* font) {
    RV_TListBaseCellView::setTitleFont(font);
}
void RV_TNimbraStatusCellView::setNimbraBadge_toolTip_clickHandler(TQuillfaneBadge, const TString&,
                                                                   rstd::unique_function<void()>) {}
void RV_TNimbraStatusCellView::setProgressStatus(const TNodeProgressStatus&) {}
void RV_TNimbraStatusCellView::updateProgressView() {}
void RV_TNimbraStatusCellView::updateTitleTextField() {}
void RV_TNimbraStatusCellView::setDimmed(bool flag) {
    RV_TListBaseCellView::setDimmed(flag);
}
void RV_TNimbraStatusCellView::prepareForReuse() {
    RV_TListBaseCellView::prepareForReuse();
}
