// The merged folders: the Applications node over temporary system, local and extra applications
// folders (each with "Utilities"), its Utilities node, the factory's answers for them, and the
// aggregate's own rules (its population on "AggQueue" and the events before it, sizes, drops,
// re-sorting, the waiting iterator) on an aggregate of test folders.
#include "Nodes/TAggregateNode.h"
#include "Nodes/TApplicationsNode.h"
#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TDragOperation.h"
#include "Shared/TDropOperation.h"
#include "support/TestSupport.h"
#include "tests/Browser/ScopedComparatorLocale.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace nodetest;

namespace {

// Holds the extra applications folder as a URL string; the tests overwrite it and TearDown removes
// it.
constexpr UDefaults::RegistryID kExtraApplicationsPreference = UDefaults::RegistryID(292);

// The names of a node's children, in the order its iterator gives them.
std::vector<std::string> ChildNames(const TRENode& container) {
    std::vector<std::string> names;
    const TRENodeIterator iterator(container, 0, 0);
    for (const TRENode& child : iterator)
        names.push_back(child.Name().c_str());
    return names;
}

// Same order as ChildNames, but keeps the nodes themselves. Tests need this where a name does not
// settle which child it is, as with a merged and a real "Utilities".
TRENodeVector Children(const TRENode& container) {
    TRENodeVector children;
    const TRENodeIterator iterator(container, 0, 0);
    for (const TRENode& child : iterator)
        children.push_back(child);
    return children;
}

// Matches whole strings only, so "NodeAdded(sys,Delta)" does not count towards
// "NodeAdded(apps,Delta)".
size_t Count(const std::vector<std::string>& calls, const std::string& call) {
    return size_t(std::count(calls.begin(), calls.end(), call));
}

// Holds "AggQueue" until released, so a test sees what happens before a population.
class HeldAggregateQueue {
public:
    // The semaphore starts at 0, so the queued item blocks at once. The queue is serial, so work
    // put on it later waits behind this item; make the holder before starting the observer or
    // iterator whose population is to be delayed.
    HeldAggregateQueue() : fSemaphore(AdoptQORef(QOSemaphore::Create(0))) {
        // The item holds the semaphore too: it may still be leaving the wait when the test ends.
        TAggregateNode::BackgroundSerialQueue()->async([semaphore = fSemaphore] { semaphore->wait(60); });
    }
    // Also covers a test that leaves early through a failed ASSERT, which would otherwise keep the
    // shared queue blocked.
    ~HeldAggregateQueue() { Release(); }
    // The flag keeps this to one signal when a test releases by hand and the destructor then runs
    // as well.
    void Release() {
        if (!fReleased) fSemaphore->signal();
        fReleased = true;
    }

private:
    TQORef<QOSemaphore> fSemaphore;
    bool fReleased = false;
};

// Applications folders of the system domain ("sysapps"), the local domain ("Applications") and an
// extra one, each with "Utilities".
class ApplicationsNodeTest : public NodeFactoryTest {
protected:
    // The two domain paths and the extra folder are set before the base fixture and the first node
    // request, so the lookups start from the temporary folders. The labels "sys" and "local" are
    // the names under which the recorded calls show the two source folders.
    void SetUp() override {
        fDir.tree({"sysapps/", "sysapps/Alpha", "sysapps/Shared", "sysapps/Utilities/",
                   "sysapps/Utilities/Console", "Applications/", "Applications/Beta", "Applications/Shared",
                   "Applications/Utilities/", "Applications/Utilities/Monitor", "extra/", "extra/Gamma"});
        TApplicationsNode::SetLiveSystemPathForTesting(TString((fDir / "sysapps").c_str()));
        TApplicationsNode::SetLiveDevicePathForTesting(TString((fDir / "Applications").c_str()));
        SetExtraFolder("extra");
        NodeFactoryTest::SetUp();
        fSystem = NodeAt(fDir / "sysapps");
        fLocal = NodeAt(fDir / "Applications");
        fExtra = NodeAt(fDir / "extra");
        fLabels.Set(fSystem, "sys");
        fLabels.Set(fLocal, "local");
    }
    // The order matters: the merged nodes are let go and their pending work drained while the
    // temporary folders still exist, since fDir goes only with the fixture. Then the paths, the
    // preference and the one-time lookups are reset, so the next test does not start from this
    // test's folders.
    void TearDown() override {
        TApplicationsNode::Finalize();
        Drain();
        NodeFactoryTest::TearDown();
        TApplicationsNode::SetLiveSystemPathForTesting(TString(""));
        TApplicationsNode::SetLiveDevicePathForTesting(TString(""));
        RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kExtraApplicationsPreference);
        TRENodeFactory::ResetOneTimeLookupsForTesting();
    }
    void SetExtraFolder(const char* leaf) {
        const std::string url = leaf ? "file://" + (fDir / leaf).string() : "";
        RV_TUserDefaults::setObject_forRegID(QOClassMsg{}, QOString::stringWithUTF8String(url.c_str()),
                                             kExtraApplicationsPreference);
        TRENodeFactory::ResetOneTimeLookupsForTesting();
    }
    // An observer of the children of the node, once its list is complete.
    std::shared_ptr<RecordingObserver> ObservePopulated(const TRENode& node, const char* label) {
        // Set before observation starts, because calls are recorded by label and a node without
        // one is recorded as "?".
        fLabels.Set(node, label);
        auto observer = MakeShared<RecordingObserver>(fLabels);
        // EXPECT and not ASSERT, since ASSERT can only be used in a function returning void. On
        // failure the observer is still returned and the test goes on.
        EXPECT_EQ(observer->StartObservingNode(node, 3), kNodeNoErr);
        const std::string completed = std::string("NodeOpenSyncCompleted(") + label + ")";
        EXPECT_TRUE(
            rovantest::SpinMainRunLoopUntil([&] { return Count(observer->Calls(), completed) == 1; }, 30.0));
        return observer;
    }

