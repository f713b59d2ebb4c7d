// Moving, copying and duplicating through the entry layer, as a receiver owning the file manager's
// name on the test's private bus hears the requests: what needs no event, the question about a
// folder the user cannot look inside, the questions about the cloud drive and sharing (modal and
// as sheets, the cloud state given by the test hooks), the skip flag, and whether a copy says it
// was sent.
#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/NimbraLibraryMoves.h"
#include "Cloud/NimbraSharing.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Operations/StMEDesc.h"
#include "Operations/TAppManagedFilesInfo.h"
#include "Operations/TNodeOperations.h"
#include "Operations/TUndoableAsyncAction.h"
#include "Operations/UMeridaneEvents.h"
#include "Platform/Events/MEEvents.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TBaseFormatter.h"
#include "support/AlertSupport.h"
#include "support/MeridaneEventSupport.h"
#include "support/PrivateBusSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using nodetest::NodeAt;

// Keys queued as answers to the alerts. Return presses whichever button is the default, so it
// confirms one question and cancels another; Escape cancels in either case. A test that must
// confirm a question whose default is Cancel has to use Click(0) instead.
constexpr char16_t kMoveReturn = u'\r';
constexpr char16_t kMoveEscape = 0x1B;

// An event as "clas/id keyword…" with the number of items of its direct object.
std::string MoveEventSummary(const MEDesc& event) {
    // The keywords are written in the order MEGetParamKeywords lists them, so a comparison with
    // this text also fixes the order of the parameters. A move of two items reads "core/move ----
    // insh lrdy rmfl (2)". Values are left out, apart from the item count at the end.
    MEEventAttributes attributes;
    MEGetEventAttributes(&event, &attributes);
    std::string out =
        rovantest::FourCCText(attributes.eventClass) + "/" + rovantest::FourCCText(attributes.eventID);
    std::vector<MEKeyword> keywords;
    MEGetParamKeywords(&event, &keywords);
    for (MEKeyword keyword : keywords)
        out += " " + rovantest::FourCCText(keyword);
    const long count = rovantest::DirectObjectItemCount(event);
    return out + " (" + std::to_string(count) + ")";
}

// The expected text of a counted string: the count picks the plural form and the argument fills
// its first place. An empty argument is handed on as NotProvided, like the three places that are
// never filled here.
std::string MoveText(const char* key, size_t count = 1, const TString& argument = TString()) {
    const TString& none = TString::NotProvided();
    return TString::WithPluralRules(LocalizationTable(1), TString(key), int64_t(count), TAsNumber(),
                                    argument.Length() ? argument : none, none, none, none)
        .c_str();
}

std::string MovePlain(const char* key) {
    // A lookup that gives null answers with the key itself, so no TString is built from a null
    // reference.
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(TString(key), LocalizationTable(1)));
    return text.get() ? TString(text.get()).c_str() : key;
}

// Counts the completion calls and fails the test if one arrives with a task. The count runs on
// through a test unless the test sets it back to 0, so the later expectations in a test are often
// totals.
class CountingCompletion : public IOperationCompletionNotification {
public:
    void OperationCompleted(TNodeTask* task) override {
        EXPECT_EQ(task, nullptr) << "no task runs for a request the file manager performs";
        ++calls;
    }
    int calls = 0;
};

// A folder the user may put items into but not look inside.
class WriteOnlyFolder : public TEmptyCustomNode {
public:
    TQORef<QOURL> url;
    // Grants each requested bit except 0x10000: a request for 0x10003 is answered with 3.
    uint32_t GetPermissions(uint32_t requested) const override { return requested & ~0x10000u; }
    TQORef<QOURL> URL() const override { return url; }
    NodeKindFlags NodeIs(NodeKindFlags mask) const override {
        // The container bit is added before the mask is applied, so it is reported only to a
        // caller that asked for it.
        return (TEmptyCustomNode::NodeIs(mask) | kNodeIsContainer) & mask;
    }
};

