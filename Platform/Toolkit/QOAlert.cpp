/*
 * Builds an alert from a fixed-width panel, runs it as a modal window or as a sheet, and turns the
 * pressed button into a response code. Both ways of showing first lay out the panel, then let the
 * test hook record the alert and queue a scripted answer, and only then start the modal loop or
 * the sheet. A button press looks up its code by index and ends the session, after which the hook
 * and the caller receive the result. Buttons and response codes are parallel arrays and must grow
 * together. The script state is one unlocked, process-wide object, so it belongs to the main
 * thread.
 */
#include "Platform/Toolkit/QOAlert.h"

#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOLog.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Toolkit/QOBackend.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOPanel.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>
#include <deque>

QO_DEFINE_PROTOCOL(QOAlertDelegate, {})

QO_DEFINE_CLASS(QOAlert, QOObject)
QO_METHOD(_helpPressed, "_helpPressed:")
QO_METHOD(_buttonPressed, "_buttonPressed:")
QO_END_CLASS

namespace {

// The panel's measures, in points.
constexpr double kAlertWidth = 420;
constexpr double kMargin = 20;
constexpr double kIconSide = 48;
// 20 + 48 + 16 = 84, which leaves a text column of 420 - 84 - 20 = 316 points.
constexpr double kTextLeft = kMargin + kIconSide + 16;
constexpr double kTextWidth = kAlertWidth - kTextLeft - kMargin;
constexpr double kGap = 8;
constexpr double kButtonHeight = 28;
constexpr double kButtonMinWidth = 80;
constexpr double kButtonGap = 12;
constexpr double kHelpSide = 24;

std::string Utf8(const QOString* s) {
    return s ? s->utf8() : std::string();
}

QOString* OwnedCopy(QOString* s) {
    return s ? s->copyString() : nullptr;
}

// The state of the test hook (main thread).
struct ScriptState {
    bool active = false;
    QOAlertAnswer fallback;
    std::deque<QOAlertAnswer> answers;
    std::vector<QOAlertRecord> records;
    // The pointers are not retained here; showing an alert keeps it alive until _alertDidEnd
    // removes its entry. An index of size_t(-1) means that the record was cleared meanwhile.
    std::vector<std::pair<QOAlert*, size_t>> shown; // the alerts shown now and their records
};

ScriptState& Script() {
    static ScriptState* const sState = new ScriptState;
    return *sState;
}

} // namespace

QOAlert::QOAlert() = default;

// A button that someone else still retains would otherwise keep a target that no longer exists.
// The array is null when init never ran.
QOAlert::~QOAlert() {
    if (fButtons)
        for (QOObject* b : *fButtons)
            static_cast<QOButton*>(b)->setTarget(nullptr);
    if (fHelpButton) fHelpButton->setTarget(nullptr);
}

QOAlert* QOAlert::init() {
    QOObject::init();
    fButtons = QOStrong<QOMutableArray>::Adopt(QOMutableArray::newMutableArray());
    // The height of 120 is provisional: layout() sets the real one once the texts are measured.
    QOPanel* panel = new QOPanel;
    panel->initWithContentRect_styleMask_backing_defer({{0, 0}, {kAlertWidth, 120}}, QOWindowStyleMaskTitled,
                                                       QOBackingStoreBuffered, true);
    fWindow = QOStrong<QOPanel>::Adopt(panel);
    // The alert's strong reference owns the panel, so closing it must not release it as well.
    fWindow->setReleasedWhenClosed(false);
    fWindow->setWorksWhenModal(true);
    return this;
}

