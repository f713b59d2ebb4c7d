#include "PreferenceStoreTestSupport.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Defaults/QOPreferences.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/RunLoopSupport.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace rovantest::prefs {

namespace {
void SetOrUnset(const char* var, bool had, const std::string& value) {
    if (had)
        setenv(var, value.c_str(), 1);
    else
        unsetenv(var);
}
} // namespace

void PreferenceStoreFixture::SetUp() {
    InitializeFormatter();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* managed = std::getenv("ROVAN_MANAGED_DIR");
    fHadConfig = config != nullptr;
    fHadManaged = managed != nullptr;
    if (config) fOldConfig = config;
    if (managed) fOldManaged = managed;
    fHome = std::make_unique<TempDir>("rovan-prefstore");
    fConfigHome = fHome->dir("config").string();
    std::string managedDir = fHome->dir("managed").string();
    setenv("XDG_CONFIG_HOME", fConfigHome.c_str(), 1);
    setenv("ROVAN_MANAGED_DIR", managedDir.c_str(), 1);
    QOPreferences::ResetForTesting();
    RV_TUserDefaults::ReattachDomainForTesting();
}

void PreferenceStoreFixture::TearDown() {
    // Leave nothing behind for the next test: the switch is process-wide.
    RV_TUserDefaults::_setShowAllFiles(false);
    QOPreferences::ResetForTesting();
    SetOrUnset("XDG_CONFIG_HOME", fHadConfig, fOldConfig);
    SetOrUnset("ROVAN_MANAGED_DIR", fHadManaged, fOldManaged);
    RV_TUserDefaults::ReattachDomainForTesting();
    fHome.reset();
    FinalizeFormatter();
}

QOPreferencesDomain* PreferenceStoreFixture::Domain() {
    return QOPreferencesDomain::domainNamed(QOSTR("com.meridane.rovan"));
}

void PreferenceStoreFixture::ReloadFromDisk() {
    QOPreferences::ResetForTesting();
    RV_TUserDefaults::ReattachDomainForTesting();
}

std::string PreferenceStoreFixture::UniqueName(const char* what) {
    static std::atomic<int> counter{0};
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    return std::string("com.meridane.test.") + what + "." + std::to_string(getpid()) + "." + test + "." +
           std::to_string(counter++);
}

QOString* Str(const std::string& text) {
    QOString* s = QOString::newWithUTF8(text.data(), text.size());
    s->autorelease();
    return s;
}

UDefaults::RegistryID ID(int id) {
    return UDefaults::RegistryID(id);
}

NotificationRecorder::NotificationRecorder(const QOString* name, const QOObject* object) {
    fToken = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
        name, object, [this](QONotification* note) { fObjects.push_back(note->object()); });
}

NotificationRecorder::~NotificationRecorder() {
    QONotificationCenter::defaultCenter()->removeObserver(fToken);
}


} // namespace rovantest::prefs
