// TEnableObserverAdaptor: a node observer whose event operations only call function objects its
// owner installs, for owners that observe nodes without being observers themselves (custom nodes,
// aggregate folders, rename actions). The owner keeps the adaptor in shared ownership, installs
// the functions while it is being made (before it starts observing), and may bind the adaptor to
// its own lifetime: a bound adaptor calls nothing once the owner is gone, and holds the owner
// strongly for the length of each call, so that the owner cannot end inside its own handler.
//
// An operation whose function is empty does nothing; the base behaviours that call other
// operations (NodesGoingAway, AliasesTargetChanged, VolumeEjected) do not apply. The dispatch
// function starts as the observer's own routing, so events for custom nodes still forward.
#pragma once

#include "Nodes/TNodeObserver.h"

#include <functional>
#include <memory>
#include <utility>

template <class Observer, class Owner> class TEnableObserverAdaptor : public Observer {
public:
    using NodeFunction = std::function<void(const TRENode&)>;
    using ChildFunction = std::function<void(const TRENode& parent, const TRENode& child)>;
    using NodesFunction = std::function<void(const TRENodeVector&)>;

    // Stores the owner's weak self reference; the adaptor is bound when the reference was live.
    void BindOwner(const std::weak_ptr<Owner>& owner) {
        fOwner = owner;
        fOwnerBound = !owner.expired();
    }

    void DispatchNodeEvent(const TNodeEvent& event) override { Invoke(fDispatchFunction, event); }
    void NodeAdded(const TRENode& parent, const TRENode& child) override {
        Invoke(fNodeAdded, parent, child);
    }
    void NodeChanged(const TRENode& parent, const TRENode& child, unsigned int property) override {
        Invoke(fNodeChanged, parent, child, property);
    }
    void GroupDefinitionChanged(const TRENode& node) override { Invoke(fGroupDefinitionChanged, node); }
    void NodeDeleted(const TRENode& parent, const TRENode& child) override {
        Invoke(fNodeDeleted, parent, child);
    }
    void NodeMoved(const TRENode& node) override { Invoke(fNodeMoved, node); }
    void NodeGoingAway(const TRENode& node) override { Invoke(fNodeGoingAway, node); }
    void VolumeMounted(const TRENode& volume) override { Invoke(fVolumeMounted, volume); }
    void VolumeEjected(const TRENode& volume) override { Invoke(fVolumeEjected, volume); }
    void AliasTargetChanged(const TRENode& alias) override { Invoke(fAliasTargetChanged, alias); }
    void NodeMDAttrChanged(const TRENode& node, KFDictionaryRef attributes, bool displayAttributes) override {
        Invoke(fNodeMDAttrChanged, node, attributes, displayAttributes);
    }
    void NodesGoingAway(const TRENodeVector& nodes) override { Invoke(fNodesGoingAway, nodes); }
    void AliasesTargetChanged(const TRENodeVector& aliases) override {
        Invoke(fAliasesTargetChanged, aliases);
    }
    void ChildrenSpatialDataChanged(const TRENode& node) override {
        Invoke(fChildrenSpatialDataChanged, node);
    }
    void NodeOpenSyncStarted(const TRENode& node) override { Invoke(fNodeOpenSyncStarted, node); }
    void NodeOpenSyncCompleted(const TRENode& node) override { Invoke(fNodeOpenSyncCompleted, node); }
    void NodeSyncCompleted(const TRENode& node) override { Invoke(fNodeSyncCompleted, node); }
    void NodeOpenChildListUpdated(const TRENode& node) override { Invoke(fNodeOpenChildListUpdated, node); }
    void NodeQueryStopped(const TRENode& node) override { Invoke(fNodeQueryStopped, node); }
    void NodeQueryRedefined(const TRENode& node) override { Invoke(fNodeQueryRedefined, node); }
    void NodeGlimraAttrSyncComplete(const TRENode& node) override {
        Invoke(fNodeGlimraAttrSyncComplete, node);
    }

    // The functions the owner installs (each may be empty).
    std::function<void(const TNodeEvent&)> fDispatchFunction;
    ChildFunction fNodeAdded;
    std::function<void(const TRENode& parent, const TRENode& child, unsigned int property)> fNodeChanged;
    NodeFunction fGroupDefinitionChanged;
    ChildFunction fNodeDeleted;
    NodeFunction fNodeMoved;
    NodeFunction fNodeGoingAway;
    NodeFunction fVolumeMounted;
    NodeFunction fVolumeEjected;
    NodeFunction fAliasTargetChanged;
    std::function<void(const TRENode&, KFDictionaryRef, bool)> fNodeMDAttrChanged;
    NodesFunction fNodesGoingAway;
    NodesFunction fAliasesTargetChanged;
    NodeFunction fChildrenSpatialDataChanged;
    NodeFunction fNodeOpenSyncStarted;
    NodeFunction fNodeOpenSyncCompleted;
    NodeFunction fNodeSyncCompleted;
    NodeFunction fNodeOpenChildListUpdated;
    NodeFunction fNodeQueryStopped;
    NodeFunction fNodeQueryRedefined;
    NodeFunction fNodeGlimraAttrSyncComplete;

protected:
    // Every function empty but the dispatch function, which routes as the observer does; not
    // bound to an owner.
    explicit TEnableObserverAdaptor(TMakeSharedSteps& steps) : Observer(steps) {
        fDispatchFunction = [this](const TNodeEvent& event) { Observer::DispatchNodeEvent(event); };
    }

private:
    // Built for one call: whether there is something to call, and the owner held for the call.
    struct InvokeToken {
        template <class F>
        InvokeToken(const F& function, const TEnableObserverAdaptor& adaptor)
            : fEmpty(!function), fOwnerBound(adaptor.fOwnerBound) {
            if (!fEmpty && fOwnerBound) fOwner = adaptor.fOwner.lock();
        }
        bool Callable() const { return !fEmpty && (!fOwnerBound || fOwner); }

        bool fEmpty;
        bool fOwnerBound;
        std::shared_ptr<Owner> fOwner;
    };

    // Calls the function through a copy of it, so that the callable lives for the whole call even
    // when the owner installs another one from inside it.
    template <class F, class... A> void Invoke(const F& function, A&&... args) {
        const F copy = function;
        const InvokeToken token(copy, *this);
        if (token.Callable()) copy(std::forward<A>(args)...);
    }

    bool fOwnerBound = false;
    std::weak_ptr<Owner> fOwner; // last: dropped first when the adaptor ends
};
