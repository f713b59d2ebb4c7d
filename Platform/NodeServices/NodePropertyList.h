// Property lists: a batch of property values by four-character code, applied to a node in one
// step (a new folder's flags and icon position, ...). A later value for a code replaces the
// earlier one. Not thread-safe: one list is used by one thread at a time.
#pragma once

#include "Platform/NodeServices/NodeServicesTypes.h"

NodePropertyListRef NodeNewPropertyList();
// A copy of the list (an empty list for null).
NodePropertyListRef NodePropertyListCreateCopy(NodePropertyListRef list);
void NodeDisposePropertyList(NodePropertyListRef list);

OSStatus NodePropertyListSetAsData(NodePropertyListRef list, OSType code, const void* bytes, uint32_t size);
OSStatus NodePropertyListSetAsBool(NodePropertyListRef list, OSType code, bool value);
OSStatus NodePropertyListSetAsInt16(NodePropertyListRef list, OSType code, int16_t value);
// A null string removes the code.
OSStatus NodePropertyListSetAsKFString(NodePropertyListRef list, OSType code, KFStringRef value);
OSStatus NodePropertyListSetAsKFArray(NodePropertyListRef list, OSType code, KFArrayRef value);

// Copies at most `capacity` bytes of the data under the code; *outActual is the data's size.
// kNodePropertyNotFoundErr when the list has no data under the code.
OSStatus NodePropertyListGetAsData(NodePropertyListRef list, OSType code, uint32_t capacity,
                                   uint32_t* outActual, void* buffer);
OSStatus NodePropertyListGetAsBool(NodePropertyListRef list, OSType code, bool* outValue);
OSStatus NodePropertyListGetAsInt16(NodePropertyListRef list, OSType code, int16_t* outValue);
OSStatus NodePropertyListCopyAsKFString(NodePropertyListRef list, OSType code, KFStringRef* outValue);
OSStatus NodePropertyListCopyAsKFArray(NodePropertyListRef list, OSType code, KFArrayRef* outValue);
// The number of codes in the list.
size_t NodePropertyListGetCount(NodePropertyListRef list);

// Writes every value of the list to the node (as the typed setters of NodeServices.h do); the
// first failure's status, after trying all.
OSStatus NodeSetPropertyList(NodeRef node, NodePropertyListRef list);
