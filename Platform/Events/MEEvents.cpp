/*
 * Packs events into the flat bytes of a descriptor, sends them over the session bus and receives
 * them there. The accessors decode the bytes into parts, and those that build or change an event
 * encode the parts again. To send, a caller first looks the receiver up with
 * MECopyRunningApplicationPIDs, which records the checked connection for the process id;
 * MESendEvent delivers only to a recorded connection. On the other side MEEventServer registers an
 * object, claims a bus name, refuses callers of another user, and rebuilds an event for its
 * handler. Sender and server share one connection per process.
 */
#include "Platform/Events/MEEvents.h"

#include "Platform/Defaults/QOSessionBus.h"
#include "Platform/Object/QOLog.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace {

// An event's data: a header (class, id, return id, 2 bytes of padding, transaction), its target
// (type, size in 8 bytes, bytes), then each parameter (keyword, type, size in 8 bytes, bytes), in
// the machine's byte order.
struct EventParam {
    MEKeyword keyword = 0;
    DescType type = kMETypeNull;
    std::vector<uint8_t> bytes;
};

// The unpacked form of an event. Its vectors are copies, so it stays valid when the descriptor it
// came from is disposed of.
struct EventParts {
    MEEventAttributes attributes;
    DescType targetType = kMETypeNull;
    std::vector<uint8_t> target;
    std::vector<EventParam> params;
};

// 4 + 4 + 2 + 2 + 4 bytes. The target's type and size add 12, so the shortest event has 28 bytes.
constexpr size_t kHeaderSize = 16;

// Takes a value at the position and moves past it; a failed read leaves the position where it was.
// Since at never passes the end, the subtraction cannot wrap. Copying with memcpy allows fields at
// unaligned positions.
template <typename T> bool Read(const std::vector<uint8_t>& bytes, size_t& at, T* out) {
    if (bytes.size() - at < sizeof(T)) return false;
    std::memcpy(out, bytes.data() + at, sizeof(T));
    at += sizeof(T);
    return true;
}

bool ReadBytes(const std::vector<uint8_t>& bytes, size_t& at, std::vector<uint8_t>* out) {
    uint64_t size = 0;
    // The size is checked against the bytes that remain before anything is allocated, so a corrupt
    // size fails instead of asking for a huge block.
    if (!Read(bytes, at, &size) || size > bytes.size() - at) return false;
    out->assign(bytes.begin() + long(at), bytes.begin() + long(at + size));
    at += size_t(size);
    return true;
}

