// Helpers of the preference store and preference observer tests: a fixture with its own
// preference folders, a recorder of local notifications, and helper processes.
//
// A helper process is this test binary run again with ROVAN_PREFSTORE_CHILD naming a role (see
// PreferenceStoreChildRoles.cpp): a fresh process with its own store, watcher and bus connection,
// as another application of the user would be.
#pragma once

#include "support/ChildProcess.h"

#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Shared/TString.h"
#include "Shared/UDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QOPreferencesDomain;

namespace rovantest::prefs {

// Each test gets its own preference folders; the shared store is pointed at the fresh domain.
class PreferenceStoreFixture : public ::testing::Test {
public:
    // The library's domain, as the store sees it.
    static QOPreferencesDomain* Domain();

protected:
    void SetUp() override;
    void TearDown() override;

    // Forgets every domain and reads the library's domain again from the same folders.
    void ReloadFromDisk();
    // Writes the library domain's managed file with the given booleans (replacing what it held)
    // and reads the domain again.
    void WriteManagedBooleans(const std::vector<std::pair<std::string, bool>>& values);

    const std::string& configHome() const { return fConfigHome; }

    // A name no other test (or test process) uses.
    static std::string UniqueName(const char* what) { return UniqueTestName(what); }

private:
    std::unique_ptr<TempDir> fHome;
    std::string fConfigHome;
    std::unique_ptr<ScopedEnv> fEnv;
};

// A preference fixture whose managed policy is read again at the start and end of each test.
class ManagedPolicyFixture : public PreferenceStoreFixture {
protected:
    void SetUp() override;
    void TearDown() override;
};

// An autoreleased string of a text: a new object, never the registry's own.
QOString* Str(const std::string& text);
UDefaults::RegistryID ID(int id);

// Records the local notifications of one name (and object filter: null for any) while it lives.
class NotificationRecorder {
public:
    explicit NotificationRecorder(const QOString* name, const QOObject* object = nullptr);
    ~NotificationRecorder();
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    size_t count() const { return fObjects.size(); }
    // The objects of the notifications heard, in order (identity, not retained).
    const std::vector<const QOObject*>& objects() const { return fObjects; }
    void clear() { fObjects.clear(); }

private:
    QOObject* fToken = nullptr;
    std::vector<const QOObject*> fObjects;
};

// A helper process running a role with the test's folders and the given variables.
class PrefsHelperProcess : public rovantest::ChildProcess {
public:
    PrefsHelperProcess(const char* role, std::initializer_list<std::pair<std::string, std::string>> env)
        : ChildProcess("ROVAN_PREFSTORE_CHILD", role, env) {}
};

} // namespace rovantest::prefs
