// RV_TBaseBrowserViewController: type-select and the first look at every key-down.
#include "Browser/RV_TBaseBrowserViewController.h"

#include "Browser/RV_TOVPreviewWindowController.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TUIPolicyManager.h"
#include "Shared/Tavin/RV_TCommandValidation.h"
#include "Shared/Tavin/TEventUtils.h"

namespace {

// The event's matcher takes a string, so the single UTF-16 unit is wrapped in a local TString that
// lives until the call returns.
bool MatchesShortcut(QOEvent* event, unsigned short key, QOEventModifierFlags mask) {
    TString keyString;
    keyString.Append(key);
    return event->_matchesKeyEquivalent_modifierMask(keyString.StringRef(), mask);
}

} // namespace

// -- Type-select.

TTypeSelectController* RV_TBaseBrowserViewController::typeSelectControllerWithDelegate(TTypeSelectDelegate* delegate) {
    // One controller for the process, never destroyed: whichever browser types becomes its
    // delegate.
    static TTypeSelectController* const sController = new TTypeSelectController(nullptr);
    // Rebinds the delegate on every call, even one that only clears the buffer or asks about
    // progress, so the browser that called last is the one the shared controller talks to.
    sController->SetDelegate(delegate);
    return sController;
}

bool RV_TBaseBrowserViewController::typeSelectEvent_atTime(const TString& text, double time) {
    return typeSelectControllerWithDelegate(this)->TypeSelectEvent(text, time);
}

void RV_TBaseBrowserViewController::clearTypeSelectBuffer() {
    typeSelectControllerWithDelegate(this)->ClearTypeSelectBuffer();
}

bool RV_TBaseBrowserViewController::isTypeSelectInProgressWithTime(double time) {
    return typeSelectControllerWithDelegate(this)->TypeSelectInProgress(time);
}

// Null text means "forget what was typed". It is handled before the policy check, so the buffer
// can be cleared even where keyboard selection is not allowed.
bool RV_TBaseBrowserViewController::handleUnicodeTextInput_atTime(QOString* text, double timestamp) {
    if (!text) {
        clearTypeSelectBuffer();
        return false;
    }
    if (!TUIPolicyManager::AllowBrowserKeyboardSelection()) return false;
    return typeSelectEvent_atTime(TString(text), timestamp);
}

// Refuses only a space with nothing typed before it, which leaves the space bar free for the
// preview. With "My" already typed, a space is accepted and the search can go on to "My Files". A
// null search string counts as empty.
bool RV_TBaseBrowserViewController::shouldTypeSelectForEvent_withCurrentSearchString(QOEvent* event,
                                                                                     QOString* searchString) {
    const bool noSearchText = !searchString || searchString->length() == 0;
    return !(noSearchText && CurrentKeyDown(event) == u' ');
}

TRENodeVector RV_TBaseBrowserViewController::typeSelectCandidateNodes() {
    return TRENodeVector();
}

uint64_t RV_TBaseBrowserViewController::typeSelectGetSelectedNodes(TRENodeVector& outNodes) {
    return getSelectedNodes(outNodes);
}

// A null node empties the selection instead of leaving the previous one in place.
void RV_TBaseBrowserViewController::typeSelectNode(const TRENode& node) {
    if (!node)
        deselectAllNodes();
    else
        revealNodes_select(TRENodeVector{node}, true);
}

// -- Keys.

void RV_TBaseBrowserViewController::togglePreviewPanelWithFullScreen(bool fullScreen) {
    (void)fullScreen;
}

// A true result ends the handling of the key. Branches that do not return fall through to the
// shortcut tests, so a plain arrow or Escape normally ends in false.
bool RV_TBaseBrowserViewController::handleKeyDown_currentKey(QOEvent* event, uint16_t currentKey) {
    if (!event) return false;
    const QOEventModifierFlags flags = event->modifierFlags();
    const bool command = flags & QOEventModifierFlagCommand;

    if (currentKey == QOUpArrowFunctionKey || currentKey == QODownArrowFunctionKey) {
        if (command) return true;
    } else if (currentKey < 0x20 || currentKey >= 0x8000) {
        // Escape drops the typed text but is not consumed here; the other codes in these two
        // ranges skip the type-select and preview steps.
        if (currentKey == QOEscapeCharacter) clearTypeSelectBuffer();
    } else if (currentKey == 0x20 || currentKey == 0x3000) {
        // 0x3000 is the ideographic space and acts like the ordinary one. Repeats are swallowed
        // first, so holding the bar down cannot toggle the preview again and again.
        if (event->isARepeat()) return true;
        TString key;
        key.Append(currentKey);
        // Type-select gets the space before the preview does, since it may belong to a name being
        // typed. Only a space it declines, without Command or Control, reaches the toggle.
        if (typeSelectEvent_atTime(key, event->timestamp())) return true;
        if (command || (flags & QOEventModifierFlagControl)) return true;
        togglePreviewPanelWithFullScreen(RV_TOVPreviewWindowController::optivShouldOpenFullscreenWithEvent(event));
        return true;
    }

    // The keyboard shortcuts, each with exactly its modifiers.
    if (MatchesShortcut(event, u'.', QOEventModifierFlagCommand | QOEventModifierFlagShift)) {
        RV_TUserDefaults::toggleShowAllFilesWithoutWritingPref();
        return true;
    }
    if (MatchesShortcut(event, QODeleteCharacter, QOEventModifierFlagCommand))
        return RV_TCommandValidation::performIfValidated_target(QOSel("cmdMoveToTrash:"), this);
    if (MatchesShortcut(event, QODeleteCharacter, QOEventModifierFlagCommand | QOEventModifierFlagOption))
        return RV_TCommandValidation::performIfValidated_target(QOSel("cmdDeleteImmediately:"), this);
    if (MatchesShortcut(event, u'r', QOEventModifierFlagCommand)) {
        // This command may belong to another object, so the application is asked for the target;
        // without an application object the target is null.
        static const QOSel sShowInRovan("cmdShowInRovan:");
        QOObject* target = QOApp ? QOApp->targetForAction(sShowInRovan) : nullptr;
        return RV_TCommandValidation::performIfValidated_target(sShowInRovan, target);
    }
    return false;
}
