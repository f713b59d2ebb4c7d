/*
 * Turns a status code or a pair of texts into an alert and brings the answer back. Modal calls
 * funnel into the full form of DisplayStdAlert, which builds the alert, runs it and reduces the
 * response to a small number, while sheets go through a controller that returns at once and tells
 * a client object later. Both paths give the buttons their keys in ComputeExtraKeyboardShortcuts,
 * which works by button position and so must run after the last button is added. Errors take one
 * more step first: GetStandardErrorMessage picks the texts, and TUserMessage shows them or carries
 * them to the main thread. Sheet objects have no lasting owner, so some of them hold a reference
 * to themselves that is dropped once the answer has arrived.
 */
#include "Operations/UAlerts.h"

#include "Operations/TTask.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Object/QOCheck.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/DebugPrint.h"

#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOPanel.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Workspace/QOWorkspace.h"

#include <algorithm>
#include <vector>

namespace {

// This status has no entry of its own in GetStandardErrorMessage and would get the general text
// there, so DisplayStdError tests for it first.
constexpr int kUserCanceledStatus = -128;

// The main table's text for a key, or the key itself when the table has none.
TString Localized(const char* key) {
    const TString keyText(key);
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(keyText, LocalizationTable(1)));
    return text.get() ? TString(text.get()) : keyText;
}

// The key's text filled with the arguments in order; the rest are left out.
TString Filled(const char* key, const TString& a0, const TString& a1 = TString::NotProvided()) {
    // WithFormat takes five arguments, and the places after a1 are marked as not provided. "NE80",
    // for example, is filled with a node's name and its parent's name, and the other three places
    // stay unused.
    const TString& none = TString::NotProvided();
    return TString::WithFormat(Localized(key), a0, a1, none, none, none);
}

// Both ends belong to the range, and low must be the smaller number. For negative codes that is
// the one further from zero: (-84, -64) matches -84, -70 and -64, while swapped ends would match
// nothing.
bool InRange(int status, int low, int high) {
    return status >= low && status <= high;
}

} // namespace

