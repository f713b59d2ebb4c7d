// Mounting servers as tasks, on the mounting layer's stand-in (the server side scripted, the
// layer's requests, cancels, completions and GIO error statuses real): a task keeps itself until
// its completion, a mount that reports 17 succeeds, a failure is told once, a cancel before the
// completion ends the task with -128, a request refused at once completes its task, and the
// volumes a mount reports are looked at for the folder the URL names.
#include "Operations/TMountTask.h"

#include "Operations/URLUtils.h"
#include "Platform/Mounting/RemvaneMount.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Shared/TCountedSetUp.h"
#include "support/AlertSupport.h"
#include "support/ChildProcess.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Records the codes its task announces.
class MountReceiver : public TNotificationReceiver, public std::enable_shared_from_this<MountReceiver> {
public:
    // Codes are kept in order of arrival, and their number shows whether a completion was
    // announced more than once.
    std::vector<uint32_t> codes;
    void Notice(TNotifier*, unsigned int code) override { codes.push_back(code); }
    std::shared_ptr<TNotificationReceiver> SharedReceiver() const override {
        // Inside a const method shared_from_this gives a pointer to const, hence the cast. The
        // receiver must already be owned by a shared pointer, which is why Mount creates it with
        // make_shared.
        return std::const_pointer_cast<MountReceiver>(shared_from_this());
    }
};

// The mount tasks alive, newest last.
std::vector<std::shared_ptr<TMountTask>> LiveMountTasks() {
    std::vector<std::shared_ptr<TMountTask>> tasks;
    // The list holds weak pointers. An expired one locks to null and a task of another kind fails
    // the cast, so both are passed over.
    for (const std::weak_ptr<TTask>& weak : TTask::sTasks)
        if (auto task = std::dynamic_pointer_cast<TMountTask>(weak.lock())) tasks.push_back(task);
    return tasks;
}

// A plain function without arguments, so it can be handed directly to the run loop wait as its
// condition.
bool NoMountTaskLeft() {
    return LiveMountTasks().empty();
}

// Both callers keep an autorelease pool open around the call and use the URL within it.
KFURLRef MountURLOf(const char* text) {
    return QOURL::URLWithString(QOString::stringWithUTF8String(text));
}

// The library's services stay set up around each test, as a host's view holds them: the volume
// work's own hold on them must not be the last one (its end would cancel the task's last turn).
class MountTasks : public ::testing::Test {
protected:
    void SetUp() override {
        // Paired with the Finalize at the end of TearDown, after the last task has gone.
        TCountedSetUp::Initialize();
        RemvaneUseStandInForTesting(true);
        TTask::ClearAnyExpiredInstances();
        // Mount takes the newest task in the list as its own, so a task left by an earlier test
        // would confuse it.
        ASSERT_TRUE(NoMountTaskLeft());
        fDir.dir("share");
        // The share is a real folder because the task looks at the mount points a server reports.
        fShare = (fDir / "share").string();
    }
    void TearDown() override {
        EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(NoMountTaskLeft, 30.0)) << "a task kept itself";
        EXPECT_TRUE(
            rovantest::SpinMainRunLoopUntil([] { return RemvanePendingRequestsForTesting() == 0; }, 30.0));
        rovantest::DrainMainRunLoop();
        // A test's provider refers to that test's local variables, so no later mount may call it.
        RemvaneSetMountOperationProvider(nullptr);
        RemvaneUseStandInForTesting(false);
        TCountedSetUp::Finalize();
    }
    // Starts a mount of the URL as the utilities do, and answers its task (with a receiver).
    std::shared_ptr<TMountTask> Mount(const char* url, int32_t* status = nullptr) {
        QOAutoreleasePool pool;
        const int32_t s = URLUtils::MountServerAtURL(MountURLOf(url), true, StMEDesc::KNullDesc());
        if (status) *status = s;
        // The utility answers a status and not the task, so the task is looked up in the list,
        // where the newest is last. If none is left the answer is null and the old receiver stays.
        std::vector<std::shared_ptr<TMountTask>> tasks = LiveMountTasks();
        if (tasks.empty()) return nullptr;
        // A new receiver for every mount starts with no codes, so a count of 1 means one
        // completion of this mount. It is attached after the request was made and hears nothing
        // announced before that.
        fReceiver = std::make_shared<MountReceiver>();
        tasks.back()->StartObserving(*fReceiver, TTask::kTaskCompletedCode);
        return tasks.back();
    }
    bool WaitForCompletion() {
        // Without a receiver the condition stays false, and the wait ends at its limit with false.
        return rovantest::SpinMainRunLoopUntil([this] { return fReceiver && !fReceiver->codes.empty(); },
                                               30.0);
    }

    rovantest::TempDir fDir;
    std::string fShare;
    rovantest::AlertRecorder fAlerts;
    std::shared_ptr<MountReceiver> fReceiver;
};

