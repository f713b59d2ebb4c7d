/*
 * Runs the Go to Folder window: its code-built layout, the completion of the typed path, and the
 * hand-over of the resulting folder. Typing restarts a one-second timer; the timer, Tab or Go
 * leads to autoCompleteNowAndValidate, which may replace the completion controller. That
 * controller calls back to rewrite the path, then offer candidates, then deliver a node. Key-value
 * changes of the going and completing flags drive the controls through bindings.
 * `_changingStringOrSelection` masks the code's own edits from the text and selection observers.
 * Teardown quits the completion and drops the caller's function.
 */
#include "Commands/RV_TGotoWindowController.h"

#include "Commands/RV_TGoToAutoCompletionController.h"
#include "Nodes/TAliasResolutionCallback.h"
#include "Nodes/TRENodeFactory.h"
#include "Operations/UAlerts.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/FileNames.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/Tavin/RV_TProgressIndicator.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"
#include "Shared/Tavin/TMarkTornDown.h"

#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <utility>

// ---------------------------------------------------------------------------------------------
// Registration

QO_DEFINE_CLASS(RV_TGoToFieldEditor, QOTextView)
QO_END_CLASS

QO_DEFINE_PROTOCOL(TTivraGoToViewDelegate, {"go:", "cancel:", "enableGoBtn"})

QO_DEFINE_CLASS(RV_TTivraGoToViewController, RV_TTivraViewController)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TGotoWindowController, RV_TScriptableWindowController)
QO_ADOPTS(QOTextFieldDelegate)
QO_ADOPTS(QOComboBoxDataSource)
QO_ADOPTS(QOTouchStripDelegate)
QO_ADOPTS(TTivraGoToViewDelegate)
QO_METHOD(go, "go:")
QO_METHOD(cancel, "cancel:")
QO_METHOD(enableGoBtn, "enableGoBtn")
QO_METHOD(numberOfItemsInComboBox, "numberOfItemsInComboBox:")
QO_METHOD(comboBox_objectValueForItemAtIndex, "comboBox:objectValueForItemAtIndex:")
QO_METHOD(control_textView_doCommandBySelector, "control:textView:doCommandBySelector:")
QO_METHOD(control_textView_completions_forPartialWordRange_indexOfSelectedItem,
          "control:textView:completions:forPartialWordRange:indexOfSelectedItem:")
QO_METHOD(windowWillReturnFieldEditor_toObject, "windowWillReturnFieldEditor:toObject:")
QO_METHOD(windowWillClose, "windowWillClose:")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_METHOD(tivra_makeItemForIdentifier, "tivra:makeItemForIdentifier:")
QO_PROPERTY("errorMsgText", errorMsgText, setErrorMsgText)
QO_PROPERTY("isGoingToFolder", isGoingToFolder, setIsGoingToFolder)
QO_PROPERTY("isAutoCompleting", isAutoCompleting, setIsAutoCompleting)
QO_PROPERTY("isAutoCompleteUIVisible", isAutoCompleteUIVisible, setIsAutoCompleteUIVisible)
QO_PROPERTY("allowLeftoverLastPathComponent", allowLeftoverLastPathComponent,
            setAllowLeftoverLastPathComponent)
QO_READONLY_PROPERTY("parentWindow", parentWindow)
QO_READONLY_PROPERTY("_pathComboBox", pathComboBox)
QO_READONLY_PROPERTY("enableGoBtn", enableGoBtn)
QO_READONLY_PROPERTY("enablePathComboBox", enablePathComboBox)
QO_READONLY_PROPERTY("showProgress", showProgress)
QO_READONLY_PROPERTY("_hideProgress", _hideProgress)
QO_DEPENDS_ON("enableGoBtn", "isGoingToFolder", "_pathComboBox.stringValue")
QO_DEPENDS_ON("enablePathComboBox", "isGoingToFolder", "isAutoCompleteUIVisible")
QO_DEPENDS_ON("showProgress", "isGoingToFolder", "isAutoCompleting")
QO_DEPENDS_ON("_hideProgress", "isGoingToFolder", "isAutoCompleting")
QO_END_CLASS

