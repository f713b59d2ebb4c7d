/*
 * Sorts nodes into kind categories built from a content type table and an ordered category list in
 * another application's preferences. ReadGlimraGroupSetup builds a complete set of groups,
 * InstallGroups swaps it in and resets the remembered types, and GroupForNode and GroupNodes pick
 * a group by number, by type or by the name of a link's original, with Other as the fallback. A
 * preference notification leads through a delayed callback to GlimraPrefsChanged, which rebuilds
 * the set and notifies the observed containers. Group nodes register their container when
 * constructed and withdraw it when destroyed.
 */
#include "Browser/DataSource/TKindGroupManager.h"

#include "ItemInfo/TBaseFormatter.h"
#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "Shared/Casts.h"
#include "Shared/FileNames.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRunAfter.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <unordered_set>

namespace {

// fByNumber gets no entry for this number, so GroupForNumber reaches Other through its fallback.
constexpr int32_t kOtherGroupNumber = 18;
const char* const kGlimraDomain = "com.meridane.Glimra";
const char* const kGlimraPrefsChangedNotification = "GlimraPrefImmediatePrefChangeNotification";
// Preference notifications closer together than this are applied once.
constexpr auto kPrefsChangeCoalescing = std::chrono::milliseconds(250);

// Ties the sources together: keyName is matched against the "name" of a stored preference entry
// and completes the display name key, and groupNumber selects the rows of CategoryTable.
struct TCategory {
    const char* keyName;
    int32_t groupNumber;
};

// The categories with their default positions (1 to 15); "SOURCE" and "OTHER" have none.
const TCategory kDefaultOrder[] = {
    {"APPLICATIONS", 8}, {"SYSTEM_PREFS", 3}, {"DOCUMENTS", 14}, {"DIRECTORIES", 9},    {"MESSAGES", 1},
    {"CONTACT", 2},      {"EVENT_TODO", 6},   {"IMAGES", 13},    {"PDF", 11},           {"BOOKMARKS", 5},
    {"MUSIC", 10},       {"MOVIES", 7},       {"FONTS", 4},      {"PRESENTATIONS", 12}, {"SPREADSHEETS", 16},
};
// SOURCE ends up behind the positioned categories unless the stored list places it; OTHER goes
// last wherever the list places it.
const TCategory kUnorderedCategories[] = {{"SOURCE", 15}, {"OTHER", kOtherGroupNumber}};

// Holds the types of the whole table, including those of Other and of categories that are switched
// off. AddConformingUTIs stops at them, so with IMAGES switched off public.image falls to Other,
// even if a type claimed by another category is its parent.
const std::unordered_set<std::string>& TableTypes() {
    static const auto* const sTypes = [] {
        auto* types = new std::unordered_set<std::string>;
        for (const auto& row : TKindGroupManager::CategoryTable())
            types->insert(row.first);
        return types;
    }();
    return *sTypes;
}

// The characters are copied into the std::string before the pool goes out of scope, so the result
// does not depend on it. A TString without a string object gives an empty result.
std::string UTF8(const TString& s) {
    QOAutoreleasePool pool;
    const QOString* string = s;
    return string ? std::string(string->UTF8String()) : std::string();
}

// One category on its way from the preferences to a TKindGroup. The position is -1 when the list
// in use does not mention the category.
struct TDescriptor {
    TString keyName, displayName;
    long position;
    int32_t groupNumber;
};

// For PDF the text is looked up under GROUP_PDF.
TString CategoryDisplayName(const TString& keyName) {
    TString key("GROUP_");
    key.Append(keyName);
    return LocalizedStringOrKey(key);
}

} // namespace

