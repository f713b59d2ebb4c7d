// Typed and edited text: edits of a text storage checked after each step against a plain model (a
// unit and a map of attributes per character), and keys typed into a text view in a window, after
// which the selection, the layout and undo must hold: undoing every step gives the first text back
// and redoing every step the text at the end of the history.
//
// Input, by lines: 0 the text the storage and the view start with; then one edit a line:
//   "r LOC LEN TEXT"  replace characters          "x LOC LEN"        delete characters
//   "s LOC LEN V"     set the attributes {a: V}   "+ LOC LEN V"      add the attribute b = V
//   "- LOC LEN"       remove the attribute a      "i LOC V TEXT"     insert TEXT with {a: V}
//   "k FLAGS TEXT"    type TEXT's units as key-downs with the modifier flags FLAGS (Shift 1,
//                     Control 2, Option 4, Command 8)
//   "m LOC LEN TEXT"  mark TEXT (a composition) in place of the range, "c TEXT" commit it,
//   "u"               unmark
// and, in a single-line text field of a second window, edited through its field editor:
//   "p TEXT"          paste TEXT (each "|" a line feed)   "P LOC LEN"        select the range
//   "K FLAGS TEXT"    type TEXT's keys: printable ASCII, Backspace, Delete and the function keys
// after each of which the field holds no line or paragraph break, tab, NUL or unpaired surrogate,
// and its selection splits no surrogate pair or composed character.
// Numbers are decimal; anything else reads as 0 (see the support's Number).
#include "support/FuzzSupport.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Text/QOUnicodeText.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOLayoutManager.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOTextStorage.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOUndoManager.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using rovanfuzz::Number;
using rovanfuzz::Show;
using rovanfuzz::Units;

namespace {

using Attrs = std::map<std::string, long>;

struct Model {
    std::u16string text;
    std::vector<Attrs> attrs;
};

QODictionary* Dict(const Attrs& a) {
    QOMutableDictionary* d = QOMutableDictionary::dictionary();
    for (const auto& [k, v] : a)
        d->setObject_forKey(QONumber::numberWithInteger(v), QOString::stringWithUTF8String(k.c_str()));
    return d;
}

Attrs FromDict(QODictionary* d) {
    Attrs a;
    if (!d) return a;
    for (auto [key, value] : d->entries())
        a[static_cast<QOString*>(key)->utf8()] = static_cast<QONumber*>(value)->integerValue();
    return a;
}

void Clamp(long loc, long len, size_t n, size_t* l, size_t* e) {
    const size_t ul = static_cast<size_t>(loc), un = static_cast<size_t>(len);
    *l = std::min(ul, n);
    *e = *l + std::min(un, n - *l);
}

void ModelReplace(Model& m, size_t loc, size_t end, const std::u16string& with, const Attrs* given) {
    const size_t n = m.text.size();
    Attrs a;
    if (given)
        a = *given;
    else if (n)
        a = m.attrs[end > loc ? loc : (loc ? loc - 1 : 0)];
    m.text.replace(loc, end - loc, with);
    m.attrs.erase(m.attrs.begin() + long(loc), m.attrs.begin() + long(end));
    m.attrs.insert(m.attrs.begin() + long(loc), with.size(), a);
}

void CheckStorage(QOTextStorage* s, const Model& m) {
    QO_FATAL_CHECK(std::u16string(s->string()->view()) == m.text,
                   "the storage's text is " + Show(s->string()) + ", the model's " + Show(m.text));
    size_t at = 0;
    for (const auto& run : s->_runs()) {
        QO_FATAL_CHECK(run.end > at, "an empty run");
        at = run.end;
    }
    QO_FATAL_CHECK(at == m.text.size(), "the runs do not cover the text");
    for (size_t i = 0; i + 1 < s->_runs().size(); ++i)
        QO_FATAL_CHECK(!s->_runs()[i].attributes->isEqual(s->_runs()[i + 1].attributes.get()),
                       "neighbouring runs with equal attributes");
    for (size_t i = 0; i < m.text.size(); ++i)
        QO_FATAL_CHECK(FromDict(s->attributesAtIndex_effectiveRange(i, nullptr)) == m.attrs[i],
                       "attributes differ at " + std::to_string(i));
}

// The view's selection lies in its text, its layout covers the text it laid out in order.
void CheckView(QOTextView* view) {
    const size_t n = view->string()->length();
    const QORange sel = view->selectedRange();
    QO_FATAL_CHECK(sel.location <= n && sel.length <= n - sel.location, "the selection leaves the text");
    if (view->hasMarkedText()) {
        const QORange marked = view->markedRange();
        QO_FATAL_CHECK(marked.location <= n && marked.length <= n - marked.location,
                       "marked text leaves the text");
    }
    size_t next = 0;
    for (const auto& f : view->layoutManager()->_fragments()) {
        QO_FATAL_CHECK(f.range.location == next, "line fragments leave a gap");
        next = QOMaxRange(f.range);
    }
    QO_FATAL_CHECK(next <= n, "line fragments run past the text");
    const QORect caret = view->layoutManager()->_insertionPointRectForCharacterIndex(sel.location);
    QO_FATAL_CHECK(caret.origin.x == caret.origin.x && caret.origin.y == caret.origin.y,
                   "the caret is not a number");
}

QOWindow* TheWindow() {
    static QOWindow* const sWindow = [] {
        QOWindow* w = (new QOWindow)
                          ->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 0, 300, 200),
                                                                        QOWindowStyleMaskTitled,
                                                                        QOBackingStoreBuffered, false);
        w->makeKeyAndOrderFront(nullptr);
        return w;
    }();
    return sWindow;
}

