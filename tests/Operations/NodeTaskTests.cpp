// Node tasks over the node layer's operation engine, on real folders: the records handed out as
// the engine asks, progress and targets, reports that arrive after the task is gone, warnings
// answered through an alert, and name conflicts resolved by the scripting modes, by a resolution
// supplied later, or by one remembered for all.
#include "Operations/TNodeTask.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOError.h"
#include "support/AlertSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A node task over the engine's copy or move: it records what reaches it.
class EngineTask : public TNodeTask {
public:
    // The constructor replaces this default with its operationType argument, and GetOperationType
    // hands the value on.
    uint32_t type = kNodeOperationCopy;
    std::vector<int> errors;
    int statusReports = 0;
    int conflictReports = 0;
    bool completed = false;
    OperationErrorRecord* conflictRecord = nullptr;
    // One counter for all tasks rather than a field, so it can still be read once the task that
    // counted is destroyed. It carries over from test to test, so a test that reads it sets it to
    // 0 first.
    static int sReportsReceived;

    uint32_t GetOperationType() const override { return type; }
    uint32_t GetOperationOptions(const TOperationRecord&) const override { return 0; }
    // Keeps the status and answers 0 without passing the error on to TNodeTask. The conflict and
    // completion handlers below do call the base, because its work there is part of what the tests
    // check.
    int HandleErrorNotification(OperationErrorRecord* record) override {
        ++sReportsReceived;
        errors.push_back(record->fStatus);
        return 0;
    }
    int HandleStatusNotification() override {
        ++sReportsReceived;
        ++statusReports;
        return 0;
    }
    // The counter and the pointer are set before the base handler runs, so they hold whatever the
    // base decides. Tests wait for conflictReports to reach 1 and then pass conflictRecord back to
    // FinalizeConflictNotification. The pointer is borrowed, not owned.
    int HandleConflictNotification(OperationErrorRecord* record) override {
        ++sReportsReceived;
        ++conflictReports;
        conflictRecord = record;
        return TNodeTask::HandleConflictNotification(record);
    }
    // WaitForEnd polls this flag. The base handler must still run, since the lifetime checks
    // expect the task to let go of itself after its end.
    void HandleCompletedNotification() override {
        ++sReportsReceived;
        completed = true;
        TNodeTask::HandleCompletedNotification();
    }

protected:
    // MakeShared supplies steps, so callers start with the sources. The records vector belongs to
    // the caller and is filled while the task runs, so it has to outlive the task. The base takes
    // the lists ahead of the records, the other way round from here.
    EngineTask(TMakeSharedSteps& steps, const TRENodeVector& sources, const TRENode& target,
               std::vector<TOperationRecord>* records, uint32_t operationType,
               const std::vector<TRENodePropertyList>& lists = {})
        : TNodeTask(steps, sources, target, lists, records, 0, false, nullptr) {
        type = operationType;
    }
};

int EngineTask::sReportsReceived = 0;

