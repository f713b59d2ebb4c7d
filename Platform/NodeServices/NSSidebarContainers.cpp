// The sidebar containers: ordered virtual items with properties and alias targets, the requests
// that edit them, the outside changes their stores post, and the events of both
// (NSSidebarContainers.h).
#include "Platform/NodeServices/NSSidebarContainers.h"

#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace ns {

namespace {

// Keeps a fixed set of ordered containers whose items are virtual alias nodes, all in one registry
// behind one mutex. User edits become a SidebarRequest that RunSidebarRequest offers to the
// container's store, applies under the lock and reports back to the store; changes from outside
// arrive through ReplaceSidebarItems, which compares the new list with the present one. Both
// collect their events in a Posts object that sends them after the mutex is released. Calls to
// stores and lookups of paths and display names are also made without the mutex. Functions whose
// names end in Locked expect the caller to hold it.
struct SidebarItem {
    NodeRef node = nullptr;   // one reference
    NodeRef target = nullptr; // one reference, or null
    std::string key, name;
    std::vector<std::pair<OSType, Value>> values;
};
using ItemPtr = std::shared_ptr<SidebarItem>;

// One entry per code, and guarded by the registry's lock. `attached` records that first use has
// been dealt with, `populated` that the opening events have been sent, and `scripted` keeps the
// store out of requests and attachment.
struct SidebarContainerState {
    OSType code = 0;
    NodeRef node = nullptr;
    std::vector<ItemPtr> items;
    // Borrowed: the store is called but never deleted here, so it must outlive its time in this
    // field.
    SidebarBackingStore* store = nullptr;
    bool attached = false;
    bool populated = false;
    bool scripted = false;
};

// The registry makes one container for each code listed here. A code added here also needs a case
// in ContainerName, or it shares the default name.
constexpr std::array<OSType, 6> kCodes = {kNodeSpecialFolderFavorites,  kNodeSpecialFolderVolumes,
                                          kNodeSpecialFolderTags,       kNodeSpecialFolderAllTags,
                                          kNodeSpecialFolderCloudDrive, kNodeSpecialFolderFileProviders};

const char* ContainerName(OSType code) {
    switch (code) {
    case kNodeSpecialFolderFavorites:
        return "Favorites";
    case kNodeSpecialFolderVolumes:
        return "Volumes";
    case kNodeSpecialFolderTags:
        return "Tags";
    case kNodeSpecialFolderAllTags:
        return "All Tags";
    case kNodeSpecialFolderCloudDrive:
        return "Cloud Drive";
    default:
        return "File Providers";
    }
}

// An item must be in its container's vector and in the node map together, or in neither.
// ContainerOfItem tests the map and then uses the position found in the vectors without checking
// it for null.
struct SidebarRegistry {
    std::mutex lock;
    std::array<SidebarContainerState, kCodes.size()> containers;
    std::unordered_map<NodeRef, ItemPtr> items; // the listed items by node
};

// Built once, on first use, by the thread-safe initialization of a local static, and never
// deleted. The container nodes keep the reference they were created with, which is why other
// functions can pass them around without retaining them.
SidebarRegistry& TheSidebarRegistry() {
    static SidebarRegistry* const sRegistry = [] {
        auto* r = new SidebarRegistry;
        for (size_t i = 0; i < kCodes.size(); ++i) {
            SidebarContainerState& c = r->containers[i];
            c.code = kCodes[i];
            NodeCreateNewVirtualNode(nullptr, ContainerName(c.code),
                                     kNodeIsContainer | kNodeIsVisible | kNodeIsFullyFormed, 0, &c.node);
        }
        return r;
    }();
    return *sRegistry;
}

// The result points into a fixed array, so it stays valid, but its fields may be read or changed
// only while the lock is held.
SidebarContainerState* StateOfCodeLocked(SidebarRegistry& r, OSType code) {
    for (SidebarContainerState& c : r.containers)
        if (c.code == code) return &c;
    return nullptr;
}

SidebarContainerState* StateOfNodeLocked(SidebarRegistry& r, NodeRef node) {
    for (SidebarContainerState& c : r.containers)
        if (c.node == node) return &c;
    return nullptr;
}

// The container an item is listed in, and its position there.
std::pair<SidebarContainerState*, size_t> PlaceOfItemLocked(SidebarRegistry& r, NodeRef item) {
    for (SidebarContainerState& c : r.containers)
        for (size_t i = 0; i < c.items.size(); ++i)
            if (c.items[i]->node == item) return {&c, i};
    return {nullptr, 0};
}

const Value* FindValue(const std::vector<std::pair<OSType, Value>>& values, OSType code) {
    for (const auto& [c, v] : values)
        if (c == code) return &v;
    return nullptr;
}

// Decides whether an update posts a change event, so values are compared by content. Object kinds
// match when the pointers are equal, both null included; otherwise both must be non-null and
// isEqual must agree.
bool SameValue(const Value& a, const Value& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case Value::kNone:
        return true;
    case Value::kBool:
    case Value::kInt:
        return a.i == b.i;
    case Value::kDate:
        return a.date == b.date;
    case Value::kData:
        return a.bytes == b.bytes;
    default:
        if (a.object.get() == b.object.get()) return true;
        return a.object && b.object && a.object->isEqual(b.object.get());
    }
}

