// The entry layer's clipping and location files: made from a drop's URL text or typed data in
// the folder a target browses as.
#include "Operations/TNodeOperations.h"
#include "Operations/URLUtils.h"
#include "Shared/TDropOperation.h"
#include "Platform/NodeServices/NodeClippings.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOURL.h"
#include "Shared/FileNames.h"

bool TNodeOperations::CanCreateURL(const TRENode& target, TDropOperation& drop, std::uintptr_t item,
                                   uint32_t& flavor, TString& urlText) {
    if (!target.CanAddItems(true, false)) return false;
    return drop.AddURLFlavor(item, flavor, urlText, false);
}

OSStatus TNodeOperations::CreateClippingOrURL(const TRENode& target, TDropOperation& drop, std::uintptr_t item,
                                              TRENode& outNode) {
    outNode = TRENode();
    const TRENodePropertyList properties;
    uint32_t flavor = 0;
    TString urlText;
    if (CanCreateURL(target, drop, item, flavor, urlText)) {
        TString name = drop.GetURLFileName(item);
        if (name.Length() == 0) name = URLUtils::GetCleanURLFileName(urlText);
        return CreateURL(target, urlText, name, properties, outNode);
    }
    TString name;
    UDragging::ClippingDragInfo info;
    UDragging::TypedDataIterator iterator;
    drop.GetClippingFileNameAndData(item, name, info, iterator);
    return CreateClipping(target, name, iterator, properties, outNode);
}

OSStatus TNodeOperations::CreateURL(const TRENode& target, const TString& urlText, const TString& fileName,
                                    const TRENodePropertyList& properties, TRENode& outNode) {
    outNode = TRENode();
    QOAutoreleasePool pool;
    const TRENode folder = TRENode::FileSystemNode(target.GetSource());
    if (!folder.GetNodeRef()) return -50;
    QOURL* url = QOURL::URLWithString(urlText.StringRef());
    if (!url) return -50;
    TString name = fileName;
    folder.MakeValidName(name);
    NodeRef made = nullptr;
    const OSStatus status = NodeCreateNewLocation(folder.GetNodeRef(), name.StringRef(), &NumericUniqueNameProc,
                                                  properties.GetPropertyListRef(), url, &made, 0);
    if (status == 0) outNode = TRENode::StorlinkNode(TRENode(made, false));
    return status;
}

OSStatus TNodeOperations::CreateClipping(const TRENode& target, const TString& fileName,
                                         UDragging::TypedDataIterator& iterator,
                                         const TRENodePropertyList& properties, TRENode& outNode) {
    outNode = TRENode();
    QOAutoreleasePool pool;
    const TRENode folder = TRENode::FileSystemNode(target.GetSource());
    if (!folder.GetNodeRef()) return -50;
    TString name = fileName;
    folder.MakeValidName(name);
    name = FileNameInStoredForm(name);
    TQORef<QOMutableDictionary> data = AdoptQORef(QOMutableDictionary::newMutableDictionary());
    TTypedData record;
    for (bool more = iterator.first && iterator.first(iterator, record); more;
         more = iterator.next && iterator.next(iterator, record)) {
        const uint8_t code[4] = {uint8_t(record.type >> 24), uint8_t(record.type >> 16), uint8_t(record.type >> 8),
                                 uint8_t(record.type)};
        TQORef<QOData> key = AdoptQORef(QOData::newWithBytes(code, 4));
        if (data->objectForKey(key.get())) continue; // the first datum of a code is kept
        TQORef<QOData> value = AdoptQORef(QOData::newWithBytes(record.data.data(), record.data.size()));
        data->setObject_forKey(value.get(), key.get());
    }
    if (iterator.dispose) iterator.dispose(iterator);
    NodeRef made = nullptr;
    const OSStatus status = NodeCreateNewClipping(folder.GetNodeRef(), name.StringRef(), &NumericUniqueNameProc,
                                                  properties.GetPropertyListRef(), iterator.mainKind, data.get(), &made, 0);
    if (status == 0) outNode = TRENode::StorlinkNode(TRENode(made, false));
    return status;
}