// The cloud drive as the hooks give it: everything inside the test's cloud folder lies in it.
TRENode gCloudRoot;
TRENode gShareTop;    // the top of the share that every node inside it is in
TRENode gHoldsShared; // a folder whose sub-item check finds shared items
// What TestCapability answers for whatever pair of URLs it is given. 1 is the resting value, which
// TearDown and the case loop put back.
uint16_t gCapability = 1;

// The root itself counts as inside. With an empty node or no root set the answer is false, and
// IsAncestorOf is not reached.
bool InTestCloud(const TRENode& node) {
    return node && gCloudRoot && (node == gCloudRoot || gCloudRoot.IsAncestorOf(node));
}
TRENode TestShareTop(const TRENode& node) {
    // The conditional takes the whole && expression as its test: with a share top set, the top and
    // everything below it answer the top, and other nodes answer an empty node.
    return gShareTop && (node == gShareTop || gShareTop.IsAncestorOf(node)) ? gShareTop : TRENode();
}
TSharedSubitemCheck TestSubitems(const TRENode& node) {
    // Only the one node in gHoldsShared is reported as holding shared items; a folder above or
    // below it is not.
    return TSharedSubitemCheck{node, node == gHoldsShared, TRef<KFArrayRef>()};
}
bool TestHoldsSharedByMe(const TRENode& node, KFArrayRef) {
    return node == gHoldsShared;
}
uint16_t TestCapability(KFURLRef, KFURLRef) {
    return gCapability;
}

