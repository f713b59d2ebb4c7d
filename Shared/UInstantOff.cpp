/*
 * Forwards both requests to the shared process-information object, each inside a local autorelease
 * pool.
 */
#include "Shared/UInstantOff.h"

#include "Platform/Defaults/QOProcessInfo.h"

void UInstantOff::Disable() {
    QOAutoreleasePool pool;
    QOProcessInfo::processInfo()->disableSuddenTermination();
}

void UInstantOff::Enable() {
    QOAutoreleasePool pool;
    QOProcessInfo::processInfo()->enableSuddenTermination();
}