// The key of a target: its file URI.
std::string KeyOfTarget(NodeRef target) {
    // A target without a path gets an empty key. SameItem ignores empty keys, so such an item can
    // be matched by its target node alone.
    const std::string path = AbsolutePath(target);
    return path.empty() ? std::string() : FileURIOfPath(path);
}

// Completes a spec before the containers' lock is taken (the lookups take the tree lock): the key
// of a target is its file URL; the name an item shows is the one given, the target's display
// name, else the key's last component.
SidebarItemSpec Completed(SidebarItemSpec spec) {
    if (spec.key.empty() && spec.target) spec.key = KeyOfTarget(spec.target);
    if (!spec.name.empty()) return spec;
    if (spec.target) {
        QOString* s = CopyDisplayName(spec.target);
        spec.name = s ? s->utf8() : std::string();
        if (s) s->release();
        if (!spec.name.empty()) return spec;
    }
    std::string_view key = spec.key;
    // Trailing slashes go first so that the last component is not empty: "a/b/" becomes "a/b" and
    // yields "b". A key without a slash is used whole, and a lone "/" is left by the loop but
    // yields an empty name.
    while (key.size() > 1 && key.back() == '/')
        key.remove_suffix(1);
    const size_t slash = key.rfind('/');
    spec.name = std::string(slash == std::string_view::npos ? key : key.substr(slash + 1));
    return spec;
}

Value TextValue(const std::string& text) {
    QOString* s = NewDisplayText(text);
    Value v = Value::Of(Value::kString, s);
    // The Value keeps its own hold on the text, so the reference from NewDisplayText is given back
    // here.
    if (s) s->release();
    return v;
}

// Writes the item's values into its node (what the layer's property reads answer).
void MirrorValues(const SidebarItem& item) {
    // The stripe lock is taken while the callers already hold the containers' lock. Keep that
    // order: taking the containers' lock with a stripe held could deadlock.
    std::lock_guard lock(StripeLock(item.node));
    VirtualState* v = FindVirtualState(item.node);
    // Cleared first so that codes dropped from the item also vanish from the node.
    v->values.clear();
    for (const auto& [code, value] : item.values)
        v->values[code] = value;
    const Value name = TextValue(item.name);
    // The item's name fills in for whichever of the two name codes is absent from its values; an
    // explicit value wins.
    if (!FindValue(item.values, kNodePropertyName)) v->values[kNodePropertyName] = name;
    if (!FindValue(item.values, kNodePropertyDisplayName)) v->values[kNodePropertyDisplayName] = name;
}

// Expects a completed spec and the containers' lock held. The new item owns one reference to its
// node and one to its target, but it is not listed yet: the caller must add it to both the vector
// and the node map.
ItemPtr MakeItem(NodeRef container, const SidebarItemSpec& spec) {
    auto item = std::make_shared<SidebarItem>();
    item->target = CopyNodeRef(spec.target);
    item->key = spec.key;
    item->name = spec.name;
    item->values = spec.values;
    NodeCreateNewVirtualNode(container, item->name.c_str(),
                             kNodeIsAlias | kNodeIsVisible | kNodeIsFullyFormed | spec.kinds, 0, &item->node);
    MirrorValues(*item);
    return item;
}

