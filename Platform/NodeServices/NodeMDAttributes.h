// The metadata attributes of nodes, as NodeServices.h declares the calls (NodeCopyMDAttributes,
// NodeCopyMDItemRef) and NodeEvents.h the values of kind 22 (NodeEventGetMDAttributeValues):
//
// - NodeCopyMDAttributes answers the values of the named attributes of the node's item (+1: only
//   the names that have values; Platform/Metadata reads them). Without a request, or without
//   option 128, the contents are read at once on the calling thread. With a request and option
//   128 the answer holds what is known without reading contents; what is left is read on a
//   background queue, and then kind 22, carrying all the values, goes to the registrations with
//   kNodeNotifyMetadata of the node and of its folder. The root and virtual nodes answer an empty
//   dictionary.
// - NodeCopyMDItemRef answers the metadata item of the node's item (+1, an MDItemRef of
//   Platform/Metadata); kNodeNotFoundErr and null for the root, virtual nodes and items that are
//   gone.
#pragma once

#include "Platform/NodeServices/NodeServices.h"

// The key of the array of attribute names in a dictionary of attributes that keeps their order.
inline QOString* const kNodeAttributesArrayKey = QOConstantString::Make("kNodeAttributesArrayKey", 23);
