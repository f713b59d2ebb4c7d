// A Wayland compositor of the test's own: weston's headless backend on a socket in a private
// runtime folder, for display tests that run a client on Wayland. Stopped when destroyed (or by
// stop(), to test a client that loses its compositor).
#pragma once

#include "support/TestSupport.h"

#include <string>
#include <sys/types.h>

namespace rovantest {

class HeadlessCompositor {
public:
    // Starts the compositor on `socket` in a new runtime folder (mode 0700) and waits up to 30 s
    // for its socket to appear.
    explicit HeadlessCompositor(const std::string& socket);
    ~HeadlessCompositor();
    HeadlessCompositor(const HeadlessCompositor&) = delete;
    HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

    // Whether weston is installed (else a test skips).
    static bool Installed();
    // Whether the compositor's socket appeared.
    bool up() const { return fUp; }
    const std::string& socket() const { return fSocket; }
    // The folder for XDG_RUNTIME_DIR (the socket's).
    std::string runtimeDir() const { return fRuntime.path().string(); }
    // Ends the compositor and waits for it; nothing when it has ended.
    void stop();

private:
    TempDir fRuntime;
    std::string fSocket;
    pid_t fPid = -1;
    bool fUp = false;
};

} // namespace rovantest
