// The Trash and ejecting as the entry layer runs them: volumes of a test mount table ejected or
// unmounted through the stand-in volume monitor (the questions, the modifier keys, the managed
// policy, the failures told), and items moved to the Trash through the file manager stand-in on
// the test's own bus, with the questions that come first.
#include "Browser/RVRovanViewGutsController.h"
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/NimbraSharing.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Operations/TEjectOperation.h"
#include "Operations/TNodeOperations.h"
#include "Operations/TUndoableAction.h"
#include "Operations/TUndoableAsyncAction.h"
#include "Operations/UAlerts.h"
#include "Platform/Defaults/QOPreferences.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NSSidebarStores.h"
#include "Platform/NodeServices/NSVolumeMonitor.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TUIPolicyManager.h"
#include "support/AlertSupport.h"
#include "support/PrivateBusSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace trashejecttest {

// The root line comes from the running system's own mountinfo. In that format the fourth and fifth
// fields are the root within the file system and the mount point, so " / / " picks the mount whose
// own root is mounted at "/". The first match is taken.
std::string RootMountLine() {
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);)
        if (line.find(" / / ") != std::string::npos) return line;
    // Used when the file can't be read or nothing matches, for example when "/" is a subvolume and
    // its root field reads something like "/@". The table then still has an entry for "/".
    return "1 0 254:1 / / rw - ext4 /dev/vda1 rw";
}

// A TString without a string behind it gives an empty std::string, so comparisons don't
// dereference null.
std::string U8(const TString& text) {
    return text.StringRef() ? text.StringRef()->utf8() : std::string();
}

// Builds an expected text through the localization table itself, with the count choosing the
// plural form and the name as the first argument. The tests then compare with whatever wording the
// table holds.
TString Plural(const char* key, int64_t count, const TString& name) {
    return TString::WithPluralRules(LocalizationTable(1), TString(key), count, TAsNumber(), name, TString(),
                                    TString(), TString());
}

// Records what the eject reports at its end. The tests poll done on the main run loop, so it is
// set last, after the values they go on to read. The initial status of 1 can't be mistaken for the
// -47 expected of a busy volume.
struct Outcome : TEjectCompletionCallback {
    void EjectCompleted(const TRENode& node, int32_t s, uint16_t i) override {
        ejected = node;
        status = s;
        interactive = i;
        done = true;
    }
    TRENode ejected;
    int32_t status = 1;
    uint16_t interactive = 0;
    bool done = false;
};

