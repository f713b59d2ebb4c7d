// Alerts: a message text, an informative text, an icon and a row of buttons in a panel the
// toolkit draws, shown modally (runModal, an application-modal window) or as a sheet on a window
// (beginSheetModalForWindow_completionHandler). Buttons are added in order; the first is the
// rightmost and answers QOAlertFirstButtonReturn, the next one more each. An alert with no
// button gets one titled "OK" when it is shown. The legacy maker takes default, alternate and
// other titles and answers its own responses (QOAlertDefaultReturn, …). An optional help button
// (with an anchor, and the delegate's alertShowHelp: first) and a suppression check box.
//
// Tests answer alerts from a script and read a record of each alert shown (QOAlertScript).
// Main thread only.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class QOAlert;
class QOArray;
class QOButton;
class QOImage;
class QOImageView;
class QOMutableArray;
class QOPanel;
class QOTextField;
class QOView;
class QOWindow;

enum QOAlertStyle : QOUInteger {
    QOAlertStyleWarning = 0,
    QOAlertStyleInformational = 1,
    QOAlertStyleCritical = 2,
};

enum : QOModalResponse {
    QOAlertFirstButtonReturn = 1000,
    QOAlertSecondButtonReturn = 1001,
    QOAlertThirdButtonReturn = 1002,
};

// The responses of an alert made by the legacy maker.
enum : QOModalResponse {
    QOAlertDefaultReturn = 1,
    QOAlertAlternateReturn = 0,
    QOAlertOtherReturn = -1,
    QOAlertErrorReturn = -2,
};

// The alert's delegate: every method optional.
class QOAlertDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOAlertDelegate)
public:
    // The help button was pressed: answer true when the delegate showed help itself.
    virtual bool alertShowHelp(QOAlert*) { return false; }
};

class QOAlert : public QOObject {
    QO_CLASS(QOAlert, QOObject)
public:
    QOAlert();
    QOAlert* init();
    // An alert made the older way (autoreleased): the default, alternate and other buttons, in
    // that order, answering QOAlertDefaultReturn, QOAlertAlternateReturn and QOAlertOtherReturn.
    // A null default title gives "OK"; a null alternate or other title gives no such button. The
    // informative text is `format` with each "%@" replaced by the next argument in turn ("%%"
    // gives "%"; any other character after "%" stays as it is), so an argument's own "%" signs
    // are shown unchanged.
    static QOAlert* alertWithMessageText_defaultButton_alternateButton_otherButton_informativeTextWithFormat(
        QOString* message, QOString* defaultTitle, QOString* alternateTitle, QOString* otherTitle,
        QOString* format, std::initializer_list<QOString*> arguments);

    QOString* messageText() const { return fMessageText.get(); }
    void setMessageText(QOString* text);
    QOString* informativeText() const { return fInformativeText.get(); }
    void setInformativeText(QOString* text);
    // The icon shown beside the texts; null: the toolkit's caution image.
    QOImage* icon() const { return fIcon.get(); }
    void setIcon(QOImage* icon);
    QOAlertStyle alertStyle() const { return fStyle; }
    void setAlertStyle(QOAlertStyle style) { fStyle = style; }

    // A new button after the others (the alert keeps it; borrowed). Its response is
    // QOAlertFirstButtonReturn plus its position, unless the legacy maker set another.
    QOButton* addButtonWithTitle(QOString* title);
    // The buttons in the order made (not the hidden helpers a caller adds to the window).
    QOArray* buttons() const;

    bool showsHelp() const { return fShowsHelp; }
    void setShowsHelp(bool flag) { fShowsHelp = flag; }
    QOString* helpAnchor() const { return fHelpAnchor.get(); }
    void setHelpAnchor(QOString* anchor);
    QOAlertDelegate* delegate() const;
    void setDelegate(QOAlertDelegate* delegate); // weak

    bool showsSuppressionButton() const { return fShowsSuppressionButton; }
    void setShowsSuppressionButton(bool flag) { fShowsSuppressionButton = flag; }
    // The check box (made on first use; titled "Do not show this message again" until changed).
    QOButton* suppressionButton();

    // The panel the alert is drawn in (made with the alert).
    QOPanel* window() const { return fWindow.get(); }
    // Places the views for the texts, icon and buttons now (showing does it too).
    void layout();

    // Shows the alert as an application-modal window and answers the response of the button
    // that ended it; the window that was key before is key again afterwards.
    QOModalResponse runModal();
    // Shows the alert as a sheet on the window; the handler gets the response when it ends.
    void beginSheetModalForWindow_completionHandler(QOWindow* window,
                                                    std::function<void(QOModalResponse)> handler);

