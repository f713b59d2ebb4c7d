/*
 * Routes each log message and signpost to one destination: an installed sink, else the systemd
 * journal, else standard error. The public calls fill a QOLogRecord from a handle's subsystem and
 * category and pass it to Emit, which tries the destinations in that order. Handles, the sink and
 * the journal socket are process-wide state, set up on first use and reachable from whichever
 * thread logs. A sink sees records before the level filter, while the other two destinations see
 * them after it. Signposts take the same path once their handle's switch has let them through.
 */
#include "Platform/Object/QOLog.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace {

constexpr const char* kJournalSocketPath = "/run/systemd/journal/socket";

// Allocated once and never destroyed, so code that logs from static destructors at exit still
// finds a live mutex. The handle map and the sink's storage follow the same pattern.
std::mutex& HandlesMutex() {
    static std::mutex* sMutex = new std::mutex;
    return *sMutex;
}

// Each handle sits behind its own pointer and no entry is ever erased, so a QOLogRef stays valid
// however much the map grows. Access needs HandlesMutex.
std::map<std::pair<std::string, std::string>, std::unique_ptr<QOLogHandle>>& Handles() {
    static auto* sHandles = new std::map<std::pair<std::string, std::string>, std::unique_ptr<QOLogHandle>>;
    return *sHandles;
}

// The sink; copied out under the lock and called without it.
std::shared_mutex& SinkMutex() {
    static std::shared_mutex* sMutex = new std::shared_mutex;
    return *sMutex;
}
std::shared_ptr<std::function<void(const QOLogRecord&)>>& Sink() {
    static auto* sSink = new std::shared_ptr<std::function<void(const QOLogRecord&)>>;
    return *sSink;
}
// Mirrors whether Sink() holds a callable, so that logging without a sink costs one atomic load
// and no lock.
std::atomic<bool> gHasSink{false};

// The journal socket, opened on the first record when the journal is present.
struct JournalConnection {
    // Stays -1 when there is no usable journal socket; Emit then goes straight to standard error.
    int fd = -1;
    sockaddr_un address{};
};

const JournalConnection& Journal() {
    // Runs once, and the outcome holds for the process: if the socket is absent at the first call,
    // later records keep going to standard error even if a journal appears.
    static const JournalConnection sJournal = [] {
        JournalConnection connection;
        struct stat info;
        if (stat(kJournalSocketPath, &info) != 0 || !S_ISSOCK(info.st_mode)) return connection;
        int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return connection;
        connection.fd = fd;
        connection.address.sun_family = AF_UNIX;
        // The address was zeroed on construction, so copying at most one byte less than the field
        // leaves the path terminated.
        std::strncpy(connection.address.sun_path, kJournalSocketPath,
                     sizeof(connection.address.sun_path) - 1);
        return connection;
    }();
    return sJournal;
}

// Maps to syslog priorities, where a smaller number is more severe. A value outside the
// enumerators gets 5, like Default.
int JournalPriority(QOLogLevel level) {
    switch (level) {
    case QOLogLevel::Fault:
        return 2; // critical
    case QOLogLevel::Error:
        return 3; // error
    case QOLogLevel::Default:
        return 5; // notice
    case QOLogLevel::Info:
        return 6; // informational
    case QOLogLevel::Debug:
        return 7; // debug
    }
    return 5;
}

const char* LevelName(QOLogLevel level) {
    switch (level) {
    case QOLogLevel::Default:
        return "default";
    case QOLogLevel::Info:
        return "info";
    case QOLogLevel::Debug:
        return "debug";
    case QOLogLevel::Error:
        return "error";
    case QOLogLevel::Fault:
        return "fault";
    }
    return "default";
}

const char* SignpostTypeName(QOSignpostType type) {
    switch (type) {
    case QOSignpostType::Event:
        return "event";
    case QOSignpostType::IntervalBegin:
        return "begin";
    case QOSignpostType::IntervalEnd:
        return "end";
    }
    return "event";
}

// Appends one journal field. A value holding a line feed uses the binary form: the name, a line
// feed, the value's length as 64-bit little endian, the value, a line feed.
void AppendField(std::string& out, const char* name, std::string_view value) {
    out += name;
    if (value.find('\n') == std::string_view::npos) {
        out += '=';
        out.append(value);
    } else {
        out += '\n';
        uint64_t length = value.size();
        // Shifting byte by byte gives little endian on any host: a length of 300 (0x12c) becomes
        // 2c 01 followed by six zero bytes.
        for (int i = 0; i < 8; ++i)
            out += static_cast<char>((length >> (8 * i)) & 0xff);
        out.append(value);
    }
    out += '\n';
}