template <typename T> void Write(std::vector<uint8_t>& bytes, T value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

// The 8-byte size in front is what ReadBytes expects, so the two have to change together.
void WriteBytes(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& data) {
    Write<uint64_t>(bytes, data.size());
    bytes.insert(bytes.end(), data.begin(), data.end());
}

// Gives an empty vector for a null descriptor as well as for one without data.
std::vector<uint8_t> DataOf(const MEDesc* desc) {
    std::vector<uint8_t> out(MEGetDescDataSize(desc));
    if (!out.empty()) MEGetDescData(desc, out.data(), out.size());
    return out;
}

// Parts may be partly filled when this fails, so callers use them only after kMENoErr.
int32_t Decode(const MEDesc* event, EventParts* parts) {
    if (!event) return kMEParamErr;
    if (event->descriptorType != kMETypeEvent) return kMENotAnEventErr;
    const std::vector<uint8_t> bytes = DataOf(event);
    size_t at = 0;
    uint16_t pad = 0;
    MEEventAttributes& a = parts->attributes;
    // The order of these reads is the format and has to match the writes in Encode. The padding is
    // read only to step over it.
    if (!Read(bytes, at, &a.eventClass) || !Read(bytes, at, &a.eventID) || !Read(bytes, at, &a.returnID) ||
        !Read(bytes, at, &pad) || !Read(bytes, at, &a.transactionID) ||
        !Read(bytes, at, &parts->targetType) || !ReadBytes(bytes, at, &parts->target))
        return kMENotAnEventErr;
    // There is no stored count: parameters run to the end of the data, and one that is cut short
    // makes the whole event invalid.
    while (at < bytes.size()) {
        EventParam p;
        if (!Read(bytes, at, &p.keyword) || !Read(bytes, at, &p.type) || !ReadBytes(bytes, at, &p.bytes))
            return kMENotAnEventErr;
        parts->params.push_back(std::move(p));
    }
    return kMENoErr;
}

// The reverse of Decode. With a 4-byte process id as target and one 4-byte parameter the result
// has 16 + 16 + 20 = 52 bytes.
int32_t Encode(const EventParts& parts, MEDesc* result) {
    std::vector<uint8_t> bytes;
    try {
        bytes.reserve(kHeaderSize + 12 + parts.target.size());
        const MEEventAttributes& a = parts.attributes;
        Write(bytes, a.eventClass);
        Write(bytes, a.eventID);
        Write(bytes, a.returnID);
        Write<uint16_t>(bytes, 0);
        Write(bytes, a.transactionID);
        Write(bytes, parts.targetType);
        WriteBytes(bytes, parts.target);
        for (const EventParam& p : parts.params) {
            Write(bytes, p.keyword);
            Write(bytes, p.type);
            WriteBytes(bytes, p.bytes);
        }
    } catch (const std::bad_alloc&) {
        return kMEMemFullErr;
    }
    return MECreateDesc(kMETypeEvent, bytes.data(), bytes.size(), result);
}

// The first match wins. The pointer reaches into parts and is good only while that vector is
// unchanged.
const EventParam* Find(const EventParts& parts, MEKeyword keyword) {
    for (const EventParam& p : parts.params)
        if (p.keyword == keyword) return &p;
    return nullptr;
}

std::atomic<int16_t> gNextReturnID{1};

QOLogRef Log() {
    static QOLogRef log = QOLogCreate("com.meridane.rovan", "Events");
    return log;
}

// ---------------------------------------------------------------------------------------------
// The session bus

std::mutex gBusLock;
GDBusConnection* gBus = nullptr; // the process's connection for events, kept for its life
// Set before the first attempt, so a missing bus or a failed connection is remembered and not
// tried again at every call.
bool gBusTried = false;

} // namespace

// The connection is borrowed: callers must not unref it. Once it has closed, this gives null from
// then on, because gBus is not replaced. The lock is held while connecting, so threads that arrive
// during the first call wait for its outcome.
GDBusConnection* MESessionBusConnection() {
    std::lock_guard guard(gBusLock);
    if (gBus) return g_dbus_connection_is_closed(gBus) ? nullptr : gBus;
    if (gBusTried) return nullptr;
    gBusTried = true;
    const std::string address = QOSessionBusAddress();
    if (address.empty()) return nullptr;
    GError* error = nullptr;
    // A connection opened by address is a bare peer link unless the message-bus flag is given;
    // with it GIO says hello to the bus and gets the unique name that calls need.
    gBus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!gBus) {
        QOLogError(Log(), std::string("no session bus for events: ") + (error ? error->message : ""));
        g_clear_error(&error);
        return nullptr;
    }
    // With exit-on-close on, GIO would end the process when the bus goes away.
    g_dbus_connection_set_exit_on_close(gBus, FALSE);
    return gBus;
}

