/*
 * Keeps the facts that decide whether a record is stale, checks a record before it is announced,
 * and turns its values into info texts. A record takes its node first, because that step also
 * takes the facts; once a file type and values are set, BuildInfoString has the shared formatter
 * fill the texts and the status, which Verify then judges. The formatter picks a display kind by
 * file type and subtype, and the kind decides which values are read. The kinds come from a
 * property list, or from built-in defaults when it can't be read.
 */
#include "ItemInfo/TInfoExtractorData.h"

#include "ItemInfo/RV_TFileSizeFormatter.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/NodeServices/NodeServicesTypes.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TRef.h"
#include "Shared/UBundle.h"

#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr LocalizationTable kInfoStringsTable = LocalizationTable(1);

// The free space of a volume as the node facts keep it: -1 on error.
int64_t CurrentFreeSpace(const TRENode& volume) {
    // The -1 is stored like a real value: IsMetaDataStale takes it as stale, the formatter falls
    // back to the capacity alone, and Verify lets it pass.
    const TRENode::VolumeSpace space = volume.GetFreeSpace(false);
    return space.status == 0 ? space.bytes : -1;
}

// UpdateMetaData stores no free space for such a volume.
bool ReadOnlyOutsideVolumeGroup(const TRENode& volume) {
    return volume.IsOnReadOnlyVolume() && !volume.IsSystemVolumeOfGroup();
}

} // namespace

// -- Node facts

TInfoExtractorData::TNonVolumeMetaData::TNonVolumeMetaData(const TRENode& node)
    : fModificationDate(node.GetModificationDate()), fTypeIdentifier(node.GetTypeIdentifier(true)),
      fIsContainer(node.NodeIsAll(kNodeIsContainer)), fIsPackage(node.NodeIsAll(kNodeIsPackage)),
      fIsDownloaded(node.IsSLItemDownloaded()) {}

// One differing fact is enough to make a record stale. The date is compared in all three parts, so
// a change within the same second counts too.
bool operator==(const TInfoExtractorData::TNonVolumeMetaData& a,
                const TInfoExtractorData::TNonVolumeMetaData& b) {
    return a.fModificationDate.highSeconds == b.fModificationDate.highSeconds &&
           a.fModificationDate.lowSeconds == b.fModificationDate.lowSeconds &&
           a.fModificationDate.fraction == b.fModificationDate.fraction &&
           a.fTypeIdentifier == b.fTypeIdentifier && a.fIsContainer == b.fIsContainer &&
           a.fIsPackage == b.fIsPackage && a.fIsDownloaded == b.fIsDownloaded;
}

// -- The record

void TInfoExtractorData::Clear() {
    fNode = TRENode();
    fStale = false;
    // -1 means not set; BuildInfoString and Verify both test for it together with empty values.
    fFileType = -1;
    fFileSubtype = -1;
    fValues.clear();
    fInfoStrings.clear();
    fBuildStatus = kBuilt;
    fMetaData.reset();
}

void TInfoExtractorData::SetNode(const TRENode& node) {
    TRENode key = node.GetNodeKeyNode();
    // The same key node leaves the facts untouched, so refreshing them takes a call of
    // UpdateMetaData. A different node replaces the facts but not the file type, the other values
    // or the texts; Clear resets those.
    if (key == fNode) return;
    fNode = std::move(key);
    UpdateMetaData();
}

// An empty result means the key was never set, which callers can tell from a stored 0 or -1.
std::optional<int64_t> TInfoExtractorData::ValueForKey(DataKey key) const {
    auto found = fValues.find(key);
    if (found == fValues.end()) return std::nullopt;
    return found->second;
}

void TInfoExtractorData::UpdateMetaData() {
    if (fNode.IsVolume()) {
        // Null facts mark a volume. IsMetaDataStale and Verify both rely on facts being present
        // exactly when the node is not a volume.
        fMetaData.reset();
        if (ReadOnlyOutsideVolumeGroup(fNode)) return;
        SetSInt64ForKey(kVolumeFreeSpace, CurrentFreeSpace(fNode));
        return;
    }
    // Copies share the facts, so fresh ones replace them rather than change them in place.
    fMetaData = std::make_shared<const TNonVolumeMetaData>(fNode);
}

