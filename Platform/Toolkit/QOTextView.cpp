// Text views: the text system they hold, settings, size, selection, drawing, the insertion point,
// responders and mouse, text input and accessibility. Editing commands are in
// QOTextViewEditing.cpp.
#include "Platform/Toolkit/QOTextView.h"

#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Text/QOUnicodeText.h"
#include "Platform/Text/QOWordBreakIterator.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOLayoutManager.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOParagraphStyle.h"
#include "Platform/Toolkit/QOTextContainer.h"
#include "Platform/Toolkit/QOTextStorage.h"
#include "Platform/Toolkit/QOTextSystemPrivate.h"
#include "Platform/Toolkit/QOTextViewPrivate.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_PROTOCOL(QOTextViewDelegate, {})

// The insertion point's timer holds this, not the view: the view may go while the timer waits.
class QOInsertionPointTrampoline : public QOObject {
    QO_CLASS(QOInsertionPointTrampoline, QOObject)
public:
    QOWeak<QOTextView> view;
    void blink(QOTimer* timer) {
        // Locking holds the view for the length of the call; once the view is gone, a tick does
        // nothing.
        if (QOStrong<QOTextView> v = view.lock()) v->_blinkInsertionPoint(timer);
    }

protected:
    ~QOInsertionPointTrampoline() override = default;
};

QO_DEFINE_CLASS(QOInsertionPointTrampoline, QOObject)
QO_METHOD(blink, "blink:")
QO_END_CLASS

QO_DEFINE_CLASS(QOTextView, QOView)
QO_ADOPTS(QOTextInputClient)
QO_METHOD(insertText, "insertText:")
QO_METHOD(insertNewline, "insertNewline:")
QO_METHOD(insertNewlineIgnoringFieldEditor, "insertNewlineIgnoringFieldEditor:")
QO_METHOD(insertTab, "insertTab:")
QO_METHOD(insertTabIgnoringFieldEditor, "insertTabIgnoringFieldEditor:")
QO_METHOD(insertBacktab, "insertBacktab:")
QO_METHOD(insertLineBreak, "insertLineBreak:")
QO_METHOD(insertParagraphSeparator, "insertParagraphSeparator:")
QO_METHOD(insertContainerBreak, "insertContainerBreak:")
QO_METHOD(deleteBackward, "deleteBackward:")
QO_METHOD(deleteForward, "deleteForward:")
QO_METHOD(deleteWordBackward, "deleteWordBackward:")
QO_METHOD(deleteWordForward, "deleteWordForward:")
QO_METHOD(deleteToBeginningOfLine, "deleteToBeginningOfLine:")
QO_METHOD(deleteToEndOfLine, "deleteToEndOfLine:")
QO_METHOD(deleteToBeginningOfParagraph, "deleteToBeginningOfParagraph:")
QO_METHOD(deleteToEndOfParagraph, "deleteToEndOfParagraph:")
QO_METHOD(moveLeft, "moveLeft:")
QO_METHOD(moveRight, "moveRight:")
QO_METHOD(moveForward, "moveForward:")
QO_METHOD(moveBackward, "moveBackward:")
QO_METHOD(moveUp, "moveUp:")
QO_METHOD(moveDown, "moveDown:")
QO_METHOD(moveWordLeft, "moveWordLeft:")
QO_METHOD(moveWordRight, "moveWordRight:")
QO_METHOD(moveWordForward, "moveWordForward:")
QO_METHOD(moveWordBackward, "moveWordBackward:")
QO_METHOD(moveToBeginningOfLine, "moveToBeginningOfLine:")
QO_METHOD(moveToEndOfLine, "moveToEndOfLine:")
QO_METHOD(moveToLeftEndOfLine, "moveToLeftEndOfLine:")
QO_METHOD(moveToRightEndOfLine, "moveToRightEndOfLine:")
QO_METHOD(moveToBeginningOfParagraph, "moveToBeginningOfParagraph:")
QO_METHOD(moveToEndOfParagraph, "moveToEndOfParagraph:")
QO_METHOD(moveToBeginningOfDocument, "moveToBeginningOfDocument:")
QO_METHOD(moveToEndOfDocument, "moveToEndOfDocument:")
QO_METHOD(moveLeftAndModifySelection, "moveLeftAndModifySelection:")
QO_METHOD(moveRightAndModifySelection, "moveRightAndModifySelection:")
QO_METHOD(moveForwardAndModifySelection, "moveForwardAndModifySelection:")
QO_METHOD(moveBackwardAndModifySelection, "moveBackwardAndModifySelection:")
QO_METHOD(moveUpAndModifySelection, "moveUpAndModifySelection:")
QO_METHOD(moveDownAndModifySelection, "moveDownAndModifySelection:")
QO_METHOD(moveWordLeftAndModifySelection, "moveWordLeftAndModifySelection:")
QO_METHOD(moveWordRightAndModifySelection, "moveWordRightAndModifySelection:")
QO_METHOD(moveWordForwardAndModifySelection, "moveWordForwardAndModifySelection:")
QO_METHOD(moveWordBackwardAndModifySelection, "moveWordBackwardAndModifySelection:")
QO_METHOD(moveToBeginningOfLineAndModifySelection, "moveToBeginningOfLineAndModifySelection:")
QO_METHOD(moveToEndOfLineAndModifySelection, "moveToEndOfLineAndModifySelection:")
QO_METHOD(moveToLeftEndOfLineAndModifySelection, "moveToLeftEndOfLineAndModifySelection:")
QO_METHOD(moveToRightEndOfLineAndModifySelection, "moveToRightEndOfLineAndModifySelection:")
QO_METHOD(moveToBeginningOfParagraphAndModifySelection, "moveToBeginningOfParagraphAndModifySelection:")
QO_METHOD(moveToEndOfParagraphAndModifySelection, "moveToEndOfParagraphAndModifySelection:")
QO_METHOD(moveToBeginningOfDocumentAndModifySelection, "moveToBeginningOfDocumentAndModifySelection:")
QO_METHOD(moveToEndOfDocumentAndModifySelection, "moveToEndOfDocumentAndModifySelection:")
QO_METHOD(selectAll, "selectAll:")
QO_METHOD(cut, "cut:")
    // copy: shares its name with QOObject::copy(): the action's form is named exactly.
    .template method<static_cast<void (QOTextView::*)(QOObject*)>(&QOTextView::copy)>("copy:")
        QO_METHOD(paste, "paste:") QO_METHOD(complete, "complete:") QO_METHOD(didChangeText, "didChangeText")
            QO_METHOD(sizeToFit, "sizeToFit") QO_METHOD(unmarkText, "unmarkText")
                QO_METHOD(hasMarkedText, "hasMarkedText")
                    QO_METHOD(validAttributesForMarkedText, "validAttributesForMarkedText")
                        QO_METHOD(_blinkInsertionPoint, "_blinkInsertionPoint:") QO_END_CLASS

    using namespace qo_text;

namespace {
// Shared by the text views: whether the caret blinks, the seconds between two toggles, and the
// seconds without input after which it stays lit.
bool gBlinks = true;
double gBlinkInterval = 0.5;
double gSteadyAfter = 10.0;
} // namespace