// A chain of tests in which the first match wins. Codes that mean the same to the user share one
// pair of texts, and a branch that sets only the main text leaves the sub text empty.
void UAlerts::GetStandardErrorMessage(int status, const TRENode& node, TString& mainText, TString& subText) {
    // Clearing both texts first lets branches skip the sub text without leaving a caller's old
    // value in it.
    mainText = TString();
    subText = TString();
    const TString number = TAsSimpleNumber().FormatAsString(status);
    const TString name = node.Name();
    // A function rather than a value, so that the volume is looked up only in the branches whose
    // text names the volume instead of the node.
    const auto volumeName = [&node] { return node.GetVolume().Name(); };

    if (InRange(status, -84, -64)) {
        mainText = Localized("NE9");
        subText = Filled("NE10", number);
    } else if (status == -33) {
        mainText = Filled("NE3", name);
        subText = Localized("NE4");
    } else if (status == -34 || status == -1429 || status == -5008) {
        mainText = Filled("NE5", volumeName());
        subText = Localized("NE6");
    } else if (status == -35 || status == -53 || status == -124 || status == -5016 || status == -5022) {
        mainText = Filled("NE7", volumeName());
        subText = Filled("NE8", number);
    } else if (status == -41 || status == -108) {
        mainText = Localized("NE11");
        subText = Localized("NE12");
    } else if (status == -44) {
        mainText = Localized("NE13");
        subText = Localized("NE14");
    } else if (status == -45) {
        mainText = Filled("NE17", name);
        subText = Localized("NE18");
    } else if (status == -46 || status == -5031) {
        mainText = Localized("NE15");
        subText = Localized("NE16");
    } else if (status == -47 || status == -49 || status == -5010 || status == -8087) {
        mainText = Filled("NE19", name);
        subText = Localized("NE20");
    } else if (status == -48 || status == -5017) {
        mainText = Localized("NE21");
        subText = Localized("NE22");
    } else if (status == -61 || status == -5000) {
        mainText = Localized("NE23");
        subText = Localized("NE24");
    } else if (status == 19 || status == -120 || status == -5018 || status == -5029) {
        mainText = Localized("NE25");
        subText = Localized("NE26");
    } else if (status == -122 || status == -5005) {
        mainText = Filled("NE27", name);
        subText = Localized("NE28");
    } else if (status == -1310) {
        mainText = Localized("NE29");
        subText = Localized("NE30");
    } else if (status == -1311) {
        // The same status has three wordings, chosen by the kind of node. A share point's text
        // also names its parent, and the sub text stays empty in all three cases.
        if (node.IsSharedServer())
            mainText = Filled("NE79", name);
        else if (node.IsSharePoint())
            mainText = Filled("NE80", name, node.GetParent().Name());
        else
            mainText = Filled("NE31", name);
    } else if (InRange(status, 50, 61) || status == 67 || status == 68 || InRange(status, -98, -91) ||
               InRange(status, -1068, -1066) || InRange(status, -1075, -1070)) {
        // The ranges leave gaps on purpose of the table's shape: -1068 and -1070 come here, but
        // -1069 lies between two ranges and falls through to the general text at the end.
        mainText = Localized("NE33");
        subText = Filled("NE34", number);
    } else if (status == 41) {
        mainText = Filled("N144", name);
    } else if (status == -5044) {
        // The helper sets both texts itself, since the wording depends on whether the node is an
        // application.
        CannotOpenApplicationOrDocumentInTrash(node, mainText, subText);
    } else if (InRange(status, -8017, -8013)) {
        mainText = TTask::GetSLErrorMessage(status, node, name);
    } else if (status == -8064) {
        mainText = Filled("NE78", name);
    } else if (status == -8065) {
        mainText = Localized("NE82");
        subText = Localized("NE83");
    } else if (status == -8081) {
        mainText = Localized("NE42");
        subText = Localized("NE43");
    } else if (status == -10660) {
        // Here and in the similar branches below, the test on the node itself chooses between two
        // keys for the same status. The name is passed to either text.
        mainText = Filled(node ? "LA40" : "LA41", name);
    } else if (status == -10661) {
        mainText = Filled("LA39", name);
    } else if (status == -10818) {
        mainText = Filled(node ? "N145" : "N146", name);
    } else if (status == -10825) {
        mainText = Filled(node ? "N147.1" : "N147", name);
    } else if (status == -10826) {
        mainText = Filled(node ? "LA30" : "LA31", name);
        subText = Localized("LA32");
    } else if (status == -10827) {
        mainText = Filled(node ? "LA33" : "LA34", name);
    } else if (status == -10828) {
        mainText = Filled(node ? "LA35" : "LA35.1", name);
    } else if (status == -15260) {
        mainText = Localized("NE64");
    } else if (status == -15266) {
        mainText = Filled(node ? "NE42.1" : "NE42", name);
    } else if (status == -15267) {
        mainText = Localized("NE73");
    } else if (status == -18700) {
        mainText = Filled("NE65", name);
    } else if (status == -18701) {
        mainText = Filled("NE59", name);
    } else {
        // The general text for a status that no test above matched. The number goes into the sub
        // text, as it is the only thing known about the failure; a status of 0 ends up here too.
        mainText = Localized("NE1");
        subText = Filled("NE2", number);
    }
}

// Sets both texts in either case, so the caller need not clear them. A node that is not an
// application is treated as a document.
void UAlerts::CannotOpenApplicationOrDocumentInTrash(const TRENode& node, TString& mainText,
                                                     TString& subText) {
    const TString name = node.Name();
    if (node.IsApplication()) {
        mainText = Filled("NE44", name);
        subText = Localized("NE45");
    } else {
        mainText = Filled("NE46", name);
        subText = Localized("NE47");
    }
}

void UAlerts::DisplayStdError(int status, const TRENode& node, bool atOnce) {
    // Leaves before the texts are built: a cancelled operation shows nothing, whether it was to be
    // shown at once or queued.
    if (status == kUserCanceledStatus) return;
    TString mainText;
    TString subText;
    GetStandardErrorMessage(status, node, mainText, subText);
    // Display runs the alert in this call and needs the main thread. QueueMessage can be called
    // from elsewhere, so worker threads must pass false for atOnce.
    if (atOnce)
        TUserMessage(mainText, subText).Display();
    else
        TUserMessage::QueueMessage(mainText, subText);
}

void UAlerts::DisplayStdError(const TString& mainText, const TString& subText) {
    TUserMessage::QueueMessage(mainText, subText);
}

void UAlerts::DisplayPermissionError(const TRENode& node) {
    TUserMessage::QueueMessage(Filled("NE57", node.Name()), Localized("NE58"));
}

// -- Platform strings.

TQORef<QOString> QOStringOrNilIfEmpty(const TString& text) {
    // Null and an empty string mean different things to the callers: a null title asks for the
    // toolkit's own title or for no button, and a null text leaves the alert's text unset.
    if (text.Length() == 0) return {};
    return TQORef<QOString>(const_cast<QOString*>(text.StringRef()));
}

