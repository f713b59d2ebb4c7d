// The unified log: messages by subsystem and category, at a level, and signpost intervals.
//
// - A log handle names a subsystem and a category. Handles are made once and live for the
//   process; the same pair always answers the same handle.
// - A message is always a finished text passed as an argument; it is never read as a format.
// - Records go to the systemd journal when its socket is present (native protocol over
//   /run/systemd/journal/socket, with QO_SUBSYSTEM, QO_CATEGORY and QO_LEVEL fields), else to standard error
//   as one line "subsystem[category] <level>: text". A record the journal refuses goes to standard error.
// - Info and debug records are written only when the environment's ROVAN_LOG_LEVEL asks for them:
//   "info" writes info records, "debug" info and debug records; unset or any other value writes
//   neither (read once, at the first info or debug record). The other levels are always written.
// - Tests install a capturing sink, which then receives every record instead, whatever its level.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

enum class QOLogLevel : uint8_t {
    Default = 0,
    Info = 1,
    Debug = 2,
    Error = 16,
    Fault = 17,
};

enum class QOSignpostType : uint8_t {
    Event = 0,
    IntervalBegin = 1,
    IntervalEnd = 2,
};

using QOSignpostID = uint64_t;
inline constexpr QOSignpostID kQOSignpostIDNull = 0;
inline constexpr QOSignpostID kQOSignpostIDInvalid = ~uint64_t(0);

struct QOLogHandle {
    QOLogHandle(std::string sub, std::string cat) : subsystem(std::move(sub)), category(std::move(cat)) {}
    std::string subsystem;
    std::string category;
    // Whether the handle's signposts are recorded (on when made; QOSignpostSetEnabled).
    mutable std::atomic<bool> signpostsEnabled{true};
};
using QOLogRef = const QOLogHandle*;

// The handle of a subsystem and category (never null; never freed).
QOLogRef QOLogCreate(std::string_view subsystem, std::string_view category);
// The handle for messages of no particular subsystem (subsystem and category empty).
QOLogRef QOLogDefault();

// One record as a sink sees it.
struct QOLogRecord {
    std::string subsystem;
    std::string category;
    QOLogLevel level = QOLogLevel::Default;
    std::string message;
    // Signposts: the type, the interval's id and the interval's name; a plain message has none.
    bool isSignpost = false;
    QOSignpostType signpostType = QOSignpostType::Event;
    QOSignpostID signpostID = kQOSignpostIDNull;
    std::string signpostName;
};

// Writes `message` to `log` at `level`.
void QOLogWithLevel(QOLogRef log, QOLogLevel level, std::string_view message);
inline void QOLogInfo(QOLogRef log, std::string_view message) {
    QOLogWithLevel(log, QOLogLevel::Info, message);
}
inline void QOLogDebug(QOLogRef log, std::string_view message) {
    QOLogWithLevel(log, QOLogLevel::Debug, message);
}
inline void QOLogError(QOLogRef log, std::string_view message) {
    QOLogWithLevel(log, QOLogLevel::Error, message);
}
inline void QOLogFault(QOLogRef log, std::string_view message) {
    QOLogWithLevel(log, QOLogLevel::Fault, message);
}

// Whether a record of the level would go anywhere (always while a test sink is set), so that a
// caller can skip building a message nobody reads.
bool QOLogLevelEnabled(QOLogLevel level);

// The object library's standard log function: one message on the default handle.
void QOLogMessage(std::string_view message);

// Signposts. A new id is unique in the process and never null or invalid.
QOSignpostID QOSignpostIDGenerate(QOLogRef log);
void QOSignpostIntervalBegin(QOLogRef log, QOSignpostID id, std::string_view name,
                             std::string_view message = {});
void QOSignpostIntervalEnd(QOLogRef log, QOSignpostID id, std::string_view name,
                           std::string_view message = {});
void QOSignpostEvent(QOLogRef log, QOSignpostID id, std::string_view name, std::string_view message = {});

// Whether signposts of `log` are recorded: begin, end and events of a disabled log emit nothing.
// Every log starts enabled; the switch is per handle (tests turn it off to see a caller skip its
// intervals).
bool QOSignpostEnabled(QOLogRef log);
void QOSignpostSetEnabled(QOLogRef log, bool enabled);
// An id made from a pointer, stable for the pointer: the same object always answers the same id,
// so an interval begun by one call can be ended by another that only has the object. A null
// pointer answers the null id.
QOSignpostID QOSignpostIDMakeWithPointer(QOLogRef log, const void* pointer);

// A scope that is one signpost interval.
class QOSignpostInterval {
public:
    QOSignpostInterval(QOLogRef log, std::string_view name);
    ~QOSignpostInterval();
    QOSignpostInterval(const QOSignpostInterval&) = delete;
    QOSignpostInterval& operator=(const QOSignpostInterval&) = delete;
    QOSignpostID id() const { return fID; }

private:
    QOLogRef fLog;
    std::string fName;
    QOSignpostID fID;
};

// Where records go.
enum class QOLogDestination : uint8_t { Journal, StandardError, Sink };
QOLogDestination QOLogCurrentDestination();

// Tests: every record goes to `sink` (called on the logging thread, under no lock of the log) until
// an empty sink restores the normal destination.
void QOLogSetSinkForTesting(std::function<void(const QOLogRecord&)> sink);

// The journal's native datagram for a record (exposed for tests).
std::string QOLogEncodeJournalRecord(const QOLogRecord& record);