// A record with subsystem "net", category "tcp" and level Error becomes "net[tcp] error: text".
// With both names empty, as on the default handle, the prefix and the level are left out and only
// the text remains.
std::string StandardErrorLine(const QOLogRecord& record) {
    std::string line;
    if (!record.subsystem.empty() || !record.category.empty()) {
        line += record.subsystem;
        line += '[';
        line += record.category;
        line += "] ";
        line += LevelName(record.level);
        line += ": ";
    }
    if (record.isSignpost) {
        line += "signpost ";
        line += SignpostTypeName(record.signpostType);
        line += ' ';
        line += record.signpostName;
        line += " #";
        line += std::to_string(record.signpostID);
        if (!record.message.empty()) line += ": ";
    }
    line += record.message;
    if (line.empty() || line.back() != '\n') line += '\n';
    return line;
}

// Continues after a partial write and retries one interrupted by a signal. Any other error drops
// the rest of the text silently, since there is nowhere left to report it.
void WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Whether a record of the level is written to the journal or standard error. Info and debug
// records are only when ROVAN_LOG_LEVEL asks for them: "info" for info records, "debug" for both
// (and for signposts, which are for tracing, not for the journal).
// The setting is read once, at the first such record (the environment is not read again from the
// threads that log).
bool LevelIsWritten(QOLogLevel level) {
    if (level != QOLogLevel::Info && level != QOLogLevel::Debug) return true;
    static const QOLogLevel sMost = [] {
        const char* setting = std::getenv("ROVAN_LOG_LEVEL");
        if (setting && std::strcmp(setting, "debug") == 0) return QOLogLevel::Debug;
        if (setting && std::strcmp(setting, "info") == 0) return QOLogLevel::Info;
        return QOLogLevel::Default;
    }();
    return sMost == QOLogLevel::Debug || (sMost == QOLogLevel::Info && level == QOLogLevel::Info);
}

void Emit(const QOLogRecord& record) {
    if (gHasSink.load(std::memory_order_acquire)) {
        std::shared_ptr<std::function<void(const QOLogRecord&)>> sink;
        {
            std::shared_lock<std::shared_mutex> hold(SinkMutex());
            // The copied pointer keeps the callable alive if another thread replaces the sink
            // meanwhile, and calling it outside the lock lets a sink log or change the sink itself
            // without deadlock.
            sink = Sink();
        }
        // The sink may have been cleared between the flag check and the copy; the record then
        // takes the normal route.
        if (sink && *sink) {
            (*sink)(record);
            return;
        }
    }
    // Signpost records carry level Default, so they are filtered as Debug here; otherwise they
    // would always be written.
    if (!LevelIsWritten(record.isSignpost ? QOLogLevel::Debug : record.level)) return;
    const JournalConnection& journal = Journal();
    if (journal.fd >= 0) {
        std::string datagram = QOLogEncodeJournalRecord(record);
        // The socket is never connected, so the address goes with every send. MSG_NOSIGNAL turns a
        // broken peer into an error return instead of SIGPIPE.
        ssize_t sent = sendto(journal.fd, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&journal.address), sizeof(journal.address));
        if (sent == static_cast<ssize_t>(datagram.size())) return;
        // Refused (too large, journal gone): the record still reaches standard error.
    }
    WriteAll(STDERR_FILENO, StandardErrorLine(record));
}

std::atomic<uint64_t> gNextSignpostID{1};

} // namespace

QOLogRef QOLogCreate(std::string_view subsystem, std::string_view category) {
    std::lock_guard<std::mutex> hold(HandlesMutex());
    auto key = std::make_pair(std::string(subsystem), std::string(category));
    auto& slot = Handles()[key];
    if (!slot) slot.reset(new QOLogHandle(key.first, key.second));
    return slot.get();
}

QOLogRef QOLogDefault() {
    // The lookup runs once; later calls skip the mutex and the map.
    static QOLogRef sDefault = QOLogCreate("", "");
    return sDefault;
}

// A null log means the default handle. The text is copied into the record, so the caller's view
// need only last for this call.
void QOLogWithLevel(QOLogRef log, QOLogLevel level, std::string_view message) {
    if (!log) log = QOLogDefault();
    QOLogRecord record;
    record.subsystem = log->subsystem;
    record.category = log->category;
    record.level = level;
    record.message.assign(message);
    Emit(record);
}

bool QOLogLevelEnabled(QOLogLevel level) {
    return gHasSink.load(std::memory_order_acquire) || LevelIsWritten(level);
}

void QOLogMessage(std::string_view message) {
    QOLogWithLevel(QOLogDefault(), QOLogLevel::Default, message);
}

// The counter is shared by all handles, and relaxed order is enough because only uniqueness
// matters. The loop skips the two reserved values should the counter reach them.
QOSignpostID QOSignpostIDGenerate(QOLogRef) {
    QOSignpostID id;
    do {
        id = gNextSignpostID.fetch_add(1, std::memory_order_relaxed);
    } while (id == kQOSignpostIDNull || id == kQOSignpostIDInvalid);
    return id;
}

