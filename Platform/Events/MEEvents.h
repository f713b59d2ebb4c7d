// Inter-application events: an event is a descriptor of type 'aevt' that holds its class, its id,
// a return id, a transaction id, the descriptor of its target and its parameters by keyword.
//
// Events travel over the session D-Bus as one method call of our own interface (see README.md),
// sent without asking for a reply, and only to a receiver of the sender's own uid. A process that
// receives them serves the interface with `MEEventServer`.
#pragma once

#include "Platform/Events/MEDesc.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using MEEventClass = uint32_t;
using MEEventID = uint32_t;
using MEKeyword = uint32_t;

inline constexpr DescType kMETypeBoolean = 'bool';   // one byte, 0 or 1
inline constexpr DescType kMETypeProcessID = 'kpid'; // a process id, 4 bytes
inline constexpr DescType kMETypeEvent = 'aevt';     // an event (this header)

inline constexpr MEKeyword kMEKeyDirectObject = '----';

// The file operations' requests to the file manager (its senders and its stand-in share them).
inline constexpr MEEventClass kMECoreEventClass = 'core';
inline constexpr MEEventClass kMEEventsEventClass = 'aevt';
inline constexpr MEEventID kMEMoveEventID = 'move';
inline constexpr MEEventID kMECloneEventID = 'clon';
inline constexpr MEEventID kMEDeleteEventID = 'delo';
inline constexpr MEEventID kMEDownloadEventID = 'dwnl';
inline constexpr MEKeyword kMEInsertHereKey = 'insh';
inline constexpr MEKeyword kMEAlreadyKey = 'lrdy';
inline constexpr MEKeyword kMERemoveFilesKey = 'rmfl';
inline constexpr MEKeyword kMEPlacementKey = 'pplt';
inline constexpr MEKeyword kMEImmediatelyKey = 'immd';

inline constexpr int16_t kMEAutoGenerateReturnID = -1; // the return id is generated
inline constexpr int32_t kMEAnyTransactionID = 0;

// Send modes and time-outs.
inline constexpr int32_t kMENoReply = 0x1;
inline constexpr long kMEDefaultTimeout = -1;

// Status codes of events.
inline constexpr int32_t kMEProcNotFoundErr = -600;    // no receiver for the target
inline constexpr int32_t kMEDescNotFoundErr = -1701;   // no parameter of the keyword
inline constexpr int32_t kMENotAnEventErr = -1704;     // the descriptor is not a well-formed event
inline constexpr int32_t kMEUnknownAddressErr = -1716; // the target is not a process id

// The bus names of events: the object path, interface and member of the method call, and its
// signature: (class, id, transaction, [(keyword, type, bytes)]).
inline constexpr const char* kMEEventObjectPath = "/com/meridane/rovan/Events";
inline constexpr const char* kMEEventInterface = "com.meridane.rovan.Events";
inline constexpr const char* kMEEventMember = "HandleEvent";
inline constexpr const char* kMEEventSignature = "(uuia(uuay))";

// A new boolean descriptor ('bool', one byte).
int32_t MECreateBooleanDesc(bool value, MEDesc* result);
// A new process descriptor ('kpid', the process id in 4 bytes).
int32_t MECreateProcessDesc(int32_t pid, MEDesc* result);

// A new event of the class and id addressed to `target` (copied), written into `result`.
// `returnID` kMEAutoGenerateReturnID takes the next of a process-wide counter.
int32_t MECreateEvent(MEEventClass eventClass, MEEventID eventID, const MEDesc* target, int16_t returnID,
                      int32_t transactionID, MEDesc* result);

// The attributes of an event.
struct MEEventAttributes {
    MEEventClass eventClass = 0;
    MEEventID eventID = 0;
    int16_t returnID = 0;
    int32_t transactionID = 0;
};
int32_t MEGetEventAttributes(const MEDesc* event, MEEventAttributes* out);
// A copy of the event's target descriptor, written into `result`.
int32_t MEGetEventTarget(const MEDesc* event, MEDesc* result);

// Puts a copy of `desc` into the event under `keyword`, replacing a parameter of that keyword.
int32_t MEPutParamDesc(MEDesc* event, MEKeyword keyword, const MEDesc* desc);
// The type and size of the parameter; kMEDescNotFoundErr when the event has none of the keyword.
int32_t MESizeOfParam(const MEDesc* event, MEKeyword keyword, DescType* type, size_t* size);
// A new descriptor of the parameter converted to `desiredType` ('****': as stored), as
// MECoerceDesc converts; kMEDescNotFoundErr when the event has none of the keyword.
int32_t MEGetParamDesc(const MEDesc* event, MEKeyword keyword, DescType desiredType, MEDesc* result);
// The keywords of the event's parameters, in the order they were put.
int32_t MEGetParamKeywords(const MEDesc* event, std::vector<MEKeyword>* keywords);

// Sends the event to the process its 'kpid' target names, over the session bus. Only the no-reply
// mode is served (`sendMode` must hold kMENoReply; any other: kMEParamErr), so `reply` is made
// empty. The target must be a process that this process found with
// MECopyRunningApplicationPIDs and that is still on the bus (kMEProcNotFoundErr otherwise).
int32_t MESendEvent(const MEDesc* event, MEDesc* reply, int32_t sendMode, long timeout);
// Tests: every send answers the status without sending anything (none: sends go out).
void MESetSendStatusForTesting(std::optional<int32_t> status);

// The process's connection to the session bus (QOSessionBusAddress), made on first use and kept
// for the process's life; null without a bus. Borrowed.
struct _GDBusConnection;
struct _GDBusConnection* MESessionBusConnection();

// The processes of our own uid that own the bus name `bundleIdentifier` (at most one: the bus
// gives a name one owner). A name without an owner is started by bus activation, waiting at most
// 2 s. An owner of another uid is not listed. Empty without a session bus.
std::vector<int32_t> MECopyRunningApplicationPIDs(const std::string& bundleIdentifier);

// An event as a method call of our interface carries it: the body of the call (a GVariant of
// kMEEventSignature) decoded into an event addressed to this process. kMENotAnEventErr for a
// body of another type. The caller owns the result.
struct _GVariant;
int32_t MECreateEventFromMessageBody(struct _GVariant* body, MEDesc* result);
// The body for an event (floating reference), or null for a descriptor that is not an event.
struct _GVariant* MECopyMessageBodyForEvent(const MEDesc* event);

// A receiver of events: owns the bus name and serves the interface on the session bus, on the
// main context of the thread that starts it. Each event of a caller of this process's uid goes
// to the handler (the descriptor is the server's, valid for the call); calls of another uid, and
// calls whose body is not an event, are dropped and logged.
class MEEventServer {
public:
    using Handler = std::function<void(const MEDesc& event)>;
    // What happens to ownership of the name: acquired (true) or lost or refused (false).
    using NameHandler = std::function<void(bool owned)>;

    MEEventServer(std::string busName, Handler handler, NameHandler nameHandler = {});
    ~MEEventServer();
    MEEventServer(const MEEventServer&) = delete;
    MEEventServer& operator=(const MEEventServer&) = delete;

    // Connects, registers the object and asks for the name (without replacing another owner).
    // False without a session bus or when the object cannot be registered.
    bool start();
    bool ownsName() const;

    // Tests: the uid the server takes its callers to have (none: the bus's answer).
    static void SetCallerUIDForTesting(std::optional<uid_t> uid);

    struct Impl;

private:
    Impl* fImpl;
};