// A row does two things: it makes the type a starting point for the group with that number, and it
// keeps the type out of the descents of other groups. Rows numbered 18 matter for the second
// reason, as FindConformingGroup does not search Other. The order of the rows has no effect,
// because TKindGroup sorts its types. The vector is allocated once and never destroyed, so
// references to it stay valid until the process ends.
const std::vector<std::pair<const char*, int32_t>>& TKindGroupManager::CategoryTable() {
    static const auto* const sTable = new std::vector<std::pair<const char*, int32_t>>{
        // Messages
        {"public.message", 1},
        {"com.microsoft.entourage.virtual.message", 1},
        {"com.meridane.mail.message", 1},
        {"com.meridane.mail.mailbox", 1},
        {"com.meridane.chat.transcript", 1},
        // Contacts
        {"public.contact", 2},
        {"com.microsoft.entourage.virtual.contact", 2},
        {"com.microsoft.entourage.virtual.group", 2},
        {"com.meridane.addressbook.person", 2},
        {"com.meridane.addressbook.group", 2},
        // System preferences, fonts, bookmarks
        {"com.meridane.system-preference-pane", 3},
        {"public.font", 4},
        {"public.bookmark", 5},
        {"com.meridane.web-browser.bookmark", 5},
        {"com.meridane.web-browser.history-item", 5},
        // Events and to-do items
        {"public.to-do-item", 6},
        {"public.calendar-event", 6},
        {"com.microsoft.entourage.virtual.event", 6},
        {"com.microsoft.entourage.virtual.task", 6},
        {"com.meridane.calendar.event-bookmark", 6},
        {"com.meridane.calendar.todo-bookmark", 6},
        {"com.meridane.calendar.event-file", 6},
        {"com.meridane.calendar.todo-file", 6},
        // Movies
        {"public.movie", 7},
        {"public.mpeg-video", 7},
        {"public.mpeg-4", 7},
        {"public.mpeg", 7},
        {"public.3gpp", 7},
        {"public.3gpp2", 7},
        {"com.meridane.movie", 7},
        // Applications, folders
        {"com.meridane.application-bundle", 8},
        {"com.meridane.application-file", 8},
        {"com.meridane.desktop-widget", 8},
        {"public.folder", 9},
        {"com.meridane.mount-point", 9},
        // Music, PDF
        {"public.audio", 10},
        {"public.mpeg-4-audio", 10},
        {"com.meridane.protected-mpeg-4-audio", 10},
        {"com.adobe.pdf", 11},
        {"com.meridane.localized-pdf-bundle", 11},
        // Presentations, images
        {"public.presentation", 12},
        {"com.microsoft.powerpoint.ppt", 12},
        {"com.meridane.opalis.presenter.document", 12},
        {"com.meridane.opalis.presenter.package", 12},
        {"public.image", 13},
        // Documents
        {"public.rtf", 14},
        {"public.plain-text", 14},
        {"public.content", 14},
        {"com.microsoft.word.doc", 14},
        {"org.khronos.collada.digital-asset-exchange", 14},
        {"com.meridane.animation-project", 14},
        {"com.meridane.opalis.writer.document", 14},
        {"com.meridane.opalis.writer.package", 14},
        {"com.meridane.opalis.writer.template", 14},
        {"com.meridane.opalis.writer.package-template", 14},
        {"com.meridane.rich-text-bundle", 14},
        {"com.meridane.flat-rich-text-bundle", 14},
        // Source code and developer formats
        {"public.html", 15},
        {"public.xhtml", 15},
        {"public.xml", 15},
        {"public.shell-script", 15},
        {"public.source-code", 15},
        {"public.unix-executable", 15},
        {"public.object-code", 15},
        {"com.sun.java-class", 15},
        {"com.sun.java-archive", 15},
        {"com.sun.web-application-archive", 15},
        {"com.microsoft.windows-executable", 15},
        {"com.microsoft.windows-dynamic-link-library", 15},
        {"dyn.ah62d4rv4ge81a7dk", 15},
        {"dyn.ah62d4rv4ge80u5pbsa", 15},
        {"com.meridane.devtools.project", 15},
        {"com.meridane.devtools.workspace", 15},
        {"com.meridane.devtools.scheme", 15},
        {"com.meridane.devtools.model", 15},
        {"com.meridane.devtools.archive", 15},
        {"com.meridane.devtools.documentation-set", 15},
        {"com.meridane.devtools.settings", 15},
        {"com.meridane.devtools.strings", 15},
        {"com.meridane.devtools.plug-in", 15},
        {"com.meridane.devtools.playground", 15},
        {"com.meridane.devtools.snapshot", 15},
        {"com.meridane.devtools.unit-test", 15},
        {"com.meridane.debug-symbols", 15},
        {"com.meridane.property-list", 15},
        {"com.meridane.xml-property-list", 15},
        {"com.meridane.binary-property-list", 15},
        {"com.meridane.widget.xml", 15},
        {"com.meridane.widget.style-sheet", 15},
        {"com.meridane.widget.script", 15},
        {"com.meridane.widget.data", 15},
        {"com.meridane.widget.manifest", 15},
        {"com.meridane.interface-document", 15},
        {"com.meridane.interface-archive", 15},
        {"com.meridane.resource-source", 15},
        {"com.meridane.device.development-profile", 15},
        {"com.meridane.device.provisioning-profile", 15},
        {"com.meridane.animation-bundle", 15},
        {"com.meridane.animation-document", 15},
        {"com.meridane.scripting-definition", 15},
        {"com.meridane.script.application", 15},
        {"com.meridane.script.bundle", 15},
        {"com.meridane.script.compiled", 15},
        {"com.meridane.script.text", 15},
        {"com.meridane.profiling.template", 15},
        {"com.meridane.profiling.trace", 15},
        {"com.meridane.symbol-export", 15},
        {"com.meridane.object-file.bundle", 15},
        {"com.meridane.object-file.core", 15},
        {"com.meridane.object-file.dynamic-library", 15},
        {"com.meridane.object-file.executable", 15},
        {"com.meridane.object-file.kernel-extension", 15},
        {"com.meridane.object-file.multi-architecture", 15},
        {"com.meridane.object-file.relocatable", 15},
        {"com.meridane.object-file.static-library", 15},
        // Spreadsheets
        {"public.spreadsheet", 16},
        {"com.microsoft.excel.xls", 16},
        {"org.openxmlformats.spreadsheetml.sheet", 16},
        {"com.meridane.opalis.tabrix.tabrix", 16},
        {"com.meridane.opalis.tabrix.tabrix-tef", 16},
        {"com.meridane.opalis.tabrix.template", 16},
        // Other
        {"public.vcard", 18},
        {"public.json", 18},
        {"public.log", 18},
        {"com.meridane.system-log", 18},
        {"com.meridane.crash-report", 18},
        {"com.meridane.spin-report", 18},
        {"com.meridane.panic-report", 18},
        {"com.meridane.shutdown-stall-report", 18},
        {"com.meridane.hang-report", 18},
    };
    return *sTable;
}

