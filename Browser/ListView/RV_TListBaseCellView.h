// The cells of the list view and the text field they show their titles with.
//
// RV_TListBaseCellView is every list cell: one title field, a dimmed flag, the property code of
// its column and a batch-update flag. RV_TListCellView is the plain text cell of most columns
// (dates, kind, version and the other text columns); RV_TListSizeCellView shows an item's size,
// or the transfer text while a cloud transfer runs. RV_TListTextField is the non-editing,
// middle-truncating field all list cells use. AddViewToListCellViewLayoutGuide and
// AddViewToBadgeArea pin the subviews of the richer cells. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TInlineProgressController.h"
#include "Shared/Tavin/RV_TTextField.h"

#include <cstdint>
#include <memory>
#include <unordered_set>

class QOFont;
class QOLayoutConstraint;
class QOLayoutGuide;
class QOLayoutXAxisAnchor;
class QOLayoutYAxisAnchor;
class QONumber;
class QOView;
class TBestFitFormatterSelector;

// The text field of every list cell: not editable, one line truncated in the middle, secondary
// label colour (tertiary while dimmed), no redraw when its window changes key state.
class RV_TListTextField : public RV_TTextField {
    QO_CLASS(RV_TListTextField, RV_TTextField)
public:
    bool isDimmed() const { return _dimmed; }
    void setDimmed(bool flag);
    virtual void updateTextColor();

    void _windowChangedKeyState() override {}

protected:
    ~RV_TListTextField() override = default;
    void initCommon() override;

    bool _dimmed = false;
};

class RV_TListBaseCellView : public QOTableCellView {
    QO_CLASS(RV_TListBaseCellView, QOTableCellView)
public:
    // A cell of no column yet: main property 'none'.
    RV_TListBaseCellView* init();

    bool isDimmed() const { return _dimmed; }
    virtual void setDimmed(bool flag);
    uint32_t mainProperty() const { return _mainProperty; }
    void setMainProperty(uint32_t property) { _mainProperty = property; }
    bool isInBatchUpdate() const { return _inBatchUpdate; }
    void setInBatchUpdate(bool flag) { _inBatchUpdate = flag; }
    RV_TListTextField* titleTextField() const { return _titleTextField.get(); }

    QOFont* titleFont() const;
    virtual void setTitleFont(QOFont* font);
    void setTitleNeedsDisplay();
    // The title's ideal width plus the two 7-point margins, by the cell's height.
    QOSize idealSize();

protected:
    ~RV_TListBaseCellView() override;
    // Makes the title field, adds it and registers it as the cell's text field.
    RV_TListTextField* makeTitleTextField();

    bool _dimmed = false;
    uint32_t _mainProperty = 'none';
    bool _inBatchUpdate = false;
    TQORef<RV_TListTextField> _titleTextField;
};

class RV_TListCellView : public RV_TListBaseCellView {
    QO_CLASS(RV_TListCellView, RV_TListBaseCellView)
public:
    RV_TListCellView* initWithFrame(QORect frame) override;

    virtual void setTitleStr(const TString& title);
    void setTitleObject(QOObject* value);
    void setTitleAlignment(QOTextAlignment alignment);
    void setTitleStringSet(const std::unordered_set<TString>& strings);
    void setTitleSharedBestFitFormatterSelector(std::shared_ptr<TBestFitFormatterSelector> selector);

protected:
    ~RV_TListCellView() override = default;
};

class RV_TListSizeCellView : public RV_TListBaseCellView {
    QO_CLASS(RV_TListSizeCellView, RV_TListBaseCellView)
public:
    RV_TListSizeCellView* initWithFrame(QORect frame) override;

    QONumber* nodeSize() const { return _nodeSize.get(); }
    void setNodeSize(QONumber* size);
    void setTitleFont(QOFont* font) override;
    void setProgressStatus(const TNodeProgressStatus& status);
    const TString& progressStatus() const { return _progressStatus; }
    // The size cell's text comes only from the size and the progress.
    void setTitleStr(const TString&) {}
    void updateTitleTextField();

    // Tests: how many times the title was set from the size.
    int _titleUpdatesForTesting() const { return fTitleUpdates; }

protected:
    ~RV_TListSizeCellView() override;

    TQORef<QONumber> _nodeSize;
    TString _progressStatus;
    int fTitleUpdates = 0;
};

// Pins the view into the guide: centred on the cell vertically, leading and trailing at the
// guide's edges inset by `insets` left and right, and `width` wide when it is above 0 (callers
// pass -1 for no fixed width). The top and bottom insets are not used.
void AddViewToListCellViewLayoutGuide(QOLayoutGuide* guide, QOView* cellView, QOView* view,
                                      QOEdgeInsets insets, double width);

// Gives the view `size`, centres it on `centerY`, keeps it at least 7 points after
// `leadingLimit` and puts `trailing` `spacing` points after its trailing edge. Answers that last
// constraint, whose constant the caller may change later.
QOLayoutConstraint* AddViewToBadgeArea(QOLayoutXAxisAnchor* leadingLimit, QOLayoutXAxisAnchor* trailing,
                                       QOLayoutYAxisAnchor* centerY, QOView* view, QOSize size,
                                       unsigned spacing);
