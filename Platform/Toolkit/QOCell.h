// Cells: the value, look and mouse tracking of a control, kept apart from the view so that one
// view (a table) can draw many values with one cell. A QOCell holds an object value (shown through
// an optional formatter), a font and text layout settings, a state (off, on, mixed), a title and an
// image, and draws them through Platform/Graphics. A QOActionCell adds a target, an action and a
// tag. QOFormatter is the base of the value formatters a cell or control may use.
#pragma once

#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOLayoutDirection.h"

#include <string>

class QOArray;
class QOColor;
class QOEvent;
class QOImage;
class QOString;
class QOView;

// Converts values to text and back. The base converts nothing: subclasses override all three.
class QOFormatter : public QOObject {
    QO_CLASS(QOFormatter, QOObject)
public:
    // The text for a value, or null when the formatter cannot show the value (autoreleased).
    virtual QOString* stringForObjectValue(QOObject* value);
    // Reads a value from text; on success stores it in `*value` (autoreleased) and answers true;
    // on failure may store a reason in `*errorDescription` (autoreleased) and answers false.
    virtual bool getObjectValue_forString_errorDescription(QOObject** value, QOString* string,
                                                           QOString** errorDescription);
    // Whether a partly typed text is acceptable; may propose a replacement text.
    virtual bool isPartialStringValid_newEditingString_errorDescription(QOString* partial,
                                                                        QOString** newString,
                                                                        QOString** errorDescription);
};

enum QOControlStateValue : QOInteger {
    QOControlStateValueMixed = -1,
    QOControlStateValueOff = 0,
    QOControlStateValueOn = 1,
};

// What a point of a cell is for (hitTestForEvent_inRect_ofView); a bit mask.
enum QOCellHitResult : QOUInteger {
    QOCellHitNone = 0,
    QOCellHitContentArea = 1,
    QOCellHitEditableTextArea = 2,
    QOCellHitTrackableArea = 4,
};

enum QOBackgroundStyle : QOInteger {
    QOBackgroundStyleNormal = 0,
    QOBackgroundStyleEmphasized = 1,
    QOBackgroundStyleRaised = 2,
    QOBackgroundStyleLowered = 3,
};

enum QOWritingDirection : QOInteger {
    QOWritingDirectionNatural = -1,
    QOWritingDirectionLeftToRight = 0,
    QOWritingDirectionRightToLeft = 1,
};

// How an image is fitted into the rectangle it is drawn in (image views, button cells).
enum QOImageScaling : unsigned long {
    QOImageScaleProportionallyDown = 0,
    QOImageScaleAxesIndependently = 1,
    QOImageScaleNone = 2,
    QOImageScaleProportionallyUpOrDown = 3,
};
// The size an image of `image` points takes in an area of `area` points under the scaling.
QOSize QOScaledImageSize(QOSize image, QOSize area, QOImageScaling scaling);

enum QOCellType : QOUInteger {
    QONullCellType = 0,
    QOTextCellType = 1,
    QOImageCellType = 2,
};

// Accessibility attribute names answered by cells as plain values.
inline QOString* const QOAccessibilityRoleAttribute = QOSTR("QOAccessibilityRole");
inline QOString* const QOAccessibilityTitleAttribute = QOSTR("QOAccessibilityTitle");
inline QOString* const QOAccessibilityValueAttribute = QOSTR("QOAccessibilityValue");
inline QOString* const QOAccessibilityDescriptionAttribute = QOSTR("QOAccessibilityDescription");
inline QOString* const QOAccessibilityEnabledAttribute = QOSTR("QOAccessibilityEnabled");
// Attributes a cell that shows a file may add: the file's name and URL, and whether its row is
// selected.
inline QOString* const QOAccessibilityFilenameAttribute = QOSTR("QOAccessibilityFilename");
inline QOString* const QOAccessibilityURLAttribute = QOSTR("QOAccessibilityURL");
inline QOString* const QOAccessibilitySelectedAttribute = QOSTR("QOAccessibilitySelected");

// Accessibility actions: open the element's item (as a double click does), and show its context
// menu.
inline QOString* const QOAccessibilityOpenAction = QOSTR("QOAccessibilityOpenAction");
inline QOString* const QOAccessibilityShowMenuAction = QOSTR("QOAccessibilityShowMenuAction");