TEST_F(MountTasks, AMountThatSucceedsOrWasThereAlreadyEndsAsASuccess) {
    // Here -1 scripts a mount without an error; 0 would not do, as it is G_IO_ERROR_FAILED. The
    // second value, 17, is an error to GIO but must end in status 0 like the first.
    for (int gioError : {-1, int(G_IO_ERROR_ALREADY_MOUNTED)}) {
        SCOPED_TRACE(gioError);
        RemvaneScriptedServer server;
        server.gioError = gioError;
        server.mountPoints = {fShare};
        RemvaneScriptServerForTesting("smb://server/share", server);
        int32_t status = -1;
        std::weak_ptr<TMountTask> weak;
        {
            // The strong pointer lives in this block only. Once it has gone, a task that is still
            // alive must be held by something other than the test.
            std::shared_ptr<TMountTask> task = Mount("smb://server/share", &status);
            ASSERT_TRUE(task);
            EXPECT_EQ(status, 0);
            // A status of 0 means the request was accepted, not that the mount is done: the
            // completion needs the run loop to turn.
            EXPECT_EQ(task->State(), TMountTask::kMounting);
            EXPECT_EQ(task->GetCurrentOperationStage(), 4u);
            weak = task;
        }
        EXPECT_FALSE(weak.expired()) << "the task keeps itself while it mounts";
        ASSERT_TRUE(WaitForCompletion());
        {
            // The completion has been heard but the task has not yet gone, so its results can
            // still be read. The pointer is dropped again before the wait for its end.
            std::shared_ptr<TMountTask> task = weak.lock();
            ASSERT_TRUE(task);
            EXPECT_EQ(task->State(), TMountTask::kDone);
            EXPECT_EQ(task->Status(), 0);
            EXPECT_EQ(task->CompletionSound(), 1);
            ASSERT_EQ(task->MountPoints().size(), 1u);
            QOAutoreleasePool pool;
            EXPECT_EQ(std::string(task->MountPoints()[0].c_str()), fShare);
        }
        EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return weak.expired(); }, 30.0));
        // Counted after the task's end, so a second announcement on its way out would show.
        EXPECT_EQ(fReceiver->codes.size(), 1u);
    }
    EXPECT_EQ(fAlerts.Count(), 0u);
}

