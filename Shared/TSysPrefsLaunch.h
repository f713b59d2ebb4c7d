// Opening a pane of the system settings application, the cloud storage offer and the system's
// disk storage application, from buttons and alert answers (main thread).
//
// The panes folder is "/System/Library/PreferencePanes/"; the environment variable
// ROVAN_SETTINGS_PANES_DIR names another (a host that installs panes, or a test).
#pragma once

#include "Shared/TString.h"

class TSysPrefsLaunch {
public:
    TSysPrefsLaunch() = delete;

    // Hands the pane to the workspace when it exists in the panes folder. A name is accepted only
    // as a bare file name: one that is empty or ".", or holds "/", ".." or a NUL unit, opens nothing.
    static bool OpenPrefPane(const TString& paneFileName);
    // Launches the settings application on the cloud storage offer (or the purchase page).
    static bool OpenNimbraUpSalePane(bool purchase);
    // The cloud storage section of the account settings.
    static void OpenNimbraPrefPane();
    // The extensions pane, on the library's extension point.
    static void OpenRovanExtensionPrefPane();
    static void OpenStorageManagement();
};
