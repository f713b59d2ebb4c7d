// ISortedNodeList: a list of nodes kept in display order (by display name, increasing, folders not
// first), as a merged folder keeps its children. The order is the browser's sorted map
// (Browser/DataSource/TRENodeSortedMap.h), which sits above this layer: the browser registers its
// maker once, when the library is loaded (Browser/DataSource/SortedNodeListMaker.cpp). Without a
// registration the list keeps the nodes in the order they were given, each once.
//
// A list is not synchronised; its owner serialises access. The maker may be called on any thread.
#pragma once

#include "Nodes/TRENodeVector.h"

#include <memory>

class ISortedNodeList {
public:
    using Maker = std::unique_ptr<ISortedNodeList> (*)(const TRENodeVector& nodes);

    virtual ~ISortedNodeList() = default;

    // Inserts the nodes not yet in the list; whether any was inserted.
    virtual bool AddNodes(const TRENodeVector& nodes) = 0;
    // Removes those of the nodes that are in the list; whether any was removed.
    virtual bool RemoveNodes(const TRENodeVector& nodes) = 0;
    // Reads the nodes' names again and moves those whose place changed; whether any moved.
    virtual bool ResortNodes(const TRENodeVector& nodes) = 0;
    virtual bool Contains(const TRENode& node) const = 0;
    // The nodes in display order.
    virtual const TRENodeVector& Order() const = 0;

    // The list of the nodes, through the registered maker.
    static std::unique_ptr<ISortedNodeList> MakeInDisplayOrder(const TRENodeVector& nodes);
    // The browser's maker (null removes it); the last registration wins.
    static void RegisterMaker(Maker maker);
};