// Runs from the Posts destructor after the deletion events are out. Fields are cleared because
// other holders of the shared pointer could still look at them.
void ReleaseItem(const ItemPtr& item) {
    DisposeNode(item->target);
    item->target = nullptr;
    DisposeNode(item->node);
    item->node = nullptr;
}

// The events of one change, posted once the lock is given back.
struct Posts {
    struct Post {
        NodeEventKind kind;
        NodeRef child; // +1
        OSType code;
    };
    NodeRef container = nullptr;
    std::vector<Post> posts;
    bool listChanged = false;
    bool opened = false;
    std::vector<ItemPtr> released;

    // Takes a reference so the child outlives its removal from the list until the event has been
    // posted.
    void add(NodeEventKind kind, NodeRef child, OSType code = 0) {
        posts.push_back({kind, CopyNodeRef(child), code});
    }
    // Sends the single-item events in the order they were added, then at most one list update,
    // then the opening event, and wakes the queues once for the whole batch. References are
    // dropped last, since the events name those nodes. A Posts must be declared before the lock
    // guard in its scope: locals are destroyed in reverse order, so the mutex is released before
    // this runs.
    ~Posts() {
        bool any = false;
        for (const Post& p : posts) {
            if (p.kind == kNodeEventChanged) {
                PostChange(p.child, p.code, false);
            } else {
                PostEvent(p.kind, container, container, p.child, p.code, 0, false);
            }
            any = true;
        }
        if (listChanged) {
            PostEvent(kNodeEventChildListUpdated, container, container, nullptr, 0, 0, false);
            any = true;
        }
        if (opened) {
            PostEvent(kNodeEventOpenSyncCompleted, container, container, nullptr, 0, 0, false);
            any = true;
        }
        if (any) TickleQueues();
        for (const Post& p : posts)
            DisposeNode(p.child);
        for (const ItemPtr& item : released)
            ReleaseItem(item);
    }
};

void RemoveItemLocked(SidebarRegistry& r, SidebarContainerState& c, size_t index, Posts& posts) {
    // This shared pointer keeps the item alive through the two erasures below; it then moves to
    // `released`, so its nodes are given up only after the deletion event.
    ItemPtr item = c.items[index];
    c.items.erase(c.items.begin() + ptrdiff_t(index));
    r.items.erase(item->node);
    posts.add(kNodeEventChildDeleted, item->node);
    posts.listChanged = true;
    posts.released.push_back(std::move(item));
}

// Turns a requested index into an insertion point. With 3 items, 2 stays 2, while -1 and 7 both
// become 3, the end.
size_t Position(int32_t index, size_t count) {
    return index < 0 || size_t(index) > count ? count : size_t(index);
}

// Takes the values of the listed item to those of `spec`, noting each code that changed.
void UpdateItemLocked(SidebarItem& item, const SidebarItemSpec& spec, Posts& posts) {
    // Collects the codes that differ in either direction: new or altered ones from the spec, then
    // those the spec no longer has. With old values A=1, B=2 and new values A=1, C=3, it holds C
    // and then B.
    std::vector<OSType> changed;
    if (spec.name != item.name) {
        item.name = spec.name;
        changed.push_back(kNodePropertyName);
    }
    for (const auto& [code, value] : spec.values) {
        const Value* old = FindValue(item.values, code);
        if (!old || !SameValue(*old, value)) changed.push_back(code);
    }
    for (const auto& [code, value] : item.values)
        if (!FindValue(spec.values, code)) changed.push_back(code);
    item.values = spec.values;
    // A new target has its own event, separate from the value codes. A target lost because it was
    // unmounted is cleared without that event.
    if (spec.target != item.target) {
        DisposeNode(item.target);
        item.target = CopyNodeRef(spec.target);
        if (spec.target || !spec.targetUnmounted)
            posts.add(kNodeEventChanged, item.node, kNodePropertyAliasTargetChanged);
    }
    // An empty key in the spec means no new key, so the old one stays and can still match the item
    // once its target is gone.
    if (!spec.key.empty()) item.key = spec.key;
    // The node mirrors only the name and values, so a change of target or key alone needs no
    // rewriting.
    if (changed.empty()) return;
    MirrorValues(item);
    for (OSType code : changed)
        posts.add(kNodeEventChanged, item.node, code);
}

