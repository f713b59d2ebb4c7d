/*
 * Turns key files into thumbnailer entries and runs a thumbnailer as a child process. The parser
 * accepts an entry only if its command line expands with placeholder values; the registry then
 * keeps it if its program exists, and hands out copies under its lock. An argument vector, such as
 * one expanded from an entry with real values, goes to the run function, which forks, waits and
 * reports an outcome. Another thread can stop a run through the cancel object, whose descriptor is
 * polled beside the child's so that either one wakes the wait.
 */
#include "Platform/Preview/OVThumbnailers.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kGroup = "Thumbnailer Entry";
constexpr size_t kMaxKeyFileBytes = 64 * 1024;

// Atomic because a test may change it while runs on other threads read it; a run reads it once,
// when it sets its deadline.
std::atomic<double> gTimeLimit{kOVThumbnailerTimeLimit};

bool ProgramExists(const std::string& program) {
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    gchar* found = g_find_program_in_path(program.c_str());
    const bool ok = found != nullptr;
    g_free(found);
    return ok;
}

// The order of the result is the order of precedence. A relative XDG_DATA_HOME is ignored and HOME
// is used instead; relative or empty items of XDG_DATA_DIRS are skipped.
std::vector<std::string> Folders() {
    std::vector<std::string> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') {
        folders.push_back(std::string(dataHome) + "/thumbnailers");
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        folders.push_back(std::string(home) + "/.local/share/thumbnailers");
    }
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    // The last item has no colon after it, so its end is the list's size and the next start passes
    // it. "/a::/b" (size 6) gives "/a", an empty piece that is skipped, and "/b"; start is then 7
    // and the loop ends.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') folders.push_back(dir + "/thumbnailers");
        start = end + 1;
    }
    return folders;
}

bool ReadSmallFile(const std::string& path, std::string* out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kMaxKeyFileBytes;
    if (ok) {
        out->resize(static_cast<size_t>(st.st_size));
        const ssize_t n = ::read(fd, out->data(), out->size());
        ok = n >= 0;
        // Trims to what was really read, as the file may have shrunk since fstat; a failed read
        // leaves the string empty.
        out->resize(ok ? static_cast<size_t>(n) : 0);
    }
    ::close(fd);
    return ok;
}

} // namespace

std::optional<std::vector<std::string>> OVThumbnailerExpandExec(const std::string& exec,
                                                                const std::string& uri,
                                                                const std::string& path,
                                                                const std::string& output, uint32_t size) {
    // c_str() would end at an embedded NUL and only the part before it would be parsed.
    if (exec.find('\0') != std::string::npos) return std::nullopt;
    gint argc = 0;
    gchar** argv = nullptr;
    // Splitting comes before substitution, so spaces and quotes in a value have no effect: "tool
    // -s %s %i" with size 128 and path "/a b.png" gives four arguments, the last being "/a b.png".
    if (!g_shell_parse_argv(exec.c_str(), &argc, &argv, nullptr)) return std::nullopt;
    std::vector<std::string> out;
    bool ok = argc > 0;
    for (gint i = 0; ok && i < argc; ++i) {
        const std::string arg = argv[i];
        std::string expanded;
        // Values are appended to a separate string and never scanned again, so a "%" in a file
        // name stays as it is.
        for (size_t j = 0; j < arg.size(); ++j) {
            if (arg[j] != '%') {
                expanded.push_back(arg[j]);
                continue;
            }
            // A "%" that ends the argument has no code after it, which refuses the whole line.
            if (++j == arg.size()) {
                ok = false;
                break;
            }
            switch (arg[j]) {
            case 'u':
                expanded += uri;
                break;
            case 'i':
                expanded += path;
                break;
            case 'o':
                expanded += output;
                break;
            case 's':
                expanded += std::to_string(size);
                break;
            case '%':
                expanded.push_back('%');
                break;
            default:
                ok = false;
                break;
            }
            // The break in the switch leaves only the switch; this one leaves the argument, and
            // the outer loop then stops on ok.
            if (!ok) break;
        }
        out.push_back(std::move(expanded));
    }
    g_strfreev(argv);
    if (!ok || out.empty() || out[0].empty()) return std::nullopt;
    return out;
}

