/*
 * Runs the sheet in which a save panel asks for a new folder's name. The panel and the parent node
 * are stored first, because windowDidLoad builds the prompt, the default name and the first check
 * from the parent. Each edit passes the name field's formatter and then controlTextDidChange,
 * which recomputes the OK button and the error line. ok and cancel just end the sheet with code 1
 * or 0; the block given to the panel turns that code into a name or an empty text and calls the
 * completion. No folder is made here: the completion gets the parent and the name.
 */
#include "Browser/RV_NewFolderController.h"

#include "Operations/UAlerts.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOSavePanel.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/Tavin/RV_TButton.h"
#include "Shared/Tavin/RV_TTextControls.h"
#include "Shared/Tavin/RV_TTextField.h"

#include <atomic>
#include <mutex>
#include <string>

QO_DEFINE_CLASS(RV_FolderNameFieldFormatter, QOFormatter)
QO_END_CLASS

QO_DEFINE_CLASS(RV_NewFolderController, QOWindowController)
QO_ADOPTS(QOTextFieldDelegate)
QO_METHOD(ok, "ok:")
QO_METHOD(cancel, "cancel:")
QO_METHOD(controlTextDidChange, "controlTextDidChange:")
QO_END_CLASS

namespace {

// Works in UTF-16 units, so a character outside the basic plane stays as two units. The texts
// searched for in this file are all ASCII and cannot match half of such a pair, so no character is
// split.
std::u16string NewFolderUnitsOf(const TString& text) {
    std::u16string units;
    const size_t length = text.Length();
    units.reserve(length);
    for (size_t i = 0; i < length; ++i) units.push_back(char16_t(text.GetUniChar(i)));
    return units;
}

TString NewFolderTextOf(const std::u16string& units) {
    return TString(static_cast<KFStringRef>(QOString::stringWithCharacters(units.data(), units.size())));
}

// The search resumes behind the inserted text, so a replacement that contained the searched text
// would not be matched again and the loop ends. "a::b" with ":" to "-" matches at 1, resumes at 2
// and gives "a--b". `from` must not be empty, since an empty text is found at every position.
bool NewFolderReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
    bool changed = false;
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        changed = true;
    }
    return changed;
}