// The same target (an item follows its target's moves), or the same key.
bool SameItem(const SidebarItem& item, const SidebarItemSpec& spec) {
    // Two null targets do not count as the same item; those fall through to the key.
    if (spec.target && spec.target == item.target) return true;
    return !spec.key.empty() && item.key == spec.key;
}

// The container's node after attaching its store (outside the lock) on first use.
NodeRef UseContainer(OSType code) {
    SidebarRegistry& r = TheSidebarRegistry();
    SidebarBackingStore* attach = nullptr;
    NodeRef node = nullptr;
    bool populate = false;
    {
        std::lock_guard lock(r.lock);
        SidebarContainerState* c = StateOfCodeLocked(r, code);
        if (!c) return nullptr;
        node = c->node;
        if (!c->attached) {
            // Set under the lock, before the store is called, so that of several threads arriving
            // together just one attaches. The others return the node at once, possibly before the
            // items are in.
            c->attached = true;
            if (c->store && !c->scripted)
                attach = c->store;
            else
                populate = true;
        }
    }
    // Called without the lock because a store that fills its container through ReplaceSidebarItems
    // takes the same non-recursive mutex.
    if (attach) attach->Attach(node);
    // With no store to wait for, the container counts as populated straight away, though empty.
    if (populate) SetSidebarPopulated(node);
    return node;
}

// The container an item is listed in (borrowed: containers live for the process), or null.
NodeRef ContainerOfItem(NodeRef item) {
    SidebarRegistry& r = TheSidebarRegistry();
    std::lock_guard lock(r.lock);
    if (!r.items.count(item)) return nullptr;
    return PlaceOfItemLocked(r, item).first->node;
}

