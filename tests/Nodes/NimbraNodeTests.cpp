// The cloud drive root node and its placeholder, over real temporary folders that stand for the
// cloud storage (the mobile-documents folder, the cloud documents folder and the libraries
// container, set through the cloud test hooks) with the account's states set by the tests.
#include "Cloud/NimbraDrivePredicates.h"
#include "Cloud/RV_TNimbraAccountManager.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Nodes/TRENodeIterator.h"
#include "Platform/Object/KFCollections.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/TDropOperation.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

using namespace nodetest;

namespace {

// A stand-in mobile-documents folder whose sizes the test chooses.
class TSizedCloudRoot : public TEmptyCustomNode {
public:
    int64_t GetPhysicalSizeAsync() const override { return fPhysical; }
    int64_t GetLogicalSizeAsync() const override { return fLogical; }
    int64_t fPhysical = 0;
    int64_t fLogical = 0;
};

// A drop of the given nodes.
class TNimbraTestDrop : public TDropOperation {
public:
    explicit TNimbraTestDrop(TRENodeVector nodes) : fNodes(std::move(nodes)) {}
    TRENodeVector AllNodes() const override { return fNodes; }

private:
    TRENodeVector fNodes;
};

class NimbraNode : public NodeFactoryTest {
protected:
    void SetUp() override {
        // Desktop exists before the factory looks it up.
        std::filesystem::create_directories(rovantest::TestHome() / "Desktop");
        NodeFactoryTest::SetUp();
        // The container's ".hidden" is there from the start: only its contents change.
        fDir.tree({"Mobile/com~meridane~Vaultine/Notes.txt", "Mobile/Libraries/Alpha/",
                   "Mobile/Libraries/Beta/", "Mobile/Libraries/.hidden"});
        fMobile = NodeAt(fDir / "Mobile");
        fDocuments = NodeAt(fDir / "Mobile/com~meridane~Vaultine");
        fContainer = NodeAt(fDir / "Mobile/Libraries");
        fAlpha = NodeAt(fDir / "Mobile/Libraries/Alpha");
        fBeta = NodeAt(fDir / "Mobile/Libraries/Beta");
        fNotes = NodeAt(fDir / "Mobile/com~meridane~Vaultine/Notes.txt");
        SetCloudFoldersForTesting({fMobile, fDocuments, fContainer});
        RV_TNimbraAccountManager::StateForTesting state;
        state.showNimbraDriveContent = true;
        state.desktopIsInTheCloud = true;
        RV_TNimbraAccountManager::SetStateForTesting(state);
        fLabels.Set(fAlpha, "Alpha");
        fLabels.Set(fBeta, "Beta");
        fLabels.Set(fNotes, "Notes");
    }
    void TearDown() override {
        fRecorder.reset();
        NodeFactoryTest::TearDown();
        SetCloudFoldersForTesting({});
        RV_TNimbraAccountManager::SetStateForTesting({});
    }

    // The root, with a recorder observing it (node, children and their properties).
    TRENode Root() {
        const TRENode root = TNimbraNode::LiveNimbraNode();
        fLabels.Set(root, "root");
        if (!fRecorder) {
            fRecorder = MakeShared<RecordingObserver>(fLabels);
            fRecorder->StartObservingNode(root, 7);
        }
        return root;
    }
    // The root's children as labels, through the node layer's iterator.
    std::string Children(const TRENode& node) {
        TRENodeIterator iterator(node, FetchProperties(0), kIterateOverVisible);
        TRENodeVector children;
        for (const TRENode& child : iterator)
            children.push_back(child);
        return fLabels(children);
    }
    // The libraries as sorted labels (the container lists them in directory order).
    std::string Libraries() {
        std::vector<std::string> names;
        for (const TRENode& library : TNimbraNode::TheOriginalNimbraLibraries())
            names.push_back(fLabels(library));
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string& name : names)
            out += (out.empty() ? "" : ",") + name;
        return out;
    }
    std::vector<std::string> Calls() {
        Drain();
        return fRecorder->Calls();
    }

    rovantest::TempDir fDir;
    TRENode fMobile, fDocuments, fContainer, fAlpha, fBeta, fNotes;
    std::shared_ptr<RecordingObserver> fRecorder;
};

} // namespace

