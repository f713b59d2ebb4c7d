// The cloud account as the browser asks about it. This machine has no cloud drive, so the account
// is signed out: Desktop and Documents are not kept in the cloud and the drive's content is not
// shown. Tests set the signed-in states through the hook.
//
// Any thread.
#pragma once

#include "Platform/Object/QOObject.h"

class RV_TNimbraAccountManager : public QOObject {
    QO_CLASS(RV_TNimbraAccountManager, QOObject)
public:
    static bool desktopIsInTheCloud();
    static bool documentsIsInTheCloud();
    static bool showNimbraDriveContent();
    // Whether the account keeps documents in sync (signed out: false).
    static bool userIsSynchingDocuments();

    // Tests: the signed-in states to answer; the default-constructed value is signed out.
    struct StateForTesting {
        bool desktopIsInTheCloud = false;
        bool documentsIsInTheCloud = false;
        bool showNimbraDriveContent = false;
    };
    static void SetStateForTesting(const StateForTesting& state);

protected:
    ~RV_TNimbraAccountManager() override = default;
};