// Runs one request: the store asked first, then the change applied and its events posted, then
// the store told (also when the container refused it).
OSStatus RunSidebarRequest(SidebarRequest& request, NodeRef* outChild) {
    SidebarRegistry& r = TheSidebarRegistry();
    SidebarBackingStore* store = nullptr;
    {
        std::lock_guard lock(r.lock);
        SidebarContainerState* c = StateOfNodeLocked(r, request.container);
        if (!c) return kNodeParamErr;
        // A scripted container leaves `store` null, so the request is applied without asking or
        // telling anyone.
        if (!c->scripted) store = c->store;
    }
    // Asked before anything changes and without the lock. A refusal ends the request here, so
    // DidApply is not called for it.
    if (store)
        if (OSStatus refused = store->WillApply(request)) return refused;
    // Must come before the lock, because finding the path and display name takes the tree lock.
    if (request.kind == SidebarRequest::kAdd) request.addition = Completed(std::move(request.addition));
    NodeRef made = nullptr;
    OSStatus status = kNodeNoErr;
    // The change, under the lock; its events are posted once the lock is given back.
    [&] {
        // Declared ahead of the lock guard so its destructor, which posts the events, runs after
        // the mutex is released. The lambda exists to end both before DidApply is called below.
        Posts posts;
        posts.container = request.container;
        std::lock_guard lock(r.lock);
        // No null check is needed: the set of containers is fixed and this one was found above.
        SidebarContainerState* c = StateOfNodeLocked(r, request.container);
        switch (request.kind) {
        case SidebarRequest::kAdd: {
            const SidebarItemSpec& spec = request.addition;
            for (const ItemPtr& item : c->items)
                if (SameItem(*item, spec)) {
                    // These returns leave the lambda, not the function, so the store still hears
                    // of the failure through DidApply.
                    status = kNodeDuplicateNameErr;
                    return;
                }
            ItemPtr item = MakeItem(c->node, spec);
            c->items.insert(c->items.begin() + ptrdiff_t(Position(request.index, c->items.size())), item);
            r.items[item->node] = item;
            made = item->node;
            // Lets the store learn from DidApply which node was made for its request.
            request.item = made;
            posts.add(kNodeEventChildAdded, made);
            posts.listChanged = true;
            break;
        }
        case SidebarRequest::kRemove:
        case SidebarRequest::kMove:
        case SidebarRequest::kSetProperty: {
            size_t index = 0;
            for (; index < c->items.size(); ++index)
                if (c->items[index]->node == request.item) break;
            // The item was listed when the request was built, but another thread may have removed
            // it since, or the store may have done so in WillApply.
            if (index == c->items.size()) {
                status = kNodeNoVirtualChildErr;
                return;
            }
            if (request.kind == SidebarRequest::kRemove) {
                RemoveItemLocked(r, *c, index, posts);
            } else if (request.kind == SidebarRequest::kMove) {
                ItemPtr item = c->items[index];
                c->items.erase(c->items.begin() + ptrdiff_t(index));
                // The position counts places after the item has been taken out. Moving A to 2 in A
                // B C D leaves B C D and gives B C A D. Moving D to -1 gives 3, its old index, so
                // no list event is posted.
                const size_t to = Position(request.index, c->items.size());
                c->items.insert(c->items.begin() + ptrdiff_t(to), item);
                posts.listChanged = to != index;
            } else {
                SidebarItem& item = *c->items[index];
                // Starts from the item's present state and alters one thing, so UpdateItemLocked
                // finds just that difference and posts nothing when the value is the same.
                SidebarItemSpec spec{item.key, item.target, item.name, item.values};
                auto it = std::find_if(spec.values.begin(), spec.values.end(),
                                       [&](const auto& e) { return e.first == request.code; });
                // A text name goes to the item's own name field instead of its value list. For
                // other writes a value of kind none removes the code, and anything else replaces
                // or appends it.
                if (request.code == kNodePropertyName && request.value.kind == Value::kString) {
                    spec.name = static_cast<QOString*>(request.value.object.get())->utf8();
                } else if (request.value.kind == Value::kNone) {
                    if (it != spec.values.end()) spec.values.erase(it);
                } else if (it != spec.values.end()) {
                    it->second = request.value;
                } else {
                    spec.values.emplace_back(request.code, request.value);
                }
                UpdateItemLocked(item, spec, posts);
            }
            break;
        }
        }
        // The caller's reference is taken while the lock is still held, before another thread can
        // remove the new item and drop the list's reference.
        if (made) CopyNodeRef(made);
    }();
    // Comes after the events have been posted and with the lock free, so the store may call back
    // into the containers.
    if (store) store->DidApply(request, status);
    // The extra reference passes to the caller, or is given back when the caller did not ask for
    // the node.
    if (outChild)
        *outChild = made;
    else
        DisposeNode(made);
    return status;
}

} // namespace

std::string FileURIOfPath(std::string_view path) {
    const std::string bytes(path);
    // Letters, digits, "-._~" and the listed characters stay as they are; other bytes are
    // percent-encoded, non-ASCII ones included. The path "/a b/é" becomes "/a%20b/%C3%A9". Keys
    // are compared as plain strings, so changing this set would stop new keys from matching ones
    // already held.
    char* escaped = g_uri_escape_string(bytes.c_str(), "!$&'()*+,;=:@/", false);
    std::string uri = std::string("file://") + (escaped ? escaped : "");
    g_free(escaped);
    return uri;
}

SidebarItemSnapshot::SidebarItemSnapshot(const SidebarItemSnapshot& o)
    : item(CopyNodeRef(o.item)), target(CopyNodeRef(o.target)), key(o.key), name(o.name), values(o.values) {}

SidebarItemSnapshot& SidebarItemSnapshot::operator=(const SidebarItemSnapshot& o) {
    if (this == &o) return *this;
    // The new references are taken before the old ones are dropped: if both snapshots name the
    // same node, disposing first could destroy it.
    NodeRef i = CopyNodeRef(o.item), t = CopyNodeRef(o.target);
    DisposeNode(item);
    DisposeNode(target);
    item = i;
    target = t;
    key = o.key;
    name = o.name;
    values = o.values;
    return *this;
}

