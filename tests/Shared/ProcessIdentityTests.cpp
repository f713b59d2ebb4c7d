/*
 * Checks how the library identifies its host process and how it hands settings panes to the
 * workspace. Host identity is read while the library loads, so those cases replace a child process
 * with a new run of this program and judge its exit status. The pane cases open nothing: the
 * workspace records each request, and taking the records also empties them. A test therefore takes
 * them once to drop leftovers, acts, and takes them again to see just its own requests.
 */
#include "Shared/TSysPrefsLaunch.h"
#include "Shared/UBundle.h"
#include "Shared/UInstantOff.h"

#include "Platform/Defaults/QOProcessInfo.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Workspace/QOWorkspace.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Starts this test program afresh (so that the library loads again), listing its tests only.
void RunThisProgramAgain() {
    // The listing would otherwise mix with the parent's test output. If the null device cannot be
    // opened, the run goes on with its output visible, since only the exit status matters.
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    // The new image inherits the environment, which is how the host identifier reaches the loading
    // library. A successful call does not return, so status 127 means that the start failed, and
    // it matches neither of the statuses the test expects.
    execl("/proc/self/exe", "test_Shared", "--gtest_list_tests", static_cast<char*>(nullptr));
    _exit(127);
}

TEST(ProcessIdentity, TheLibraryRefusesToLoadIntoTheFileManager) {
    // A process ended by a signal is reported as 128 plus the signal number, so an abort during
    // loading (signal 6 on Linux) gives 134. Status 0 means that loading finished and the test
    // listing ran to its end.
    EXPECT_EQ(rovantest::RunInChild(RunThisProgramAgain, {{"ROVAN_HOST_BUNDLE_ID", "com.meridane.rovan"}}),
              128 + SIGABRT);
    // The comparison is exact: another case, or no identifier, loads normally.
    EXPECT_EQ(rovantest::RunInChild(RunThisProgramAgain, {{"ROVAN_HOST_BUNDLE_ID", "com.meridane.Rovan"}}),
              0);
    EXPECT_EQ(
        rovantest::RunInChild(RunThisProgramAgain, {{"ROVAN_HOST_BUNDLE_ID", "com.meridane.rovan.helper"}}),
        0);
    EXPECT_EQ(rovantest::RunInChild(RunThisProgramAgain, {{"ROVAN_HOST_BUNDLE_ID", ""}}), 0);
    EXPECT_FALSE(InsideRovanProcess());
}

TEST(ProcessIdentity, Bundles) {
    ASSERT_NE(UBundle::Main(), nullptr);
    EXPECT_EQ(UBundle::Main(), QOBundle::libraryBundle());
    EXPECT_EQ(UBundle::MainQOBundle(), QOBundle::libraryBundle());
    // The file manager's bundle does not exist here; each call tries again.
    EXPECT_EQ(UBundle::Rovan(), nullptr);
    // Asked twice on purpose: a failed first lookup must not change the answer of the second.
    EXPECT_EQ(UBundle::Rovan(), nullptr);
}

TEST(ProcessIdentity, DisplayNameFallsBackToTheBundleName) {
    const struct {
        const char* displayName;
        const char* name;
        const char* shown;
    } cases[] = {
        {"Panel", "rovan-panel", "Panel"},
        {"", "rovan-panel", "rovan-panel"},
        {nullptr, "rovan-panel", "rovan-panel"},
        {"", "", ""},
        {nullptr, nullptr, ""},
    };
    // A null and an empty display name are treated alike: both fall through to the bundle name,
    // and when that is missing too the result is an empty string rather than null.
    for (const auto& c : cases) {
        QOBundle::SetHostIdentity(nullptr,
                                  c.displayName ? QOString::stringWithUTF8String(c.displayName) : nullptr,
                                  c.name ? QOString::stringWithUTF8String(c.name) : nullptr);
        EXPECT_EQ(UBundle::MainBundleDisplayName(), TString(c.shown)) << c.shown;
    }
    // The host identity outlives this test, so the overrides are cleared for the tests that
    // follow.
    QOBundle::SetHostIdentity(nullptr, nullptr, nullptr);
}

