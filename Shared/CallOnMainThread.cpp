#include "Shared/CallOnMainThread.h"

#include "Platform/Object/QOObject.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/RunLoop/QOThread.h"
#include "Shared/TRef.h"
#include "Shared/TThread.h"

#include <exception>
#include <memory>
#include <mutex>

namespace {

using Function = rstd::unique_function<void()>;
using Cell = std::unique_ptr<Function>;

// Calls the function in the cell, then destroys it and frees the cell, on this thread (also when
// the call throws).
void RunCell(Cell& cell) {
    Cell local = std::move(cell);
    (*local)();
}

// The state a synchronous caller keeps on its stack while it waits.
struct SyncCall {
    std::mutex mutex;
    TConditionVariable condition;
    std::exception_ptr error;
};

// Signals the waiting caller when the main-thread side ends, however it ends.
struct SignalOnExit {
    SyncCall& call;
    ~SignalOnExit() { call.condition.Signal(); }
};

} // namespace

bool IsMainThread() {
    return QOIsMainThread();
}

void CallOnMainThreadHelper(rstd::unique_function<void()>&& function, bool async) {
    if (IsMainThread()) {
        function();
        return;
    }
    Cell cell = std::make_unique<Function>(std::move(function));
    QORunLoop* mainLoop = QORunLoop::mainRunLoop();
    if (async) {
        mainLoop->performBlock([cell = std::move(cell)]() mutable { RunCell(cell); });
        return;
    }

    SyncCall call;
    std::unique_lock<std::mutex> lock(call.mutex);
    mainLoop->performBlock([&call, cell = std::move(cell)]() mutable {
        // The caller holds the mutex until it waits, so the signal below cannot be lost.
        std::lock_guard<std::mutex> guard(call.mutex);
        SignalOnExit signal{call};
        try {
            RunCell(cell);
        } catch (...) {
            call.error = std::current_exception();
        }
    });
    {
        QOBlockingWaitScope blocking;
        call.condition.Wait(call.mutex);
    }
    lock.unlock();
    if (call.error) std::rethrow_exception(call.error);
}

void CallOnSecondaryThreadHelper(long qosClass, rstd::unique_function<void()>&& function) {
    Cell cell = std::make_unique<Function>(std::move(function));
    QODispatchQueue::globalQueue(qosClass)->async([cell = std::move(cell)]() mutable {
        QOAutoreleasePool pool;
        RunCell(cell);
    });
}

void DispatchAsyncHelper(QODispatchQueue* queue, rstd::unique_function<void()>&& function) {
    Cell cell = std::make_unique<Function>(std::move(function));
    TQORef<QODispatchQueue> keep(queue);
    queue->async([cell = std::move(cell)]() mutable { RunCell(cell); });
}
