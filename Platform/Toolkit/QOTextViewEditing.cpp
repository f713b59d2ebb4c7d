// Text views: edits made for the user, undo, the commands of the key bindings, the pasteboard,
// completion and marked text.
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Text/QOUnicodeText.h"
#include "Platform/Text/QOWordBreakIterator.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOCompletionList.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOLayoutManager.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTextInput.h"
#include "Platform/Toolkit/QOTextStorage.h"
#include "Platform/Toolkit/QOTextSystemPrivate.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOTextViewPrivate.h"
#include "Platform/Toolkit/QOUndoManager.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>

using namespace qo_text;

namespace {

// Carries edits, caret moves and compositions between the view's commands and its text storage.
// Commands that insert or delete work out a range and end in replaceRangeAsUser, which asks the
// delegate, records undo, changes the storage, then sets the caret and notifies. An undo step is a
// swap of a range with its earlier text, and applying one registers its opposite. Moves go through
// move and moveBy, which turn a target index into a caret or a selection held at fAnchor. Marked
// text stays in fMarkedRange and fComposition from setMarkedText until a commit or a restore.
constexpr QORange kNoRange{static_cast<QOUInteger>(kQONotFound), 0};

// The location alone decides; the length is ignored, so kNoRange is recognised whatever length
// comes with it.
bool IsNotFound(QORange r) {
    return r.location == static_cast<QOUInteger>(kQONotFound);
}

// Accepts either kind of text the input methods hand over. Null, or an object of another kind,
// gives null, which the callers count as text of length zero.
QOString* PlainOf(QOObject* text) {
    if (!text) return nullptr;
    if (auto* a = QOAsKind<QOAttributedString>(text)) return a->string();
    if (auto* s = QOAsKind<QOString>(text)) return s;
    return nullptr;
}

// Cuts a range to a text of n units. The location is cut first, so n - loc can't wrap below zero
// and location + length is never summed. With n = 10, {8, 5} becomes {8, 2} and {12, 3} becomes
// {10, 0}.
QORange Clamp(QORange r, size_t n) {
    const size_t loc = std::min<size_t>(r.location, n);
    return {loc, std::min<size_t>(r.length, n - loc)};
}

// Whether the unit ends a line: a mandatory break of the line-breaking rules (line feed, carriage
// return, next line, vertical tab, form feed, line and paragraph separators).
bool IsLineBreak(char16_t c) {
    // One UTF-16 unit is enough for the lookup, since the characters of these four classes lie in
    // the Basic Multilingual Plane.
    switch (u_getIntPropertyValue(c, UCHAR_LINE_BREAK)) {
    case U_LB_MANDATORY_BREAK:
    case U_LB_CARRIAGE_RETURN:
    case U_LB_LINE_FEED:
    case U_LB_NEXT_LINE:
        return true;
    default:
        return false;
    }
}

// Text pasted into one line: each line or paragraph break (a carriage return and line feed
// together) and each tab becomes a space; NULs and unpaired surrogates are left out. The same
// string when nothing changes.
QOString* OneLineText(QOString* text) {
    const std::u16string_view in = text->view();
    std::u16string out;
    bool changed = false;
    for (size_t i = 0; i < in.size(); i++) {
        const char16_t c = in[i];
        // Whole pairs are tested before single surrogates; otherwise the next branch would drop
        // both halves of a valid character.
        if (U16_IS_LEAD(c) && i + 1 < in.size() && U16_IS_TRAIL(in[i + 1])) {
            // The post-increment skips the trail unit just copied, while substr still starts at
            // the lead.
            out.append(in.substr(i++, 2));
        } else if (c == 0 || U16_IS_SURROGATE(c)) {
            changed = true;
        } else if (c == u'\t' || IsLineBreak(c)) {
            // Steps over the line feed of a CR LF pair so that "a\r\nb" gives "a b" with one
            // space, not two.
            if (c == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n') i++;
            out.push_back(u' ');
            changed = true;
        } else {
            out.push_back(c);
        }
    }
    return changed ? QOString::stringWithCharacters(out.data(), out.size()) : text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Changes.

bool QOTextView::shouldChangeTextInRange_replacementString(QORange range, QOString* string) {
    // Asks whether an edit may go ahead and changes nothing itself. A view that isn't editable
    // refuses without asking the delegate.
    if (!fEditable) return false;
    // The question about beginning comes up only until an edit is approved: replaceRangeAsUser
    // sets fBeganEditing after this method has said yes. A refusal here leaves the flag clear, so
    // the next attempt asks again.
    if (!fBeganEditing && !CallTextDelegateBool(
                              this, "textShouldBeginEditing:", true,
                              [&](QOTextViewDelegate* d) { return d->textShouldBeginEditing(this); }, this))
        return false;
    return CallTextDelegateBool(
        this, "textView:shouldChangeTextInRange:replacementString:", true, [&](QOTextViewDelegate* d) {
            return d->textView_shouldChangeTextInRange_replacementString(this, range, string);
        });
}

// Tells the delegate first, then the notification centre, with the same notification object. Call
// it once the storage and the selection are in their final state, since the handlers may read
// both.
void QOTextView::didChangeText() {
    // Handlers may drop the last outside reference to the view; this one keeps it alive until the
    // method returns.
    QOStrong<QOTextView> keep(this);
    QONotification* n = QONotification::notificationWithName_object(QOTextDidChangeNotification, this);
    CallTextDelegate(this, "textDidChange:", n, [&](QOTextViewDelegate* d) { d->textDidChange(n); });
    QONotificationCenter::defaultCenter()->postNotification(n);
}

// Null when undo is turned off, so callers must test the result. recordUndo, applySwap and
// endComposition then go on without registering a step.
QOUndoManager* QOTextView::undoManager() const {
    return fAllowsUndo ? QOView::undoManager() : nullptr;
}

// Forgets the open typing step, so the next edit registers a step of its own. Steps already
// registered stay as they are.
void QOTextView::breakUndoCoalescing() {
    fTyping.reset();
}

// The single path for user edits; returns false, with the storage untouched by this method, when
// the view isn't editable or the delegate refuses. The range is cut to the text, and a null
// replacement deletes. The kind decides the undo handling: typing kinds may join the previous
// step, kOther stands alone, and kComposition records nothing because endComposition registers the
// whole composition later.
bool QOTextView::replaceRangeAsUser(QORange range, QOObject* replacement, EditKind kind) {
    QOStrong<QOTextView> keep(this);
    if (!fEditable) {
        QOApp->beep();
        return false;
    }
    QOTextStorage* storage = textStorage();
    range = Clamp(range, storage->length());
    QOString* plain = PlainOf(replacement);
    // The string is used again after the delegate and the observers have run, so it is held here
    // for the whole call.
    QOStrong<QOString> keepPlain(plain);
    // Must come before any change of state, so that a refusal leaves the undo stack, the marked
    // text and the editing flag as they were. The delegate gets an empty string, not null, for a
    // deletion.
    if (!shouldChangeTextInRange_replacementString(range, plain ? plain : QOString::emptyString()))
        return false;
    if (!fBeganEditing) {
        // Set before the handlers run, so an edit made from inside one of them doesn't announce
        // the beginning a second time.
        fBeganEditing = true;
        QONotification* n =
            QONotification::notificationWithName_object(QOTextDidBeginEditingNotification, this);
        CallTextDelegate(this, "textDidBeginEditing:", n,
                         [&](QOTextViewDelegate* d) { d->textDidBeginEditing(n); });
        QONotificationCenter::defaultCenter()->postNotification(n);
    }
    const size_t added = plain ? plain->length() : 0;
    // An edit outside the composition commits the marked text first, so that the composition's
    // undo step covers exactly the text it put in.
    if (kind != kComposition && hasMarkedText()) endComposition(true, fMarkedRange);
    // Must run before the storage changes, because it copies the text about to be replaced, and
    // after endComposition, so that undo takes back this edit before the composition beneath it.
    if (kind != kComposition) recordUndo(kind, range, added);
    fInChange = true;
    storage->beginEditing();
    // Attributes of the replacement survive only in a rich text view. Elsewhere its plain
    // characters take the attributes for new text, and with no characters to add the range is
    // simply deleted.
    auto* attributed = QOAsKind<QOAttributedString>(replacement);
    if (attributed && fRichText) {
        storage->replaceCharactersInRange_withAttributedString(range, attributed);
    } else if (added) {
        QOStrong<QOAttributedString> text = QOStrong<QOAttributedString>::Adopt(
            (new QOAttributedString)->initWithString_attributes(plain, attributesForNewText().get()));
        storage->replaceCharactersInRange_withAttributedString(range, text.get());
    } else {
        storage->deleteCharactersInRange(range);
    }
    storage->endEditing();
    fInChange = false;
    // The caret goes after the new text: replacing {4, 2} with three units leaves it at 7. The
    // anchor follows, so a later extending move starts from there.
    fSelectedRange = {range.location + added, 0};
    fAnchor = fSelectedRange.location;
    selectionDidChange(true);
    if (fHorizontallyResizable || fVerticallyResizable) sizeToFit();
    didChangeText();
    return true;
}

// Saves what an edit is about to replace, either by widening the open typing step or by
// registering a new swap. newLength is the length of the text going in, so the swap's range
// describes the text after the edit, which is the text an undo has to take out.
void QOTextView::recordUndo(EditKind kind, QORange range, size_t newLength) {
    QOUndoManager* manager = undoManager();
    if (!manager) return;
    QOStrong<QOAttributedString> replaced = textStorage()->attributedSubstringFromRange(range);
    // Joining needs the same kind of edit and the same undo manager as the open step; a change of
    // either starts a new step.
    if (fTyping && fTyping->kind == kind && fTyping->manager == manager) {
        // This swap is shared with the handler already registered, so changing it in place extends
        // the existing undo step without a new registration.
        Swap& s = *fTyping->swap;
        // Typing joins only when nothing is replaced and the caret stands right after the text
        // typed so far. After "a" at 3 the swap covers {3, 1}; "b" at 4 makes it {3, 2}, and one
        // undo removes both.
        if (kind == kInsert && range.length == 0 && range.location == QOMaxRange(s.range)) {
            s.range.length += newLength;
            return;
        }
        // The newly deleted text must end where the last deletion began, and goes in front of the
        // saved text. In "abc" with the caret at 3, the first delete saves "c" at 2; the second
        // removes {1, 1}, giving "bc" at 1.
        if (kind == kDeleteBackward && newLength == 0 && s.range.length == 0 &&
            QOMaxRange(range) == s.range.location) {
            QOStrong<QOMutableAttributedString> joined = QOStrong<QOMutableAttributedString>::Adopt(
                (new QOMutableAttributedString)->initWithAttributedString(replaced.get()));
            joined->appendAttributedString(s.text.get());
            s.text = QOStrong<QOAttributedString>::Adopt(static_cast<QOAttributedString*>(joined->copy()));
            s.range.location = range.location;
            return;
        }
        // Deleting forward leaves the caret where it is, so the location must be equal and the new
        // text goes behind the saved text. From 0 in "abc", two deletes save "a", then "ab", both
        // at 0.
        if (kind == kDeleteForward && newLength == 0 && s.range.length == 0 &&
            range.location == s.range.location) {
            QOStrong<QOMutableAttributedString> joined = QOStrong<QOMutableAttributedString>::Adopt(
                (new QOMutableAttributedString)->initWithAttributedString(s.text.get()));
            joined->appendAttributedString(replaced.get());
            s.text = QOStrong<QOAttributedString>::Adopt(static_cast<QOAttributedString*>(joined->copy()));
            return;
        }
    }
    // Holds the range the new text will fill, the text that was there and the selection to bring
    // back. The selection is still the one from before the edit, as replaceRangeAsUser moves it
    // later.
    auto swap = std::make_shared<Swap>(Swap{{range.location, newLength}, replaced, fSelectedRange});
    registerSwap(manager, swap);
    if (kind == kInsert || kind == kDeleteBackward || kind == kDeleteForward)
        fTyping = std::make_unique<TypingStep>(TypingStep{kind, swap, manager});
    else
        fTyping.reset();
}

// The handler owns a share of the swap, which keeps later changes by recordUndo visible to it. The
// view isn't captured; it comes back as the handler's target.
void QOTextView::registerSwap(QOUndoManager* manager, std::shared_ptr<Swap> swap) {
    manager->registerUndoWithTarget_handler(this, [swap](QOObject* target) {
        if (auto* view = QOAsKind<QOTextView>(target)) view->applySwap(*swap);
    });
}

// Serves both undo and redo: puts the saved text into the range and registers the reverse swap.
// Undoing "ab" typed at 3 applies {3, 2} with empty text and registers {3, 0} with "ab" and the
// caret at 5. It goes straight to the storage, without asking shouldChangeTextInRange.
void QOTextView::applySwap(const Swap& swap) {
    QOStrong<QOTextView> keep(this);
    QOTextStorage* storage = textStorage();
    // The swap being applied may be the open typing step; if it stayed open, later typing would be
    // added to a step already used.
    breakUndoCoalescing();
    // Undoing while composing cancels the composition first: its text was never a step, and the
    // steps' ranges are those of the text without it.
    if (hasMarkedText()) {
        // The input method is reset before the text is restored, so that it drops its own
        // composition as well.
        if (fInputContext && fInputContext->inputMethod()) fInputContext->inputMethod()->reset();
        restoreBeforeComposition();
    }
    const QORange r = Clamp(swap.range, storage->length());
    // Taken before the replacement overwrites it, because the reverse swap needs this text.
    QOStrong<QOAttributedString> current = storage->attributedSubstringFromRange(r);
    storage->replaceCharactersInRange_withAttributedString(r, swap.text.get());
    if (QOUndoManager* manager = undoManager()) {
        const size_t len = swap.text ? swap.text->length() : 0;
        // Redoing puts the text back with the insertion point after it, as the edit left it.
        const QORange after{r.location + (current ? current->length() : 0), 0};
        registerSwap(manager, std::make_shared<Swap>(Swap{{r.location, len}, current, after}));
    }
    // Clamped against the length after the replacement, which may be shorter than the text the
    // selection was saved for.
    fSelectedRange = Clamp(swap.selection, storage->length());
    fAnchor = fSelectedRange.location;
    selectionDidChange(false);
    if (fHorizontallyResizable || fVerticallyResizable) sizeToFit();
    didChangeText();
}

// An empty range means there is nothing to delete on that side, as with a backward delete at 0; it
// beeps and leaves the delegate and the undo stack alone.
void QOTextView::deleteRange(QORange range, EditKind kind) {
    if (!range.length) {
        QOApp->beep();
        return;
    }
    replaceRangeAsUser(range, QOString::emptyString(), kind);
}

// Goes through insertText, so that a character from a command replaces the marked text or the
// selection just as typed text does.
void QOTextView::insertPlain(const char16_t* text, size_t length) {
    insertText(QOString::stringWithCharacters(text, length));
}

// ---------------------------------------------------------------------------------------------
// Commands.

void QOTextView::doCommandBySelector(QOSel selector) {
    QOStrong<QOTextView> keep(this);
    if (CallTextDelegateBool(this, "textView:doCommandBySelector:", false, [&](QOTextViewDelegate* d) {
            return d->textView_doCommandBySelector(this, selector);
        }))
        return;
    QOResponder::doCommandBySelector(selector);
}

// Without a range of its own, the text goes over the marked text if there is some, else over the
// selection.
void QOTextView::insertText(QOObject* text) {
    insertText_replacementRange(text, kNoRange);
}

// In a field editor the key ends editing and reports the movement instead of inserting anything.
// The IgnoringFieldEditor variant is the way to get a real line feed there.
void QOTextView::insertNewline(QOObject*) {
    if (fFieldEditor) {
        _endEditingWithMovement(QOTextMovementReturn);
        return;
    }
    insertPlain(u"\n", 1);
}

void QOTextView::insertNewlineIgnoringFieldEditor(QOObject*) {
    insertPlain(u"\n", 1);
}

void QOTextView::insertTab(QOObject*) {
    if (fFieldEditor) {
        _endEditingWithMovement(QOTextMovementTab);
        return;
    }
    insertPlain(u"\t", 1);
}

void QOTextView::insertTabIgnoringFieldEditor(QOObject*) {
    insertPlain(u"\t", 1);
}

// Has a meaning only in a field editor; elsewhere it does nothing, not even beep.
void QOTextView::insertBacktab(QOObject*) {
    if (fFieldEditor) _endEditingWithMovement(QOTextMovementBacktab);
}

void QOTextView::insertLineBreak(QOObject*) {
    if (fFieldEditor) {
        _endEditingWithMovement(QOTextMovementReturn);
        return;
    }
    // U+2028 breaks the line without ending the paragraph in Unicode terms, unlike the U+2029 that
    // insertParagraphSeparator puts in.
    insertPlain(u"\u2028", 1);
}

void QOTextView::insertParagraphSeparator(QOObject*) {
    if (fFieldEditor) {
        _endEditingWithMovement(QOTextMovementReturn);
        return;
    }
    insertPlain(u"\u2029", 1);
}

void QOTextView::insertContainerBreak(QOObject*) {
    if (fFieldEditor) {
        _endEditingWithMovement(QOTextMovementReturn);
        return;
    }
    insertPlain(u"\f", 1);
}

// -- Deletions, by composed character, word, line and paragraph.

void QOTextView::deleteBackward(QOObject*) {
    if (fSelectedRange.length) {
        deleteRange(fSelectedRange, kDeleteBackward);
        return;
    }
    const size_t at = fSelectedRange.location;
    const size_t from = at ? QOTextPreviousGraphemeBoundary(string()->view(), at) : 0;
    deleteRange({from, at - from}, kDeleteBackward);
}

void QOTextView::deleteForward(QOObject*) {
    if (fSelectedRange.length) {
        deleteRange(fSelectedRange, kDeleteForward);
        return;
    }
    const size_t at = fSelectedRange.location;
    const size_t to = QOTextNextGraphemeBoundary(string()->view(), at);
    deleteRange({at, to - at}, kDeleteForward);
}

// Uses the same kind as deleteBackward, so a run of word and character deletions going backward
// becomes one undo step.
void QOTextView::deleteWordBackward(QOObject*) {
    if (fSelectedRange.length) {
        deleteRange(fSelectedRange, kDeleteBackward);
        return;
    }
    const size_t at = fSelectedRange.location;
    QOWordBreakIterator words(string()->view());
    const size_t from = words.previousWordStart(at);
    deleteRange({from, at - from}, kDeleteBackward);
}

// Shares its kind with deleteForward, so adjoining forward deletions by word and by character are
// undone together.
void QOTextView::deleteWordForward(QOObject*) {
    if (fSelectedRange.length) {
        deleteRange(fSelectedRange, kDeleteForward);
        return;
    }
    const size_t at = fSelectedRange.location;
    QOWordBreakIterator words(string()->view());
    const size_t to = words.nextWordEnd(at);
    deleteRange({at, to - at}, kDeleteForward);
}

// Deletes back to the start of the laid-out line, which in wrapped text may lie in the middle of a
// paragraph. The kind kOther makes each call an undo step of its own.
void QOTextView::deleteToBeginningOfLine(QOObject*) {
    if (fSelectedRange.length) {
        deleteRange(fSelectedRange, kOther);
        return;
    }
    const size_t at = fSelectedRange.location, from = lineStart(at);
    deleteRange({from, at - from}, kOther);
}

void QOTextView::deleteToEndOfLine(QOObject*) {
    if (fSelectedRange.length) {
        deleteRange(fSelectedRange, kOther);
        return;
    }
    const size_t at = fSelectedRange.location;
    size_t to = lineEnd(at);
    // At the end of a line the separator goes.
    if (to == at && at < string()->length()) to = QOTextNextGraphemeBoundary(string()->view(), at);
    deleteRange({at, to - at}, kOther);
}

void QOTextView::deleteToBeginningOfParagraph(QOObject*) {
    if (fSelectedRange.length) {
        deleteRange(fSelectedRange, kOther);
        return;
    }
    const size_t at = fSelectedRange.location, from = paragraphStart(at);
    deleteRange({from, at - from}, kOther);
}

void QOTextView::deleteToEndOfParagraph(QOObject*) {
    if (fSelectedRange.length) {
        deleteRange(fSelectedRange, kOther);
        return;
    }
    const size_t at = fSelectedRange.location;
    size_t to = paragraphEnd(at);
    // At the paragraph's end there is no text left to take, so the separator goes and the next
    // paragraph joins this one. Stepping by grapheme takes a CR LF pair as a whole.
    if (to == at && at < string()->length()) to = QOTextNextGraphemeBoundary(string()->view(), at);
    deleteRange({at, to - at}, kOther);
}

// -- Moves.

size_t QOTextView::paragraphStart(size_t index) const {
    for (const Paragraph& p : SplitParagraphs(string()->view()))
        if (index <= p.end) return p.start;
    return string()->length();
}

size_t QOTextView::paragraphEnd(size_t index) const {
    for (const Paragraph& p : SplitParagraphs(string()->view()))
        if (index <= p.end) return p.end;
    return string()->length();
}

// Start of the laid-out line holding the index. The index is passed to the layout manager as a
// glyph index, so this code relies on glyph and character indexes being the same.
size_t QOTextView::lineStart(size_t index) {
    QOLayoutManager* m = layoutManager();
    const size_t n = string()->length();
    if (!m || !n) return 0;
    // A text ending in a separator has an empty last line with no characters of its own; a caret
    // there is already at its line's start.
    if (index >= n && m->extraLineFragmentRect().size.height > 0) return n;
    QORange range{0, 0};
    // The end of the text isn't a character, so the lookup uses the last one; n is nonzero here,
    // so n - 1 can't wrap.
    m->lineFragmentRectForGlyphAtIndex_effectiveRange(std::min(index, n - 1), &range);
    return range.location;
}

size_t QOTextView::lineEnd(size_t index) {
    QOLayoutManager* m = layoutManager();
    const size_t n = string()->length();
    if (!m || !n) return 0;
    if (index >= n) return n;
    QORange range{0, 0};
    m->lineFragmentRectForGlyphAtIndex_effectiveRange(index, &range);
    size_t end = QOMaxRange(range);
    const std::u16string_view text = string()->view();
    // Separators belong to the line's range, but the caret must stop before them: a line "ab\n"
    // with range {0, 3} ends at 2. The lower bound keeps a line made only of a separator from
    // running into the line before.
    while (end > range.location && IsParagraphSeparator(text[end - 1]))
        --end;
    return end;
}

// Direction of the laid-out line holding the index. An index past the last fragment takes the last
// line's direction; with no layout manager or no fragments the answer is left to right.
bool QOTextView::isRightToLeftAt(size_t index) {
    QOLayoutManager* m = layoutManager();
    if (!m) return false;
    const auto& fragments = m->_fragments();
    for (const auto& f : fragments)
        if (index < QOMaxRange(f.range)) return f.layout->lines()[f.line].rightToLeft;
    return !fragments.empty() && fragments.back().layout->lines()[fragments.back().line].rightToLeft;
}

// Moves the caret one step on screen, where left and right may run against the order of the text.
// The layout works with offsets inside one paragraph, so the index is converted on the way in and
// out.
size_t QOTextView::visualMove(size_t from, bool right) {
    const std::u16string_view text = string()->view();
    const QOLayoutManager::Fragment* f = nullptr;
    if (QOLayoutManager* m = layoutManager()) {
        const auto& fragments = m->_fragments();
        for (const auto& g : fragments)
            if (from < QOMaxRange(g.range)) {
                f = &g;
                break;
            }
        // The end of the text lies in no fragment's range, so it is given to the last fragment
        // when it directly follows it.
        if (!f && !fragments.empty() && from == QOMaxRange(fragments.back().range)) f = &fragments.back();
    }
    if (!f) {
        // No laid-out line holds it (the empty line after a final paragraph separator).
        const bool forward = right != isRightToLeftAt(from);
        return forward ? QOTextNextGraphemeBoundary(text, from) : QOTextPreviousGraphemeBoundary(text, from);
    }
    // The layout shows one paragraph, without its separator: off its ends the caret goes on to
    // the neighbouring paragraph.
    const size_t length = f->layout->length();
    const ptrdiff_t to =
        f->layout->caretPositionMovedVisually(std::min(from - f->paragraphStart, length), right);
    // A negative result means the caret left the paragraph at its start, and one above length that
    // it left at its end. With a paragraph at 10 of length 5, a result of 6 steps from 15 over the
    // separator to the next paragraph.
    if (to < 0) return QOTextPreviousGraphemeBoundary(text, f->paragraphStart);
    if (static_cast<size_t>(to) > length) return QOTextNextGraphemeBoundary(text, f->paragraphStart + length);
    return f->paragraphStart + static_cast<size_t>(to);
}

// Looks for the character half a point above or below the caret's rectangle, at the remembered
// horizontal position. Above the first line it gives 0, below the used area the end of the text.
size_t QOTextView::verticalMove(size_t from, bool down) {
    QOLayoutManager* m = layoutManager();
    if (!m) return from;
    const QORect caret = m->_insertionPointRectForCharacterIndex(from);
    // A negative fGoalX means none is remembered. Keeping the first caret's x over repeated
    // vertical moves lets the caret return to its column after crossing a short line.
    if (fGoalX < 0) fGoalX = caret.origin.x;
    const double y = down ? QORectGetMaxY(caret) + 0.5 : caret.origin.y - 0.5;
    const QORect used = m->usedRectForTextContainer(fContainer.get());
    if (y < 0) return 0;
    if (y >= QORectGetMaxY(used)) return string()->length();
    return m->characterIndexForPoint_inTextContainer_fractionOfDistanceBetweenInsertionPoints(
        {fGoalX, y}, fContainer.get(), nullptr);
}

// Applies a move to the selection; the function passed in maps an index to its target. A nonzero
// collapse, when not extending, makes a selection shrink to its start (negative) or end (positive)
// instead of moving.
void QOTextView::moveBy(const std::function<size_t(size_t)>& to, bool extend, int collapse) {
    QOStrong<QOTextView> keep(this);
    // The composition's selection belongs to the input method, so moves do nothing while there is
    // marked text.
    if (hasMarkedText()) return;
    const size_t n = string()->length();
    if (!extend) {
        if (fSelectedRange.length && collapse) {
            const size_t at = collapse < 0 ? fSelectedRange.location : QOMaxRange(fSelectedRange);
            fSelectedRange = {at, 0};
        } else {
            // With a selection and no collapse side, as in vertical, word and line moves, the move
            // starts from the selection's end.
            const size_t from =
                fSelectedRange.length && collapse == 0 ? QOMaxRange(fSelectedRange) : fSelectedRange.location;
            fSelectedRange = {std::min(to(from), n), 0};
        }
        fAnchor = fSelectedRange.location;
    } else {
        // With no selection the anchor is taken afresh from the caret, so an old anchor can't
        // stretch the new selection.
        if (!fSelectedRange.length) fAnchor = fSelectedRange.location;
        // The end opposite the anchor moves. With the anchor at 5 and {3, 2} selected, 3 moves; a
        // target of 7 passes the anchor and the selection becomes {5, 2}.
        const size_t moving =
            fAnchor == fSelectedRange.location ? QOMaxRange(fSelectedRange) : fSelectedRange.location;
        const size_t at = std::min(to(moving), n);
        const size_t lo = std::min(fAnchor, at), hi = std::max(fAnchor, at);
        fSelectedRange = {lo, hi - lo};
    }
    // Any other move drops the remembered column, so the next vertical move takes it from the new
    // caret.
    if (!fVerticalMove) fGoalX = -1;
    selectionDidChange(false);
}

size_t QOTextView::moveTarget(MoveKind kind, size_t i) {
    const std::u16string_view text = string()->view();
    // Only these four kinds depend on the line's direction here; the others skip the walk through
    // the fragments. kMoveLeft and kMoveRight get their direction in visualMove.
    const bool rtl =
        (kind == kMoveWordLeft || kind == kMoveWordRight || kind == kMoveLeftEnd || kind == kMoveRightEnd) &&
        isRightToLeftAt(i);
    switch (kind) {
    case kMoveForward:
        return QOTextNextGraphemeBoundary(text, i);
    case kMoveBackward:
        return QOTextPreviousGraphemeBoundary(text, i);
    case kMoveLeft:
        return visualMove(i, false);
    case kMoveRight:
        return visualMove(i, true);
    case kMoveWordForward:
        return QOWordBreakIterator(text).nextWordEnd(i);
    case kMoveWordBackward:
        return QOWordBreakIterator(text).previousWordStart(i);
    case kMoveWordLeft:
        return rtl ? QOWordBreakIterator(text).nextWordEnd(i)
                   : QOWordBreakIterator(text).previousWordStart(i);
    case kMoveWordRight:
        return rtl ? QOWordBreakIterator(text).previousWordStart(i)
                   : QOWordBreakIterator(text).nextWordEnd(i);
    case kMoveLineStart:
        return lineStart(i);
    case kMoveLineEnd:
        return lineEnd(i);
    case kMoveLeftEnd:
        return rtl ? lineEnd(i) : lineStart(i);
    case kMoveRightEnd:
        return rtl ? lineStart(i) : lineEnd(i);
    case kMoveParagraphStart:
        return paragraphStart(i);
    case kMoveParagraphEnd:
        return paragraphEnd(i);
    case kMoveDocumentStart:
        return 0;
    case kMoveDocumentEnd:
        return text.size();
    case kMoveUp:
        return verticalMove(i, false);
    case kMoveDown:
        return verticalMove(i, true);
    }
    return i;
}

// Picks the collapse side, then lets moveBy do the move. Kinds not named below keep 0 and so move
// even when there is a selection; extending moves ignore the side.
void QOTextView::move(MoveKind kind, bool extend) {
    // A selection collapses to the side a character move heads for.
    int collapse = 0;
    if (kind == kMoveForward) collapse = 1;
    if (kind == kMoveBackward) collapse = -1;
    if (kind == kMoveLeft || kind == kMoveRight) {
        // To the end that lies on that side on screen when both ends share a line, else by the
        // line's direction.
        const bool rtl = isRightToLeftAt(fSelectedRange.location);
        // In a left-to-right line, right collapses to the end and left to the start; in a
        // right-to-left line it is the other way round.
        collapse = (kind == kMoveRight) != rtl ? 1 : -1;
        if (QOLayoutManager* m = layoutManager(); m && fSelectedRange.length) {
            const QORect a = m->_insertionPointRectForCharacterIndex(fSelectedRange.location);
            const QORect b = m->_insertionPointRectForCharacterIndex(QOMaxRange(fSelectedRange));
            // In mixed-direction text the end of the selection may lie left of its start on
            // screen. If it does, moving left gives 1 and collapses to the end. Equal x positions
            // tell nothing, so the side found above stays.
            if (a.origin.y == b.origin.y && a.origin.x != b.origin.x)
                collapse = (kind == kMoveRight) == (b.origin.x > a.origin.x) ? 1 : -1;
        }
    }
    // Tells moveBy to keep fGoalX. It is set only around this call, so later horizontal moves
    // clear the column again.
    fVerticalMove = kind == kMoveUp || kind == kMoveDown;
    moveBy([&](size_t i) { return moveTarget(kind, i); }, extend, collapse);
    fVerticalMove = false;
}

void QOTextView::moveForward(QOObject*) {
    move(kMoveForward, false);
}
void QOTextView::moveBackward(QOObject*) {
    move(kMoveBackward, false);
}
void QOTextView::moveLeft(QOObject*) {
    move(kMoveLeft, false);
}
void QOTextView::moveRight(QOObject*) {
    move(kMoveRight, false);
}
void QOTextView::moveUp(QOObject*) {
    move(kMoveUp, false);
}
void QOTextView::moveDown(QOObject*) {
    move(kMoveDown, false);
}
void QOTextView::moveWordForward(QOObject*) {
    move(kMoveWordForward, false);
}
void QOTextView::moveWordBackward(QOObject*) {
    move(kMoveWordBackward, false);
}
void QOTextView::moveWordLeft(QOObject*) {
    move(kMoveWordLeft, false);
}
void QOTextView::moveWordRight(QOObject*) {
    move(kMoveWordRight, false);
}
void QOTextView::moveToBeginningOfLine(QOObject*) {
    move(kMoveLineStart, false);
}
void QOTextView::moveToEndOfLine(QOObject*) {
    move(kMoveLineEnd, false);
}
void QOTextView::moveToLeftEndOfLine(QOObject*) {
    move(kMoveLeftEnd, false);
}
void QOTextView::moveToRightEndOfLine(QOObject*) {
    move(kMoveRightEnd, false);
}
void QOTextView::moveToBeginningOfParagraph(QOObject*) {
    move(kMoveParagraphStart, false);
}
void QOTextView::moveToEndOfParagraph(QOObject*) {
    move(kMoveParagraphEnd, false);
}
void QOTextView::moveToBeginningOfDocument(QOObject*) {
    move(kMoveDocumentStart, false);
}
void QOTextView::moveToEndOfDocument(QOObject*) {
    move(kMoveDocumentEnd, false);
}
void QOTextView::moveForwardAndModifySelection(QOObject*) {
    move(kMoveForward, true);
}
void QOTextView::moveBackwardAndModifySelection(QOObject*) {
    move(kMoveBackward, true);
}
void QOTextView::moveLeftAndModifySelection(QOObject*) {
    move(kMoveLeft, true);
}
void QOTextView::moveRightAndModifySelection(QOObject*) {
    move(kMoveRight, true);
}
void QOTextView::moveUpAndModifySelection(QOObject*) {
    move(kMoveUp, true);
}
void QOTextView::moveDownAndModifySelection(QOObject*) {
    move(kMoveDown, true);
}
void QOTextView::moveWordForwardAndModifySelection(QOObject*) {
    move(kMoveWordForward, true);
}
void QOTextView::moveWordBackwardAndModifySelection(QOObject*) {
    move(kMoveWordBackward, true);
}
void QOTextView::moveWordLeftAndModifySelection(QOObject*) {
    move(kMoveWordLeft, true);
}
void QOTextView::moveWordRightAndModifySelection(QOObject*) {
    move(kMoveWordRight, true);
}
void QOTextView::moveToBeginningOfLineAndModifySelection(QOObject*) {
    move(kMoveLineStart, true);
}
void QOTextView::moveToEndOfLineAndModifySelection(QOObject*) {
    move(kMoveLineEnd, true);
}
void QOTextView::moveToLeftEndOfLineAndModifySelection(QOObject*) {
    move(kMoveLeftEnd, true);
}
void QOTextView::moveToRightEndOfLineAndModifySelection(QOObject*) {
    move(kMoveRightEnd, true);
}
void QOTextView::moveToBeginningOfParagraphAndModifySelection(QOObject*) {
    move(kMoveParagraphStart, true);
}
void QOTextView::moveToEndOfParagraphAndModifySelection(QOObject*) {
    move(kMoveParagraphEnd, true);
}
void QOTextView::moveToBeginningOfDocumentAndModifySelection(QOObject*) {
    move(kMoveDocumentStart, true);
}
void QOTextView::moveToEndOfDocumentAndModifySelection(QOObject*) {
    move(kMoveDocumentEnd, true);
}

// Needs a selectable view, not an editable one. The anchor goes to 0, so a later extending move
// shifts the end of the selection.
void QOTextView::selectAll(QOObject*) {
    if (!isSelectable()) return;
    fSelectedRange = {0, string()->length()};
    fAnchor = 0;
    selectionDidChange(false);
}

// ---------------------------------------------------------------------------------------------
// The pasteboard.

void QOTextView::copy(QOObject*) {
    if (!fSelectedRange.length) {
        QOApp->beep();
        return;
    }
    QOPasteboard* board = QOPasteboard::generalPasteboard();
    board->clearContents();
    board->setString_forType(string()->substringWithRange(fSelectedRange), QOPasteboardTypeString);
}

void QOTextView::cut(QOObject* sender) {
    // Both conditions are tested before copying, so a cut in a read-only view doesn't touch the
    // pasteboard.
    if (!fSelectedRange.length || !fEditable) {
        QOApp->beep();
        return;
    }
    // Copies first, since the deletion empties the selection that copy reads.
    copy(sender);
    replaceRangeAsUser(fSelectedRange, QOString::emptyString(), kOther);
}

void QOTextView::paste(QOObject*) {
    QOString* text = QOPasteboard::generalPasteboard()->stringForType(QOPasteboardTypeString);
    if (!text || !fEditable) {
        QOApp->beep();
        return;
    }
    QOStrong<QOString> keep(text);
    // A field takes one line of text: pasted breaks and tabs become spaces, NULs and halves of
    // surrogate pairs stay out. A text view of several lines takes the text as it is.
    if (fFieldEditor || fSingleLine) {
        text = OneLineText(text);
        // OneLineText may have made a new string; holding it here keeps it alive through the
        // delegate calls of the edit.
        keep = text;
    }
    // Pasted text takes the place of the marked text, as a commit would; undoing it goes back to
    // the text before the composition.
    if (hasMarkedText()) {
        // Saved before the edit, because the range to commit is built from the old location and
        // the new text's length. Nothing is committed if the edit is refused, and the marked text
        // stays.
        const QORange target = fMarkedRange;
        if (replaceRangeAsUser(target, text, kComposition))
            endComposition(true, {target.location, text->length()});
        return;
    }
    replaceRangeAsUser(fSelectedRange, text, kOther);
}

// Answers for the four commands whose state depends on this view, with the same conditions under
// which they would act; other actions go to QOView.
bool QOTextView::validateUserInterfaceItem(QOValidatedUserInterfaceItem* item) {
    if (!item) return false;
    const QOSel a = item->action();
    if (a == QOSel("copy:")) return fSelectedRange.length > 0;
    if (a == QOSel("cut:")) return fSelectedRange.length > 0 && fEditable;
    if (a == QOSel("paste:"))
        return fEditable && QOPasteboard::generalPasteboard()->stringForType(QOPasteboardTypeString);
    if (a == QOSel("selectAll:")) return isSelectable() && string()->length() > 0;
    return QOView::validateUserInterfaceItem(item);
}

bool QOTextView::validateMenuItem(QOMenuItem* item) {
    return item ? validateUserInterfaceItem(item) : false;
}

// ---------------------------------------------------------------------------------------------
// Completion.

QORange QOTextView::rangeForUserCompletion() const {
    const std::u16string_view text = string()->view();
    const size_t at = fSelectedRange.location;
    // Zero has to be ruled out before at - 1 is computed, as the unsigned subtraction would wrap.
    if (at == 0 || at > text.size()) return kNoRange;
    QOWordBreakIterator words(text);
    if (!words.isWordAt(at - 1)) return kNoRange;
    const QOTextRange r = words.rangeAt(at - 1);
    return {r.location, at - r.location};
}

// Asks the delegate for candidates, lets the user choose from the list and replaces the partial
// word as an undo step of its own. It does nothing while a list is already open, and beeps when
// there is no partial word, no candidate or no right to edit.
void QOTextView::complete(QOObject*) {
    QOStrong<QOTextView> keep(this);
    if (QOCompletionList::IsOpen()) return;
    const QORange partial = rangeForUserCompletion();
    const size_t length = string()->length();
    if (IsNotFound(partial) || !fEditable || QOMaxRange(partial) > length) {
        QOApp->beep();
        return;
    }
    long index = 0;
    QOArray* words = nullptr;
    QOObject* d = _delegateObject();
    // The delegate is used again after the list has closed, by which time others may have let go
    // of it.
    QOStrong<QOObject> keepDelegate(d);
    if (d && d->respondsToSelector(QOSel("textView:completions:forPartialWordRange:indexOfSelectedItem:")))
        if (auto* p = qo_protocol_cast<QOTextViewDelegate>(d))
            words = p->textView_completions_forPartialWordRange_indexOfSelectedItem(this, QOArray::array(),
                                                                                    partial, &index);
    if (!words || !words->count()) {
        QOApp->beep();
        return;
    }
    QOStrong<QOArray> candidates(words);
    // The delegate may set any index, so it is brought into the list. The count is at least one
    // here, which keeps the upper bound from falling below 0.
    index = std::clamp<long>(index, 0, static_cast<long>(words->count()) - 1);
    // Under the first rectangle of the range (the insertion point's when the range is empty).
    QORect anchor = firstRectForCharacterRange_actualRange(partial, nullptr);
    const QOCompletionList::Result result =
        QOCompletionList::Run(candidates.get(), index, anchor, window(), 0);
    if (result.index < 0) return; // dismissed: the typed word stays as it was
    auto* chosen = QOAsKind<QOString>(candidates->objectAtIndex(static_cast<QOUInteger>(result.index)));
    if (!chosen) return;
    QOStrong<QOString> keepChosen(chosen);
    // Tab also tells the delegate, which may read it as its own command while the list is up.
    if (result.how == QOCompletionList::Choice::Tab && d)
        if (auto* p = qo_protocol_cast<QOTextViewDelegate>(d);
            p && d->respondsToSelector(QOSel("textView:doCommandBySelector:")))
            p->textView_doCommandBySelector(this, QOSel("insertTab:"));
    // The text may have changed while the list was up or in the delegate's Tab command, so the
    // range found earlier is checked against the present length.
    if (QOMaxRange(partial) > string()->length()) return;
    if (!replaceRangeAsUser(partial, chosen, kOther)) return;
    const size_t end = partial.location + chosen->length();
    fSelectedRange = {end, 0};
    fAnchor = end;
    selectionDidChange(true);
}

// ---------------------------------------------------------------------------------------------
// Marked text.

void QOTextView::insertText_replacementRange(QOObject* text, QORange replacementRange) {
    QOStrong<QOTextView> keep(this);
    QOStrong<QOObject> keepText(text);
    const size_t n = string()->length();
    // Text for another range than the marked one commits the marked text as it is first.
    if (hasMarkedText() && !IsNotFound(replacementRange) && Clamp(replacementRange, n) != fMarkedRange)
        unmarkText();
    if (hasMarkedText()) {
        // Kept from before the edit, since the committed range starts here but has the new text's
        // length. If three marked units at 4 become two, {4, 2} is committed, and undo swaps that
        // for the text from before the composition.
        const QORange target = fMarkedRange;
        if (!replaceRangeAsUser(target, text, kComposition)) {
            // The commit is refused whole: nothing of it goes in.
            restoreBeforeComposition();
            return;
        }
        const size_t len = PlainOf(text) ? PlainOf(text)->length() : 0;
        endComposition(true, {target.location, len});
        return;
    }
    // n is still right after unmarkText, which ends the composition without changing the
    // characters.
    const QORange target = IsNotFound(replacementRange) ? fSelectedRange : Clamp(replacementRange, n);
    replaceRangeAsUser(target, text, kInsert);
}

// Shows or updates the text being composed. Each call replaces the previous marked text, while
// fComposition keeps the state from before the first one. selectedRange counts from the start of
// the marked text, not of the document.
void QOTextView::setMarkedText_selectedRange_replacementRange(QOObject* text, QORange selectedRange,
                                                              QORange replacementRange) {
    QOStrong<QOTextView> keep(this);
    QOStrong<QOObject> keepText(text);
    if (!fEditable) return;
    QOString* plain = PlainOf(text);
    const size_t len = plain ? plain->length() : 0;
    const size_t n = string()->length();
    if (!len) {
        // The composition ends with nothing: the text is as it was before it began.
        if (hasMarkedText()) restoreBeforeComposition();
        return;
    }
    // Marking another range than the marked one commits the marked text as it is and begins anew.
    if (hasMarkedText() && !IsNotFound(replacementRange) && Clamp(replacementRange, n) != fMarkedRange)
        unmarkText();
    const QORange target = !IsNotFound(replacementRange) ? Clamp(replacementRange, n)
                           : hasMarkedText()             ? fMarkedRange
                                                         : fSelectedRange;
    const bool starting = !hasMarkedText();
    if (starting) {
        // Closes the typing step, so that text typed after the composition doesn't join a step
        // from before it.
        breakUndoCoalescing();
        // Saved before the first replacement destroys this text; both the undo step and a cancel
        // are built from it.
        fComposition = std::make_unique<Composition>(
            Composition{target, textStorage()->attributedSubstringFromRange(target), fSelectedRange});
    }
    // Only the plain characters are passed, so the marked text takes the attributes for new text;
    // the clause attribute is read separately below.
    if (!replaceRangeAsUser(target, plain, kComposition)) {
        // Only a composition begun by this call is dropped. When an update is refused, the earlier
        // marked text and its saved state go on.
        if (starting) fComposition.reset();
        return;
    }
    fMarkedRange = {target.location, len};
    fClauses.clear();
    if (auto* a = QOAsKind<QOAttributedString>(text)) {
        // Each run that carries the attribute becomes a clause, with its range counted from the
        // start of the marked text.
        a->enumerateAttribute_inRange_options_usingBlock(QOMarkedClauseSegmentAttributeName, {0, len}, 0,
                                                         [&](QOObject* v, QORange r, bool*) {
                                                             if (v) fClauses.push_back({r, false});
                                                         });
    }
    // The input method's range is cut to the text: with len 3, {2, 5} becomes {2, 1}.
    const size_t selLoc = std::min<size_t>(selectedRange.location, len);
    const size_t selLen = std::min<size_t>(selectedRange.length, len - selLoc);
    // The clause the caret stands in is the one being converted.
    for (MarkedClause& c : fClauses)
        c.selected = selLoc >= c.range.location && selLoc < QOMaxRange(c.range);
    // Replaces the caret that replaceRangeAsUser left after the text with the input method's own
    // selection, moved to document positions.
    fSelectedRange = {target.location + selLoc, selLen};
    fAnchor = fSelectedRange.location;
    selectionDidChange(true);
}

// Accepts the marked text as it stands; the characters stay and only the composition ends.
void QOTextView::unmarkText() {
    if (!hasMarkedText()) return;
    endComposition(true, fMarkedRange);
}

// Closes the composition without touching the characters. committed is the range its final text
// fills, which may differ in length from fMarkedRange. The step must be registered before the
// fields are cleared, since it is built from fComposition.
void QOTextView::endComposition(bool keepText, QORange committed) {
    // One undo step for the whole composition: back to the text it replaced.
    if (keepText && fComposition)
        if (QOUndoManager* manager = undoManager())
            registerSwap(manager, std::make_shared<Swap>(
                                      Swap{committed, fComposition->text, fComposition->selection}));
    fMarkedRange = kNoRange;
    fClauses.clear();
    fComposition.reset();
    setNeedsDisplay(true);
}

// Cancels the composition by putting back the text and the selection it replaced. It registers no
// undo step, since the edits of kind kComposition recorded none, and it doesn't ask the delegate
// for permission.
void QOTextView::restoreBeforeComposition() {
    QOStrong<QOTextView> keep(this);
    QOTextStorage* storage = textStorage();
    const QORange marked = Clamp(fMarkedRange, storage->length());
    // The saved state is moved out and the marked range cleared before the storage changes, so
    // code called during the change finds no composition in progress.
    std::unique_ptr<Composition> composition = std::move(fComposition);
    fMarkedRange = kNoRange;
    fClauses.clear();
    if (composition) {
        storage->replaceCharactersInRange_withAttributedString(marked, composition->text.get());
        fSelectedRange = Clamp(composition->selection, storage->length());
    } else {
        // With no saved state, the marked characters are removed and the caret stays where they
        // began.
        storage->deleteCharactersInRange(marked);
        fSelectedRange = {marked.location, 0};
    }
    fAnchor = fSelectedRange.location;
    selectionDidChange(true);
    if (fHorizontallyResizable || fVerticallyResizable) sizeToFit();
    didChangeText();
}
