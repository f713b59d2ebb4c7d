// The drop side's reading of data that names no file: an item's main kind, the names of clipping
// and location files made from it, and its typed data for a clipping file.
#include "Operations/TPasteboard.h"
#include "Operations/URLUtils.h"
#include "Operations/UDragging.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOString.h"
#include "Shared/TBaseFormatter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr QOPasteboardFlavorFlags kClipSkippedFlavorFlags =
    kQOPasteboardFlavorSenderTranslated | kQOPasteboardFlavorNotSaved | kQOPasteboardFlavorSystemTranslated;

bool ClipHasFlavor(TPasteboard& pasteboard, std::uintptr_t item, OSType code) {
    QOPasteboardFlavorFlags flags = 0;
    return pasteboard.GetFlavorFlags(item, code, flags) == 0;
}

bool ClipHasFlavor(TPasteboard& pasteboard, std::uintptr_t item, const QOString* type) {
    QOPasteboardFlavorFlags flags = 0;
    return pasteboard.GetFlavorFlags(item, type, flags) == 0;
}

size_t ClipFlavorSize(TPasteboard& pasteboard, std::uintptr_t item, OSType code) {
    size_t size = 0;
    return pasteboard.GetFlavorDataSize(item, code, size) == 0 ? size : 0;
}

QOString* ClipFlavor(OSType code) {
    return UDragging::FlavorFromOSType(code);
}

// UTF-16 units of the data, host order, without a leading byte-order mark.
TString ClipUTF16Text(QOData* data) {
    const size_t units = data->length() / 2;
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), data->bytes(), units * 2);
    if (!text.empty() && text.front() == u'\xFEFF') text.erase(0, 1);
    QOString* string = QOString::stringWithCharacters(text.data(), text.size());
    return TString(string);
}

// The "N181" text of a display name.
TString ClipDisplayName(const TString& name) {
    return TString::WithPluralRules(LocalizationTable(1), TString("N181"), 1, TAsNumber(), name, TString(), TString(),
                                    TString());
}

TString ClipStripLeading(const TString& name) {
    const long start = name.Skip(0, UDragging::FileURLLeadingCharsToSkip());
    return start <= 0 ? name : name.SubStringFrom(start);
}

TString ClipLocalized(const char* key) {
    return LocalizedStringOrKey(QOString::stringWithUTF8String(key));
}

TString ClipCut(const TString& name, long maximum) {
    return name.Length() > maximum ? name.SubString(0, maximum) : name;
}

bool ClipOnlyFullStops(const TString& name) {
    if (name.Length() == 0) return false;
    for (long i = 0; i < name.Length(); ++i)
        if (name.GetUniChar(i) != '.') return false;
    return true;
}

// Each control character (C0 and DEL) a space: a file name keeps no line breaks, tabs or escape
// sequences from the dragged text.
TString ClipWithoutControlCharacters(const TString& name) {
    TString out = name;
    for (long i = 0; i < out.Length(); ++i) {
        const unsigned short unit = out.GetUniChar(i);
        if (unit < 0x20 || unit == 0x7F) out.SetUniChar(i, u' ');
    }
    return out;
}

bool ClipIteratorFirst(UDragging::TypedDataIterator& iterator, TTypedData& record) {
    return UDragging::GetFirstClippingData(iterator, record);
}
bool ClipIteratorNext(UDragging::TypedDataIterator& iterator, TTypedData& record) {
    return UDragging::GetNextClippingData(iterator, record);
}
void ClipIteratorDispose(UDragging::TypedDataIterator& iterator) {
    UDragging::DisposeClippingIter(iterator);
}

} // namespace

const TString& UDragging::FileURLLeadingCharsToSkip() {
    static const TString* const sSet = new TString("/ \t\n\r\f.");
    return *sSet;
}

