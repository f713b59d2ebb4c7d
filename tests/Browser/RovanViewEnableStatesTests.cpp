// The guts' enable state of items: the host's asynchronous answers (one query per prefetch batch,
// drawn dimmed until answered, one 'EnSt' node-changed event per item whose answer changed,
// stale generations dropped), the synchronous enable forms, the save panel's cloud library rule
// and the package question, on real folders.
#include "Browser/RVBrowserOverlayStackViewController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Cloud/NimbraLibraryFolders.h"
#include "Nodes/TNodeEvent.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOSavePanel.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Public/RVLocationPopUp.h"
#include "Public/RVRovanView.h"
#include "Public/RVRovanViewDelegate.h"
#include "Shared/TRef.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Browser/RovanViewTestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "Shared/MakeShared.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Sel = RVRovanViewDelegateSelectors;

// A host that answers exactly the enable questions a test names. The asynchronous query is
// recorded (the file names of its records) and its handler kept, so that the test answers when
// and where it likes, or inside the send when `answerInsideSend` is set.
class EnableStatesTestHost : public QOObject, public RVRovanViewDelegate {
    QO_CLASS(EnableStatesTestHost, QOObject)
public:
    std::set<std::string> answers;
    std::vector<std::vector<std::string>> queries;
    std::vector<EnableItemsCompletionHandler> handlers;
    // Names the host enables; every other item is refused.
    std::set<std::string> enabledNames;
    bool answerInsideSend = false;
    std::vector<std::string> syncAsked; // "7:name", "4:name", "1:name"
    std::vector<std::string> packageAsked;
    bool keepsPackagesClosed = true;

    bool respondsToSelector(QOSel selector) const override {
        if (answers.count(selector.name())) return true;
        return QOObject::respondsToSelector(selector);
    }

    static std::string NameOf(QOURL* url) {
        QOString* name = url ? url->lastPathComponent() : nullptr;
        return name ? name->utf8() : std::string("(nil)");
    }

    QOArray* AnswersFor(QOArray* items) {
        QOMutableArray* out = QOMutableArray::mutableArray();
        for (size_t i = 0; i < items->count(); ++i) {
            auto* record = static_cast<QODictionary*>(items->objectAtIndex(i));
            auto* url = static_cast<QOURL*>(record->objectForKey(QOSTR("url")));
            out->addObject(QONumber::numberWithBool(enabledNames.count(NameOf(url)) > 0));
        }
        return out;
    }

    void rovanView_shouldEnableItems_completionHandler(RVRovanView* view, QOArray* items,
                                                       EnableItemsCompletionHandler handler) override {
        (void)view;
        std::vector<std::string> names;
        for (size_t i = 0; i < items->count(); ++i) {
            auto* record = static_cast<QODictionary*>(items->objectAtIndex(i));
            names.push_back(NameOf(static_cast<QOURL*>(record->objectForKey(QOSTR("url")))));
        }
        queries.push_back(names);
        if (answerInsideSend) {
            handler(AnswersFor(items));
            return;
        }
        items_.push_back(TQORef<QOArray>(items));
        handlers.push_back(std::move(handler));
    }
    // Answers a kept query (the last by default) as the host's names say.
    void Answer(size_t query) { handlers[query](AnswersFor(items_[query].get())); }
    void AnswerLast() { Answer(handlers.size() - 1); }

