// Buttons and button cells: push buttons, check boxes, radio buttons and image buttons, with a
// title and an alternate title (shown in the on state), images, a button type that decides how a
// click changes the state, a bezel style, and a key equivalent that clicks the button.
#pragma once

#include "Platform/Toolkit/QOControl.h"

class QOAttributedString;
class QOColor;
class QOImage;

enum QOCellImagePosition : QOUInteger {
    QONoImage = 0,
    QOImageOnly = 1,
    QOImageLeft = 2,
    QOImageRight = 3,
    QOImageBelow = 4,
    QOImageAbove = 5,
    QOImageOverlaps = 6,
    QOImageLeading = 7,
    QOImageTrailing = 8,
};

enum QOButtonType : QOUInteger {
    QOButtonTypeMomentaryLight = 0,
    QOButtonTypePushOnPushOff = 1,
    QOButtonTypeToggle = 2,
    QOButtonTypeSwitch = 3,
    QOButtonTypeRadio = 4,
    QOButtonTypeMomentaryChange = 5,
    QOButtonTypeOnOff = 6,
    QOButtonTypeMomentaryPushIn = 7,
    QOButtonTypeAccelerator = 8,
    QOButtonTypeMultiLevelAccelerator = 9,
};

enum QOBezelStyle : QOUInteger {
    QOBezelStyleRounded = 1,
    QOBezelStyleRegularSquare = 2,
    QOBezelStyleDisclosure = 5,
    QOBezelStyleShadowlessSquare = 6,
    QOBezelStyleCircular = 7,
    QOBezelStyleTexturedSquare = 8,
    QOBezelStyleHelpButton = 9,
    QOBezelStyleSmallSquare = 10,
    QOBezelStyleTexturedRounded = 11,
    QOBezelStyleRoundRect = 12,
    QOBezelStyleRecessed = 13,
    QOBezelStyleRoundedDisclosure = 14,
    QOBezelStyleInline = 15,
};

class QOButtonCell : public QOActionCell {
    QO_CLASS(QOButtonCell, QOActionCell)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOButtonCell();
    QOButtonCell* init() override;
    QOButtonCell* initTextCell(QOString* title);
    QOButtonCell* initImageCell(QOImage* image);

    // -- Titles. The title is the button's own text (not its value). Titles are kept as
    // attributed strings; the plain title is their text. A plain title is drawn in the cell's
    // font and the colour of its state; an attributed one with its own attributes (a run
    // without a font or colour takes the cell's).
    QOString* title() const override;
    void setTitle(QOString* title) override;
    QOString* alternateTitle() const;
    void setAlternateTitle(QOString* title);
    // A title set as plain text answers it with the cell's font (autoreleased).
    QOAttributedString* attributedTitle() const;
    void setAttributedTitle(QOAttributedString* title);
    QOAttributedString* attributedAlternateTitle() const;
    void setAttributedAlternateTitle(QOAttributedString* title);
    // The title shown now: the alternate title while on (toggles) or pressed (momentary change).
    QOString* _displayedTitle() const;
    QOAttributedString* _displayedAttributedTitle() const;

    // -- Images.
    QOImage* alternateImage() const { return fAlternateImage.get(); }
    void setAlternateImage(QOImage* image);
    QOCellImagePosition imagePosition() const { return fImagePosition; }
    void setImagePosition(QOCellImagePosition position) { fImagePosition = position; }
    bool imageHugsTitle() const { return fImageHugsTitle; }
    void setImageHugsTitle(bool v) { fImageHugsTitle = v; }
    // How the image fits the room it has (proportionally down by default).
    QOImageScaling imageScaling() const { return fImageScaling; }
    void setImageScaling(QOImageScaling scaling) { fImageScaling = scaling; }

    // -- Kind and look.
    QOButtonType buttonType() const { return fButtonType; }
    void setButtonType(QOButtonType type);
    QOBezelStyle bezelStyle() const { return fBezelStyle; }
    void setBezelStyle(QOBezelStyle style) { fBezelStyle = style; }
    void setBordered(bool v) override { QOActionCell::setBordered(v); }
    bool isTransparent() const { return fTransparent; }
    void setTransparent(bool v) { fTransparent = v; }
    bool showsBorderOnlyWhileMouseInside() const { return fShowsBorderOnlyWhileMouseInside; }
    void setShowsBorderOnlyWhileMouseInside(bool v);
    // Roll-over: whether the mouse is inside (kept from mouseEntered: and mouseExited:).
    bool _isMouseInside() const { return fMouseInside; }
    void mouseEntered(QOEvent* event) override;
    void mouseExited(QOEvent* event) override;
    bool _wantsRollOverTracking() const override { return fShowsBorderOnlyWhileMouseInside; }
    // Whether the bezel shows now: bordered, and for a roll-over button only while the mouse
    // is inside, pressed or on; recessed bezels only while on, pressed or hovered.
    bool _showsBezel() const;
    bool isOpaque() const override;
    QOColor* backgroundColor() const { return fBackgroundColor.get(); }
    void setBackgroundColor(QOColor* color);
    void getPeriodicDelay_interval(float* delay, float* interval) const;
    void setPeriodicDelay_interval(float delay, float interval);

    // -- Key equivalent: a string and its modifier mask (none by default).
    QOString* keyEquivalent() const { return fKeyEquivalent.get(); }
    void setKeyEquivalent(QOString* key);
    QOEventModifierFlags keyEquivalentModifierMask() const { return fKeyEquivalentModifierMask; }
    void setKeyEquivalentModifierMask(QOEventModifierFlags mask) { fKeyEquivalentModifierMask = mask; }

