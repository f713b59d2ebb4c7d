/*
 * Gives each test a private preference store by pointing the environment at temporary folders,
 * then dropping the cached domains and attaching the shared store again. That order repeats
 * wherever the folders or their contents change, since the store would otherwise go on serving
 * what it read earlier. The policy fixture adds a policy read inside that span, at both ends. The
 * recorder turns local notifications into a list that a test can count and compare.
 */
#include "PreferenceStoreTestSupport.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Defaults/QOPreferences.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TUIPolicyManager.h"
#include "support/RunLoopSupport.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace rovantest::prefs {

void PreferenceStoreFixture::SetUp() {
    InitializeFormatter();
    fHome = std::make_unique<TempDir>("rovan-prefstore");
    fConfigHome = fHome->dir("config").string();
    fEnv = std::make_unique<ScopedEnv>(std::initializer_list<std::pair<const char*, std::string>>{
        {"XDG_CONFIG_HOME", fConfigHome}, {"ROVAN_MANAGED_DIR", fHome->dir("managed").string()}});
    QOPreferences::ResetForTesting();
    RV_TUserDefaults::ReattachDomainForTesting();
}

void PreferenceStoreFixture::TearDown() {
    // Leave nothing behind for the next test: the switch is process-wide.
    RV_TUserDefaults::_setShowAllFiles(false);
    // The environment goes back before the store is attached again, so the store does not attach
    // to the temporary folders, which are given up only after that.
    QOPreferences::ResetForTesting();
    fEnv.reset();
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

void PreferenceStoreFixture::WriteManagedBooleans(const std::vector<std::pair<std::string, bool>>& values) {
    const char* dir = std::getenv("ROVAN_MANAGED_DIR");
    ASSERT_NE(dir, nullptr);
    std::ofstream out(std::string(dir) + "/com.meridane.rovan.plist", std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& entry : values)
        out << "<key>" << entry.first << "</key>" << (entry.second ? "<true/>" : "<false/>") << "\n";
    out << "</dict>\n</plist>\n";
    // Closing flushes the text to the file; the reload on the next step would otherwise be able to
    // read an incomplete property list.
    out.close();
    ReloadFromDisk();
}

void ManagedPolicyFixture::SetUp() {
    // The base goes first so that the policy is read from this test's folders.
    PreferenceStoreFixture::SetUp();
    TUIPolicyManager::GetPolicyManager().Synchronize();
}

void ManagedPolicyFixture::TearDown() {
    TUIPolicyManager::GetPolicyManager().Synchronize();
    PreferenceStoreFixture::TearDown();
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
    // The block keeps a plain pointer to this recorder, so the destructor has to remove the
    // observer before the object is gone.
    fToken = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
        name, object, [this](QONotification* note) { fObjects.push_back(note->object()); });
}

NotificationRecorder::~NotificationRecorder() {
    QONotificationCenter::defaultCenter()->removeObserver(fToken);
}

} // namespace rovantest::prefs
