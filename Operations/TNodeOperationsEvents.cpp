// The requests of the entry layer that the file manager application performs, one event each.
#include "Operations/TNodeOperations.h"

#include "Operations/StMEDesc.h"
#include "Operations/UAlerts.h"
#include "Operations/UMeridaneEvents.h"
#include "Platform/Events/MEEvents.h"
#include "Platform/Toolkit/QOApplication.h"

#include <functional>

namespace {

// Makes the event, lets `fill` put its parameters (their results are not looked at), and sends
// it; answers whether it was sent. Every descriptor is the scope's, so all are disposed of also
// when one cannot be made.
bool SendToRovan(MEEventClass eventClass, MEEventID eventID,
                 const std::function<void(StMEDesc& event)>& fill) {
    StMEDesc event;
    if (UMeridaneEvents::MakeEventForRovan(eventClass, eventID, event) != 0) {
        if (QOApp) QOApp->beep();
        return false;
    }
    fill(event);
    if (const int32_t status = UMeridaneEvents::SendMeridaneEvent(event); status != 0) {
        UAlerts::DisplayStdError(status, TRENode(), false);
        return false;
    }
    return true;
}

} // namespace

bool TNodeOperations::SendMoveMeridaneEventToRovan(const TRENode& destination, const TRENodeVector& nodes,
                                                   const MEDesc& placement) {
    return SendToRovan(kMECoreEventClass, kMEMoveEventID, [&](StMEDesc& event) {
        StMEDesc items(nodes, StMEDesc::ForRecording{});
        StMEDesc target(TRENodeVector{destination}, StMEDesc::ForRecording{});
        StMEDesc already(true);
        StMEDesc removeFiles(false);
        MEPutParamDesc(&event, kMEKeyDirectObject, &items);
        MEPutParamDesc(&event, kMEInsertHereKey, &target);
        MEPutParamDesc(&event, kMEAlreadyKey, &already);
        MEPutParamDesc(&event, kMERemoveFilesKey, &removeFiles);
        if (placement.descriptorType != kMETypeNull) MEPutParamDesc(&event, kMEPlacementKey, &placement);
    });
}

bool TNodeOperations::SendCopyMeridaneEventToRovan(const TRENodeVector& nodes, const TRENode& destination) {
    return SendToRovan(kMECoreEventClass, kMECloneEventID, [&](StMEDesc& event) {
        StMEDesc items(nodes, StMEDesc::ForRecording{});
        StMEDesc target(TRENodeVector{destination}, StMEDesc::ForRecording{});
        MEPutParamDesc(&event, kMEKeyDirectObject, &items);
        MEPutParamDesc(&event, kMEInsertHereKey, &target);
    });
}

void TNodeOperations::SendDuplicateMeridaneEventToRovan(const TRENodeVector& nodes) {
    SendToRovan(kMECoreEventClass, kMECloneEventID, [&](StMEDesc& event) {
        StMEDesc items(nodes, StMEDesc::ForRecording{});
        MEPutParamDesc(&event, kMEKeyDirectObject, &items);
    });
}

void TNodeOperations::SendDeleteMeridaneEventToRovan(const TRENodeVector& nodes, bool immediately) {
    SendToRovan(kMECoreEventClass, kMEDeleteEventID, [&](StMEDesc& event) {
        StMEDesc items(nodes, StMEDesc::ForRecording{});
        StMEDesc already(true);
        StMEDesc removeFiles(false);
        StMEDesc now(immediately);
        MEPutParamDesc(&event, kMEKeyDirectObject, &items);
        MEPutParamDesc(&event, kMEAlreadyKey, &already);
        MEPutParamDesc(&event, kMERemoveFilesKey, &removeFiles);
        MEPutParamDesc(&event, kMEImmediatelyKey, &now);
    });
}

void TNodeOperations::SendDownloadMeridaneEventToRovan(const TRENodeVector& nodes) {
    SendToRovan(kMEEventsEventClass, kMEDownloadEventID, [&](StMEDesc& event) {
        StMEDesc items(nodes, StMEDesc::ForRecording{});
        MEPutParamDesc(&event, kMEKeyDirectObject, &items);
    });
}
