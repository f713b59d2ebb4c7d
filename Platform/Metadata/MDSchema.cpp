/*
 * Answers which metadata attributes are known, what type their values have, how they are named and
 * described, and which of them a content type displays or previews. Two literal lists are turned,
 * on first use, into a table of immortal dictionaries keyed by UTF-16 text; lookups retain an
 * entry for the caller or return null for an unknown key. Display names and descriptions come from
 * the library bundle's string table at each call. Settings made by tests sit behind one mutex and
 * are consulted before the table for content types, display names and meta attributes. An atomic
 * flag lets the two attribute lookups skip that mutex while nothing is set.
 */
#include "Platform/Metadata/MDSchema.h"

#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// -- The table.

enum class ValueKind { kNumber, kBoolean, kDate, kString };

// One row of the attribute list. The kind is reported as the attribute's type even when it is
// multi-valued: kMDItemAuthors, {kString, true}, answers with the string type ID plus the
// multi-valued flag, not with an array type.
struct AttributeFacts {
    KFStringRef name;
    ValueKind kind;
    bool multiValued;
};

// Every attribute the schema knows. Its display name is its entry in the "Metadata" table. (The
// tables are made on first use, not at load time: the name constants are made at load time too, in
// an order across the library and its host that nothing fixes.)
std::vector<AttributeFacts> Attributes() {
    // The order of the rows is the order MDSchemaCopyAllAttributes gives. Keep names unique: a
    // repeated one would appear twice in that array, while only its first row's facts would be
    // kept.
    return {
        {kMDItemContentCreationDate, ValueKind::kDate, false},
        {kMDItemFSContentChangeDate, ValueKind::kDate, false},
        {kMDItemLastUsedDate, ValueKind::kDate, false},
        {kMDItemDateAdded, ValueKind::kDate, false},
        {kMDItemUserCreatedDate, ValueKind::kDate, true},
        {kMDItemUserModifiedDate, ValueKind::kDate, true},

        {kMDItemDisplayName, ValueKind::kString, false},
        {kMDItemFileName, ValueKind::kString, false},
        {kMDItemPath, ValueKind::kString, false},
        {kMDItemKind, ValueKind::kString, false},
        {kMDItemContentType, ValueKind::kString, false},
        {kMDItemContentTypeTree, ValueKind::kString, true},
        {kMDItemFSSize, ValueKind::kNumber, false},
        {kMDItemLogicalSize, ValueKind::kNumber, false},
        {kMDItemPhysicalSize, ValueKind::kNumber, false},
        {kMDItemFSNodeCount, ValueKind::kNumber, false},
        {kMDItemFSInvisible, ValueKind::kBoolean, false},
        {kMDItemFSLabel, ValueKind::kNumber, false},
        {kMDItemUserTags, ValueKind::kString, true},
        {kMDItemWhereFroms, ValueKind::kString, true},
        {kMDItemVersion, ValueKind::kString, false},
        {kMDItemTallimarCategory, ValueKind::kString, false},

        {kMDItemTitle, ValueKind::kString, false},
        {kMDItemHeadline, ValueKind::kString, false},
        {kMDItemAuthors, ValueKind::kString, true},
        {kMDItemCreator, ValueKind::kString, false},
        {kMDItemCopyright, ValueKind::kString, false},
        {kMDItemAlternateNames, ValueKind::kString, true},
        {kMDItemNumberOfPages, ValueKind::kNumber, false},
        {kMDItemPageWidth, ValueKind::kNumber, false},
        {kMDItemPageHeight, ValueKind::kNumber, false},
        {kMDItemTextContent, ValueKind::kString, false},

        {kMDItemPixelWidth, ValueKind::kNumber, false},
        {kMDItemPixelHeight, ValueKind::kNumber, false},
        {kMDItemPixelCount, ValueKind::kNumber, false},
        {kMDItemResolutionWidthDPI, ValueKind::kNumber, false},
        {kMDItemResolutionHeightDPI, ValueKind::kNumber, false},
        {kMDItemColorSpace, ValueKind::kString, false},
        {kMDItemProfileName, ValueKind::kString, false},
        {kMDItemOrientation, ValueKind::kNumber, false},
        {kMDItemAcquisitionMake, ValueKind::kString, false},
        {kMDItemAcquisitionModel, ValueKind::kString, false},
        {kMDItemLensModel, ValueKind::kString, false},
        {kMDItemAperture, ValueKind::kNumber, false},
        {kMDItemMaxAperture, ValueKind::kNumber, false},
        {kMDItemFNumber, ValueKind::kNumber, false},
        {kMDItemExposureTimeSeconds, ValueKind::kNumber, false},
        {kMDItemExposureProgram, ValueKind::kNumber, false},
        {kMDItemFocalLength, ValueKind::kNumber, false},
        {kMDItemISOSpeed, ValueKind::kNumber, false},
        {kMDItemFlashOnOff, ValueKind::kBoolean, false},
        {kMDItemMeteringMode, ValueKind::kNumber, false},
        {kMDItemWhiteBalance, ValueKind::kNumber, false},
        {kMDItemLatitude, ValueKind::kNumber, false},
        {kMDItemLongitude, ValueKind::kNumber, false},
        {kMDItemAltitude, ValueKind::kNumber, false},
        {kMDItemStarRating, ValueKind::kNumber, false},

        {kMDItemDurationSeconds, ValueKind::kNumber, false},
        {kMDItemCodecs, ValueKind::kString, true},
        {kMDItemAudioBitRate, ValueKind::kNumber, false},
        {kMDItemVideoBitRate, ValueKind::kNumber, false},
        {kMDItemTotalBitRate, ValueKind::kNumber, false},
        {kMDItemAudioSampleRate, ValueKind::kNumber, false},
        {kMDItemAudioChannelCount, ValueKind::kNumber, false},
        {kMDItemAudioTrackNumber, ValueKind::kNumber, false},
        {kMDItemAlbum, ValueKind::kString, false},
        {kMDItemMusicalGenre, ValueKind::kString, false},
        {kMDItemRecordingYear, ValueKind::kNumber, false},
        {kMDItemTempo, ValueKind::kNumber, false},
    };
}

