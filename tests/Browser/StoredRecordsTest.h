// What the tests of the view settings that read and write the stored records share: each test
// starts and ends with nothing stored under the records it names, the standard settings and the
// legacy options forgotten, and makes its folders in a temporary folder of its own. Also a small
// picture file's bytes for the background picture.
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

// A 2 x 2 red picture.
inline constexpr unsigned char kPNG[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd,
    0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
    0xcf, 0xc0, 0x00, 0x44, 0x0c, 0x10, 0x0a, 0x00, 0x1f, 0xee, 0x03, 0xfd, 0x8b, 0x5f, 0x14,
    0xd4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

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
