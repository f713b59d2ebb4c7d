#include "Shared/TMemoryPressureMonitor.h"

#include "Platform/RunLoop/QODispatch.h"

#include <mutex>

namespace {

// Created when the library is loaded and never destroyed, so that pressure events arriving during
// process exit still find it.
std::recursive_mutex& gLock = *new std::recursive_mutex;

TMemoryPressureMonitor* gPressureMonitor = nullptr;

} // namespace

TMemoryPressureMonitor::TMemoryPressureMonitor() {
    fClients.max_load_factor(1.0f);
}

TMemoryPressureMonitor& TMemoryPressureMonitor::MonitorWhileLocked() {
    if (!gPressureMonitor) gPressureMonitor = new TMemoryPressureMonitor; // lives for the rest of the process
    return *gPressureMonitor;
}

int64_t TMemoryPressureMonitor::RegisterClient(const std::function<void()>& callback) {
    std::lock_guard<std::recursive_mutex> g(gLock);
    return MonitorWhileLocked().RegisterClientWhileLocked(callback);
}

void TMemoryPressureMonitor::UnregisterClient(int64_t id) {
    std::lock_guard<std::recursive_mutex> g(gLock);
    MonitorWhileLocked().UnregisterClientWhileLocked(id);
}

int64_t TMemoryPressureMonitor::RegisterClientWhileLocked(const std::function<void()>& callback) {
    const bool wasEmpty = fClients.empty();
    // An id is never handed out twice while its previous holder is still registered.
    do {
        ++fLastID;
    } while (fClients.count(fLastID) != 0);
    fClients.emplace(fLastID, callback);
    if (wasEmpty) StartMonitoring();
    return fLastID;
}

void TMemoryPressureMonitor::UnregisterClientWhileLocked(int64_t id) {
    if (fClients.erase(id) == 0) return;
    if (fClients.empty()) StopMonitoring();
}

void TMemoryPressureMonitor::StartMonitoring() {
    fSource = TAutoRef<QOMemoryPressureSource*>(QOMemoryPressureSource::Create(
        kQOMemoryPressureWarn, QODispatchQueue::globalQueue(kQODispatchQueuePriorityDefault)));
    QOMemoryPressureSource* source = fSource.get();
    source->setEventHandler(&TMemoryPressureMonitor::MemoryPressureCallback);
    // The source stays alive until its cancel handler has run.
    source->setCancelHandler(
        [keepAlive = TQORef<QOMemoryPressureSource>(source)]() mutable { keepAlive = nullptr; });
    source->resume();
}

void TMemoryPressureMonitor::StopMonitoring() {
    if (!fSource) return;
    fSource->cancel();
    fSource = nullptr;
}

void TMemoryPressureMonitor::MemoryPressureCallback() {
    std::lock_guard<std::recursive_mutex> g(gLock);
    TMemoryPressureMonitor& monitor = MonitorWhileLocked();
    // Clients may register and unregister (themselves too) from their call: they change the map,
    // not the copy, and take effect from the next event.
    const auto clients = monitor.fClients;
    for (const auto& [id, callback] : clients) {
        if (callback) callback(); // an empty client is skipped; the others are still called
    }
}