// Sets access and modification time alike, in whole seconds since 1970. The tests use 1000000,
// which falls in January 1970 and is older than a file just written, and 4000000000, which falls
// in 2096 and is newer. A symbolic link would get the times itself instead of its target.
void SetTimes(const fs::path& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

class NodeTasks : public nodetest::NodeEventsTest {
protected:
    // Work still queued on the main run loop is run here, while the folder and the records exist
    // and before the base fixture is taken down.
    void TearDown() override {
        rovantest::DrainMainRunLoop();
        NodeEventsTest::TearDown();
    }
    // The nodes keep the order of the names, so with valid sources records[i] belongs to names[i].
    // Several tests index records that way.
    TRENodeVector Sources(const std::vector<std::string>& names) {
        TRENodeVector nodes;
        for (const std::string& name : names)
            nodes.push_back(nodetest::NodeAt(dir / ("src/" + name)));
        return nodes;
    }
    // The conflict mode is set before StartTask, so the engine cannot meet a conflict under
    // another mode. Every task made here fills the fixture's one records vector, which is why
    // tests that loop clear it between rounds.
    std::shared_ptr<EngineTask> Run(const std::vector<std::string>& names, uint32_t mode,
                                    uint32_t type = kNodeOperationCopy) {
        auto task = MakeShared<EngineTask>(Sources(names), nodetest::NodeAt(dir / "dst"), &records, type);
        task->SetConflictMode(mode);
        task->StartTask();
        return task;
    }
    // Reports reach the task through the main run loop, so the loop has to turn while waiting. A
    // plain sleep would leave completed false. The limit is 60 seconds.
    bool WaitForEnd(EngineTask& task) {
        return rovantest::SpinMainRunLoopUntil([&] { return task.completed; }, 60);
    }

    // Members are destroyed in reverse order of declaration: the records first, then the folder,
    // then the pool, and this one last. Keep it first when adding members.
    const nodetest::CustomNodeReleases releases;
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    std::vector<TOperationRecord> records;
};

// Plays the engine's part by calling the two source procedures directly, without StartTask. The
// empty node in the middle has to use up index 1, otherwise the third source would be paired with
// the wrong property list.
TEST_F(NodeTasks, RecordsAreMadeAsTheEngineAsksWithTheirListsAndInvalidOnesArePassedOver) {
    dir.file("src/a");
    dir.file("src/b");
    dir.dir("dst");
    TRENodePropertyList first, second;
    first.SetPropertyAsString('pnam', TString("one"));
    second.SetPropertyAsString('pnam', TString("two"));
    for (const bool withLists : {false, true}) {
        SCOPED_TRACE(withLists ? "with property lists" : "without property lists");
        std::vector<TOperationRecord> made;
        const TRENodeVector sources{nodetest::NodeAt(dir / "src/a"), TRENode(),
                                    nodetest::NodeAt(dir / "src/b")};
        const std::vector<TRENodePropertyList> lists =
            withLists ? std::vector<TRENodePropertyList>{first, TRENodePropertyList(), second}
                      : std::vector<TRENodePropertyList>{};
        auto task =
            MakeShared<EngineTask>(sources, nodetest::NodeAt(dir / "dst"), &made, kNodeOperationCopy, lists);
        EXPECT_TRUE(made.empty()) << "nothing is made before the engine asks";
        std::vector<OperationRecord*> handed;
        for (OperationRecord* r = TNodeTask::MySourceFirstProc(task.get()); r;
             r = TNodeTask::MySourceNextProc(task.get()))
            handed.push_back(r);
        // Three sources give three records but only two are handed out, so handed[1] is made[2].
        // The pointers were taken while the vector was still growing, and handed[0] must still be
        // the address of the first record after two more were added.
        ASSERT_EQ(made.size(), 3u) << "the invalid record is made and kept in its place";
        ASSERT_EQ(handed.size(), 2u) << "the record without a source is passed over";
        EXPECT_EQ(handed[0], &made[0].Record());
        EXPECT_EQ(handed[1], &made[2].Record());
        EXPECT_EQ(made[2].SourceNode(), nodetest::NodeAt(dir / "src/b"));
        EXPECT_EQ(made[2].DestinationNode(), nodetest::NodeAt(dir / "dst"));
        EXPECT_EQ(made[2].ParentNode(), nodetest::NodeAt(dir / "src"));
        EXPECT_EQ(made[0].Record().fType, kNodeOperationCopy);
        if (withLists) {
            ASSERT_NE(made[2].Record().fPropertyList, nullptr);
            EXPECT_NE(made[2].Record().fPropertyList, second.GetPropertyListRef()) << "the record's own copy";
        } else {
            EXPECT_EQ(made[0].Record().fPropertyList, nullptr);
        }
        // A second round hands the same records out again.
        EXPECT_EQ(TNodeTask::MySourceFirstProc(task.get()), &made[0].Record());
        EXPECT_EQ(made.size(), 3u);
        EXPECT_EQ(TNodeTask::MySourceFirstProc(nullptr), nullptr);
        // No engine runs here, so the end is reported by hand. Draining then runs what that may
        // have queued while made is still in scope.
        task->HandleCompletedNotification();
        rovantest::DrainMainRunLoop();
    }
}

// The progress getters read the status record; a subclass answering them shows the formula.
class CountsTask : public EngineTask {
public:
    int64_t bytes = 0, totalBytes = 0, items = 0, totalItems = 0;
    int64_t GetBytesCopied() const override { return bytes; }
    int64_t GetTotalBytes() const override { return totalBytes; }
    int64_t GetFSItemsCompleted() const override { return items; }
    int64_t GetFSTotalItems() const override { return totalItems; }

protected:
    CountsTask(TMakeSharedSteps& steps, std::vector<TOperationRecord>* records)
        : EngineTask(steps, {}, TRENode(), records, kNodeOperationCopy) {}
};

// The fraction is (bytes + items * 32768) / (totalBytes + totalItems * 32768). For the second case
// that is 32768 / 65536 = 0.5, and for the third 32768 / 131072 = 0.25. The last gives 148304 /
// 32868, about 4.5, and is held at 1.
TEST_F(NodeTasks, PercentageDoneCountsEachFileSystemItemAs32768Bytes) {
    struct Case {
        int64_t bytes, totalBytes, items, totalItems;
        double expected;
    };
    const Case cases[] = {
        {0, 1000, 0, 4, 0.0},      {32768, 0, 0, 2, 0.5},   {0, 0, 1, 4, 0.25},
        {32768, 32768, 1, 1, 1.0}, {50000, 100, 3, 1, 1.0}, // more done than the total still answers 1
    };
    auto task = MakeShared<CountsTask>(&records);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.bytes << "/" << c.totalBytes << " " << c.items << "/" << c.totalItems);
        task->bytes = c.bytes;
        task->totalBytes = c.totalBytes;
        task->items = c.items;
        task->totalItems = c.totalItems;
        EXPECT_DOUBLE_EQ(task->GetPercentageDone(), c.expected);
    }
    // The task was never started, so its end is reported by hand; TearDown's drain runs what this
    // leaves in the queue.
    task->HandleCompletedNotification();
}

