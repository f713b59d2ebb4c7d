// The process information object: sudden termination.
//
// Linux has no notion of a process that the system may end without warning to reclaim it, so
// nothing acts on the setting; it is kept as a count of holders that want the process kept alive
// (undoable file operations turn it off while a step runs), readable by the host and by tests.
#pragma once

#include "Platform/Object/QOObject.h"

#include <atomic>

class QOProcessInfo final : public QOObject {
    QO_CLASS(QOProcessInfo, QOObject)
public:
    // The shared object (immortal).
    static QOProcessInfo* processInfo();

    // One more holder wants the process kept from being ended suddenly (any thread).
    void disableSuddenTermination();
    // One holder less. An enable without a matching disable does nothing.
    void enableSuddenTermination();

    // Whether the process may be ended suddenly: every disable has been matched by an enable.
    bool isSuddenTerminationEnabled() const { return suddenTerminationDisableCount() == 0; }
    long suddenTerminationDisableCount() const { return fDisableCount.load(std::memory_order_acquire); }

protected:
    ~QOProcessInfo() override = default;

private:
    std::atomic<long> fDisableCount{0};
};
