// The alert service and the standard error messages.
//
// Every failure and question reaches the user through here: modal alerts of up to three buttons
// (DisplayStdAlert in its four forms, DisplayContinueAlert), sheets whose answer goes later to a
// client object (DisplayStdAlertSheet), the value TAlert, and user messages (TUserMessage), a
// main and a sub text shown as a one-button alert at once or posted from any thread. Every alert
// gets keyboard equivalents for its buttons (ComputeExtraKeyboardShortcuts). The standard
// messages turn a status code and the node it was about into a message's two texts. Alerts are
// the toolkit's (Platform/Toolkit/QOAlert.h); tests answer them with its script.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Toolkit/QOAlert.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TButton.h"

#include <cstdint>
#include <functional>

class QOWindow;
class TStdAlertSheetClientProtocol;

// A classic modal-filter function: accepted by the full form of DisplayStdAlert and ignored.
using ModalFilterUPP = bool (*)(void* dialog, void* event, int16_t* item);

// The platform string of a text, or null when the text is empty.
TQORef<QOString> QOStringOrNilIfEmpty(const TString& text);

class UAlerts {
public:
    UAlerts() = delete;

    // The position of a button in an alert's row, in the order the buttons were made: 0 the
    // first (OK), 1 the second (Cancel), 2 the third (Other); -1 none.
    using TButtonIndex = long;

    // Empties both texts, then fills them from the table of status codes. Any thread.
    static void GetStandardErrorMessage(int status, const TRENode& node, TString& mainText, TString& subText);
    // The message for an application or document that cannot be opened from the Trash.
    static void CannotOpenApplicationOrDocumentInTrash(const TRENode& node, TString& mainText,
                                                       TString& subText);
    // The standard message for the status about the node: shown at once (main thread only) when
    // `atOnce` is set, queued otherwise. Nothing for -128 (the user cancelled).
    static void DisplayStdError(int status, const TRENode& node, bool atOnce);
    // Queues the two texts (TUserMessage::QueueMessage). Any thread.
    static void DisplayStdError(const TString& mainText, const TString& subText);
    // Queues the message for a node that cannot be used for lack of permission.
    static void DisplayPermissionError(const TRENode& node);

    // -- Modal alerts (main thread). Each answers 1, 2 or 3 for the first, second or third
    // button, or the modal loop's other response cut to 16 bits. Empty titles: the first button
    // takes the toolkit's own title, a missing second or third title gives no such button.
    // The full form. `alertType`: 0 stop, 1 note, 2 caution, 3 plain. The Other title is made
    // with the others when `otherInAlertSlot` is set, else appended after; the third button
    // either way. `helpAnchor` (or a non-empty help URL) shows the help button.
    static int16_t DisplayStdAlert(const TString& mainText, const TString& subText, const TString& okTitle,
                                   const TString& cancelTitle, const TString& otherTitle, int16_t alertType,
                                   ModalFilterUPP filter, TButtonIndex defaultButton,
                                   TButtonIndex cancelButton, const char* helpAnchor, bool forceFront,
                                   QOImage* icon, bool otherInAlertSlot, bool showSuppressionBox,
                                   const TString& suppressionBoxTitle,
                                   const std::function<void()>& suppressionCallback, const TString& helpURL);
    // Ten arguments: the cancel button is the Other one (2) when `otherIsCancel`, else 1.
    static int16_t DisplayStdAlert(const TString& mainText, const TString& subText, const TString& okTitle,
                                   const TString& cancelTitle, const TString& otherTitle, int16_t alertType,
                                   ModalFilterUPP filter, TButtonIndex defaultButton, const char* helpAnchor,
                                   bool otherIsCancel);
    // Five arguments: a caution alert with the two titles.
    static int16_t DisplayStdAlert(const TString& mainText, const TString& subText, const TString& okTitle,
                                   const TString& cancelTitle, const char* helpAnchor);
    // Three arguments: a caution alert with the toolkit's OK title and "AL1".
    static int16_t DisplayStdAlert(const TString& mainText, const TString& subText, const char* helpAnchor);
    // "AL3" (continue, 1) and "AL1" (cancel, 2).
    static int16_t DisplayContinueAlert(const TString& mainText, const TString& subText,
                                        const char* helpAnchor);

