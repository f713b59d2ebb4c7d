/*
 * Builds real files, folders and environment settings for tests, and observes threads and child
 * processes from outside. Setup failures such as a missing XDG_DATA_HOME throw, while the lookups
 * answer an empty or zero result when the file system refuses. TempDir and ScopedEnv undo their
 * work in their destructors, so the order in which a test declares them decides the order of
 * cleanup. The child runners fork the test process, and the parent blocks until the child has
 * ended.
 */
#include "support/TestSupport.h"

#include "Platform/NodeServices/NSInternal.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace rovantest {

namespace {
fs::path MakeTemp(std::string_view prefix) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X characters in place, so the
    // template has to be a mutable string, and that same string then holds the real path.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + std::string(prefix) + "-XXXXXX";
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    return fs::path(templ);
}
} // namespace

ino_t InodeOf(const std::filesystem::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::filesystem::path WriteRecentlyUsedList(const std::vector<RecentlyUsedEntry>& entries) {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (!data) throw std::runtime_error("XDG_DATA_HOME is not set");
    fs::create_directories(data);
    const fs::path path = fs::path(data) / "recently-used.xbel";
    // Opening truncates the file, so a second call replaces the earlier list instead of adding to
    // it.
    std::ofstream list(path);
    list << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         << "<xbel version=\"1.0\" "
            "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
            "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const RecentlyUsedEntry& entry : entries) {
        char stamp[64];
        std::tm parts{};
        // The conversion is in UTC to match the literal Z in the format: a usedAt of 0 gives
        // 1970-01-01T00:00:00Z in any time zone.
        gmtime_r(&entry.usedAt, &parts);
        strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &parts);
        // The href and the MIME type are written as they are, so the caller passes text already
        // escaped for an XML attribute.
        list << "<bookmark href=\"" << entry.href << "\" added=\"" << stamp << "\" modified=\"" << stamp
             << "\" visited=\"" << stamp << "\"";
        if (entry.mimeType.empty())
            list << "/>\n";
        else
            list << "><info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\""
                 << entry.mimeType << "\"/></metadata></info></bookmark>\n";
    }
    list << "</xbel>\n";
    return path;
}

std::string FileContents(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> FolderListing(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    // With the error argument a folder that cannot be opened gives an end iterator, hence an empty
    // set rather than an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

TempDir::TempDir(std::string_view prefix) : fPath(MakeTemp(prefix)) {}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken away its own rights on the top folder, which would block the removal.
    // Errors go into ec because a destructor must not throw.
    fs::permissions(fPath, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(fPath, ec);
}

fs::path TempDir::file(std::string_view rel, std::string_view contents) const {
    // The name has to be relative: joining an absolute path would replace fPath and write outside
    // the temporary directory.
    fs::path p = fPath / rel;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return p;
}

fs::path TempDir::dir(std::string_view rel) const {
    fs::path p = fPath / rel;
    fs::create_directories(p);
    return p;
}

fs::path TempDir::symlink(std::string_view rel, const fs::path& target) const {
    fs::path p = fPath / rel;
    fs::create_directories(p.parent_path());
    fs::create_symlink(target, p);
    return p;
}

// "a/b/" makes the folder a/b and "a/c.txt" an empty file; parents need no entry of their own.
void TempDir::tree(std::initializer_list<std::string_view> entries) const {
    for (std::string_view e : entries) {
        if (!e.empty() && e.back() == '/')
            dir(e.substr(0, e.size() - 1));
        else
            file(e);
    }
}

ScopedEnv::ScopedEnv(std::initializer_list<std::pair<const char*, std::string>> vars) {
    for (auto& [name, value] : vars) {
        const char* old = std::getenv(name);
        // The old value is copied before setenv, which may invalidate the pointer from getenv. The
        // flag keeps a variable set to the empty string apart from an unset one.
        fSaved.push_back({name, old != nullptr, old ? old : ""});
        setenv(name, value.c_str(), 1);
    }
}

ScopedEnv::~ScopedEnv() {
    // Reverse order matters when a name is listed twice. With X unset and then given 1 and 2, the
    // saved states are unset and 1; going backwards sets 1, then unsets X.
    for (auto it = fSaved.rbegin(); it != fSaved.rend(); ++it) {
        if (it->had)
            setenv(it->name.c_str(), it->value.c_str(), 1);
        else
            unsetenv(it->name.c_str());
    }
}

std::string UniqueTestName(const char* what) {
    static std::atomic<int> counter{0};
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    // The pid separates processes, including a forked child that inherits the counter's value; the
    // counter separates calls within one test.
    return std::string("com.meridane.test.") + what + "." + std::to_string(getpid()) + "." + test + "." +
           std::to_string(counter++);
}

bool WaitUntil(const std::function<bool()>& condition, double realTimeoutSeconds) {
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                              std::chrono::duration<double>(realTimeoutSeconds));
    // The condition is tested before the deadline, so it runs at least once even with a timeout of
    // zero.
    while (!condition()) {
        if (Steady::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

int CurrentThreadKernelID() {
    return static_cast<int>(gettid());
}

bool ThreadIsAsleep(int kernelThreadID) {
    // The state is the field after the parenthesised command name of /proc/self/task/<id>/stat.
    std::ifstream stat("/proc/self/task/" + std::to_string(kernelThreadID) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The command name may itself contain spaces and parentheses, so the last one is sought. In "7
    // (a) b) S 1" the state S stands two characters after it.
    size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    const char state = line[close + 2];
    return state == 'S' || state == 'D';
}

int RunInChild(void (*fn)(), std::initializer_list<std::pair<const char*, const char*>> env) {
    pid_t pid = fork();
    if (pid == 0) {
        for (auto& [k, v] : env)
            setenv(k, v, 1);
        fn();
        // _exit skips static destructors and exit handlers, so the child does not delete the
        // temporary home that the parent still uses.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGABRT, signal 6, answers 134.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int RunInChildWithNodeEvents(void (*fn)()) {
    ns::StopEventSource();
    const int status = RunInChild(fn);
    ns::StartEventSource();
    return status;
}

std::filesystem::path FirstSystemDesktopEntry() {
    std::error_code error;
    // Directory order is unspecified, so the entry found can differ between machines.
    for (const auto& file : std::filesystem::directory_iterator("/usr/share/applications", error))
        if (file.path().extension() == ".desktop") return file.path();
    return {};
}

} // namespace rovantest