namespace {

// The style a modal alert gets for an alert type; false leaves the platform's default.
bool ModalStyleOfType(int16_t type, QOAlertStyle* style) {
    // Types 1 and 3 give the same style. For a type outside 0 to 3 the style is not written at
    // all, so a caller must look at the result before reading it.
    switch (type) {
    case 0:
        *style = QOAlertStyleCritical;
        return true;
    case 1:
        *style = QOAlertStyleInformational;
        return true;
    case 2:
        *style = QOAlertStyleWarning;
        return true;
    case 3:
        *style = QOAlertStyleInformational;
        return true;
    default:
        return false;
    }
}

// A sheet is always given a style, so there is no "leave the default" case as there is for modal
// alerts: type 7, for example, becomes informational.
QOAlertStyle SheetStyleOfType(int16_t type) {
    QOAlertStyle style = QOAlertStyleInformational;
    if (!ModalStyleOfType(type, &style)) style = QOAlertStyleInformational;
    return style;
}

// A modal response as the service's result: 1, 2, 3 for the buttons, else cut to 16 bits.
int16_t ResultOfResponse(QOModalResponse response) {
    // Two families of codes are accepted, the positional ones and the default, alternate and other
    // ones, so callers get the same 1, 2 or 3 whichever family the alert answers with.
    if (response == QOAlertFirstButtonReturn || response == QOAlertDefaultReturn) return 1;
    if (response == QOAlertSecondButtonReturn || response == QOAlertAlternateReturn) return 2;
    if (response == QOAlertThirdButtonReturn || response == QOAlertOtherReturn) return 3;
    // Only the low 16 bits survive, so a response of 70000 would come back as 4464. Callers should
    // compare with 1, 2 and 3 and treat the rest as no button.
    return static_cast<int16_t>(response);
}

// Shows the suppression box on the alert; a non-empty title replaces the toolkit's.
void ShowSuppressionBox(QOAlert* alert, const TString& title) {
    // The box is switched on before its button is used, and an empty title leaves the button's
    // text alone.
    alert->setShowsSuppressionButton(true);
    if (TQORef<QOString> t = QOStringOrNilIfEmpty(title)) alert->suppressionButton()->setTitle(t.get());
}

bool SuppressionBoxIsOn(QOAlert* alert) {
    // An alert that never showed the box counts as off, and its button is then not asked for.
    return alert->showsSuppressionButton() && alert->suppressionButton()->state() != 0;
}

} // namespace

// -- Modal alerts.

int16_t UAlerts::DisplayStdAlert(const TString& mainText, const TString& subText, const TString& okTitle,
                                 const TString& cancelTitle, const TString& otherTitle, int16_t alertType,
                                 ModalFilterUPP, TButtonIndex defaultButton, TButtonIndex cancelButton,
                                 const char* helpAnchor, bool /*forceFront*/, QOImage* icon,
                                 bool otherInAlertSlot, bool showSuppressionBox,
                                 const TString& suppressionBoxTitle,
                                 const std::function<void()>& suppressionCallback, const TString& helpURL) {
    QO_DEBUG_CHECK(IsMainThread(), "an alert is shown on the main thread");
    TQORef<QOString> message = QOStringOrNilIfEmpty(mainText);
    TQORef<QOString> ok = QOStringOrNilIfEmpty(okTitle);
    TQORef<QOString> cancel = QOStringOrNilIfEmpty(cancelTitle);
    // The Other title takes one of two routes. With otherInAlertSlot it is passed to the
    // constructor here; otherwise this stays null and the button is appended once the alert
    // exists.
    TQORef<QOString> other = otherInAlertSlot ? QOStringOrNilIfEmpty(otherTitle) : TQORef<QOString>();
    // The sub text goes through "%@", so that its own percent signs show as they are.
    TQORef<QOString> sub(const_cast<QOString*>(subText.StringRef()));
    TQORef<QOAlert> alert(
        QOAlert::alertWithMessageText_defaultButton_alternateButton_otherButton_informativeTextWithFormat(
            message.get(), ok.get(), cancel.get(), other.get(), QOSTR("%@"), {sub.get()}));
    if (!otherInAlertSlot && otherTitle.Length() > 0)
        alert->addButtonWithTitle(const_cast<QOString*>(otherTitle.StringRef()));
    if (icon) alert->setIcon(icon);
    if (helpAnchor) {
        // An anchor and a help URL can both be given. Each turns the help button on by itself, and
        // the URL also installs a delegate that handles the press.
        alert->setShowsHelp(true);
        TString anchor(helpAnchor);
        alert->setHelpAnchor(const_cast<QOString*>(anchor.StringRef()));
    }
    // The help delegate lives as long as the alert (the alert holds it weakly).
    TQORef<RV_TAlertHelpDelegate> helpDelegate;
    if (helpURL.Length() > 0) {
        alert->setShowsHelp(true);
        helpDelegate = AdoptQORef((new RV_TAlertHelpDelegate)->initWithURL(helpURL));
        alert->setDelegate(helpDelegate.get());
    }
    // Must come after the last addButtonWithTitle, because the two indexes refer to the finished
    // row and a button added later would keep whatever key the toolkit gave it.
    ComputeExtraKeyboardShortcuts(alert.get(), defaultButton, cancelButton);
    // Left without a value on purpose of the test below: it is read only when ModalStyleOfType has
    // filled it, and for an unknown type the alert keeps its own style.
    QOAlertStyle style;
    if (ModalStyleOfType(alertType, &style)) alert->setAlertStyle(style);
    if (showSuppressionBox) ShowSuppressionBox(alert.get(), suppressionBoxTitle);
    // Blocks until the alert is answered. The alert and the help delegate are locals of this
    // function, so both outlive the modal loop.
    const QOModalResponse response = alert->runModal();
    // The box is read after the loop has ended, and the callback runs whichever button was
    // pressed, before the caller sees the result.
    if (SuppressionBoxIsOn(alert.get()) && suppressionCallback) suppressionCallback();
    return ResultOfResponse(response);
}

