// Text fields: labels and editable fields, drawn and measured by the text system and edited
// through their window's field editor.
//
// QOTextFieldCell keeps the text (a string, an attributed string or an object value shown
// through its formatter), the placeholder, colours and the bezel, and measures everything with
// the layout: the title rectangle is the bounds less the border (1 point when bordered, 3 when
// bezeled, 0 otherwise), the text inside it keeps 2 points free at each end (the field editor's
// line fragment padding), so text drawn by the cell and text being edited lie on the same
// pixels. A single line is centred vertically when the cell asks for it.
//
// QOTextField is the flipped control. Editing: a click (or becoming first responder) puts the
// window's field editor over the title rectangle, with the field as its delegate; each change is
// offered to textView_shouldChangeTextInRange_replacementString (the formatter's partial check,
// and what a subclass adds), then told to the delegate (controlTextDidChange:); Return, Tab,
// Backtab and a resignation end editing, Tab and Backtab moving to the next or previous key view;
// Escape (cancelOperation:) goes to the delegate (control:textView:doCommandBySelector:) and, when
// it does not take it, on up the responder chain past the field. At the end the formatter reads
// the text (a failure asks control:didFailToFormatString:errorDescription:, which may keep editing
// open), then control:isValidObject:, and the value is set. Main thread only.
#pragma once

#include "Platform/Graphics/QOColor.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOControl.h"
#include "Platform/Toolkit/QOTextView.h"

class QOArray;
class QONotification;
class QOTextField;

inline QOString* const QOControlTextDidBeginEditingNotification =
    QOSTR("QOControlTextDidBeginEditingNotification");
inline QOString* const QOControlTextDidChangeNotification = QOSTR("QOControlTextDidChangeNotification");
inline QOString* const QOControlTextDidEndEditingNotification =
    QOSTR("QOControlTextDidEndEditingNotification");
// User info of the control notifications: the field editor; for the end, also the movement
// (QOTextMovementUserInfoKey).
inline QOString* const QOFieldEditorUserInfoKey = QOSTR("QOFieldEditor");

enum QOTextFieldBezelStyle : unsigned long {
    QOTextFieldSquareBezel = 0,
    QOTextFieldRoundedBezel = 1,
};

// The delegate of a text field; every method is optional (registered selectors are asked first).
class QOTextFieldDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOTextFieldDelegate)
public:
    virtual bool control_textShouldBeginEditing(QOControl*, QOTextView*) { return true; }
    virtual bool control_textShouldEndEditing(QOControl*, QOTextView*) { return true; }
    // True when the delegate performed the command itself.
    virtual bool control_textView_doCommandBySelector(QOControl*, QOTextView*, QOSel) { return false; }
    // The formatter could not read the text: true lets editing end (the value stays as it was),
    // false keeps it open.
    virtual bool control_didFailToFormatString_errorDescription(QOControl*, QOString*, QOString*) {
        return false;
    }
    virtual bool control_isValidObject(QOControl*, QOObject*) { return true; }
    virtual QOArray* control_textView_completions_forPartialWordRange_indexOfSelectedItem(QOControl*,
                                                                                          QOTextView*,
                                                                                          QOArray* words,
                                                                                          QORange, long*) {
        return words;
    }
    virtual void controlTextDidBeginEditing(QONotification*) {}
    virtual void controlTextDidChange(QONotification*) {}
    virtual void controlTextDidEndEditing(QONotification*) {}
};

class QOTextFieldCell : public QOActionCell {
    QO_CLASS(QOTextFieldCell, QOActionCell)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOTextFieldCell();
    QOTextFieldCell* init() override;
    QOTextFieldCell* initTextCell(QOString* string);

    // -- Values. An attributed value is shown as it is; a plain one in the cell's attributes.
    void setObjectValue(QOObject* value) override;
    void setStringValue(QOString* string) override;
    QOAttributedString* attributedStringValue() const;
    void setAttributedStringValue(QOAttributedString* string);

