// RV_TIconCollectionGroupHeaderView: the section header of a grouped icon view: the group's tag
// colour image, its title, a thin line along the top edge and a button that collapses and expands
// the section. While the collection view pins it over the items it floats on a banner background.
// Made from the interface file "IconCollectionGroupHeaderView" (nibName) under the reuse
// identifier "Group Header View"; the controller sets its configuration afresh for each use.
//
// CreateHeaderBannerView: the banner background of a floating header.
//
// RV_TColumnGroupHeaderRowView: the row view of the column view's group rows: never selected or
// highlighted as a drop target, and it tells its group cell when it floats. Main thread only.
#pragma once

#include "Platform/Toolkit/QOCollectionViewItem.h"
#include "Platform/Toolkit/QOStackView.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TButton.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/Tavin/RV_TView.h"

#include <cstdint>
#include <functional>

class QOButton;
class QOFont;
class QOImage;

// The header's reuse identifier, "Group Header View".
extern QOString* const kIconCollectionGroupHeaderViewIdentifier;

// The platform's banner view with the frame, banner style 1 and divider position 2 (autoreleased).
QOView* CreateHeaderBannerView(QORect frame);

class RV_TIconCollectionGroupHeaderView : public RV_TUpdateLayerView,
                                          public QOCollectionViewSectionHeaderView {
    QO_CLASS(RV_TIconCollectionGroupHeaderView, RV_TUpdateLayerView)
public:
    // The interface file's name, "IconCollectionGroupHeaderView" (its builder is registered on the
    // first call).
    static const QOString* nibName();
    // The Title 3 text style at its default size, bold.
    static QOFont* titleFont();

    // The inherited set-up, then flipped.
    void initCommon() override;
    // Spacing 3 after the tag image, no tag image, the title font, the top line's colour.
    void awakeFromNib() override;

    // -- Outlets (set by the interface file's builder).
    QOStackView* stackView() const { return _stackView.get(); }
    void setStackView(QOStackView* view) { _stackView = view; }
    RV_TImageView* tagImageView() const { return _tagImageView.get(); }
    void setTagImageView(RV_TImageView* view) { _tagImageView = view; }
    RV_TTextField* titleField() const { return _titleField.get(); }
    void setTitleField(RV_TTextField* field) { _titleField = field; }
    RV_TButton* collapseButton() const { return _collapseButton.get(); }
    void setCollapseButton(RV_TButton* button) { _collapseButton = button; }
    RV_TUpdateLayerView* topHorizontalLineView() const { return _topHorizontalLineView.get(); }
    void setTopHorizontalLineView(RV_TUpdateLayerView* view) { _topHorizontalLineView = view; }
    // The banner background while floating, else null.
    QOView* blurBackgroundView() const { return _blurBackgroundView.get(); }

    // -- Configuration.
    QOImage* tagImage() const;
    // An image different from the current one (by equality) is set; the tag image view is hidden
    // exactly when it is null.
    void setTagImage(QOImage* image);
    QOString* titleStr() const;
    // The title field is hidden exactly when the string is empty.
    void setTitleStr(QOString* title);
    uint64_t nodeCount() const { return _nodeCount; }
    // While collapsed a change asks for layout: the button's title shows the count.
    void setNodeCount(uint64_t count);
    bool isCollapsed() const { return _isCollapsed; }
    void setCollapsed(bool collapsed);
    bool isCollapseButtonHiddenManually() const { return _isCollapseButtonHiddenManually; }
    void setCollapseButtonHiddenManually(bool manually) { _isCollapseButtonHiddenManually = manually; }
    bool isCollapseButtonHidden() const;
    // Applies only while collapseButtonHiddenManually is set.
    void setCollapseButtonHidden(bool hidden);
    // Pressing the button flips collapsed, then calls the function (when there is one) with the
    // new state. The button holds the header weakly.
    void setCollapseButtonPressedFunc(std::function<void(bool)> pressed);

    // -- QOCollectionViewSectionHeaderView. Null while the host hides the button by hand, so
    // that the collection view wires only a button it is given.
    QOButton* sectionCollapseButton() override;
    bool isFloating() const { return _isFloating; }
    // The top line shows exactly while not floating.
    void setFloating(bool floating) override;

    // The banner background while floating, the button's title, then the inherited layout.
    void layout() override;
    // The inherited update, then the header row background colour.
    void updateLayer() override;

protected:
    ~RV_TIconCollectionGroupHeaderView() override;

private:
    TQORef<QOStackView> _stackView;
    TQORef<RV_TImageView> _tagImageView;
    TQORef<RV_TTextField> _titleField;
    TQORef<RV_TButton> _collapseButton;
    TQORef<RV_TUpdateLayerView> _topHorizontalLineView;
    TQORef<QOView> _blurBackgroundView;
    uint64_t _nodeCount = 0;
    bool _isCollapsed = false;
    bool _isCollapseButtonHiddenManually = false;
    bool _isFloating = false;
};

class RV_TColumnGroupHeaderRowView : public QOTableRowView {
    QO_CLASS(RV_TColumnGroupHeaderRowView, QOTableRowView)
public:
    // Group row style 1, no selection highlight.
    RV_TColumnGroupHeaderRowView* initWithFrame(QORect frame) override;
    // Always passes false: a group row never shows as a drop target.
    void setTargetForDropOperation(bool target) override;
    bool wantsUpdateLayer() const override { return true; }
    // The inherited update, updateCellView, then the header row background colour.
    void updateLayer() override;
    // A row of exactly one column tells its cell (a group header cell) whether it floats.
    void updateCellView();

protected:
    ~RV_TColumnGroupHeaderRowView() override;
};
