// The network: the shared network's servers and neighbourhoods, their share points, the sidebar's
// list of servers with a mounted share, connecting, mounting and unmounting. Every server, share
// and container is a virtual node whose children this file lists.
//
// Two backends fill the same model: GIO with the gvfs daemons (the "network:///" listing and its
// monitor, a server's listing, the volume monitor's mounts, mounting and unmounting), and the
// scripted network of tests (NSInternal.h), which reports what it was asked to do instead of
// reaching a server. All slow work runs on the network thread (a GLib main context of its own);
// events are posted from there.
#include "Platform/Graphics/IconRef.h"
#include "Platform/Graphics/PVIcon.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSVolumeMonitor.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Workspace/QOWorkspace.h"

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ns {

namespace {

// Ranks ('stgr'): neighbourhoods before servers before shares when sorted by kind.
constexpr int32_t kRankNeighbourhood = 1;
constexpr int32_t kRankServer = 2;
constexpr int32_t kRankShare = 3;

// Base flags of both network containers and of each server or neighbourhood, to which ServerFlags
// adds. Share points do not use them: AddShareLocked marks those as aliases instead of folders.
constexpr NodeKindFlags kContainerFlags =
    kNodeIsContainer | kNodeIsFolder | kNodeIsVisible | kNodeIsFullyFormed | kNodeBrowsesNetwork;

// A share point of one server. It is held by shared pointers, so work queued on the network thread
// and callbacks of GIO can go on using it after RemoveShare or RemoveServer took it out of the
// model. The name is its key within the server, and a non-empty mountPath is what makes it count
// as mounted.
struct Share {
    std::string name;       // bytes, as the network gives them
    std::string uri;        // escaped
    NodeRef node = nullptr; // owned
    std::string mountPath;  // empty while not mounted
    // Set under the network's lock when an alias request starts a mount, and cleared by
    // FinishMount whatever the outcome. While it is set, further requests get the placeholder
    // without starting a second mount.
    bool mounting = false;
    // Scripted outcome of a mount.
    OSStatus scriptedStatus = 0;
    // Becomes mountPath when a scripted mount ends with scriptedStatus 0. Until then the share
    // counts as not mounted.
    std::string scriptedPath;
};

// A server or neighbourhood of the shared network. The name is its key: AddServer keeps it unique
// in the list, and GioListShares finds the server again by it. State and user are mirrored in the
// node's property values, so change them through SetStateAndUser, which writes both.
struct Server {
    std::string name; // bytes
    std::string uri;  // escaped
    bool neighbourhood = false;
    NodeRef node = nullptr; // owned
    int32_t state = kNodeConnectionNone;
    std::string user;
    // True from the start on the scripted network, whose shares are handed over directly. On the
    // GIO side it turns true when the first listing is queued, not when that listing has ended.
    bool sharesListed = false;
    std::vector<std::shared_ptr<Share>> shares;
    // Scripted outcome of a connection.
    OSStatus connectStatus = 0;
    // The state a successful scripted connection gives the server.
    int32_t connectState = kNodeConnectionUser;
    // Compared with the password of a scripted answer. An empty one accepts whatever was typed.
    std::string password;
};

struct Network {
    std::mutex lock; // nothing calls out under it; of the layer's locks only a node's stripe lock is taken under it
    // Copied under the lock into each piece of queued work, so that an operation ends on the
    // backend it was started for even if the flag changes meanwhile.
    bool scripted = false;
    std::vector<std::shared_ptr<Server>> servers;
    // One line for each mount, connect, unmount or disconnect asked for, the verb followed by the
    // URI. It is written when the request is made, before the work is queued, and for both
    // backends.
    std::vector<std::string> requests;
    NodeMountQuestionHandler handler;
    bool browsing = false; // the GIO listing of the shared network runs
    // The reference from GioListNetwork, given up on the network thread when browsing is turned
    // off.
    GFileMonitor* monitor = nullptr;
};

// Made at first use and not freed, because the detached network thread may still use it while the
// process exits.
Network& TheNetwork() {
    static auto* const sNetwork = new Network;
    return *sNetwork;
}

NodeRef MakeContainer(const char* name, NodeKindFlags flags) {
    NodeRef made = nullptr;
    NodeCreateNewVirtualNode(nullptr, name, flags, 0, &made);
    return made;
}

// One node for the life of the process. Other code recognises the container by comparing pointers
// with this one, so it must not be made anew.
NodeRef SharedNetworkNode() {
    static NodeRef const sNode = MakeContainer("Network", kContainerFlags | kNodeIsSharedNetwork);
    return sNode;
}

// A node apart from the shared network's although name and flags are the same: ListNetworkChildren
// tells the two by pointer and lists here just the servers with a mounted share.
NodeRef SidebarNetworkNode() {
    static NodeRef const sNode = MakeContainer("Network", kContainerFlags | kNodeIsSharedNetwork);
    return sNode;
}

Value IconValue(const char* themeName) {
    PVIcon* icon = (new PVIcon)->initWithThemeIconNames({themeName});
    OpaqueIconRef* ref = (new OpaqueIconRef)->initWithIcon(icon, false);
    icon->release();
    Value v = Value::Of(Value::kObject, ref);
    ref->release();
    return v;
}

// Stores a property value of a virtual node under its stripe lock. A value of kind kNone removes
// the property, which is how an empty user name disappears from a server. The function may be
// called with the network's lock held, as AddServer does, since the order is network lock first,
// stripe lock second.
void SetValue(NodeRef node, OSType code, Value value) {
    std::lock_guard lock(StripeLock(node));
    if (value.kind == Value::kNone)
        FindVirtualState(node)->values.erase(code);
    else
        FindVirtualState(node)->values[code] = std::move(value);
}

// Names come as bytes of any kind, so the text goes through NewDisplayText: the bytes "a" and 0xFF
// become "a" and one replacement character instead of failing.
Value StringOf(std::string_view bytes) {
    QOString* s = NewDisplayText(bytes);
    Value v = Value::Of(Value::kString, s);
    if (s) s->release();
    return v;
}

// A virtual node named by the bytes given (any bytes: a NUL does not end them).
NodeRef MakeNamedNode(NodeRef parent, std::string_view name, NodeKindFlags flags) {
    NodeRef made = nullptr;
    NodeCreateNewVirtualNode(parent, "", flags, 0, &made);
    FindVirtualState(made)->name.assign(name.data(), name.size());
    return made;
}

// Neighbourhood and server exclude each other, while the two offers are added independently. The
// screen sharing flag is later the condition for OpenScreenShare.
NodeKindFlags ServerFlags(const ScriptedServer& s) {
    NodeKindFlags flags =
        kContainerFlags | (s.neighbourhood ? kNodeIsSharedNeighborhood : kNodeIsSharedServer);
    if (s.takesUserName) flags |= kNodeServerTakesUserName;
    if (s.screenSharing) flags |= kNodeServerOffersScreenSharing;
    return flags;
}

// Fills the property values of a new server from its fields, so node, neighbourhood, state and
// user have to be set first. It posts no events: AddServer calls it under the network's lock,
// before the server is in the list.
void SetServerValues(Server& server, bool takesUserName) {
    SetValue(server.node, kNodePropertyIcon,
             IconValue(server.neighbourhood ? "network-workgroup" : "network-server"));
    SetValue(server.node, kNodePropertySidebarIcon,
             IconValue(server.neighbourhood ? "network-workgroup" : "network-server"));
    SetValue(server.node, kNodePropertyRank,
             Value::Int(server.neighbourhood ? kRankNeighbourhood : kRankServer));
    SetValue(server.node, kNodePropertyConnectionState, Value::Int(server.state));
    SetValue(server.node, kNodePropertyServerUserName, server.user.empty() ? Value{} : StringOf(server.user));
    SetValue(server.node, kNodePropertyRequiresAuthentication, Value::Int(takesUserName ? 1 : 0));
    // A new server starts without mounts, since AddShareLocked leaves mountPath empty.
    // AfterMountChange changes this value from then on.
    SetValue(server.node, kNodePropertyMountedShares, Value::Int(0));
}

// Appends a share. The caller holds the network's lock and has made sure that the name is free
// where that matters; nothing is checked here and no event is posted. The reference returned
// points into the object owned by the shared pointer, so growth of the vector does not invalidate
// it.
Share& AddShareLocked(Server& server, const ScriptedShare& s) {
    auto share = std::make_shared<Share>();
    share->name = s.name;
    // Derived from the server's URI, which therefore has to be set before shares are added.
    share->uri = ShareURI(server.uri, s.name);
    share->scriptedStatus = s.mountStatus;
    share->scriptedPath = s.mountPath;
    // A share is an alias: its target is the root folder of the mount, which AnswerNetworkAlias
    // finds or starts to mount.
    NodeKindFlags flags = kNodeIsSharePoint | kNodeIsAlias | kNodeIsVisible | kNodeIsFullyFormed;
    share->node = MakeNamedNode(server.node, s.name, flags);
    SetValue(share->node, kNodePropertyIcon, IconValue("folder-remote"));
    SetValue(share->node, kNodePropertySidebarIcon, IconValue("folder-remote"));
    SetValue(share->node, kNodePropertyRank, Value::Int(kRankShare));
    server.shares.push_back(std::move(share));
    return *server.shares.back();
}

using ServerPtr = std::shared_ptr<Server>;
using SharePtr = std::shared_ptr<Share>;

// Compares names byte for byte, so case matters. The shared pointer returned keeps the server
// usable after the lock is released, even if it is removed meanwhile.
ServerPtr FindServerLocked(Network& n, std::string_view name) {
    for (auto& s : n.servers)
        if (s->name == name) return s;
    return nullptr;
}

ServerPtr ServerOfNodeLocked(Network& n, NodeRef node) {
    for (auto& s : n.servers)
        if (s->node == node) return s;
    return nullptr;
}

// Both halves of the pair are set or both are null, so callers need to test just the share.
std::pair<ServerPtr, SharePtr> ShareOfNodeLocked(Network& n, NodeRef node) {
    for (auto& s : n.servers)
        for (auto& sh : s->shares)
            if (sh->node == node) return {s, sh};
    return {nullptr, nullptr};
}

// Computed from the shares' paths rather than kept as a count, so it cannot drift from them. Code
// that changes a mount reads it before the change and hands the earlier answer to
// AfterMountChange.
bool HasMountLocked(const Server& s) {
    return std::any_of(s.shares.begin(), s.shares.end(),
                       [](const auto& sh) { return !sh->mountPath.empty(); });
}

// Reads, changes and writes the flags under one hold of the stripe lock, so that two changes of
// different flags cannot undo each other.
void SetKind(NodeRef node, NodeKindFlags flag, bool on) {
    std::lock_guard lock(StripeLock(node));
    VirtualState* v = FindVirtualState(node);
    v->flags = on ? (v->flags | flag) : (v->flags & ~flag);
}

// -- The network thread: a GLib main context of its own, on which GIO's asynchronous calls and
// the scripted outcomes run.

struct NetworkThread {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
};

// Starts the network thread at the first call and returns the same one afterwards.
NetworkThread& TheThread() {
    static NetworkThread* const sThread = [] {
        auto* t = new NetworkThread;
        t->context = g_main_context_new();
        t->loop = g_main_loop_new(t->context, false);
        std::mutex started;
        std::condition_variable ready;
        bool running = false;
        t->thread = std::thread([t, &started, &ready, &running] {
            pthread_setname_np(pthread_self(), "NetworkQueue");
            // GIO delivers the results of asynchronous calls and the signals of monitors to the
            // context that is the default of the calling thread. Without this push, callbacks of
            // mounts started here would go to the process's main context.
            g_main_context_push_thread_default(t->context);
            {
                std::lock_guard lock(started);
                running = true;
            }
            ready.notify_all();
            g_main_loop_run(t->loop);
        });
        std::unique_lock lock(started);
        ready.wait(lock, [&] { return running; });
        // Nothing stops the loop or joins the thread, and its record is not freed, so the thread
        // runs until the process ends.
        t->thread.detach();
        return t;
    }();
    return *sThread;
}

// Queues work for the network thread; pieces queued by one thread run in their order. Called on
// the network thread itself, GLib runs the work at once, inside this call. So do not call it with
// the network's lock held: the work usually takes that lock, which is not recursive.
void RunOnNetworkThread(std::function<void()> work) {
    // GLib carries just a pointer, so the function moves to the heap. The destroy notification
    // given below deletes it after the run.
    auto* heap = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        TheThread().context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            // Makes the source run once.
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// -- Events

void PostListed(NodeRef container, NodeRef child, NodeEventKind kind) {
    // The first event names the child that came or went, the second tells just that the
    // container's list changed. Callers must still hold a reference to the child here.
    PostEvent(kind, container, container, child, 0, 0, false);
    PostEvent(kNodeEventChildListUpdated, container, container, nullptr, 0, 0, false);
}

// Kind 2 is reported for the changed node itself: it is the event's parent as well as its child,
// so that the node's own custom node and its observers receive it.
void PostNodeChange(NodeRef node, OSType property, OSStatus status = 0, bool tickle = false) {
    PostEvent(kNodeEventChanged, node, node, node, property, status, tickle);
}

// Reports a change twice: to the server's own observers, and to those of the shared network as a
// change of one of its children.
void PostServerChange(NodeRef server, OSType property) {
    PostNodeChange(server, property);
    PostEvent(kNodeEventChildChanged, SharedNetworkNode(), SharedNetworkNode(), server, property, 0, false);
}

// What follows a change of a server's mounts: its mount mark, the sidebar's list.
void AfterMountChange(Network& n, Server& server, bool hadMount) {
    // Compares the server's mounts with hadMount, read before the change. With two mounted shares,
    // losing the first compares true with true and posts nothing; losing the second compares true
    // with false, sets the value to 0 and takes the server off the sidebar. Call it without the
    // network's lock, which it takes itself.
    bool hasMount;
    {
        std::lock_guard lock(n.lock);
        hasMount = HasMountLocked(server);
    }
    if (hasMount == hadMount) return;
    SetValue(server.node, kNodePropertyMountedShares, Value::Int(hasMount ? 1 : 0));
    PostServerChange(server.node, kNodePropertyMountedShares);
    PostListed(SidebarNetworkNode(), server.node, hasMount ? kNodeEventChildAdded : kNodeEventChildDeleted);
}

// Updates the model under the lock, then the node's values and observers outside it. An event is
// posted just for a change of state: a caller that may have changed the user alone posts that
// itself, as OpenServer does.
void SetStateAndUser(Server& server, int32_t state, const std::string& user) {
    bool stateChanged;
    {
        std::lock_guard lock(TheNetwork().lock);
        stateChanged = server.state != state;
        server.state = state;
        server.user = user;
    }
    SetValue(server.node, kNodePropertyConnectionState, Value::Int(state));
    SetValue(server.node, kNodePropertyServerUserName, user.empty() ? Value{} : StringOf(user));
    if (stateChanged) PostServerChange(server.node, kNodePropertyConnectionState);
}

// Finishes a mount on the network thread: the share's mount, its kind flag, the server's state,
// and kind 21 or 24 to the share's registrations.
void FinishMount(Server& server, Share& share, OSStatus status, const std::string& path) {
    Network& n = TheNetwork();
    bool hadMount;
    int32_t state;
    std::string user;
    {
        std::lock_guard lock(n.lock);
        // Has to be read before the path is stored below. Afterwards the first mount of a server
        // would look like no change, and the sidebar would not get the server.
        hadMount = HasMountLocked(server);
        // Cleared on failure too, so that the next alias request can start a new mount.
        share.mounting = false;
        if (status == 0) share.mountPath = path;
        state = server.state;
        user = server.user;
    }
    if (status == 0) {
        SetKind(share.node, kNodeIsMountedSharePoint, true);
        PostNodeChange(share.node, kNodePropertyConnectionState);
        // A share mounted without a connection made first leaves the server connected as a guest.
        // A state set earlier by OpenServer is kept.
        if (state == kNodeConnectionNone) SetStateAndUser(server, kNodeConnectionGuest, user);
        AfterMountChange(n, server, hadMount);
    }
    // Posted after path, flag and values are in place, so that an observer who resolves the alias
    // again on this event finds the mount. On failure it is the one event posted, and carries the
    // status.
    PostEvent(status == 0 ? kNodeEventAliasTargetReady : kNodeEventAliasTargetFailed, share.node, share.node,
              share.node, 0, status, false);
    TickleQueues();
}

// Counterpart of FinishMount, for unmounts that succeeded or whose mount was already gone. It
// clears the path first, then tells the share's observers and the sidebar.
void FinishUnmount(Server& server, Share& share) {
    Network& n = TheNetwork();
    bool hadMount;
    {
        std::lock_guard lock(n.lock);
        hadMount = HasMountLocked(server);
        share.mountPath.clear();
    }
    SetKind(share.node, kNodeIsMountedSharePoint, false);
    PostNodeChange(share.node, kNodePropertyConnectionState);
    AfterMountChange(n, server, hadMount);
    bool anyMount;
    int32_t state;
    {
        std::lock_guard lock(n.lock);
        anyMount = HasMountLocked(server);
        state = server.state;
    }
    // The end of the last mount ends the connection as well. With another share still mounted,
    // state and user stay as they are.
    if (!anyMount && state != kNodeConnectionNone) SetStateAndUser(server, kNodeConnectionNone, "");
    TickleQueues();
}

// -- The mount operation: its questions go to the installed handler; without one it is aborted.

struct AskContext {
    std::string serverName;
};

// Passes GIO's question for credentials on to the installed handler. The handler is copied under
// the lock and called outside it, so it may call back into this code or be replaced while it runs.
// GIO waits until the operation gets a reply, so each path has to end in one.
void AskPassword(GMountOperation* op, const char* message, const char* defaultUser, const char* defaultDomain,
                 GAskPasswordFlags flags, gpointer data) {
    NodeMountQuestionHandler handler;
    {
        std::lock_guard lock(TheNetwork().lock);
        handler = TheNetwork().handler;
    }
    if (!handler) {
        g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
        return;
    }
    NodeMountQuestion q;
    q.serverName = static_cast<AskContext*>(data)->serverName;
    q.message = message ? message : "";
    q.defaultUser = defaultUser ? defaultUser : "";
    q.defaultDomain = defaultDomain ? defaultDomain : "";
    q.asksUserName = flags & G_ASK_PASSWORD_NEED_USERNAME;
    q.asksPassword = flags & G_ASK_PASSWORD_NEED_PASSWORD;
    q.asksDomain = flags & G_ASK_PASSWORD_NEED_DOMAIN;
    q.offersAnonymous = flags & G_ASK_PASSWORD_ANONYMOUS_SUPPORTED;
    // Keeps the operation alive until the answer comes, which may be long after this function
    // returned. Each call of the answer function gives up this one reference, so the handler has
    // to answer exactly once, also when the user cancels.
    g_object_ref(op);
    handler(q, [op](const NodeMountAnswer& a) {
        // The answer reaches the operation on the network thread; the credentials go nowhere else.
        auto answer = std::make_shared<NodeMountAnswer>(a);
        RunOnNetworkThread([op, answer] {
            if (!answer->answered) {
                g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
            } else {
                g_mount_operation_set_anonymous(op, answer->anonymous);
                g_mount_operation_set_username(op, answer->user.c_str());
                g_mount_operation_set_password(op, answer->password.c_str());
                g_mount_operation_set_domain(op, answer->domain.c_str());
                g_mount_operation_reply(op, G_MOUNT_OPERATION_HANDLED);
            }
            g_object_unref(op);
        });
    });
}

// Questions with a list of choices do not reach the handler. The operation is ended at once, so
// that the mount fails instead of waiting for a reply.
void AskQuestion(GMountOperation* op, const char*, const char**, gpointer) {
    g_mount_operation_reply(op, G_MOUNT_OPERATION_ABORTED);
}

// Returns a reference that the caller gives up right after starting the mount or unmount, since
// GIO holds its own while the call runs.
GMountOperation* NewMountOperation(const std::string& serverName) {
    GMountOperation* op = g_mount_operation_new();
    auto* context = new AskContext{serverName};
    // Ties the context to the operation: it is deleted together with it, so the pointer handed to
    // the signal below stays valid as long as the signal can arrive.
    g_object_set_data_full(G_OBJECT(op), "rovan-ask", context,
                           [](gpointer p) { delete static_cast<AskContext*>(p); });
    g_signal_connect(op, "ask-password", G_CALLBACK(AskPassword), context);
    g_signal_connect(op, "ask-question", G_CALLBACK(AskQuestion), nullptr);
    return op;
}

// Maps a GIO error to a status; no error is 0. Errors of other domains and codes not named here
// become kNodeIOErr, for example G_IO_ERROR_TIMED_OUT.
OSStatus StatusOfError(const GError* error) {
    if (!error) return 0;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CANCELLED:
        case G_IO_ERROR_FAILED_HANDLED:
            return kNodeUserCanceledErr;
        case G_IO_ERROR_PERMISSION_DENIED:
            return kNodeAccessDeniedErr;
        case G_IO_ERROR_NOT_FOUND:
        case G_IO_ERROR_HOST_NOT_FOUND:
            return kNodeNotFoundErr;
        case G_IO_ERROR_NOT_SUPPORTED:
            return kNodeUnimplementedErr;
        default:
            break;
        }
    }
    return kNodeIOErr;
}

// The local folder of a mounted location (gvfs's FUSE folder, or a kernel mount's point).
std::string LocalPathOf(GFile* location) {
    // Null for a location without a local path, which becomes the empty string. The text belongs
    // to the caller and is freed here.
    char* path = g_file_get_path(location);
    std::string out = path ? path : "";
    g_free(path);
    return out;
}

// -- The scripted network's answers (on the network thread).

void ScriptedMount(Server& server, Share& share) {
    FinishMount(server, share, share.scriptedStatus, share.scriptedPath);
}

// Asks the installed handler in place of a real server. `done` gets null when there is no handler
// or the question was left unanswered; otherwise the pointer is valid during the call and must not
// be kept. Without a handler `done` runs inside this call, else as work on the network thread.
void AskScripted(Server& server, std::function<void(const NodeMountAnswer*)> done) {
    NodeMountQuestionHandler handler;
    {
        std::lock_guard lock(TheNetwork().lock);
        handler = TheNetwork().handler;
    }
    if (!handler) {
        done(nullptr);
        return;
    }
    NodeMountQuestion q;
    q.serverName = server.name;
    q.asksUserName = q.asksPassword = true;
    q.defaultUser = server.user;
    handler(q, [done](const NodeMountAnswer& a) {
        auto answer = std::make_shared<NodeMountAnswer>(a);
        RunOnNetworkThread([done, answer] { done(answer->answered ? answer.get() : nullptr); });
    });
}

// -- GIO: the shared network's listing and monitor.

void GioAddServer(GFileInfo* info) {
    const char* name = g_file_info_get_name(info);
    const char* display = g_file_info_get_display_name(info);
    const char* target = g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_STANDARD_TARGET_URI);
    // An entry without a target cannot be opened or listed, so it is left out.
    if (!name || !target) return;
    ScriptedServer s;
    // The display name becomes the server's key, so the removal of an entry has to look for the
    // display name too.
    s.name = display ? display : name;
    s.uri = target;
    // A location without a host (the whole Windows network) is a neighbourhood.
    GUri* uri = g_uri_parse(target, G_URI_FLAGS_ENCODED, nullptr);
    s.neighbourhood = !uri || !g_uri_get_host(uri) || !*g_uri_get_host(uri);
    if (uri) g_uri_unref(uri);
    AddServer(s);
}