    // Declared before the nodes, so it is destroyed after them and the folders outlive the handles
    // to them.
    rovantest::TempDir fDir;
    TRENode fSystem, fLocal, fExtra;
};

// The three sources hold Alpha and Shared, Beta and Shared, and Gamma, plus two real Utilities
// folders. The two Utilities give way to one merged node, while the two Shared are different files
// and both stay, which makes six children.
TEST_F(ApplicationsNodeTest, MergedChildrenShowUtilitiesOnceAndAnApplicationOfBothDomainsTwice) {
    const TRENode applications = TRENodeFactory::VirtualApplications();
    ASSERT_TRUE(applications);
    const TRENode utilities = TRENodeFactory::VirtualUtilities();
    ASSERT_TRUE(utilities);
    auto observer = ObservePopulated(applications, "apps");

    EXPECT_EQ(ChildNames(applications),
              (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Shared", "Shared", "Utilities"}));
    const TRENodeVector children = Children(applications);
    // The list of names cannot tell which "Utilities" is shown. Comparing nodes proves that it is
    // the merged one and that neither real folder came through beside it.
    EXPECT_EQ(std::count(children.begin(), children.end(), utilities), 1);
    for (const char* real : {"sysapps/Utilities", "Applications/Utilities"})
        EXPECT_EQ(std::count(children.begin(), children.end(), NodeAt(fDir / real)), 0) << real;
    // The first source, the system domain's, answers a name both have.
    EXPECT_EQ(applications.FindChild(TString("Shared")), NodeAt(fDir / "sysapps/Shared"));
    EXPECT_FALSE(applications.FindChild(TString("Missing")));

    EXPECT_EQ(std::string(applications.Name().c_str()), "Applications");
    EXPECT_EQ(applications.GetParent(), TRENodeFactory::StartupDisk());
    EXPECT_EQ(utilities.GetParent(), applications);
    EXPECT_EQ(std::string(utilities.Name().c_str()), "Utilities");
    // The Utilities node has a population of its own, so it needs its own wait before its names
    // are read.
    auto utilitiesObserver = ObservePopulated(utilities, "util");
    EXPECT_EQ(ChildNames(utilities), (std::vector<std::string>{"Console", "Monitor"}));

    // The primary folder answers for the node itself.
    EXPECT_EQ(TCustomNode::Find(applications)->FileOpNode(), fLocal);
    // The path is that of the local folder although the system folder is the first source: the
    // primary folder and the source order are separate things.
    EXPECT_EQ(applications.URL()->path()->UTF8String(), fDir.path().string() + "/Applications");
}

// Mapping takes a real folder, a number for the kinds wanted and option bits. In these cases 0x2
// maps the local folders only, and 0xA, which adds bit 0x8, maps the system ones too. The extra
// folder is a source of the merged node but is not mapped to it.
TEST_F(ApplicationsNodeTest, TheFactoryMapsTheRealFoldersToTheMergedOnes) {
    const TRENode applications = TRENodeFactory::VirtualApplications();
    const TRENode utilities = TRENodeFactory::VirtualUtilities();
    ASSERT_TRUE(applications && utilities);
    EXPECT_TRUE(TRENodeFactory::IsVirtualApplicationsNode(applications));
    EXPECT_FALSE(TRENodeFactory::IsVirtualApplicationsNode(fLocal));
    EXPECT_TRUE(TRENodeFactory::IsVirtualUtilitiesNode(utilities));
    EXPECT_FALSE(TRENodeFactory::IsVirtualUtilitiesNode(applications));
    EXPECT_EQ(TRENodeFactory::DeviceApplications(), fLocal);
    EXPECT_EQ(TRENodeFactory::SystemApplications(), fSystem);

    const TRENode localUtilities = NodeAt(fDir / "Applications/Utilities");
    const TRENode systemUtilities = NodeAt(fDir / "sysapps/Utilities");
    struct Case {
        const char* what;
        TRENode node;
        uint32_t options;
        TRENode expected; // nil: no mapping
    };
    const Case cases[] = {
        {"local applications", fLocal, 0x2, applications},
        {"system applications, local only", fSystem, 0x2, TRENode()},
        {"system applications", fSystem, 0xA, applications},
        {"local utilities", localUtilities, 0x2, utilities},
        {"system utilities, local only", systemUtilities, 0x2, TRENode()},
        {"system utilities", systemUtilities, 0xA, utilities},
        {"the extra folder", fExtra, 0xA, TRENode()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<TRENode> mapped = TRENodeFactory::MapToVirtualAggNode(c.node, 3, c.options);
        // A nil expected node stands for an empty optional here, not for an optional holding a nil
        // node. Being an ASSERT, it also ends the test before a wrong answer could be compared
        // further.
        ASSERT_EQ(mapped.has_value(), bool(c.expected));
        if (mapped) {
            EXPECT_EQ(*mapped, c.expected);
        }
    }
    // Only the kinds asked for are mapped.
    EXPECT_FALSE(TRENodeFactory::MapToVirtualAggNode(fLocal, 2, 0xA).has_value());
    // Comparing an optional with a node is false when the optional is empty, so this checks both
    // that a mapping exists and which node it gives.
    EXPECT_EQ(TRENodeFactory::MapToVirtualAggNode(localUtilities, 2, 0x2), utilities);
}

// The system folder, its Utilities and the local folder are all required: without any one of them
// neither merged node is made. The local Utilities and the extra folder may be absent and only
// lower the number of sources.
TEST_F(ApplicationsNodeTest, SourcesAndTheFailureRule) {
    struct Case {
        const char* what;
        std::vector<const char*> remove; // paths under the temporary folder removed first
        const char* extra;
        bool made;
        size_t sources;
        size_t utilitiesSources;
    };
    // An extra folder equal to the local or the system one is not added a second time, so those
    // cases have 2 sources and not 3. Without the local Utilities the Applications node keeps its
    // 3 sources, but the Utilities node is left with 1.
    const Case cases[] = {
        {"all three folders", {}, "extra", true, 3, 2},
        {"the extra folder is the local one", {}, "Applications", true, 2, 2},
        {"the extra folder is the system one", {}, "sysapps", true, 2, 2},
        {"no extra folder", {}, nullptr, true, 2, 2},
        {"no local Utilities", {"Applications/Utilities"}, "extra", true, 3, 1},
        {"no system Utilities", {"sysapps/Utilities"}, "extra", false, 0, 0},
        {"no system folder", {"sysapps"}, "extra", false, 0, 0},
        {"no local folder", {"Applications"}, "extra", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folders and points the paths and the preference at them, in place
        // of those from SetUp.
        rovantest::TempDir dir;
        dir.tree({"sysapps/", "sysapps/Utilities/", "Applications/", "Applications/Utilities/", "extra/"});
        for (const char* path : c.remove)
            std::filesystem::remove_all(dir / path);
        TApplicationsNode::SetLiveSystemPathForTesting(TString((dir / "sysapps").c_str()));
        TApplicationsNode::SetLiveDevicePathForTesting(TString((dir / "Applications").c_str()));
        const std::string url = c.extra ? "file://" + (dir / c.extra).string() : "";
        RV_TUserDefaults::setObject_forRegID(QOClassMsg{}, QOString::stringWithUTF8String(url.c_str()),
                                             kExtraApplicationsPreference);
        // Has to follow the three settings above and precede the first request for a node, as in
        // SetUp, so that the case is answered from its own folders.
        TRENodeFactory::ResetOneTimeLookupsForTesting();

        const TApplicationsNode* applications = TApplicationsNode::ApplicationsNode();
        ASSERT_EQ(applications != nullptr, c.made);
        // The class and the factory have to agree: either both merged nodes exist or neither does.
        EXPECT_EQ(bool(TRENodeFactory::VirtualApplications()), c.made);
        EXPECT_EQ(bool(TRENodeFactory::VirtualUtilities()), c.made);
        if (applications) {
            EXPECT_EQ(applications->Sources().size(), c.sources);
            // The system folder comes first, which is what lets it win a name that several sources
            // have, while the primary folder is the local one.
            EXPECT_EQ(applications->Sources().front(), NodeAt(dir / "sysapps"));
            EXPECT_EQ(applications->PrimaryFolder(), NodeAt(dir / "Applications"));
            const TUtilitiesNode* utilities = applications->GetUtilitiesNode();
            ASSERT_TRUE(utilities);
            EXPECT_EQ(utilities->Sources().size(), c.utilitiesSources);
            // The local Utilities is the primary folder when there is one.
            EXPECT_EQ(
                utilities->PrimaryFolder(),
                NodeAt(dir / (c.utilitiesSources == 2 ? "Applications/Utilities" : "sysapps/Utilities")));
            EXPECT_EQ(TUtilitiesNode::UtilitiesNode(), utilities);
        } else {
            EXPECT_FALSE(TUtilitiesNode::UtilitiesNode());
            // With no merged node to compare against, the question is still answered with no.
            EXPECT_FALSE(TRENodeFactory::IsVirtualApplicationsNode(fLocal));
        }
        // Nil in the cases where nothing was made, so the check after Finalize also covers a nil
        // node.
        const TRENode made = TRENodeFactory::VirtualApplications();
        // The next case can only build nodes from its own folders once these are gone. Drain then
        // runs the pending work before the case's folders are removed at the end of the loop body.
        TApplicationsNode::Finalize();
        EXPECT_FALSE(TApplicationsNode::IsApplicationsNode(made));
        Drain();
    }
}

// The handles taken before Finalize stay in the test's hands, but the class no longer recognises
// them. Code that keeps such a handle across Finalize must ask the factory again, and the answer
// is then a different node.
TEST_F(ApplicationsNodeTest, FinalizeLetsBothNodesGoAndALaterRequestMakesNewOnes) {
    const TRENode applications = TRENodeFactory::VirtualApplications();
    const TRENode utilities = TRENodeFactory::VirtualUtilities();
    ASSERT_TRUE(applications && utilities);
    TApplicationsNode::Finalize();
    EXPECT_FALSE(TApplicationsNode::IsApplicationsNode(applications));
    EXPECT_FALSE(TUtilitiesNode::IsUtilitiesNode(utilities));
    TApplicationsNode::Finalize(); // a second call changes nothing
    const TRENode again = TRENodeFactory::VirtualApplications();
    ASSERT_TRUE(again);
    EXPECT_NE(again, applications);
    EXPECT_TRUE(TApplicationsNode::IsApplicationsNode(again));
}

// The first observer starts before the list is built and sees the start and the completion, once
// each and in that order. One that starts afterwards gets neither, so it must not wait for a
// completion.
TEST_F(ApplicationsNodeTest, OpenSyncIsAnnouncedOnlyToObserversThatCameBeforePopulation) {
    const TRENode applications = TRENodeFactory::VirtualApplications();
    ASSERT_TRUE(applications);
    auto first = ObservePopulated(applications, "apps");
    const std::vector<std::string> calls = first->Calls();
    const auto started = std::find(calls.begin(), calls.end(), "NodeOpenSyncStarted(apps)");
    const auto completed = std::find(calls.begin(), calls.end(), "NodeOpenSyncCompleted(apps)");
    // Without this, a missing start would make the comparison below meaningless. ObservePopulated
    // has already checked that the completion is there.
    ASSERT_NE(started, calls.end());
    EXPECT_LT(started, completed);
    EXPECT_EQ(Count(calls, "NodeOpenSyncStarted(apps)"), 1u);

    auto later = MakeShared<RecordingObserver>(fLabels);
    ASSERT_EQ(later->StartObservingNode(applications, 3), kNodeNoErr);
    // This wait is meant to run out: the condition turns true only if the late observer gets one
    // of the two calls. The short limit gives a wrong announcement time to arrive.
    EXPECT_FALSE(rovantest::SpinMainRunLoopUntil(
        [&] {
            const auto c = later->Calls();
            return Count(c, "NodeOpenSyncStarted(apps)") + Count(c, "NodeOpenSyncCompleted(apps)") > 0;
        },
        0.3));
    EXPECT_EQ(Count(first->Calls(), "NodeOpenSyncCompleted(apps)"), 1u) << "completion is announced once";
}

// Another program adds an application while the list is being built: the addition waits and is
// delivered after the completion; a metadata change before population is dropped.
TEST_F(ApplicationsNodeTest, EarlyAdditionsAreDeliveredAfterPopulationAndOtherEarlyEventsDropped) {
    const TRENode applications = TRENodeFactory::VirtualApplications();
    ASSERT_TRUE(applications);
    fLabels.Set(applications, "apps");
    TAggregateNode* aggregate = TCustomNode::FindWithType<TAggregateNode>(applications);
    ASSERT_TRUE(aggregate);
    // Must come before the observer starts, since starting it sets off the population; held in
    // this order, the population queues behind the semaphore.
    HeldAggregateQueue held;
    auto observer = MakeShared<RecordingObserver>(fLabels);
    ASSERT_EQ(observer->StartObservingNode(applications, 3), kNodeNoErr);

    // Joined at once, so the file exists before the next line asks for its node.
    std::thread([&] { fDir.file("sysapps/Delta"); }).join();
    const TRENode delta = NodeAt(fDir / "sysapps/Delta");
    // The label has to be in place before the run loop turns and the event is recorded, or the
    // call would read "NodeAdded(sys,?)".
    fLabels.Set(delta, "Delta");
    // The observer watches the sources too: once it has the source's event, so has the node.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return Count(observer->Calls(), "NodeAdded(sys,Delta)") == 1; }, 30.0));
    // Sent straight to the aggregate with the system folder as its source, the way a source's
    // event reaches it. Unlike the addition it is not kept for later; the loop at the end checks
    // that no observer ever got it.
    aggregate->DispatchNodeEvent(TNodeEvent(fSystem, delta, kNodeEventMDAttributesChanged, 0));
    EXPECT_FALSE(aggregate->IsPopulated());
    // The source's own event has been seen at this point, so a zero here means that the aggregate
    // is holding the addition back.
    EXPECT_EQ(Count(observer->Calls(), "NodeAdded(apps,Delta)"), 0u);

    held.Release();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return Count(observer->Calls(), "NodeAdded(apps,Delta)") == 1; }, 30.0));
    const std::vector<std::string> calls = observer->Calls();
    // Both calls are known to be in the list, so comparing their positions gives the order of
    // delivery.
    EXPECT_LT(std::find(calls.begin(), calls.end(), "NodeOpenSyncCompleted(apps)"),
              std::find(calls.begin(), calls.end(), "NodeAdded(apps,Delta)"));
    // Lets events still on their way arrive, so that the absence checked next means something.
    Drain();
    for (const std::string& call : observer->Calls())
        EXPECT_EQ(call.find("NodeMDAttrChanged"), std::string::npos) << call;
    // Delta was on disk before the held population ran, so both the listing and the delayed
    // addition can bring it in. It must still appear only once.
    EXPECT_EQ(Count(ChildNames(applications), "Delta"), 1u);
}

// The events of the real Utilities folders: a file added to the system one reaches the observers
// of the Utilities node; deleting the local one reaches those of the Applications node as the
// deletion of the merged Utilities node.
TEST_F(ApplicationsNodeTest, UtilitiesFolderEventsReachTheMergedNodes) {
    const TRENode applications = TRENodeFactory::VirtualApplications();
    const TRENode utilities = TRENodeFactory::VirtualUtilities();
    ASSERT_TRUE(applications && utilities);
    auto appsObserver = ObservePopulated(applications, "apps");
    auto utilObserver = ObservePopulated(utilities, "util");

    std::thread([&] { fDir.file("sysapps/Utilities/Terminal"); }).join();
    // Waits for the child list first and then for the observer's call, because the two need not
    // change at the same moment.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            const auto names = ChildNames(utilities);
            return std::count(names.begin(), names.end(), "Terminal") == 1;
        },
        30.0));
    // (The new file has no label: it had no node when the event was recorded.)
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return Count(utilObserver->Calls(), "NodeAdded(util,?)") == 1; }, 30.0));

    // Only the local folder goes. "NodeDeleted(apps,util)" is therefore sent although the merged
    // node remains a child, so a receiver cannot take this event as proof that the node has left
    // the list.
    std::thread([&] { std::filesystem::remove_all(fDir / "Applications/Utilities"); }).join();
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return Count(appsObserver->Calls(), "NodeDeleted(apps,util)") == 1; }, 30.0));
    // The merged node stays among the Applications children (the system one is still there).
    const TRENodeVector children = Children(applications);
    EXPECT_EQ(std::count(children.begin(), children.end(), utilities), 1);
}

