// Text views: a flipped view showing and editing a text storage through a layout manager and a
// text container, and the field editor that text fields edit with (one per window).
//
// The view holds its text system (storage, then the storage's layout managers, then their
// containers). The container's origin lies at textContainerOrigin (the inset); a container that
// tracks the view's width or height follows the view's size less twice the inset.
//
// Editing: every change — typed, pasted, deleted, composed, committed, completed — first asks
// shouldChangeTextInRange_replacementString (which asks the delegate), then edits the storage in
// typing attributes and ends in didChangeText (QOTextDidChangeNotification and the delegate's
// textDidChange:). The first change after the view became first responder posts
// QOTextDidBeginEditingNotification; resigning posts QOTextDidEndEditingNotification (a field
// editor's commands say which movement ended it). Undo (with allowsUndo) goes to the
// responder chain's undo manager: typing coalesces into one step until the selection moves or
// the kind of edit changes; undo and redo restore the text and the selection.
//
// Caret moves and deletions never stop inside a composed character sequence (a base with its
// marks, a surrogate pair). The insertion point shows while the view is first responder of the
// key window with an empty selection: on at once after each edit or move, then 0.5 s off and
// 0.5 s on on the run loop's clock (a timer in the common modes), steady after 10 s without
// input, and no timer at all while the window is not key.
//
// Main thread only.
#pragma once

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOTextContainer.h"
#include "Platform/Toolkit/QOTextInput.h"
#include "Platform/Toolkit/QOView.h"

#include <functional>
#include <memory>
#include <vector>

class QOArray;
class QODictionary;
class QOEvent;
class QOMenu;
class QOLayoutManager;
class QONotification;
class QOParagraphStyle;
class QOTextContainer;
class QOTextStorage;
class QOTextView;
class QOTimer;

inline QOString* const QOTextDidBeginEditingNotification = QOSTR("QOTextDidBeginEditingNotification");
inline QOString* const QOTextDidChangeNotification = QOSTR("QOTextDidChangeNotification");
inline QOString* const QOTextDidEndEditingNotification = QOSTR("QOTextDidEndEditingNotification");
inline QOString* const QOTextViewDidChangeSelectionNotification =
    QOSTR("QOTextViewDidChangeSelectionNotification");
// User info of the end-editing notifications: how editing ended (a number, QOTextMovement).
inline QOString* const QOTextMovementUserInfoKey = QOSTR("QOTextMovement");

// How editing ended.
enum QOTextMovement : long {
    QOTextMovementOther = 0,
    QOTextMovementReturn = 0x10,
    QOTextMovementTab = 0x11,
    QOTextMovementBacktab = 0x12,
    QOTextMovementCancel = 0x17,
};

// The text view's delegate; every method is optional (registered selectors are asked first).
class QOTextViewDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOTextViewDelegate)
public:
    virtual bool textShouldBeginEditing(QOTextView*) { return true; }
    virtual bool textShouldEndEditing(QOTextView*) { return true; }
    virtual void textDidBeginEditing(QONotification*) {}
    virtual void textDidChange(QONotification*) {}
    virtual void textDidEndEditing(QONotification*) {}
    virtual void textViewDidChangeSelection(QONotification*) {}
    virtual bool textView_shouldChangeTextInRange_replacementString(QOTextView*, QORange, QOString*) {
        return true;
    }
    // True when the delegate performed the command itself.
    virtual bool textView_doCommandBySelector(QOTextView*, QOSel) { return false; }
    // Completions of the partial word (an array of strings), the one to start with in `*index`.
    virtual QOArray* textView_completions_forPartialWordRange_indexOfSelectedItem(QOTextView*, QOArray* words,
                                                                                  QORange, long*) {
        return words;
    }
    // The context menu of the text, for the delegate to change: the menu the view would show
    // and the character index under the event. Answers the menu to show (null: none).
    virtual QOMenu* textView_menu_forEvent_atIndex(QOTextView*, QOMenu* menu, QOEvent*, QOUInteger) {
        return menu;
    }
};

class QOTextView : public QOView, public QOTextInputClient {
    QO_CLASS(QOTextView, QOView)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOTextView();
    QOTextView* init();
    // A text view with a text system of its own: a container tracking the view's width.
    QOTextView* initWithFrame(QORect frame) override;
    // A text view on a container (and the container's layout manager and storage when it has
    // them; new ones otherwise).
    virtual QOTextView* initWithFrame_textContainer(QORect frame, QOTextContainer* container);