    // -- Look.
    QOColor* textColor() const;
    void setTextColor(QOColor* color);
    QOColor* backgroundColor() const;
    void setBackgroundColor(QOColor* color) { fBackgroundColor = color; }
    bool drawsBackground() const { return fDrawsBackground; }
    void setDrawsBackground(bool flag) { fDrawsBackground = flag; }
    QOTextFieldBezelStyle bezelStyle() const { return fBezelStyle; }
    void setBezelStyle(QOTextFieldBezelStyle style) { fBezelStyle = style; }
    QOString* placeholderString() const { return fPlaceholder.get(); }
    void setPlaceholderString(QOString* string);
    QOAttributedString* placeholderAttributedString() const { return fPlaceholderAttributed.get(); }
    void setPlaceholderAttributedString(QOAttributedString* string);
    bool allowsEditingTextAttributes() const { return fAllowsEditingTextAttributes; }
    void setAllowsEditingTextAttributes(bool flag) { fAllowsEditingTextAttributes = flag; }
    bool importsGraphics() const { return fImportsGraphics; }
    void setImportsGraphics(bool flag) { fImportsGraphics = flag; }
    bool usesSingleLineMode() const { return fUsesSingleLineMode; }
    void setUsesSingleLineMode(bool flag) { fUsesSingleLineMode = flag; }
    bool allowsExpansionToolTips() const { return fAllowsExpansionToolTips; }
    void setAllowsExpansionToolTips(bool flag) { fAllowsExpansionToolTips = flag; }
    void setBordered(bool flag) override;

    // -- The private attribute dictionary (font, colour, paragraph style of the alignment,
    // direction and line break mode) and the private centring option.
    virtual QODictionary* _textAttributes() const;
    void _setVerticallyCentered(bool flag) { fVerticallyCentered = flag; }
    bool _isVerticallyCentered() const { return fVerticallyCentered; }
    QOTextAttributes textAttributes() const override;

    // -- Geometry from the layout.
    QOSize cellSize() const override;
    QOSize cellSizeForBounds(QORect bounds) const override;
    QORect drawingRectForBounds(QORect bounds) const override;
    QORect titleRectForBounds(QORect bounds) const override;
    // The content area only over laid-out text; the editable area over the title rectangle
    // (for editable or selectable enabled cells).
    QOCellHitResult hitTestForEvent_inRect_ofView(QOEvent* event, QORect frame, QOView* view) override;

    // -- Drawing: background, bezel or border, then the text (or the placeholder).
    void drawWithFrame_inView(QORect frame, QOView* view) override;
    void drawInteriorWithFrame_inView(QORect frame, QOView* view) override;

    // -- Editing with a field editor.
    // Gives the field editor the cell's text, attributes and settings; answers it.
    virtual QOTextView* setUpFieldEditorAttributes(QOTextView* editor);
    // Puts the editor over the title rectangle of the frame in the view, with the delegate,
    // makes it first responder and passes it the event (a click places the insertion point).
    virtual void editWithFrame_inView_editor_delegate_event(QORect frame, QOView* view, QOTextView* editor,
                                                            QOObject* delegate, QOEvent* event);
    // The same, selecting a range instead.
    virtual void selectWithFrame_inView_editor_delegate_start_length(QORect frame, QOView* view,
                                                                     QOTextView* editor, QOObject* delegate,
                                                                     long start, long length);
    // Takes the editor away (its text stays with the caller, who sets the value).
    virtual void endEditing(QOTextView* editor);

    QOObject* copy() const override;

protected:
    ~QOTextFieldCell() override;
    void copySettingsInto(QOCell* other) const override;
    QOSize borderMargins() const override;
    // The attributed text the cell shows (the placeholder when the value is empty), autoreleased.
    QOAttributedString* shownString(bool* placeholder) const;

private:
    QOStrong<QOAttributedString> fAttributedValue;
    QOStrong<QOColor> fTextColor;
    QOStrong<QOColor> fBackgroundColor;
    QOStrong<QOString> fPlaceholder;
    QOStrong<QOAttributedString> fPlaceholderAttributed;
    QOTextFieldBezelStyle fBezelStyle = QOTextFieldSquareBezel;
    bool fDrawsBackground = false;
    bool fAllowsEditingTextAttributes = false;
    bool fImportsGraphics = false;
    bool fUsesSingleLineMode = false;
    bool fAllowsExpansionToolTips = false;
    bool fVerticallyCentered = false;
    mutable QOStrong<QODictionary> fAttributesCache;
};

class QOTextField : public QOControl, public QOTextViewDelegate {
    QO_CLASS(QOTextField, QOControl)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOTextField();
    // An editable, selectable, bezeled field that draws its background.
    QOTextField* initWithFrame(QORect frame) override;
    // A label: not editable or selectable, no bezel, border or background.
    static QOTextField* labelWithString(QOString* string);
    static QOTextField* textFieldWithString(QOString* string);