void QOTextView::_setInsertionPointBlink(bool blinks, double interval, double steadyAfter) {
    // Zero or negative times switch blinking off but are not stored, so the two durations stay
    // positive. Timers already scheduled are not touched here; a view takes up the change when its
    // caret is next restarted.
    gBlinks = blinks && interval > 0 && steadyAfter > 0;
    if (interval > 0) gBlinkInterval = interval;
    if (steadyAfter > 0) gSteadyAfter = steadyAfter;
}

QOTextView::QOTextView() = default;

QOTextView::~QOTextView() {
    // The run loop may still hold the timer, so dropping the reference would not be enough to end
    // it.
    if (fCaretTimer) fCaretTimer->invalidate();
    if (fInputContext) fInputContext->deactivate();
    // The container may outlive the view. Its back-pointer is cleared only while it names this
    // view, since another view may have taken the container over.
    if (fContainer && fContainer->textView() == this) fContainer->setTextView(nullptr);
}

QOTextView* QOTextView::init() {
    return initWithFrame(QOZeroRect);
}

QOTextView* QOTextView::initWithFrame(QORect frame) {
    return initWithFrame_textContainer(frame, nullptr);
}

QOTextView* QOTextView::initWithFrame_textContainer(QORect frame, QOTextContainer* container) {
    QOView::initWithFrame(frame);
    // The first frame becomes the lower limit that setConstrainedFrameSize applies, until
    // setMinSize changes it.
    fMinSize = frame.size;
    fTypingAttributes =
        QODictionary::dictionaryWithPairs({{QOFontAttributeName, QOFont::systemFontOfSize(0)},
                                           {QOForegroundColorAttributeName, QOColor::textColor()}});
    setUpTextSystem(container);
    return this;
}

// Makes only what is missing, going from the container to the storage. Without a container there
// is an unlimited one that tracks the view's width; a container without a manager gets a new
// manager, and a manager without a storage gets an empty storage. A container that is already
// wired up brings its manager's storage, and so its text, into this view.
void QOTextView::setUpTextSystem(QOTextContainer* container) {
    QOStrong<QOTextContainer> c(container);
    if (!c) {
        c = QOStrong<QOTextContainer>::Adopt(
            (new QOTextContainer)->initWithSize({kQOTextContainerUnlimited, kQOTextContainerUnlimited}));
        c->setWidthTracksTextView(true);
    }
    QOLayoutManager* manager = c->layoutManager();
    // Holds a newly made manager until addLayoutManager has given the storage its own reference.
    // Afterwards the view reaches the manager through its container.
    QOStrong<QOLayoutManager> madeManager;
    if (!manager) {
        madeManager = QOStrong<QOLayoutManager>::Adopt((new QOLayoutManager)->init());
        manager = madeManager.get();
        manager->addTextContainer(c.get());
    }
    if (manager->textStorage()) {
        fStorage = manager->textStorage();
    } else {
        fStorage = QOStrong<QOTextStorage>::Adopt((new QOTextStorage)->init());
        fStorage->addLayoutManager(manager);
    }
    fContainer = c;
    fContainer->setTextView(this);
    containerTrackView();
}

QOTextStorage* QOTextView::textStorage() const {
    // The container's layout manager decides which storage is current, and fStorage is only the
    // fallback. Code that needs the text should call this method, because fStorage may lag behind
    // until it has run.
    QOLayoutManager* m = layoutManager();
    QOTextStorage* s = m ? m->textStorage() : nullptr;
    // The layout manager may have moved to another storage: hold that one from now on.
    if (s && s != fStorage.get()) const_cast<QOTextView*>(this)->fStorage = s;
    return fStorage.get();
}

QOLayoutManager* QOTextView::layoutManager() const {
    return fContainer ? fContainer->layoutManager() : nullptr;
}

void QOTextView::setTextContainer(QOTextContainer* container) {
    // Null is ignored, so a view that has a container cannot lose it this way; setting the same
    // one again does no work either.
    if (!container || container == fContainer.get()) return;
    if (fContainer && fContainer->textView() == this) fContainer->setTextView(nullptr);
    fContainer = container;
    fContainer->setTextView(this);
    // The text changes along with the container if the new one's manager has a storage. Otherwise
    // fStorage keeps the previous text.
    if (QOLayoutManager* m = container->layoutManager(); m && m->textStorage()) fStorage = m->textStorage();
    containerTrackView();
    setNeedsDisplay(true);
}

void QOTextView::replaceTextContainer(QOTextContainer* container) {
    if (!container || container == fContainer.get()) return;
    QOLayoutManager* manager = layoutManager();
    // A container without a manager joins the current one in the old container's place, which
    // keeps the text. One that has its own manager is simply installed, and the view then shows
    // that manager's text.
    if (manager && !container->layoutManager()) {
        const auto& list = manager->_textContainers();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == fContainer.get()) {
                // Inserting first pushes the old container to i + 1, the index removed next: with
                // the old one at 2, the new one lands at 2 and 3 is taken out. The list has
                // changed under the loop by then, hence the break.
                manager->insertTextContainer_atIndex(container, i);
                manager->removeTextContainerAtIndex(i + 1);
                break;
            }
    }
    setTextContainer(container);
}

void QOTextView::setTextContainerInset(QOSize inset) {
    fInset = inset;
    containerTrackView();
    setNeedsDisplay(true);
}

QOPoint QOTextView::textContainerOrigin() const {
    // The inset is a margin on both sides of each axis: the origin takes it once, while
    // containerTrackView subtracts it twice from the bounds.
    return {fInset.width, fInset.height};
}

void QOTextView::invalidateTextContainerOrigin() {
    setNeedsDisplay(true);
}

void QOTextView::containerTrackView() {
    if (!fContainer) return;
    QOSize size = fContainer->size();
    // A view 200 wide with an inset of 5 gives a container 190 wide. A view narrower than its two
    // margins gives 0 instead of a negative width, and a dimension that is not tracked keeps the
    // size it had.
    if (fContainer->widthTracksTextView()) size.width = std::max(0.0, bounds().size.width - 2 * fInset.width);
    if (fContainer->heightTracksTextView())
        size.height = std::max(0.0, bounds().size.height - 2 * fInset.height);
    fContainer->setSize(size);
}

void QOTextView::setFrameSize(QOSize size) {
    QOView::setFrameSize(size);
    // Must follow the base call, since the container's size is derived from the new bounds.
    containerTrackView();
}

// ---------------------------------------------------------------------------------------------
// The text and its attributes.

QOString* QOTextView::string() const {
    return textStorage()->string();
}

