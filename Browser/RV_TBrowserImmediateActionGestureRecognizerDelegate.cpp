#include "Browser/RV_TBrowserImmediateActionGestureRecognizerDelegate.h"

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

RV_TBrowserImmediateActionGestureRecognizerDelegate::~RV_TBrowserImmediateActionGestureRecognizerDelegate() =
    default;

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