    bool isFlipped() const override { return true; }

    // -- The text system.
    QOTextStorage* textStorage() const;
    QOLayoutManager* layoutManager() const;
    QOTextContainer* textContainer() const { return fContainer.get(); }
    void setTextContainer(QOTextContainer* container);
    void replaceTextContainer(QOTextContainer* container);
    QOSize textContainerInset() const { return fInset; }
    void setTextContainerInset(QOSize inset);
    // The container's origin in the view: the inset.
    QOPoint textContainerOrigin() const;
    // Moves the container's origin by the inset (after the inset or the view's size changed).
    void invalidateTextContainerOrigin();

    // -- The text.
    QOString* string() const;
    virtual void setString(QOString* string);
    // Replaces without asking anyone and without undo (the program's own changes).
    void replaceCharactersInRange_withString(QORange range, QOString* string);
    QOFont* font() const;
    virtual void setFont(QOFont* font);
    void setFont_range(QOFont* font, QORange range);
    QOColor* textColor() const;
    void setTextColor(QOColor* color);
    QOColor* backgroundColor() const { return fBackgroundColor.get(); }
    void setBackgroundColor(QOColor* color);
    bool drawsBackground() const { return fDrawsBackground; }
    void setDrawsBackground(bool flag);
    QOTextAlignment alignment() const;
    virtual void setAlignment(QOTextAlignment alignment);
    QOWritingDirection baseWritingDirection() const;
    virtual void setBaseWritingDirection(QOWritingDirection direction);
    QOParagraphStyle* defaultParagraphStyle() const;
    void setDefaultParagraphStyle(QOParagraphStyle* style);
    // The attributes new text gets (font, colour, paragraph style).
    QODictionary* typingAttributes() const;
    void setTypingAttributes(QODictionary* attributes);
    QOColor* insertionPointColor() const;
    void setInsertionPointColor(QOColor* color) { fInsertionPointColor = color; }

    // -- Behaviour switches.
    bool isEditable() const { return fEditable; }
    virtual void setEditable(bool flag);
    bool isSelectable() const { return fSelectable || fEditable; }
    virtual void setSelectable(bool flag);
    bool isRichText() const { return fRichText; }
    void setRichText(bool flag) { fRichText = flag; }
    bool importsGraphics() const { return fImportsGraphics; }
    void setImportsGraphics(bool flag) { fImportsGraphics = flag; }
    // A field editor ends editing on Return, Tab and Backtab instead of inserting them.
    bool isFieldEditor() const { return fFieldEditor; }
    void setFieldEditor(bool flag) { fFieldEditor = flag; }
    bool allowsUndo() const { return fAllowsUndo; }
    void setAllowsUndo(bool flag) { fAllowsUndo = flag; }
    // Values only: no font panel, ruler, rollover button or automatic completion is built.
    bool usesFontPanel() const { return fUsesFontPanel; }
    void setUsesFontPanel(bool flag) { fUsesFontPanel = flag; }
    bool usesRuler() const { return fUsesRuler; }
    void setUsesRuler(bool flag) { fUsesRuler = flag; }
    bool usesRolloverButtonForSelection() const { return fUsesRollover; }
    void setUsesRolloverButtonForSelection(bool flag) { fUsesRollover = flag; }
    bool isAutomaticTextCompletionEnabled() const { return fAutomaticCompletion; }
    void setAutomaticTextCompletionEnabled(bool flag) { fAutomaticCompletion = flag; }
    // The view gives a text field's single line no wrapping and keeps the caret in sight.
    bool _usesSingleLineMode() const { return fSingleLine; }
    void _setUsesSingleLineMode(bool flag);

    // -- Size. sizeToFit gives the used text size (with the insets) within the minimum and the
    // maximum, in each resizable direction, through setConstrainedFrameSize.
    QOSize minSize() const { return fMinSize; }
    virtual void setMinSize(QOSize size);
    QOSize maxSize() const { return fMaxSize; }
    virtual void setMaxSize(QOSize size);
    bool isHorizontallyResizable() const { return fHorizontallyResizable; }
    void setHorizontallyResizable(bool flag) { fHorizontallyResizable = flag; }
    bool isVerticallyResizable() const { return fVerticallyResizable; }
    void setVerticallyResizable(bool flag) { fVerticallyResizable = flag; }
    virtual void sizeToFit();
    // Sets the frame size clamped to the minimum and maximum (only in resizable directions).
    virtual void setConstrainedFrameSize(QOSize size);
    void setFrameSize(QOSize size) override;