// Null titles decide which buttons exist: the first is always added, as "OK" if need be, the other
// two only when given. addButtonWithTitle appends a code by position, and the assignment to
// fResponses.back() right after it replaces that code, so nothing may be added between the two.
QOAlert* QOAlert::alertWithMessageText_defaultButton_alternateButton_otherButton_informativeTextWithFormat(
    QOString* message, QOString* defaultTitle, QOString* alternateTitle, QOString* otherTitle,
    QOString* format, std::initializer_list<QOString*> arguments) {
    QOAlert* alert = (new QOAlert)->init();
    alert->autorelease();
    alert->setMessageText(message);
    // "%@" takes the next argument; "%%" is "%"; nothing else is read as a directive.
    std::u16string text;
    if (format) {
        const QOUInteger n = format->length();
        auto next = arguments.begin();
        for (QOUInteger i = 0; i < n; ++i) {
            const char16_t c = format->characterAtIndex(i);
            if (c == u'%' && i + 1 < n && format->characterAtIndex(i + 1) == u'@') {
                // A directive without an argument left inserts nothing, and a null argument is
                // used up and inserts nothing. With the single argument "3", "%@ of %@ (100%%)"
                // becomes "3 of  (100%)". A "%" at the very end is copied as it is, because both
                // directive tests need a following character.
                if (next != arguments.end()) {
                    if (QOString* arg = *next)
                        for (QOUInteger j = 0; j < arg->length(); ++j)
                            text.push_back(arg->characterAtIndex(j));
                    ++next;
                }
                ++i;
            } else if (c == u'%' && i + 1 < n && format->characterAtIndex(i + 1) == u'%') {
                text.push_back(u'%');
                ++i;
            } else {
                text.push_back(c);
            }
        }
    }
    alert->setInformativeText(QOString::stringWithCharacters(text.data(), text.size()));
    alert->addButtonWithTitle(defaultTitle ? defaultTitle : QOSTR("OK"));
    alert->fResponses.back() = QOAlertDefaultReturn;
    if (alternateTitle) {
        alert->addButtonWithTitle(alternateTitle);
        alert->fResponses.back() = QOAlertAlternateReturn;
    }
    if (otherTitle) {
        alert->addButtonWithTitle(otherTitle);
        alert->fResponses.back() = QOAlertOtherReturn;
    }
    return alert;
}

void QOAlert::setMessageText(QOString* text) {
    // A copy is kept, so later changes to a mutable string do not reach the alert; null clears the
    // text.
    fMessageText = QOStrong<QOString>::Adopt(OwnedCopy(text));
}

void QOAlert::setInformativeText(QOString* text) {
    fInformativeText = QOStrong<QOString>::Adopt(OwnedCopy(text));
}

void QOAlert::setIcon(QOImage* icon) {
    fIcon = icon;
}

void QOAlert::setHelpAnchor(QOString* anchor) {
    fHelpAnchor = QOStrong<QOString>::Adopt(OwnedCopy(anchor));
}

QOAlertDelegate* QOAlert::delegate() const {
    // The delegate is held weakly, and the temporary strong reference ends with this statement.
    // Callers that need it to stay alive must retain it themselves, as _helpPressed does with its
    // own lock.
    return qo_protocol_cast<QOAlertDelegate>(fDelegate.lock().get());
}

void QOAlert::setDelegate(QOAlertDelegate* delegate) {
    fDelegate = QOObjectOf(delegate);
}

QOButton* QOAlert::addButtonWithTitle(QOString* title) {
    QOButton* button =
        QOButton::buttonWithTitle_target_action(title ? title : QOSTR(""), this, QOSel("_buttonPressed:"));
    // The tag is the button's index, taken before the button joins the array.
    button->setTag(long(fButtons->count()));
    // The first button answers Return until a caller chooses otherwise.
    if (fButtons->count() == 0) button->setKeyEquivalent(QOSTR("\r"));
    fButtons->addObject(button);
    // The size is read before the push, so codes run upward from QOAlertFirstButtonReturn: the
    // third button gets that value plus 2.
    fResponses.push_back(QOAlertFirstButtonReturn + QOModalResponse(fResponses.size()));
    return button;
}

QOArray* QOAlert::buttons() const {
    return fButtons.get();
}

// Made on first request, so a caller can change its title or state before the alert is shown.
// Asking for it does not show it: layout() places it only when fShowsSuppressionButton is set.
QOButton* QOAlert::suppressionButton() {
    if (!fSuppressionButton)
        fSuppressionButton = QOButton::checkboxWithTitle_target_action(
            QOSTR("Do not show this message again"), nullptr, QOSel());
    return fSuppressionButton.get();
}

