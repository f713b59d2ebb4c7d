// The program's questions about file sharing.
#pragma once

class TSharePoints {
public:
    // Whether this computer shares files over SMB, as the sharing administration answers.
    static bool IsSharingEnabled();
};