// Lists the shared network once and then watches it. The calls block, which is why they run on the
// network thread. A listing that fails leaves e null, and the monitor is still set up. An entry
// that is both listed and reported as created is added once, since AddServer answers the existing
// node for a known name.
void GioListNetwork() {
    GFile* root = g_file_new_for_uri("network:///");
    GError* error = nullptr;
    GFileEnumerator* e =
        g_file_enumerate_children(root, "standard::name,standard::display-name,standard::target-uri",
                                  G_FILE_QUERY_INFO_NONE, nullptr, &error);
    if (e) {
        while (GFileInfo* info = g_file_enumerator_next_file(e, nullptr, nullptr)) {
            GioAddServer(info);
            g_object_unref(info);
        }
        g_object_unref(e);
    }
    g_clear_error(&error);
    // Created on the network thread, so its signals arrive there, one after the other with the
    // rest of the work.
    GFileMonitor* monitor = g_file_monitor_directory(root, G_FILE_MONITOR_NONE, nullptr, nullptr);
    if (monitor) {
        g_signal_connect(
            monitor, "changed",
            G_CALLBACK(+[](GFileMonitor*, GFile* file, GFile*, GFileMonitorEvent event, gpointer) {
                if (event == G_FILE_MONITOR_EVENT_CREATED) {
                    // The event brings just the file, so name and target are read anew before the
                    // server is added.
                    GFileInfo* info =
                        g_file_query_info(file, "standard::name,standard::display-name,standard::target-uri",
                                          G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
                    if (info) {
                        GioAddServer(info);
                        g_object_unref(info);
                    }
                } else if (event == G_FILE_MONITOR_EVENT_DELETED) {
                    // The display name is the key the server was added under. When it can no
                    // longer be read, the base name is tried; a name that is not in the model
                    // changes nothing.
                    GFileInfo* info = g_file_query_info(file, "standard::display-name",
                                                        G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
                    char* base = g_file_get_basename(file);
                    RemoveServer(info ? g_file_info_get_display_name(info) : (base ? base : ""));
                    g_free(base);
                    if (info) g_object_unref(info);
                }
            }),
            nullptr);
        std::lock_guard lock(TheNetwork().lock);
        TheNetwork().monitor = monitor;
    }
    g_object_unref(root);
}

// A server's shares, listed once from its location.
void GioListShares(const ServerPtr& serverPtr) {
    Server& server = *serverPtr;
    GFile* location = g_file_new_for_uri(server.uri.c_str());
    GFileEnumerator* e = g_file_enumerate_children(location, "standard::name,standard::display-name",
                                                   G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    // Collected first and added after the enumeration is closed. AddShare takes the network's lock
    // for each share, so the lock is not held while the server is being read.
    std::vector<ScriptedShare> found;
    if (e) {
        while (GFileInfo* info = g_file_enumerator_next_file(e, nullptr, nullptr)) {
            const char* display = g_file_info_get_display_name(info);
            if (display) found.push_back(ScriptedShare{display, "", 0});
            g_object_unref(info);
        }
        g_object_unref(e);
    }
    g_object_unref(location);
    // The server is looked up by name for each share, so one that was removed during the listing
    // gets no shares. Shares already known are not added again.
    for (const ScriptedShare& s : found)
        AddShare(server.name, s);
}

// Tells whether GIO can open the "network" scheme. It is asked once and the answer kept for the
// life of the process.
bool GvfsRuns() {
    static const bool sRuns = [] {
        const char* const* schemes = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
        for (; schemes && *schemes; ++schemes)
            if (strcmp(*schemes, "network") == 0) return true;
        return false;
    }();
    return sRuns;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// URIs: every component escaped by GLib, never joined as text.

std::string ServerURI(std::string_view host) {
    char* escaped = g_uri_escape_bytes(reinterpret_cast<const guint8*>(host.data()), host.size(), nullptr);
    char* uri = g_uri_join(G_URI_FLAGS_ENCODED, "smb", nullptr, escaped, -1, "/", nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    g_free(escaped);
    return out;
}

std::string ShareURI(std::string_view serverURI, std::string_view share) {
    // The host stays escaped as it is (a NetBIOS name, not a DNS one).
    constexpr GUriFlags kFlags = GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS);
    GUri* base = g_uri_parse(std::string(serverURI).c_str(), kFlags, nullptr);
    if (!base) return "";
    char* escaped = g_uri_escape_bytes(reinterpret_cast<const guint8*>(share.data()), share.size(), nullptr);
    std::string path = "/";
    path += escaped;
    path += "/";
    g_free(escaped);
    char* uri = g_uri_join(kFlags, g_uri_get_scheme(base), g_uri_get_userinfo(base), g_uri_get_host(base),
                           g_uri_get_port(base), path.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    g_uri_unref(base);
    return out;
}

std::string ScreenShareURI(std::string_view host) {
    char* escaped = g_uri_escape_bytes(reinterpret_cast<const guint8*>(host.data()), host.size(), nullptr);
    char* uri = g_uri_join(G_URI_FLAGS_ENCODED, "vnc", nullptr, escaped, -1, "", nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    g_free(escaped);
    return out;
}

// ---------------------------------------------------------------------------------------------
// The model

NodeRef AddServer(const ScriptedServer& s) {
    // Adds a server found by GIO or given by a test. The node returned is the model's own, without
    // a reference for the caller.
    Network& n = TheNetwork();
    NodeRef node;
    {
        std::lock_guard lock(n.lock);
        // A known name changes nothing and posts nothing, even if the other fields differ.
        if (ServerPtr existing = FindServerLocked(n, s.name)) return existing->node;
        auto server = std::make_shared<Server>();
        server->name = s.name;
        server->uri = s.uri.empty() ? ServerURI(s.name) : s.uri;
        server->neighbourhood = s.neighbourhood;
        server->state = s.state;
        server->user = s.user;
        server->connectStatus = s.connectStatus;
        server->connectState = s.connectState;
        server->password = s.password;
        server->node = MakeNamedNode(SharedNetworkNode(), s.name, ServerFlags(s));
        SetServerValues(*server, s.takesUserName);
        // The scripted network's shares come with the server or through AddShare, so there is
        // nothing to list. With GIO this is false, and the first ListNetworkChildren starts the
        // listing.
        server->sharesListed = n.scripted;
        for (const ScriptedShare& sh : s.shares)
            AddShareLocked(*server, sh);
        node = server->node;
        // Last step under the lock, so that whoever finds the server in the list sees it complete.
        n.servers.push_back(std::move(server));
    }
    // Posted after the lock is released, because nothing may call out under it.
    PostListed(SharedNetworkNode(), node, kNodeEventChildAdded);
    TickleQueues();
    return node;
}

void RemoveServer(std::string_view name) {
    Network& n = TheNetwork();
    std::shared_ptr<Server> gone;
    {
        std::lock_guard lock(n.lock);
        auto it =
            std::find_if(n.servers.begin(), n.servers.end(), [&](const auto& s) { return s->name == name; });
        if (it == n.servers.end()) return;
        // Taken out under the lock, so of two callers removing the same name one gets the server
        // and the other finds none. The local pointer keeps it alive for the events below.
        gone = std::move(*it);
        n.servers.erase(it);
    }
    const bool hadMount = HasMountLocked(*gone);
    // The events go out before the node references are given up at the end, so the nodes they name
    // are still valid.
    PostListed(SharedNetworkNode(), gone->node, kNodeEventChildDeleted);
    if (hadMount) PostListed(SidebarNetworkNode(), gone->node, kNodeEventChildDeleted);
    TickleQueues();
    // The nodes stay valid for their holders; the model lets go of its references.
    for (auto& sh : gone->shares)
        DisposeNode(sh->node);
    DisposeNode(gone->node);
}

// Answers null for an unknown server and the existing node for a share already known; events are
// posted just for a new share. As with AddServer, the caller gets no reference.
NodeRef AddShare(std::string_view serverName, const ScriptedShare& s) {
    Network& n = TheNetwork();
    NodeRef server, share;
    {
        std::lock_guard lock(n.lock);
        ServerPtr found = FindServerLocked(n, serverName);
        if (!found) return nullptr;
        for (auto& sh : found->shares)
            if (sh->name == s.name) return sh->node;
        share = AddShareLocked(*found, s).node;
        server = found->node;
    }
    PostListed(server, share, kNodeEventChildAdded);
    TickleQueues();
    return share;
}

void RemoveShare(std::string_view serverName, std::string_view shareName) {
    Network& n = TheNetwork();
    SharePtr gone;
    ServerPtr server;
    bool hadMount = false;
    {
        std::lock_guard lock(n.lock);
        server = FindServerLocked(n, serverName);
        if (!server) return;
        // Read before the share is erased. If it was the server's one mounted share,
        // AfterMountChange then sees the difference and takes the server off the sidebar.
        hadMount = HasMountLocked(*server);
        auto it = std::find_if(server->shares.begin(), server->shares.end(),
                               [&](const auto& sh) { return sh->name == shareName; });
        if (it == server->shares.end()) return;
        gone = std::move(*it);
        server->shares.erase(it);
    }
    PostListed(server->node, gone->node, kNodeEventChildDeleted);
    AfterMountChange(n, *server, hadMount);
    TickleQueues();
    DisposeNode(gone->node);
}

// Lists the children of a container or server into `out`, each with a reference the caller gives
// up. False means that the folder is neither a container nor a server of the network and `out` is
// untouched.
bool ListNetworkChildren(NodeRef folder, NodeRequestRef request, std::vector<NodeRef>& out) {
    Network& n = TheNetwork();
    if (folder == SharedNetworkNode() || folder == SidebarNetworkNode()) {
        std::lock_guard lock(n.lock);
        for (auto& s : n.servers)
            if (folder == SharedNetworkNode() || HasMountLocked(*s)) out.push_back(CopyNodeRef(s->node));
        return true;
    }
    ServerPtr server;
    {
        std::lock_guard lock(n.lock);
        server = ServerOfNodeLocked(n, folder);
        if (!server) return false;
        if (server->sharesListed) {
            for (auto& sh : server->shares)
                out.push_back(CopyNodeRef(sh->node));
            return true;
        }
        // Set before the work is queued, under the same hold of the lock as the test above, so
        // that two callers cannot both start a listing.
        server->sharesListed = true;
    }
    // A server's shares are listed once, on the network thread; a listing without a request waits
    // for it, one with a request answers what is known and the shares arrive as events.
    auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    // Flag, mutex and condition are shared with the queued work because a call with a request
    // returns without waiting; locals would be gone when the work runs.
    auto finished = std::make_shared<bool>(false);
    RunOnNetworkThread([server, done, finished] {
        GioListShares(server);
        {
            std::lock_guard lock(done->first);
            *finished = true;
        }
        done->second.notify_all();
    });
    // Waits with the network's lock released, since AddShare needs it to store what was found. On
    // the network thread the work has already run inside RunOnNetworkThread, so the flag is set
    // and the wait ends at once.
    if (!request) {
        std::unique_lock lock(done->first);
        done->second.wait(lock, [&] { return *finished; });
        // Taken while the listing's own mutex is held. The network thread takes that mutex after
        // GioListShares has returned and holds no model lock then, so the two cannot block each
        // other.
        std::lock_guard modelLock(n.lock);
        for (auto& sh : server->shares)
            out.push_back(CopyNodeRef(sh->node));
    }
    return true;
}

NodeRef CopyNetworkSpecialFolder(OSType code) {
    if (code == kNodeSpecialFolderNetwork) return CopyNodeRef(SharedNetworkNode());
    if (code == kNodeSpecialFolderSidebarNetwork) return CopyNodeRef(SidebarNetworkNode());
    return nullptr;
}

// Resolves a share point to the folder of its mount. False means the node is no share and neither
// output was touched. For a share the answer is one of three: the mounted folder, kNodeNotFoundErr
// when mounting is not allowed, or a placeholder while the mount runs in the background.
bool AnswerNetworkAlias(NodeRef node, NodeRequestRef request, NodeRequestOptions options, NodeRef* outTarget,
                        OSStatus* status) {
    if (node->fType != NodeType::kVirtual) return false;
    Network& n = TheNetwork();
    std::string mountPath;
    bool startMount = false;
    ServerPtr server;
    SharePtr share;
    {
        std::lock_guard lock(n.lock);
        std::tie(server, share) = ShareOfNodeLocked(n, node);
        if (!share) return false;
        mountPath = share->mountPath;
        // A mount is started just when there is a request, the 0x8000 bit is set and the caller
        // did not ask for known values alone. Test and mark happen under one hold of the lock: of
        // two such requests, the first finds mounting false and starts, the second finds it true
        // and gets the placeholder only.
        if (mountPath.empty() && request && (options & 0x8000) && !(options & kNodeOptionKnownOnly)) {
            startMount = !share->mounting;
            share->mounting = true;
        }
    }
    if (!mountPath.empty()) {
        OSStatus s = kNodeNoErr;
        // The path was copied under the lock and is resolved outside it, since making a node for a
        // path leaves the model.
        NodeRef target = CopyNodeForPath(mountPath, false, &s);
        *outTarget = target;
        *status = target ? kNodeNoErr : (s ? s : kNodeNotFoundErr);
        return true;
    }
    if (!request || !(options & 0x8000) || (options & kNodeOptionKnownOnly)) {
        // Not mounted, and nothing may reach the server: no target yet.
        *status = kNodeNotFoundErr;
        return true;
    }
    // Mounting starts in the background; the request gets a task and the answer is a placeholder.
    static NodeRef const sPlaceholder = [] {
        // One placeholder serves all shares; each caller gets a reference of its own to it.
        NodeRef made = nullptr;
        NodeCreateNewVirtualNode(nullptr, "placeholder", kNodeIsPlaceholderAliasTarget, 0, &made);
        return made;
    }();
    SetRequestTask(request, NewTask());
    *outTarget = CopyNodeRef(sPlaceholder);
    *status = kNodeNoErr;
    if (startMount) {
        std::string uri, serverName;
        bool scripted;
        {
            std::lock_guard lock(n.lock);
            uri = share->uri;
            serverName = server->name;
            scripted = n.scripted;
            n.requests.push_back("mount " + uri);
        }
        // Captures the shared pointers by value, so server and share outlive a removal from the
        // model until the mount has ended.
        RunOnNetworkThread([server, share, uri, serverName, scripted] {
            if (scripted) {
                ScriptedMount(*server, *share);
                return;
            }
            GFile* location = g_file_new_for_uri(uri.c_str());
            GMountOperation* op = NewMountOperation(serverName);
            struct Pending {
                ServerPtr server;
                SharePtr share;
            };
            // Returns at once and leaves the network thread free for other work and for the user's
            // answer. The callback comes back on this thread, whose default context was current at
            // the start.
            g_file_mount_enclosing_volume(
                location, G_MOUNT_MOUNT_NONE, op, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    // Takes back the record allocated for the call, so it is freed on each way
                    // out.
                    std::unique_ptr<Pending> p(static_cast<Pending*>(data));
                    GError* error = nullptr;
                    g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error);
                    // A location mounted already is what was wanted. With the error cleared the
                    // status becomes 0, and the folder is read from the location as after a fresh
                    // mount.
                    if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED))
                        g_clear_error(&error);
                    const OSStatus s = StatusOfError(error);
                    g_clear_error(&error);
                    FinishMount(*p->server, *p->share, s, s == 0 ? LocalPathOf(G_FILE(source)) : "");
                },
                new Pending{server, share});
            g_object_unref(op);
            g_object_unref(location);
        });
    }
    return true;
}

// Starts a connection and returns. kNodeNoErr means that the node is a server and the attempt is
// queued; the outcome follows as a change event of the server's node.
OSStatus OpenServer(NodeRef node) {
    Network& n = TheNetwork();
    ServerPtr server;
    std::string uri;
    bool scripted;
    {
        std::lock_guard lock(n.lock);
        server = ServerOfNodeLocked(n, node);
        if (!server) return kNodeParamErr;
        uri = server->uri;
        scripted = n.scripted;
        n.requests.push_back("connect " + uri);
    }
    RunOnNetworkThread([server, uri, scripted] {
        if (scripted) {
            AskScripted(*server, [server](const NodeMountAnswer* answer) {
                // With a stored password "a", the answer "b" is refused and "a" accepted; with an
                // empty stored one nothing is refused.
                const bool refused =
                    answer && !server->password.empty() && answer->password != server->password;
                if (!answer || server->connectStatus != 0 || refused) {
                    // A missing answer comes before a refused password, and both before the
                    // scripted status, so a cancelled question is reported as cancelled even where
                    // the connection was set to fail.
                    const OSStatus s = !answer   ? kNodeUserCanceledErr
                                       : refused ? kNodeAccessDeniedErr
                                                 : server->connectStatus;
                    PostNodeChange(server->node, kNodePropertyConnectionState, s, true);
                    return;
                }
                SetStateAndUser(*server, server->connectState, answer->anonymous ? "" : answer->user);
                // SetStateAndUser posts just changes of state. This event tells of the new user
                // when the server was connected before.
                PostServerChange(server->node, kNodePropertyServerUserName);
                TickleQueues();
            });
            return;
        }
        GFile* location = g_file_new_for_uri(uri.c_str());
        GMountOperation* op = NewMountOperation(server->name);
        g_file_mount_enclosing_volume(
            location, G_MOUNT_MOUNT_NONE, op, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // The shared pointer was copied to the heap for the C callback. Owning it here
                // frees it on both the failing and the successful way out.
                std::unique_ptr<ServerPtr> srv(static_cast<ServerPtr*>(data));
                GError* error = nullptr;
                g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error);
                const OSStatus s = StatusOfError(error);
                g_clear_error(&error);
                if (s != 0) {
                    PostNodeChange((*srv)->node, kNodePropertyConnectionState, s, true);
                    return;
                }
                SetStateAndUser(**srv, kNodeConnectionUser, g_get_user_name());
                TickleQueues();
            },
            new ServerPtr(server));
        g_object_unref(op);
        g_object_unref(location);
    });
    return kNodeNoErr;
}

