// Type-select: the browser side that supplies the candidates and selects what the typed text
// finds. The engine and its process-wide controller come with type-select and key handling.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"

#include <cstdint>

class TTypeSelectDelegate : public virtual QOProtocol {
    QO_PROTOCOL(TTypeSelectDelegate)
public:
    // Required ("typeSelectCandidateNodes"): the items type-select may jump to, in view order.
    virtual TRENodeVector typeSelectCandidateNodes() = 0;
    // Required ("typeSelectGetSelectedNodes:"): the selection, and its count.
    virtual uint64_t typeSelectGetSelectedNodes(TRENodeVector& outNodes) = 0;
    // Required ("typeSelectNode:"): selects what type-select found (the nil node: nothing).
    virtual void typeSelectNode(const TRENode& node) = 0;
    // Optional ("nodeIsDimmed:").
    virtual bool nodeIsDimmed(const TRENode& node) {
        (void)node;
        return false;
    }
};
