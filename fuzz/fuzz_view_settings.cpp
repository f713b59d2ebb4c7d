// Stored view settings from arbitrary property lists and bytes: the typed settings dictionary,
// the readers of the legacy view options, the conversion of old custom-node options, a folder's
// stored window information, and the list and icon view settings records (their integrity
// checks, lenient getters, column operations and stored forms). No read fails or converts one
// kind into another, the records stay inside their limits, the old-options conversion only
// adds, and a record that passes its check keeps passing through its stored forms. A change saved
// on top of the dictionary as a stored record changes only what it changed.
//
// The same dictionary is also the tag windows' settings (registry 348): every tag name it
// holds reads a view style and a settings dictionary or none, and renaming and deleting keep the
// entries of other names.
//
// Input: the whole input is a property-list document (its top-level dictionary is read; a
// "KeyMap" dictionary in it, when present, is the old-key map of the conversion), and the same
// bytes are a folder's stored window information.
#include "support/FuzzSupport.h"

#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TViewSettingsRecords.h"
#include "Browser/StandardViewOptions.h"
#include "Browser/TBrowserSettings.h"
#include "Nodes/TCustomNodeViewOptions.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TNodeSettings.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Every typed reader on one key: a default comes back exactly when the value is not of the
// reader's kind.
void ReadEveryWay(const TSettingsDict& d, const TString& key) {
    KFTypeRef value = d.GetValue(key);
    const bool isNumber = cf_cast<KFNumberRef>(value) != nullptr;
    if (!isNumber) {
        QO_FATAL_CHECK(d.GetKeyAsSInt16(key, 11) == 11 && d.GetKeyAsSInt16(key, 12) == 12,
                       "16-bit from a non-number");
        QO_FATAL_CHECK(d.GetKeyAsSInt32(key, 11) == 11, "32-bit from a non-number");
    }
    bool b = false;
    QO_FATAL_CHECK(d.GetKeyAsBoolIfPresent(key, b) == (cf_cast<KFBooleanRef>(value) != nullptr), "bool kind");
    OSType code = 0;
    QO_FATAL_CHECK(d.GetKeyAsOSTypeIfPresent(key, code) == (cf_cast<KFStringRef>(value) != nullptr),
                   "code kind");
    TString text;
    (void)d.GetKeyAsStringIfPresent(key, text);
    RGBColor colour{1, 2, 3};
    if (!d.GetKeyAsRGBColorIfPresent(key, colour))
        QO_FATAL_CHECK(colour == (RGBColor{1, 2, 3}), "colour changed although absent");
    TSettingsDict sub;
    (void)d.GetKeyAsDictIfPresent(key, sub);
    std::vector<TSettingsDict> array;
    if (d.GetKeyAsArrayIfPresent(key, array))
        for (const TSettingsDict& element : array)
            QO_FATAL_CHECK(element.Dictionary() != nullptr, "non-dictionary element");
    if (KFTypeRef copy = d.CopyKeyAsCFObject(key)) KFRelease(copy);
}

void CheckRecords(const TSettingsDict& options) {
    Browser::TIconBrowserSettings icon;
    options >> icon;
    QO_FATAL_CHECK(icon.GetDefaultIconSize() >= 16 && icon.GetDefaultIconSize() <= 512, "icon size limits");
    QO_FATAL_CHECK(icon.GetDefaultGridSpacing() >= 1 && icon.GetDefaultGridSpacing() <= 100,
                   "grid spacing limits");
    Browser::TListBrowserSettings list;
    (void)StandardViewOptions::CopySettingsFrom(options, list);
    QO_FATAL_CHECK(!list.fColumns.empty(), "a list always has columns");
}

