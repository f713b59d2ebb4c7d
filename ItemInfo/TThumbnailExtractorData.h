// TThumbnailExtractorData: the thumbnails of one node, per size and scale, as the thumbnail cache
// stores them and views read them.
//
// One entry per representation key K(size, scale) = (N x s) << 8 | s, N the normalized size
// (16..512, a multiple of 4) and s the scale cut to an integer (1 when 0 or less): ascending keys
// order entries by pixel size, then scale. An entry holds the representation made for it (or none,
// when that size and scale was tried without result), its last access in seconds since launch and
// a stale mark. One combined image carries every entry's representation, so the image system picks
// the best one for the drawing scale; copies share it and the representations, never pixels. The
// record also keeps the icon flavor the preview service reported and the node facts at the time
// the thumbnails were made, which tell whether the node changed since.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Text/QOUTCDateTime.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class TThumbnailExtractorData {
public:
    // Never stamped.
    static constexpr uint64_t kNeverAccessed = ~uint64_t(0);

    struct TImageRepData {
        TQORef<QOImageRep> fImageRep;
        uint64_t fLastAccessTime = kNeverAccessed;
        bool fStale = true;
    };

    // The facts of the node that tell whether it changed since its thumbnails were made.
    struct TRENodeData {
        TRENodeData() { Clear(); }
        void Update(const TRENode& node);
        void Clear();
        friend bool operator==(const TRENodeData& a, const TRENodeData& b);

        UTCDateTime fModificationDate;
        TString fTypeIdentifier;
        TString fName;
        TString fRawName;
        TQORef<QOObject> fSecurity;
        bool fIsPackage = false;
        bool fIsContainer = false;
        bool fIsDownloaded = false;
    };

    TThumbnailExtractorData() = default;
    // The node's key node and facts, and the representation (or none) at the size and scale.
    TThumbnailExtractorData(const TRENode& node, QOImageRep* rep, uint32_t size, double scale);

    // K(size, scale).
    static uint32_t RepresentationKey(uint32_t size, double scale);
    // 16..512: the sizes an entry can be made for.
    static bool IsValidSize(uint32_t size);

    const TRENode& Node() const { return fNode; }
    // Takes the key node; a different one also takes its facts (none for a nil node).
    void SetNode(const TRENode& node);
    // No node, no entries, no image; the flavor stays.
    void Clear();

    // Stores the representation (or none) as the entry of the size and scale, not stale, and
    // rebuilds the combined image.
    void SetImageRep(QOImageRep* rep, uint32_t size, double scale);
    // The combined image when the entry of the size and scale has a representation (borrowed: it
    // lives while the record does), else null.
    QOImage* Thumbnail(uint32_t size, double scale) const;
    // Whether the entry exists, with or without a representation.
    bool IsInitialized(uint32_t size, double scale) const;
    // True when the entry is missing or stale.
    bool IsStale(uint32_t size, double scale) const;
    // A substitute scaled from the nearest stored size (a larger one, else a smaller one the
    // preview service finds good enough), stored stale at the size and scale; the combined image,
    // or null when there is none to scale from.
    QOImage* NextClosestThumbnail(uint32_t size, double scale);
    // The scales stored at the (clamped, normalized) size.
    std::set<double> ScaleFactors(uint32_t size) const;
    // (size in points, scale) of every entry in key order.
    std::vector<std::pair<uint32_t, double>> ThumbnailSizeAndScaleFactors() const;

    // Every entry stale, the node facts reset (so IsMetaDataStale answers true).
    void MarkAsStale();
    // The entry of the size and scale stale, when it exists.
    void MarkEntryAsStale(uint32_t size, double scale);
    // Stamps the entry with the seconds since launch, when it exists.
    void UpdateAccessTime(uint32_t size, double scale);
    // Drops every entry never stamped or stamped more than `maximumAge` before `now`; answers
    // whether none is left. The combined image is not rebuilt.
    bool Purge(uint64_t now, uint64_t maximumAge);
    // Takes the other record's node and entries (each a copy, not stale) and rebuilds the image.
    void Merge(const TThumbnailExtractorData& other);

    // The node facts refreshed from the node (the cache calls it on the copy it stores).
    void UpdateMetaData() { fNodeData.Update(fNode); }
    // Whether the node's facts now differ from the stored ones.
    bool IsMetaDataStale() const;

    void SetClientProperties(QODictionary* properties, uint32_t size, double scale);
    void SetContentRect(const QORect& rect, uint32_t size, double scale);
    QODictionary* ClientProperties(uint32_t size, double scale) const;
    QORect ContentRect(uint32_t size, double scale) const;

    void SetIconFlavor(int32_t flavor) { fIconFlavor = flavor; }
    int32_t IconFlavor() const { return fIconFlavor; }

    // Tests and the cache: the entries by key, and the combined image.
    const std::map<uint32_t, TImageRepData>& Entries() const { return fEntries; }
    QOImage* CombinedImage() const { return fImage.get(); }
    const TRENodeData& NodeData() const { return fNodeData; }

private:
    // The point size of the image holding `reps`: the representation of the largest key that has
    // one and is not stale decides, else `fallback`.
    QOSize CombinedSize(QOSize fallback) const;
    void StoreCombinedImage(const std::vector<QOImageRep*>& reps, QOSize size);
    const TImageRepData* Find(uint32_t size, double scale) const;

    TRENode fNode;
    TQORef<QOImage> fImage;
    std::map<uint32_t, TImageRepData> fEntries;
    int32_t fIconFlavor = 0;
    TRENodeData fNodeData;
};

// A node's name in double quotes, as the thumbnail log lines name nodes (always passed to the
// log as an argument, never as a format).
std::string QuotedNodeNameForLog(const TRENode& node);