void QOTextView::setString(QOString* string) {
    // The delegate and the observers told by selectionDidChange may drop the last outside
    // reference to the view.
    QOStrong<QOTextView> keep(this);
    // The marked range refers to characters that are about to be replaced, so the composition ends
    // while they still exist.
    if (hasMarkedText()) unmarkText();
    breakUndoCoalescing();
    QOTextStorage* storage = textStorage();
    QOStrong<QOAttributedString> text = QOStrong<QOAttributedString>::Adopt(
        (new QOAttributedString)->initWithString_attributes(string, fTypingAttributes.get()));
    storage->setAttributedString(text.get());
    // The insertion point goes behind the new text, and the anchor with it. Both are set before
    // selectionDidChange, which reads the selection and passes control to outside code.
    fSelectedRange = {storage->length(), 0};
    fAnchor = storage->length();
    selectionDidChange(false);
}

void QOTextView::replaceCharactersInRange_withString(QORange range, QOString* string) {
    QOTextStorage* storage = textStorage();
    const size_t loc = std::min<size_t>(range.location, storage->length());
    storage->replaceCharactersInRange_withString(range, string);
    const size_t added = string ? string->length() : 0;
    // Only a selection that no longer fits is changed here, to an insertion point after the new
    // characters. Example: in a text of 10 with {8, 2} selected, replacing {4, 6} by 3 characters
    // leaves a length of 7, and the selection becomes {4 + 3, 0}.
    if (fSelectedRange.location > storage->length() || QOMaxRange(fSelectedRange) > storage->length())
        fSelectedRange = {std::min<size_t>(loc + added, storage->length()), 0};
    setNeedsDisplay(true);
}

QOStrong<QODictionary> QOTextView::attributesForNewText() const {
    return fTypingAttributes;
}

QOFont* QOTextView::font() const {
    // The first character speaks for the whole text, even if later ones have other fonts. An empty
    // text, or one without the attribute there, is answered from the typing attributes and at last
    // by the system font.
    QOTextStorage* s = textStorage();
    if (s->length())
        if (auto* f = QOAsKind<QOFont>(s->attribute_atIndex_effectiveRange(QOFontAttributeName, 0, nullptr)))
            return f;
    if (auto* f = QOAsKind<QOFont>(fTypingAttributes->objectForKey(QOFontAttributeName))) return f;
    return QOFont::systemFontOfSize(0);
}

namespace {
// Builds a changed dictionary and leaves the given one as it was, since others may hold it. A null
// d counts as empty, and a null value removes the key. The result is a plain copy of the mutable
// dictionary, so later changes cannot reach it and StyleForAttributes can keep its style by
// identity.
QOStrong<QODictionary> WithValue(QODictionary* d, QOString* key, QOObject* value) {
    QOStrong<QOMutableDictionary> m =
        QOStrong<QOMutableDictionary>::Adopt(QOMutableDictionary::newMutableDictionary());
    if (d) m->addEntriesFromDictionary(d);
    if (value)
        m->setObject_forKey(value, key);
    else
        m->removeObjectForKey(key);
    return QOStrong<QODictionary>::Adopt(static_cast<QODictionary*>(m->copy()));
}
} // namespace

void QOTextView::setFont(QOFont* font) {
    // Null is ignored here, while setTextColor takes null as a wish to remove the attribute. Both
    // setters also change the typing attributes, so that text typed into an empty view has the new
    // look.
    if (!font) return;
    fTypingAttributes = WithValue(fTypingAttributes.get(), QOFontAttributeName, font);
    QOTextStorage* s = textStorage();
    if (s->length()) s->addAttribute_value_range(QOFontAttributeName, font, {0, s->length()});
    setNeedsDisplay(true);
}

void QOTextView::setFont_range(QOFont* font, QORange range) {
    if (!font) return;
    // Changes the given characters only; the typing attributes stay as they are.
    textStorage()->addAttribute_value_range(QOFontAttributeName, font, range);
}

QOColor* QOTextView::textColor() const {
    QOTextStorage* s = textStorage();
    if (s->length())
        if (auto* c = QOAsKind<QOColor>(
                s->attribute_atIndex_effectiveRange(QOForegroundColorAttributeName, 0, nullptr)))
            return c;
    if (auto* c = QOAsKind<QOColor>(fTypingAttributes->objectForKey(QOForegroundColorAttributeName)))
        return c;
    return QOColor::textColor();
}

void QOTextView::setTextColor(QOColor* color) {
    fTypingAttributes = WithValue(fTypingAttributes.get(), QOForegroundColorAttributeName, color);
    QOTextStorage* s = textStorage();
    if (s->length()) {
        // After a null colour neither the text nor the typing attributes hold a value, so
        // textColor() ends at its last fallback, the standard text colour.
        if (color)
            s->addAttribute_value_range(QOForegroundColorAttributeName, color, {0, s->length()});
        else
            s->removeAttribute_range(QOForegroundColorAttributeName, {0, s->length()});
    }
    setNeedsDisplay(true);
}

void QOTextView::setBackgroundColor(QOColor* color) {
    fBackgroundColor = color;
    setNeedsDisplay(true);
}

void QOTextView::setDrawsBackground(bool flag) {
    fDrawsBackground = flag;
    setNeedsDisplay(true);
}

QOParagraphStyle* QOTextView::defaultParagraphStyle() const {
    return fDefaultParagraphStyle ? fDefaultParagraphStyle.get() : QOParagraphStyle::defaultParagraphStyle();
}

void QOTextView::setDefaultParagraphStyle(QOParagraphStyle* style) {
    fDefaultParagraphStyle = style;
    // Text already in the storage keeps its paragraph styles; the new one reaches the text through
    // the typing attributes. Null takes the attribute out of them.
    fTypingAttributes = WithValue(fTypingAttributes.get(), QOParagraphStyleAttributeName, style);
}

namespace {
// The text view's paragraph style with one change, over the whole text and the typing attributes.
template <class F> void ChangeParagraphStyle(QOTextView* view, F&& change) {
    QOTextStorage* s = view->textStorage();
    QODictionary* typing = view->typingAttributes();
    // The starting point is the style of the typing attributes, not that of each paragraph, so the
    // whole text ends up with this one style plus the change. Differences between paragraphs are
    // not kept.
    QOStrong<QOMutableParagraphStyle> style =
        QOStrong<QOMutableParagraphStyle>::Adopt(ParagraphStyleOf(typing)->mutableCopyParagraphStyle());
    change(style.get());
    QOStrong<QOParagraphStyle> fixed = QOStrong<QOParagraphStyle>::Adopt(style->copyParagraphStyle());
    // typing is a bare pointer to the dictionary the view holds. This call replaces that
    // dictionary, so typing must not be used after it.
    view->setTypingAttributes(WithValue(typing, QOParagraphStyleAttributeName, fixed.get()).get());
    if (s->length())
        s->addAttribute_value_range(QOParagraphStyleAttributeName, fixed.get(), {0, s->length()});
    view->setNeedsDisplay(true);
}
} // namespace

QOTextAlignment QOTextView::alignment() const {
    QOTextStorage* s = textStorage();
    // The first paragraph answers for a text that has one, and the typing attributes for an empty
    // text, which has no character to ask.
    QODictionary* d = s->length() ? s->attributesAtIndex_effectiveRange(0, nullptr) : fTypingAttributes.get();
    return ParagraphStyleOf(d)->alignment();
}