namespace {

constexpr auto kGoToFieldRegID = UDefaults::RegistryID(274);        // "GoToField"
constexpr auto kGoToFieldHistoryRegID = UDefaults::RegistryID(308); // "GoToFieldHistory"
// addPathToHistory drops the last, oldest entry once this many paths are stored.
constexpr long kHistoryLength = 5;
// The answer of rangeForUserCompletion when there is no component to complete. Its location lies
// past the end of the text, so the bounds check in the completions delegate method turns it into
// an empty list.
constexpr QORange kGotoNotFoundRange{static_cast<QOUInteger>(LLONG_MAX), 0};

TString Localized(const char* key) {
    return LocalizedStringOrKey(QOString::stringWithUTF8String(key));
}

// Removes a single slash: "/a/b/" gives "/a/b", "/a//" gives "/a/", and "/" gives the empty
// string.
TString PathWithoutTrailingSlash(const TString& path) {
    if (path.Length() > 0 && path.GetUniChar(path.Length() - 1) == u'/')
        return path.SubString(0, path.Length() - 1);
    return path;
}

// Callers pass both paths decomposed.
bool ArePathsEqual(const TString& a, const TString& b) {
    // "/a/b" and "/a/b/" count as the same path, so a last slash added or removed while a
    // completion runs does not make its result stale.
    return PathWithoutTrailingSlash(a) == PathWithoutTrailingSlash(b);
}

// Borrows the string held by `s`, with no copy and no reference of its own. A call such as
// setTitle(StringOf(Localized(key))) works because the temporary lives until the end of the full
// expression; a pointer stored beyond that would need its own reference. The const is cast away to
// fit the toolkit's signatures, not to allow changes.
QOString* StringOf(const TString& s) {
    return const_cast<QOString*>(static_cast<const QOString*>(s.StringRef()));
}

TString LastComponent(const TString& path) {
    return TString(StringOf(path)->lastPathComponent());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The field editor

RV_TGoToFieldEditor* RV_TGoToFieldEditor::initWithFrame_textContainer(QORect frame,
                                                                      QOTextContainer* container) {
    QOTextView::initWithFrame_textContainer(frame, container);
    // In field-editor mode Return and Tab end editing instead of inserting characters, as a
    // one-line path field needs.
    setFieldEditor(true);
    return this;
}

// Reads nothing from the coder: the editor starts with an empty frame and no archived state.
RV_TGoToFieldEditor* RV_TGoToFieldEditor::initWithCoder(QOCoder*) {
    QOTextView::initWithFrame(QOZeroRect);
    setFieldEditor(true);
    return this;
}

// Swallows the commands that would put a line break or a tab into the path even in a field editor.
// The plain insertNewline: and insertTab: are not in the list and go on to the base class.
void RV_TGoToFieldEditor::doCommandBySelector(QOSel selector) {
    static const QOSel kIgnored[] = {QOSel("insertNewlineIgnoringFieldEditor:"), QOSel("insertLineBreak:"),
                                     QOSel("insertTabIgnoringFieldEditor:"),
                                     QOSel("insertParagraphSeparator:"), QOSel("insertContainerBreak:")};
    for (QOSel ignored : kIgnored)
        if (selector == ignored) return;
    QOTextView::doCommandBySelector(selector);
}

// Finds the path component the completion list replaces, judging by the caret. In "/Users/ann"
// with the caret at 10, the whole text is kept, the parent is "/Users" (6) and the answer is {7,
// 3}, the range of "ann". With the caret at 3, "ann" is stripped first and the answer is {1, 5},
// the range of "Users".
QORange RV_TGoToFieldEditor::rangeForUserCompletion() const {
    QOString* text = string();
    if (!text || text->length() == 0 || !isEditable()) return kGotoNotFoundRange;
    const QOUInteger caret = selectedRange().location;
    TQORef<QOString> left(text);
    // Strip last components while what remains is longer than the caret position; stop when
    // stripping no longer shortens the text ("/" stays "/").
    while (left->length() > caret) {
        TQORef<QOString> shorter(left->stringByDeletingLastPathComponent());
        if (shorter->length() == 0) break;
        if (shorter->length() >= left->length()) break;
        // Stops before the component around the caret is stripped: with the caret at 3, "/Users"
        // is kept because the next step, "/", has length 1 and would end before the caret.
        if (shorter->length() <= caret) break;
        left = shorter;
    }
    if (left->length() == 0) return kGotoNotFoundRange;
    TQORef<QOString> parent(left->stringByDeletingLastPathComponent());
    // "/" alone: no component to replace.
    if (left->isEqual(QOSTR("/"))) return kGotoNotFoundRange;
    QOString* last = left->lastPathComponent();
    const QOUInteger length = last ? last->length() : 0;
    // The start follows from the parent's length. A bare name has no parent and starts at 0; under
    // "/" the slash is itself the separator, so the start is 1; elsewhere one separator is added,
    // so "/Users" (6) gives 7.
    QOUInteger location = 0;
    if (parent->length() == 0)
        location = 0;
    else if (parent->isEqual(QOSTR("/")))
        location = 1;
    else
        location = parent->length() + 1;
    // The offsets are rebuilt from component lengths rather than searched for in the text, so they
    // are checked against it: 7 + 3 fits a text of length 10.
    if (location + length > text->length()) return kGotoNotFoundRange;
    return {location, length};
}

// ---------------------------------------------------------------------------------------------
// The control strip's buttons

TTivraGoToViewDelegate* RV_TTivraGoToViewController::delegate() const {
    return qo_protocol_cast<TTivraGoToViewDelegate>(_weakDelegate.Lock());
}

// The button actions capture the delegate that was set when they were made, so a new one means
// configuring them again. Before configureView has made the buttons this merely stores the
// delegate, and configureView then does the rest; the two calls may come in either order.
void RV_TTivraGoToViewController::setDelegate(TTivraGoToViewDelegate* delegate) {
    _weakDelegate = TQOWeakPtr<QOObject>(QOObjectOf(delegate));
    configTivraButtons();
}

void RV_TTivraGoToViewController::configureView() {
    RV_TTivraViewController::configureView();
    auto makeButton = [](const char* key) {
        TQORef<RV_TButton> button =
            AdoptQORef(static_cast<RV_TButton*>((new RV_TButton)->initWithFrame(QOZeroRect)));
        button->setTitle(StringOf(Localized(key)));
        // No target and no selector: the buttons act through the functions that configTivraButtons
        // installs.
        button->setTarget(nullptr);
        button->setAction(QOSel());
        button->setWantsLayer(true);
        button->setTranslatesAutoresizingMaskIntoConstraints(false);
        return button;
    };
    _goButton = makeButton("FR24");
    _goButton->setKeyEquivalent(QOSTR("\r"));
    _cancelButton = makeButton("FR25");
    configTivraButtons();
    // Cancel is arranged before Go. The width constraint names no second item, so it can be
    // activated before the button has joined the stack view.
    for (RV_TButton* button : {_cancelButton.get(), _goButton.get()}) {
        QOLayoutConstraint* width =
            QOLayoutConstraint::constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
                button, QOLayoutAttributeWidth, QOLayoutRelationGreaterThanOrEqual, nullptr,
                QOLayoutAttributeNotAnAttribute, 1, 144);
        width->setActive(true);
        stackView()->addArrangedSubview(button);
    }
}

void RV_TTivraGoToViewController::configTivraButtons() {
    // setDelegate can run before configureView has created the buttons.
    if (!_goButton || !_cancelButton) return;
    // The actions hold the delegate weakly, so a button does not keep the window controller alive.
    // LockRef takes a strong reference for the length of the call, which matters because cancel
    // closes the window and may release the controller.
    TQOWeakPtr<QOObject> weakDelegate = _weakDelegate;
    _goButton->setButtonAction([weakDelegate] {
        if (TQORef<QOObject> d = weakDelegate.LockRef())
            if (auto* p = qo_protocol_cast<TTivraGoToViewDelegate>(d.get())) p->go(nullptr);
    });
    _cancelButton->setButtonAction([weakDelegate] {
        if (TQORef<QOObject> d = weakDelegate.LockRef())
            if (auto* p = qo_protocol_cast<TTivraGoToViewDelegate>(d.get())) p->cancel(nullptr);
    });
    // The old binding goes first, so a changed delegate is no longer observed and the Go button
    // follows a single enableGoBtn.
    _goTivraButtonBinder.Unbind();
    if (QOObject* d = _weakDelegate.Lock())
        _goTivraButtonBinder.Bind(_goButton.get(), TString("enabled"), d, TString("enableGoBtn"), nullptr);
}

// The own cleanup runs once, under the torn-down check, while the base class is called each time.
// The binding is undone before the delegate reference is dropped, since it observes that delegate.
void RV_TTivraGoToViewController::aboutToTearDown() {
    if (!isTornDown()) {
        _goTivraButtonBinder.Unbind();
        _weakDelegate = TQOWeakPtr<QOObject>();
    }
    RV_TTivraViewController::aboutToTearDown();
}

// ---------------------------------------------------------------------------------------------
// The layout "GotoWindow"

class TGotoWindowBuilder {
public:
    // Stands in for a nib: creates the window and its views and stores them in the controller's
    // fields. An owner of another class gets an empty array and no window.
    static QOArray* Build(QOObject* owner, QOBundle*) {
        auto* controller = qo_cast<RV_TGotoWindowController>(owner);
        if (!controller) return QOArray::array();
        const QORect content{{0, 0}, {460, 128}};
        TQORef<QOWindow> window =
            AdoptQORef((new QOWindow)
                           ->initWithContentRect_styleMask_backing_defer(content, QOWindowStyleMaskTitled,
                                                                         QOBackingStoreBuffered, true));
        window->setTitle(StringOf(Localized("GoToFolderWindowTitle")));
        // The window's lifetime is governed by references here; without this, closing would
        // release it once more.
        window->setReleasedWhenClosed(false);
        QOView* contentView = window->contentView();

        QOTextField* title = QOTextField::labelWithString(StringOf(Localized("GoToFolderPrompt")));
        title->setFrame({{20, 94}, {420, 18}});
        contentView->addSubview(title);

        TQORef<QOComboBox> combo =
            AdoptQORef(static_cast<QOComboBox*>((new QOComboBox)->initWithFrame({{20, 62}, {390, 26}})));
        // Turned on before the data source is set, as the combo box expects. The rows then come
        // from the stored history through numberOfItemsInComboBox and
        // comboBox_objectValueForItemAtIndex.
        combo->setUsesDataSource(true);
        combo->setDataSource(controller);
        combo->setDelegate(controller);
        contentView->addSubview(combo.get());

        TQORef<RV_TProgressIndicator> progress = AdoptQORef(static_cast<RV_TProgressIndicator*>(
            (new RV_TProgressIndicator)->initWithFrame({{418, 67}, {16, 16}})));
        progress->setStyle(QOProgressIndicatorStyleSpinning);
        progress->setIndeterminate(true);
        progress->setDisplayedWhenStopped(false);
        contentView->addSubview(progress.get());

        QOTextField* error = QOTextField::labelWithString(QOString::emptyString());
        error->setFrame({{20, 40}, {420, 18}});
        error->setTextColor(QOColor::systemRedColor());
        contentView->addSubview(error);

        auto makeButton = [&](const char* key, const char* action, QORect frame) {
            TQORef<RV_TButton> button =
                AdoptQORef(static_cast<RV_TButton*>((new RV_TButton)->initWithFrame(frame)));
            button->setTitle(StringOf(Localized(key)));
            button->setBezelStyle(QOBezelStyleRounded);
            button->setTarget(controller);
            button->setAction(QOSel(action));
            contentView->addSubview(button.get());
            return button;
        };
        TQORef<RV_TButton> cancel = makeButton("GoToFolderCancel", "cancel:", {{264, 8}, {88, 28}});
        // Escape presses Cancel, as Return presses Go below. While the path field is being edited,
        // Return arrives as insertNewline: in control_textView_doCommandBySelector and leads to
        // the same go.
        cancel->setKeyEquivalent(QOSTR("\x1B"));
        TQORef<RV_TButton> go = makeButton("GoToFolderGo", "go:", {{356, 8}, {88, 28}});
        go->setKeyEquivalent(QOSTR("\r"));

        // The fields are filled before the window gets its delegate:
        // windowWillReturnFieldEditor_toObject compares the asking object with `_pathComboBox`,
        // and with that still unset it would not supply the path editor.
        controller->_pathComboBox = combo;
        controller->_progress = progress;
        controller->_errorTextField = TQORef<QOTextField>(error);
        controller->_goButton = go;
        controller->_cancelButton = cancel;
        window->setDelegate(controller);
        controller->setWindow(window.get());

        // The binders live in the controller's `fBinders`. The three computed keys are registered
        // as depending on isGoingToFolder, so one change of that flag updates the Go button, the
        // field and the spinner together.
        auto bind = [&](QOObject* receiver, const char* binding, const char* keyPath) {
            TKeyValueBinder::Bind(controller->fBinders, receiver, TString(binding), controller,
                                  TString(keyPath), nullptr);
        };
        bind(go.get(), "enabled", "enableGoBtn");
        bind(combo.get(), "enabled", "enablePathComboBox");
        bind(progress.get(), "hidden", "_hideProgress");
        bind(error, "stringValue", "errorMsgText");
        return QOArray::arrayWithObjects(
            {window.get(), combo.get(), progress.get(), error, go.get(), cancel.get()});
    }
};

namespace {
// Registers the builder under the name loadWindow asks for. It has to run before the load, and
// call_once keeps repeated windows from registering it again.
void RegisterGotoWindowLayout() {
    static std::once_flag sOnce;
    std::call_once(sOnce, [] { QONibBuilderRegistry::Register("GotoWindow", &TGotoWindowBuilder::Build); });
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Opening and the window

RV_TGotoWindowController* RV_TGotoWindowController::
    showGoToWindowRelativeToNode_parentWindow_initialPath_allowLeftoverLastPathComponent_completionHandler(
        const TRENode& relativeTo, QOWindow* parentWindow, const TString& initialPath,
        bool allowLeftoverLastPathComponent, CompletionHandler completionHandler) {
    // The caller gets a controller it does not own, and must retain it to keep it when there is no
    // parent window. In that case the window is built but not put on screen by this method.
    TQORef<RV_TGotoWindowController> controller = AdoptQORef(new RV_TGotoWindowController);
    controller
        ->_initWithRelativeToNode_parentWindow_initialPath_allowLeftoverLastPathComponent_completionHandler(
            relativeTo, parentWindow, initialPath, allowLeftoverLastPathComponent,
            std::move(completionHandler));
    if (parentWindow) {
        // The sheet's callback keeps the controller alive until the sheet ends.
        TQORef<RV_TGotoWindowController> keep = controller;
        parentWindow->beginSheet_completionHandler(controller->window(), [keep](QOModalResponse) {});
    }
    // Without a parent, the caller's reference is the only one: the autorelease pool holds it.
    controller->retain();
    // Balances the retain above when the pool drains; until then the object outlives the release
    // of the local reference at return.
    controller->autorelease();
    return controller.get();
}

RV_TGotoWindowController* RV_TGotoWindowController::
    _initWithRelativeToNode_parentWindow_initialPath_allowLeftoverLastPathComponent_completionHandler(
        const TRENode& relativeTo, QOWindow* parentWindow, const TString& initialPath,
        bool allowLeftoverLastPathComponent, CompletionHandler completionHandler) {
    init();
    // A null node makes the Desktop folder the place that relative paths start from.
    _relativeToNode = relativeTo ? relativeTo : TRENodeFactory::DesktopFolderNode();
    _weakParentWindow = TQOWeakPtr<QOWindow>(parentWindow);
    _completionHandler = std::move(completionHandler);
    _allowLeftoverLastPathComponent = allowLeftoverLastPathComponent;
    // Holds the flag up for the rest of the method, so filling in the text and placing the
    // selection neither start a completion nor count as the user moving the caret. Nested
    // switchers, as in setPathText, restore the value they found, which is true here.
    TSelectorValueSwitcher<bool> changing([this] { return _changingStringOrSelection; },
                                          [this](const bool& v) { _changingStringOrSelection = v; }, true);
    // The first call of window() loads the layout, and `_pathComboBox` is null until then, so this
    // comes before the fields are used.
    QOWindow* w = window();
    // Focus gives the field an editor; without one, the selection calls below have nothing to act
    // on.
    if (w && _pathComboBox) w->makeFirstResponder(_pathComboBox.get());
    if (initialPath.Length() > 0) {
        setPathText(initialPath);
        moveSelectionToEnd();
    } else {
        // With no initial path the field shows the one last submitted through go, fully selected
        // so that typing replaces it. A given initial path gets the caret at its end instead,
        // ready to be extended.
        TString last(RV_TUserDefaults::stringForRegID(kGoToFieldRegID));
        setPathText(last);
        if (QOTextView* editor = _pathComboBox ? _pathComboBox->currentEditor() : nullptr)
            editor->setSelectedRange({0, editor->string()->length()});
    }
    return this;
}

RV_TGotoWindowController::~RV_TGotoWindowController() = default;

void RV_TGotoWindowController::loadWindow() {
    RegisterGotoWindowLayout();
    QONibBuilderRegistry::LoadNibNamed_bundle_owner_topLevelObjects(QOSTR("GotoWindow"), nullptr, this,
                                                                    nullptr);
}

void RV_TGotoWindowController::windowDidLoad() {
    RV_TScriptableWindowController::windowDidLoad();
    if (_progress) _progress->setUsesThreadedAnimation(true);
    setErrorMsgText(nullptr);
    // The observers belong to this controller, so a strong capture would form a cycle and keep it
    // alive.
    TQOWeakPtr<RV_TGotoWindowController> weakThis(this);
    // Edits made by the code itself are ignored, and so are those made while the candidate list is
    // open, when trying out candidates changes the text.
    _textDidChangeObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weakThis] {
            TQORef<RV_TGotoWindowController> me = weakThis.LockRef();
            if (me && !me->_changingStringOrSelection && !me->_isAutoCompleteUIVisible)
                me->autoCompleteSoon();
        })),
        TString(QOControlTextDidChangeNotification), _pathComboBox.get());
    // Asks the window to create the editor now. The request comes back through
    // windowWillReturnFieldEditor_toObject, so the editor observed below is the one the path field
    // will use.
    QOTextView* editor =
        _pathComboBox && window() ? window()->fieldEditor_forObject(true, _pathComboBox.get()) : nullptr;
    _didChangeSelectionObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weakThis] {
            TQORef<RV_TGotoWindowController> me = weakThis.LockRef();
            // updatePathHandler and autoCompleteHandler read this flag and discard a result that
            // arrives after the user has moved the caret.
            if (me && !me->_changingStringOrSelection) me->_selectionChangedDuringAutoCompletion = true;
        })),
        TString(QOTextViewDidChangeSelectionNotification), editor);
}

