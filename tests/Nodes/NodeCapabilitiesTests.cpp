// Visibility, capabilities and permissions through the node handle: hidden items under the
// show-all-files switch, dimmed, openable and blocked items, browsing through links, the command
// predicates on real files (denials in a child that runs as a user without privileges, since
// root passes every access check), trash and eject rules, and the nil node.
#include "NodeEventTestSupport.h"
#include "NodeTestSupport.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeFactory.h"
#include "Shared/RV_TUserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nodetest::NodeAt;
using nodetest::VirtualNode;

namespace {

// -- Visibility --------------------------------------------------------------------------------

class ShowAllFiles {
public:
    // The old value is read in the initialiser list, which runs before the body changes the
    // switch.
    explicit ShowAllFiles(bool show) : fBefore(RV_TUserDefaults::showAllFiles()) {
        RV_TUserDefaults::_setShowAllFiles(show);
    }
    // Runs on every way out of the scope, including the early return of a failed ASSERT, so the
    // setting does not leak into later tests.
    ~ShowAllFiles() { RV_TUserDefaults::_setShowAllFiles(fBefore); }

private:
    bool fBefore;
};

// Three kinds of hiding are told apart: names with a leading dot and names on the folder's list
// come back when all files are shown, while .TL_Store and .localized stay hidden even then.
TEST(NodeVisibility, HiddenItemsUnderTheShowAllFilesSwitch) {
    rovantest::TempDir dir;
    dir.tree({".dotfile", "listed", ".TL_Store", ".localized", "plain", ".dotfolder/"});
    // 'listed' has no leading dot, so this list is the one thing that can hide it. The file is
    // written before any node of the folder is looked up.
    std::ofstream(dir / ".hidden") << "listed\n";
    // The second column holds only while system files are not shown, so a different setting stops
    // the test here instead of failing row by row.
    ASSERT_FALSE(RV_TUserDefaults::showSystemFiles());
    struct Case {
        const char* name;
        bool visible;        // show-all-files off
        bool visibleShowAll; // show-all-files on, system files off
    };
    const Case cases[] = {
        {"plain", true, true},       {".dotfile", false, true},
        {".dotfolder", false, true}, {"listed", false, true}, // hidden by its folder's list of hidden names
        {".TL_Store", false, false}, {".localized", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRENode node = NodeAt(dir / c.name);
        {
            // Each switch has its own block, so the first is restored before the second saves the
            // value it will put back.
            ShowAllFiles off(false);
            EXPECT_EQ(node.IsVisible(), c.visible);
        }
        {
            ShowAllFiles on(true);
            EXPECT_EQ(node.IsVisible(), c.visibleShowAll);
            // Enabling the switch can only add items: whatever is visible with it off counts as
            // well. For .dotfile this is true or false, giving true; for .TL_Store both are false.
            EXPECT_EQ(node.IsVisibleWithShowAllFilesEnabled(), c.visibleShowAll || c.visible);
        }
    }
    // The switch is on so that the nil node is tried under the more generous setting and still
    // stays invisible.
    ShowAllFiles on(true);
    EXPECT_FALSE(TRENode().IsVisible());
    EXPECT_FALSE(TRENode().IsVisible(true));
    EXPECT_FALSE(TRENode().IsVisibleWithShowAllFilesEnabled());
}

// -- The state of an item ----------------------------------------------------------------------

TEST(NodeItemState, BusyTypes) {
    struct Case {
        OSType type;
        bool busy;
    };
    // The last character counts: a space, a question mark and an exclamation mark are busy after
    // 'bzy', but an at sign or a letter is not. A test of the first three characters alone would
    // accept too much.
    const Case cases[] = {
        {'bzy ', true},  {'bzy?', true},  {'bzy!', true},  {'brok', true},
        {'bzy@', false}, // the same three characters and an at sign
        {'bzyA', false}, {'bzx ', false}, {'TEXT', false}, {0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TRENode::IsBusyType(c.type), c.busy) << std::hex << c.type;
}

// Uses nodes made from kind flags alone, so each answer can be traced to a flag or to a property
// set below, with no real file involved.
TEST(NodeItemState, DimmedOpenableAndBlockedByKindAndProperties) {
    struct Case {
        const char* what;
        NodeKindFlags flags;
        bool dataNotPresent;
        // The value for the blocked property; 0 means that the property is not set at all.
        int16_t blocked;
        bool dimmed;
        bool opens;
        bool isBlocked;
    };
    // Dimming and opening are separate answers. A fully formed file without its data is not dimmed
    // and yet does not open, while a container in the same state does. Blocking counts for
    // applications and not for containers, and a blocked application still answers that it can
    // open.
    const Case cases[] = {
        {"a fully formed file", kNodeIsFullyFormed, false, 0, false, true, false},
        {"a file not fully formed", 0, false, 0, true, false, false},
        {"a search result, even unformed", kNodeIsSearchHit, false, 0, false, true, false},
        {"always openable", kNodeIsAlwaysOpenable, false, 0, false, true, false},
        // Containers open before the cloud data test; files whose data is not here do not.
        {"a folder without its data", kNodeIsFullyFormed | kNodeIsContainer, true, 0, false, true, false},
        {"a file without its data", kNodeIsFullyFormed, true, 0, false, false, false},
        {"a container with a 'dmpy' value", kNodeIsFullyFormed | kNodeIsContainer, false, 1, false, true,
         false},
        {"an application with one", kNodeIsFullyFormed | kNodeIsApplication, false, 1, false, true, true},
        {"an application without", kNodeIsFullyFormed | kNodeIsApplication, false, 0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TRENode node = VirtualNode("item", c.flags);
        // Set only where a row asks for it, so the other rows also show that a missing property
        // reads as false.
        if (c.dataNotPresent) {
            ASSERT_EQ(NodeSetPropertyAsBool(node.GetNodeRef(), kNodePropertyDataNotPresent, true, nullptr, 0),
                      0);
        }
        if (c.blocked) {
            ASSERT_EQ(NodeSetPropertyAsInt16(node.GetNodeRef(), kNodePropertyBlocked, c.blocked, nullptr, 0),
                      0);
        }
        EXPECT_EQ(node.IsDimmed(), c.dimmed);
        EXPECT_EQ(node.CanOpen(), c.opens);
        EXPECT_EQ(node.IsBlocked(), c.isBlocked);
        EXPECT_EQ(node.UbiquityDataNotPresent(), c.dataNotPresent);
    }
    const TRENode restricted = VirtualNode("restricted", kNodeIsFullyFormed);
    ASSERT_EQ(NodeSetPropertyAsBool(restricted.GetNodeRef(), kNodePropertySystemRestricted, true, nullptr, 0),
              0);
    EXPECT_TRUE(restricted.IsSystemRestricted());
    // A volume without the fully-formed flag counts as ejecting; the same volume with the flag
    // does not.
    const TRENode ejecting = VirtualNode("ejecting", kNodeIsVolume);
    EXPECT_TRUE(ejecting.IsEjecting());
    EXPECT_FALSE(VirtualNode("mounted", kNodeIsVolume | kNodeIsFullyFormed).IsEjecting());
}

// The dimming of a file-system item never reads its file type (which would stat the item): its
// type is its folder-ness, never a busy type, so the answer stays the full read's.
TEST(NodeItemState, FileSystemItemsAreDimmedAsTheirTypeSays) {
    rovantest::TempDir dir;
    dir.tree({"file.txt", "folder/"});
    for (const char* name : {"file.txt", "folder"}) {
        SCOPED_TRACE(name);
        const TRENode node = NodeAt(dir / name);
        ASSERT_TRUE(node);
        EXPECT_EQ(node.IsDimmed(), TRENode::IsBusyType(node.GetType()));
        EXPECT_FALSE(node.IsDimmed());
        // A replica gets the same two checks as the node it is made from, so that the shortcut for
        // dimming holds for both.
        NodeRef made = nullptr;
        ASSERT_EQ(NodeCreateNewReplicaNode(node.GetNodeRef(), &made, &made), kNodeNoErr);
        const TRENode replica(made, false);
        EXPECT_EQ(replica.IsDimmed(), TRENode::IsBusyType(replica.GetType()));
        EXPECT_FALSE(replica.IsDimmed());
    }
}

// Goes through a file, a folder and links to each, plus a link whose target is missing, to show
// which questions look at the link itself and which at its target.
TEST(NodeItemState, RealFilesFoldersAndLinks) {
    rovantest::TempDir dir;
    dir.tree({"file.txt", "folder/"});
    dir.symlink("to-folder", dir / "folder");
    dir.symlink("to-file", dir / "file.txt");
    dir.symlink("broken", dir / "missing");
    struct Case {
        const char* name;
        bool document;
        bool browses;
        bool springs;
        bool opens;
        bool previews; // folders are not the preview service's; links are no aliases to it
    };
    // Browsing and springing open differ for a link to a folder: it can be browsed but does not
    // spring. The broken link answers just as a link to a file does.
    const Case cases[] = {
        {"file.txt", true, false, false, true, true}, {"folder", false, true, true, true, false},
        {"to-folder", true, true, false, true, true}, // a link is browsed through its target
        {"to-file", true, false, false, true, true},  {"broken", true, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRENode node = NodeAt(dir / c.name);
        ASSERT_TRUE(node);
        EXPECT_EQ(node.IsDocument(), c.document);
        // Starts as true so that the check below proves the call clears it. Not being browseable,
        // as for file.txt, is not the same as being denied access.
        bool noAccess = true;
        EXPECT_EQ(node.IsBrowseable(false, noAccess), c.browses);
        EXPECT_FALSE(noAccess);
        EXPECT_EQ(node.CanBrowse(true), c.browses);
        EXPECT_EQ(node.IsSpringable(), c.springs);
        EXPECT_FALSE(node.IsDimmed());
        EXPECT_EQ(node.CanOpen(), c.opens);
        EXPECT_FALSE(node.IsLocked());
        EXPECT_FALSE(node.IsApplicationManaged());
        EXPECT_EQ(node.MightBeSupportedByOptiv(), c.previews);
    }
    // The test's own program is running; a plain file is not.
    const TRENode program = NodeAt(fs::read_symlink("/proc/self/exe"));
    EXPECT_TRUE(program.IsRunningInUI());
    EXPECT_FALSE(NodeAt(dir / "file.txt").IsRunningInUI());
}

// -- Permissions and commands ------------------------------------------------------------------

struct Commands {
    // The order of these fields is a contract: CommandsOf and the expected lists fill them by
    // position. They are all bool, so a swapped or inserted field would still compile and compare
    // the wrong commands.
    bool rename, move, trash, deleteNow, modify, share, tag, alias, duplicate;
    bool addItems, newFolder, newFile;
};

Commands CommandsOf(const TRENode& node) {
    // Listed in the field order of Commands, nine questions about the item itself and then three
    // about putting something into it.
    return {node.CanRename(),
            node.CanMove(false),
            node.CanBeMovedToTrash(),
            node.CanBeDeletedImmediately(),
            node.CanModify(),
            node.CanShare(),
            node.CanChangeTag(),
            node.CanCreateAliasOf(),
            node.CanDuplicate(),
            node.CanAddItems(false, false),
            node.CanCreateContainer(false),
            node.CanCreateFileInside(false)};
}

// Compares field by field, so that a failure names the command and the trace names the item.
void ExpectCommands(const char* what, const Commands& got, const Commands& want) {
    SCOPED_TRACE(what);
    EXPECT_EQ(got.rename, want.rename);
    EXPECT_EQ(got.move, want.move);
    EXPECT_EQ(got.trash, want.trash);
    EXPECT_EQ(got.deleteNow, want.deleteNow);
    EXPECT_EQ(got.modify, want.modify);
    EXPECT_EQ(got.share, want.share);
    EXPECT_EQ(got.tag, want.tag);
    EXPECT_EQ(got.alias, want.alias);
    EXPECT_EQ(got.duplicate, want.duplicate);
    EXPECT_EQ(got.addItems, want.addItems);
    EXPECT_EQ(got.newFolder, want.newFolder);
    EXPECT_EQ(got.newFile, want.newFile);
}

TEST(NodeCommands, WhatTheCurrentUserMayDoWithItsOwnItems) {
    rovantest::TempDir dir;
    dir.tree({"file.txt", "folder/"});
    // The last three answers are false for a file, because nothing can be added to it or made
    // inside it; the folder below differs from it in just those three.
    ExpectCommands("a file", CommandsOf(NodeAt(dir / "file.txt")),
                   {true, true, true, true, true, true, true, true, true, false, false, false});
    ExpectCommands("a folder", CommandsOf(NodeAt(dir / "folder")),
                   {true, true, true, true, true, true, true, true, true, true, true, true});
    // Empty braces set every field to false, so the nil node allows no command.
    ExpectCommands("the nil node", CommandsOf(TRENode()), {});
    EXPECT_TRUE(NodeAt(dir / "file.txt").UserIsOwner());
    EXPECT_FALSE(TRENode().UserIsOwner());
    // Even a mask with all bits set gets nothing from the nil node.
    EXPECT_EQ(TRENode().GetPermissions(0xFFFFFFFF), 0u);
    // The library grants only what was asked for.
    EXPECT_EQ(NodeAt(dir / "file.txt").GetPermissions(kNodeCanRename | kNodeCanBrowse), kNodeCanRename);
    // An item of a sticky folder (/tmp) has a sticky parent; one of an ordinary folder has not.
    char sticky[] = "/tmp/rovan-sticky-XXXXXX";
    // The name is filled in place, and the new folder is itself the item asked about: its parent
    // is /tmp.
    ASSERT_NE(mkdtemp(sticky), nullptr);
    EXPECT_TRUE(NodeAt(sticky).IsParentSticky());
    EXPECT_FALSE(NodeAt(dir / "file.txt").IsParentSticky());
    rmdir(sticky);
}

// Counts the failures in the child, where the exit status carries the result.
int gFailures = 0;
// Reports and goes on after a failure, so one run lists all the denials that went wrong.
void Check(bool ok, const char* what) {
    if (ok) return;
    ++gFailures;
    std::fprintf(stderr, "failed in the child: %s\n", what);
}

// Runs as a user without privileges: the denials of folders that user may not change or read.
void DenialsInChild() {
    // Nothing is created until the user has changed, so the new folder and its contents belong to
    // the user whose rights are tested.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    char dir[] = "/tmp/rovan-caps-XXXXXX";
    if (!mkdtemp(dir)) _exit(77);
    const std::string base(dir);
    // Made writable at first, because the file has to be created inside it; the mode is cut down
    // afterwards.
    mkdir((base + "/ro").c_str(), 0755);
    close(open((base + "/ro/file").c_str(), O_CREAT | O_WRONLY, 0644));
    // Mode 0555 keeps reading and searching but takes away writing, which is why the folder can be
    // browsed while nothing in it may be added, renamed or removed.
    chmod((base + "/ro").c_str(), 0555);
    mkdir((base + "/locked").c_str(), 0700);
    // With no permission bits left even the owner is refused, as long as the owner is not root.
    chmod((base + "/locked").c_str(), 0);
    {
        const TRENode ro = NodeAt(base + "/ro");
        const TRENode inside = NodeAt(base + "/ro/file");
        const TRENode locked = NodeAt(base + "/locked");
        Check(ro.CanBrowse(false), "a read-only folder is browsed");
        Check(!ro.CanAddItems(false, false) && !ro.CanAddItems(false, true), "nothing is added to it");
        Check(!ro.CanCreateContainer(false) && !ro.CanCreateFileInside(false), "nothing is made in it");
        // Renaming and moving change the entry in the folder, so they need write permission on the
        // folder. The file's own mode does not help here.
        Check(!inside.CanRename() && !inside.CanMove(false) && !inside.CanMove(true), "its items stay");
        Check(!inside.CanBeMovedToTrash() && !inside.CanBeDeletedImmediately(), "its items are not trashed");
        Check(!inside.CanDuplicate(), "its items are not duplicated beside themselves");
        // Writing the contents depends on the file's mode instead: it is 0644 and belongs to this
        // user.
        Check(inside.CanModify(), "an item of one's own is still written");
        // This question looks at the kind of item and not at permissions, so it is true although
        // both ways to get rid of the item were refused above.
        Check(inside.IsTrashableOrDeletable(), "the item is of a kind that could be trashed");
        bool noAccess = false;
        // The order matters: the call on the left sets noAccess, and && evaluates it before the
        // flag is read. The flag starts as false here, so the call has to raise it.
        Check(!locked.IsBrowseable(false, noAccess) && noAccess, "a folder one may not read: no access");
        Check(!locked.IsSpringable(), "and it does not spring open");
        Check(!NodeAt("/").UserIsOwner(), "the root folder is not this user's");
        Check(!NodeAt("/").CanAddItems(false, false), "nothing is added to the root folder");
    }
    // Both modes are put back before the removal, which has to read the locked folder and delete
    // the file in the read-only one.
    chmod((base + "/locked").c_str(), 0700);
    chmod((base + "/ro").c_str(), 0755);
    fs::remove_all(base);
    // Reduces the count to 1 or 0, so that no number of failures can be mistaken for the skip
    // status.
    _exit(gFailures ? 1 : 0);
}

TEST(NodeCommands, DenialsForAUserWithoutPrivileges) {
    const int status = rovantest::RunInChild(DenialsInChild);
    // The child could not change its user or make its folder, which says nothing about the
    // permission rules, so the test is skipped and not failed.
    if (status == 77) GTEST_SKIP() << "cannot run as a user without privileges here";
    EXPECT_EQ(status, 0);
}

using NodeCommandsWithFactory = nodetest::NodeFactoryTest;

TEST_F(NodeCommandsWithFactory, TheDesktopFolderStaysWhereItIs) {
    const fs::path home = std::getenv("HOME");
    // The folder exists before the factory is asked for it, so the node can be compared with a
    // direct lookup of the same path.
    fs::create_directories(home / "Desktop");
    fs::create_directories(home / "Elsewhere");
    const TRENode desktop = TRENodeFactory::DesktopFolderNode(true);
    ASSERT_EQ(desktop, NodeAt(home / "Desktop"));
    ASSERT_NE(desktop.GetPermissions(kNodeCanMove), 0u); // the permissions alone would allow it
    EXPECT_FALSE(desktop.CanMove(false));
    EXPECT_FALSE(desktop.CanMove(true));
    // The counterpart to the refusals above: a folder beside the desktop, made in the same way,
    // may be moved. The refusal therefore belongs to the desktop folder and not to its parent.
    EXPECT_TRUE(NodeAt(home / "Elsewhere").CanMove(false));
    // The home folder is never trashed or deleted, whatever the permissions.
    EXPECT_FALSE(TRENodeFactory::Home().IsTrashableOrDeletable());
    // Nor is the system folder.
    ASSERT_TRUE(TRENodeFactory::System());
    EXPECT_FALSE(TRENodeFactory::System().IsTrashableOrDeletable());
    fs::remove(home / "Elsewhere");
}

// -- Trash and eject ---------------------------------------------------------------------------

TEST(NodeTrashAndEject, WhatMayBeTrashedDeletedPutBackOrEjected) {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // Follows the desktop convention for user data: XDG_DATA_HOME if it is set, otherwise
    // .local/share in the test's home folder.
    const fs::path data = dataHome ? fs::path(dataHome) : rovantest::TestHome() / ".local/share";
    const fs::path trash = data / "Trash";
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    std::ofstream(trash / "files" / "thrown") << "x";
    // The trash keeps two files for an item, paired by name: files/thrown holds the content, and
    // info/thrown.trashinfo records in its Path line where it came from.
    std::ofstream(trash / "info" / "thrown.trashinfo") << "[Trash Info]\nPath=/tmp/thrown\n";
    rovantest::TempDir dir;
    dir.file("plain");
    struct Case {
        const char* what;
        TRENode node;
        bool trashable;
        // Stands for two answers, moving to the trash and immediate deletion, which are expected
        // to agree in each row.
        bool trash;
        bool putBack;
        bool eject;
    };
    // The rows look up their nodes while the table is built, so the trashed item and the plain
    // file have to exist by now.
    const Case cases[] = {
        {"a plain file", NodeAt(dir / "plain"), true, true, false, false},
        {"an item in the trash", NodeAt(trash / "files" / "thrown"), false, false, true, false},
        {"the home folder", NodeAt(rovantest::TestHome()), false, false, false, false},
        {"the startup disk", NodeAt("/"), false, false, false, false},
        {"the library's root", TRENodeFactory::TolvaneRoot(), false, false, false, false},
        {"the nil node", TRENode(), false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Being in the trash turns the answers round: 'thrown' can be put back but not trashed
        // again, while 'plain' can be trashed but not put back.
        EXPECT_EQ(c.node.IsTrashableOrDeletable(), c.trashable);
        EXPECT_EQ(c.node.CanBeMovedToTrash(), c.trash);
        EXPECT_EQ(c.node.CanBeDeletedImmediately(), c.trash);
        EXPECT_EQ(c.node.CanPutBack(), c.putBack);
        EXPECT_EQ(c.node.CanEject(), c.eject);
        EXPECT_EQ(c.node.CanEjectOrUnmount(false), c.eject);
        EXPECT_FALSE(c.node.IsDiskImage());
    }
    // A node the library no longer accepts cannot be ejected either.
    const TRENode gone = NodeAt(dir / "plain");
    fs::remove(dir / "plain");
    EXPECT_FALSE(NodeAt(dir / "plain"));
    EXPECT_FALSE(gone.CanEjectOrUnmount(true));
    // Takes the item out of the trash again, content and record together, so that neither is left
    // without its partner for later tests.
    fs::remove(trash / "files" / "thrown");
    fs::remove(trash / "info" / "thrown.trashinfo");
}

TEST(NodeTrashAndEject, KindsThatAreNeverTrashed) {
    struct Case {
        const char* what;
        NodeKindFlags flags;
        bool trashable;
    };
    // The first row is the counterpart: with no flags the item can be trashed, so each refusal
    // below it comes from the single flag of its row.
    const Case cases[] = {
        {"an ordinary item", 0, true},
        {"a volume", kNodeIsVolume, false},
        {"a share point", kNodeIsSharePoint, false},
        {"a server", kNodeIsSharedServer, false},
        {"the shared network", kNodeIsSharedNetwork, false},
        {"a neighbourhood", kNodeIsSharedNeighborhood, false},
        {"a cloud library", kNodeIsCloudLibrary, false},
        {"an item in the trash", kNodeIsInsideTrash, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VirtualNode("v", c.flags).IsTrashableOrDeletable(), c.trashable) << c.what;
    // The computer gives no alias; every other node does.
    EXPECT_FALSE(VirtualNode("computer", kNodeIsComputer).CanCreateAliasOf());
    EXPECT_TRUE(VirtualNode("item", 0).CanCreateAliasOf());
}

} // namespace
