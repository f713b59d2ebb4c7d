/*
 * Runs a drag of nodes that starts in this process, from the dragging items to the handling after
 * release. BeginDraggingNodes collects the nodes, their URLs and three restriction flags in a
 * TDragSource, which becomes the current one only once the view has begun a session. While it is
 * current, the static queries answer from it, so drop handling can get the dragged nodes without
 * reading the pasteboard. DraggingEnded then runs the common end handling and discards it. Without
 * a current drag the node queries give empty results and the operation mask allows everything.
 */
#include "Operations/TDragSource.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Nodes/TRENodeFactory.h"
#include "Operations/RV_TRENodePasteboardItem.h"
#include "Platform/NodeServices/NodeClippings.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOTrackingArea.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Platform/Toolkit/Tessen.h"
#include "Shared/TDropOperation.h"

#include <unordered_set>

namespace {

// Kind flags and volume attributes the drag source looks at.
constexpr NodeKindFlags kDragSourceVolumeKind = 0x4;
constexpr NodeKindFlags kDragSourceShareOrServerKinds = 0x81000000; // network share point, shared server
constexpr NodeKindFlags kDragSourceNotTrashedKinds = 0x81000004;
constexpr NodeKindFlags kDragSourceCloudLibraryKind = 0x1000000000000;
constexpr VolumeAttributes kDragSourceLocalVolume = 0x1;
constexpr VolumeAttributes kDragSourceLimitedVolume = 0x10;

// Drag operation bits.
constexpr QOUInteger kDragSourceCopy = 1, kDragSourceLink = 2, kDragSourceGeneric = 4, kDragSourceMove = 16,
                     kDragSourceDelete = 32;

constexpr OSType kDragSourceEjectImage = 0x656A6563; // 'ejec'
constexpr OSType kDragSourceBurnImage = 0x6275726E; // 'burn'

// The label of a key of the main string table (the key itself when it has no entry).
QOString* DragSourceLabel(const char* key) {
    QOString* keyText = QOString::stringWithUTF8String(key);
    KFStringRef text = TString::CopyLocalizedString(keyText, LocalizationTable(1));
    if (!text) return keyText;
    return static_cast<QOString*>(const_cast<QOString*>(text)->autorelease());
}

void DragSourceSetTrash(TessenDragRef drag, OSType image, const char* label) {
    UDragging::SetDragTrashImage(drag, image);
    TessenSetTrashLabel(drag, DragSourceLabel(label));
}

} // namespace

std::unique_ptr<TDragSource>& TDragSource::Current() {
    // Never destroyed: a drag may still be current while the process exits.
    static auto* current = new std::unique_ptr<TDragSource>;
    return *current;
}

size_t TDragSource::URLHash::operator()(const TQORef<QOURL>& url) const {
    return url ? url->hash() : 0;
}

bool TDragSource::URLEqual::operator()(const TQORef<QOURL>& a, const TQORef<QOURL>& b) const {
    // Two null URLs are equal and a null never equals a real one; this agrees with URLHash, which
    // gives null the hash 0, as the map requires of equal keys.
    if (!a || !b) return a.get() == b.get();
    return a->isEqual(b.get());
}

TDragSource::TDragSource(const TRENodeVector& nodes) : fNodes(nodes) {
    fURLMap.max_load_factor(1.0f);
}

TDragSource::~TDragSource() = default;