SidebarItemSnapshot::~SidebarItemSnapshot() {
    DisposeNode(item);
    DisposeNode(target);
}

NodeRef SidebarContainer(OSType code) {
    return UseContainer(code);
}

bool IsSidebarContainer(NodeRef node) {
    // The type test turns away file nodes without taking the lock or building the registry.
    if (!node || node->fType != NodeType::kVirtual) return false;
    SidebarRegistry& r = TheSidebarRegistry();
    std::lock_guard lock(r.lock);
    return StateOfNodeLocked(r, node) != nullptr;
}

bool IsSidebarItem(NodeRef node) {
    if (!node || node->fType != NodeType::kVirtual) return false;
    SidebarRegistry& r = TheSidebarRegistry();
    std::lock_guard lock(r.lock);
    return r.items.count(node) != 0;
}

// Only swaps the pointer: neither store is attached or detached here. A store set before the
// container's first use is attached by UseContainer; one set later is not attached by that route.
// A null result means either no earlier store or an unknown code.
SidebarBackingStore* SetSidebarBackingStore(OSType code, SidebarBackingStore* store) {
    SidebarRegistry& r = TheSidebarRegistry();
    std::lock_guard lock(r.lock);
    SidebarContainerState* c = StateOfCodeLocked(r, code);
    if (!c) return nullptr;
    SidebarBackingStore* previous = c->store;
    c->store = store;
    return previous;
}

void ReplaceSidebarItems(NodeRef container, const std::vector<SidebarItemSpec>& given) {
    std::vector<SidebarItemSpec> specs;
    specs.reserve(given.size());
    // Completed before the lock is taken, for the same reason as in RunSidebarRequest.
    for (const SidebarItemSpec& spec : given)
        specs.push_back(Completed(spec));
    SidebarRegistry& r = TheSidebarRegistry();
    Posts posts;
    posts.container = container;
    std::lock_guard lock(r.lock);
    SidebarContainerState* c = StateOfNodeLocked(r, container);
    if (!c) return;
    std::vector<ItemPtr> next;
    next.reserve(specs.size());
    // Marks old items already claimed, so each is matched at most once. If two specs fit one item,
    // the first takes it and the second gets a new item.
    std::vector<bool> kept(c->items.size(), false);
    std::vector<NodeRef> added;
    for (const SidebarItemSpec& spec : specs) {
        ItemPtr found;
        for (size_t i = 0; i < c->items.size(); ++i)
            if (!kept[i] && SameItem(*c->items[i], spec)) {
                kept[i] = true;
                found = c->items[i];
                break;
            }
        if (found) {
            // Matched items keep their node, so clients holding it see property changes rather
            // than a deletion and an addition.
            UpdateItemLocked(*found, spec, posts);
        } else {
            found = MakeItem(c->node, spec);
            r.items[found->node] = found;
            added.push_back(found->node);
        }
        next.push_back(std::move(found));
    }
    // Runs from the back so that an erasure does not shift the indexes still to be visited, which
    // must stay in step with `kept`. For A B C replaced by C D A, items 2 and 0 are kept and B at
    // 1 is removed; the events are B deleted, D added and one list update.
    for (size_t i = c->items.size(); i-- > 0;)
        if (!kept[i]) RemoveItemLocked(r, *c, i, posts);
    for (NodeRef node : added)
        posts.add(kNodeEventChildAdded, node);
    if (!added.empty()) posts.listChanged = true;
    // Reaching this point means nothing was added or removed, so both vectors have the same length
    // and can be compared by index. A B replaced by B A differs at 0 and posts a list update
    // alone.
    if (!posts.listChanged) {
        // The same items: a change of order alone is a change of the list.
        for (size_t i = 0; i < next.size(); ++i)
            if (next[i] != c->items[i]) {
                posts.listChanged = true;
                break;
            }
    }
    c->items = std::move(next);
}

void SetSidebarPopulated(NodeRef container) {
    SidebarRegistry& r = TheSidebarRegistry();
    Posts posts;
    posts.container = container;
    std::lock_guard lock(r.lock);
    SidebarContainerState* c = StateOfNodeLocked(r, container);
    // The opening events go out once; later calls do nothing until
    // UseScriptedSidebarContainerForTesting clears the flag.
    if (!c || c->populated) return;
    c->populated = true;
    posts.listChanged = true;
    posts.opened = true;
}