// The platform's newline characters, with the tab: the characters the second step looks for.
bool NewFolderIsLineBreakOrTab(char16_t unit) {
    switch (unit) {
    case u'\t':
    case u'\n':
    case 0x0B:
    case 0x0C:
    case u'\r':
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

TString NewFolderLocalized(const char* key) {
    return LocalizedStringOrKey(QOString::stringWithUTF8String(key));
}

// A text without a string behind it becomes the empty string, so the controls get a real object.
// The pointer is borrowed from the text and no reference is taken here; a temporary passed inside
// a setter call lives until that statement ends.
QOString* NewFolderStringOf(const TString& text) {
    return text.StringRef() ? const_cast<QOString*>(static_cast<const QOString*>(text.StringRef()))
                            : QOString::emptyString();
}

} // namespace

// -- The name field's formatter.

QOString* RV_FolderNameFieldFormatter::stringForObjectValue(QOObject* value) {
    // An object that is not a string gives null through the checked cast.
    return qo_cast<QOString>(value);
}

bool RV_FolderNameFieldFormatter::getObjectValue_forString_errorDescription(QOObject** value, QOString* string,
                                                                            QOString** errorDescription) {
    (void)errorDescription;
    if (value) *value = string;
    return true;
}

// "a:b\r\nc" becomes "a-b c". When nothing was replaced the original text is returned, not a
// rebuilt copy, and callers learn of a change by comparing the two.
TString RV_FolderNameFieldFormatter::FilteredName(const TString& text) {
    std::u16string units = NewFolderUnitsOf(text);
    bool changed = NewFolderReplaceAll(units, u":", u"-");
    bool hasBreak = false;
    for (char16_t unit : units) hasBreak = hasBreak || NewFolderIsLineBreakOrTab(unit);
    if (hasBreak) {
        // The pair goes before its single characters; otherwise "\r\n" would turn into two spaces
        // instead of one.
        changed |= NewFolderReplaceAll(units, u"\r\n", u" ");
        changed |= NewFolderReplaceAll(units, u"\r", u" ");
        changed |= NewFolderReplaceAll(units, u"\n", u" ");
        changed |= NewFolderReplaceAll(units, u"\t", u" ");
    }
    return changed ? NewFolderTextOf(units) : text;
}

bool RV_FolderNameFieldFormatter::
    isPartialStringValid_proposedSelectedRange_originalString_originalSelectedRange_errorDescription(
        QOString* partial, QOString** newString, QOString** errorDescription) {
    (void)errorDescription;
    if (!partial) return true;
    const TString proposed(static_cast<KFStringRef>(partial));
    const TString filtered = FilteredName(proposed);
    // The filtered text holds no colon, tab, "\r" or "\n", so a second pass over it changes
    // nothing and is accepted here. A correction therefore cannot set off another one.
    if (filtered == proposed) return true;
    if (newString) *newString = NewFolderStringOf(filtered);
    return false;
}

bool RV_FolderNameFieldFormatter::isPartialStringValid_newEditingString_errorDescription(QOString* partial,
                                                                                         QOString** newString,
                                                                                         QOString** errorDescription) {
    // Both forms of the check share one filter, so it does not matter which of them the field
    // calls.
    return isPartialStringValid_proposedSelectedRange_originalString_originalSelectedRange_errorDescription(
        partial, newString, errorDescription);
}

// -- The layout "NewFolderWindow": the prompt, the name field, the error line, Cancel and OK.

class TNewFolderWindowBuilder {
public:
    // Fills the owner's control fields directly, as a friend of the controller, and hands it the
    // window. An owner of another class gets an empty array and no window.
    static QOArray* Build(QOObject* owner, QOBundle*) {
        auto* controller = qo_cast<RV_NewFolderController>(owner);
        if (!controller) return QOArray::array();
        TQORef<QOWindow> window = AdoptQORef(
            (new QOWindow)
                ->initWithContentRect_styleMask_backing_defer({{0, 0}, {420, 132}}, QOWindowStyleMaskTitled,
                                                              QOBackingStoreBuffered, true));
        // The window is owned through counted references and the sheet is closed after each run; a
        // release on close would be one too many.
        window->setReleasedWhenClosed(false);
        QOView* content = window->contentView();

        auto label = [&](QORect frame, const TString& text) {
            TQORef<RV_TTextField> field =
                AdoptQORef(static_cast<RV_TTextField*>((new RV_TTextField)->initWithFrame(frame)));
            field->setEditable(false);
            field->setSelectable(false);
            field->setBezeled(false);
            field->setBordered(false);
            field->setDrawsBackground(false);
            field->setStringValue(NewFolderStringOf(text));
            content->addSubview(field.get());
            return field;
        };
        // The prompt's text is a template of the parent's name.
        controller->_promptField = label({{20, 100}, {380, 18}}, NewFolderLocalized("RV14"));
        controller->_folderNameField = AdoptQORef(
            static_cast<RV_TEditTextField*>((new RV_TEditTextField)->initWithFrame({{20, 68}, {380, 24}})));
        // Edits reach controlTextDidChange through this link. The observer started in
        // windowDidLoad cuts it when the window closes.
        controller->_folderNameField->setDelegate(controller);
        content->addSubview(controller->_folderNameField.get());
        controller->_errorMessage = label({{20, 44}, {380, 18}}, TString());
        controller->_errorMessage->setTextColor(QOColor::systemRedColor());

        auto button = [&](QORect frame, const char* key, const char* action) {
            TQORef<RV_TButton> made = AdoptQORef(static_cast<RV_TButton*>((new RV_TButton)->initWithFrame(frame)));
            made->setTitle(NewFolderStringOf(NewFolderLocalized(key)));
            made->setBezelStyle(QOBezelStyleRounded);
            made->setTarget(controller);
            // The names must match those registered with QO_METHOD at the top, "ok:" and
            // "cancel:", or the click finds no method.
            made->setAction(QOSel(action));
            content->addSubview(made.get());
            return made;
        };
        controller->_cancelButton = button({{224, 8}, {88, 28}}, "AL1", "cancel:");
        // Escape presses Cancel; Return, set below, presses OK.
        controller->_cancelButton->setKeyEquivalent(QOSTR("\x1B"));
        controller->_okButton = button({{316, 8}, {88, 28}}, "RV18", "ok:");
        controller->_okButton->setKeyEquivalent(QOSTR("\r"));
        controller->setWindow(window.get());
        return QOArray::arrayWithObjects({window.get(), controller->_promptField.get(),
                                          controller->_folderNameField.get(), controller->_errorMessage.get(),
                                          controller->_okButton.get(), controller->_cancelButton.get()});
    }
};

// -- The sheet's controller.

RV_NewFolderController* RV_NewFolderController::init() {
    QOWindowController::init();
    return this;
}

RV_NewFolderController::~RV_NewFolderController() = default;

QOString* RV_NewFolderController::windowNibName() {
    return QOSTR("NewFolderWindow");
}

void RV_NewFolderController::loadWindow() {
    // The builder must be registered under the same name before the first load asks for it. Once
    // per process is enough, as it keeps no state and gets the controller as the owner.
    static std::once_flag sOnce;
    std::call_once(sOnce, [] { QONibBuilderRegistry::Register("NewFolderWindow", &TNewFolderWindowBuilder::Build); });
    QONibBuilderRegistry::LoadNibNamed_bundle_owner_topLevelObjects(windowNibName(), nullptr, this, nullptr);
}

void RV_NewFolderController::showAsSheetOnSavePanel_completionHandler(QOSavePanel* panel,
                                                                       CompletionHandler completion) {
    // Panel and parent are set before window() is called: loading the window runs windowDidLoad,
    // which reads the parent. A panel without a directory leaves the nil node, which later shows
    // up as the "RV12" error with OK disabled.
    _savePanel = TQOWeakPtr<QOSavePanel>(panel);
    _newFolderParent = panel && panel->directoryURL() ? TRENode(panel->directoryURL()) : TRENode();
    QOWindow* sheet = window();
    // When no sheet can be shown the completion still runs, at once and with an empty name, just
    // as for Cancel. Clearing the panel makes isRunning() false again.
    if (!panel || !sheet) {
        if (completion) completion(_newFolderParent, TString());
        _savePanel = TQOWeakPtr<QOSavePanel>();
        return;
    }
    TQOWeakPtr<RV_NewFolderController> weakThis(this);
    // The block holds the controller weakly, so the panel does not keep it alive. The caller has
    // to hold the controller until the sheet ends, because without it the completion is not
    // called.
    panel->beginSheet_completionHandler(sheet, [weakThis, completion = std::move(completion)](QOModalResponse code) {
        TQORef<RV_NewFolderController> me = weakThis.Lock();
        if (!me) return;
        // The name is read from the field only now, and only for code 1. The completion runs
        // before close() and before the panel is cleared, so isRunning() is still true inside it.
        // The strong reference `me` keeps the controller alive even if the completion drops the
        // last outside one.
        const TString name = code == 1 ? me->proposedNewFolderName() : TString();
        if (completion) completion(me->_newFolderParent, name);
        me->close();
        me->_savePanel = TQOWeakPtr<QOSavePanel>();
    });
}

void RV_NewFolderController::windowDidLoad() {
    QOWindowController::windowDidLoad();
    if (_promptField) {
        // The label still holds the raw "RV14" template here; the parent's name is the first
        // argument and the other four are empty.
        const TString format(static_cast<KFStringRef>(_promptField->stringValue()));
        const TString prompt =
            TString::WithFormat(format, _newFolderParent.Name(), TString(), TString(), TString(), TString());
        _promptField->setStringValue(NewFolderStringOf(prompt));
    }
    if (_folderNameField) {
        TQORef<RV_FolderNameFieldFormatter> formatter = AdoptQORef(new RV_FolderNameFieldFormatter);
        _folderNameField->setFormatter(formatter.get());
        _folderNameField->setStringValue(NewFolderStringOf(_defaultNewFolderName()));
        // The keys go to the name, all of it selected, so that typing replaces it.
        if (QOWindow* sheet = window()) {
            sheet->setInitialFirstResponder(_folderNameField.get());
            sheet->makeFirstResponder(_folderNameField.get());
            _folderNameField->selectText(nullptr);
        }
    }
    // Runs after the default name is in the field, so the button and the error line fit what the
    // user sees first. Later edits come through controlTextDidChange.
    _updateOkButtonEnabledStateAndErrorMessage();
    TQOWeakPtr<RV_NewFolderController> weakThis(this);
    // The observer is a member of the controller, so a strong capture would form a cycle and keep
    // both alive. The callback works once: it detaches the delegate, so the field no longer calls
    // the controller, and then stops observing. `me` holds the controller while its own observer
    // is being stopped.
    _windowWillCloseObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weakThis] {
            TQORef<RV_NewFolderController> me = weakThis.Lock();
            if (!me) return;
            if (me->_folderNameField) me->_folderNameField->setDelegate(nullptr);
            me->_windowWillCloseObserver.StopObserving();
        })),
        TString(static_cast<KFStringRef>(QOWindowWillCloseNotification)), window());
}