// An event naming a real Utilities folder among other children becomes two: the merged Utilities
// node's, and one with the other children, in order.
TEST_F(ApplicationsNodeTest, AnEventWithAUtilitiesFolderAndOthersIsSplitInTwo) {
    const TRENode applications = TRENodeFactory::VirtualApplications();
    const TRENode utilities = TRENodeFactory::VirtualUtilities();
    ASSERT_TRUE(applications && utilities);
    auto observer = ObservePopulated(applications, "apps");
    // Without an observer of its own the Utilities node has no label yet, and the expected calls
    // below name it.
    fLabels.Set(utilities, "util");
    const TRENode beta = NodeAt(fDir / "Applications/Beta");
    const TRENode shared = NodeAt(fDir / "Applications/Shared");
    fLabels.Set(beta, "Beta");
    fLabels.Set(shared, "Shared");
    // Drops the calls recorded during population, since the whole list is compared below.
    observer->Clear();
    // The event comes from the local folder and names the real Utilities folder between two other
    // children. In the recorded calls the source has become "apps" and the real folder the merged
    // node.
    TCustomNode::Find(applications)
        ->DispatchNodeEvent(TNodeEvent(fLocal,
                                       TRENodeVector{beta, NodeAt(fDir / "Applications/Utilities"), shared},
                                       kNodeEventChildChanged, 'labl'));
    Drain();
    // The Utilities call comes first although its folder was second in the event; Beta and Shared
    // keep their order. The property 'labl' is not carried over by either part and shows as 0,
    // whereas the unsplit event further down keeps it.
    EXPECT_EQ(observer->Calls(),
              (std::vector<std::string>{"NodeChanged(apps,util,0)", "NodeChanged(apps,Beta,0)",
                                        "NodeChanged(apps,Shared,0)"}));
    // An event of the local folder without a Utilities folder goes the aggregate's way.
    observer->Clear();
    TCustomNode::Find(applications)
        ->DispatchNodeEvent(TNodeEvent(fLocal, beta, kNodeEventChildChanged, 'labl'));
    Drain();
    EXPECT_EQ(observer->Calls(), (std::vector<std::string>{"NodeChanged(apps,Beta,'labl')"}));
}