void QOTextView::setAlignment(QOTextAlignment alignment) {
    ChangeParagraphStyle(this, [&](QOMutableParagraphStyle* p) { p->setAlignment(alignment); });
}

QOWritingDirection QOTextView::baseWritingDirection() const {
    QOTextStorage* s = textStorage();
    QODictionary* d = s->length() ? s->attributesAtIndex_effectiveRange(0, nullptr) : fTypingAttributes.get();
    return ParagraphStyleOf(d)->baseWritingDirection();
}

void QOTextView::setBaseWritingDirection(QOWritingDirection direction) {
    ChangeParagraphStyle(this, [&](QOMutableParagraphStyle* p) { p->setBaseWritingDirection(direction); });
}

QODictionary* QOTextView::typingAttributes() const {
    return fTypingAttributes.get();
}

void QOTextView::setTypingAttributes(QODictionary* attributes) {
    // The copy protects the view from later changes to the caller's dictionary. Null is stored as
    // an empty dictionary, because font() and textColor() look up keys in it without a test for
    // null.
    fTypingAttributes = attributes
                            ? QOStrong<QODictionary>::Adopt(static_cast<QODictionary*>(attributes->copy()))
                            : QOStrong<QODictionary>(QODictionary::dictionary());
}

QOColor* QOTextView::insertionPointColor() const {
    return fInsertionPointColor ? fInsertionPointColor.get() : QOColor::textColor();
}

void QOTextView::setEditable(bool flag) {
    fEditable = flag;
    // An editable view is also selectable. Setting either flag keeps to this: switching editing on
    // switches selection on, and switching selection off in setSelectable switches editing off.
    if (flag) fSelectable = true;
    restartInsertionPoint();
}

void QOTextView::setSelectable(bool flag) {
    fSelectable = flag;
    if (!flag) fEditable = false;
    restartInsertionPoint();
}

void QOTextView::_setUsesSingleLineMode(bool flag) {
    fSingleLine = flag;
    if (flag && fContainer) {
        // Tracking has to go off, or the next setFrameSize would bring the view's width back as a
        // wrapping limit. Clearing the flag later does not turn tracking on again.
        fContainer->setWidthTracksTextView(false);
        fContainer->setSize({kQOTextContainerUnlimited, kQOTextContainerUnlimited});
    }
}

// ---------------------------------------------------------------------------------------------
// Size.

void QOTextView::setMinSize(QOSize size) {
    fMinSize = size;
}

void QOTextView::setMaxSize(QOSize size) {
    fMaxSize = size;
}

void QOTextView::sizeToFit() {
    QOLayoutManager* m = layoutManager();
    if (!m || !fContainer) return;
    // The size the text takes up in the container, without the margins.
    const QORect used = m->usedRectForTextContainer(fContainer.get());
    QOSize size = frame().size;
    // Text that reaches to x 120 with an inset of 5 gives a width of 130. A direction that is not
    // resizable keeps the frame's size.
    if (fHorizontallyResizable) size.width = QORectGetMaxX(used) + 2 * fInset.width;
    if (fVerticallyResizable) size.height = QORectGetMaxY(used) + 2 * fInset.height;
    setConstrainedFrameSize(size);
}

void QOTextView::setConstrainedFrameSize(QOSize size) {
    QOSize s = frame().size;
    // The lower limit is applied last and wins a conflict: with a minimum of 100 and a maximum of
    // 80, any request ends at 100.
    if (fHorizontallyResizable) s.width = std::max(fMinSize.width, std::min(fMaxSize.width, size.width));
    if (fVerticallyResizable) s.height = std::max(fMinSize.height, std::min(fMaxSize.height, size.height));
    // Setting an equal size would fit the container again for nothing.
    if (s.width != frame().size.width || s.height != frame().size.height) setFrameSize(s);
}

// ---------------------------------------------------------------------------------------------
// Selection.

void QOTextView::setSelectedRange(QORange range) {
    const std::u16string_view text = textStorage()->string()->view();
    const size_t n = text.size();
    // The location is clipped first, so that n - loc cannot wrap below zero. In a text of 10
    // characters {8, 5} becomes {8, 2}, and {20, 1} becomes the insertion point {10, 0}.
    const size_t loc = std::min<size_t>(range.location, n);
    const size_t length = std::min<size_t>(range.length, n - loc);
    // A selection never splits a surrogate pair or a composed character: a range takes in the
    // characters its ends cut into, an insertion point inside one goes before it.
    const QOTextRange whole = length ? QOTextComposedCharacterRangeFor(text, {loc, length})
                                     : QOTextRange{QOTextComposedCharacterRangeAt(text, loc).location, 0};
    fSelectedRange = {whole.location, whole.length};
    // The anchor is the end that stays put when a shift-click in mouseDown extends the selection.
    fAnchor = fSelectedRange.location;
    fGoalX = -1;
    selectionDidChange(false);
}

QOArray* QOTextView::selectedRanges() const {
    return QOArray::arrayWithObject(QOValue::valueWithRange(fSelectedRange));
}

// Brings the rest of the view in line after fSelectedRange and fAnchor have been set: undo
// grouping, typing attributes, input method coordinates, scrolling, caret and redraw. The delegate
// and then the observers are told last, so that they find the view in its finished state. They may
// also release it, which is why it is held for the whole call.
void QOTextView::selectionDidChange(bool keepCoalescing) {
    QOStrong<QOTextView> keep(this);
    if (!keepCoalescing) breakUndoCoalescing();
    if (fRichText && !fInChange) {
        // Typing continues in the attributes of the text before the insertion point.
        QOTextStorage* s = textStorage();
        if (s->length()) {
            // An insertion point at 5 takes the attributes of character 4. At 0 nothing comes
            // before it, so the first character is used, and the limit on the next line covers a
            // selection that reaches past the end.
            const size_t at = fSelectedRange.location ? fSelectedRange.location - 1 : 0;
            if (QODictionary* d = s->attributesAtIndex_effectiveRange(std::min(at, s->length() - 1), nullptr))
                fTypingAttributes = d;
        }
    }
    if (fInputContext) fInputContext->invalidateCharacterCoordinates();
    scrollRangeToVisible(fSelectedRange);
    restartInsertionPoint();
    setNeedsDisplay(true);
    QONotification* n =
        QONotification::notificationWithName_object(QOTextViewDidChangeSelectionNotification, this);
    CallTextDelegate(this, "textViewDidChangeSelection:", n,
                     [&](QOTextViewDelegate* d) { d->textViewDidChangeSelection(n); });
    QONotificationCenter::defaultCenter()->postNotification(n);
}

