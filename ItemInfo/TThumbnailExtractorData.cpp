/*
 * Holds what is known of one node's thumbnails: facts about the node, an ordered map of image
 * entries and one combined image built from their representations. Each entry's key packs the
 * pixel size above the 8-bit scale, so walking the map goes from fewer pixels to more, which the
 * search for a substitute and the choice of the combined size rely on. SetImageRep and Merge
 * change entries and then rebuild the combined image, which is what Thumbnail hands out. An entry
 * may exist without an image, and stale entries stay usable until replaced.
 */
#include "ItemInfo/TThumbnailExtractorData.h"

#include "ItemInfo/RV_TThumbnailImageRep.h"
#include "ItemInfo/TThumbnailExtractorController.h"
#include "Nodes/OptivAvailable.h"
#include "Platform/NodeServices/NodeServicesTypes.h"
#include "Platform/Preview/OVThumbnailGenerator.h"
#include "Shared/TTime.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr NodeKindFlags kPackageKindFlag = 0x80;
constexpr NodeKindFlags kContainerKindFlag = 0x200000;

// The integer scale of a key: cut toward zero, 1 for 0 or less (and at most what 8 bits hold).
uint32_t IntegerScale(double scale) {
    // Written as a negation so that NaN also gives 1. 0.5 gives 1, 1.5 gives 1 and 300 gives 255,
    // the most the low byte of a key can hold.
    if (!(scale >= 1)) return 1;
    return scale >= 255 ? 255 : static_cast<uint32_t>(scale);
}

double KeyPoints(uint32_t key) {
    // The low byte is never 0, because IntegerScale returns at least 1, so the division is
    // defined.
    return double(key >> 8) / double(key & 0xFF);
}

double KeyScale(uint32_t key) {
    return double(key & 0xFF);
}

// The preview service's low-quality sufficiency query; false without the service.
bool LowQualityImageSizeIsSufficient(double available, double wanted) {
    return OptivAvailable() && OVThumbnailLowQualityImageSizeIsSufficient(available, wanted);
}

bool SameSecurity(QOObject* a, QOObject* b) {
    // Two missing objects count as equal, one missing object as a difference; only two real ones
    // are compared by content.
    if (!a || !b) return a == b;
    return a->isEqual(b);
}

} // namespace

// -- Node facts

void TThumbnailExtractorData::TRENodeData::Update(const TRENode& node) {
    fTypeIdentifier = node.GetTypeIdentifier(true);
    fName = node.Name();
    fRawName = node.RawName();
    fModificationDate = node.GetModificationDate();
    fIsPackage = node.NodeIsAll(kPackageKindFlag);
    fIsContainer = node.NodeIsAll(kContainerKindFlag);
    fIsDownloaded = node.IsSLItemDownloaded();
    // A node without the property leaves a null reference, which SameSecurity can compare.
    fSecurity = node.PropertyAsQOObject(kNodePropertySecurity).value_or(TQORef<QOObject>());
}

void TThumbnailExtractorData::TRENodeData::Clear() {
    fTypeIdentifier = TString();
    fName = TString();
    fRawName = TString();
    // All bits set, so cleared facts differ from those of a node with an ordinary date, and
    // IsMetaDataStale reports them as out of date.
    fModificationDate = UTCDateTime{0xFFFF, 0xFFFFFFFF, 0xFFFF};
    fIsPackage = fIsContainer = fIsDownloaded = false;
    fSecurity = TQORef<QOObject>();
}

bool operator==(const TThumbnailExtractorData::TRENodeData& a,
                const TThumbnailExtractorData::TRENodeData& b) {
    // Numbers and flags come first, so the strings and the security objects are compared only when
    // all of those agree.
    return a.fModificationDate.highSeconds == b.fModificationDate.highSeconds &&
           a.fModificationDate.lowSeconds == b.fModificationDate.lowSeconds &&
           a.fModificationDate.fraction == b.fModificationDate.fraction && a.fIsPackage == b.fIsPackage &&
           a.fIsContainer == b.fIsContainer && a.fIsDownloaded == b.fIsDownloaded && a.fName == b.fName &&
           a.fRawName == b.fRawName && a.fTypeIdentifier == b.fTypeIdentifier &&
           SameSecurity(a.fSecurity.get(), b.fSecurity.get());
}

// -- The record

