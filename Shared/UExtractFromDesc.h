// Reading values out of inter-application event descriptors. Failures are thrown as the status
// code (int32_t).
#pragma once

#include "Platform/Events/MEDesc.h"

#include <cstdint>

class UExtractFromDesc {
public:
    UExtractFromDesc() = delete;

    // The signed 64-bit integer the descriptor holds, or that it converts to. A record throws
    // -1700 without trying a conversion; a failing conversion or copy throws its status; 64-bit
    // data that is not exactly 8 bytes throws -1700. `value` is changed only on success.
    static void TheInt64(const MEDesc& descriptor, int64_t& value);
};
