// RV_TGotoWindowController: the Go to Folder window, shown as a sheet of the window that holds
// the browser. The user types a path into a combo box whose list holds the recent paths; names
// complete while typing (one second after the last change), at once on Tab, and as the final
// completion on Return or Go, which hands the folder to show, the item to select and a leftover
// file name to the completion function. The completion itself runs in an
// RV_TGoToAutoCompletionController off the main thread; this controller decides when one runs and
// answers its calls. The window (layout "GotoWindow") is built in code: the combo box, a progress
// indicator, an error text and the Go and Cancel buttons, bound to the derived properties below.
//
// RV_TGoToFieldEditor is the combo box's field editor: it never takes a line break or a tab, and
// what a completion replaces is the path component the caret stands in.
//
// RV_TTivraGoToViewController is the model of the control strip's Go and Cancel buttons, with the
// window controller as its delegate (this system shows no strip).
//
// Main thread only.
#pragma once

#include "Commands/RV_TGoToAutoCompletionController.h"
#include "Nodes/TRENode.h"
#include "Platform/Toolkit/QOComboBox.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOTouchStrip.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TRunAfter.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TButton.h"
#include "Shared/Tavin/RV_TProgressIndicator.h"
#include "Shared/Tavin/RV_TScriptableWindowController.h"
#include "Shared/Tavin/RV_TTivra.h"
#include "Shared/Tavin/TKeyValueBinder.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"
#include "Shared/TriStateBool.h"
#include "Shared/unique_function.h"

class QOTextField;
class QOWindow;

// The control strip's item of the window.
inline constexpr const char* kGoAndCancelButtonGroupIdentifier =
    "com.meridane.rovan.tivra.GoAndCancelButtonGroupIdentifier";

class RV_TGoToFieldEditor : public QOTextView {
    QO_CLASS(RV_TGoToFieldEditor, QOTextView)
public:
    // Both mark the editor as a field editor.
    RV_TGoToFieldEditor* initWithFrame_textContainer(QORect frame, QOTextContainer* container) override;
    RV_TGoToFieldEditor* initWithCoder(QOCoder* coder);
    // Ignores the commands that would put a line break or a tab into the path.
    void doCommandBySelector(QOSel selector) override;
    // The whole path component the caret stands in; the not-found range for an empty text, an
    // editor that cannot be edited, and where no component is left to replace ("/" alone, or the
    // caret at the very start of an absolute path).
    QORange rangeForUserCompletion() const override;
};

// The delegate of the strip's buttons: Go and Cancel, and whether Go is enabled.
class TTivraGoToViewDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TTivraGoToViewDelegate)
public:
    virtual void go(QOObject* sender) = 0;
    virtual void cancel(QOObject* sender) = 0;
    virtual bool enableGoBtn() const = 0;
};

class RV_TTivraGoToViewController : public RV_TTivraViewController {
    QO_CLASS(RV_TTivraGoToViewController, RV_TTivraViewController)
public:
    TTivraGoToViewDelegate* delegate() const;
    // Keeps the delegate weakly, then wires the buttons (once they exist) to it.
    void setDelegate(TTivraGoToViewDelegate* delegate);
    void configureView() override;
    // Wires the buttons' actions to the delegate and binds Go's "enabled" to its "enableGoBtn"
    // (the old binding first removed); nothing until both buttons exist.
    void configTivraButtons();
    void aboutToTearDown() override;
    bool isTornDown() const override { return tornDown; }
    void setTornDown(bool flag) override { tornDown = flag; }

    RV_TButton* goButton() const { return _goButton.get(); }
    RV_TButton* cancelButton() const { return _cancelButton.get(); }

private:
    TQOWeakPtr<QOObject> _weakDelegate;
    TQORef<RV_TButton> _goButton;
    TQORef<RV_TButton> _cancelButton;
    TKeyValueBinder _goTivraButtonBinder;
    bool tornDown = false;
};

