// The object form of a node: an object of the object layer holding one node reference, for
// code that keeps nodes in collections of objects.
#pragma once

#include "Platform/NodeServices/NodeServicesTypes.h"
#include "Platform/Object/QOObject.h"

class RVNode : public QOObject {
    QO_CLASS(RVNode, QOObject)
public:
    // The object for a node reference (autoreleased; retains the reference). Null for null.
    static RVNode* nodeFromNodeRef(NodeRef node);
    RVNode* initWithNodeRef(NodeRef node);
    // Borrowed: lives while the object does.
    NodeRef nodeRef() const { return fNode; }

    // Two objects are equal when they hold the same node.
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;

protected:
    ~RVNode() override;

private:
    NodeRef fNode = nullptr; // owned: one reference, given back in the destructor
};