int16_t UAlerts::DisplayStdAlert(const TString& mainText, const TString& subText, const TString& okTitle,
                                 const TString& cancelTitle, const TString& otherTitle, int16_t alertType,
                                 ModalFilterUPP filter, TButtonIndex defaultButton, const char* helpAnchor,
                                 bool otherIsCancel) {
    // otherIsCancel is used twice: it moves Escape to index 2 and also has the Other title passed
    // to the constructor. The two belong together and should be changed together.
    return DisplayStdAlert(mainText, subText, okTitle, cancelTitle, otherTitle, alertType, filter,
                           defaultButton, otherIsCancel ? 2 : 1, helpAnchor, false, nullptr, otherIsCancel,
                           false, TString(), {}, TString());
}

int16_t UAlerts::DisplayStdAlert(const TString& mainText, const TString& subText, const TString& okTitle,
                                 const TString& cancelTitle, const char* helpAnchor) {
    // Return goes to button 0 and Escape to button 1. With an empty cancel title there is no
    // button at index 1, and the shortcut code then leaves Escape unassigned.
    return DisplayStdAlert(mainText, subText, okTitle, cancelTitle, TString(), 2, nullptr, 0, 1, helpAnchor,
                           false, nullptr, false, false, TString(), {}, TString());
}

int16_t UAlerts::DisplayStdAlert(const TString& mainText, const TString& subText, const char* helpAnchor) {
    // The empty OK title selects the toolkit's own, while the cancel title is looked up here, so
    // the alert has two buttons and can answer 2.
    return DisplayStdAlert(mainText, subText, TString(), Localized("AL1"), TString(), 2, nullptr, 0, 1,
                           helpAnchor, false, nullptr, false, false, TString(), {}, TString());
}

int16_t UAlerts::DisplayContinueAlert(const TString& mainText, const TString& subText,
                                      const char* helpAnchor) {
    return DisplayStdAlert(mainText, subText, Localized("AL3"), Localized("AL1"), TString(), 2, nullptr, 0, 1,
                           helpAnchor, false, nullptr, false, false, TString(), {}, TString());
}

// -- Keyboard equivalents.