QODraggingSession* TDragSource::BeginDraggingNodes(const TRENodeVector& nodes, QOEvent* mouseDown, QODraggingSource* source,
                                                   QOView* view, const FrameForNode& frame,
                                                   const ImageForNode& image) {
    std::unique_ptr<TDragSource> drag(new TDragSource(nodes));

    std::unordered_set<TRENode> protectedNodes;
    // Nil nodes are left out, so that a dragged node whose source is nil is not taken for a
    // protected one.
    for (const TRENode& node : {TRENodeFactory::StartupDisk(), TRENodeFactory::Home().GetVolume(),
                                TRENodeFactory::DesktopFolderNode(), TRENodeFactory::Documents()})
        if (node) protectedNodes.insert(node);

    const QOInteger windowNumber = view && view->window() ? view->window()->windowNumber() : 0;
    bool eject = false, trash = false;
    QOMutableArray* items = QOMutableArray::mutableArray();
    for (const TRENode& node : nodes) {
        // One node may be entered under several URLs, so that a drop finds it by whichever form
        // the URL takes. For a Vaultine fault the logical URL stands in for the file path.
        if (TQORef<QOURL> url = node.URL()) drag->fURLMap[url] = node;
        if (TQORef<QOURL> filePath = node.FilePathURL()) {
            if (node.IsVaultineFault()) {
                if (TQORef<QOURL> logical = LogicalURLForNode(node)) drag->fURLMap[logical] = node;
            } else {
                drag->fURLMap[filePath] = node;
            }
        }

        TQORef<RV_TRENodePBWriterForDrag> writer = AdoptQORef((new RV_TRENodePBWriterForDrag)->initWithNode(node));
        // A node without a writer gets no dragging item and does not influence the flags below,
        // but it stays among the drag's nodes and in its URL map.
        if (!writer) continue;
        writer->setWindowNumber(windowNumber);
        const TRENode dragNode = node.GetDragNode(false);
        std::vector<TTypedData> clipping;
        if (LoadClippingDataForNode(dragNode, clipping)) writer->setClippingData(clipping);

        TQORef<QODraggingItem> item = AdoptQORef((new QODraggingItem)->initWithPasteboardWriter(writer.get()));
        if (frame) item->setDraggingFrame_contents(frame(node, view), nullptr);
        if (image) {
            // The provider may be called long after this method returns, so it captures the view
            // weakly and does not keep it alive.
            const TQOWeakPtr<QOView> weakView(view);
            item->setImageComponentsProvider([image, node, weakView]() { return image(node, weakView); });
        }
        items->addObject(item.get());

        const NodeKindFlags kinds = dragNode.NodeIs(~NodeKindFlags(0));
        const VolumeAttributes volume = dragNode.VolumeIs(~VolumeAttributes(0));
        if (!drag->fLinkOnly && (kinds & kDragSourceCloudLibraryKind)) drag->fLinkOnly = true;
        if (protectedNodes.count(dragNode.GetSource()) || (kinds & kDragSourceCloudLibraryKind))
            drag->fRestricted = true;
        if (volume & kDragSourceLimitedVolume) drag->fVolumeLimited = true;
        // A local volume sets neither `eject` nor `trash`, since its kind 0x4 is also in the mask
        // tested for the Trash. Dragged alone and not restricted, it therefore reaches the last
        // line of ConfigureQuaylineForDrag and gets the eject image with the label "N199".
        if ((kinds & kDragSourceShareOrServerKinds) ||
            ((kinds & kDragSourceVolumeKind) && !(volume & kDragSourceLocalVolume)))
            eject = true;
        if (!(kinds & kDragSourceNotTrashedKinds)) trash = true;
    }

    QODraggingSession* session = view ? view->beginDraggingSessionWithItems_event_source(items, mouseDown, source)
                                      : nullptr;
    // No session, no drag: the current drag source (if any) stays.
    if (!session) return nullptr;
    drag->fSession = TQORef<QOObject>(session);
    ConfigureQuaylineForDrag(session->draggingSequenceNumber(), drag->fRestricted, eject, false, false, trash);
    // Until this assignment the static queries still speak for the previous drag, or for none,
    // even while the view begins the session.
    Current() = std::move(drag);
    return session;
}

void TDragSource::DraggingEnded(QODraggingSession* session) {
    (void)session;
    std::unique_ptr<TDragSource>& current = Current();
    if (!current) return;
    // The end handling must run before the reset: it may build a TDropOperation for the Trash, and
    // that asks IsInternalDrag and NodesInDrag for the dragged nodes.
    current->DraggingEnded();
    current.reset();
}

void TDragSource::DraggingEnded() const {
    auto* session = static_cast<QODraggingSession*>(fSession.get());
    DraggingEndedCommon(session ? session->draggingSequenceNumber() : 0, fRestricted);
}

bool TDragSource::IsInternalDrag() {
    return Current() != nullptr;
}

