// The delegate (and, for the rename press, the animation controller) of a browser view's two
// press recognizers: it owns the view's pressure-click handler
// (TBrowserImmediateActionGestureRecognizerHandler.h) and hands each stage of a press to it.
// Main thread only.
#pragma once

#include "Browser/TBrowserImmediateActionGestureRecognizerHandler.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOGestureRecognizer.h"
#include "Shared/TRef.h"

#include <cstdint>
#include <functional>
#include <memory>

class QOView;

class RV_TBrowserImmediateActionGestureRecognizerDelegate : public QOObject,
                                                            public QOImmediateActionGestureRecognizerDelegate,
                                                            public QOImmediateActionAnimationController {
    QO_CLASS(RV_TBrowserImmediateActionGestureRecognizerDelegate, QOObject)
public:
    RV_TBrowserImmediateActionGestureRecognizerDelegate* init();

    // The in-memory tunables of the pressure clicks (registry records 110: both presses, 116: the
    // preview press, 117: the rename press), read through the test's reader while one is set.
    static bool presselPreference(int32_t registryID);
    static void setPresselPreferenceReaderForTesting(std::function<bool(int32_t registryID)> reader);

    // The two press recognizers the tunables allow (either may be none), targeting `target` and
    // added to `view` (when given), with this object as their delegate and as the rename press's
    // animation controller.
    struct Recognizers {
        TQORef<QOImmediateActionGestureRecognizer> optiv, rename;
    };
    Recognizers addRecognizersToView_target(QOView* view, QOObject* target);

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
