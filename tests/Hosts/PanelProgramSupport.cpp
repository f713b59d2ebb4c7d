/*
 * Starts the panel program as a child with its output captured through two pipes, and drives its
 * window by running xdotool once per action. The constructor spawns the child and keeps the read
 * ends; running() and finish() both pull output through drain() into the one fRun record and reap
 * the child when it ends. Reaping sets fPid to -1, which the other methods take as "no child", so
 * the exit status is collected once. Window helpers report success as the exit status of their
 * xdotool calls, and an action made of several calls depends on the order in which they run.
 */
#include "tests/Hosts/PanelProgramSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace paneltest {

namespace {

using Clock = std::chrono::steady_clock;

// Runs xdotool with the arguments (no shell); answers its standard output, or nothing on failure.
bool Xdotool(const std::vector<std::string>& args, std::string* out = nullptr) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>("xdotool")};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "xdotool", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before the read loop, or read() would wait for an
    // end of file that cannot come while this process still holds the pipe open.
    close(pipeFds[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    // Read to the end before waitpid: a child whose output fills the pipe blocks until someone
    // reads, so waiting first could hang both sides.
    while (spawned == 0 && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, n);
    close(pipeFds[0]);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // The text is handed over even when xdotool exits non-zero, so callers test the return value
    // before they use it.
    if (out) *out = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

PanelProcess::PanelProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                           bool closeOut, const std::vector<std::string>& launcher) {
    int outPipe[2], errPipe[2];
    // A failed pipe leaves fPid at -1, which started() reports as false.
    if (pipe(outPipe) != 0) return;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (closeOut)
        posix_spawn_file_actions_addclose(&actions, 1);
    else
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    for (const std::string& e : env) {
        // The key keeps its '=', so setting "PATH=/x" removes "PATH=..." but leaves "PATHEXT=..."
        // alone. Each entry must therefore contain a '='. An entry ending in '=' is only removed,
        // not added back.
        const std::string key = e.substr(0, e.find('=') + 1);
        std::erase_if(envStrings, [&](const std::string& s) { return s.starts_with(key); });
        if (e.back() != '=') envStrings.push_back(e);
    }
    std::vector<char*> argv;
    for (const std::string& a : launcher)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(const_cast<char*>(ROVAN_PANEL_PROGRAM));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Pointers are taken only now that envStrings is complete: adding or erasing entries moves the
    // strings and would leave earlier pointers dangling.
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // A launcher is looked up in PATH, while the panel program is started by its path as given.
    const int spawned =
        launcher.empty() ? posix_spawn(&pid, ROVAN_PANEL_PROGRAM, &actions, nullptr, argv.data(), envp.data())
                         : posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // With the write ends closed here, end of file on fOut and fErr tells that no process holds
    // the other side any more.
    close(outPipe[1]);
    close(errPipe[1]);
    fOut = outPipe[0];
    fErr = errPipe[0];
    if (spawned == 0) fPid = pid;
}

PanelProcess::~PanelProcess() {
    // fPid is still positive only if nothing has reaped the child, so the kill cannot hit a
    // process that later got the same id. The waitpid keeps a zombie from staying behind.
    if (fPid > 0) {
        kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
    }
    if (fOut >= 0) close(fOut);
    if (fErr >= 0) close(fErr);
}

// Waits up to timeoutMs for either stream and takes at most one buffer from each, so callers loop
// to get everything. A stream already closed has descriptor -1, which poll() skips.
void PanelProcess::drain(int timeoutMs) {
    pollfd fds[2] = {{fOut, POLLIN, 0}, {fErr, POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) <= 0) return;
    for (int i = 0; i < 2; ++i) {
        // A hang-up counts as readable: data may still be in the pipe, and the read that returns 0
        // is what closes the stream.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[4096];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            (i == 0 ? fRun.out : fRun.err).append(buffer, n);
        } else {
            close(fds[i].fd);
            (i == 0 ? fOut : fErr) = -1;
        }
    }
}

