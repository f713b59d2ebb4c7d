/*
 * Reads and writes view state kept as node properties: icon positions, window geometry with its
 * view style, and custom-view flags. Positions travel as 16-byte big-endian records under 'Iloc',
 * singly or in a batch, through the same two conversions. Reading a single position can also
 * write, because a missing one is converted from the older 'oloc' point and stored. Window info
 * belongs to the node's browsing container.
 */
#include "Shared/TNodeSettings.h"

#include "Browser/StandardViewOptions.h"
#include "Browser/TBrowserSettings.h"
#include "Nodes/TCustomNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/NodeServices/NodeServices.h"

#include "Shared/TUIPolicyManager.h"

#include <algorithm>
#include <cstring>

// The smallest 'fwi0' value accepted. The parser uses 14 bytes: four shorts, a four-byte code and
// another short.
uint32_t kRovanWindowInfoPropertySize = 16;

namespace {

constexpr OSStatus kNoNode = -8058;
constexpr OSStatus kShortWindowInfo = -8051;
constexpr OSStatus kBufferTooSmall = -8063;

// Bytes are widened before shifting, or a first byte of 0x80 would reach an int's sign bit. 00 00
// 01 02 gives 258.
uint32_t LoadBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint16_t LoadBE16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
void StoreBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}
void StoreBE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8), p[1] = uint8_t(v);
}

// The stored 16-byte form of a record, and back; the trailing two bytes travel unchanged.
void ToStored(const IconSpatialData& record, uint8_t out[16]) {
    // The whole copy must come first: it carries the trailing two bytes, and the stores below then
    // overwrite the other 14.
    std::memcpy(out, &record, 16);
    StoreBE32(out, static_cast<uint32_t>(record.x));
    StoreBE32(out + 4, static_cast<uint32_t>(record.y));
    StoreBE32(out + 8, static_cast<uint32_t>(record.reserved));
    StoreBE16(out + 12, static_cast<uint16_t>(record.reservedShort));
}
// Sixteen 0xFF bytes decode as x = -1, y = -1.
IconSpatialData FromStored(const uint8_t in[16]) {
    IconSpatialData record;
    std::memcpy(&record, in, 16);
    record.x = static_cast<int32_t>(LoadBE32(in));
    record.y = static_cast<int32_t>(LoadBE32(in + 4));
    record.reserved = static_cast<int32_t>(LoadBE32(in + 8));
    record.reservedShort = static_cast<int16_t>(LoadBE16(in + 12));
    return record;
}

bool IsVirtualOrNil(const TRENode& node) {
    return !node || node.NodeIsAny(kNodeIsVirtual);
}

bool ReadPoint(const TRENode& node, OSType code, NodePoint& out) {
    return GetNodePropertyAsPoint(node.GetNodeRef(), code, &out, nullptr) == 0;
}

// Items whose positions are kept outside the library's batch: search results, cloud libraries
// and custom nodes.
bool ReadOneAtATime(const TRENode& node) {
    return node.NodeIsAny(kNodeIsSearchHit | kNodeIsCloudLibrary) || TCustomNode::Find(node) != nullptr;
}

} // namespace

int16_t ByteReadStream::ReadSInt16() {
    // Throws before the cursor moves, so a failed read consumes nothing. GetRovanWindowInfo
    // catches the int.
    if (fEnd - fCursor < 2) throw -1;
    const int16_t value = static_cast<int16_t>(LoadBE16(fCursor));
    fCursor += 2;
    return value;
}

uint32_t ByteReadStream::ReadUInt32() {
    if (fEnd - fCursor < 4) throw -1;
    const uint32_t value = LoadBE32(fCursor);
    fCursor += 4;
    return value;
}

ByteWriteStream& ByteWriteStream::operator<<(short value) {
    const uint16_t v = static_cast<uint16_t>(value);
    fBytes.push_back(uint8_t(v >> 8));
    fBytes.push_back(uint8_t(v));
    return *this;
}

ByteWriteStream& ByteWriteStream::operator<<(unsigned int value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        fBytes.push_back(uint8_t(value >> shift));
    return *this;
}

const TRENode& MapToBulkFetchNode(const TRENode& item) {
    // The virtual Documents folder and the Applications aggregate would map to the real folders
    // they stand for; neither exists as a custom node, so the item stands.
    return item;
}

bool NodeContentsMayNeedMapToBulkFetchNode(const TRENode& container) {
    return container == TRENodeFactory::Home() || container == TRENodeFactory::StartupDisk();
}

