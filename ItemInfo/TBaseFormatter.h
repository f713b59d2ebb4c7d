// The text formatters of numbers and codes (Shared/TBaseFormatter.h), and sizes in kilobytes,
// whose formatter is this folder's.
#pragma once

#include "Shared/TBaseFormatter.h"

// Sizes through a kept kilobyte file size formatter; every thread keeps its own.
class TAsKB {
public:
    TAsKB() = delete;
    static TString FormatAsStringDetails(long long size, bool stableWidth);
};