bool QOSignpostEnabled(QOLogRef log) {
    if (!log) log = QOLogDefault();
    return log->signpostsEnabled.load(std::memory_order_relaxed);
}

// The switch belongs to the shared handle, so it affects everyone who obtained the same subsystem
// and category; null switches the default handle.
void QOSignpostSetEnabled(QOLogRef log, bool enabled) {
    if (!log) log = QOLogDefault();
    log->signpostsEnabled.store(enabled, std::memory_order_relaxed);
}

// An address with all bits set would equal the invalid id, so it is answered as the null id.
QOSignpostID QOSignpostIDMakeWithPointer(QOLogRef, const void* pointer) {
    const auto id = static_cast<QOSignpostID>(reinterpret_cast<uintptr_t>(pointer));
    return id == kQOSignpostIDInvalid ? kQOSignpostIDNull : id;
}

namespace {
void EmitSignpost(QOLogRef log, QOSignpostType type, QOSignpostID id, std::string_view name,
                  std::string_view message) {
    if (!log) log = QOLogDefault();
    // Tested before the record is built, so a disabled handle costs no string copies, and even a
    // sink receives nothing from it.
    if (!log->signpostsEnabled.load(std::memory_order_relaxed)) return;
    QOLogRecord record;
    record.subsystem = log->subsystem;
    record.category = log->category;
    record.level = QOLogLevel::Default;
    record.message.assign(message);
    record.isSignpost = true;
    record.signpostType = type;
    record.signpostID = id;
    record.signpostName.assign(name);
    Emit(record);
}
} // namespace

void QOSignpostIntervalBegin(QOLogRef log, QOSignpostID id, std::string_view name, std::string_view message) {
    EmitSignpost(log, QOSignpostType::IntervalBegin, id, name, message);
}

void QOSignpostIntervalEnd(QOLogRef log, QOSignpostID id, std::string_view name, std::string_view message) {
    EmitSignpost(log, QOSignpostType::IntervalEnd, id, name, message);
}

void QOSignpostEvent(QOLogRef log, QOSignpostID id, std::string_view name, std::string_view message) {
    EmitSignpost(log, QOSignpostType::Event, id, name, message);
}

// The name is copied because the destructor needs it again for the end record, when the caller's
// view may be gone.
QOSignpostInterval::QOSignpostInterval(QOLogRef log, std::string_view name)
    : fLog(log), fName(name), fID(QOSignpostIDGenerate(log)) {
    QOSignpostIntervalBegin(fLog, fID, fName);
}

QOSignpostInterval::~QOSignpostInterval() {
    QOSignpostIntervalEnd(fLog, fID, fName);
}

// Checks in the same order as Emit, opening the journal socket if that has not happened yet. It
// does not reflect the level filter or a single record falling back to standard error.
QOLogDestination QOLogCurrentDestination() {
    if (gHasSink.load(std::memory_order_acquire)) return QOLogDestination::Sink;
    return Journal().fd >= 0 ? QOLogDestination::Journal : QOLogDestination::StandardError;
}

void QOLogSetSinkForTesting(std::function<void(const QOLogRecord&)> sink) {
    std::unique_lock<std::shared_mutex> hold(SinkMutex());
    if (sink) {
        // The callable is stored before the flag is raised. A thread that already copied the
        // previous sink may still be calling it after this function returns.
        Sink() = std::make_shared<std::function<void(const QOLogRecord&)>>(std::move(sink));
        gHasSink.store(true, std::memory_order_release);
    } else {
        Sink().reset();
        gHasSink.store(false, std::memory_order_release);
    }
}

std::string QOLogEncodeJournalRecord(const QOLogRecord& record) {
    std::string out;
    std::string message = record.message;
    if (record.isSignpost) {
        message = std::string("signpost ") + SignpostTypeName(record.signpostType) + " " +
                  record.signpostName + (record.message.empty() ? "" : ": ") + record.message;
    }
    // Without this, "done\n" would need the binary form; stripped, it is sent as MESSAGE=done.
    // Line feeds inside the text are kept and handled by AppendField.
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    AppendField(out, "MESSAGE", message);
    AppendField(out, "PRIORITY", std::to_string(JournalPriority(record.level)));
    if (!record.subsystem.empty()) AppendField(out, "QO_SUBSYSTEM", record.subsystem);
    if (!record.category.empty()) AppendField(out, "QO_CATEGORY", record.category);
    AppendField(out, "QO_LEVEL", LevelName(record.level));
    if (record.isSignpost) {
        AppendField(out, "QO_SIGNPOST_TYPE", SignpostTypeName(record.signpostType));
        AppendField(out, "QO_SIGNPOST_ID", std::to_string(record.signpostID));
        AppendField(out, "QO_SIGNPOST_NAME", record.signpostName);
    }
    AppendField(out, "SYSLOG_IDENTIFIER", program_invocation_short_name);
    return out;
}