QOUInteger TDragSource::SourceOperationMaskForDraggingContext(QOInteger context) {
    const TDragSource* drag = Current().get();
    if (!drag) return ~QOUInteger(0);
    // The order matters: link-only holds for both contexts, and the other limits apply only
    // outside the application (context 0). There a restricted drag from a limited volume gets 1|2
    // = 3, a restricted one 1|2|16 = 19, one only volume-limited 1|2|4 = 7, and an ordinary one
    // 55, all five bits.
    if (drag->fLinkOnly) return kDragSourceLink;
    if (context != 0) return ~QOUInteger(0);
    if (drag->fRestricted && drag->fVolumeLimited) return kDragSourceCopy | kDragSourceLink;
    if (drag->fRestricted) return kDragSourceCopy | kDragSourceLink | kDragSourceMove;
    if (drag->fVolumeLimited) return kDragSourceCopy | kDragSourceLink | kDragSourceGeneric;
    return kDragSourceCopy | kDragSourceLink | kDragSourceGeneric | kDragSourceMove | kDragSourceDelete;
}

TRENodeOrderedSet TDragSource::NodesInDrag() {
    const TDragSource* drag = Current().get();
    return drag ? drag->fNodes : TRENodeOrderedSet();
}

TRENode TDragSource::NodeInDragFromURL(QOURL* url) {
    const TDragSource* drag = Current().get();
    if (!drag || !url) return TRENode();
    const auto it = drag->fURLMap.find(TQORef<QOURL>(url));
    return it == drag->fURLMap.end() ? TRENode() : it->second;
}

void TDragSource::SetOriginGroupNodes(const TRENodeVector& nodes) {
    if (TDragSource* drag = Current().get()) drag->fOriginGroupNodes = nodes;
}

TRENodeVector TDragSource::OriginGroupNodes() {
    const TDragSource* drag = Current().get();
    return drag ? drag->fOriginGroupNodes : TRENodeVector();
}


bool LoadClippingDataForNode(const TRENode& node, std::vector<TTypedData>& data) {
    data.clear();
    const TRENode file = TRENode::FileSystemNode(node);
    if (!file || (!file.IsClipping() && !file.IsLocation())) return false;
    OSType kind = 0;
    KFDictionaryRef typed = nullptr;
    if (GetNodeDataAsClipping(file.GetNodeRef(), &kind, &typed) != kNodeNoErr || !typed) return false;
    for (const auto& [key, value] : typed->entries()) {
        const auto* code = qo_cast<QOData>(key);
        const auto* bytes = qo_cast<QOData>(value);
        // Keys must be exactly four bytes, because the code below reads c[0] to c[3]; entries of
        // another shape are skipped. The bytes are put together with the first one highest: 54 45
        // 58 54 gives 0x54455854, 'TEXT'.
        if (!code || code->length() != 4 || !bytes) continue;
        const uint8_t* c = code->bytes();
        TTypedData datum;
        datum.type = (OSType(c[0]) << 24) | (OSType(c[1]) << 16) | (OSType(c[2]) << 8) | OSType(c[3]);
        datum.data.assign(bytes->bytes(), bytes->bytes() + bytes->length());
        data.push_back(std::move(datum));
    }
    // The bytes were copied into `data` above, so nothing returned points into the dictionary when
    // it is released.
    typed->release();
    return !data.empty();
}

bool DragWithinProcess(TessenDragRef drag) {
    uint32_t attributes = 0;
    if (TessenGetAttributes(drag, &attributes) != kTessenNoErr) return false;
    return (attributes & kTessenDragInsideSenderApplication) != 0;
}

void DraggingEndedCommon(TessenDragRef drag, bool restricted) {
    OSType location = 'unkn';
    // A failed query counts as an unknown location, so nothing is trashed unless the drag
    // framework names the Trash; the cursor is reset in every case.
    if (TessenGetStandardDropLocation(drag, &location) != kTessenNoErr) location = 'unkn';
    // Let go on the launcher bar's Trash: the dragged items go there (volumes are ejected).
    if (location == 'trsh' && !restricted) {
        TDropOperation drop(drag, nullptr);
        drop.DropOnTrash();
        drop.SetCurrentDropTargetItem(TRENode());
    }
    QOCursor::arrowCursor()->set();
}

void ConfigureQuaylineForDrag(TessenDragRef drag, bool restricted, bool eject, bool burn, bool fourth, bool trash) {
    if (restricted) return;
    // The first matching case wins, so a server dragged together with a plain file shows the eject
    // label. With `trash` set and the others clear nothing is changed and the Trash keeps its own
    // look.
    if (eject) return DragSourceSetTrash(drag, kDragSourceEjectImage, "N200");
    if (burn) return DragSourceSetTrash(drag, kDragSourceBurnImage, "N198");
    if (trash && !fourth) return;
    DragSourceSetTrash(drag, kDragSourceEjectImage, "N199");
}