    // -- The selection (characters; an empty range is the insertion point).
    QORange selectedRange() const override { return fSelectedRange; }
    virtual void setSelectedRange(QORange range);
    QOArray* selectedRanges() const;
    // Scrolls the nearest clip view (or, in a field editor's single line, the view's own bounds)
    // so that the range shows.
    void scrollRangeToVisible(QORange range);

    // -- Editing.
    QOTextViewDelegate* delegate() const;
    void setDelegate(QOTextViewDelegate* delegate);
    QOObject* _delegateObject() const { return fDelegate.lock().get(); }
    // Whether the change may happen: editable, and the delegate agrees. `string` null is a change
    // of attributes only.
    virtual bool shouldChangeTextInRange_replacementString(QORange range, QOString* string);
    virtual void didChangeText();
    // Editing ends (the field editor asks the delegate first, then tells it with the movement).
    void _endEditingWithMovement(QOTextMovement movement);
    // The responder chain's undo manager while undo is allowed.
    QOUndoManager* undoManager() const override;
    // Ends typing coalescing (the next change starts a new undo step).
    void breakUndoCoalescing();

    // -- Commands (registered: the key bindings and menus send them). A field editor turns the
    // insert commands into the end of editing; cancelOperation: goes up the chain.
    void doCommandBySelector(QOSel selector) override;
    void insertText(QOObject* text) override;
    void insertNewline(QOObject* sender);
    void insertNewlineIgnoringFieldEditor(QOObject* sender);
    void insertTab(QOObject* sender);
    void insertTabIgnoringFieldEditor(QOObject* sender);
    void insertBacktab(QOObject* sender);
    void insertLineBreak(QOObject* sender);
    void insertParagraphSeparator(QOObject* sender);
    void insertContainerBreak(QOObject* sender);
    void deleteBackward(QOObject* sender);
    void deleteForward(QOObject* sender);
    void deleteWordBackward(QOObject* sender);
    void deleteWordForward(QOObject* sender);
    void deleteToBeginningOfLine(QOObject* sender);
    void deleteToEndOfLine(QOObject* sender);
    void deleteToBeginningOfParagraph(QOObject* sender);
    void deleteToEndOfParagraph(QOObject* sender);
    void moveLeft(QOObject* sender);
    void moveRight(QOObject* sender);
    void moveForward(QOObject* sender);
    void moveBackward(QOObject* sender);
    void moveUp(QOObject* sender);
    void moveDown(QOObject* sender);
    void moveWordLeft(QOObject* sender);
    void moveWordRight(QOObject* sender);
    void moveWordForward(QOObject* sender);
    void moveWordBackward(QOObject* sender);
    void moveToBeginningOfLine(QOObject* sender);
    void moveToEndOfLine(QOObject* sender);
    void moveToLeftEndOfLine(QOObject* sender);
    void moveToRightEndOfLine(QOObject* sender);
    void moveToBeginningOfParagraph(QOObject* sender);
    void moveToEndOfParagraph(QOObject* sender);
    void moveToBeginningOfDocument(QOObject* sender);
    void moveToEndOfDocument(QOObject* sender);
    void moveLeftAndModifySelection(QOObject* sender);
    void moveRightAndModifySelection(QOObject* sender);
    void moveForwardAndModifySelection(QOObject* sender);
    void moveBackwardAndModifySelection(QOObject* sender);
    void moveUpAndModifySelection(QOObject* sender);
    void moveDownAndModifySelection(QOObject* sender);
    void moveWordLeftAndModifySelection(QOObject* sender);
    void moveWordRightAndModifySelection(QOObject* sender);
    void moveWordForwardAndModifySelection(QOObject* sender);
    void moveWordBackwardAndModifySelection(QOObject* sender);
    void moveToBeginningOfLineAndModifySelection(QOObject* sender);
    void moveToEndOfLineAndModifySelection(QOObject* sender);
    void moveToLeftEndOfLineAndModifySelection(QOObject* sender);
    void moveToRightEndOfLineAndModifySelection(QOObject* sender);
    void moveToBeginningOfParagraphAndModifySelection(QOObject* sender);
    void moveToEndOfParagraphAndModifySelection(QOObject* sender);
    void moveToBeginningOfDocumentAndModifySelection(QOObject* sender);
    void moveToEndOfDocumentAndModifySelection(QOObject* sender);
    void selectAll(QOObject* sender);
    void cut(QOObject* sender);
    // The copy: action; copying the view itself stays QOObject's.
    using QOView::copy;
    void copy(QOObject* sender);
    void paste(QOObject* sender);
    void complete(QOObject* sender);
    bool validateMenuItem(QOMenuItem* item) override;
    bool validateUserInterfaceItem(QOValidatedUserInterfaceItem* item) override;