// Can run again for a later showing: the views are created once and then reused. Positions are
// collected as distances from the top, because the panel's height is known only after the texts
// are measured; put() then turns them into bottom-left coordinates.
void QOAlert::layout() {
    if (fButtons->count() == 0) addButtonWithTitle(QOSTR("OK"));
    QOView* content = fWindow->contentView();

    // The texts, top-down, in a column beside the icon.
    if (!fMessageField) {
        fMessageField = QOTextField::labelWithString(QOSTR(""));
        fMessageField->setFont(QOFont::boldSystemFontOfSize(13));
        fMessageField->setLineBreakMode(kQOLineBreakByWordWrapping);
        // The wrapping width has to be set before the height is asked for, or a long text would
        // not be measured as wrapped to the column.
        fMessageField->setPreferredMaxLayoutWidth(kTextWidth);
        fInformativeField = QOTextField::labelWithString(QOSTR(""));
        fInformativeField->setFont(QOFont::systemFontOfSize(11));
        fInformativeField->setLineBreakMode(kQOLineBreakByWordWrapping);
        fInformativeField->setPreferredMaxLayoutWidth(kTextWidth);
        fIconView =
            QOStrong<QOImageView>::Adopt((new QOImageView)->initWithFrame({{0, 0}, {kIconSide, kIconSide}}));
    }
    // The strings go in before measuring, since the intrinsic heights below depend on them.
    fMessageField->setStringValue(fMessageText ? fMessageText.get() : QOSTR(""));
    fInformativeField->setStringValue(fInformativeText ? fInformativeText.get() : QOSTR(""));
    fIconView->setImage(fIcon ? fIcon.get() : QOImage::imageNamed(QOImageNameCaution));

    struct Placed {
        QOView* view;
        double top;
        QORect frame;
    };
    std::vector<Placed> placed;
    double top = kMargin;
    // A null or empty text counts as height 0: it takes no room and no gap, and its field is
    // removed further down.
    const double messageHeight =
        fMessageText && fMessageText->length() ? std::ceil(fMessageField->intrinsicContentSize().height) : 0;
    if (messageHeight > 0) {
        placed.push_back({fMessageField.get(), top, {{kTextLeft, 0}, {kTextWidth, messageHeight}}});
        top += messageHeight + kGap;
    }
    const double informativeHeight = fInformativeText && fInformativeText->length()
                                         ? std::ceil(fInformativeField->intrinsicContentSize().height)
                                         : 0;
    if (informativeHeight > 0) {
        placed.push_back({fInformativeField.get(), top, {{kTextLeft, 0}, {kTextWidth, informativeHeight}}});
        top += informativeHeight + kGap;
    }
    if (fShowsSuppressionButton) {
        QOButton* box = suppressionButton();
        const double h = std::max(18.0, std::ceil(box->intrinsicContentSize().height));
        placed.push_back({box, top, {{kTextLeft, 0}, {kTextWidth, h}}});
        top += h + kGap;
    }
    // Short texts must not pull the buttons up beside the icon. With a message 16 points high, top
    // is 20 + 16 + 8 = 44 and is raised to 20 + 48 + 8 = 76; the extra gap makes it 84, and the
    // panel's height 84 + 28 + 20 = 132.
    top = std::max(top, kMargin + kIconSide + kGap);
    top += kGap;
    const double height = top + kButtonHeight + kMargin;
    fWindow->setContentSize({kAlertWidth, height});

    auto put = [&](QOView* view, double viewTop, QORect frame) {
        // Flips a distance from the top into a bottom-left origin: in a panel 132 high, the icon
        // at 20 gets y = 132 - 20 - 48 = 64.
        frame.origin.y = height - viewTop - frame.size.height;
        view->setFrame(frame);
        // A view already in the panel is only moved, so a repeated layout does not add it twice.
        if (view->superview() != content) content->addSubview(view);
    };
    put(fIconView.get(), kMargin, {{kMargin, 0}, {kIconSide, kIconSide}});
    for (const Placed& p : placed)
        put(p.view, p.top, p.frame);
    // An earlier layout may have placed these views for a text or checkbox that is now absent, so
    // they are taken out again.
    if (messageHeight == 0) fMessageField->removeFromSuperview();
    if (informativeHeight == 0) fInformativeField->removeFromSuperview();
    if (!fShowsSuppressionButton && fSuppressionButton) fSuppressionButton->removeFromSuperview();

    // The buttons, the first rightmost.
    double right = kAlertWidth - kMargin;
    for (QOObject* object : *fButtons) {
        auto* button = static_cast<QOButton*>(object);
        // A title 50 points wide gives 74 and is widened to 80; one of 70 gives 94. The first
        // button then spans 320 to 400 in the narrow case, and the next one ends at 400 - 80 - 12
        // = 308.
        const double w = std::max(kButtonMinWidth, std::ceil(button->intrinsicContentSize().width) + 24);
        put(button, top, {{right - w, 0}, {w, kButtonHeight}});
        right -= w + kButtonGap;
    }
    if (fShowsHelp) {
        if (!fHelpButton) {
            fHelpButton = QOButton::buttonWithTitle_target_action(QOSTR(""), this, QOSel("_helpPressed:"));
            fHelpButton->setBezelStyle(QOBezelStyleHelpButton);
        }
        // The help button is 4 points lower than the others, so it starts 2 points further down to
        // share their centre line.
        put(fHelpButton.get(), top + (kButtonHeight - kHelpSide) / 2, {{kMargin, 0}, {kHelpSide, kHelpSide}});
    } else if (fHelpButton) {
        fHelpButton->removeFromSuperview();
    }
}