TEST_F(NodeTasks, ACopyFillsTheCreatorsRecordsAndReportsItsProgressOnTheMainThread) {
    dir.file("src/one", "1");
    dir.file("src/two", "22");
    dir.dir("src/three/inner");
    dir.dir("dst");
    // Outlives the inner block, so the checks after it can tell whether the task still exists once
    // the test has dropped its own reference.
    std::weak_ptr<EngineTask> weak;
    {
        auto task = Run({"one", "two", "three"}, TNodeTask::kConflictModeAsk);
        weak = task;
        // The main run loop has not turned since StartTask, so the task still shows the first
        // stage however far the engine has got.
        EXPECT_EQ(task->GetCurrentOperationStage(), uint32_t(kNodeStagePreflight));
        EXPECT_EQ(task->GetTotalItems(), 3);
        EXPECT_EQ(task->GetDestinationName(), nodetest::NodeAt(dir / "dst").Name());
        ASSERT_TRUE(WaitForEnd(*task));
        EXPECT_TRUE(task->errors.empty());
        EXPECT_GT(task->statusReports, 0);
        EXPECT_EQ(task->GetItemsCompleted(), 3);
        EXPECT_EQ(task->GetCurrentOperationStage(), uint32_t(kNodeStageFinished));
        // A finished copy answers 1; a stopped one answers 0, as the test that stops at its second
        // conflict shows.
        EXPECT_EQ(task->CompletionSound(), 1);
        TRENodeVector targets;
        task->GetTargetNodes(targets, true);
        EXPECT_EQ(targets,
                  (TRENodeVector{nodetest::NodeAt(dir / "dst/one"), nodetest::NodeAt(dir / "dst/two"),
                                 nodetest::NodeAt(dir / "dst/three")}));
        // The task writes its results into the creator's vector, so completion can be read here
        // without asking the task.
        for (const TOperationRecord& record : records)
            EXPECT_NE(record.Record().fCompletion, 0u);
        EXPECT_EQ(rovantest::FileContents(dir / "dst/two"), "22");
        EXPECT_TRUE(fs::is_directory(dir / "dst/three/inner"));
    }
    EXPECT_FALSE(weak.expired()) << "the task keeps itself until one turn after its end";
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return weak.expired(); }, 30));
}

// The order matters: the engine finishes, the task is released, and only then does the main run
// loop turn. A report delivered to a dead task would show in the static counter or crash.
TEST_F(NodeTasks, ReportsThatArriveAfterTheTaskIsGoneAreDropped) {
    for (int i = 0; i < 20; ++i)
        dir.file("src/f" + std::to_string(i), std::string(1000, 'x'));
    dir.dir("dst");
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i)
        names.push_back("f" + std::to_string(i));
    EngineTask::sReportsReceived = 0;
    {
        auto task = Run(names, TNodeTask::kConflictModeAsk);
        // The engine finishes while the main thread serves nothing: its reports wait in the queue.
        ASSERT_TRUE(rovantest::WaitUntil([&] { return fs::exists(dir / "dst/f19"); }, 30));
        OperationStatus status;
        // Asks the engine for its status directly. The task's own completed flag cannot change
        // here, since it is set by a report that the main run loop has not delivered. The file f19
        // alone would not prove that the engine has finished.
        ASSERT_TRUE(rovantest::WaitUntil(
            [&] {
                return NodeGetStatus(task->Operation(), &status) == 0 && status.fStage == kNodeStageFinished;
            },
            30));
        // Called by hand so that the task gives up its hold on itself; the end of the block then
        // drops the last reference while the reports are still queued.
        task->TaskCompleted();
    }
    // Gives the waiting reports their chance to run. Without these turns the count would be 0 for
    // the wrong reason.
    rovantest::SpinMainRunLoopFor(0.2);
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(EngineTask::sReportsReceived, 0);
}

