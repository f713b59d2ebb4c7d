#include "Browser/ListView/RV_TTagsImageView.h"

QO_DEFINE_CLASS(RV_TTagsImageView, RV_TImageView)
QO_END_CLASS

void RV_TTagsImageView::initCommon() {
    RV_TImageView::initCommon();
}
void RV_TTagsImageView::setTags(const std::vector<int32_t>& tags) {
    _tags = tags;
}
void RV_TTagsImageView::setDimmed(bool flag) {
    _dimmed = flag;
}
void RV_TTagsImageView::setInBatchUpdate(bool flag) {
    _inBatchUpdate = flag;
}
void RV_TTagsImageView::setBackgroundStyle(int64_t style) {
    _backgroundStyle = style;
}
void RV_TTagsImageView::updateTagsImage() {}

void UpdateTagsImageViewInView(QOView*, TQORef<RV_TTagsImageView>&, const std::vector<int32_t>&, int64_t,
                               bool) {}