using Names = std::vector<KFStringRef>;

// One row of the content type list. The type must be plain ASCII because TheTable widens it byte
// by byte, and the order of both lists is carried into the arrays callers receive.
struct ContentTypeAttributes {
    const char* contentType;
    Names display;
    Names preview;
};

// What every item shows; each kind below starts from it.
#define ROVAN_MD_ITEM                                                                                        \
    kMDItemKind, kMDItemFSSize, kMDItemContentCreationDate, kMDItemFSContentChangeDate, kMDItemLastUsedDate, \
        kMDItemWhereFroms
// These macros expand to bare comma-separated names, without braces, so that several of them and
// single names can be joined inside one initializer list. They are undefined again after the list
// that uses them.
#define ROVAN_MD_ITEM_PREVIEW kMDItemContentCreationDate, kMDItemFSContentChangeDate

#define ROVAN_MD_IMAGE                                                                                       \
    kMDItemPixelWidth, kMDItemPixelHeight, kMDItemResolutionWidthDPI, kMDItemResolutionHeightDPI,            \
        kMDItemColorSpace, kMDItemProfileName, kMDItemOrientation, kMDItemAcquisitionMake,                   \
        kMDItemAcquisitionModel, kMDItemLensModel, kMDItemAperture, kMDItemMaxAperture, kMDItemFNumber,      \
        kMDItemExposureTimeSeconds, kMDItemExposureProgram, kMDItemFocalLength, kMDItemISOSpeed,             \
        kMDItemFlashOnOff, kMDItemMeteringMode, kMDItemWhiteBalance, kMDItemLatitude, kMDItemLongitude,      \
        kMDItemAltitude, kMDItemCreator
#define ROVAN_MD_IMAGE_PREVIEW                                                                               \
    kMDItemPixelHeight, kMDItemAcquisitionModel, kMDItemFNumber, kMDItemExposureTimeSeconds,                 \
        kMDItemFocalLength