// `out` stays at its default when no usable position is found. Success or kBufferTooSmall shows
// that an 'Iloc' value exists, so even one of the wrong length prevents the legacy conversion
// below.
void TNodeSettings::GetSpatialData(const TRENode& node, IconSpatialData& out) {
    out = IconSpatialData();
    if (node.NodeIsAny(kNodeIsSearchHit)) return;

    uint8_t stored[16];
    std::memset(stored, 0xFF, sizeof stored);
    Blob blob{16, 0, stored};
    const OSStatus status = node.GetPropertyAsData('Iloc', blob);
    if (status == 0 || status == kBufferTooSmall) {
        // Only a 16-byte value is a position; a stored value of any other length is unset.
        if (status == 0 && blob.length == 16) out = FromStored(stored);
        return;
    }

    // No position yet: convert the legacy one.
    TRENode source = node.GetSource();
    if (IsVirtualOrNil(source)) return;
    IconSpatialData record;
    NodePoint location;
    if (!ReadPoint(source, 'oloc', location)) return;
    // Both (0, 0) and (-1, -1) mean no legacy position; nothing is stored for them.
    if ((location.v == 0 && location.h == 0) || (location.v == -1 && location.h == -1)) return;
    TRENode parent = source.GetParent();
    if (parent) parent = parent.GetSource();
    if (IsVirtualOrNil(parent)) {
        // Without a usable parent there is no origin to convert against. The default record is
        // stored anyway, so once that write succeeds, later calls find a value and skip the
        // conversion.
        SetSpatialData(node, record, false);
        return;
    }
    // Makes the point relative to the parent's origin, if that can be read: h 100, v 60 with
    // origin h 20, v 10 gives x 80, y 50.
    NodePoint origin;
    if (ReadPoint(parent, 'olio', origin)) {
        record.x = int32_t(location.h) - int32_t(origin.h);
        record.y = int32_t(location.v) - int32_t(origin.v);
    } else {
        record.x = location.h;
        record.y = location.v;
    }
    // An unreadable style shifts the position as style 3 does; styles other than 2 and 3 add
    // nothing. From x 80, y 50, style 2 gives 88, 66 and style 3 gives 111, 74.
    int16_t style = 0;
    if (parent.GetPropertyAsInt16('olvs', style, true) != 0) {
        record.x += 31, record.y += 24;
    } else if (style == 2) {
        record.x += 8, record.y += 16;
    } else if (style == 3) {
        record.x += 31, record.y += 24;
    }
    SetSpatialData(node, record, false);
    out = record;
}

void TNodeSettings::SetSpatialData(const TRENode& node, const IconSpatialData& record, bool inMemoryOnly) {
    uint8_t stored[16];
    ToStored(record, stored);
    Blob blob{16, 16, stored};
    TRENode copy = node;
    (void)copy.SetPropertyAsData('Iloc', blob, inMemoryOnly);
}

void TNodeSettings::GetBulkSpatialData(const TRENode& container, const TRENodeVector& items,
                                       std::vector<IconSpatialData>& out) {
    if (items.empty()) {
        out.clear();
        return;
    }
    const bool map = NodeContentsMayNeedMapToBulkFetchNode(container);
    std::vector<NodeRef> batch;
    std::vector<size_t> single;
    batch.reserve(items.size());
    single.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const TRENode& node = map ? MapToBulkFetchNode(items[i]) : items[i];
        if (ReadOneAtATime(node))
            single.push_back(i);
        else
            batch.push_back(node.GetNodeRef());
    }
    out.assign(batch.size(), IconSpatialData());
    if (!batch.empty()) {
        // Prefilled so that a slot the call leaves unwritten decodes as x = -1, y = -1.
        std::vector<uint8_t> stored(batch.size() * 16, 0xFF);
        (void)_NodeGetSpatialDataBulk(container.GetNodeRef(), 'Iloc', static_cast<uint32_t>(batch.size()),
                                      batch.data(), stored.data());
        for (size_t i = 0; i < batch.size(); ++i)
            out[i] = FromStored(stored.data() + 16 * i);
    }
    // `out` holds only the batched records so far. The indices ascend and must be inserted in that
    // order, so that each item lands at its final place. With A, S, B, T, where S and T are
    // single, A, B becomes A, S, B and then A, S, B, T.
    for (size_t i : single) {
        IconSpatialData record;
        // May also store a converted legacy position, a step the batched items do not get here.
        GetSpatialData(items[i], record);
        out.insert(out.begin() + static_cast<long>(i), record);
    }
}

void TNodeSettings::SetBulkSpatialData(const TRENode& container, const TRENodeVector& items,
                                       const std::vector<IconSpatialData>& records, bool inMemoryOnly) {
    const bool map = NodeContentsMayNeedMapToBulkFetchNode(container);
    // Items and records pair by index; the surplus of the longer list is ignored.
    const size_t count = std::min(items.size(), records.size());
    std::vector<NodeRef> batch;
    std::vector<uint8_t> stored;
    batch.reserve(count);
    stored.reserve(count * 16);
    for (size_t i = 0; i < count; ++i) {
        const TRENode& node = map ? MapToBulkFetchNode(items[i]) : items[i];
        if (ReadOneAtATime(node)) {
            SetSpatialData(node, records[i], inMemoryOnly);
            continue;
        }
        // Both vectors must grow in step: batch entry k owns bytes 16k to 16k + 15 of `stored`.
        batch.push_back(node.GetNodeRef());
        stored.resize(stored.size() + 16);
        ToStored(records[i], stored.data() + stored.size() - 16);
    }
    if (!batch.empty())
        (void)_NodeSetSpatialDataBulkWithOptions(
            container.GetNodeRef(), 'Iloc', static_cast<uint32_t>(batch.size()), batch.data(), stored.data(),
            inMemoryOnly ? uint32_t(kNodeOptionInMemoryOnly) : 0u);
}

