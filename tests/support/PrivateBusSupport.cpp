/*
 * Writes a small bus configuration into a temporary folder, forks a dbus-daemon on it and reads
 * the address the daemon prints through a pipe. One function-local static keeps the folder,
 * process id and address, so later calls answer from it and its destructor ends the daemon at
 * process exit. The process id is recorded only after an address has arrived, so a failed start
 * lets the next call try again.
 */
#include "support/PrivateBusSupport.h"

#include "support/TestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace rovantest {

namespace {

struct PrivateBus {
    std::unique_ptr<TempDir> folder;
    pid_t pid = -1;
    std::string address;
    std::string services;
    ~PrivateBus() {
        // The guard matters: kill with -1, the value before a successful start, would signal every
        // process this one may signal.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

PrivateBus& Bus() {
    static PrivateBus bus;
    return bus;
}

} // namespace

std::string UsePrivateSessionBus(const std::string& servicesFolder) {
    PrivateBus& bus = Bus();
    // With a bus started for "/a", asking for "" or "/a" gives its address, while "/b" gives the
    // empty string.
    if (bus.pid > 0)
        return servicesFolder.empty() || servicesFolder == bus.services ? bus.address : std::string();
    bus.folder = std::make_unique<TempDir>("rovan-bus");
    const std::string config = bus.folder->path().string() + "/session.conf";
    {
        std::ofstream out(config);
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type>\n"
            << "<listen>unix:dir=" << bus.folder->path().string() << "</listen>\n"
            << "<auth>EXTERNAL</auth>\n";
        if (!servicesFolder.empty()) out << "<servicedir>" << servicesFolder << "</servicedir>\n";
        out << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>\n"
               "</busconfig>\n";
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // The daemon ends with the test process, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(fds[1], 1);
        // Its notices (the fd limit it may not raise here) are no test's business.
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) dup2(null, 2);
        const std::string configArg = "--config-file=" + config;
        execlp("dbus-daemon", "dbus-daemon", "--nofork", "--print-address=1", configArg.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // With this write end left open, the read below would never see the end of the pipe if the
    // daemon failed to start.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return {};
    }
    std::string address;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        address += c;
    close(fds[0]);
    if (address.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return {};
    }
    bus.pid = pid;
    bus.address = address;
    bus.services = servicesFolder;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return address;
}

} // namespace rovantest
