#include "Nodes/TNodeResolver.h"

// Neutral bodies until the resolver is built.

TNodeResolver::TPendingRequest::TPendingRequest(const TRENode& alias, const TRENode& placeholder, NodeTaskRef task)
    : fAlias(alias), fPlaceholder(placeholder), fTask(TAutoRef<NodeTaskRef>(NodeRetainTask(task))) {}

void TNodeResolver::TPendingRequest::AddCallback(TAliasResolutionCallback&& callback) {
    if (!callback.empty()) fCallbacks.push_back(std::move(callback));
}

TNodeResolver::TNodeResolver(TMakeSharedSteps& steps) : TNodeObserver(steps) {}

void TNodeResolver::Initialize() {}
void TNodeResolver::Finalize() {}
std::shared_ptr<TNodeResolver> TNodeResolver::Instance() { return {}; }

void TNodeResolver::GetTargetForAlias(const TRENode&, bool, bool, TAliasResolutionCallback&&, TRENode& out) {
    out = TRENode();
}

void TNodeResolver::GetTargetForAliasWithTimeOut(const TRENode&, bool, bool, double, TRENode& out) {
    out = TRENode();
}

void TNodeResolver::ResolveNode(const TRENode&, bool, bool, bool, double, TAliasResolutionCallback&&, TRENode& out) {
    out = TRENode();
}

OSStatus TNodeResolver::StartObservingNode(const TRENode& node, NodeNotificationOptions options) {
    return TNodeObserver::StartObservingNode(node, options);
}

void TNodeResolver::StopObservingNode(const TRENode& node, NodeNotificationOptions options) {
    TNodeObserver::StopObservingNode(node, options);
}

void TNodeResolver::DispatchSingleNodeEventDetails(const TNodeEvent& event) {
    TNodeObserver::DispatchSingleNodeEventDetails(event);
}

size_t TNodeResolver::PendingRequestCountForTesting() const { return 0; }
TRENode TNodeResolver::PlaceholderForTesting(const TRENode&) const { return TRENode(); }

void TNodeResolver::HandleTargetingEvent(const TNodeEvent&) {}

std::vector<TNodeResolver::TPendingRequest>::iterator TNodeResolver::FindRequest(const TRENode&) {
    return fPendingRequests.end();
}

TQuickAliasResolver::TQuickAliasResolver(TMakeSharedSteps& steps, const TRENode& alias, bool flag)
    : IAsynchronousOperation(steps), fAlias(alias), fFlag(flag) {}

bool TQuickAliasResolver::ResolveWithTimeOut(double) { return false; }
TRENode TQuickAliasResolver::Result() const { return TRENode(); }
bool TQuickAliasResolver::FirstStepOnSecondaryThread() { return false; }