OSType UDragging::GetMainFlavor(TPasteboard& pasteboard, std::uintptr_t item) {
    if (ClipHasFlavor(pasteboard, item, 'furl')) return kFileObjectFlavor;
    if (ClipHasFlavor(pasteboard, item, QOPasteboardTypeFilePromiseURL)) return kPromisedFileFlavor;
    OSType kind = 'clpu';
    TQORef<QOArray> types = pasteboard.CopyItemFlavors(item);
    if (!types) return kind;
    for (QOObject* object : *types.get()) {
        auto* type = object && object->isKindOfClass(QOString::Class()) ? static_cast<QOString*>(object) : nullptr;
        switch (type ? OSTypeFromFlavor(type) : 0) {
        case 'TEXT':
        case 'utxt':
            kind = 'clpt';
            break;
        case 'PICT':
            return 'clpp';
        case 'snd ':
            return 'clps';
        case 'url ':
            return 'ilge';
        default:
            break;
        }
    }
    return kind;
}

TString UDragging::GetPossibleFileName(TPasteboard& pasteboard, std::uintptr_t item, long length,
                                       const QOString* flavor, bool allowLegacy) {
    (void)length;
    TString name = pasteboard.FlavorAsString(item, flavor);
    if (name.Length() == 0) return name;
    TQORef<QOData> data;
    if (pasteboard.CopyFlavor(item, flavor, data) != 0 || !data) return name;
    const OSType code = OSTypeFromFlavor(flavor);
    if (code == 'ucln' || code == 'uclf') {
        const TString text = ClipUTF16Text(data.get());
        name = code == 'ucln' ? ClipDisplayName(text) : text;
    } else {
        const char* bytes = reinterpret_cast<const char*>(data->bytes());
        QOString* utf8 = QOString::newWithUTF8(bytes, data->length());
        TString text = utf8 ? TString(utf8) : TString();
        if (utf8) utf8->release();
        if (allowLegacy && text.Length() == 0 && data->length() > 1) {
            // A length-prefixed name: its first byte counts the bytes after it.
            const size_t count = std::min<size_t>(data->bytes()[0], data->length() - 1);
            text.SetWithScript(bytes + 1, count, 0);
        }
        name = code == 'clnm' ? ClipDisplayName(text) : text;
    }
    return ClipStripLeading(name);
}

TString UDragging::GetURLFileNameForItem(TPasteboard& pasteboard, std::uintptr_t item) {
    if (ClipFlavorSize(pasteboard, item, 'uclf') > 0) {
        TString name = GetPossibleFileName(pasteboard, item, 0, ClipFlavor('uclf'), false);
        if (name.Length() > 0) return name;
    }
    if (ClipFlavorSize(pasteboard, item, 'urln') > 0) {
        TString name = GetPossibleFileName(pasteboard, item, 0, ClipFlavor('urln'), false);
        if (name.Length() > 0) return name;
    }
    if (ClipFlavorSize(pasteboard, item, 'url ') > 0) {
        TString name = URLUtils::GetCleanURLFileName(GetPossibleFileName(pasteboard, item, 0, ClipFlavor('url '), false));
        if (name.Length() > 0) return name;
    }
    return ClipCut(GetPossibleFileName(pasteboard, item, 0, ClipFlavor('urln'), true), 50);
}

bool UDragging::AddURLFlavorForItem(TPasteboard& pasteboard, std::uintptr_t item, uint32_t& scheme, TString& url,
                                    bool noAdd) {
    const OSType kind = GetMainFlavor(pasteboard, item);
    if (kind != 'ilge' && kind != 'clpt') return false;
    TQORef<QOData> data;
    if (pasteboard.CopyFlavor(item, ClipFlavor(kind == 'ilge' ? 'url ' : 'TEXT'), data) != 0 || !data) return false;
    // The cleaner reads a zero-terminated text: the bytes stop at a NUL.
    const std::string bytes(reinterpret_cast<const char*>(data->bytes()), data->length());
    TString clean;
    uint32_t found = 0;
    const bool cleaned = URLUtils::GetCleanURLIfPossible(bytes.c_str(), found, clean);
    if (kind == 'ilge') {
        if (cleaned) {
            url = clean;
            scheme = found;
        } else {
            TString raw;
            raw.SetWithScript(bytes.c_str(), std::strlen(bytes.c_str()), 0);
            url = raw;
            scheme = 'ilge';
        }
        return true;
    }
    if (!cleaned) return false;
    url = clean;
    scheme = found;
    if (!noAdd) {
        std::vector<char> legacy(size_t(clean.Length()) * 4 + 1);
        unsigned long written = 0;
        clean.CopyToText(legacy.size(), legacy.data(), written, 0);
        pasteboard.AddFlavor(item, 'url ', legacy.data(), written, 0);
    }
    return true;
}