OSStatus OpenScreenShare(NodeRef node) {
    std::string host;
    {
        Network& n = TheNetwork();
        std::lock_guard lock(n.lock);
        ServerPtr server = ServerOfNodeLocked(n, node);
        // Shares, containers and servers without the offer are refused with the same error.
        if (!server || !(FindVirtualState(node)->flags & kNodeServerOffersScreenSharing))
            return kNodeParamErr;
        host = server->name;
    }
    // Releases the autoreleased string and URL on return, so the function also works on threads
    // without a pool of their own.
    QOAutoreleasePool pool;
    const std::string uri = ScreenShareURI(host);
    QOURL* url = QOURL::URLWithString(QOString::stringWithUTF8String(uri.c_str()));
    if (!url) return kNodeParamErr;
    QOWorkspace::sharedWorkspace()->openURL(url);
    return kNodeNoErr;
}

namespace {

// Queues the unmount of one share. It takes the network's lock, so callers collect their shares
// under the lock and call this after releasing it.
void UnmountShare(const ServerPtr& server, const SharePtr& share) {
    Network& n = TheNetwork();
    bool scripted;
    std::string uri, path;
    {
        std::lock_guard lock(n.lock);
        scripted = n.scripted;
        uri = share->uri;
        // Copied under the lock because the network thread changes the path when mounts end.
        path = share->mountPath;
        n.requests.push_back("unmount " + uri);
    }
    ServerPtr srv = server;
    SharePtr sh = share;
    RunOnNetworkThread([srv, sh, scripted, path] {
        if (scripted) {
            FinishUnmount(*srv, *sh);
            return;
        }
        GFile* location = g_file_new_for_path(path.c_str());
        GMount* mount = g_file_find_enclosing_mount(location, nullptr, nullptr);
        g_object_unref(location);
        // No mount at the path means that it has gone already, for instance unmounted elsewhere.
        // The model just catches up.
        if (!mount) {
            FinishUnmount(*srv, *sh);
            return;
        }
        GMountOperation* op = NewMountOperation(srv->name);
        struct Pending {
            ServerPtr server;
            SharePtr share;
        };
        g_mount_unmount_with_operation(
            mount, G_MOUNT_UNMOUNT_NONE, op, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> p(static_cast<Pending*>(data));
                GError* error = nullptr;
                // The model changes when GIO reports success. On an error the share stays marked
                // as mounted.
                if (g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &error))
                    FinishUnmount(*p->server, *p->share);
                g_clear_error(&error);
            },
            new Pending{srv, sh});
        g_object_unref(op);
        g_object_unref(mount);
    });
}

} // namespace

