#include "Operations/RV_TRENodePasteboardItem.h"

#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraDrivePredicates.h"
#include "Operations/TDragSource.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Tags/TSidebarTags.h"

#include <unistd.h>

QOString* const kRovanNodePasteboardType = QOSTR("com.meridane.rovan.node");
QOString* const kRovanSidebarItemPasteboardType = QOSTR("com.meridane.rovan.sidebarItem");
QOString* const kRovanSourceProcessInformationPasteboardType =
    QOSTR("com.meridane.rovan.RovanKit.sourceProcessInformation");
QOString* const kRovanItemURLPasteboardType = QOSTR("com.meridane.rovan.RovanKit.itemURL");

QO_DEFINE_CLASS_META(RV_TRENodePasteboardItem, QOObject, RV_TRENodePasteboardItemClass, ::qo_detail::InheritTypeID)
QO_METHOD(initWithPasteboardPropertyList_ofType, "initWithPasteboardPropertyList:ofType:")
QO_METHOD(writableTypesForPasteboard, "writableTypesForPasteboard:")
QO_METHOD(writingOptionsForType_pasteboard, "writingOptionsForType:pasteboard:")
QO_METHOD(pasteboardPropertyListForType, "pasteboardPropertyListForType:")
QO_ADOPTS(QOPasteboardReading)
QO_ADOPTS(QOPasteboardWriting)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TRENodePBWriterForDrag, RV_TRENodePasteboardItem)
QO_END_CLASS

namespace {

constexpr NodeKindFlags kNodeItemTagKind = 0x200000000000;
constexpr NodeKindFlags kNodeItemCloudLibraryKind = 0x1000000000000;
constexpr NodeKindFlags kNodeItemRecentsProxyKind = 0x4000000000000;
constexpr NodeRequestOptions kNodeItemURLRequestOption = 128;

// The types the URL class reads, most preferred first (Platform/Toolkit/README.md, "URLs").
QOArray* NodeItemURLReadableTypes() {
    return QOArray::arrayWithObjects({QOPasteboardTypeFileURL, QOPasteboardTypeURL, QOFilenamesPboardType});
}

// A private pasteboard through which the URL object itself says what it writes and reads, so that
// a node item writes and reads exactly as a URL does. Never destroyed.
QOPasteboard* NodeItemScratchPasteboard() {
    static QOPasteboard* const sScratch = QOPasteboard::_newWithUniqueName();
    return sScratch;
}

// The URL's writable types and the value of one of them, as the URL writes them.
QOArray* NodeItemURLWritableTypes(QOURL* url) {
    QOPasteboard* scratch = NodeItemScratchPasteboard();
    scratch->clearContents();
    if (!scratch->writeObjects(QOArray::arrayWithObject(url))) return QOArray::array();
    QOPasteboardItem* item = scratch->_itemAtIndex(0);
    QOArray* types = item ? item->types() : QOArray::array();
    scratch->clearContents();
    return types;
}

QOObject* NodeItemURLPropertyList(QOURL* url, QOString* type) {
    QOPasteboard* scratch = NodeItemScratchPasteboard();
    scratch->clearContents();
    QOObject* value = nullptr;
    if (scratch->writeObjects(QOArray::arrayWithObject(url)))
        if (QOPasteboardItem* item = scratch->_itemAtIndex(0))
            if (QOObject* made = item->propertyListForType(type)) value = made->retain()->autorelease();
    scratch->clearContents();
    return value;
}

// The URL the URL class reads from a value of the type, or null.
QOURL* NodeItemURLFromPropertyList(QOObject* propertyList, QOString* type) {
    if (!propertyList || !type) return nullptr;
    QOPasteboard* scratch = NodeItemScratchPasteboard();
    scratch->clearContents();
    TQORef<QOPasteboardItem> item = AdoptQORef(new QOPasteboardItem);
    QOURL* url = nullptr;
    if (item->setPropertyList_forType(propertyList, type) && scratch->writeObjects(QOArray::arrayWithObject(item.get())))
        if (QOArray* read = scratch->readObjectsForClasses_options({QOURL::Class()}, nullptr); read && read->count() > 0)
            url = qo_cast<QOURL>(read->objectAtIndex(0));
    if (url) url->retain()->autorelease();
    scratch->clearContents();
    return url;
}

} // namespace