// Every old key keeps its value object; the conversion only adds keys.
void CheckConversion(KFDictionaryRef source) {
    QOObject* copy = QOPropertyList::newDeepCopy(source, QOPropertyListMutableContainers);
    QODictionary* options = qo_cast<QODictionary>(copy);
    if (!options || !options->isMutable()) {
        if (copy) copy->release();
        return;
    }
    KFDictionaryRef keyMap = cf_cast<KFDictionaryRef>(options->objectForKey(QOSTR("KeyMap")));
    if (keyMap) keyMap->retain();
    std::vector<std::pair<QOObject*, QOObject*>> before;
    for (auto [key, value] : options->entries())
        before.emplace_back(key, value);
    const size_t count = options->count();
    TCustomNodeViewOptions::ConvertPreLynaraViewOptions(options, keyMap);
    QO_FATAL_CHECK(options->count() >= count, "the conversion removed keys");
    for (auto& [key, value] : before)
        QO_FATAL_CHECK(options->objectForKey(key) == value, "the conversion replaced a value");
    if (keyMap) keyMap->release();
    copy->release();
}

void CheckWindowInfo(const uint8_t* data, size_t size) {
    NodeRef folder = nullptr;
    if (NodeCreateNewVirtualNode(nullptr, "window", kNodeIsContainer, 0, &folder) != 0 || !folder) return;
    TRENode node(folder, false);
    (void)NodeSetPropertyAsData(folder, 'fwi0', data, static_cast<uint32_t>(size), nullptr, 0);
    RovanWindowInfo info;
    TNodeSettings::GetRovanWindowInfo(node, info, true);
    QO_FATAL_CHECK(info.viewStyle != 'none', "an icon-view default was asked for");
    if (size < 16) QO_FATAL_CHECK(info.bounds == QORect(), "a short record gave bounds");
}

void ReadList(RV_TListViewSettings* s) {
    (void)s->iconSize(), (void)s->textSize(), (void)s->useRelativeDates(), (void)s->calculateAllSizes();
    (void)s->showIconPreview(), (void)s->userDidChangeSort(), (void)s->scrollPosition();
    const TSortBy sort = s->sortColumn();
    QO_FATAL_CHECK(sort != 0, "a sort column of no key");
    QO_FATAL_CHECK(s->widthForColumn(sort) <= 65535, "an unsaturated width");
    (void)s->indexForColumn(sort), (void)s->visibleForColumn(sort),
        (void)s->sortOrderAscendingForColumn(sort);
    QO_FATAL_CHECK(s->columnPropertiesInOrder().size() == s->columnCount(), "one position per column");
    (void)s->columnPropertyAtIndex(0);
}

void CheckListRecord(KFDictionaryRef dict) {
    QOAutoreleasePool pool;
    RV_TListViewSettings* s = RV_TListViewSettings::settingsFromPList(dict);
    ReadList(s);
    const bool sound = s->checkIntegrity() == 0;
    if (sound) {
        for (TSortBy key : s->columnPropertiesInOrder())
            QO_FATAL_CHECK(key != 'none', "a sound record has a gap");
        TAutoRef<KFDictionaryRef> extended(RV_TListViewSettings::extendedSettings(s->settings()));
        RV_TListViewSettings* back = RV_TListViewSettings::settingsFromExtendedSettings(extended.get());
        QO_FATAL_CHECK(back->checkIntegrity() == 0, "the extended form of a sound record fails the check");
        QO_FATAL_CHECK(back->columnCount() == s->columnCount(), "the extended form lost columns");
        TAutoRef<KFDictionaryRef> compatible(RV_TListViewSettings::backwardCompatibleSettings(s->settings()));
        QO_FATAL_CHECK(RV_TListViewSettings::settingsFromPList(compatible.get())->checkIntegrity() == 0,
                       "the backward-compatible form of a sound record fails the check");
    }
    // The column operations on any record, damaged ones included.
    s->addDateAddedSettingsIfNeeded();
    s->addQuillfaneStatusSettingsIfNeeded(TRENode());
    s->addGlimraListViewColumn('athr');
    s->setColumnsOrder(s->columnPropertiesInOrder());
    s->setVisibleForColumn_visible('kipl', false);
    ReadList(s);
    if (sound) QO_FATAL_CHECK(s->checkIntegrity() == 0, "the added columns broke a sound record");
    ReadList(RV_TListViewSettings::settingsFromExtendedSettings(dict));
    ReadList(RV_TListViewSettings::settingsFromViewOptions(dict));
}