std::optional<OVThumbnailerEntry> OVThumbnailerParseEntry(const char* bytes, size_t length) {
    if (!bytes || length == 0 || length > kMaxKeyFileBytes) return std::nullopt;
    GKeyFile* file = g_key_file_new();
    std::optional<OVThumbnailerEntry> result;
    if (g_key_file_load_from_data(file, bytes, length, G_KEY_FILE_NONE, nullptr) &&
        g_key_file_has_group(file, kGroup)) {
        gchar* exec = g_key_file_get_string(file, kGroup, "Exec", nullptr);
        gchar* tryExec = g_key_file_get_string(file, kGroup, "TryExec", nullptr);
        gsize count = 0;
        gchar** types = g_key_file_get_string_list(file, kGroup, "MimeType", &count, nullptr);
        OVThumbnailerEntry entry;
        if (exec) entry.exec = exec;
        if (tryExec) entry.tryExec = tryExec;
        // Items without a "/" are dropped singly; the entry is refused only when no type remains.
        for (gsize i = 0; types && i < count; ++i)
            if (types[i][0] && std::strchr(types[i], '/')) entry.mimeTypes.push_back(types[i]);
        // A trial expansion with dummy values, which finds bad codes now rather than when a
        // thumbnail is wanted.
        if (exec && !entry.mimeTypes.empty() && OVThumbnailerExpandExec(entry.exec, "u", "i", "o", 128))
            result = std::move(entry);
        g_free(exec);
        g_free(tryExec);
        g_strfreev(types);
    }
    g_key_file_free(file);
    return result;
}

OVThumbnailerRegistry& OVThumbnailerRegistry::Shared() {
    static auto* registry = new OVThumbnailerRegistry;
    return *registry;
}

// The caller must hold fLock.
void OVThumbnailerRegistry::RefreshLocked() {
    const std::vector<std::string> folders = Folders();
    std::string stamp;
    for (const std::string& folder : folders) {
        struct stat st {};
        // A folder that is missing adds only its path, so creating it later changes the stamp and
        // causes a new read.
        stamp += folder;
        if (::stat(folder.c_str(), &st) == 0)
            stamp += ":" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        stamp += "\n";
    }
    if (stamp == fStamp) return;
    fStamp = stamp;
    fEntries.clear();
    for (const std::string& folder : folders) {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (dirent* e = ::readdir(dir)) {
                const std::string name = e->d_name;
                // ".thumbnailer" is 12 characters long, so a file with just that name is refused
                // and "a.thumbnailer" (13) is taken.
                if (name.size() > 12 && name.compare(name.size() - 12, 12, ".thumbnailer") == 0)
                    names.push_back(name);
            }
            ::closedir(dir);
        }
        // readdir gives names in no set order; sorting makes the precedence within a folder
        // repeatable.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::string bytes;
            if (!ReadSmallFile(folder + "/" + name, &bytes)) continue;
            auto entry = OVThumbnailerParseEntry(bytes.data(), bytes.size());
            if (!entry) continue;
            // Used below without a test, because the parser accepted the entry by this same
            // expansion.
            auto argv = OVThumbnailerExpandExec(entry->exec, "u", "i", "o", 128);
            if (!entry->tryExec.empty() ? !ProgramExists(entry->tryExec) : !ProgramExists((*argv)[0]))
                continue;
            entry->file = folder + "/" + name;
            fEntries.push_back(std::move(*entry));
        }
    }
}

// Returns a copy, which stays valid when a later refresh clears the list.
std::optional<OVThumbnailerEntry> OVThumbnailerRegistry::EntryForMIMEType(const std::string& mimeType) {
    std::lock_guard<std::mutex> lock(fLock);
    RefreshLocked();
    for (const auto& entry : fEntries)
        if (std::find(entry.mimeTypes.begin(), entry.mimeTypes.end(), mimeType) != entry.mimeTypes.end())
            return entry;
    return std::nullopt;
}

std::vector<OVThumbnailerEntry> OVThumbnailerRegistry::Entries() {
    std::lock_guard<std::mutex> lock(fLock);
    RefreshLocked();
    return fEntries;
}