// The fixture behind these tests. A request goes through TNodeOperations, its event arrives at
// fServer, whose handler adds a summary to fReceived, and Heard hands the summaries over. The
// cloud answers come from globals read by the hook functions, so a test changes the cloud by
// setting those globals, and TearDown must clear them for the next test.
class MoveCopyDuplicate : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        toolkittest::ToolkitFixture::SetUp();
        // The skip leaves SetUp at once, so the nodes, the completion object and the receiver
        // below are not made. The private bus has to be in place before StartReceiver claims a
        // name on it.
        if (rovantest::UsePrivateSessionBus().empty()) GTEST_SKIP() << "no dbus-daemon";
        fDir.file("local/a.txt", "a");
        fDir.file("local/b.txt", "b");
        fDir.dir("local/Folder");
        fDir.file("cloud/doc.txt", "d");
        fDir.file("cloud/mine.txt", "m");
        fDir.file("cloud/Team/report.txt", "r");
        fDir.dir("cloud/Team/Plans");
        fDir.dir("cloud/Albums");
        fA = NodeAt(fDir / "local/a.txt");
        fB = NodeAt(fDir / "local/b.txt");
        fFolder = NodeAt(fDir / "local/Folder");
        fDoc = NodeAt(fDir / "cloud/doc.txt");
        fMine = NodeAt(fDir / "cloud/mine.txt");
        fTeam = NodeAt(fDir / "cloud/Team");
        fReport = NodeAt(fDir / "cloud/Team/report.txt");
        fPlans = NodeAt(fDir / "cloud/Team/Plans");
        fAlbums = NodeAt(fDir / "cloud/Albums");
        // Setting the root has no effect on the drive predicate until UseTestCloud, or a test
        // itself, installs InTestCloud.
        gCloudRoot = NodeAt(fDir / "cloud");
        // The user's setting is remembered for TearDown and then forced on, as the questions about
        // unshared items leaving the drive are asked only while it is true.
        fRemoveWarning = RV_TUserDefaults::boolForRegID(UDefaults::RegistryID(26));
        RV_TUserDefaults::setBool_forRegID(true, UDefaults::RegistryID(26));
        fCompletion = std::make_shared<CountingCompletion>();
        // A fatal failure in here keeps the test body from running, so no test starts without a
        // receiver that owns the name.
        StartReceiver();
    }
    void TearDown() override {
        RV_TUserDefaults::setBool_forRegID(fRemoveWarning, UDefaults::RegistryID(26));
        // The hooks, the send status and the globals outlive the fixture object; anything left set
        // here would change the answers in the next test.
        SetInNimbraDriveForTesting(nullptr);
        SetTopLevelSharedFolderForTesting(nullptr);
        SetNodeContainsSharedItemsForTesting(nullptr);
        SetNodeContainsSharedByMeItemsForTesting(nullptr);
        SetVTCanMoveURLToURLForTesting(nullptr);
        MESetSendStatusForTesting(std::nullopt);
        gCloudRoot = gShareTop = gHoldsShared = TRENode();
        gCapability = 1;
        if (fWindow) fWindow->orderOut(nullptr);
        fWindow = nullptr;
        // The server goes before the members do. They are destroyed in reverse order of
        // declaration, which would take fReceived away before fServer, whose handler still appends
        // to it.
        fServer.reset();
        toolkittest::ToolkitFixture::TearDown();
    }

    void StartReceiver() {
        bool owned = false;
        fServer = std::make_unique<MEEventServer>(
            UMeridaneEvents::kRovanBundleIdentifier,
            [this](const MEDesc& event) { fReceived.push_back(MoveEventSummary(event)); },
            [&owned](bool isOwned) { owned = isOwned; });
        ASSERT_TRUE(fServer->start());
        // Owning the name is reported through the run loop. A request made before that would find
        // no file manager to go to.
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return owned; }, 30));
    }
    // The events the receiver heard since the last call: a marker request goes after them, and
    // the bus keeps one sender's order.
    std::vector<std::string> Heard() {
        // A download request for no items serves as the marker. Waiting for it also proves an
        // absence: when a test expects nothing, an event sent earlier would have arrived ahead of
        // the marker.
        TNodeOperations::SendDownloadMeridaneEventToRovan({});
        const std::string marker = "aevt/dwnl ---- (0)";
        EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
            [&] { return !fReceived.empty() && fReceived.back() == marker; }, 30));
        // The last entry is the marker and is left off. If the wait ran out with nothing received,
        // 0 is subtracted, which keeps the range valid.
        std::vector<std::string> heard(fReceived.begin(), fReceived.end() - (fReceived.empty() ? 0 : 1));
        // Without this the old marker would still be last, and the next call would stop waiting at
        // once.
        fReceived.clear();
        return heard;
    }
    // A move as the drop side asks for one; answers whether it says its event went out (or will
    // when a sheet is confirmed).
    bool Move(const TRENode& destination, const TRENodeVector& nodes, bool skipConfirmations = false,
              QOWindow* window = nullptr, const MEDesc& placement = StMEDesc::KNullDesc()) {
        // Starts as true, so a false result shows that the call wrote it. The null result expected
        // below means that no operation object is handed back for a request the file manager
        // performs.
        bool sent = true;
        EXPECT_EQ(TNodeOperations::Move(destination, nodes, {}, fCompletion, true, 'ask ', false, false,
                                        false, nullptr, skipConfirmations, false, TAppManagedFilesInfo(nodes),
                                        window, placement, &sent),
                  nullptr);
        return sent;
    }
    // Installs the five cloud hooks together. Tests that leave this out run without these answers.
    void UseTestCloud() {
        SetInNimbraDriveForTesting(InTestCloud);
        SetTopLevelSharedFolderForTesting(TestShareTop);
        SetNodeContainsSharedItemsForTesting(TestSubitems);
        SetNodeContainsSharedByMeItemsForTesting(TestHoldsSharedByMe);
        SetVTCanMoveURLToURLForTesting(TestCapability);
    }
    static void Flags(const TRENode& node, int64_t flags) {
        // The flags are set through the node's reference and replace the ones before; they stay
        // until set again, which matters in loops that change them for one case.
        ns::SetCloudFlagsForTesting(node.GetNodeRef(), flags);
    }
    QOWindow* Window() {
        // fWindow takes over the helper's reference and keeps the window alive until the test or
        // TearDown drops it. The pointer returned is borrowed.
        fWindow = AdoptQORef(toolkittest::MakeWindow({{100, 100}, {600, 400}}).detach());
        fWindow->makeKeyAndOrderFront(nullptr);
        return fWindow.get();
    }

    nodetest::CustomNodeReleases fReleases;
    rovantest::TempDir fDir;
    rovantest::AlertRecorder fAlerts;
    TRENode fA, fB, fFolder, fDoc, fMine, fTeam, fReport, fPlans, fAlbums;
    std::shared_ptr<CountingCompletion> fCompletion;
    std::unique_ptr<MEEventServer> fServer;
    std::vector<std::string> fReceived;
    TQORef<QOWindow> fWindow;
    bool fRemoveWarning = true;
};

