/*
 * Queries the protocol state afresh on each call, caching nothing here.
 */
#include "Browser/TSharePoints.h"

#include "Platform/Sharing/QOSharingAdministration.h"

bool TSharePoints::IsSharingEnabled() {
    return QOSharingAdministration::isFileSharingProtocolEnabled("smb");
}
