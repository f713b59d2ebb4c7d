// Row views: the view of one row of a view-based table. It holds the row's cell views (one per
// shown column, or one full-width view for a group row), draws the row's background and
// selection, and carries the row's state: selected, emphasized (a key window), group row style,
// floating (a group row pinned at the top), drop target.
//
// The selection is drawn in the selected-content colour in a key window and in the unemphasized
// colour otherwise; a style of none draws no selection. The row view is flipped, like its table.
#pragma once

#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOTableViewTypes.h"
#include "Platform/Toolkit/QOView.h"

#include <vector>

class QOColor;
class QOTableView;

class QOTableRowView : public QOView {
    QO_CLASS(QOTableRowView, QOView)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOTableRowView();
    QOTableRowView* initWithFrame(QORect frame) override;

    // -- State (each setter redraws on a change).
    bool isSelected() const { return fSelected; }
    virtual void setSelected(bool selected);
    bool isEmphasized() const { return fEmphasized; }
    virtual void setEmphasized(bool emphasized);
    // The look of a group row: 0 for none; the Parts use 1 and 2.
    QOInteger groupRowStyle() const { return fGroupRowStyle; }
    bool isGroupRowStyle() const { return fGroupRowStyle != 0; }
    virtual void setGroupRowStyle(QOInteger style);
    bool isFloating() const { return fFloating; }
    // Told by the table when the group row starts and stops floating.
    virtual void setFloating(bool floating);
    bool isTargetForDropOperation() const { return fTargetForDropOperation; }
    virtual void setTargetForDropOperation(bool target);
    QOTableViewSelectionHighlightStyle selectionHighlightStyle() const { return fHighlightStyle; }
    virtual void setSelectionHighlightStyle(QOTableViewSelectionHighlightStyle style);
    QOTableViewDraggingDestinationFeedbackStyle draggingDestinationFeedbackStyle() const {
        return fFeedbackStyle;
    }
    void setDraggingDestinationFeedbackStyle(QOTableViewDraggingDestinationFeedbackStyle style) {
        fFeedbackStyle = style;
    }
    // Emphasized on a selected, emphasized row that highlights; normal otherwise.
    virtual QOBackgroundStyle interiorBackgroundStyle() const;
    // The row's colour under the cells (the table's alternating colour; null: none).
    QOColor* backgroundColor() const { return fBackgroundColor.get(); }
    virtual void setBackgroundColor(QOColor* color);

    // -- The cell views: one slot per table column (null for a hidden column); a group row has
    // one full-width view at column 0.
    QOInteger numberOfColumns() const { return static_cast<QOInteger>(fCellViews.size()); }
    QOView* viewAtColumn(QOInteger column) const;

    // -- Drawing. drawRect draws the background, then the selection when selected, then the drop
    // feedback when the row is the drop target.
    void drawRect(QORect dirtyRect) override;
    virtual void drawBackgroundInRect(QORect dirtyRect);
    virtual void drawSelectionInRect(QORect dirtyRect);
    virtual void drawDraggingDestinationFeedbackInRect(QORect dirtyRect);
    bool isFlipped() const override { return true; }
    bool isOpaque() const override;

    // Reuse: the row's state back to a fresh row (called before the table reuses the view).
    void prepareForReuse() override;

    // Accessibility: the row's index ("row index"), kept by the table.
    QOInteger accessibilityIndex() const { return fAccessibilityIndex; }
    void setAccessibilityIndex(QOInteger index) { fAccessibilityIndex = index; }

    // -- For the table.
    std::vector<QOStrong<QOView>>& _cellViews() { return fCellViews; }
    void _setCellViewSlots(size_t count) { fCellViews.resize(count); }

protected:
    ~QOTableRowView() override;

private:
    std::vector<QOStrong<QOView>> fCellViews;
    QOStrong<QOColor> fBackgroundColor;
    QOInteger fGroupRowStyle = 0;
    QOInteger fAccessibilityIndex = -1;
    QOTableViewSelectionHighlightStyle fHighlightStyle = QOTableViewSelectionHighlightStyleRegular;
    QOTableViewDraggingDestinationFeedbackStyle fFeedbackStyle =
        QOTableViewDraggingDestinationFeedbackStyleRegular;
    bool fSelected = false;
    bool fEmphasized = false;
    bool fFloating = false;
    bool fTargetForDropOperation = false;
};
