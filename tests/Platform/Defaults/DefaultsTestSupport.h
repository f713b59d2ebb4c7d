// Helpers of the preference and distributed-notification tests: a fixture with its own
// configuration and managed folders, unique notification names, and helper processes.
//
// A helper process is this test binary run again with ROVAN_DEFAULTS_CHILD naming a role; the
// role runs before the test framework starts (see DefaultsChildRoles.cpp) and the exit status is
// the result. So the helper is a fresh process (spawned, not forked), with its own bus connection
// and watcher, as another application of the user would be.
#pragma once

#include "support/ChildProcess.h"

#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Object/QOString.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace rovantest {

// Each test gets its own configuration and managed folders (tests run as parallel processes, and
// a binary run by hand runs many tests in one process), and forgets the domains of the one before.
class DefaultsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& configHome() const { return fConfigHome; }
    // The folder of the domain files and of the managed files.
    std::string userFolder() const { return fConfigHome + "/rovan"; }
    std::string managedFolder() const { return fManaged->path().string(); }
    // Writes a managed file for a domain.
    void writeManaged(const std::string& domain, const std::string& xml) const;

    // A name no other test (or test process) uses.
    static std::string UniqueName(const char* what) { return UniqueTestName(what); }
    static QOString* Str(const std::string& s);

    // The XML text of a property list holding one dictionary of the given body.
    static std::string PlistXML(const std::string& dictBody);

private:
    std::unique_ptr<TempDir> fHome;
    std::unique_ptr<TempDir> fManaged;
    std::string fConfigHome;
    std::unique_ptr<ScopedEnv> fEnv;
};

// A helper process running a role, with the test's folders and the given variables.
class HelperProcess : public rovantest::ChildProcess {
public:
    HelperProcess(const char* role, std::initializer_list<std::pair<std::string, std::string>> env)
        : ChildProcess("ROVAN_DEFAULTS_CHILD", role, env) {}
};

} // namespace rovantest