TEST_F(NodeTasks, ADuplicateIsNamedByTheTasksNameConflictProcedure) {
    dir.file("src/Report.txt", "text");
    dir.file("src/Notes", "plain");
    // The numbering rules do not follow the locale: the process's, then C.UTF-8.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {before.c_str(), "C.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        SCOPED_TRACE(locale);
        records.clear();
        // A duplicate has no target folder: the empty node is passed and the new items appear
        // beside their sources. The word "copy" goes before an extension, so "Report.txt" becomes
        // "Report copy.txt" and "Notes" becomes "Notes copy".
        auto task = MakeShared<EngineTask>(Sources({"Report.txt", "Notes"}), TRENode(), &records,
                                           kNodeOperationDuplicate);
        task->StartTask();
        ASSERT_TRUE(WaitForEnd(*task));
        EXPECT_TRUE(task->errors.empty());
        EXPECT_EQ(rovantest::FileContents(dir / "src/Report copy.txt"), "text");
        EXPECT_EQ(rovantest::FileContents(dir / "src/Notes copy"), "plain");
        TRENodeVector targets;
        task->GetTargetNodes(targets, true);
        EXPECT_EQ(targets, (TRENodeVector{nodetest::NodeAt(dir / "src/Report copy.txt"),
                                          nodetest::NodeAt(dir / "src/Notes copy")}));
        // Both duplicates are removed so that the second locale starts from the same folder and
        // must arrive at the same names.
        fs::remove(dir / "src/Report copy.txt");
        fs::remove(dir / "src/Notes copy");
        const std::weak_ptr<EngineTask> weak = task;
        task.reset();
        // The task holds a pointer to records, so the next round's clear() waits until the task is
        // gone.
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return weak.expired(); }, 30));
    }
    // The locale belongs to the whole process and would otherwise carry over into later tests.
    std::setlocale(LC_ALL, before.c_str());
}

// An error object with the texts and the recovery options of a warning.
QOError* WarningError(const char* subText, std::vector<const char*> options) {
    QOMutableDictionary* info = QOMutableDictionary::dictionary();
    info->setObject_forKey(QOSTR("The item is in use."), QOLocalizedDescriptionKey);
    // A null text leaves the key out, while an empty one stores an empty string. The case below
    // without an alert passes the empty string.
    if (subText)
        info->setObject_forKey(QOString::stringWithUTF8String(subText),
                               QOLocalizedRecoverySuggestionErrorKey);
    QOMutableArray* titles = QOMutableArray::mutableArray();
    for (const char* option : options)
        titles->addObject(QOString::stringWithUTF8String(option));
    // Stored even when there are no titles, so the case without options meets an empty array and
    // not a missing key.
    info->setObject_forKey(titles, QOLocalizedRecoveryOptionsErrorKey);
    info->setObject_forKey(QOSTR("help-in-use"), QOHelpAnchorErrorKey);
    return QOError::errorWithDomain_code_userInfo(QOOSStatusErrorDomain, -47, info);
}

// The buttons run in the reverse order of the error's options: {"Stop", "Go On"} gives "Go On" as
// button 0 and "Stop" as button 1. Click(0) therefore answers false, go on, and Click(1) answers
// true, stop. A single option is a stop. Without a sub text, or with no options or three, there is
// no alert and no answer.
TEST_F(NodeTasks, AWarningIsAnsweredByItsAlertOrNotAtAll) {
    struct Case {
        const char* name;
        const char* subText;
        std::vector<const char*> options;
        QOAlertAnswer answer;
        // Three outcomes: true stops, false goes on, and no value means that the warning was not
        // answered at all.
        std::optional<bool> stop;
        std::vector<std::string> titles; // of the alert, empty: no alert
    };
    const std::vector<Case> cases = {
        {"one option stops", "Close it first.", {"Stop"}, QOAlertAnswer::Key(u'\r'), true, {"Stop"}},
        {"the first of two goes on",
         "Close it first.",
         {"Stop", "Go On"},
         QOAlertAnswer::Click(0),
         false,
         {"Go On", "Stop"}},
        {"the second of two stops",
         "Close it first.",
         {"Stop", "Go On"},
         QOAlertAnswer::Click(1),
         true,
         {"Go On", "Stop"}},
        {"no sub text, no alert", "", {"Stop"}, QOAlertAnswer::None(), std::nullopt, {}},
        {"three options, no alert",
         "Close it first.",
         {"A", "B", "C"},
         QOAlertAnswer::None(),
         std::nullopt,
         {}},
        {"no options, no alert", "Close it first.", {}, QOAlertAnswer::None(), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rovantest::AlertRecorder alerts;
        // An answer is queued only where an alert is expected, so the cases without one leave
        // nothing behind in the recorder.
        if (!c.titles.empty()) alerts.Push(c.answer);
        OperationErrorRecord record;
        record.fError = WarningError(c.subText, c.options);
        EXPECT_EQ(TNodeTask::WarningNotification(record), c.stop);
        if (c.titles.empty()) {
            EXPECT_EQ(alerts.Count(), 0u);
            continue;
        }
        ASSERT_EQ(alerts.Count(), 1u);
        EXPECT_EQ(alerts.Messages()[0], std::string("The item is in use. | ") + c.subText);
        EXPECT_EQ(alerts.Records()[0].titles, c.titles);
        EXPECT_EQ(alerts.Records()[0].helpAnchor, "help-in-use");
    }
    // A record without an error object has no texts to show and gives no answer either.
    OperationErrorRecord withoutError;
    EXPECT_EQ(TNodeTask::WarningNotification(withoutError), std::nullopt);
}

// A warning of the engine reaches the task on the main thread: its alert (the error's texts,
// "Continue" as the first button, "Stop" as the second) decides whether the copy stops or goes on.
// The destination refuses user attributes, so the copy of "user.note" would be lost.
TEST_F(NodeTasks, AWarningOfTheEngineStopsOrGoesOnByItsAlert) {
    struct Case {
        const char* name;
        int button;
        bool stops;
    };
    const Case cases[] = {{"noted-stop", 1, true}, {"noted-go-on", 0, false}};
    dir.dir("dst");
    // The refusal is a global switch. The destructor turns it off again even when an ASSERT leaves
    // the test early, so later tests are not affected.
    struct Refusing {
        Refusing() { ns::SetXattrsRefusedForTesting(true); }
        ~Refusing() { ns::SetXattrsRefusedForTesting(false); }
    } refusing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.file(std::string("src/") + c.name, "contents");
        // Put on the source by a plain system call, which must succeed although the node layer is
        // refusing attributes. The 4 is the length of "kept" without its terminating zero.
        ASSERT_EQ(setxattr((dir / "src" / c.name).c_str(), "user.note", "kept", 4, 0), 0);
        records.clear();
        rovantest::AlertRecorder alerts;
        // Queued before the task starts, because the alert comes up inside WaitForEnd, when the
        // test can no longer step in.
        alerts.Push(QOAlertAnswer::Click(c.button));
        auto task = Run({c.name}, TNodeTask::kConflictModeAsk);
        EXPECT_TRUE(WaitForEnd(*task));
        ASSERT_EQ(alerts.Count(), 1u);
        EXPECT_EQ(alerts.Records()[0].titles, (std::vector<std::string>{"Continue", "Stop"}));
        EXPECT_NE(alerts.Records()[0].messageText.find(c.name), std::string::npos)
            << alerts.Records()[0].messageText;
        EXPECT_FALSE(alerts.Records()[0].informativeText.empty());
        if (c.stops) {
            // The stop arrives as one error with the cancel code, and the record stays at
            // completion 0. Going on gives no error and completion 1, although the attribute could
            // not be kept.
            EXPECT_EQ(task->errors, std::vector<int>{kNodeUserCanceledErr});
            EXPECT_FALSE(fs::exists(dir / "dst" / c.name)) << "nothing left under the final name";
            EXPECT_EQ(records[0].Record().fCompletion, 0u);
        } else {
            EXPECT_TRUE(task->errors.empty());
            EXPECT_EQ(rovantest::FileContents(dir / "dst" / c.name), "contents");
            EXPECT_EQ(records[0].Record().fCompletion, 1u);
        }
        EXPECT_EQ(rovantest::FileContents(dir / "src" / c.name), "contents");
    }
}