// The order matters: layout() adds the "OK" button when there is none and sets the final size,
// which centring needs. The hook comes last because it records the buttons and aims its clicks at
// their frames.
void QOAlert::prepareToShow(bool sheet) {
    layout();
    if (!sheet) fWindow->center();
    // Nobody can see an alert on a backend without a screen: unless a script or posted events
    // answer it, it waits for ever. The log says which alert waits.
    if (!QOAlertScript::IsActive() && !QOBackend::Current()->showsWindows())
        QOLogError(QOLogDefault(), "an alert waits for an answer on a backend that shows no windows: \"" +
                                       Utf8(fMessageText.get()) + "\"");
    QOAlertScript::_alertWillShow(this, sheet);
}

QOModalResponse QOAlert::runModal() {
    QO_DEBUG_CHECK(QOIsMainThread(), "toolkit objects live on the main thread");
    // Keeps the alert alive through the modal loop, even if a handler running inside it drops the
    // last other reference.
    QOStrong<QOAlert> keep(this);
    QOStrong<QOWindow> previousKey(QOApp->keyWindow());
    // Set before the loop starts, because _buttonPressed ends the modal session only while this
    // flag is set.
    fModal = true;
    prepareToShow(false);
    const QOModalResponse response = QOApp->runModalForWindow(fWindow.get());
    fModal = false;
    fWindow->orderOut(nullptr);
    QOAlertScript::_alertDidEnd(this, response);
    // Key status goes back only to a window that is still visible; the previous one may have been
    // closed while the alert ran.
    if (previousKey && previousKey->isVisible() && previousKey.get() != fWindow.get())
        previousKey->makeKeyWindow();
    return response;
}

void QOAlert::beginSheetModalForWindow_completionHandler(QOWindow* window,
                                                         std::function<void(QOModalResponse)> handler) {
    QO_DEBUG_CHECK(QOIsMainThread(), "toolkit objects live on the main thread");
    // In this case the call blocks, and the handler has already run when it returns; with a window
    // it returns while the sheet is still up.
    if (!window) {
        // No window to hang on: shown modally instead, as an alert must be seen.
        const QOModalResponse response = runModal();
        if (handler) handler(response);
        return;
    }
    // Must be set before the sheet can receive a press: it is what sends _buttonPressed to
    // endSheet instead of the modal branch.
    fSheetParent = window;
    prepareToShow(true);
    QOStrong<QOAlert> keep(this);
    // The closure holds the strong reference after this function returns, so the alert lives until
    // the sheet ends even if the caller has let go of it.
    window->beginSheet_completionHandler(
        fWindow.get(), [keep = std::move(keep), handler = std::move(handler)](QOModalResponse response) {
            // Cleared before the handler runs, so the handler can show the same alert modally and
            // its buttons will then stop the modal loop.
            keep->fSheetParent = nullptr;
            QOAlertScript::_alertDidEnd(keep.get(), response);
            if (handler) handler(response);
        });
}