void QOTextView::scrollRangeToVisible(QORange range) {
    QOLayoutManager* m = layoutManager();
    if (!m || !window()) return;
    // A range is not brought into view as a whole, only the caret position at its end.
    const QORect caret =
        m->_insertionPointRectForCharacterIndex(range.length ? QOMaxRange(range) : range.location);
    QORect r = QOOffsetRect(caret, fInset.width, fInset.height);
    if (fSingleLine && fFieldEditor) {
        // A single line scrolls sideways within the view's own bounds.
        QORect b = bounds();
        double x = b.origin.x;
        // Example: with bounds 100 wide at x 0 and a caret reaching to 131, x becomes 131 - 100 +
        // 2 = 33, which leaves 2 points free to the right of the caret. Going left there are 2
        // points as well, but x does not drop below 0 there.
        if (r.origin.x < b.origin.x) x = std::max(0.0, r.origin.x - 2);
        if (QORectGetMaxX(r) > QORectGetMaxX(b)) x = QORectGetMaxX(r) - b.size.width + 2;
        if (x != b.origin.x) {
            setBoundsOrigin({x, b.origin.y});
            setNeedsDisplay(true);
        }
        return;
    }
    scrollRectToVisible(r);
}

// ---------------------------------------------------------------------------------------------
// The insertion point.

bool QOTextView::wantsInsertionPoint() const {
    // The one test of whether a caret is due, asked by the timer, the drawing and the key handling
    // alike. fBecoming stands in for the window's answer while becomeFirstResponder runs. A
    // selection with a length shows no caret, nor does a view that can only be selected.
    QOWindow* w = window();
    return w && w->isKeyWindow() && (w->firstResponder() == this || fBecoming) && fEditable &&
           fSelectedRange.length == 0 && !isHiddenOrHasHiddenAncestor();
}

bool QOTextView::_hasInsertionPointTimer() const {
    return fCaretTimer && fCaretTimer->isValid();
}

QORect QOTextView::_insertionPointRect() const {
    if (!wantsInsertionPoint()) return QOZeroRect;
    QOLayoutManager* m = layoutManager();
    if (!m) return QOZeroRect;
    // The layout manager works in container coordinates; adding the inset gives those of the view.
    return QOOffsetRect(m->_insertionPointRectForCharacterIndex(fSelectedRange.location), fInset.width,
                        fInset.height);
}

void QOTextView::stopInsertionPoint() {
    if (fCaretTimer) {
        fCaretTimer->invalidate();
        fCaretTimer.reset();
    }
    // Redraws only if the caret was lit, so that calling this for a view without one costs next to
    // nothing.
    if (fCaretOn) {
        fCaretOn = false;
        setNeedsDisplay(true);
    }
}

// Lights the caret at once, starts the idle time anew and sees to it that a timer runs. Changes of
// selection, focus, window or editability come through here; if the view no longer qualifies for a
// caret, the same call puts it out.
void QOTextView::restartInsertionPoint() {
    if (!wantsInsertionPoint()) {
        stopInsertionPoint();
        return;
    }
    const QOTimeInterval now = QOClockNow();
    fLastInputTime = now;
    fCaretOn = true;
    // A negative inset grows the rectangle, here by one point on each side.
    setNeedsDisplayInRect(QOInsetRect(_insertionPointRect(), -1, -1));
    if (!gBlinks) {
        // A steady caret: on, and no timer.
        if (fCaretTimer) {
            fCaretTimer->invalidate();
            fCaretTimer.reset();
        }
        return;
    }
    if (fCaretTimer && fCaretTimer->isValid()) {
        // Moving the running timer's next tick keeps the caret lit for a full interval after each
        // restart. Left to its old rhythm, the timer could put it out a moment after a keystroke.
        fCaretTimer->setFireDate(now + gBlinkInterval);
        return;
    }
    // Made once per view and used again by later timers, as the timer itself is dropped whenever
    // the caret stops or comes to rest.
    if (!fCaretTarget) {
        auto* t = new QOInsertionPointTrampoline;
        t->view.set(this);
        fCaretTarget = QOStrong<QOObject>::Adopt(t);
    }
    QOTimer* timer = QOTimer::timerWithTimeInterval_target_selector_userInfo_repeats(
        gBlinkInterval, fCaretTarget.get(), QOSel("blink:"), nullptr, true);
    fCaretTimer = timer;
    // With the common modes the timer is not tied to the default mode alone.
    QORunLoop::mainRunLoop()->addTimer_forMode(timer, kQORunLoopCommonModes);
}

void QOTextView::_blinkInsertionPoint(QOTimer*) {
    // The conditions are tested again on each tick, so a caret that is no longer due disappears
    // within about one interval even if no other call has stopped it.
    if (!wantsInsertionPoint()) {
        stopInsertionPoint();
        return;
    }
    const QORect caret = QOInsetRect(_insertionPointRect(), -1, -1);
    // The small allowance absorbs rounding in the clock. With the starting values of 0.5 and 10
    // seconds, about the twentieth tick after the last input ends the blinking; the next
    // restartInsertionPoint makes a new timer.
    if (QOClockNow() - fLastInputTime >= gSteadyAfter - 1e-9) {
        // Idle: the caret stays on and nothing wakes the loop any more.
        fCaretOn = true;
        if (fCaretTimer) {
            fCaretTimer->invalidate();
            fCaretTimer.reset();
        }
    } else {
        fCaretOn = !fCaretOn;
    }
    setNeedsDisplayInRect(caret);
}

void QOTextView::updateInputContextActivation() {
    QOWindow* w = window();
    // Being selectable is enough, as in keyDown, where the input context also gets the keys of a
    // view that cannot be edited.
    const bool active =
        w && w->isKeyWindow() && (w->firstResponder() == this || fBecoming) && (fEditable || fSelectable);
    // Only the active case may create the context. Deactivating looks at the member alone and does
    // nothing if none was ever made.
    QOTextInputContext* ctx = active ? inputContext() : fInputContext.get();
    if (!ctx) return;
    if (active)
        ctx->activate();
    else
        ctx->deactivate();
}

// ---------------------------------------------------------------------------------------------
// Responders and events.

bool QOTextView::acceptsFirstResponder() {
    return isSelectable();
}

bool QOTextView::becomeFirstResponder() {
    // Starts each turn as first responder afresh: resignFirstResponder asks and tells the delegate
    // about the end only for a field editor or when this flag has been set since.
    fBeganEditing = false;
    // The window makes this view first responder once it accepts: act as one already.
    fBecoming = true;
    restartInsertionPoint();
    updateInputContextActivation();
    // From here on the window's own answer counts again; left set, the flag would give the view a
    // caret after it had lost the focus.
    fBecoming = false;
    return true;
}

bool QOTextView::resignFirstResponder() {
    // The delegate and the observers called below may release the view.
    QOStrong<QOTextView> keep(this);
    if (hasMarkedText()) {
        // A composition in progress ends with what it shows.
        if (fInputContext && fInputContext->inputMethod()) fInputContext->inputMethod()->reset();
        unmarkText();
    }
    if (fFieldEditor || fBeganEditing) {
        // A refusal returns before the caret, the input context or the undo state is touched, so
        // the view can go on being edited. A composition has already been ended by then.
        if (!CallTextDelegateBool(this, "textShouldEndEditing:", true,
                                  [&](QOTextViewDelegate* d) { return d->textShouldEndEditing(this); }))
            return false;
    }
    stopInsertionPoint();
    if (fInputContext) fInputContext->deactivate();
    // Read before the flag is cleared below, since the end is reported under the same condition
    // under which the delegate was asked.
    const bool notify = fFieldEditor || fBeganEditing;
    fBeganEditing = false;
    breakUndoCoalescing();
    if (notify) {
        QODictionary* info = QODictionary::dictionaryWithObject_forKey(
            QONumber::numberWithInteger(fPendingMovement), QOTextMovementUserInfoKey);
        // The movement serves one report: it is already in info, and it is reset before outside
        // code runs, so that an editing session ended from there does not inherit it.
        fPendingMovement = QOTextMovementOther;
        QONotification* n =
            QONotification::notificationWithName_object_userInfo(QOTextDidEndEditingNotification, this, info);
        CallTextDelegate(this, "textDidEndEditing:", n,
                         [&](QOTextViewDelegate* d) { d->textDidEndEditing(n); });
        QONotificationCenter::defaultCenter()->postNotification(n);
    }
    return true;
}