    // -- Completion: complete: shows the delegate's candidates for the range to complete in the
    // completion list (QOCompletionList.h) under that range, and returns when the list closes; a
    // name chosen replaces the range, the caret after it. The range is the partial word before
    // the insertion point (a subclass answers its own).
    virtual QORange rangeForUserCompletion() const;

    // -- Text input (QOTextInputClient); the view's own context.
    QOTextInputContext* inputContext() const override;
    void insertText_replacementRange(QOObject* string, QORange replacementRange) override;
    void setMarkedText_selectedRange_replacementRange(QOObject* string, QORange selectedRange,
                                                      QORange replacementRange) override;
    void unmarkText() override;
    QORange markedRange() const override { return fMarkedRange; }
    bool hasMarkedText() const override {
        return fMarkedRange.location != static_cast<QOUInteger>(kQONotFound);
    }
    QOAttributedString* attributedSubstringForProposedRange_actualRange(QORange range,
                                                                        QORange* actualRange) override;
    // The clause segments and underlines of marked text (a subclass adds its own names).
    QOArray* validAttributesForMarkedText() const override;
    QORect firstRectForCharacterRange_actualRange(QORange range, QORange* actualRange) override;
    size_t characterIndexForPoint(QOPoint point) override;
    // The attributes the marked text shows with (clause segments kept from the engine).
    QODictionary* markedTextAttributes() const;

    // -- Events and responders.
    bool acceptsFirstResponder() override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void keyDown(QOEvent* event) override;
    void mouseDown(QOEvent* event) override;
    // The view's menu (an empty one when it has none and the delegate answers the hook), handed
    // to the delegate's textView:menu:forEvent:atIndex: with the character under the event.
    QOMenu* menuForEvent(QOEvent* event) override;
    void viewDidMoveToWindow() override;
    void _windowChangedKeyState() override;

    // -- Drawing: background, selection (selectedTextBackgroundColor in a window that looks
    // key, the unemphasized selection colour elsewhere), marked text with clause underlines, the
    // glyphs with their attachments, and the insertion point.
    void drawRect(QORect dirtyRect) override;
    // The caret's rectangle in the view (zero when there is no insertion point).
    QORect _insertionPointRect() const;
    // Whether the caret is showing now, and whether a blink timer is running.
    bool _insertionPointOn() const { return fCaretOn; }
    bool _hasInsertionPointTimer() const;
    // Sent by the blink timer.
    void _blinkInsertionPoint(QOTimer* timer);
    // How every text view's caret blinks (the window backend sets the desktop's values): whether
    // it blinks at all, the time it stays on and off, and how long after the last input it
    // turns steady. The defaults: blinking, 0.5 s, 10 s.
    static void _setInsertionPointBlink(bool blinks, double interval, double steadyAfter);

    // -- Accessibility values by attribute name, as cells answer them (text-field role): the
    // view's, the value and the text's ranges.
    QOArray* accessibilityAttributeNames() const override;
    QOObject* accessibilityAttributeValue(QOString* attribute) const override;

    bool canBecomeKeyView() override;

protected:
    ~QOTextView() override;

private:
    friend class QOInsertionPointTrampoline;
    // What one undo step swaps back: the text the step left, what was there before, and the
    // selection to restore.
    struct Swap {
        QORange range{0, 0};
        QOStrong<QOAttributedString> text;
        QORange selection{0, 0};
    };
    enum EditKind { kInsert = 1, kDeleteBackward, kDeleteForward, kOther, kComposition };
    struct TypingStep {
        EditKind kind = kOther;
        std::shared_ptr<Swap> swap;
        QOUndoManager* manager = nullptr; // identity only
    };
    struct MarkedClause {
        QORange range{0, 0}; // in the marked text
        bool selected = false;
    };
    struct Composition {
        QORange replaced{0, 0}; // what the composition replaced, where it started
        QOStrong<QOAttributedString> text;
        QORange selection{0, 0};
    };