// The sender's position picks the code from the parallel array; a sender not in the list counts as
// the first button. Outside a sheet, the press has an effect only while this alert's window is the
// current modal one, so it cannot stop a different modal session.
void QOAlert::_buttonPressed(QOObject* sender) {
    QOModalResponse response = QOAlertFirstButtonReturn;
    for (QOUInteger i = 0; i < fButtons->count(); ++i)
        if (fButtons->objectAtIndex(i) == sender) response = fResponses[i];
    if (fSheetParent)
        fSheetParent->endSheet_returnCode(fWindow.get(), response);
    else if (fModal && QOApp->modalWindow() == fWindow.get())
        QOApp->stopModalWithCode(response);
}

void QOAlert::_helpPressed(QOObject*) {
    // The strong reference holds the delegate for the length of the call. Only a true answer from
    // alertShowHelp ends here; a missing delegate, a missing method or false goes on to the log.
    QOStrong<QOObject> delegate = fDelegate.lock();
    if (delegate && delegate->respondsToSelector(QOSel("alertShowHelp:")))
        if (QOAlertDelegate* d = qo_protocol_cast<QOAlertDelegate>(delegate.get());
            d && d->alertShowHelp(this))
            return;
    // No help books are installed on this system: the anchor reaches the log.
    QOLogInfo(QOLogDefault(),
              std::string("alert help: no help for anchor \"") + Utf8(fHelpAnchor.get()) + "\"");
}

// -- The test hook.

void QOAlertScript::Begin(QOAlertAnswer fallback) {
    ScriptState& s = Script();
    s.active = true;
    s.fallback = std::move(fallback);
    s.answers.clear();
    s.records.clear();
}

// The records stay, so a test can read them after ending the script. An alert still open also
// completes its record, since _alertDidEnd does not look at the active flag.
void QOAlertScript::End() {
    ScriptState& s = Script();
    s.active = false;
    s.fallback = {};
    s.answers.clear();
}

bool QOAlertScript::IsActive() {
    return Script().active;
}

void QOAlertScript::Push(QOAlertAnswer answer) {
    Script().answers.push_back(std::move(answer));
}

// This is the live vector: showing another alert can reallocate it, so references to single
// records do not last beyond that.
const std::vector<QOAlertRecord>& QOAlertScript::Records() {
    return Script().records;
}

void QOAlertScript::ClearRecords() {
    ScriptState& s = Script();
    s.records.clear();
    // Alerts still open lose their record but keep their entry. The index size_t(-1) is larger
    // than any real size, so _alertDidEnd skips the record and still erases the entry.
    for (auto& entry : s.shown)
        entry.second = size_t(-1);
}

std::vector<QOAlert*> QOAlertScript::ShownAlerts() {
    std::vector<QOAlert*> alerts;
    for (auto& [alert, index] : Script().shown)
        alerts.push_back(alert);
    return alerts;
}

// The event names window number 0 and goes to the end of the queue, behind anything posted
// earlier.
void QOAlertScript::PostKey(char16_t key, QOEventModifierFlags modifiers) {
    QOString* chars = QOString::stringWithCharacters(&key, 1);
    QOEvent* event = QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOZeroPoint, modifiers, QOClockNow(), 0, nullptr, chars, chars, false, 0);
    QOApp->postEvent_atStart(event, false);
}

void QOAlertScript::PostClick(QOView* view) {
    QOWindow* window = view ? view->window() : nullptr;
    if (!window) return;
    const QORect bounds = view->bounds();
    // Converting to a null view gives window coordinates, which the event carries. The view must
    // already have its final frame, or the click would land elsewhere.
    const QOPoint point = view->convertPoint_toView({QORectGetMidX(bounds), QORectGetMidY(bounds)}, nullptr);
    // Both events are appended to the queue, so the press is delivered before its release.
    for (QOEventType type : {QOEventTypeLeftMouseDown, QOEventTypeLeftMouseUp}) {
        QOEvent* event = QOEvent::
            mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
                type, point, 0, QOClockNow(), window->windowNumber(), nullptr, 0, 1, 1.0f);
        QOApp->postEvent_atStart(event, false);
    }
}