bool TInfoExtractorData::IsMetaDataStale() const {
    const bool volume = fNode.IsVolume();
    // Facts of the wrong sort count as stale: null facts on a folder give true != false, and so
    // true.
    if ((fMetaData == nullptr) != volume) return true;
    if (!volume) return !(*fMetaData == TNonVolumeMetaData(fNode));
    // Read-only volumes count as fresh here, except a group's system volume that is not the
    // startup disk. This has to come before the look at the stored value: a read-only volume
    // outside a group has none from UpdateMetaData and would otherwise be stale at every check.
    if (fNode.IsOnReadOnlyVolume() &&
        (fNode == TRENodeFactory::StartupDisk() || !fNode.IsSystemVolumeOfGroup()))
        return false;
    const std::optional<int64_t> stored = GetVolumeFreeSpace();
    if (!stored || *stored < 0) return true;
    const int64_t current = CurrentFreeSpace(fNode);
    if (current < 0) return true;
    // Comparing the rounded texts, not the bytes, keeps a record fresh while free space moves too
    // little to change what is shown.
    return SizeToRoundedStrs(*stored) != SizeToRoundedStrs(current);
}

void TInfoExtractorData::BuildInfoString() {
    // The status stays as it was, which is kBuilt after Clear, so Verify has to test for this case
    // itself.
    if (fValues.empty() && fFileType == -1) return;
    fBuildStatus = TInfoFormatter::Singleton().InfoString(*this, fInfoStrings);
}

bool TInfoExtractorData::Verify() const {
    if (!fNode) return false;
    // An item of type 7 and subtype 4 has nothing to show, so it passes without values, before the
    // checks that would refuse it.
    if (fFileType == kFileTypeOther && fFileSubtype == kSubtypeOther) return true;
    if (fFileType == -1 && fValues.empty()) return false;
    if ((fMetaData != nullptr) == fNode.IsVolume()) return false;
    // kNothingToShow is a valid outcome; kUnknownFileType is not.
    if (fBuildStatus != kBuilt && fBuildStatus != kNothingToShow) return false;
    if (fFileType >= 8 || fFileSubtype < -1 || fFileSubtype > 4) return false;
    // These keys hold 32-bit quantities, so the value is narrowed before the test: -1 passes and
    // -2 fails.
    for (DataKey key : {kPixelWidth, kPixelHeight, kDuration, kItemCount})
        if (auto value = ValueForKey(key); value && static_cast<int32_t>(*value) < -1) return false;
    for (DataKey key : {kVolumeCapacity, kVolumeFreeSpace})
        if (auto value = ValueForKey(key); value && *value < -2) return false;
    return true;
}

// -- The formatter

namespace {

// One entry of the property list. The member pointer lets a single loop set whichever kind the key
// belongs to.
struct TDisplayOption {
    const char* key;
    TInfoFormatter::InfoKind TInfoFormatter::*field;
    TInfoFormatter::InfoKind defaultKind;
    bool (*accepts)(TInfoFormatter::InfoKind);
};

} // namespace

TInfoFormatter& TInfoFormatter::Singleton() {
    // The language runs this initializer once even when several queues arrive together. The object
    // is never deleted, so no destructor can run at exit while another thread is still formatting.
    static TInfoFormatter* const sFormatter = [] {
        auto* made = new TInfoFormatter;
        made->LoadDisplayOptions();
        return made;
    }();
    return *sFormatter;
}

TInfoFormatter TInfoFormatter::MakeFromFileForTesting(const char* path) {
    TInfoFormatter made;
    made.LoadDisplayOptionsFromFile(path);
    return made;
}

void TInfoFormatter::LoadDisplayOptions() {
    *this = TInfoFormatter();
    QOAutoreleasePool pool;
    QOBundle* bundle = UBundle::MainQOBundle();
    // Returning here or without a path leaves the defaults assigned above.
    if (!bundle) return;
    QOString* path = bundle->pathForResource_ofType(QOSTR("InfoDisplayOptions"), QOSTR("plist"));
    if (path) LoadDisplayOptionsFromFile(path->UTF8String());
}