namespace {

// One call of the bus itself; null on failure.
GVariant* BusCall(GDBusConnection* c, const char* method, GVariant* args, const char* replyType,
                  int timeoutMs, GError** error) {
    // Blocks the calling thread for up to timeoutMs. The floating args are consumed by the call,
    // and a reply of another type than replyType comes back as an error. The caller unrefs the
    // reply.
    return g_dbus_connection_call_sync(c, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", method, args, G_VARIANT_TYPE(replyType),
                                       G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, error);
}

// For bus methods that take a name and answer with one number. An unknown name, a timeout and a
// closed connection all give nullopt.
std::optional<uint32_t> BusNumber(GDBusConnection* c, const char* method, const std::string& name) {
    GVariant* reply = BusCall(c, method, g_variant_new("(s)", name.c_str()), "(u)", 5000, nullptr);
    if (!reply) return std::nullopt;
    uint32_t value = 0;
    g_variant_get(reply, "(u)", &value);
    g_variant_unref(reply);
    return value;
}

std::optional<std::string> NameOwner(GDBusConnection* c, const std::string& name) {
    GVariant* reply = BusCall(c, "GetNameOwner", g_variant_new("(s)", name.c_str()), "(s)", 5000, nullptr);
    if (!reply) return std::nullopt;
    const char* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    // "&s" borrows the text from the reply, so it is copied before the reply is released.
    std::string out(owner);
    g_variant_unref(reply);
    return out;
}

// The receivers found, by process id: their unique names on the bus (which the bus never gives
// again), so that an event goes to the connection that was checked, not to whoever owns the
// well-known name by the time it is sent.
std::mutex gReceiversLock;
// Filled by MECopyRunningApplicationPIDs, where a later lookup of the same process id replaces the
// entry; MESendEvent erases an entry whose connection is gone.
std::map<int32_t, std::string> gReceivers;

// While set, these two replace the real caller check and the real sending; nullopt restores normal
// work. Both are guarded by gTestingLock.
std::optional<uid_t> gCallerUIDForTesting;
std::optional<int32_t> gSendStatusForTesting;
std::mutex gTestingLock;

} // namespace

int32_t MECreateBooleanDesc(bool value, MEDesc* result) {
    const uint8_t byte = value ? 1 : 0;
    return MECreateDesc(kMETypeBoolean, &byte, 1, result);
}

// Stores the 4 bytes that MESendEvent requires of a target.
int32_t MECreateProcessDesc(int32_t pid, MEDesc* result) {
    return MECreateDesc(kMETypeProcessID, &pid, sizeof pid, result);
}

int32_t MECreateEvent(MEEventClass eventClass, MEEventID eventID, const MEDesc* target, int16_t returnID,
                      int32_t transactionID, MEDesc* result) {
    if (!target || !result) return kMEParamErr;
    EventParts parts;
    parts.attributes.eventClass = eventClass;
    parts.attributes.eventID = eventID;
    if (returnID == kMEAutoGenerateReturnID) {
        returnID = gNextReturnID.fetch_add(1);
        // Generated ids are positive: -1 asks for one, 0 is no id.
        if (returnID <= 0) {
            // The 16-bit counter wraps after 32767 to -32768. The call that draws a value of 0 or
            // less takes 1 for itself and leaves 2 for the next.
            gNextReturnID.store(2);
            returnID = 1;
        }
    }
    parts.attributes.returnID = returnID;
    parts.attributes.transactionID = transactionID;
    parts.targetType = target->descriptorType;
    // The target is copied into the event, so the caller may dispose of its own descriptor
    // afterwards.
    parts.target = DataOf(target);
    return Encode(parts, result);
}

int32_t MEGetEventAttributes(const MEDesc* event, MEEventAttributes* out) {
    if (!out) return kMEParamErr;
    EventParts parts;
    if (int32_t s = Decode(event, &parts); s != kMENoErr) return s;
    *out = parts.attributes;
    return kMENoErr;
}

int32_t MEGetEventTarget(const MEDesc* event, MEDesc* result) {
    if (!result) return kMEParamErr;
    EventParts parts;
    if (int32_t s = Decode(event, &parts); s != kMENoErr) return s;
    return MECreateDesc(parts.targetType, parts.target.data(), parts.target.size(), result);
}

// Decodes the whole event, changes one parameter and encodes it again, so the cost of each put
// grows with the size of the event.
int32_t MEPutParamDesc(MEDesc* event, MEKeyword keyword, const MEDesc* desc) {
    if (!desc) return kMEParamErr;
    EventParts parts;
    if (int32_t s = Decode(event, &parts); s != kMENoErr) return s;
    EventParam param{keyword, desc->descriptorType, DataOf(desc)};
    bool replaced = false;
    for (EventParam& p : parts.params)
        if (p.keyword == keyword) {
            // A replaced parameter keeps its place in the order; a new keyword goes to the end.
            p = std::move(param);
            replaced = true;
            break;
        }
    if (!replaced) parts.params.push_back(std::move(param));
    MEDesc updated;
    MEInitializeDesc(&updated);
    // Encoded into a temporary first: when memory runs out the caller's event is still whole. Only
    // after success is the old data freed and the new handle moved in.
    if (int32_t s = Encode(parts, &updated); s != kMENoErr) return s;
    MEDisposeDesc(event);
    *event = updated;
    return kMENoErr;
}

