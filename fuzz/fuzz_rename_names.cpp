// New names typed for an item. Whatever the text, renaming the item either is refused before the
// file system is touched (nothing reaches it, nothing changes) or renames that one item inside its
// folder: the item keeps its inode and contents under the new name, its node follows it, nothing
// else in the folder, below it or beside it changes, and no item is ever replaced. Three ways in
// are driven: the node layer's write of the name; the rename delegate's checks without
// interaction (nothing is asked or said, a refusal empties the name, an accepted name is one the
// layer takes and renames that item to); and the views' rename (TNodeOperations::RenameNodes,
// the undoable action, whose questions are answered by their default buttons), which stores the
// name composed (normalization form C).
//
// Input, by lines: 0 is the typed name; 1, when present, starting with "n" takes the node layer's
// write alone, with "d" the delegate's checks alone, with "v" the views' rename alone (otherwise
// all three, one after the other).
#include "support/FuzzSupport.h"

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Operations/RV_TRenameOperationDelegate.h"
#include "Operations/TNodeOperations.h"
#include "Operations/TRenameAction.h"
#include "Operations/TUndoableAction.h"
#include "Operations/UAlerts.h"

#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Text/QOUnicodeText.h"
#include "Platform/Toolkit/QOAlert.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using rovanfuzz::Show;

namespace {

std::string gBase;   // the folder beside the renamed item's folder: holds "outside" and "folder"
std::string gFolder; // the renamed item's folder: "item", "sibling", "sub/inner"
int gMessages = 0;   // alerts the rename showed
std::shared_ptr<TUndoableActionManager> gManager; // the views' renames go on its stack

// Serves the main run loop until the condition holds (a rename never takes long).
void WaitUntil(const std::function<bool()>& condition, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        QO_FATAL_CHECK(std::chrono::steady_clock::now() < deadline, what + " never finished");
        QORunLoop::mainRunLoop()->runInMode(kQODefaultRunLoopMode, 0.01, true);
    }
}

NodeRef ItemNode() {
    QOString* path = QOString::stringWithUTF8String((gFolder + "/item").c_str());
    return NodeCopyFromURL(QOURL::fileURLWithPath(path), nullptr, 0);
}

// The views' rename may add or keep an extension or refuse after a question, so its outcome is
// not the typed name: the folder is as it was, or the item alone has another name, the same
// inode and contents, and its node follows it. Then it is renamed back.
void CheckViewsRename(const std::string& what, const rovanfuzz::FolderSnapshot& before,
                      const rovanfuzz::FolderSnapshot& after, NodeRef item) {
    if (after == before) return;
    QO_FATAL_CHECK(after.size() == before.size() && !after.count("item"), what + " did not rename in place");
    std::string renamed;
    for (const auto& [name, entry] : after) {
        if (before.count(name)) {
            QO_FATAL_CHECK(before.at(name) == entry, what + " changed another item");
        } else {
            QO_FATAL_CHECK(renamed.empty() && entry == before.at("item"),
                           what + " replaced or changed the item");
            renamed = name;
        }
    }
    // The views store a name composed, however it was typed.
    if (QOString* stored = QOString::stringWithUTF8String(renamed.c_str()))
        QO_FATAL_CHECK(QOTextIsComposed(stored->view()), what + " stored the name in another form than composed");
    NodeRef again = nullptr;
    QO_FATAL_CHECK(NodeCopyChildFromRawName(GetNodeParent(item), renamed.data(), renamed.size(), &again) ==
                           kNodeNoErr &&
                       again == item,
                   what + ": the node does not follow the item");
    DisposeNode(again);
    QO_FATAL_CHECK(NodeSetPropertyAsKFString(item, kNodePropertyName, QOSTR("item"), nullptr, 0) ==
                       kNodeNoErr,
                   what + ": the item cannot be renamed back");
    QO_FATAL_CHECK(rovanfuzz::SnapshotFolder(gFolder) == before,
                   what + ": renaming back did not restore the folder");
}

// The delegate's checks without interaction say nothing; a refusal empties the name; an accepted
// name is one the layer takes, and renaming to it renames that item alone.
void CheckDelegate(QOString* typed) {
    NodeRef item = ItemNode();
    QO_FATAL_CHECK(item != nullptr, "the item is missing");
    const TRENode node(CopyNodeRef(item), false);
    const std::string what = "the delegate's checks of " + Show(typed);
    gMessages = 0;
    for (const bool isDisplayName : {false, true}) {
        TQORef<RV_TRenameOperationDelegate> delegate(RV_TRenameOperationDelegate::makeDelegate());
        TString name(static_cast<KFStringRef>(typed));
        const int32_t status = delegate->configureNewName_forNode_isDisplayName_allowInteraction(
            name, node, isDisplayName, false);
        delegate->aboutToTearDown();
        QORunLoop::mainRunLoop()->runInMode(kQODefaultRunLoopMode, 0.0, true);
        QO_FATAL_CHECK(gMessages == 0, what + " said something");
        if (status != 0) {
            QO_FATAL_CHECK(name.Length() == 0 && delegate->newName().Length() == 0,
                           what + " kept a refused name");
            continue;
        }
        std::string bytes;
        QO_FATAL_CHECK(name.Length() > 0 && ns::ValidNewName(name.StringRef(), bytes) == kNodeNoErr,
                       what + " accepted " + Show(name) + ", which the node layer refuses");
        QO_FATAL_CHECK(name == delegate->newName(), what + ": the name used is not the one kept");
    }
    DisposeNode(item);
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
        // A rename that was not refused is on the stack until the layer has done it.
        if (!gManager->UndoStack().empty()) {
            auto action = std::dynamic_pointer_cast<TRenameAction>(gManager->UndoStack().back());
            QO_FATAL_CHECK(action != nullptr, "the stack holds another action");
            WaitUntil([&] { return action->CompletedRenamesForTesting() == 1 || gMessages > 0; },
                      "the views' rename to " + Show(typed));
            gManager->ClearUndoStack();
        }
    } else {
        status = NodeSetPropertyAsKFString(item, kNodePropertyName, typed, nullptr, 0);
    }
    const unsigned reached = ns::RenamesReachingFileSystemForTesting() - reachedBefore;
    const std::string what =
        std::string(throughViews ? "the views' rename" : "the node layer's rename") + " to " + Show(typed);

    QO_FATAL_CHECK(rovanfuzz::SnapshotFolder(gBase) == baseBefore, what + " changed the folder beside");
    QO_FATAL_CHECK(rovanfuzz::SnapshotFolder(gFolder + "/sub") == subBefore, what + " changed a folder inside");
    const auto folderAfter = rovanfuzz::SnapshotFolder(gFolder);
    if (throughViews) {
        QO_FATAL_CHECK(valid || reached == 0, what + " reached the file system with a refused name");
        CheckViewsRename(what, folderBefore, folderAfter, item);
        DisposeNode(item);
        return;
    }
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
    gManager = TUndoableActionManager::MakeInstance();
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    QOString* typed = rovanfuzz::String(lines[0]);
    const std::string_view way = lines.count() > 1 ? lines[1] : std::string_view();
    const char only = way.empty() ? 0 : way[0];
    if (!only || only == 'n') CheckRename(typed, false);
    if (!only || only == 'd') CheckDelegate(typed);
    if (!only || only == 'v') CheckRename(typed, true);
}
