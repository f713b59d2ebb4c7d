// The sidebar containers of the node layer ('favs', 'vols', 'proj', 'dtag', 'cldd', 'fppr'): one
// mechanism for all six. A container is a virtual node of the process whose children are virtual
// items in an order of their own; an item carries properties ('icld', 'fpsd', 'icap', 'objd',
// 'kind', 'pnam', 'ivsb', 'tsbr', 'losb', 'vsbl', ...) and, as an alias, its target.
//
// What a container lists comes from its backing store (the favourites: the bookmarks file and the
// layer's list beside it; the volumes: the mount table; the tags: the tag list): the store is told
// of every request before it is applied (it may refuse it) and after, and it posts the changes it
// finds outside with ReplaceSidebarItems. Every change, by request or from outside, reaches the
// container's registrations once: kind 3 or 4 for an item added or removed, kind 2 for the item
// and kind 6 for the container with the code of a property that changed, and one kind 20 for the
// container after each change of its list (an item moved, added or removed).
//
// Inside the layer (and its tests); not part of its interface. Any thread. The containers' lock
// is taken with no other lock held, and only the new or changed items' stripe locks inside it;
// nothing here calls a store or posts while holding it.
#pragma once

#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeSidebarContainers.h"

#include <string>
#include <utility>
#include <vector>

namespace ns {

// An item as a store describes it.
struct SidebarItemSpec {
    // What the item stands for, when it is no file or its file cannot be reached now (a bookmark
    // into an unplugged disk, a well-known place, a custom node): its URL. Items with the same
    // target, or without targets and with the same key, are the same item.
    std::string key;
    // The item's target (borrowed here; the container keeps a reference); null while the item
    // cannot be reached (its alias then answers kNodeNotFoundErr).
    NodeRef target = nullptr;
    // The item's name ('pnam' and 'dnam'); empty: the target's display name, else the key's last
    // path component.
    std::string name;
    // The item's other properties; the codes not listed here read as missing.
    std::vector<std::pair<OSType, Value>> values;
    // The target is null because its volume went (a bookmark into an unplugged disk): the item
    // stays without an alias event. Otherwise a change of target posts the alias event ('altg').
    bool targetUnmounted = false;
    // Kind flags the item answers besides an item's own (alias, visible, fully formed).
    NodeKindFlags kinds = 0;
};

// The file URI of a path's bytes, escaped as the desktop's bookmarks are ("file://" and the path,
// bytes outside the unreserved characters and "!$&'()*+,;=:@/" as %XX). An item's key for a file.
std::string FileURIOfPath(std::string_view path);

// A request of the layer's callers to a container.
struct SidebarRequest {
    enum Kind : uint8_t { kAdd, kRemove, kMove, kSetProperty } kind = kAdd;
    NodeRef container = nullptr;
    NodeRef item = nullptr;   // kRemove, kMove, kSetProperty (borrowed)
    int32_t index = -1;       // kAdd, kMove: the position asked for (-1: the end)
    OSType code = 0;          // kSetProperty
    Value value;              // kSetProperty (kNone: the value removed)
    SidebarItemSpec addition; // kAdd: the new item (its target and the property list's values)
};

// A container's backing store. The container is the store's for the life of the process.
class SidebarBackingStore {
public:
    virtual ~SidebarBackingStore() = default;
    // Called once, on the container's first use (NodeCopySpecialFolder of its code): the store
    // reads what it keeps, fills the container (ReplaceSidebarItems) and marks it populated
    // (SetSidebarPopulated) when it has read everything.
    virtual void Attach(NodeRef container) = 0;
    // The container is scripted by a test (UseScriptedSidebarContainerForTesting): the store
    // leaves it alone until it is attached again.
    virtual void Detach() {}
    // Before a request is applied: a status other than 0 refuses it and nothing changes. For an
    // add the store may complete the new item (its key, its name). No lock held.
    virtual OSStatus WillApply(SidebarRequest& request) {
        (void)request;
        return kNodeNoErr;
    }
    // After every request WillApply let through, once the container applied it (status 0, its
    // events posted) or refused it (a second item for a target, an item no longer listed): the
    // store keeps the new state. For an add `request.item` is the new item. No lock of the
    // containers held. (A store may keep its own lock from WillApply to here, so that none of its
    // readings comes between a request and its keeping.)
    virtual void DidApply(const SidebarRequest& request, OSStatus status) {
        (void)request;
        (void)status;
    }
};

// The container of a code ('favs', 'vols', 'proj', 'dtag', 'cldd', 'fppr'), borrowed (it lives
// for the process), made and attached to its store on first use; null for other codes.
NodeRef SidebarContainer(OSType code);
// Whether the node is one of the containers, or an item of one (listed now or once listed).
bool IsSidebarContainer(NodeRef node);
bool IsSidebarItem(NodeRef node);
// The container's store, set before the container's first use (the layer sets the favourites'
// own; 'vols', 'proj' and 'dtag' are set by their stores' files). Not owned; it lives for the
// process. A container without a store is empty and populated. Answers the store it replaces
// (tests put it back when they are done).
SidebarBackingStore* SetSidebarBackingStore(OSType code, SidebarBackingStore* store);

// An outside change: the container's items become `items`, in that order. An item already listed
// (the same target, or the same key without a target) keeps its node; its name, target and values
// are updated (kind 2 and 6 for each code whose value changed, 'pnam' for the name, and 'altg',
// the alias event, when its target changed). Items no longer there are removed (kind 4), new ones
// added (kind 3); one kind 20 when the list changed at all. Nothing is posted when nothing
// changed (a store that reads back what it wrote itself posts nothing).
void ReplaceSidebarItems(NodeRef container, const std::vector<SidebarItemSpec>& items);
// The container's listing is complete from now on: its iterators answer fully populated. The
// first call posts kind 20 and kind 8 (open sync completed) to the container; later ones nothing.
void SetSidebarPopulated(NodeRef container);
bool SidebarPopulated(NodeRef container);

// One item as listed now (the references are the caller's: SidebarItemSnapshot gives them back).
struct SidebarItemSnapshot {
    NodeRef item = nullptr;   // +1
    NodeRef target = nullptr; // +1, or null
    std::string key, name;
    std::vector<std::pair<OSType, Value>> values;
    SidebarItemSnapshot() = default;
    SidebarItemSnapshot(const SidebarItemSnapshot& o);
    SidebarItemSnapshot& operator=(const SidebarItemSnapshot& o);
    ~SidebarItemSnapshot();
};
// The container's items in order.
std::vector<SidebarItemSnapshot> SidebarItems(NodeRef container);

// Inside the layer: the alias of an item (true, with the answer in *status), the children of a
// container (true for a container, with whether it is populated), and the property writes on an
// item (true for an item: the write is a request its store is told of, with the status in
// *status).
bool AnswerSidebarAlias(NodeRef node, NodeRef* outTarget, OSStatus* status);
bool ListSidebarChildren(NodeRef folder, std::vector<NodeRef>& out, bool* outPopulated);
bool WriteSidebarItemProperty(NodeRef node, OSType code, const Value& value, OSStatus* status);

// The values of a property list, in the order their codes were first set (NSPropertyList.cpp).
std::vector<std::pair<OSType, Value>> PropertyListEntries(NodePropertyListRef list);

// Tests: the container of `code` scripted (true) or back on its store (false). A scripted
// container is emptied and populated at once; its store is not told of requests, which apply as
// they come; tests fill it with ReplaceSidebarItems. Back on its store it is emptied and its
// store attached again.
void UseScriptedSidebarContainerForTesting(OSType code, bool scripted);

} // namespace ns