// Disconnects a server by unmounting its mounted shares, or unmounts a single share. A share that
// is not mounted needs no work and gives kNodeNoErr; other nodes give kNodeParamErr.
OSStatus DisconnectShare(NodeRef node) {
    Network& n = TheNetwork();
    std::vector<std::pair<ServerPtr, SharePtr>> mounted;
    ServerPtr server;
    {
        std::lock_guard lock(n.lock);
        server = ServerOfNodeLocked(n, node);
        if (server) {
            n.requests.push_back("disconnect " + server->uri);
            for (auto& sh : server->shares)
                if (!sh->mountPath.empty()) mounted.push_back({server, sh});
        } else {
            auto [srv, sh] = ShareOfNodeLocked(n, node);
            if (!sh) return kNodeParamErr;
            if (!sh->mountPath.empty()) mounted.push_back({srv, sh});
        }
    }
    for (auto& [srv, sh] : mounted)
        UnmountShare(srv, sh);
    // Without a mounted share no FinishUnmount will run to reset state and user, so it is done
    // here. Otherwise the unmount of the last share does it.
    if (server && mounted.empty()) {
        RunOnNetworkThread([server] {
            SetStateAndUser(*server, kNodeConnectionNone, "");
            TickleQueues();
        });
    }
    return kNodeNoErr;
}