    bool rovanView_shouldEnableURL_itemIsContainer_itemIsPackage_pathExtension_itemStrataType_typeIdentifier(
        RVRovanView* view, QOURL* url, bool isContainer, bool isPackage, QOString* pathExtension, uint32_t fileType,
        QOString* typeIdentifier) override {
        (void)view, (void)isContainer, (void)isPackage, (void)fileType, (void)typeIdentifier;
        syncAsked.push_back("7:" + NameOf(url) + ":" + (pathExtension ? pathExtension->utf8() : "(nil)"));
        return enabledNames.count(NameOf(url)) > 0;
    }
    bool rovanView_shouldEnableURL_itemIsContainer_itemIsPackage(RVRovanView* view, QOURL* url, bool isContainer,
                                                                 bool isPackage) override {
        (void)view, (void)isContainer, (void)isPackage;
        syncAsked.push_back("4:" + NameOf(url));
        return enabledNames.count(NameOf(url)) > 0;
    }
    bool rovanView_shouldEnableURL(RVRovanView* view, QOURL* url) override {
        (void)view;
        syncAsked.push_back("1:" + NameOf(url));
        return enabledNames.count(NameOf(url)) > 0;
    }
    bool rovanView_showAsPackageForURL(RVRovanView* view, QOURL* url) override {
        (void)view;
        packageAsked.push_back(NameOf(url));
        return keepsPackagesClosed;
    }

private:
    std::vector<TQORef<QOArray>> items_;

protected:
    ~EnableStatesTestHost() override = default;
};

QO_DEFINE_CLASS(EnableStatesTestHost, QOObject)
QO_ADOPTS(RVRovanViewDelegate)
QO_END_CLASS

namespace {

constexpr const char* kEnableTestsHostIdentifier = "org.rovankit.tests.enablestates";

using EnStObserver = nodetest::RecordingObserverOf<>;

class RovanViewEnableStates : public ::testing::Test {
protected:
    void SetUp() override {
        fPreviousService = RVRovanViewGutsController::panelServiceBundleIdentifier();
        InsidePanelService(true);
        fView = rovantest::MakeRovanView(nullptr);
        fGuts = fView->controller();
        fHost = AdoptQORef(new EnableStatesTestHost);
        fHost->answers = {Sel::kShouldEnableItems};
        fView->setDelegate(fHost.get());
        fDir.tree({"folder/", "folder/a.txt", "folder/b.txt", "folder/c.txt", "folder/d/"});
        fFolder = Node("folder");
    }
    void TearDown() override {
        fView->setDelegate(nullptr);
        RVRovanViewGutsController::setPanelServiceBundleIdentifier(fPreviousService);
        RVRovanViewGutsController::ResetInProcessFlagForTesting();
        SetNimbraTestHooks(NimbraLibraryTestHooks{});
    }

    // The process is the panel service (its identifier the service's) or a host of its own.
    static void InsidePanelService(bool inside) {
        QOBundle::SetHostIdentity(QOString::stringWithUTF8String(kEnableTestsHostIdentifier), nullptr, nullptr);
        RVRovanViewGutsController::setPanelServiceBundleIdentifier(
            TString(inside ? kEnableTestsHostIdentifier : "org.rovankit.tests.otherservice"));
        RVRovanViewGutsController::ResetInProcessFlagForTesting();
    }

    TRENode Node(const std::string& rel) {
        return TRENode(rovantest::URLOf(fDir / rel));
    }

    std::shared_ptr<EnStObserver> ObserveFolder() {
        fLabels.Set(fFolder, "folder");
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d"})
            fLabels.Set(Node(std::string("folder/") + name), name);
        auto observer = MakeShared<EnStObserver>(fLabels);
        EXPECT_EQ(observer->StartObservingNode(fFolder, 0x3), kNodeNoErr);
        return observer;
    }