QOEvent* KeyDown(char16_t unit, long flags, QOWindow* window = TheWindow()) {
    QOEventModifierFlags f = 0;
    if (flags & 1) f |= QOEventModifierFlagShift;
    if (flags & 2) f |= QOEventModifierFlagControl;
    if (flags & 4) f |= QOEventModifierFlagOption;
    if (flags & 8) f |= QOEventModifierFlagCommand;
    QOString* chars = QOString::stringWithCharacters(&unit, 1);
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, f, 0, window->windowNumber(), nullptr, chars, chars, false, 0);
}

// The second window, with a single-line text field (its key view loop is the field alone).
QOTextField* TheField() {
    static QOTextField* const sField = [] {
        QOWindow* w = (new QOWindow)
                          ->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 320, 300, 60),
                                                                        QOWindowStyleMaskTitled,
                                                                        QOBackingStoreBuffered, false);
        w->orderFront(nullptr);
        auto* field =
            static_cast<QOTextField*>((new QOTextField)->initWithFrame(QOMakeRect(10, 20, 200, 22)));
        field->setUsesSingleLineMode(true);
        w->contentView()->addSubview(field);
        return field;
    }();
    return sField;
}

// The field's editor, editing again when a key ended it.
QOTextView* FieldEditor() {
    QOTextField* field = TheField();
    if (!field->currentEditor()) field->window()->makeFirstResponder(field);
    QO_FATAL_CHECK(field->currentEditor(), "the field does not edit");
    return field->currentEditor();
}

// One line of text: no line or paragraph break, tab, NUL or unpaired surrogate.
void CheckOneLine(std::u16string_view text, const char* what) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool pair = U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1]);
        QO_FATAL_CHECK(pair || !U16_IS_SURROGATE(c),
                       std::string(what) + " holds an unpaired surrogate: " + Show(text));
        QO_FATAL_CHECK(c != 0 && c != u'\t' && c != u'\n' && c != u'\r' && c != 0x0B && c != 0x0C &&
                           c != 0x85 && c != 0x2028 && c != 0x2029,
                       std::string(what) + " holds a break, tab or NUL: " + Show(text));
        if (pair) ++i;
    }
}