int32_t MESizeOfParam(const MEDesc* event, MEKeyword keyword, DescType* type, size_t* size) {
    EventParts parts;
    if (int32_t s = Decode(event, &parts); s != kMENoErr) return s;
    const EventParam* p = Find(parts, keyword);
    if (!p) return kMEDescNotFoundErr;
    // Either output may be null when the caller wants only the other, or only to know whether the
    // keyword is present.
    if (type) *type = p->type;
    if (size) *size = p->bytes.size();
    return kMENoErr;
}

int32_t MEGetParamDesc(const MEDesc* event, MEKeyword keyword, DescType desiredType, MEDesc* result) {
    if (!result) return kMEParamErr;
    EventParts parts;
    if (int32_t s = Decode(event, &parts); s != kMENoErr) return s;
    const EventParam* p = Find(parts, keyword);
    if (!p) return kMEDescNotFoundErr;
    // The wildcard has to be handled here because MECoerceDesc does not know it.
    if (desiredType == kMETypeWildCard || desiredType == p->type)
        return MECreateDesc(p->type, p->bytes.data(), p->bytes.size(), result);
    MEDesc stored;
    MEInitializeDesc(&stored);
    if (int32_t s = MECreateDesc(p->type, p->bytes.data(), p->bytes.size(), &stored); s != kMENoErr) return s;
    const int32_t s = MECoerceDesc(&stored, desiredType, result);
    MEDisposeDesc(&stored);
    return s;
}

int32_t MEGetParamKeywords(const MEDesc* event, std::vector<MEKeyword>* keywords) {
    if (!keywords) return kMEParamErr;
    EventParts parts;
    if (int32_t s = Decode(event, &parts); s != kMENoErr) return s;
    // Cleared only after decoding has worked, so a failure leaves the caller's list alone.
    keywords->clear();
    for (const EventParam& p : parts.params)
        keywords->push_back(p.keyword);
    return kMENoErr;
}

// Gives a floating value that the message takes over in g_dbus_message_set_body, or null when the
// event cannot be decoded. Target and return id are not part of the body.
GVariant* MECopyMessageBodyForEvent(const MEDesc* event) {
    EventParts parts;
    if (Decode(event, &parts) != kMENoErr) return nullptr;
    GVariantBuilder params;
    g_variant_builder_init(&params, G_VARIANT_TYPE("a(uuay)"));
    for (const EventParam& p : parts.params) {
        GVariant* bytes =
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.bytes.data(), p.bytes.size(), sizeof(uint8_t));
        // "@ay" passes the ready-made array; the builder takes over its floating reference, so it
        // needs no unref here.
        g_variant_builder_add(&params, "(uu@ay)", p.keyword, p.type, bytes);
    }
    return g_variant_new("(uuia(uuay))", parts.attributes.eventClass, parts.attributes.eventID,
                         parts.attributes.transactionID, &params);
}

int32_t MECreateEventFromMessageBody(GVariant* body, MEDesc* result) {
    if (!body || !result) return kMEParamErr;
    // Checked before unpacking because g_variant_get requires a value that matches its format
    // string.
    if (!g_variant_is_of_type(body, G_VARIANT_TYPE(kMEEventSignature))) return kMENotAnEventErr;
    EventParts parts;
    GVariant* params = nullptr;
    g_variant_get(body, "(uui@a(uuay))", &parts.attributes.eventClass, &parts.attributes.eventID,
                  &parts.attributes.transactionID, &params);
    // The body names no target, so the rebuilt event is addressed to this process. The return id
    // keeps the default of MEEventAttributes.
    const int32_t self = int32_t(getpid());
    parts.targetType = kMETypeProcessID;
    parts.target.resize(sizeof self);
    std::memcpy(parts.target.data(), &self, sizeof self);
    const gsize count = g_variant_n_children(params);
    for (gsize i = 0; i < count; ++i) {
        EventParam p;
        GVariant* bytes = nullptr;
        g_variant_get_child(params, i, "(uu@ay)", &p.keyword, &p.type, &bytes);
        gsize n = 0;
        const void* data = g_variant_get_fixed_array(bytes, &n, sizeof(uint8_t));
        // The data belongs to the child value, so it is copied before the unref below. An empty
        // array may come with a null pointer, hence the test of n.
        if (n > 0) p.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        g_variant_unref(bytes);
        // A keyword given twice keeps its last value, as putting it twice would.
        bool replaced = false;
        for (EventParam& q : parts.params)
            if (q.keyword == p.keyword) {
                q = std::move(p);
                replaced = true;
                break;
            }
        if (!replaced) parts.params.push_back(std::move(p));
    }
    g_variant_unref(params);
    return Encode(parts, result);
}

