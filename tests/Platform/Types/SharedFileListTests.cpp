// The registry's shared file lists: the values written at creation, writes seen by a second list
// object and by another process, damaged stored values, and the special items.
#include "../Defaults/DefaultsTestSupport.h"

#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Types/KRSharedFileList.h"
#include "support/RunLoopSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace rovantest;

namespace sharedfilelisttest {

// The helper process: ROVAN_SHAREDFILELIST_CHILD=write sets ROVAN_SHAREDFILELIST_KEY of the
// favourite volumes to ROVAN_SHAREDFILELIST_VALUE ("true" or "false") and ends.
int RunSharedFileListRole(const std::string& role) {
    // Each step that can fail has its own exit code, so the waiting test can tell them apart: 100
    // for an unknown role, 2 for a missing variable, 3 for no list, 4 for a refused set and 5 for
    // a set value that did not reach the file.
    if (role != "write") return 100;
    QOAutoreleasePool pool;
    const char* key = std::getenv("ROVAN_SHAREDFILELIST_KEY");
    const char* value = std::getenv("ROVAN_SHAREDFILELIST_VALUE");
    if (!key || !value) return 2;
    KRSharedFileListRef list = KRSharedFileListCreate(kKRSharedFileListFavoriteVolumes);
    if (!list) return 3;
    // Any text but exactly "true" is taken as false, "TRUE" included.
    int32_t status = KRSharedFileListSetProperty(list, QOString::stringWithUTF8String(key),
                                                 QOBoolean::From(std::string(value) == "true"));
    // The other process can see the write only through the file, so it has to be written out
    // before this process ends. This runs even after a refused set; the return below looks at the
    // status first.
    const bool written = list->domain() && list->domain()->synchronize();
    KFRelease(list);
    return status != 0 ? 4 : written ? 0 : 5;
}

// The constructor of the global object runs during static initialisation, before main, so a
// process started with the variable set plays its role and never gets to the tests. Without the
// variable it does nothing.
struct SharedFileListRoleDispatch {
    SharedFileListRoleDispatch() {
        // _exit runs no static destructors and no exit handlers, so whatever the role must leave
        // behind has to be on disk when it returns.
        if (const char* role = std::getenv("ROVAN_SHAREDFILELIST_CHILD")) _exit(RunSharedFileListRole(role));
    }
} gSharedFileListRoleDispatch;

// A list held for one test.
struct ListHolder {
    // The holder takes over the one reference that the create call returns. Pass on the list and
    // not the holder: a copied holder would release the same reference a second time.
    explicit ListHolder(QOString* name) : list(KRSharedFileListCreate(name)) {}
    ~ListHolder() { KFRelease(list); }
    KRSharedFileListRef list;
};

// The property's reading: 1 true, 0 false, -1 no Boolean answered.
int Read(KRSharedFileListRef list, QOString* key) {
    KFTypeRef value = KRSharedFileListCopyProperty(list, key);
    // The comparison is by identity with the two Boolean objects. A number 1 or a string "true"
    // therefore gives -1, the same as no value at all.
    int answer = value == kKFBooleanTrue ? 1 : value == kKFBooleanFalse ? 0 : -1;
    KFRelease(value);
    return answer;
}

// Counts the change announcements of one list.
class ChangeCounter {
public:
    // The block keeps a plain pointer to this counter, so the counter must stay where it is until
    // its destructor has removed the observer. Passing the list's name as the object limits the
    // count to that list, which is what the "otherList" counters in the tests rely on.
    explicit ChangeCounter(QOString* list) {
        fToken = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
            kKRSharedFileListDidChangeNotification, list, [this] { ++fCount; });
    }
    ~ChangeCounter() { QONotificationCenter::defaultCenter()->removeObserver(fToken); }
    int count() const { return fCount; }

private:
    QOObject* fToken = nullptr;
    int fCount = 0;
};

class SharedFileList : public DefaultsTest {
protected:
    std::string listFile(QOString* name) const { return userFolder() + "/" + name->utf8() + ".plist"; }
    // Replaces the whole file with the given keys. The tests call it before they make a list
    // object, so the first reading of the list already meets these values.
    void writeListFile(QOString* name, const std::string& body) const {
        std::filesystem::create_directories(userFolder());
        std::ofstream(listFile(name), std::ios::binary) << PlistXML(body);
    }
};

// The rows hold the addresses of the constants, so a constant is read only when the loop follows
// the pointer.
struct CreationCase {
    QOString* const* list;
    QOString* const* key;
    bool value;
};