// -- Conflicts

class NodeTaskConflicts : public NodeTasks {
protected:
    // src holds a, b and c; dst an older a and b (a plain conflict each) unless `newer`.
    void SetUp() override {
        // The base fixture is set up first. The item c gets no counterpart in dst, so it shows
        // whether the operation went on after the conflicts: it arrives after a skip or a replace
        // and is absent after a stop.
        NodeTasks::SetUp();
        for (const char* name : {"a", "b", "c"})
            dir.file(std::string("src/") + name, std::string("new ") + name);
        for (const char* name : {"a", "b"}) {
            dir.file(std::string("dst/") + name, std::string("old ") + name);
            SetTimes(dir / (std::string("dst/") + name), 1000000);
        }
    }
};

// Each mode decides without a wait. A stop at a leaves b untouched and c uncopied, while a skip
// keeps both old files and still brings c. An existing item that is newer than its source stops
// both yes modes with their own error, and the source a becomes the node to select.
TEST_F(NodeTaskConflicts, TheScriptingModesReplaceStopOrSkip) {
    struct Case {
        const char* name;
        uint32_t mode;
        bool existingIsNewer;
        std::vector<int> errors;
        std::string a, b, c; // dst's contents afterwards ("-": none)
        // Whether an observer of the existing dst/a hears that its node goes away. That happens
        // just where a is replaced.
        bool goingAway;
        bool selectsA;
    };
    const std::vector<Case> cases = {
        {"'yes ' replaces", TNodeTask::kConflictModeYes, false, {}, "new a", "new b", "new c", true, false},
        {"'no  ' stops",
         TNodeTask::kConflictModeNo,
         false,
         {TNodeTask::kScriptingStopErr},
         "old a",
         "old b",
         "-",
         false,
         false},
        {"'ayes' skips a plain conflict",
         TNodeTask::kConflictModeAllYes,
         false,
         {},
         "old a",
         "old b",
         "new c",
         false,
         false},
        {"'ayes' stops at a newer item",
         TNodeTask::kConflictModeAllYes,
         true,
         {TNodeTask::kScriptingConflictErr},
         "old a",
         "old b",
         "-",
         false,
         true},
        {"'yes ' stops at a newer item",
         TNodeTask::kConflictModeYes,
         true,
         {TNodeTask::kScriptingConflictErr},
         "old a",
         "old b",
         "-",
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a file that is not there is no error, so this also holds in the first round and
        // after a case that stopped before c.
        fs::remove(dir / "dst/c");
        for (const char* name : {"a", "b"}) {
            fs::remove(dir / (std::string("dst/") + name));
            dir.file(std::string("dst/") + name, std::string("old ") + name);
            SetTimes(dir / (std::string("dst/") + name), c.existingIsNewer ? 4000000000 : 1000000);
        }
        records.clear();
        // Looked up after the file was written anew, so the observer watches this round's item.
        const TRENode existingA = nodetest::NodeAt(dir / "dst/a");
        nodetest::Labels labels;
        labels.Set(existingA, "dst/a");
        auto observer = MakeShared<nodetest::RecordingObserver>(labels);
        ASSERT_EQ(observer->StartObservingNode(existingA, 0x1), kNodeNoErr);
        auto task = Run({"a", "b", "c"}, c.mode);
        ASSERT_TRUE(WaitForEnd(*task));
        EXPECT_EQ(task->errors, c.errors);
        const auto contents = [&](const char* name) {
            return fs::exists(dir / "dst" / name) ? rovantest::FileContents(dir / "dst" / name)
                                                  : std::string("-");
        };
        EXPECT_EQ(contents("a"), c.a);
        EXPECT_EQ(contents("b"), c.b);
        EXPECT_EQ(contents("c"), c.c);
        const auto calls = observer->Calls();
        // Counts the exact text that the label gives the node. A replacement must be told once,
        // not twice, and a skip or stop not at all.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "NodesGoingAway([dst/a])"), c.goingAway ? 1 : 0);
        EXPECT_EQ(task->NodeToSelect(),
                  c.selectsA ? nodetest::NodeAt(dir / "src/a").GetFileOpNode() : TRENode());
        observer->StopObservingNode(existingA, 0x1);
        // The task must be gone before the next round clears the records it points to.
        const std::weak_ptr<EngineTask> weak = task;
        task.reset();
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return weak.expired(); }, 30));
    }
}