// The two moves differ only in the number of items at the end. One request for two nodes is
// expected as a single event with (2), not as two events with (1).
const std::string kMoveOfOne = "core/move ---- insh lrdy rmfl (1)";
const std::string kMoveOfTwo = "core/move ---- insh lrdy rmfl (2)";

TEST_F(MoveCopyDuplicate, NothingToDoOrOntoItselfOnlyMakesTheCompletionCall) {
    struct Case {
        const char* what;
        std::function<void()> request;
        int completions;
    };
    // Both start as true so that the checks after the loop can pass only if the calls answered
    // false.
    bool copied = true;
    bool moved = true;
    // The second move runs only if the first answered false; were the first to answer true, moved
    // would stay true and the test would fail. SetParent and Duplicate give no such answer, so
    // only events and completion calls are checked for them. The duplicate of nothing differs from
    // the rest in making no completion call.
    const Case cases[] = {
        {"move of nothing", [&] { moved = Move(fFolder, {}); }, 1},
        {"move onto itself", [&] { moved = moved || Move(fFolder, {fFolder}); }, 1},
        {"place onto itself",
         [&] {
             TNodeOperations::SetParent(fFolder, {fFolder}, {}, fCompletion, true, 'ask ', false, false,
                                        false);
         },
         1},
        {"copy onto itself",
         [&] {
             copied = TNodeOperations::Copy(fFolder, {fFolder}, {}, fCompletion, true, 'ask ', false, 0,
                                            false, false, false, false);
         },
         1},
        {"duplicate of nothing",
         [&] { TNodeOperations::Duplicate({}, {}, fCompletion, true, 'ask ', true, false, false, nullptr); },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fCompletion->calls = 0;
        c.request();
        EXPECT_EQ(Heard(), std::vector<std::string>{});
        EXPECT_EQ(fCompletion->calls, c.completions);
    }
    EXPECT_FALSE(copied);
    EXPECT_FALSE(moved);
    EXPECT_EQ(fAlerts.Count(), 0u);
}

TEST_F(MoveCopyDuplicate, EachRequestIsOneEventAndOnlyTheSentCopyCountsAsCopied) {
    // A placement is not forwarded.
    StMEDesc placement;
    // An empty list is enough as a placement: were it forwarded, its keyword would show up in the
    // summary and the text would no longer equal kMoveOfTwo.
    ASSERT_EQ(MECreateList(&placement), 0);
    EXPECT_TRUE(Move(fFolder, {fA, fB}, false, nullptr, placement));
    EXPECT_EQ(Heard(), std::vector<std::string>{kMoveOfTwo});
    EXPECT_EQ(fCompletion->calls, 0) << "the file manager ends a move it was sent";

    // A place sends the same event as a move, yet makes its completion call itself, so the count
    // goes from 0 to 1 and stays there for the rest of the test.
    TNodeOperations::SetParent(fFolder, {fA}, {}, fCompletion, true, 'ask ', false, false, false);
    EXPECT_EQ(Heard(), std::vector<std::string>{kMoveOfOne});
    EXPECT_EQ(fCompletion->calls, 1) << "a place always makes the completion call";

    auto copy = [&] {
        return TNodeOperations::Copy(fFolder, {fA, fB}, {}, fCompletion, true, 'ask ', false, 0, false, false,
                                     false, false);
    };
    EXPECT_TRUE(copy());
    TNodeOperations::Duplicate({fA}, {}, nullptr, true, 'ask ', true, false, false, nullptr);
    // One call collects both events in the order they were requested. The copy names a destination
    // with insh; the duplicate has none.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"core/clon ---- insh (2)", "core/clon ---- (1)"}));

    // A failed send says so and is no copy or move; nor is one no file manager heard of.
    MESetSendStatusForTesting(-36);
    EXPECT_FALSE(copy());
    ASSERT_EQ(fAlerts.Count(), 1u);
    // The skip flag rules out a question, so the second alert can only be the one about the failed
    // send.
    EXPECT_FALSE(Move(fFolder, {fA}, true));
    ASSERT_EQ(fAlerts.Count(), 2u);
    MESetSendStatusForTesting(std::nullopt);
    // The forced status is taken off first, so the failures below come from the missing receiver
    // alone. The wait is needed because the name may still be found for a moment after the server
    // has gone.
    fServer.reset();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [] {
            int32_t pid = 0;
            return !UMeridaneEvents::GetAddressOfRovan(pid);
        },
        30));
    // With no file manager on the bus each request beeps once and shows no alert: two requests add
    // two beeps, and the alert count stays at the 2 left by the failed sends.
    const long beeps = QOApp->_beepCount();
    EXPECT_FALSE(copy());
    EXPECT_FALSE(Move(fFolder, {fA}, true));
    EXPECT_EQ(QOApp->_beepCount(), beeps + 2);
    EXPECT_EQ(fAlerts.Count(), 2u);
    EXPECT_EQ(fCompletion->calls, 1) << "no completion call for a request the file manager never heard";
}