TEST_F(SharedFileList, CreationWritesTheValuesAUserExpects) {
    const CreationCase cases[] = {
        {&kKRSharedFileListFavoriteVolumes, &kKRSharedFileListVolumesShowHardDrives, true},
        {&kKRSharedFileListFavoriteVolumes, &kKRSharedFileListVolumesShowRemovableVolumes, true},
        {&kKRSharedFileListFavoriteVolumes, &kKRSharedFileListVolumesShowEjectableVolumes, true},
        {&kKRSharedFileListFavoriteVolumes, &kKRSharedFileListVolumesNetworkVisible, true},
        {&kKRSharedFileListFavoriteVolumes, &kKRSharedFileListVolumesShowCloudServices, true},
        {&kKRSharedFileListFavoriteVolumes, &kKRSharedFileListVolumesComputerVisible, false},
        {&kKRSharedFileListFavoriteVolumes, &kKRSharedFileListVolumesShowHardDrivesExceptions, false},
        {&kKRSharedFileListFavoriteVolumes, &kKRSharedFileListVolumesShowRemovableVolumesExceptions, false},
        {&kKRSharedFileListFavoriteVolumes, &kKRSharedFileListVolumesShowEjectableVolumesExceptions, false},
        {&kKRSharedFileListNetworkBrowser, &kGSBrowserPreferencesConnectedEnabled, true},
        {&kKRSharedFileListNetworkBrowser, &kGSBrowserPreferencesBrelinEnabled, true},
    };
    ListHolder volumes(kKRSharedFileListFavoriteVolumes);
    ListHolder network(kKRSharedFileListNetworkBrowser);
    ASSERT_NE(volumes.list, nullptr);
    ASSERT_NE(network.list, nullptr);
    // Both domains are written out before the reset below, since the loop is meant to find the
    // values in the files.
    ASSERT_TRUE(volumes.list->domain()->synchronize());
    ASSERT_TRUE(network.list->domain()->synchronize());
    // Written into the file, not only answered: a reader that takes an unset key as false (another
    // process, another program) reads the same.
    QOPreferences::ResetForTesting();
    for (const CreationCase& c : cases) {
        SCOPED_TRACE((*c.list)->utf8() + " " + (*c.key)->utf8());
        // The lookup goes to the domain and not through the list, because a list answers a key's
        // creation value even where the stored one is unusable. Only the domain shows what was
        // really written.
        QOObject* stored = QOPreferencesDomain::domainNamed(*c.list)->objectForKey(*c.key);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored, c.value ? kKFBooleanTrue : kKFBooleanFalse);
    }
    // A key of the other list, an unknown key and a null key answer nothing.
    EXPECT_EQ(Read(volumes.list, kGSBrowserPreferencesConnectedEnabled), -1);
    EXPECT_EQ(Read(volumes.list, QOSTR("NoSuchKey")), -1);
    EXPECT_EQ(Read(volumes.list, nullptr), -1);
    // No holder is needed here: a name that is no known list gives null, so there is nothing to
    // release.
    EXPECT_EQ(KRSharedFileListCreate(QOSTR("com.meridane.sharedfilelist.Nothing")), nullptr);
}

TEST_F(SharedFileList, CreationKeepsWhatTheUserChose) {
    // Both stored values are the opposite of the creation values (true for ShowHardDrives, false
    // for ComputerVisible), so reading 0 and 1 proves that the file won. ShowRemovableVolumes is
    // left out of the file and has to be filled in as true.
    writeListFile(kKRSharedFileListFavoriteVolumes, "<key>ShowHardDrives</key><false/>\n"
                                                    "<key>ComputerVisible</key><true/>\n");
    ListHolder volumes(kKRSharedFileListFavoriteVolumes);
    EXPECT_EQ(Read(volumes.list, kKRSharedFileListVolumesShowHardDrives), 0);
    EXPECT_EQ(Read(volumes.list, kKRSharedFileListVolumesComputerVisible), 1);
    EXPECT_EQ(Read(volumes.list, kKRSharedFileListVolumesShowRemovableVolumes), 1);
}

