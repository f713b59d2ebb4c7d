/*
 * Wraps a counted pasteboard reference and reads or writes its items by flavour, as raw data,
 * text, URLs or nodes. Each wrapper holds one reference of its own, and a wrapper whose set-up
 * failed answers with an error status or an empty value. The overloads that take a four-character
 * code look up the flavour string and pass on to the string versions. The non-const readers and
 * the writers synchronize before they touch the pasteboard; the const ones do not, so they rely on
 * an earlier Synchronize.
 */
#include "Operations/TPasteboard.h"

#include "Operations/UDragging.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/Tessen.h"

#include <cstring>
#include <string>


namespace {

// PromisedNode compares a node's type with these two and hands out the resolved node in place of a
// match.
constexpr OSType kPasteboardMountStandInType = 0x736C6D74;      // 'slmt'
constexpr OSType kPasteboardLocalMountStandInType = 0x6C636D74; // 'lcmt'

// The type of a four-character code, or null (the flavour is then reported missing).
const QOString* PasteboardFlavorOfCode(OSType code) {
    return UDragging::FlavorFromOSType(code);
}

} // namespace

TPasteboard::TPasteboard(TessenDragRef drag) {
    QOPasteboardRef pasteboard = nullptr;
    if (TessenGetPasteboardRef(drag, &pasteboard) != kTessenNoErr || !pasteboard) return;
    // The drag's reference is not handed over, so one is taken here to balance the release in the
    // destructor.
    QOPasteboardRetain(pasteboard);
    fPasteboard = pasteboard;
    Synchronize();
}

// Opens a second reference to the same pasteboard by its name. The created reference is already
// owned, so it is not retained again, and unlike the drag constructor this one does not
// synchronize.
TPasteboard::TPasteboard(QOPasteboard* pasteboard) {
    if (!pasteboard) return;
    QOPasteboardRef made = nullptr;
    if (QOPasteboardCreate(pasteboard->name(), &made) == kQOPasteboardNoErr) fPasteboard = made;
}

TPasteboard::TPasteboard(const TPasteboard& other) : fPasteboard(other.fPasteboard), fChanged(other.fChanged) {
    if (fPasteboard) QOPasteboardRetain(fPasteboard);
}

TPasteboard& TPasteboard::operator=(const TPasteboard& other) {
    if (this == &other) return *this;
    // Taken before the old reference is given up, so the pasteboard stays alive even when both
    // wrappers hold the same one.
    if (other.fPasteboard) QOPasteboardRetain(other.fPasteboard);
    if (fPasteboard) QOPasteboardRelease(fPasteboard);
    fPasteboard = other.fPasteboard;
    fChanged = other.fChanged;
    return *this;
}

TPasteboard::~TPasteboard() {
    if (fPasteboard) QOPasteboardRelease(fPasteboard);
}

// A reported modification only ever sets fChanged; a later call that finds nothing new leaves it
// set.
void TPasteboard::Synchronize() {
    if (fPasteboard && (QOPasteboardSynchronize(fPasteboard) & kQOPasteboardModified)) fChanged = true;
}

// Finds the object through the pasteboard's name. Only the copied name is released; the result
// carries no reference for the caller to give up.
QOPasteboard* TPasteboard::GetQOPasteboard() const {
    if (!fPasteboard) return nullptr;
    QOString* name = QOPasteboardCopyName(fPasteboard);
    if (!name) return nullptr;
    QOPasteboard* pasteboard = QOPasteboard::pasteboardWithName(name);
    name->release();
    return pasteboard;
}

QOUInteger TPasteboard::NumberOfItems() {
    if (!fPasteboard) return 0;
    Synchronize();
    QOUInteger count = 0;
    return QOPasteboardGetItemCount(fPasteboard, &count) == kQOPasteboardNoErr ? count : 0;
}

// Folds every failure into 0; GetIDForIndex gives the status as well.
QOPasteboardItemID TPasteboard::IDForIndex(QOUInteger index) const {
    QOPasteboardItemID item = 0;
    return GetIDForIndex(index, item) == kQOPasteboardNoErr ? item : 0;
}