// Accepts a server, a share, or the root folder of a share's mount. Servers and shares without
// mounts give kNodeNoErr, as there is nothing to undo.
OSStatus UnmountNetworkNode(NodeRef node) {
    Network& n = TheNetwork();
    std::vector<std::pair<ServerPtr, SharePtr>> mounted;
    // Worked out before the lock is taken, because nothing may call out under it.
    const std::string path = node->fType == NodeType::kFile ? AbsolutePath(node) : std::string();
    {
        std::lock_guard lock(n.lock);
        if (ServerPtr server = ServerOfNodeLocked(n, node)) {
            for (auto& sh : server->shares)
                if (!sh->mountPath.empty()) mounted.push_back({server, sh});
        } else if (auto [srv, sh] = ShareOfNodeLocked(n, node); sh) {
            if (!sh->mountPath.empty()) mounted.push_back({srv, sh});
        } else if (node->fType == NodeType::kFile) {
            // The root folder of a share's mount.
            for (auto& s : n.servers)
                for (auto& shp : s->shares)
                    if (!shp->mountPath.empty() && shp->mountPath == path) mounted.push_back({s, shp});
            // Not a failure for NodeVolumeUnmount: this status tells it that the folder belongs to
            // no share, and that it should try the local volumes.
            if (mounted.empty()) return kNodeUnimplementedErr;
        } else {
            return kNodeParamErr;
        }
    }
    for (auto& [srv, sh] : mounted)
        UnmountShare(srv, sh);
    return kNodeNoErr;
}