TEST_F(ApplicationsNodeTest, ARenameResortsTheChildUnderCUtf8) {
    // The locale the Unicode library takes from C.UTF-8.
    const rovantest::ScopedDefaultLocale locale("en_US_POSIX");
    // Run after the locale has been switched, so that the comparator is prepared for the order
    // this test expects.
    PrepareOptimizedComparator();
    const TRENode applications = TRENodeFactory::VirtualApplications();
    ASSERT_TRUE(applications);
    auto observer = ObservePopulated(applications, "apps");
    // Makes sure that the child starts at the front, so that finding it at the back later proves a
    // move.
    ASSERT_EQ(ChildNames(applications).front(), "Alpha");
    std::thread([&] { std::filesystem::rename(fDir / "sysapps/Alpha", fDir / "sysapps/Zulu"); }).join();
    EXPECT_TRUE(
        rovantest::SpinMainRunLoopUntil([&] { return ChildNames(applications).back() == "Zulu"; }, 30.0));
    // Only the renamed child changes place: it goes from first to last and the other five keep
    // their order.
    EXPECT_EQ(ChildNames(applications),
              (std::vector<std::string>{"Beta", "Gamma", "Shared", "Shared", "Utilities", "Zulu"}));
}

// -- The aggregate's own rules, on test folders