void QOTextView::_endEditingWithMovement(QOTextMovement movement) {
    QOStrong<QOTextView> keep(this);
    QOWindow* w = window();
    // The movement travels in this member, since resignFirstResponder has no parameter for it and
    // the window makes that call in the usual case.
    fPendingMovement = movement;
    if (w && w->firstResponder() == this) {
        // Making the window its own first responder takes the focus from this view, which leads to
        // resignFirstResponder.
        w->makeFirstResponder(w);
    } else {
        // Not first responder: tell the delegate directly.
        resignFirstResponder();
    }
    // Needed when the delegate refused the end or there was nothing to report: the movement was
    // not used up then and would turn up in a later notification.
    fPendingMovement = QOTextMovementOther;
}

void QOTextView::keyDown(QOEvent* event) {
    QOStrong<QOTextView> keep(this);
    if (QOTextInputContext* ctx = (fEditable || fSelectable) ? inputContext() : nullptr) {
        // The input context sees the key first, so that an input method can take it. What it does
        // not handle goes on to QOView.
        if (ctx->handleEvent(event)) {
            fLastInputTime = QOClockNow();
            // A caret in its dark phase lights up at once. One that is lit is left alone; a key
            // that moved the selection has already restarted it through selectionDidChange.
            if (wantsInsertionPoint() && !fCaretOn) restartInsertionPoint();
            return;
        }
    }
    QOView::keyDown(event);
}

QOMenu* QOTextView::menuForEvent(QOEvent* event) {
    QOMenu* menu = QOView::menuForEvent(event);
    QOObject* d = _delegateObject();
    // Without a delegate that answers this selector, the inherited menu is returned unchanged, and
    // that may be null.
    if (!d || !d->respondsToSelector(QOSel("textView:menu:forEvent:atIndex:"))) return menu;
    QOStrong<QOObject> keep(d);
    // The delegate gets a menu to add to even if the base class offers none.
    if (!menu) {
        menu = (new QOMenu)->init();
        menu->autorelease(); // balances the new
    }
    QOUInteger index = 0;
    if (QOLayoutManager* m = layoutManager(); m && event) {
        QOPoint p = convertPoint_fromView(event->locationInWindow(), nullptr);
        // From the window's coordinates to the view's, then to the container's by taking off the
        // inset.
        p = {p.x - fInset.width, p.y - fInset.height};
        index = m->characterIndexForPoint_inTextContainer_fractionOfDistanceBetweenInsertionPoints(
            p, fContainer.get(), nullptr);
    }
    // A delegate that adopts the protocol class is called directly. One that merely answers the
    // selector gets the same four values as wrapped arguments, in the selector's order.
    if (auto* p = qo_protocol_cast<QOTextViewDelegate>(d))
        return p->textView_menu_forEvent_atIndex(this, menu, event, index);
    QOArg args[] = {QOArg(this), QOArg(menu), QOArg(event), QOArg(index)};
    return QOAsKind<QOMenu>(
        d->performSelectorWithArguments(QOSel("textView:menu:forEvent:atIndex:"), args, 4).asObject());
}

// Handles a click and the drag after it in one call: takes the focus, ends a composition, sets the
// selection and then fetches events itself until the button is released. The click count picks the
// unit: a position for one click, a word for two, a paragraph for three or more.
void QOTextView::mouseDown(QOEvent* event) {
    if (!isSelectable()) {
        QOView::mouseDown(event);
        return;
    }
    QOStrong<QOTextView> keep(this);
    QOWindow* w = window();
    if (w && w->firstResponder() != this) w->makeFirstResponder(this);
    if (hasMarkedText()) {
        if (fInputContext && fInputContext->inputMethod()) fInputContext->inputMethod()->reset();
        unmarkText();
    }
    QOLayoutManager* m = layoutManager();
    if (!m) return;
    auto indexAt = [&](QOEvent* e) {
        QOPoint p = convertPoint_fromView(e->locationInWindow(), nullptr);
        p = {p.x - fInset.width, p.y - fInset.height};
        return m->characterIndexForPoint_inTextContainer_fractionOfDistanceBetweenInsertionPoints(
            p, fContainer.get(), nullptr);
    };
    const size_t index = indexAt(event);
    // Read once for the whole gesture, so a drag that begins with a double click goes on word by
    // word.
    const long clicks = event->clickCount();
    const std::u16string_view text = string()->view();
    auto unitRange = [&](size_t i) -> QORange {
        if (clicks >= 3) {
            // The range includes the paragraph's separator. An index equal to next belongs to the
            // following paragraph, except at the end of the text. Two letters, a newline and two
            // more letters give paragraphs that begin at 0 and 3: index 3 selects {3, 2}, and so
            // does index 5, the end.
            for (const Paragraph& p : SplitParagraphs(text))
                if (i >= p.start && i <= p.next && (i < p.next || p.next == text.size()))
                    return {p.start, p.next - p.start};
            return {i, 0};
        }
        if (clicks == 2) {
            QOWordBreakIterator words(text);
            // Behind the last character there is nothing to look up, so the word before the end is
            // taken. In an empty text the index stays 0.
            const QOTextRange r = words.rangeAt(i < text.size() ? i : (i ? i - 1 : 0));
            return {r.location, r.length};
        }
        return {i, 0};
    };
    QORange anchorRange = unitRange(index);
    if ((event->modifierFlags() & QOEventModifierFlagShift) && clicks == 1) {
        // One end stays where it was: the anchor if something is selected, otherwise the insertion
        // point. From 4, a shift-click at 9 selects {4, 5} and one at 1 selects {1, 3}.
        const size_t anchor = fSelectedRange.length ? fAnchor : fSelectedRange.location;
        anchorRange = {anchor, 0};
        const size_t lo = std::min(anchor, index), hi = std::max(anchor, index);
        fSelectedRange = {lo, hi - lo};
    } else {
        fSelectedRange = anchorRange;
        fAnchor = anchorRange.location;
    }
    fGoalX = -1;
    selectionDidChange(false);
    // Dragging extends the selection from where the click was.
    if (!w) return;
    for (;;) {
        // Waits without a time limit for the next drag or release. The release is treated like a
        // last drag before the loop ends, so the place where the button goes up counts.
        QOEvent* next = w->nextEventMatchingMask_untilDate_inMode_dequeue(
            QOEventMaskLeftMouseDragged | QOEventMaskLeftMouseUp, kQODistantFuture,
            kQOEventTrackingRunLoopMode, true);
        if (!next) break;
        const QORange r = unitRange(indexAt(next));
        // Joins the unit where the gesture began with the one under the mouse, so the first stays
        // selected in both directions: a double click on the word {6, 5}, dragged back to the word
        // {0, 5}, gives {0, 11}.
        const size_t lo = std::min<size_t>(anchorRange.location, r.location);
        const size_t hi = std::max<size_t>(QOMaxRange(anchorRange), QOMaxRange(r));
        // selectionDidChange scrolls and notifies, so it is skipped while the mouse moves within
        // the same unit.
        if (lo != fSelectedRange.location || hi - lo != fSelectedRange.length) {
            fSelectedRange = {lo, hi - lo};
            fAnchor = anchorRange.location;
            selectionDidChange(false);
        }
        if (next->type() == QOEventTypeLeftMouseUp) break;
    }
}

