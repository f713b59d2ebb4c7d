// The cloud account as the browser asks about it. This machine has no cloud drive, so the account
// is signed out: Desktop and Documents are not kept in the cloud, the drive's content is not
// shown, no upgrade was declined and the account is neither over its quota nor at the highest
// tier. Tests set the signed-in states through the hook.
//
// Any thread.
#pragma once

#include "Platform/Object/QOObject.h"

class QOString;

// Posted on the local centre when the user signs in or out, and when the account goes over or
// back under its quota (no object).
extern QOString* const kNimbraLoginChangeNotification;     // "kNimbraLoginChangeNotification"
extern QOString* const kNimbraOverQuotaChangeNotification; // "kNimbraOverQuotaChangeNotification"

class RV_TNimbraAccountManager : public QOObject {
    QO_CLASS(RV_TNimbraAccountManager, QOObject)
public:
    static bool desktopIsInTheCloud();
    static bool documentsIsInTheCloud();
    static bool showNimbraDriveContent();
    // Whether the account keeps documents in sync (signed out: false).
    static bool userIsSynchingDocuments();
    // Whether menus must tell the local Desktop and Documents from their cloud namesakes: the
    // account syncs documents, Desktop and Documents are not both in the cloud, and the live
    // cloud documents folder has a child named "Desktop" or "Documents". Reads the file system.
    static bool shouldDisambiguateDesktopAndDocuments();
    // Whether the user declined the cloud upgrade offer.
    static bool userHasDeclinedUpgrade();
    // Whether the account is over its storage quota, and whether it is at the highest storage
    // tier (so that more storage cannot be bought).
    static bool accountIsOverQuota();
    static bool isMaxTier();
    // Whether a user is signed in to the cloud, and whether account management is offered (signed
    // out: neither).
    static bool signedInNimbra();
    static bool NimbraAccountManagementAvailable();

    // Tests: the signed-in states to answer; the default-constructed value is signed out.
    struct StateForTesting {
        bool desktopIsInTheCloud = false;
        bool documentsIsInTheCloud = false;
        bool showNimbraDriveContent = false;
        bool userHasDeclinedUpgrade = false;
        bool accountIsOverQuota = false;
        bool isMaxTier = false;
        bool signedInNimbra = false;
        bool nimbraAccountManagementAvailable = false;
    };
    static void SetStateForTesting(const StateForTesting& state);

protected:
    ~RV_TNimbraAccountManager() override = default;
};