void CheckField() {
    QOTextField* field = TheField();
    CheckOneLine(field->stringValue()->view(), "the field's value");
    QOTextView* editor = field->currentEditor();
    if (!editor) return;
    const std::u16string_view text = editor->string()->view();
    CheckOneLine(text, "the field editor");
    const QORange sel = editor->selectedRange();
    QO_FATAL_CHECK(sel.location <= text.size() && sel.length <= text.size() - sel.location,
                   "the field's selection leaves its text");
    const QOTextRange whole = QOTextComposedCharacterRangeFor(text, {sel.location, sel.length});
    QO_FATAL_CHECK(sel.length ? (whole.location == sel.location && whole.length == sel.length)
                              : QOTextComposedCharacterRangeAt(text, sel.location).location == sel.location,
                   "the field's selection " + std::to_string(sel.location) + "+" +
                       std::to_string(sel.length) + " splits a character of " + Show(text));
}

// Whether a key of the field's typing is one a keyboard sends here.
bool IsFieldKey(char16_t c) {
    return (c >= 0x20 && c < 0x7F) || c == 0x7F || c == 0x08 || (c >= 0xF700 && c <= 0xF8FF);
}

// The rest of a line after `skip` space-separated fields.
std::string_view After(std::string_view line, int skip) {
    size_t at = 0;
    for (int i = 0; i < skip; ++i) {
        const size_t space = line.find(' ', at);
        if (space == std::string_view::npos) return {};
        at = space + 1;
    }
    return line.substr(at);
}

