// The test harness: a temporary home and XDG folders for the whole test process (tests never
// touch the real home), and builders of real folder trees in temporary directories.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rovantest {

// The temporary home of this test process (HOME and the XDG folders point inside it).
const std::filesystem::path& TestHome();

// A temporary directory removed with everything in it when the object ends.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "rovan-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return fPath; }
    std::filesystem::path operator/(std::string_view rel) const { return fPath / rel; }

    // Creates a file (and its parent folders) with the given contents; returns its path.
    std::filesystem::path file(std::string_view rel, std::string_view contents = "") const;
    // Creates a folder (and its parents); returns its path.
    std::filesystem::path dir(std::string_view rel) const;
    // Creates a symbolic link at `rel` pointing to `target`.
    std::filesystem::path symlink(std::string_view rel, const std::filesystem::path& target) const;
    // Builds a tree from entries: a name ending in '/' is a folder, anything else an empty file.
    void tree(std::initializer_list<std::string_view> entries) const;

private:
    std::filesystem::path fPath;
};

// The inode of the item at the path (not following a final link); 0 when there is none.
ino_t InodeOf(const std::filesystem::path& path);
// The whole contents of a file; empty when it cannot be read.
std::string FileContents(const std::filesystem::path& path);
// The names in a folder, sorted.
std::set<std::string> FolderListing(const std::filesystem::path& folder);

// Writes the desktop's recently used list ($XDG_DATA_HOME/recently-used.xbel) with one bookmark per
// entry, each added, modified and visited at `usedAt` (seconds since 1970), with its MIME type
// when one is given; answers the list's path.
struct RecentlyUsedEntry {
    std::string href;
    std::time_t usedAt = 0;
    std::string mimeType;
};
std::filesystem::path WriteRecentlyUsedList(const std::vector<RecentlyUsedEntry>& entries);

// Sets environment variables for its lifetime, then restores each one (or unsets it when it was
// not set before).
class ScopedEnv {
public:
    explicit ScopedEnv(std::initializer_list<std::pair<const char*, std::string>> vars);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    struct Saved {
        std::string name;
        bool had;
        std::string value;
    };
    std::vector<Saved> fSaved;
};

// A name no other test or test process uses: "com.meridane.test.<what>.<pid>.<test>.<n>", for
// preference domains and notification names shared by processes.
std::string UniqueTestName(const char* what);

// Waits, without serving any run loop, until `condition` holds or `realTimeoutSeconds` of real time
// have passed; answers whether it held. For conditions that other threads make true. A test that
// shows something does not happen asks with a short bound and expects false.
bool WaitUntil(const std::function<bool()>& condition, double realTimeoutSeconds);

// The kernel id of the calling thread, for ThreadIsAsleep.
int CurrentThreadKernelID();
// Whether a thread of this process (by kernel id) is asleep in the kernel (waiting on a lock, a
// condition or a timer) rather than running. A thread that has ended is not asleep.
bool ThreadIsAsleep(int kernelThreadID);

// Runs a child process executing `fn` and answers its exit status (or 128 + signal), for tests
// of behaviour that ends the process.
int RunInChild(void (*fn)(), std::initializer_list<std::pair<const char*, const char*>> env = {});
// RunInChild for a child that uses node events: the event source's thread does not survive a
// fork, so it is stopped first (every watch of this process ends with it) and started again
// afterwards; the child starts one of its own.
int RunInChildWithNodeEvents(void (*fn)());

// The first desktop entry of the system's applications folder, or an empty path when it has none.
std::filesystem::path FirstSystemDesktopEntry();

} // namespace rovantest
