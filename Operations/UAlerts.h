// User messages and the standard error messages.
//
// A failure is told to the user as a message of two texts, a main text and a sub text. The
// standard messages turn a status code and the node it was about into such a pair; a message is
// shown at once (on the main thread) or queued for the main thread from any thread. The
// toolkit has no alerts yet: until they come, a message goes to the presenter set with
// TUserMessage::SetPresenter, or to the error log when there is none (Operations/README.md).
#pragma once

#include "Nodes/TRENode.h"
#include "Shared/TString.h"

#include <functional>

class UAlerts {
public:
    UAlerts() = delete;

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
