// Drops onto the sidebar from another program, and drags inside it.
//
// A tag dragged onto the sidebar: the text another program put on the pasteboard as its URL, read
// as a tag URL and a tag name. Whatever the text, the pasteboard gives no URL or one of the tag
// scheme; a name read from it is empty (the drop refused) or one that may become a tag: no control
// character, NUL included, and no longer than the tag list keeps. Any name that may become a tag,
// written as a tag URL, reads back as itself; any other reads as refused.
//
// The drop validation of a real sidebar (favourites, one device, the tags) under any proposed
// item and child index, for a drag from elsewhere (nodes of the sidebar's rows, or a tag URL) or
// a drag of a header or an item inside it: the answer is an operation the sidebar gives; a
// header goes between the zones, never next to itself; validating changes nothing shown; the
// drag ends with the cancel, and nothing of it is left.
//
// Input: for the tag URL, the pasteboard's URL text (UTF-8; other bytes are no text and are
// skipped), also taken as a tag name for the round trip. For the validation, lines: "drop"; the
// drag ("e" from elsewhere, "ee" the same refused by every item, "t" a tag URL, "h N" the header
// of zone N, "i N" the item of row N); the dragged rows (a number) or the tag URL's text; then
// pairs of lines: a proposed item ("-" the top level, "h N" zone N's header, "r N" row N's item,
// "s" a text) and a child index.
#include "support/FuzzSupport.h"

#include "Nodes/TRENodeFactory.h"
#include "Operations/RV_TDragAndDrop.h"
#include "Platform/NodeServices/NSSidebarContainers.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Sidebar/RV_TSidebarView.h"
#include "Sidebar/RV_TSidebarViewController.h"
#include "Sidebar/TSidebarController.h"

#include "Platform/NodeServices/NodeSidebarContainers.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Tags/TSidebarTags.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

TString NameOnPasteboard(QOString* text) {
    QOPasteboard* pasteboard = QOPasteboard::generalPasteboard();
    pasteboard->declareTypes_owner(QOArray::arrayWithObjects({QOPasteboardTypeURL}), nullptr);
    pasteboard->setPropertyList_forType(text, QOPasteboardTypeURL);
    const TQORef<QOURL> url = TagURLForSingleTagOnPasteboard(pasteboard);
    if (url) {
        QOString* scheme = url->scheme();
        QO_FATAL_CHECK(scheme && scheme->isEqualToString(kTagURLScheme), "a tag URL of another scheme");
    }
    return TagNameFromURL(url.get());
}

} // namespace

// -- The drop validation: arbitrary proposed items and child indexes over a real sidebar.

// The browser the fuzzed sidebar belongs to: nothing to show, nothing to open.
class FZSidebarBrowser : public QOObject, public TSidebarViewControllerDelegate {
    QO_CLASS(FZSidebarBrowser, QOObject)
public:
    TRENode target() const override { return {}; }
    TRENode originalNodeForNode(const TRENode& node) const override { return node; }
    TRENode targetForOriginalNode(const TRENode& node) const override { return node; }
    TRENode sidebarTarget() const override { return {}; }
    TRENodeVector targetPath() const override { return {}; }
    bool shouldShowRecents() const override { return false; }
    bool tagsColumnIsVisible() const override { return false; }
    bool isBackupBrowser() const override { return false; }
    bool isSnapshotImageBrowser() const override { return false; }
    TString backupBrowserSnapshotPath() const override { return {}; }
    bool isTheNimbraNode(const TRENode&) const override { return false; }
    bool handleOptivWithEvent(QOEvent*) override { return false; }
    void openLocation_origin(const TRENode&, ISpawnOrigin*) override {}
    TRENodeVector reduceRootedPath(const TRENodeVector& path) const override { return path; }
    uint32_t viewStyle() const override { return 1; }
};
QO_DEFINE_CLASS(FZSidebarBrowser, QOObject)
QO_ADOPTS(TSidebarViewControllerDelegate)
QO_END_CLASS

class FZSidebarDraggingInfo : public QOObject, public QODraggingInfo {
    QO_CLASS(FZSidebarDraggingInfo, QOObject)
public:
    QOPoint draggingLocation() override { return {}; }
    QODragOperation draggingSourceOperationMask() override { return QODragOperationEvery; }
};
QO_DEFINE_CLASS(FZSidebarDraggingInfo, QOObject)
QO_ADOPTS(QODraggingInfo)
QO_END_CLASS

