// RV_TListHeaderCellView: the title of one column in the list's header row and in the floating
// group headers: the title text, an optional title image that stands in for a title that does not
// fit, an optional tag circle before the title, the sort triangle and the separator lines between
// columns. The header row drives its states (pressed, next cell pressed, dragging, in a floating
// header); one extra cell follows the pointer during a column drag. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TKeyValueObserver.h"

class QOImage;
class RV_TTextField;

// The sort triangle of a direction: "chevron.up" ascending, "chevron.down" descending, each made
// once in the list-header text style at the small scale.
QOImage* SortTriangleWithSortOrder(bool ascending);

class RV_TListHeaderCellView : public QOTableCellView {
    QO_CLASS(RV_TListHeaderCellView, QOTableCellView)
public:
    RV_TListHeaderCellView* initWithFrame(QORect frame) override;

    // The title field (the cell's text field) and the sort triangle (its image view).
    RV_TTextField* titleTextField() const;
    RV_TImageView* sortTriangleView() const;
    RV_TImageView* tagImageView() const { return _tagImageView.get(); }
    RV_TImageView* titleImageView() const { return _titleImageView.get(); }
    RV_TUpdateLayerView* separatorView() const { return _separatorView.get(); }
    RV_TUpdateLayerView* leftSeparatorView() const { return _leftSeparatorView.get(); }

    // Each setter does nothing when the value does not change.
    double rightTextMargin() const { return _rightTextMargin; }
    void setRightTextMargin(double margin);
    double leftTextMargin() const { return _leftTextMargin; }
    void setLeftTextMargin(double margin);
    QOSize titlePreferredSize() const { return _titlePreferredSize; }
    void setTitlePreferredSize(QOSize size);
    bool isSortAscending() const { return _isSortAscending; }
    void setSortAscending(bool ascending);
    bool isSortTriangleHidden() const;
    void setSortTriangleHidden(bool hidden);
    bool isSeparatorHidden() const;
    void setSeparatorHidden(bool hidden);
    bool isDragging() const { return _isDragging; }
    void setDragging(bool dragging);
    bool isPressed() const { return _isPressed; }
    void setPressed(bool pressed);
    bool isNextCellViewPressed() const { return _isNextCellViewPressed; }
    void setNextCellViewPressed(bool pressed);
    bool isInFloatingHeader() const { return _isInFloatingHeader; }
    void setInFloatingHeader(bool inFloatingHeader);

    // The 10-point tag circle before the title (none hides it).
    void setTagImage(QOImage* image);
    // The 16-point image shown instead of a title that does not fit (none removes it).
    void setTitleImage(QOImage* image);
    QOImage* titleImage() const;
    // Takes the other cell's look: the header row dresses its drag copy with it.
    void cloneFrom(RV_TListHeaderCellView* other);
    // Whether the point (in the superview's coordinates) lies within 2 points of the trailing
    // separator; a hidden separator counts only with evenIfHidden.
    bool hitTestInSeparator_evenIfHidden(QOPoint point, bool evenIfHidden);

    // The cell takes the mouse as a whole: a press on the title text, the triangle or an image is
    // a press on the header row, which the row handles.
    QOView* hitTest(QOPoint point) override;
    bool wantsUpdateLayer() const override { return true; }
    void updateLayer() override;
    void layout() override;
    // A new size lays the title, triangle and separator out again.
    void setFrameSize(QOSize size) override;

protected:
    ~RV_TListHeaderCellView() override;
    // Ends the observation of the title while the title is still one of the subviews.
    void dealloc() override;

private:
    TQORef<RV_TImageView> _tagImageView;
    TQORef<RV_TImageView> _titleImageView;
    TQORef<RV_TUpdateLayerView> _separatorView;
    TQORef<RV_TUpdateLayerView> _leftSeparatorView;
    double _rightTextMargin = 0;
    double _leftTextMargin = 0;
    bool _isSortAscending = false;
    bool _isDragging = false;
    bool _isPressed = false;
    bool _isNextCellViewPressed = false;
    bool _isInFloatingHeader = false;
    TKeyValueObserver _textFieldStringValueObserver;
    QOSize _titlePreferredSize{0, 0};
};
