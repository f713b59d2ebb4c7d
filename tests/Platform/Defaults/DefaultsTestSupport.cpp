#include "DefaultsTestSupport.h"

#include "support/RunLoopSupport.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

extern char** environ;

namespace rovantest {

namespace {
void SetOrUnset(const char* var, bool had, const std::string& value) {
    if (had)
        setenv(var, value.c_str(), 1);
    else
        unsetenv(var);
}
} // namespace

void DefaultsTest::SetUp() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* managed = std::getenv("ROVAN_MANAGED_DIR");
    fHadConfig = config != nullptr;
    fHadManaged = managed != nullptr;
    if (config) fOldConfig = config;
    if (managed) fOldManaged = managed;
    fHome = std::make_unique<TempDir>("rovan-defaults");
    fManaged = std::make_unique<TempDir>("rovan-managed");
    fConfigHome = fHome->dir("config").string();
    setenv("XDG_CONFIG_HOME", fConfigHome.c_str(), 1);
    setenv("ROVAN_MANAGED_DIR", managedFolder().c_str(), 1);
    QOPreferences::ResetForTesting();
}

void DefaultsTest::TearDown() {
    QOPreferences::ResetForTesting();
    SetOrUnset("XDG_CONFIG_HOME", fHadConfig, fOldConfig);
    SetOrUnset("ROVAN_MANAGED_DIR", fHadManaged, fOldManaged);
    fManaged.reset();
    fHome.reset();
}

void DefaultsTest::writeManaged(const std::string& domain, const std::string& xml) const {
    // Replaced in one step, as an administrator's tool would.
    std::string path = managedFolder() + "/" + domain + ".plist";
    std::string temp = managedFolder() + "/.tmp-" + domain;
    {
        std::ofstream out(temp, std::ios::binary);
        out << xml;
    }
    ASSERT_EQ(rename(temp.c_str(), path.c_str()), 0);
}

std::string DefaultsTest::UniqueName(const char* what) {
    static std::atomic<int> counter{0};
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    return std::string("com.meridane.test.") + what + "." + std::to_string(getpid()) + "." + test + "." +
           std::to_string(counter++);
}

QOString* DefaultsTest::Str(const std::string& s) {
    QOString* str = QOString::newWithUTF8(s.data(), s.size());
    str->autorelease();
    return str;
}

std::string DefaultsTest::PlistXML(const std::string& dictBody) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + dictBody +
           "</dict>\n</plist>\n";
}


} // namespace rovantest