void CheckIconRecord(KFDictionaryRef dict) {
    QOAutoreleasePool pool;
    for (RV_TIconViewSettings* s : {RV_TIconViewSettings::settingsFromPList(dict),
                                    RV_TIconViewSettings::settingsFromViewOptions(dict)}) {
        const int type = s->backgroundType();
        QO_FATAL_CHECK(type >= 0 && type <= 2, "a background type out of range");
        const QOPoint scroll = s->scrollPosition();
        QO_FATAL_CHECK(std::isfinite(scroll.x) && std::isfinite(scroll.y), "an infinite scroll position");
        (void)s->iconSize(), (void)s->gridSpacing(), (void)s->textSize(), (void)s->gridOffset();
        (void)s->labelOnBottom(), (void)s->showItemInfo(), (void)s->showIconPreview(), (void)s->sortBy();
        (void)s->backgroundColor(), (void)s->backgroundImageAlias(), (void)s->backgroundImageBookmark();
        (void)s->checkIntegrity(TRENode());
    }
}

// Whether two values write the same property-list text (NaN numbers included).
bool SameText(KFTypeRef a, KFTypeRef b) {
    if (a == b) return true;
    if (!a || !b) return false;
    std::string ta, tb;
    return QOPropertyList::WriteXML(a, ta, nullptr) == 0 && QOPropertyList::WriteXML(b, tb, nullptr) == 0 &&
           ta == tb;
}

// A change saved on top of a stored record (any dictionary): the changed values are the change's,
// every other top-level value and every other column entry stays as stored; with nothing changed
// the stored record comes back as it was; and a record made of damaged changes still reads.
void CheckSavedChange(KFDictionaryRef stored) {
    QOAutoreleasePool pool;
    RV_TListViewSettings* before = RV_TListViewSettings::defaultSettingsForNewUser();
    RV_TListViewSettings* after = RV_TListViewSettings::settingsFromPList(before->settings());
    after->setTextSize(14);
    after->setVisibleForColumn_visible('kipl', false);
    KFStringRef kind = SortByToIdentifier('kipl', 'dnam');
    TAutoRef<KFMutableDictionaryRef> merged(
        CreateSettingsWithChanges(stored, before->settings(), after->settings()));
    QO_FATAL_CHECK(merged.get() && merged->isMutable(), "no mutable record");
    KFNumberRef textSize = cf_cast<KFNumberRef>(merged->objectForKey(QOSTR("textSize")));
    QO_FATAL_CHECK(textSize && textSize->doubleValue() == 14, "the change is not in the record");
    for (auto [key, value] : stored->entries()) {
        if (key->isEqual(QOSTR("textSize")) || key->isEqual(QOSTR("columns"))) continue;
        QO_FATAL_CHECK(SameText(merged->objectForKey(key), value), "a value nobody changed moved");
    }
    KFDictionaryRef storedColumns = cf_cast<KFDictionaryRef>(stored->objectForKey(QOSTR("columns")));
    KFDictionaryRef mergedColumns = cf_cast<KFDictionaryRef>(merged->objectForKey(QOSTR("columns")));
    if (storedColumns) {
        QO_FATAL_CHECK(mergedColumns != nullptr, "the stored columns went");
        for (auto [identifier, entry] : storedColumns->entries()) {
            if (identifier->isEqual(kind)) continue;
            QO_FATAL_CHECK(SameText(mergedColumns->objectForKey(identifier), entry),
                           "a column nobody changed moved");
        }
    }
    if (KFDictionaryRef kindEntry =
            mergedColumns ? cf_cast<KFDictionaryRef>(mergedColumns->objectForKey(kind)) : nullptr)
        QO_FATAL_CHECK(kindEntry->objectForKey(QOSTR("visible")) == QOBoolean::False(),
                       "the kind column shows");
    TAutoRef<KFMutableDictionaryRef> unchanged(CreateSettingsWithChanges(before->settings(), stored, stored));
    QO_FATAL_CHECK(SameText(unchanged.get(), before->settings()), "no change altered the record");
    TAutoRef<KFMutableDictionaryRef> damaged(
        CreateSettingsWithChanges(before->settings(), before->settings(), stored));
    ReadList(RV_TListViewSettings::settingsFromPList(damaged.get()));
    ReadList(RV_TListViewSettings::settingsFromPList(merged.get()));
}