    void setUpTextSystem(QOTextContainer* container);
    void containerTrackView();
    void selectionDidChange(bool keepCoalescing);
    // An edit made for the user: asks shouldChangeText, registers undo, edits in the typing
    // attributes, tells didChangeText. Answers whether it happened.
    bool replaceRangeAsUser(QORange range, QOObject* replacement, EditKind kind);
    void recordUndo(EditKind kind, QORange range, size_t newLength);
    void registerSwap(QOUndoManager* manager, std::shared_ptr<Swap> swap);
    void applySwap(const Swap& swap);
    void deleteRange(QORange range, EditKind kind);
    void insertPlain(const char16_t* text, size_t length);
    enum MoveKind {
        kMoveForward,
        kMoveBackward,
        kMoveLeft,
        kMoveRight,
        kMoveWordForward,
        kMoveWordBackward,
        kMoveWordLeft,
        kMoveWordRight,
        kMoveLineStart,
        kMoveLineEnd,
        kMoveLeftEnd,
        kMoveRightEnd,
        kMoveParagraphStart,
        kMoveParagraphEnd,
        kMoveDocumentStart,
        kMoveDocumentEnd,
        kMoveUp,
        kMoveDown,
    };
    void move(MoveKind kind, bool extend);
    size_t moveTarget(MoveKind kind, size_t from);
    void moveBy(const std::function<size_t(size_t)>& to, bool extend, int collapse);
    size_t lineStart(size_t index);
    size_t lineEnd(size_t index);
    size_t paragraphStart(size_t index) const;
    size_t paragraphEnd(size_t index) const;
    size_t verticalMove(size_t from, bool down);
    // Left and Right move the caret on screen, through runs of either direction.
    size_t visualMove(size_t from, bool right);
    bool isRightToLeftAt(size_t index);
    void endComposition(bool keepText, QORange committed);
    void restoreBeforeComposition();
    void drawMarkedText(QOPoint origin);
    void restartInsertionPoint();
    void stopInsertionPoint();
    bool wantsInsertionPoint() const;
    void updateInputContextActivation();
    QOStrong<QODictionary> attributesForNewText() const;

    QOStrong<QOTextStorage> fStorage;
    QOStrong<QOTextContainer> fContainer;
    QOSize fInset{0, 0};
    QOStrong<QOColor> fBackgroundColor;
    QOStrong<QOColor> fInsertionPointColor;
    QOStrong<QODictionary> fTypingAttributes;
    QOStrong<QOParagraphStyle> fDefaultParagraphStyle;
    QOWeak<QOObject> fDelegate;
    QORange fSelectedRange{0, 0};
    QORange fMarkedRange{static_cast<QOUInteger>(kQONotFound), 0};
    QOStrong<QODictionary> fMarkedAttributes;
    std::vector<MarkedClause> fClauses;
    std::unique_ptr<Composition> fComposition;
    size_t fAnchor = 0; // the fixed end of a selection being extended
    double fGoalX = -1; // the x kept by up and down moves
    bool fVerticalMove = false;
    bool fBecoming = false; // inside becomeFirstResponder
    QOTextMovement fPendingMovement = QOTextMovementOther;
    QOSize fMinSize{0, 0};
    QOSize fMaxSize{kQOTextContainerUnlimited, kQOTextContainerUnlimited};
    bool fDrawsBackground = true;
    bool fEditable = true;
    bool fSelectable = true;
    bool fRichText = true;
    bool fImportsGraphics = false;
    bool fFieldEditor = false;
    bool fAllowsUndo = false;
    bool fUsesFontPanel = true;
    bool fUsesRuler = true;
    bool fUsesRollover = true;
    bool fAutomaticCompletion = false;
    bool fSingleLine = false;
    bool fHorizontallyResizable = false;
    bool fVerticallyResizable = true;
    bool fBeganEditing = false;
    bool fInChange = false;
    // Undo coalescing: the typing step being extended.
    std::unique_ptr<TypingStep> fTyping;
    // The insertion point.
    QOStrong<QOTimer> fCaretTimer;
    QOStrong<QOObject> fCaretTarget; // the timer's weak trampoline
    bool fCaretOn = false;
    double fLastInputTime = 0;
    mutable QOStrong<QOTextInputContext> fInputContext;
};
