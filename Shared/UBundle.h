// The process around the library: its own bundle, the file manager application's bundle, the
// host application's name, and whether the host is the file manager itself (where the library
// refuses to run: loading it there ends the process).
#pragma once

#include "Platform/Object/QOBundle.h"
#include "Shared/TString.h"

class UBundle {
public:
    UBundle() = delete;

    // The library's own bundle, found by its identifier (not owned by the caller); null when no
    // loaded bundle has it.
    static KFBundleRef Main();
    static QOBundle* MainQOBundle();
    // The file manager application's bundle, owned by a process-wide cache; null while it cannot
    // be made (the next call tries again).
    static KFBundleRef Rovan();
    // The host application's display name, else its bundle name; empty when it has neither.
    static TString MainBundleDisplayName();
};

// Whether the running application is the file manager ("com.meridane.rovan", compared exactly).
// Decided on the first call and kept. Any thread.
bool InsideRovanProcess();
