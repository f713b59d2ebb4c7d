// New folders and aliases as the views make them: the default name and its numbering, folders of
// custom nodes and of folders no file operation may touch, aliases grouped by the folder they go
// to and made one folder after the other, all of them sent to the desktop when one folder cannot
// take them, chains of aliases followed nine steps and no further, and the unplaced icon
// position of aliases given no values.
#include "Operations/RV_TNewAliasOperation.h"
#include "Operations/RV_TNewFolderOperation.h"
#include "Operations/TNodeOperations.h"

#include "Nodes/TEmptyCustomNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOBundle.h"
#include "support/AlertSupport.h"
#include "support/RunLoopSupport.h"
#include "Shared/StrataUniStr255.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeEventTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace nodetest;

namespace {

// A folder that takes no new items, for this user: read-only by its mode, and for a user the
// mode does not stop, immutable. Put back as it was when the scope ends.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const fs::path& path) : fPath(path) {
        chmod(path.c_str(), 0555);
        if (geteuid() != 0) {
            fMade = true;
            return;
        }
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        if (ioctl(fd, FS_IOC_GETFLAGS, &fFlags) == 0) {
            long flags = fFlags | FS_IMMUTABLE_FL;
            fMade = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
    }
    ~UnwritableFolder() {
        if (geteuid() == 0 && fMade) {
            const int fd = open(fPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                ioctl(fd, FS_IOC_SETFLAGS, &fFlags);
                close(fd);
            }
        }
        chmod(fPath.c_str(), 0755);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    bool made() const { return fMade; }

private:
    fs::path fPath;
    long fFlags = 0;
    bool fMade = false;
};

// The alias operation's delegate, noting what the operation tells it: each alias made (its node,
// and the folder the operation's records name at that moment) and the operation's end.
class RecordingAliasDelegate : public RV_TNewAliasOperationDelegate {
    QO_CLASS(RecordingAliasDelegate, RV_TNewAliasOperationDelegate)
public:
    static RecordingAliasDelegate* make() {
        auto* delegate =
            static_cast<RecordingAliasDelegate*>((new RecordingAliasDelegate)->initPriv()->autorelease());
        delegate->setAllowInteraction(true);
        return delegate;
    }
    int32_t asyncNodeOperation_subOperationCompleted_targetNode(RV_IAsyncNodeOperation* op, uint32_t code,
                                                                const TRENode& node) override {
        if (code == RV_TFileSystemOperation::kMakeAlias) {
            made.push_back(node);
            const auto& records = op->operationRecordList();
            recordFolders.push_back(records.empty() ? TRENode() : records.front().DestinationNode());
        }
        return 0;
    }
    int32_t asyncNodeOperation_completedNotification(RV_IAsyncNodeOperation* op,
                                                     TOperationMonitor* monitor) override {
        completed = true;
        return RV_TNewAliasOperationDelegate::asyncNodeOperation_completedNotification(op, monitor);
    }

    std::vector<TRENode> made;
    std::vector<TRENode> recordFolders;
    bool completed = false;
};

QO_DEFINE_CLASS(RecordingAliasDelegate, RV_TNewAliasOperationDelegate)
QO_RESPONDS("asyncNodeOperation:subOperationCompleted:targetNode:")
QO_END_CLASS

// A custom folder that makes its new folders itself.
class FolderMakingNode : public TEmptyCustomNode {
public:
    OSStatus CreateContainer(const TString& name, const TRENodePropertyList&, TRENode& out) override {
        names.push_back(name);
        out = made;
        return 0;
    }
    std::vector<TString> names;
    TRENode made;
};

class NewFolderAndAlias : public NodeFactoryTest {
protected:
    void SetUp() override {
        NodeFactoryTest::SetUp();
        fHome = std::getenv("HOME");
        fs::create_directories(fHome / "Desktop");
        fAlerts = std::make_unique<rovantest::AlertRecorder>();
    }
    void TearDown() override {
        fAlerts.reset();
        ns::ClearVirtualOriginalsForTesting();
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(fHome / "Desktop", ignored))
            fs::remove_all(entry.path(), ignored);
        NodeFactoryTest::TearDown();
    }
    // Serves the main run loop and the node events until the condition holds.
    bool WaitFor(const std::function<bool()>& condition) {
        return rovantest::SpinMainRunLoopUntil([&] {
            TNodeEventHandler::HandleNodeEvents();
            return condition();
        });
    }
    // Aliases as the views ask for them, with a delegate that notes what happens; waits for the
    // operation's end.
    OSStatus MakeAliases(const TRENodeVector& nodes, const TRENode& destination, bool allowRedirection,
                         bool allowInteraction = false) {
        QOAutoreleasePool pool;
        fDelegate = TQORef<RecordingAliasDelegate>(RecordingAliasDelegate::make());
        const OSStatus status = TNodeOperations::MakeAliasesAsync(nodes, destination, {}, allowInteraction,
                                                                  true, allowRedirection, fDelegate.get());
        if (status == 0) {
            EXPECT_TRUE(WaitFor([&] { return fDelegate->completed; }));
        }
        return status;
    }
    // The text of the link at the path, or "" when there is no link there.
    static std::string LinkText(const fs::path& path) {
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        return error ? std::string() : target.string();
    }