bool PanelProcess::running() {
    drain(0);
    if (fPid <= 0) return false;
    int status = 0;
    if (waitpid(fPid, &status, WNOHANG) == fPid) {
        // A child that exits with 3 gives 3; one killed by SIGKILL (9) gives 128 + 9 = 137.
        fRun.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        fRun.signaled = WIFSIGNALED(status);
        fPid = -1;
        return false;
    }
    return true;
}

// One deadline covers both reading and waiting. Output comes first so that a child writing a lot
// is not stuck on a full pipe. If running() has already reaped the child, the second part is
// skipped and the status it stored is returned with the remaining output.
ProgramRun PanelProcess::finish(double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while ((fOut >= 0 || fErr >= 0) && Clock::now() < deadline)
        drain(200);
    if (fPid > 0) {
        int status = 0;
        // The streams can close before the process ends, so its end is polled for separately,
        // until the same deadline.
        while (waitpid(fPid, &status, WNOHANG) == 0) {
            if (Clock::now() >= deadline) {
                kill(fPid, SIGKILL);
                waitpid(fPid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        fRun.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        fRun.signaled = WIFSIGNALED(status);
        fPid = -1;
    }
    return fRun;
}

unsigned long PanelProcess::waitForWindow(const std::string& title, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    // running() ends the wait early when the program exits, and also empties its pipes so that it
    // cannot block on output before its window shows.
    while (Clock::now() < deadline && running()) {
        std::string out;
        // The name is a pattern; the anchors keep a title such as "Open" from matching "Open
        // Recent". The first window listed is the one returned.
        if (Xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}, &out) && !out.empty())
            return std::strtoul(out.c_str(), nullptr, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

bool PanelProcess::keys(unsigned long window, const std::vector<std::string>& keys) {
    const std::string id = std::to_string(window);
    if (!Xdotool({"windowfocus", "--sync", id})) return false;
    for (const std::string& key : keys)
        if (!Xdotool({"key", "--delay", "60", key})) return false;
    return true;
}

bool PanelProcess::type(unsigned long window, const std::string& text) {
    const std::string id = std::to_string(window);
    return Xdotool({"windowfocus", "--sync", id}) && Xdotool({"type", "--delay", "40", text});
}

bool PanelProcess::click(unsigned long window, int x, int y, int button, int count) {
    const std::string id = std::to_string(window);
    return Xdotool({"windowfocus", "--sync", id}) &&
           Xdotool({"mousemove", "--sync", "--window", id, std::to_string(x), std::to_string(y)}) &&
           Xdotool({"click", "--repeat", std::to_string(count), "--delay", "80", std::to_string(button)});
}

bool PanelProcess::drag(unsigned long window, int x0, int y0, int x1, int y1) {
    const std::string id = std::to_string(window);
    if (!Xdotool({"windowfocus", "--sync", id}) ||
        !Xdotool({"mousemove", "--sync", "--window", id, std::to_string(x0), std::to_string(y0)}) ||
        !Xdotool({"mousedown", "1"}))
        return false;
    // Through a few points on the way, each a motion of its own, then held at the end.
    bool moved = true;
    // Multiplying before dividing keeps the integer steps even and ends exactly on the target:
    // from 10 to 110 gives 35, 60, 85, 110.
    for (int step = 1; step <= 4 && moved; ++step)
        moved = Xdotool({"mousemove", "--sync", "--window", id, std::to_string(x0 + (x1 - x0) * step / 4),
                         std::to_string(y0 + (y1 - y0) * step / 4)});
    // The button is released even after a failed move, since a button left down would carry over
    // into whatever uses the display next.
    return Xdotool({"mouseup", "1"}) && moved;
}

std::vector<unsigned long> PanelProcess::visibleWindows() {
    std::vector<unsigned long> windows;
    std::string out;
    if (fPid <= 0 || !Xdotool({"search", "--onlyvisible", "--pid", std::to_string(fPid)}, &out))
        return windows;
    for (const char* p = out.c_str(); *p;) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(p, &end, 10);
        // No digits were consumed, so the rest is not a window id; stopping here also keeps the
        // loop from spinning in place.
        if (end == p) break;
        windows.push_back(id);
        p = end;
        while (*p == '\n')
            ++p;
    }
    return windows;
}

bool MovePointerAway() {
    return Xdotool({"mousemove", "--sync", "10000", "10000"});
}

bool DragOnScreen(int x0, int y0, int x1, int y1, const std::string& keys, bool escapeBeforeRelease,
                  bool keysOnceDragging) {
    auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    auto moveTo = [](int x, int y) { return Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}); };
    // Away first: a move to where the pointer already is never ends.
    if (!Xdotool({"mousemove", "--sync", std::to_string(x0 + 7), std::to_string(y0 + 7)}) || !moveTo(x0, y0))
        return false;
    pause(100);
    if (!keys.empty() && !keysOnceDragging && !Xdotool({"keydown", keys})) return false;
    bool ok = Xdotool({"mousedown", "1"});
    pause(100);
    // At least 1, so that a drag of no length does not divide by zero below.
    const double length = std::max(1.0, std::hypot(double(x1 - x0), double(y1 - y0)));
    const double firstSteps[] = {3, 6, 10, 16};
    const int steps = 16;
    for (int i = 1; i <= steps && ok; ++i) {
        // t is the share of the way covered. The first four moves lie 3, 6, 10 and 16 pixels from
        // the start, the other twelve split the rest: for 160 pixels they are (160 - 16) / 12 = 12
        // pixels each, and i = 16 gives t = 1.
        const double t = i <= 4 ? std::min(1.0, firstSteps[i - 1] / length)
                                : firstSteps[3] / length + (i - 4) * ((1 - firstSteps[3] / length) / (steps - 4));
        ok = moveTo(x0 + int(std::lround((x1 - x0) * t)), y0 + int(std::lround((y1 - y0) * t)));
        pause(50);
        // The fifth move is the first beyond the four short ones, so the drag has begun by the
        // time the keys go down.
        if (ok && i == 5 && !keys.empty() && keysOnceDragging) ok = Xdotool({"keydown", keys});
    }
    pause(300);
    if (escapeBeforeRelease) {
        // The call stands before "&& ok" here and in the two releases below, so it runs even after
        // an earlier failure and no button or key stays pressed.
        ok = Xdotool({"key", "Escape"}) && ok;
        pause(300);
    }
    ok = Xdotool({"mouseup", "1"}) && ok;
    if (!keys.empty()) ok = Xdotool({"keyup", keys}) && ok;
    return ok;
}

bool MoveWindow(unsigned long window, int x, int y) {
    return Xdotool({"windowmove", "--sync", std::to_string(window), std::to_string(x), std::to_string(y)});
}

bool WindowGeometry(unsigned long window, int* x, int* y, int* width, int* height) {
    std::string out;
    if (!Xdotool({"getwindowgeometry", "--shell", std::to_string(window)}, &out)) return false;
    int found = 0;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        const struct {
            const char* name;
            int* into;
        } fields[] = {{"X", x}, {"Y", y}, {"WIDTH", width}, {"HEIGHT", height}};
        // Other keys in the output are passed over. The targets are filled as their lines are met,
        // so they may be partly written when the result is false.
        for (const auto& field : fields)
            if (key == field.name) {
                *field.into = value;
                ++found;
            }
    }
    return found == 4;
}

ProgramRun RunPanel(const std::vector<std::string>& args, const std::vector<std::string>& env, bool closeOut) {
    PanelProcess process(args, env, closeOut);
    // The empty result carries status -1, which tells a failed start from any real exit status.
    if (!process.started()) return {};
    return process.finish();
}

bool CanDriveTestDisplay(std::string* why) {
    const char* mine = std::getenv("ROVAN_TEST_DISPLAY");
    const char* display = std::getenv("DISPLAY");
    // Both variables must be set and equal, so that the tests do not move the pointer or type on
    // the display someone is working at.
    if (!mine || !*mine || !display || std::strcmp(mine, display) != 0) {
        *why = "not on the run's private X server (scripts/run-tests starts one)";
        return false;
    }
    std::string out;
    if (!Xdotool({"version"}, &out)) {
        *why = "xdotool is not installed";
        return false;
    }
    return true;
}

} // namespace paneltest