TThumbnailExtractorData::TThumbnailExtractorData(const TRENode& node, QOImageRep* rep, uint32_t size,
                                                 double scale)
    : fNode(node.GetNodeKeyNode()) {
    // The facts are read from the key node, not from the node passed in. A size outside the range
    // leaves the record with its facts and no entry.
    fNodeData.Update(fNode);
    SetImageRep(rep, size, scale);
}

uint32_t TThumbnailExtractorData::RepresentationKey(uint32_t size, double scale) {
    const uint32_t points = TThumbnailExtractor::NormalizeThumbnailSize(size);
    const uint32_t s = IntegerScale(scale);
    // 64 points at scale 2 give 128 << 8 | 2 = 32770, from which KeyPoints gets 128 / 2 = 64 and
    // KeyScale 2. The largest value, 512 * 255 pixels, still fits in the upper 24 bits.
    return (points * s) << 8 | s;
}

bool TThumbnailExtractorData::IsValidSize(uint32_t size) {
    // The callers check this before making a key, because the key clamps: 600 would otherwise land
    // on the entry for 512.
    return size >= TThumbnailExtractor::kThumbnailSizeMin && size <= TThumbnailExtractor::kThumbnailSizeMax;
}

void TThumbnailExtractorData::SetNode(const TRENode& node) {
    TRENode key = node.GetNodeKeyNode();
    // For the same key node the facts are kept as they are and not read again.
    if (key == fNode) return;
    fNode = std::move(key);
    if (fNode)
        fNodeData.Update(fNode);
    else
        fNodeData.Clear();
}

void TThumbnailExtractorData::Clear() {
    fNode = TRENode();
    fNodeData.Clear();
    fEntries.clear();
    fImage = TQORef<QOImage>();
}

const TThumbnailExtractorData::TImageRepData* TThumbnailExtractorData::Find(uint32_t size,
                                                                            double scale) const {
    if (!IsValidSize(size)) return nullptr;
    auto found = fEntries.find(RepresentationKey(size, scale));
    return found == fEntries.end() ? nullptr : &found->second;
}

QOSize TThumbnailExtractorData::CombinedSize(QOSize fallback) const {
    // Goes from the most pixels down and takes the first fresh image; stale ones are passed over,
    // since their size may come from a substitute.
    for (auto it = fEntries.rbegin(); it != fEntries.rend(); ++it)
        if (it->second.fImageRep && !it->second.fStale) return it->second.fImageRep->size();
    return fallback;
}

void TThumbnailExtractorData::StoreCombinedImage(const std::vector<QOImageRep*>& reps, QOSize size) {
    if (reps.empty()) {
        fImage = TQORef<QOImage>();
        return;
    }
    // A new image is built each time instead of changing the old one, so an image already handed
    // out keeps its contents.
    TQORef<QOImage> image = AdoptQORef((new QOImage)->initWithSize(size));
    image->addRepresentations(reps);
    fImage = std::move(image);
}

void TThumbnailExtractorData::SetImageRep(QOImageRep* rep, uint32_t size, double scale) {
    if (!IsValidSize(size)) return;
    // Indexing makes the entry when there is none. A null `rep` is stored too: the size then
    // counts as initialized although Thumbnail returns null for it.
    TImageRepData& entry = fEntries[RepresentationKey(size, scale)];
    // The representations the combined image holds (a purge may have left some of entries gone).
    std::vector<TQORef<QOImageRep>> held;
    if (fImage)
        for (const auto& existing : fImage->representations())
            if (existing.get() != entry.fImageRep.get()) held.emplace_back(existing.get());
    entry.fImageRep = TQORef<QOImageRep>(rep);
    entry.fStale = false;
    if (rep) held.emplace_back(rep);
    std::vector<QOImageRep*> reps;
    reps.reserve(held.size());
    for (const TQORef<QOImageRep>& r : held)
        reps.push_back(r.get());
    // The old image's size serves when no entry is fresh.
    StoreCombinedImage(reps, CombinedSize(fImage ? fImage->size() : QOSize{}));
}

QOImage* TThumbnailExtractorData::Thumbnail(uint32_t size, double scale) const {
    const TImageRepData* entry = Find(size, scale);
    // The entry only decides whether there is an answer; what is returned is the image with all
    // sizes. The pointer is borrowed and lasts while the record keeps that image.
    return entry && entry->fImageRep ? fImage.get() : nullptr;
}