    nodetest::CustomNodeReleases fReleases;
    nodetest::Labels fLabels;
    rovantest::TempDir fDir;
    TString fPreviousService;
    TQORef<RVRovanView> fView;
    RVRovanViewGutsController* fGuts = nullptr;
    TQORef<EnableStatesTestHost> fHost;
    TRENode fFolder;
};

// One prefetch batch is one query of only the items without a known answer; until the answer
// comes every item reads disabled and dimmed; the answer redraws the enabled items with one
// 'EnSt' each and leaves the refused ones alone; known answers are never asked again.
TEST_F(RovanViewEnableStates, OneQueryPerBatchAndOneRedrawPerEnabledItem) {
    ASSERT_TRUE(fGuts->shouldRequestEnableStatesAsync());
    auto observer = ObserveFolder();
    const TRENode a = Node("folder/a.txt"), b = Node("folder/b.txt"), c = Node("folder/c.txt"), d = Node("folder/d");
    fHost->enabledNames = {"a.txt", "c.txt"};

    EXPECT_FALSE(fGuts->requestEnableStateForNodes({a, b, c}));
    ASSERT_EQ(fHost->queries.size(), 1u);
    EXPECT_EQ(fHost->queries[0], (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    // Until the answer comes the items read disabled and dimmed. A prefetched item not yet known
    // is asked once more, alone, by its first drawing; later drawings ask nothing.
    for (const TRENode& node : {a, b, c}) {
        EXPECT_TRUE(fGuts->panelDisableNode(node));
        EXPECT_TRUE(fGuts->nodeIsDimmed(node));
        EXPECT_TRUE(fGuts->panelDisableNode(node));
    }
    ASSERT_EQ(fHost->queries.size(), 4u);
    EXPECT_EQ(fHost->queries[3], (std::vector<std::string>{"c.txt"}));

    fHost->Answer(0);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return observer->Calls().size() >= 2; }));
    rovantest::SpinMainRunLoopFor(0.05);
    EXPECT_EQ(observer->Calls(), (std::vector<std::string>{"NodeChanged(folder,a.txt,'EnSt')",
                                                           "NodeChanged(folder,c.txt,'EnSt')"}));
    EXPECT_FALSE(fGuts->panelDisableNode(a));
    EXPECT_TRUE(fGuts->panelDisableNode(b));
    EXPECT_FALSE(fGuts->nodeIsDimmed(c));
    EXPECT_TRUE(fGuts->nodeIsDimmed(b));
    // The single queries' equal answers change nothing and redraw nothing.
    for (size_t query = 1; query < 4; ++query) fHost->Answer(query);

    // The next batch asks only about the folder; a batch of known items asks nothing.
    EXPECT_FALSE(fGuts->requestEnableStateForNodes({a, b, c, d}));
    ASSERT_EQ(fHost->queries.size(), 5u);
    EXPECT_EQ(fHost->queries[4], (std::vector<std::string>{"d"}));
    fHost->AnswerLast();
    EXPECT_FALSE(fGuts->requestEnableStateForNodes({a, b, c, d}));
    EXPECT_EQ(fHost->queries.size(), 5u);
    // The refused folder was not redrawn.
    rovantest::SpinMainRunLoopFor(0.05);
    EXPECT_EQ(observer->Calls().size(), 2u);
}

// A host that answers inside the send decides the first panelDisableNode:; a short answer leaves
// the rest refused, and non-boolean entries read as refusals.
TEST_F(RovanViewEnableStates, AnAnswerInsideTheSendDecidesTheFirstQuestion) {
    fHost->answerInsideSend = true;
    fHost->enabledNames = {"a.txt"};
    EXPECT_FALSE(fGuts->panelDisableNode(Node("folder/a.txt")));
    EXPECT_TRUE(fGuts->panelDisableNode(Node("folder/b.txt")));
    EXPECT_EQ(fHost->queries.size(), 2u);
    EXPECT_EQ(fGuts->enableStateEntryForTesting(Node("folder/a.txt")), 1);
    EXPECT_EQ(fGuts->enableStateEntryForTesting(Node("folder/b.txt")), 0);

    fHost->answerInsideSend = false;
    EXPECT_FALSE(fGuts->requestEnableStateForNodes({Node("folder/c.txt"), Node("folder/d")}));
    QOMutableArray* shortAnswer = QOMutableArray::mutableArray();
    shortAnswer->addObject(QOSTR("yes"));
    fHost->handlers.back()(shortAnswer);
    EXPECT_EQ(fGuts->enableStateEntryForTesting(Node("folder/c.txt")), 0);
    EXPECT_EQ(fGuts->enableStateEntryForTesting(Node("folder/d")), 0);
}