QOWindow* RV_TGotoWindowController::parentWindow() const {
    return _weakParentWindow.Lock();
}

// ---------------------------------------------------------------------------------------------
// Observable state

void RV_TGotoWindowController::setErrorMsgText(QOString* text) {
    // Compares the objects, not the characters: an equal text in another string still notifies the
    // observers.
    if (text == _errorMsgText.get()) return;
    QOChangeValueForKey(this, QOSTR("errorMsgText"), [&] { _errorMsgText = TQORef<QOString>(text); });
}

void RV_TGotoWindowController::setIsGoingToFolder(bool flag) {
    if (flag == _isGoingToFolder) return;
    QOChangeValueForKey(this, QOSTR("isGoingToFolder"), [&] { _isGoingToFolder = flag; });
}

void RV_TGotoWindowController::setIsAutoCompleting(bool flag) {
    if (flag == _isAutoCompleting) return;
    QOChangeValueForKey(this, QOSTR("isAutoCompleting"), [&] { _isAutoCompleting = flag; });
}

void RV_TGotoWindowController::setIsAutoCompleteUIVisible(bool flag) {
    if (flag == _isAutoCompleteUIVisible) return;
    QOChangeValueForKey(this, QOSTR("isAutoCompleteUIVisible"), [&] { _isAutoCompleteUIVisible = flag; });
}

