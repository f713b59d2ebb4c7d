// RV_TBaseInfoWindowViewController: the base of the view controllers that show information rows
// about a set of target nodes. It owns the rows (RV_IPropertyValueController), hands them the
// nodes, forwards node change batches to them, and before each refresh gives the rows' extractors
// a short chance to warm the node layer's caches on a background queue: the main thread waits at
// most 10 ms for that prefetch and then cancels what is left.
//
// A prefetch pass shares the list of (weakly held) extractors, a copy of the nodes and one atomic
// cancellation flag with its block, so that either side may finish last. A late block stops at
// its next look at the flag; an extractor whose prefetch was cut short keeps shouldPrefetchValue
// set and is tried again by the next pass. No queue is made, and nothing waits, while no row
// wants to prefetch.
//
// Main thread, but the prefetch blocks, which run on the controller's concurrent queue
// ("-[<class> prefetchValues:]"), made on the first pass with work and kept for its life.
#pragma once

#include "ItemInfo/RV_IPropertyValueController.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOArray.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TMarkTornDown.h"

class QODispatchQueue;
class QODictionary;

class RV_TBaseInfoWindowViewController : public RV_TViewController, public TMarkTornDown {
    QO_CLASS(RV_TBaseInfoWindowViewController, RV_TViewController)
public:
    // A new controller of the receiving class (autoreleased); nil in the base, whose subclasses
    // answer one.
    static RV_TBaseInfoWindowViewController* controller() { return nullptr; }

    // The base's, then loadValueControllers.
    void configureView() override;
    // Subclasses create their rows here and install them with setValueControllers.
    virtual void loadValueControllers() {}
    // The rows in display order (RV_IPropertyValueController each).
    QOArray* valueControllers() const { return _valueControllers.get(); }
    // Tears down every old row that is not in the new array, then keeps the new one.
    void setValueControllers(QOArray* controllers);

    // The first time only: every row is torn down.
    void aboutToTearDown() override;
    bool isTornDown() const override { return _isTornDown; }
    void setTornDown(bool tornDown) override { _isTornDown = tornDown; }

    const TRENodeVector& targetNodes() const { return _targetNodes; }
    void setTargetNodes(const TRENodeVector& nodes) { _targetNodes = nodes; }
    // Flushes every row; callers send it before the target nodes change.
    virtual void targetNodesChanging();
    // Subclasses refresh here.
    virtual void targetNodesChanged() {}

    // The prefetch pass over the nodes: at most 10 ms of the main thread.
    void prefetchValues(const TRENodeVector& nodes);
    // A prefetch over the target nodes, then every row updated with them, with no icon made
    // synchronously on the main thread.
    virtual void refresh();
    // 1 in the base.
    virtual uint32_t notificationOptionsForNodes(const TRENodeVector& nodes);

    // Node change batches, forwarded to every row in order.
    virtual void bulkNodesChanged(const TNodePropertyChangedMap& changes);
    virtual void bulkNodesDeleted(const TNodePropertyChangedMap& changes);
    virtual void nodesGoingAway(const TRENodeVector& nodes);
    virtual void nodeMDAttributeChanged_attributes_isDisplayAttributes(const TRENode& node,
                                                                       QODictionary* attributes,
                                                                       bool isDisplayAttributes);

    // The prefetch queue, once made (tests).
    QODispatchQueue* prefetchValuesQueue() const { return _prefetchValuesQueue.get(); }

private:
    TRENodeVector _targetNodes;
    TQORef<QOArray> _valueControllers;
    TRef<QODispatchQueue*> _prefetchValuesQueue;
    bool _isTornDown = false;
};