class QOCell : public QOObject {
    QO_CLASS(QOCell, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOCell();
    virtual QOCell* init();
    QOCell* initTextCell(QOString* string);
    QOCell* initImageCell(QOImage* image);

    // A new cell with the same settings (the object value, image and formatter are shared).
    QOObject* copy() const override;

    QOCellType type() const { return fType; }
    void setType(QOCellType type) { fType = type; }

    // -- Values. The object value is kept as given; the string value is the formatter's text
    // for it, or its description (a string as is, a number in decimal).
    virtual QOObject* objectValue() const { return fObjectValue.get(); }
    virtual void setObjectValue(QOObject* value);
    virtual QOString* stringValue() const;
    virtual void setStringValue(QOString* string);
    int intValue() const { return static_cast<int>(integerValue()); }
    void setIntValue(int v) { setIntegerValue(v); }
    QOInteger integerValue() const;
    void setIntegerValue(QOInteger v);
    double doubleValue() const;
    void setDoubleValue(double v);
    float floatValue() const { return static_cast<float>(doubleValue()); }
    void setFloatValue(float v) { setDoubleValue(v); }
    bool boolValue() const { return integerValue() != 0; }
    bool hasValidObjectValue() const { return fObjectValue.get() != nullptr; }

    QOFormatter* formatter() const { return fFormatter.get(); }
    void setFormatter(QOFormatter* formatter) { fFormatter = formatter; }

    // -- Text settings.
    QOFont* font() const;
    void setFont(QOFont* font) { fFont = font; }
    QOTextAlignment alignment() const { return fAlignment; }
    void setAlignment(QOTextAlignment alignment) { fAlignment = alignment; }
    QOWritingDirection baseWritingDirection() const { return fWritingDirection; }
    void setBaseWritingDirection(QOWritingDirection d) { fWritingDirection = d; }
    QOLineBreakMode lineBreakMode() const { return fLineBreakMode; }
    void setLineBreakMode(QOLineBreakMode mode) { fLineBreakMode = mode; }
    bool wraps() const {
        return fLineBreakMode == kQOLineBreakByWordWrapping || fLineBreakMode == kQOLineBreakByCharWrapping;
    }
    void setWraps(bool wraps) {
        fLineBreakMode = wraps ? kQOLineBreakByWordWrapping : kQOLineBreakByClipping;
    }
    bool truncatesLastVisibleLine() const { return fTruncatesLastVisibleLine; }
    void setTruncatesLastVisibleLine(bool v) { fTruncatesLastVisibleLine = v; }
    QOControlSize controlSize() const { return fControlSize; }
    void setControlSize(QOControlSize size) { fControlSize = size; }

    // -- Flags.
    bool isEnabled() const { return fEnabled; }
    virtual void setEnabled(bool enabled) { fEnabled = enabled; }
    bool isHighlighted() const { return fHighlighted; }
    virtual void setHighlighted(bool highlighted) { fHighlighted = highlighted; }
    bool isEditable() const { return fEditable; }
    void setEditable(bool v) {
        fEditable = v;
        if (v) fSelectable = true;
    }
    bool isSelectable() const { return fSelectable || fEditable; }
    void setSelectable(bool v) {
        fSelectable = v;
        if (!v) fEditable = false;
    }
    bool isBordered() const { return fBordered; }
    virtual void setBordered(bool v) { fBordered = v; }
    bool isBezeled() const { return fBezeled; }
    void setBezeled(bool v) { fBezeled = v; }
    bool isScrollable() const { return fScrollable; }
    void setScrollable(bool v) { fScrollable = v; }
    bool isContinuous() const { return fContinuous; }
    void setContinuous(bool v) { fContinuous = v; }
    bool refusesFirstResponder() const { return fRefusesFirstResponder; }
    void setRefusesFirstResponder(bool v) { fRefusesFirstResponder = v; }
    bool showsFirstResponder() const { return fShowsFirstResponder; }
    void setShowsFirstResponder(bool v) { fShowsFirstResponder = v; }
    QOBackgroundStyle backgroundStyle() const { return fBackgroundStyle; }
    virtual void setBackgroundStyle(QOBackgroundStyle style) { fBackgroundStyle = style; }
    // The events on which the action is sent (a mask of event-type bits, left mouse up by
    // default); answers the previous mask.
    QOUInteger sendActionOn(QOUInteger mask);
    QOUInteger sendActionOnMask() const { return fSendActionOnMask; }

    // -- State: off, on or mixed. Setting a value other than the three reads as on; mixed is
    // kept only when the cell allows it (otherwise it reads as on).
    QOInteger state() const { return fState; }
    virtual void setState(QOInteger state);
    bool allowsMixedState() const { return fAllowsMixedState; }
    void setAllowsMixedState(bool v);
    // The state a click leads to: on and off alternate; a cell that allows the mixed state goes
    // on → off → mixed → on.
    virtual QOInteger nextState() const;
    void setNextState() { setState(nextState()); }
    // Whether a click moves the cell to its next state (button cells of the toggling kinds).
    virtual bool _clickChangesState() const { return false; }

    // -- Title and image. A plain cell's title is its string value.
    virtual QOString* title() const { return stringValue(); }
    virtual void setTitle(QOString* title) { setStringValue(title); }
    QOImage* image() const { return fImage.get(); }
    virtual void setImage(QOImage* image);

    // -- Layout direction: the cell's own when set, else its control view's, else the
    // application's.
    QOUserInterfaceLayoutDirection userInterfaceLayoutDirection() const;
    void setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirection direction);