TString UDragging::GetClippingFileNameForItem(TPasteboard& pasteboard, std::uintptr_t item, OSType kind) {
    TString name;
    if (ClipHasFlavor(pasteboard, item, 'ucln')) {
        name = GetPossibleFileName(pasteboard, item, 0, ClipFlavor('ucln'), false);
    } else if (ClipHasFlavor(pasteboard, item, 'uclf')) {
        name = GetPossibleFileName(pasteboard, item, 0, ClipFlavor('uclf'), false);
    } else if (kind == 'clpt' && ClipHasFlavor(pasteboard, item, 'utxt')) {
        TQORef<QOData> data;
        if (pasteboard.CopyFlavor(item, ClipFlavor('utxt'), data) == 0 && data)
            name = ClipStripLeading(ClipCut(ClipUTF16Text(data.get()), 28));
    } else if (ClipHasFlavor(pasteboard, item, 'clnm')) {
        name = GetPossibleFileName(pasteboard, item, 0, ClipFlavor('clnm'), true);
    } else if (ClipHasFlavor(pasteboard, item, 'clfn')) {
        name = GetPossibleFileName(pasteboard, item, 0, ClipFlavor('clfn'), true);
    } else if (kind == 'clpt' && ClipHasFlavor(pasteboard, item, 'TEXT')) {
        name = GetPossibleFileName(pasteboard, item, 0, ClipFlavor('TEXT'), true);
    } else if (kind == 'clpt') {
        name = ClipLocalized("N183");
    } else if (kind == 'clps' || kind == 'snd ') {
        name = ClipLocalized("N184");
    } else if (kind == 'clpp' || kind == 'PICT') {
        name = ClipLocalized("N182");
    } else if (kind == 'TEXT') {
        name = ClipLocalized("N183");
    }
    name = ClipStripLeading(ClipWithoutControlCharacters(name));
    // A name of full stops alone would make a hidden file, "." or "..": it takes the default too.
    if (name.Length() == 0 || ClipOnlyFullStops(name)) name = ClipLocalized("N180");
    return ClipCut(name, 128);
}

UDragging::TypedDataIterator UDragging::MakeClippingIterator(ClippingDragInfo& info, OSType mainKind) {
    TypedDataIterator iterator;
    iterator.info = &info;
    iterator.mainKind = mainKind;
    iterator.first = &ClipIteratorFirst;
    iterator.next = &ClipIteratorNext;
    iterator.dispose = &ClipIteratorDispose;
    return iterator;
}

bool UDragging::GetFirstClippingData(TypedDataIterator& iterator, TTypedData& record) {
    ClippingDragInfo* info = iterator.info;
    if (!info || !info->pasteboard.GetPasteboardRef()) return false;
    info->index = 0;
    info->count = static_cast<uint16_t>(std::min<QOUInteger>(info->pasteboard.NumberOfFlavors(info->item), 0xFFFF));
    return GetNextClippingData(iterator, record);
}

bool UDragging::GetNextClippingData(TypedDataIterator& iterator, TTypedData& record) {
    ClippingDragInfo* info = iterator.info;
    if (!info || !info->pasteboard.GetPasteboardRef()) return false;
    TQORef<QOArray> types = info->pasteboard.CopyItemFlavors(info->item);
    if (!types) return false;
    while (info->index < info->count && info->index < types->count()) {
        auto* type = static_cast<QOString*>(types->objectAtIndex(info->index));
        ++info->index;
        if (!type || !type->isKindOfClass(QOString::Class())) continue;
        QOPasteboardFlavorFlags flags = 0;
        if (info->pasteboard.GetFlavorFlags(info->item, type, flags) != 0) flags = 0;
        if (flags & kClipSkippedFlavorFlags) continue;
        TQORef<QOData> data;
        if (info->pasteboard.CopyFlavor(info->item, type, data) != 0 || !data) continue;
        record.type = OSTypeFromFlavor(type);
        record.data.assign(data->bytes(), data->bytes() + data->length());
        return true;
    }
    return false;
}

void UDragging::DisposeClippingIter(TypedDataIterator& iterator) {
    (void)iterator;
}