TEST_F(MountTasks, AFailedMountIsToldOnceByItsStatus) {
    struct Case {
        const char* name;
        RemvaneScriptedServer server;
        bool scripted;
        int32_t status;
        bool alert;
        std::string errorMessage; // the task's own text for its status
    };
    RemvaneScriptedServer noFolder; // mounted, but no local folder to browse
    RemvaneScriptedServer refused;
    refused.gioError = G_IO_ERROR_PERMISSION_DENIED;
    RemvaneScriptedServer broken;
    broken.gioError = G_IO_ERROR_TIMED_OUT;
    RemvaneScriptedServer asks;
    // This server has a folder to offer, so the question is all that can fail. No mount operation
    // is provided to answer it, and the task ends with -128.
    asks.asksPassword = true;
    asks.mountPoints = {fShare};
    // Each GIO error must come out as its own status: a timeout as -36, a refusal as -5000. A
    // mount that works but reports no folder still fails, with -4.
    const Case cases[] = {
        {"no such server",
         {},
         false,
         -43,
         true,
         "The operation can’t be completed because the server “smb://server/nowhere” can’t be found."},
        {"no local folder", noFolder, true, -4, true, ""},
        {"timed out", broken, true, -36, true,
         "The operation can’t be completed because some data in “smb://server/case” can’t be read or "
         "written."},
        {"refused (the user was told by the server's question)", refused, true, -5000, false,
         "The operation can’t be completed because the disk is being used."},
        {"a password asked with nobody to answer", asks, true, -128, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fAlerts.Clear();
        // Scripted rows share one URL, and each sets its own script just before mounting. For the
        // first row the URL ends in "nowhere", which has no script.
        const std::string url = std::string("smb://server/") + (c.scripted ? "case" : "nowhere");
        if (c.scripted) RemvaneScriptServerForTesting(url, c.server);
        int32_t status = -1;
        std::shared_ptr<TMountTask> task = Mount(url.c_str(), &status);
        ASSERT_TRUE(task);
        EXPECT_EQ(status, 0) << "the request itself is accepted";
        ASSERT_TRUE(WaitForCompletion());
        EXPECT_EQ(task->State(), TMountTask::kDone);
        EXPECT_EQ(task->Status(), c.status);
        EXPECT_EQ(task->CompletionSound(), 0);
        EXPECT_TRUE(task->MountPoints().empty());
        if (!c.errorMessage.empty()) {
            QOAutoreleasePool pool;
            // The code passed in is 0, yet the text must be the one for the status the task ended
            // with.
            EXPECT_EQ(std::string(task->GetErrorMessage(0, nullptr, 1, TRENode(), TString(), 0).c_str()),
                      c.errorMessage);
        }
        const std::weak_ptr<TMountTask> weak = task;
        // This was the test's last strong pointer; while it was held the task could not expire.
        task.reset();
        EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return weak.expired(); }, 30.0));
        EXPECT_EQ(fReceiver->codes.size(), 1u);
        // A refusal and a cancel stay silent: their statuses, -5000 and -128, are set but no alert
        // follows.
        if (!c.alert) {
            EXPECT_EQ(fAlerts.Count(), 0u);
            continue;
        }
        ASSERT_EQ(fAlerts.Count(), 1u);
        EXPECT_EQ(fAlerts.Messages()[0], "Couldn’t connect to the server “" + url +
                                             "”. | The connection failed (error " + std::to_string(c.status) +
                                             "). Check the address and the network, then try again.");
    }
}

TEST_F(MountTasks, ACancelBeforeTheCompletionEndsTheTaskWithCancelled) {
    RemvaneScriptedServer server;
    // A held server keeps the request open until the test finishes it, which leaves time to
    // cancel.
    server.held = true;
    server.mountPoints = {fShare};
    RemvaneScriptServerForTesting("smb://server/held", server);
    std::weak_ptr<TMountTask> weak = Mount("smb://server/held");
    ASSERT_FALSE(weak.expired());
    // The request reaches the server at the main context's next turn, and waits there.
    ASSERT_TRUE(
        rovantest::SpinMainRunLoopUntil([] { return !RemvaneTakeRequestsForTesting().empty(); }, 30.0));
    std::shared_ptr<TMountTask> task = weak.lock();
    ASSERT_TRUE(task);
    ASSERT_EQ(task->State(), TMountTask::kMounting);
    ASSERT_TRUE(task->HasRequest());

    // The checks that follow run without turning the loop, so the state, the status and the
    // announcement must all be set inside the call itself.
    EXPECT_EQ(task->CancelOperation(), 0);
    EXPECT_EQ(task->State(), TMountTask::kDone);
    EXPECT_EQ(task->Status(), -128);
    EXPECT_FALSE(task->HasRequest()) << "the cancelled request is let go";
    EXPECT_EQ(fReceiver->codes.size(), 1u) << "cancelling completes the task at once";
    // The layer ends the request with -128; the mount never completes.
    EXPECT_TRUE(
        rovantest::SpinMainRunLoopUntil([] { return RemvanePendingRequestsForTesting() == 0; }, 30.0));
    // Nothing is waiting at the server any more, so finishing the held mount finds 0 requests.
    EXPECT_EQ(RemvaneFinishHeldMountForTesting("smb://server/held"), 0);
    // A second cancel changes only the state and the status.
    EXPECT_EQ(task->CancelOperation(), 0);
    EXPECT_EQ(task->Status(), -128);
    // The second cancel must not announce the completion again.
    EXPECT_EQ(fReceiver->codes.size(), 1u);
    task.reset();
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return weak.expired(); }, 30.0));
    EXPECT_EQ(fAlerts.Count(), 0u);
}

