// RVRovanViewGutsController: the keyboard shortcuts of the embeddable browser, the forwarding of
// commands to its container, and Go to Folder.
#include "Browser/RVBrowserOverlayStackViewController.h"
#include "Browser/RVContainerController.h"
#include "Browser/RVRovanViewDelegateSend.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Commands/RV_TGotoWindowController.h"
#include "Platform/Defaults/QOUserDefaults.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Public/RVRovanView.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TUIPolicyManager.h"
#include "Shared/Tavin/RV_TCommandValidation.h"
#include "Shared/Tavin/TEventUtils.h"

namespace {

constexpr QOEventModifierFlags kCommand = QOEventModifierFlagCommand;
constexpr QOEventModifierFlags kOption = QOEventModifierFlagOption;
constexpr QOEventModifierFlags kShift = QOEventModifierFlagShift;

// The key is a single UTF-16 unit, turned into a one-character string because the event compares
// strings.
bool MatchesKey(QOEvent* event, unsigned short key, QOEventModifierFlags mask) {
    TString keyString;
    keyString.Append(key);
    return event->_matchesKeyEquivalent_modifierMask(keyString.StringRef(), mask);
}

// The host's own default: the left and right arrow keys go back and forward.
bool HistoryShortcutWithArrowsAllowed() {
    // The default is read again at each key press, so a change takes effect without a restart. A
    // missing value, or one that is not a number, counts as off.
    QOAutoreleasePool pool;
    QOUserDefaults* defaults = QOUserDefaults::standardUserDefaults();
    auto* value =
        defaults ? qo_cast<QONumber>(defaults->objectForKey(QOSTR("QONavAllowHistoryShortcutWithArrows")))
                 : nullptr;
    return value && value->boolValue();
}

// A text field is being edited in the window: its editor owns the keys it binds.
bool FieldEditorIsFirstResponder(QOWindow* window) {
    auto* editor = window ? qo_cast<QOTextView>(window->firstResponder()) : nullptr;
    return editor && editor->isFieldEditor();
}

// The arrow with Command held, but not with both Option and Shift.
bool IsCommandArrow(QOEventModifierFlags flags, uint16_t key, uint16_t arrow) {
    const bool optionAndShift = (flags & kOption) && (flags & kShift);
    return key == arrow && (flags & kCommand) && !optionAndShift;
}

} // namespace

// -- Keys.