void UAlerts::ComputeExtraKeyboardShortcuts(QOAlert* alert, TButtonIndex defaultButton,
                                            TButtonIndex cancelButton) {
    // Works in three passes: wipe the old keys and collect first letters, strike out letters that
    // clash, then hand out Return, Escape and the Command letters.
    if (!alert) return;
    QOArray* buttons = alert->buttons();
    const long count = long(buttons->count());
    // Gives null for -1 and for an index past the row, so callers may name a cancel button that
    // the alert does not have. Index 1 in a one-button alert is simply no button.
    const auto at = [&](TButtonIndex i) -> QOButton* {
        return i != -1 && i >= 0 && i < count ? static_cast<QOButton*>(buttons->objectAtIndex(QOUInteger(i)))
                                              : nullptr;
    };
    QOButton* defaultB = at(defaultButton);
    QOButton* cancelB = at(cancelButton);

    struct Candidate {
        QOButton* button;
        char16_t character;
    };
    std::vector<Candidate> candidates;
    for (long i = 0; i < count; ++i) {
        QOButton* button = at(i);
        // Keys set by the toolkit are removed from every button first, or an old Return or Escape
        // could remain on a button that is no longer the default or cancel one.
        button->setKeyEquivalent(QOSTR(""));
        button->setKeyEquivalentModifierMask(0);
        // The default button gets Return instead of a letter, so its first letter does not compete
        // with the others.
        if (button == defaultB) continue;
        QOString* title = button->title();
        // An empty title has no character at index 0, so this test must come before the read
        // below.
        if (!title || title->length() == 0) continue;
        const char16_t first = title->characterAtIndex(0);
        if (first >= 128) continue;
        // Lower case by ASCII alone: the locale's own case mapping must not change a shortcut.
        const char16_t lower = first >= u'A' && first <= u'Z' ? char16_t(first - u'A' + u'a') : first;
        // The cancel button is collected too, although it gets no letter in the end, so that its
        // letter still counts as taken. With OK as default, Cancel and Copy clash on "c", and Copy
        // gets no shortcut.
        candidates.push_back({button, lower});
    }
    // A first letter two buttons share gives neither a shortcut.
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (!candidates[i].button || !candidates[i].character) continue;
        for (size_t j = 0; j < candidates.size(); ++j) {
            if (j == i || !candidates[j].button || candidates[j].button == candidates[i].button) continue;
            if (candidates[j].character == candidates[i].character) {
                // Entries are blanked rather than erased, which keeps the indexes of both loops
                // valid. Later steps skip an entry whose button is null.
                candidates[j] = {nullptr, 0};
                candidates[i] = {nullptr, 0};
                break;
            }
        }
    }
    // The order matters when one button is both: a button holds one key, so Return set second
    // replaces Escape, and the block below supplies Escape again.
    if (cancelB) cancelB->setKeyEquivalent(QOSTR("\x1b"));
    if (defaultB) defaultB->setKeyEquivalent(QOSTR("\r"));
    if (cancelB && cancelB == defaultB) {
        // Return and Escape both press the one button: Escape through a hidden helper.
        TAutoRef<RV_TNonAccessibleButton*> helper(
            static_cast<RV_TNonAccessibleButton*>((new RV_TNonAccessibleButton)->initWithFrame(QOZeroRect)));
        // The helper has a zero-size frame and is never seen. Escape triggers it, and it sends
        // performClick: to the real button, so the alert ends just as if that button had been
        // pressed.
        helper->setAction(QOSel("performClick:"));
        helper->setKeyEquivalent(QOSTR("\x1b"));
        helper->setTarget(defaultB);
        // The content view keeps the helper after the local reference goes at the end of this
        // block. It has to be in the window's view tree for its key to be found.
        alert->window()->contentView()->addSubview(helper.get());
    }
    for (const Candidate& c : candidates) {
        // The cancel button keeps Escape; setting a letter here would overwrite it. In an alert
        // with OK, Cancel and Don't Save, where OK is the default, only Don't Save gets a letter,
        // Command-D.
        if (!c.button || c.button == cancelB) continue;
        c.button->setKeyEquivalentModifierMask(QOEventModifierFlagCommand);
        c.button->setKeyEquivalent(QOString::stringWithCharacters(&c.character, 1));
    }
}

// -- Sheets.

void UAlerts::DisplayStdAlertSheet(TStdAlertSheetClientProtocol* client, QOWindow* parentWindow,
                                   const TString& mainText, const TString& subText, const TString& okTitle,
                                   const TString& cancelTitle, const TString& otherTitle,
                                   QOAlertStyle alertStyle, TButtonIndex defaultButton,
                                   bool showSuppressionBox, const TString& suppressionBoxTitle,
                                   const std::function<void()>& suppressionCallback) {
    QO_DEBUG_CHECK(IsMainThread(), "a sheet is shown on the main thread");
    // Holds the client during this call; the controller takes its own reference for the time the
    // sheet is up.
    TQORef<TStdAlertSheetClientProtocol> theClient(client);
    // The simple client answers only the OK message, so a sheet without a client has a single
    // button even when cancel or other titles are passed.
    if (!theClient) {
        TAutoRef<RV_TSimpleStdAlertSheetClient*> simple(new RV_TSimpleStdAlertSheetClient);
        theClient =
            TQORef<TStdAlertSheetClientProtocol>(static_cast<TStdAlertSheetClientProtocol*>(simple.get()));
    }
    TQORef<QOString> message = QOStringOrNilIfEmpty(mainText);
    TQORef<QOString> sub = QOStringOrNilIfEmpty(subText);
    TQORef<QOString> ok = QOStringOrNilIfEmpty(okTitle);
    TQORef<QOString> cancel = QOStringOrNilIfEmpty(cancelTitle);
    TQORef<QOString> other = QOStringOrNilIfEmpty(otherTitle);
    RV_TStdAlertSheetController::
        stdAlertSheetWithClient_parentWindow_mainText_subText_okStr_cancelStr_otherStr_alertStyle_defaultButton_showSuppressionButton_suppressionButtonTitle_notifySuppression(
            theClient.get(), parentWindow, message.get(), sub.get(), ok.get(), cancel.get(), other.get(),
            alertStyle, defaultButton, showSuppressionBox, suppressionBoxTitle, suppressionCallback);
}