TEST_F(MountTasks, ARequestRefusedAtOnceCompletesItsTaskAndIsTold) {
    // A file URL is no server: the layer refuses it at once.
    int32_t status = 0;
    // The task exists even though the request was refused, because it is the task that tells the
    // user. It may be dropped here, as the test holds it weakly.
    std::weak_ptr<TMountTask> weak = Mount("file:///tmp", &status);
    EXPECT_EQ(status, -50);
    // The alert is already there before the loop turns, since the refusal comes within the call.
    ASSERT_EQ(fAlerts.Count(), 1u);
    EXPECT_EQ(fAlerts.MainTexts()[0], "Couldn’t connect to the server “file:///tmp”.");
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return weak.expired(); }, 30.0))
        << "the task leaves the list of tasks";
    // The refused URL never became a request to a server, so none was recorded.
    EXPECT_TRUE(RemvaneTakeRequestsForTesting().empty());

    // No URL: -1069 and nothing shown, no task.
    EXPECT_EQ(URLUtils::MountServerAtURL(nullptr, true, StMEDesc::KNullDesc()), -1069);
    EXPECT_TRUE(NoMountTaskLeft());
    // Still the one alert of the file URL above; the missing URL added none.
    EXPECT_EQ(fAlerts.Count(), 1u);
}

TEST_F(MountTasks, TheMountOperationTheBackendSuppliesAnswersTheServer) {
    RemvaneScriptedServer server;
    server.asksPassword = true;
    server.password = "secret";
    server.mountPoints = {fShare};
    RemvaneScriptServerForTesting("sftp://host/home", server);
    std::vector<std::string> asked;
    std::string answer;
    RemvaneSetMountOperationProvider([&]() -> GMountOperation* {
        GMountOperation* op = g_mount_operation_new();
        // The object carries the address of the answer, not its text. Changing the variable before
        // each mount is enough to change what the handler gives.
        g_object_set_data(G_OBJECT(op), "answer", &answer);
        // GObject wants a plain C function, so the lambda captures nothing and the plus sign turns
        // it into a pointer. The list of questions arrives as the signal's data, the answer
        // through the object.
        g_signal_connect(op, "ask-password",
                         G_CALLBACK(+[](GMountOperation* o, const char* message, const char*, const char*,
                                        GAskPasswordFlags, gpointer data) {
                             static_cast<std::vector<std::string>*>(data)->push_back(message);
                             const auto* given =
                                 static_cast<std::string*>(g_object_get_data(G_OBJECT(o), "answer"));
                             g_mount_operation_set_password(o, given->c_str());
                             // The reply comes last, because it tells the waiting mount to go on
                             // with the password set before it.
                             g_mount_operation_reply(o, G_MOUNT_OPERATION_HANDLED);
                         }),
                         &asked);
        return op;
    });
    // The wrong password comes first and ends in -5000; the same URL then mounts with the right
    // one, so the failure must leave nothing behind that blocks a new try.
    for (const auto& [password, status] : {std::pair<std::string, int32_t>{"wrong", -5000}, {"secret", 0}}) {
        SCOPED_TRACE(password);
        answer = password;
        std::weak_ptr<TMountTask> weak = Mount("sftp://host/home");
        ASSERT_TRUE(WaitForCompletion());
        if (std::shared_ptr<TMountTask> task = weak.lock()) {
            EXPECT_EQ(task->Status(), status);
        }
        EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return weak.expired(); }, 30.0));
    }
    // Two mounts, two questions: the wrong password is not asked for again within the same mount.
    EXPECT_EQ(asked.size(), 2u);
    const std::vector<RemvaneRecordedRequest> requests = RemvaneTakeRequestsForTesting();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].hadMountOperation);
    // The failed first mount shows no alert either, as its status is -5000.
    EXPECT_EQ(fAlerts.Count(), 0u);
}