// If no descriptor can be made, fFD is negative and cancellation rests on the flag alone, which a
// run checks each time its poll returns.
OVThumbnailerCancel::OVThumbnailerCancel() : fFD(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

OVThumbnailerCancel::~OVThumbnailerCancel() {
    if (fFD >= 0) ::close(fFD);
}

void OVThumbnailerCancel::Cancel() {
    // Set before the write, so that a run woken by the descriptor finds the flag set.
    fCancelled.store(true, std::memory_order_release);
    if (fFD >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(fFD, &one, sizeof one);
    }
}

double OVThumbnailerTimeLimit() {
    return gTimeLimit.load();
}

void OVThumbnailerSetTimeLimitForTesting(double seconds) {
    gTimeLimit.store(seconds > 0 ? seconds : kOVThumbnailerTimeLimit);
}

OVThumbnailerResult OVThumbnailerRun(const std::vector<std::string>& args, OVThumbnailerCancel* cancel) {
    OVThumbnailerResult result;
    if (args.empty() || args[0].empty()) return result;
    // The path is resolved before the fork because the search allocates; argv[0] keeps the name as
    // it was given.
    std::string program = args[0];
    if (program.find('/') == std::string::npos) {
        gchar* found = g_find_program_in_path(program.c_str());
        if (!found) return result;
        program = found;
        g_free(found);
    }
    if (cancel && cancel->IsCancelled()) {
        result.outcome = OVThumbnailerOutcome::kCancelled;
        return result;
    }
    // Everything the child needs is made before the fork: after it only async-signal-safe calls.
    std::vector<char*> argv;
    // These pointers borrow from args, which must outlive the fork; execv takes non-const
    // pointers.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const struct rlimit limit = {kOVThumbnailerAddressSpaceLimit, kOVThumbnailerAddressSpaceLimit};

    const pid_t pid = ::fork();
    if (pid < 0) return result;
    if (pid == 0) {
        ::setpgid(0, 0);
        ::setrlimit(RLIMIT_AS, &limit);
        // A blocked signal mask and ignored signals survive exec, so the program would otherwise
        // inherit this thread's.
        sigset_t all;
        sigemptyset(&all);
        ::sigprocmask(SIG_SETMASK, &all, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        const int null = ::open("/dev/null", O_RDWR);
        // _exit skips the parent's exit handlers and buffered output, which the child holds copies
        // of.
        if (null < 0) ::_exit(127);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close_range(3, ~0U, 0);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid); // also here, so that the group exists whichever runs first

    // This descriptor becomes readable when the child exits; it is negative where the call is
    // unavailable.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(OVThumbnailerTimeLimit());
    int status = 0;
    bool exited = false;
    for (;;) {
        // Asked before cancellation and the deadline, so a program that has already finished
        // counts as exited even if it was cancelled meanwhile.
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            exited = true;
            break;
        }
        if (got < 0 && errno != EINTR) break;
        if (cancel && cancel->IsCancelled()) {
            result.outcome = OVThumbnailerOutcome::kCancelled;
            break;
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            result.outcome = OVThumbnailerOutcome::kTimedOut;
            break;
        }
        pollfd fds[2];
        int n = 0;
        if (pidfd >= 0) fds[n++] = {pidfd, POLLIN, 0};
        if (cancel && cancel->fd() >= 0) fds[n++] = {cancel->fd(), POLLIN, 0};
        // Rounded up: with 0.4 ms left the cast gives 0, and a zero timeout would make the loop
        // spin until the deadline.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
        // Without a process descriptor the exit is noticed by polling.
        ::poll(fds, n,
               static_cast<int>(pidfd >= 0 ? std::min<int64_t>(ms, 1000) : std::min<int64_t>(ms, 10)));
    }
    // Whatever the program left running in its group goes with it.
    ::kill(-pid, SIGKILL);
    // The child has been sent SIGKILL, so this wait is short; it collects the child so that no
    // zombie remains.
    if (!exited) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    if (exited) {
        result.outcome = OVThumbnailerOutcome::kExited;
        // A program ended by a signal reports 128 plus its number, as shells do: SIGKILL (9) gives
        // 137.
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return result;
}
