// Properties at the library level on real files: what stat data, the type registry and the store
// answer; stored properties in extended attributes (read back by other tools) and in the per-user
// store where a file system refuses them; permissions; folder sizes computed in the background.
#include "Platform/Graphics/IconRef.h"
#include "Platform/Graphics/PVIcon.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "tests/Platform/NodeServices/NodeTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace nstest;

namespace {

// A tag dictionary: the name and, for a label above 0, the label as two bytes.
QODictionary* Tag(const char* name, int16_t label) {
    QOMutableDictionary* d = QOMutableDictionary::dictionary();
    d->setObject_forKey(QOString::stringWithUTF8String(name), kRovanTagNameKey);
    if (label) d->setObject_forKey(QOData::dataWithBytes(&label, sizeof label), kRovanTagColorKey);
    return d;
}

QOArray* ReadTags(const Node& n, OSStatus* status = nullptr) {
    KFArrayRef tags = nullptr;
    OSStatus s = NodeCopyPropertyAsKFArray(n.get(), kNodePropertyTags, &tags, nullptr, 0);
    if (status) *status = s;
    return tags ? static_cast<QOArray*>(const_cast<QOArray*>(tags)->autorelease()) : nullptr;
}

std::string TagNameAt(QOArray* tags, QOUInteger i) {
    auto* d = static_cast<QODictionary*>(tags->objectAtIndex(i));
    return static_cast<QOString*>(d->objectForKey(kRovanTagNameKey))->utf8();
}

int16_t TagLabelAt(QOArray* tags, QOUInteger i) {
    auto* d = static_cast<QODictionary*>(tags->objectAtIndex(i));
    auto* data = static_cast<QOData*>(d->objectForKey(kRovanTagColorKey));
    int16_t label = 0;
    if (data && data->length() == 2) std::memcpy(&label, data->bytes(), 2);
    return label;
}

// Every item has a kind text: its type's description, or, for plain data and for a type nobody
// describes, the description of a document.
TEST(NodeProperties, EveryItemHasAKindText) {
    rovantest::TempDir dir;
    QOString* content = QOTypeDescription(QOSTR("public.composite-content"));
    ASSERT_TRUE(content);
    QOString* text = QOTypeDescription(QOTypeIdentifierForFilenameExtension(QOSTR("txt")));
    ASSERT_TRUE(text);
    const struct {
        const char* name;
        std::string kind;
    } cases[] = {
        {"notes.txt", text->utf8()},
        {"no-extension", content->utf8()}, // plain data
        {"thing.qzxv", content->utf8()},   // an extension nobody knows
        {"archive.QZXV-unknown", content->utf8()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.file(c.name, "");
        const Node file = FromPath(dir / c.name);
        for (OSType code : {kNodePropertyKindText, kNodePropertyKind}) {
            OSStatus status = -1;
            EXPECT_EQ(StringProperty(file, code, &status), c.kind);
            EXPECT_EQ(status, kNodeNoErr);
        }
    }
}

TEST(NodeProperties, ValuesFromTheFileSystem) {
    rovantest::TempDir dir;
    dir.file("notes.txt", "hello");
    dir.file("Makefile", "all:");
    dir.file(".hidden-file", "");
    dir.dir("folder");
    dir.symlink("link", dir / "notes.txt");
    Node file = FromPath(dir / "notes.txt");
    Node folder = FromPath(dir / "folder");
    Node link = FromPath(dir / "link");

    struct stat st;
    ASSERT_EQ(stat((dir / "notes.txt").c_str(), &st), 0);
    int64_t v = 0;
    EXPECT_EQ(GetNodePropertyAsInt64(file.get(), kNodePropertyLogicalSize, &v, nullptr, 0), kNodeNoErr);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(GetNodePropertyAsInt64(file.get(), kNodePropertyPhysicalSize, &v, nullptr, 0), kNodeNoErr);
    EXPECT_EQ(v, int64_t(st.st_blocks) * 512);
    int32_t owner = -1;
    EXPECT_EQ(GetNodePropertyAsInt32(file.get(), kNodePropertyOwner, &owner, nullptr, 0), kNodeNoErr);
    EXPECT_EQ(uint32_t(owner), st.st_uid);

    KFAbsoluteTime modified = 0;
    EXPECT_EQ(
        NodeGetPropertyAsKFAbsoluteTime(file.get(), kNodePropertyModificationDate, &modified, nullptr, 0),
        kNodeNoErr);
    EXPECT_NEAR(modified, double(st.st_mtim.tv_sec) - 978307200.0 + st.st_mtim.tv_nsec / 1e9, 1e-6);
    UTCDateTime utc;
    EXPECT_EQ(NodeGetPropertyAsUTCDateTime(file.get(), kNodePropertyModificationDate, &utc, nullptr, 0),
              kNodeNoErr);
    EXPECT_NEAR(QOUTCDateTimeGetAbsoluteTime(utc), modified, 1.0 / 65536 + 1e-6);

    // Content types are exactly what the type registry answers.
    EXPECT_EQ(StringProperty(file, kNodePropertyTypeIdentifier),
              QOTypeIdentifierForFilenameExtension(QOSTR("txt"))->utf8());
    EXPECT_EQ(StringProperty(folder, kNodePropertyTypeIdentifier), QOTypeIdentifierForFolder()->utf8());
    EXPECT_EQ(StringProperty(link, kNodePropertyTypeIdentifier), QOTypeIdentifierForSymbolicLink()->utf8());
    EXPECT_EQ(StringProperty(FromPath(dir / "Makefile"), kNodePropertyTypeIdentifier),
              QOTypeIdentifierForNameWithoutExtension(QOSTR("Makefile"))->utf8());
    QOString* description = QOTypeDescription(QOTypeIdentifierForFilenameExtension(QOSTR("txt")));
    if (description) {
        EXPECT_EQ(StringProperty(file, kNodePropertyKindText), description->utf8());
    }

    // Kinds.
    const NodeKindFlags folderBits = kNodeIsFolder | kNodeIsContainer | kNodeIsFullyFormed | kNodeIsVisible;
    EXPECT_EQ(Kinds(folder, folderBits | kNodeIsSymLink | kNodeIsVirtual), folderBits);
    EXPECT_EQ(Kinds(file, folderBits | kNodeIsVolume), kNodeIsFullyFormed | kNodeIsVisible);
    EXPECT_EQ(Kinds(FromPath(dir / ".hidden-file"), kNodeIsVisible), 0u);
    EXPECT_EQ(Kinds(link, kNodeIsSymLink | kNodeIsAlias), kNodeIsSymLink);

    // What the item does not have.
    OSStatus status = 0;
    StringProperty(file, kNodePropertyServerUserName, &status);
    EXPECT_EQ(status, kNodePropertyNotFoundErr);
    EXPECT_EQ(GetNodePropertyAsInt64(file.get(), 'zzzz', &v, nullptr, 0), kNodePropertyNotFoundErr);
    EXPECT_EQ(GetNodePropertyAsInt64(nullptr, kNodePropertyLogicalSize, &v, nullptr, 0), kNodeInvalidNodeErr);
    uint32_t filled = 99;
    EXPECT_EQ(NodeGetPropertyAsData(file.get(), kNodePropertyWindowInfo, 0, &filled, nullptr, nullptr, 0),
              kNodePropertyNotFoundErr);
    EXPECT_EQ(filled, 0u);

    // Bulk reads answer per node, in order.
    NodeRef nodes[3] = {file.get(), nullptr, folder.get()};
    KFAbsoluteTime times[3];
    EXPECT_EQ(NodeGetPropertiesAsKFAbsoluteTimes(nodes, 3, kNodePropertyModificationDate, times),
              kNodeInvalidNodeErr);
    EXPECT_EQ(times[0], modified);
    EXPECT_EQ(times[1], -kQOUTCDateTimeToAbsoluteTimeOffset); // the zero of a date record (1904)
    KFStringRef types[3];
    NodeCopyPropertiesAsKFStrings(nodes, 3, kNodePropertyTypeIdentifier, types);
    EXPECT_EQ(types[1], nullptr);
    EXPECT_EQ(types[2]->utf8(), QOTypeIdentifierForFolder()->utf8());
    for (KFStringRef t : types)
        if (t) t->release();
}

// A symbolic link to a folder (through a chain of links too) is shown as its folder: the folder's
// type and kind, the folder icon with the link badge; its kind flags stay a link's, so that nothing
// takes it for a folder to list or delete through. A link to a file, and a broken one, stay links.
TEST(NodeProperties, ALinkToAFolderShowsAsTheFolder) {
    rovantest::TempDir dir;
    dir.file("folder/inside.txt", "in");
    dir.file("notes.txt", "n");
    dir.symlink("to-folder", "folder");
    dir.symlink("to-link", "to-folder");
    dir.symlink("to-file", "notes.txt");
    dir.symlink("broken", "missing");
    auto badged = [](const Node& n, OSType code) {
        bool found = false;
        if (code == kNodePropertyIcon) {
            IconRef icon = nullptr; // autoreleased: not ours to release
            if (NodeGetPropertyAsIconRef(n.get(), code, &icon, nullptr, 0) != kNodeNoErr || !icon)
                return false;
            if (PVIcon* pv = icon->icon())
                for (const auto& d : pv->decorations())
                    found = found || d->imageType() == "rovan.badge.alias";
            return found;
        }
        KFTypeRef object = nullptr;
        if (NodeCopyPropertyAsQOObject(n.get(), code, &object, nullptr, 0) != kNodeNoErr || !object)
            return false;
        if (object->isKindOfClass(PVIcon::Class()))
            for (const auto& d : static_cast<const PVIcon*>(object)->decorations())
                found = found || d->imageType() == "rovan.badge.alias";
        KFRelease(object);
        return found;
    };
    const std::string folderType = QOTypeIdentifierForFolder()->utf8();
    const std::string linkType = QOTypeIdentifierForSymbolicLink()->utf8();
    const struct {
        const char* name;
        bool asFolder;
    } cases[] = {{"to-folder", true}, {"to-link", true}, {"to-file", false}, {"broken", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node link = FromPath(dir / c.name);
        EXPECT_EQ(StringProperty(link, kNodePropertyTypeIdentifier), c.asFolder ? folderType : linkType);
        EXPECT_EQ(
            StringProperty(link, kNodePropertyKindText),
            QOTypeDescription(c.asFolder ? QOTypeIdentifierForFolder() : QOTypeIdentifierForSymbolicLink())
                ->utf8());
        EXPECT_EQ(badged(link, kNodePropertyIcon), c.asFolder);
        EXPECT_EQ(badged(link, kNodePropertyIconServicesIcon), c.asFolder);
        EXPECT_EQ(Kinds(link, kNodeIsSymLink | kNodeIsContainer | kNodeIsFolder), kNodeIsSymLink);
    }
}

// The bulk names answer each node as a read of it alone does, across the runs the bulk read takes
// them in: names cached and trusted, a node whose data must be read again (here gone meanwhile),
// a name beyond ASCII, a folder, the root and no node at all.
TEST(NodeProperties, BulkNamesAnswerAsEachNodeAlone) {
    rovantest::TempDir dir;
    std::vector<Node> held;
    for (int i = 0; i < 700; ++i) {
        const std::string name = "file " + std::to_string(i) + ".txt";
        dir.file(name, "");
        held.push_back(FromPath(dir / name));
    }
    dir.file("caf\xc3\xa9 \xe2\x80\x8f.txt", "");
    held.push_back(FromPath(dir / "caf\xc3\xa9 \xe2\x80\x8f.txt"));
    dir.dir("folder");
    held.push_back(FromPath(dir / "folder"));
    held.push_back(Node(CopyNodeRef(GetRootNode())));
    for (const Node& n : held)
        ASSERT_TRUE(n) << "a node of the fixture is missing";
    std::vector<NodeRef> nodes;
    for (const Node& n : held)
        nodes.push_back(n.get());
    nodes.insert(nodes.begin() + 300, nullptr);
    // Read once (so cached), then one removed with its cached data made stale: it must be read again.
    std::vector<KFStringRef> warm(nodes.size());
    NodeCopyPropertiesAsKFStrings(nodes.data(), nodes.size(), kNodePropertyDisplayName, warm.data());
    for (KFStringRef s : warm)
        if (s) s->release();
    std::filesystem::remove(dir / "file 600.txt");
    ns::InvalidateStat(held[600].get());

    for (const OSType code : {kNodePropertyDisplayName, kNodePropertyName}) {
        SCOPED_TRACE(code == kNodePropertyDisplayName ? "display name" : "name");
        // The bulk read first: it must not trust the removed file's stale data.
        std::vector<KFStringRef> alone(nodes.size()), bulk(nodes.size());
        const OSStatus firstBulk = NodeCopyPropertiesAsKFStrings(nodes.data(), nodes.size(), code, bulk.data());
        OSStatus firstAlone = kNodeNoErr;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const OSStatus status = NodeCopyPropertyAsKFString(nodes[i], code, &alone[i], nullptr, 0);
            if (status && !firstAlone) firstAlone = status;
        }
        EXPECT_EQ(firstBulk, firstAlone);
        for (size_t i = 0; i < nodes.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(alone[i] == nullptr, bulk[i] == nullptr);
            if (alone[i]) { EXPECT_EQ(std::string(bulk[i]->utf8()), std::string(alone[i]->utf8())); }
        }
        EXPECT_EQ(alone[300], nullptr);
        EXPECT_EQ(bulk[601], nullptr) << "the removed file still has a name";
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (alone[i]) alone[i]->release();
            if (bulk[i]) bulk[i]->release();
        }
    }
}

// A saved query is a plain file whose name has something before ".savedSearch"; asked alone or
// with the visibility (which reads the name as well), each item answers the same.
TEST(NodeProperties, SavedQueriesAreFilesNamedAsSuch) {
    rovantest::TempDir dir;
    dir.file("recent.savedSearch", "");
    dir.file(".savedSearch", "");
    dir.file("recent.savedSearch.txt", "");
    dir.file("recent.savedsearch", "");
    dir.dir("folder.savedSearch");
    dir.symlink("link.savedSearch", dir / "recent.savedSearch");
    struct Case {
        const char* name;
        bool savedQuery;
        bool visible;
    };
    const Case cases[] = {{"recent.savedSearch", true, true},      {".savedSearch", false, false},
                          {"recent.savedSearch.txt", false, true}, {"recent.savedsearch", false, true},
                          {"folder.savedSearch", false, true},     {"link.savedSearch", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Node n = FromPath(dir / c.name);
        const NodeKindFlags savedQuery = c.savedQuery ? NodeKindFlags(kNodeIsSavedQuery) : 0;
        const NodeKindFlags visible = c.visible ? NodeKindFlags(kNodeIsVisible) : 0;
        EXPECT_EQ(Kinds(n, kNodeIsSavedQuery), savedQuery);
        EXPECT_EQ(Kinds(n, kNodeIsSavedQuery | kNodeIsVisible), savedQuery | visible);
    }
}

// The freedesktop attribute's text, or nothing without one.
std::optional<std::string> XattrText(const fs::path& file, const char* name) {
    char buffer[1024];
    const ssize_t n = getxattr(file.c_str(), name, buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    return std::string(buffer, size_t(n));
}

std::vector<std::string> TagNames(QOArray* tags) {
    std::vector<std::string> names;
    for (QOUInteger i = 0; tags && i < tags->count(); ++i)
        names.push_back(TagNameAt(tags, i));
    return names;
}

using Names = std::vector<std::string>;

TEST(NodeProperties, TagsAreWrittenForOtherProgramsAndKeepTheirColours) {
    rovantest::TempDir dir;
    dir.file("doc.txt", "x");
    Node node = FromPath(dir / "doc.txt");
    QOAutoreleasePool pool;
    QOArray* tags = QOArray::arrayWithObjects(
        {Tag("Work", 6), Tag("Back\\slash", 0), Tag("Odd, name", 3), Tag("Home", 2)});
    ASSERT_EQ(NodeSetPropertyAsKFArray(node.get(), kNodePropertyTags, tags, nullptr, 0), kNodeNoErr);

    QOArray* back = ReadTags(node);
    EXPECT_EQ(TagNames(back), (Names{"Work", "Back\\slash", "Odd, name", "Home"}));
    ASSERT_EQ(back->count(), 4u);
    EXPECT_EQ(TagLabelAt(back, 0), 6);
    EXPECT_EQ(TagLabelAt(back, 2), 3);
    EXPECT_EQ(TagLabelAt(back, 3), 2);

    // Other programs read a plain comma-separated list: a name holding a comma cannot be in it.
    const fs::path file = dir / "doc.txt";
    EXPECT_EQ(XattrText(file, "user.xdg.tags").value_or("?"), "Work,Back\\slash,Home");

    // Another program edits the name list: the tags follow it, colours kept for names known; the
    // tag it cannot see keeps its place after the tag it followed (first, when that one went).
    const std::string edited = "Home,Back\\slash,New";
    ASSERT_EQ(setxattr(file.c_str(), "user.xdg.tags", edited.data(), edited.size(), 0), 0);
    ns::InvalidateStat(node.get());
    back = ReadTags(node);
    EXPECT_EQ(TagNames(back), (Names{"Home", "Back\\slash", "Odd, name", "New"}));
    ASSERT_EQ(back->count(), 4u);
    EXPECT_EQ(TagLabelAt(back, 0), 2);
    EXPECT_EQ(TagLabelAt(back, 2), 3);
    EXPECT_EQ(TagLabelAt(back, 3), 0);
    ASSERT_EQ(setxattr(file.c_str(), "user.xdg.tags", "New", 3, 0), 0);
    ns::InvalidateStat(node.get());
    EXPECT_EQ(TagNames(ReadTags(node)), (Names{"Odd, name", "New"}));

    // The list as others write it, with a backslash in a name; the earlier form of this layer's
    // own writes ("," and "\" escaped by "\"), read as such only beside the tags it was written
    // with.
    ASSERT_EQ(setxattr(file.c_str(), "user.xdg.tags", "a\\,b", 4, 0), 0);
    ns::InvalidateStat(node.get());
    EXPECT_EQ(TagNames(ReadTags(node)), (Names{"Odd, name", "a\\", "b"}));
    QOArray* earlier = QOArray::arrayWithObjects({Tag("Work", 6), Tag("Odd, name\\", 4), Tag("Home", 2)});
    ASSERT_EQ(NodeSetPropertyAsKFArray(node.get(), kNodePropertyTags, earlier, nullptr, 0), kNodeNoErr);
    const std::string escaped = "Work,Odd\\, name\\\\,Home";
    ASSERT_EQ(setxattr(file.c_str(), "user.xdg.tags", escaped.data(), escaped.size(), 0), 0);
    ns::InvalidateStat(node.get());
    back = ReadTags(node);
    EXPECT_EQ(TagNames(back), (Names{"Work", "Odd, name\\", "Home"}));
    ASSERT_EQ(back->count(), 3u);
    EXPECT_EQ(TagLabelAt(back, 1), 4);

    // Tags that all hold a comma leave an empty list for the others, and are still read.
    QOArray* commas = QOArray::arrayWithObjects({Tag("x,y", 1)});
    ASSERT_EQ(NodeSetPropertyAsKFArray(node.get(), kNodePropertyTags, commas, nullptr, 0), kNodeNoErr);
    EXPECT_EQ(XattrText(file, "user.xdg.tags").value_or("?"), "");
    EXPECT_EQ(TagNames(ReadTags(node)), (Names{"x,y"}));

    // Removing the tags removes both attributes.
    EXPECT_EQ(RemoveNodePropertyValue(node.get(), kNodePropertyTags), kNodeNoErr);
    EXPECT_EQ(getxattr(file.c_str(), "user.xdg.tags", nullptr, 0), -1);
    EXPECT_EQ(getxattr(file.c_str(), "user.rovan.tags", nullptr, 0), -1);
    EXPECT_EQ(ReadTags(node)->count(), 0u);

    // Tags without a name are refused and nothing changes.
    QOArray* bad = QOArray::arrayWithObjects({Tag("Fine", 1), QODictionary::dictionary()});
    EXPECT_EQ(NodeSetPropertyAsKFArray(node.get(), kNodePropertyTags, bad, nullptr, 0), kNodeParamErr);
    EXPECT_EQ(ReadTags(node)->count(), 0u);
}

TEST(NodeProperties, CommentsOriginsLabelsAndFlagsAreStored) {
    rovantest::TempDir dir;
    dir.file("a.txt", "x");
    Node node = FromPath(dir / "a.txt");
    const std::string file = (dir / "a.txt").string();

    EXPECT_EQ(NodeSetPropertyAsKFString(node.get(), kNodePropertyComment, QOSTR("a comment"), nullptr, 0),
              kNodeNoErr);
    EXPECT_EQ(NodeSetPropertyAsKFString(node.get(), kNodePropertyOriginURL,
                                        QOSTR("https://example.org/a.txt"), nullptr, 0),
              kNodeNoErr);
    EXPECT_EQ(NodeSetPropertyAsInt16(node.get(), kNodePropertyLabel, 5, nullptr, 0), kNodeNoErr);
    EXPECT_EQ(NodeSetPropertyAsBool(node.get(), kNodePropertyExtensionHidden, true, nullptr, 0), kNodeNoErr);
    EXPECT_EQ(NodeSetPropertyAsInt16(node.get(), kNodePropertyLabel, 9, nullptr, 0), kNodeParamErr);

    EXPECT_EQ(StringProperty(node, kNodePropertyComment), "a comment");
    EXPECT_EQ(StringProperty(node, kNodePropertyOriginURL), "https://example.org/a.txt");
    int16_t label = 0;
    EXPECT_EQ(GetNodePropertyAsInt16(node.get(), kNodePropertyLabel, &label, nullptr, 0), kNodeNoErr);
    EXPECT_EQ(label, 5);
    bool hidden = false;
    EXPECT_EQ(NodeGetPropertyAsBool(node.get(), kNodePropertyExtensionHidden, &hidden, nullptr, 0),
              kNodeNoErr);
    EXPECT_TRUE(hidden);
    char value[64] = {};
    EXPECT_EQ(getxattr(file.c_str(), "user.xdg.comment", value, sizeof value), 9);
    EXPECT_STREQ(value, "a comment");
    EXPECT_GT(getxattr(file.c_str(), "user.xdg.origin.url", nullptr, 0), 0);

    // Values survive a rename of the item.
    EXPECT_EQ(NodeSetPropertyAsKFString(node.get(), kNodePropertyName, QOSTR("b.txt"), nullptr, 0),
              kNodeNoErr);
    EXPECT_EQ(StringProperty(FromPath(dir / "b.txt"), kNodePropertyComment), "a comment");

    // Icon positions: 16 bytes, kept in memory only when asked.
    const uint8_t record[16] = {0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 0, 0, 1, 0xAB, 0xCD};
    NodeRef items[1] = {node.get()};
    Node folder = FromPath(dir.path());
    EXPECT_EQ(
        _NodeSetSpatialDataBulkWithOptions(folder.get(), kNodePropertyIconPosition, 1, items, record, 0),
        kNodeNoErr);
    uint8_t back[16];
    EXPECT_EQ(_NodeGetSpatialDataBulk(folder.get(), kNodePropertyIconPosition, 1, items, back), kNodeNoErr);
    EXPECT_EQ(std::memcmp(back, record, 16), 0);
    const uint8_t moved[16] = {0, 0, 0, 99};
    EXPECT_EQ(_NodeSetSpatialDataBulkWithOptions(folder.get(), kNodePropertyIconPosition, 1, items, moved,
                                                 kNodeOptionInMemoryOnly),
              kNodeNoErr);
    EXPECT_EQ(_NodeGetSpatialDataBulk(folder.get(), kNodePropertyIconPosition, 1, items, back), kNodeNoErr);
    EXPECT_EQ(back[3], 99);
    char stored[16];
    EXPECT_EQ(getxattr((dir / "b.txt").c_str(), "user.rovan.iloc", stored, sizeof stored), 16);
    EXPECT_EQ(std::memcmp(stored, record, 16), 0); // the memory-only write did not reach the file
    // An item without a position reads all 0xFF.
    dir.file("c.txt", "");
    Node other = FromPath(dir / "c.txt");
    items[0] = other.get();
    EXPECT_EQ(_NodeGetSpatialDataBulk(folder.get(), kNodePropertyIconPosition, 1, items, back), kNodeNoErr);
    for (uint8_t b : back)
        EXPECT_EQ(b, 0xFF);
}

// Ends a child that made a mount at `dir`: the layer lets go of the descriptors that keep it busy,
// the mount goes and the folder is removed (with `file` first, when it is outside the mount).
[[noreturn]] void LeaveChild(const char* dir, const std::string& file, int status) {
    ns::ForgetAllDirs();
    ns::CloseStore();
    umount2(dir, MNT_DETACH);
    if (!file.empty()) unlink(file.c_str());
    rmdir(dir);
    _exit(status);
}

// In a private mount namespace: a file system without user extended attributes (ramfs), where the
// stored values go to the per-user store and are read back from it.
void StoreFallbackInChild() {
    if (unshare(CLONE_NEWNS) != 0) _exit(77);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    char dir[] = "/tmp/rovan-ramfs-XXXXXX";
    if (!mkdtemp(dir)) _exit(77);
    if (mount("ramfs", dir, "ramfs", 0, nullptr) != 0) LeaveChild(dir, {}, 77);
    const std::string file = std::string(dir) + "/settings.txt";
    close(open(file.c_str(), O_CREAT | O_WRONLY, 0644));
    if (setxattr(file.c_str(), "user.probe", "1", 1, 0) == 0)
        LeaveChild(dir, {}, 77); // the file system takes them after all
    ns::ForgetAllDirs();         // descriptors opened before the new namespace do not see its mounts

    int failures = 0;
    {
        QOAutoreleasePool pool;
        Node node = FromPath(file);
        Node folder = FromPath(dir);
        if (!node) LeaveChild(dir, {}, 10);
        QOArray* tags = QOArray::arrayWithObjects({Tag("Kept", 4)});
        failures += NodeSetPropertyAsKFArray(node.get(), kNodePropertyTags, tags, nullptr, 0) != kNodeNoErr;
        failures +=
            NodeSetPropertyAsBool(folder.get(), kNodePropertyFolderSettings, true, nullptr, 0) != kNodeNoErr;
        failures += NodeSetPropertyAsKFString(node.get(), kNodePropertyComment, QOSTR("in the store"),
                                              nullptr, 0) != kNodeNoErr;
        failures += getxattr(file.c_str(), "user.xdg.tags", nullptr, 0) >= 0;
        failures += access(ns::StorePath().c_str(), F_OK) != 0;
        ns::CloseStore();
        QOArray* back = ReadTags(node);
        failures += !back || back->count() != 1 || TagNameAt(back, 0) != "Kept" || TagLabelAt(back, 0) != 4;
        bool flag = false;
        failures +=
            NodeGetPropertyAsBool(folder.get(), kNodePropertyFolderSettings, &flag, nullptr, 0) != kNodeNoErr;
        failures += !flag;
        failures += StringProperty(node, kNodePropertyComment) != "in the store";
        // A rename carries the stored values along.
        failures += NodeSetPropertyAsKFString(node.get(), kNodePropertyName, QOSTR("renamed.txt"), nullptr,
                                              0) != kNodeNoErr;
        failures += StringProperty(FromPath(std::string(dir) + "/renamed.txt"), kNodePropertyComment) !=
                    "in the store";
    }
    LeaveChild(dir, {}, failures ? 1 : 0);
}

TEST(NodeProperties, AFileSystemWithoutUserAttributesKeepsSettingsInTheStore) {
    const int status = rovantest::RunInChild(StoreFallbackInChild);
    if (status == 77) GTEST_SKIP() << "this machine cannot make a file system without user attributes";
    EXPECT_EQ(status, 0);
}

// A read-only bind mount: the writes go to the store; the files stay untouched.
void ReadOnlyInChild() {
    if (unshare(CLONE_NEWNS) != 0) _exit(77);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    char dir[] = "/tmp/rovan-ro-XXXXXX";
    if (!mkdtemp(dir)) _exit(77);
    const std::string file = std::string(dir) + "/item";
    close(open(file.c_str(), O_CREAT | O_WRONLY, 0644));
    if (mount(dir, dir, nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, dir, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        LeaveChild(dir, file, 77);
    ns::ForgetAllDirs(); // descriptors opened before the new namespace do not see its mounts
    int failures = 0;
    {
        Node node = FromPath(file);
        VolumeAttributes ro = kVolumeIsReadOnly;
        failures += VolumeIs(node.get(), &ro) != kNodeNoErr || ro != kVolumeIsReadOnly;
        NodePermissions p = kNodeCanModify | kNodeCanRename | kNodeCanChangeTags;
        failures += NodeGetPermissions(node.get(), &p) != kNodeNoErr || p != kNodeCanChangeTags;
        failures += NodeSetPropertyAsInt16(node.get(), kNodePropertyLabel, 3, nullptr, 0) != kNodeNoErr;
        int16_t label = 0;
        failures +=
            GetNodePropertyAsInt16(node.get(), kNodePropertyLabel, &label, nullptr, 0) != kNodeNoErr ||
            label != 3;
        failures += NodeSetPropertyAsKFString(node.get(), kNodePropertyName, QOSTR("x"), nullptr, 0) !=
                    kNodeWritePermissionErr;
    }
    LeaveChild(dir, file, failures ? 1 : 0);
}

TEST(NodeProperties, AReadOnlyFolderKeepsSettingsInTheStore) {
    const int status = rovantest::RunInChild(ReadOnlyInChild);
    if (status == 77) GTEST_SKIP() << "this machine cannot make a read-only bind mount";
    EXPECT_EQ(status, 0);
}

// Permission checks for a user who is not root (root passes every check, so the test drops to
// another user in a child when it runs as root).
void PermissionsInChild() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    char dir[] = "/tmp/rovan-perm-XXXXXX";
    if (!mkdtemp(dir)) _exit(77);
    const std::string locked = std::string(dir) + "/locked";
    mkdir(locked.c_str(), 0700);
    close(open((locked + "/inside").c_str(), O_CREAT | O_WRONLY, 0644));
    chmod(locked.c_str(), 0);
    int failures = 0;
    {
        Node folder = FromPath(locked);
        NodePermissions p = kNodeCanBrowse | kNodeCanAddItems | kNodeCanRename;
        failures += !folder || NodeGetPermissions(folder.get(), &p) != kNodeNoErr || p != kNodeCanRename;
        NodeIteratorRef it = nullptr;
        failures +=
            NodeNewIterator(folder.get(), nullptr, kNodeIteratorStandard, &it) != kNodeAccessDeniedErr;
        failures += it != nullptr;
        OSStatus status = 0;
        failures += bool(Child(folder, "inside", &status));
        failures += status != kNodeAccessDeniedErr;
        Node made;
        failures += NodeCreateNewFolder(folder.get(), QOSTR("new"), nullptr, nullptr, made.out()) !=
                    kNodeAccessDeniedErr;
        // A sticky folder of someone else: items of others cannot be renamed.
        Node tmp = FromPath("/tmp");
        NodePermissions sticky = kNodeParentIsNotSticky;
        failures += NodeGetPermissions(tmp.get(), &sticky) != kNodeNoErr || sticky != 0;
    }
    chmod(locked.c_str(), 0700);
    unlink((locked + "/inside").c_str());
    rmdir(locked.c_str());
    rmdir(dir);
    _exit(failures ? 1 : 0);
}

TEST(NodeProperties, PermissionDeniedFoldersAnswerStatuses) {
    const int status = rovantest::RunInChild(PermissionsInChild);
    if (status == 77) GTEST_SKIP() << "cannot run as a user without privileges here";
    EXPECT_EQ(status, 0);
}

TEST(NodeProperties, PermissionsOfTheCurrentUser) {
    rovantest::TempDir dir;
    dir.file("f", "x");
    Node folder = FromPath(dir.path());
    Node file = FromPath(dir / "f");
    NodePermissions p = kNodeCanBrowse | kNodeCanAddItems | kNodeCanCreateFolder | kNodeParentIsNotSticky;
    EXPECT_EQ(NodeGetPermissions(folder.get(), &p), kNodeNoErr);
    EXPECT_EQ(p, kNodeCanBrowse | kNodeCanAddItems | kNodeCanCreateFolder | kNodeParentIsNotSticky);
    p = kNodeCanRename | kNodeCanMove | kNodeCanModify | kNodeCanMoveToTrash | kNodeCanBrowse |
        kNodeAskWithAuthentication;
    EXPECT_EQ(NodeGetPermissions(file.get(), &p), kNodeNoErr);
    EXPECT_EQ(p,
              kNodeCanRename | kNodeCanMove | kNodeCanModify | kNodeCanMoveToTrash); // a file is not browsed
    EXPECT_TRUE(NodeUserIsOwner(file.get()));
    // "/" cannot be renamed or moved.
    p = kNodeCanRename | kNodeCanMove;
    EXPECT_EQ(NodeGetPermissions(GetBootNode(), &p), kNodeNoErr);
    EXPECT_EQ(p, 0u);
}

TEST(NodeProperties, FolderSizesArriveInTheBackground) {
    rovantest::TempDir dir;
    dir.file("tree/a", std::string(1000, 'a'));
    dir.file("tree/sub/b", std::string(500, 'b'));
    dir.file("tree/.hidden", "hh");
    Node tree = FromPath(dir / "tree");
    Recorder recorder;
    ASSERT_EQ(recorder.Register(tree, kNodeNotifyNode), kNodeNoErr);

    NodeRequestRef request = NodeCreateNewRequest(0);
    int64_t size = 0;
    EXPECT_EQ(GetNodePropertyAsInt64(tree.get(), kNodePropertyLogicalSize, &size, request, 0),
              kNodeValuePendingErr);
    EXPECT_EQ(size, -1);
    ASSERT_TRUE(recorder.WaitFor(kNodeEventChanged, tree.get(), tree.get(), kNodePropertyLogicalSize));
    EXPECT_EQ(GetNodePropertyAsInt64(tree.get(), kNodePropertyLogicalSize, &size, request, 0), kNodeNoErr);
    EXPECT_EQ(size, 1502);
    int64_t count = 0;
    EXPECT_EQ(GetNodePropertyAsInt64(tree.get(), kNodePropertyDeepVisibleCount, &count, request, 0),
              kNodeNoErr);
    EXPECT_EQ(count, 3); // a, sub and sub/b
    NodeDisposeRequest(request);
    // Without a request the size is computed at once.
    Node sub = FromPath(dir / "tree/sub");
    EXPECT_EQ(GetNodePropertyAsInt64(sub.get(), kNodePropertyLogicalSize, &size, nullptr, 0), kNodeNoErr);
    EXPECT_EQ(size, 500);
    EXPECT_EQ(GetNodePropertyAsInt64(tree.get(), kNodePropertyChildrenCount, &count, nullptr,
                                     kNodeIteratorVisibleOnly),
              kNodeNoErr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(
        GetNodePropertyAsInt64(tree.get(), kNodePropertyChildrenCount, &count, nullptr, kNodeOptionKnownOnly),
        kNodeNoErr);
    EXPECT_EQ(count, 3);
}

} // namespace