TEST_F(MoveCopyDuplicate, AFolderTheUserCannotLookInsideAsksFirst) {
    // MakeInstance gives the node and the object behind it. The object gets the URL of a real
    // folder in "local", so the drop box has a location outside the cloud folder.
    auto [dropBox, custom] = TCustomNode::MakeInstance<WriteOnlyFolder>();
    custom->url = fFolder.URL();
    const std::string message =
        TString::WithFormat(TString(MovePlain("NE55").c_str()), dropBox.Name(), TString::NotProvided(),
                            TString::NotProvided(), TString::NotProvided(), TString::NotProvided())
            .c_str();
    // Cancel: nothing moves, the completion call is made.
    fAlerts.Push(QOAlertAnswer::Key(kMoveEscape));
    EXPECT_FALSE(Move(dropBox, {fA}));
    ASSERT_EQ(fAlerts.Count(), 1u);
    // The recorder joins the main text and the detail with " | ".
    EXPECT_EQ(fAlerts.Messages()[0], message + " | " + MovePlain("NE56"));
    EXPECT_EQ(Heard(), std::vector<std::string>{});
    EXPECT_EQ(fCompletion->calls, 1);

    // OK goes on to the cloud stage: a cloud item leaving the drive is asked about next.
    UseTestCloud();
    // Answers are used in the order they are pushed: Return accepts the question about the folder,
    // Escape then cancels the cloud question. With the alert from the first move that makes three,
    // so the cloud question is at index 2.
    fAlerts.Push(QOAlertAnswer::Key(kMoveReturn));
    fAlerts.Push(QOAlertAnswer::Key(kMoveEscape));
    Move(dropBox, {fDoc});
    ASSERT_EQ(fAlerts.Count(), 3u);
    EXPECT_EQ(fAlerts.MainTexts()[2], MoveText("MV10", 1, fDoc.Name()));
    EXPECT_EQ(Heard(), std::vector<std::string>{});
    // The count runs on from the first move: one call for each of the two cancelled moves.
    EXPECT_EQ(fCompletion->calls, 2);

    fAlerts.Push(QOAlertAnswer::Key(kMoveReturn));
    fAlerts.Push(QOAlertAnswer::Key(kMoveReturn));
    Move(dropBox, {fDoc});
    EXPECT_EQ(Heard(), std::vector<std::string>{kMoveOfOne});

    // The skip flag asks neither question.
    fAlerts.Clear();
    // The two nodes would raise both questions: the drop box cannot be looked into, and fDoc would
    // leave the drive. Both still go out in one event.
    Move(dropBox, {fDoc, fA}, true);
    EXPECT_EQ(Heard(), std::vector<std::string>{kMoveOfTwo});
    EXPECT_EQ(fAlerts.Count(), 0u);
}