TEST_F(NimbraNode, TheRootListsTheLibrariesBeforeTheDocumentsAndAnswersAsTheCloudDrive) {
    const TRENode root = Root();
    ASSERT_TRUE(root);
    EXPECT_EQ(TNimbraNode::LiveNimbraNode(), root) << "one root for the process";
    EXPECT_TRUE(TNimbraNode::IsLiveNimbraNode(root));
    EXPECT_FALSE(TNimbraNode::IsLiveNimbraNode(fDocuments));
    EXPECT_FALSE(TNimbraNode::IsLiveNimbraNode(TRENode()));
    EXPECT_TRUE(TNimbraNode::IsAnNimbraDriveNode(root));
    EXPECT_FALSE(TNimbraNode::IsAnNimbraDriveNode(fDocuments));
    const std::string children = Children(root);
    EXPECT_TRUE(children == "[Alpha,Beta,Notes]" || children == "[Beta,Alpha,Notes]") << children;
    EXPECT_EQ(Libraries(), "Alpha,Beta");
    EXPECT_EQ(root.GetSource(), fDocuments);
    EXPECT_FALSE(root.GetParent());
    EXPECT_EQ(root.Name(), TNimbraNode::NimbraName());
    const TCustomNode* custom = TCustomNode::Find(root);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->CloudLibrariesContainer(), fContainer);
    EXPECT_EQ(custom->ViewSettingsRegID(), TCustomNode::RegistryID(340));
    EXPECT_EQ(custom->GetPermissions(0xffffffffu) & ~0xffeddc04u, 0u);

    // The extended list settings live with the root's own settings, not on the documents folder.
    TCustomNode* writable = TCustomNode::Find(root);
    TAutoRef<KFMutableDictionaryRef> settings(KFDictionaryCreateMutable(0));
    KFDictionarySetValue(settings.get(), KFSTR("width"), KFSTR("wide"));
    EXPECT_EQ(writable->SetExtendedListViewSettings('lsvP', settings.get()), kNodeNoErr);
    TRef<KFMutableDictionaryRef> read;
    EXPECT_EQ(custom->GetExtendedListViewSettings('lsvP', read), kNodeNoErr);
    ASSERT_TRUE(read);
    EXPECT_TRUE(KFEqual(KFDictionaryGetValue(read.get(), KFSTR("width")), KFSTR("wide")));

    // A dragged cloud library container gets code 8; a plain file the documents folder's answer.
    const TRENode libraryContainer = VirtualNode("Pages", 0x1000000000000ull);
    EXPECT_EQ(custom->DropAction(TNimbraTestDrop({fNotes, libraryContainer}), 0), 8);
    TNimbraTestDrop plain({fNotes});
    EXPECT_EQ(custom->DropAction(plain, 0), plain.AcceptableDropActionsForNode(fDocuments, 0, unsigned(-1)));
}

TEST_F(NimbraNode, WithContentHiddenThePlaceholderStandsInAndAnEarlierRootStaysAlive) {
    const TRENode root = Root();
    RV_TNimbraAccountManager::StateForTesting hidden;
    RV_TNimbraAccountManager::SetStateForTesting(hidden);
    const TRENode placeholder = TNimbraNode::LiveNimbraNode();
    ASSERT_TRUE(placeholder);
    EXPECT_NE(placeholder, root);
    EXPECT_EQ(TNimbraNode::LiveNimbraNode(), placeholder) << "made once";
    EXPECT_TRUE(TNimbraNode::IsLiveNimbraNode(placeholder));
    EXPECT_TRUE(TNimbraNode::IsLiveNimbraNode(root)) << "the root made earlier stays";
    EXPECT_TRUE(TNimbraNode::IsAnNimbraDriveNode(placeholder));
    EXPECT_EQ(placeholder.Name(), TNimbraNode::NimbraName());
    EXPECT_EQ(Children(placeholder), "[]");
    const TCustomNode* custom = TCustomNode::Find(placeholder);
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->DropAction(TNimbraTestDrop({fNotes}), 0), 0);
    EXPECT_EQ(custom->NodeIs(~NodeKindFlags(0)) & 0x8000000, 0u);
    EXPECT_NE(custom->NodeIs(~NodeKindFlags(0)), 0u);
    EXPECT_EQ(custom->GetPermissions(0xffffffffu), 0x7fed0c00u);
}

