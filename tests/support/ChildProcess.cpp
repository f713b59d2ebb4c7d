/*
 * Starts the running test binary a second time with a rebuilt environment and collects its exit
 * status. A child still held in fPid has to be reaped, by wait() or else by the destructor, which
 * kills it first.
 */
#include "support/ChildProcess.h"

#include "support/RunLoopSupport.h"

#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace rovantest {

ChildProcess::ChildProcess(const char* roleVariable, const char* role,
                           std::initializer_list<std::pair<std::string, std::string>> env) {
    std::string var(roleVariable);
    // With "A_B_ROLE" the last '_' is at 3, so the prefix is "A_B_". A name without '_' gives npos
    // + 1 = 0: the empty prefix matches every entry, and nothing is inherited.
    std::string prefix = var.substr(0, var.rfind('_') + 1);
    std::vector<std::string> vars;
    // A variable given here replaces this process's own of that name.
    auto given = [&](const char* entry) {
        for (const auto& kv : env)
            if (std::strncmp(entry, kv.first.c_str(), kv.first.size()) == 0 && entry[kv.first.size()] == '=')
                return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0 && !given(*e)) vars.emplace_back(*e);
    vars.push_back(var + "=" + role);
    for (auto& [k, v] : env)
        vars.push_back(k + "=" + v);
    // These pointers go into the strings of `vars`, so `vars` must not change from here on.
    std::vector<char*> envp;
    for (std::string& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    if (posix_spawn(&fPid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) fPid = -1;
}

ChildProcess::~ChildProcess() {
    if (fPid > 0) {
        kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
    }
}

int ChildProcess::wait(double seconds) {
    if (fPid <= 0) return -1;
    int status = 0;
    bool ended = SpinMainRunLoopUntil([&] { return waitpid(fPid, &status, WNOHANG) == fPid; }, seconds);
    if (!ended) {
        kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
        fPid = -1;
        return -1;
    }
    // The child is reaped; clearing fPid keeps the destructor from signalling a number the system
    // may reuse.
    fPid = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace rovantest
