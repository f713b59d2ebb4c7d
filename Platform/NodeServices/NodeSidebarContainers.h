// The sidebar containers ('favs', 'vols', 'proj', 'dtag', 'cldd', 'fppr' of NodeCopySpecialFolder,
// README "Sidebar containers"): ordered virtual items, each an alias of its target (an item that
// cannot reach its target answers kNodeNotFoundErr) with properties of its own. These requests
// edit them; each change, by request or from outside, reaches the container's registrations once:
// kind 3 or 4 for an item added or removed, kind 2 for the item and kind 6 for the container with
// the code of a property that changed, and one kind 20 for the container when its list changed.
// Any thread.
#pragma once

#include "Platform/NodeServices/NodeServices.h"

// The container has no item for the target.
inline constexpr OSStatus kNodeNoVirtualChildErr = -8056;

// The item of `container` for `target` (+1): the item whose target it is, the item itself, or the
// item whose URL is the target's; kNodeNoVirtualChildErr when there is none, kNodeParamErr for a
// node that is no sidebar container.
OSStatus NodeFindVirtualChild(NodeRef container, NodeRef target, NodeRef* outChild);
// A new item for `target` at `index` (-1 or past the end: the end), with the list's values ('pnam'
// its name; 'kind' the URL of an item that is no file, whose `target` is null). *outChild (+1, when
// given) is the new item. kNodeDuplicateNameErr when the container has an item for the target;
// kNodeParamErr for a node that is no sidebar container, an index below -1, or neither a target
// nor a 'kind'; the container's store may refuse an item with its own status.
OSStatus NodeCreateNewVirtualChildAtIndexWithProperties(NodeRef container, NodeRef target, int32_t index,
                                                        NodePropertyListRef properties, NodeRef* outChild,
                                                        NodeRequestRef request, uint32_t options);
// Removes an item from its container; kNodeNoVirtualChildErr for a node that is no listed item.
OSStatus NodeRemoveVirtualNode(NodeRef item);
// Moves an item to `index` of its container (-1 or past the end: the end); kNodeNoVirtualChildErr
// for a node that is no listed item.
OSStatus NodeSetVirtualNodeIndex(NodeRef item, int32_t index);

// The longest tag name the tag list keeps, in UTF-8 bytes.
inline constexpr size_t kNodeSidebarTagNameLimit = 1024;
// A new tag of the tag list ('dtag', and the sidebar's 'proj') named `name` (not empty, no NUL, at
// most kNodeSidebarTagNameLimit bytes) with the colour `label` (0 to 7), placed after the tag named
// `after` (null, empty or not listed: at the end). *outTag (+1, when given) is its item in 'dtag'.
// kNodeDuplicateNameErr when the list has a tag of that name; kNodeParamErr for an unusable name
// or colour; an error of the file when the list cannot be kept (nothing made).
OSStatus NodeCreateSidebarTag(const QOString* name, int16_t label, const QOString* after, NodeRef* outTag);

// The Recents search (a node; the layer keeps a reference), listed first among the favourites of
// a user without a favourites list of the layer's own yet. The node factory gives it before the
// favourites container's first use; without it the default favourites start with the home folder.
void NodeSetSidebarRecentsSearch(NodeRef search);
