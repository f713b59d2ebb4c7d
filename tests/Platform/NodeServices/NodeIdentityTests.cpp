// Identity: one reference per item, however the item is reached, kept across renames; the root,
// "/" and parents; items that are gone or replaced.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace nstest;

namespace {

// Pins down the rule that one item has one node reference, so that comparing pointers compares
// items. The tests reach the same item by path, name, child lookup, listing and link, then rename,
// remove or replace it on disk and look again. Most work on real files in a temporary folder,
// while two exercise the name storage and the child table directly. The last test looks up and
// disposes of the same children from several threads at once.
TEST(NodeIdentity, EveryLookupOfOneItemGivesTheSameReference) {
    rovantest::TempDir dir;
    dir.file("a/b/file.txt", "x");
    dir.symlink("link", dir / "a");

    Node byURL = FromPath(dir / "a/b/file.txt");
    ASSERT_TRUE(byURL);
    Node byPathName = FromPathName((dir / "a/b/file.txt").string());
    // Dropping the first character turns "/tmp/d/a" into "tmp/d/a". A path name without the
    // leading slash is read from the root folder, so it still names the same item.
    Node withoutSlash = FromPathName((dir / "a/b/file.txt").string().substr(1));
    Node folder = FromPath(dir / "a/b");
    Node byChild = Child(folder, "file.txt");
    // A link in the middle of a path is followed, so the file gets the node it has under its real
    // folder and not a second one.
    Node throughLink = FromPath(dir / "link/b/file.txt");
    Node withDots = FromPathName((dir / "a/./b/../b/file.txt").string());

    EXPECT_EQ(byPathName.get(), byURL.get());
    EXPECT_EQ(withoutSlash.get(), byURL.get());
    EXPECT_EQ(byChild.get(), byURL.get());
    EXPECT_EQ(throughLink.get(), byURL.get());
    EXPECT_EQ(withDots.get(), byURL.get());
    EXPECT_EQ(GetNodeParent(byURL.get()), folder.get());

    // A final symbolic link is the link itself, not its target.
    Node link = FromPath(dir / "link");
    Node target = FromPath(dir / "a");
    EXPECT_NE(link.get(), target.get());
    // The link points to a folder, yet only the link bit may come back: a caller that tests for
    // containers must not descend into it.
    EXPECT_EQ(Kinds(link, kNodeIsSymLink | kNodeIsContainer), kNodeIsSymLink);
    Node resolved;
    EXPECT_EQ(NodeCopyFromAlias(link.get(), false, true, resolved.out(), nullptr, 0), kNodeNoErr);
    EXPECT_EQ(resolved.get(), target.get());
}

TEST(NodeIdentity, TheRootAndTheBootFolder) {
    NodeRef root = GetRootNode();
    NodeRef boot = GetBootNode();
    ASSERT_TRUE(root && boot);
    EXPECT_EQ(GetNodeParent(boot), root);
    EXPECT_EQ(GetNodeParent(root), nullptr);
    // "" and "/" read from the root folder, never from the working directory.
    EXPECT_EQ(FromPathName("").get(), boot);
    EXPECT_EQ(FromPathName("/").get(), boot);
    EXPECT_EQ(FromPath("/").get(), boot);
    // The working directory belongs to the whole process. It is put back before the check below
    // and before the temporary folder goes away.
    const fs::path saved = fs::current_path();
    rovantest::TempDir dir;
    dir.file("usr", "a file named like a folder of the root");
    fs::current_path(dir.path());
    // With the temporary folder as working directory, a relative lookup would find the file "usr"
    // made above. Getting the node of /usr shows that the name was read from the root.
    Node usr = FromPathName("usr");
    fs::current_path(saved);
    EXPECT_EQ(usr.get(), FromPath("/usr").get());

    EXPECT_EQ(NodeGetVRefNum(boot), kNodeBootVolumeRefNum);
    EXPECT_EQ(Kinds(Node(CopyNodeRef(boot)), kNodeIsVolume | kNodeIsContainer),
              kNodeIsVolume | kNodeIsContainer);
    // The root lists the volumes, the boot volume first.
    NodeIteratorRef it = nullptr;
    ASSERT_EQ(NodeNewIterator(root, nullptr, kNodeIteratorStandard, &it), kNodeNoErr);
    EXPECT_EQ(NodeIteratorFirst(it), boot);
    DisposeNodeIterator(it);
    // Disposing of the root and "/" does nothing: they live for the process.
    DisposeNode(CopyNodeRef(root));
    // The reference is used again right after this call, which works only because disposing of it
    // has no effect.
    DisposeNode(boot);
    EXPECT_EQ(NodeValidate(boot), kNodeNoErr);
}

TEST(NodeIdentity, ARenameKeepsTheReferenceAndNeverReplaces) {
    rovantest::TempDir dir;
    dir.file("old.txt", "1");
    dir.file("taken.txt", "2");
    Node node = FromPath(dir / "old.txt");
    Node taken = FromPath(dir / "taken.txt");

    QOString* newName = QOString::newWithUTF8String("new.txt");
    ASSERT_EQ(NodeSetPropertyAsKFString(node.get(), kNodePropertyName, newName, nullptr, 0), kNodeNoErr);
    newName->release();
    EXPECT_TRUE(fs::exists(dir / "new.txt"));
    EXPECT_FALSE(fs::exists(dir / "old.txt"));
    // The new path must lead to the node already held, so a rename has to move the node to its new
    // name among its parent's children as well as rename the file.
    EXPECT_EQ(FromPath(dir / "new.txt").get(), node.get());
    EXPECT_EQ(StringProperty(node, kNodePropertyName), "new.txt");
    EXPECT_EQ(StringProperty(node, kNodePropertyDisplayName), "new.txt");
    // The old name must stop finding the node, or one item would answer to two names.
    EXPECT_FALSE(FromPath(dir / "old.txt"));

    // An item of the new name is never replaced.
    QOString* takenName = QOString::newWithUTF8String("taken.txt");
    EXPECT_EQ(NodeSetPropertyAsKFString(node.get(), kNodePropertyName, takenName, nullptr, 0),
              kNodeDuplicateNameErr);
    takenName->release();
    // The status alone would not show whether the other file was overwritten, so its contents are
    // read from disk: "2" is the text it was made with.
    std::ifstream in(dir / "taken.txt");
    std::string contents;
    in >> contents;
    EXPECT_EQ(contents, "2");
    EXPECT_EQ(NodeValidate(taken.get()), kNodeNoErr);
    // The refused rename must leave the node's own name alone too, or the node would disagree with
    // the disk.
    EXPECT_EQ(StringProperty(node, kNodePropertyName), "new.txt");
}

TEST(NodeIdentity, ARenameOnAFileSystemThatRefusesTheNoReplaceFlagFailsAndChangesNothing) {
    rovantest::TempDir dir;
    dir.file("a", "1");
    Node node = FromPath(dir / "a");
    // Makes the no-replace rename count as refused from here until it is switched off below. The
    // status is kept in a variable so that the switch is off again before anything is checked.
    ns::SetRenameNoReplaceRefusedForTesting(true);
    QOString* name = QOString::newWithUTF8String("b");
    const OSStatus status = NodeSetPropertyAsKFString(node.get(), kNodePropertyName, name, nullptr, 0);
    name->release();
    ns::SetRenameNoReplaceRefusedForTesting(false);
    EXPECT_EQ(status, kNodeFlagRefusedErr);
    // There must be no fall back to a plain rename, which could replace an item of the new name:
    // the file stays under "a" and "b" never appears.
    EXPECT_TRUE(fs::exists(dir / "a"));
    EXPECT_FALSE(fs::exists(dir / "b"));
}

TEST(NodeIdentity, AnItemThatIsGoneOrReplacedNoLongerValidates) {
    rovantest::TempDir dir;
    dir.file("f", "1");
    Node old = FromPath(dir / "f");
    EXPECT_EQ(NodeValidate(old.get()), kNodeNoErr);

    fs::remove(dir / "f");
    EXPECT_EQ(NodeValidate(old.get()), kNodeNotFoundErr);
    dir.file("f", "a new file of the same name");
    // The path exists again, but the node stands for the item and not for its name. An inode
    // number alone may not tell the two apart, since a file system can give a freed number to the
    // next file.
    EXPECT_EQ(NodeValidate(old.get()), kNodeNotFoundErr);
    Node fresh = FromPath(dir / "f");
    ASSERT_TRUE(fresh);
    // The old reference is still held here, so its address cannot have been used again for the new
    // node and the comparison means something.
    EXPECT_NE(fresh.get(), old.get());
    EXPECT_EQ(NodeValidate(fresh.get()), kNodeNoErr);

    // A replacement seen by a listing is a new node too.
    dir.file("g", "third");
    // Renaming over "f" puts another file under that name in one step, with no moment at which the
    // name is missing. No lookup of "f" follows, so the listing is what has to notice the change.
    fs::rename(dir / "g", dir / "f");
    Node folder = FromPath(dir.path());
    NodeIteratorRef it = nullptr;
    ASSERT_EQ(NodeNewIterator(folder.get(), nullptr, kNodeIteratorStandard, &it), kNodeNoErr);
    // After the rename "f" is the only entry, so the first node listed is the one to compare. It
    // is compared before the iterator is disposed of, as no reference of its own is taken.
    NodeRef listed = NodeIteratorFirst(it);
    EXPECT_NE(listed, fresh.get());
    EXPECT_EQ(NodeValidate(fresh.get()), kNodeNotFoundErr);
    DisposeNodeIterator(it);
}

// A path is looked up again through folders that another program removed, replaced or turned
// into something else right after a lookup through them (within the time their data are trusted).
TEST(NodeIdentity, APathThroughFoldersChangedAMomentAgoNamesWhatIsThereNow) {
    // One way of changing the folders between two lookups of a/b/f, with whether the second lookup
    // should find a node.
    struct Case {
        const char* what;
        std::function<void(rovantest::TempDir&)> change;
        bool found; // a node for a/b/f afterwards, holding the new text
    };
    const Case cases[] = {
        {"removed", [](rovantest::TempDir& d) { fs::remove_all(d / "a"); }, false},
        {"removed and made again",
         [](rovantest::TempDir& d) {
             fs::remove_all(d / "a");
             d.file("a/b/f", "new");
         },
         true},
        {"inner folder removed and made again",
         [](rovantest::TempDir& d) {
             fs::remove_all(d / "a/b");
             d.file("a/b/f", "new");
         },
         true},
        {"folder made a file",
         [](rovantest::TempDir& d) {
             fs::remove_all(d / "a/b");
             d.file("a/b", "new");
         },
         false},
        {"folder made a link",
         [](rovantest::TempDir& d) {
             fs::remove_all(d / "a/b");
             d.file("elsewhere/f", "new");
             d.symlink("a/b", d / "elsewhere");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rovantest::TempDir dir;
        dir.file("a/b/f", "old");
        // This first lookup goes through a and a/b, so what is known about them is fresh when the
        // change comes. Without it the second lookup would have nothing out of date to trip over.
        Node before = FromPath(dir / "a/b/f");
        ASSERT_TRUE(before);
        c.change(dir);
        Node after = FromPath(dir / "a/b/f");
        ASSERT_EQ(static_cast<bool>(after), c.found);
        if (!after) continue;
        EXPECT_EQ(NodeValidate(after.get()), kNodeNoErr);
        struct stat st {};
        // stat follows links, so when a/b has become a link this gives the inode of elsewhere/f,
        // which is the item that the path now names.
        ASSERT_EQ(stat((dir / "a/b/f").c_str(), &st), 0);
        ns::StatData data;
        ASSERT_EQ(ns::GetStat(after.get(), data), kNodeNoErr);
        // A valid node is not enough, as it could belong to some other item; the inode numbers tie
        // it to what the path reaches on disk now.
        EXPECT_EQ(data.ino, st.st_ino) << "another item than the one the path names";
    }
}

TEST(NodeIdentity, LookupsOfWhatIsNotThereAnswerStatuses) {
    rovantest::TempDir dir;
    dir.file("file", "x");
    Node folder = FromPath(dir.path());
    OSStatus status = 0;
    EXPECT_FALSE(Child(folder, "missing", &status));
    EXPECT_EQ(status, kNodeNotFoundErr);
    EXPECT_FALSE(FromPath(dir / "missing/deeper"));
    // A plain file in the middle of a path ends the lookup without a node, just as a missing
    // folder does.
    EXPECT_FALSE(FromPath(dir / "file/inside"));

    Node file = FromPath(dir / "file");
    EXPECT_FALSE(Child(file, "x", &status));
    EXPECT_EQ(status, kNodeNotFolderErr);

    Node none;
    // A null name and a null parent give different statuses, so a caller can tell which argument
    // was wrong.
    EXPECT_EQ(NodeCopyChildFromName(folder.get(), nullptr, none.out(), nullptr, 0), kNodeParamErr);
    EXPECT_EQ(NodeCopyChildFromName(nullptr, QOSTR("x"), none.out(), nullptr, 0), kNodeInvalidNodeErr);
    EXPECT_EQ(NodeCopyFromURL(nullptr, nullptr, 0), nullptr);
    QOAutoreleasePool pool;
    EXPECT_EQ(NodeCopyFromURL(QOURL::URLWithString(QOSTR("https://example.com/a")), nullptr, 0), nullptr);
    EXPECT_EQ(NodeCopyFromURL(QOURL::URLWithString(QOSTR("file://elsewhere/tmp")), nullptr, 0), nullptr);
    // The escape decodes to a 0 byte, which no file name can hold. Cutting the path there would
    // name /tmp/a, another item.
    EXPECT_EQ(NodeCopyFromURL(QOURL::URLWithString(QOSTR("file:///tmp/a%00b")), nullptr, 0), nullptr);
    EXPECT_EQ(NodeValidate(nullptr), kNodeInvalidNodeErr);
}

TEST(NodeIdentity, ParentsVolumesAndURLs) {
    rovantest::TempDir dir;
    dir.file("sub/item", "x");
    Node item = FromPath(dir / "sub/item");
    Node sub = FromPath(dir / "sub");
    Node parent;
    EXPECT_EQ(NodeCopyPhysicalParentNode(item.get(), parent.out()), kNodeNoErr);
    EXPECT_EQ(parent.get(), sub.get());

    Node volume;
    ASSERT_EQ(NodeCopyVolume(item.get(), volume.out()), kNodeNoErr);
    EXPECT_EQ(GetVolumeNode(item.get()), volume.get());
    EXPECT_TRUE(Kinds(volume, kNodeIsVolume));
    EXPECT_EQ(NodeGetVRefNum(item.get()), NodeGetVRefNum(volume.get()));

    QOAutoreleasePool pool;
    KFURLRef url = nullptr;
    ASSERT_EQ(GetNodeAsURL(sub.get(), &url), kNodeNoErr);
    EXPECT_TRUE(url->hasDirectoryPath());
    // The URL is marked as a folder's, yet its path reads without a closing slash and equals the
    // plain path.
    EXPECT_EQ(url->path()->utf8(), (dir / "sub").string());
    // The lookup returns a reference that the caller owns. As it equals the one already held, it
    // can be given back through that one on the next line.
    EXPECT_EQ(NodeCopyFromURL(url, nullptr, 0), sub.get());
    DisposeNode(sub.get()); // the lookup's reference

    KFStringRef path = nullptr;
    ASSERT_EQ(NodeCopyPathName(item.get(), 1, false, &path), kNodeNoErr);
    EXPECT_EQ(path->utf8(), (dir / "sub/item").string());
    path->release();
}

TEST(NodeIdentity, TheChildTableFindsEveryNameAfterInsertsAndErasures) {
    // Many names, erased in an order that wraps probe sequences around the table's end.
    std::vector<std::unique_ptr<OpaqueNodeRef>> nodes;
    // The table is given plain pointers while the vector above owns the nodes. The vector is
    // declared first, so it is destroyed after the table.
    ns::ChildTable table;
    for (int i = 0; i < 3000; ++i) {
        nodes.push_back(std::make_unique<OpaqueNodeRef>());
        // 3001 is prime and does not divide 7919, so the 3000 values of i give 3000 different
        // names in scattered order: n0, n1917, n833 and so on. Each insert must therefore answer
        // null, meaning that no such name was there.
        nodes.back()->fRawName = "n" + std::to_string(i * 7919 % 3001);
        EXPECT_EQ(table.insertOrFind(nodes.back().get()), nullptr);
    }
    OpaqueNodeRef duplicate;
    duplicate.fRawName = nodes[5]->fRawName;
    // A second node of a name already present is not inserted; the node that holds the name comes
    // back, which is how one name keeps one node.
    EXPECT_EQ(table.insertOrFind(&duplicate), nodes[5].get());
    for (size_t i = 0; i < nodes.size(); i += 3)
        table.erase(nodes[i].get());
    // The duplicate bears the name of node 5, which is still in the table as 5 is not a multiple
    // of 3. Erasing must go by the node and not by its name, or the lookup of node 5 below would
    // fail.
    table.erase(&duplicate); // not in the table: nothing
    // Multiples of 3 below 3000 number 1000, so 2000 nodes remain.
    EXPECT_EQ(table.size(), 2000u);
    // Every name is looked up, erased or not. An erasure that broke a probe sequence would show as
    // a remaining node that can no longer be found.
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(table.find(nodes[i]->fRawName), i % 3 ? nodes[i].get() : nullptr) << i;
    EXPECT_EQ(table.find("missing"), nullptr);
}

TEST(NodeIdentity, ANodeNameKeepsAnyBytesInPlaceOrApart) {
    // Lengths on both sides of the bytes kept in place, a 0 byte and bytes that are not UTF-8.
    const std::string inPlace(ns::NodeName::kInline, 'a');
    const std::vector<std::string> names = {"",
                                            "x",
                                            inPlace.substr(1),
                                            inPlace,
                                            inPlace + "b",
                                            std::string("z\0\xff\xfe", 4) + inPlace,
                                            std::string(300, 'q') + "\x80"};
    // Each ordered pair is tried, 49 in all, so a name is assigned from short to long, long to
    // short and between two of the same sort.
    for (const std::string& first : names) {
        for (const std::string& second : names) {
            SCOPED_TRACE(first.size());
            SCOPED_TRACE(second.size());
            ns::NodeName name;
            name = first;
            EXPECT_EQ(name.view(), first);
            ns::NodeName copy = name;
            name = second;
            EXPECT_EQ(name.view(), second);
            // The copy must keep the first name after the original has been given the second, so
            // the two cannot share bytes that an assignment overwrites.
            EXPECT_EQ(copy.view(), first);
            EXPECT_EQ(copy == name, first == second);
            // From its own bytes: a part of itself, then itself.
            name.assign(name.view().substr(second.empty() ? 0 : 1));
            EXPECT_EQ(name.view(), second.substr(second.empty() ? 0 : 1));
            const ns::NodeName& same = copy;
            // Assigning a name to itself must not drop its bytes before copying them.
            copy = same;
            EXPECT_EQ(copy.view(), first);
        }
    }
}

TEST(NodeIdentity, RenamesAcrossTheNameLengthKeptInPlaceKeepLookupsAndPaths) {
    rovantest::TempDir dir;
    const std::string shortName = "s.txt";
    // This is kInline + 13 bytes with the ending, too long to be kept in place, while the next
    // name is exactly kInline bytes and just fits.
    const std::string longName = std::string(ns::NodeName::kInline + 9, 'L') + ".txt";
    const std::string atEdge = std::string(ns::NodeName::kInline - 4, 'e') + ".txt";
    dir.file(shortName, "1");
    Node node = FromPath(dir / shortName);
    ASSERT_TRUE(node);
    // Starting from the short name, the steps go from in place to apart, back to the longest that
    // fits, to short, and apart again. The same node must survive each of them.
    for (const std::string& to : {longName, atEdge, shortName, longName}) {
        SCOPED_TRACE(to);
        QOString* text = QOString::newWithUTF8(to.data(), to.size());
        ASSERT_EQ(NodeSetPropertyAsKFString(node.get(), kNodePropertyName, text, nullptr, 0), kNodeNoErr);
        text->release();
        EXPECT_TRUE(fs::exists(dir / to));
        EXPECT_EQ(FromPath(dir / to).get(), node.get());
        EXPECT_EQ(StringProperty(node, kNodePropertyName), to);
        KFStringRef path = nullptr;
        ASSERT_EQ(NodeCopyPathName(node.get(), 1, false, &path), kNodeNoErr);
        EXPECT_EQ(path->utf8(), (dir / to).string());
        path->release();
    }
    // The last rename ended on the long name, so neither of the others may still lead to the node.
    EXPECT_FALSE(FromPath(dir / shortName));
    EXPECT_FALSE(FromPath(dir / atEdge));
}

TEST(NodeIdentity, ConcurrentLookupsAndDisposalsKeepOneReferencePerItemTsan) {
    rovantest::TempDir dir;
    for (int i = 0; i < 50; ++i)
        dir.file("f" + std::to_string(i), "");
    Node folder = FromPath(dir.path());
    std::vector<std::thread> threads;
    // Sized before the threads start, so the outer vector never moves and each thread appends to
    // its own element without a lock.
    std::vector<std::vector<NodeRef>> seen(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (int i = 0; i < 50; ++i) {
                    // Each reference is given back at the end of the pass, so lookups in one
                    // thread run against disposals of the same child in the others.
                    Node n = Child(folder, ("f" + std::to_string(i)).c_str());
                    // Only the last round keeps an extra reference. It holds the node alive after
                    // the thread ends, so the addresses compared below are still those of live
                    // nodes.
                    if (round == 19) seen[t].push_back(CopyNodeRef(n.get()));
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    // Every thread went through f0 to f49 in the same order, so equal vectors mean the same
    // reference for each file.
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(seen[t], seen[0]);
    for (auto& v : seen)
        for (NodeRef n : v)
            DisposeNode(n);
}

} // namespace