OSStatus TPasteboard::GetIDForIndex(QOUInteger index, QOPasteboardItemID& item) const {
    item = 0;
    if (!fPasteboard) return kQOPasteboardParamErr;
    return QOPasteboardGetItemIdentifier(fPasteboard, index, &item);
}

QOUInteger TPasteboard::NumberOfFlavors(QOPasteboardItemID item) const {
    const TQORef<QOArray> flavors = CopyItemFlavors(item);
    return flavors ? flavors->count() : 0;
}

TQORef<QOArray> TPasteboard::CopyItemFlavors(QOPasteboardItemID item) const {
    if (!fPasteboard) return {};
    QOArray* flavors = nullptr;
    if (QOPasteboardCopyItemFlavors(fPasteboard, item, &flavors) != kQOPasteboardNoErr || !flavors) return {};
    return AdoptQORef(flavors);
}

// Success does not promise data: when the library reports no error but returns none, `data` stays
// empty, so callers must test both.
OSStatus TPasteboard::CopyFlavor(QOPasteboardItemID item, const QOString* type, TQORef<QOData>& data) {
    data = TQORef<QOData>();
    if (!fPasteboard) return kQOPasteboardParamErr;
    Synchronize();
    QOData* copied = nullptr;
    const OSStatus status = QOPasteboardCopyItemFlavorData(fPasteboard, item, type, &copied);
    if (status == kQOPasteboardNoErr && copied) data = AdoptQORef(copied);
    return status;
}

// Fetches the whole flavour just to measure it, so it costs as much as reading. A successful call
// without data is reported as a missing flavour, and `size` is written only on success.
OSStatus TPasteboard::GetFlavorDataSize(QOPasteboardItemID item, const QOString* type, size_t& size) const {
    if (!fPasteboard) return kQOPasteboardParamErr;
    QOData* data = nullptr;
    const OSStatus status = QOPasteboardCopyItemFlavorData(fPasteboard, item, type, &data);
    if (status != kQOPasteboardNoErr || !data) return status == kQOPasteboardNoErr ? kQOPasteboardFlavorNotFoundErr : status;
    size = data->length();
    data->release();
    return kQOPasteboardNoErr;
}

OSStatus TPasteboard::GetFlavorDataSize(QOPasteboardItemID item, OSType type, size_t& size) const {
    const QOString* flavor = PasteboardFlavorOfCode(type);
    return flavor ? GetFlavorDataSize(item, flavor, size) : kQOPasteboardFlavorNotFoundErr;
}

OSStatus TPasteboard::GetFlavorFlags(QOPasteboardItemID item, const QOString* type,
                                     QOPasteboardFlavorFlags& flags) const {
    if (!fPasteboard) return kQOPasteboardParamErr;
    return QOPasteboardGetItemFlavorFlags(fPasteboard, item, type, &flags);
}

OSStatus TPasteboard::GetFlavorFlags(QOPasteboardItemID item, OSType type, QOPasteboardFlavorFlags& flags) const {
    const QOString* flavor = PasteboardFlavorOfCode(type);
    return flavor ? GetFlavorFlags(item, flavor, flags) : kQOPasteboardFlavorNotFoundErr;
}

TString TPasteboard::FlavorAsString(QOPasteboardItemID item, const QOString* type) const {
    if (!fPasteboard) return TString();
    QOData* data = nullptr;
    if (QOPasteboardCopyItemFlavorData(fPasteboard, item, type, &data) != kQOPasteboardNoErr || !data)
        return TString();
    // The bytes are taken as UTF-16 units in the machine's own order, and an odd last byte is
    // dropped: 7 bytes give 3 units, of which 6 bytes are copied.
    std::u16string units(data->length() / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), data->bytes(), units.size() * 2);
    data->release();
    return TString(QOString::stringWithCharacters(units.data(), units.size()));
}

