// Thumbnailers: programs registered as `*.thumbnailer` key files in `$XDG_DATA_HOME/thumbnailers`
// and each `$XDG_DATA_DIRS/thumbnailers`, which make a thumbnail of a file of the MIME types they
// list. The first file to name a type wins, in that order of folders and by file name within a
// folder; a file is used only when its `TryExec` (when given) exists.
//
// A thumbnailer runs on files of any name, so it runs as an argument vector (never through a
// shell), each substituted value one whole argument, with standard input /dev/null and its
// output discarded, in a process group of its own that is killed at the time limit, and under an
// address-space limit set in the child before exec.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct OVThumbnailerEntry {
    std::string file;    // the key file it was read from
    std::string tryExec; // empty when none is given
    std::string exec;
    std::vector<std::string> mimeTypes;
};

// Reads a key file's "[Thumbnailer Entry]" group; none when the file is no key file, lacks the
// group, `Exec` or `MimeType`, or its `Exec` does not expand (OVThumbnailerExpandExec).
std::optional<OVThumbnailerEntry> OVThumbnailerParseEntry(const char* bytes, size_t length);

// `Exec` split as GLib's argument parser splits a command line, then %u (the URI), %i (the
// path), %o (the output file), %s (the size in pixels) and %% substituted inside each argument,
// which stays one argument whatever the values hold. None for a line that does not parse, is
// empty, or holds another % code.
std::optional<std::vector<std::string>> OVThumbnailerExpandExec(const std::string& exec,
                                                                const std::string& uri,
                                                                const std::string& path,
                                                                const std::string& output, uint32_t size);

// The registered thumbnailers, read from the folders of the environment as it is when asked.
// The folders' listings are read again when the environment or a folder's modification time
// changes.
class OVThumbnailerRegistry {
public:
    static OVThumbnailerRegistry& Shared();
    // The thumbnailer for the MIME type, if any.
    std::optional<OVThumbnailerEntry> EntryForMIMEType(const std::string& mimeType);
    // Every entry used, in the order of precedence.
    std::vector<OVThumbnailerEntry> Entries();

private:
    void RefreshLocked();
    std::mutex fLock;
    std::string fStamp; // the folders and their modification times when last read
    std::vector<OVThumbnailerEntry> fEntries;
};

// Cancels a run from another thread.
class OVThumbnailerCancel {
public:
    OVThumbnailerCancel();
    ~OVThumbnailerCancel();
    OVThumbnailerCancel(const OVThumbnailerCancel&) = delete;
    OVThumbnailerCancel& operator=(const OVThumbnailerCancel&) = delete;
    void Cancel();
    bool IsCancelled() const { return fCancelled.load(std::memory_order_acquire); }
    int fd() const { return fFD; }

private:
    int fFD = -1;
    std::atomic<bool> fCancelled{false};
};

enum class OVThumbnailerOutcome { kExited, kFailed, kTimedOut, kCancelled };
struct OVThumbnailerResult {
    OVThumbnailerOutcome outcome = OVThumbnailerOutcome::kFailed;
    int exitStatus = -1; // the program's exit status for kExited
};

// The limits of a run. Tests may shorten the time limit.
inline constexpr double kOVThumbnailerTimeLimit = 10.0;
inline constexpr uint64_t kOVThumbnailerAddressSpaceLimit = uint64_t(1) << 30;
double OVThumbnailerTimeLimit();
void OVThumbnailerSetTimeLimitForTesting(double seconds); // 0 restores 10 s

// Runs the argument vector (argv[0] looked up in PATH when it holds no "/") and waits for it
// within the time limit; on time-out or cancellation the whole process group is killed.
OVThumbnailerResult OVThumbnailerRun(const std::vector<std::string>& argv, OVThumbnailerCancel* cancel);
