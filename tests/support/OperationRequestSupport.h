// The views' tests of eject buttons and cloud badges: from the first ClearRecordedRequests on, the
// test binary's Eject and DownloadFaults requests are recorded (TNodeOperations'
// SetRequestHookForTesting) instead of performed, so that a click on a button ejects nothing.
#pragma once

#include "Operations/TNodeOperations.h"

#include <mutex>
#include <vector>

namespace rovantest {

using RecordedRequest = TNodeOperations::InterceptedRequest;

inline std::vector<RecordedRequest>& RecordedRequestList() {
    static auto* const sList = new std::vector<RecordedRequest>;
    return *sList;
}

// Empties the record, and starts recording the first time.
inline void ClearRecordedRequests() {
    static std::once_flag sInstalled;
    std::call_once(sInstalled, [] {
        TNodeOperations::SetRequestHookForTesting(
            [](const RecordedRequest& request) { RecordedRequestList().push_back(request); });
    });
    RecordedRequestList().clear();
}

inline std::vector<RecordedRequest> RecordedRequests() {
    return RecordedRequestList();
}

} // namespace rovantest
