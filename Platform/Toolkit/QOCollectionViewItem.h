// Collection view items and the elements a collection view places.
//
// - `QOCollectionViewElement`: what every placed view may answer (its layout attributes applied,
//   its reuse); `QOCollectionViewSectionHeaderView`: a section header's collapse button and its
//   floating mark (set while it is pinned away from its own place).
// - `QOCollectionViewItem`: the controller of one item's view. The view made for it stands for the
//   represented object at its index path while it is realised; it goes back to its identifier's
//   reuse queue when it leaves the visible rectangle plus the margin, and `prepareForReuse` runs
//   before it is handed out again. `selected` and `highlightState` are set by the view (highlight
//   states 0 none, 1 for selection, 2 for deselection, 3 as drop target).
#pragma once

#include "Platform/Toolkit/QOViewController.h"

class QOArray;
class QOButton;
class QOCollectionView;
class QOCollectionViewLayoutAttributes;
class QOImageView;
class QOTextField;

using QOCollectionViewItemHighlightState = QOInteger;
enum : QOCollectionViewItemHighlightState {
    QOCollectionViewItemHighlightNone = 0,
    QOCollectionViewItemHighlightForSelection = 1,
    QOCollectionViewItemHighlightForDeselection = 2,
    QOCollectionViewItemHighlightAsDropTarget = 3,
};

// What a placed view (an item's view or a supplementary view) may answer.
class QOCollectionViewElement : public virtual QOProtocol {
    QO_PROTOCOL(QOCollectionViewElement)
public:
    // Before the view is handed out again from its reuse queue.
    virtual void prepareForReuse() {}
    // After the view took the frame of its attributes.
    virtual void applyLayoutAttributes(QOCollectionViewLayoutAttributes* attributes) { (void)attributes; }
};

// What a section header view may answer.
class QOCollectionViewSectionHeaderView : public virtual QOCollectionViewElement {
    QO_PROTOCOL(QOCollectionViewSectionHeaderView)
public:
    // The button that collapses and expands the section, or null. When it has no action, the view
    // wires it to collapse and expand the section through its flow layout.
    virtual QOButton* sectionCollapseButton() { return nullptr; }
    // Set while the header is pinned away from its own place (it floats over the items).
    virtual void setFloating(bool floating) { (void)floating; }
};

class QOCollectionViewItem : public QOViewController, public virtual QOCollectionViewElement {
    QO_CLASS(QOCollectionViewItem, QOViewController)
public:
    QOCollectionViewItem();
    QOCollectionViewItem* init();

    // The view that realised the item (a back-pointer), or null.
    QOCollectionView* collectionView() const { return fCollectionView; }

    bool isSelected() const { return fSelected; }
    virtual void setSelected(bool flag);
    QOCollectionViewItemHighlightState highlightState() const { return fHighlightState; }
    virtual void setHighlightState(QOCollectionViewItemHighlightState state);

    // Outlets a subclass's view may fill.
    QOTextField* textField() const { return fTextField.get(); }
    void setTextField(QOTextField* field);
    QOImageView* imageView() const { return fImageView.get(); }
    void setImageView(QOImageView* view);

    // -- QOCollectionViewElement: clears selection and highlight (subclasses call it).
    void prepareForReuse() override;
    void applyLayoutAttributes(QOCollectionViewLayoutAttributes* attributes) override;

    // -- Hooks the view asks. The views showing the item's title (null: none; the base answers
    // the text field when there is one).
    virtual QOArray* _titleViews();
    // Whether the item's view shows something opaque inside the rectangle (the item view's
    // coordinates): a rubber band selects only the items it meets so. The base answers whether the
    // rectangle meets the view's bounds.
    virtual bool _isOpaqueInRect(QORect rect);

    // Set by the view.
    void _setCollectionView(QOCollectionView* view) { fCollectionView = view; }
    // The reuse identifier the item was made under (null for an item not made by identifier).
    QOString* _reuseIdentifier() const { return fReuseIdentifier.get(); }
    void _setReuseIdentifier(const QOString* identifier);

protected:
    ~QOCollectionViewItem() override;

private:
    QOCollectionView* fCollectionView = nullptr;
    QOStrong<QOTextField> fTextField;
    QOStrong<QOImageView> fImageView;
    QOStrong<QOString> fReuseIdentifier;
    QOCollectionViewItemHighlightState fHighlightState = QOCollectionViewItemHighlightNone;
    bool fSelected = false;
};
