// The managed-preferences policy: locks and prohibitions from the managed layer, the cache that
// holds answers until the managed preferences change, and the interface levels.
#include "PreferenceStoreTestSupport.h"

#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Shared/TUIPolicyManager.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

class ManagedPolicyTest : public rovantest::prefs::ManagedPolicyFixture {
protected:
    // Only writes the preferences. Answers already cached stay in force until Synchronize or a
    // change notification drops them.
    void SetManaged(const std::vector<std::pair<std::string, bool>>& values) { WriteManagedBooleans(values); }

    static bool Allowed(const char* selector) { return TUIPolicyManager::IsCommandAllowed(QOSel(selector)); }

    // The node is never consulted, so any reference will do.
    static const TRENode& AnyNode() {
        // No TRENode is constructed; the bytes just give the reference an aligned address, so it
        // suits only checks that do not read the node.
        alignas(std::max_align_t) static unsigned char storage[64];
        return *reinterpret_cast<const TRENode*>(storage);
    }
};

TEST_F(ManagedPolicyTest, NothingManagedAllowsEverythingAtFullLevel) {
    for (const char* selector : {"cmdEject:", "cmdPreferences:", "cmdPrefShowHardDrives:", "cmdNewFolder:",
                                 "cmdRestoreTo:", "someUnknownCommand:"})
        EXPECT_TRUE(Allowed(selector)) << selector;
    EXPECT_EQ(TUIPolicyManager::GetInterfaceLevel(), TUIPolicyManager::kInterfaceLevelFull);
    EXPECT_TRUE(TUIPolicyManager::AllowServicesInMenus());
    EXPECT_TRUE(TUIPolicyManager::AllowContextMenus());
    EXPECT_TRUE(TUIPolicyManager::AllowBrowserKeyboardSelection());
    // The exception among these queries: it is refused even with nothing managed.
    EXPECT_FALSE(TUIPolicyManager::AllowRenameFromNameField());
}

TEST_F(ManagedPolicyTest, LockForbidsOnlyItsCommandsWhateverTheValue) {
    struct Case {
        std::vector<std::pair<std::string, bool>> managed;
        const char* selector;
        bool allowed;
    };
    // Two kinds of key forbid a command. A Prohibit key counts by its value, so ProhibitEject set
    // to false leaves cmdEject: allowed. An -immutable key locks the preference beside it: with
    // it, cmdPrefShowHardDrives: is refused for a value of true and of false, and without it a
    // managed false alone refuses nothing.
    const std::vector<Case> cases = {
        {{{"ProhibitEject", true}}, "cmdEject:", false},
        {{{"ProhibitEject", true}}, "cmdEjectOne:", false},
        {{{"ProhibitEject", true}}, "cmdEjectAll:", false},
        {{{"ProhibitEject", true}}, "cmdBurn:", true},
        {{{"ProhibitEject", false}}, "cmdEject:", true},
        // The lock decides; the value the command changes plays no part.
        {{{"ShowHardDrivesOnDesktop-immutable", true}, {"ShowHardDrivesOnDesktop", true}},
         "cmdPrefShowHardDrives:",
         false},
        {{{"ShowHardDrivesOnDesktop-immutable", true}, {"ShowHardDrivesOnDesktop", false}},
         "cmdPrefShowHardDrives:",
         false},
        {{{"ShowHardDrivesOnDesktop", false}}, "cmdPrefShowHardDrives:", true},
        {{{"Toolbar-immutable", true}}, "runToolbarCustomizationPalette:", false},
        {{{"WarnOnEmptyTrash-immutable", true}}, "cmdPrefWarnOnEmptyTrash:", false},
        {{{"WarnOnEmptyTrash-immutable", true}}, "cmdEmptyTrash:", true},
    };
    for (const Case& c : cases) {
        // The cases rely on each write replacing the previous set: ShowHardDrivesOnDesktop on its
        // own expects an allowed command right after two cases that locked it.
        SetManaged(c.managed);
        // Drops answers cached by earlier cases. cmdEject: is refused in the first case and
        // allowed in the fifth, which a kept answer would hide.
        TUIPolicyManager::GetPolicyManager().Synchronize();
        EXPECT_EQ(Allowed(c.selector), c.allowed) << c.selector << " with " << c.managed.front().first;
    }
}

