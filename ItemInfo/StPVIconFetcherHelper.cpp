#include "ItemInfo/StPVIconFetcherHelper.h"

#include "Shared/CallOnMainThread.h"

namespace {

// Guards live on the main thread only while counted, so the count is the main thread's and needs
// no lock; it is read on the main thread.
int32_t sAllowMainThreadPrepare = 0;

} // namespace

StPVIconFetcherHelper::StPVIconFetcherHelper() : StIconFetcherHelper(true), fCounted(IsMainThread()) {
    if (fCounted) ++sAllowMainThreadPrepare;
}

StPVIconFetcherHelper::~StPVIconFetcherHelper() {
    if (fCounted) --sAllowMainThreadPrepare;
}

bool StPVIconFetcherHelper::FetchOnMainThreadAllowed() {
    return sAllowMainThreadPrepare > 0;
}
