// The hash the object form of a node answers, for a lookup among such objects that asks with the
// node alone (without making an object for it).
#pragma once

#include "Platform/NodeServices/NodeServicesTypes.h"

#include <cstddef>

// What `RVNode::hash` answers for an object holding `node`.
size_t RVNodeHashOfNodeRef(NodeRef node);
