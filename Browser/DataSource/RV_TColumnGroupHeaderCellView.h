// RV_TColumnGroupHeaderCellView: the header row of a group in the column view: the group's title
// in a group title field, optionally after a small tag image, with the bold title font while the
// header floats at the top of the column. The column view's table controller makes and fills it
// (reuse identifier "TColumnGroupHeaderCellView"). Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Browser/ListView/RV_TGroupTitleTextField.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TImageView.h"

class QOImage;

class RV_TColumnGroupHeaderCellView : public QOTableCellView {
    QO_CLASS(RV_TColumnGroupHeaderCellView, QOTableCellView)
public:
    // The frame, then the field as subview and text field, then a hidden 10 x 10 image view at
    // the origin as subview and image view.
    RV_TColumnGroupHeaderCellView* initWithFrame_withGroupTextField(QORect frame, RV_TGroupTitleTextField* field);

    bool isInFloatingHeader() const { return _inFloatingHeader; }
    // A change is stored and the cell marked for display and layout.
    void setInFloatingHeader(bool floating);
    QOImage* tagImage() const;
    // A different image is set; the image view shows exactly when there is one, and a change of
    // that marks the cell for layout.
    void setTagImage(QOImage* image);

    // The updateLayer pass below chooses the title's font.
    bool wantsUpdateLayer() const override { return true; }
    // The inherited update, then the title font: the sorted-header font in a floating header,
    // else the header font.
    void updateLayer() override;
    // Places the image and the title, then the inherited layout.
    void layout() override;

protected:
    ~RV_TColumnGroupHeaderCellView() override;

private:
    TQORef<RV_TGroupTitleTextField> _titleField;
    TQORef<RV_TImageView> _tagImageView;
    bool _inFloatingHeader = false;
};