// A removable disk of two partitions (sdz: p1, p2) and a stick of one (sdy: solo), mounted under
// /mnt as the test's mount table says, with the stand-in monitor answering for them.
class EjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's mount
        // folders.
        fMnt = "/mnt/rovan-eject-" + std::to_string(getpid());
        for (const char* d : {"p1", "p2", "solo"})
            fs::create_directories(fs::path(fMnt) / d);
        // These minors are the ones in the table written below: 8:209 and 8:210 are the partitions
        // of sdz, 8:225 is that of sdy. TearDown takes back the same three.
        for (unsigned minor : {209u, 210u, 225u})
            ns::SetRemovableDeviceForTesting(8, minor, true);
        fTable = (fDir / "mountinfo").string();
        // The stream is a temporary, so the table is flushed and closed at the end of this
        // statement, before the volumes are reloaded from it.
        std::ofstream(fTable) << RootMountLine() << "\n"
                              << "71 1 8:209 / " << fMnt << "/p1 rw - vfat /dev/sdz1 rw\n"
                              << "72 1 8:210 / " << fMnt << "/p2 rw - ext4 /dev/sdz2 rw\n"
                              << "73 1 8:225 / " << fMnt << "/solo rw - vfat /dev/sdy1 rw\n";
        fMonitor = std::make_unique<ns::StandInVolumeMonitor>();
        // Device numbers and mount paths must agree with the table above. The monitor reports an
        // eject by the device name given here ("eject sdz") and an unmount by the mount path.
        fMonitor->AddDevice("sdz", {{8, 209, fMnt + "/p1"}, {8, 210, fMnt + "/p2"}});
        fMonitor->AddDevice("sdy", {{8, 225, fMnt + "/solo"}});
        // The path has to be in force before the reload, or the volumes would still be read from
        // the previous table. fTable is a member, so the pointer stays good until TearDown sets it
        // back to null.
        ns::SetMountInfoPathForTesting(fTable.c_str());
        ns::ReloadVolumes();
        ns::ResetVolumesForTesting();
        // The factory's volume list is read from the test's table.
        RVRovanViewGutsController::initializeCounted();
        // The nodes are made only once the table has been loaded, so that each path is looked up
        // as the mount point of a test volume.
        fP1 = nodetest::NodeAt(fMnt + "/p1");
        fP2 = nodetest::NodeAt(fMnt + "/p2");
        fSolo = nodetest::NodeAt(fMnt + "/solo");
        fAlerts = std::make_unique<rovantest::AlertRecorder>();
    }
    // Runs after a failed ASSERT too, so it can't count on how far the test came. Work still
    // queued on the main run loop is drained first, while the alert recorder and the monitor are
    // there to receive it.
    void TearDown() override {
        QOEventSetCurrentModifierFlags(0);
        rovantest::DrainMainRunLoop();
        fAlerts.reset();
        // The nodes are let go before the table that describes their volumes is replaced by the
        // system's own.
        fP1 = fP2 = fSolo = TRENode();
        fMonitor.reset();
        ns::SetMountInfoPathForTesting(nullptr);
        ns::ReloadVolumes();
        ns::ResetVolumesForTesting();
        for (unsigned minor : {209u, 210u, 225u})
            ns::SetRemovableDeviceForTesting(8, minor, false);
        fs::remove_all(fMnt);
        RVRovanViewGutsController::finalizeCounted();
    }
    // The monitor's requests once `count` have come (or what came in 30 s).
    std::vector<std::string> Requests(size_t count) {
        // The result of the wait is not checked: after a timeout the caller gets the shorter list,
        // and its comparison shows which request is missing. Taking the list also empties it, so
        // each step of a test sees just its own requests.
        rovantest::SpinMainRunLoopUntil([&] { return fMonitor->Requests().size() >= count; }, 30);
        return fMonitor->TakeRequests();
    }
    std::string Unmount(const char* p) const { return "unmount " + fMnt + "/" + p; }

    rovantest::TempDir fDir;
    std::string fMnt, fTable;
    std::unique_ptr<ns::StandInVolumeMonitor> fMonitor;
    TRENode fP1, fP2, fSolo;
    std::unique_ptr<rovantest::AlertRecorder> fAlerts;
};

