// The roles of the helper processes of the preference and distributed-notification tests. When
// ROVAN_DEFAULTS_CHILD is set, the role runs while the test binary starts, before the test
// framework, and the process ends with the role's status. Variables:
//   ROVAN_DEFAULTS_DOMAIN, ROVAN_DEFAULTS_KEY, ROVAN_DEFAULTS_VALUE  what to write
//   ROVAN_DEFAULTS_COUNT                                           how many keys
//   ROVAN_DEFAULTS_NAME, ROVAN_DEFAULTS_SENDER                     the notification
//   ROVAN_DEFAULTS_LOG                                             where log records go
#include "Platform/Defaults/KRShowAllExtensions.h"
#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOSystemChangeSignals.h"
#include "support/RunLoopSupport.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

QOString* Str(const std::string& s) {
    QOString* str = QOString::newWithUTF8(s.data(), s.size());
    str->autorelease();
    return str;
}

QOPreferencesDomain* Domain() {
    return QOPreferencesDomain::domainNamed(Str(Env("ROVAN_DEFAULTS_DOMAIN")));
}

int Write() {
    QOPreferencesDomain* d = Domain();
    if (!d || !d->setObject_forKey(Str(Env("ROVAN_DEFAULTS_VALUE")), Str(Env("ROVAN_DEFAULTS_KEY"))))
        return 2;
    return d->synchronize() ? 0 : 3;
}

int WriteMany() {
    QOPreferencesDomain* d = Domain();
    if (!d) return 2;
    int count = std::atoi(Env("ROVAN_DEFAULTS_COUNT").c_str());
    for (int i = 0; i < count; ++i) {
        QOAutoreleasePool pool;
        d->setObject_forKey(QOSTR("child"), Str(Env("ROVAN_DEFAULTS_KEY") + std::to_string(i)));
        if (!d->synchronize()) return 3;
    }
    return 0;
}

// Writes and ends through exit(), without synchronizing.
[[noreturn]] void WriteAtExit() {
    QOPreferencesDomain* d = Domain();
    if (!d) _exit(2);
    d->setObject_forKey(Str(Env("ROVAN_DEFAULTS_VALUE")), Str(Env("ROVAN_DEFAULTS_KEY")));
    std::exit(0);
}

// The inotify watches this process holds, over all its descriptors (/proc/self/fdinfo).
int InotifyWatchCount() {
    int count = 0;
    DIR* fds = opendir("/proc/self/fdinfo");
    if (!fds) return -1;
    while (dirent* entry = readdir(fds)) {
        if (entry->d_name[0] == '.') continue;
        FILE* info = std::fopen(("/proc/self/fdinfo/" + std::string(entry->d_name)).c_str(), "r");
        if (!info) continue;
        char line[512];
        while (std::fgets(line, sizeof line, info))
            if (std::strncmp(line, "inotify wd:", 11) == 0) ++count;
        std::fclose(info);
    }
    closedir(fds);
    return count;
}

// Watches what the library watches in a process that uses preferences and dates (the preference
// folders, /etc for the system's changes), writes without synchronizing and ends through exit().
// Registered before the library's own handlers, the check runs after them: status 10 + the number
// of watches still held when the process ends.
[[noreturn]] void WriteAtExitWatching() {
    std::atexit([] {
        const int watches = InotifyWatchCount();
        if (watches != 0) _exit(10 + watches);
    });
    QOSystemChangeSignalsStart();
    QOPreferencesDomain* d = Domain();
    if (!d) _exit(2);
    d->setObject_forKey(Str(Env("ROVAN_DEFAULTS_VALUE")), Str(Env("ROVAN_DEFAULTS_KEY")));
    if (InotifyWatchCount() < 2) _exit(3); // the folders and /etc are watched while it runs
    std::exit(0);
}