TEST_F(MoveCopyDuplicate, TheCloudQuestionIsTheOneItsCaseChooses) {
    UseTestCloud();
    Flags(fMine, 0x100); // the user shares it
    Flags(fTeam, 0x80);  // shared with the user by someone else
    Flags(fReport, 0x80);
    Flags(fPlans, 0x80);
    // One row is one move and the single question it must raise. defaultButton is an index into
    // the titles, where 0 is the button that moves and 1 is Cancel. The setUp functions run in the
    // loop, not when the table is built, so a row can change the globals without touching the rows
    // before it.
    struct Case {
        const char* what;
        std::function<void()> setUp;
        TRENode destination;
        TRENodeVector nodes;
        std::string message, detail, button;
        long defaultButton;
    };
    const TString team = fTeam.Name();
    const Case cases[] = {
        {"1: a cloud item leaves the drive",
         {},
         fFolder,
         {fDoc},
         MoveText("MV10", 1, fDoc.Name()),
         MovePlain("MV11.1"),
         MovePlain("MV12"),
         0},
        {"2: a local item goes into another's share",
         [&] { gShareTop = fTeam; },
         fTeam,
         {fA},
         MoveText("MV34_document"),
         MoveText("MV26.1_document", 1, team),
         MovePlain("MV16"),
         0},
        {"3: folders inside a share leave it",
         [&] { gShareTop = fTeam; },
         fAlbums,
         {fPlans},
         MoveText("MV40", 1),
         MoveText("MV40.3", 1),
         MovePlain("MV16"),
         1},
        {"4: an item holding shared items, beside one losing its sharing",
         [&] {
             // The destination fPlans lies in fTeam, so gShareTop makes this a move into a share,
             // and 0x100 on fTeam replaces the 0x80 set above. Both nodes come from outside that
             // share. The capability 0x120 is given back for either of them.
             gShareTop = fTeam;
             gHoldsShared = fAlbums;
             gCapability = 0x100 | 0x20;
             Flags(fTeam, 0x100);
         },
         fPlans,
         {fAlbums, fMine},
         MoveText("MV22", 2),
         MoveText("MV23", 2),
         MovePlain("MV16"),
         1},
        {"5: an item the user shares leaves the drive",
         {},
         fFolder,
         {fMine},
         MoveText("MV17_document"),
         MoveText("MV21"),
         MovePlain("MV16"),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from the same state. Without these resets the changes of the fourth row
        // would still be in force for the fifth. They come before setUp, which may be empty and is
        // therefore tested first.
        gShareTop = gHoldsShared = TRENode();
        gCapability = 1;
        Flags(fTeam, 0x80);
        if (c.setUp) c.setUp();
        fAlerts.Clear();
        fCompletion->calls = 0;
        // The default button: Return moves only where it is the first.
        fAlerts.Push(QOAlertAnswer::Key(kMoveReturn));
        Move(c.destination, c.nodes);
        ASSERT_EQ(fAlerts.Count(), 1u);
        const QOAlertRecord& r = fAlerts.Records()[0];
        EXPECT_EQ(r.messageText, c.message);
        EXPECT_EQ(r.informativeText, c.detail);
        EXPECT_EQ(r.titles, (std::vector<std::string>{c.button, MovePlain("AL1")}));
        EXPECT_EQ(r.defaultButton, c.defaultButton);
        EXPECT_FALSE(r.sheet);
        const std::string moved = c.nodes.size() == 1 ? kMoveOfOne : kMoveOfTwo;
        // Return moves only where index 0 is the default. So a row with 0 gives one event and no
        // completion call, as the file manager ends that move, and a row with 1 gives no event and
        // one completion call.
        EXPECT_EQ(Heard(),
                  c.defaultButton == 0 ? std::vector<std::string>{moved} : std::vector<std::string>{});
        EXPECT_EQ(fCompletion->calls, c.defaultButton == 0 ? 0 : 1);
    }

    // Without the removal warning, unshared cloud items leave the drive without a question.
    RV_TUserDefaults::setBool_forRegID(false, UDefaults::RegistryID(26));
    fAlerts.Clear();
    Move(fFolder, {fDoc});
    EXPECT_EQ(Heard(), std::vector<std::string>{kMoveOfOne});
    EXPECT_EQ(fAlerts.Count(), 0u);
    // Items that stay inside their share, or outside every share, ask nothing.
    gShareTop = fTeam;
    // fReport goes from Team to Team/Plans and stays under the same share top; fDoc goes from the
    // cloud root to Albums, where neither end has a share top. Both remain in the drive.
    Move(fPlans, {fReport});
    Move(fAlbums, {fDoc});
    EXPECT_EQ(Heard(), (std::vector<std::string>{kMoveOfOne, kMoveOfOne}));
    EXPECT_EQ(fAlerts.Count(), 0u);
}

TEST_F(MoveCopyDuplicate, ASharedItemAndAnUnsharedOneLeavingTheDriveAskTwice) {
    UseTestCloud();
    Flags(fMine, 0x100);
    // fMine, which the user shares, raises the first question and the unshared fDoc the second.
    // The move goes out only when both are accepted, and then as one event for the two items.
    const std::string first = MoveText("MV17_document"), second = MoveText("MV10", 1, fDoc.Name());
    struct Case {
        const char* what;
        bool sheet;
        std::vector<QOAlertAnswer> answers;
        std::vector<std::string> asked;
        bool moved;
    };
    // The modal rows accept the first question with Click(0), since its default is Cancel and
    // Return would refuse it. The sheet rows can use Return for both, because the first sheet's
    // default is its first button.
    const Case cases[] = {
        {"modal: both answered with the first button",
         false,
         {QOAlertAnswer::Click(0), QOAlertAnswer::Key(kMoveReturn)},
         {first, second},
         true},
        {"modal: Cancel on the second",
         false,
         {QOAlertAnswer::Click(0), QOAlertAnswer::Key(kMoveEscape)},
         {first, second},
         false},
        {"modal: Return on the first, whose default is Cancel",
         false,
         {QOAlertAnswer::Key(kMoveReturn)},
         {first},
         false},
        {"sheets: Return on both",
         true,
         {QOAlertAnswer::Key(kMoveReturn), QOAlertAnswer::Key(kMoveReturn)},
         {first, second},
         true},
        {"sheets: Cancel on the second",
         true,
         {QOAlertAnswer::Key(kMoveReturn), QOAlertAnswer::Key(kMoveEscape)},
         {first, second},
         false},
        {"sheets: Cancel on the first", true, {QOAlertAnswer::Key(kMoveEscape)}, {first}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fAlerts.Clear();
        fCompletion->calls = 0;
        for (const QOAlertAnswer& answer : c.answers)
            fAlerts.Push(answer);
        QOWindow* window = c.sheet ? Window() : nullptr;
        // A sheet still asking counts as sent: the move goes out when the user confirms.
        EXPECT_EQ(Move(fFolder, {fMine, fDoc}, false, window), c.sheet || c.moved);
        if (c.sheet) {
            // Move returns while the sheets are still up, so the answers are given as the run loop
            // turns. Waiting for the last expected alert to end, not just to appear, keeps the
            // checks below from running too early.
            ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
                [&] { return fAlerts.Count() == c.asked.size() && fAlerts.Records().back().ended; }, 30));
            // The first sheet's default is its first button whatever the strings say.
            EXPECT_EQ(fAlerts.Records()[0].defaultButton, 0);
            for (const QOAlertRecord& r : fAlerts.Records())
                EXPECT_TRUE(r.sheet);
        } else {
            EXPECT_EQ(fAlerts.Records()[0].defaultButton, 1);
        }
        EXPECT_EQ(fAlerts.MainTexts(), c.asked);
        EXPECT_EQ(Heard(), c.moved ? std::vector<std::string>{kMoveOfTwo} : std::vector<std::string>{});
        // A refusal makes the completion call once, whichever of the two questions was refused and
        // whether or not it was a sheet.
        EXPECT_EQ(fCompletion->calls, c.moved ? 0 : 1);
        if (fWindow) {
            EXPECT_EQ(fWindow->attachedSheet(), nullptr);
            fWindow->orderOut(nullptr);
            fWindow = nullptr;
        }
    }
}

