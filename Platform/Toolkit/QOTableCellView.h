// Cell views: the usual view of one cell of a view-based table, with the row's object value
// (observable, so its subviews can bind "objectValue.…"), an optional text field and image view,
// the background style its row gives it (passed on to its controls) and the row size style.
// QODraggingImageComponent describes one part of the picture a dragged cell leaves under the
// pointer.
#pragma once

#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOTableViewTypes.h"
#include "Platform/Toolkit/QOView.h"

class QOArray;
class QOControl;
class QOImageView;
class QOTextField;

inline QOString* const QODraggingImageComponentIconKey = QOSTR("icon");
inline QOString* const QODraggingImageComponentLabelKey = QOSTR("label");

class QODraggingImageComponent : public QOObject {
    QO_CLASS(QODraggingImageComponent, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QODraggingImageComponent();
    static QODraggingImageComponent* draggingImageComponentWithKey(const QOString* key);
    QODraggingImageComponent* initWithKey(const QOString* key);

    QOString* key() const { return fKey.get(); }
    void setKey(const QOString* key);
    // What is drawn: an image (QOImage or GX image) or null.
    QOObject* contents() const { return fContents.get(); }
    void setContents(QOObject* contents);
    // In the coordinates of the dragged item's view.
    QORect frame() const { return fFrame; }
    void setFrame(QORect frame) { fFrame = frame; }

protected:
    ~QODraggingImageComponent() override;

private:
    QOStrong<QOString> fKey;
    QOStrong<QOObject> fContents;
    QORect fFrame{};
};

class QOTableCellView : public QOView {
    QO_CLASS(QOTableCellView, QOView)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOTableCellView();
    QOTableCellView* initWithFrame(QORect frame) override;

    // Observable "objectValue": the row's object (content binding) or the data source's value.
    QOObject* objectValue() const { return fObjectValue.get(); }
    virtual void setObjectValue(QOObject* value);

    // The text field and image view the cell shows (weak: they are subviews).
    QOTextField* textField() const;
    virtual void setTextField(QOTextField* field);
    QOImageView* imageView() const;
    virtual void setImageView(QOImageView* view);
    // The text field as a control (null when none), for code that needs no text-field member.
    QOControl* _textFieldControl() const;

    // Normal, or emphasized on a selected row of a key window; passed on to every control inside
    // the cell view.
    QOBackgroundStyle backgroundStyle() const { return fBackgroundStyle; }
    virtual void setBackgroundStyle(QOBackgroundStyle style);
    QOTableViewRowSizeStyle rowSizeStyle() const { return fRowSizeStyle; }
    virtual void setRowSizeStyle(QOTableViewRowSizeStyle style);

    // The parts of a drag picture of this cell: the image view's image under the icon key and the
    // text field's text under the label key, each with its frame in the cell's coordinates
    // (autoreleased array of QODraggingImageComponent).
    virtual QOArray* draggingImageComponents();

    bool isFlipped() const override { return true; }

protected:
    ~QOTableCellView() override;

private:
    QOStrong<QOObject> fObjectValue;
    QOWeak<QOView> fTextField;
    QOWeak<QOView> fImageView;
    QOBackgroundStyle fBackgroundStyle = QOBackgroundStyleNormal;
    QOTableViewRowSizeStyle fRowSizeStyle = QOTableViewRowSizeStyleDefault;
};
