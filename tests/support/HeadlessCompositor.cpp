/*
 * Runs weston as a child process: the constructor forks it and polls for its socket file, and
 * stop() signals and reaps it.
 */
#include "support/HeadlessCompositor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace rovantest {

bool HeadlessCompositor::Installed() {
    return std::system("command -v weston >/dev/null 2>&1") == 0;
}

HeadlessCompositor::HeadlessCompositor(const std::string& socket)
    : fRuntime("wayland-runtime"), fSocket(socket) {
    // Leaving here keeps fPid at -1, so stop() has no process to end and up() stays false.
    if (chmod(fRuntime.path().c_str(), 0700) != 0) return;
    fPid = fork();
    if (fPid < 0) return;
    if (fPid == 0) {
        setenv("XDG_RUNTIME_DIR", fRuntime.path().c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        const std::string socketArg = "--socket=" + socket;
        execlp("weston", "weston", "--backend=headless-backend.so", socketArg.c_str(), "--idle-time=0",
               static_cast<char*>(nullptr));
        // Reached only when execlp fails; _exit skips the exit handlers the child inherited from
        // the test process.
        _exit(127);
    }
    const std::filesystem::path socketPath = fRuntime.path() / socket;
    fUp = WaitUntil([&] { return std::filesystem::exists(socketPath); }, 30.0);
}

HeadlessCompositor::~HeadlessCompositor() {
    stop();
}

void HeadlessCompositor::stop() {
    if (fPid <= 0) return;
    kill(fPid, SIGTERM);
    waitpid(fPid, nullptr, 0);
    // Makes a second stop(), such as the destructor's, return early instead of signalling a reaped
    // pid.
    fPid = -1;
}

} // namespace rovantest
