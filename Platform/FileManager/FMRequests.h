// The requests of the file manager stand-in (`rovan-file-manager`): each event it receives is
// performed by the node layer's operation engine, on nodes looked up from the 'furl' descriptors
// of local file URLs. Nothing is ever replaced: a name in use keeps both items.
#pragma once

#include "Platform/Events/MEDesc.h"

#include <cstdint>
#include <functional>
#include <string>

// Performs the event and answers its status: 0 when every item was done; -1708 for an event of
// another class or id; -1700 when a parameter is not of the type the request takes (nothing is
// done then); -43 for a URL that is not of a local file or names no item; otherwise the
// engine's status for the first item that failed. Blocks until the engine has finished.
int32_t FMPerformEvent(const MEDesc& event);

// What the stand-in says of a failed request (the request's name, e.g. "move", and the status):
// a notification through the desktop's notification service where it runs, and the log.
void FMReportFailure(const std::string& request, int32_t status);

// Tests: what FMReportFailure says goes to `sink` instead of the notification service (the log
// still gets it).
void FMSetFailureSinkForTesting(
    std::function<void(const std::string& summary, const std::string& body)> sink);