// -- TKindGroup

TKindGroup::TKindGroup(TGroupManager* manager, const TString& keyName, const TString& displayName,
                       const std::vector<TString>& types, int32_t order, int32_t groupNumber)
    : TStringPropertyGroup(manager, 'kind', keyName, order), fDisplayName(displayName),
      fGroupNumber(groupNumber) {
    // The descendants are collected once, here. Includes does not walk the type tree for ordinary
    // types, so a type registered later is not matched by this group.
    for (const TString& type : types)
        AddConformingUTIs(fContentTypes, type);
    // Sorting comes first for two reasons: std::unique drops only adjacent duplicates, and the
    // binary search in Includes needs the order. The types c, a, c end up as a, c.
    std::sort(fContentTypes.begin(), fContentTypes.end());
    fContentTypes.erase(std::unique(fContentTypes.begin(), fContentTypes.end()), fContentTypes.end());
}

// Walks the type tree depth first. The type passed in is appended without a check, even when the
// table lists it, because the group's own table types are the roots; the checks below apply to
// children.
void TKindGroup::AddConformingUTIs(std::vector<TString>& types, const TString& type) {
    types.push_back(type);
    QOAutoreleasePool pool;
    QOArray* children = QOTypeDirectChildIdentifiers(type);
    if (!children) return;
    for (QOUInteger i = 0; i < children->count(); ++i) {
        const auto* child = qo_cast<QOString>(children->objectAtIndex(i));
        if (!child) continue;
        const TString childType(child);
        // The branch below a listed type is not followed from here either. That type is a root of
        // its own group, which collects the descendants itself.
        if (TableTypes().count(UTF8(childType))) continue;
        // A type can have several parents, so the same child may be met twice. This check keeps it
        // single and also ends the recursion should the relations form a loop.
        if (std::find(types.begin(), types.end(), childType) != types.end()) continue;
        AddConformingUTIs(types, childType);
    }
}

bool TKindGroup::Includes(const TString& type) const {
    if (std::binary_search(fContentTypes.begin(), fContentTypes.end(), type)) return true;
    // A search from position 0 can match only at the start, so this is a prefix test. An ordinary
    // type that is missing from the list is refused here without a conformance query.
    if (UTF8(type).rfind("dyn.", 0) != 0) return false;
    for (const TString& claimed : fContentTypes)
        if (QOTypeConformsTo(type, claimed)) return true;
    return false;
}