// A source whose sizes the test sets.
class TSizedFolder : public TEmptyCustomNode {
public:
    // The fields are read on each call, so a test can change a source's size after the aggregate
    // is populated. A value of -1 stands for unknown.
    int64_t GetPhysicalSizeAsync() const override { return physical; }
    int64_t GetLogicalSizeAsync() const override { return logical; }
    int64_t GetDeepVisibleItemCount() const override { return items; }
    int64_t physical = 0;
    int64_t logical = 0;
    int64_t items = 0;
};

// Adds only a nil parent and a fixed name, so the sources, merging, events and drops under test
// are TAggregateNode's own. It is made from the list of sources and then the primary folder, which
// need not be one of the sources.
class TTestAggregate : public TAggregateNode {
public:
    TRENode GetParent() const override { return TRENode(); }
    TString Name() const override { return TString("merged"); }

protected:
    using TAggregateNode::TAggregateNode;
};

// A drop of the nodes the test sets.
class TTestDrop : public TDropOperation {
public:
    TRENodeVector AllNodes() const override { return dragged; }
    TRENodeVector dragged;
};

class AggregateNodeTest : public NodeEventsTest {
protected:
    void SetUp() override {
        NodeEventsTest::SetUp();
        fDir.tree({"one/", "one/a", "one/b", "two/", "two/c", "two/inner/", "two/inner/deep"});
        fOne = NodeAt(fDir / "one");
        fTwo = NodeAt(fDir / "two");
    }
    // Starts a new observer on each call, so the count of one completion holds for that observer
    // alone even though the label "agg" is reused. A failed ASSERT in here leaves only this
    // helper, and the calling test carries on.
    void WaitPopulated(const TRENode& node) {
        auto observer = MakeShared<RecordingObserver>(fLabels);
        fObservers.push_back(observer);
        fLabels.Set(node, "agg");
        ASSERT_EQ(observer->StartObservingNode(node, 3), kNodeNoErr);
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
            [&] { return Count(observer->Calls(), "NodeOpenSyncCompleted(agg)") == 1; }, 30.0));
    }
    rovantest::TempDir fDir;
    TRENode fOne, fTwo;
    // Keeps the observers alive until the test ends, so nodes go on being observed after
    // WaitPopulated returns.
    std::vector<std::shared_ptr<RecordingObserver>> fObservers;
};