TEST_F(EjectTest, OnePartitionOfTwoAsksWhetherToEjectTheDiskUnlessAKeyOrTheRequestDecides) {
    // The question depends on this: p1 has one neighbour, p2, on the same disk. Without it an
    // eject of p1 would be that of a one-volume disk and ask nothing.
    ASSERT_EQ(fP1.GetOtherVolumesOnSameDevice().size(), 1u) << "the two partitions share their disk";
    const TString name = fP1.Name();
    // The main text and the explanation joined by " | ", the form in which the recorder's
    // Messages() gives them. The count of 2 is that of the volumes on the disk.
    const std::string question = U8(Plural("N202", 2, name)) + " | " + U8(Plural("N203", 2, name));
    struct Case {
        const char* what;
        uint64_t modifiers;
        int answer; // the button pressed, 0: no question expected
        TRENodeVector nodes;
        std::vector<std::string> requests;
    };
    const Case cases[] = {
        {"the first button unmounts the one volume", 0, 1, {fP1}, {Unmount("p1")}},
        {"the second ejects the disk", 0, 2, {fP1}, {"eject sdz"}},
        {"Option ejects the disk without asking", QOEventModifierFlagOption, 0, {fP1}, {"eject sdz"}},
        {"Control unmounts the one volume without asking", QOEventModifierFlagControl, 0, {fP1},
         {Unmount("p1")}},
        // The second partition's volume is among those handled: its device again, silently.
        {"both partitions in one request eject the disk", 0, 0, {fP1, fP2}, {"eject sdz", "eject sdz"}},
        {"a disk of one volume is ejected whole", 0, 0, {fSolo}, {"eject sdy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fAlerts->Clear();
        // Answers are counted from 1 in the table, so that 0 can mean no question, while Click
        // counts from 0: answer 2 becomes Click(1). The answer is queued before the eject, which
        // takes it when it asks.
        if (c.answer) fAlerts->Push(QOAlertAnswer::Click(c.answer - 1));
        // The modifier is set just for the duration of the call. The Option and Control cases
        // therefore also require that Eject reads the keys before it returns, not later when the
        // monitor answers.
        QOEventSetCurrentModifierFlags(c.modifiers);
        TNodeOperations::Eject(c.nodes, true, false, false);
        QOEventSetCurrentModifierFlags(0);
        // The whole list is compared, order included. For {fP1, fP2} it waits for two requests,
        // and both are "eject sdz".
        EXPECT_EQ(Requests(c.requests.size()), c.requests);
        // Lets anything still queued run before the alerts are counted, so a question that came
        // late would be noticed.
        rovantest::DrainMainRunLoop();
        if (c.answer) {
            // Fatal on failure, because the next lines index the first message and the first
            // record.
            ASSERT_EQ(fAlerts->Count(), 1u);
            EXPECT_EQ(fAlerts->Messages()[0], question);
            EXPECT_EQ(fAlerts->Records()[0].titles.size(), 3u);
        } else {
            // The message is streamed only if the expectation fails, that is with at least one
            // alert recorded, so front() is not called on an empty list.
            EXPECT_EQ(fAlerts->Count(), 0u) << fAlerts->Messages().front();
        }
    }
    EXPECT_TRUE(fMonitor->AllOnMainContext()) << "GIO's calls are made on the main context";

    // Cancel starts nothing.
    fAlerts->Clear();
    // Index 2 is the third button, Cancel. The call then returns -128 and leaves the handled list
    // empty, so a caller doesn't take p1 for dealt with.
    fAlerts->Push(QOAlertAnswer::Click(2));
    TRENodeVector handled;
    EXPECT_EQ(TNodeOperations::EjectInternal(fP1, true, nullptr, handled, {fP1}, false, false), -128);
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(fAlerts->Count(), 1u);
    EXPECT_TRUE(fMonitor->Requests().empty());
    EXPECT_TRUE(handled.empty());
}

TEST_F(EjectTest, FlagsAndTheRequestDecideWithoutAQuestion) {
    struct Case {
        const char* what;
        bool interactive, unmountOnly, ejectDevice;
        std::string request;
    };
    // All three use p1, whose disk holds a second volume, so an interactive request with both
    // other flags false would ask. No answer is queued here, and the alert count at the end shows
    // that none was needed.
    const Case cases[] = {
        {"not interactive: unmount only", false, false, false, Unmount("p1")},
        {"unmount-only", true, true, false, Unmount("p1")},
        {"eject-device wins over unmount-only", true, true, true, "eject sdz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TNodeOperations::Eject({fP1}, c.interactive, c.unmountOnly, c.ejectDevice);
        EXPECT_EQ(Requests(1), std::vector<std::string>{c.request});
    }
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(fAlerts->Count(), 0u);
}

TEST_F(EjectTest, FailuresAreToldOnlyWhenInteractiveAndABusyVolumeSaysWhatMinus1311Says) {
    fMonitor->SetBusy(fMnt + "/solo", true);
    TNodeOperations::Eject({fSolo}, true, false, false);
    EXPECT_EQ(Requests(1), std::vector<std::string>{"eject sdy"});
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return fAlerts->Count() == 1; }, 30));
    // The user is told the standard text of -1311 for a busy volume, although a callback receives
    // -47 for the same failure, as the end of this test shows. The status and the text must not be
    // assumed to carry the same number.
    TString main, sub;
    UAlerts::GetStandardErrorMessage(-1311, fSolo, main, sub);
    EXPECT_EQ(fAlerts->Records()[0].messageText, U8(main));

    // Not interactive: nothing said.
    fAlerts->Clear();
    TNodeOperations::Eject({fSolo}, false, false, false);
    EXPECT_EQ(Requests(1), std::vector<std::string>{"eject sdy"});
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(fAlerts->Count(), 0u);

    // The statuses never told: a cancel, a volume gone meanwhile. A busy eject after them is the
    // only one said.
    fMonitor->SetBusy(fMnt + "/solo", false);
    for (int code : {int(G_IO_ERROR_CANCELLED), int(G_IO_ERROR_NOT_MOUNTED), int(G_IO_ERROR_FAILED_HANDLED)}) {
        SCOPED_TRACE(code);
        // The outcome is set before each eject. The request still reaches the monitor every time;
        // it is the telling afterwards that must stay away.
        fMonitor->SetResult(fMnt + "/solo", code);
        TNodeOperations::Eject({fSolo}, true, false, false);
        EXPECT_EQ(Requests(1).size(), 1u);
    }
    // Five answers so far: the busy eject, the one that was not interactive and the three of the
    // loop. Waiting for all of them ensures that the next alert can't be confused with one from an
    // earlier eject.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return fMonitor->Answered() == 5; }, 30));
    fMonitor->SetResult(fMnt + "/solo", G_IO_ERROR_BUSY);
    TNodeOperations::Eject({fSolo}, true, false, false);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return fAlerts->Count() > 0; }, 30));
    rovantest::DrainMainRunLoop();
    // Compares the complete list of main texts, so it holds only if the busy eject spoke once and
    // the three before it said nothing.
    EXPECT_EQ(fAlerts->MainTexts(), std::vector<std::string>{U8(main)});
    fAlerts->Clear();

    // With a callback the outcome goes to it, not to the user.
    fMonitor->SetResult(fMnt + "/solo", G_IO_ERROR_BUSY);
    auto outcome = std::make_shared<Outcome>();
    // This overload takes one node and a callback. The interactive argument comes back in the
    // callback as 1, and a busy result gives -47 with no alert, even though the request was
    // interactive.
    TNodeOperations::Eject(fSolo, true, outcome);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return outcome->done; }, 30));
    EXPECT_EQ(outcome->status, -47);
    EXPECT_EQ(outcome->ejected, fSolo);
    EXPECT_EQ(outcome->interactive, 1);
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(fAlerts->Count(), 0u);
}

