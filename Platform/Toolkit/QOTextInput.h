// Input methods: how composed text (Chinese, Japanese, Korean, accented letters) reaches a text
// view.
//
// - QOTextInputClient: what a view that takes text offers the input method (QOTextView adopts it):
//   inserting and marking text with replacement ranges, its marked and selected ranges, the
//   attributes marked text may carry, substrings, the screen rectangle of a range and the
//   character under a screen point.
// - QOTextInputContext: a responder's link to the input method (QOResponder::inputContext; null
//   by default, the text view's own for text views). handleEvent gives a key-down to the input
//   method first and, when it does not take it, to the client's interpretKeyEvents, and answers
//   whether either handled it. The context of the key window's first responder is active.
// - QOInputMethod: the engine, supplied by the window backend through a factory (none by
//   default, so keys go straight to the key bindings). It filters keys, and reports pre-edit text
//   (clause segments and a caret), commits and the end of a composition to its context.
// - QOScriptedInputMethod: an engine for tests, driven by a function of the key.
//
// Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

#include <functional>
#include <string>
#include <vector>

class QOArray;
class QOAttributedString;
class QOEvent;
class QOInputMethod;
class QOTextInputContext;

// Posted (object: null) when the user switches input sources; the backend reports it.
inline QOString* const QOTextInputContextKeyboardSelectionDidChangeNotification =
    QOSTR("QOTextInputContextKeyboardSelectionDidChangeNotification");

class QOTextInputClient : public virtual QOProtocol {
    QO_PROTOCOL(QOTextInputClient)
public:
    // Inserts text (a QOString or QOAttributedString) in place of the replacement range, or of
    // the marked text (else the selection) when the range's location is kQONotFound; ends the
    // composition.
    virtual void insertText_replacementRange(QOObject* string, QORange replacementRange) = 0;
    // Performs a command of the key bindings.
    virtual void doCommandBySelector(QOSel selector) = 0;
    // Shows text as marked (composing) text in place of the replacement range (or the current
    // marked text, else the selection); `selectedRange` is relative to the marked text. An empty
    // string ends the composition.
    virtual void setMarkedText_selectedRange_replacementRange(QOObject* string, QORange selectedRange,
                                                              QORange replacementRange) = 0;
    virtual void unmarkText() = 0;
    virtual QORange selectedRange() const = 0;
    // {kQONotFound, 0} when there is no marked text.
    virtual QORange markedRange() const = 0;
    virtual bool hasMarkedText() const = 0;
    // An autoreleased substring of the text near the range (the range actually answered goes to
    // `actualRange`), or null.
    virtual QOAttributedString* attributedSubstringForProposedRange_actualRange(QORange range,
                                                                                QORange* actualRange) = 0;
    // The attribute names marked text may carry (an autoreleased array of strings).
    virtual QOArray* validAttributesForMarkedText() const = 0;
    // The first line's rectangle of the range, in screen coordinates.
    virtual QORect firstRectForCharacterRange_actualRange(QORange range, QORange* actualRange) = 0;
    // The character under a screen point, or kQONotFound.
    virtual size_t characterIndexForPoint(QOPoint point) = 0;
};

// A clause of pre-edit text: its range in the pre-edit text and whether it is the one being
// converted.
struct QOInputMethodClause {
    QORange range{0, 0};
    bool selected = false;
};

// The engine: one per input context, made by the factory the backend sets.
class QOInputMethod : public QOObject {
    QO_CLASS(QOInputMethod, QOObject)
public:
    // Makes the engine of a new context (owned by the caller); the backend sets it. Without one
    // no engine is made.
    using Factory = std::function<QOInputMethod*()>;
    static void SetFactory(Factory factory);
    static QOInputMethod* newDefaultInputMethod();

    // Answers whether the engine took the key (then the text view does nothing else with it).
    virtual bool filterKeyEvent(QOEvent* event) = 0;
    // The client gained or lost the focus (its window became key, or not).
    virtual void focusIn() {}
    virtual void focusOut() {}
    // Drops the composition without committing anything.
    virtual void reset() {}
    // Where the caret is (screen coordinates), for the engine's candidate window.
    virtual void setCursorLocation(QORect rect) { fCursorLocation = rect; }
    QORect cursorLocation() const { return fCursorLocation; }