// Under this mode the engine stands still at a conflict until FinalizeConflictNotification answers
// it. Only a is reported; b is decided by the resolution remembered from a, and c has no conflict.
TEST_F(NodeTaskConflicts, AskWaitsUntilAResolutionIsGivenAndAppliesItToAllWhenAsked) {
    auto task = Run({"a", "b", "c"}, TNodeTask::kConflictModeAsk);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return task->conflictReports == 1; }, 30));
    ASSERT_NE(task->CurrentConflictingRecord(), nullptr);
    EXPECT_EQ(task->CurrentConflictingRecord(), &records[0].Record());
    // The loop is turned for 0.3 seconds and must not see an end. The files are then checked to
    // show that neither a nor the later c was touched during the wait.
    EXPECT_FALSE(rovantest::SpinMainRunLoopUntil([&] { return task->completed; }, 0.3)) << "the engine waits";
    EXPECT_EQ(rovantest::FileContents(dir / "dst/a"), "old a");
    EXPECT_FALSE(fs::exists(dir / "dst/c"));

    // The second argument keeps the resolution for later conflicts of the same kind. It is set
    // before the conflict is answered, since answering lets the walk go on to b.
    task->SetResolutionForCurrentConflict(kNodeResolutionReplace, true);
    // The answer is the conflict's status (-48) once the walk has gone on.
    EXPECT_EQ(task->FinalizeConflictNotification(kNodeResolutionReplace, task->conflictRecord), -48);
    ASSERT_TRUE(WaitForEnd(*task));
    EXPECT_TRUE(task->errors.empty());
    EXPECT_EQ(rovantest::FileContents(dir / "dst/a"), "new a");
    EXPECT_EQ(rovantest::FileContents(dir / "dst/b"), "new b") << "b took the resolution kept for all";
    EXPECT_EQ(rovantest::FileContents(dir / "dst/c"), "new c");
    // Each entry pairs the conflict bits with the resolution. Replace is stored as 2 here, and
    // Skip as 3 in the test that decides ahead of the start.
    EXPECT_EQ(task->ApplyToAllList(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x1, 2}}));
}

TEST_F(NodeTaskConflicts, AskWithoutApplyToAllWaitsForEachConflictAndAStopEndsTheOperation) {
    auto task = Run({"a", "b", "c"}, TNodeTask::kConflictModeAsk);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return task->conflictReports == 1; }, 30));
    // Nothing was kept for all, so skipping a settles a alone and b becomes the current conflict.
    task->FinalizeConflictNotification(kNodeResolutionSkip, task->conflictRecord);
    EXPECT_EQ(task->CurrentConflictingRecord(), &records[1].Record()) << "b waits for its own decision";
    EXPECT_FALSE(rovantest::SpinMainRunLoopUntil([&] { return task->completed; }, 0.3));
    EXPECT_EQ(task->FinalizeConflictNotification(kNodeResolutionStop, task->conflictRecord),
              kNodeUserCanceledErr);
    EXPECT_TRUE(task->IsStopped());
    ASSERT_TRUE(WaitForEnd(*task));
    // The stop ends the walk at b: the monitor's stop word is set, one cancel error is reported,
    // and c is not reached.
    EXPECT_EQ(task->Monitor().fStopWord, 1u);
    EXPECT_EQ(task->errors, std::vector<int>{kNodeUserCanceledErr});
    EXPECT_EQ(rovantest::FileContents(dir / "dst/a"), "old a");
    EXPECT_FALSE(fs::exists(dir / "dst/c"));
    EXPECT_EQ(task->CompletionSound(), 0);
}