TEST_F(SharedFileList, AWriteIsSeenByASecondListAndAnnouncedOnce) {
    ListHolder first(kKRSharedFileListFavoriteVolumes);
    ListHolder second(kKRSharedFileListFavoriteVolumes);
    // The counters start after both lists exist, so the count covers only the writes made below
    // and nothing that creating the lists may announce.
    ChangeCounter changes(kKRSharedFileListFavoriteVolumes);
    ChangeCounter otherList(kKRSharedFileListNetworkBrowser);

    EXPECT_EQ(KRSharedFileListSetProperty(first.list, kKRSharedFileListVolumesShowEjectableVolumes,
                                          kKFBooleanFalse),
              0);
    // There is no run loop turn and no synchronise between the write and this check: inside one
    // process the second list sees the value at once, and the announcement has been delivered by
    // the time the set returns.
    EXPECT_EQ(Read(second.list, kKRSharedFileListVolumesShowEjectableVolumes), 0);
    EXPECT_EQ(changes.count(), 1);
    // The same value again changes nothing and says nothing.
    EXPECT_EQ(KRSharedFileListSetProperty(second.list, kKRSharedFileListVolumesShowEjectableVolumes,
                                          kKFBooleanFalse),
              0);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(otherList.count(), 0);

    // Refused writes change nothing.
    EXPECT_EQ(
        KRSharedFileListSetProperty(first.list, kKRSharedFileListVolumesShowEjectableVolumes, QOSTR("yes")),
        kKRSharedFileListParamErr);
    // Only the two Boolean objects are accepted. A number 1 is refused and not converted, just
    // like the string "yes" above.
    EXPECT_EQ(KRSharedFileListSetProperty(first.list, kKRSharedFileListVolumesShowEjectableVolumes,
                                          QONumber::numberWithInt(1)),
              kKRSharedFileListParamErr);
    EXPECT_EQ(KRSharedFileListSetProperty(first.list, QOSTR("NoSuchKey"), kKFBooleanTrue),
              kKRSharedFileListParamErr);
    EXPECT_EQ(KRSharedFileListSetProperty(nullptr, kKRSharedFileListVolumesShowHardDrives, kKFBooleanTrue),
              kKRSharedFileListParamErr);
    EXPECT_EQ(Read(first.list, kKRSharedFileListVolumesShowEjectableVolumes), 0);
    EXPECT_EQ(changes.count(), 1);

    // A value the administrator forces cannot be written.
    writeManaged(kKRSharedFileListFavoriteVolumes->utf8(), PlistXML("<key>ShowHardDrives</key><true/>\n"));
    // Read now (the watcher may have read it already).
    first.list->domain()->reloadNow();
    // Key and value are both good here, so the answer is the write error and not the parameter
    // error used for bad arguments.
    EXPECT_EQ(
        KRSharedFileListSetProperty(first.list, kKRSharedFileListVolumesShowHardDrives, kKFBooleanFalse),
        kKRSharedFileListWriteErr);
    EXPECT_EQ(Read(second.list, kKRSharedFileListVolumesShowHardDrives), 1);
}

TEST_F(SharedFileList, AnotherProcessesWriteReachesThisOne) {
    ListHolder volumes(kKRSharedFileListFavoriteVolumes);
    // Starting from true matters: the child writes false, so the 0 read at the end can only come
    // from its write.
    ASSERT_EQ(Read(volumes.list, kKRSharedFileListVolumesShowRemovableVolumes), 1);
    // The observers must be in place before the child starts, or its change could be announced
    // with nobody counting.
    ChangeCounter changes(kKRSharedFileListFavoriteVolumes);
    ChangeCounter otherList(kKRSharedFileListNetworkBrowser);

    // The child gets this test's configuration folder, so both processes work on the same list
    // file. The first variable is the one the start-up object looks for.
    ChildProcess child("ROVAN_SHAREDFILELIST_CHILD", "write",
                       {{"XDG_CONFIG_HOME", configHome()},
                        {"ROVAN_SHAREDFILELIST_KEY", "ShowRemovableVolumes"},
                        {"ROVAN_SHAREDFILELIST_VALUE", "false"}});
    ASSERT_TRUE(child.started());
    // An exit code of 0 means that the child's synchronise succeeded, so the new value is on disk
    // before the wait for the announcement begins.
    ASSERT_EQ(child.wait(), 0);
    // Unlike a write in the same process, this change is announced only while the main run loop
    // turns.
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return changes.count() > 0; }));
    EXPECT_EQ(Read(volumes.list, kKRSharedFileListVolumesShowRemovableVolumes), 0);
    // The other process's creation values were there already: nothing else changed.
    EXPECT_EQ(Read(volumes.list, kKRSharedFileListVolumesShowHardDrives), 1);
    EXPECT_EQ(otherList.count(), 0);
}

