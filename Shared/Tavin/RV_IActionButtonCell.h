// Small borderless image buttons inside rows (the sidebar's eject and progress buttons). The
// abstract cell keeps its image and alternate image in step with the row's selection, the mouse
// over it (in an enabled cell of a key window) and the press; subclasses supply the six images.
// Main thread only.
#pragma once

#include "Shared/Tavin/RV_TButton.h"

// The images of an action button, by the row's selection and the mouse.
enum : int {
    kActionButtonStateNormal = 0,   // row not selected, mouse away
    kActionButtonStateRollOver = 1, // row not selected, mouse over
    kActionButtonStatePressed = 2,  // row not selected, pressed (the alternate image)
    kActionButtonStateSelected = 3, // row selected, mouse away
    kActionButtonStateSelectedRollOver = 4,
    kActionButtonStateSelectedPressed = 5,
};

class RV_IActionButtonCell : public RV_TButtonCell {
    QO_CLASS(RV_IActionButtonCell, RV_TButtonCell)
public:
    // An empty title, no border, the images of the current state.
    RV_IActionButtonCell* init() override;
    RV_IActionButtonCell* initTextCell(QOString* title);
    RV_IActionButtonCell* initImageCell(QOImage* image);

    bool isOpaque() const override { return false; }
    // The image of a state (0 to 5); none here.
    virtual QOImage* imageForActionButtonState(int state);
    // Highlighted, or on a selected row's background.
    bool isSelected() const;
    bool inRollOverState() const { return _inRollOverState; }
    // The image of the state (its roll-over form while the mouse is over) and the pressed image
    // as the alternate one.
    void updateActionButtonImage();

    void setBackgroundStyle(QOBackgroundStyle style) override;
    void setHighlighted(bool highlighted) override;
    void mouseEntered(QOEvent* event) override;
    void mouseExited(QOEvent* event) override;
    // Draws the current image tinted with the secondary label colour.
    void drawInteriorWithFrame_inView(QORect frame, QOView* view) override;

protected:
    void copySettingsInto(QOCell* other) const override;

private:
    void setUpActionButton();

    bool _inRollOverState = false;
};

// The action button with the eject symbol.
class RV_TEjectButtonCell : public RV_IActionButtonCell {
    QO_CLASS(RV_TEjectButtonCell, RV_IActionButtonCell)
public:
    // A momentary-change, borderless, square, image-only button that refuses the first click.
    RV_TEjectButtonCell* init() override;
    // The filled eject symbol for the body text at the small scale, tinted by state: tertiary
    // label colour away, secondary over, the label colour pressed; untinted for any other state.
    QOImage* imageForActionButtonState(int state) override;
};
