#include "Operations/TDragSource.h"

#include "Platform/NodeServices/NodeClippings.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <unordered_set>

namespace {

// Drag operation bits.
constexpr QOUInteger kDragSourceCopy = 1, kDragSourceLink = 2, kDragSourceGeneric = 4, kDragSourceMove = 16,
                     kDragSourceDelete = 32;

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
    if (!a || !b) return a.get() == b.get();
    return a->isEqual(b.get());
}

TDragSource::TDragSource(const TRENodeVector& nodes) : fNodes(nodes) {
    fURLMap.max_load_factor(1.0f);
}

TDragSource::~TDragSource() = default;

bool TDragSource::IsInternalDrag() {
    return Current() != nullptr;
}

QOUInteger TDragSource::SourceOperationMaskForDraggingContext(QOInteger context) {
    const TDragSource* drag = Current().get();
    if (!drag) return ~QOUInteger(0);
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
        if (!code || code->length() != 4 || !bytes) continue;
        const uint8_t* c = code->bytes();
        TTypedData datum;
        datum.type = (OSType(c[0]) << 24) | (OSType(c[1]) << 16) | (OSType(c[2]) << 8) | OSType(c[3]);
        datum.data.assign(bytes->bytes(), bytes->bytes() + bytes->length());
        data.push_back(std::move(datum));
    }
    typed->release();
    return !data.empty();
}