class RV_TGotoWindowController : public RV_TScriptableWindowController,
                                 public QOTextFieldDelegate,
                                 public QOComboBoxDataSource,
                                 public QOTouchStripDelegate,
                                 public TTivraGoToViewDelegate {
    QO_CLASS(RV_TGotoWindowController, RV_TScriptableWindowController)
public:
    // The controller, the folder to show, the item the path names (the nil node when none) and
    // the leftover last path component (empty when none).
    using CompletionHandler = rstd::unique_function<void(RV_TGotoWindowController*, const TRENode&,
                                                         const TRENode&, const TString&)>;

    // Makes the controller and, with a parent window, begins its window as a sheet of it (the
    // sheet keeps the controller alive until it ends); without one the window is made but not
    // shown. Answers the controller.
    static RV_TGotoWindowController*
    showGoToWindowRelativeToNode_parentWindow_initialPath_allowLeftoverLastPathComponent_completionHandler(
        const TRENode& relativeTo, QOWindow* parentWindow, const TString& initialPath,
        bool allowLeftoverLastPathComponent, CompletionHandler completionHandler);

    // -- The window.
    void loadWindow() override;
    void windowDidLoad() override;
    QOComboBox* pathComboBox() const { return _pathComboBox.get(); }
    RV_TProgressIndicator* progress() const { return _progress.get(); }
    const TRENode& relativeToNode() const { return _relativeToNode; }
    QOWindow* parentWindow() const;

    // -- Observable state.
    QOString* errorMsgText() const { return _errorMsgText.get(); }
    void setErrorMsgText(QOString* text);
    bool isGoingToFolder() const { return _isGoingToFolder; }
    void setIsGoingToFolder(bool flag);
    bool isAutoCompleting() const { return _isAutoCompleting; }
    void setIsAutoCompleting(bool flag);
    bool isAutoCompleteUIVisible() const { return _isAutoCompleteUIVisible; }
    void setIsAutoCompleteUIVisible(bool flag);
    bool allowLeftoverLastPathComponent() const { return _allowLeftoverLastPathComponent; }
    void setAllowLeftoverLastPathComponent(bool flag);
    // Not going to the folder, and the path typed is not empty.
    bool enableGoBtn() const override;
    // Not going to the folder, or the completion list is on screen.
    bool enablePathComboBox() const;
    // Going to the folder, or completing.
    bool showProgress() const;
    // The progress indicator's "hidden" follows it.
    bool _hideProgress() const;
    // Sends the change notices of "enableGoBtn" so its observers read it again.
    void updateEnableGoBtn();

    // -- Actions.
    void go(QOObject* sender) override;
    void cancel(QOObject* sender) override;
    // The combo box's text, white space stripped at both ends.
    TString uiPath() const;
    // Selects the range in the field editor (scrolled into sight), as the controller's own change.
    void moveSelectionTo(QORange range);
    void moveSelectionToEnd();

    // -- The completion flow.
    void autoCompleteSoon();
    void autoCompleteNow();
    void autoCompleteNowAndValidate(bool validate);
    void updatePathHandler();
    // Answers true when the completion is stale (the text or the selection changed meanwhile).
    bool updateOrigAutoCompletePath_withAdjustedAutoCompletePath_adjustedPathIsValid(
        const TString& origPath, const TString& adjustedPath, bool adjustedPathIsValid);
    TString autoCompleteHandler(const TString& singleCompletionName);
    void autoCompleteWithSingleCompletionName(const TString& name);
    void completionHandler_leftoverLastPathComponent(const TRENode& node, const TString& leftover);
    // Adds uiPath to the history of recent paths (no duplicates; five kept).
    void addPathToHistory();
    RV_TGoToAutoCompletionController* autoCompletionController() const {
        return _autoCompletionController.get();
    }

    // -- The combo box's data source and the field's delegate.
    long numberOfItemsInComboBox(QOComboBox* comboBox) override;
    QOObject* comboBox_objectValueForItemAtIndex(QOComboBox* comboBox, long index) override;
    bool control_textView_doCommandBySelector(QOControl* control, QOTextView* textView,
                                              QOSel command) override;
    QOArray* control_textView_completions_forPartialWordRange_indexOfSelectedItem(
        QOControl* control, QOTextView* textView, QOArray* words, QORange range, long* index) override;

    // -- The window's delegate.
    QOTextView* windowWillReturnFieldEditor_toObject(QOWindow* window, QOObject* object) override;
    void windowWillClose(QONotification* notification) override;
    void aboutToTearDown() override;

    // -- The control strip.
    QOTouchStrip* makeTivra() override;
    QOTouchStripItem* tivra_makeItemForIdentifier(QOTouchStrip* strip, const QOString* identifier) override;

protected:
    ~RV_TGotoWindowController() override;

private:
    RV_TGotoWindowController*
    _initWithRelativeToNode_parentWindow_initialPath_allowLeftoverLastPathComponent_completionHandler(
        const TRENode& relativeTo, QOWindow* parentWindow, const TString& initialPath,
        bool allowLeftoverLastPathComponent, CompletionHandler completionHandler);
    // Sets the combo box's text as the controller's own change.
    void setPathText(const TString& text);

    friend class TGotoWindowBuilder;

public:
    // The outlets the layout connects (the builder sets them).
    TQORef<QOComboBox> _pathComboBox;
    TQORef<RV_TProgressIndicator> _progress;
    TQORef<QOTextField> _errorTextField;
    TQORef<RV_TButton> _goButton;
    TQORef<RV_TButton> _cancelButton;

private:
    TQORef<QOString> _errorMsgText;
    bool _isGoingToFolder = false;
    bool _isAutoCompleting = false;
    bool _isAutoCompleteUIVisible = false;
    bool _changingStringOrSelection = false;
    TRENode _relativeToNode;
    TriStateBool _isTabAutoCompleting = kTriStateNotSet;
    TQORef<RV_TGoToAutoCompletionController> _autoCompletionController;
    TQORef<RV_TGoToFieldEditor> _fieldEditor;
    TQOWeakPtr<QOWindow> _weakParentWindow;
    bool _allowLeftoverLastPathComponent = false;
    bool _selectionChangedDuringAutoCompletion = false;
    CompletionHandler _completionHandler;
    TRunAfterToken _autoCompleteNowToken;
    TNotificationCenterObserver _textDidChangeObserver;
    TNotificationCenterObserver _didChangeSelectionObserver;
    TQOWeakPtr<RV_TTivra> _goAndCancelButtonsTivra;
    TQOWeakPtr<RV_TCustomTivraItem> _goAndCancelButtonsTivraItem;
    std::vector<TKeyValueBinder> fBinders;
};