TEST_F(NodeTaskConflicts, AResolutionForAllKeepsTheFirstAndDecidesWithoutWaiting) {
    auto task = MakeShared<EngineTask>(Sources({"a", "b", "c"}), nodetest::NodeAt(dir / "dst"), &records,
                                       kNodeOperationCopy);
    // Given before StartTask, so even the first conflict finds its resolution. The second call
    // names the same bits 0x1 and changes nothing: the list keeps Skip, and a and b stay old.
    task->SetResolutionForAllRemainingConflicts(kNodeResolutionSkip, 0x1);
    task->SetResolutionForAllRemainingConflicts(kNodeResolutionReplace, 0x1);
    EXPECT_EQ(task->ApplyToAllList(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x1, 3}}));
    task->StartTask();
    ASSERT_TRUE(WaitForEnd(*task));
    EXPECT_TRUE(task->errors.empty());
    EXPECT_EQ(rovantest::FileContents(dir / "dst/a"), "old a");
    EXPECT_EQ(rovantest::FileContents(dir / "dst/b"), "old b");
    EXPECT_EQ(rovantest::FileContents(dir / "dst/c"), "new c");
    EXPECT_EQ(records[0].Record().fConflict, 0u) << "the decided conflict leaves the mask";
}

TEST_F(NodeTaskConflicts, AFolderMergeIsNamedByItsKind) {
    // The source folder holds one item the existing one also has and one of its own: kind 8.
    dir.file("src/F/x", "new x");
    dir.file("src/F/y", "new y");
    dir.file("dst/F/x", "old x");
    auto task = Run({"F", "c"}, TNodeTask::kConflictModeAsk);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return task->conflictReports == 1; }, 30));
    const TString name = nodetest::NodeAt(dir / "dst/F").Name();
    // Builds the expected text from the same localized table, so the check does not depend on the
    // wording or the language. The first place takes the folder's name, the other four are marked
    // as not provided.
    const auto filled = [&](const char* key) {
        TAutoRef<KFStringRef> text(TString::CopyLocalizedString(TString(key), LocalizationTable(1)));
        const TString& none = TString::NotProvided();
        return TString::WithFormat(TString(text.get()), name, none, none, none, none);
    };
    EXPECT_EQ(task->GetNameConflictMessage(records[0], false, 0, 0), filled("PE104"));
    // With 0 as the third argument the kind comes from the two folders and gives the PE104 text.
    // With 9 the PE105 text is used instead, followed by an empty line and a plural text for the
    // count 1 that names the destination.
    TString long9 = filled("PE105");
    long9.Append(TString("\n\n"));
    long9.Append(TString::WithPluralRules(LocalizationTable(1), TString("PE106"), 1, TAsSimpleNumber(),
                                          nodetest::NodeAt(dir / "dst").Name(), TString::NotProvided(),
                                          TString::NotProvided(), TString::NotProvided()));
    EXPECT_EQ(task->GetNameConflictMessage(records[0], false, 9, 0), long9);
    EXPECT_EQ(task->GetNameConflictMessage(records[1], false, 0, 0), TString()) << "c has no conflict";
    // The conflict was never answered, so the engine is still waiting; cancelling lets it end.
    task->CancelOperation();
    ASSERT_TRUE(WaitForEnd(*task));
}

// A record of type 5 that conflicts but needs no decision: the task marks it so.
class TrashRecordTask : public EngineTask {
public:
    // The base fills the record first, otherwise it would overwrite the two values set here. Index
    // 2 is c, the last of the three sources.
    void InitializeOperationRecord(TOperationRecord& record, size_t index) override {
        EngineTask::InitializeOperationRecord(record, index);
        if (index == 2) {
            record.Record().fType = 5;
            record.Record().fConflict = 0xcc01;
        }
    }

protected:
    using EngineTask::EngineTask;
};