// Only the OK message is listed here. The other two are optional: the sheet asks the client with
// respondsToSelector, and a client class names the messages it answers in its QO_METHOD lines.
QO_DEFINE_PROTOCOL(TStdAlertSheetClientProtocol, {"stdAlertSheetOKButtonPressed"})

QO_DEFINE_CLASS(RV_TStdAlertSheetController, QOObject)
QO_END_CLASS

void RV_TStdAlertSheetController::
    stdAlertSheetWithClient_parentWindow_mainText_subText_okStr_cancelStr_otherStr_alertStyle_defaultButton_showSuppressionButton_suppressionButtonTitle_notifySuppression(
        TStdAlertSheetClientProtocol* client, QOWindow* parentWindow, QOString* mainText, QOString* subText,
        QOString* okStr, QOString* cancelStr, QOString* otherStr, QOAlertStyle alertStyle, long defaultButton,
        bool showSuppressionButton, const TString& suppressionButtonTitle,
        std::function<void()> notifySuppression) {
    TAutoRef<RV_TStdAlertSheetController*> controller(new RV_TStdAlertSheetController);
    // The sheet outlives this function, and the local reference is dropped on return. The self
    // reference keeps the controller until alertDidEnd clears it, so that method must run for the
    // controller to be freed.
    controller->setSelfReference(controller.get());
    controller->_client = TQORef<TStdAlertSheetClientProtocol>(client);
    controller->_notifySuppression = std::move(notifySuppression);

    QOObject* clientObject = client ? client->qoObject() : nullptr;
    TQORef<QOAlert> alert(AdoptQORef((new QOAlert)->init()));
    if (mainText) alert->setMessageText(mainText);
    if (subText) alert->setInformativeText(subText);
    // Null titles are replaced by localized ones here, unlike in the modal form, where an empty
    // first title is left to the toolkit.
    const TString okTitle = okStr ? TString(okStr) : Localized("AL4");
    alert->addButtonWithTitle(const_cast<QOString*>(okTitle.StringRef()));
    // Whether there is a Cancel button depends on the client and not on the title: a title without
    // a client that answers is ignored, and a client that answers without a title gets "AL1".
    if (clientObject && clientObject->respondsToSelector(QOSel("stdAlertSheetCancelButtonPressed"))) {
        const TString title = cancelStr ? TString(cancelStr) : Localized("AL1");
        alert->addButtonWithTitle(const_cast<QOString*>(title.StringRef()));
    }
    if (clientObject && clientObject->respondsToSelector(QOSel("stdAlertSheetOtherButtonPressed"))) {
        const TString title = otherStr ? TString(otherStr) : Localized("AL12");
        alert->addButtonWithTitle(const_cast<QOString*>(title.StringRef()));
    }
    alert->setAlertStyle(alertStyle);
    if (showSuppressionButton) ShowSuppressionBox(alert.get(), suppressionButtonTitle);
    // The cancel index is fixed at 1, the place after OK. In a one-button sheet it matches nothing
    // and Escape is not assigned.
    UAlerts::ComputeExtraKeyboardShortcuts(alert.get(), defaultButton, 1);

    // The completion handler captures both references, so the controller and the alert, whose
    // suppression box is read at the end, are still there when the answer comes.
    TQORef<RV_TStdAlertSheetController> held(controller.get());
    TQORef<QOAlert> heldAlert(alert.get());
    // Returns at once, with the sheet still open; the answer reaches the client through the
    // handler.
    alert->beginSheetModalForWindow_completionHandler(
        parentWindow, [held, heldAlert](QOModalResponse response) {
            held->alertDidEnd_returnCode_contextInfo(heldAlert.get(), response, nullptr);
        });
}

