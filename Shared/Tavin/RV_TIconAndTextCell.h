// The cell of a sidebar or list row that draws an icon before its text. It lays icon and text
// out for either writing direction (the icon at the leading end), centres its expansion tool
// tip, lets the row's selection show through, and counts a click on the icon (and the gap after
// it) as a click on the cell's content. Main thread only.
#pragma once

#include "Nodes/TIconRef.h"
#include "Shared/Tavin/RV_TTextField.h"

class RV_TIconAndTextCell : public RV_TMarginedTextCell {
    QO_CLASS(RV_TIconAndTextCell, RV_TMarginedTextCell)
public:
    // The icon, shared by copies of the cell (each holds its own reference).
    const TIconRef& icon() const { return _icon; }
    void setIcon(const TIconRef& icon) { _icon = icon; }
    QOSize iconSize() const { return iconSize_; }
    void setIconSize(QOSize size) { iconSize_ = size; }
    double iconToTextSpacing() const { return iconToTextSpacing_; }
    void setIconToTextSpacing(double spacing) { iconToTextSpacing_ = spacing; }
    bool showIcon() const { return showIcon_; }
    void setShowIcon(bool flag) { showIcon_ = flag; }

    // The icon's rectangle: inside the margins, at most iconSize, centred vertically when the
    // cell centres, at the right end in a right-to-left layout; zero without an icon shown or
    // room for one.
    QORect imageRectForBounds(QORect bounds) const override;
    // The room after the icon and its spacing, then the margined cell's title rectangle in it.
    QORect titleRectForBounds(QORect bounds) const override;
    // The text's size plus the icon and its spacing, within the bounds.
    QOSize cellSizeForBounds(QORect bounds) const override;
    // Nothing at all when the margins alone are wider than the frame; else the icon, then the
    // text.
    void drawInteriorWithFrame_inView(QORect frame, QOView* view) override;
    // The icon into its rectangle of the frame: its disabled look for a disabled cell that greys
    // its text, else the icon itself. Nothing without an icon or a current context.
    void drawIconWithFrame(QORect frame);
    // The text at its natural size, centred across the expansion frame, at the frame's top.
    void drawWithExpansionFrame_inView(QORect frame, QOView* view) override;
    // None: the row's selection shows through.
    QOColor* highlightColorWithFrame_inView(QORect frame, QOView* view) override;
    // The base's answer over the frame grown by the table's intercell spacing (when the control
    // view has one); when that is nothing beyond tracking, a click on the icon or the spacing + 3
    // points after it is a content hit.
    QOCellHitResult hitTestForEvent_inRect_ofView(QOEvent* event, QORect frame, QOView* view) override;

protected:
    ~RV_TIconAndTextCell() override = default;
    // The margin on the leading side becomes 10.
    void initCommon() override;
    void copySettingsInto(QOCell* other) const override;

private:
    bool isRightToLeft() const {
        return userInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft;
    }

    TIconRef _icon;
    QOSize iconSize_{16, 16};
    double iconToTextSpacing_ = 4;
    bool showIcon_ = true;
};
