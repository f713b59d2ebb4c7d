// The container's side of its back-and-forward history.
#include "Browser/RV_TBrowserContainerController.h"

#include "Browser/RV_TBrowserViewController.h"
#include "Browser/RV_TWindowHistory.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/Casts.h"
#include "Shared/TViewStyle.h"

RV_TWindowHistory* RV_TBrowserContainerController::history() const {
    return _history.get();
}

void RV_TBrowserContainerController::addToHistory_windowState(const TRENodeVector& path,
                                                              QODictionary* windowState) {
    // While there is no history the state is dropped; resetHistory is what creates one.
    if (_history) _history->addToHistory_windowState(path, windowState);
}

void RV_TBrowserContainerController::resetHistory() {
    // The old history is told to tear down while it is still held, before the new one takes its
    // place.
    if (_history) _history->aboutToTearDown();
    TAutoRef<RV_TWindowHistory*> history((new RV_TWindowHistory)->initWithBrowserContainer(this));
    _history = history.get();
    // The place now shown becomes the first entry of the new history; an empty target path leaves
    // it without entries.
    const TRENodeVector path = targetPath();
    if (!path.empty()) _history->addToHistory_windowState(path, windowState());
}

void RV_TBrowserContainerController::backForwardCommon(bool backward) {
    if (!_history) return;
    // The state is saved while the entry being left is still current; once previous() or next()
    // has been called it would go to the entry being entered.
    _history->updateCurrentEntryWindowState(windowState());
    TQORef<RV_TWindowHistoryEntry> entry(backward ? _history->previous() : _history->next());
    // A null entry is ignored there, so with nothing to go to the target stays as it is and only
    // the notification below is sent.
    gotoHistoryEntry(entry.get());
    historyChanged();
}

void RV_TBrowserContainerController::cmdGotoHistoryPosition(QOObject* sender) {
    if (!_history) return;
    // Menu items and views both carry the position in their tag; a sender of another class does
    // nothing.
    long position = -1;
    if (auto* item = qo_cast<QOMenuItem>(sender))
        position = item->tag();
    else if (auto* view = qo_cast<QOView>(sender))
        position = view->tag();
    else
        return;
    // The menu may have been built before the history shrank: the history answers nothing for a
    // position it no longer has.
    TQORef<RV_TWindowHistoryEntry> entry(_history->entryAtPosition(position));
    if (!entry || !entry->isValid()) return;
    // The position moves before the entry is opened, because the retarget stores window state in
    // the entry that is current by then.
    _history->setHistoryPosition(position);
    gotoHistoryEntry(entry.get());
}

void RV_TBrowserContainerController::gotoHistoryEntry(RV_TWindowHistoryEntry* entry) {
    if (!entry) return;
    // No network share points exist here, so the path's nodes open as they are.
    // Kept: the retarget stores the window state of the entry it lands on, replacing this one.
    TQORef<QODictionary> state(entry->windowState());
    const QOString* styleName = state ? qo_cast<QOString>(state->objectForKey(QOSTR("ViewStyle"))) : nullptr;
    // A missing state, or one whose "ViewStyle" is absent or not a string, opens the path in
    // 'icnv'.
    const TViewStyle style = styleName ? MapViewStyleStringToClassID(styleName) : 'icnv';
    setTargetPath_withViewStyle_rebuildView(entry->targetPath(), style, true);
    // Restored only after the retarget, which rebuilds the view and would otherwise discard it. An
    // entry without saved browser state passes null.
    if (RV_TBrowserViewController* controller = browserViewController())
        controller->restoreBrowserViewState(
            state ? qo_cast<QODictionary>(state->objectForKey(QOSTR("BrowserViewState"))) : nullptr);
    setCurrentSearchFieldState(entry->searchState());
}

bool RV_TBrowserContainerController::validateBack(QOObject* sender) const {
    (void)sender;
    // Without a history both this and validateForward answer false, which matches
    // backForwardCommon doing nothing then.
    return _history && !_history->atBeginning();
}

bool RV_TBrowserContainerController::validateForward(QOObject* sender) const {
    (void)sender;
    return _history && !_history->atEnd();
}

void RV_TBrowserContainerController::historyChanged() {
    if (BrowserContainerTargeting* owner = targetingDelegate()) owner->containerHistoryDidChange(this);
}

QODictionary* RV_TBrowserContainerController::windowState() const {
    BrowserContainerDelegate* owner = containerDelegate();
    // Null without a delegate, and the callers above hand that null on to the history as the
    // window state. The cast is needed because the delegate takes a non-const container.
    return owner ? owner->containerWindowState(const_cast<RV_TBrowserContainerController*>(this)) : nullptr;
}