// The texts of the sharing and share-leaving cases, chosen by what the lists hold.
TEST_F(MoveCopyDuplicate, TheSharingQuestionsNameWhatChanges) {
    // Only the drive predicate is installed. What the other hooks would tell is handed to
    // GetStringsForMovingOutOfTheCloud directly, as lists, counts and the share's name.
    SetInNimbraDriveForTesting(InTestCloud);
    Flags(fMine, 0x100);
    Flags(fPlans, 0x80);
    const TString share("Team");
    struct Case {
        const char* what;
        // In each row d repeats the folders found in c, and containing says how many of them hold
        // shared items. The counts in the texts can differ: for a folder holding shared items
        // beside a document the message counts 1, the folder, while the detail counts 2, all the
        // items.
        TRENodeVector c, d;
        size_t containing;
        bool destinationSharedByMe;
        std::string message, detail;
    };
    const Case cases[] = {
        {"a document, not shared",
         {fDoc},
         {},
         0,
         false,
         MoveText("MV34_document"),
         MoveText("MV26.1_document", 1, share)},
        {"a shared document, into the user's share",
         {fMine},
         {},
         0,
         true,
         MoveText("MV25.2_document"),
         MoveText("MV26", 1, share)},
        {"a folder holding shared items",
         {fAlbums},
         {fAlbums},
         1,
         false,
         MoveText("MV25.3", 1),
         MoveText("MV25.6", 1, share)},
        {"and a document beside it",
         {fAlbums, fDoc},
         {fAlbums},
         1,
         true,
         MoveText("MV25.4", 1),
         MoveText("MV25.7", 2, share)},
        {"a shared folder",
         {fPlans},
         {fPlans},
         0,
         false,
         MoveText("MV25", 1),
         MoveText("MV26.1_folder", 1, share)},
        {"a shared folder and a document",
         {fPlans, fDoc},
         {fPlans},
         0,
         false,
         MoveText("MV25.1", 1),
         MoveText("MV26.1_item", 2, share)},
        {"an unshared folder",
         {fAlbums},
         {fAlbums},
         0,
         false,
         MoveText("MV32", 1),
         MoveText("MV26.1_folder", 1, share)},
        {"an unshared folder and a document",
         {fAlbums, fDoc},
         {fAlbums},
         0,
         false,
         MoveText("MV33", 2),
         MoveText("MV26.1_item", 2, share)},
    };
    const TRENodeVector none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TString message, detail, button;
        // -1 is no button index, so the 0 expected below must have been written by the call.
        long defaultButton = -1;
        EXPECT_TRUE(GetStringsForMovingOutOfTheCloud(none, none, none, c.c, c.d, none, c.containing, none,
                                                     share, c.destinationSharedByMe, c.c.size(), message,
                                                     detail, button, defaultButton));
        EXPECT_EQ(std::string(message.c_str()), c.message);
        EXPECT_EQ(std::string(detail.c_str()), c.detail);
        EXPECT_EQ(std::string(button.c_str()), MovePlain("MV16"));
        EXPECT_EQ(defaultButton, 0);
    }
    // Leaving a share: documents alone are named by their kind, folders among others counted.
    TString message, detail, button;
    long defaultButton = -1;
    // fDoc in the first list makes the answer false, yet the texts are those for leaving the
    // share, with Cancel as the default. Both leaving items are documents, so the message takes
    // the document form with the count 2.
    EXPECT_FALSE(GetStringsForMovingOutOfTheCloud({fDoc}, none, none, none, none, none, 0, {fReport, fDoc},
                                                  share, false, 2, message, detail, button, defaultButton))
        << "list A asks again";
    EXPECT_EQ(std::string(message.c_str()), MoveText("MV40.2_document", 2));
    EXPECT_EQ(std::string(detail.c_str()), MoveText("MV40.3", 2));
    EXPECT_EQ(defaultButton, 1);
    // Of the two items leaving, only fPlans is a folder, so the message counts 1 although the
    // total passed is 2. The output variables are used again, and only the message is checked.
    GetStringsForMovingOutOfTheCloud(none, none, none, none, none, none, 0, {fPlans, fReport}, share, false,
                                     2, message, detail, button, defaultButton);
    EXPECT_EQ(std::string(message.c_str()), MoveText("MV40.1", 1));
}

} // namespace
