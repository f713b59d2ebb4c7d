// The guts' directory URL requests and deferred retargeting. A host often sets the folder several
// times in a row while preparing a panel, with URLs whose nodes take long to make: a URL in the
// resolver's cache is applied at once, others wait in arrival order and the oldest one that
// resolves wins; an unresolvable one is dropped so that the next can win.
#include "Browser/RVContainerController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_RovanURLResolver.h"
#include "Cloud/TDocumentContainerNode.h"
#include "Nodes/TApplicationsNode.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Public/RVRovanView.h"

#include <algorithm>
#include <string>

namespace {

// A null object, a null description and a null UTF-8 text each give "(null)", so the log calls can
// pass an argument on unchecked. The text is copied into the returned string and no longer depends
// on the object.
std::string DescriptionOf(const QOObject* object) {
    QOString* text = object ? object->description() : nullptr;
    const char* utf8 = text ? text->UTF8String() : nullptr;
    return utf8 ? std::string(utf8) : std::string("(null)");
}

// Two null URLs count as the same, a null and a real one do not; isEqual is reached only when both
// are present.
bool SameURL(QOURL* a, QOURL* b) {
    return a == b || (a && b && a->isEqual(b));
}

} // namespace

// A request ends in one of three ways: it is ignored (not a file URL, or the folder already
// shown), it is applied at once because the resolver has its node, or it joins the queue. A queued
// one is picked up by urlResolutionCompleted, by the one-second timer or by viewWillAppear,
// whichever finds a node first.
void RVRovanViewGutsController::setDirectoryURL(QOObject* argument) {
    QOURL* url = qo_cast<QOURL>(argument);
    if (!url || !url->isFileURL()) {
        // The texts are finished before they are logged: never a format.
        TQORef<QOURL> current = targetNode().FilePathURL();
        QOLogMessage("Invalid URL passed to an open/save panel: '" + DescriptionOf(argument) + "'.  Using '" +
                     DescriptionOf(current.get()) + "' instead.");
        return;
    }
    TQORef<QOURL> requested(url);
    const TString systemPath = TApplicationsNode::LiveSystemPath();
    QOString* path = url->path();
    // The whole path has to match, so a folder below the system path is left as it is. An empty
    // system path matches nothing.
    if (systemPath.Length() > 0 && path && TString(path) == systemPath) {
        const TString devicePath = TApplicationsNode::LiveDevicePath();
        TQORef<QOURL> rewritten(QOURL::fileURLWithPath_isDirectory(devicePath.StringRef(), true));
        QOLogMessage("Rewriting directoryURL " + DescriptionOf(requested.get()) + " to " +
                     DescriptionOf(rewritten.get()));
        requested = rewritten;
    }
    // Without a target path there is no shown folder to compare with, and the request goes through
    // even if the URLs would agree.
    if (!_targetPath.empty()) {
        TQORef<QOURL> shown = targetNode().FilePathURL();
        if (SameURL(requested.get(), shown.get())) return;
    }
    TQOWeakPtr<RVRovanViewGutsController> weakThis(this);
    // The earlier observation is stopped first, so a run of requests leaves one observer and each
    // completion is handled once. prepareToHide stops it too, which is why a request starts it
    // again here.
    _urlResolutionCompletedObserver.StopObserving();
    _urlResolutionCompletedObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue([weakThis](QONotification* note) {
            if (TQORef<RVRovanViewGutsController> guts = weakThis.Lock())
                guts->urlResolutionCompleted(qo_cast<QOURL>(note->object()));
        }),
        TString(RVRovanURLResolverResolutionCompletedForURL), nullptr);
    // A selection remembered for an earlier folder must not be applied to the new one.
    _pendingSelectedURLs = nullptr;
    _lastTargetedURL = requested;
    RV_RovanURLResolver* resolver = RV_RovanURLResolver::resolver();
    // A node at hand beats the waiting requests, even older ones: with A and B queued and C in the
    // cache, C is shown and the queue is emptied, so a late A cannot replace it.
    if (const TRENode node = resolver->nodeForURL(requested.get())) {
        deferredRetargetAndReloadForNode(TDocumentContainerNode::RemapToUserVisibleLocation(node));
        _pendingTargetURLQueue.clear();
        return;
    }
    resolver->resolveURLAsync(requested.get());
    _pendingTargetURLQueue.push_back(requested);
    // The timer restarts with each queued request, so a burst is looked at once, a second after
    // its last URL.
    TRunAfter::Cancel(_handleInitialTargetingToken, true);
    _handleInitialTargetingToken = TRunAfter::PostDetails(1.0, false, [weakThis] {
        if (TQORef<RVRovanViewGutsController> guts = weakThis.Lock()) guts->handleInitialTargeting();
    });
}

// Relaxes the arrival order after the wait: the oldest URL that has a node by now is shown, even
// if one before it is still unresolved. If none has a node, the queue stays as it is.
void RVRovanViewGutsController::handleInitialTargeting() {
    RV_RovanURLResolver* resolver = RV_RovanURLResolver::resolver();
    std::vector<TQORef<QOURL>> unresolved;
    for (const TQORef<QOURL>& url : _pendingTargetURLQueue) {
        if (const TRENode node = resolver->nodeForURL(url.get())) {
            // Older URLs that are still unresolved stay queued, the chosen one and those after it
            // go. With A, B, C queued and only B resolved, B is shown and A remains, to win later
            // if it resolves. The assignment replaces the vector being iterated and ends the life
            // of url, so the loop must be left right after it.
            _pendingTargetURLQueue = std::move(unresolved);
            deferredRetargetAndReloadForNode(node);
            return;
        }
        unresolved.push_back(url);
    }
}