// Has three answers: no value for a node that is not a share, an empty string for a share that is
// not mounted, and else the mount's folder. Callers have to tell the first two apart.
std::optional<std::string> MountPointOfShare(NodeRef node) {
    Network& n = TheNetwork();
    std::lock_guard lock(n.lock);
    auto found = ShareOfNodeLocked(n, node);
    if (!found.second) return std::nullopt;
    const SharePtr& share = found.second;
    return share->mountPath;
}

void SetNetworkBrowsing(bool on) {
    Network& n = TheNetwork();
    {
        std::lock_guard lock(n.lock);
        // The scripted network has nothing to browse, and repeating the current setting must not
        // start a second listing and monitor.
        if (n.scripted || on == n.browsing) return;
        n.browsing = on;
    }
    if (!GvfsRuns()) return;
    // On and off are queued in order, so an off that follows an on finds the monitor which that on
    // stored. Turning browsing off ends the watching; servers found so far stay in the model.
    RunOnNetworkThread([on] {
        if (on) {
            GioListNetwork();
            return;
        }
        GFileMonitor* monitor;
        {
            std::lock_guard lock(TheNetwork().lock);
            // Taken out under the lock and cancelled outside it.
            monitor = std::exchange(TheNetwork().monitor, nullptr);
        }
        if (monitor) {
            g_file_monitor_cancel(monitor);
            g_object_unref(monitor);
        }
    });
}