#define ROVAN_MD_AUDIO                                                                                       \
    kMDItemTitle, kMDItemAuthors, kMDItemAlbum, kMDItemMusicalGenre, kMDItemRecordingYear,                   \
        kMDItemAudioTrackNumber, kMDItemDurationSeconds, kMDItemAudioBitRate, kMDItemAudioSampleRate,        \
        kMDItemAudioChannelCount, kMDItemTempo, kMDItemCodecs
#define ROVAN_MD_AUDIO_PREVIEW kMDItemDurationSeconds, kMDItemAlbum, kMDItemAuthors

#define ROVAN_MD_MOVIE                                                                                       \
    kMDItemPixelWidth, kMDItemPixelHeight, kMDItemDurationSeconds, kMDItemCodecs, kMDItemVideoBitRate,       \
        kMDItemAudioBitRate, kMDItemTotalBitRate, kMDItemAudioChannelCount, kMDItemAudioSampleRate
#define ROVAN_MD_MOVIE_PREVIEW kMDItemPixelHeight, kMDItemDurationSeconds

#define ROVAN_MD_DOCUMENT kMDItemTitle, kMDItemAuthors, kMDItemHeadline, kMDItemCreator, kMDItemVersion

// The kinds' own content types first, then the more specific types the library knows.
std::vector<ContentTypeAttributes> ContentTypes() {
    return {
        {"public.item", {ROVAN_MD_ITEM}, {ROVAN_MD_ITEM_PREVIEW}},
        {"public.data", {ROVAN_MD_ITEM, kMDItemVersion}, {ROVAN_MD_ITEM_PREVIEW}},
        {"public.image", {ROVAN_MD_ITEM, ROVAN_MD_IMAGE}, {ROVAN_MD_ITEM_PREVIEW, ROVAN_MD_IMAGE_PREVIEW}},
        {"public.jpeg",
         {ROVAN_MD_ITEM, ROVAN_MD_IMAGE, kMDItemPixelCount, kMDItemCopyright},
         {ROVAN_MD_ITEM_PREVIEW, ROVAN_MD_IMAGE_PREVIEW}},
        {"public.png",
         {ROVAN_MD_ITEM, ROVAN_MD_IMAGE, kMDItemPixelCount},
         {ROVAN_MD_ITEM_PREVIEW, ROVAN_MD_IMAGE_PREVIEW}},
        {"public.heic",
         {ROVAN_MD_ITEM, ROVAN_MD_IMAGE, kMDItemPixelCount, kMDItemCopyright},
         {ROVAN_MD_ITEM_PREVIEW, ROVAN_MD_IMAGE_PREVIEW}},
        {"public.audio", {ROVAN_MD_ITEM, ROVAN_MD_AUDIO}, {ROVAN_MD_ITEM_PREVIEW, ROVAN_MD_AUDIO_PREVIEW}},
        {"public.mp3",
         {ROVAN_MD_ITEM, ROVAN_MD_AUDIO, kMDItemTotalBitRate},
         {ROVAN_MD_ITEM_PREVIEW, ROVAN_MD_AUDIO_PREVIEW}},
        {"public.mpeg-4-audio",
         {ROVAN_MD_ITEM, ROVAN_MD_AUDIO, kMDItemTotalBitRate, kMDItemCopyright},
         {ROVAN_MD_ITEM_PREVIEW, ROVAN_MD_AUDIO_PREVIEW}},
        {"public.movie", {ROVAN_MD_ITEM, ROVAN_MD_MOVIE}, {ROVAN_MD_ITEM_PREVIEW, ROVAN_MD_MOVIE_PREVIEW}},
        {"public.mpeg-4",
         {ROVAN_MD_ITEM, ROVAN_MD_MOVIE, kMDItemTitle},
         {ROVAN_MD_ITEM_PREVIEW, ROVAN_MD_MOVIE_PREVIEW}},
        {"com.adobe.pdf",
         {ROVAN_MD_ITEM, ROVAN_MD_DOCUMENT, kMDItemNumberOfPages, kMDItemPageWidth, kMDItemPageHeight},
         {ROVAN_MD_ITEM_PREVIEW, kMDItemNumberOfPages, kMDItemPageHeight}},
        {"com.meridane.application",
         {ROVAN_MD_ITEM, kMDItemVersion, kMDItemTallimarCategory, kMDItemCopyright},
         {ROVAN_MD_ITEM_PREVIEW, kMDItemVersion}},
        {"public.spreadsheet", {ROVAN_MD_ITEM, ROVAN_MD_DOCUMENT}, {ROVAN_MD_ITEM_PREVIEW}},
        {"public.presentation",
         {ROVAN_MD_ITEM, ROVAN_MD_DOCUMENT, kMDItemNumberOfPages},
         {ROVAN_MD_ITEM_PREVIEW}},
        {"public.volume", {kMDItemKind, kMDItemFSSize, kMDItemContentCreationDate}, {kMDItemFSSize}},
        {"public.folder",
         {kMDItemKind, kMDItemLogicalSize, kMDItemPhysicalSize, kMDItemFSNodeCount,
          kMDItemContentCreationDate, kMDItemFSContentChangeDate, kMDItemLastUsedDate},
         {ROVAN_MD_ITEM_PREVIEW}},
        {"public.archive", {ROVAN_MD_ITEM}, {ROVAN_MD_ITEM_PREVIEW}},
        {"public.zip-archive", {ROVAN_MD_ITEM}, {ROVAN_MD_ITEM_PREVIEW}},
        {"public.html",
         {ROVAN_MD_ITEM, kMDItemTitle, kMDItemHeadline, kMDItemAuthors},
         {ROVAN_MD_ITEM_PREVIEW}},
        {"com.meridane.web-archive", {ROVAN_MD_ITEM, kMDItemTitle}, {ROVAN_MD_ITEM_PREVIEW}},
        {"public.bookmark",
         {kMDItemKind, kMDItemTitle, kMDItemWhereFroms, kMDItemLastUsedDate},
         {kMDItemTitle}},
        {"public.text", {ROVAN_MD_ITEM, ROVAN_MD_DOCUMENT}, {ROVAN_MD_ITEM_PREVIEW}},
        {"public.plain-text", {ROVAN_MD_ITEM, ROVAN_MD_DOCUMENT}, {ROVAN_MD_ITEM_PREVIEW}},
        {"public.font", {ROVAN_MD_ITEM, kMDItemVersion, kMDItemCopyright}, {ROVAN_MD_ITEM_PREVIEW}},
        {"com.meridane.alias-file", {ROVAN_MD_ITEM}, {ROVAN_MD_ITEM_PREVIEW}},
        {"public.symlink", {ROVAN_MD_ITEM}, {ROVAN_MD_ITEM_PREVIEW}},
        {"public.email-message",
         {ROVAN_MD_ITEM, kMDItemTitle, kMDItemAuthors, kMDItemHeadline},
         {ROVAN_MD_ITEM_PREVIEW, kMDItemAuthors}},
    };
}

