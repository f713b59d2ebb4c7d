/*
 * Turns a request for keyboard focus on an item's name into a call that opens the rename editor
 * elsewhere, and describes the name to accessibility clients as a file name. The list field goes
 * through a weakly held delegate, the column field through a stored function; both refuse while
 * their own call is still running. Their two cells share one set of accessibility bodies, stamped
 * out by a macro over the helpers in the anonymous namespace. The list field also supplies the
 * geometry the editor needs, which depends on a maximum width its owner must set beforehand.
 */
#include "Browser/ListView/RV_TListNameField.h"

#include "Commands/RV_TContextMenu.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/Tavin/TViewUtils.h"

QO_DEFINE_PROTOCOL(TListNameFieldDelegate, {"startEditingSelectedRow", "isEditing", "setEditing:"})

QO_DEFINE_CLASS(RV_TListNameFieldCell, RV_TTextCell)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TColumnNameTextFieldCell, RV_TTextCell)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TListNameField, RV_TListTextField)
QO_METHOD(acceptsFirstResponder, "acceptsFirstResponder")
QO_METHOD(becomeFirstResponder, "becomeFirstResponder")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TColumnNameTextField, RV_TTextField)
QO_METHOD(acceptsFirstResponder, "acceptsFirstResponder")
QO_METHOD(becomeFirstResponder, "becomeFirstResponder")
QO_END_CLASS

namespace {

// -- The accessibility both name field cells share.

QOArray* NameCellAttributeNames(QOArray* inherited) {
    // The capacity leaves room for the two names added below; a null inherited list counts as
    // empty.
    QOMutableArray* names = QOMutableArray::arrayWithCapacity((inherited ? inherited->count() : 0) + 2);
    if (inherited) names->addObjectsFromArray(inherited);
    names->addObject(QOAccessibilityFilenameAttribute);
    names->addObject(QOAccessibilitySelectedAttribute);
    return names;
}

// Open first, then show-menu, each once; the other actions keep their order after them.
QOArray* NameCellActionNames(QOArray* inherited) {
    QOMutableArray* actions = QOMutableArray::arrayWithCapacity((inherited ? inherited->count() : 0) + 2);
    if (inherited) actions->addObjectsFromArray(inherited);
    // Both insertions go to index 0, so the later one ends up in front: an inherited list holding
    // only a press action becomes show-menu, press and then open, show-menu, press. Swapping the
    // two steps would put show-menu first. An action that is already inherited is not added again
    // and stays where it was.
    if (!actions->containsObject(QOAccessibilityShowMenuAction))
        actions->insertObject_atIndex(QOAccessibilityShowMenuAction, 0);
    if (!actions->containsObject(QOAccessibilityOpenAction))
        actions->insertObject_atIndex(QOAccessibilityOpenAction, 0);
    return actions;
}

QOString* OpenActionDescription() {
    const TString text = LocalizedStringOrKey(QOSTR("AX13"));
    auto* string = const_cast<QOString*>(text.StringRef());
    // The string belongs to the local text object, which is destroyed on return. The retain and
    // autorelease pair keeps it valid for the caller, who doesn't have to release it.
    string->retain();
    return static_cast<QOString*>(string->autorelease());
}

void PerformNameCellAction(QOView* controlView, QOString* action) {
    if (!controlView || !action) return;
    const QORect bounds = controlView->bounds();
    // The midpoint is in the view's own coordinates: bounds at the origin measuring 120 by 16 give
    // (60, 8). Both actions are aimed at this point, since an accessibility request carries no
    // mouse position.
    QOPoint centre{QORectGetMidX(bounds), QORectGetMidY(bounds)};
    if (action->isEqual(QOAccessibilityOpenAction))
        SimulateDoubleClickInView(controlView, centre);
    else if (action->isEqual(QOAccessibilityShowMenuAction))
        RV_TContextMenu::showContextMenuInView_atPoint(controlView, &centre);
}

} // namespace

// The two cell classes have no common base of their own, so the macro gives each the same
// overrides. Selection is not stored but read from the background style, so it follows what the
// row draws. The filename is answered from the cell's string and reported as not settable, which
// keeps accessibility clients from renaming through it; attributes not handled here go to the text
// cell.
#define RV_NAME_FIELD_CELL_ACCESSIBILITY_BODIES(Cell)                                                        \
    bool Cell::isSelected() const {                                                                          \
        return backgroundStyle() == QOBackgroundStyleEmphasized;                                             \
    }                                                                                                        \
    QOArray* Cell::accessibilityAttributeNames() const {                                                     \
        return NameCellAttributeNames(RV_TTextCell::accessibilityAttributeNames());                          \
    }                                                                                                        \
    QOObject* Cell::accessibilityAttributeValue(QOString* attribute) const {                                 \
        if (attribute && attribute->isEqual(QOAccessibilityFilenameAttribute)) return stringValue();         \
        if (attribute && attribute->isEqual(QOAccessibilitySelectedAttribute))                               \
            return QONumber::numberWithBool(isSelected());                                                   \
        return RV_TTextCell::accessibilityAttributeValue(attribute);                                         \
    }                                                                                                        \
    bool Cell::accessibilityIsAttributeSettable(QOString* attribute) const {                                 \
        if (attribute && attribute->isEqual(QOAccessibilityFilenameAttribute)) return false;                 \
        return RV_TTextCell::accessibilityIsAttributeSettable(attribute);                                    \
    }                                                                                                        \
    QOArray* Cell::accessibilityActionNames() const {                                                        \
        return NameCellActionNames(RV_TTextCell::accessibilityActionNames());                                \
    }                                                                                                        \
    QOString* Cell::accessibilityActionDescription(QOString* action) const {                                 \
        if (action && action->isEqual(QOAccessibilityOpenAction)) return OpenActionDescription();            \
        return RV_TTextCell::accessibilityActionDescription(action);                                         \
    }                                                                                                        \
    void Cell::accessibilityPerformAction(QOString* action) {                                                \
        PerformNameCellAction(controlView(), action);                                                        \
    }