TEST_F(NimbraNode, WithoutACloudDocumentsFolderThereIsNoRootAndNothingIsKept) {
    SetCloudFoldersForTesting({fMobile, TRENode(), fContainer});
    EXPECT_FALSE(TNimbraNode::LiveNimbraNode());
    SetCloudFoldersForTesting({fMobile, fDocuments, fContainer});
    EXPECT_TRUE(TNimbraNode::LiveNimbraNode()) << "a later call tries again";
}

TEST_F(NimbraNode, ALibraryHiddenByVisibilityLeavesAndComesBackAtTheEnd) {
    const TRENode root = Root();
    // Another program hides the library through the container's ".hidden" and shows it again.
    const auto writeHidden = [&](const char* names) {
        std::thread([&] { fDir.file("Mobile/Libraries/.hidden", names); }).join();
    };
    writeHidden("Alpha\n");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        TNodeEventHandler::HandleNodeEvents();
        return Libraries() == "Beta";
    }));
    writeHidden("");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        TNodeEventHandler::HandleNodeEvents();
        return Libraries() == "Alpha,Beta";
    }));
    EXPECT_EQ(TNimbraNode::TheOriginalNimbraLibraries(), (TRENodeVector{fBeta, fAlpha}))
        << "appended at the end";
    EXPECT_EQ(Children(root), "[Beta,Alpha,Notes]");
}

TEST_F(NimbraNode, ChangesOfTargetsAndRootSizesReachObserversAsChangesOfTheCloudDrive) {
    Root();
    const TRENode desktop = TRENodeFactory::DesktopFolderNode(true);
    ASSERT_TRUE(desktop);
    fLabels.Set(desktop, "Desktop");
    Calls();
    fRecorder->Clear();

    struct Case {
        TRENode node;
        unsigned int property;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        // A library's target changed: a change of that library among the root's children. Here
        // each library is its own target, so it is heard twice: once as a change among the
        // container's children, once as the change of the library's target.
        {fBeta, 'pnam', {"NodeChanged(root,Beta,'pnam')", "NodeChanged(root,Beta,'pnam')"}},
        // The sizes of a cloud root: the cloud drive's own size changed.
        {desktop, 'phys', {"NodeChanged(root,root,'phys')"}},
        {fMobile, 'logs', {"NodeChanged(root,root,'logs')"}},
        // Anything else of a root is not the cloud drive's.
        {desktop, 'pnam', {}},
    };
    for (const Case& c : cases) {
        fRecorder->Clear();
        TNodeEventHandler::SendNodeEvent(TNodeEvent(c.node, c.node, kNodeEventChanged, c.property));
        EXPECT_EQ(Calls(), c.heard) << fLabels(c.node) << " " << Code(c.property);
    }
}

TEST_F(NimbraNode, TheContainersOpenSyncRelistsTheLibrariesAndAnnouncesOnlyTheDifferences) {
    Root();
    Calls();
    struct Case {
        const char* hidden; // the container's ".hidden"
        std::string libraries;
        std::vector<std::string> announced;
    };
    const Case cases[] = {
        {"Alpha\n", "Beta", {"NodeDeleted(root,Alpha)"}},
        {"Alpha\n", "Beta", {}},
        {"Beta\n", "Alpha", {"NodeAdded(root,Alpha)", "NodeDeleted(root,Beta)"}},
    };
    for (const Case& c : cases) {
        std::thread([&] { fDir.file("Mobile/Libraries/.hidden", c.hidden); }).join();
        // The library has read the new ".hidden" for both (its events wait in the queue,
        // undelivered).
        const bool alphaShown = std::string(c.hidden) != "Alpha\n";
        const bool betaShown = std::string(c.hidden) != "Beta\n";
        ASSERT_TRUE(rovantest::WaitUntil(
            [&] { return fAlpha.IsVisible() == alphaShown && fBeta.IsVisible() == betaShown; }, 30.0));
        fRecorder->Clear();
        // The announcements are made at once, on the main thread, before the library's events
        // about the change are delivered (they change nothing more when they are).
        TNodeEventHandler::SendNodeEvent(TNodeEvent(fContainer, fContainer, kNodeEventOpenSyncCompleted, 0));
        std::vector<std::string> announced;
        for (const std::string& call : fRecorder->Calls())
            if (call.rfind("NodeAdded", 0) == 0 || call.rfind("NodeDeleted", 0) == 0)
                announced.push_back(call);
        EXPECT_EQ(announced, c.announced) << c.libraries;
        EXPECT_EQ(Libraries(), c.libraries);
        Drain();
    }
}