#undef ROVAN_MD_ITEM
#undef ROVAN_MD_ITEM_PREVIEW
#undef ROVAN_MD_IMAGE
#undef ROVAN_MD_IMAGE_PREVIEW
#undef ROVAN_MD_AUDIO
#undef ROVAN_MD_AUDIO_PREVIEW
#undef ROVAN_MD_MOVIE
#undef ROVAN_MD_MOVIE_PREVIEW
#undef ROVAN_MD_DOCUMENT

// Maps a kind to the runtime type ID that callers compare values against. The IDs are obtained by
// calls, which is why rows hold a kind and the ID is looked up only while the table is being
// built.
KFTypeID TypeIDOf(ValueKind kind) {
    switch (kind) {
    case ValueKind::kNumber:
        return KFNumberGetTypeID();
    case ValueKind::kBoolean:
        return KFBooleanGetTypeID();
    case ValueKind::kDate:
        return KFDateGetTypeID();
    case ValueKind::kString:
        return KFStringGetTypeID();
    }
    // Reached only for a value outside the enumerators. With no default case in the switch, a
    // compiler can warn when a new kind is not handled.
    return 0;
}

// Returns an array the caller must release. The names are first copied into a vector of base-class
// pointers, because the array constructor takes a pointer to objects and a vector of strings can't
// be passed as one.
QOArray* NewArray(const Names& names) {
    std::vector<const QOObject*> objects(names.begin(), names.end());
    return QOArray::newWithObjects_count(objects.data(), objects.size());
}

