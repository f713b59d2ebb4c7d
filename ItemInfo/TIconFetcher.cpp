#include "ItemInfo/TIconFetcher.h"

#include "Nodes/TRENode.h"

QOImage* TIconFetcher::BlockingImageForNode(const TRENode&) {
    // A fetcher covers no node until prefetching exists.
    return nullptr;
}

void TIconFetcher::AboutToTearDown() {
    std::lock_guard lock(fMutex);
    fDone = true;
}

bool TIconFetcher::IsDone() const {
    std::lock_guard lock(fMutex);
    return fDone;
}

std::shared_ptr<TIconFetcher> TIconFetcher::MakeInstanceForTesting() {
    return std::shared_ptr<TIconFetcher>(new TIconFetcher);
}
