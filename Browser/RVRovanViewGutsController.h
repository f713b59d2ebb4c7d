// The library's process-wide set-up and teardown. Every object that needs the process-wide
// services calls initializeCounted when it is built and finalizeCounted when it is destroyed; one
// count under one mutex decides that only the first builds and only the last tears down.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TRunAfter.h"
#include "Shared/TString.h"
#include "Shared/TViewStyle.h"

#include <cstdint>

class QOClass;
class QODictionary;
class QOURL;

class RVRovanViewGutsController : public QOObject {
    QO_CLASS(RVRovanViewGutsController, QOObject)
public:
    // Raises the count; the first raise builds the services, on the calling thread, with the
    // mutex held. Inside the file manager itself it raises a generic platform exception instead
    // (and the library does not count as set up).
    static void initializeCounted();
    // Lowers the count; the last lowering tears the services down on the main thread, holding the
    // mutex throughout. From another thread the count is put back to 1 and the teardown is queued
    // on the main queue. A call without a matching initializeCounted does nothing.
    static void finalizeCounted();

    // Installs, once per process, the observer of the host application's will-terminate
    // notification, which marks custom nodes as never to be destroyed from then on.
    static void watchForApplicationTermination();

    // Tests: replaces the check for running inside the file manager (null restores it).
    static void SetInsideRovanProcessCheckForTesting(bool (*check)());

    // -- begin: setup
    // Posts one empty toolkit event (type 13, subtype 6) to the end of the application's queue
    // for each unit of the set-up count, so that the host's run loop wakes and drains its
    // autorelease pools once per event; at a count of 0 it posts nothing. Any thread (the events
    // are posted on the main thread).
    static void triggerAutoreleasePoolsToDrain();
    // -- end: setup

    // -- begin: guts
    // -- end: guts

    // -- begin: directory
    // -- end: directory

    // -- begin: target
    // The first target, from the creation options: "defaultDirectory" when its folder answers
    // within 30 ms and its node is made within 5 s (a file gives its parent, the file selected once
    // shown); otherwise the URL goes the asynchronous road of setDirectoryURL and the initial
    // target node is shown meanwhile. No container is made here.
    void setInitialTargetWithOptions(QODictionary* options);
    // The documents folder (the cached form); the startup disk when there is none.
    static TRENode fallbackTargetNode();
    // The class's fallbackTargetNode; the open-panel guts answer their own node.
    virtual TRENode _initialTargetNode() const;
    // The node the panel shows for a requested node: the home folder for anything in the Trash,
    // the presentation node, mapped to the user-visible place when not asked for by the user, and
    // the cloud drive's hidden or unavailable places replaced (remapIfNeeded: not programmatic).
    TRENode remapIfNeeded(const TRENode& node);
    TRENode remapIfNeeded_programmatically(const TRENode& node, bool programmatically);
    // Retargets to a node in the current view style, or in the given one. The nil node, or a node
    // no target path can be built for, beeps. A file shows its parent with the file selected.
    void setTargetNode(const TRENode& node);
    void setTargetNode_withViewStyle(const TRENode& node, TViewStyle style);
    // The media browser rules: a path in the media browser shows 'medv', leaving it restores the
    // style used before ('Nlsv' when there is none); 'none' stands for the current style.
    TViewStyle _convertViewStyle_forTargetPath(TViewStyle style, const TRENodeVector& path);
    // The container class made on the first target after each show.
    virtual QOClass* browserContainerClass() const;
    void setTargetPath_withViewStyle(const TRENodeVector& path, TViewStyle style);
    // Applies a target path; the first call after each show makes the container.
    void _internalSetTargetPath_withViewStyle(const TRENodeVector& path, TViewStyle style);
    // The active container's history starts now (posted 1 s after a container is made).
    void historyBeginsNow();
    void adjustBackForwardSegments();
    void adjustTopBar();
    // Observable ("viewStyle", depending on "activeContainer.viewStyle" and "pendingViewStyle"):
    // the pending style, else the active container's, else 'clmv'.
    TViewStyle viewStyle() const;
    // Observable ("pendingViewStyle"): a style asked for before a container exists; 'none' when none.
    TViewStyle pendingViewStyle() const { return _pendingViewStyle; }
    void setPendingViewStyle(TViewStyle style);
    bool viewSwitcherEnabled() const;
    bool arrangeByEnabled() const;
    // Clears the search field's text and stores the type as the host's saved media browser type.
    void _changeMediaBrowserTypeTo(uint64_t type);
    // Tells the delegate the view style changed (rovanViewViewStyleChanged:), under the
    // in-callback mark.
    void _notifyDelegateViewStyleChanged();
    // The chain of nodes from the root shown down to the target; the target is its last node.
    const TRENodeVector& targetPath() const { return _targetPath; }
    TRENode targetNode() const { return _targetPath.empty() ? TRENode() : _targetPath.back(); }
    uint64_t mediaBrowserShownTypes() const { return _mediaBrowserShownTypes; }

    // Tests: replace the first target's file-system status query (0 when the path exists) and its
    // node making, both run on a background queue; null restores the platform's.
    static void SetFirstTargetStatusForTesting(int (*status)(const TString& path));
    static void SetFirstTargetNodeMakerForTesting(TRENode (*make)(QOURL* url));
    // -- end: target

    // -- begin: select
    // -- end: select

    // -- begin: props
    // -- end: props

    // -- begin: view
    // Set for the length of a marked send to the host's delegate (the previous value is put back
    // after it), so that work which must not start inside a host callback can wait.
    bool inDelegateCallback() const { return _inDelegateCallback; }
    // Sends one operation to the host's delegate by the send rule, with the guts' view and their
    // in-callback mark: false when nothing was sent (no view, no delegate, not answered, or the
    // host threw), so the caller takes the operation's default. `send` is called with the
    // delegate and the view. Defined in Browser/RVRovanViewDelegateSend.h (include it to send).
    template <class F> bool sendToDelegate(const char* selector, bool marked, F&& send);
    bool delegateRespondsTo(const char* selector);
    // The view the sends go to, read anew each time (null once it is gone).
    class RVRovanView* delegateSendView();
    // -- end: view

    // -- begin: bars
    // -- end: bars

protected:
    // -- begin: setup fields
    // -- end: setup fields

    // -- begin: guts fields
    // -- end: guts fields

    // -- begin: directory fields
    // -- end: directory fields

    // -- begin: target fields
    TRENodeVector _targetPath;
    TViewStyle _pendingViewStyle = 'none';
    TViewStyle _previousViewStyle = 'none';
    bool _updatingTargetPath = false;
    uint64_t _mediaBrowserShownTypes = 0;
    bool _pendingSelectFirstKeyView = false;
    TRunAfterToken _historyBeginsNowToken;
    // -- end: target fields

    // -- begin: select fields
    // -- end: select fields

    // -- begin: props fields
    // -- end: props fields

    // -- begin: view fields
    bool _inDelegateCallback = false;
    // -- end: view fields

    // -- begin: bars fields
    // -- end: bars fields

};

// Whether the library is set up (the count is above 0). Any thread.
bool RovanKitInitialized();