// An empty handler is allowed: questions of mounts are then aborted, and scripted connections end
// as cancelled. A question already passed on stays with the handler it was given to.
void SetMountQuestionHandler(NodeMountQuestionHandler handler) {
    std::lock_guard lock(TheNetwork().lock);
    TheNetwork().handler = std::move(handler);
}

// ---------------------------------------------------------------------------------------------
// Tests

void UseScriptedNetworkForTesting(bool scripted) {
    Network& n = TheNetwork();
    // The names are copied first because RemoveServer takes the lock and changes the list. Servers
    // are removed whichever way the switch goes, so no server of one backend is left for the
    // other.
    std::vector<std::string> names;
    {
        std::lock_guard lock(n.lock);
        n.scripted = scripted;
        for (auto& s : n.servers)
            names.push_back(s->name);
        n.requests.clear();
    }
    for (const std::string& name : names)
        RemoveServer(name);
}

// Sets or, with an empty path, clears a share's mount through the same functions as real mounts,
// so the same events follow. It returns before the change is made; DrainNetworkForTesting waits
// for it.
void SetScriptedShareMountedForTesting(NodeRef shareNode, const std::string& path) {
    Network& n = TheNetwork();
    ServerPtr server;
    SharePtr share;
    {
        std::lock_guard lock(n.lock);
        std::tie(server, share) = ShareOfNodeLocked(n, shareNode);
        if (!share) return;
    }
    if (path.empty())
        RunOnNetworkThread([server, share] { FinishUnmount(*server, *share); });
    else
        RunOnNetworkThread([server, share, path] { FinishMount(*server, *share, 0, path); });
}

