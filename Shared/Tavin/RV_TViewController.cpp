/*
 * Decides when a controller's view is configured, and turns key events into button clicks.
 * loadView, awakeFromNib and setView share three flags, so that the one that finds the view ready
 * calls configureView while the others hold back; overrides must call the base for this to work.
 * The shortcut path picks a matcher, walks the view tree with EachButton and clicks a sole match.
 */
#include "Shared/Tavin/RV_TViewController.h"

#include "Platform/Object/QOBundle.h"
#include "Platform/Toolkit/QOMenu.h"

QO_DEFINE_CLASS(RV_TViewController, QOViewController)
QO_METHOD(loadView, "loadView")
QO_METHOD(awakeFromNib, "awakeFromNib")
QO_METHOD(setView, "setView:")
QO_METHOD(configureView, "configureView")
QO_METHOD(applyExtraKeyboardShortcuts, "applyExtraKeyboardShortcuts:")
QO_METHOD(menuWillOpen, "menuWillOpen:")
QO_METHOD(menuDidClose, "menuDidClose:")
QO_METHOD(_viewControllerSupports10_10Features, "_viewControllerSupports10_10Features")
QO_END_CLASS

namespace {

QOSel AboutToTearDownSelector() {
    static const QOSel sel("aboutToTearDown");
    return sel;
}

bool IsKey(const QOString* characters, const char* key) {
    return characters && characters->isEqualToString(QOString::stringWithUTF8String(key));
}

} // namespace

RV_TViewController* RV_TViewController::initWithNibName(const QOString* nibName) {
    return initWithNibName_bundle(nibName, nibBundle());
}

RV_TViewController* RV_TViewController::initWithNibName_bundle(const QOString* nibName, QOBundle* bundle) {
    if (!QOViewController::initWithNibName_bundle(nibName, bundle)) return nullptr;
    initCommon();
    return this;
}

RV_TViewController* RV_TViewController::initWithCoder(QOCoder* coder) {
    if (!QOViewController::initWithCoder(coder)) return nullptr;
    // Set before initCommon, so that a view passed to setView from there waits for awakeFromNib.
    _loadingFromNib = true;
    initCommon();
    return this;
}

QOBundle* RV_TViewController::nibBundle() const {
    return QOBundle::bundleForClass(qoClass());
}

void RV_TViewController::loadView() {
    QOString* name = nibName();
    if (!name || name->length() == 0) return;
    // While the flag is set, setView and awakeFromNib leave configuring to the end of this method.
    // The earlier value is put back, so a nested call does not clear it for the outer one.
    const bool wasCallingLoadView = _callingLoadView;
    _callingLoadView = true;
    QOViewController::loadView();
    if (!_isViewConfigured && isViewLoaded()) configureView();
    _callingLoadView = wasCallingLoadView;
}

void RV_TViewController::awakeFromNib() {
    QOViewController::awakeFromNib();
    if (!_callingLoadView && !_isViewConfigured && isViewLoaded()) configureView();
    _loadingFromNib = false;
}

void RV_TViewController::setView(QOView* view) {
    // Held through the base call, so the pointer compared below still belongs to a live object.
    TQORef<QOView> old = viewNoLoad();
    QOViewController::setView(view);
    if (viewNoLoad() != old.get() || !isViewLoaded()) _isViewConfigured = false;
    if (!_callingLoadView && !_loadingFromNib && !_isViewConfigured && isViewLoaded()) configureView();
}

void RV_TViewController::configureView() {
    // Set before an override does its own work, so setting the same view from there does not
    // configure it again.
    _isViewConfigured = true;
}

bool RV_TViewController::applyExtraKeyboardShortcuts(QOEvent* event) {
    if (!event) return false;
    QOAutoreleasePool pool;
    QOString* characters = event->charactersIgnoringModifiers();
    // Other flags are dropped, so the exact comparisons below see these four alone. Shift with a
    // letter is neither 0 nor Command and ends in false.
    const QOEventModifierFlags modifiers = event->modifierFlags() & kShortcutModifiersMask;

    TQORef<QOButton> found;
    const bool cancel = (modifiers == QOEventModifierFlagCommand && IsKey(characters, ".")) ||
                        (modifiers == QOEventModifierFlagControl && IsKey(characters, "c")) ||
                        (modifiers == 0 && IsKey(characters, "\033"));
    // Tested first, because Command-"." would otherwise count as a Command letter and look for a
    // title starting with a full stop.
    if (cancel) {
        EachButton(view(), MatchCancel, found);
    } else if (modifiers == 0 || modifiers == QOEventModifierFlagCommand) {
        const char16_t letter = characters ? characters->characterAtIndex(0) : 0;
        if (letter > 127) return false;
        EachButton(view(), MatchTitleLetter(letter), found);
    } else {
        return false;
    }
    // Null for no match and also for two: with "Save" and "Skip" in the view, the key s clicks
    // neither.
    if (!found) return false;
    found->performClick(nullptr);
    return true;
}

void RV_TViewController::menuWillOpen(QOMenu* menu) {
    (void)menu;
    retain();
    ++_menuOpenRetains;
}

void RV_TViewController::menuDidClose(QOMenu* menu) {
    (void)menu;
    // Only a reference that an open took is handed back, so a close without an open (the
    // controller became the delegate of a menu that was already open) cannot over-release.
    if (_menuOpenRetains == 0) return;
    --_menuOpenRetains;
    // Unlike a plain release, this keeps the controller alive until the pool drains, even when it
    // was the last reference.
    autorelease();
}

void AboutToTearDownViewController(QOViewController* controller) {
    if (!controller || !controller->respondsToSelector(AboutToTearDownSelector())) return;
    if (TMarkTornDown* tearable = qo_protocol_cast<TMarkTornDown>(controller))
        tearable->aboutToTearDown();
    else
        controller->performSelector(AboutToTearDownSelector());
}

void TearDownViewController(QOViewController* controller) {
    if (!controller) return;
    // aboutToTearDown may drop the last other reference; this one keeps the controller valid for
    // the view lookup after it.
    TQORef<QOViewController> keep(controller);
    AboutToTearDownViewController(controller);
    if (QOView* view = controller->viewIfLoaded()) view->removeFromSuperview();
}

bool MatchCancel(QOButton* button) {
    QOString* key = button->keyEquivalent();
    if (IsKey(key, "\033")) return true;
    return IsKey(key, ".") && button->keyEquivalentModifierMask() == QOEventModifierFlagCommand;
}

bool MatchTitleLetter::operator()(QOButton* button) const {
    QOString* title = button->title();
    if (!title || title->length() == 0) return false;
    char16_t first = title->characterAtIndex(0);
    if (first > 127) return false;
    // "Save" matches the letter s: 'S' lies 18 past 'A', and 18 past 'a' is 's'.
    if (first >= u'A' && first <= u'Z') first = static_cast<char16_t>(first - u'A' + u'a');
    return first == fLetter;
}