// Each measure is the sum over the sources, here 100 + 20, 90 + 10 and 3 + 2, but is -1 until the
// node is populated or while one source answers -1.
TEST_F(AggregateNodeTest, SizesAreUnknownUntilPopulatedAndWhileAnySourceIsUnknown) {
    auto [a, sizedA] = TCustomNode::MakeInstance<TSizedFolder>();
    auto [b, sizedB] = TCustomNode::MakeInstance<TSizedFolder>();
    auto [node, aggregate] = TCustomNode::MakeInstance<TTestAggregate>(TRENodeVector{a, b}, a);
    sizedA->physical = 100;
    sizedA->logical = 90;
    sizedA->items = 3;
    sizedB->physical = 20;
    sizedB->logical = 10;
    sizedB->items = 2;
    // These reads must come before WaitPopulated; both sources already know their sizes, so the -1
    // is due to the missing population alone.
    EXPECT_EQ(node.GetPhysicalSizeAsync(), -1) << "before population";
    EXPECT_EQ(aggregate->GetDeepVisibleItemCount(), -1);
    WaitPopulated(node);
    EXPECT_EQ(aggregate->GetPhysicalSizeAsync(), 120);
    EXPECT_EQ(aggregate->GetLogicalSizeAsync(), 100);
    EXPECT_EQ(aggregate->GetDeepVisibleItemCount(), 5);
    // One source loses its physical size and the other its item count. Both of those totals become
    // -1 while the logical size stays 100, so each measure is judged separately. Simply adding
    // would give 100 - 1 = 99, which looks like a real size.
    sizedB->physical = -1;
    sizedA->items = -1;
    EXPECT_EQ(aggregate->GetPhysicalSizeAsync(), -1);
    EXPECT_EQ(aggregate->GetLogicalSizeAsync(), 100);
    EXPECT_EQ(aggregate->GetDeepVisibleItemCount(), -1);

    // No sources (the primary folder only answers for the node itself).
    auto [empty, emptyAggregate] = TCustomNode::MakeInstance<TTestAggregate>(TRENodeVector{}, fOne);
    WaitPopulated(empty);
    // A populated node without sources has a known size of 0, which differs from the unknown -1.
    EXPECT_EQ(emptyAggregate->GetPhysicalSizeAsync(), 0);
    EXPECT_EQ(emptyAggregate->GetLogicalSizeAsync(), 0);
    EXPECT_EQ(emptyAggregate->GetDeepVisibleItemCount(), 0);
    EXPECT_TRUE(ChildNames(empty).empty());
}