    fs::path fHome;
    rovantest::TempDir fDir;
    std::unique_ptr<rovantest::AlertRecorder> fAlerts;
    TQORef<RecordingAliasDelegate> fDelegate;
};

// -- New folders.

TEST_F(NewFolderAndAlias, ANewFolderIsNamedByN2AndNumberedByN1) {
    fDir.dir("parent");
    fDir.file("parent/report", "a file of the name the user typed");
    fDir.file("parent/plain", "");
    fDir.symlink("link", fDir / "parent");
    const TRENode parent = NodeAt(fDir / "parent");
    const struct {
        const char* what;
        TRENode parent;
        const char* name;
        bool makeUnique;
        OSStatus status;
        const char* made; // the folder's name in "parent", "" for none
    } cases[] = {
        {"no name", parent, "", true, 0, "untitled folder"},
        {"no name again", parent, "", true, 0, "untitled folder 2"},
        {"and again", parent, "", true, 0, "untitled folder 3"},
        {"a name in use", parent, "report", true, 0, "report 2"},
        {"a name in use, not made unique", parent, "report", false, -48, ""},
        {"through a link to the folder", NodeAt(fDir / "link"), "linked", false, 0, "linked"},
        {"composed text, written composed", parent, "caf\xC3\xA9", false, 0, "caf\xC3\xA9"},
        {"decomposed text, written composed", parent, "nai\xCC\x88ve", false, 0, "na\xC3\xAFve"},
        {"decomposed text of a name in use", parent, "cafe\xCC\x81", true, 0, "caf\xC3\xA9 2"},
        {"decomposed text of a name in use, not made unique", parent, "cafe\xCC\x81", false, -48, ""},
        {"a file is no folder", NodeAt(fDir / "parent/plain"), "x", true, -8058, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::set<std::string> before = rovantest::FolderListing(fDir / "parent");
        TRENode made = NodeAt(fDir / "parent/report"); // replaced by the call
        EXPECT_EQ(TNodeOperations::CreateContainer(c.parent, TString(c.name), c.makeUnique,
                                                   TRENodePropertyList(), false, made),
                  c.status);
        std::set<std::string> expected = before;
        if (*c.made) expected.insert(c.made);
        EXPECT_EQ(rovantest::FolderListing(fDir / "parent"), expected);
        if (*c.made) {
            EXPECT_EQ(made, NodeAt(fDir / "parent" / c.made));
            EXPECT_TRUE(fs::is_directory(fDir / "parent" / c.made));
        } else {
            EXPECT_FALSE(made);
        }
    }
}

TEST_F(NewFolderAndAlias, ACustomFolderMakesItsNewFolderItself) {
    fDir.dir("real");
    auto [node, custom] = TCustomNode::MakeInstance<FolderMakingNode>();
    custom->made = NodeAt(fDir / "real");
    TRENode made;
    EXPECT_EQ(TNodeOperations::CreateContainer(node, TString(""), false, TRENodePropertyList(), false, made),
              0);
    EXPECT_EQ(made, custom->made);
    ASSERT_EQ(custom->names.size(), 1u);
    EXPECT_EQ(custom->names[0], TString(""));
}

// The new-folder operation names the folder as CreateContainer does, its delegate numbering a
// name in use; once reconfigured it holds the nodes as a rename does.
TEST_F(NewFolderAndAlias, TheNewFolderOperationNumbersANameInUse) {
    fDir.dir("parent/untitled folder");
    const TRENode parent = NodeAt(fDir / "parent");
    QOAutoreleasePool pool;
    const TQORef<RV_TNewFolderOperation> op(
        RV_TNewFolderOperation::operationWithNodes_delegate(TRENodeVector{parent}, nullptr));
    ASSERT_EQ(op->operationRecordList().size(), 1u);
    EXPECT_FALSE(op->operationRecordList()[0].SourceNode());
    EXPECT_EQ(op->operationRecordList()[0].DestinationNode(), parent);
    EXPECT_EQ(op->authorizationPrompt(), TString("RovanKit wants to make a new folder."));
    ASSERT_EQ(op->createNewFolder_properties(TString(""), TRENodePropertyList()), 0);
    ASSERT_EQ(op->createNewFolder_properties(TString("untitled folder"), TRENodePropertyList()), 0);
    EXPECT_TRUE(WaitFor([&] {
        return rovantest::FolderListing(fDir / "parent") ==
               std::set<std::string>{"untitled folder", "untitled folder 2", "untitled folder 3"};
    }));
    const TRENode made = NodeAt(fDir / "parent/untitled folder 2");
    op->reconfigureToRenameNodes(TRENodeVector{made});
    ASSERT_EQ(op->operationRecordList().size(), 1u);
    EXPECT_EQ(op->operationRecordList()[0].SourceNode(), made);
    EXPECT_FALSE(op->operationRecordList()[0].DestinationNode());
    op->cancelOperation();
    EXPECT_TRUE(fAlerts->Messages().empty());
}

// -- Aliases.

TEST_F(NewFolderAndAlias, AliasesOfItemsInTwoFoldersAreMadeOneFolderAfterTheOther) {
    fDir.file("one/a", "a");
    fDir.file("two/b", "b");
    fDir.file("two/c", "c");
    const TRENode a = NodeAt(fDir / "one/a"), b = NodeAt(fDir / "two/b"), c = NodeAt(fDir / "two/c");
    ASSERT_EQ(MakeAliases({a, b, c}, TRENode(), true), 0);
    // Beside each item, named as an alias beside its item is.
    EXPECT_EQ(LinkText(fDir / "one/a alias"), (fDir / "one/a").string());
    EXPECT_EQ(LinkText(fDir / "two/b alias"), (fDir / "two/b").string());
    EXPECT_EQ(LinkText(fDir / "two/c alias"), (fDir / "two/c").string());
    EXPECT_TRUE(rovantest::FolderListing(fHome / "Desktop").empty());
    // Each folder in turn: the records named the folder being worked on; the report of a
    // folder's last alias comes once the records name the next folder.
    ASSERT_EQ(fDelegate->made.size(), 3u);
    const TRENode one = NodeAt(fDir / "one"), two = NodeAt(fDir / "two");
    std::vector<TRENode> parents;
    for (const TRENode& made : fDelegate->made)
        parents.push_back(made.GetParent());
    const bool oneFirst = parents[0] == one;
    EXPECT_EQ(parents,
              oneFirst ? (std::vector<TRENode>{one, two, two}) : (std::vector<TRENode>{two, two, one}));
    EXPECT_EQ(fDelegate->recordFolders,
              oneFirst ? (std::vector<TRENode>{two, two, two}) : (std::vector<TRENode>{two, one, one}));
}

TEST_F(NewFolderAndAlias, OneFolderThatTakesNothingSendsEveryAliasToTheDesktop) {
    fDir.file("open/a", "a");
    fDir.file("closed/b", "b");
    // Unwritable before any node of it is made, so that every node reads it so.
    const UnwritableFolder closed(fDir / "closed");
    if (!closed.made()) GTEST_SKIP() << "no folder can be made unwritable for this user here";
    const TRENode a = NodeAt(fDir / "open/a"), b = NodeAt(fDir / "closed/b");
    ASSERT_FALSE(NodeAt(fDir / "closed").CanAddItems(false, false));

    // Without redirection the alias that can be made is made, the other fails silently.
    ASSERT_EQ(MakeAliases({a, b}, TRENode(), false), 0);
    EXPECT_EQ(LinkText(fDir / "open/a alias"), (fDir / "open/a").string());
    EXPECT_EQ(rovantest::FolderListing(fDir / "closed"), (std::set<std::string>{"b"}));
    EXPECT_TRUE(fAlerts->Messages().empty());
    fs::remove(fDir / "open/a alias");
    // With interaction allowed the failure is said, once.
    ASSERT_EQ(MakeAliases({a, b}, TRENode(), false, true), 0);
    EXPECT_EQ(fAlerts->Messages().size(), 1u);
    fs::remove(fDir / "open/a alias");

    // With it, the one folder decides for all: both aliases go to the desktop.
    QOAutoreleasePool pool;
    const TQORef<RV_TNewAliasOperation> op(
        RV_TNewAliasOperation::
            operationWithNodes_properties_destinationNode_allowInteraction_addAliasSuffix_allowRedirection_delegate(
                {a, b}, {}, TRENode(), false, true, true, nullptr));
    EXPECT_TRUE(op->isRedirectedToDesktop());
    ASSERT_EQ(op->recordsTable().size(), 1u);
    EXPECT_EQ(op->recordsTable().begin()->first, TRENodeFactory::DesktopFolderNode());
    ASSERT_EQ(op->createNewAliases(), 0);
    EXPECT_TRUE(WaitFor([&] {
        return rovantest::FolderListing(fHome / "Desktop") == std::set<std::string>{"a", "b"};
    }));
    EXPECT_TRUE(WaitFor([&] { return op->isDoneCreatingAliases() && !op->selfReference(); }));
    EXPECT_EQ(LinkText(fHome / "Desktop/a"), (fDir / "open/a").string());
    EXPECT_EQ(LinkText(fHome / "Desktop/b"), (fDir / "closed/b").string());
    EXPECT_EQ(rovantest::FolderListing(fDir / "open"), (std::set<std::string>{"a"}));
}

TEST_F(NewFolderAndAlias, ANameInUseIsNumberedByN1) {
    fDir.file("here/a", "a");
    fDir.file("here/a alias", "someone's file");
    fDir.file("here/a alias 2", "another");
    const TRENode a = NodeAt(fDir / "here/a");
    ASSERT_EQ(MakeAliases({a}, TRENode(), true), 0);
    EXPECT_EQ(LinkText(fDir / "here/a alias 3"), (fDir / "here/a").string());
    EXPECT_EQ(rovantest::FileContents(fDir / "here/a alias"), "someone's file");
}

// Aliases stand in for items here as virtual nodes of kind 0x10 (a link is kind 0x20 only): an
// alias of the first of a chain points to the chain's end when nine steps reach it, else to the
// first itself (which, being no item of the file system, cannot be linked to).
TEST_F(NewFolderAndAlias, AChainOfNineAliasesIsFollowedAndOneOfTenIsNot) {
    fDir.file("end", "the end");
    fDir.dir("into");
    const TRENode end = NodeAt(fDir / "end"), into = NodeAt(fDir / "into");
    for (const int length : {1, 9, 10}) {
        SCOPED_TRACE(length);
        std::vector<TRENode> chain;
        for (int i = 0; i < length; ++i)
            chain.push_back(VirtualNode(("alias " + std::to_string(i)).c_str(), 0x10));
        for (int i = 0; i < length; ++i)
            ns::SetVirtualOriginalForTesting(chain[i].GetNodeRef(),
                                             (i + 1 < length ? chain[i + 1] : end).GetNodeRef());
        ASSERT_TRUE(chain[0].IsAlias());
        ASSERT_EQ(MakeAliases({chain[0]}, into, false), 0);
        ASSERT_EQ(fDelegate->made.size(), 1u);
        if (length <= 9) {
            EXPECT_EQ(LinkText(fDir / "into/end"), (fDir / "end").string());
            EXPECT_EQ(fDelegate->made[0], NodeAt(fDir / "into/end"));
        } else {
            EXPECT_FALSE(fDelegate->made[0]);
            EXPECT_TRUE(rovantest::FolderListing(fDir / "into").empty());
        }
        std::error_code ignored;
        fs::remove(fDir / "into/end", ignored);
        ns::ClearVirtualOriginalsForTesting();
    }
    // A chain that ends in nothing gives an alias of the given item, as ten steps do.
    const TRENode dangling = VirtualNode("dangling", 0x10);
    ASSERT_EQ(MakeAliases({dangling}, into, false), 0);
    ASSERT_EQ(fDelegate->made.size(), 1u);
    EXPECT_FALSE(fDelegate->made[0]);
}

// An alias with no folder to go to (an item without a parent) is refused, and the operation ends
// at once rather than wait for a report that never comes.
TEST_F(NewFolderAndAlias, AnAliasWithNowhereToGoIsRefusedAndEndsTheOperation) {
    EXPECT_EQ(MakeAliases({TRENode()}, TRENode(), false), -50);
    EXPECT_TRUE(fDelegate->completed);
    EXPECT_TRUE(fDelegate->made.empty());
    EXPECT_EQ(MakeAliases({}, TRENode(), true), -50);
    EXPECT_TRUE(fDelegate->completed);
}

TEST_F(NewFolderAndAlias, AliasesGivenNoValuesHaveAnInvalidIconPosition) {
    fDir.file("here/a", "a");
    fDir.file("here/b", "b");
    const TRENode a = NodeAt(fDir / "here/a"), b = NodeAt(fDir / "here/b");
    QOAutoreleasePool pool;
    const auto positions = [](RV_TNewAliasOperation* op) {
        std::vector<IconSpatialData> found;
        for (const auto& [folder, records] : op->recordsTable())
            for (const auto& [item, values] : records) {
                IconSpatialData position;
                position.x = 12345;
                EXPECT_EQ(values.PropertyAsIconSpatialData('Iloc', position), 0);
                found.push_back(position);
            }
        return found;
    };
    const TQORef<RV_TNewAliasOperation> unplaced(
        RV_TNewAliasOperation::
            operationWithNodes_properties_destinationNode_allowInteraction_addAliasSuffix_allowRedirection_delegate(
                {a, b}, {}, TRENode(), false, true, false, nullptr));
    const std::vector<IconSpatialData> none = positions(unplaced.get());
    ASSERT_EQ(none.size(), 2u);
    for (const IconSpatialData& position : none)
        EXPECT_FALSE(position.IsSet());

    // Values given are kept as given.
    TRENodePropertyList placed;
    IconSpatialData at;
    at.x = 40;
    at.y = 80;
    placed.SetPropertyAsIconSpatialData('Iloc', at);
    const TQORef<RV_TNewAliasOperation> given(
        RV_TNewAliasOperation::
            operationWithNodes_properties_destinationNode_allowInteraction_addAliasSuffix_allowRedirection_delegate(
                {a}, {placed}, TRENode(), false, true, false, nullptr));
    const std::vector<IconSpatialData> kept = positions(given.get());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].x, 40);
    EXPECT_EQ(kept[0].y, 80);
    EXPECT_EQ(given->authorizationPrompt(), TString("RovanKit wants to make an alias of “a”."));
    EXPECT_EQ(unplaced->authorizationPrompt(), TString("RovanKit wants to make 2 aliases."));
}

