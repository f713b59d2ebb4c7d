// Events to the file manager application ("com.meridane.rovan"): finding it, making events
// addressed to it and sending them. Main thread.
#pragma once

#include "Operations/StMEDesc.h"

#include <cstdint>

class UMeridaneEvents {
public:
    UMeridaneEvents() = delete;

    // The bundle identifier of the file manager.
    static constexpr const char* kRovanBundleIdentifier = "com.meridane.rovan";

    // The process id of the first running file manager the platform lists (started on demand by
    // the bus); false when none runs.
    static bool GetAddressOfRovan(int32_t& pid);
    // An event of the class and id for the process, with a generated return id and transaction 0.
    static int16_t MakeEventForPID(int32_t pid, MEEventClass eventClass, MEEventID eventID, StMEDesc& event);
    // -1 when no file manager runs (no event is made); otherwise MakeEventForPID's result.
    static int32_t MakeEventForRovan(MEEventClass eventClass, MEEventID eventID, StMEDesc& event);
    // Sends the event without asking for a reply, at the default time-out.
    static int32_t SendMeridaneEvent(const StMEDesc& event, bool execute = true);
};
