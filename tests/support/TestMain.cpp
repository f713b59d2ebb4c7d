// The main of every test binary: the test thread is the process's first thread, which is the
// main thread of the run loop layer; HOME and the XDG folders point into a temporary home that is
// removed at exit, so tests never read or write the real home.
#include "Platform/RunLoop/QODispatch.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace rovantest {

namespace {
fs::path* gHome = nullptr;

void SetUpHome() {
    static TempDir home("rovan-home");
    gHome = new fs::path(home.path());
    const std::pair<const char*, const char*> dirs[] = {
        {"XDG_CONFIG_HOME", ".config"}, {"XDG_DATA_HOME", ".local/share"},
        {"XDG_CACHE_HOME", ".cache"},   {"XDG_STATE_HOME", ".local/state"}};
    setenv("HOME", gHome->c_str(), 1);
    for (auto& [var, rel] : dirs) {
        fs::create_directories(*gHome / rel);
        setenv(var, (*gHome / rel).c_str(), 1);
    }
    // Managed preferences and other system-wide folders are never the machine's own in tests.
    fs::create_directories(*gHome / "managed");
    setenv("ROVAN_MANAGED_DIR", (*gHome / "managed").c_str(), 1);
    // Tests pin the locale so that collation and number formats are stable.
    setenv("LC_ALL", "en_US.UTF-8", 1);
}
} // namespace

const fs::path& TestHome() { return *gHome; }

} // namespace rovantest

int main(int argc, char** argv) {
    rovantest::SetUpHome();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // A test may leave a work item running that it started (a data source's last step after the
    // test let go of it); the exit must not destroy what such an item still reads.
    QODispatchWaitUntilQuiet(2.0);
    return result;
}