bool TThumbnailExtractorData::IsInitialized(uint32_t size, double scale) const {
    // True for an entry without an image as well.
    return Find(size, scale) != nullptr;
}

bool TThumbnailExtractorData::IsStale(uint32_t size, double scale) const {
    const TImageRepData* entry = Find(size, scale);
    // A missing entry counts as stale, so callers that need to tell the two apart ask
    // IsInitialized too.
    return !entry || entry->fStale;
}

// Prefers the next larger key, since scaling down loses less, and otherwise takes the next smaller
// one if the preview service finds it large enough. Only these direct neighbours are tried. The
// result is stored under the wanted size as a stale entry, so it can be shown while the real one
// is still requested.
QOImage* TThumbnailExtractorData::NextClosestThumbnail(uint32_t size, double scale) {
    if (!IsValidSize(size)) return nullptr;
    const uint32_t wanted = (size + 3) / 4 * 4;
    const uint32_t key = RepresentationKey(size, scale);
    const TImageRepData* chosen = nullptr;
    uint32_t chosenKey = 0;
    // Strictly larger in key order, which includes equal pixels at a higher scale: for 64 points
    // at 1 (key 16385), 32 points at 2 (key 16386) qualifies.
    auto above = fEntries.upper_bound(key);
    if (above != fEntries.end() && above->second.fImageRep) {
        chosen = &above->second;
        chosenKey = above->first;
    } else {
        auto below = fEntries.lower_bound(key);
        // Nothing smaller exists, so there is no substitute.
        if (below == fEntries.begin()) return nullptr;
        --below;
        if (!LowQualityImageSizeIsSufficient(KeyPoints(below->first), double(wanted))) return nullptr;
        if (!below->second.fImageRep) return nullptr;
        chosen = &below->second;
        chosenKey = below->first;
    }
    // The copy shares the bitmap: its point size says how large it is drawn, the image system
    // scales the pixels it has.
    TQORef<QOImageRep> copy = AdoptQORef(static_cast<QOImageRep*>(chosen->fImageRep->copy()));
    // From a 128-point entry to 64 wanted points the factor is 0.5, so a representation of 128 by
    // 96 points becomes 64 by 48 and keeps its proportions.
    const double factor = double(wanted) / KeyPoints(chosenKey);
    const QOSize points = copy->size();
    copy->setSize(QOSize{points.width * factor, points.height * factor});
    if (auto* thumbnail = qo_cast<RV_TThumbnailImageRep>(copy.get())) {
        // A copy shares the inline data with the original: its own holds nothing.
        TQORef<RV_TThumbnailImageRep> fresh =
            AdoptQORef((new RV_TThumbnailImageRep)->initWithGXImage_scaleFactor(thumbnail->GXImage(), 0));
        // If no new representation could be made, the resized copy is used as it is.
        if (fresh) {
            fresh->setSize(copy->size());
            copy = TQORef<QOImageRep>(fresh.get());
        }
    }
    SetImageRep(copy.get(), size, scale);
    // Has to follow SetImageRep, which marks what it stores as fresh.
    fEntries[key].fStale = true;
    return fImage.get();
}

std::set<double> TThumbnailExtractorData::ScaleFactors(uint32_t size) const {
    const uint32_t points = TThumbnailExtractor::NormalizeThumbnailSize(size);
    std::set<double> scales;
    for (const auto& [key, entry] : fEntries)
        if (KeyPoints(key) == double(points)) scales.insert(KeyScale(key));
    return scales;
}

std::vector<std::pair<uint32_t, double>> TThumbnailExtractorData::ThumbnailSizeAndScaleFactors() const {
    std::vector<std::pair<uint32_t, double>> pairs;
    pairs.reserve(fEntries.size());
    for (const auto& [key, entry] : fEntries)
        pairs.emplace_back(static_cast<uint32_t>(KeyPoints(key)), KeyScale(key));
    return pairs;
}

void TThumbnailExtractorData::MarkAsStale() {
    // The images stay and can be drawn until replacements arrive; clearing the facts makes the
    // metadata count as changed too.
    for (auto& [key, entry] : fEntries)
        entry.fStale = true;
    fNodeData.Clear();
}

void TThumbnailExtractorData::MarkEntryAsStale(uint32_t size, double scale) {
    if (!IsValidSize(size)) return;
    auto found = fEntries.find(RepresentationKey(size, scale));
    if (found != fEntries.end()) found->second.fStale = true;
}