// Writes a value much larger than the files this process may write (as on a full disk), and ends
// through exit(): the write at exit fails. The log records go to the file ROVAN_DEFAULTS_LOG.
[[noreturn]] void WriteAtExitOnAFullDisk() {
    std::string logPath = Env("ROVAN_DEFAULTS_LOG");
    QOLogSetSinkForTesting([logPath](const QOLogRecord& r) {
        if (FILE* f = std::fopen(logPath.c_str(), "a")) {
            std::fprintf(f, "%s\n", r.message.c_str());
            std::fclose(f);
        }
    });
    QOPreferencesDomain* d = Domain();
    if (!d) _exit(2);
    signal(SIGXFSZ, SIG_IGN); // a write beyond the limit fails (EFBIG) instead of ending the process
    struct rlimit limit = {16384, 16384};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(4);
    d->setObject_forKey(Str(std::string(65536, 'x')), Str(Env("ROVAN_DEFAULTS_KEY")));
    std::exit(0);
}

// Writes a large value again and again until it is killed.
[[noreturn]] void WriteUntilKilled() {
    QOPreferencesDomain* d = Domain();
    if (!d) _exit(2);
    for (int i = 0;; ++i) {
        QOAutoreleasePool pool;
        d->setObject_forKey(Str(std::to_string(i) + std::string(1 << 20, 'x')),
                            Str(Env("ROVAN_DEFAULTS_KEY")));
        d->synchronize();
    }
}

int SetShowExtensions() {
    _KRSetShowAllExtensionsPreference(Env("ROVAN_DEFAULTS_VALUE") == "1" ? 1 : 0);
    return QOPreferencesDomain::domainNamed(kKRSystemPreferencesDomain)->synchronize() ? 0 : 3;
}

// Writes without synchronizing, then posts: the post itself must get the write to the file.
int WriteThenPost() {
    QOPreferencesDomain* d = Domain();
    if (!d) return 2;
    d->setObject_forKey(Str(Env("ROVAN_DEFAULTS_VALUE")), Str(Env("ROVAN_DEFAULTS_KEY")));
    QODistributedNotificationCenter::defaultCenter()->postNotificationName_object(
        Str(Env("ROVAN_DEFAULTS_NAME")), Str(Env("ROVAN_DEFAULTS_KEY")));
    return 0;
}

// Observes the name from one sender, tells the parent it is ready, and answers 0 when the first
// notification it hears carries that sender; 4 when it heard another; 3 when none came.
int Observe() {
    QODistributedNotificationCenter* centre = QODistributedNotificationCenter::defaultCenter();
    if (!centre->isConnectedToBus()) return 2;
    std::string name = Env("ROVAN_DEFAULTS_NAME");
    std::string sender = Env("ROVAN_DEFAULTS_SENDER");
    std::string heard;
    centre->addObserverForName_object_suspensionBehavior_usingBlock(
        Str(name), Str(sender), QONotificationSuspensionBehaviorDeliverImmediately,
        [&](QONotification* note) {
            if (heard.empty() && note->object()) heard = static_cast<QOString*>(note->object())->utf8();
        });
    centre->postNotificationName_object(Str(name + ".ready"), nullptr);
    if (!rovantest::SpinMainRunLoopUntil([&] { return !heard.empty(); }, 15.0)) return 3;
    return heard == sender ? 0 : 4;
}

int RunRole(const std::string& role) {
    QOAutoreleasePool pool;
    if (role == "write") return Write();
    if (role == "write-many") return WriteMany();
    if (role == "write-at-exit") WriteAtExit();
    if (role == "write-at-exit-watching") WriteAtExitWatching();
    if (role == "write-at-exit-on-a-full-disk") WriteAtExitOnAFullDisk();
    if (role == "write-until-killed") WriteUntilKilled();
    if (role == "set-show-extensions") return SetShowExtensions();
    if (role == "write-then-post") return WriteThenPost();
    if (role == "observe") return Observe();
    return 100;
}

struct RoleDispatch {
    RoleDispatch() {
        if (const char* role = std::getenv("ROVAN_DEFAULTS_CHILD")) _exit(RunRole(role));
    }
} gRoleDispatch;

} // namespace
