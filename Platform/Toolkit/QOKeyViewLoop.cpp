// The key view loop of views and windows, the key look of a window with a key child panel, and
// the values views copy from one another (shadow, touches, concurrent drawing).
#include "Platform/Object/QOArray.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOPanel.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>
#include <vector>

namespace {

// The views of a tree, parents before their subviews, back to front.
void CollectTree(QOView* view, std::vector<QOView*>& out) {
    // A window without a content view gives an empty list.
    if (!view) return;
    out.push_back(view);
    QOArray* subviews = view->subviews();
    for (QOObject* o : *subviews)
        CollectTree(static_cast<QOView*>(o), out);
}

// Lists the whole window's tree, not just what lies below the view, because the loop has to reach
// its siblings and ancestors too.
std::vector<QOView*> TreeOf(const QOView* view) {
    std::vector<QOView*> out;
    QOWindow* w = view->window();
    CollectTree(w ? w->contentView() : nullptr, out);
    return out;
}

// The view after (or before) `view` in its window's tree, wrapping around; null when the view is
// alone or outside a window.
QOView* Neighbour(const QOView* view, bool forward) {
    std::vector<QOView*> tree = TreeOf(view);
    auto it = std::find(tree.begin(), tree.end(), view);
    if (it == tree.end() || tree.size() < 2) return nullptr;
    size_t i = static_cast<size_t>(it - tree.begin());
    // Stepping back adds the size before taking one away, as the index is unsigned: from index 0
    // of 3 views, (0 + 3 - 1) % 3 gives 2, the last.
    i = forward ? (i + 1) % tree.size() : (i + tree.size() - 1) % tree.size();
    return tree[i];
}

} // namespace

QOView* QOView::nextKeyView() const {
    // The links are weak: a view that has gone away reads as null here, and the search then falls
    // back to the order of the tree.
    return fNextKeyView.lock().get();
}

void QOView::setNextKeyView(QOView* view) {
    if (QOStrong<QOView> old = fNextKeyView.lock()) {
        // The old successor's back link is cleared only while it still names this view; another
        // view may have claimed it since.
        if (old->fPreviousKeyView.lock().get() == this) old->fPreviousKeyView.set(nullptr);
    }
    fNextKeyView.set(view);
    // The latest caller wins the back link. Several views can lead forward to the same one, but it
    // leads back to a single view.
    if (view) view->fPreviousKeyView.set(this);
}

QOView* QOView::previousKeyView() const {
    return fPreviousKeyView.lock().get();
}

bool QOView::canBecomeKeyView() {
    return window() && !isHiddenOrHasHiddenAncestor() && acceptsFirstResponder();
}

// Follows the explicit link where a view has one and the tree order where it has none, skipping
// views that cannot take the focus. Null means no other view qualifies; this view is not offered
// as its own successor.
QOView* QOView::nextValidKeyView() const {
    const QOView* at = this;
    // A loop of links (or the tree) comes back to this view at the latest.
    for (size_t guard = 0; guard < 10000; ++guard) {
        QOView* next = at->nextKeyView();
        if (!next) next = Neighbour(at, true);
        if (!next || next == this) return nullptr;
        if (next->canBecomeKeyView()) return next;
        at = next;
    }
    return nullptr;
}

QOView* QOView::previousValidKeyView() const {
    const QOView* at = this;
    for (size_t guard = 0; guard < 10000; ++guard) {
        QOView* prev = at->previousKeyView();
        if (!prev) prev = Neighbour(at, false);
        if (!prev || prev == this) return nullptr;
        if (prev->canBecomeKeyView()) return prev;
        at = prev;
    }
    return nullptr;
}

void QOView::setShadow(QOShadow* shadow) {
    // The view keeps its own copy, so later changes to the caller's shadow do not reach it. Null
    // removes the shadow.
    fShadow =
        shadow ? QOStrong<QOShadow>::Adopt(static_cast<QOShadow*>(shadow->copy())) : QOStrong<QOShadow>();
    _applyShadowToLayer();
    setNeedsDisplay(true);
}

// ---------------------------------------------------------------------------------------------
// Windows.

namespace {

// The view the key view loop starts from: the first responder, or the view a field editor edits.
QOView* KeyLoopStart(QOWindow* window) {
    QOResponder* r = window->firstResponder();
    if (!r || !r->isKindOfClass(QOView::Class())) return nullptr;
    auto* view = static_cast<QOView*>(r);
    // While a field is edited the first responder is the field editor, not the field. Its delegate
    // is the field, and the loop has to go on from there.
    if (auto* editor = QOAsKind<QOTextView>(view); editor && editor->isFieldEditor()) {
        if (auto* edited = QOAsKind<QOView>(editor->_delegateObject())) return edited;
    }
    return view;
}

} // namespace

void QOWindow::selectKeyViewFollowingView(QOView* view) {
    if (!view) return;
    if (QOView* next = view->nextValidKeyView()) makeFirstResponder(next);
}

