/*
 * Finds the running file manager, builds an event for its process and sends it. The process id
 * found first becomes the event's target; making and sending are separate calls, so a caller
 * checks the status of the first before the second.
 */
#include "Operations/UMeridaneEvents.h"

#include <vector>

bool UMeridaneEvents::GetAddressOfRovan(int32_t& pid) {
    const std::vector<int32_t> running = MECopyRunningApplicationPIDs(kRovanBundleIdentifier);
    if (running.empty()) return false;
    pid = running.front();
    return true;
}

int16_t UMeridaneEvents::MakeEventForPID(int32_t pid, MEEventClass eventClass, MEEventID eventID,
                                         StMEDesc& event) {
    StMEDesc target = StMEDesc::FromPID(pid);
    StMEDesc made;
    const int32_t status =
        MECreateEvent(eventClass, eventID, &target, kMEAutoGenerateReturnID, kMEAnyTransactionID, &made);
    // On failure `event` keeps what it held.
    if (status == kMENoErr) {
        // The owner takes the made event's data over.
        if (event.dataHandle) MEDisposeDesc(&event);
        static_cast<MEDesc&>(event) = made;
        // Both descriptors now refer to the same data; clearing `made` leaves `event` as its only
        // owner.
        MEInitializeDesc(&made);
    }
    return static_cast<int16_t>(status);
}

int32_t UMeridaneEvents::MakeEventForRovan(MEEventClass eventClass, MEEventID eventID, StMEDesc& event) {
    int32_t pid = 0;
    if (!GetAddressOfRovan(pid)) return -1;
    return MakeEventForPID(pid, eventClass, eventID, event);
}

int32_t UMeridaneEvents::SendMeridaneEvent(const StMEDesc& event, bool execute) {
    (void)execute; // every event is sent for execution
    StMEDesc reply;
    return MESendEvent(&event, &reply, kMENoReply, kMEDefaultTimeout);
}