void RV_TStdAlertSheetController::alertDidEnd_returnCode_contextInfo(QOAlert* alert,
                                                                     QOModalResponse returnCode, void*) {
    // Clearing the self reference at the end may drop the last other hold on this object, and the
    // local reference keeps it alive until the method returns.
    TQORef<RV_TStdAlertSheetController> keep(this);
    // The suppression callback comes before the client's message, so a client can already rely on
    // what the callback stored.
    if (alert && SuppressionBoxIsOn(alert) && _notifySuppression) _notifySuppression();
    if (TStdAlertSheetClientProtocol* client = _client.get()) {
        // A response that is none of the three button codes tells the client nothing, but the
        // cleanup below still runs.
        if (returnCode == QOAlertFirstButtonReturn)
            client->stdAlertSheetOKButtonPressed();
        else if (returnCode == QOAlertSecondButtonReturn)
            client->stdAlertSheetCancelButtonPressed();
        else if (returnCode == QOAlertThirdButtonReturn)
            client->stdAlertSheetOtherButtonPressed();
    }
    // The client is let go only after it has heard, since _client may be the last reference to it.
    _client = TQORef<TStdAlertSheetClientProtocol>();
    setSelfReference(nullptr);
}

void RV_TStdAlertSheetController::setSelfReference(RV_TStdAlertSheetController* reference) {
    // Storing the controller in its own member makes a deliberate cycle; passing null breaks it.
    _selfReference = TQORef<QOObject>(reference);
}

RV_TStdAlertSheetController* RV_TStdAlertSheetController::selfReference() const {
    // The cast holds because setSelfReference is the one place that writes the member, and it
    // takes only this type.
    return static_cast<RV_TStdAlertSheetController*>(_selfReference.get());
}

// -- Clients.

QO_DEFINE_CLASS(RV_TSimpleStdAlertSheetClient, QOObject)
QO_ADOPTS(TStdAlertSheetClientProtocol)
QO_METHOD(stdAlertSheetOKButtonPressed, "stdAlertSheetOKButtonPressed")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TTwoButtonAlertSheetClient, QOObject)
QO_ADOPTS(TStdAlertSheetClientProtocol)
QO_METHOD(stdAlertSheetOKButtonPressed, "stdAlertSheetOKButtonPressed")
QO_METHOD(stdAlertSheetCancelButtonPressed, "stdAlertSheetCancelButtonPressed")
QO_END_CLASS

RV_TTwoButtonAlertSheetClient*
RV_TTwoButtonAlertSheetClient::clientWithCallback(std::function<void(long)> callback) {
    auto* client = (new RV_TTwoButtonAlertSheetClient)->initWithCallback(std::move(callback));
    // The caller does not own the result. Code that needs the client beyond the current
    // autorelease pool must hold a reference, as the sheet controller does through _client.
    client->autorelease();
    return client;
}

RV_TTwoButtonAlertSheetClient*
RV_TTwoButtonAlertSheetClient::initWithCallback(std::function<void(long)> callback) {
    QOObject::init();
    _callback = std::move(callback);
    return this;
}

void RV_TTwoButtonAlertSheetClient::stdAlertSheetOKButtonPressed() {
    // The test is needed because calling an empty std::function throws. The numbers 1 and 2 match
    // what the modal alerts answer for the same buttons.
    if (_callback) _callback(1);
}

void RV_TTwoButtonAlertSheetClient::stdAlertSheetCancelButtonPressed() {
    if (_callback) _callback(2);
}

RV_TTwoButtonAlertSheetClient* TwoButtonAlertSheetClient(std::function<void(long)> callback) {
    return RV_TTwoButtonAlertSheetClient::clientWithCallback(std::move(callback));
}

QO_DEFINE_CLASS(RV_TAlertCallbackStub, QOObject)
QO_ADOPTS(TStdAlertSheetClientProtocol)
QO_METHOD(stdAlertSheetOKButtonPressed, "stdAlertSheetOKButtonPressed")
QO_METHOD(stdAlertSheetCancelButtonPressed, "stdAlertSheetCancelButtonPressed")
QO_METHOD(stdAlertSheetOtherButtonPressed, "stdAlertSheetOtherButtonPressed")
QO_END_CLASS

RV_TAlertCallbackStub* RV_TAlertCallbackStub::init() {
    QOObject::init();
    // Nobody else needs to hold the stub while it waits for its sheet. The cycle ends in whichever
    // button method runs.
    fSelf = TQORef<QOObject>(this);
    return this;
}

void RV_TAlertCallbackStub::stdAlertSheetOKButtonPressed() {
    // Moving the reference into a local ends the cycle yet keeps the stub, and the closure stored
    // in it, alive until the closure has returned. Releasing it before the call could destroy the
    // closure while it runs. The other two buttons do the same.
    TQORef<QOObject> keep = std::move(fSelf);
    if (_ok) _ok();
}