void QOWindow::selectKeyViewPrecedingView(QOView* view) {
    if (!view) return;
    if (QOView* prev = view->previousValidKeyView()) makeFirstResponder(prev);
}

void QOWindow::selectNextKeyView(QOObject*) {
    // Changing the first responder runs code of views and delegates that may let go of the window,
    // so it is held until the end.
    QOStrong<QOWindow> keep(this);
    if (QOView* start = KeyLoopStart(this)) {
        selectKeyViewFollowingView(start);
        return;
    }
    // With no view as first responder the loop begins at the initial first responder, or else at
    // the content view. That view is taken itself if it can be; otherwise the search goes on from
    // it.
    QOStrong<QOView> initial = fInitialFirstResponder.lock();
    QOView* first = initial ? initial.get() : contentView();
    if (!first) return;
    if (first->canBecomeKeyView())
        makeFirstResponder(first);
    else
        selectKeyViewFollowingView(first);
}

void QOWindow::selectPreviousKeyView(QOObject*) {
    QOStrong<QOWindow> keep(this);
    if (QOView* start = KeyLoopStart(this)) {
        selectKeyViewPrecedingView(start);
        return;
    }
    QOStrong<QOView> initial = fInitialFirstResponder.lock();
    QOView* first = initial ? initial.get() : contentView();
    // Going backwards, the starting view itself is not tried, only those before it.
    if (first) selectKeyViewPrecedingView(first);
}

void QOWindow::keyDown(QOEvent* event) {
    QOString* chars = event ? event->charactersIgnoringModifiers() : nullptr;
    const char16_t c = chars && chars->length() == 1 ? chars->characterAtIndex(0) : 0;
    const QOEventModifierFlags flags = event ? event->modifierFlags() : 0;
    // Reached when no view consumed the key. Tab with Command, Control or Option is no loop key
    // and goes on to the base class.
    if ((c == QOTabCharacter || c == QOBackTabCharacter) &&
        !(flags & (QOEventModifierFlagCommand | QOEventModifierFlagControl | QOEventModifierFlagOption))) {
        if (c == QOBackTabCharacter || (flags & QOEventModifierFlagShift))
            selectPreviousKeyView(nullptr);
        else
            selectNextKeyView(nullptr);
        return;
    }
    QOResponder::keyDown(event);
}

void QOWindow::doCommandBySelector(QOSel selector) {
    // Escape first belongs to a responder that implements cancelOperation:, searched from the
    // window upwards. If there is none, it is tried as a key equivalent, which is how a button
    // bound to Escape gets pressed. Only when that fails too does the command go the usual way.
    if (selector == QOSel("cancelOperation:")) {
        QOStrong<QOWindow> keep(this);
        bool taken = false;
        for (QOResponder* r = this; r && !taken; r = r->nextResponder())
            taken = QOResponderTargetForSelector(r, selector) != nullptr;
        if (!taken && _performKeyEquivalentForCharacter(QOEscapeCharacter)) return;
    }
    QOResponder::doCommandBySelector(selector);
}

bool QOWindow::_performKeyEquivalentForCharacter(char16_t character) {
    QOStrong<QOWindow> keep(this);
    QOEvent* event = QOApp->currentEvent();
    QOString* chars =
        event && event->type() == QOEventTypeKeyDown ? event->charactersIgnoringModifiers() : nullptr;
    // The event in progress is reused if it is exactly this key without modifiers. Otherwise the
    // command came from elsewhere, and a plain key-down is made up for it, with the current
    // event's time if there is one.
    const bool current = chars && chars->length() == 1 && chars->characterAtIndex(0) == character &&
                         !(event->modifierFlags() & (QOEventModifierFlagShift | QOEventModifierFlagControl |
                                                     QOEventModifierFlagOption | QOEventModifierFlagCommand));
    if (!current) {
        QOString* key = QOString::stringWithCharacters(&character, 1);
        event = QOEvent::
            keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
                QOEventTypeKeyDown, QOZeroPoint, 0, event ? event->timestamp() : QOClockNow(), fWindowNumber,
                nullptr, key, key, false, 0);
    }
    return performKeyEquivalent(event);
}

bool QOWindow::_hasKeyAppearance() const {
    if (isKeyWindow()) return true;
    QOArray* children = childWindows();
    // A window also looks key while a child panel that can be a secondary key window holds the key
    // state.
    for (QOObject* o : *children) {
        auto* panel = QOAsKind<QOPanel>(o);
        if (panel && panel->isKeyWindow() && panel->_canBecomeSecondaryKeyWindow()) return true;
    }
    return false;
}

bool QOWindow::_shouldBecomeKeyForClickOn(QOView*) {
    return true;
}

void QOWindow::_keyAppearanceDidChange() {
    windowChangedKeyState();
}