TEST_F(EjectTest, TheMessagesOfAFailedEject) {
    struct Case {
        const char* what;
        TRENode node;
        int32_t status;
        std::string main;
    };
    TString standard, standardSub;
    // The expected text is asked for with the same status and node as in the third case. The
    // secondary text is fetched because the function returns both, but it isn't compared.
    UAlerts::GetStandardErrorMessage(-36, fSolo, standard, standardSub);
    // The first case shows that a missing node leads to the general sentence, even with -47. The
    // other two use a real node, where the status decides the text.
    const Case cases[] = {
        {"no node", TRENode(), -47, "The disk couldn’t be ejected."},
        {"-8075", fSolo, -8075, "The disk couldn’t be ejected because a program is using it."},
        {"any other status: its standard message", fSolo, -36, U8(standard)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fAlerts->Clear();
        TEjectOperation::HandleEjectError(c.node, c.status);
        // The alert may come through the main run loop after the call has returned, so the test
        // waits for it.
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return fAlerts->Count() == 1; }, 30));
        EXPECT_EQ(fAlerts->Records()[0].messageText, c.main);
    }
}

TEST_F(EjectTest, AForbiddenEjectAnswersMinus128AndStartsNothing) {
    std::unique_ptr<rovantest::ScopedEnv> env;
    rovantest::TempDir managed("managed");
    // Held by pointer so that the variable can be taken back in the middle of the test, before the
    // settings are read again at the end.
    env = std::make_unique<rovantest::ScopedEnv>(
        std::initializer_list<std::pair<const char*, std::string>>{{"ROVAN_MANAGED_DIR", managed.path().string()}});
    std::ofstream(managed.path() / "com.meridane.rovan.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>ProhibitEject</key><true/>\n</dict>\n</plist>\n";
    // The order matters: the file and the variable must be in place first, then the cached
    // preferences are dropped, the defaults attached anew, and last the policy manager reads them.
    QOPreferences::ResetForTesting();
    RV_TUserDefaults::ReattachDomainForTesting();
    TUIPolicyManager::GetPolicyManager().Synchronize();
    // Checks that the policy really arrived. Otherwise the expectations below would fail without
    // showing that the setup was the cause.
    ASSERT_FALSE(TUIPolicyManager::IsCommandAllowed(QOSel("cmdEject:")));

    TRENodeVector handled;
    // fSolo is alone on its disk, so no question could have been cancelled here: the -128 comes
    // from the policy. It is the same value that Cancel gives.
    EXPECT_EQ(TNodeOperations::EjectInternal(fSolo, true, nullptr, handled, {fSolo}, false, false), -128);
    TNodeOperations::Eject({fP1, fSolo}, true, false, true);
    rovantest::DrainMainRunLoop();
    EXPECT_TRUE(fMonitor->Requests().empty());
    EXPECT_EQ(fAlerts->Count(), 0u);

    // The variable goes first, so that the three calls after it read the settings without the
    // managed folder and the ban doesn't reach later tests.
    env.reset();
    QOPreferences::ResetForTesting();
    RV_TUserDefaults::ReattachDomainForTesting();
    TUIPolicyManager::GetPolicyManager().Synchronize();
}

TEST_F(EjectTest, TheNodesToEjectAreEachListedOnceInOrder) {
    // The first occurrence fixes the place: {p2, empty, p1, p2} becomes {p2, p1}. Empty nodes are
    // dropped.
    EXPECT_EQ(TNodeOperations::AdjustNodesToEject({fP2, TRENode(), fP1, fP2}), (TRENodeVector{fP2, fP1}));
    EXPECT_TRUE(TNodeOperations::AdjustNodesToEject({}).empty());
}

// The layer's calls without the entry layer: the boot volume is never unmounted, and on the main
// thread the call turns the main context until the monitor answers.
TEST_F(EjectTest, TheLayersCallsAnswerTheMonitorsStatus) {
    const TRENode boot = nodetest::NodeAt("/");
    EXPECT_EQ(NodeVolumeUnmount(boot.GetNodeRef(), nullptr, 0, nullptr), kNodeParamErr);
    EXPECT_EQ(NodeVolumeEject(boot.GetNodeRef(), nullptr, 0, nullptr), kNodeParamErr);
    EXPECT_EQ(NodeVolumeEject(nullptr, nullptr, 0, nullptr), kNodeInvalidNodeErr);
    fMonitor->SetBusy(fMnt + "/p2", true);
    // The calls return the monitor's answer directly. With p2 busy, ejecting p1 fails since that
    // needs the whole disk, while merely unmounting p1 succeeds.
    EXPECT_EQ(NodeVolumeUnmount(fP2.GetNodeRef(), nullptr, 0, nullptr), -47);
    EXPECT_EQ(NodeVolumeEject(fP1.GetNodeRef(), nullptr, 0, nullptr), -47) << "its disk's other volume is busy";
    EXPECT_EQ(NodeVolumeUnmount(fP1.GetNodeRef(), nullptr, 0, nullptr), kNodeNoErr);
    // Three requests for six calls: the two on the boot volume and the one with a null node were
    // refused before the monitor was asked.
    EXPECT_EQ(fMonitor->TakeRequests(), (std::vector<std::string>{Unmount("p2"), "eject sdz", Unmount("p1")}));
}

// -- The Trash through the file manager stand-in.

class MoveToTrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping returns from SetUp at once, before anything has been initialised, and leaves
        // fAlerts null.
        if (rovantest::UsePrivateSessionBus(ROVAN_TEST_SERVICES_DIR).empty())
            GTEST_SKIP() << "no bus of the test's own that starts the stand-in";
        RVRovanViewGutsController::initializeCounted();
        fData = std::getenv("XDG_DATA_HOME");
        // The test's name in the folder name keeps the files of one test apart from those of
        // another.
        fWork = rovantest::TestHome() / ("trash-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(fWork);
        fAlerts = std::make_unique<rovantest::AlertRecorder>();
    }
    void TearDown() override {
        // TearDown also runs for a skipped test. A null fAlerts means that SetUp stopped early, so
        // there is nothing to undo and finalizeCounted must not run without its initializeCounted.
        if (!fAlerts) return;
        fAlerts.reset();
        RV_TNimbraAccountManager::SetStateForTesting({});
        SetCloudFoldersForTesting({});
        fs::remove_all(fWork);
        RVRovanViewGutsController::finalizeCounted();
    }
    TRENode File(const std::string& name, const std::string& contents = "x") {
        // The temporary stream closes here, so the file exists with its full contents before a
        // node is made for it.
        std::ofstream(fWork / name) << contents;
        return nodetest::NodeAt(fWork / name);
    }
    // Whether the items left the work folder (trashed or deleted) within 30 s.
    bool Gone(const std::vector<std::string>& names) {
        // True once none of the names is left, false if one remains when the time is up. It can't
        // tell trashing from deleting; tests that care look into the Trash as well.
        return rovantest::SpinMainRunLoopUntil(
            [&] {
                for (const std::string& n : names)
                    if (fs::exists(fWork / n)) return false;
                return true;
            },
            30);
    }
    size_t TrashedCount() const {
        // With the error code, a Trash that doesn't exist yet gives a count of 0 instead of an
        // exception.
        std::error_code ec;
        size_t n = 0;
        for (auto it = fs::directory_iterator(fData / "Trash/info", ec); !ec && it != fs::directory_iterator();
             ++it)
            n += it->path().filename().string().find(fWork.filename().string()) == std::string::npos;
        return n;
    }

    fs::path fData, fWork;
    std::unique_ptr<rovantest::AlertRecorder> fAlerts;
};

