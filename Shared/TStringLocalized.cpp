// Localized text: entries of the library bundle's two string tables, and the text of any value.
#include "Shared/TString.h"

#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOBundle.h"

#include <string>

namespace {

KFBundleRef LibraryBundle() {
    return KFBundleGetBundleWithIdentifier(kQORovanKitBundleIdentifier);
}

// What the bundle answers for an entry that is missing: the text it gives for "+++" in the table
// "+++" with the default "+++". Made once and kept for the life of the process.
KFStringRef MissingEntryMarker() {
    static const KFStringRef sMarker =
        KFBundleCopyLocalizedString(LibraryBundle(), KFSTR("+++"), KFSTR("+++"), KFSTR("+++"));
    return sMarker;
}

// The main table's text for a key, or the key itself when the table has none.
TString LocalizedOrKey(KFStringRef key) {
    TString text;
    if (KFStringRef found = TString::CopyLocalizedString(key, LocalizationTable(44))) {
        text = TString(found);
        KFRelease(found);
    } else {
        text = TString(key);
    }
    return text;
}

} // namespace

KFStringRef TString::CopyLocalizedString(KFStringRef key, LocalizationTable table) {
    KFStringRef tableName = table == 0 ? KFSTR("URLUtilsNonLoc") : KFSTR("Localizable");
    KFStringRef marker = MissingEntryMarker();
    KFStringRef text = KFBundleCopyLocalizedString(LibraryBundle(), key, KFSTR("+++"), tableName);
    if (!text || KFEqual(text, marker)) {
        KFRelease(text);
        return nullptr;
    }
    return text;
}

bool TString::SetFromKeyAndIndex(LocalizationTable table, KFStringRef key, unsigned index) {
    TString name(key);
    name.Append(std::to_string(index).c_str());
    if (KFStringRef text = CopyLocalizedString(name, table)) {
        *this = TString(text);
        KFRelease(text);
        return true;
    }
    *this = TString();
    return false;
}

void TString::SetFromKFTypeRef(KFTypeRef value) {
    if (!value) return;
    const KFTypeID type = KFGetTypeID(value);
    if (type == KFStringGetTypeID()) {
        SetStringRefAsImmutable(static_cast<KFStringRef>(value));
    } else if (type == KFURLGetTypeID()) {
        SetStringRefAsImmutable(KFURLGetString(static_cast<KFURLRef>(value)));
    } else if (type == KFNumberGetTypeID()) {
        KFStringRef description = KFCopyDescription(value);
        SetStringRefAsImmutable(description);
        KFRelease(description);
    } else if (type == KFBooleanGetTypeID()) {
        *this =
            LocalizedOrKey(KFBooleanGetValue(static_cast<KFBooleanRef>(value)) ? KFSTR("U32") : KFSTR("U33"));
    } else if (type == KFArrayGetTypeID()) {
        *this = ConcatenateWithSeparator(AsStringVector(static_cast<KFArrayRef>(value)),
                                         LocalizedOrKey(KFSTR("U31")));
    }
}
