// The hooks of script recording: the places that would tell a script recorder what the user did.
// This system records no scripts, so every hook does nothing; the inhibition count is still kept,
// raised and lowered around work whose side effects are not the user's own (building a browser
// view).
//
// Main thread.
#pragma once

#include "Nodes/TRENode.h"
#include "Shared/TViewStyle.h"

#include <cstdint>

class UScriptRecording {
public:
    UScriptRecording() = delete;

    // While above zero, nothing would be recorded.
    static inline int32_t sInhibitAllRecording = 0;

    static void SetExtensionHidden(const TRENode& node, bool hidden) {
        (void)node;
        (void)hidden;
    }
    static void SetViewStyle(int64_t windowNumber, TViewStyle style) {
        (void)windowNumber;
        (void)style;
    }
};