TEST_F(SharedFileList, DamagedValuesReadAsTheirCreationValueAndAreMended) {
    // Three keys hold a wrong type: a string, an integer and a dictionary. The integer 1 for
    // ComputerVisible tells most: converted, it would read as true, but the expected answer is the
    // creation value, false.
    writeListFile(kKRSharedFileListFavoriteVolumes,
                  "<key>ShowHardDrives</key><string>no</string>\n"
                  "<key>ComputerVisible</key><integer>1</integer>\n"
                  "<key>ShowRemovableVolumes</key><dict><key>x</key><false/></dict>\n"
                  "<key>ShowEjectableVolumes</key><false/>\n"
                  "<key>Unrelated</key><string>kept</string>\n");
    // Even before a creation mends them, a damaged value reads as the key's creation value.
    QOSharedFileList* bare = (new QOSharedFileList)->initWithName(kKRSharedFileListFavoriteVolumes);
    // This object was set up by its initialiser and not by the create call, so the damaged values
    // are still stored while it answers.
    EXPECT_EQ(Read(bare, kKRSharedFileListVolumesShowHardDrives), 1);
    EXPECT_EQ(Read(bare, kKRSharedFileListVolumesComputerVisible), 0);
    bare->release();

    ListHolder volumes(kKRSharedFileListFavoriteVolumes);
    ASSERT_TRUE(volumes.list->domain()->synchronize());
    QOPreferences::ResetForTesting();
    QOPreferencesDomain* domain = QOPreferencesDomain::domainNamed(kKRSharedFileListFavoriteVolumes);
    EXPECT_EQ(domain->objectForKey(kKRSharedFileListVolumesShowHardDrives), kKFBooleanTrue);
    EXPECT_EQ(domain->objectForKey(kKRSharedFileListVolumesComputerVisible), kKFBooleanFalse);
    EXPECT_EQ(domain->objectForKey(kKRSharedFileListVolumesShowRemovableVolumes), kKFBooleanTrue);
    // The good value and what is no key of the list are kept.
    EXPECT_EQ(domain->objectForKey(kKRSharedFileListVolumesShowEjectableVolumes), kKFBooleanFalse);
    // Strings are compared by content, while the Booleans above can be compared by pointer because
    // there is one object for each value.
    EXPECT_TRUE(domain->objectForKey(QOSTR("Unrelated"))->isEqual(QOSTR("kept")));
}

TEST_F(SharedFileList, TheFavouriteVolumesHaveTheComputerAndTheNetwork) {
    ListHolder volumes(kKRSharedFileListFavoriteVolumes);
    ListHolder network(kKRSharedFileListNetworkBrowser);
    uint64_t seed = 0;
    KFArrayRef items = KRSharedFileListCopySnapshot(volumes.list, &seed);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->count(), 2u);
    EXPECT_NE(seed, 0u);
    const char* urls[] = {"x-rovan:Computer", "x-rovan:Network"};
    // The codes stand in the same order as the URLs. GCC and Clang pack such a literal with its
    // first byte highest, so 'root' is 0x726F6F74.
    const OSType codes[] = {'root', 'teng'};
    for (unsigned i = 0; i < 2; ++i) {
        // The item is borrowed from the array and lives no longer than it, so it is not released
        // here. The URL comes from a copy call and is.
        auto* item = static_cast<KRSharedFileListItemRef>(items->objectAtIndex(i));
        EXPECT_EQ(item->code(), codes[i]);
        EXPECT_EQ(KRSharedFileListItemCopyBookmarkData(item), nullptr);
        KFErrorRef error = nullptr;
        KFURLRef url = KRSharedFileListItemCopyResolvedURL(item, 3, &error);
        ASSERT_NE(url, nullptr);
        EXPECT_EQ(error, nullptr);
        EXPECT_EQ(url->absoluteString()->utf8(), urls[i]);
        KFRelease(url);
    }
    KFRelease(items);
    // A write moves the seed.
    ASSERT_EQ(
        KRSharedFileListSetProperty(volumes.list, kKRSharedFileListVolumesShowHardDrives, kKFBooleanFalse),
        0);
    uint64_t after = 0;
    // Only the seed is wanted, so the copied array is released at once.
    KFRelease(KRSharedFileListCopySnapshot(volumes.list, &after));
    EXPECT_NE(after, seed);

    // The seed pointer may be null. A list without special items gives an empty array and not
    // null.
    KFArrayRef none = KRSharedFileListCopySnapshot(network.list, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->count(), 0u);
    KFRelease(none);
    KFErrorRef error = nullptr;
    // A null item gives no URL but does fill in the error, which then belongs to the caller.
    EXPECT_EQ(KRSharedFileListItemCopyResolvedURL(nullptr, 3, &error), nullptr);
    EXPECT_NE(error, nullptr);
    KFRelease(error);
}

} // namespace sharedfilelisttest