    QOClass* cellClass() const override;
    QOTextFieldCell* textFieldCell() const;
    bool isFlipped() const override { return true; }

    // -- Values and look (kept by the cell).
    QOAttributedString* attributedStringValue() const;
    virtual void setAttributedStringValue(QOAttributedString* string);
    bool isEditable() const;
    void setEditable(bool flag);
    bool isSelectable() const;
    void setSelectable(bool flag);
    bool isBordered() const;
    void setBordered(bool flag);
    bool isBezeled() const;
    void setBezeled(bool flag);
    QOTextFieldBezelStyle bezelStyle() const;
    void setBezelStyle(QOTextFieldBezelStyle style);
    bool drawsBackground() const;
    void setDrawsBackground(bool flag);
    QOColor* backgroundColor() const;
    void setBackgroundColor(QOColor* color);
    QOColor* textColor() const;
    void setTextColor(QOColor* color);
    QOString* placeholderString() const;
    void setPlaceholderString(QOString* string);
    QOAttributedString* placeholderAttributedString() const;
    void setPlaceholderAttributedString(QOAttributedString* string);
    bool usesSingleLineMode() const;
    void setUsesSingleLineMode(bool flag);
    bool allowsEditingTextAttributes() const;
    void setAllowsEditingTextAttributes(bool flag);
    bool importsGraphics() const;
    void setImportsGraphics(bool flag);
    bool allowsExpansionToolTips() const;
    void setAllowsExpansionToolTips(bool flag);
    // The width a wrapping field's intrinsic size wraps at (0: one line).
    double preferredMaxLayoutWidth() const { return fPreferredMaxLayoutWidth; }
    void setPreferredMaxLayoutWidth(double width);

    // -- The delegate (weak).
    QOTextFieldDelegate* delegate() const;
    void setDelegate(QOTextFieldDelegate* delegate);
    QOObject* _delegateObject() const { return fDelegate.lock().get(); }

    // -- Editing.
    // Starts editing with the whole text selected (when selectable).
    void selectText(QOObject* sender);
    // The field editor while editing, null otherwise.
    QOTextView* currentEditor() const;
    // Ends editing without reading the text or sending the action; the delegate hears the end
    // with the cancel movement. Answers whether editing was going on.
    bool abortEditing();
    // Reads the editor's text into the value now (through the formatter), keeping editing open.
    void validateEditing();
    // Completion through the field editor (the delegate supplies the candidates).
    void complete(QOObject* sender);

    // -- As the field editor's delegate (a subclass's limit overrides the change check and then
    // asks this answer).
    bool textShouldBeginEditing(QOTextView* editor) override;
    bool textShouldEndEditing(QOTextView* editor) override;
    void textDidBeginEditing(QONotification* notification) override;
    void textDidChange(QONotification* notification) override;
    void textDidEndEditing(QONotification* notification) override;
    bool textView_shouldChangeTextInRange_replacementString(QOTextView* editor, QORange range,
                                                            QOString* replacement) override;
    bool textView_doCommandBySelector(QOTextView* editor, QOSel command) override;
    QOArray* textView_completions_forPartialWordRange_indexOfSelectedItem(QOTextView* editor, QOArray* words,
                                                                          QORange range,
                                                                          long* index) override;

    // -- Responders and events.
    bool acceptsFirstResponder() override;
    bool becomeFirstResponder() override;
    bool needsPanelToBecomeKey() const override;
    void mouseDown(QOEvent* event) override;

    // -- Size and baselines: one line, or wrapped at the preferred maximum layout width.
    QOSize intrinsicContentSize() const override;
    double firstBaselineOffsetFromTop() const override;
    double lastBaselineOffsetFromBottom() const override;
    void setFrameSize(QOSize size) override;

protected:
    ~QOTextField() override;
    // Starts editing through the cell (with the event of a click, or selecting a range).
    void beginEditing(QOEvent* event, QORange selection);
    // Ends editing: reads the value (true) or leaves it (false); answers whether editing ended.
    bool finishEditing(bool readValue, QOTextMovement movement);

private:
    QOWeak<QOObject> fDelegate;
    double fPreferredMaxLayoutWidth = 0;
    bool fEditing = false;
    bool fBeganEditing = false;
    bool fEnding = false;
};
