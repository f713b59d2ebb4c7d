// Collection view items: selection and highlight marks, reuse, and the hooks the view asks.
#include "Platform/Toolkit/QOCollectionViewItem.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOCollectionViewLayout.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOTextField.h"

// Keeps the selection and highlight marks of one item and answers the collection view's hooks for
// it. Both mark setters ignore an unchanged value and otherwise ask the view, if it is loaded, to
// redraw. prepareForReuse runs through the same setters, so a reused item starts with neither
// mark.
QO_DEFINE_PROTOCOL(QOCollectionViewElement, {})
QO_DEFINE_PROTOCOL(QOCollectionViewSectionHeaderView, {}, {QOCollectionViewElement::Protocol()})

QO_DEFINE_CLASS(QOCollectionViewItem, QOViewController)
QO_ADOPTS(QOCollectionViewElement)
QO_METHOD(prepareForReuse, "prepareForReuse")
QO_METHOD(applyLayoutAttributes, "applyLayoutAttributes:")
QO_END_CLASS

QOCollectionViewItem::QOCollectionViewItem() = default;
QOCollectionViewItem::~QOCollectionViewItem() = default;

QOCollectionViewItem* QOCollectionViewItem::init() {
    QOViewController::init();
    return this;
}

void QOCollectionViewItem::setSelected(bool flag) {
    if (flag == fSelected) return;
    fSelected = flag;
    if (QOView* v = viewIfLoaded()) v->setNeedsDisplay(true);
}

void QOCollectionViewItem::setHighlightState(QOCollectionViewItemHighlightState state) {
    // A value outside 0 to 3 becomes None before the comparison, so passing 7 to an item already
    // at None does nothing.
    if (state < QOCollectionViewItemHighlightNone || state > QOCollectionViewItemHighlightAsDropTarget)
        state = QOCollectionViewItemHighlightNone;
    if (state == fHighlightState) return;
    fHighlightState = state;
    if (QOView* v = viewIfLoaded()) v->setNeedsDisplay(true);
}

void QOCollectionViewItem::setTextField(QOTextField* field) {
    fTextField = field;
}

void QOCollectionViewItem::setImageView(QOImageView* view) {
    fImageView = view;
}

// The setters are virtual, so a subclass's overrides see the reset too; the outlets and the reuse
// identifier stay as they are.
void QOCollectionViewItem::prepareForReuse() {
    setSelected(false);
    setHighlightState(QOCollectionViewItemHighlightNone);
}

void QOCollectionViewItem::applyLayoutAttributes(QOCollectionViewLayoutAttributes*) {}

QOArray* QOCollectionViewItem::_titleViews() {
    return fTextField ? QOArray::arrayWithObject(fTextField.get()) : nullptr;
}

// An item whose view is not loaded answers false.
bool QOCollectionViewItem::_isOpaqueInRect(QORect rect) {
    QOView* v = viewIfLoaded();
    return v && QOIntersectsRect(v->bounds(), rect);
}

// Stores a copy of its own, which Adopt takes over; null clears the identifier.
void QOCollectionViewItem::_setReuseIdentifier(const QOString* identifier) {
    fReuseIdentifier =
        identifier ? QOStrong<QOString>::Adopt(static_cast<QOString*>(identifier->copy())) : nullptr;
}