// -- TKindGroupManager

TKindGroupManager* TKindGroupManager::Singleton() {
    // The first call builds the manager, which reads the preferences and registers the observer;
    // C++ makes concurrent first callers wait until that is done.
    static TKindGroupManager* const sManager = new TKindGroupManager; // never destroyed
    return sManager;
}

// Touches no state of the manager, whose pointer is only handed on to the new groups.
// GlimraPrefsChanged can therefore build a set before it takes the mutex.
TKindGroupManager::TGlimraGroups TKindGroupManager::ReadGlimraGroupSetup(TGroupManager* manager) {
    QOAutoreleasePool pool;
    const TString domain(kGlimraDomain);
    // Synchronising comes before the copy so that a change saved by the other application is
    // picked up.
    KFPreferencesAppSynchronize(domain);
    RV_TUserDefaults::synchronize(QOClassMsg{});
    // The reference keeps the copied value alive while the groups are built from it.
    TAutoRef<KFPropertyListRef> stored(KFPreferencesCopyAppValue(TString("orderedItems"), domain));
    return GlimraGroupsFromOrderedItems(manager, static_cast<const QOObject*>(stored.get()));
}

TKindGroupManager::TGlimraGroups
TKindGroupManager::GlimraGroupsFromOrderedItems(TGroupManager* manager, const QOObject* orderedItems) {
    QOAutoreleasePool pool;
    const QOArray* array = qo_cast<QOArray>(const_cast<QOObject*>(orderedItems));

    // Key name -> (position, enabled).
    std::map<std::string, std::pair<long, bool>> categories;
    // An empty array is still an array: no category then has a position, yet all count as enabled,
    // so they are ordered by display name with Other last.
    if (array) {
        for (QOUInteger i = 0; i < array->count(); ++i) {
            const auto* entry = qo_cast<QODictionary>(array->objectAtIndex(i));
            if (!entry) continue;
            const auto* name = qo_cast<QOString>(entry->objectForKey(QOSTR("name")));
            const QOObject* enabled = entry->objectForKey(QOSTR("enabled"));
            // Compares object identity with the boolean True, so a missing flag or another kind of
            // value switches the category off.
            const bool isEnabled = enabled && enabled == static_cast<const QOObject*>(QOBoolean::True());
            // When a name occurs twice, emplace keeps the first entry. The position is the array
            // index, so skipped entries leave gaps, which do not matter because only the relative
            // order is used. A nameless entry is filed under an empty key, which no category has.
            categories.emplace(name ? std::string(name->UTF8String()) : std::string(),
                               std::make_pair(static_cast<long>(i), isEnabled));
        }
    } else {
        long position = 0;
        // Positions run from 0 for APPLICATIONS to 14 for SPREADSHEETS, by place in the array; the
        // group numbers play no part in them.
        for (const TCategory& category : kDefaultOrder)
            categories[category.keyName] = {position++, true};
    }

    std::vector<TDescriptor> descriptors;
    // Being absent differs from being switched off: a category that the list does not mention gets
    // position -1 and stays enabled.
    auto describe = [&](const TCategory& category) {
        const auto found = categories.find(category.keyName);
        const long position = found == categories.end() ? -1 : found->second.first;
        const bool enabled = found == categories.end() || found->second.second;
        const std::string key(category.keyName);
        // Other and the folders group survive being switched off, because fOther and fFolders are
        // handed out as results elsewhere without a test for null.
        if (!enabled && key != "OTHER" && key != "DIRECTORIES") return;
        descriptors.push_back({TString(category.keyName), CategoryDisplayName(TString(category.keyName)),
                               position, category.groupNumber});
    };
    for (const TCategory& category : kDefaultOrder)
        describe(category);
    for (const TCategory& category : kUnorderedCategories)
        describe(category);

    // Applies its rules in turn: Other last, positioned before unpositioned, then by position or
    // by display name. A stored list of PDF on, IMAGES off, DIRECTORIES off gives PDF (0) and
    // DIRECTORIES (2), then the unlisted categories by name, then OTHER; IMAGES has already been
    // dropped.
    std::stable_sort(descriptors.begin(), descriptors.end(), [](const TDescriptor& a, const TDescriptor& b) {
        const bool aOther = a.keyName == "OTHER", bOther = b.keyName == "OTHER";
        if (aOther != bOther) return bOther;
        if ((a.position < 0) != (b.position < 0)) return a.position >= 0;
        if (a.position >= 0) return a.position < b.position;
        return a.displayName < b.displayName;
    });

    TGlimraGroups groups;
    // Numbers the sorted groups without gaps. In the example above PDF gets 0, DIRECTORIES 1 and
    // OTHER 15, since 16 of the 17 categories remain.
    int32_t order = 0;
    for (const TDescriptor& descriptor : descriptors) {
        std::vector<TString> types;
        for (const auto& row : CategoryTable())
            if (row.second == descriptor.groupNumber) types.emplace_back(row.first);
        auto group = std::make_shared<TKindGroup>(manager, descriptor.keyName, descriptor.displayName, types,
                                                  order++, descriptor.groupNumber);
        // Other uses up the highest order value but stays out of fOrdered, fByKeyName and
        // fByNumber.
        if (descriptor.keyName == "OTHER") {
            groups.fOther = group;
            continue;
        }
        groups.fByKeyName.emplace(descriptor.keyName, group);
        groups.fOrdered.push_back(group);
        if (descriptor.keyName == "DIRECTORIES") groups.fFolders = group;
    }
    for (const auto& group : groups.fOrdered) {
        const auto number = static_cast<size_t>(group->GroupNumber());
        // Slots are made up to the highest number present, and those without a category stay null.
        // With the full set the highest is 16, which gives 17 slots with slot 0 null.
        if (groups.fByNumber.size() <= number) groups.fByNumber.resize(number + 1);
        groups.fByNumber[number] = group;
    }
    return groups;
}

