// StPVIconFetcherHelper: a scope in which icon images may be made synchronously on the main
// thread. It allows the node layer to make icons on the main thread for its scope (the setting it
// found is restored at its end), and while one made on the main thread lives,
// FetchOnMainThreadAllowed answers true and the icon-image functions prepare missing icons at once
// instead of deferring them.
#pragma once

#include "ItemInfo/StIconFetcherHelper.h"

#include <cstdint>

class StPVIconFetcherHelper : public StIconFetcherHelper {
public:
    StPVIconFetcherHelper();
    ~StPVIconFetcherHelper();
    StPVIconFetcherHelper(const StPVIconFetcherHelper&) = delete;
    StPVIconFetcherHelper& operator=(const StPVIconFetcherHelper&) = delete;

    // Whether a guard made on the main thread is alive.
    static bool FetchOnMainThreadAllowed();

private:
    // Whether this guard raised the main-thread count (it was made on the main thread).
    bool fCounted = false;
};