void TNodeSettings::GetRovanWindowInfo(const TRENode& node, RovanWindowInfo& out, bool defaultToIconView) {
    out = RovanWindowInfo();
    TRENode container = node.GetContainerNodeForBrowsing(false);
    if (container) {
        // The empty buffer asks for the size: kBufferTooSmall is the expected answer, and the
        // length it leaves in `probe` sizes the second read.
        Blob probe{0, 0, nullptr};
        OSStatus status = container.GetPropertyAsData('fwi0', probe);
        std::vector<uint8_t> buffer;
        if (status == kBufferTooSmall) {
            buffer.resize(probe.length);
            Blob blob{probe.length, 0, buffer.data()};
            status = container.GetPropertyAsData('fwi0', blob);
            if (status == 0) {
                if (blob.length < kRovanWindowInfoPropertySize) {
                    status = kShortWindowInfo;
                } else {
                    try {
                        ByteReadStream stream(buffer.data(), blob.length);
                        // The stored order is top, left, bottom, right: 10, 20, 110, 220 becomes
                        // origin (20, 10) and size 200 by 100. Each read advances the stream, so
                        // these statements must keep their order.
                        const int32_t top = stream.ReadSInt16();
                        const int32_t left = stream.ReadSInt16();
                        const int32_t bottom = stream.ReadSInt16();
                        const int32_t right = stream.ReadSInt16();
                        out.bounds = {{double(left), double(top)},
                                      {double(right - left), double(bottom - top)}};
                        out.viewStyle = FourCharCodeToViewStyle(stream.ReadUInt32());
                        out.toolbarVisible = stream.ReadSInt16() != 0;
                    } catch (int) {
                        status = kShortWindowInfo;
                    }
                }
            }
        }
        if (status != 0) {
            // Clears whatever a partial parse left. Legacy style 1 then selects 'Nlsv' and any
            // other readable value 'icnv'; an unreadable one keeps the default.
            out = RovanWindowInfo();
            int16_t legacyStyle = 0;
            if (container.GetPropertyAsInt16('olvs', legacyStyle, true) == 0)
                out.viewStyle = legacyStyle == 1 ? 'Nlsv' : 'icnv';
        } else {
            int16_t height = 0;
            out.viewHeight = container.GetPropertyAsInt16('fwvh', height, true) == 0 ? height : -1;
        }
        TUIPolicyManager::AdjustWindowInfoForNode(out, container);
    }
    // Comes last so that it also replaces a 'none' left by the policy adjustment.
    if (out.viewStyle == 'none' && defaultToIconView) out.viewStyle = 'icnv';
}

// The result reports only a change of sort order; other settings may have changed when it is
// false.
bool TNodeSettings::GetIconBrowserSettings(const TRENode&, Browser::IIconBrowserSettings& settings) {
    TSettingsDict options;
    StandardViewOptions::GetBrowserStandardViewOptions('icnv', options);
    const TSortBy before = settings.GetIconSortBy();
    options >> settings;
    return settings.GetIconSortBy() != before;
}

bool TNodeSettings::GetListBrowserSettings(const TRENode&, Browser::TListBrowserSettings& settings) {
    TSettingsDict options;
    StandardViewOptions::GetBrowserStandardViewOptions('Nlsv', options);
    const TSortBy before = settings.fSortColumn;
    StandardViewOptions::CopySettingsFrom(options, settings);
    return settings.fSortColumn != before;
}

OSStatus TNodeSettings::SetUseCustomIconViewOptions(const TRENode& node, bool value) {
    return node.SetPropertyAsBool('ICVO', value, true);
}

OSStatus TNodeSettings::SetUseCustomListViewOptions(const TRENode& node, bool value) {
    return node.SetPropertyAsBool('LSVO', value, true);
}

// Answers kNoNode and writes nothing without a browsing container; otherwise the status is that of
// the property write.
OSStatus TNodeSettings::SetBrowseWithCustomViewStyle(const TRENode& node, bool value) {
    TRENode container = node.GetContainerNodeForBrowsing(false);
    if (!container) return kNoNode;
    return container.SetPropertyAsBool('bRsV', value, true);
}

OSStatus TNodeSettings::SetViewStyleVersion(const TRENode& node, int32_t version) {
    TRENode container = node.GetContainerNodeForBrowsing(false);
    if (!container) return kNoNode;
    return container.SetPropertyAsInt32('vSrn', version);
}