TEST_F(ManagedPolicyTest, CommandKeyTable) {
    const TUIPolicyManager& manager = TUIPolicyManager::GetPolicyManager();
    struct Case {
        const char* selector;
        int32_t valueID;
        int32_t lockID;
    };
    // An expected -1 means that the command has no key of that kind: cmdOpen: has neither, while
    // cmdEmptyTrashSilently: has a lock but no value.
    for (const Case& c : {Case{"cmdEmptyTrashSilently:", -1, 86}, Case{"cmdPrefShowExtensions:", 8, 9},
                          Case{"cmdPrefInitialContainer:", 19, 20}, Case{"cmdOpen:", -1, -1}}) {
        // 100 matches no expected id, so an output that the call fails to write is noticed, even
        // where -1 is expected.
        UDefaults::RegistryID value = UDefaults::RegistryID(100), lock = UDefaults::RegistryID(100);
        manager.GetKeysForCommandID(QOSel(c.selector), &value, &lock);
        EXPECT_EQ(value, c.valueID) << c.selector;
        EXPECT_EQ(lock, c.lockID) << c.selector;
        // Reset because the first call already stored the right id, and the check after the second
        // call would otherwise pass on that old result.
        lock = UDefaults::RegistryID(100);
        manager.GetKeysForCommandID(QOSel(c.selector), nullptr, &lock); // a null output is skipped
        EXPECT_EQ(lock, c.lockID) << c.selector;
    }
}

TEST_F(ManagedPolicyTest, AnswerHoldsUntilManagedPreferencesChange) {
    EXPECT_TRUE(Allowed("cmdGoTo:")); // caches "not locked"
    SetManaged({{"ProhibitGoToFolder", true}});
    EXPECT_TRUE(Allowed("cmdGoTo:")) << "the cached answer holds until the change is announced";

    // A level set before the change is reset with the cache.
    TUIPolicyManager::SetInterfaceLevelForTesting(TUIPolicyManager::kInterfaceLevelBackup);
    QODistributedNotificationCenter::defaultCenter()->deliverLocally(QOSTR("PTPrefsChanged"), nullptr);
    // Each poll may cache "not locked" again until the change is handled; handling it drops that
    // answer, so the next poll reads the new lock. The command must be one that the backup level
    // permits, or the wait would end at once because of the level.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([] { return !Allowed("cmdGoTo:"); }));
    // Full is expected only because the notification undid the backup level set above, so this
    // shows that level and cache are reset together.
    EXPECT_EQ(TUIPolicyManager::GetInterfaceLevel(), TUIPolicyManager::kInterfaceLevelFull);
}

TEST_F(ManagedPolicyTest, ChangeFromAnySenderIsObserved) {
    // Caches an answer first, so that the later refusal can come only from the notification having
    // cleared it.
    EXPECT_TRUE(Allowed("cmdBurn:"));
    SetManaged({{"ProhibitBurn", true}});
    QODistributedNotificationCenter::defaultCenter()->deliverLocally(QOSTR("PTPrefsChanged"),
                                                                     QOSTR("some.other.sender"));
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([] { return !Allowed("cmdBurn:"); }));
}