void TInfoFormatter::LoadDisplayOptionsFromFile(const char* path) {
    *this = TInfoFormatter();
    std::ifstream file(path, std::ios::binary);
    if (!file) return;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    QOAutoreleasePool pool;
    int32_t status = 0;
    // The new object is owned by this reference, and the dictionary below is only borrowed from
    // it, so it has to live until the loop ends.
    const TQORef<QOObject> plist =
        AdoptQORef(QOPropertyList::newFromBytes(bytes.data(), bytes.size(), 0, &status, nullptr));
    auto* options = qo_cast<QODictionary>(plist.get());
    // Without a dictionary all six defaults stay. An empty dictionary is different: each missing
    // key sets its kind to 1, which gives no text.
    if (!options) return;

    // Each test lists the kinds its item class accepts, including some that give no text. An image
    // kind of 5 is refused and becomes 7, while 8 is kept and shows nothing.
    static const TDisplayOption kOptions[] = {
        {"AudioDisplayKind", &TInfoFormatter::fAudio, 5, [](InfoKind k) { return k <= 6; }},
        {"FolderDisplayKind", &TInfoFormatter::fFolder, 11, [](InfoKind k) { return k <= 1 || k == 11; }},
        {"ImageDisplayKind", &TInfoFormatter::fImage, 7,
         [](InfoKind k) { return k <= 4 || k == 7 || k == 8; }},
        {"VideoDisplayKind", &TInfoFormatter::fVideo, 5,
         [](InfoKind k) { return k <= 5 || k == 7 || k == 8; }},
        {"VolumeDisplayKind", &TInfoFormatter::fVolume, 10, [](InfoKind k) { return k <= 1 || k == 10; }},
        {"ArchiveDisplayKind", &TInfoFormatter::fArchive, 2, [](InfoKind k) { return k <= 2; }},
    };
    for (const TDisplayOption& option : kOptions) {
        QOObject* value = options->objectForKey(QOString::stringWithUTF8String(option.key));
        InfoKind kind = 1; // a missing key shows nothing
        if (value) {
            auto* number = qo_cast<QONumber>(value);
            // Booleans are numbers here too, so without this test a true would be read as kind 1
            // instead of giving the default.
            kind = number && !number->isBoolean() ? static_cast<InfoKind>(number->longLongValue())
                                                  : option.defaultKind;
        }
        // Kinds are unsigned: a listed -1 arrives as 4294967295 and falls back to the default.
        if (kind > 11 || !option.accepts(kind)) kind = option.defaultKind;
        this->*option.field = kind;
    }
}

uint32_t TInfoFormatter::InfoString(const TInfoExtractorData& record,
                                    std::unordered_set<TString>& strings) const {
    // Emptied before the switch, so texts of an earlier build don't survive a return without text.
    strings.clear();
    uint32_t status;
    switch (record.GetFileType()) {
    case -1:
        return TInfoExtractorData::kNothingToShow;
    case TInfoExtractorData::kFileTypeFolderOrVolume:
        status = ApplicationInfoString(record, strings);
        break;
    case TInfoExtractorData::kFileTypeAudio:
        status = InfoStringForKind(fAudio, record, strings);
        break;
    case TInfoExtractorData::kFileTypeImage:
        status = InfoStringForKind(fImage, record, strings);
        break;
    case TInfoExtractorData::kFileTypeMovie:
        status = InfoStringForKind(fVideo, record, strings);
        break;
    case TInfoExtractorData::kFileTypeArchive:
        status = InfoStringForKind(fArchive, record, strings);
        break;
    case 3:
    case 5:
    case TInfoExtractorData::kFileTypeOther:
        status = TInfoExtractorData::kNothingToShow;
        break;
    default:
        // Verify refuses a record with this status, unlike one with kNothingToShow.
        status = TInfoExtractorData::kUnknownFileType;
        break;
    }
    // An empty text is no usable alternative. The status is left alone, so kBuilt can go with an
    // empty set.
    strings.erase(TString());
    return status;
}