TEST_F(MoveToTrashTest, DeletingAtOnceNamesTheOneItemAndCountsSeveral) {
    const TRENode one = File("only.txt");
    const TRENode a = File("a.txt"), b = File("b.txt"), c = File("c.txt");
    struct Case {
        const char* what;
        TRENodeVector nodes;
        int answer; // button pressed
        bool ask;
        std::string main;
        bool deleted;
    };
    // The cancelled case must come first: it leaves only.txt in place, and the second case then
    // deletes that same file.
    const Case cases[] = {
        {"cancelled: nothing happens", {one}, 2, true, U8(Plural("MT16", 1, TString("only.txt"))), false},
        {"one item named", {one}, 1, true, U8(Plural("MT16", 1, TString("only.txt"))), true},
        {"several counted", {a, b, c}, 1, true, U8(Plural("MT16", 3, TString())), true},
    };
    // Makes sure the expected texts really contain the name and the number. Otherwise the
    // comparisons below could agree on a text that lacks them.
    EXPECT_NE(U8(Plural("MT16", 1, TString("only.txt"))).find("only.txt"), std::string::npos);
    EXPECT_NE(U8(Plural("MT16", 3, TString())).find("3"), std::string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fAlerts->Clear();
        fAlerts->Push(QOAlertAnswer::Click(c.answer - 1));
        // The tenth argument is what makes this a deletion at once; the call for d.txt further
        // down passes false there and the file lands in the Trash. The third argument allows
        // questions.
        TNodeOperations::MoveToTrash(c.nodes, nullptr, c.ask, 'ask ', 0, false, {}, nullptr, false, true, nullptr,
                                     nullptr, TRENode());
        ASSERT_EQ(fAlerts->Count(), 1u);
        EXPECT_EQ(fAlerts->MainTexts()[0], c.main);
        std::vector<std::string> names;
        for (const TRENode& n : c.nodes)
            names.push_back(U8(n.RawName()));
        if (c.deleted) {
            EXPECT_TRUE(Gone(names));
        } else {
            // Gives a deletion started by mistake the chance to run before the file is looked for.
            rovantest::DrainMainRunLoop();
            EXPECT_TRUE(fs::exists(fWork / names[0]));
        }
    }
    EXPECT_EQ(TrashedCount(), 0u) << "deleted, not trashed";

    // Skipping the confirmations asks nothing; to the Trash asks nothing either.
    fAlerts->Clear();
    const TRENode d = File("d.txt", "kept in the Trash");
    TNodeOperations::MoveToTrash({d}, nullptr, true, 'ask ', 0, false, {}, nullptr, false, false, nullptr, nullptr,
                                 TRENode());
    EXPECT_TRUE(Gone({"d.txt"}));
    EXPECT_EQ(fAlerts->Count(), 0u);
    // Being gone from the work folder would also fit a deletion. The .trashinfo file, which the
    // Trash keeps for each item under its name, shows that d.txt was trashed.
    EXPECT_TRUE(fs::exists(fData / "Trash/info/d.txt.trashinfo"));
}