bool SidebarPopulated(NodeRef container) {
    SidebarRegistry& r = TheSidebarRegistry();
    std::lock_guard lock(r.lock);
    SidebarContainerState* c = StateOfNodeLocked(r, container);
    return c && c->populated;
}

// Returns a copy taken under the lock, so callers can walk it while the container changes. The
// references taken here are given back by each snapshot's destructor.
std::vector<SidebarItemSnapshot> SidebarItems(NodeRef container) {
    std::vector<SidebarItemSnapshot> out;
    SidebarRegistry& r = TheSidebarRegistry();
    std::lock_guard lock(r.lock);
    SidebarContainerState* c = StateOfNodeLocked(r, container);
    if (!c) return out;
    out.resize(c->items.size());
    for (size_t i = 0; i < c->items.size(); ++i) {
        const SidebarItem& item = *c->items[i];
        out[i].item = CopyNodeRef(item.node);
        out[i].target = CopyNodeRef(item.target);
        out[i].key = item.key;
        out[i].name = item.name;
        out[i].values = item.values;
    }
    return out;
}

bool AnswerSidebarAlias(NodeRef node, NodeRef* outTarget, OSStatus* status) {
    if (node->fType != NodeType::kVirtual) return false;
    SidebarRegistry& r = TheSidebarRegistry();
    std::lock_guard lock(r.lock);
    auto it = r.items.find(node);
    // False means the node is not a sidebar item and both outputs are untouched. A listed item
    // without a target is still answered with true, with kNodeNotFoundErr as the status.
    if (it == r.items.end()) return false;
    *outTarget = CopyNodeRef(it->second->target);
    *status = *outTarget ? kNodeNoErr : kNodeNotFoundErr;
    return true;
}

// Appends to `out` with one reference per child for the caller to release. For other folders it
// returns false and leaves both outputs alone.
bool ListSidebarChildren(NodeRef folder, std::vector<NodeRef>& out, bool* outPopulated) {
    SidebarRegistry& r = TheSidebarRegistry();
    std::lock_guard lock(r.lock);
    SidebarContainerState* c = StateOfNodeLocked(r, folder);
    if (!c) return false;
    out.reserve(out.size() + c->items.size());
    for (const ItemPtr& item : c->items)
        out.push_back(CopyNodeRef(item->node));
    *outPopulated = c->populated;
    return true;
}

// False means the node is not a listed item, and the status is not set. Otherwise the write goes
// through the store like any other edit, and its result, a refusal included, is in the status.
bool WriteSidebarItemProperty(NodeRef node, OSType code, const Value& value, OSStatus* status) {
    NodeRef container = ContainerOfItem(node);
    if (!container) return false;
    SidebarRequest request;
    request.kind = SidebarRequest::kSetProperty;
    request.container = container;
    request.item = node;
    request.code = code;
    request.value = value;
    *status = RunSidebarRequest(request, nullptr);
    return true;
}

void UseScriptedSidebarContainerForTesting(OSType code, bool scripted) {
    SidebarRegistry& r = TheSidebarRegistry();
    NodeRef node = nullptr;
    SidebarBackingStore* attach = nullptr;
    SidebarBackingStore* detach = nullptr;
    {
        std::lock_guard lock(r.lock);
        if (SidebarContainerState* c = StateOfCodeLocked(r, code)) detach = c->store;
    }
    // Outside the lock, and before the items are cleared, since a store may call back into the
    // container while it lets go.
    if (detach) detach->Detach();
    {
        Posts posts;
        std::lock_guard lock(r.lock);
        SidebarContainerState* c = StateOfCodeLocked(r, code);
        if (!c) return;
        node = posts.container = c->node;
        // Removal from the end keeps the index valid and posts a deletion for every item.
        while (!c->items.empty())
            RemoveItemLocked(r, *c, c->items.size() - 1, posts);
        c->scripted = scripted;
        // Set by hand so that UseContainer does not attach or populate a second time; clearing
        // `populated` lets the opening events be sent again.
        c->attached = true;
        c->populated = false;
        if (!scripted && c->store) attach = c->store;
    }
    // The block above has ended, so the deletions are already posted before a store starts
    // refilling the container.
    if (attach)
        attach->Attach(node);
    else
        SetSidebarPopulated(node);
}

} // namespace ns

