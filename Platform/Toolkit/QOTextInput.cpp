/*
 * Routes key-downs through an input engine and carries the engine's composed text back to the
 * client. A key enters at handleEvent; an engine that takes it may report through preeditChanged
 * or commit, which the context turns into marked or inserted text, while a declined key goes to
 * the key bindings. The context holds its engine and the engine only points back, so that pointer
 * is cleared before the context goes. One file-wide pointer names the active context.
 */
#include "Platform/Toolkit/QOTextInput.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOKeyBindings.h"
#include "Platform/Toolkit/QOResponder.h"

#include <algorithm>

QO_DEFINE_PROTOCOL(QOTextInputClient,
                   {"insertText:replacementRange:", "doCommandBySelector:",
                    "setMarkedText:selectedRange:replacementRange:", "unmarkText", "selectedRange",
                    "markedRange", "hasMarkedText",
                    "attributedSubstringForProposedRange:actualRange:", "validAttributesForMarkedText",
                    "firstRectForCharacterRange:actualRange:", "characterIndexForPoint:"})

QO_DEFINE_CLASS(QOInputMethod, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(QOTextInputContext, QOObject)
QO_METHOD(handleEvent, "handleEvent:")
QO_METHOD(discardMarkedText, "discardMarkedText")
QO_METHOD(invalidateCharacterCoordinates, "invalidateCharacterCoordinates")
QO_METHOD(activate, "activate")
QO_METHOD(deactivate, "deactivate")
QO_END_CLASS

QO_DEFINE_CLASS(QOScriptedInputMethod, QOInputMethod)
QO_END_CLASS

// ---------------------------------------------------------------------------------------------
// The engine.

namespace {
// A function-local static is built on first use, so a factory can be set during another file's
// static initialisation, whatever the order.
QOInputMethod::Factory& TheFactory() {
    static QOInputMethod::Factory sFactory;
    return sFactory;
}
QOTextInputContext* gCurrent = nullptr; // borrowed: a context leaves before it goes
} // namespace

void QOInputMethod::SetFactory(Factory factory) {
    TheFactory() = std::move(factory);
}

QOInputMethod* QOInputMethod::newDefaultInputMethod() {
    return TheFactory() ? TheFactory()() : nullptr;
}

void QOInputMethod::preeditChanged(const QOString* text, const std::vector<QOInputMethodClause>& clauses,
                                   size_t caret) {
    if (fContext) fContext->_preeditChanged(text, clauses, caret);
}

void QOInputMethod::commit(const QOString* text) {
    if (fContext) fContext->_commit(text);
}

QOString* QOInputMethod::surroundingText(size_t* cursor) const {
    if (cursor) *cursor = 0;
    QOTextInputClient* client = fContext ? fContext->client() : nullptr;
    if (!client) return QOString::emptyString();
    const QORange sel = client->selectedRange();
    // The paragraph around the selection is enough for every engine.
    QORange actual{0, 0};
    // Asks for up to 256 units on either side of the selection: for {1000, 10} that is {744, 522},
    // ending at 1266. If the answer starts at 744, the cursor becomes 256. Near the start of the
    // text the location stops at 0 instead of wrapping below it.
    QOAttributedString* s = client->attributedSubstringForProposedRange_actualRange(
        {sel.location > 256 ? sel.location - 256 : 0, 512 + sel.length}, &actual);
    if (!s) return QOString::emptyString();
    if (cursor) *cursor = sel.location >= actual.location ? sel.location - actual.location : 0;
    return s->string();
}

void QOInputMethod::deleteSurrounding(long offset, size_t count) {
    QOTextInputClient* client = fContext ? fContext->client() : nullptr;
    if (!client || !count) return;
    // Worked out as signed, since the offset may be negative: selection start 10 with offset -3
    // and count 3 replaces {7, 3} with nothing. Start 2 with offset -3 gives -1, and the whole
    // request is dropped.
    const long start = static_cast<long>(client->selectedRange().location) + offset;
    if (start < 0) return;
    client->insertText_replacementRange(QOString::emptyString(), {static_cast<QOUInteger>(start), count});
}

// ---------------------------------------------------------------------------------------------
// The context.

QOTextInputContext::QOTextInputContext() = default;

// An engine that someone else still holds drops its reports once its context is null, instead of
// calling a dead object. No focusOut is sent here.
QOTextInputContext::~QOTextInputContext() {
    if (gCurrent == this) gCurrent = nullptr;
    if (fInputMethod) fInputMethod->_setContext(nullptr);
}

QOTextInputContext* QOTextInputContext::initWithClient(QOTextInputClient* client) {
    fClient = client;
    if (QOInputMethod* engine = QOInputMethod::newDefaultInputMethod())
        setInputMethod(QOStrong<QOInputMethod>::Adopt(engine));
    return this;
}

void QOTextInputContext::setInputMethod(QOInputMethod* method) {
    // The old engine is detached before the assignment, which may release its last reference.
    if (fInputMethod) fInputMethod->_setContext(nullptr);
    fInputMethod = method;
    if (method) method->_setContext(this);
}

bool QOTextInputContext::handleEvent(QOEvent* event) {
    if (!event || event->type() != QOEventTypeKeyDown || !fClient) return false;
    // Handling a key can make the client let go of its context, and members are still used after
    // the engine's call; this reference keeps the object alive until the return.
    QOStrong<QOTextInputContext> keep(this);
    if (fInputMethod && fInputMethod->filterKeyEvent(event)) {
        ++fEngineKeys;
        return true;
    }
    // For a responder the binding only decides the answer, as interpretKeyEvents gets the event
    // itself. Any other client has the command or the characters sent to it directly.
    const QOKeyBinding binding = QOKeyBindingForEvent(event);
    if (binding.kind == QOKeyBinding::kNone) return false;
    auto* responder = static_cast<QOResponder*>(
        fClient->qoObject()->isKindOfClass(QOResponder::Class()) ? fClient->qoObject() : nullptr);
    if (responder) {
        responder->interpretKeyEvents(QOArray::arrayWithObject(event));
    } else if (binding.kind == QOKeyBinding::kCommand) {
        fClient->doCommandBySelector(binding.command);
    } else {
        fClient->insertText_replacementRange(event->characters(), {static_cast<QOUInteger>(kQONotFound), 0});
    }
    return true;
}

void QOTextInputContext::discardMarkedText() {
    // An engine's reset need not report back (the scripted one only clears its buffer), so the
    // client's marked text is removed separately. The engine is reset even without a client.
    if (fInputMethod) fInputMethod->reset();
    if (fClient && fClient->hasMarkedText())
        fClient->setMarkedText_selectedRange_replacementRange(QOString::emptyString(), {0, 0},
                                                              {static_cast<QOUInteger>(kQONotFound), 0});
}

void QOTextInputContext::invalidateCharacterCoordinates() {
    if (!fInputMethod || !fClient) return;
    fInputMethod->setCursorLocation(
        fClient->firstRectForCharacterRange_actualRange(fClient->selectedRange(), nullptr));
}

void QOTextInputContext::activate() {
    if (gCurrent == this && fActive) return;
    // The previous context goes first, so its engine hears focusOut before this one hears focusIn.
    // Its deactivate also clears gCurrent, which is why the pointer is set afterwards.
    if (gCurrent && gCurrent != this) gCurrent->deactivate();
    gCurrent = this;
    fActive = true;
    if (fInputMethod) fInputMethod->focusIn();
    invalidateCharacterCoordinates();
}

void QOTextInputContext::deactivate() {
    if (!fActive) return;
    fActive = false;
    if (gCurrent == this) gCurrent = nullptr;
    if (fInputMethod) fInputMethod->focusOut();
}

QOTextInputContext* QOTextInputContext::currentInputContext() {
    return gCurrent;
}

void QOTextInputContext::_keyboardSelectionDidChange() {
    // The composition is dropped before observers hear of the switch; the notification goes out
    // even when no context is active.
    if (gCurrent) gCurrent->discardMarkedText();
    QONotificationCenter::defaultCenter()->postNotificationName_object(
        QOTextInputContextKeyboardSelectionDidChangeNotification, nullptr);
}

void QOTextInputContext::_preeditChanged(const QOString* text,
                                         const std::vector<QOInputMethodClause>& clauses, size_t caret) {
    if (!fClient) return;
    QOStrong<QOTextInputContext> keep(this);
    const QORange none{static_cast<QOUInteger>(kQONotFound), 0};
    if (!text || text->length() == 0) {
        if (fClient->hasMarkedText())
            fClient->setMarkedText_selectedRange_replacementRange(QOString::emptyString(), {0, 0}, none);
        return;
    }
    QOStrong<QOMutableAttributedString> marked =
        QOStrong<QOMutableAttributedString>::Adopt((new QOMutableAttributedString)->initWithString(text));
    long index = 0;
    // Clauses are numbered 0, 1, 2 in the order given, so neighbouring clauses carry different
    // values and stay separate attribute runs. The selected flag is not passed on.
    for (const QOInputMethodClause& c : clauses) {
        const QORange r{std::min<QOUInteger>(c.range.location, text->length()), c.range.length};
        marked->addAttribute_value_range(QOMarkedClauseSegmentAttributeName,
                                         QONumber::numberWithInteger(index++), r);
    }
    // A caret past the end is brought back to it: caret 9 in four units of text becomes 4.
    caret = std::min(caret, text->length());
    fClient->setMarkedText_selectedRange_replacementRange(marked.get(), {caret, 0}, none);
    invalidateCharacterCoordinates();
}

void QOTextInputContext::_commit(const QOString* text) {
    if (!fClient) return;
    QOStrong<QOTextInputContext> keep(this);
    // The not-found location lets the client replace its marked text, so the pre-edit gives way to
    // the commit. A null text is passed as an empty string.
    fClient->insertText_replacementRange(const_cast<QOString*>(text ? text : QOString::emptyString()),
                                         {static_cast<QOUInteger>(kQONotFound), 0});
    invalidateCharacterCoordinates();
}

// ---------------------------------------------------------------------------------------------
// The scripted engine.

bool QOScriptedInputMethod::filterKeyEvent(QOEvent* event) {
    return fHandler ? fHandler(*this, event) : false;
}

void QOScriptedInputMethod::reset() {
    ++fResets;
    fPreedit.clear();
}

void QOScriptedInputMethod::setPreedit(const QOString* text, const std::vector<QOInputMethodClause>& clauses,
                                       size_t caret) {
    fPreedit = text ? std::u16string(text->view()) : std::u16string();
    preeditChanged(text, clauses, caret);
}

void QOScriptedInputMethod::commitText(const QOString* text) {
    fPreedit.clear();
    commit(text);
}

void QOScriptedInputMethod::cancel() {
    fPreedit.clear();
    preeditChanged(QOString::emptyString(), {}, 0);
}

// Typing a, b, space marks "a", then "ab", then inserts "AB" without the space. The lambda
// captures nothing and keeps its state in the engine's buffer, so one handler can serve several
// engines.
QOScriptedInputMethod::Handler QOScriptedInputMethod::UppercasingScript() {
    return [](QOScriptedInputMethod& engine, QOEvent* event) -> bool {
        QOString* chars = event->characters();
        if (!chars || !chars->length()) return false;
        // Tested before the letters, so Command-C is left to the key bindings and not composed as
        // a letter, even during a composition.
        if (event->modifierFlags() & (QOEventModifierFlagCommand | QOEventModifierFlagControl)) return false;
        const char16_t c = chars->characterAtIndex(0);
        std::u16string preedit = engine.preedit();
        auto show = [&](const std::u16string& text) {
            QOString* s = QOString::stringWithCharacters(text.data(), text.size());
            engine.setPreedit(s, {{{0, text.size()}, true}}, text.size());
        };
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            preedit.push_back(c);
            show(preedit);
            return true;
        }
        // With nothing composed, space, Return, Escape and the delete keys are left to the key
        // bindings. Past this line preedit holds at least one unit, which pop_back below relies
        // on.
        if (preedit.empty()) return false;
        if (c == u' ' || c == QOCarriageReturnCharacter) {
            std::u16string out = preedit;
            for (char16_t& u : out)
                if (u >= u'a' && u <= u'z') u = static_cast<char16_t>(u - u'a' + u'A');
            engine.commitText(QOString::stringWithCharacters(out.data(), out.size()));
            return true;
        }
        if (c == QOEscapeCharacter) {
            engine.cancel();
            return true;
        }
        if (c == QODeleteCharacter || c == QOBackspaceCharacter) {
            preedit.pop_back();
            if (preedit.empty())
                engine.cancel();
            else
                show(preedit);
            return true;
        }
        return true; // other keys are taken while composing
    };
}