void RV_TGotoWindowController::setAllowLeftoverLastPathComponent(bool flag) {
    if (flag == _allowLeftoverLastPathComponent) return;
    QOChangeValueForKey(this, QOSTR("allowLeftoverLastPathComponent"),
                        [&] { _allowLeftoverLastPathComponent = flag; });
}

bool RV_TGotoWindowController::enableGoBtn() const {
    // uiPath is trimmed, so a field holding only spaces leaves Go disabled.
    return !_isGoingToFolder && uiPath().Length() > 0;
}

bool RV_TGotoWindowController::enablePathComboBox() const {
    // The field stays enabled while the candidate list is open, even during a Go, since the list
    // works through the field's editor.
    return !_isGoingToFolder || _isAutoCompleteUIVisible;
}

bool RV_TGotoWindowController::showProgress() const {
    return _isGoingToFolder || _isAutoCompleting;
}

bool RV_TGotoWindowController::_hideProgress() const {
    return !showProgress();
}

// Announces a change without storing anything, so that bound controls read enableGoBtn again.
void RV_TGotoWindowController::updateEnableGoBtn() {
    StChangeValueForKeyHelper notice(this, TString("enableGoBtn"));
}

// ---------------------------------------------------------------------------------------------
// Actions and the text

TString RV_TGotoWindowController::uiPath() const {
    if (!_pathComboBox) return TString();
    TString path(_pathComboBox->stringValue());
    path.StripLeadingAndTrailingWhiteSpace();
    return path;
}

