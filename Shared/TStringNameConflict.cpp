// Unique names for file names that carry an extension: the number goes before a known extension.
#include "Shared/TString.h"

#include "Operations/TLaunch.h"
#include "Shared/FileNames.h"
#include "Shared/ICollator.h"

#include <algorithm>

TString TString::CreateUniqueNameForNameConflict(LocalizationTable table, const TString& key, bool keepWhole,
                                                 const TString& name, const TString& extension, long maximum,
                                                 const TString& x2, const TString& x3) {
    // Without a known extension the whole name is numbered and the suffix stays empty.
    TString base = name;
    TString suffix;
    if (TLaunch::IsKnownExtension(extension)) {
        // A known extension that the name does not end with is added all the same: "a.txt" with
        // ".jpg" keeps "a.txt" as its base and gets ".jpg" after the number.
        if (GetFileSuffix(name).IsEqual(extension, GSystemLocaleCompare())) {
            base = name.SubString(0, std::max(0L, name.Length() - extension.Length()));
        }
        suffix = extension;
    }
    return CreateUniqueName(table, key, keepWhole, base, suffix, maximum, x2, x3);
}
