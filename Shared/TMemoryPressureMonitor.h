// TMemoryPressureMonitor: the process-wide registry of functions to call when the system reports
// memory pressure (the warning level). While at least one client is registered, one
// memory-pressure source is active; its events call every client once, on a background queue.
#pragma once

#include "Platform/RunLoop/QOMemoryPressureSource.h"
#include "Shared/TRef.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

class TMemoryPressureMonitor {
public:
    // Stores a copy of `callback` and answers its id (0, 1, 2, ...). The first client starts the
    // source. Any thread.
    static int64_t RegisterClient(const std::function<void()>& callback);
    // Removes the client of `id` (an id not registered removes nothing). The last removal stops
    // the source. Any thread.
    static void UnregisterClient(int64_t id);

private:
    TMemoryPressureMonitor();
    static TMemoryPressureMonitor& MonitorWhileLocked();

    int64_t RegisterClientWhileLocked(const std::function<void()>& callback);
    void UnregisterClientWhileLocked(int64_t id);
    void StartMonitoring();
    void StopMonitoring();
    static void MemoryPressureCallback();

    std::unordered_map<int64_t, std::function<void()>> fClients;
    int64_t fLastID = -1;
    TQORef<QOMemoryPressureSource> fSource;
};