void CheckTagWindows(KFDictionaryRef dict) {
    QOAutoreleasePool pool;
    const UDefaults::RegistryID tags = UDefaults::RegistryID(348);
    RV_TUserDefaults::setDictionary_forRegID(dict, tags);
    const std::string suffix = "_Tag_ViewSettings";
    std::vector<TString> names{TString("absent")};
    for (auto [key, value] : dict->entries()) {
        KFStringRef text = cf_cast<KFStringRef>(key);
        if (!text) continue;
        const std::string utf8 = text->utf8();
        if (utf8.size() >= suffix.size() &&
            utf8.compare(utf8.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.emplace_back(utf8.substr(0, utf8.size() - suffix.size()).c_str());
    }
    for (const TString& name : names) {
        const TViewStyle style = RV_TNodeViewSettings::viewStyleFromPrefsForName(name);
        QO_FATAL_CHECK(style == 'none' || style == 'icnv' || style == 'Nlsv' || style == 'clmv' ||
                           style == 'medv',
                       "a view style of no kind");
        if (KFMutableDictionaryRef settings = RV_TNodeViewSettings::settingsDictionaryFromPrefsForName(name))
            QO_FATAL_CHECK(settings->isMutable(), "an immutable copy");
    }
    const size_t before = dict->count();
    RV_TNodeViewSettings::renameTagViewSettings_to(names.back(), TString("renamed"));
    RV_TNodeViewSettings::deleteTagViewSettings(TString("renamed"));
    if (KFDictionaryRef after = RV_TUserDefaults::dictionaryForRegID(tags))
        QO_FATAL_CHECK(after->count() <= before, "renaming and deleting added entries");
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, tags);
}

} // namespace

namespace rovanfuzz {

void TestInput(const uint8_t* data, size_t size) {
    CheckWindowInfo(data, size);
    int32_t status = 0;
    std::string message;
    QOObject* plist = QOPropertyList::newFromBytes(data, size, QOPropertyListImmutable, &status, &message);
    if (!plist) return;
    if (KFDictionaryRef dict = cf_cast<KFDictionaryRef>(plist)) {
        TSettingsDict settings(dict);
        for (auto [key, value] : dict->entries())
            if (KFStringRef name = cf_cast<KFStringRef>(key)) ReadEveryWay(settings, TString(name));
        ReadEveryWay(settings, TString("absent"));
        CheckRecords(settings);
        for (const char* sub : {"IconViewOptions", "ListViewOptions"}) {
            TSettingsDict options;
            settings.GetKeyAsDict(sub, options);
            CheckRecords(options);
        }
        CheckConversion(dict);
        CheckListRecord(dict);
        CheckIconRecord(dict);
        CheckTagWindows(dict);
        CheckSavedChange(dict);
        for (const char* sub : {"ListViewSettings", "ExtendedListViewSettingsV2", "IconViewSettings"}) {
            if (KFDictionaryRef record =
                    cf_cast<KFDictionaryRef>(dict->objectForKey(TString(sub).StringRef()))) {
                CheckListRecord(record);
                CheckIconRecord(record);
            }
        }
    }
    plist->release();
}

} // namespace rovanfuzz