void TThumbnailExtractorData::UpdateAccessTime(uint32_t size, double scale) {
    if (!IsValidSize(size)) return;
    auto found = fEntries.find(RepresentationKey(size, scale));
    if (found != fEntries.end()) found->second.fLastAccessTime = TTime::SecondsSinceLaunch();
}

// `now` must be on the clock of the stamps, seconds since launch. With a maximum age of 60 and now
// at 100, a stamp of 40 stays and one of 39 goes. The combined image is not rebuilt here and may
// keep representations of dropped entries until the next Merge.
bool TThumbnailExtractorData::Purge(uint64_t now, uint64_t maximumAge) {
    std::erase_if(fEntries, [&](const auto& item) {
        const uint64_t stamp = item.second.fLastAccessTime;
        return stamp == kNeverAccessed || now - stamp > maximumAge;
    });
    return fEntries.empty();
}

void TThumbnailExtractorData::Merge(const TThumbnailExtractorData& other) {
    SetNode(other.fNode);
    for (const auto& [key, theirs] : other.fEntries) {
        TImageRepData& entry = fEntries[key];
        entry.fLastAccessTime = theirs.fLastAccessTime;
        // Representations are copied, so resizing or describing one in this record does not alter
        // the other's object. An entry without an image replaces one that had it.
        entry.fImageRep = theirs.fImageRep ? AdoptQORef(static_cast<QOImageRep*>(theirs.fImageRep->copy()))
                                           : TQORef<QOImageRep>();
        entry.fStale = false;
    }
    std::vector<QOImageRep*> reps;
    // The keys ascend, so the last fresh entry, the one with the most pixels, sets the size; the
    // old size stands if none is fresh. Unlike SetImageRep, this rebuild takes its representations
    // from the entries alone.
    QOSize size = fImage ? fImage->size() : QOSize{};
    for (const auto& [key, entry] : fEntries) {
        if (!entry.fImageRep) continue;
        reps.push_back(entry.fImageRep.get());
        if (!entry.fStale) size = entry.fImageRep->size();
    }
    StoreCombinedImage(reps, size);
}

bool TThumbnailExtractorData::IsMetaDataStale() const {
    // Reads the node's facts anew and compares them with the stored ones, changing nothing in the
    // record.
    TRENodeData fresh;
    if (fNode) fresh.Update(fNode);
    return !(fresh == fNodeData);
}

// -- Inline preview data of an entry

void TThumbnailExtractorData::SetClientProperties(QODictionary* properties, uint32_t size, double scale) {
    if (!IsValidSize(size)) return;
    TImageRepData& entry = fEntries[RepresentationKey(size, scale)];
    // The properties live in the representation itself, so they are kept only if the entry already
    // has one of this class; set the image first.
    if (auto* thumbnail = qo_cast<RV_TThumbnailImageRep>(entry.fImageRep.get()))
        thumbnail->setClientProperties(properties);
}

void TThumbnailExtractorData::SetContentRect(const QORect& rect, uint32_t size, double scale) {
    if (!IsValidSize(size)) return;
    TImageRepData& entry = fEntries[RepresentationKey(size, scale)];
    if (auto* thumbnail = qo_cast<RV_TThumbnailImageRep>(entry.fImageRep.get()))
        thumbnail->setContentRect(rect);
}

QODictionary* TThumbnailExtractorData::ClientProperties(uint32_t size, double scale) const {
    const TImageRepData* entry = Find(size, scale);
    auto* thumbnail = entry ? qo_cast<RV_TThumbnailImageRep>(entry->fImageRep.get()) : nullptr;
    return thumbnail ? thumbnail->clientProperties() : nullptr;
}

QORect TThumbnailExtractorData::ContentRect(uint32_t size, double scale) const {
    const TImageRepData* entry = Find(size, scale);
    // A missing entry, a missing image and an image of another class all give the empty rectangle.
    auto* thumbnail = entry ? qo_cast<RV_TThumbnailImageRep>(entry->fImageRep.get()) : nullptr;
    return thumbnail ? thumbnail->contentRect() : QORect{};
}

std::string QuotedNodeNameForLog(const TRENode& node) {
    const TString name = node ? node.Name() : TString();
    // A null node, or a name without characters to point to, is logged as an empty pair of quotes,
    // so a null pointer never reaches the string.
    return std::string("\"") + (name.c_str() ? name.c_str() : "") + "\"";
}