// Folders and volumes share file type 0, so the subtype chooses between them; an unset subtype of
// -1 shows nothing.
uint32_t TInfoFormatter::ApplicationInfoString(const TInfoExtractorData& record,
                                               std::unordered_set<TString>& strings) const {
    switch (record.GetFileSubtype()) {
    case TInfoExtractorData::kSubtypeFolder:
        return InfoStringForKind(fFolder, record, strings);
    case TInfoExtractorData::kSubtypeVolume:
        return InfoStringForKind(fVolume, record, strings);
    default:
        return TInfoExtractorData::kNothingToShow;
    }
}

// The kind alone decides which values are needed, so an image shows its size if its kind is 2. A
// missing value returns before anything is inserted.
uint32_t TInfoFormatter::InfoStringForKind(InfoKind kind, const TInfoExtractorData& record,
                                           std::unordered_set<TString>& strings) const {
    using D = TInfoExtractorData;
    constexpr uint32_t kMissing = D::kNothingToShow;
    switch (kind) {
    case kSizeKind: {
        const std::optional<int64_t> size = record.GetSize();
        if (!size || *size < 0) return kMissing;
        for (const TString& text : SizeToRoundedStrs(*size))
            strings.insert(text);
        return D::kBuilt;
    }
    case kDurationKind: {
        const std::optional<int64_t> duration = record.ValueForKey(D::kDuration);
        // Zero is a valid length; a negative one shows nothing.
        if (!duration || static_cast<int32_t>(*duration) < 0) return kMissing;
        strings.insert(TAsDuration().FormatAsString(static_cast<int32_t>(*duration)));
        return D::kBuilt;
    }
    case kDimensionsKind: {
        const std::optional<int64_t> width = record.ValueForKey(D::kPixelWidth);
        const std::optional<int64_t> height = record.ValueForKey(D::kPixelHeight);
        if (!width || !height || *width < 0 || *height < 0) return kMissing;
        const TString format = LocalizedStringOrKey(KFSTR("IN_P1"), kInfoStringsTable);
        // The format call takes five texts; the three unused ones are passed empty.
        strings.insert(TString::WithFormat(format, TAsNumber().FormatAsString(*width),
                                           TAsNumber().FormatAsString(*height), TString(), TString(),
                                           TString()));
        return D::kBuilt;
    }
    case kFolderKind: {
        const std::optional<int64_t> count = record.ValueForKey(D::kItemCount);
        if (!count) return kMissing;
        strings.insert(TString::WithPluralRules(kInfoStringsTable, TString("U_COUNT"), *count, TAsNumber(),
                                                TString(), TString(), TString(), TString()));
        return D::kBuilt;
    }
    case kVolumeKind: {
        const std::optional<int64_t> capacity = record.GetVolumeCapacity();
        if (!capacity) return kMissing;
        const std::vector<TString> capacities = SizeToRoundedStrs(*capacity);
        const std::optional<int64_t> free = record.GetVolumeFreeSpace();
        // With free space missing or -1, the capacity is shown alone.
        if (!free || *free < 0) {
            for (const TString& text : capacities)
                strings.insert(text);
            return D::kBuilt;
        }
        std::vector<TString> templates;
        for (unsigned index = 1;; ++index) {
            TString entry;
            entry.SetFromKeyAndIndex(kInfoStringsTable, KFSTR("IN9_"), index);
            // The first empty entry ends the list, so the indexes must run from 1 without a gap:
            // if 3 is empty, 4 is never read.
            if (entry.Length() == 0) break;
            templates.push_back(entry);
        }
        const std::vector<TString> frees = SizeToRoundedStrs(*free);
        // Every combination becomes an alternative: 2 capacities, 2 free sizes and 3 templates
        // give up to 12 texts, and the set drops equal ones.
        for (const TString& c : capacities)
            for (const TString& f : frees)
                for (const TString& t : templates)
                    strings.insert(TString::WithFormat(t, c, f, TString(), TString(), TString()));
        return D::kBuilt;
    }
    default:
        return kMissing;
    }
}