void RV_TAlertCallbackStub::stdAlertSheetCancelButtonPressed() {
    TQORef<QOObject> keep = std::move(fSelf);
    if (_cancel) _cancel();
}

void RV_TAlertCallbackStub::stdAlertSheetOtherButtonPressed() {
    TQORef<QOObject> keep = std::move(fSelf);
    if (_other) _other();
}

QO_DEFINE_CLASS(RV_TAlertHelpDelegate, QOObject)
QO_ADOPTS(QOAlertDelegate)
QO_METHOD(alertShowHelp, "alertShowHelp:")
QO_END_CLASS

RV_TAlertHelpDelegate* RV_TAlertHelpDelegate::initWithURL(const TString& url) {
    QOObject::init();
    _url = url;
    return this;
}

bool RV_TAlertHelpDelegate::alertShowHelp(QOAlert*) {
    // The text is parsed only when help is pressed. If it makes no URL, nothing opens, and the
    // method still answers true, which reports the press as handled.
    if (QOURL* url = QOURL::URLWithString(_url.StringRef())) QOWorkspace::sharedWorkspace()->openURL(url);
    return true;
}

QO_DEFINE_CLASS(RV_TNonAccessibleButtonCell, RV_TButtonCell)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TNonAccessibleButton, RV_TButton)
QO_END_CLASS

QOClass* RV_TNonAccessibleButton::cellClass() const {
    // The cell class is what carries accessibilityIsIgnored, so the button has to name it here to
    // be passed over by accessibility.
    return RV_TNonAccessibleButtonCell::Class();
}

// -- The value and the user messages.

TAlert::TAlert(const TString& mainText, const TString& subText, const TString& button1Title,
               const TString& button2Title, const TString& button3Title)
    : fMainText(mainText), fSubText(subText), fButton1Title(button1Title), fButton2Title(button2Title),
      fButton3Title(button3Title) {}

void TAlert::Button2TitleCancel() {
    // Looks the text up at the time of the call and replaces any title given to the constructor.
    fButton2Title = Localized("AL1");
}

void TAlert::SuppressionButton(const TString& title, const std::function<void()>& callback) {
    // The flag alone decides whether the box appears, so an empty title or an empty callback still
    // gives a visible box.
    fShowSuppressionBox = true;
    fSuppressionBoxTitle = title;
    fSuppressionCallback = callback;
}

int16_t TAlert::DisplayStdAlert() const {
    // The call below gets a bare pointer into this string, so it must be a local that lasts
    // through the modal loop. An empty anchor is passed as null, because any non-null pointer
    // would show the help button.
    const std::string anchor = fHelpAnchor.c_str();
    return UAlerts::DisplayStdAlert(
        fMainText, fSubText, fButton1Title, fButton2Title, fButton3Title, fAlertType, nullptr, fDefaultButton,
        fCancelButton, fHelpAnchor.Length() > 0 ? anchor.c_str() : nullptr, fForceFront, fIcon.get(), false,
        fShowSuppressionBox, fSuppressionBoxTitle, fSuppressionCallback, fHelpURL);
}

void TAlert::DisplayStdAlertSheet(TStdAlertSheetClientProtocol* client, QOWindow* window) const {
    // The cancel index, icon, help settings and fForceFront are not passed on, as the sheet call
    // has no place for them. The second and third titles matter only if the client answers those
    // buttons.
    UAlerts::DisplayStdAlertSheet(client, window, fMainText, fSubText, fButton1Title, fButton2Title,
                                  fButton3Title, SheetStyleOfType(fAlertType), fDefaultButton,
                                  fShowSuppressionBox, fSuppressionBoxTitle, fSuppressionCallback);
}

TUserMessage::TUserMessage(const TString& mainText, const TString& subText)
    : fMainText(mainText), fSubText(subText) {}

void TUserMessage::Display() const {
    QO_DEBUG_CHECK(IsMainThread(), "a message is shown on the main thread");
    // Type 0 gives the critical style, and the empty titles leave only the first button, which
    // takes Return. The result is dropped, since there is nothing to choose.
    UAlerts::DisplayStdAlert(fMainText, fSubText, TString(), TString(), TString(), 0, nullptr, 0, 1, nullptr,
                             false, nullptr, false, false, TString(), {}, TString());
}

void TUserMessage::QueueMessage(const TString& mainText, const TString& subText) {
    // The closure owns a TUserMessage built from the texts, so the caller's strings may be gone by
    // the time it runs on the main thread.
    CallOnMainThreadHelper(
        rstd::unique_function<void()>([message = TUserMessage(mainText, subText)] { message.Display(); }),
        true);
}