// The facts and attributes of the table as the schema answers them, made once. Immutable and
// immortal, so that answers are shared between threads and handed out retained.
struct Table {
    // Keyed by the characters of the name rather than by its pointer, so any string with equal
    // text finds the entry.
    std::unordered_map<std::u16string, const QODictionary*> metaAttributes;
    // Every attribute name, in the table's order.
    const QOArray* allAttributes = nullptr;
    // Holds one dictionary per content type, with its display and preview arrays under separate
    // keys. Matching is by exact text; a more general type is not tried when a specific one is
    // absent.
    std::unordered_map<std::u16string, const QODictionary*> contentTypes;
};

// Builds the facts for one attribute, both for the table and for test settings, and returns a
// reference the caller owns. The multi-valued key is present only when true: a single-valued
// attribute gets a dictionary with just the type, so readers must take a missing key as false.
const QODictionary* MakeMetaAttributes(KFTypeID type, bool multiValued) {
    QOAutoreleasePool pool;
    QONumber* typeNumber = QONumber::numberWithLongLong(static_cast<int64_t>(type));
    const QODictionary* facts =
        multiValued ? QODictionary::dictionaryWithPairs(
                          {{kMDAttributeType, typeNumber}, {kMDAttributeMultiValued, QOBoolean::True()}})
                    : QODictionary::dictionaryWithPairs({{kMDAttributeType, typeNumber}});
    // The dictionary is autoreleased into the local pool, which drains on return; without this
    // retain the caller would receive a freed object.
    facts->retain();
    return facts;
}

// Builds the attributes of one content type and returns a reference the caller owns. A null array
// leaves its key out, while an empty array is stored, so "not given" and "nothing to show" stay
// distinct. Two null arrays give an empty dictionary, not null.
const QODictionary* MakeContentTypeAttributes(const QOArray* display, const QOArray* preview) {
    QOAutoreleasePool pool;
    QOMutableDictionary* attributes = QOMutableDictionary::dictionary();
    if (display) attributes->setObject_forKey(display, kMDAttributeDisplayValues);
    if (preview) attributes->setObject_forKey(preview, kMDAttributePreviewValues);
    // The mutable dictionary goes away with the pool; the copy outlives it and is what the caller
    // gets.
    return static_cast<const QODictionary*>(attributes->copy());
}

const Table& TheTable() {
    // Initialization of a local static runs once even when several threads arrive together; the
    // others wait for it. The table is never destroyed, so it can still be read while the process
    // exits. Nothing called inside the lambda may call TheTable, since that would re-enter the
    // unfinished initialization.
    static const Table* const sTable = [] {
        auto* table = new Table;
        std::vector<const QOObject*> names;
        for (const AttributeFacts& a : Attributes()) {
            names.push_back(a.name);
            const QODictionary* facts = MakeMetaAttributes(TypeIDOf(a.kind), a.multiValued);
            // Done before the table is published, so no other thread can see the object while this
            // changes.
            facts->makeImmortal();
            table->metaAttributes.emplace(std::u16string(a.name->view()), facts);
        }
        const QOArray* all = QOArray::newWithObjects_count(names.data(), names.size());
        all->makeImmortal();
        table->allAttributes = all;
        for (const ContentTypeAttributes& c : ContentTypes()) {
            QOArray* display = NewArray(c.display);
            QOArray* preview = NewArray(c.preview);
            const QODictionary* attributes = MakeContentTypeAttributes(display, preview);
            // The dictionary holds its own references to both arrays, so the ones from NewArray
            // are given up here.
            display->release();
            preview->release();
            attributes->makeImmortal();
            const std::string type(c.contentType);
            // Each char becomes one UTF-16 unit, so "public.item" turns into 11 units. This holds
            // for ASCII only; other bytes would give a key that no real string matches.
            table->contentTypes.emplace(std::u16string(type.begin(), type.end()), attributes);
        }
        return table;
    }();
    return *sTable;
}