TEST_F(MoveToTrashTest, TheCloudsOwnDesktopKeptOutOfTheCloudIsAskedAbout) {
    fs::create_directories(fWork / "Cloud/Desktop");
    fs::create_directories(fWork / "Cloud/Documents");
    const TRENode cloud = nodetest::NodeAt(fWork / "Cloud");
    const TRENode desktop = nodetest::NodeAt(fWork / "Cloud/Desktop");
    const TRENode documents = nodetest::NodeAt(fWork / "Cloud/Documents");
    const TRENode other = File("other.txt");
    SetCloudFoldersForTesting({TRENode(), cloud, TRENode()});
    RV_TNimbraAccountManager::StateForTesting state;
    state.documentsIsInTheCloud = true; // the account syncs documents, not the Desktop
    state.signedInNimbra = true;
    RV_TNimbraAccountManager::SetStateForTesting(state);
    const std::string question = "Are you sure you want to move “" + U8(desktop.Name()) + "” to the Trash?";

    // Cancel takes it out of the request; it was the only item, so nothing happens.
    struct Completion : IOperationCompletionNotification {
        // Counts only completions without a task, the sign of a request that ended before any work
        // was started.
        void OperationCompleted(TNodeTask* task) override { calls += task == nullptr; }
        int calls = 0;
    };
    auto completion = std::make_shared<Completion>();
    fAlerts->Push(QOAlertAnswer::Click(1));
    TNodeOperations::MoveToTrash({desktop}, completion, true, 'ask ', 0, false, {}, nullptr, false, false, nullptr,
                                 nullptr, TRENode());
    ASSERT_EQ(fAlerts->Count(), 1u);
    EXPECT_EQ(fAlerts->MainTexts()[0], question);
    // Checked without waiting: when nothing is left to move, the completion is called before
    // MoveToTrash returns.
    EXPECT_EQ(completion->calls, 1);
    // Without the ask flag it is dropped silently; the other item goes, Documents (in the cloud)
    // is not asked about.
    fAlerts->Clear();
    // Of the three, the Desktop is left out and the other two are moved. The count of completions
    // stays at 1 because this request does start work, so it doesn't report a null task.
    TNodeOperations::MoveToTrash({desktop, other, documents}, completion, false, 'ask ', 0, false, {}, nullptr,
                                 false, false, nullptr, nullptr, TRENode());
    EXPECT_TRUE(Gone({"other.txt", "Cloud/Documents"}));
    EXPECT_EQ(fAlerts->Count(), 0u);
    EXPECT_EQ(completion->calls, 1);
    EXPECT_TRUE(fs::exists(fWork / "Cloud/Desktop"));

    // The first button keeps it in the request.
    fAlerts->Push(QOAlertAnswer::Click(0));
    TNodeOperations::MoveToTrash({desktop}, completion, true, 'ask ', 0, false, {}, nullptr, false, false, nullptr,
                                 nullptr, TRENode());
    EXPECT_EQ(fAlerts->Count(), 1u);
    EXPECT_TRUE(Gone({"Cloud/Desktop"}));
}

