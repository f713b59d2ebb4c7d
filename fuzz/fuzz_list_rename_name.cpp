// Names committed in the list's inline editor. Whatever the text, the list hands exactly those
// units, as a name, to the rename of its controller (titleOfNode:didChangeTo:renameOp:), and the
// rename either is refused with nothing reaching the file system and nothing changed, or renames
// the edited item inside its folder, keeping its inode and contents, with nothing else in the
// folder, below it or beside it changed and no item replaced.
//
// Input: line 0 is the committed name.
#include "support/FuzzSupport.h"

#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Nodes/TRENode.h"
#include "Operations/TRenameAction.h"
#include "Operations/TUndoableAction.h"
#include "Operations/UAlerts.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOAlert.h"
#include "Shared/TRef.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

using rovanfuzz::Show;

namespace {

// The list's controller, recording the names it is handed before renaming as the list does.
class FuzzRenameListController : public RV_TListViewController {
    QO_CLASS(FuzzRenameListController, RV_TListViewController)
public:
    std::u16string lastHanded;
    int handed = 0;
    void titleOfNode_didChangeTo_renameOp(const TRENode& node, const TString& name,
                                          RV_TRenameOperation* renameOp) override {
        ++handed;
        lastHanded = std::u16string(static_cast<KFStringRef>(name)->characters(),
                                    static_cast<KFStringRef>(name)->length());
        RV_TListViewController::titleOfNode_didChangeTo_renameOp(node, name, renameOp);
    }

protected:
    ~FuzzRenameListController() override = default;
};

} // namespace

QO_DEFINE_CLASS(FuzzRenameListController, RV_TListViewController)
QO_END_CLASS

namespace {

std::string gBase;   // beside the edited item's folder: "outside" and another "item"
std::string gFolder; // the edited item's folder: "item", "sibling", "sub/inner"
TQORef<FuzzRenameListController> gList;

std::shared_ptr<TUndoableActionManager> gManager; // the list's renames go on its stack

TRENode ItemNode() {
    QOString* path = QOString::stringWithUTF8String((gFolder + "/item").c_str());
    return TRENode(NodeCopyFromURL(QOURL::fileURLWithPath(path), nullptr, 0), false);
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    gBase = home + "/rename";
    gFolder = gBase + "/folder";
    rovanfuzz::MakeRenameFolders(gBase, gFolder);
    gManager = TUndoableActionManager::MakeInstance();
    // A message the rename says is a real alert, dismissed by Return.
    QOAlertAnswer answer = QOAlertAnswer::Key(u'\r');
    answer.then = [](QOAlert*) { QOAlertScript::ClearRecords(); };
    QOAlertScript::Begin(answer);

    QOString* folderPath = QOString::stringWithUTF8String(gFolder.c_str());
    const TRENode folder(NodeCopyFromURL(QOURL::fileURLWithPath(folderPath), nullptr, 0), false);
    QO_FATAL_CHECK(static_cast<bool>(folder), "the folder has no node");
    auto* made = new FuzzRenameListController;
    gList = TQORef<FuzzRenameListController>(TAutoRef<FuzzRenameListController*,
                                                      ObjectRetainReleasePolicy<FuzzRenameListController*>>(
        static_cast<FuzzRenameListController*>(
            made->initWithTargetPath_containerLayoutManager_containerController({folder}, nullptr, nullptr))));
    (void)gList->view();
    QO_FATAL_CHECK(gList->listView() != nullptr, "the list has no outline");
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    const std::u16string units = rovanfuzz::Units(lines[0]);
    QOString* typed = rovanfuzz::String(lines[0]);

    const auto baseBefore = rovanfuzz::SnapshotFolder(gBase);
    const auto folderBefore = rovanfuzz::SnapshotFolder(gFolder);
    const auto subBefore = rovanfuzz::SnapshotFolder(gFolder + "/sub");
    const TRENode item = ItemNode();
    QO_FATAL_CHECK(static_cast<bool>(item), "the item is missing");
    std::string bytes;
    const bool valid = ns::ValidNewName(typed, bytes) == kNodeNoErr;
    const bool renames = valid && bytes != "item" && bytes != "sibling" && bytes != "sub";
    const unsigned reachedBefore = ns::RenamesReachingFileSystemForTesting();
    const int handedBefore = gList->handed;

    // As the editor commits: the edited node, then the typed text to the outline.
    gList->setNodeBeingEdited(item);
    gList->listView()->shrinkToFitTextViewEditingComplete(typed);
    gList->setNodeBeingEdited(TRENode::kNilNode);
    // The list hands the rename to the undo stack, whose action runs on the layer's thread: it
    // reaches the file system soon, or never when the rename's checks refuse the name.
    const auto start = std::chrono::steady_clock::now();
    while (ns::RenamesReachingFileSystemForTesting() == reachedBefore &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
        QORunLoop::mainRunLoop()->runInMode(kQODefaultRunLoopMode, 0.01, true);
    if (renames && ns::RenamesReachingFileSystemForTesting() != reachedBefore) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (rovanfuzz::SnapshotFolder(gFolder) == folderBefore) {
            QO_FATAL_CHECK(std::chrono::steady_clock::now() < deadline, "the list's rename never finished");
            QORunLoop::mainRunLoop()->runInMode(kQODefaultRunLoopMode, 0.01, true);
        }
    }
    QORunLoop::mainRunLoop()->runInMode(kQODefaultRunLoopMode, 0.0, true);
    gManager->ClearUndoStack();

    const std::string what = "the list's rename to " + Show(typed);
    QO_FATAL_CHECK(gList->handed == handedBefore + 1, what + " was not handed over once");
    QO_FATAL_CHECK(gList->lastHanded == units, what + " was handed over as " + Show(gList->lastHanded));
    const unsigned reached = ns::RenamesReachingFileSystemForTesting() - reachedBefore;
    QO_FATAL_CHECK(rovanfuzz::SnapshotFolder(gBase) == baseBefore, what + " changed the folder beside");
    QO_FATAL_CHECK(rovanfuzz::SnapshotFolder(gFolder + "/sub") == subBefore, what + " changed a folder inside");
    const auto folderAfter = rovanfuzz::SnapshotFolder(gFolder);
    if (!renames) {
        QO_FATAL_CHECK(folderAfter == folderBefore, what + " changed the folder");
        QO_FATAL_CHECK(valid || reached == 0, what + " reached the file system with a refused name");
        return;
    }
    // The rename's checks refuse some names the file system would take (control characters, the
    // names that hide an item): such a name leaves everything as it was.
    if (reached == 0) {
        QO_FATAL_CHECK(folderAfter == folderBefore, what + " was refused and changed the folder");
        return;
    }
    QO_FATAL_CHECK(reached == 1, what + " renamed more than once");
    auto expected = folderBefore;
    expected[bytes] = expected["item"];
    expected.erase("item");
    QO_FATAL_CHECK(folderAfter == expected, what + " did not rename that one item in place");
    // Back for the next input.
    QO_FATAL_CHECK(NodeSetPropertyAsKFString(item.GetNodeRef(), kNodePropertyName, QOSTR("item"), nullptr, 0) ==
                       kNodeNoErr,
                   what + ": the item cannot be renamed back");
    QO_FATAL_CHECK(rovanfuzz::SnapshotFolder(gFolder) == folderBefore, what + ": renaming back did not restore the folder");
}
