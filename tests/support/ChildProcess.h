// A child process that re-runs the test binary in a role: the child sees `roleVariable=role` (and
// any extra variables), and a static initialiser of the test binary runs the role before the test
// framework starts. Used for behaviour that needs a second process (preference files, the bus).
#pragma once

#include <initializer_list>
#include <string>
#include <sys/types.h>
#include <utility>

namespace rovantest {

class ChildProcess {
public:
    // Variables of this process that start with `roleVariable`'s prefix up to its last '_' are
    // not passed on, so a child never inherits another role; a variable of `env` replaces this
    // process's own of that name.
    ChildProcess(const char* roleVariable, const char* role,
                 std::initializer_list<std::pair<std::string, std::string>> env);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return fPid > 0; }
    // Spins the main run loop until the child ends, or the deadline (it is then killed and the
    // answer is -1). Answers its exit status (128 + signal when it was killed by one).
    int wait(double seconds = 30.0);

private:
    pid_t fPid = -1;
};

} // namespace rovantest