TString TPasteboard::FlavorAsString(QOPasteboardItemID item, OSType type) const {
    const QOString* flavor = PasteboardFlavorOfCode(type);
    return flavor ? FlavorAsString(item, flavor) : TString();
}

TQORef<QOURL> TPasteboard::CopyFlavorAsURL(QOPasteboardItemID item, const QOString* type) const {
    if (!fPasteboard) return {};
    QOData* data = nullptr;
    if (QOPasteboardCopyItemFlavorData(fPasteboard, item, type, &data) != kQOPasteboardNoErr || !data) return {};
    // The string supplies the terminating NUL that stringWithUTF8String needs and the flavour's
    // bytes may lack. It also lets the data be released before the early returns below.
    const std::string bytes(reinterpret_cast<const char*>(data->bytes()), data->length());
    data->release();
    // Text with a NUL is no URL (the text would end there).
    if (bytes.find('\0') != std::string::npos) return {};
    QOString* text = QOString::stringWithUTF8String(bytes.c_str());
    return text ? TQORef<QOURL>(QOURL::URLWithString(text)) : TQORef<QOURL>();
}

TQORef<QOURL> TPasteboard::CopyFlavorAsURL(QOPasteboardItemID item, OSType type) const {
    const QOString* flavor = PasteboardFlavorOfCode(type);
    return flavor ? CopyFlavorAsURL(item, flavor) : TQORef<QOURL>();
}

OSStatus TPasteboard::AddFlavor(QOPasteboardItemID item, const QOString* type, QOData* data,
                                QOPasteboardFlavorFlags flags) {
    if (!fPasteboard) return kQOPasteboardParamErr;
    Synchronize();
    return QOPasteboardPutItemFlavor(fPasteboard, item, type, data, flags);
}

OSStatus TPasteboard::AddFlavor(QOPasteboardItemID item, OSType type, const void* bytes, size_t length,
                                QOPasteboardFlavorFlags flags) {
    if (!fPasteboard) return kQOPasteboardParamErr;
    const QOString* flavor = PasteboardFlavorOfCode(type);
    // Null bytes with length 0 are accepted and add an empty flavour. An unknown code is a
    // parameter error here, whereas the readers report a missing flavour.
    if (!flavor || (!bytes && length > 0)) return kQOPasteboardParamErr;
    QOData* data = QOData::dataWithBytes(bytes, length);
    return AddFlavor(item, flavor, data, flags);
}

OSStatus TPasteboard::SetPasteLocation(const TRENode& node) {
    if (!fPasteboard) return kQOPasteboardParamErr;
    // A node that yields no URL is refused before the pasteboard is touched.
    const TQORef<QOURL> url = node.URL();
    if (!url) return kQOPasteboardParamErr;
    Synchronize();
    return QOPasteboardSetPasteLocation(fPasteboard, url.get());
}

OSStatus TPasteboard::GetPasteLocation(TRENode& node) {
    node = TRENode();
    if (!fPasteboard) return kQOPasteboardParamErr;
    Synchronize();
    QOURL* url = nullptr;
    const OSStatus status = QOPasteboardCopyPasteLocation(fPasteboard, &url);
    // The URL is tested apart from the status, so it is released whatever the call returned. The
    // node is nil when there was no URL, even if the status is success.
    if (url) {
        node = TRENode(url);
        url->release();
    }
    return status;
}

TRENode TPasteboard::PromisedNode(QOPasteboardItemID item) const {
    const TQORef<QOURL> url = CopyFlavorAsURL(item, QOPasteboardTypeFilePromiseURL);
    // Only a file of this computer is a node.
    if (!url || !url->isFileURL()) return TRENode();
    TRENode node(url.get());
    if (!node) return TRENode();
    const OSType type = node.GetType();
    // For example, a promise whose node has type 'slmt' answers the first part of
    // GetResolvedNodeSync's result, while any other type returns the promised node itself.
    if (type == kPasteboardMountStandInType || type == kPasteboardLocalMountStandInType)
        node = node.GetResolvedNodeSync(false).first;
    return node;
}
