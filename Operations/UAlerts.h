// User messages and the standard error messages.
//
// A failure is told to the user as a message of two texts, a main text and a sub text. The
// standard messages turn a status code and the node it was about into such a pair; a message is
// shown at once (on the main thread) or queued for the main thread from any thread. The
// toolkit has no alerts: a message goes to the presenter set with
// TUserMessage::SetPresenter, or to the error log when there is none (Operations/README.md).
#pragma once

#include "Nodes/TRENode.h"
#include "Shared/TString.h"

#include <cstdint>
#include <functional>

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
};

class TUserMessage {
public:
    TUserMessage(const TString& mainText, const TString& subText);

    // Shows the message as a one-button alert and returns when it is dismissed. Main thread.
    void Display() const;
    // Posts the message to the main thread, which shows it. Any thread.
    static void QueueMessage(const TString& mainText, const TString& subText);

    // Who shows messages until the toolkit has alerts (a host, or a test); an empty function
    // goes back to the error log. Called on the main thread.
    using Presenter = std::function<void(const TString& mainText, const TString& subText)>;
    static void SetPresenter(Presenter presenter);

    const TString& MainText() const { return fMainText; }
    const TString& SubText() const { return fSubText; }

private:
    TString fMainText;
    TString fSubText;
};

// One alert: its texts, its button titles and how it is shown. Callers set the fields after
// construction. The toolkit has no alerts: DisplayStdAlert hands the value to the presenter
// set with TAlert::SetPresenter (a host, or a test), or logs it at error level without one, and
// answers 0 (no button was pressed) either way (Operations/README.md).
class TAlert {
public:
    TAlert(const TString& mainText, const TString& subText, const TString& button1Title,
           const TString& button2Title, const TString& button3Title);

    // Button 2 becomes the localized "AL1".
    void Button2TitleCancel();
    // Shows the alert modally and answers the button pressed: 1 for the first, 2, 3; 0 until the
    // toolkit has alerts. Main thread.
    int16_t DisplayStdAlert() const;

    // Who is shown alerts until the toolkit has them (a host, or a test); an empty function goes
    // back to the error log. Called on the main thread.
    using Presenter = std::function<void(const TAlert& alert)>;
    static void SetPresenter(Presenter presenter);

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
};