    // -- State: the object value of a button is its state as a number.
    QOObject* objectValue() const override;
    void setObjectValue(QOObject* value) override;
    QOString* stringValue() const override;
    // Whether a click changes the state (push on/off, toggle, switch, radio, on/off).
    bool _clickChangesState() const override;

    QOSize cellSize() const override;
    QORect titleRectForBounds(QORect bounds) const override;
    QORect imageRectForBounds(QORect bounds) const override;
    void drawWithFrame_inView(QORect frame, QOView* view) override;
    void drawInteriorWithFrame_inView(QORect frame, QOView* view) override;
    QOCellHitResult hitTestForEvent_inRect_ofView(QOEvent* event, QORect frame, QOView* view) override;

    QOArray* accessibilityAttributeNames() const override;
    QOObject* accessibilityAttributeValue(QOString* attribute) const override;

protected:
    ~QOButtonCell() override;
    void copySettingsInto(QOCell* other) const override;
    QOSize borderMargins() const override;

private:
    // The image and the title, and the rectangles they take within the drawing rectangle.
    void layOut(QORect bounds, QORect* imageRect, QORect* titleRect) const;
    QOImage* displayedImage() const;

    QOStrong<QOAttributedString> fTitle;
    QOStrong<QOAttributedString> fAlternateTitle;
    QOStrong<QOImage> fAlternateImage;
    QOStrong<QOString> fKeyEquivalent;
    QOStrong<QOColor> fBackgroundColor;
    QOEventModifierFlags fKeyEquivalentModifierMask = 0;
    QOCellImagePosition fImagePosition = QONoImage;
    QOButtonType fButtonType = QOButtonTypeMomentaryPushIn;
    QOBezelStyle fBezelStyle = QOBezelStyleRounded;
    float fPeriodicDelay = 0.4f;
    float fPeriodicInterval = 0.075f;
    bool fTransparent = false;
    bool fShowsBorderOnlyWhileMouseInside = false;
    bool fImageHugsTitle = false;
    bool fTitleIsPlain = true;
    bool fAlternateTitleIsPlain = true;
    bool fMouseInside = false;
    QOImageScaling fImageScaling = QOImageScaleProportionallyDown;
};

class QOButton : public QOControl {
    QO_CLASS(QOButton, QOControl)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOButton();
    QOButton* initWithFrame(QORect frame) override;
    // Autoreleased buttons of the usual kinds.
    static QOButton* buttonWithTitle_target_action(QOString* title, QOObject* target, QOSel action);
    static QOButton* buttonWithImage_target_action(QOImage* image, QOObject* target, QOSel action);
    static QOButton* checkboxWithTitle_target_action(QOString* title, QOObject* target, QOSel action);
    static QOButton* radioButtonWithTitle_target_action(QOString* title, QOObject* target, QOSel action);

    QOClass* cellClass() const override;
    QOButtonCell* buttonCell() const;

    QOString* title() const;
    virtual void setTitle(QOString* title);
    QOString* alternateTitle() const;
    virtual void setAlternateTitle(QOString* title);
    QOAttributedString* attributedTitle() const;
    virtual void setAttributedTitle(QOAttributedString* title);
    QOAttributedString* attributedAlternateTitle() const;
    virtual void setAttributedAlternateTitle(QOAttributedString* title);
    QOImage* image() const;
    virtual void setImage(QOImage* image);
    // An image-only button showing a symbol image: the symbol's baseline, its bottom edge, with the
    // image centred in the bounds. Any other button: the view's answer.
    double firstBaselineOffsetFromTop() const override;
    QOImage* alternateImage() const;
    void setAlternateImage(QOImage* image);
    QOCellImagePosition imagePosition() const;
    void setImagePosition(QOCellImagePosition position);
    QOButtonType buttonType() const;
    void setButtonType(QOButtonType type);
    QOBezelStyle bezelStyle() const;
    void setBezelStyle(QOBezelStyle style);
    bool isBordered() const;
    void setBordered(bool v);
    bool isTransparent() const;
    void setTransparent(bool v);
    bool showsBorderOnlyWhileMouseInside() const;
    void setShowsBorderOnlyWhileMouseInside(bool v);
    QOImageScaling imageScaling() const;
    void setImageScaling(QOImageScaling scaling);
    // The sound a click plays, kept as a value (nothing plays it).
    QOObject* sound() const { return fSound.get(); }
    void setSound(QOObject* sound) { fSound = sound; }
    bool allowsMixedState() const;
    void setAllowsMixedState(bool v);
    void getPeriodicDelay_interval(float* delay, float* interval) const;
    void setPeriodicDelay_interval(float delay, float interval);
    QOColor* contentTintColor() const { return fContentTintColor.get(); }
    void setContentTintColor(QOColor* color);
    QOColor* bezelColor() const { return fBezelColor.get(); }
    void setBezelColor(QOColor* color);

    // -- State (observable "state"; a button's value is its state).
    QOInteger state() const;
    virtual void setState(QOInteger state);
    void setNextState();

    // -- Key equivalent.
    QOString* keyEquivalent() const;
    void setKeyEquivalent(QOString* key);
    QOEventModifierFlags keyEquivalentModifierMask() const;
    void setKeyEquivalentModifierMask(QOEventModifierFlags mask);
    // A key-down that matches the key equivalent clicks an enabled, visible button.
    bool performKeyEquivalent(QOEvent* event) override;
    // With full keyboard access (QOApplication) a button takes the keyboard focus too.
    bool acceptsFirstResponder() override;

    void setObjectValue(QOObject* value) override;
    QOSize intrinsicContentSize() const override;

protected:
    ~QOButton() override;
    void valueDidChange() override;

private:
    QOStrong<QOColor> fContentTintColor;
    QOStrong<QOColor> fBezelColor;
    QOStrong<QOObject> fSound;
};