bool RVRovanViewGutsController::performKeyEquivalent(QOEvent* event) {
    if (!event) return RV_TViewController::performKeyEquivalent(event);
    if (RVBrowserOverlayStackViewController* bars = overlayStackViewController())
        if (bars->_performKeyEquivalent(event)) return true;

    const bool arrowsForHistory = HistoryShortcutWithArrowsAllowed();
    const QOEventModifierFlags flags = event->modifierFlags();
    const uint16_t key = CurrentKeyDown(event);

    QOView* view = viewNoLoad();
    // The shortcuts belong to a browser the user can see. With no loaded view, or a hidden one,
    // the key is left to the base class.
    if (!view || view->isHiddenOrHasHiddenAncestor()) return RV_TViewController::performKeyEquivalent(event);

    RVContainerController* container = activeContainer();
    RV_TBrowserViewController* browser = activeBrowserViewController();

    // The view style keys: consumed even while the switcher is off or the style is refused.
    static const struct {
        unsigned short key;
        const char* command;
        long style;
    } kStyleKeys[] = {
        {u'1', "cmdViewAsIcons:", 0}, {u'2', "cmdViewAsList:", 1}, {u'3', "cmdViewAsColumns:", 2}};
    // Command+2, for instance, matches the second row and sets style 1 on the host's view,
    // provided the switcher is on and cmdViewAsList: validates against the guts.
    for (const auto& styleKey : kStyleKeys) {
        if (!MatchesKey(event, styleKey.key, kCommand)) continue;
        if (viewSwitcherEnabled() &&
            RV_TCommandValidation::validateCommand_forTarget(QOSel(styleKey.command), this))
            if (RVRovanView* rovan = rovanView()) rovan->setViewStyle(styleKey.style);
        return true;
    }

    // The search field is reached with or without Option. The policy can refuse the command, and
    // then the key does nothing but is still consumed.
    if (MatchesKey(event, u'f', kCommand) || MatchesKey(event, u'f', kCommand | kOption)) {
        if (TUIPolicyManager::IsCommandAllowed(QOSel("cmdSetFocusToSearchField:")) && container)
            container->tryFocusingSearchField();
        return true;
    }
    // With the host's default on, the bare key code is compared and no modifier is looked at, so
    // the left arrow goes back whether or not Command is held.
    if (MatchesKey(event, u'[', kCommand) || (arrowsForHistory && key == QOLeftArrowFunctionKey)) {
        if (TUIPolicyManager::IsCommandAllowed(QOSel("cmdBack:")) && container) container->cmdBack(nullptr);
        return true;
    }
    if (MatchesKey(event, u']', kCommand) || (arrowsForHistory && key == QORightArrowFunctionKey)) {
        if (TUIPolicyManager::IsCommandAllowed(QOSel("cmdForward:")) && container)
            container->cmdForward(nullptr);
        return true;
    }

    // Shared by Command+Down and Command+O. It reports the key as consumed even with no browser or
    // with nothing that can be opened.
    auto openStep = [&] {
        if (browser && RV_TCommandValidation::validateCommand_forTarget(QOSel("cmdOpen:"), browser))
            openSelection();
        return true;
    };
    bool tryDown = true;
    // Command+Up has three outcomes: the command validates and the parent is shown, the command is
    // refused although a parent exists and the key is swallowed, or there is no way up and the key
    // goes on to the later tests.
    if (IsCommandArrow(flags, key, QOUpArrowFunctionKey)) {
        if (browser && RV_TCommandValidation::validateCommand_forTarget(QOSel("cmdOpenParent:"), browser)) {
            if (_goUpToParentFolder()) return true;
        } else if (targetNode().ParentOriginalNodeToOpen()) {
            // A parent the command refuses (the policy, a place the user may not see): consumed.
            return true;
        }
        // Nothing above the shown folder: the key goes on, past the down arrow.
        tryDown = false;
    }
    if (tryDown && IsCommandArrow(flags, key, QODownArrowFunctionKey)) return openStep();
    if (MatchesKey(event, u'o', kCommand)) return openStep();

    // The new setting is the opposite of the user default for all files, read at this moment.
    if (MatchesKey(event, u'.', kCommand | kShift)) {
        if (TUIPolicyManager::IsCommandAllowed(QOSel("cmdToggleShowHidden:")))
            setShowsHiddenFiles(!RV_TUserDefaults::showAllFiles());
        return true;
    }
    // Unlike the keys above, this one is not swallowed when refused: with a field editor in focus,
    // or when the trash command does not validate, it goes on to the base class so that text
    // editing still gets it.
    if (MatchesKey(event, QODeleteCharacter, kCommand)) {
        // In a text field the same key deletes the word before the caret.
        if (!FieldEditorIsFirstResponder(view->window()) &&
            RV_TCommandValidation::performIfValidated_target(QOSel("cmdMoveToTrash:"), this))
            return true;
        return RV_TViewController::performKeyEquivalent(event);
    }
    // The result of the validation is ignored, so the key is consumed even when the sidebar may
    // not be toggled.
    if (MatchesKey(event, u's', kCommand | kOption)) {
        RV_TCommandValidation::performIfValidated_target(QOSel("cmdToggleRovanKitSidebar:"), this);
        return true;
    }
    return RV_TViewController::performKeyEquivalent(event);
}

// -- Forwarding.

bool RVRovanViewGutsController::shouldForwardSelectorToContainer(QOSel selector) {
    // The container's rule is the guts' rule: the same commands, the same validations kept.
    return RV_TBrowserContainerController::shouldForwardSelectorToViewController(selector);
}

// Must agree with forwardingTargetForSelector: a selector claimed here on behalf of the container
// has to find that container there under the same conditions. Both ask for the container at the
// time of the call, so the answer changes when the container comes or goes.
bool RVRovanViewGutsController::respondsToSelector(QOSel selector) const {
    if (RV_TViewController::respondsToSelector(selector)) return true;
    RVContainerController* container = activeContainer();
    return container && shouldForwardSelectorToContainer(selector) && container->respondsToSelector(selector);
}