// refreshContents while an answer is out: the answer is dropped, the cache empty, and the items
// are asked again.
TEST_F(RovanViewEnableStates, RefreshContentsDropsAnOutstandingAnswerAndAsksAgain) {
    const TRENode a = Node("folder/a.txt");
    fHost->enabledNames = {"a.txt"};
    EXPECT_TRUE(fGuts->panelDisableNode(a));
    ASSERT_EQ(fHost->queries.size(), 1u);
    const int64_t generation = fGuts->enableStatesGenerationForTesting();
    fView->refreshContents();
    EXPECT_EQ(fGuts->enableStatesGenerationForTesting(), generation + 1);
    EXPECT_EQ(fGuts->enableStatesCacheSizeForTesting(), 0u);

    fHost->AnswerLast(); // of the old generation
    EXPECT_EQ(fGuts->enableStateEntryForTesting(a), -1);
    EXPECT_TRUE(fGuts->panelDisableNode(a));
    ASSERT_EQ(fHost->queries.size(), 2u);
    fHost->AnswerLast();
    EXPECT_FALSE(fGuts->panelDisableNode(a));
}

// An answer that arrives after the guts went away does nothing.
TEST_F(RovanViewEnableStates, AnAnswerAfterTheGutsWentIsDropped) {
    EXPECT_TRUE(fGuts->panelDisableNode(Node("folder/a.txt")));
    ASSERT_EQ(fHost->handlers.size(), 1u);
    auto handler = fHost->handlers.back();
    fView->setDelegate(nullptr);
    fView = nullptr;
    fGuts = nullptr;
    QOMutableArray* answer = QOMutableArray::mutableArray();
    answer->addObject(QONumber::numberWithBool(true));
    handler(answer);
    rovantest::SpinMainRunLoopFor(0.05);
    fView = rovantest::MakeRovanView(nullptr); // for TearDown
}

// Outside the panel service (or with preference 41 off) the synchronous forms are asked: only the
// first the host implements, the seven-argument one with the URL's extension ("" for none); a
// host implementing none enables everything.
TEST_F(RovanViewEnableStates, TheSynchronousFormsOutsideThePanelService) {
    InsidePanelService(false);
    EXPECT_FALSE(fGuts->shouldRequestEnableStatesAsync());
    fHost->enabledNames = {"a.txt", "d"};
    struct Case {
        std::set<std::string> answers;
        const char* name;
        bool disabled;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {{Sel::kShouldEnableItems, Sel::kShouldEnableURL7, Sel::kShouldEnableURL4}, "a.txt", false, {"7:a.txt:txt"}},
        {{Sel::kShouldEnableURL7, Sel::kShouldEnableURL1}, "b.txt", true, {"7:b.txt:txt"}},
        {{Sel::kShouldEnableURL7}, "d", false, {"7:d:"}},
        {{Sel::kShouldEnableURL4, Sel::kShouldEnableURL1}, "b.txt", true, {"4:b.txt"}},
        {{Sel::kShouldEnableURL1}, "a.txt", false, {"1:a.txt"}},
        {{}, "b.txt", false, {}},
    };
    for (const Case& c : cases) {
        fHost->answers = c.answers;
        fHost->syncAsked.clear();
        EXPECT_EQ(fGuts->panelDisableNode(Node(std::string("folder/") + c.name)), c.disabled) << c.name;
        EXPECT_EQ(fHost->syncAsked, c.asked) << c.name;
    }
    EXPECT_TRUE(fHost->queries.empty());
    EXPECT_EQ(fGuts->enableStatesCacheSizeForTesting(), 0u);
}

