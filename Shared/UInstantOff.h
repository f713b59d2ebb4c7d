// Keeping the process from being ended suddenly while an undoable step runs. The requests are
// counted: the process may be ended suddenly only when every Disable has been matched by an
// Enable. Any thread.
#pragma once

class UInstantOff {
public:
    UInstantOff() = delete;
    static void Disable();
    static void Enable();
};