// -- Display names: the "Metadata" table's entry under the attribute's name.

// Answered by the bundle for a key its table does not hold.
const QOString* MissingEntry() {
    // The lookups recognize a missing entry by comparing pointers, so the value passed to the
    // bundle and the value compared against must both come from this one function. The leading
    // control character keeps it unlike any real text.
    return QOSTR("\x01rovan.metadata.missing");
}

// Returns a string the caller doesn't own: anyone handing it out must retain it first. Null stands
// for no bundle, no entry or an empty entry alike.
QOString* TableDisplayName(KFStringRef name) {
    QOBundle* bundle = QOBundle::libraryBundle();
    if (!bundle) return nullptr;
    QOString* text = bundle->localizedStringForKey_value_table(name, MissingEntry(), QOSTR("Metadata"));
    if (!text || text == MissingEntry() || text->length() == 0) return nullptr;
    return text;
}

// The "Metadata" table's description of an attribute: its entry under the name and ".description".
QOString* TableDescription(KFStringRef name) {
    QOBundle* bundle = QOBundle::libraryBundle();
    if (!bundle) return nullptr;
    // The key is the attribute's name with the suffix appended, so a name "X" is looked up as
    // "X.description".
    std::u16string key(name->view());
    key += u".description";
    // Opened only now that there is something to release: the key string and whatever the bundle
    // autoreleases go when the function returns.
    QOAutoreleasePool pool;
    QOString* keyString = QOString::stringWithCharacters(key.data(), key.size());
    QOString* text = bundle->localizedStringForKey_value_table(keyString, MissingEntry(), QOSTR("Metadata"));
    if (!text || text == MissingEntry() || text->length() == 0) return nullptr;
    // Keeps the text alive past the pool. The result therefore belongs to the caller, unlike that
    // of TableDisplayName.
    text->retain();
    return text;
}

// -- What tests put in place of the table.

struct AttributeSetting {
    QOStrong<QODictionary> facts; // null: an unknown attribute
    // Null means the attribute has no display name, even if the string table holds one for it.
    QOStrong<QOString> displayName;
};

// The lock guards all three maps. In the first two, an entry with a null value differs from no
// entry: the former hides what the table says and answers "unknown", the latter lets the lookup go
// on to the table.
struct Settings {
    std::mutex lock;
    std::unordered_map<std::u16string, AttributeSetting> attributes;
    std::unordered_map<std::u16string, QOStrong<QODictionary>> contentTypes; // null: unknown
    // Requests per content type since the last reset, counted whether or not the type turned out
    // to be known.
    std::unordered_map<std::u16string, size_t> requestCounts;
};

// Allocated once and never destroyed, so a lookup on a thread still running at exit finds a valid
// mutex and maps.
Settings& TheSettings() {
    static Settings* const sSettings = new Settings;
    return *sSettings;
}

// Whether any attribute setting is in place: attribute facts are asked for on many threads at once
// (the comparators of a sort), so the table's answers take no lock while there is none.
std::atomic<bool> gHasSettings{false};

// Copies the characters out, so a key stays valid after the caller's string is released. Null
// becomes the empty key.
std::u16string Key(KFStringRef string) {
    return string ? std::u16string(string->view()) : std::u16string();
}

} // namespace