TEST_F(NimbraNode, ALibraryMadeOrRemovedOnDiskByAnotherThreadJoinsOrLeavesTheLibraries) {
    const TRENode root = Root();
    Calls();
    std::thread([&] { std::filesystem::create_directory(fDir / "Mobile/Libraries/Gamma"); }).join();
    const TRENode gamma = NodeAt(fDir / "Mobile/Libraries/Gamma");
    fLabels.Set(gamma, "Gamma");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        TNodeEventHandler::HandleNodeEvents();
        const TRENodeVector libraries = TNimbraNode::TheOriginalNimbraLibraries();
        return std::find(libraries.begin(), libraries.end(), gamma) != libraries.end();
    }));
    EXPECT_EQ(Libraries(), "Alpha,Beta,Gamma");
    EXPECT_EQ(TNimbraNode::TheOriginalNimbraLibraries().back(), gamma) << "appended";
    const std::vector<std::string> calls = Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "NodeAdded(root,Gamma)"), calls.end())
        << ::testing::PrintToString(calls);

    // Removed on disk: gone from the libraries.
    std::thread([&] { std::filesystem::remove(fDir / "Mobile/Libraries/Alpha"); }).join();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        TNodeEventHandler::HandleNodeEvents();
        return Libraries() == "Beta,Gamma";
    }));
    (void)root;
}

TEST_F(NimbraNode, TheTotalSizeIsTheSumOfTheRootsAndUnknownWhileOneIsUnknown) {
    auto sized = TCustomNode::MakeInstance<TSizedCloudRoot>();
    SetCloudFoldersForTesting({sized.first, fDocuments, fContainer});
    RV_TNimbraAccountManager::StateForTesting state;
    state.showNimbraDriveContent = true; // Desktop and Documents stay out of the cloud
    RV_TNimbraAccountManager::SetStateForTesting(state);
    const TRENode root = Root();
    struct Case {
        int64_t physical, logical;
        int64_t expectPhysical, expectLogical;
    };
    for (const Case& c : {Case{100, 250, 100, 250}, Case{-1, 7, -1, 7}, Case{0, -1, 0, -1}}) {
        sized.second->fPhysical = c.physical;
        sized.second->fLogical = c.logical;
        EXPECT_EQ(root.GetPhysicalSizeAsync(), c.expectPhysical);
        EXPECT_EQ(root.GetLogicalSizeAsync(), c.expectLogical);
    }
}

TEST_F(NimbraNode, AWaitOffTheMainThreadEndsWithTheCancelFlagAndFinalizeRunsOnce) {
    const TRENode root = Root();
    const TCustomNode* custom = TCustomNode::Find(root);
    ASSERT_NE(custom, nullptr);
    std::atomic<bool> cancelled{true};
    std::atomic<bool> running{false};
    bool noIterator = false;
    bool iterator = false;
    std::thread([&] {
        noIterator =
            custom->NewIterator(nullptr, FetchProperties(0), kIterateOverVisible, &cancelled) == nullptr;
        iterator = custom->NewIterator(nullptr, FetchProperties(0), kIterateOverVisible, &running) != nullptr;
    }).join();
    EXPECT_TRUE(noIterator) << "a cancelled wait yields no iterator";
    EXPECT_TRUE(iterator) << "the listing is complete: no wait";

    TNimbraNode::Finalize();
    EXPECT_FALSE(TNimbraNode::IsLiveNimbraNode(root));
    EXPECT_TRUE(TNimbraNode::TheOriginalNimbraLibraries().empty());
    TNimbraNode::Finalize(); // a second one does nothing
    Drain();
    const TRENode again = TNimbraNode::LiveNimbraNode();
    EXPECT_TRUE(again);
    EXPECT_TRUE(TNimbraNode::IsLiveNimbraNode(again));
    EXPECT_EQ(Libraries(), "Alpha,Beta");
}
