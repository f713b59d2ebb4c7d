// New names typed for an item. Whatever the text, renaming the item either is refused before the
// file system is touched (nothing reaches it, nothing changes) or renames that one item inside its
// folder: the item keeps its inode and contents under the new name, its node follows it, nothing
// else in the folder, below it or beside it changes, and no item is ever replaced. Both ways in
// are driven: the views' rename (TNodeOperations::RenameNodes, which also says once why it
// refused, except for an empty name) and the node layer's write of the name.
//
// Input, by lines: 0 is the typed name; 1, when present and starting with "n", takes the node
// layer's write alone, with "v" the views' rename alone (otherwise both, one after the other).
#include "support/FuzzSupport.h"

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Operations/TNodeOperations.h"
#include "Operations/UAlerts.h"

#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOAlert.h"

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

using rovanfuzz::Show;

namespace {

std::string gBase;   // the folder beside the renamed item's folder: holds "outside" and "folder"
std::string gFolder; // the renamed item's folder: "item", "sibling", "sub/inner"
int gMessages = 0;   // messages the views' rename said

NodeRef ItemNode() {
    QOString* path = QOString::stringWithUTF8String((gFolder + "/item").c_str());
    return NodeCopyFromURL(QOURL::fileURLWithPath(path), nullptr, 0);
}

void CheckRename(QOString* typed, bool throughViews) {
    const auto baseBefore = rovanfuzz::SnapshotFolder(gBase);
    const auto folderBefore = rovanfuzz::SnapshotFolder(gFolder);
    const auto subBefore = rovanfuzz::SnapshotFolder(gFolder + "/sub");
    NodeRef item = ItemNode();
    QO_FATAL_CHECK(item != nullptr, "the item is missing");
    std::string bytes;
    const bool valid = ns::ValidNewName(typed, bytes) == kNodeNoErr;
    const bool unchanged = valid && bytes == "item";
    const bool taken = valid && (bytes == "sibling" || bytes == "sub");
    const unsigned reachedBefore = ns::RenamesReachingFileSystemForTesting();
    gMessages = 0;

    OSStatus status = kNodeNoErr;
    if (throughViews) {
        TRENodeVector nodes;
        nodes.push_back(TRENode(CopyNodeRef(item), false));
        TNodeOperations::RenameNodes(nodes, {TString(static_cast<KFStringRef>(typed))}, false, false, true,
                                     nullptr);
    } else {
        status = NodeSetPropertyAsKFString(item, kNodePropertyName, typed, nullptr, 0);
    }
    const unsigned reached = ns::RenamesReachingFileSystemForTesting() - reachedBefore;
    const std::string what =
        std::string(throughViews ? "the views' rename" : "the node layer's rename") + " to " + Show(typed);

    QO_FATAL_CHECK(rovanfuzz::SnapshotFolder(gBase) == baseBefore, what + " changed the folder beside");
    QO_FATAL_CHECK(rovanfuzz::SnapshotFolder(gFolder + "/sub") == subBefore, what + " changed a folder inside");
    const auto folderAfter = rovanfuzz::SnapshotFolder(gFolder);
    if (!valid || unchanged || taken) {
        QO_FATAL_CHECK(folderAfter == folderBefore, what + " changed the folder");
        QO_FATAL_CHECK(valid || reached == 0, what + " reached the file system with a refused name");
        if (!throughViews && !valid) QO_FATAL_CHECK(status != kNodeNoErr, what + " answered success");
        if (!throughViews && taken)
            QO_FATAL_CHECK(status == kNodeDuplicateNameErr, what + " did not answer that the name is taken");
        if (throughViews) {
            const int said = unchanged || typed->length() == 0 ? 0 : 1;
            QO_FATAL_CHECK(gMessages == said, what + " said " + std::to_string(gMessages) + " messages");
        }
    } else {
        QO_FATAL_CHECK(status == kNodeNoErr && reached == 1, what + " failed");
        auto expected = folderBefore;
        expected[bytes] = expected["item"];
        expected.erase("item");
        QO_FATAL_CHECK(folderAfter == expected, what + " did not rename that one item in place");
        KFStringRef raw = nullptr;
        QO_FATAL_CHECK(NodeCopyPropertyAsKFString(item, kNodePropertyName, &raw, nullptr, 0) == kNodeNoErr,
                       what + ": the node has no name");
        raw->release();
        NodeRef again = nullptr;
        QO_FATAL_CHECK(NodeCopyChildFromRawName(GetNodeParent(item), bytes.data(), bytes.size(), &again) ==
                               kNodeNoErr &&
                           again == item,
                       what + ": the node does not follow the item");
        DisposeNode(again);
        if (throughViews) QO_FATAL_CHECK(gMessages == 0, what + " said something");
        // Back for the next input, through the layer.
        QO_FATAL_CHECK(NodeSetPropertyAsKFString(item, kNodePropertyName, QOSTR("item"), nullptr, 0) ==
                           kNodeNoErr,
                       what + ": the item cannot be renamed back");
        QO_FATAL_CHECK(rovanfuzz::SnapshotFolder(gFolder) == folderBefore,
                       what + ": renaming back did not restore the folder");
    }
    DisposeNode(item);
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    gBase = home + "/rename";
    gFolder = gBase + "/folder";
    rovanfuzz::MakeRenameFolders(gBase, gFolder);
    // Every message the rename says is a real alert, counted and dismissed by Return.
    QOAlertAnswer answer = QOAlertAnswer::Key(u'\r');
    answer.then = [](QOAlert*) {
        ++gMessages;
        QOAlertScript::ClearRecords();
    };
    QOAlertScript::Begin(answer);
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    QOString* typed = rovanfuzz::String(lines[0]);
    const std::string_view way = lines.count() > 1 ? lines[1] : std::string_view();
    if (way.empty() || way[0] != 'v') CheckRename(typed, false);
    if (way.empty() || way[0] != 'n') CheckRename(typed, true);
}