void RV_TGotoWindowController::setPathText(const TString& text) {
    if (!_pathComboBox) return;
    // Keeps the text observer from treating this write as typing, which would start the timer
    // again after each completion. The previous value returns at the end of the scope.
    TSelectorValueSwitcher<bool> changing([this] { return _changingStringOrSelection; },
                                          [this](const bool& v) { _changingStringOrSelection = v; }, true);
    _pathComboBox->setStringValue(StringOf(text));
}

void RV_TGotoWindowController::moveSelectionTo(QORange range) {
    // There is no editor while the field is not being edited, and the selection then stays as it
    // is.
    QOTextView* editor = _pathComboBox ? _pathComboBox->currentEditor() : nullptr;
    if (!editor) return;
    TSelectorValueSwitcher<bool> changing([this] { return _changingStringOrSelection; },
                                          [this](const bool& v) { _changingStringOrSelection = v; }, true);
    editor->setSelectedRange(range);
    editor->scrollRangeToVisible(range);
}

void RV_TGotoWindowController::moveSelectionToEnd() {
    QOTextView* editor = _pathComboBox ? _pathComboBox->currentEditor() : nullptr;
    if (!editor) return;
    moveSelectionTo({editor->string()->length(), 0});
}

void RV_TGotoWindowController::go(QOObject*) {
    const TString path = uiPath();
    if (path.Length() == 0) return;
    // Stored before the path is checked, so a path that leads nowhere is also offered the next
    // time the window opens. The history, by contrast, takes a path only after success.
    RV_TUserDefaults::setString_forRegID(path.StringRef(), kGoToFieldRegID);
    TRunAfter::Cancel(_autoCompleteNowToken, true);
    // Set before the completion starts: it rules out the shortcut that lets a running completion
    // of the same path carry on, and it makes the completion handler open the folder instead of
    // just finishing the text.
    setIsGoingToFolder(true);
    autoCompleteNowAndValidate(true);
}

void RV_TGotoWindowController::cancel(QOObject*) {
    // Closing leads to windowWillClose, which tears the controller down, quits a running
    // completion and ends the sheet.
    close();
}

// Keeps the newest path first. A sixth distinct path pushes out the last of five and goes in at
// index 0; a path already stored keeps its place. The match is on the exact string, so "/a" and
// "/a/" are two entries.
void RV_TGotoWindowController::addPathToHistory() {
    TQORef<QOMutableArray> history;
    if (KFArrayRef stored = RV_TUserDefaults::arrayForRegID(kGoToFieldHistoryRegID))
        history =
            AdoptQORef(static_cast<QOMutableArray*>(static_cast<const QOArray*>(stored)->mutableCopy()));
    else
        history = AdoptQORef(QOMutableArray::newMutableArray());
    const TString path = uiPath();
    if (path.Length() == 0 || history->containsObject(path.StringRef())) return;
    if (static_cast<long>(history->count()) == kHistoryLength) history->removeLastObject();
    history->insertObject_atIndex(StringOf(path), 0);
    RV_TUserDefaults::setArray_forRegID(history.get(), kGoToFieldHistoryRegID);
}

// ---------------------------------------------------------------------------------------------
// The completion flow

void RV_TGotoWindowController::autoCompleteSoon() {
    // A new edit starts afresh: caret moves made before it no longer count against the next
    // completion.
    _selectionChangedDuringAutoCompletion = false;
    // The edit may have emptied the field or put the first character in it, which changes whether
    // Go is allowed.
    updateEnableGoBtn();
    setErrorMsgText(nullptr);
    if (_pathComboBox && _pathComboBox->isPopUpOpen()) _pathComboBox->closePopUp();
    // Restarts the delay at each edit: with letters typed 300 ms apart, one completion runs, a
    // second after the last letter.
    TRunAfter::Cancel(_autoCompleteNowToken, true);
    TQOWeakPtr<RV_TGotoWindowController> weakThis(this);
    _autoCompleteNowToken = TRunAfter::Post(std::chrono::milliseconds(1000), [weakThis] {
        if (TQORef<RV_TGotoWindowController> me = weakThis.LockRef()) me->autoCompleteNow();
    });
}

void RV_TGotoWindowController::autoCompleteNow() {
    autoCompleteNowAndValidate(false);
}