TEST(ProcessIdentity, SuddenTerminationIsCounted) {
    QOProcessInfo* info = QOProcessInfo::processInfo();
    // The count belongs to the process and may already be above zero, so the checks are relative.
    // Two disables and one enable leave before + 1, which still blocks sudden termination; the
    // last enable brings the count back to before.
    const long before = info->suddenTerminationDisableCount();
    UInstantOff::Disable();
    UInstantOff::Disable();
    UInstantOff::Enable();
    EXPECT_FALSE(info->isSuddenTerminationEnabled());
    EXPECT_EQ(info->suddenTerminationDisableCount(), before + 1);
    UInstantOff::Enable();
    EXPECT_EQ(info->suddenTerminationDisableCount(), before);
}

// Points the panes folder at a temporary one for the length of a test.
class ProcessIdentitySettingsPaneTest : public testing::Test {
protected:
    void SetUp() override {
        fPanes = fRoot.dir("PreferencePanes");
        setenv("ROVAN_SETTINGS_PANES_DIR", fPanes.c_str(), 1);
        // Drops requests recorded by earlier tests, so that the size checks count only this
        // test's.
        QOWorkspaceTakeRecordedRequests();
    }
    void TearDown() override { unsetenv("ROVAN_SETTINGS_PANES_DIR"); }

    rovantest::TempDir fRoot{"rovan-panes"};
    std::filesystem::path fPanes;
};

TEST_F(ProcessIdentitySettingsPaneTest, AnExistingPaneIsHandedToTheWorkspace) {
    fRoot.dir("PreferencePanes/SharingPref.prefPane");
    EXPECT_TRUE(TSysPrefsLaunch::OpenPrefPane(TString("SharingPref.prefPane")));
    auto requests = QOWorkspaceTakeRecordedRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, QOWorkspaceRequest::kOpenURL);
    // The trailing slash marks the pane as a directory, which a pane bundle is.
    EXPECT_EQ(requests[0].url, "file://" + (fPanes / "SharingPref.prefPane").string() + "/");

    // A pane that does not exist fails before the workspace is asked, so no request is recorded
    // either.
    EXPECT_FALSE(TSysPrefsLaunch::OpenPrefPane(TString("Missing.prefPane")));
    EXPECT_TRUE(QOWorkspaceTakeRecordedRequests().empty());
}

TEST_F(ProcessIdentitySettingsPaneTest, APaneNameIsOnlyABareFileName) {
    // Each of these exists, but outside the panes folder or as the folder itself.
    fRoot.dir("Outside.prefPane");
    fRoot.dir("PreferencePanes/Sub/Inner.prefPane");
    const char* refused[] = {
        "../Outside.prefPane", "Sub/Inner.prefPane", "..", ".", "", "/etc", "x..y.prefPane", "Sub/"};
    for (const char* name : refused)
        EXPECT_FALSE(TSysPrefsLaunch::OpenPrefPane(TString(name))) << name;
    // "Sub" is an existing folder inside the panes folder. If the name were cut at the embedded
    // NUL, as a C string is, it would match that folder, so the refusal has to look at the full
    // length of the string.
    TString withNul("Sub");
    withNul.Append(static_cast<unsigned short>(0));
    EXPECT_FALSE(TSysPrefsLaunch::OpenPrefPane(withNul));
    EXPECT_TRUE(QOWorkspaceTakeRecordedRequests().empty());
}

TEST(ProcessIdentity, WithoutAPanesFolderNoPaneOpens) {
    unsetenv("ROVAN_SETTINGS_PANES_DIR");
    QOWorkspaceTakeRecordedRequests();
    EXPECT_FALSE(TSysPrefsLaunch::OpenPrefPane(TString("SharingPref.prefPane")));
    EXPECT_TRUE(QOWorkspaceTakeRecordedRequests().empty());
}