// The container is offered for selectors that pass the shared rule and that it answers itself; the
// others take the base class's way.
QOObject* RVRovanViewGutsController::forwardingTargetForSelector(QOSel selector) const {
    RVContainerController* container = activeContainer();
    if (container && shouldForwardSelectorToContainer(selector) && container->respondsToSelector(selector))
        return container;
    return RV_TViewController::forwardingTargetForSelector(selector);
}

// Works on classes and needs no container. The guts' own method comes first, then the container
// class's signature for a selector that may be forwarded, and null for the rest.
const QOMethodSignature* RVRovanViewGutsController::instanceMethodSignatureForSelector(QOSel selector) {
    if (const QOMethodSignature* own = Class()->instanceMethodSignatureForSelector(selector)) return own;
    if (shouldForwardSelectorToContainer(selector))
        return RV_TBrowserContainerController::instanceMethodSignatureForSelector(selector);
    return nullptr;
}

bool RVRovanViewGutsController::validateMenuItem(QOMenuItem* item) {
    return RV_TCommandValidation::validateMenuItem_forTarget(item, this);
}

// -- Go to Folder.

bool RVRovanViewGutsController::showGotoWithInitialFilename(QOString* filename) {
    RVContainerController* container = activeContainer();
    const TRENode relativeTo = container ? container->target() : TRENode();
    QOView* view = viewNoLoad();
    TQOWeakPtr<RVRovanViewGutsController> weakGuts(this);
    RV_TGotoWindowController::
        showGoToWindowRelativeToNode_parentWindow_initialPath_allowLeftoverLastPathComponent_completionHandler(
            relativeTo, view ? view->window() : nullptr, TString(static_cast<KFStringRef>(filename)),
            isSavePanel(),
            [weakGuts](RV_TGotoWindowController* controller, const TRENode& folder, const TRENode& item,
                       const TString& leftover) {
                if (TQORef<RVRovanViewGutsController> guts = weakGuts.LockRef())
                    guts->gotoCompleted(controller, folder, item, leftover);
            });
    return true;
}

// Turns the answer into a shown folder plus either a selection or a file name for the delegate.
// With folder Docs, no item and the leftover new.txt, Docs becomes the target and the delegate
// receives new.txt.
void RVRovanViewGutsController::gotoCompleted(RV_TGotoWindowController* controller, const TRENode& folder,
                                              const TRENode& item, const TString& leftover) {
    if (controller) controller->close();
    TRENode shown = folder;
    TRENode toSelect = item;
    TString fileName = leftover;
    // A package that the host treats as a folder is entered and not selected in its parent, so
    // nothing is left to select.
    if (toSelect && toSelect.IsPackage() && treatsFilePackagesAsDirectories()) {
        shown = toSelect;
        toSelect = TRENode();
    }
    // The folder is set before the selection, which refers to an item inside it.
    setTargetNode(shown);
    if (toSelect) {
        // A dimmed item cannot be chosen in the browser, so its name goes to the delegate and
        // replaces any leftover text.
        if (nodeIsDimmed(toSelect))
            fileName = toSelect.Name();
        else if (RV_TBrowserViewController* browser = activeBrowserViewController())
            browser->selectNodesNowOrLater(TRENodeVector{toSelect});
    }
    if (fileName.Length() > 0)
        _delegateConfigureForGotoWithFilename(const_cast<QOString*>(fileName.StringRef()));
}

// Reached only with a non-empty name from gotoCompleted. The block captures the bare pointer,
// whose text belongs to the caller's fileName.
void RVRovanViewGutsController::_delegateConfigureForGotoWithFilename(QOString* filename) {
    sendToDelegate(RVRovanViewDelegateSelectors::kConfigureForGotoWithFilename, true,
                   [filename](RVRovanViewDelegate& delegate, RVRovanView* view) {
                       delegate.rovanView_configureForGotoWithFilename(view, filename);
                   });
}