    // The context the engine reports to (a back-pointer: the context holds its engine).
    QOTextInputContext* context() const { return fContext; }
    void _setContext(QOTextInputContext* context) { fContext = context; }

protected:
    ~QOInputMethod() override = default;
    // -- What the engine reports, passed to the context's client.
    // The pre-edit text changed (an empty text ends the composition without a commit).
    void preeditChanged(const QOString* text, const std::vector<QOInputMethodClause>& clauses, size_t caret);
    // Text to insert (ends the composition).
    void commit(const QOString* text);
    // The client's text around the selection (autoreleased) with the selection's start in it.
    QOString* surroundingText(size_t* cursor) const;
    // Deletes `count` units starting `offset` units from the selection's start.
    void deleteSurrounding(long offset, size_t count);

private:
    QOTextInputContext* fContext = nullptr;
    QORect fCursorLocation{};
};

class QOTextInputContext : public QOObject {
    QO_CLASS(QOTextInputContext, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOTextInputContext();
    // A context for the client (not retained: the client holds its context), with an engine of
    // the factory's when there is a factory.
    QOTextInputContext* initWithClient(QOTextInputClient* client);

    QOTextInputClient* client() const { return fClient; }
    QOInputMethod* inputMethod() const { return fInputMethod.get(); }
    void setInputMethod(QOInputMethod* method);

    // A key-down goes to the engine first, then to the client's key bindings; answers whether
    // one of them handled it. Other events are not handled.
    bool handleEvent(QOEvent* event);
    // Drops the composition: the engine forgets it and the client unmarks its text.
    void discardMarkedText();
    // The client's geometry changed: the engine hears the caret's new place.
    void invalidateCharacterCoordinates();

    // The active context follows the key window's first responder.
    void activate();
    void deactivate();
    static QOTextInputContext* currentInputContext();

    // The backend reports a switch of input sources: the composition is dropped and the
    // notification posted.
    static void _keyboardSelectionDidChange();
    // The keys of the last handleEvent calls and whether the engine took them, for tests.
    size_t _engineKeyCount() const { return fEngineKeys; }

    // Internal, for the engine's reports.
    void _preeditChanged(const QOString* text, const std::vector<QOInputMethodClause>& clauses, size_t caret);
    void _commit(const QOString* text);

protected:
    ~QOTextInputContext() override;

private:
    QOTextInputClient* fClient = nullptr; // back-pointer
    QOStrong<QOInputMethod> fInputMethod;
    size_t fEngineKeys = 0;
    bool fActive = false;
};

// An engine for tests. The handler sees each key and answers whether the engine takes it; it
// drives the composition through the engine's reports.
class QOScriptedInputMethod : public QOInputMethod {
    QO_CLASS(QOScriptedInputMethod, QOInputMethod)
public:
    using Handler = std::function<bool(QOScriptedInputMethod& engine, QOEvent* event)>;
    QOScriptedInputMethod* init() { return this; }
    void setHandler(Handler handler) { fHandler = std::move(handler); }

    bool filterKeyEvent(QOEvent* event) override;
    void focusIn() override { ++fFocusIns; }
    void focusOut() override { ++fFocusOuts; }
    void reset() override;

    // -- Reports the handler makes.
    void setPreedit(const QOString* text, const std::vector<QOInputMethodClause>& clauses, size_t caret);
    void commitText(const QOString* text);
    // Ends the composition with nothing inserted.
    void cancel();
    const std::u16string& preedit() const { return fPreedit; }
    int focusIns() const { return fFocusIns; }
    int focusOuts() const { return fFocusOuts; }
    int resets() const { return fResets; }

    // A ready-made script: letters compose; a space commits the pre-edit text with each letter
    // raised to upper case (any visible difference does), Escape cancels, other keys pass.
    static Handler UppercasingScript();

protected:
    ~QOScriptedInputMethod() override = default;

private:
    Handler fHandler;
    std::u16string fPreedit;
    int fFocusIns = 0, fFocusOuts = 0, fResets = 0;
};
