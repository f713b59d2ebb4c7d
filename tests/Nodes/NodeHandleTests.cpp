// The node handle: ownership of its one reference, identity (equality, hash, order) however the
// item is reached, the constructors' bad input, kind flags, the descriptor and record forms, and
// the start and end of the node layer.
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "NodeTestSupport.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeFactory.h"
#include "Operations/StMEDesc.h"
#include "Platform/Events/MEDesc.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

namespace fs = std::filesystem;
using nodetest::CountedNode;
using nodetest::NodeAt;

namespace {

// Looks up a direct child by name through the node services rather than by building a path, which
// gives the tests a second route to an item. The nil node comes back when the lookup reports an
// error.
TRENode ChildOf(const TRENode& parent, const char* name) {
    NodeRef child = nullptr;
    const OSStatus status = NodeCopyChildFromName(parent.GetNodeRef(), TString(name), &child, nullptr, 0);
    // The reference is adopted (false: no extra retain) before the status is looked at, so the
    // handle gives it back on both paths out of the function. The child pointer starts as null, so
    // a lookup that sets nothing leaves a nil handle.
    TRENode adopted(child, false);
    return status == kNodeNoErr ? adopted : TRENode();
}

// -- Ownership ---------------------------------------------------------------------------------

TEST(NodeHandleOwnership, CopiesMovesAndSelfAssignmentKeepTheCountBalanced) {
    // The item counts how often it is finally let go, which makes a missing retain show up as an
    // early release and a surplus one as no release at all.
    CountedNode counted;
    {
        // False means the handle takes over the creation reference. Retaining here as well would
        // leave one count that no handle gives back, and the final check for one release would see
        // zero.
        TRENode original(counted.TakeCreatedReference(), false);
        ASSERT_TRUE(original);
        TRENode copy(original);
        TRENode assigned;
        assigned = original;
        TRENode sameReference(original);
        sameReference = assigned; // the same reference from another handle: nothing changes

        // Through the alias both sides of the next two assignments are the same object. An
        // operator that dropped its old reference before taking the new one, or cleared the source
        // last, would lose the node here.
        TRENode& alias = copy;
        copy = alias;            // self copy-assignment
        copy = std::move(alias); // self move-assignment
        EXPECT_EQ(copy, original);

        TRENode moved(std::move(copy));
        EXPECT_FALSE(copy); // a moved-from handle is the nil node
        EXPECT_EQ(copy, TRENode::kNilNode);
        TRENode moveAssigned;
        moveAssigned = std::move(moved);
        EXPECT_FALSE(moved);
        // Both handles hold the same item, so giving up the old reference lowers its count by one
        // while the incoming one is passed over unchanged.
        moveAssigned = std::move(assigned); // releases the old reference, takes the new one
        EXPECT_FALSE(assigned);

        // True makes the handle take a reference of its own, since original keeps and later gives
        // back the one it already has.
        TRENode retained(original.GetNodeRef(), true);
        EXPECT_EQ(retained, original);
        // Four handles still hold the item at this point: original, sameReference, moveAssigned
        // and retained. The moved-from copy, moved and assigned are nil and have nothing left to
        // give back.
        EXPECT_EQ(CountedNode::Releases(), 0);
    }
    // Every handle gave back exactly what it took: the last one let the item go, once.
    EXPECT_EQ(CountedNode::Releases(), 1);
}

TEST(NodeHandleOwnership, TheObjectFormsHoldTheirOwnReference) {
    CountedNode counted;
    {
        // Declared outside the inner block so that the object outlives the handle it came from and
        // is then the only thing keeping the item.
        TQORef<RVNode> object;
        {
            TRENode node(counted.TakeCreatedReference(), false);
            object = node.CopyRVNode();
            // The pool is declared after node and so is drained before node is destroyed. Without
            // it the autoreleased reference could outlast both blocks, and the item would not yet
            // be gone when the last count is read.
            QOAutoreleasePool pool;
            RVNode* autoreleased = node.GetRVNode();
            ASSERT_NE(autoreleased, nullptr);
            EXPECT_EQ(TRENode(autoreleased), node);
        }
        EXPECT_EQ(CountedNode::Releases(), 0);
        EXPECT_NE(TRENode(object.get()).GetNodeRef(), nullptr);
    }
    EXPECT_EQ(CountedNode::Releases(), 1);
    EXPECT_FALSE(TRENode(static_cast<RVNode*>(nullptr)));
    EXPECT_EQ(TRENode().GetRVNode(), nullptr);
}

// -- Identity ----------------------------------------------------------------------------------

TEST(NodeHandleIdentity, EveryLookupOfOneFileGivesEqualHandles) {
    rovantest::TempDir dir;
    dir.file("folder/item.txt", "x");
    const fs::path item = dir / "folder/item.txt";

    const TRENode byURL = NodeAt(item);
    ASSERT_TRUE(byURL);
    const TRENode byPath(TString(item.c_str()), kKFURLPOSIXPathStyle, 0);
    const TRENode byChild = ChildOf(NodeAt(dir / "folder"), "item.txt");
    const TRENode byComponents(TString(item.c_str()), TRENode::kNilNode);
    const TRENode relativeToBase(TString("folder/item.txt"), NodeAt(dir.path()));
    // Four more routes to the same file: a POSIX path, a child lookup by name, an absolute path
    // with no base, and a relative path resolved against a base node.
    for (const TRENode* other : {&byPath, &byChild, &byComponents, &relativeToBase}) {
        EXPECT_EQ(*other, byURL);
        EXPECT_EQ(std::hash<TRENode>()(*other), std::hash<TRENode>()(byURL));
    }
    // The hash is the reference's address without its low four bits: a reference at 0x1230 hashes
    // to 0x123. Names and paths play no part in it.
    EXPECT_EQ(byURL.Hash(), reinterpret_cast<uintptr_t>(byURL.GetNodeRef()) >> 4);

    // A rename keeps the item's handle; the new name finds the same one.
    ASSERT_EQ(
        NodeSetPropertyAsKFString(byURL.GetNodeRef(), kNodePropertyName, TString("renamed.txt"), nullptr, 0),
        kNodeNoErr);
    EXPECT_EQ(NodeAt(dir / "folder/renamed.txt"), byURL);
    EXPECT_EQ(byURL.RawName(), TString("renamed.txt"));
    // The old path must stop resolving, or two paths would lead to one item after the rename.
    EXPECT_FALSE(NodeAt(item));
}

TEST(NodeHandleIdentity, HandlesKeyHashSetsAndOrderedSetsByTheirItem) {
    rovantest::TempDir dir;
    dir.tree({"a", "b", "c"});
    std::set<TRENode> ordered;
    std::unordered_set<TRENode> hashed;
    // The second round repeats all three inserts, so each set sees six and keeps three. The sets
    // hold handles from the first round, so the items are still alive when they are looked up
    // again.
    for (int round = 0; round < 2; ++round) {
        for (const char* name : {"a", "b", "c"}) {
            ordered.insert(NodeAt(dir / name));
            hashed.insert(NodeAt(dir / name));
        }
    }
    EXPECT_EQ(ordered.size(), 3u);
    EXPECT_EQ(hashed.size(), 3u);
    // The order is that of the references as unsigned integers.
    const TRENode a = NodeAt(dir / "a");
    const TRENode b = NodeAt(dir / "b");
    EXPECT_EQ(a < b,
              reinterpret_cast<uintptr_t>(a.GetNodeRef()) < reinterpret_cast<uintptr_t>(b.GetNodeRef()));
    // For two different items exactly one direction is true, as a strict ordering needs.
    EXPECT_NE(a < b, b < a);
    // The nil node holds a null reference, which as an integer is zero and sorts before every real
    // one.
    EXPECT_TRUE(TRENode() < a);
}

// -- Constructors ------------------------------------------------------------------------------

TEST(NodeHandleConstruction, InputThatNamesNothingGivesTheNilNode) {
    rovantest::TempDir dir;
    const fs::path missing = dir / "missing/deeper";
    // The casts choose the constructor, because a bare nullptr would fit several pointer
    // overloads.
    EXPECT_FALSE(TRENode(static_cast<QOURL*>(nullptr)));
    EXPECT_FALSE(TRENode(static_cast<KFURLRef>(nullptr), 0));
    EXPECT_FALSE(NodeAt(missing));
    EXPECT_FALSE(TRENode(TString(missing.c_str()), kKFURLPOSIXPathStyle, 0));
    EXPECT_FALSE(TRENode(TString(missing.c_str()), TRENode::kNilNode));
    // The path form never expands a tilde, and an empty path names nothing.
    EXPECT_FALSE(TRENode(TString(""), kKFURLPOSIXPathStyle, 0));
    EXPECT_FALSE(TRENode(TString("~"), kKFURLPOSIXPathStyle, 0));
    EXPECT_FALSE(TRENode(TString("~/Documents"), kKFURLPOSIXPathStyle, 0));
    // Names no file system holds: too long, or with a NUL.
    const std::string longName(300, 'x');
    // 300 bytes is beyond the 255-byte limit that common Linux file systems set for one name.
    EXPECT_FALSE(TRENode(TString((dir / longName).c_str()), kKFURLPOSIXPathStyle, 0));
    EXPECT_FALSE(TRENode(std::vector<TString>{TString(longName.c_str())}, NodeAt(dir.path())));
    // The explicit length of 3 carries the NUL and the b into the string; read as a C string the
    // literal would end after the a.
    EXPECT_FALSE(TRENode(std::vector<TString>{TString("a\0b", 3)}, NodeAt(dir.path())));
    // Descriptors and records that are not of a node.
    StMEDesc empty;
    EXPECT_FALSE(TRENode(static_cast<const MEDesc&>(empty)));
    EXPECT_FALSE(TRENode(FSRef{}));
}

TEST(NodeHandleConstruction, ComponentForms) {
    rovantest::TempDir dir;
    dir.file("a:b", "colon");
    dir.file("sub/f", "");
    // The folder has to exist, because the expected value below is looked up by path. If it were
    // missing, both sides would be nil and the case would pass without showing anything.
    fs::create_directories(rovantest::TestHome() / "Documents");
    const TRENode base = NodeAt(dir.path());
    const TRENode home = TRENodeFactory::Home();
    // A nil home would likewise let the first case compare nil with nil.
    ASSERT_TRUE(home);

    struct Case {
        const char* what;
        std::vector<TString> components;
        TRENode base;
        TRENode expected;
    };
    // A tilde is expanded only when there is no base. With one, "~" is looked up as a child, and
    // the directory holds just "a:b" and "sub", so the result is nil. An empty list gives the
    // computer even though a base is passed.
    const Case cases[] = {
        {"~ alone is the home folder", {TString("~")}, TRENode(), home},
        {"~ then a name",
         {TString("~"), TString("Documents")},
         TRENode(),
         NodeAt(rovantest::TestHome() / "Documents")},
        {"an unknown user has no home: the base, nil", {TString("~no-such-user-here")}, TRENode(), TRENode()},
        {"no components: the computer", {}, base, TRENodeFactory::Computer()},
        {"a single empty component is the path \"/\"",
         {TString("")},
         TRENode(),
         TRENodeFactory::StartupDisk()},
        {"relative to the base", {TString("sub"), TString("f")}, base, NodeAt(dir / "sub/f")},
        {"a \"/\" inside a component is looked up as \":\"", {TString("a/b")}, base, NodeAt(dir / "a:b")},
        {"with a base, a tilde is a plain name", {TString("~")}, base, TRENode()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TRENode(c.components, c.base), c.expected);
    }
    // A user name holding a NUL names no one, not the user whose name precedes the NUL.
    const passwd* me = getpwuid(getuid());
    ASSERT_TRUE(me && me->pw_name);
    // For a user named ann this builds the six bytes ~, a, n, n, NUL, x. The length of 2 is needed
    // to keep the NUL in the appended part.
    const std::string cut = std::string("~") + me->pw_name + std::string("\0x", 2);
    // The unaltered name has to resolve first; otherwise the nil results that follow could come
    // from an unknown user instead of from the extra characters.
    EXPECT_TRUE(TRENode({TString((std::string("~") + me->pw_name).c_str())}, TRENode()));
    EXPECT_FALSE(TRENode({TString(cut.data(), cut.size())}, TRENode()));
    // Nor does one holding a unit without a UTF-8 form, which a conversion would drop.
    TString unpaired((std::string("~") + me->pw_name).c_str());
    // A lead surrogate with no trail unit after it. It can stand in a UTF-16 string but not in
    // UTF-8, so it is set as a raw unit and then appended. If it were silently dropped, the text
    // would again be the valid user name.
    const unsigned short lead = 0xD8EC;
    TString half;
    half.SetFromUniChars(&lead, 1);
    unpaired.Append(half);
    EXPECT_FALSE(TRENode({unpaired}, TRENode()));
    // An absolute path split into components starts with an empty one.
    EXPECT_EQ(TRENode(TString((dir / "sub/f").c_str()), base), NodeAt(dir / "sub/f"));
}

TEST(NodeHandleConstruction, FileSystemAndStorlinkNodes) {
    rovantest::TempDir dir;
    dir.file("f");
    const TRENode file = NodeAt(dir / "f");
    // An ordinary file on disk is its own answer in both lookups.
    EXPECT_EQ(TRENode::FileSystemNode(file), file);
    EXPECT_EQ(TRENode::StorlinkNode(file), file);
    // A virtual node without a URL has no file-system node.
    EXPECT_FALSE(TRENode::FileSystemNode(nodetest::VirtualNode("virtual")));
    EXPECT_FALSE(TRENode::FileSystemNode(TRENode()));
}

// -- Kind flags --------------------------------------------------------------------------------

TEST(NodeHandleKinds, FlagsPredicatesAndTheNilNode) {
    rovantest::TempDir dir;
    dir.file("folder/file.txt");
    const TRENode folder = NodeAt(dir / "folder");
    const TRENode file = NodeAt(dir / "folder/file.txt");
    // NodeIs returns the part of the mask that is set, not a yes or no: four flags are asked for
    // and three come back, because a folder is not an alias.
    EXPECT_EQ(folder.NodeIs(kNodeIsFolder | kNodeIsContainer | kNodeIsVisible | kNodeIsAlias),
              kNodeIsFolder | kNodeIsContainer | kNodeIsVisible);
    EXPECT_TRUE(folder.IsContainer());
    EXPECT_TRUE(folder.NodeIsAll(kNodeIsContainer | kNodeIsFullyFormed));
    // The same mask is refused here and accepted by NodeIsAny on the next line, since just one of
    // its two flags is set.
    EXPECT_FALSE(folder.NodeIsAll(kNodeIsContainer | kNodeIsAlias));
    EXPECT_TRUE(folder.NodeIsAny(kNodeIsContainer | kNodeIsAlias));
    EXPECT_FALSE(file.IsContainer());
    EXPECT_FALSE(folder.IsVolume());
    EXPECT_TRUE(TRENodeFactory::StartupDisk().IsVolume());
    EXPECT_TRUE(file.IsVisible());
    EXPECT_TRUE(file.VolumeIsAll(kVolumeIsLocal));

    const TRENode nil;
    // Asking for every flag at once shows that the nil node has none, so it answers no to each of
    // the predicates below.
    EXPECT_EQ(nil.NodeIs(~NodeKindFlags(0)), 0u);
    EXPECT_EQ(nil.VolumeIs(~VolumeAttributes(0)), 0u);
    EXPECT_FALSE(nil.NodeIsAny(kNodeIsVisible));
    EXPECT_FALSE(nil.IsVisible());
    EXPECT_FALSE(nil.IsVolume());
}

TEST(NodeHandleKinds, HiddenCloudNodesAreNeverVisible) {
    rovantest::TempDir dir;
    dir.file("hidden");
    const TRENode node = NodeAt(dir / "hidden");
    // Checked before hiding, so that the zero below is known to come from the hidden mark.
    ASSERT_EQ(node.NodeIs(kNodeIsVisible), kNodeIsVisible);
    SetNimbraNodeHiddenForTesting(node, true);
    EXPECT_EQ(node.NodeIs(kNodeIsVisible | kNodeIsContainer), 0u);
    EXPECT_FALSE(node.IsVisible());
    EXPECT_FALSE(IsNimbraNodeVisible(node));
    // The mark belongs to one node; the folder around it stays visible.
    EXPECT_TRUE(IsNimbraNodeVisible(NodeAt(dir.path())));
    SetNimbraNodeHiddenForTesting(node, false);
    // The answer changes back once the mark is lifted, so the earlier hidden result was not kept.
    EXPECT_TRUE(node.IsVisible());
}

// -- Descriptors and records -------------------------------------------------------------------

TEST(NodeHandleConversions, DescriptorsAndRecordsLeadBackToTheNode) {
    rovantest::TempDir dir;
    dir.file("folder/doc.txt", "x");
    for (const fs::path& path : {dir / "folder", dir / "folder/doc.txt"}) {
        SCOPED_TRACE(path.string());
        const TRENode node = NodeAt(path);

        StMEDesc url;
        ASSERT_EQ(node.GetAsMEDesc(url, kMETypeFileURL), 0);
        EXPECT_EQ(url.descriptorType, kMETypeFileURL);
        EXPECT_EQ(TRENode(static_cast<const MEDesc&>(url)), node);

        StMEDesc record;
        ASSERT_EQ(node.GetAsMEDesc(record, kMETypeFSRef), 0);
        EXPECT_EQ(record.descriptorType, kMETypeFSRef);
        // The record travels as the raw bytes of an FSRef, so the data size must match the struct
        // exactly.
        EXPECT_EQ(MEGetDescDataSize(&record), sizeof(FSRef));
        EXPECT_EQ(TRENode(static_cast<const MEDesc&>(record)), node);

        // A type the library's descriptor does not convert to: the descriptor as it is.
        StMEDesc other;
        // The call succeeds although the requested type was not produced. A caller has to read
        // descriptorType and not assume the type it asked for.
        ASSERT_EQ(node.GetAsMEDesc(other, kMETypeSInt64), 0);
        EXPECT_EQ(other.descriptorType, kMETypeFileURL);
        EXPECT_EQ(TRENode(static_cast<const MEDesc&>(other)), node);

        FSRef ref;
        ASSERT_EQ(node.GetAsFSRef(ref), kNodeNoErr);
        EXPECT_EQ(TRENode(ref), node);
    }

    FSRef cleared;
    // A nonzero byte planted beforehand shows that a failing GetAsFSRef still clears the record,
    // leaving no stale contents that could pass for an item.
    cleared.hidden[3] = 7;
    EXPECT_EQ(TRENode().GetAsFSRef(cleared), kNodeInvalidNodeErr);
    EXPECT_EQ(cleared.hidden[3], 0);
    StMEDesc none;
    EXPECT_NE(TRENode().GetAsMEDesc(none, kMETypeFileURL), 0);
}

TEST(NodeHandleConversions, AFolderURLThatIsNotUTF8KeepsItsBytes) {
    rovantest::TempDir dir;
    // The byte E9 on its own is not valid UTF-8, because it opens a sequence whose continuation
    // bytes are absent.
    const fs::path odd = dir / std::string("caf\xE9");
    fs::create_directory(odd);
    // The name is given percent-escaped, with %E9 standing for the single byte. No folder is
    // literally called "caf%E9", so a lookup that took the escape as plain text would find
    // nothing.
    const TRENode node = ChildOf(NodeAt(dir.path()), "caf%E9");
    ASSERT_TRUE(node);
    // The file-path URL reaches the same folder, not one named by the escaped text.
    const TQORef<QOURL> url = node.FilePathURL();
    ASSERT_TRUE(url);
    EXPECT_EQ(TRENode(static_cast<KFURLRef>(url.get())), node);
    StMEDesc desc;
    // The descriptor carries a URL too, so the escaped byte has to survive this round trip as
    // well.
    ASSERT_EQ(node.GetAsMEDesc(desc, kMETypeFileURL), 0);
    EXPECT_EQ(TRENode(static_cast<const MEDesc&>(desc)), node);
}

// -- Start and end of the node layer -----------------------------------------------------------

uint32_t gForcedFeatures = 0;

// In a child: initializes the node layer with the mode and features of the environment.
void InitializeWithForcedFeatures() {
    // Both variables must be set by the parent, since neither atoi nor strtoul accepts a null
    // pointer. The mode and the feature mask are in place before Initialize runs, so the layer
    // starts with the forced values.
    SetUseStorlinkFrameworkForTesting(std::atoi(std::getenv("NODE_TEST_FP_MODE")));
    gForcedFeatures = static_cast<uint32_t>(std::strtoul(std::getenv("NODE_TEST_FEATURES"), nullptr, 10));
    // The lambda captures nothing and reads the global when it is called, so the mask has to be
    // stored there first.
    TRENode::SetDSFeaturesForTesting([] { return gForcedFeatures; });
    TRENode::Initialize();
}

TEST(NodeLayerStartUp, AFeatureMaskThatDoesNotMatchTheModeEndsTheProcess) {
    struct Case {
        const char* fileProviderMode;
        const char* features;
        bool ends;
    };
    // In bits, mode 0 accepts 001 and 011 but not 101 or 000, and mode 1 accepts 111 but not 101
    // or 001. The mask 5 is therefore refused in both modes.
    const Case cases[] = {
        {"0", "1", false}, {"0", "3", false}, {"0", "5", true}, {"0", "0", true},
        {"1", "7", false}, {"1", "5", true},  {"1", "1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("mode ") + c.fileProviderMode + ", features " + c.features);
        // Each pair runs in a process of its own, because a mismatch aborts and would otherwise
        // take the test program with it.
        const int status =
            rovantest::RunInChild(InitializeWithForcedFeatures, {{"NODE_TEST_FP_MODE", c.fileProviderMode},
                                                                 {"NODE_TEST_FEATURES", c.features}});
        // A child ended by a signal is reported as 128 plus the signal number, so an abort (6 on
        // Linux) gives 134.
        EXPECT_EQ(status, c.ends ? 128 + SIGABRT : 0);
    }
}

TEST(NodeLayerStartUp, InitializeAfterFinalizeStartsTheLayerAgain) {
    TRENode::Initialize();
    EXPECT_EQ(TRENode::InitializationState(), 1);
    EXPECT_TRUE(TRENode::UsingFolderSizingCaching());
    TRENode::Finalize();
    // State 2 means finalized, and the next Initialize takes it back to 1, the same value as after
    // the first start.
    EXPECT_EQ(TRENode::InitializationState(), 2);

    // The counted set-up can repeat within one process; the layer then answers again.
    TRENode::Initialize();
    EXPECT_EQ(TRENode::InitializationState(), 1);
    rovantest::TempDir dir;
    dir.file("after");
    // The state number alone would not show that the layer works again, so a real lookup is made.
    // Its handle is a temporary and is gone before the Finalize that follows.
    EXPECT_TRUE(NodeAt(dir / "after"));
    TRENode::Finalize();
}

} // namespace