// Servers, their share points and the network neighbourhood are never dimmed, whatever the host
// answers and although a node without a URL that is no container is (these are made without the
// container flag, so that only their own rule keeps them bright); a file and a folder the host
// refuses are.
TEST_F(RovanViewEnableStates, ServersSharePointsAndTheNeighbourhoodAreNeverDimmed) {
    InsidePanelService(false);
    fHost->answers = {Sel::kShouldEnableURL1};
    fHost->enabledNames = {};
    const struct {
        const char* what;
        TRENode node;
        bool dimmed;
    } cases[] = {
        {"a server", nodetest::VirtualNode("server", kNodeIsSharedServer | kNodeIsFullyFormed), false},
        {"a share point", nodetest::VirtualNode("share", kNodeIsSharePoint | kNodeIsFullyFormed), false},
        {"the neighbourhood", nodetest::VirtualNode("network", kNodeIsSharedNeighborhood | kNodeIsFullyFormed),
         false},
        {"a plain node without a URL", nodetest::VirtualNode("plain", kNodeIsFullyFormed), true},
        {"a refused file", Node("folder/a.txt"), true},
        {"a refused folder", Node("folder/d"), true},
    };
    for (const auto& c : cases) {
        fHost->syncAsked.clear();
        EXPECT_EQ(fGuts->nodeIsDimmed(c.node), c.dimmed) << c.what;
        if (!c.dimmed) EXPECT_TRUE(fHost->syncAsked.empty()) << c.what << ": the host was asked";
    }
}

// An alias (here a favourite's item) is judged by the item it stands for while the view resolves
// aliases, and by itself otherwise (no URL of its own: dimmed); an alias of a folder is followed
// either way.
TEST_F(RovanViewEnableStates, AnAliasIsJudgedByWhatItStandsForWhileAliasesAreResolved) {
    InsidePanelService(false);
    fHost->answers = {Sel::kShouldEnableURL1};
    fHost->enabledNames = {"a.txt"};
    ns::UseScriptedSidebarContainerForTesting('favs', true);
    // A spec borrows its target: the handles keep them.
    const TRENode file = Node("folder/a.txt"), folder = Node("folder/d");
    ns::SidebarItemSpec toFile, toFolder;
    toFile.target = file.GetNodeRef();
    toFolder.target = folder.GetNodeRef();
    toFolder.kinds = kNodeIsContainer;
    ns::ReplaceSidebarItems(ns::SidebarContainer('favs'), {toFile, toFolder});
    const std::vector<ns::SidebarItemSnapshot> items = ns::SidebarItems(ns::SidebarContainer('favs'));
    ASSERT_EQ(items.size(), 2u);
    const TRENode fileAlias(items[0].item, true), folderAlias(items[1].item, true);
    ASSERT_TRUE(fileAlias.IsAlias() && folderAlias.IsAlias());
    const struct {
        bool resolves;
        bool fileDimmed, folderDimmed;
    } cases[] = {{true, false, true}, {false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resolves ? "resolving aliases" : "not resolving aliases");
        fGuts->setResolvesAliases(c.resolves);
        fHost->syncAsked.clear();
        EXPECT_EQ(fGuts->nodeIsDimmed(fileAlias), c.fileDimmed);
        EXPECT_EQ(fGuts->nodeIsDimmed(folderAlias), c.folderDimmed);
        // The folder alias is followed either way: the host is asked about the folder.
        EXPECT_NE(std::find(fHost->syncAsked.begin(), fHost->syncAsked.end(), "1:d"), fHost->syncAsked.end());
    }
    ns::UseScriptedSidebarContainerForTesting('favs', false);
}

// The one-argument question dims media URLs under the in-callback mark; without it nothing is
// dimmed.
TEST_F(RovanViewEnableStates, UrlIsDimmedAsksTheOneArgumentForm) {
    fHost->enabledNames = {"a.txt"};
    EXPECT_FALSE(fGuts->urlIsDimmed(rovantest::URLOf(fDir / "folder/b.txt")));
    fHost->answers = {Sel::kShouldEnableURL1};
    EXPECT_TRUE(fGuts->urlIsDimmed(rovantest::URLOf(fDir / "folder/b.txt")));
    EXPECT_FALSE(fGuts->urlIsDimmed(rovantest::URLOf(fDir / "folder/a.txt")));
}

