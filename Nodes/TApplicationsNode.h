// TApplicationsNode: the Applications folder that merges the real applications folders. Only the
// two places it merges are here until the aggregate node is built.
//
// On this platform the applications are not split between a read-only system folder and a local
// one: the system domain has no applications folder (the empty path), and the local one is the
// folder of desktop entries, "applications" under the first folder of $XDG_DATA_DIRS.
#pragma once

#include "Shared/TString.h"

class TApplicationsNode {
public:
    TApplicationsNode() = delete;

    // The applications folder of the system domain: empty here. Looked up once, on first call.
    static TString LiveSystemPath();
    // The applications folder of the local domain (not created). Looked up once, on first call.
    static TString LiveDevicePath();

    // Tests: replaces the system domain's path (the empty text gives the platform's back).
    static void SetLiveSystemPathForTesting(const TString& path);
};