using namespace ns;

OSStatus NodeFindVirtualChild(NodeRef container, NodeRef target, NodeRef* outChild) {
    if (!outChild) return kNodeParamErr;
    *outChild = nullptr;
    if (!container || !target) return kNodeParamErr;
    if (!IsSidebarContainer(container)) return kNodeParamErr;
    // Worked out before the lock because it needs the target's path. Nodes that are not file nodes
    // get no key and match by identity, either as an item's target or as the item itself.
    const std::string key = IsFileNode(target) ? KeyOfTarget(target) : std::string();
    SidebarRegistry& r = TheSidebarRegistry();
    std::lock_guard lock(r.lock);
    SidebarContainerState* c = StateOfNodeLocked(r, container);
    for (const ItemPtr& item : c->items)
        if (item->target == target || item->node == target || (!key.empty() && item->key == key)) {
            *outChild = CopyNodeRef(item->node);
            return kNodeNoErr;
        }
    return kNodeNoVirtualChildErr;
}

OSStatus NodeCreateNewVirtualChildAtIndexWithProperties(NodeRef container, NodeRef target, int32_t index,
                                                        NodePropertyListRef properties, NodeRef* outChild,
                                                        NodeRequestRef, uint32_t) {
    if (outChild) *outChild = nullptr;
    // -1 asks for the end of the list; lower values are refused here, while an index past the end
    // is accepted and later clamped by Position.
    if (!container || !IsSidebarContainer(container) || index < -1) return kNodeParamErr;
    SidebarRequest request;
    request.kind = SidebarRequest::kAdd;
    request.container = container;
    request.index = index;
    request.addition.target = target;
    if (properties) request.addition.values = PropertyListEntries(properties);
    // The kind text serves as the key only when there is no target; with one, Completed derives
    // the key from the target. The kind also stays among the values.
    if (const Value* kind = FindValue(request.addition.values, kNodePropertyKind);
        kind && kind->kind == Value::kString && !target)
        request.addition.key = static_cast<QOString*>(kind->object.get())->utf8();
    if (const Value* name = FindValue(request.addition.values, kNodePropertyName);
        name && name->kind == Value::kString) {
        request.addition.name = static_cast<QOString*>(name->object.get())->utf8();
        // Taken out of the values because MirrorValues prefers a stored name to the item's own:
        // left in, it would hide every later rename.
        request.addition.values.erase(
            std::find_if(request.addition.values.begin(), request.addition.values.end(),
                         [](const auto& e) { return e.first == kNodePropertyName; }));
    }
    // An item stands for a target, or for what its 'kind' names.
    if (!target && request.addition.key.empty()) return kNodeParamErr;
    return RunSidebarRequest(request, outChild);
}

OSStatus NodeRemoveVirtualNode(NodeRef item) {
    if (!item) return kNodeInvalidNodeErr;
    // The container is borrowed and may be used after the lock is released, as containers are
    // never destroyed. The item can still vanish before the request runs, which then answers
    // kNodeNoVirtualChildErr as well.
    NodeRef container = ContainerOfItem(item);
    if (!container) return kNodeNoVirtualChildErr;
    SidebarRequest request;
    request.kind = SidebarRequest::kRemove;
    request.container = container;
    request.item = item;
    return RunSidebarRequest(request, nullptr);
}

OSStatus NodeSetVirtualNodeIndex(NodeRef item, int32_t index) {
    if (!item) return kNodeInvalidNodeErr;
    // Same range as for adding: -1 moves the item to the end, and other indexes count positions
    // with the item itself left out.
    if (index < -1) return kNodeParamErr;
    NodeRef container = ContainerOfItem(item);
    if (!container) return kNodeNoVirtualChildErr;
    SidebarRequest request;
    request.kind = SidebarRequest::kMove;
    request.container = container;
    request.item = item;
    request.index = index;
    return RunSidebarRequest(request, nullptr);
}