// Own children are the direct children of any source, here "one/a". "two/inner/deep" lies one
// level further down and does not count, although the aggregate is its ancestor.
TEST_F(AggregateNodeTest, ADropOfItsOwnChildrenIsRefusedAndAnyOtherHandedToThePrimaryFolder) {
    auto [node, aggregate] = TCustomNode::MakeInstance<TTestAggregate>(TRENodeVector{fOne, fTwo}, fTwo);
    WaitPopulated(node);
    TTestDrop own;
    own.dragged = {NodeAt(fDir / "one/a")};
    TTestDrop deeper;
    deeper.dragged = {NodeAt(fDir / "two/inner/deep")};
    TTestDrop outside;
    // Must live as long as the drop that holds its file.
    rovantest::TempDir elsewhere;
    outside.dragged = {NodeAt(elsewhere.file("x"))};

    EXPECT_TRUE(aggregate->IsParentOfAny(own.dragged));
    EXPECT_FALSE(aggregate->IsParentOfAny(deeper.dragged)) << "a grandchild is not a child";
    EXPECT_FALSE(aggregate->IsParentOfAny(outside.dragged));
    // Ancestry reaches through the sources to any depth, unlike the parent test above.
    EXPECT_TRUE(aggregate->IsAncestorOf(NodeAt(fDir / "two/inner/deep")));
    EXPECT_TRUE(aggregate->IsOrIsAncestorOf(node));
    EXPECT_TRUE(aggregate->IsParentOfAny(TRENodeVector{node})) << "an aggregate inside itself";

    // Over the aggregate, its own children get action 8; with the option key, or elsewhere, the
    // primary folder's answer (a forced copy with the option key; without keys none, since the
    // test's drop carries no pasteboard the decision reads).
    TDropOperation::SetDropStateForTesting(node, 0);
    EXPECT_EQ(aggregate->DropAction(own, 0), 8);
    EXPECT_EQ(aggregate->DropAction(own, 0x800), 6);
    EXPECT_EQ(aggregate->DropAction(outside, 0), 0);
    TDropOperation::SetDropStateForTesting(TRENode(), 0);
    EXPECT_EQ(aggregate->DropAction(own, 0), 0) << "not over the aggregate";

    // Receiving: refused (6) and ended as received; with the option key handed on to the primary
    // folder, which ends nothing.
    struct Case {
        const char* what;
        // A reference, so the drops declared above have to outlive the table.
        const TTestDrop& drop;
        short modifiers;
        bool refused;
    };
    const Case cases[] = {
        {"its own children", own, 0, true},
        {"its own children with the option key", own, 0x800, false},
        {"items from elsewhere", outside, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDropOperation::SetDropStateForTesting(node, c.modifiers);
        // Set again for each case, because a refused drop clears it. Both paths return
        // kDropNotHandled, so this flag is the only thing here that tells a refusal from a drop
        // handed on.
        TDragOperation::SetInTrackDragLoopForTesting(true);
        EXPECT_EQ(aggregate->ReceiveDrag(const_cast<TTestDrop&>(c.drop), nullptr, true),
                  TDropOperation::kDropNotHandled);
        EXPECT_EQ(TDragOperation::InTrackDragLoop(), !c.refused);
    }
    // The drop state and the drag flag are not part of this fixture, so they are put back for the
    // tests that follow.
    TDropOperation::SetDropStateForTesting(TRENode(), 0);
    TDragOperation::SetInTrackDragLoopForTesting(false);
}

TEST_F(AggregateNodeTest, TwoSourcesMergeInDisplayOrderAndTheEarlierSourceAnswersFindChild) {
    rovantest::TempDir dir;
    dir.tree({"x/", "x/same", "x/b", "y/", "y/same", "y/a"});
    const TRENode x = NodeAt(dir / "x");
    const TRENode y = NodeAt(dir / "y");
    // The primary folder is the second source on purpose: "same" must still be found in x, which
    // shows that the source order decides and not the primary folder.
    auto [node, aggregate] = TCustomNode::MakeInstance<TTestAggregate>(TRENodeVector{x, y}, y);
    // A count before population fills the list without making the node populated.
    EXPECT_EQ(aggregate->ChildrenCount(0), 0) << "no blocking population of a node that is not a singleton";
    EXPECT_FALSE(aggregate->IsPopulated());
    WaitPopulated(node);
    // The names of both folders are sorted as one list: "a" from y comes before "b" from x, and
    // each "same" is kept.
    EXPECT_EQ(ChildNames(node), (std::vector<std::string>{"a", "b", "same", "same"}));
    EXPECT_EQ(aggregate->ChildrenCount(0), 4);
    EXPECT_EQ(node.FindChild(TString("same")), NodeAt(dir / "x/same"));
    EXPECT_EQ(aggregate->FileOpNode(), y);
    IconSpatialData spatial{};
    // The folders have been merged, but the aggregate itself has no spatial data to give.
    EXPECT_EQ(aggregate->GetSpatialData(spatial), kNodePropertyNotFoundErr);
}

// Off the main thread a request for an iterator blocks until the list is complete or the cancel
// flag is set. The queue is held throughout, so the worker can only get out by way of the flag.
TEST_F(AggregateNodeTest, AWaitingIteratorOffTheMainThreadEndsWhenCancelledTsan) {
    auto [node, aggregate] = TCustomNode::MakeInstance<TTestAggregate>(TRENodeVector{fOne, fTwo}, fTwo);
    HeldAggregateQueue held;
    // Atomic because the worker and the main thread use both flags at the same time.
    std::atomic<bool> cancel{false};
    std::atomic<bool> returned{false};
    // A plain bool is enough, since it is read only after the join. It starts as true so that only
    // a null iterator turns it false.
    bool gotIterator = true;
    std::thread worker([&] {
        gotIterator = aggregate->NewIterator(nullptr, 0, 0, &cancel) != nullptr;
        returned = true;
    });
    // Expected to time out: a worker that returned here would not have waited at all.
    EXPECT_FALSE(rovantest::WaitUntil([&] { return returned.load(); }, 0.2)) << "waits for the population";
    cancel = true;
    EXPECT_TRUE(rovantest::WaitUntil([&] { return returned.load(); }, 30.0));
    worker.join();
    EXPECT_FALSE(gotIterator);
    // The main thread never waits: it gets the current (empty) list at once.
    EXPECT_TRUE(aggregate->NewIterator(nullptr, 0, 0, &cancel));
    held.Release();
    (void)node;
}

} // namespace