TEST_F(NodeTaskConflicts, ARecordOfType5WithoutADecisionLosesItsBitsAndIsPassedOver) {
    // With a and b out of the way, the conflict put on c by hand is the only one, so exactly one
    // report is expected.
    fs::remove(dir / "dst/a");
    fs::remove(dir / "dst/b");
    auto task = MakeShared<TrashRecordTask>(Sources({"a", "b", "c"}), nodetest::NodeAt(dir / "dst"), &records,
                                            kNodeOperationCopy);
    task->StartTask();
    ASSERT_TRUE(WaitForEnd(*task)) << "the engine got its reply without a decision";
    EXPECT_EQ(task->conflictReports, 1);
    ASSERT_EQ(records.size(), 3u);
    // The record started with 0xcc01. The bits 0xcc00 are taken off and 0x1 stays, with the
    // resolution still 0 because nobody decided.
    EXPECT_EQ(records[2].Record().fConflict, 0x1u);
    EXPECT_EQ(records[2].Record().fResolution, 0u);
    EXPECT_EQ(rovantest::FileContents(dir / "dst/a"), "new a");
}

// There are 102 conflicts, the folders among them at indexes 5 and 7. The first 100 records hold
// both folders, which leaves 98 files; looking at all 102 would give 100.
TEST_F(NodeTaskConflicts, TheFileConflictsAreCountedOnceOverAtMost100Records) {
    std::vector<std::string> names;
    for (int i = 0; i < 102; ++i) {
        const std::string name = "n" + std::to_string(1000 + i);
        names.push_back(name);
        if (i == 5 || i == 7) {
            dir.dir("src/" + name);
            dir.dir("dst/" + name);
        } else {
            dir.file("src/" + name, "new");
            dir.file("dst/" + name, "old");
        }
    }
    auto task = Run(names, TNodeTask::kConflictModeAsk);
    // -1 stands for not counted yet, which sets it apart from a count of 0.
    EXPECT_EQ(task->NumberOfFileConflicts(), -1);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return task->conflictReports == 1; }, 30));
    EXPECT_EQ(task->NumberOfFileConflicts(), 98) << "100 records looked at, two of them folders";
    // With every conflict cleared, a second count would come to 0. The unchanged 98 proves that
    // the first result is kept.
    for (TOperationRecord& record : records)
        record.Record().fConflict = 0;
    task->ComputeNumberOfFileConflicts();
    EXPECT_EQ(task->NumberOfFileConflicts(), 98) << "counted once";
    task->CancelOperation();
    ASSERT_TRUE(WaitForEnd(*task));
    EXPECT_EQ(rovantest::FileContents(dir / "dst/n1000"), "old");
}

// Many rounds of a copy whose conflicts the main thread answers while the engine reports its
// progress, some cancelled part-way: every item ends whole, old or new, never half-written.
TEST_F(NodeTasks, ConflictsAnsweredAndCancelsWhileProgressFlowsTsan) {
    std::vector<std::string> names;
    for (int i = 0; i < 24; ++i) {
        const std::string name = "f" + std::to_string(100 + i);
        names.push_back(name);
        // Each file is 64 KiB of one letter, and the 24 letters differ. A part-written copy or one
        // with another item's contents therefore cannot pass the comparison below.
        dir.file("src/" + name, std::string(64 * 1024, char('a' + i % 26)));
    }
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(dir / "dst");
        // Every third item exists already, indexes 0 to 21, so there are 8 conflicts. The first
        // item is one of them, so each round has a conflict to wait for.
        for (int i = 0; i < 24; i += 3) {
            dir.file("dst/" + names[size_t(i)], "old");
            SetTimes(dir / ("dst/" + names[size_t(i)]), 1000000);
        }
        records.clear();
        auto task = Run(names, TNodeTask::kConflictModeAsk);
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return task->conflictReports == 1; }, 30));
        // Odd rounds replace and even rounds skip, each for all, so the other seven conflicts are
        // decided while progress reports keep coming.
        task->SetResolutionForCurrentConflict(round % 2 ? kNodeResolutionReplace : kNodeResolutionSkip, true);
        task->FinalizeConflictNotification(round % 2 ? kNodeResolutionReplace : kNodeResolutionSkip,
                                           task->conflictRecord);
        // Rounds 2, 5, 8 and 11 are cancelled, two of them skipping and two replacing.
        if (round % 3 == 2) task->CancelOperation();
        ASSERT_TRUE(WaitForEnd(*task));
        for (size_t i = 0; i < names.size(); ++i) {
            const fs::path copy = dir / "dst" / names[i];
            // After a cancel an item may be missing; only what exists has to be whole.
            if (!fs::exists(copy)) continue;
            const std::string contents = rovantest::FileContents(copy);
            EXPECT_TRUE(contents == "old" || contents == std::string(64 * 1024, char('a' + i % 26)))
                << names[i];
        }
        // rfind with position 0 answers 0 only for a name that begins with the prefix, so any
        // other result means that the entry is no temporary item.
        for (const auto& entry : fs::directory_iterator(dir / "dst"))
            EXPECT_NE(entry.path().filename().string().rfind(".rovan-op-", 0), 0u)
                << "a temporary item is left";
        const std::weak_ptr<EngineTask> weak = task;
        task.reset();
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return weak.expired(); }, 30));
    }
}

} // namespace