// -- The unique-name procedure the node layer calls.

TEST(NumericUniqueNameProc, NumbersTheFirstNameKeepingTheSecondsExtension) {
    const auto name = [](const char* text) {
        StrataUniStr255 record;
        TString(text).CopyToStrataUniStr255(&record);
        OperationName out;
        std::memcpy(static_cast<void*>(&out), &record, sizeof out);
        return out;
    };
    const auto text = [](const OperationName& name) {
        StrataUniStr255 record;
        std::memcpy(static_cast<void*>(&record), &name, sizeof record);
        return TString(record);
    };
    const struct {
        const char* first;
        const char* second;
        const char* held; // the in-out name as handed over
        uint32_t maximum;
        const char* result;
    } cases[] = {
        {"untitled folder", "untitled folder", "", 255, "untitled folder 2"},
        {"untitled folder 2", "untitled folder 2", "", 255, "untitled folder 3"},
        {"photo.jpg", "photo.jpg", "", 255, "photo 2.jpg"},
        {"photo 7.jpg", "photo 7.jpg", "", 255, "photo 8.jpg"},
        // Holding the first name already: its number is part of the name.
        {"photo 7.jpg", "photo 7.jpg", "photo 7.jpg", 255, "photo 7 2.jpg"},
        {"abcdefghij", "abcdefghij", "", 8, "abcdef 2"},
        {"abcdefghij", "abcdefghij", "", 0, "abcdefghij 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const OperationName first = name(c.first), second = name(c.second);
        OperationName io = name(c.held);
        const NodeNameSyntaxHint hint{c.maximum, 0, {0, 0}};
        EXPECT_EQ(TNodeOperations::NumericUniqueNameProc(&first, &second, &hint, &io), 0);
        EXPECT_EQ(text(io), TString(c.result));
    }
}

// -- The host application, asked once per process: each answer in a process of its own.

void InOfficeApplication() {
    QOBundle::SetHostIdentity(QOSTR("com.meridane.Opalis.Tabrix"), nullptr, nullptr);
    const bool first = TNodeOperations::InOpalisLibrary();
    QOBundle::SetHostIdentity(QOSTR("com.example.other"), nullptr, nullptr);
    _exit(first && TNodeOperations::InOpalisLibrary() ? 0 : 1); // cached: still true
}

void InOtherApplication() {
    QOBundle::SetHostIdentity(QOSTR("com.meridane.Opalis"), nullptr, nullptr);
    _exit(TNodeOperations::InOpalisLibrary() ? 1 : 0);
}

TEST(InOpalisLibrary, OnlyTheSuitesApplicationsAnswerYesAndTheAnswerIsKept) {
    EXPECT_EQ(rovantest::RunInChild(InOfficeApplication), 0);
    EXPECT_EQ(rovantest::RunInChild(InOtherApplication), 0);
}

} // namespace
