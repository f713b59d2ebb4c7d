// The delegate (and, for the rename press, the animation controller) of a browser view's two
// press recognizers: it owns the view's pressure-click handler
// (TBrowserImmediateActionGestureRecognizerHandler.h) and hands each stage of a press to it.
// Main thread only.
#pragma once

#include "Browser/TBrowserImmediateActionGestureRecognizerHandler.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOGestureRecognizer.h"

#include <memory>

class RV_TBrowserImmediateActionGestureRecognizerDelegate : public QOObject,
                                                            public QOImmediateActionGestureRecognizerDelegate,
                                                            public QOImmediateActionAnimationController {
    QO_CLASS(RV_TBrowserImmediateActionGestureRecognizerDelegate, QOObject)
public:
    RV_TBrowserImmediateActionGestureRecognizerDelegate* init();

    // The handler it owns (null until one is given).
    TBrowserImmediateActionGestureRecognizerHandlerBase* handler() const { return _handler.get(); }
    // Takes the handler; the previous one is destroyed.
    void setHandler(std::unique_ptr<TBrowserImmediateActionGestureRecognizerHandlerBase> handler);

    // The recognizer delegate's questions and stages, forwarded to the handler (NO and nothing
    // without one).
    bool _gestureRecognizer_shouldAttemptToRecognizeWithEvent(QOGestureRecognizer* recognizer,
                                                              QOEvent* event) override;
    void immediateActionRecognizerWillPrepare(QOImmediateActionGestureRecognizer* recognizer) override;
    void immediateActionRecognizerWillBeginAnimation(QOImmediateActionGestureRecognizer* recognizer) override;
    void immediateActionRecognizerDidCancelAnimation(QOImmediateActionGestureRecognizer* recognizer) override;
    void
    immediateActionRecognizerDidCompleteAnimation(QOImmediateActionGestureRecognizer* recognizer) override;

protected:
    ~RV_TBrowserImmediateActionGestureRecognizerDelegate() override;

private:
    std::unique_ptr<TBrowserImmediateActionGestureRecognizerHandlerBase> _handler;
};
