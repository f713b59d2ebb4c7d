/*
 * Gives a preference test its own folders and points the environment at them for as long as the
 * test runs. Setup creates the folders, sets the environment and only then resets the preferences;
 * teardown resets first and releases the folders last. The helpers write managed files and build
 * strings and property list text.
 */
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

namespace rovantest {

void DefaultsTest::SetUp() {
    fHome = std::make_unique<TempDir>("rovan-defaults");
    fManaged = std::make_unique<TempDir>("rovan-managed");
    fConfigHome = fHome->dir("config").string();
    fEnv = std::make_unique<ScopedEnv>(std::initializer_list<std::pair<const char*, std::string>>{
        {"XDG_CONFIG_HOME", fConfigHome}, {"ROVAN_MANAGED_DIR", managedFolder()}});
    QOPreferences::ResetForTesting();
}

void DefaultsTest::TearDown() {
    QOPreferences::ResetForTesting();
    // Announcements the test's domains queued (another process's writes) are heard here, not by
    // the next test.
    DrainMainRunLoop();
    // Released before the folders, so the variables set for the test do not outlive the paths they
    // name.
    fEnv.reset();
    fManaged.reset();
    fHome.reset();
}

void DefaultsTest::writeManaged(const std::string& domain, const std::string& xml) const {
    // Replaced in one step, as an administrator's tool would.
    std::string path = managedFolder() + "/" + domain + ".plist";
    // Beside the target, so rename stays within one file system; the inner scope closes the stream
    // first, so the whole text is written before the file takes its name.
    std::string temp = managedFolder() + "/.tmp-" + domain;
    {
        std::ofstream out(temp, std::ios::binary);
        out << xml;
    }
    ASSERT_EQ(rename(temp.c_str(), path.c_str()), 0);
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
