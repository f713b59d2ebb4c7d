#include "Browser/ListView/RV_TListHeaderCellView.h"

#include "Platform/Graphics/QOImage.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/Tavin/RV_TView.h"

QO_DEFINE_CLASS(RV_TListHeaderCellView, QOTableCellView)
QO_END_CLASS

QOImage* SortTriangleWithSortOrder(bool) {
    return nullptr;
}

RV_TListHeaderCellView* RV_TListHeaderCellView::initWithFrame(QORect frame) {
    if (!QOTableCellView::initWithFrame(frame)) return nullptr;
    return this;
}

RV_TListHeaderCellView::~RV_TListHeaderCellView() = default;

RV_TTextField* RV_TListHeaderCellView::titleTextField() const {
    return qo_cast<RV_TTextField>(textField());
}

RV_TImageView* RV_TListHeaderCellView::sortTriangleView() const {
    return qo_cast<RV_TImageView>(imageView());
}

void RV_TListHeaderCellView::setRightTextMargin(double margin) { _rightTextMargin = margin; }
void RV_TListHeaderCellView::setLeftTextMargin(double margin) { _leftTextMargin = margin; }
void RV_TListHeaderCellView::setTitlePreferredSize(QOSize size) { _titlePreferredSize = size; }
void RV_TListHeaderCellView::setSortAscending(bool ascending) { _isSortAscending = ascending; }
bool RV_TListHeaderCellView::isSortTriangleHidden() const { return true; }
void RV_TListHeaderCellView::setSortTriangleHidden(bool) {}
bool RV_TListHeaderCellView::isSeparatorHidden() const { return true; }
void RV_TListHeaderCellView::setSeparatorHidden(bool) {}
void RV_TListHeaderCellView::setDragging(bool dragging) { _isDragging = dragging; }
void RV_TListHeaderCellView::setPressed(bool pressed) { _isPressed = pressed; }
void RV_TListHeaderCellView::setNextCellViewPressed(bool pressed) { _isNextCellViewPressed = pressed; }
void RV_TListHeaderCellView::setInFloatingHeader(bool inFloatingHeader) { _isInFloatingHeader = inFloatingHeader; }
void RV_TListHeaderCellView::setTagImage(QOImage*) {}
void RV_TListHeaderCellView::setTitleImage(QOImage*) {}
QOImage* RV_TListHeaderCellView::titleImage() const { return nullptr; }
void RV_TListHeaderCellView::cloneFrom(RV_TListHeaderCellView*) {}
bool RV_TListHeaderCellView::hitTestInSeparator_evenIfHidden(QOPoint, bool) { return false; }
void RV_TListHeaderCellView::updateLayer() { QOTableCellView::updateLayer(); }
void RV_TListHeaderCellView::layout() { QOTableCellView::layout(); }
