// RV_TIconView.
#include "Browser/IconView/RV_TIconView.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"

QO_DEFINE_CLASS(RV_TIconView, RV_TView)
QO_ADOPTS(TCollectionViewItemViewProtocol)
QO_END_CLASS

RV_TIconView::~RV_TIconView() = default;

RV_TIconView* RV_TIconView::initWithFrame(QORect frame) {
    if (!RV_TView::initWithFrame(frame)) return nullptr;
    return this;
}

void RV_TIconView::setIconImage(QOImage* image) {
    _iconImage = image;
}

QOImage* RV_TIconView::dragFlockingIconImage(QORect* frame) {
    if (frame) *frame = bounds();
    return _iconImage.get();
}

QOImage* RV_TIconView::dragFlockingTitleImage(QORect* frame) {
    if (frame) *frame = QORect{};
    return nullptr;
}

QOFont* RV_TIconView::titleFont() const {
    return QOFont::systemFontOfSize(QOFont::systemFontSize());
}

QORect RV_TIconView::titleEditingFrame() const {
    return bounds();
}

QOObject* RV_TIconView::hitTestInIcon(QOPoint point) {
    (void)point;
    return nullptr;
}

QOObject* RV_TIconView::hitTestInText(QOPoint point) {
    (void)point;
    return nullptr;
}

QOObject* RV_TIconView::hitTestInIconOrText(QOPoint point) {
    (void)point;
    return nullptr;
}

QOArray* RV_TIconView::_titleViews() const {
    return QOArray::array();
}

bool RV_TIconView::isIconOrTextInRect(QORect rect) const {
    return QOIntersectsRect(rect, bounds());
}

QOView* RV_TIconView::popoverAnchorView() const {
    return const_cast<RV_TIconView*>(this);
}