// The launch parameters as the receiving application reads them.
QODictionary* Parameters(const std::string& xml) {
    QOData* data = QOData::dataWithBytes(xml.data(), xml.size());
    // Text that does not parse, or whose root is not a dictionary, gives null, so the callers'
    // null assertion covers both failures.
    QOObject* plist = QOPropertyList::propertyListWithData_options_format_error(data, 0, nullptr, nullptr);
    return plist && plist->isKindOfClass(QODictionary::Class()) ? static_cast<QODictionary*>(plist) : nullptr;
}

std::string Entry(QODictionary* d, const char* key) {
    // A null dictionary, a missing key and a value that is not a string all give "(none)", so a
    // mismatch shows up as a failed comparison instead of a crash.
    QOObject* v = d ? d->objectForKey(QOString::stringWithUTF8String(key)) : nullptr;
    return v && v->isKindOfClass(QOString::Class()) ? static_cast<QOString*>(v)->utf8()
                                                    : std::string("(none)");
}

TEST(ProcessIdentity, SettingsLaunchPayloadsAreXMLPropertyLists) {
    QOAutoreleasePool pool;
    QOWorkspaceTakeRecordedRequests();
    for (bool purchase : {false, true}) {
        // Nothing can launch the settings application here: the offer answers false.
        EXPECT_FALSE(TSysPrefsLaunch::OpenNimbraUpSalePane(purchase));
        auto requests = QOWorkspaceTakeRecordedRequests();
        // The request is recorded even though the launch fails, so the payload can be checked
        // without a settings application.
        ASSERT_EQ(requests.size(), 1u);
        const QOWorkspaceRequest& r = requests[0];
        EXPECT_EQ(r.kind, QOWorkspaceRequest::kLaunch);
        EXPECT_EQ(r.url, "");
        ASSERT_EQ(r.items.size(), 1u);
        EXPECT_NE(r.items[0].find("/System/Library/PreferencePanes/"), std::string::npos);
        EXPECT_EQ(r.launchFlags, 0x10001u);
        // The four-character literal packs its characters into one integer, the form in which type
        // codes are compared.
        EXPECT_EQ(r.parameterType, static_cast<DescType>('ptru'));
        EXPECT_NE(r.parameterData.find("<?xml"), std::string::npos);
        QODictionary* d = Parameters(r.parameterData);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->count(), 1u);
        // The flag changes only the action: false gives "openStorage" and true gives
        // "openPurchaseStorage", each as the single entry of the dictionary.
        EXPECT_EQ(Entry(d, "action"), purchase ? "openPurchaseStorage" : "openStorage");
    }

    TSysPrefsLaunch::OpenRovanExtensionPrefPane();
    auto requests = QOWorkspaceTakeRecordedRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, "file:///System/Library/PreferencePanes/Extensions.prefPane/");
    EXPECT_EQ(requests[0].parameterKeyword, static_cast<uint32_t>('prdt'));
    EXPECT_EQ(requests[0].parameterType, static_cast<DescType>('ptru'));
    QODictionary* d = Parameters(requests[0].parameterData);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->count(), 2u);
    EXPECT_EQ(Entry(d, "action"), "revealExtensionPoint");
    EXPECT_EQ(Entry(d, "protocol"), "com.meridane.RovanSync");

    TSysPrefsLaunch::OpenNimbraPrefPane();
    TSysPrefsLaunch::OpenStorageManagement();
    // Both calls are made before the records are taken, so the index tells them apart: requests
    // keep the order of the calls.
    requests = QOWorkspaceTakeRecordedRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].url.find("?Nimbra"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(requests[1].url.rfind("file:///System/Library/CoreServices/Applications/", 0), 0u);
}

} // namespace
