// The library's process-wide set-up and teardown. Every object that needs the process-wide
// services calls initializeCounted when it is built and finalizeCounted when it is destroyed; one
// count under one mutex decides that only the first builds and only the last tears down.
#pragma once

#include "Platform/Object/QOObject.h"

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
    // -- end: setup

    // -- begin: guts
    // -- end: guts

    // -- begin: directory
    // -- end: directory

    // -- begin: target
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