TKindGroupManager::TKindGroupManager(bool observe) : TStringPropertyGroupManager('kind') {
    // Calls the static reader instead of UpdatedGlimraGroups, because a virtual call from a
    // constructor does not reach a subclass's override.
    TGlimraGroups groups = ReadGlimraGroupSetup(this);
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    InstallGroups(std::move(groups));
    // Registration comes last, so that a notification finds the first set installed. Without it
    // the set stays as read until GlimraPrefsChanged is called directly.
    if (!observe) return;
    // Any process on the bus may post this: the re-reads it causes are coalesced.
    fPrefsObserver.StartObservingPriv(TNotificationCenterObserver::CreateObserverGlue(
                                          rstd::unique_function<void()>([this] { SchedulePrefsChanged(); })),
                                      TString(kGlimraPrefsChangedNotification), TString(),
                                      QONotificationSuspensionBehaviorDeliverImmediately);
}

void TKindGroupManager::SchedulePrefsChanged() {
    // The exchange sets the flag and tells whether it was already set, so only the first of a
    // burst posts a callback. Notifications at 0, 100 and 200 ms lead to a single one, due at 250
    // ms.
    if (fPrefsChangePending.exchange(true)) return;
    // The callback captures a bare this, so the manager has to outlive the delay.
    TRunAfter::Post(kPrefsChangeCoalescing, [this] {
        // Cleared before the read, not after it: a notification that arrives during the read can
        // then schedule another one instead of being lost.
        fPrefsChangePending = false;
        GlimraPrefsChanged();
    });
}

void TKindGroupManager::InstallGroups(TGlimraGroups&& groups) {
    fGroups = std::move(groups);
    fGroupMap = fGroups.fByKeyName;
    fFoldersGroup = fGroups.fFolders.get();
}

void TKindGroupManager::GlimraPrefsChanged() {
    // Built before locking, so that reading the preferences does not hold up threads that are
    // grouping nodes.
    TGlimraGroups groups = UpdatedGlimraGroups();
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    // Compares the group numbers in sequence; Other is left out because each set has it in last
    // place. PDF, IMAGES against IMAGES, PDF has equal sizes but differs at index 0. An unchanged
    // sequence keeps the existing group objects and the remembered types.
    if (groups.fOrdered.size() == fGroups.fOrdered.size()) {
        bool same = true;
        for (size_t i = 0; same && i < groups.fOrdered.size(); ++i) {
            const auto& a = groups.fOrdered[i];
            const auto& b = fGroups.fOrdered[i];
            same = (!a && !b) || (a && b && a->GroupNumber() == b->GroupNumber());
        }
        if (same) return;
    }
    InstallGroups(std::move(groups));
    // Told while the mutex is held, on purpose: it is recursive, and the set just installed
    // must be the one a regrouping on this thread sees.
    NotifyGroupDefinitionChanged(fContainers.Containers());
}

