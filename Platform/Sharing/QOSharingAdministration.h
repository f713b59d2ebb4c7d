// The sharing administration: whether this computer shares files over a network protocol.
// Only "smb" is known: it is enabled when the SMB file server's service unit is active, as the
// service manager reports it on the system bus. See Platform/Sharing/README.md.
#pragma once

class QOSharingAdministration {
public:
    // Whether the file-sharing protocol of that name is enabled. Every other name, a null name,
    // no system bus, no service manager, no such unit or any state but "active": false. Each
    // bus call waits at most kCallTimeoutMs; an answer is kept for kAnswerKeptSeconds, so a
    // change of the service's state shows within that time; nothing is ever run.
    static bool isFileSharingProtocolEnabled(const char* protocol);

    // Tests: what isFileSharingProtocolEnabled("smb") answers (1 enabled, 0 not) without asking
    // the service manager; -1 goes back to the service manager's answer (asked afresh). Other
    // names stay false.
    static void setSMBEnabledForTesting(int answer);

    // The service units asked, in order; the first one the service manager knows answers.
    static constexpr const char* kSMBUnits[] = {"smbd.service", "smb.service", "samba.service"};
    static constexpr int kCallTimeoutMs = 250;
    static constexpr int kAnswerKeptSeconds = 2;
};