// Does nothing without an active script. Otherwise it records the alert as it stands, then queues
// the answer's events before the alert's loop or sheet has started.
void QOAlertScript::_alertWillShow(QOAlert* alert, bool sheet) {
    ScriptState& s = Script();
    if (!s.active) return;
    QOAlertRecord record;
    record.messageText = Utf8(alert->fMessageText.get());
    record.informativeText = Utf8(alert->fInformativeText.get());
    record.style = alert->fStyle;
    record.sheet = sheet;
    record.onMainThread = QOIsMainThread();
    record.showsHelp = alert->fShowsHelp;
    record.helpAnchor = Utf8(alert->fHelpAnchor.get());
    record.showsSuppressionButton = alert->fShowsSuppressionButton;
    if (alert->fShowsSuppressionButton) record.suppressionTitle = Utf8(alert->suppressionButton()->title());
    // A key counts only if it is the button's whole equivalent and has no modifiers, so
    // Command+Return does not make a default button.
    const auto isKey = [](QOButton* b, char16_t c) {
        QOString* key = b->keyEquivalent();
        return key && key->length() == 1 && key->characterAtIndex(0) == c &&
               b->keyEquivalentModifierMask() == 0;
    };
    for (QOUInteger i = 0; i < alert->fButtons->count(); ++i) {
        auto* b = static_cast<QOButton*>(alert->fButtons->objectAtIndex(i));
        record.titles.push_back(Utf8(b->title()));
        record.keyEquivalents.push_back(Utf8(b->keyEquivalent()));
        record.keyModifiers.push_back(b->keyEquivalentModifierMask());
        // The first matching button wins, because an index is stored only while none has been
        // found.
        if (record.defaultButton < 0 && isKey(b, QOCarriageReturnCharacter)) record.defaultButton = long(i);
        if (record.escapeButton < 0 && isKey(b, QOEscapeCharacter)) record.escapeButton = long(i);
    }
    // A hidden helper button of the window that presses one of the alert's buttons on Escape.
    if (record.escapeButton < 0) {
        // The alert's own buttons target the alert, so they never match here; a helper matches
        // when its target is one of those buttons, and that button's index is recorded.
        for (const QOStrong<QOView>& v : alert->fWindow->contentView()->_subviews()) {
            if (!v->isKindOfClass(QOButton::Class())) continue;
            auto* helper = static_cast<QOButton*>(v.get());
            if (!isKey(helper, QOEscapeCharacter)) continue;
            for (QOUInteger i = 0; i < alert->fButtons->count(); ++i)
                if (helper->target() == alert->fButtons->objectAtIndex(i)) record.escapeButton = long(i);
        }
    }
    s.records.push_back(std::move(record));
    s.shown.emplace_back(alert, s.records.size() - 1);

    // The fallback is copied because it serves repeatedly, while a pushed answer is used up by one
    // alert. With two answers pushed and three alerts shown, the third gets the fallback.
    QOAlertAnswer answer = s.fallback;
    if (!s.answers.empty()) {
        answer = std::move(s.answers.front());
        s.answers.pop_front();
    }
    // The window is key once it is shown; the events wait in the queue until then.
    if (answer.checkSuppressionBox && alert->fShowsSuppressionButton) PostClick(alert->suppressionButton());
    // The click on the suppression box was queued before this, since the answer may close the
    // alert and a later click would miss it. A button index out of range posts nothing, and the
    // alert goes on waiting.
    if (answer.kind == QOAlertAnswer::Kind::kKey) {
        PostKey(answer.key, answer.modifiers);
    } else if (answer.kind == QOAlertAnswer::Kind::kClick && answer.button >= 0 &&
               QOUInteger(answer.button) < alert->fButtons->count()) {
        PostClick(static_cast<QOButton*>(alert->fButtons->objectAtIndex(QOUInteger(answer.button))));
    }
    // Runs at once, after the events are queued but before any of them is handled.
    if (answer.then) answer.then(alert);
}

void QOAlertScript::_alertDidEnd(QOAlert* alert, QOModalResponse response) {
    ScriptState& s = Script();
    auto it =
        std::find_if(s.shown.begin(), s.shown.end(), [alert](const auto& e) { return e.first == alert; });
    // An alert shown while no script was active has no entry, so its end is ignored.
    if (it == s.shown.end()) return;
    if (it->second < s.records.size()) {
        QOAlertRecord& record = s.records[it->second];
        record.ended = true;
        record.response = response;
        // Reads the field and not suppressionButton(), which would create a checkbox just to ask
        // for its state; without one the answer is false.
        record.suppressionOn = alert->fSuppressionButton && alert->fSuppressionButton->state() != 0;
    }
    s.shown.erase(it);
}