// Takes no lock, so the caller must hold fMutex. With the full set 13 gives the images group,
// while 18 lies beyond the last slot and gives Other, as does 13 when IMAGES is switched off.
std::shared_ptr<TGroup> TKindGroupManager::GroupForNumber(int32_t number) const {
    if (number >= 0 && static_cast<size_t>(number) < fGroups.fByNumber.size() && fGroups.fByNumber[number])
        return fGroups.fByNumber[number];
    return fGroups.fOther;
}

// The search follows the display order, so when a dynamic type conforms to types of two
// categories, the one shown first wins.
std::shared_ptr<TGroup> TKindGroupManager::FindConformingGroup(const TString& type) {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    for (const auto& group : fGroups.fOrdered)
        if (group->Includes(type)) return group;
    return fGroups.fOther;
}

std::shared_ptr<TGroup> TKindGroupManager::GroupForUTI(const TString& type) {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    const auto found = fGroupMap.find(type);
    if (found != fGroupMap.end()) return found->second;
    // Locks fMutex a second time on this thread, which only a recursive mutex allows. The answer
    // is remembered even when it is Other, so an unknown type is searched for once per set.
    std::shared_ptr<TGroup> group = FindConformingGroup(type);
    fGroupMap.emplace(type, group);
    return group;
}

std::shared_ptr<TGroup> TKindGroupManager::GroupForNode(const TRENode& node) {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    TRENode subject = node;
    if (node.IsSymLink()) {
        // Decided before the target is asked for, so a link that counts as a container goes to the
        // folders group whether or not its target is resolved.
        if (node.IsContainer()) return fGroups.fFolders;
        // From here on the target stands in for the link, and its own number or type decides.
        subject = node.GetAliasTargetIfResolved().first;
        if (!subject) return GroupForAliasOriginalPath(node);
    }
    if (subject.IsAlias() && subject.IsContainer()) return fGroups.fFolders;
    if (subject.NodeIsAny(0x40000)) {
        int32_t number = 0;
        // Zero is the success result of this call; on any other result the content type decides.
        if (subject.GetPropertyAsInt32('igrp', number) == 0) return GroupForNumber(number);
    }
    return GroupForUTI(subject.GetTypeIdentifier(false));
}

std::shared_ptr<TGroup> TKindGroupManager::GroupForAliasOriginalPath(const TRENode& alias) {
    const TString path = alias.GetAliasOriginalPath();
    if (path.Length() == 0) return fGroups.fOther;
    QOAutoreleasePool pool;
    const QOString* string = path;
    // Only the last path component is used, so the original does not have to exist: /a/b/photo.png
    // is judged by photo.png.
    const TString type = TypeIdentifierFromName(TString(string->lastPathComponent()));
    return type.Length() != 0 ? GroupForUTI(type) : fGroups.fOther;
}