    // -- The object the cell stands for, and the view that shows it (weak).
    QOObject* representedObject() const { return fRepresentedObject.get(); }
    void setRepresentedObject(QOObject* object) { fRepresentedObject = object; }
    QOView* controlView() const;
    void setControlView(QOView* view);
    // The tag of a plain cell is -1 and cannot be set; an action cell keeps one.
    virtual QOInteger tag() const { return -1; }
    virtual void setTag(QOInteger) {}

    // -- Geometry.
    // The natural size: the title and image side by side, with the border's margins.
    virtual QOSize cellSize() const;
    // The natural size within bounds (text wraps to the width when the cell wraps).
    virtual QOSize cellSizeForBounds(QORect bounds) const;
    // The area inside the border or bezel.
    virtual QORect drawingRectForBounds(QORect bounds) const;
    virtual QORect titleRectForBounds(QORect bounds) const;
    virtual QORect imageRectForBounds(QORect bounds) const;

    // -- Drawing into the current graphics context, in the view's coordinates.
    virtual void drawWithFrame_inView(QORect frame, QOView* view);
    virtual void drawInteriorWithFrame_inView(QORect frame, QOView* view);
    void highlight_withFrame_inView(bool flag, QORect frame, QOView* view);
    // The text attributes the title is drawn with.
    virtual QOTextAttributes textAttributes() const;
    // What a row draws behind the cell while it is highlighted (null: the row's own colour).
    virtual QOColor* highlightColorWithFrame_inView(QORect frame, QOView* view);
    // Whether the cell covers every pixel of its frame (a bordered, bezelled cell does).
    virtual bool isOpaque() const;
    // Whether the cell follows the mouse over it: its control then keeps a tracking area over
    // its bounds and passes mouseEntered: and mouseExited: on to the cell.
    virtual bool _wantsRollOverTracking() const { return false; }

    // -- Hit testing and mouse tracking.
    virtual QOCellHitResult hitTestForEvent_inRect_ofView(QOEvent* event, QORect frame, QOView* view);
    // Follows the mouse from a mouse-down until the mouse goes up (answers true) or, unless
    // `untilMouseUp`, leaves the frame (answers false). Events are pulled from the view's window.
    virtual bool trackMouse_inRect_ofView_untilMouseUp(QOEvent* event, QORect frame, QOView* view,
                                                       bool untilMouseUp);
    virtual bool startTrackingAt_inView(QOPoint point, QOView* view);
    virtual bool continueTracking_at_inView(QOPoint last, QOPoint current, QOView* view);
    virtual void stopTracking_at_inView_mouseIsUp(QOPoint last, QOPoint stop, QOView* view, bool mouseIsUp);
    // The mouse entered or left the cell (sent by the view that shows it); nothing here.
    virtual void mouseEntered(QOEvent*) {}
    virtual void mouseExited(QOEvent*) {}
    // The frame that shows the whole content when it does not fit (zero: it fits), and the
    // drawing into it.
    virtual QORect expansionFrameWithFrame_inView(QORect frame, QOView* view);
    virtual void drawWithExpansionFrame_inView(QORect frame, QOView* view) {
        drawWithFrame_inView(frame, view);
    }
    // Sends the action (a QOActionCell's own, else the control view's) when there is one.
    virtual void performClick(QOObject* sender);