// -- The cloud items' actions, without a provider or cloud library (the cloud library's answers
// through its hooks).

class KeptAction : public TUndoableAction {
protected:
    explicit KeptAction(TMakeSharedSteps& steps)
        : TUndoableAction(steps, false, LocalizationTable(1), TString("U"), TString("R"), false) {}
    // Redo and undo do nothing, because the action only has to lie on the undo stack, where its
    // disappearance shows that the stack was cleared.
    void RedoSelf() override {}
    void UndoSelf() override {}
};

// The hooks below are lambdas without captures, so they reach the test's local variables through
// these two pointers. They are valid only while that test runs.
std::vector<std::string>* gEvicted = nullptr;
TRENode* gEvictable = nullptr;

TEST(CloudItemActions, EvictingRemovesTheEvictableCopiesByURLAndClearsTheUndoStack) {
    RVRovanViewGutsController::initializeCounted();
    rovantest::TempDir dir("evict");
    const TRENode inCloud = nodetest::NodeAt(dir.file("in cloud.txt", "a"));
    const TRENode local = nodetest::NodeAt(dir.file("local.txt", "b"));
    std::vector<std::string> evicted;
    TRENode evictable = inCloud;
    gEvicted = &evicted;
    gEvictable = &evictable;
    // The node is read through the pointer at each call, so assigning to evictable later changes
    // the answer without installing the hook again.
    SetCanBeEvictedFromNimbraForTesting([](const TRENode& node) { return node == *gEvictable; });
    SetVTEvictItemAtURLHookForTesting([](KFURLRef url) { gEvicted->push_back(url->absoluteString()->utf8()); });
    const std::shared_ptr<TUndoableActionManager> manager = TUndoableActionManager::Instance();
    ASSERT_NE(manager, nullptr);

    // No provider item: the provider's action is neither valid nor run.
    EXPECT_FALSE(TNodeOperations::SLActionValidForNodes(TString("SL_ActionEvict"), {inCloud}));
    EXPECT_FALSE(TNodeOperations::RunSLActionForNodes(TString("SL_ActionEvict"), {inCloud}));
    EXPECT_FALSE(TNodeOperations::SLActionValidForNodes(TString(), {}));

    TUndoableActionManager::PostAnAction(MakeShared<KeptAction>());
    ASSERT_EQ(manager->UndoStack().size(), 1u);
    // Nothing evictable: nothing removed, the stack kept.
    evictable = TRENode();
    TNodeOperations::QuillfaneEvictNow({inCloud, local});
    EXPECT_TRUE(evicted.empty());
    EXPECT_EQ(manager->UndoStack().size(), 1u);
    // The evictable one by its URL, and the stack cleared.
    evictable = inCloud;
    TNodeOperations::QuillfaneEvictNow({inCloud, local});
    // Exactly one URL: local.txt was in the request too but was filtered out by the evictable
    // check.
    EXPECT_EQ(evicted, std::vector<std::string>{U8(TString(inCloud.URL()->absoluteString()))});
    EXPECT_TRUE(manager->UndoStack().empty());
    EXPECT_TRUE(fs::exists(dir / "in cloud.txt")) << "the library, not the file system, removes the copy";

    // The hooks are removed before the pointers are cleared, so that no hook is left that would
    // follow a null pointer or one to a variable that has gone.
    SetVTEvictItemAtURLHookForTesting(nullptr);
    SetCanBeEvictedFromNimbraForTesting(nullptr);
    gEvicted = nullptr;
    gEvictable = nullptr;
    RVRovanViewGutsController::finalizeCounted();
}

} // namespace trashejecttest
