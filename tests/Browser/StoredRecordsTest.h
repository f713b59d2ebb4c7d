// What the tests of the view settings that read and write the stored records share: each test
// starts and ends with nothing stored under the records it names, the standard settings and the
// legacy options forgotten, and makes its folders in a temporary folder of its own.
#pragma once

#include "Browser/RV_TStandardViewSettings.h"
#include "Browser/RV_TViewSettingsRecords.h"
#include "Browser/StandardViewOptions.h"
#include "Nodes/NodeTestSupport.h"
#include "Platform/Object/QOObject.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <vector>

namespace browsertest {

class StoredRecordsTest : public ::testing::Test {
protected:
    StoredRecordsTest(std::initializer_list<int> records, const char* folderName)
        : fRecords(records), fDir(folderName) {}
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }
    // Removes the records and forgets what was read of them.
    virtual void Forget() {
        for (int id : fRecords)
            RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, UDefaults::RegistryID(id));
        StandardViewOptions::ForgetCachedOptionsForTesting();
        RV_TStandardViewSettings::finalize();
    }
    static bool Stored(int id) {
        return RV_TUserDefaults::regIDExists(QOClassMsg{}, UDefaults::RegistryID(id));
    }
    static void Store(int id, KFDictionaryRef d) {
        RV_TUserDefaults::setDictionary_forRegID(d, UDefaults::RegistryID(id));
    }
    static KFDictionaryRef Extended(const RV_TListViewSettings* s) {
        return static_cast<KFDictionaryRef>(
            RV_TListViewSettings::extendedSettings(s->settings())->autorelease());
    }
    // A folder of that name in the test's folder.
    TRENode Folder(const char* name = "folder") {
        std::filesystem::create_directories(fDir.path() / name);
        return nodetest::NodeAt(fDir.path() / name);
    }
    std::vector<int> fRecords;
    rovantest::TempDir fDir;
    QOAutoreleasePool fPool;
};

} // namespace browsertest