QOString* ConvertDragTypeIfNeeded(QOString* type) {
    if (type && type->isEqualToString(kRovanNodePasteboardType)) return QOPasteboardTypeURL;
    return type;
}

// -- Reading

QOArray* RV_TRENodePasteboardItemClass::readableTypesForPasteboard(QOPasteboard* pasteboard) const {
    (void)pasteboard;
    QOMutableArray* types = QOMutableArray::mutableArray();
    types->addObject(kRovanNodePasteboardType);
    types->addObjectsFromArray(NodeItemURLReadableTypes());
    return types;
}

QOPasteboardReadingOptions RV_TRENodePasteboardItemClass::readingOptionsForType_pasteboard(
    const QOString* type, QOPasteboard* pasteboard) const {
    // The URL class takes its values as they are stored (a text, or a list of file paths).
    (void)type;
    (void)pasteboard;
    return QOPasteboardReadingAsPropertyList;
}

QOObject* RV_TRENodePasteboardItem::initWithPasteboardPropertyList_ofType(QOObject* propertyList,
                                                                         const QOString* type) {
    QOString* converted = ConvertDragTypeIfNeeded(const_cast<QOString*>(type));
    QOURL* url = NodeItemURLFromPropertyList(propertyList, converted);
    TRENode node;
    if (url) {
        QOString* scheme = url->scheme();
        if (scheme && scheme->isEqualToString(kTagURLScheme)) {
            const TString name = TagNameFromURL(url);
            if (name.Length() > 0) node = SidebarNodeForTagName(name);
        } else if (TDragSource::IsInternalDrag()) {
            node = TDragSource::NodeInDragFromURL(url);
        } else {
            node = TRENode(static_cast<KFURLRef>(url), kNodeItemURLRequestOption);
            if (!node) node = TRENode(url);
        }
    }
    return initWithNode(node);
}

// -- Writing

RV_TRENodePasteboardItem* RV_TRENodePasteboardItem::initWithNode(const TRENode& node) {
    if (!node) {
        release();
        return nullptr;
    }
    fNode = node.NodeIsAny(kNodeItemRecentsProxyKind) ? node.GetResolvedNode(false) : node;
    if (!fNode) {
        release();
        return nullptr;
    }
    return this;
}

TQORef<QOURL> RV_TRENodePasteboardItem::copyURLForType(const QOString* type) const {
    (void)type;
    if (fNode.IsMountedSharePoint())
        if (TQORef<QOURL> url = fNode.FilePathURL()) return url;
    if (fNode.NodeIsAny(kNodeItemCloudLibraryKind)) {
        const TRENode resolved = ResolveIfNimbraContainer(fNode);
        return resolved ? resolved.URL() : TQORef<QOURL>();
    }
    if (fNode.NodeIsAny(kNodeItemTagKind)) return TagURLForTagName(fNode.Name());
    if (fNode.IsSLItem(false)) return fNode.FilePathURL();
    if (fNode.IsVaultineFault()) return LogicalURLForNode(fNode);
    return fNode.URL();
}

QOArray* RV_TRENodePasteboardItem::writableTypesForPasteboard(QOPasteboard* pasteboard) const {
    (void)pasteboard;
    QOMutableArray* types = QOMutableArray::mutableArray();
    types->addObject(kRovanNodePasteboardType);
    if (const TQORef<QOURL> url = copyURLForType(nullptr)) types->addObjectsFromArray(NodeItemURLWritableTypes(url.get()));
    return types;
}

QOPasteboardWritingOptions RV_TRENodePasteboardItem::writingOptionsForType_pasteboard(QOString* type,
                                                                                     QOPasteboard* pasteboard) const {
    // The URL writes every value at once: no type is promised.
    (void)type;
    (void)pasteboard;
    return 0;
}

QOObject* RV_TRENodePasteboardItem::pasteboardPropertyListForType(QOString* type) const {
    const TQORef<QOURL> url = copyURLForType(type);
    if (!url || !type) return nullptr;
    return NodeItemURLPropertyList(url.get(), ConvertDragTypeIfNeeded(type));
}

// -- The drag writer