// The host is asked whether a package stays closed only while packages are not browsed as
// folders, and only about file URLs.
TEST_F(RovanViewEnableStates, ThePackageQuestionOnlyWhilePackagesAreNotFolders) {
    const TRENode d = Node("folder/d");
    EXPECT_TRUE(fGuts->canBrowseNode(d)) << "a host that does not answer";
    fHost->answers.insert(Sel::kShowAsPackageForURL);
    EXPECT_FALSE(fGuts->canBrowseNode(d));
    fHost->keepsPackagesClosed = false;
    EXPECT_TRUE(fGuts->canBrowseNode(d));
    EXPECT_EQ(fHost->packageAsked, (std::vector<std::string>{"d", "d"}));
    fGuts->setTreatsFilePackagesAsDirectories(true);
    fHost->keepsPackagesClosed = true;
    EXPECT_TRUE(fGuts->canBrowseNode(d));
    EXPECT_TRUE(fGuts->allowsBrowsingPackages());
    EXPECT_EQ(fHost->packageAsked.size(), 2u);
}

// The save panel's rule for cloud library folders, through the hooks: only in a save panel, not
// for an empty extension, never made compatible by the mail application, not by the text editor
// for "pdf"/"PS".
TEST_F(RovanViewEnableStates, TheCloudLibrarySaveRule) {
    static TRENode sLibrary;
    sLibrary = Node("folder/d");
    static std::vector<TString> sOwners;
    SetNimbraTestHooks(NimbraLibraryTestHooks{
        [](const TRENode& container) { return container == sLibrary ? sLibrary : TRENode(); },
        [](const TRENode&) { return sOwners; }});
    struct Case {
        bool save;
        const char* name;
        std::vector<const char*> owners;
        bool compatible;
    };
    const Case cases[] = {
        {false, "Report.pdf", {"com.meridane.mail"}, true},
        {true, "Report", {"com.meridane.mail"}, true},
        {true, "Report.pdf", {}, true},
        {true, "Report.txt", {"com.meridane.mail"}, false},
        {true, "Report.pdf", {"com.meridane.texteditor"}, false},
        {true, "Report.PS", {"com.meridane.texteditor"}, false},
        {true, "Report.txt", {"com.meridane.texteditor"}, true},
        {true, "Report.pdf", {"com.meridane.mail", "org.example.NotInstalled"}, true},
    };
    for (const Case& c : cases) {
        QOAutoreleasePool pool;
        TQORef<RVRovanView> view = rovantest::MakeRovanView(QODictionary::dictionaryWithPairs(
            {{QOSTR("saveMode"), QONumber::numberWithBool(c.save)}}));
        TQORef<QOSavePanel> panel = AdoptQORef(static_cast<QOSavePanel*>(
            (new QOSavePanel)
                ->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 0, 700, 450), QOWindowStyleMaskTitled,
                                                              QOBackingStoreBuffered, false)));
        panel->setNameFieldStringValue(QOString::stringWithUTF8String(c.name));
        panel->contentView()->addSubview(view.get());
        sOwners.clear();
        for (const char* owner : c.owners) sOwners.push_back(TString(owner));
        RVRovanViewGutsController* guts = view->controller();
        EXPECT_EQ(guts->containerIsCompatibleWithSavePanel(sLibrary), c.compatible) << c.name << " " << c.save;
        EXPECT_EQ(guts->panelDisableNode(sLibrary), !c.compatible) << c.name;
        EXPECT_TRUE(guts->containerIsCompatibleWithSavePanel(Node("folder/a.txt"))) << "not a container";
        view->removeFromSuperview();
        panel->close();
    }
}