// `validate` is true for Go and Tab, which ask for an answer: the caret goes to the end and a bad
// path beeps. It is false for the timer, which stays quiet.
void RV_TGotoWindowController::autoCompleteNowAndValidate(bool validate) {
    TRunAfter::Cancel(_autoCompleteNowToken, true);
    const TString path = uiPath();
    if (path.Length() == 0) return;
    // An open candidate list belongs to a completion that is still waiting for a choice, so no
    // other is started. A Tab or Go merely turns that quiet completion into a validating one.
    if (_isAutoCompleteUIVisible) {
        if (_isTabAutoCompleting == kTriStateOff && validate) _isTabAutoCompleting = kTriStateOn;
        return;
    }
    // A borrowed pointer, valid until `_autoCompletionController` is replaced below.
    RV_TGoToAutoCompletionController* current = _autoCompletionController.get();
    if (!_isGoingToFolder && current && current->isAutoCompleting() && !current->isQuit()) {
        // Both sides are decomposed, so an accented letter matches whether it was typed as one
        // code point or as a letter plus a combining mark.
        const TString typed = path.AsDecomposedUnicode();
        // The adjusted path is compared too, because updatePathHandler may already have written it
        // into the field. On a match the running completion goes on, and a Tab only raises it to
        // validating.
        if (ArePathsEqual(typed, current->pathToCompleteStr().AsDecomposedUnicode()) ||
            ArePathsEqual(typed, current->adjustedPathToCompleteStr().AsDecomposedUnicode())) {
            if (_isTabAutoCompleting == kTriStateOff && validate) _isTabAutoCompleting = kTriStateOn;
            return;
        }
    }
    setErrorMsgText(nullptr);
    setIsAutoCompleting(true);
    _isTabAutoCompleting = validate ? kTriStateOn : kTriStateOff;
    if (_isTabAutoCompleting == kTriStateOn) {
        moveSelectionToEnd();
        // Forgets caret moves made before the Tab or Go; the move to the end just above is masked
        // and does not set the flag.
        _selectionChangedDuringAutoCompletion = false;
    }
    TQORef<RV_TGoToAutoCompletionController> next;
    if (current) {
        // Quit first, so the old completion can no longer call back into this window. Its results
        // survive quitting, and the copy starts out not quit, with the node chain and the
        // candidates ready for reuse.
        current->quit();
        if (current->canReuseControllerWithPath(path)) next = AdoptQORef(current->copyWithZone(nullptr));
    }
    if (!next)
        next = AdoptQORef(
            static_cast<RV_TGoToAutoCompletionController*>((new RV_TGoToAutoCompletionController)->init()));
    _autoCompletionController = next;
    // This controller owns the completion controller, which holds the three functions; a strong
    // capture would close that ring.
    TQOWeakPtr<RV_TGotoWindowController> weakThis(this);
    next->autoCompletePath_relativeToNode_allowLeftoverLastPathComponent_updatePathHandler_autoCompleteHandler_completionHandler(
        path, _relativeToNode, _allowLeftoverLastPathComponent,
        [weakThis] {
            if (TQORef<RV_TGotoWindowController> me = weakThis.LockRef()) me->updatePathHandler();
        },
        [weakThis](const TString& single) -> TString {
            if (TQORef<RV_TGotoWindowController> me = weakThis.LockRef())
                return me->autoCompleteHandler(single);
            // An empty name means that nothing was chosen, which is the right answer once the
            // window is gone.
            return TString();
        },
        [weakThis](const TRENode& node, const TString& leftover) {
            if (TQORef<RV_TGotoWindowController> me = weakThis.LockRef()) {
                me->completionHandler_leftoverLastPathComponent(node, leftover);
                // Reset after the handler, which still reads it to decide on the last slash and
                // the beep.
                me->_isTabAutoCompleting = kTriStateNotSet;
            }
        });
}

void RV_TGotoWindowController::updatePathHandler() {
    // Keeps the completion controller alive through the steps below, even if the field is changed
    // meanwhile.
    TQORef<RV_TGoToAutoCompletionController> controller = _autoCompletionController;
    const TString orig = controller ? controller->pathToCompleteStr() : TString();
    const TString adjusted = controller ? controller->adjustedPathToCompleteStr() : TString();
    const bool valid = controller ? controller->adjustedPathToCompleteIsValid() : false;
    // True means the result is stale. The completion is then dropped as a whole, and quitting it
    // prevents the two later calls, which would act on text the user has since changed.
    if (updateOrigAutoCompletePath_withAdjustedAutoCompletePath_adjustedPathIsValid(orig, adjusted, valid)) {
        setIsAutoCompleting(false);
        setIsGoingToFolder(false);
        if (controller) controller->quit();
        // The setters above notify observers, so the field is cleared only if it still holds this
        // same controller.
        if (_autoCompletionController == controller)
            _autoCompletionController = TQORef<RV_TGoToAutoCompletionController>();
    }
}

// Answers true when the result must be abandoned: the field no longer holds the path the
// completion started from, or the caret was moved. Otherwise it writes the adjusted path, for
// instance "/Users" for a typed "/users", and answers false.
bool RV_TGotoWindowController::updateOrigAutoCompletePath_withAdjustedAutoCompletePath_adjustedPathIsValid(
    const TString& origPath, const TString& adjustedPath, bool adjustedPathIsValid) {
    if (!ArePathsEqual(uiPath().AsDecomposedUnicode(), origPath.AsDecomposedUnicode()) ||
        _selectionChangedDuringAutoCompletion)
        return true;
    if (adjustedPath.Length() > 0) setPathText(adjustedPath);
    // An invalid path beeps for Tab and Go but not for the timer, and the error text appears for
    // Go alone. The completion still goes on to its last call.
    if (_isTabAutoCompleting == kTriStateOn && !adjustedPathIsValid) {
        if (_isGoingToFolder) setErrorMsgText(StringOf(Localized("A14.1")));
        QOApp->beep();
    }
    return false;
}

TString RV_TGotoWindowController::autoCompleteHandler(const TString& singleCompletionName) {
    setIsAutoCompleting(false);
    TQORef<RV_TGoToAutoCompletionController> controller = _autoCompletionController;
    const TString adjusted = controller ? controller->adjustedPathToCompleteStr() : TString();
    // Compared with the adjusted path, not the typed one, because updatePathHandler has put the
    // adjusted path into the field by now.
    if (!ArePathsEqual(uiPath().AsDecomposedUnicode(), adjusted.AsDecomposedUnicode()) ||
        _selectionChangedDuringAutoCompletion)
        return TString();
    const TString before = LastComponent(uiPath());
    if (singleCompletionName.Length() > 0) {
        autoCompleteWithSingleCompletionName(singleCompletionName);
    } else if (_pathComboBox) {
        // Marks the list as open until the end of this block. Meanwhile the text observer stays
        // quiet, the field stays enabled, and a further Tab does not start another completion.
        auto switcher = std::make_shared<TSelectorValueSwitcher<bool>>(
            [this] { return _isAutoCompleteUIVisible; },
            [this](const bool& v) { setIsAutoCompleteUIVisible(v); }, true);
        if (QOTextView* editor = _pathComboBox->currentEditor()) {
            TQORef<QOTextView> keep(editor);
            // The editor takes the range from rangeForUserCompletion and the names from the
            // completions delegate method below, then writes the choice into the field.
            editor->complete(nullptr);
        }
    }
    // The choice is read back from the field: if the last component went from "an" to "ann", the
    // answer is "ann"; if it is unchanged, nothing was chosen and the answer is empty.
    const TString after = LastComponent(uiPath());
    if (after.AsDecomposedUnicode() == before.AsDecomposedUnicode()) return TString();
    return after;
}

