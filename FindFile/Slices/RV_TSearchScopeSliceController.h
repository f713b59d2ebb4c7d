// The scope bar of a search: one radio button per search scope, a drop-down menu with the same
// scopes that takes the buttons' place when the bar is too narrow, a save button and the
// plus-and-minus button that shows or hides the criteria rows. It knows nothing of scope codes:
// its owner hands it the scope titles and help tags in display order and works with indexes, and
// every user action goes to the delegate.
//
// RV_TSearchScopeSliceController is a thin controller over the view of the interface
// "SearchScopeSlice" (built in code), a RV_TSearchScopeSlice. Main thread only.
#pragma once

#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QONavBannerView.h"
#include "Platform/Toolkit/QOStackView.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TButton.h"
#include "Shared/Tavin/RV_TPopUpButton.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/RV_TViewController.h"

#include <climits>

class QOArray;
class QONotification;
class RV_TSearchScopeSlice;

// The index a selection query answers when nothing is selected.
inline constexpr long kScopeSliceNotFound = LONG_MAX;

// What the scope bar tells its owner; every operation is required.
class TSearchScopeSliceControllerDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TSearchScopeSliceControllerDelegate)
public:
    // The selected scope changed (from the drop-down menu, a radio button or the owner).
    virtual void scopeChanged_index(QOObject* scopeSlice, long index) = 0;
    virtual void fieldChanged_nameOnly(QOObject* sender, bool nameOnly) = 0;
    virtual void saveButtonPressed(QOObject* scopeSlice) = 0;
    // `add` is true when the press asks for the criteria rows to be added.
    virtual void plusMinusButtonPressed_title(QOObject* scopeSlice, bool add) = 0;
    // The user pressed the radio button of the scope at the index.
    virtual void scopeSetByUser(long index) = 0;
};

// The radio buttons' group; its subviews are the buttons, in scope order.
class RV_TScopeBarRadioGroupView : public RV_TUpdateLayerView {
    QO_CLASS(RV_TScopeBarRadioGroupView, RV_TUpdateLayerView)
public:
    bool accessibilityIsIgnored() const { return false; }
    // The base's names, then the visible-children and value attributes.
    QOArray* accessibilityAttributeNames() const override;
    // The visible-children and value attributes are not settable.
    bool accessibilityIsAttributeSettable(QOString* attribute) const override;
    // The radio-group role; the base's children as the visible children; the cell of the first
    // button that is on (or none) as the value.
    QOObject* accessibilityAttributeValue(QOString* attribute) const override;

    // The buttons side by side with the spacing between them: the room the row needs, which
    // decides when the bar gives the drop-down menu their place.
    QOSize intrinsicContentSize() const override;

    // The first radio button's baselines, in the group's coordinates.
    double firstBaselineOffsetFromTop() const override;
    double lastBaselineOffsetFromBottom() const override;
};

// The cell class of the radio buttons.
class RV_TScopeBarRadioButtonCell : public RV_TButtonCell {
    QO_CLASS(RV_TScopeBarRadioButtonCell, RV_TButtonCell)
public:
    // The radio-button role.
    QOObject* accessibilityAttributeValue(QOString* attribute) const override;
};

// The bar's horizontal row. While the radio group is detached for lack of room, the drop-down
// menu (the view to swap out) is given up first so that the group gets a second chance to fit.
class RV_TScopeBarStackView : public QOStackView {
    QO_CLASS(RV_TScopeBarStackView, QOStackView)
public:
    QOView* viewToSwapIn() const { return fViewToSwapIn.get(); }
    void setViewToSwapIn(QOView* view);
    QOView* viewToSwapOut() const { return fViewToSwapOut.get(); }
    void setViewToSwapOut(QOView* view);

    void layout() override;

private:
    TQORef<QOView> fViewToSwapIn;
    TQORef<QOView> fViewToSwapOut;
};

class RV_TSearchScopeSlice : public QONavBannerView, public QOStackViewDelegate {
    QO_CLASS(RV_TSearchScopeSlice, QONavBannerView)
public:
    // Banner type 4, the row's custom spacings, the save button hidden, the template radio
    // button kept aside.
    void awakeFromNib() override;

    QOObject* delegate() const;
    void setDelegate(QOObject* delegate);

    // Rebuilds the drop-down menu and the radio buttons from parallel arrays of strings (at
    // least one title).
    void setButtonTitles_andToolTips(QOArray* titles, QOArray* toolTips);
    // Turns the index-th button on and every other off, selects the same menu item and tells
    // the delegate scopeChanged_index.
    void selectButtonAtIndex(long index);
    // The index of the first button that is on, or kScopeSliceNotFound.
    long selectedButtonIndex() const;
    RV_TButton* selectedButton() const;
    QOString* selectedButtonTitle() const;
    // Every radio button on when it is `button`, else off.
    void chooseScopeButton(QOButton* button);

