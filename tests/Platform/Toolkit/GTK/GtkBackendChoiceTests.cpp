// Choosing the backend for a host: ROVAN_BACKEND's values, the host's choice, and what a host
// hears when no display can be opened. The cases that try to open a display run in a child
// process whose DISPLAY and WAYLAND_DISPLAY name nothing, so no test reaches a real desktop.
#include "Platform/Toolkit/GTK/QOGtkBackend.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The child's role: install for the host choice in ROVAN_GTK_CHILD_HOST, print the answer and
// the message to the file in ROVAN_GTK_CHILD_OUT, end with 0 (false) or 1 (true).
struct RoleDispatch {
    RoleDispatch() {
        const char* role = std::getenv("ROVAN_GTK_CHILD");
        if (!role || std::string(role) != "install") return;
        // The displays to try are set here: the child's inherited DISPLAY (a private X server
        // of the test run) must not be the one it finds.
        setenv("DISPLAY", std::getenv("ROVAN_GTK_CHILD_X11"), 1);
        setenv("WAYLAND_DISPLAY", std::getenv("ROVAN_GTK_CHILD_WAYLAND"), 1);
        setenv("ROVAN_BACKEND", std::getenv("ROVAN_GTK_CHILD_BACKEND"), 1);
        setenv("GDK_BACKEND", "x11,wayland", 1);
        std::string message;
        const char* host = std::getenv("ROVAN_GTK_CHILD_HOST");
        const bool installed = QOGtkBackend::InstallForHost(host && *host ? host : nullptr, &message);
        if (FILE* f = std::fopen(std::getenv("ROVAN_GTK_CHILD_OUT"), "w")) {
            std::fputs(message.c_str(), f);
            std::fclose(f);
        }
        _exit(installed ? 1 : 0);
    }
} gRoleDispatch;

struct Answer {
    int status;
    std::string message;
};

Answer InstallInChild(const char* backendVariable, const char* hostChoice) {
    char path[] = "/tmp/rovan-gtk-choice.XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    int status = -1;
    {
        rovantest::ChildProcess child("ROVAN_GTK_CHILD", "install",
                                      {{"ROVAN_GTK_CHILD_HOST", hostChoice},
                                       {"ROVAN_GTK_CHILD_OUT", path},
                                       {"ROVAN_GTK_CHILD_BACKEND", backendVariable},
                                       {"ROVAN_GTK_CHILD_X11", ":9999"},
                                       {"ROVAN_GTK_CHILD_WAYLAND", "rovan-no-such-display"}});
        status = child.wait(30);
    }
    std::string message;
    if (FILE* f = std::fopen(path, "r")) {
        char buffer[512] = {};
        message = std::string(buffer, std::fread(buffer, 1, sizeof buffer - 1, f));
        std::fclose(f);
    }
    unlink(path);
    return {status, message};
}

} // namespace

TEST(GtkBackendChoice, WithoutAScreenTheHostHearsWhatWasTried) {
    const Answer host = InstallInChild("", "gtk");
    EXPECT_EQ(host.status, 0);
    EXPECT_NE(host.message.find("DISPLAY=:9999"), std::string::npos) << host.message;
    EXPECT_NE(host.message.find("WAYLAND_DISPLAY=rovan-no-such-display"), std::string::npos) << host.message;

    const Answer forced = InstallInChild("gtk", "offscreen");
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(forced.message.rfind("ROVAN_BACKEND=gtk", 0), 0u) << forced.message;
    EXPECT_NE(forced.message.find("DISPLAY"), std::string::npos);
}

TEST(GtkBackendChoice, TheVariableOverridesTheHostAndUnknownValuesAreRefused) {
    struct Case {
        const char* variable;
        const char* host;
        const char* says;
    } cases[] = {
        {"offscreen", "gtk", "ROVAN_BACKEND chose the offscreen backend"},
        {"", "offscreen", "the host chose the offscreen backend"},
        {"", nullptr, "the host chose the offscreen backend"},
        {"wayland", "gtk", "\"gtk\" or \"offscreen\""},
        {"", "x11", "\"gtk\" or \"offscreen\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " / " + (c.host ? c.host : "(null)"));
        if (*c.variable)
            setenv("ROVAN_BACKEND", c.variable, 1);
        else
            unsetenv("ROVAN_BACKEND");
        std::string message;
        bool unknown = false;
        EXPECT_FALSE(QOGtkBackend::InstallForHost(c.host, &message, &unknown));
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        // An unknown value is told apart from the offscreen choice.
        EXPECT_EQ(unknown, std::string(c.says).find("or \"offscreen\"") != std::string::npos);
        EXPECT_EQ(QOGtkBackend::Current(), nullptr);
    }
    unsetenv("ROVAN_BACKEND");
}