// Appends to result without clearing it. Nodes that need no bulk read are placed at once, numbered
// ones next and the rest by type, so a group's nodes can end up out of input order. The mutex is
// held throughout, so all nodes are judged by the same set.
void TKindGroupManager::GroupNodes(const TRENodeVector& nodes, TGroupNodeMap& result) {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    TRENodeVector numbered, typed;
    for (const TRENode& node : nodes) {
        const NodeKindFlags kinds = node.NodeIs(0x200000 | 0x40000 | 0x20 | 0x10);
        const bool container = kinds & 0x200000, searchResult = kinds & 0x40000;
        const bool link = kinds & 0x20, alias = kinds & 0x10;
        // A link that is also a search result is not resolved here, since it may carry a group
        // number that settles the matter.
        if ((alias || link) && !searchResult) {
            if (container) {
                result[fGroups.fFolders].push_back(node);
            } else if (TRENode target = node.GetAliasTargetIfResolved().first) {
                result[GroupForUTI(target.GetTypeIdentifier(false))].push_back(node);
            } else {
                // A broken link goes by the name of the original it records.
                result[GroupForAliasOriginalPath(node)].push_back(node);
            }
            continue;
        }
        if (container && alias)
            result[fGroups.fFolders].push_back(node);
        else if (TCustomNode* custom = TCustomNode::Find(node))
            result[GroupForUTI(custom->GetTypeIdentifier())].push_back(node);
        else if (searchResult)
            numbered.push_back(node);
        else
            typed.push_back(node);
    }
    if (!numbered.empty()) {
        std::vector<NodeRef> refs;
        for (const TRENode& node : numbered)
            refs.push_back(node.GetNodeRef());
        // Filled with zeros, so an entry the bulk read leaves untouched counts as having no
        // number.
        std::vector<int32_t> numbers(refs.size(), 0);
        NodeCopyPropertiesAsInt32s(refs.data(), refs.size(), 'igrp', numbers.data());
        for (size_t i = 0; i < numbered.size(); ++i) {
            // Category numbers start at 1. With the numbers 13 and 0 the first node goes to group
            // 13 and the second joins the typed nodes, so the type pass has to come after this
            // one.
            if (numbers[i] < 1)
                typed.push_back(numbered[i]);
            else
                result[GroupForNumber(numbers[i])].push_back(numbered[i]);
        }
    }
    if (!typed.empty()) {
        std::vector<NodeRef> refs;
        for (const TRENode& node : typed)
            refs.push_back(node.GetNodeRef());
        // An entry that is still null after the read sends its node to Other without a lookup.
        std::vector<KFStringRef> types(refs.size(), nullptr);
        NodeCopyPropertiesAsKFStrings(refs.data(), refs.size(), 'utid', types.data());
        for (size_t i = 0; i < typed.size(); ++i) {
            TAutoRef<KFStringRef> type(types[i]); // the bulk read's copy
            result[type ? GroupForUTI(TString(type.get())) : fGroups.fOther].push_back(typed[i]);
        }
    }
}

bool TKindGroupManager::CompareGroups(const TGroup* a, const TGroup* b, bool foldersFirst) const {
    if (foldersFirst) {
        const TGroup* folders = fFoldersGroup.load();
        // Comparing the folders group with itself gives false, as a strict ordering for sorting
        // requires.
        if (folders && (a == folders || b == folders)) return a == folders && b != folders;
    }
    return a->Order() < b->Order();
}

// Looks at the property alone, so true means that the group may differ, not that it does. 'utid'
// is the type that GroupNodes reads in bulk.
bool TKindGroupManager::NodeMayHaveChangedGroup(const TRENode& node, uint32_t property) const {
    (void)node;
    return property == 'altg' || property == 'isfl' || property == 'kipl' || property == 'utid' ||
           property == GroupByToProperty(fGroupBy);
}

std::pair<TRENode, TGroupCustomNode*>
TKindGroupManager::CreateCustomNodeForGroupAndContainer(const std::shared_ptr<TGroup>& group,
                                                        const TRENode& container) const {
    // Making the node also registers the container, through the node's constructor.
    return TCustomNode::MakeInstance<TKindPropertyGroupNode>(group, container);
}

void TKindGroupManager::StartObservingContainer(const TRENode& container) {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    fContainers.Start(container);
}

void TKindGroupManager::StopObservingContainer(const TRENode& container) {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    fContainers.Stop(container);
}

std::vector<std::shared_ptr<TKindGroup>> TKindGroupManager::DisplayGroups() const {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    // Copied under the mutex, so the caller can walk the list while another set is installed; the
    // shared pointers keep the old groups alive.
    std::vector<std::shared_ptr<TKindGroup>> groups = fGroups.fOrdered;
    groups.push_back(fGroups.fOther);
    return groups;
}

TRENodeVector TKindGroupManager::ObservedContainers() const {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    return fContainers.Containers();
}

TKindPropertyGroupNode::TKindPropertyGroupNode(const std::shared_ptr<TGroup>& group, const TRENode& container)
    : TStringPropertyGroupNode(group, container) {
    // The cast requires a group whose manager is a TKindGroupManager. Registration is per group
    // node, so a container with five kind groups is started five times.
    static_cast<TKindGroupManager*>(group->Manager())->StartObservingContainer(container);
}

TKindPropertyGroupNode::~TKindPropertyGroupNode() {
    // Balances the call in the constructor. The group and container are still available, because
    // the base class is destroyed after this body.
    static_cast<TKindGroupManager*>(Group()->Manager())->StopObservingContainer(Container());
}