TEST_F(MountTasks, TheTasksTexts) {
    RemvaneScriptedServer server;
    // The server is held so that the task is still mounting while its texts are read.
    server.held = true;
    RemvaneScriptServerForTesting("smb://server/My%20Share", server);
    std::shared_ptr<TMountTask> task = Mount("smb://server/My%20Share");
    ASSERT_TRUE(task);
    QOAutoreleasePool pool;
    // Texts show the URL with its escapes undone: My%20Share becomes My Share.
    EXPECT_STREQ(task->GetDestinationName().c_str(), "smb://server/My Share");
    EXPECT_STREQ(task->ItemsString().c_str(), "Connecting to “smb://server/My Share”");
    EXPECT_STREQ(task->CancelOperationString().c_str(), "Stop connecting to the server");
    EXPECT_EQ(task->ProgressWindowKind(), 1);
    EXPECT_EQ(task->GetResolutionForStop(), 5u);
    task->CancelOperation();
    // After the cancel the task's status is -128. The call passes -43 and the name x, and the
    // answer must still equal the standard text for -128.
    EXPECT_STREQ(task->GetErrorMessage(-43, nullptr, 1, TRENode(), TString("x"), 0).c_str(),
                 TTask::GetStandardErrorMessage(-128, 0, TRENode(), TString(), 0).c_str())
        << "the task's own status decides, not the code given";
    // Released here so that TearDown's wait for the end of the last task can succeed.
    task.reset();
}

// Root reads every folder: the folder the URL names, which its user may enter and not list, is
// mounted by another user, in a second run of this program (ROVAN_MOUNTTASK_CHILD "unlistable",
// before the test framework starts: a fork of a process that ran other tests lacks its threads).
void UnlistableFolderInChild() {
    // The group is changed before the user, because a process that has given up root may no longer
    // change its group. Exit code 77 tells the parent to skip the test.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    char dir[] = "/tmp/rovan-mount-XXXXXX";
    // Made after the change of user, so the folder belongs to the user who will read it.
    if (!mkdtemp(dir)) _exit(77);
    const fs::path share = fs::path(dir) / "share";
    mkdir(share.c_str(), 0700);
    mkdir((share / "locked").c_str(), 0700);
    mkdir((share / "open").c_str(), 0700);
    // Mode 0300 lets the owner enter and write but not list. It is set with chmod since the
    // process's umask does not alter that.
    chmod((share / "locked").c_str(), 0300);
    int failures = 0;
    {
        QOAutoreleasePool pool;
        TCountedSetUp::Initialize();
        rovantest::AlertRecorder alerts;
        RemvaneUseStandInForTesting(true);
        // All three URLs report the same mount point. What differs is the rest of the path: the
        // first leads to the locked folder, the second to the open one, and the third to the share
        // itself.
        for (const char* url :
             {"smb://server/share/locked", "smb://server/share/open", "smb://server/share"}) {
            RemvaneScriptedServer server;
            server.mountPoints = {share.string()};
            RemvaneScriptServerForTesting(url, server);
            // Each comparison adds 1 when it fails, so the total stays 0 when all went well.
            failures += URLUtils::MountServerAtURL(MountURLOf(url), true, StMEDesc::KNullDesc()) != 0;
            failures += !rovantest::SpinMainRunLoopUntil(NoMountTaskLeft, 30.0);
        }
        // Only the folder that cannot be listed is told, by its name.
        failures += alerts.Count() != 1;
        // The count is checked again so that the first message is not read from an empty list.
        if (alerts.Count() == 1)
            failures += alerts.Messages()[0] !=
                        "You don’t have permission to use “locked”. | Ask the owner of the item for access.";
        RemvaneUseStandInForTesting(false);
        // The block ends before _exit, which runs no destructors, so the recorder and the pool are
        // closed properly.
        TCountedSetUp::Finalize();
    }
    // Removing a folder means listing it first, so the locked one gets its read permission back.
    chmod((share / "locked").c_str(), 0700);
    fs::remove_all(dir);
    _exit(failures ? 1 : 0);
}

struct MountTaskRoleDispatch {
    // The constructor of this global runs before main. In a normal run the variable is unset and
    // nothing happens; in the child the call does not return, since it ends in _exit.
    MountTaskRoleDispatch() {
        const char* role = std::getenv("ROVAN_MOUNTTASK_CHILD");
        if (role && std::string(role) == "unlistable") UnlistableFolderInChild();
    }
} gMountTaskRoleDispatch;

TEST(MountTaskChild, TheFolderTheURLNamesInsideTheMountedVolumeIsCheckedForListing) {
    rovantest::ChildProcess child("ROVAN_MOUNTTASK_CHILD", "unlistable", {});
    ASSERT_TRUE(child.started());
    const int status = child.wait(60);
    // Codes other than 0 and 77 mean that a check in the child failed.
    if (status == 77) GTEST_SKIP() << "cannot run as a user without privileges here";
    EXPECT_EQ(status, 0);
}

} // namespace
