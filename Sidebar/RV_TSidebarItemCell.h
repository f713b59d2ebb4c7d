// RV_TSidebarItemCell: the view of every item row of the sidebar: an icon, the item's name and, at
// the trailing end, an optional action button (eject, or a progress pie). Its geometry comes once
// per process from the template cell "SidebarItem", a builder in code; every cell is then built in
// code at those frames. A cell without a node stands for a zone. Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Shared/TRef.h"
#include "Sidebar/RV_TMouseOverButton.h"
#include "Sidebar/TSidebarController.h"

#include <functional>

class QOGraphicsContext;
class QOImage;
class QOOutlineView;

// The template cell's four rectangles: the cell's bounds and the frames of its text field, image
// view and action button (the zero rectangle for a part the template lacks).
struct TSidebarItemCellNibAttributes {
    QORect bounds{};
    QORect textFieldFrame{};
    QORect imageViewFrame{};
    QORect buttonFrame{};
};

// The identifier of the template cell and of the builder that makes it.
inline constexpr const char* kSidebarItemNibName = "SidebarItem";

// Registers the "SidebarItem" builder (once; later calls do nothing).
void RegisterSidebarItemNib();

// The first call makes a view for "SidebarItem" from `sidebarView` (its owner), lays it out and
// keeps its rectangles under a one-time guard; every later call answers them, with or without a
// view. A first call without a view answers zero rectangles and keeps nothing.
TSidebarItemCellNibAttributes GetItemCellCachedNibAttributes(QOOutlineView* sidebarView);

class RV_TSidebarItemCell : public QOTableCellView {
    QO_CLASS(RV_TSidebarItemCell, QOTableCellView)
public:
    // (highlighted, enabled, dark background, drawing drag image, row size style, size) → icon.
    using IconGetter =
        std::function<QOImage*(bool highlighted, bool enabled, bool darkBackground, bool drawingDragImage,
                               QOTableViewRowSizeStyle style, double size)>;
    // (view, mouse state, action kind) → the button's image.
    using ButtonImageGetter =
        std::function<QOImage*(QOView* view, MouseState state, TSidebarActionKind kind)>;

    // -- Class operations.
    // A new cell (autoreleased) whose frame is the cached cell bounds.
    static RV_TSidebarItemCell* makeSidebarItemCellForView(QOOutlineView* sidebarView);
    // The cell's node; the nil node for no cell.
    static TRENode nodeForItem(RV_TSidebarItemCell* cell);
    // The rectangle itself, or, when it is wider than tall, the square of its height at its right end.
    static QORect roughActionButtonRectForCell(QORect rect);
    static bool prefersTrackingUntilMouseUp() { return true; }
    // Draws the image as a template mapped to the rectangle in the current graphics context, tinted
    // for the highlighted state (the context argument is not used).
    static void drawSidebarIcon_inRect_inContext_highlighted(QOImage* image, QORect rect,
                                                             QOGraphicsContext* context, bool highlighted);

    // The text field and the image view at the cached frames; layer-backed.
    RV_TSidebarItemCell* initWithFrame(QORect frame) override;

    // -- Filling.
    void finishMakingWithNode_actionKind_iconGetter(const TRENode& node, TSidebarActionKind kind,
                                                    const IconGetter& iconGetter);
    void finishAddingActionButtonIfNeeded(const ButtonImageGetter& imageGetter);
    void setAction(TSidebarActionKind kind);
    void updateAction(TSidebarActionKind kind);
    void addProgressViewIfNeeded();
    void removeProgressViewIfNeeded();
    void scheduleRemoveProgressViewIfNeeded(const std::function<void()>& completion);
    void updateNameAndIcon();

    // -- State.
    const TRENode& node() const { return _node; }
    bool isZone() const { return !_node; }
    bool selected() const { return _selected; }
    void setSelected(bool flag) { _selected = flag; }
    bool isEditing() const { return _isEditing; }
    void setIsEditing(bool flag) { _isEditing = flag; }
    bool isEnabled() const { return _enabled; }
    // A change redisplays the cell.
    void setEnabled(bool enabled);
    TSidebarActionKind actionKind() const { return _actionKind; }
    RV_TMouseOverButton* button() const { return _button.get(); }
    bool drawingDragImage() const { return _drawingDragImage; }

    // -- Derived.
    QOImage* image() const;
    TString name() const;
    bool isHighlighted() const { return backgroundStyle() == QOBackgroundStyleEmphasized; }
    // 24 for the large row size style, 18 for the medium one, 16 for every other.
    double imageSize() const;
    bool hasActionButton() const { return _actionKind != 0; }
    MouseState actionButtonMouseState() const { return _button ? _button->mouseState() : 0; }

    // -- Geometry.
    // The cell's width that shows the whole name: the text field's ideal width and the room the
    // cell keeps around it (its margins and a visible button's room), in whole points.
    double optimalWidthForHeight(double height);
    // The same for the cell as it would show in `window` (its backing scale), for a cell that
    // measures rows outside any window.
    double optimalWidthForHeight_inWindow(double height, QOWindow* window);
    // The room a visible action button takes from the name's width (0 without one).
    double buttonRoomBesideName() const;
    double buttonRoomBesideName_inWindow(QOWindow* window) const;
    double textFieldFirstBaselineOffsetFromTop();
    QORect imageRectForBounds(QORect rect) const;
    QORect titleRectForBounds(QORect rect);
    // The text field's frame: the cached one stretched with the cell, less the visible button's
    // room (max(18, button width), one point more on a 2× screen), at x = that room right to left;
    // aligned to backing pixels inward.
    QORect _textFieldFrame();

    void setStringValue(QOString* string);
    TString dataForIdentifier(QOString* identifier) const;
    QOString* description() const override;

    // -- Toolkit overrides.
    void prepareForReuse() override;
    void setRowSizeStyle(QOTableViewRowSizeStyle style) override;
    bool wantsUpdateLayer() const override { return true; }
    void updateLayer() override;
    // Places the text field and the button (the button's placement runs here, before drawing);
    // a new size, window or action asks for it.
    void layout() override;
    void setFrameSize(QOSize size) override;
    void viewDidMoveToWindow() override;
    // The picture of the cell for a drag: a visible button is hidden meanwhile, and the icon getter
    // is asked for its drag variant.
    void displayRectIgnoringOpacity_inContext(QORect rect, QOGraphicsContext* context);

    // -- Accessibility: the view's attributes and selected (the highlight; settable), URL (the
    // node's URL; none for an empty one) and filename (the name); the open action first, described
    // by "AX13", clicking the cell's row of the sidebar.
    QOArray* accessibilityAttributeNames() const override;
    QOObject* accessibilityAttributeValue(QOString* attribute) const override;
    bool accessibilityIsAttributeSettable(QOString* attribute) const override;
    QOArray* accessibilityActionNames() const;
    QOString* accessibilityActionDescription(QOString* action) const;
    void accessibilityPerformAction(QOString* action);
    bool accessibilityPerformOpen() override;

protected:
    ~RV_TSidebarItemCell() override = default;

private:
    void layoutDetails();

    TRENode _node;
    bool _selected = false;
    TSidebarActionKind _actionKind = 0;
    bool _isEditing = false;
    bool _enabled = true;
    TQORef<RV_TMouseOverButton> _button;
    IconGetter _iconGetter;
    bool _drawingDragImage = false;
};
