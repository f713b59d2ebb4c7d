// The item information of one node and its info line: an image's pixel size, a song's or movie's
// length, a folder's item count, a volume's capacity and free space, an archive's size.
//
// `TInfoExtractorData` is a plain value, made and built on the extraction queues, copied into the
// item-information cache and read as copies on the main thread; copies share the immutable node
// facts. Its info line is a set of alternative texts (a size rounded several ways), built once by
// `TInfoFormatter` from the values. `TInfoFormatter` is one process-wide formatter whose display
// kinds come from the bundle resource "InfoDisplayOptions.plist", read once.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Text/QOUTCDateTime.h"
#include "Shared/TString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>

class TInfoExtractorData {
public:
    using FileType = int32_t;
    using FileSubtype = int32_t;
    using DataKey = int32_t;

    // File types as the extraction sets them (3 and 5 are never set and show nothing).
    static constexpr FileType kFileTypeFolderOrVolume = 0;
    static constexpr FileType kFileTypeAudio = 1;
    static constexpr FileType kFileTypeImage = 2;
    static constexpr FileType kFileTypeMovie = 4;
    static constexpr FileType kFileTypeArchive = 6;
    static constexpr FileType kFileTypeOther = 7;
    static constexpr FileSubtype kSubtypeFolder = 2;
    static constexpr FileSubtype kSubtypeVolume = 3;
    static constexpr FileSubtype kSubtypeOther = 4;

    // Data keys: 0 to 3 hold 32-bit quantities.
    static constexpr DataKey kPixelWidth = 0;
    static constexpr DataKey kPixelHeight = 1;
    static constexpr DataKey kDuration = 2;
    static constexpr DataKey kItemCount = 3;
    static constexpr DataKey kVolumeCapacity = 4;
    static constexpr DataKey kVolumeFreeSpace = 5;
    static constexpr DataKey kSize = 6;

    // Build statuses.
    static constexpr uint32_t kBuilt = 0;
    static constexpr uint32_t kNothingToShow = 1000;
    static constexpr uint32_t kUnknownFileType = 1001;

    // The facts of a node that is not a volume that decide whether its record is stale.
    struct TNonVolumeMetaData {
        explicit TNonVolumeMetaData(const TRENode& node);
        friend bool operator==(const TNonVolumeMetaData& a, const TNonVolumeMetaData& b);

        UTCDateTime fModificationDate;
        TString fTypeIdentifier;
        bool fIsContainer = false;
        bool fIsPackage = false;
        bool fIsDownloaded = false;
    };

    TInfoExtractorData() = default;

    void Clear();
    // Takes the node's key node; a different node than the stored one also takes its facts.
    void SetNode(const TRENode& node);
    void SetFileType(FileType type) { fFileType = type; }
    void SetFileSubtype(FileSubtype subtype) { fFileSubtype = subtype; }
    void SetSInt32ForKey(DataKey key, int32_t value) { fValues[key] = value; }
    void SetSInt64ForKey(DataKey key, int64_t value) { fValues[key] = value; }

    const TRENode& Node() const { return fNode; }
    FileType GetFileType() const { return fFileType; }
    FileSubtype GetFileSubtype() const { return fFileSubtype; }
    std::optional<int64_t> ValueForKey(DataKey key) const;
    std::optional<int64_t> GetVolumeCapacity() const { return ValueForKey(kVolumeCapacity); }
    std::optional<int64_t> GetVolumeFreeSpace() const { return ValueForKey(kVolumeFreeSpace); }
    std::optional<int64_t> GetSize() const { return ValueForKey(kSize); }
    bool HasValues() const { return !fValues.empty(); }

    // The stale mark the cache sets when a change of the node invalidates the record.
    bool IsStale() const { return fStale; }
    void MarkAsStale() { fStale = true; }

    // Refreshes the node facts (a volume's: its free space under key 5).
    void UpdateMetaData();
    // Whether the node changed since the facts were taken (a volume: whether a shown form of its
    // free space changed).
    bool IsMetaDataStale() const;

    // Fills the info strings and the build status through the formatter; nothing when no value
    // and no file type is set.
    void BuildInfoString();
    const std::unordered_set<TString>& InfoStrings() const { return fInfoStrings; }
    uint32_t BuildStatus() const { return fBuildStatus; }

    // Whether the record is complete and consistent enough to announce.
    bool Verify() const;

    bool HasNonVolumeMetaDataForTesting() const { return fMetaData != nullptr; }

private:
    TRENode fNode;
    bool fStale = false;
    FileType fFileType = -1;
    FileSubtype fFileSubtype = -1;
    std::map<DataKey, int64_t> fValues;
    std::unordered_set<TString> fInfoStrings;
    uint32_t fBuildStatus = kBuilt;
    std::shared_ptr<const TNonVolumeMetaData> fMetaData;
};

class TInfoFormatter {
public:
    using InfoKind = uint32_t;

    // Display kinds that produce text; every other accepted kind shows nothing.
    static constexpr InfoKind kSizeKind = 2;
    static constexpr InfoKind kDurationKind = 5;
    static constexpr InfoKind kDimensionsKind = 7;
    static constexpr InfoKind kVolumeKind = 10;
    static constexpr InfoKind kFolderKind = 11;

    // The formatter, its display options loaded on first use. Any thread; never destroyed.
    static TInfoFormatter& Singleton();

    // Empties `strings`, fills them for the record and answers the build status.
    uint32_t InfoString(const TInfoExtractorData& record, std::unordered_set<TString>& strings) const;

    InfoKind AudioKind() const { return fAudio; }
    InfoKind FolderKind() const { return fFolder; }
    InfoKind ImageKind() const { return fImage; }
    InfoKind VideoKind() const { return fVideo; }
    InfoKind VolumeKind() const { return fVolume; }
    InfoKind ArchiveKind() const { return fArchive; }

    // Tests: a formatter with the options of a property-list file (the defaults when it is
    // missing or not a dictionary), as the bundle's resource would give them.
    static TInfoFormatter MakeFromFileForTesting(const char* path);

private:
    TInfoFormatter() = default;
    // The defaults, then the bundle's "InfoDisplayOptions.plist" when it reads as a dictionary.
    void LoadDisplayOptions();
    void LoadDisplayOptionsFromFile(const char* path);

    uint32_t ApplicationInfoString(const TInfoExtractorData& record,
                                   std::unordered_set<TString>& strings) const;
    uint32_t InfoStringForKind(InfoKind kind, const TInfoExtractorData& record,
                               std::unordered_set<TString>& strings) const;

    InfoKind fAudio = 5;
    InfoKind fFolder = 11;
    InfoKind fImage = 7;
    InfoKind fVideo = 5;
    InfoKind fVolume = 10;
    InfoKind fArchive = 2;
};