// Returns a retained dictionary that the caller must release, or null for a null or unknown type.
KFDictionaryRef MDSchemaCopyAttributesForContentType(KFStringRef contentType) {
    if (!contentType) return nullptr;
    const std::u16string key = Key(contentType);
    {
        // Content types are asked for rarely (once per kind and type by each asker): always counted.
        Settings& settings = TheSettings();
        // Held until the answer is retained: otherwise a reset or a new setting on another thread
        // could drop the last reference between finding the dictionary and retaining it.
        std::lock_guard<std::mutex> guard(settings.lock);
        ++settings.requestCounts[key];
        auto set = settings.contentTypes.find(key);
        // A setting ends the search even when it is null, which is how a test makes a type in the
        // table appear unknown.
        if (set != settings.contentTypes.end())
            return set->second ? static_cast<KFDictionaryRef>(set->second->retain()) : nullptr;
    }
    // Read without a lock, which works because the table doesn't change once it is built.
    const Table& table = TheTable();
    auto found = table.contentTypes.find(key);
    return found == table.contentTypes.end() ? nullptr
                                             : static_cast<KFDictionaryRef>(found->second->retain());
}

KFStringRef MDSchemaCopyDisplayNameForAttribute(KFStringRef name) {
    if (!name) return nullptr;
    // The acquire load pairs with the release stores in the setters. The flag only decides whether
    // to look; the map itself is read under the mutex. A content type setting raises the flag too,
    // in which case this search takes the lock, may find nothing and goes on to the table.
    if (gHasSettings.load(std::memory_order_acquire)) {
        Settings& settings = TheSettings();
        std::lock_guard<std::mutex> guard(settings.lock);
        auto set = settings.attributes.find(Key(name));
        if (set != settings.attributes.end())
            return set->second.displayName ? static_cast<KFStringRef>(set->second.displayName->retain())
                                           : nullptr;
    }
    // Only attributes the schema knows have names.
    const Table& table = TheTable();
    // Keeps an entry in the string table from making an unlisted attribute look known.
    if (!table.metaAttributes.count(Key(name))) return nullptr;
    QOString* text = TableDisplayName(name);
    // TableDisplayName gives a borrowed string, so it is retained here to match the caller's duty
    // to release the result.
    return text ? static_cast<KFStringRef>(text->retain()) : nullptr;
}

// Follows the same path as the display name lookup: settings first if there are any, then the
// table. The result is shared, not copied: callers asking for the same attribute get the same
// dictionary, each with a reference to release.
KFDictionaryRef MDSchemaCopyMetaAttributesForAttribute(KFStringRef name) {
    if (!name) return nullptr;
    const std::u16string key = Key(name);
    if (gHasSettings.load(std::memory_order_acquire)) {
        Settings& settings = TheSettings();
        std::lock_guard<std::mutex> guard(settings.lock);
        auto set = settings.attributes.find(key);
        if (set != settings.attributes.end())
            return set->second.facts ? static_cast<KFDictionaryRef>(set->second.facts->retain()) : nullptr;
    }
    const Table& table = TheTable();
    auto found = table.metaAttributes.find(key);
    return found == table.metaAttributes.end() ? nullptr
                                               : static_cast<KFDictionaryRef>(found->second->retain());
}

// Each call returns the same immutable array with another reference, so it costs no copying.
KFArrayRef MDSchemaCopyAllAttributes() {
    return static_cast<KFArrayRef>(TheTable().allAttributes->retain());
}

KFStringRef MDSchemaCopyDisplayDescriptionForAttribute(KFStringRef name) {
    // The name is checked against the table before any string is looked up, so an unlisted
    // attribute gets null whatever the string table holds.
    if (!name || !TheTable().metaAttributes.count(Key(name))) return nullptr;
    // Passed on without a retain because TableDescription has already taken the caller's
    // reference; another one would leak.
    return TableDescription(name);
}