// Gives one process id or none, and records its connection for MESendEvent. It may start the
// application and blocks during the bus calls, so it can take seconds when the bus is slow.
std::vector<int32_t> MECopyRunningApplicationPIDs(const std::string& bundleIdentifier) {
    std::vector<int32_t> out;
    // g_dbus_is_name also accepts unique names such as ":1.42", so these are excluded separately.
    if (!g_dbus_is_name(bundleIdentifier.c_str()) || g_dbus_is_unique_name(bundleIdentifier.c_str()))
        return out;
    GDBusConnection* c = MESessionBusConnection();
    if (!c) return out;
    std::optional<std::string> owner = NameOwner(c, bundleIdentifier);
    if (!owner) {
        // Not running: started by the bus when it has a service of the name, at most 2 s.
        GError* error = nullptr;
        GVariant* started = BusCall(c, "StartServiceByName",
                                    g_variant_new("(su)", bundleIdentifier.c_str(), 0u), "(u)", 2000, &error);
        if (!started) {
            g_clear_error(&error);
            return out;
        }
        g_variant_unref(started);
        // The start request answers with a status, not with an owner, so the owner is asked for
        // again.
        owner = NameOwner(c, bundleIdentifier);
        if (!owner) return out;
    }
    const std::optional<uint32_t> uid = BusNumber(c, "GetConnectionUnixUser", *owner);
    // The checks use the unique name, not the bundle identifier, so user and process id belong to
    // the same connection even if the name changes hands meanwhile. A user that cannot be
    // determined is refused like a foreign one.
    if (!uid || *uid != uint32_t(getuid())) {
        QOLogError(Log(), "the owner of " + bundleIdentifier + " runs as another user: no events go to it");
        return out;
    }
    const std::optional<uint32_t> pid = BusNumber(c, "GetConnectionUnixProcessID", *owner);
    if (!pid || *pid == 0) return out;
    {
        std::lock_guard guard(gReceiversLock);
        gReceivers[int32_t(*pid)] = *owner;
    }
    out.push_back(int32_t(*pid));
    return out;
}