    // -- Accessibility as plain values.
    QOString* accessibilityLabel() const { return fAccessibilityLabel.get(); }
    void setAccessibilityLabel(QOString* s) { fAccessibilityLabel = s; }
    bool isAccessibilityElement() const { return fAccessibilityElement; }
    void setAccessibilityElement(bool v) { fAccessibilityElement = v; }
    virtual QOArray* accessibilityAttributeNames() const;
    virtual QOObject* accessibilityAttributeValue(QOString* attribute) const;
    // Whether an assistive client may set the attribute: the value of an enabled, editable cell;
    // nothing else.
    virtual bool accessibilityIsAttributeSettable(QOString* attribute) const;
    // Sets a settable attribute (the value: setObjectValue); any other is ignored.
    virtual void accessibilitySetValue_forAttribute(QOObject* value, QOString* attribute);
    // The actions the cell performs (autoreleased): none for a plain cell.
    virtual QOArray* accessibilityActionNames() const;
    // The standard description of an action (the "Toolkit" string table's text for the open and
    // show-menu actions, autoreleased); null for any other.
    virtual QOString* accessibilityActionDescription(QOString* action) const;
    // Performs an action; a plain cell performs none.
    virtual void accessibilityPerformAction(QOString* action);
    // Whether the cell's accessibility is read through the attribute and action members above
    // (the attribute-by-name form) rather than through per-property accessors. False here.
    virtual bool _accessibilityUseConvenienceAPI() const { return false; }

    // Target and action of a plain cell: none (QOActionCell keeps them).
    virtual QOObject* target() const { return nullptr; }
    virtual void setTarget(QOObject*) {}
    virtual QOSel action() const { return {}; }
    virtual void setAction(QOSel) {}

protected:
    ~QOCell() override;
    // Copies this cell's settings into another one (for copy()).
    virtual void copySettingsInto(QOCell* other) const;
    // Margins between the frame and the drawing rectangle.
    virtual QOSize borderMargins() const;

    QOStrong<QOObject> fObjectValue;
    QOStrong<QOFormatter> fFormatter;
    QOStrong<QOFont> fFont;
    QOStrong<QOImage> fImage;
    QOStrong<QOObject> fRepresentedObject;
    QOStrong<QOString> fAccessibilityLabel;
    QOWeak<QOView> fControlView;
    QOCellType fType = QONullCellType;
    QOTextAlignment fAlignment = kQOTextAlignmentNatural;
    QOWritingDirection fWritingDirection = QOWritingDirectionNatural;
    QOLineBreakMode fLineBreakMode = kQOLineBreakByWordWrapping;
    QOControlSize fControlSize = kQOControlSizeRegular;
    QOBackgroundStyle fBackgroundStyle = QOBackgroundStyleNormal;
    QOInteger fState = QOControlStateValueOff;
    QOUInteger fSendActionOnMask = 1ull << 2; // left mouse up
    bool fEnabled = true;
    bool fHighlighted = false;
    bool fEditable = false;
    bool fSelectable = false;
    bool fBordered = false;
    bool fBezeled = false;
    bool fScrollable = false;
    bool fContinuous = false;
    bool fAllowsMixedState = false;
    bool fTruncatesLastVisibleLine = false;
    bool fRefusesFirstResponder = false;
    bool fShowsFirstResponder = true;
    bool fAccessibilityElement = true;
    bool fHasDirectionOverride = false;
    QOUserInterfaceLayoutDirection fLayoutDirection = QOUserInterfaceLayoutDirectionLeftToRight;
};

// A cell that keeps its own target (weak), action and tag.
class QOActionCell : public QOCell {
    QO_CLASS(QOActionCell, QOCell)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOActionCell();
    QOObject* target() const override;
    void setTarget(QOObject* target) override;
    QOSel action() const override { return fAction; }
    void setAction(QOSel action) override { fAction = action; }
    QOInteger tag() const override { return fTag; }
    void setTag(QOInteger tag) override { fTag = tag; }

protected:
    ~QOActionCell() override;
    void copySettingsInto(QOCell* other) const override;

private:
    QOWeak<QOObject> fTarget;
    QOSel fAction;
    QOInteger fTag = 0;
};