std::string_view Field(std::string_view line, int index) {
    std::string_view rest = After(line, index);
    return rest.substr(0, rest.find(' '));
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    Lines lines(data, size);
    const std::u16string initial = Units(lines[0]);
    Model m{initial, std::vector<Attrs>(initial.size())};
    QOStrong<QOTextStorage> storage = QOStrong<QOTextStorage>::Adopt(
        (new QOTextStorage)->initWithString(QOString::stringWithCharacters(initial.data(), initial.size())));

    QOWindow* window = TheWindow();
    QOStrong<QOTextView> view =
        QOStrong<QOTextView>::Adopt((new QOTextView)->initWithFrame(QOMakeRect(0, 0, 200, 100)));
    view->setAllowsUndo(true);
    window->contentView()->addSubview(view.get());
    window->makeFirstResponder(view.get());
    view->setString(QOString::stringWithCharacters(initial.data(), initial.size()));
    window->undoManager()->removeAllActions();
    // The field starts empty, not editing.
    QOTextField* field = TheField();
    field->abortEditing();
    field->setStringValue(QOString::emptyString());
    field->window()->makeFirstResponder(nullptr);
    if (QOUndoManager* fieldUndo = field->window()->undoManager()) fieldUndo->removeAllActions();

    for (size_t li = 1; li < lines.count() && li < 200; ++li) {
        std::string_view line = lines[li];
        if (line.empty()) continue;
        const long a = Number(Field(line, 1)), b = Number(Field(line, 2));
        size_t loc = 0, end = 0;
        Clamp(a, b, m.text.size(), &loc, &end);
        switch (line[0]) {
        case 'r': {
            const std::u16string with = Units(After(line, 3));
            storage->replaceCharactersInRange_withString(
                {static_cast<QOUInteger>(a), static_cast<QOUInteger>(b)},
                QOString::stringWithCharacters(with.data(), with.size()));
            ModelReplace(m, loc, end, with, nullptr);
            break;
        }
        case 'x':
            storage->deleteCharactersInRange({static_cast<QOUInteger>(a), static_cast<QOUInteger>(b)});
            ModelReplace(m, loc, end, u"", nullptr);
            break;
        case 'i': {
            const std::u16string with = Units(After(line, 3));
            const Attrs attrs{{"a", b}};
            QOStrong<QOAttributedString> piece = QOStrong<QOAttributedString>::Adopt(
                (new QOAttributedString)
                    ->initWithString_attributes(QOString::stringWithCharacters(with.data(), with.size()),
                                                Dict(attrs)));
            storage->insertAttributedString_atIndex(piece.get(), static_cast<size_t>(a));
            const size_t at = std::min(static_cast<size_t>(a), m.text.size());
            ModelReplace(m, at, at, with, &attrs);
            break;
        }
        case 's': {
            const Attrs attrs{{"a", Number(Field(line, 3))}};
            storage->setAttributes_range(Dict(attrs),
                                         {static_cast<QOUInteger>(a), static_cast<QOUInteger>(b)});
            for (size_t i = loc; i < end; ++i)
                m.attrs[i] = attrs;
            break;
        }
        case '+': {
            const long v = Number(Field(line, 3));
            storage->addAttribute_value_range(QOSTR("b"), QONumber::numberWithInteger(v),
                                              {static_cast<QOUInteger>(a), static_cast<QOUInteger>(b)});
            for (size_t i = loc; i < end; ++i)
                m.attrs[i]["b"] = v;
            break;
        }
        case '-':
            storage->removeAttribute_range(QOSTR("a"),
                                           {static_cast<QOUInteger>(a), static_cast<QOUInteger>(b)});
            for (size_t i = loc; i < end; ++i)
                m.attrs[i].erase("a");
            break;
        case 'k':
            for (char16_t unit : Units(After(line, 2)))
                window->sendEvent(KeyDown(unit, a));
            break;
        case 'm': {
            const std::u16string with = Units(After(line, 3));
            view->setMarkedText_selectedRange_replacementRange(
                QOString::stringWithCharacters(with.data(), with.size()), {with.size(), 0},
                {static_cast<QOUInteger>(a), static_cast<QOUInteger>(b)});
            break;
        }
        case 'c': {
            const std::u16string with = Units(After(line, 1));
            view->insertText_replacementRange(QOString::stringWithCharacters(with.data(), with.size()),
                                              {static_cast<QOUInteger>(kQONotFound), 0});
            break;
        }
        case 'u':
            view->unmarkText();
            break;
        case 'p': {
            std::u16string pasted = Units(After(line, 1));
            std::replace(pasted.begin(), pasted.end(), u'|', u'\n');
            QOPasteboard* board = QOPasteboard::generalPasteboard();
            board->clearContents();
            board->setString_forType(QOString::stringWithCharacters(pasted.data(), pasted.size()),
                                     QOPasteboardTypeString);
            FieldEditor()->paste(nullptr);
            break;
        }
        case 'P':
            FieldEditor()->setSelectedRange({static_cast<QOUInteger>(a), static_cast<QOUInteger>(b)});
            break;
        case 'K': {
            QOWindow* w = FieldEditor()->window();
            for (char16_t unit : Units(After(line, 2)))
                if (IsFieldKey(unit)) w->sendEvent(KeyDown(unit, a, w));
            break;
        }
        default:
            break;
        }
        CheckStorage(storage.get(), m);
        CheckView(view.get());
        CheckField();
    }

    // Undoing every step gives the first text back; redoing every step the last one (the end of
    // the history: the keys may have undone steps that are still there to redo).
    view->unmarkText();
    QOUndoManager* undo = window->undoManager();
    undo->_endEventGroup();
    for (int guard = 0; undo->canRedo() && guard < 10000; ++guard)
        undo->redo();
    const std::u16string last(view->string()->view());
    for (int guard = 0; undo->canUndo() && guard < 10000; ++guard)
        undo->undo();
    QO_FATAL_CHECK(std::u16string(view->string()->view()) == initial,
                   "undoing everything gives " + Show(view->string()) + ", not the first text " +
                       Show(initial));
    for (int guard = 0; undo->canRedo() && guard < 10000; ++guard)
        undo->redo();
    QO_FATAL_CHECK(std::u16string(view->string()->view()) == last,
                   "redoing everything gives " + Show(view->string()) + ", not the last text " + Show(last));
    CheckView(view.get());
    window->makeFirstResponder(nullptr);
    view->removeFromSuperview();
    undo->removeAllActions();
}