int32_t MESendEvent(const MEDesc* event, MEDesc* reply, int32_t sendMode, long timeout) {
    (void)timeout; // nothing waits for a reply
    if (!event) return kMEParamErr;
    // Emptied before the remaining checks, so the caller can dispose of the reply after any
    // outcome. An old value in it is not freed.
    if (reply) MEInitializeDesc(reply);
    // Modes that expect a reply are refused, since the message below is sent as one that wants
    // none.
    if (!(sendMode & kMENoReply)) return kMEParamErr;
    EventParts parts;
    if (int32_t s = Decode(event, &parts); s != kMENoErr) return s;
    {
        std::lock_guard guard(gTestingLock);
        // Comes after decoding, so a malformed event still reports its own error while a test
        // status is set.
        if (gSendStatusForTesting) return *gSendStatusForTesting;
    }
    if (parts.targetType != kMETypeProcessID || parts.target.size() != sizeof(int32_t))
        return kMEUnknownAddressErr;
    int32_t pid = 0;
    std::memcpy(&pid, parts.target.data(), sizeof pid);
    std::string receiver;
    {
        // The name is copied out and the lock released before the blocking bus calls. A process id
        // that was not looked up first has no entry and ends in kMEProcNotFoundErr.
        std::lock_guard guard(gReceiversLock);
        auto it = gReceivers.find(pid);
        if (it != gReceivers.end()) receiver = it->second;
    }
    GDBusConnection* c = MESessionBusConnection();
    if (receiver.empty() || !c) return kMEProcNotFoundErr;
    // The unique name still belongs to the process checked (the bus never hands it out again);
    // once that connection is gone, so is the receiver.
    const std::optional<uint32_t> stillThere = BusNumber(c, "GetConnectionUnixProcessID", receiver);
    // Dropping the entry makes later sends fail without asking the bus, until a new lookup records
    // the process id again.
    if (!stillThere || int32_t(*stillThere) != pid) {
        std::lock_guard guard(gReceiversLock);
        gReceivers.erase(pid);
        return kMEProcNotFoundErr;
    }
    GVariant* body = MECopyMessageBodyForEvent(event);
    if (!body) return kMENotAnEventErr;
    GDBusMessage* message = g_dbus_message_new_method_call(receiver.c_str(), kMEEventObjectPath,
                                                           kMEEventInterface, kMEEventMember);
    g_dbus_message_set_body(message, body);
    g_dbus_message_set_flags(message, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
    GError* error = nullptr;
    const gboolean sent =
        g_dbus_connection_send_message(c, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, &error);
    g_object_unref(message);
    if (!sent) {
        QOLogError(Log(), std::string("an event could not be sent: ") + (error ? error->message : ""));
        g_clear_error(&error);
        return kMEProcNotFoundErr;
    }
    // Sending only queues the message for GIO's worker thread. The flush waits until it is written
    // out, so a process that exits right after this call does not lose it. A failure of the flush
    // is not reported.
    g_dbus_connection_flush_sync(c, nullptr, nullptr);
    return kMENoErr;
}

// ---------------------------------------------------------------------------------------------
// Receiving

struct MEEventServer::Impl {
    std::string busName;
    Handler handler;
    NameHandler nameHandler;
    GDBusConnection* connection = nullptr;
    // Nonzero once the object is registered, which start also takes as the sign that it has
    // already run.
    guint registration = 0;
    guint ownerId = 0;
    // Changed only by NameAcquired and NameLost.
    bool owned = false;
};

namespace {

// The argument types have to agree with the body that MECopyMessageBodyForEvent builds, and the
// interface name with kMEEventInterface, by which start looks it up.
const char* kIntrospection = "<node><interface name='com.meridane.rovan.Events'>"
                             "<method name='HandleEvent'>"
                             "<arg type='u' name='eventClass' direction='in'/>"
                             "<arg type='u' name='eventID' direction='in'/>"
                             "<arg type='i' name='transactionID' direction='in'/>"
                             "<arg type='a(uuay)' name='parameters' direction='in'/>"
                             "</method></interface></node>";

GDBusNodeInfo* IntrospectionData() {
    // Parsed once and kept for the life of the process, because the interface info that start
    // passes to GIO belongs to this node.
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return info;
}

std::optional<uid_t> CallerUID(GDBusConnection* c, const char* sender) {
    {
        std::lock_guard guard(gTestingLock);
        if (gCallerUIDForTesting) return gCallerUIDForTesting;
    }
    if (!sender) return std::nullopt;
    // Asks the bus, not the sender, whose word would prove nothing. The call blocks the
    // dispatching thread for up to 5 seconds.
    std::optional<uint32_t> uid = BusNumber(c, "GetConnectionUnixUser", sender);
    if (!uid) return std::nullopt;
    return uid_t(*uid);
}

void HandleMethodCall(GDBusConnection* c, const gchar* sender, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
    auto* impl = static_cast<MEEventServer::Impl*>(data);
    const std::optional<uid_t> uid = CallerUID(c, sender);
    // Comes before the method name and the body are looked at, so nothing sent by another user is
    // decoded. An unknown user is refused too.
    if (!uid || *uid != getuid()) {
        QOLogError(Log(),
                   std::string("an event from ") + (sender ? sender : "?") + " of another user was refused");
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                   "events are taken only from the same user");
        return;
    }
    if (g_strcmp0(method, kMEEventMember) != 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   method);
        return;
    }
    MEDesc event;
    MEInitializeDesc(&event);
    // Copies everything out of the parameters, which belong to the invocation and may be gone once
    // it has been answered.
    if (MECreateEventFromMessageBody(parameters, &event) != kMENoErr) {
        QOLogError(Log(), "a message that is not an event was dropped");
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                   "not an event");
        return;
    }
    // No reply is asked for; returning one anyway is harmless (the bus drops it).
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Runs after the answer, so a slow handler does not keep the sender waiting. The event is
    // freed when the handler returns; one that needs it longer takes a copy with MEDuplicateDesc.
    if (impl->handler) impl->handler(event);
    MEDisposeDesc(&event);
}