// Handles a success and a failure alike: a URL without a node has failed and leaves the queue,
// then the front is tried. With A and B queued, a completed B changes nothing while A is open; if
// A then fails, B is at the front and is applied in the same call.
void RVRovanViewGutsController::urlResolutionCompleted(QOURL* url) {
    if (_pendingTargetURLQueue.empty()) return;
    RV_RovanURLResolver* resolver = RV_RovanURLResolver::resolver();
    // The reference keeps the URL alive while the queue, perhaps its last owner, drops it.
    TQORef<QOURL> completed(url);
    if (!resolver->nodeForURL(url)) {
        // The same folder may have been asked for more than once; a failure removes all equal
        // entries.
        std::erase_if(_pendingTargetURLQueue,
                      [&](const TQORef<QOURL>& pending) { return SameURL(pending.get(), completed.get()); });
        if (_pendingTargetURLQueue.empty()) {
            // A reload that found the queue filled was left pending, and with the queue empty
            // nothing else would carry it out.
            if (_forcedReloadIsPending) {
                deferredRetargetAndReload();
            } else {
                _lastTargetedURL = nullptr;
                didChangeTarget(); // the host learns the folder still shown
            }
            return;
        }
        if (SameURL(completed.get(), _lastTargetedURL.get())) _lastTargetedURL = nullptr;
    }
    TQORef<QOURL> oldest = _pendingTargetURLQueue.front();
    if (const TRENode node = resolver->nodeForURL(oldest.get())) {
        _pendingTargetURLQueue.clear();
        if (RVContainerController* container = activeContainer()) container->setHistoryDisabled(false);
        deferredRetargetAndReloadForNode(node);
    }
}

// The common end of the retargeting paths. Without a host view it does nothing. An expanded
// browser keeps its folder when the node is null, a collapsed one takes the node as it is.
void RVRovanViewGutsController::deferredRetargetAndReloadForNode(const TRENode& node) {
    if (!rovanView()) return;
    // The node's own URL replaces the requested one, which can differ after a remap.
    _lastTargetedURL = node.FilePathURL();
    if (_expanded) {
        if (node) setTargetNode(node);
        // The reload is over before the remembered selection is applied: while it counts as
        // pending, the selection would only be remembered again and then lost.
        _forcedReloadIsPending = false;
        if (_pendingSelectedURLs) {
            // The field is emptied before the call, so whatever setSelectedURLs remembers anew is
            // not wiped afterwards.
            TQORef<QOArray> remembered = std::move(_pendingSelectedURLs);
            _pendingSelectedURLs = nullptr;
            setSelectedURLs(remembered.get());
        }
    } else {
        setTargetNode(node);
    }
    _forcedReloadIsPending = false;
}

// Carries out a reload asked for by reloadView, now or from viewWillAppear. If a folder is still
// queued it returns with the reload marked as pending, and urlResolutionCompleted finishes the
// work.
void RVRovanViewGutsController::deferredRetargetAndReload() {
    if (!rovanView()) {
        _pendingTargetURLQueue.clear();
        _forcedReloadIsPending = false;
        return;
    }
    if (!_showing) windowOrderedIn();
    if (!_pendingTargetURLQueue.empty()) return;
    TRENode node = targetNode();
    if (!node && _targetPath.empty()) node = _initialTargetNode();
    deferredRetargetAndReloadForNode(node);
}

// Several calls before the posted block runs lead to one reload, as the flag turns the later ones
// away. Nothing is posted without a browser.
void RVRovanViewGutsController::reloadView() {
    if (!activeBrowserViewController() || _forcedReloadIsPending) return;
    _forcedReloadIsPending = true;
    TQOWeakPtr<RVRovanViewGutsController> weakThis(this);
    _deferredRetargetAndReloadToken = TRunAfter::PostDetails(0.0, false, [weakThis] {
        if (TQORef<RVRovanViewGutsController> guts = weakThis.Lock()) guts->deferredRetargetAndReload();
    });
}

void RVRovanViewGutsController::viewWillAppear() {
    RV_TViewController::viewWillAppear();
    if (_inDelegateCallback) return;
    if (!_pendingTargetURLQueue.empty()) {
        // The node may have arrived with its completion not yet handled, so the handler is called
        // by hand. The local reference keeps the URL valid while the handler clears the queue.
        TQORef<QOURL> oldest = _pendingTargetURLQueue.front();
        if (RV_RovanURLResolver::resolver()->nodeForURL(oldest.get())) urlResolutionCompleted(oldest.get());
    }
    if (_forcedReloadIsPending) {
        // The posted block is cancelled because its work is done here, before the view shows;
        // otherwise the reload would run a second time.
        TRunAfter::Cancel(_deferredRetargetAndReloadToken, true);
        deferredRetargetAndReload();
    }
}
