// The new-folder sheet of a save panel: a prompt naming the folder the new one goes in, a name
// field that starts with a unique default name, an error line and OK and Cancel. The sheet runs on
// the save panel from showAsSheetOnSavePanel_completionHandler until the panel ends it; its
// completion gets the parent and the name (empty for Cancel). The name field's formatter keeps
// colons and line breaks out of the name while it is typed. Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"
#include "Platform/Toolkit/QOSavePanel.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Shared/Tavin/RV_TButton.h"
#include "Shared/Tavin/RV_TTextControls.h"
#include "Shared/Tavin/RV_TTextField.h"

#include <functional>

// On every edit of the name: colons become hyphens, "\r\n", "\r", "\n" and tabs become one space.
class RV_FolderNameFieldFormatter : public QOFormatter {
    QO_CLASS(RV_FolderNameFieldFormatter, QOFormatter)
public:
    // The object itself (a string).
    QOString* stringForObjectValue(QOObject* value) override;
    // Stores the string as the object; always true.
    bool getObjectValue_forString_errorDescription(QOObject** value, QOString* string,
                                                   QOString** errorDescription) override;
    // True when the proposed text needs no change; otherwise the changed text in `*newString`,
    // the selection kept, no error description, false.
    bool isPartialStringValid_proposedSelectedRange_originalString_originalSelectedRange_errorDescription(
        QOString* partial, QOString** newString, QOString** errorDescription);
    bool isPartialStringValid_newEditingString_errorDescription(QOString* partial, QOString** newString,
                                                                QOString** errorDescription) override;
    // The text as the field would show it after the edit (the changes above, or the text itself).
    static TString FilteredName(const TString& text);

protected:
    ~RV_FolderNameFieldFormatter() override = default;
};

class RV_NewFolderController : public QOWindowController, public QOTextFieldDelegate {
    QO_CLASS(RV_NewFolderController, QOWindowController)
public:
    // The parent folder and the name chosen ("" when cancelled).
    using CompletionHandler = std::function<void(const TRENode& parent, const TString& name)>;

    RV_NewFolderController* init();
    // "NewFolderWindow".
    static QOString* windowNibName();
    void loadWindow() override;
    // Shows the sheet on the panel for the panel's folder.
    void showAsSheetOnSavePanel_completionHandler(QOSavePanel* panel, CompletionHandler completion);
    void windowDidLoad() override;
    // The typed name with every "/" as ":".
    TString proposedNewFolderName();
    // "RV13" made unique in the parent by the "N1" rules.
    TString _defaultNewFolderName();
    void _updateOkButtonEnabledStateAndErrorMessage();
    void controlTextDidChange(QONotification* note) override;
    // A name beginning with "." is taken only when the user confirms it in an alert.
    bool legalNameCheck(const TString& name);
    void ok(QOObject* sender);
    void cancel(QOObject* sender);
    bool isRunning() const { return static_cast<bool>(_savePanel.Lock()); }

    // Tests: the sheet's controls.
    RV_TTextField* promptFieldForTesting() const { return _promptField.get(); }
    RV_TEditTextField* folderNameFieldForTesting() const { return _folderNameField.get(); }
    RV_TTextField* errorMessageForTesting() const { return _errorMessage.get(); }
    RV_TButton* okButtonForTesting() const { return _okButton.get(); }
    const TRENode& newFolderParent() const { return _newFolderParent; }

protected:
    ~RV_NewFolderController() override;

private:
    friend class TNewFolderWindowBuilder;
    TQOWeakPtr<QOSavePanel> _savePanel;
    TRENode _newFolderParent;
    TQORef<RV_TTextField> _promptField;
    TQORef<RV_TEditTextField> _folderNameField;
    TQORef<RV_TTextField> _errorMessage;
    TQORef<RV_TButton> _okButton;
    TQORef<RV_TButton> _cancelButton;
    TNotificationCenterObserver _windowWillCloseObserver;
};
