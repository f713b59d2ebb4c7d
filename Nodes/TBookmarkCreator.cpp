/*
 * Keeps no bookmark requests: a search ends at end(), adding one stores nothing, and events go on
 * to the base observer.
 */
#include "Nodes/TBookmarkCreator.h"

// Neutral bodies until the creator is built.

TBookmarkCreator::TBookmarkCreator(TMakeSharedSteps& steps) : TNodeObserver(steps) {}

void TBookmarkCreator::Initialize() {}
void TBookmarkCreator::Finalize() {}
// Empty even after Initialize, so callers must test the pointer before use.
std::shared_ptr<TBookmarkCreator> TBookmarkCreator::Instance() { return {}; }

std::vector<TBookmarkCreator::TPendingRequest>::iterator TBookmarkCreator::FindNode(const TRENode&) {
    return fPendingRequests.end();
}

void TBookmarkCreator::DispatchSingleNodeEventDetails(const TNodeEvent& event) {
    TNodeObserver::DispatchSingleNodeEventDetails(event);
}

void TBookmarkCreator::AddRequestForTesting(const TRENode&, NodeTaskRef, TBookmarkCreationCallback&&) {}