std::vector<std::string> TakeNetworkRequestsForTesting() {
    Network& n = TheNetwork();
    std::lock_guard lock(n.lock);
    return std::exchange(n.requests, {});
}

// Waits until the work queued before this call has run, which holds because pieces of equal
// priority run in order. Mounts still under way in GIO and work queued later are not waited for.
void DrainNetworkForTesting() {
    auto state = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto done = std::make_shared<bool>(false);
    RunOnNetworkThread([state, done] {
        {
            std::lock_guard lock(state->first);
            *done = true;
        }
        state->second.notify_all();
    });
    std::unique_lock lock(state->first);
    state->second.wait(lock, [&] { return *done; });
}

} // namespace ns

using namespace ns;

void NodeSetMountQuestionHandler(NodeMountQuestionHandler handler) {
    SetMountQuestionHandler(std::move(handler));
}

// The request and the options are not used; the outcome comes as an event of the node.
OSStatus NodeOpenServer(NodeRef node, NodeRequestRef, uint32_t) {
    return node ? OpenServer(node) : kNodeInvalidNodeErr;
}

OSStatus NodeOpenScreenShare(NodeRef node, NodeRequestRef, uint32_t) {
    return node ? OpenScreenShare(node) : kNodeInvalidNodeErr;
}

OSStatus NodeDisconnectShare(NodeRef node) {
    return node ? DisconnectShare(node) : kNodeInvalidNodeErr;
}

// Tries the network first and then the local volumes. No task is made, so outTask is null on
// return.
OSStatus NodeVolumeUnmount(NodeRef volume, NodeRequestRef, uint32_t, NodeTaskRef* outTask) {
    if (outTask) *outTask = nullptr;
    if (!volume) return kNodeInvalidNodeErr;
    const OSStatus network = UnmountNetworkNode(volume);
    // Success and errors of the network side are final. Just kNodeUnimplementedErr, for a folder
    // that is not the root of a share's mount, goes on to the local volume.
    if (network != kNodeUnimplementedErr) return network;
    // A local volume: through the desktop's volume monitor.
    std::optional<Volume> v = VolumeOfNode(volume);
    if (!v || !v->unmountable) return kNodeParamErr;
    return UnmountLocalVolume(v->mountPoint, false);
}

// The sharing record of a share point: the share's node.
struct OpaqueGSNodeRef {
    NodeRef share = nullptr; // owned
};

OSStatus NodeCopyGSNodeRef(NodeRef node, GSNodeRef* outRecord) {
    if (outRecord) *outRecord = nullptr;
    if (!node) return kNodeInvalidNodeErr;
    // Tests just whether the node is a share: one that is not mounted has an empty path, which
    // still counts as a value, so it gets a record too.
    if (!MountPointOfShare(node)) return kNodePropertyNotFoundErr;
    // The record holds its own reference to the share's node and belongs to the caller, who ends
    // it with GSNodeRelease.
    if (outRecord) *outRecord = new OpaqueGSNodeRef{CopyNodeRef(node)};
    return kNodeNoErr;
}

OSStatus GSNodeCopyMountPoint(GSNodeRef record, KFURLRef* outURL) {
    if (!outURL) return kNodeParamErr;
    *outURL = nullptr;
    if (!record) return kNodeParamErr;
    // Looked up at each call rather than stored in the record, so a record made before the mount
    // finds the folder once the share is mounted, and gives kNodeNotFoundErr again after an
    // unmount.
    const std::optional<std::string> path = MountPointOfShare(record->share);
    if (!path || path->empty()) return kNodeNotFoundErr;
    OSStatus status = kNodeNoErr;
    NodeRef root = CopyNodeForPath(*path, false, &status);
    if (!root) return status ? status : kNodeNotFoundErr;
    KFURLRef url = nullptr;
    status = GetNodeAsURL(root, &url);
    DisposeNode(root);
    if (status) return status;
    *outURL = static_cast<KFURLRef>(url->retain());
    return kNodeNoErr;
}

void GSNodeRelease(GSNodeRef record) {
    if (!record) return;
    DisposeNode(record->share);
    delete record;
}
