// ISignpostInterval: the base of named performance intervals on one signpost log. It keeps the
// ids of the intervals it has open; derived classes carry the interval's name, hold the mutex
// around BeginPriv and EndPriv and write the begin and end through the emit functions.
#pragma once

#include "Platform/Object/QOLog.h"

#include <functional>
#include <mutex>
#include <unordered_set>

class ISignpostInterval {
public:
    // The name is not kept: each derived class carries its own.
    ISignpostInterval(QOLogRef log, const char* name);
    virtual ~ISignpostInterval() = default;
    ISignpostInterval(const ISignpostInterval&) = delete;
    ISignpostInterval& operator=(const ISignpostInterval&) = delete;

    // An id for an object: derived from the pointer, or a fresh id for null.
    QOSignpostID MakeSignpostID(const void* pointer) const;

    // Opens the interval `id` and calls `emit` with the log, unless signposts of the log are off
    // or the id is 0.
    void BeginPriv(QOSignpostID id, const std::function<void(QOLogRef)>& emit);
    // Closes it, on the same conditions.
    void EndPriv(QOSignpostID id, const std::function<void(QOLogRef)>& emit);

    QOLogRef Log() const { return fLog; }
    bool IsOpen(QOSignpostID id) const { return fOpen.count(id) != 0; }

protected:
    std::mutex fMutex;

private:
    QOLogRef fLog;
    std::unordered_set<QOSignpostID> fOpen;
};