// Replaces the last component with the only candidate: "/Users/an" and "ann" give "/Users/ann".
// After a Tab or Go the caret goes to the end; after a pause in typing the added part stays
// selected, so the next letter typed replaces it.
void RV_TGotoWindowController::autoCompleteWithSingleCompletionName(const TString& name) {
    const TString path = uiPath();
    TQORef<QOMutableArray> components =
        AdoptQORef(static_cast<QOMutableArray*>(StringOf(path)->pathComponents()->mutableCopy()));
    // The count is unsigned, so count - 1 would wrap around for an empty path.
    if (components->count() == 0) return;
    components->replaceObjectAtIndex_withObject(components->count() - 1, StringOf(name));
    const TString completed = PathWithComponents(components.get());
    setPathText(completed);
    if (_isTabAutoCompleting == kTriStateOn) {
        moveSelectionToEnd();
    } else {
        const QOUInteger from = static_cast<QOUInteger>(path.Length());
        const QOUInteger to = static_cast<QOUInteger>(completed.Length());
        // From length 9 to 10 the selection is {9, 1}, the added "n". If the completed path is no
        // longer than the typed one, the selection is empty and sits at the end of the completed
        // path.
        moveSelectionTo({std::min(from, to), to > from ? to - from : 0});
    }
}

void RV_TGotoWindowController::completionHandler_leftoverLastPathComponent(const TRENode& node,
                                                                           const TString& leftover) {
    // The caller's function may close the window and drop the last other reference, while the
    // steps after it still use the members.
    TQORef<RV_TGotoWindowController> keep(this);
    setIsAutoCompleting(false);
    // Remembered because tearing down inside the caller's function clears the flag, and the error
    // and selection steps below still depend on how this completion was started.
    const bool going = _isGoingToFolder;
    TRENode folder = node;
    TRENode toSelect;
    bool failed = !node;
    if (!failed) {
        // After a Tab or Go, "/Users" becomes "/Users/", so typing continues inside the folder. A
        // path that already ends in a slash is left alone.
        if (_isTabAutoCompleting == kTriStateOn && node.IsContainer() && !uiPath().EndsWith(TString("/")))
            setPathText(
                TString(_pathComboBox ? _pathComboBox->stringValue() : QOString::emptyString()).Append("/"));
        if (!going) {
            // Without a Go nothing is opened; an alias merely starts to resolve, with an empty
            // callback.
            if (node.IsAlias()) (void)node.GetOpenNodeAsync(true, TAliasResolutionCallback{});
        } else {
            if (node.IsContainer()) {
                // A container that maps to an aggregate node is replaced by it, both as the folder
                // and as the item to select. A container without such a node is opened itself,
                // with nothing selected.
                if (std::optional<TRENode> agg = TRENodeFactory::MapToVirtualAggNode(node, 1 | 2, 0x2)) {
                    folder = *agg;
                    toSelect = *agg;
                }
            } else {
                // An item that is not a container is shown in its parent: for
                // "/Users/ann/notes.txt" the folder is "/Users/ann" and the file is selected.
                toSelect = node;
                folder = node.GetParent();
            }
            bool noAccess = false;
            if (folder && folder.IsBrowseableAllowingPackages(false, noAccess, true)) {
                TQORef<RV_TGotoWindowController> self(this);
                if (_completionHandler) {
                    // Moved out before the call, because the call may tear the window down, which
                    // clears the member; the running function must not be destroyed under itself.
                    // The explicit null is needed since a moved-from std::function is in an
                    // unspecified state.
                    CompletionHandler handler = std::move(_completionHandler);
                    _completionHandler = nullptr;
                    handler(this, folder, toSelect, leftover);
                    // Put back so that a window left open can serve another Go, unless it was torn
                    // down or the call installed a new function.
                    if (!isTornDown() && !_completionHandler) _completionHandler = std::move(handler);
                }
                // Reads the field again, so a folder is stored with the slash added above.
                addPathToHistory();
                setErrorMsgText(nullptr);
            } else {
                failed = true;
            }
        }
    }
    if (failed) {
        if (going || _isTabAutoCompleting == kTriStateOn) QOApp->beep();
        if (going) {
            setErrorMsgText(StringOf(Localized("A14.1")));
            // `folder` is null when the path resolved to nothing, and the error text is then all.
            // The permission alert is for a folder that exists but cannot be browsed.
            if (folder) {
                bool noAccess = false;
                if (!folder.IsBrowseableAllowingPackages(false, noAccess, true))
                    UAlerts::DisplayPermissionError(folder);
            }
        }
    }
    setIsGoingToFolder(false);
    if (going)
        if (QOTextView* editor = _pathComboBox ? _pathComboBox->currentEditor() : nullptr)
            moveSelectionTo({0, editor->string()->length()});
}

// ---------------------------------------------------------------------------------------------
// Data source and delegates

long RV_TGotoWindowController::numberOfItemsInComboBox(QOComboBox*) {
    // Read from the defaults at each request, so a path just added shows up the next time the list
    // asks.
    KFArrayRef history = RV_TUserDefaults::arrayForRegID(kGoToFieldHistoryRegID);
    return history ? static_cast<long>(static_cast<const QOArray*>(history)->count()) : 0;
}

QOObject* RV_TGotoWindowController::comboBox_objectValueForItemAtIndex(QOComboBox*, long index) {
    KFArrayRef history = RV_TUserDefaults::arrayForRegID(kGoToFieldHistoryRegID);
    const auto* list = static_cast<const QOArray*>(history);
    // The count and the rows are fetched in separate calls, so the index is checked against the
    // list as it is now.
    if (!list || index < 0 || index >= static_cast<long>(list->count())) return nullptr;
    return QOAsKind<QOString>(list->objectAtIndex(static_cast<QOUInteger>(index)));
}