    // -- Sheets (main thread). The client (a simple one when null) hears the button pressed;
    // it has a Cancel button only when it answers stdAlertSheetCancelButtonPressed, an Other
    // button only when it answers stdAlertSheetOtherButtonPressed.
    static void DisplayStdAlertSheet(TStdAlertSheetClientProtocol* client, QOWindow* parentWindow,
                                     const TString& mainText, const TString& subText, const TString& okTitle,
                                     const TString& cancelTitle, const TString& otherTitle,
                                     QOAlertStyle alertStyle, TButtonIndex defaultButton,
                                     bool showSuppressionBox, const TString& suppressionBoxTitle,
                                     const std::function<void()>& suppressionCallback);

    // Return for the default button, Escape for the cancel button (both for one button through
    // a hidden helper), and Command with its first letter for every other button whose first
    // character is below 128 and shared with no other such button.
    static void ComputeExtraKeyboardShortcuts(QOAlert* alert, TButtonIndex defaultButton,
                                              TButtonIndex cancelButton);
};

class TUserMessage {
public:
    TUserMessage(const TString& mainText, const TString& subText);

    // Shows the message as a one-button stop alert with the toolkit's OK title and returns when
    // it is dismissed. Main thread.
    void Display() const;
    // Shows the message at once on the main thread; from another thread, posts it to the main
    // run loop in the common modes (so a modal loop shows it too) and returns at once.
    static void QueueMessage(const TString& mainText, const TString& subText);

    const TString& MainText() const { return fMainText; }
    const TString& SubText() const { return fSubText; }

private:
    TString fMainText;
    TString fSubText;
};

// One alert: its texts, its button titles and how it is shown. Callers set the fields after
// construction; the value owns its strings, icon and callback.
class TAlert {
public:
    TAlert(const TString& mainText, const TString& subText, const TString& button1Title,
           const TString& button2Title, const TString& button3Title);

    // Button 2 becomes the localized "AL1".
    void Button2TitleCancel();
    // Shows the suppression box with the title (empty: the toolkit's) and the callback run when
    // it was on.
    void SuppressionButton(const TString& title, const std::function<void()>& callback);
    // Shows the alert modally (the full form of UAlerts::DisplayStdAlert) and answers its result.
    // Main thread.
    int16_t DisplayStdAlert() const;
    // Shows the alert as a sheet on the window: the titles, the style of the type, the default
    // button and the suppression box apply. Main thread.
    void DisplayStdAlertSheet(TStdAlertSheetClientProtocol* client, QOWindow* window) const;

    TString fMainText;
    TString fSubText;
    TString fButton1Title;  // OK; empty: the platform's own title
    TString fButton2Title;  // Cancel; empty: no such button
    TString fButton3Title;  // Other; empty: no such button
    int16_t fAlertType = 0; // 0 stop, 1 note, 2 caution, 3 plain
    UAlerts::TButtonIndex fDefaultButton = 0;
    UAlerts::TButtonIndex fCancelButton = 1;
    TString fHelpAnchor;
    bool fForceFront = false;
    TQORef<QOImage> fIcon;
    bool fShowSuppressionBox = false;
    TString fSuppressionBoxTitle;
    std::function<void()> fSuppressionCallback;
    TString fHelpURL;
};

// What a sheet's client hears: the button pressed, by position.
class TStdAlertSheetClientProtocol : public virtual QOProtocol {
    QO_PROTOCOL(TStdAlertSheetClientProtocol)
public:
    virtual void stdAlertSheetOKButtonPressed() = 0;
    virtual void stdAlertSheetCancelButtonPressed() {}
    virtual void stdAlertSheetOtherButtonPressed() {}
};

