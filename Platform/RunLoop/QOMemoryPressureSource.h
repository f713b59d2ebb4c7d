// A memory-pressure source: calls its event handler on its queue when the system reports memory
// pressure at a level in its mask.
//
// Backed by Linux pressure stall information: while at least one resumed source asks for the
// warning level, one trigger is armed on /proc/pressure/memory ("some" stall of 150 ms within a
// 2 s window) and a watcher thread waits for it. Each trigger event is delivered as the warning
// level. Tests deliver events by hand with Simulate().
//
// Handlers run on the source's queue, one at a time per source. Events that arrive while one is
// pending are merged. After cancel() no event handler starts; the cancel handler runs once, after
// any event handler in progress. The source is retained while a handler of it is pending or runs.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/RunLoop/QOBlock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class QODispatchQueue;

enum : unsigned long {
    kQOMemoryPressureNormal = 0x1,
    kQOMemoryPressureWarn = 0x2,
    kQOMemoryPressureCritical = 0x4,
};

class QOMemoryPressureSource final : public QOObject {
    QO_CLASS(QOMemoryPressureSource, QOObject)
public:
    // A new, suspended source for the levels of `mask`, delivering on `queue` (the default global
    // queue when null). Owned by the caller.
    static QOMemoryPressureSource* Create(unsigned long mask, QODispatchQueue* queue);

    // Handlers are set before resume(). The event handler may run many times.
    void setEventHandler(std::function<void()> handler);
    void setCancelHandler(QOBlock handler);
    // Starts delivery (once; later calls do nothing).
    void resume();
    // Stops delivery for good and schedules the cancel handler.
    void cancel();
    bool isCancelled() const { return fCancelled.load(std::memory_order_acquire); }

    unsigned long mask() const { return fMask; }
    // The levels of the event being handled (inside the event handler).
    unsigned long data() const { return fData.load(std::memory_order_acquire); }

    // The result of arming the kernel trigger for this source: 0 when armed (or shared with another
    // source), the error number when the kernel refused it or does not offer it, -1 when the
    // source does not use one (not resumed, cancelled, no warning level, or triggers disabled).
    int32_t kernelTriggerStatus() const { return fKernelStatus.load(std::memory_order_acquire); }

    // Tests: delivers an event of `level` to every resumed source whose mask has it.
    static void Simulate(unsigned long level);
    // Tests: whether resumed sources arm the kernel trigger (on by default). Turning it off keeps
    // real pressure on the test machine out of tests that count events.
    static void SetKernelTriggerEnabled(bool enabled);
    // The number of resumed sources that have not been cancelled.
    static int ActiveCount();

protected:
    ~QOMemoryPressureSource() override;

private:
    friend struct QOPressureInternals;
    void deliver(unsigned long level);
    void scheduleDrain();
    void drainHandlers();

    unsigned long fMask = 0;
    QODispatchQueue* fQueue = nullptr; // retained
    std::mutex fLock;
    std::function<void()> fEventHandler;
    QOBlock fCancelHandler;
    bool fResumed = false;
    std::atomic<bool> fCancelled{false};
    bool fCancelDelivered = false;
    unsigned long fPending = 0; // levels waiting for the handler
    bool fDrainScheduled = false;
    std::atomic<unsigned long> fData{0};
    std::atomic<int32_t> fKernelStatus{-1};
};