    // Actions.
    void scopeButtonPressed(QOObject* sender);
    void scopeDropdownChanged(QOObject* sender);
    void saveButtonPressed(QOObject* sender);
    void plusMinusButtonPressed(QOObject* sender);

    void setSaveButtonEnabled(bool enabled);
    void setPlusMinusButtonEnabled(bool enabled);
    // True: the "plus" symbol and state off; false: the "minus" symbol and state on.
    void setPlusMinusButtonTitle(bool add);

    // A copy of the template radio button with the title and help tag (+1).
    RV_TButton* newRadioButtonForTitle_tooltip(QOString* title, QOString* toolTip);

    // The swap between the radio buttons and the drop-down menu.
    void stackView_willDetachViews(QOStackView* stackView, QOArray* views) override;
    void stackView_didReattachViews(QOStackView* stackView, QOArray* views) override;

    bool accessibilityIsIgnored() const { return false; }
    // The group role for the role attribute; otherwise the base's answer.
    QOObject* accessibilityAttributeValue(QOString* attribute) const override;

    // The interface's outlets (connected by the builder).
    RV_TScopeBarStackView* stackView() const { return _stackView.get(); }
    RV_TTextField* searchTextField() const { return _searchTextField.get(); }
    RV_TScopeBarRadioGroupView* axScopeRadioGroupView() const { return _axScopeRadioGroupView.get(); }
    RV_TButton* saveButton() const { return _saveButton.get(); }
    RV_TButton* plusMinusButton() const { return _plusMinusButton.get(); }
    RV_TPopUpButton* scopeDropdown() const { return _scopeDropdown.get(); }
    QOLayoutConstraint* scopeDropdownMaxWidthConstraint() const { return _scopeDropdownMaxWidthConstraint.get(); }
    QOLayoutConstraint* scopeDropdownMinWidthConstraint() const { return _scopeDropdownMinWidthConstraint.get(); }
    RV_TButton* genericRadioButton() const { return _genericRadioButton.get(); }

    struct Outlets {
        RV_TScopeBarStackView* stackView = nullptr;
        RV_TTextField* searchTextField = nullptr;
        RV_TScopeBarRadioGroupView* axScopeRadioGroupView = nullptr;
        RV_TButton* saveButton = nullptr;
        RV_TButton* plusMinusButton = nullptr;
        RV_TPopUpButton* scopeDropdown = nullptr;
        QOLayoutConstraint* scopeDropdownMaxWidthConstraint = nullptr;
        QOLayoutConstraint* scopeDropdownMinWidthConstraint = nullptr;
        RV_TButton* genericRadioButton = nullptr;
    };
    void connectOutlets(const Outlets& outlets);

private:
    TQORef<RV_TScopeBarStackView> _stackView;
    TQORef<RV_TTextField> _searchTextField;
    TQORef<RV_TScopeBarRadioGroupView> _axScopeRadioGroupView;
    TQORef<RV_TButton> _saveButton;
    TQORef<RV_TButton> _plusMinusButton;
    TQORef<RV_TPopUpButton> _scopeDropdown;
    TQORef<QOLayoutConstraint> _scopeDropdownMaxWidthConstraint;
    TQORef<QOLayoutConstraint> _scopeDropdownMinWidthConstraint;
    TQORef<RV_TButton> _genericRadioButton;
    TQORef<RV_TButton> _genericRadioButtonRetainer;
    TQOWeakPtr<QOObject> _weakDelegate;
};

class RV_TSearchScopeSliceController : public RV_TViewController {
    QO_CLASS(RV_TSearchScopeSliceController, RV_TViewController)
public:
    // initWithNibName with nibName().
    RV_TSearchScopeSliceController* init();
    // "SearchScopeSlice".
    static TString nibName();
    // Registers the builder of "SearchScopeSlice" (once).
    static void RegisterNib();

    RV_TSearchScopeSlice* scopeSlice() const;
    QOObject* scopeSliceDelegate() const;
    void setScopeSliceDelegate(QOObject* delegate);
    void setButtonTitles_andToolTips(QOArray* titles, QOArray* toolTips);
    void setScopeSelection(long index);
    long scopeSelection() const;
    QOString* currentScopeString() const;
    void setSaveButtonEnabled(bool enabled);
    void setScopePlusMinusButtonEnabled(bool enabled);
    void setScopePlusMinusButtonTitle(bool add);
};