// The formatter has already made typed colons hyphens, so a colon in the result stands for a typed
// slash. "1:2/3" is shown as "1-2/3" and proposed as "1-2:3".
TString RV_NewFolderController::proposedNewFolderName() {
    if (!_folderNameField) return TString();
    std::u16string units = NewFolderUnitsOf(TString(static_cast<KFStringRef>(_folderNameField->stringValue())));
    NewFolderReplaceAll(units, u"/", u":");
    return NewFolderTextOf(units);
}

TString RV_NewFolderController::_defaultNewFolderName() {
    const TString base = NewFolderLocalized("RV13");
    // Without a parent there are no siblings to differ from, so the plain base name is used.
    if (!_newFolderParent) return base;
    return _newFolderParent.CreateUniqueName(LocalizationTable(1), KFSTR("N1"), base);
}

void RV_NewFolderController::_updateOkButtonEnabledStateAndErrorMessage() {
    // Once the parent has refused a new container the field is disabled, and later calls stop
    // here, leaving the "RV12" message and the disabled OK button in place.
    if (!_folderNameField || !_folderNameField->isEnabled()) return;
    TString error;
    bool okEnabled = false;
    if (!_newFolderParent || !_newFolderParent.CanCreateContainer(false)) {
        error = NewFolderLocalized("RV12");
        _folderNameField->setEnabled(false);
    } else {
        const TString name = proposedNewFolderName();
        // An empty name disables OK without an error text, as the user may just be about to type.
        if (name.Length() == 0) {
            okEnabled = false;
        } else if (_newFolderParent.HasChild(name)) {
            error = NewFolderLocalized("RV11");
        } else {
            okEnabled = true;
        }
    }
    if (_okButton) _okButton->setEnabled(okEnabled);
    if (_errorMessage) {
        _errorMessage->setStringValue(NewFolderStringOf(error));
        _errorMessage->setHidden(error.Length() == 0);
    }
}

