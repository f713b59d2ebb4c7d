// Controls: views that show a value through a cell and send an action to a target when the user
// acts on them. The control keeps its cell (made from cellClass when the control is made), passes
// values and text settings to it, tracks the mouse through it, and sends its action through the
// application (a null target looks along the responder chain).
#pragma once

#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Platform/Toolkit/QOView.h"

class QOControl : public QOView {
    QO_CLASS(QOControl, QOView)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOControl();
    QOControl* init();
    QOControl* initWithFrame(QORect frame) override;

    // The class of the cell a new control makes (a QOActionCell here); subclasses answer theirs.
    virtual QOClass* cellClass() const;
    QOCell* cell() const { return fCell.get(); }
    virtual void setCell(QOCell* cell);
    QOCell* selectedCell() const { return cell(); }

    // -- Target (weak) and action. Kept by the control and given to its cell.
    QOObject* target() const;
    void setTarget(QOObject* target);
    QOSel action() const { return fAction; }
    void setAction(QOSel action);
    long tag() const override { return QOView::tag(); }
    void setTag(long tag);
    // Sends an action through the application with this control as sender; a null target looks
    // along the responder chain. Answers whether some object received it. Nothing is sent for a
    // null action.
    virtual bool sendAction_to(QOSel action, QOObject* target);
    // The events that send the action (a mask of event-type bits); answers the previous mask.
    QOUInteger sendActionOn(QOUInteger mask);
    bool isContinuous() const { return fCell && fCell->isContinuous(); }
    void setContinuous(bool v);
    bool ignoresMultiClick() const { return fIgnoresMultiClick; }
    void setIgnoresMultiClick(bool v) { fIgnoresMultiClick = v; }

    // -- Values (observable: "objectValue"; "stringValue", "intValue", "integerValue",
    // "doubleValue", "floatValue" and "boolValue" follow it).
    QOObject* objectValue() const;
    virtual void setObjectValue(QOObject* value);
    QOString* stringValue() const;
    virtual void setStringValue(QOString* string);
    int intValue() const;
    void setIntValue(int v);
    QOInteger integerValue() const;
    void setIntegerValue(QOInteger v);
    double doubleValue() const;
    void setDoubleValue(double v);
    float floatValue() const;
    void setFloatValue(float v);
    bool boolValue() const;
    // Takes the value of another control (or cell), as the takeValueFrom actions do.
    void takeStringValueFrom(QOObject* sender);
    void takeIntValueFrom(QOObject* sender);
    void takeDoubleValueFrom(QOObject* sender);
    void takeObjectValueFrom(QOObject* sender);

    QOFormatter* formatter() const;
    virtual void setFormatter(QOFormatter* formatter);

    // -- Text settings (kept by the cell).
    QOFont* font() const;
    virtual void setFont(QOFont* font);
    QOTextAlignment alignment() const;
    void setAlignment(QOTextAlignment alignment);
    QOWritingDirection baseWritingDirection() const;
    void setBaseWritingDirection(QOWritingDirection direction);
    QOLineBreakMode lineBreakMode() const;
    void setLineBreakMode(QOLineBreakMode mode);
    QOControlSize controlSize() const;
    virtual void setControlSize(QOControlSize size);

    // -- State of the control.
    bool isEnabled() const { return fCell ? fCell->isEnabled() : fEnabled; }
    virtual void setEnabled(bool enabled);
    bool isHighlighted() const { return fCell && fCell->isHighlighted(); }
    void setHighlighted(bool highlighted);
    void highlight(bool flag) { setHighlighted(flag); }
    bool refusesFirstResponder() const;
    void setRefusesFirstResponder(bool v);
    bool acceptsFirstResponder() override;
    // What buttons and segmented controls answer for acceptsFirstResponder: enabled, not refusing,
    // with full keyboard access on, and not for a click (a click leaves the focus where it is).
    bool _acceptsFocusWithFullKeyboardAccess();

    // -- Size.
    // The cell's natural size.
    virtual QOSize sizeThatFits() const;
    // Sets the frame size to the cell's natural size.
    virtual void sizeToFit();
    QOSize intrinsicContentSize() const override;

    // -- Clicking and tracking.
    // Highlights the control, lets the cell take its next state when it toggles, sends the
    // action and removes the highlight; nothing when disabled.
    virtual void performClick(QOObject* sender);
    // Tracks the mouse through the cell until the mouse goes up (events from the window).
    void mouseDown(QOEvent* event) override;
    bool acceptsFirstMouse(QOEvent* event) override;

    // -- Drawing: the cell draws the bounds.
    void drawRect(QORect dirtyRect) override;
    // Roll-over: while the cell wants it (QOCell::_wantsRollOverTracking) the control keeps a
    // tracking area over its visible bounds and passes mouseEntered: and mouseExited: of that
    // area on to the cell. Cells call this when their wish changes.
    void _updateCellTracking();
    void mouseEntered(QOEvent* event) override;
    void mouseExited(QOEvent* event) override;
    // Redraw requests for the cell.
    void updateCell(QOCell* cell);
    void updateCellInside(QOCell* cell) { updateCell(cell); }

protected:
    ~QOControl() override;
    // Runs after every change of the value (announced as "objectValue").
    virtual void valueDidChange() {}
    // Runs a change of the cell's value between the announcements of "objectValue", then
    // redraws and calls valueDidChange.
    template <class F> void changeValue(F&& assign) {
        QOChangeValueForKey(this, QOSTR("objectValue"), std::forward<F>(assign));
        valueChanged();
    }
    void valueChanged();

private:
    QOStrong<QOCell> fCell;
    QOStrong<QOTrackingArea> fCellTrackingArea;
    QOWeak<QOObject> fTarget;
    QOSel fAction;
    bool fEnabled = true;
    bool fIgnoresMultiClick = false;
};