void QOTextView::viewDidMoveToWindow() {
    QOView::viewDidMoveToWindow();
    // Also right on leaving a window: wantsInsertionPoint is false without one, so the timer
    // stops.
    restartInsertionPoint();
    updateInputContextActivation();
}

void QOTextView::_windowChangedKeyState() {
    QOView::_windowChangedKeyState();
    restartInsertionPoint();
    updateInputContextActivation();
    setNeedsDisplay(true); // the selection's colour follows the key state
}

bool QOTextView::canBecomeKeyView() {
    return !fFieldEditor && QOView::canBecomeKeyView();
}

// ---------------------------------------------------------------------------------------------
// Drawing.

void QOTextView::drawRect(QORect dirtyRect) {
    // Paints from back to front: background, selection, underlines of the marked text, glyphs,
    // caret. The order matters, because a selection filled after the glyphs would cover them.
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!ctx || !ctx->GXContext()) return;
    GXContextRef gx = ctx->GXContext();
    if (fDrawsBackground) {
        (fBackgroundColor ? fBackgroundColor.get() : QOColor::textBackgroundColor())->setFill();
        GXContextFillRect(gx, dirtyRect);
    }
    QOLayoutManager* m = layoutManager();
    if (!m || !fContainer) return;
    const QOPoint origin = textContainerOrigin();
    QOUInteger count = 0;
    if (fSelectedRange.length && isSelectable()) {
        QOWindow* w = window();
        // The stronger selection colour needs both the key appearance and the focus; otherwise the
        // selection stays visible in the unemphasized one.
        const bool emphasized = w && w->_hasKeyAppearance() && w->firstResponder() == this;
        (emphasized ? QOColor::selectedTextBackgroundColor()
                    : QOColor::unemphasizedSelectedContentBackgroundColor())
            ->setFill();
        const QORect* rects =
            m->rectArrayForCharacterRange_withinSelectedCharacterRange_inTextContainer_rectCount(
                fSelectedRange, fSelectedRange, fContainer.get(), &count);
        // Copied before anything is drawn, so the fill does not depend on how long the returned
        // array stays valid.
        std::vector<QORect> fill(rects, rects + count);
        for (const QORect& r : fill)
            GXContextFillRect(gx, QOOffsetRect(r, origin.x, origin.y));
    }
    if (hasMarkedText()) drawMarkedText(origin);
    m->drawGlyphsForGlyphRange_atPoint(m->glyphRangeForTextContainer(fContainer.get()), origin);
    // fCaretOn is only the phase of the blinking. The second test keeps out a caret that has
    // ceased to be due since the last tick.
    if (fCaretOn && wantsInsertionPoint()) {
        insertionPointColor()->setFill();
        GXContextFillRect(gx, _insertionPointRect());
    }
}

