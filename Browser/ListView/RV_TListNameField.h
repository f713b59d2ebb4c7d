// The fields that show an item's name in a list row and in a column view row. They never edit in
// place: asked to become the first responder, they ask their owner to open the inline rename
// editor instead, and tell it how wide it may grow. Their cells speak of a file name to
// accessibility: a filename and a selected attribute, and the open and show-menu actions.
// Main thread only.
#pragma once

#include "Browser/ListView/RV_TListBaseCellView.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/unique_function.h"

#include <functional>

class QOArray;
class QOString;

// The owner of list name fields: the list view controller, the column view controller.
class TListNameFieldDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TListNameFieldDelegate)
public:
    // Starts renaming the selected row's item.
    virtual void startEditingSelectedRow() = 0;
    // Whether an inline rename is open.
    virtual bool isEditing() = 0;
    virtual void setEditing(bool flag) = 0;
};

// The cells of the two name fields; they behave alike (the accessibility of a file name).
#define RV_NAME_FIELD_CELL_ACCESSIBILITY                                                                     \
    bool isSelected() const;                                                                                 \
    bool _accessibilityUseConvenienceAPI() const override {                                                  \
        return true;                                                                                         \
    }                                                                                                        \
    QOArray* accessibilityAttributeNames() const override;                                                   \
    QOObject* accessibilityAttributeValue(QOString* attribute) const override;                               \
    bool accessibilityIsAttributeSettable(QOString* attribute) const override;                               \
    QOArray* accessibilityActionNames() const override;                                                      \
    QOString* accessibilityActionDescription(QOString* action) const override;                               \
    void accessibilityPerformAction(QOString* action) override;

class RV_TListNameFieldCell : public RV_TTextCell {
    QO_CLASS(RV_TListNameFieldCell, RV_TTextCell)
public:
    RV_NAME_FIELD_CELL_ACCESSIBILITY

protected:
    ~RV_TListNameFieldCell() override = default;
};

class RV_TColumnNameTextFieldCell : public RV_TTextCell {
    QO_CLASS(RV_TColumnNameTextFieldCell, RV_TTextCell)
public:
    RV_NAME_FIELD_CELL_ACCESSIBILITY

protected:
    ~RV_TColumnNameTextFieldCell() override = default;
};

#undef RV_NAME_FIELD_CELL_ACCESSIBILITY

class RV_TListNameField : public RV_TListTextField {
    QO_CLASS(RV_TListNameField, RV_TListTextField)
public:
    QOClass* cellClass() const override;

    TListNameFieldDelegate* lnfDelegate() const { return _weakLNFDelegate.Lock(); }
    void setLnfDelegate(TListNameFieldDelegate* delegate) { _weakLNFDelegate = delegate; }
    bool becomingFirstResponder() const { return _becomingFirstResponder; }
    void setBecomingFirstResponder(bool flag) { _becomingFirstResponder = flag; }
    bool shouldEdit() const { return _shouldEdit; }
    void setShouldEdit(bool flag) { _shouldEdit = flag; }
    double maxWidthAvailable() const { return _maxWidthAvailable; }
    void setMaxWidthAvailable(double width) { _maxWidthAvailable = width; }

    bool acceptsFirstResponder() override { return shouldEdit(); }
    // Asks the delegate to open the rename editor; the field itself never takes the focus.
    bool becomeFirstResponder() override;
    void updateTextColor() override;
    // The room the rename editor may take, in the field's coordinates: from the leading edge,
    // maxWidthAvailable wide, as high as the field's ideal size.
    QORect editorViewMaxFrame();
    bool isLTRLocalization() const;
    QOSize intrinsicContentSize() const override;

protected:
    ~RV_TListNameField() override = default;
    void initCommon() override;

    TQOWeakPtr<TListNameFieldDelegate> _weakLNFDelegate;
    bool _becomingFirstResponder = false;
    bool _shouldEdit = false;
    double _maxWidthAvailable = 0;
};

class RV_TColumnNameTextField : public RV_TTextField {
    QO_CLASS(RV_TColumnNameTextField, RV_TTextField)
public:
    QOClass* cellClass() const override;

    void setRenameFunc(std::function<void()> func) { _renameFunc = std::move(func); }
    bool shouldEdit() const { return _shouldEdit; }
    void setShouldEdit(bool flag) { _shouldEdit = flag; }

    bool acceptsFirstResponder() override { return shouldEdit(); }
    bool becomeFirstResponder() override;

protected:
    ~RV_TColumnNameTextField() override = default;

    std::function<void()> _renameFunc;
    bool _becomingFirstResponder = false;
    bool _shouldEdit = false;
};
