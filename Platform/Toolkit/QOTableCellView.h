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
class QOColor;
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

// How a row's cell tints its template images (an outline delegate answers one per item): the
// toolkit's own tint (the accent colour), monochrome (the label colour, as template images draw
// untinted), a fixed colour (that colour on every row) or a preferred colour (that colour, except
// on an emphasized row, where it gives way to the emphasized text colour as the toolkit's own
// tint does). Immutable.
class QOTintConfiguration : public QOObject {
    QO_CLASS(QOTintConfiguration, QOObject)
public:
    enum Kind : QOInteger { Default = 0, Monochrome = 1, Fixed = 2, Preferred = 3 };
    QOTintConfiguration();
    // Shared values (immortal).
    static QOTintConfiguration* defaultTintConfiguration();
    static QOTintConfiguration* monochromeTintConfiguration();
    // Autoreleased; a null colour gives the toolkit's own configuration.
    static QOTintConfiguration* tintConfigurationWithFixedColor(QOColor* color);
    static QOTintConfiguration* tintConfigurationWithPreferredColor(QOColor* color);

    Kind kind() const { return fKind; }
    // The colour given (null for the toolkit's own and monochrome).
    QOColor* baseTintColor() const;
    // Whether the tint follows the row's emphasis (the toolkit's own and a preferred colour).
    bool adaptsToUserAccentColor() const { return fKind == Default || fKind == Preferred; }
    // The tint for template images on a row of that background style (null: the label colour).
    QOColor* _tintForBackgroundStyle(QOBackgroundStyle style) const;
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override { return static_cast<size_t>(fKind); }

protected:
    ~QOTintConfiguration() override;

private:
    static QOTintConfiguration* Make(Kind kind, QOColor* color);
    QOStrong<QOColor> fColor;
    Kind fKind = Default;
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
    // The tint of the image view's template images (null: none set, the image view's own tint
    // stays). Set by an outline whose delegate answers a configuration for the row's item; the
    // image view's content tint follows it and the background style.
    QOTintConfiguration* tintConfiguration() const { return fTintConfiguration.get(); }
    virtual void setTintConfiguration(QOTintConfiguration* configuration);

    // The parts of a drag picture of this cell: the image view's image under the icon key and the
    // text field's text under the label key, each with its frame in the cell's coordinates
    // (autoreleased array of QODraggingImageComponent).
    virtual QOArray* draggingImageComponents();

    bool isFlipped() const override { return true; }

protected:
    ~QOTableCellView() override;

private:
    void applyTint();
    QOStrong<QOObject> fObjectValue;
    QOStrong<QOTintConfiguration> fTintConfiguration;
    QOWeak<QOView> fTextField;
    QOWeak<QOView> fImageView;
    QOBackgroundStyle fBackgroundStyle = QOBackgroundStyleNormal;
    QOTableViewRowSizeStyle fRowSizeStyle = QOTableViewRowSizeStyleDefault;
};
