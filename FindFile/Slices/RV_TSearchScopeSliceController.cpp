#include "FindFile/Slices/RV_TSearchScopeSliceController.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Shared/Tavin/RV_TPopUpButton.h"
#include "Shared/Tavin/RV_TTextField.h"

QO_DEFINE_PROTOCOL(TSearchScopeSliceControllerDelegate,
                   {"scopeChanged:index:", "fieldChanged:nameOnly:", "saveButtonPressed:",
                    "plusMinusButtonPressed:title:", "scopeSetByUser:"})

QO_DEFINE_CLASS(RV_TScopeBarRadioGroupView, RV_TUpdateLayerView)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TScopeBarRadioButtonCell, RV_TButtonCell)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TScopeBarStackView, QOStackView)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TSearchScopeSlice, QONavBannerView)
QO_ADOPTS(QOStackViewDelegate)
QO_METHOD(scopeButtonPressed, "scopeButtonPressed:")
QO_METHOD(scopeDropdownChanged, "scopeDropdownChanged:")
QO_METHOD(saveButtonPressed, "saveButtonPressed:")
QO_METHOD(plusMinusButtonPressed, "plusMinusButtonPressed:")
QO_METHOD(stackView_willDetachViews, "stackView:willDetachViews:")
QO_METHOD(stackView_didReattachViews, "stackView:didReattachViews:")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TSearchScopeSliceController, RV_TViewController)
QO_END_CLASS

// -- RV_TScopeBarRadioGroupView

QOArray* RV_TScopeBarRadioGroupView::accessibilityAttributeNames() const { return RV_TUpdateLayerView::accessibilityAttributeNames(); }

bool RV_TScopeBarRadioGroupView::accessibilityIsAttributeSettable(QOString* attribute) const {
    return RV_TUpdateLayerView::accessibilityIsAttributeSettable(attribute);
}

QOObject* RV_TScopeBarRadioGroupView::accessibilityAttributeValue(QOString* attribute) const {
    return RV_TUpdateLayerView::accessibilityAttributeValue(attribute);
}

double RV_TScopeBarRadioGroupView::firstBaselineOffsetFromTop() const { return RV_TUpdateLayerView::firstBaselineOffsetFromTop(); }

double RV_TScopeBarRadioGroupView::lastBaselineOffsetFromBottom() const { return RV_TUpdateLayerView::lastBaselineOffsetFromBottom(); }

// -- RV_TScopeBarRadioButtonCell

QOObject* RV_TScopeBarRadioButtonCell::accessibilityAttributeValue(QOString* attribute) const {
    return RV_TButtonCell::accessibilityAttributeValue(attribute);
}

// -- RV_TScopeBarStackView

void RV_TScopeBarStackView::setViewToSwapIn(QOView* view) { fViewToSwapIn = view; }

void RV_TScopeBarStackView::setViewToSwapOut(QOView* view) { fViewToSwapOut = view; }

void RV_TScopeBarStackView::layout() { QOStackView::layout(); }

// -- RV_TSearchScopeSlice

void RV_TSearchScopeSlice::awakeFromNib() { QONavBannerView::awakeFromNib(); }

QOObject* RV_TSearchScopeSlice::delegate() const { return nullptr; }

void RV_TSearchScopeSlice::setDelegate(QOObject* delegate) { _weakDelegate = delegate; }

void RV_TSearchScopeSlice::setButtonTitles_andToolTips(QOArray*, QOArray*) {}

void RV_TSearchScopeSlice::selectButtonAtIndex(long) {}

long RV_TSearchScopeSlice::selectedButtonIndex() const { return kScopeSliceNotFound; }

RV_TButton* RV_TSearchScopeSlice::selectedButton() const { return nullptr; }

QOString* RV_TSearchScopeSlice::selectedButtonTitle() const { return nullptr; }

void RV_TSearchScopeSlice::chooseScopeButton(QOButton*) {}

void RV_TSearchScopeSlice::scopeButtonPressed(QOObject*) {}

void RV_TSearchScopeSlice::scopeDropdownChanged(QOObject*) {}

void RV_TSearchScopeSlice::saveButtonPressed(QOObject*) {}

void RV_TSearchScopeSlice::plusMinusButtonPressed(QOObject*) {}

void RV_TSearchScopeSlice::setSaveButtonEnabled(bool) {}

void RV_TSearchScopeSlice::setPlusMinusButtonEnabled(bool) {}

void RV_TSearchScopeSlice::setPlusMinusButtonTitle(bool) {}

RV_TButton* RV_TSearchScopeSlice::newRadioButtonForTitle_tooltip(QOString*, QOString*) { return nullptr; }

void RV_TSearchScopeSlice::stackView_willDetachViews(QOStackView*, QOArray*) {}

void RV_TSearchScopeSlice::stackView_didReattachViews(QOStackView*, QOArray*) {}

QOObject* RV_TSearchScopeSlice::accessibilityAttributeValue(QOString* attribute) const {
    return QONavBannerView::accessibilityAttributeValue(attribute);
}

void RV_TSearchScopeSlice::connectOutlets(const Outlets& outlets) {
    _stackView = outlets.stackView;
    _searchTextField = outlets.searchTextField;
    _axScopeRadioGroupView = outlets.axScopeRadioGroupView;
    _saveButton = outlets.saveButton;
    _plusMinusButton = outlets.plusMinusButton;
    _scopeDropdown = outlets.scopeDropdown;
    _scopeDropdownMaxWidthConstraint = outlets.scopeDropdownMaxWidthConstraint;
    _scopeDropdownMinWidthConstraint = outlets.scopeDropdownMinWidthConstraint;
    _genericRadioButton = outlets.genericRadioButton;
}

// -- RV_TSearchScopeSliceController

RV_TSearchScopeSliceController* RV_TSearchScopeSliceController::init() {
    if (!initWithNibName(nullptr)) return nullptr;
    return this;
}

TString RV_TSearchScopeSliceController::nibName() { return TString("SearchScopeSlice"); }

void RV_TSearchScopeSliceController::RegisterNib() {}

RV_TSearchScopeSlice* RV_TSearchScopeSliceController::scopeSlice() const { return nullptr; }

QOObject* RV_TSearchScopeSliceController::scopeSliceDelegate() const { return nullptr; }

void RV_TSearchScopeSliceController::setScopeSliceDelegate(QOObject*) {}

void RV_TSearchScopeSliceController::setButtonTitles_andToolTips(QOArray*, QOArray*) {}

void RV_TSearchScopeSliceController::setScopeSelection(long) {}

long RV_TSearchScopeSliceController::scopeSelection() const { return kScopeSliceNotFound; }

QOString* RV_TSearchScopeSliceController::currentScopeString() const { return nullptr; }

void RV_TSearchScopeSliceController::setSaveButtonEnabled(bool) {}

void RV_TSearchScopeSliceController::setScopePlusMinusButtonEnabled(bool) {}

void RV_TSearchScopeSliceController::setScopePlusMinusButtonTitle(bool) {}