void QOTextView::drawMarkedText(QOPoint origin) {
    QOLayoutManager* m = layoutManager();
    QOGraphicsContext* ctx = QOGraphicsContext::currentContext();
    if (!m || !ctx) return;
    GXContextRef gx = ctx->GXContext();
    textColor()->setFill();
    // One underline per clause (2 points under the clause being converted, 1 elsewhere), with a
    // gap between clauses.
    std::vector<MarkedClause> clauses = fClauses;
    // Without clauses the whole marked text counts as a single one that is not being converted.
    if (clauses.empty()) clauses.push_back({{0, fMarkedRange.length}, false});
    for (const MarkedClause& c : clauses) {
        // Clause ranges count from the start of the marked text: with marked text at 10, the
        // clause {2, 3} stands for the characters {12, 3}.
        const QORange r{fMarkedRange.location + c.range.location, c.range.length};
        QOUInteger count = 0;
        const QORect* rects =
            m->rectArrayForCharacterRange_withinSelectedCharacterRange_inTextContainer_rectCount(
                r, r, fContainer.get(), &count);
        std::vector<QORect> lines(rects, rects + count);
        for (const QORect& rect : lines) {
            const double thickness = c.selected ? 2 : 1;
            // Taking one point off each side makes the gap, 2 points between neighbours. The line
            // lies inside the rectangle's lower edge: in one 20 high at y 0, a thickness of 2
            // starts at 18. Rectangles narrower than 2 points get a width of 0, not a negative
            // one.
            QORect u{{rect.origin.x + origin.x + 1, rect.origin.y + origin.y + rect.size.height - thickness},
                     {std::max(0.0, rect.size.width - 2), thickness}};
            GXContextFillRect(gx, u);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Text input.

QOTextInputContext* QOTextView::inputContext() const {
    // Made on first use and kept until the view goes, when the destructor deactivates it.
    if (!fInputContext)
        fInputContext = QOStrong<QOTextInputContext>::Adopt(
            (new QOTextInputContext)->initWithClient(const_cast<QOTextView*>(this)));
    return fInputContext.get();
}

QOArray* QOTextView::validAttributesForMarkedText() const {
    return QOArray::arrayWithObjects({QOForegroundColorAttributeName, QOMarkedClauseSegmentAttributeName});
}

QODictionary* QOTextView::markedTextAttributes() const {
    return fMarkedAttributes ? fMarkedAttributes.get() : QODictionary::dictionary();
}

QOAttributedString* QOTextView::attributedSubstringForProposedRange_actualRange(QORange range,
                                                                                QORange* actualRange) {
    QOTextStorage* s = textStorage();
    const size_t loc = std::min<size_t>(range.location, s->length());
    const QORange r{loc, std::min<size_t>(range.length, s->length() - loc)};
    if (actualRange) *actualRange = r;
    // A start beyond the text gives null, although actualRange has been filled in with the clipped
    // range. A start exactly at the end is still accepted, with an empty range.
    if (range.location > s->length()) return nullptr;
    return s->attributedSubstringFromRange(r);
}

QORect QOTextView::firstRectForCharacterRange_actualRange(QORange range, QORange* actualRange) {
    QOLayoutManager* m = layoutManager();
    if (!m) return QOZeroRect;
    QORange r = range;
    const size_t n = textStorage()->length();
    r.location = std::min<size_t>(r.location, n);
    r.length = std::min<size_t>(r.length, n - r.location);
    QORect first;
    if (!r.length) {
        first = m->_insertionPointRectForCharacterIndex(r.location);
        // An insertion point has a place and a height but is reported without a width.
        first.size.width = 0;
    } else {
        // The part of the range on its first line.
        QORange fragment{0, 0};
        // The character index is passed as the glyph index, and the fragment that comes back is
        // read as a character range. For {3, 10} on a line {0, 8} the end is cut to 8, so the
        // answer covers {3, 5}. An empty fragment leaves the range uncut.
        m->lineFragmentRectForGlyphAtIndex_effectiveRange(r.location, &fragment);
        const size_t end =
            std::min<size_t>(QOMaxRange(r), fragment.length ? QOMaxRange(fragment) : QOMaxRange(r));
        r.length = end - r.location;
        QOUInteger count = 0;
        const QORect* rects =
            m->rectArrayForCharacterRange_withinSelectedCharacterRange_inTextContainer_rectCount(
                r, r, fContainer.get(), &count);
        first = count ? rects[0] : QOZeroRect;
        // A line can yield several rectangles; those with the first one's y are joined into one.
        for (QOUInteger i = 1; i < count; ++i)
            if (rects[i].origin.y == first.origin.y) first = QOUnionRect(first, rects[i]);
    }
    if (actualRange) *actualRange = r;
    first = QOOffsetRect(first, fInset.width, fInset.height);
    QOWindow* w = window();
    // Without a window there is no place on the screen, but actualRange is already set at this
    // point.
    if (!w) return QOZeroRect;
    return w->convertRectToScreen(convertRect_toView(first, nullptr));
}

size_t QOTextView::characterIndexForPoint(QOPoint point) {
    QOWindow* w = window();
    QOLayoutManager* m = layoutManager();
    if (!w || !m) return static_cast<size_t>(kQONotFound);
    QOPoint p = convertPoint_fromView(w->convertPointFromScreen(point), nullptr);
    // The test is made in view coordinates, before the inset comes off, so a point in the margin
    // still counts as inside. Outside the bounds the answer is kQONotFound, the same as without a
    // window or a layout manager.
    if (!QOMouseInRect(p, bounds(), true)) return static_cast<size_t>(kQONotFound);
    p = {p.x - fInset.width, p.y - fInset.height};
    return m->characterIndexForPoint_inTextContainer_fractionOfDistanceBetweenInsertionPoints(
        p, fContainer.get(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Accessibility.

QOArray* QOTextView::accessibilityAttributeNames() const {
    return QOArray::arrayWithObjects(
        {QOAccessibilityRoleAttribute, QOAccessibilityRoleDescriptionAttribute, QOAccessibilityHelpAttribute,
         QOAccessibilityValueAttribute, QOAccessibilityEnabledAttribute, QOAccessibilityFocusedAttribute,
         QOAccessibilityParentAttribute, QOAccessibilityWindowAttribute,
         QOAccessibilityTopLevelUIElementAttribute, QOAccessibilityPositionAttribute,
         QOAccessibilitySizeAttribute, QOAccessibilityChildrenAttribute, QOAccessibilitySelectedTextAttribute,
         QOAccessibilitySelectedTextRangeAttribute, QOAccessibilityNumberOfCharactersAttribute,
         QOAccessibilityVisibleCharacterRangeAttribute, QOAccessibilityInsertionPointLineNumberAttribute,
         QOAccessibilityIdentifierAttribute});
}

QOObject* QOTextView::accessibilityAttributeValue(QOString* attribute) const {
    if (!attribute) return nullptr;
    auto is = [&](QOString* name) { return attribute->isEqualToString(name); };
    if (is(QOAccessibilityRoleAttribute)) return QOAccessibilityTextFieldRole;
    if (is(QOAccessibilityRoleDescriptionAttribute)) return nullptr; // a user-facing text: none is kept
    if (is(QOAccessibilityValueAttribute)) return string();
    if (is(QOAccessibilityEnabledAttribute)) return QOBoolean::From(true);
    if (is(QOAccessibilityPositionAttribute) || is(QOAccessibilitySizeAttribute)) {
        QOWindow* w = window();
        if (!w) return nullptr;
        // Position and size are both taken from the rectangle on the screen, so the two attributes
        // agree with each other.
        const QORect screen = w->convertRectToScreen(convertRect_toView(bounds(), nullptr));
        return is(QOAccessibilityPositionAttribute) ? QOValue::valueWithPoint(screen.origin)
                                                    : QOValue::valueWithSize(screen.size);
    }
    if (is(QOAccessibilityChildrenAttribute)) return QOArray::array();
    if (is(QOAccessibilitySelectedTextAttribute)) return string()->substringWithRange(fSelectedRange);
    if (is(QOAccessibilitySelectedTextRangeAttribute)) return QOValue::valueWithRange(fSelectedRange);
    if (is(QOAccessibilityNumberOfCharactersAttribute))
        return QONumber::numberWithInteger(static_cast<long>(textStorage()->length()));
    if (is(QOAccessibilityVisibleCharacterRangeAttribute)) {
        QOLayoutManager* m = layoutManager();
        if (!m) return QOValue::valueWithRange({0, 0});
        QORect visible = visibleRect();
        // If no part is visible, the whole bounds are used. The negative inset turns view
        // coordinates into the container's, and the glyph range found there is given out as the
        // character range.
        if (QORectIsEmpty(visible)) visible = bounds();
        return QOValue::valueWithRange(m->glyphRangeForBoundingRect_inTextContainer(
            QOOffsetRect(visible, -fInset.width, -fInset.height), fContainer.get()));
    }
    if (is(QOAccessibilityInsertionPointLineNumberAttribute)) {
        QOLayoutManager* m = layoutManager();
        if (!m) return QONumber::numberWithInteger(0);
        const auto& fragments = m->_fragments();
        long line = 0;
        for (const auto& f : fragments) {
            if (fSelectedRange.location < QOMaxRange(f.range)) break;
            ++line;
        }
        // A count past the last line stands only if the layout has an extra empty line at the end.
        // Otherwise the position belongs to the last line, and the 2 of the example goes back to
        // 1.
        if (line >= static_cast<long>(fragments.size()) && !fragments.empty() &&
            !m->extraLineFragmentRect().size.height)
            line = static_cast<long>(fragments.size()) - 1;
        return QONumber::numberWithInteger(line);
    }
    // Attributes not answered above are left to QOView.
    return QOView::accessibilityAttributeValue(attribute);
}

// ---------------------------------------------------------------------------------------------
// The delegate.

QOTextViewDelegate* QOTextView::delegate() const {
    // The delegate is held weakly, so one that has gone away reads as null. The pointer returned
    // does not keep it alive; code that calls out for longer should hold it, as menuForEvent does.
    return qo_protocol_cast<QOTextViewDelegate>(fDelegate.lock().get());
}

void QOTextView::setDelegate(QOTextViewDelegate* delegate) {
    fDelegate.set(QOObjectOf(delegate));
}