    // The help button's action.
    void _helpPressed(QOObject* sender);
    // Every button's action: ends the alert with the button's response.
    void _buttonPressed(QOObject* sender);

protected:
    ~QOAlert() override;

private:
    friend class QOAlertScript;
    void prepareToShow(bool sheet);

    QOStrong<QOString> fMessageText;
    QOStrong<QOString> fInformativeText;
    QOStrong<QOImage> fIcon;
    QOStrong<QOString> fHelpAnchor;
    QOStrong<QOMutableArray> fButtons;
    std::vector<QOModalResponse> fResponses; // per button, in order
    QOStrong<QOButton> fSuppressionButton;
    QOStrong<QOButton> fHelpButton;
    QOStrong<QOImageView> fIconView;
    QOStrong<QOTextField> fMessageField;
    QOStrong<QOTextField> fInformativeField;
    QOStrong<QOPanel> fWindow;
    QOWeak<QOObject> fDelegate;
    QOWindow* fSheetParent = nullptr; // while shown as a sheet: the window it is on
    bool fModal = false;              // while runModal runs
    QOAlertStyle fStyle = QOAlertStyleWarning;
    bool fShowsHelp = false;
    bool fShowsSuppressionButton = false;
};

// The test hook: each alert shown is recorded, and answered by the next scripted answer when
// there is one, else by the fallback answer. An answer posts real events to the application's
// queue (a key with its modifiers, to the key window — the alert's; or a click at the centre of
// a button), which the alert's modal loop (or the application, for sheets) takes and sends
// through the window's dispatch, so the alert's key equivalents and buttons do the work. After
// the events are posted the answer's `then` runs, with the alert shown.
struct QOAlertRecord {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> titles;                // the buttons, in order
    std::vector<std::string> keyEquivalents;        // per button
    std::vector<QOEventModifierFlags> keyModifiers; // per button
    long defaultButton = -1;                        // the button Return presses (key equivalent "\r"), or -1
    long escapeButton = -1; // the button Escape presses (its own or a hidden helper's), or -1
    QOAlertStyle style = QOAlertStyleWarning;
    bool sheet = false;
    bool onMainThread = false; // where it was shown
    bool showsHelp = false;
    std::string helpAnchor;
    bool showsSuppressionButton = false;
    std::string suppressionTitle;
    QOModalResponse response = 0; // once it ended
    bool ended = false;
    bool suppressionOn = false; // the box's state when it ended
};

struct QOAlertAnswer {
    enum class Kind { kNone, kKey, kClick };
    Kind kind = Kind::kNone;
    char16_t key = 0;
    QOEventModifierFlags modifiers = 0;
    long button = 0;                  // kClick: the button's position
    bool checkSuppressionBox = false; // turns the box on first (a click on it)
    std::function<void(QOAlert*)> then;

    static QOAlertAnswer None() { return {}; }
    static QOAlertAnswer Key(char16_t key, QOEventModifierFlags modifiers = 0) {
        QOAlertAnswer a;
        a.kind = Kind::kKey;
        a.key = key;
        a.modifiers = modifiers;
        return a;
    }
    static QOAlertAnswer Click(long button) {
        QOAlertAnswer a;
        a.kind = Kind::kClick;
        a.button = button;
        return a;
    }
};

class QOAlertScript {
public:
    QOAlertScript() = delete;
    // Starts recording and answering; clears the records and the script; the fallback answer is
    // for alerts the script has no answer left for (None: the alert waits).
    static void Begin(QOAlertAnswer fallback = QOAlertAnswer::None());
    // Stops: alerts are neither recorded nor answered.
    static void End();
    static bool IsActive();
    static void Push(QOAlertAnswer answer);
    // The records of the alerts shown since Begin, in the order shown.
    static const std::vector<QOAlertRecord>& Records();
    // Forgets the records (the alerts shown now are recorded no more).
    static void ClearRecords();
    // The alerts shown now (modal or sheets), innermost last.
    static std::vector<QOAlert*> ShownAlerts();
    // Posts a key-down to the key window, as a typed key.
    static void PostKey(char16_t key, QOEventModifierFlags modifiers = 0);
    // Posts a click at the centre of the view (its window's).
    static void PostClick(QOView* view);

    static void _alertWillShow(QOAlert* alert, bool sheet);
    static void _alertDidEnd(QOAlert* alert, QOModalResponse response);
};
