// The icon and list view settings of one folder, each as one property-list dictionary: what the
// global standard settings store under "IconViewSettings" and "ListViewSettings", and what a
// folder stores as a node property. Only the part the standard settings use is here so far
// (see Browser/README.md): construction from a dictionary, from the legacy options and for a
// new user, the few setters the standard settings apply, and the stored forms.
#pragma once

#include "Browser/DataSource/TSortBy.h"
#include "Browser/TBrowserSettings.h"
#include "Platform/Object/QOObject.h"
#include "Shared/TRef.h"

class RV_TIconViewSettings : public QOObject {
    QO_CLASS(RV_TIconViewSettings, QOObject)
public:
    // Autoreleased constructors; nil for a nil dictionary.
    static RV_TIconViewSettings* settingsFromPList(KFDictionaryRef plist);
    static RV_TIconViewSettings* settingsFromBrowserSettings(const Browser::IIconBrowserSettings* record);
    static RV_TIconViewSettings* defaultSettingsForNewUser();
    // From legacy icon view options ("IconViewOptions").
    static RV_TIconViewSettings* settingsFromViewOptions(KFDictionaryRef options);

    // A deep mutable copy of the dictionary.
    RV_TIconViewSettings* initWithPList(KFDictionaryRef plist);
    RV_TIconViewSettings* initWithIconBrowserSettings(const Browser::IIconBrowserSettings* record);

    KFMutableDictionaryRef settings() const { return fSettings.get(); }

    double iconSize() const;
    void setIconSize(double size);
    double gridSpacing() const;
    void setGridSpacing(double spacing);
    bool showItemInfo() const;
    void setShowItemInfo(bool show);
    TSortBy sortBy() const;
    void setSortBy(TSortBy key);

private:
    TRef<KFMutableDictionaryRef> fSettings;
};

class RV_TListViewSettings : public QOObject {
    QO_CLASS(RV_TListViewSettings, QOObject)
public:
    static RV_TListViewSettings* settingsFromPList(KFDictionaryRef plist);
    static RV_TListViewSettings* settingsFromBrowserSettings(const Browser::TListBrowserSettings* record);
    static RV_TListViewSettings* defaultSettingsForNewUser();
    // From legacy list view options ("ListViewOptions").
    static RV_TListViewSettings* settingsFromViewOptions(KFDictionaryRef options);
    // The two stored forms and the way back from the extended one. Until the per-folder forms
    // exist, both forms are the dictionary itself (deep copies, owned by the caller).
    static KFDictionaryRef backwardCompatibleSettings(KFDictionaryRef settings);
    static KFDictionaryRef extendedSettings(KFDictionaryRef settings);
    static RV_TListViewSettings* settingsFromExtendedSettings(KFDictionaryRef extended);
    // A new mutable column entry (owned by the caller).
    static KFMutableDictionaryRef
    columnDictionaryForWidth_index_sortOrder_visibility(long width, long index, bool ascending, bool visible);
    static bool columnIsGlimraAttribute(TSortBy key) { return SortByIsGlimraAttribute(key); }

    RV_TListViewSettings* initWithPList(KFDictionaryRef plist);
    RV_TListViewSettings* initWithListBrowserSettings(const Browser::TListBrowserSettings* record);

    KFMutableDictionaryRef settings() const { return fSettings.get(); }
    // The dictionary held under "columns" (the same object).
    KFMutableDictionaryRef columnSettings() const { return fColumnSettings.get(); }

private:
    TRef<KFMutableDictionaryRef> fSettings;
    TRef<KFMutableDictionaryRef> fColumnSettings;
};
