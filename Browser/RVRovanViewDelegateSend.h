// Sending to the host's delegate of an embeddable browser view. The guts send every operation of
// the delegate protocol through here (the view alone sends its preview-panel question itself).
#pragma once

#include "Public/RVRovanViewDelegate.h"

#include <functional>

class RVRovanView;

// Reads the delegate anew from the view; when there is no view, no delegate, or the delegate does
// not answer `selector`, nothing is sent and the answer is false (the caller keeps its default).
// A marked send sets *mark for its length and puts back the value it had before, so nested
// marked sends keep it set until the outermost ends. An exception out of the host (the object
// layer's raised exceptions and any std::exception) is caught and logged here: the mark is put
// back, the answer is false, and the caller goes on to its next send.
bool SendToRovanViewDelegate(RVRovanView* view, bool* mark, const char* selector, bool marked,
                             const std::function<void(RVRovanViewDelegate& delegate, RVRovanView* view)>& send);

// Whether the view's delegate answers `selector` (false without a view or delegate).
bool RovanViewDelegateRespondsTo(RVRovanView* view, const char* selector);

#include "Browser/RVRovanViewGutsController.h"

#include <utility>

template <class F>
bool RVRovanViewGutsController::sendToDelegate(const char* selector, bool marked, F&& send) {
    return SendToRovanViewDelegate(delegateSendView(), &_inDelegateCallback, selector, marked,
                                   std::function<void(RVRovanViewDelegate&, RVRovanView*)>(std::forward<F>(send)));
}