RV_NAME_FIELD_CELL_ACCESSIBILITY_BODIES(RV_TListNameFieldCell)
RV_NAME_FIELD_CELL_ACCESSIBILITY_BODIES(RV_TColumnNameTextFieldCell)

#undef RV_NAME_FIELD_CELL_ACCESSIBILITY_BODIES

// -------------------------------------------------------------------------------------------------
// RV_TListNameField

QOClass* RV_TListNameField::cellClass() const {
    return RV_TListNameFieldCell::Class();
}

void RV_TListNameField::initCommon() {
    RV_TListTextField::initCommon();
    // Set after the inherited setup, so these values win. Hugging at 1000 stops the field from
    // growing wider than its name, while the low compression resistance of 280 lets the name be
    // squeezed when the row is short of room.
    setEditable(true);
    setContentHuggingPriority_forOrientation(1000, QOLayoutConstraintOrientationHorizontal);
    setContentCompressionResistancePriority_forOrientation(280, QOLayoutConstraintOrientationHorizontal);
}

bool RV_TListNameField::becomeFirstResponder() {
    // Opening the editor can move the focus and lead back here; the flag makes such a nested call
    // fail instead of starting a second rename.
    if (_becomingFirstResponder) return false;
    // The delegate is held weakly, so it may be gone by now; the field then declines the focus.
    TListNameFieldDelegate* delegate = lnfDelegate();
    if (!acceptsFirstResponder() || !delegate) return false;
    if (delegate->isEditing()) return false;
    {
        // Held for the call: the editor opening may release the cell that owns this field.
        TQORef<RV_TListNameField> keepAlive(this);
        // Declared after keepAlive on purpose: locals are destroyed in reverse order, so the
        // switcher, whose lambdas use this field, goes while the field is still held.
        TSelectorValueSwitcher<bool> becoming([this] { return _becomingFirstResponder; },
                                              [this](bool flag) { _becomingFirstResponder = flag; }, true);
        delegate->startEditingSelectedRow();
    }
    // True means the request was handed to the delegate, which reports no result of its own.
    return true;
}

void RV_TListNameField::updateTextColor() {
    setTextColor(_dimmed ? QOColor::tertiaryLabelColor() : QOColor::labelColor());
}

QORect RV_TListNameField::editorViewMaxFrame() {
    const QORect b = bounds();
    // In a right-to-left layout the room extends leftwards from the field's right edge: a field
    // 100 wide with 240 available gives x = -140, so the frame runs from -140 to 100.
    const double x = isLTRLocalization() ? b.origin.x : b.size.width - _maxWidthAvailable;
    return QORect{{x, b.origin.y}, {_maxWidthAvailable, idealSize().height}};
}

bool RV_TListNameField::isLTRLocalization() const {
    return IsLTRLocalization(const_cast<RV_TListNameField*>(this));
}

QOSize RV_TListNameField::intrinsicContentSize() const {
    // The ideal size serves as the intrinsic size, which is what the hugging and compression
    // priorities from initCommon act on. The cast is needed because idealSize is not const.
    return const_cast<RV_TListNameField*>(this)->idealSize();
}

// -------------------------------------------------------------------------------------------------
// RV_TColumnNameTextField

QOClass* RV_TColumnNameTextField::cellClass() const {
    return RV_TColumnNameTextFieldCell::Class();
}

bool RV_TColumnNameTextField::becomeFirstResponder() {
    // The same re-entry guard as in the list field. There is no check for a rename already open,
    // as this field knows only its function; with none set it declines the focus.
    if (_becomingFirstResponder) return false;
    if (!acceptsFirstResponder() || !_renameFunc) return false;
    {
        TQORef<RV_TColumnNameTextField> keepAlive(this);
        // A copy: the call may replace the stored function.
        std::function<void()> rename = _renameFunc;
        TSelectorValueSwitcher<bool> becoming([this] { return _becomingFirstResponder; },
                                              [this](bool flag) { _becomingFirstResponder = flag; }, true);
        rename();
    }
    return true;
}