// Builds a new dictionary at each call, from every attribute name in the table to its display
// name. The names are read from the string table directly, not through
// MDSchemaCopyDisplayNameForAttribute.
KFDictionaryRef _MDSchemaCopyAllStringsFiles() {
    QOAutoreleasePool pool;
    const QOArray* all = TheTable().allAttributes;
    QOMutableDictionary* strings = QOMutableDictionary::dictionary();
    for (size_t i = 0; i < all->count(); ++i) {
        KFStringRef name = static_cast<KFStringRef>(all->objectAtIndex(i));
        QOString* shown = TableDisplayName(name);
        // An attribute without a display name is stored with an empty string, so its key is still
        // present and callers can tell it from an unknown attribute.
        strings->setObject_forKey(shown ? static_cast<const QOObject*>(shown) : QOSTR(""), name);
    }
    // The copy is made before the pool drains and belongs to the caller.
    return static_cast<KFDictionaryRef>(strings->copy());
}

// Puts a setting in front of the table for one content type. Giving both arrays as null makes the
// type unknown; giving only one yields a dictionary without the other's key. A second call for the
// same type replaces the first.
void MDSchemaSetContentTypeForTesting(KFStringRef contentType, KFArrayRef displayValues,
                                      KFArrayRef previewValues) {
    if (!contentType) return;
    QOStrong<QODictionary> attributes;
    // With both null the pointer stays null, which lookups read as "unknown"; calling the builder
    // anyway would give an empty but known entry.
    if (displayValues || previewValues)
        attributes = QOStrong<QODictionary>::Adopt(
            const_cast<QODictionary*>(MakeContentTypeAttributes(displayValues, previewValues)));
    Settings& settings = TheSettings();
    std::lock_guard<std::mutex> guard(settings.lock);
    settings.contentTypes[Key(contentType)] = std::move(attributes);
    // Stored while the lock is held, so that a concurrent reset can't clear the flag after this
    // setting has been added and leave it unseen by the attribute lookups.
    gHasSettings.store(true, std::memory_order_release);
}

// Facts and display name are set independently. A valueType of 0 makes the attribute's facts
// unknown, and a null displayName leaves it without a name; neither falls back to the table,
// because the entry itself exists.
void MDSchemaSetAttributeForTesting(KFStringRef name, KFTypeID valueType, bool multiValued,
                                    KFStringRef displayName) {
    if (!name) return;
    AttributeSetting setting;
    if (valueType != 0)
        setting.facts = QOStrong<QODictionary>::Adopt(
            const_cast<QODictionary*>(MakeMetaAttributes(valueType, multiValued)));
    // The setting keeps its own string, since the caller's may be released as soon as this
    // returns.
    if (displayName) setting.displayName = QOStrong<QOString>::Adopt(displayName->copyString());
    Settings& settings = TheSettings();
    std::lock_guard<std::mutex> guard(settings.lock);
    settings.attributes[Key(name)] = std::move(setting);
    gHasSettings.store(true, std::memory_order_release);
}

void MDSchemaResetForTesting() {
    Settings& settings = TheSettings();
    // Declared outside the locked block so that they are destroyed after the guard. Releasing
    // objects can run their destructors, and that work is kept from happening while the mutex is
    // held.
    std::unordered_map<std::u16string, AttributeSetting> attributes;
    std::unordered_map<std::u16string, QOStrong<QODictionary>> contentTypes;
    {
        // What the settings held is let go after the lock.
        std::lock_guard<std::mutex> guard(settings.lock);
        attributes.swap(settings.attributes);
        contentTypes.swap(settings.contentTypes);
        // These are plain numbers with nothing to release, so they are cleared in place.
        settings.requestCounts.clear();
        // Lowered under the same lock as the swap, so the flag and the maps change together as far
        // as the setters are concerned. Attribute lookups go back to taking no lock.
        gHasSettings.store(false, std::memory_order_release);
    }
}

size_t MDSchemaContentTypeRequestCountForTesting(KFStringRef contentType) {
    Settings& settings = TheSettings();
    std::lock_guard<std::mutex> guard(settings.lock);
    // Uses find rather than indexing, so asking about a type never requested adds no entry and
    // gives 0.
    auto found = settings.requestCounts.find(Key(contentType));
    return found == settings.requestCounts.end() ? 0 : found->second;
}