TEST_F(ManagedPolicyTest, BackupLevelRunsOnlyTheAllowList) {
    TUIPolicyManager::SetInterfaceLevelForTesting(TUIPolicyManager::kInterfaceLevelBackup);
    EXPECT_FALSE(Allowed("cmdNewFolder:"));
    // Nothing is locked at this point; the level alone refuses a command that is outside its list.
    EXPECT_FALSE(Allowed("cmdEject:"));
    EXPECT_TRUE(Allowed("cmdRestoreTo:"));
    EXPECT_TRUE(Allowed("cmdSearchFromToolbar:"));
    EXPECT_FALSE(TUIPolicyManager::AllowServicesInMenus());
    EXPECT_TRUE(TUIPolicyManager::AllowBrowserKeyboardSelection());
    EXPECT_TRUE(TUIPolicyManager::AllowContextMenus());

    // An allowed command still passes the lock check.
    SetManaged({{"ProhibitGoToFolder", true}});
    // No Synchronize is needed, as this test has not asked about cmdGoTo: before and so has cached
    // no answer for its lock.
    EXPECT_FALSE(Allowed("cmdGoTo:"));

    TUIPolicyManager::SetInterfaceLevelForTesting(0x61626364); // 'abcd': an unknown level
    // The backup level allows this one, so an unknown level is treated neither as full nor as
    // backup but gets the stricter answer.
    EXPECT_FALSE(TUIPolicyManager::AllowBrowserKeyboardSelection());
    EXPECT_FALSE(TUIPolicyManager::AllowServicesInMenus());
}

TEST_F(ManagedPolicyTest, NewFolderRefusedForEveryNode) {
    // The per-node check adds its own refusal for the two new-folder commands; the plain check
    // allows cmdNewFolder: when nothing is managed. Other commands here get the plain answer.
    EXPECT_FALSE(TUIPolicyManager::IsCommandAllowedForNode(QOSel("cmdNewFolder:"), AnyNode()));
    EXPECT_FALSE(TUIPolicyManager::IsCommandAllowedForNode(QOSel("cmdNewFolderAtMouseLocation:"), AnyNode()));
    EXPECT_TRUE(TUIPolicyManager::IsCommandAllowedForNode(QOSel("cmdOpen:"), AnyNode()));
    SetManaged({{"ProhibitConnectTo", true}});
    EXPECT_EQ(TUIPolicyManager::IsCommandAllowedForNode(QOSel("cmdConnectTo:"), AnyNode()),
              Allowed("cmdConnectTo:"));
    // Pins the shared answer to false; the equality above would also hold if both checks wrongly
    // allowed the command.
    EXPECT_FALSE(Allowed("cmdConnectTo:"));
}

TEST_F(ManagedPolicyTest, CacheKeepsFirstValueAndIgnoresKeylessRecords) {
    TUIPolicyManager& manager = TUIPolicyManager::GetPolicyManager();
    bool value = true;
    EXPECT_FALSE(manager.LookupImmutableValue(UDefaults::RegistryID(84), value)); // no cache yet

    manager.CacheImmutableValue(UDefaults::kNoPreference, false);
    EXPECT_FALSE(manager.LookupImmutableValue(UDefaults::kNoPreference, value));
    EXPECT_TRUE(value) << "a failed lookup leaves the output unchanged";

    manager.CacheImmutableValue(UDefaults::RegistryID(84), true);
    // The second record for the same id is ignored: the cache keeps the first value, true, until
    // it is cleared.
    manager.CacheImmutableValue(UDefaults::RegistryID(84), false);
    // Set to the opposite of the expected result, so the lookup has to write it.
    value = false;
    EXPECT_TRUE(manager.LookupImmutableValue(UDefaults::RegistryID(84), value));
    EXPECT_TRUE(value);
    // This test writes no managed preferences, so the refusal can come only from the entry cached
    // under 84, the lock that cmdEject: depends on.
    EXPECT_FALSE(Allowed("cmdEject:")) << "the cached lock answers without reading the store";

    manager.Synchronize();
    EXPECT_FALSE(manager.LookupImmutableValue(UDefaults::RegistryID(84), value));
    // With the cache empty the answer comes from the store again, where nothing forbids the
    // command.
    EXPECT_TRUE(Allowed("cmdEject:"));
}

} // namespace