RV_TRENodePBWriterForDrag* RV_TRENodePBWriterForDrag::initWithNode(const TRENode& node) {
    return static_cast<RV_TRENodePBWriterForDrag*>(RV_TRENodePasteboardItem::initWithNode(node));
}

QOArray* RV_TRENodePBWriterForDrag::typesForClippings() const {
    QOMutableArray* types = QOMutableArray::mutableArray();
    for (const TTypedData& datum : fClippingData)
        if (QOString* flavor = UDragging::FlavorFromOSType(datum.type))
            if (!types->containsObject(flavor)) types->addObject(flavor);
    return types;
}

QOArray* RV_TRENodePBWriterForDrag::writableTypesForPasteboard(QOPasteboard* pasteboard) const {
    QOMutableArray* types = QOMutableArray::mutableArray();
    types->addObjectsFromArray(RV_TRENodePasteboardItem::writableTypesForPasteboard(pasteboard));
    auto add = [types](QOString* type) {
        if (type && !types->containsObject(type)) types->addObject(type);
    };
    if (!fClippingData.empty()) {
        QOArray* clippings = typesForClippings();
        for (QOUInteger i = 0; i < clippings->count(); ++i) add(static_cast<QOString*>(clippings->objectAtIndex(i)));
    }
    add(kRovanSourceProcessInformationPasteboardType);
    if (fIsSidebarItem) add(kRovanSidebarItemPasteboardType);
    return types;
}

QOObject* RV_TRENodePBWriterForDrag::pasteboardPropertyListForType(QOString* type) const {
    if (!type) return nullptr;
    for (const TTypedData& datum : fClippingData) {
        QOString* flavor = UDragging::FlavorFromOSType(datum.type);
        if (flavor && flavor->isEqualToString(type)) return QOData::dataWithBytes(datum.data.data(), datum.data.size());
    }
    const TRENode& node = this->node();
    if (node.NodeIsAny(kNodeItemCloudLibraryKind)) {
        const TRENode resolved = ResolveIfNimbraContainer(node);
        if (!resolved) return nullptr;
        const TQORef<QOURL> fileURL = resolved.FilePathURL();
        return fileURL ? NodeItemURLPropertyList(fileURL.get(), QOPasteboardTypeFileURL) : nullptr;
    }
    if (node.NodeIsAny(kNodeItemTagKind) && type->isEqualToString(QOPasteboardTypeURL)) {
        const TQORef<QOURL> tagURL = TagURLForTagName(node.Name());
        return tagURL ? NodeItemURLPropertyList(tagURL.get(), QOPasteboardTypeURL) : nullptr;
    }
    if (type->isEqualToString(kRovanSidebarItemPasteboardType)) return QOData::data();
    if (type->isEqualToString(kRovanSourceProcessInformationPasteboardType)) {
        const int32_t pid = static_cast<int32_t>(getpid());
        return QODictionary::dictionaryWithPairs({
            {QOSTR("pid"), QOData::dataWithBytes(&pid, sizeof pid)},
            {QOSTR("windowNumber"), QONumber::numberWithLongLong(fWindowNumber)},
        });
    }
    return RV_TRENodePasteboardItem::pasteboardPropertyListForType(type);
}

// -- The node of a dragged item

TRENode NodeForDraggingItem(QOObject* item) {
    if (!item) return TRENode();
    if (RV_TRENodePasteboardItem* nodeItem = qo_cast<RV_TRENodePasteboardItem>(item)) return nodeItem->node();
    QOURL* url = qo_cast<QOURL>(item);
    QOPasteboardItem* pasteboardItem = qo_cast<QOPasteboardItem>(item);
    if (QOPasteboard* pasteboard = qo_cast<QOPasteboard>(item)) pasteboardItem = pasteboard->_itemAtIndex(0);
    QOString* text = pasteboardItem ? pasteboardItem->stringForType(QOPasteboardTypeURL) : nullptr;
    if (!url && text) url = QOURL::URLWithString(text);
    if (!url) return TRENode();
    TRENode node(url);
    if (!node && url->isFileURL())
        if (TQORef<QOURL> physical = CopyPhysicalURLFromLogicalURL(url)) node = TRENode(physical.get());
    return node;
}