// Answering true tells the editor the command is dealt with. Return then starts a Go, and Tab
// completes the path instead of moving the focus to the next control.
bool RV_TGotoWindowController::control_textView_doCommandBySelector(QOControl*, QOTextView*, QOSel command) {
    if (command == QOSel("insertNewline:")) {
        go(_pathComboBox.get());
        return true;
    }
    if (command == QOSel("insertTab:")) {
        autoCompleteNowAndValidate(true);
        return true;
    }
    return false;
}

// Supplies the names while autoCompleteHandler has the editor show its list. They were filtered
// when the completion ran, so the framework's own suggestions are ignored and the preselected
// index is left untouched.
QOArray* RV_TGotoWindowController::control_textView_completions_forPartialWordRange_indexOfSelectedItem(
    QOControl*, QOTextView* textView, QOArray*, QORange range, long*) {
    RV_TGoToAutoCompletionController* controller = _autoCompletionController.get();
    if (!controller || !textView) return QOArray::array();
    QOString* text = textView->string();
    // Must come before the substring is taken. A range of {7, 3} ends at 10 and fits a text of
    // that length; the not-found range ends far beyond it and gives an empty list.
    if (QOMaxRange(range) > text->length()) return QOArray::array();
    return controller->completionNamesForPartialWord(TString(text->substringWithRange(range)));
}

QOTextView* RV_TGotoWindowController::windowWillReturnFieldEditor_toObject(QOWindow*, QOObject* object) {
    // Null leaves other objects with the window's own editor; the path field gets one special
    // editor, made at the first request and kept for later ones.
    if (!object || object != _pathComboBox.get()) return nullptr;
    if (!_fieldEditor)
        _fieldEditor = AdoptQORef(static_cast<RV_TGoToFieldEditor*>(
            (new RV_TGoToFieldEditor)->initWithFrame_textContainer(QOZeroRect, nullptr)));
    return _fieldEditor.get();
}

void RV_TGotoWindowController::windowWillClose(QONotification* notification) {
    // Ending the sheet releases its callback, which may hold the last reference to this
    // controller.
    TQORef<RV_TGotoWindowController> keep(this);
    RV_TScriptableWindowController::windowWillClose(notification);
    aboutToTearDown();
    // The window may not have been shown as a sheet, or its parent may be gone, so the sheet is
    // ended only where this window is still attached to that parent.
    if (TQORef<QOWindow> parent = _weakParentWindow.LockRef())
        if (QOWindow* w = windowIfLoaded(); w && w->sheetParent() == parent.get()) parent->endSheet(w);
}

void RV_TGotoWindowController::aboutToTearDown() {
    // Closing and other owners may both ask for the teardown; the mark lets the first call through
    // and turns later ones away.
    if (MarkTornDown(this)) return;
    RV_TScriptableWindowController::aboutToTearDown();
    if (_autoCompletionController) {
        // Quit before the reference is dropped: a pass in the background may keep the completion
        // controller alive, and quitting is what stops its calls.
        _autoCompletionController->quit();
        _autoCompletionController = TQORef<RV_TGoToAutoCompletionController>();
    }
    if (_pathComboBox) {
        // The combo box refers back to this controller for its delegate and rows, and may outlive
        // it.
        _pathComboBox->setDelegate(nullptr);
        _pathComboBox->setDataSource(nullptr);
    }
    _textDidChangeObserver.StopObserving();
    _didChangeSelectionObserver.StopObserving();
    if (TQORef<RV_TTivra> strip = _goAndCancelButtonsTivra.LockRef()) {
        strip->setDelegate(nullptr);
        strip->aboutToTearDown();
    }
    TRunAfter::Cancel(_autoCompleteNowToken, true);
    setErrorMsgText(nullptr);
    setIsGoingToFolder(false);
    setIsAutoCompleting(false);
    // The completion function may hold its caller: it goes with the window.
    _completionHandler = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The control strip

QOTouchStrip* RV_TGotoWindowController::makeTivra() {
    // The strip is held weakly, so the same one is returned while something else keeps it alive,
    // and a new one is built after that.
    if (RV_TTivra* kept = _goAndCancelButtonsTivra.Lock()) return kept;
    TQORef<RV_TTivra> strip = AdoptQORef(static_cast<RV_TTivra*>((new RV_TTivra)->init()));
    strip->setSuppressesLessFocusedBars(true);
    strip->setSuppressesMoreFocusedBars(true);
    QOString* identifier = QOString::stringWithUTF8String(kGoAndCancelButtonGroupIdentifier);
    strip->setDefaultItemIdentifiers(QOArray::arrayWithObjects({identifier}));
    strip->setPrincipalItemIdentifier(identifier);
    strip->setDelegate(this);
    _goAndCancelButtonsTivra = TQOWeakPtr<RV_TTivra>(strip.get());
    // The member is weak, so without this pair the new strip would be gone before the caller could
    // take it; the pool releases it later.
    strip->retain();
    strip->autorelease();
    return strip.get();
}

QOTouchStripItem* RV_TGotoWindowController::tivra_makeItemForIdentifier(QOTouchStrip*,
                                                                        const QOString* identifier) {
    if (!identifier ||
        !identifier->isEqual(QOString::stringWithUTF8String(kGoAndCancelButtonGroupIdentifier)))
        return nullptr;
    // As with the strip, a living item is reused, which avoids a second pair of buttons bound to
    // this controller.
    if (RV_TCustomTivraItem* kept = _goAndCancelButtonsTivraItem.Lock()) return kept;
    TQORef<RV_TCustomTivraItem> item = AdoptQORef(
        static_cast<RV_TCustomTivraItem*>((new RV_TCustomTivraItem)->initWithIdentifier(identifier)));
    TQORef<RV_TTivraGoToViewController> buttons = AdoptQORef(static_cast<RV_TTivraGoToViewController*>(
        (new RV_TTivraGoToViewController)->initWithNibName(QOString::emptyString())));
    // The buttons may not exist yet at this point; configureView then connects them to this
    // delegate when the view is made.
    buttons->setDelegate(this);
    item->setViewController(buttons.get());
    _goAndCancelButtonsTivraItem = TQOWeakPtr<RV_TCustomTivraItem>(item.get());
    // The item is weakly held as well and needs the pool's reference to survive the return.
    item->retain();
    item->autorelease();
    return item.get();
}
