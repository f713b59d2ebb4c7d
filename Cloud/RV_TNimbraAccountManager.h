// The cloud account as the browser asks about it. This machine has no cloud drive, so the account
// is signed out: Desktop and Documents are not kept in the cloud, the drive's content is not
// shown, no upgrade was declined and the account is neither over its quota nor at the highest
// tier. Tests set the signed-in states through the hook.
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
    // Whether the user declined the cloud upgrade offer.
    static bool userHasDeclinedUpgrade();
    // Whether the account is over its storage quota, and whether it is at the highest storage
    // tier (so that more storage cannot be bought).
    static bool accountIsOverQuota();
    static bool isMaxTier();

    // Tests: the signed-in states to answer; the default-constructed value is signed out.
    struct StateForTesting {
        bool desktopIsInTheCloud = false;
        bool documentsIsInTheCloud = false;
        bool showNimbraDriveContent = false;
        bool userHasDeclinedUpgrade = false;
        bool accountIsOverQuota = false;
        bool isMaxTier = false;
    };
    static void SetStateForTesting(const StateForTesting& state);

protected:
    ~RV_TNimbraAccountManager() override = default;
};