// The two nulls are the property getter and setter; the interface declares no properties.
const GDBusInterfaceVTable kVTable = {HandleMethodCall, nullptr, nullptr, {}};

void NameAcquired(GDBusConnection*, const gchar*, gpointer data) {
    auto* impl = static_cast<MEEventServer::Impl*>(data);
    impl->owned = true;
    if (impl->nameHandler) impl->nameHandler(true);
}

// GIO calls this also when the name could not be had in the first place, so the handler may be
// told false without an earlier true.
void NameLost(GDBusConnection*, const gchar*, gpointer data) {
    auto* impl = static_cast<MEEventServer::Impl*>(data);
    impl->owned = false;
    if (impl->nameHandler) impl->nameHandler(false);
}

} // namespace

MEEventServer::MEEventServer(std::string busName, Handler handler, NameHandler nameHandler)
    : fImpl(new Impl{std::move(busName), std::move(handler), std::move(nameHandler)}) {}

MEEventServer::~MEEventServer() {
    // Both ids are 0 when start did not get that far. The name is given up before the object goes,
    // and both before the delete, because GIO holds fImpl as user data.
    if (fImpl->ownerId) g_bus_unown_name(fImpl->ownerId);
    if (fImpl->registration) g_dbus_connection_unregister_object(fImpl->connection, fImpl->registration);
    delete fImpl;
}

// True means that the object is registered and the name requested, not that the name is owned;
// that is told later through the name handler. GIO runs the callbacks in the main context that is
// the default of the calling thread, so that context has to be running.
bool MEEventServer::start() {
    if (fImpl->registration) return true;
    if (!g_dbus_is_name(fImpl->busName.c_str()) || g_dbus_is_unique_name(fImpl->busName.c_str()))
        return false;
    fImpl->connection = MESessionBusConnection();
    if (!fImpl->connection) return false;
    GDBusInterfaceInfo* iface = g_dbus_node_info_lookup_interface(IntrospectionData(), kMEEventInterface);
    GError* error = nullptr;
    // Registered before the name is claimed, so the object is already there for a sender that
    // finds the name.
    fImpl->registration = g_dbus_connection_register_object(fImpl->connection, kMEEventObjectPath, iface,
                                                            &kVTable, fImpl, nullptr, &error);
    if (!fImpl->registration) {
        QOLogError(Log(),
                   std::string("the events object cannot be registered: ") + (error ? error->message : ""));
        g_clear_error(&error);
        return false;
    }
    // Without queueing, a name that another connection holds is reported as lost at once instead
    // of being granted at some later time.
    fImpl->ownerId = g_bus_own_name_on_connection(fImpl->connection, fImpl->busName.c_str(),
                                                  G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, NameAcquired, NameLost,
                                                  fImpl, nullptr);
    return true;
}

bool MEEventServer::ownsName() const {
    // Stays false after start until the main context has delivered NameAcquired.
    return fImpl->owned;
}

void MESetSendStatusForTesting(std::optional<int32_t> status) {
    std::lock_guard guard(gTestingLock);
    gSendStatusForTesting = status;
}

void MEEventServer::SetCallerUIDForTesting(std::optional<uid_t> uid) {
    std::lock_guard guard(gTestingLock);
    gCallerUIDForTesting = uid;
}