// Before a save panel's location pop-up shows, the guts decide whether it offers the cloud: yes
// when this application opens files of the saved name's extension; when only the image viewer
// opens them, only with the viewer's own cloud folder and name (no viewer is installed here, so
// no); an empty extension, an open panel's view or a window that is no save panel change nothing.
TEST_F(RovanViewEnableStates, TheSavePanelsLocationPopUpOffersTheCloudOnlyForFilesThisAppOpens) {
    struct Case {
        const char* what;
        bool save;
        bool savePanel;
        const char* name;
        const char* application; // the running application's identifier
        bool before;             // the pop-up's flag before it shows
        bool after;
    };
    const Case cases[] = {
        {"this application opens the files", true, true, "Notes.rvnotes", kEnableTestsHostIdentifier, false, true},
        {"only the image viewer opens them, which has no cloud folder here", true, true, "Paper.PS",
         "com.meridane.texteditor", true, false},
        {"no extension", true, true, "Notes", kEnableTestsHostIdentifier, false, false},
        {"an open panel's view", false, true, "Notes.rvnotes", kEnableTestsHostIdentifier, false, false},
        {"a window that is no save panel", true, false, "Notes.rvnotes", kEnableTestsHostIdentifier, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QOAutoreleasePool pool;
        QOBundle::SetHostIdentity(QOString::stringWithUTF8String(c.application), nullptr, nullptr);
        TQORef<RVRovanView> view = rovantest::MakeRovanView(
            QODictionary::dictionaryWithPairs({{QOSTR("saveMode"), QONumber::numberWithBool(c.save)}}));
        TQORef<QOWindow> window;
        if (c.savePanel) {
            auto* panel = static_cast<QOSavePanel*>(
                (new QOSavePanel)
                    ->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 0, 700, 450), QOWindowStyleMaskTitled,
                                                                  QOBackingStoreBuffered, false));
            panel->setNameFieldStringValue(QOString::stringWithUTF8String(c.name));
            window = AdoptQORef(static_cast<QOWindow*>(panel));
        } else {
            window = rovantest::MakeHostWindow();
        }
        window->contentView()->addSubview(view.get());
        RVBrowserOverlayStackViewController* bars = view->controller()->overlayStackViewController();
        ASSERT_TRUE(bars);
        RVLocationPopUp* popUp = bars->locationPopUp();
        ASSERT_TRUE(popUp);
        popUp->setShouldShowCloud(c.before);
        popUp->adjustLocationPopUpConfiguration();
        EXPECT_EQ(popUp->shouldShowCloud(), c.after);
        view->removeFromSuperview();
        window->close();
    }
    QOBundle::SetHostIdentity(QOString::stringWithUTF8String(kEnableTestsHostIdentifier), nullptr, nullptr);
}

// Answers from other threads while the main thread refreshes: every entry stays 0, 1 or 2, stale
// answers are dropped, and the guts are never released off the main thread.
TEST_F(RovanViewEnableStates, AnswersFromOtherThreadsDuringRefreshContentsTsan) {
    TRENodeVector nodes;
    for (const char* name : {"folder/a.txt", "folder/b.txt", "folder/c.txt", "folder/d"}) nodes.push_back(Node(name));
    // The handlers the threads call: each of its own generation, all but the last stale at once.
    std::vector<EnableStatesTestHost::EnableItemsCompletionHandler> handlers;
    for (int round = 0; round < 8; ++round) {
        fView->refreshContents();
        fGuts->requestEnableStateForNodes(nodes);
        handlers.push_back(fHost->handlers.back());
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200 && !stop; ++i) {
                QOAutoreleasePool pool;
                QOMutableArray* answer = QOMutableArray::mutableArray();
                for (size_t n = 0; n < 4; ++n) answer->addObject(QONumber::numberWithBool(((i + t + n) & 1) != 0));
                handlers[(i + t) % handlers.size()](answer);
            }
        });
    for (int i = 0; i < 50; ++i) {
        fView->refreshContents();
        fGuts->requestEnableStateForNodes(nodes);
        for (const TRENode& node : nodes) {
            const int entry = fGuts->enableStateEntryForTesting(node);
            EXPECT_TRUE(entry == -1 || entry == 0 || entry == 1 || entry == 2) << entry;
        }
        rovantest::SpinMainRunLoopFor(0.001);
    }
    stop = true;
    for (std::thread& thread : threads) thread.join();
    rovantest::SpinMainRunLoopFor(0.05);
    // The last query is of the current generation: its answer sticks.
    fHost->enabledNames = {"a.txt"};
    fHost->AnswerLast();
    EXPECT_EQ(fGuts->enableStateEntryForTesting(nodes[0]), 1);
    EXPECT_EQ(fGuts->enableStateEntryForTesting(nodes[1]), 0);
}

} // namespace