void RV_NewFolderController::controlTextDidChange(QONotification* note) {
    (void)note;
    _updateOkButtonEnabledStateAndErrorMessage();
}

// "notes" and the empty text pass without a question, ".notes" brings up the alert. Only answer 2
// accepts the name; with another answer ok returns and the sheet stays open.
bool RV_NewFolderController::legalNameCheck(const TString& name) {
    if (name.Length() == 0 || name.GetUniChar(0) != u'.') return true;
    // The first button (keep the sheet) is the default and the cancel button.
    const int16_t chosen = UAlerts::DisplayStdAlert(
        NewFolderLocalized("RV15"), NewFolderLocalized("RV16"), NewFolderLocalized("AL1"), NewFolderLocalized("RV17"),
        TString(), 3, nullptr, 0, 0, nullptr, false, nullptr, false, false, TString(), {}, TString());
    return chosen == 2;
}

void RV_NewFolderController::ok(QOObject* sender) {
    (void)sender;
    if (!_folderNameField) return;
    // The field's text is checked before slashes are converted. That does not alter the result,
    // since the conversion never adds or removes a leading dot.
    const TString typed(static_cast<KFStringRef>(_folderNameField->stringValue()));
    if (!legalNameCheck(typed)) return;
    TQORef<QOSavePanel> panel = _savePanel.Lock();
    // Ending the sheet is what leads to the completion. isWindowLoaded() is asked first so that
    // window() does not load a sheet merely to end it, and a panel that is gone makes this a
    // no-op.
    if (panel && isWindowLoaded()) panel->endSheet_returnCode(window(), 1);
}

// Skips the name check: with code 0 the block passes an empty name and does not read the field.
void RV_NewFolderController::cancel(QOObject* sender) {
    (void)sender;
    TQORef<QOSavePanel> panel = _savePanel.Lock();
    if (panel && isWindowLoaded()) panel->endSheet_returnCode(window(), 0);
}