// The controller of one sheet: it keeps itself (selfReference) from its class operation until
// the sheet has ended and the client has heard.
class RV_TStdAlertSheetController : public QOObject {
    QO_CLASS(RV_TStdAlertSheetController, QOObject)
public:
    static void
    stdAlertSheetWithClient_parentWindow_mainText_subText_okStr_cancelStr_otherStr_alertStyle_defaultButton_showSuppressionButton_suppressionButtonTitle_notifySuppression(
        TStdAlertSheetClientProtocol* client, QOWindow* parentWindow, QOString* mainText, QOString* subText,
        QOString* okStr, QOString* cancelStr, QOString* otherStr, QOAlertStyle alertStyle, long defaultButton,
        bool showSuppressionButton, const TString& suppressionButtonTitle,
        std::function<void()> notifySuppression);
    void alertDidEnd_returnCode_contextInfo(QOAlert* alert, QOModalResponse returnCode, void* contextInfo);
    RV_TStdAlertSheetController* selfReference() const;
    void setSelfReference(RV_TStdAlertSheetController* reference);

private:
    TQORef<TStdAlertSheetClientProtocol> _client;
    std::function<void()> _notifySuppression;
    TQORef<QOObject> _selfReference; // the controller itself
};

// The stand-in client of a sheet shown without one: OK only, which does nothing.
class RV_TSimpleStdAlertSheetClient : public QOObject, public TStdAlertSheetClientProtocol {
    QO_CLASS(RV_TSimpleStdAlertSheetClient, QOObject)
public:
    void stdAlertSheetOKButtonPressed() override {}
};

// A client of two buttons: the callback hears 1 for OK and 2 for Cancel.
class RV_TTwoButtonAlertSheetClient : public QOObject, public TStdAlertSheetClientProtocol {
    QO_CLASS(RV_TTwoButtonAlertSheetClient, QOObject)
public:
    static RV_TTwoButtonAlertSheetClient*
    clientWithCallback(std::function<void(long)> callback); // autoreleased
    RV_TTwoButtonAlertSheetClient* initWithCallback(std::function<void(long)> callback);
    void stdAlertSheetOKButtonPressed() override;
    void stdAlertSheetCancelButtonPressed() override;

private:
    std::function<void(long)> _callback;
};

// A two-button client for the callback (autoreleased).
RV_TTwoButtonAlertSheetClient* TwoButtonAlertSheetClient(std::function<void(long)> callback);

// A client of three closures; it keeps itself from init until one of its buttons has run.
class RV_TAlertCallbackStub : public QOObject, public TStdAlertSheetClientProtocol {
    QO_CLASS(RV_TAlertCallbackStub, QOObject)
public:
    RV_TAlertCallbackStub* init();
    void stdAlertSheetOKButtonPressed() override;
    void stdAlertSheetCancelButtonPressed() override;
    void stdAlertSheetOtherButtonPressed() override;
    const std::function<void()>& ok() const { return _ok; }
    void setOk(std::function<void()> f) { _ok = std::move(f); }
    const std::function<void()>& cancel() const { return _cancel; }
    void setCancel(std::function<void()> f) { _cancel = std::move(f); }
    const std::function<void()>& other() const { return _other; }
    void setOther(std::function<void()> f) { _other = std::move(f); }

private:
    TQORef<QOObject> fSelf; // the stub itself
    std::function<void()> _ok;
    std::function<void()> _cancel;
    std::function<void()> _other;
};

// The delegate of an alert with a help URL: the help button opens the URL.
class RV_TAlertHelpDelegate : public QOObject, public QOAlertDelegate {
    QO_CLASS(RV_TAlertHelpDelegate, QOObject)
public:
    RV_TAlertHelpDelegate* initWithURL(const TString& url);
    bool alertShowHelp(QOAlert* alert) override;
    const TString& url() const { return _url; }

private:
    TString _url;
};

// A button accessibility does not see: the alert's hidden helper.
class RV_TNonAccessibleButtonCell : public RV_TButtonCell {
    QO_CLASS(RV_TNonAccessibleButtonCell, RV_TButtonCell)
public:
    // Accessibility skips the cell.
    bool accessibilityIsIgnored() const { return true; }
};

class RV_TNonAccessibleButton : public RV_TButton {
    QO_CLASS(RV_TNonAccessibleButton, RV_TButton)
public:
    QOClass* cellClass() const override;
};
