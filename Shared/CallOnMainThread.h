// Handing work across threads: to the main thread (which runs the main run loop and all view
// work) and to the background work queues. The unit of work is always one
// rstd::unique_function<void()>.
//
// Every entry point that hands the function to another thread takes it over (the caller's function
// is empty afterwards), moves it into a one-pointer heap cell, and calls, destroys and frees it on
// the thread where it runs, so captured objects are released there. The one exception is
// CallOnMainThreadHelper called on the main thread: it calls the function in place and leaves it
// in the caller's object.
#pragma once

#include "Shared/unique_function.h"

#include <functional>
#include <type_traits>
#include <utility>

class QODispatchQueue;

// Whether the calling thread is the process's main thread.
bool IsMainThread();

// Runs `function` on the main thread.
// - On the main thread it runs at once, in the caller's object, whatever `async` says.
// - From another thread with `async` set, it is queued on the main run loop in the common modes
//   and the call returns at once.
// - From another thread with `async` clear, the caller blocks until the function has run on the
//   main thread. An exception the function throws there is carried back and rethrown in the
//   caller, which is always released.
// The function must not be empty: calling an empty one throws std::bad_function_call on the thread
// where it runs.
void CallOnMainThreadHelper(rstd::unique_function<void()>&& function, bool async);

// Runs `function` asynchronously on the global concurrent queue of a quality-of-service class
// (the platform's value, 0x15 for the default class), inside an autorelease scope.
void CallOnSecondaryThreadHelper(long qosClass, rstd::unique_function<void()>&& function);

// Runs `function` asynchronously on `queue`, which is retained for the length of the call.
void DispatchAsyncHelper(QODispatchQueue* queue, rstd::unique_function<void()>&& function);

namespace rovan_call_details {
template <class F> rstd::unique_function<void()> Wrap(F&& callable) {
    if constexpr (std::is_same_v<std::remove_cvref_t<F>, rstd::unique_function<void()>>) {
        // A unique_function is moved into one of our own, so the caller's is left empty and the
        // callable never runs in the caller's object.
        return rstd::unique_function<void()>(std::move(callable));
    } else {
        // A copyable wrapper is copied.
        return rstd::unique_function<void()>(std::remove_cvref_t<F>(callable));
    }
}
} // namespace rovan_call_details

// The asynchronous main-thread call for any callable. The callable is always wrapped first, so it
// is never run in place even on the main thread (the wrapper is).
template <class F> void CallOnMainThread(F&& callable) {
    CallOnMainThreadHelper(rovan_call_details::Wrap(std::forward<F>(callable)), true);
}

template <class F> void CallOnSecondaryThread(long qosClass, F&& callable) {
    CallOnSecondaryThreadHelper(qosClass, rovan_call_details::Wrap(std::forward<F>(callable)));
}