namespace {

// A drop from elsewhere: its nodes, and whether items take it.
class FZSidebarDrop : public TDropOperation {
public:
    FZSidebarDrop(QODraggingInfo* info, TRENodeVector nodes, bool accepts)
        : fInfo(info), fNodes(std::move(nodes)), fAccepts(accepts) {}
    TRENodeVector AllNodes() const override { return fNodes; }
    QODraggingInfo* DraggingInfo() const override { return fInfo; }
    bool NodeAcceptsDrop(const TRENode& target) const override { return fAccepts && bool(target); }
    uint64_t DropActionsForNode(const TRENode&, uint64_t allowed) const override {
        return (QODragOperationCopy | QODragOperationMove) & allowed;
    }

private:
    QODraggingInfo* fInfo;
    TRENodeVector fNodes;
    bool fAccepts;
};

struct FZSidebar {
    TQORef<FZSidebarBrowser> browser;
    TQORef<QOWindow> window;
    TQORef<RV_TSidebarViewController> controller;
    TQORef<FZSidebarDraggingInfo> info;
};
FZSidebar* gSidebar = nullptr;

void SpinSidebarRunLoop(double seconds) {
    const double until = QOClockNow() + seconds;
    while (QOClockNow() < until)
        QORunLoop::mainRunLoop()->runMode_beforeDate(kQODefaultRunLoopMode, QOClockNow() + 0.01);
}

void SetUpSidebar() {
    TRENodeFactory::Initialize();
    // One device, so that three zones show.
    ns::UseScriptedSidebarContainerForTesting('vols', true);
    ns::UseScriptedSidebarContainerForTesting('cldd', true);
    ns::SidebarItemSpec root;
    root.target = TRENode(QOURL::fileURLWithPath(QOSTR("/"))).GetNodeRef();
    ns::ReplaceSidebarItems(ns::SidebarContainer('vols'), {root});
    TSidebarController::Instance(true);
    gSidebar = new FZSidebar;
    gSidebar->browser = AdoptQORef(static_cast<FZSidebarBrowser*>((new FZSidebarBrowser)->init()));
    gSidebar->window =
        AdoptQORef((new QOWindow)
                       ->initWithContentRect_styleMask_backing_defer(
                           {{100, 100}, {300, 500}}, QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
    gSidebar->controller = AdoptQORef(
        (new RV_TSidebarViewController)
            ->init_frame_containerLayoutManager(gSidebar->browser.get(), {{0, 0}, {160, 500}}, nullptr));
    gSidebar->window->contentView()->addSubview(gSidebar->controller->view());
    gSidebar->controller->initialSidebarPopulation();
    for (int i = 0; i < 300 && gSidebar->controller->localZones().size() < 2; ++i)
        SpinSidebarRunLoop(0.01);
    QO_FATAL_CHECK(gSidebar->controller->localZones().size() >= 2, "the sidebar shows no zones");
    gSidebar->info = AdoptQORef(static_cast<FZSidebarDraggingInfo*>((new FZSidebarDraggingInfo)->init()));
}

// The proposed item a field names: "-" the top level, "h N" the header of zone N (any number),
// "r N" the item of row N of the outline (modulo the rows), "s" a text, anything else the first
// row's item.
QOObject* ProposedItem(std::string_view field) {
    RV_TSidebarView* outline = gSidebar->controller->sidebar();
    if (field == "-") return nullptr;
    if (field.size() > 2 && field[0] == 'h')
        return QONumber::numberWithLongLong(rovanfuzz::Number(field.substr(2)));
    if (field == "s") return QOSTR("not an item");
    const QOInteger rows = outline->numberOfRows();
    if (rows <= 0) return nullptr;
    long row = field.size() > 2 && field[0] == 'r' ? rovanfuzz::Number(field.substr(2)) : 0;
    row %= long(rows);
    if (row < 0) row += long(rows);
    return outline->itemAtRow(row);
}

// Every zone's list as the sidebar shows it.
std::vector<size_t> ShownListSizes() {
    std::vector<size_t> sizes;
    for (TSidebarZone zone : gSidebar->controller->localZones())
        sizes.push_back(gSidebar->controller->zoneList(zone).size());
    return sizes;
}

// Input lines 1 on: line 1 the drag ("e" from elsewhere with the nodes of the next field's
// rows, "t" a tag URL from elsewhere, "h N" a header drag of zone N, "i N" an item drag of row
// N); then pairs of lines: a proposed item and a child index.
void ValidateDrops(const rovanfuzz::Lines& lines) {
    RV_TSidebarViewController* controller = gSidebar->controller.get();
    RV_TSidebarView* outline = controller->sidebar();
    QOPasteboard* drag = QOPasteboard::pasteboardWithName(QOPasteboardNameDrag);
    const std::string_view kind = lines[1];
    const std::vector<TSidebarZone> zones = controller->localZones();
    const std::vector<size_t> sizes = ShownListSizes();
    bool headerDrag = false;
    QOInteger start = -1;
    if (kind.size() > 2 && (kind[0] == 'h' || kind[0] == 'i')) {
        QOObject* item = ProposedItem(kind[0] == 'h' ? kind : std::string("r") + std::string(kind.substr(1)));
        if (kind[0] == 'h') {
            const long zone = rovanfuzz::Number(kind.substr(2));
            item = controller->zoneItemForKind(TSidebarZone(zone));
        }
        if (!item || !controller->outlineView_writeItems_toPasteboard(
                         outline, QOArray::arrayWithObjects({item}), drag))
            return;
        headerDrag = RV_TSidebarViewController::itemIsZoneHeader(item);
        const auto at = std::find(zones.begin(), zones.end(), controller->zoneForItem(item));
        start = at == zones.end() ? -1 : QOInteger(at - zones.begin());
    } else {
        drag->clearContents();
        TRENodeVector nodes;
        if (kind == "t") {
            drag->declareTypes_owner(QOArray::arrayWithObjects({QOPasteboardTypeURL}), nullptr);
            drag->setPropertyList_forType(rovanfuzz::String(lines[2]), QOPasteboardTypeURL);
        } else {
            for (long row : {rovanfuzz::Number(lines[2]), rovanfuzz::Number(lines[2]) / 7})
                if (TRENode node = controller->nodeForItem(ProposedItem("r " + std::to_string(row))))
                    nodes.push_back(TSidebarController::TargetNodeForSidebarNode(node));
            if (!lines[2].empty() && lines[2][0] == '1') nodes.resize(std::min<size_t>(nodes.size(), 1));
        }
        auto drop = std::make_shared<FZSidebarDrop>(gSidebar->info.get(), nodes, kind.size() % 2 == 0);
        RV_TDragAndDrop::SetDropMakerForTesting([drop](QODraggingInfo*) { return drop; });
        controller->sidebarView_draggingEntered(outline, gSidebar->info.get());
    }

    for (size_t line = 3; line + 1 < lines.count() + 1 && line < 3 + 2 * 16; line += 2) {
        QOObject* item = ProposedItem(lines[line]);
        const QOInteger childIndex = rovanfuzz::Number(lines[line + 1]);
        outline->setDropItem_dropChildIndex(nullptr, -7);
        const QODragOperation answer = controller->outlineView_validateDrop_proposedItem_proposedChildIndex(
            outline, gSidebar->info.get(), item, childIndex);
        QO_FATAL_CHECK(answer == QODragOperationNone || answer == QODragOperationMove ||
                           answer == QODragOperationGeneric || answer == QODragOperationCopy ||
                           answer == (QODragOperationCopy | QODragOperationMove),
                       "a drop answered an operation the sidebar never gives");
        if (headerDrag && answer != QODragOperationNone) {
            // A zone goes to the top level, between the zones, never next to itself.
            const QOInteger target = outline->_dropChildIndex();
            QO_FATAL_CHECK(outline->_dropItem() == nullptr, "a zone dropped into a zone");
            QO_FATAL_CHECK(target >= 0 && target <= QOInteger(zones.size()), "a zone dropped past the zones");
            QO_FATAL_CHECK(target != start && target != start + 1, "a zone dropped next to itself");
        }
    }
    // Validating changes nothing shown.
    QO_FATAL_CHECK(controller->localZones() == zones && ShownListSizes() == sizes,
                   "a validation changed the sidebar");
    controller->outlineView_draggingEndedAt_operation(outline, {},
                                                      QOOutlineView::kUserCancelledDragOperation);
    controller->sidebarView_draggingEnded(outline, gSidebar->info.get());
    RV_TDragAndDrop::SetDropMakerForTesting(nullptr);
    QO_FATAL_CHECK(!controller->privateDrag(), "a drag outlived its end");
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    if (lines.count() >= 2 && lines[0] == "drop") {
        if (!gSidebar) SetUpSidebar();
        ValidateDrops(lines);
        return;
    }
    QOString* text =
        QOString::stringWithUTF8String(std::string(reinterpret_cast<const char*>(data), size).c_str());
    if (!text || text->utf8().size() != size) return; // no text, or a NUL inside

    const TString name = NameOnPasteboard(text);
    if (name.Length() != 0) {
        QO_FATAL_CHECK(TagNameIsAcceptable(name), "a refused name read from a tag URL");
        KFStringRef read = name;
        QO_FATAL_CHECK(read->utf8().size() <= kNodeSidebarTagNameLimit,
                       "a name longer than the tag list keeps");
        for (const char16_t unit : read->view())
            QO_FATAL_CHECK(unit >= 0x20 && unit != 0x7F && !(unit >= 0x80 && unit < 0xA0),
                           "a control character in a tag name");
    }

    // The text as a tag name, written as a tag URL the way a dragging program writes it.
    QOString* encoded = QOStringByAddingPercentEncoding(text, QOURLCharacterSet::kUserAllowed);
    QOString* url = QOString::stringWithUTF8String((kTagURLScheme->utf8() + ":" + encoded->utf8()).c_str());
    const TString back = NameOnPasteboard(url);
    if (TagNameIsAcceptable(TString(text)))
        QO_FATAL_CHECK(back == TString(text), "an acceptable name does not read back as itself");
    else
        QO_FATAL_CHECK(back.Length() == 0, "a refused name read back from its tag URL");
    QOPasteboard::generalPasteboard()->clearContents();
}
