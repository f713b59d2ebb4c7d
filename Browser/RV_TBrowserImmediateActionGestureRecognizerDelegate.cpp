/*
 * Builds up to two press recognizers for a view and relays their callbacks to one replaceable
 * handler. Preferences decide which recognizers are made, and each one gets this object as its
 * delegate, so a press arrives here first and goes on to _handler. The handler is installed
 * separately through setHandler, so callbacks can arrive while there is none.
 */
#include "Browser/RV_TBrowserImmediateActionGestureRecognizerDelegate.h"

#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOView.h"
#include "Shared/RV_TUserDefaults.h"

#include <utility>

QO_DEFINE_CLASS(RV_TBrowserImmediateActionGestureRecognizerDelegate, QOObject)
QO_ADOPTS(QOGestureRecognizerDelegate)
QO_ADOPTS(QOImmediateActionGestureRecognizerDelegate)
QO_ADOPTS(QOImmediateActionAnimationController)
QO_METHOD(_gestureRecognizer_shouldAttemptToRecognizeWithEvent,
          "_gestureRecognizer:shouldAttemptToRecognizeWithEvent:")
QO_METHOD(immediateActionRecognizerWillPrepare, "immediateActionRecognizerWillPrepare:")
QO_METHOD(immediateActionRecognizerWillBeginAnimation, "immediateActionRecognizerWillBeginAnimation:")
QO_METHOD(immediateActionRecognizerDidCancelAnimation, "immediateActionRecognizerDidCancelAnimation:")
QO_METHOD(immediateActionRecognizerDidCompleteAnimation, "immediateActionRecognizerDidCompleteAnimation:")
QO_END_CLASS

RV_TBrowserImmediateActionGestureRecognizerDelegate*
RV_TBrowserImmediateActionGestureRecognizerDelegate::init() {
    return this;
}

namespace {

// The function starts out empty and tests false, which is how presselPreference knows that no
// override is set. It is returned by reference so that the setter can replace it in place.
std::function<bool(int32_t)>& PresselPreferenceReaderOfBrowsers() {
    static auto* sReader = new std::function<bool(int32_t)>; // main thread only; never destroyed
    return *sReader;
}

} // namespace

// A reader that is set has the final word: when it returns false, the user defaults are not
// consulted as well.
bool RV_TBrowserImmediateActionGestureRecognizerDelegate::presselPreference(int32_t registryID) {
    if (const auto& reader = PresselPreferenceReaderOfBrowsers()) return reader(registryID);
    return RV_TUserDefaults::boolForRegID(static_cast<UDefaults::RegistryID>(registryID));
}

// The reader is shared by the whole process, not held per delegate, so it stays in force until
// replaced. Passing an empty function restores the lookup in RV_TUserDefaults.
void RV_TBrowserImmediateActionGestureRecognizerDelegate::setPresselPreferenceReaderForTesting(
    std::function<bool(int32_t)> reader) {
    PresselPreferenceReaderOfBrowsers() = std::move(reader);
}

// Each call makes new recognizers, so a second call on the same view adds a second set. For
// example, with 110 and 117 on and 116 off, optiv stays null and rename is filled in.
RV_TBrowserImmediateActionGestureRecognizerDelegate::Recognizers
RV_TBrowserImmediateActionGestureRecognizerDelegate::addRecognizersToView_target(QOView* view, QOObject* target) {
    Recognizers made;
    // Record 110 is read once and checked first; while it is off, neither 116 nor 117 is read.
    const bool pressel = presselPreference(110);
    if (pressel && presselPreference(116)) {
        made.optiv = AdoptQORef(static_cast<QOImmediateActionGestureRecognizer*>(
            (new QOImmediateActionGestureRecognizer)->initWithTarget_action(target, QOSel())));
        made.optiv->setDelegate(this);
        made.optiv->setAnimationController(QOMenuItem::standardOptivMenuItem());
        if (view) view->addGestureRecognizer(made.optiv.get());
    }
    if (pressel && presselPreference(117)) {
        made.rename = AdoptQORef(static_cast<QOImmediateActionGestureRecognizer*>(
            (new QOImmediateActionGestureRecognizer)->initWithTarget_action(target, QOSel())));
        made.rename->setAnimationController(this);
        made.rename->setRecognizerStyle(1);
        made.rename->setDelegate(this);
        if (view) view->addGestureRecognizer(made.rename.get());
    }
    return made;
}

RV_TBrowserImmediateActionGestureRecognizerDelegate::~RV_TBrowserImmediateActionGestureRecognizerDelegate() =
    default;

// The old handler dies during the assignment, so a handler must not cause this call from inside
// one of its own callbacks.
void RV_TBrowserImmediateActionGestureRecognizerDelegate::setHandler(
    std::unique_ptr<TBrowserImmediateActionGestureRecognizerHandlerBase> handler) {
    _handler = std::move(handler);
}

bool RV_TBrowserImmediateActionGestureRecognizerDelegate::
    _gestureRecognizer_shouldAttemptToRecognizeWithEvent(QOGestureRecognizer* recognizer, QOEvent* event) {
    return _handler && _handler->ShouldAttemptToRecognizeWithEvent(recognizer, event);
}

void RV_TBrowserImmediateActionGestureRecognizerDelegate::immediateActionRecognizerWillPrepare(
    QOImmediateActionGestureRecognizer* recognizer) {
    // Both presses share one handler, so the recognizer is passed along to let it tell them apart.
    if (_handler) _handler->WillPrepare(recognizer);
}

void RV_TBrowserImmediateActionGestureRecognizerDelegate::immediateActionRecognizerWillBeginAnimation(
    QOImmediateActionGestureRecognizer* recognizer) {
    if (_handler) _handler->WillBeginAnimation(recognizer);
}

void RV_TBrowserImmediateActionGestureRecognizerDelegate::immediateActionRecognizerDidCancelAnimation(
    QOImmediateActionGestureRecognizer* recognizer) {
    if (_handler) _handler->DidCancelAnimation(recognizer);
}

void RV_TBrowserImmediateActionGestureRecognizerDelegate::immediateActionRecognizerDidCompleteAnimation(
    QOImmediateActionGestureRecognizer* recognizer) {
    if (_handler) _handler->DidCompleteAnimation(recognizer);
}
