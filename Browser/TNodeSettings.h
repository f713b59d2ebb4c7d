// Per-folder and per-item settings kept as node properties, in the stored formats of the node
// layer: an item's icon-view position ('Iloc', 16 bytes big-endian), a folder's window
// information ('fwi0', read only), and the flags that say whether a folder uses its own view
// options or view style. Positions reach the library only in bulk; single writes are encoded and
// passed on, and the node layer keeps nothing of them.
//
// No state and no locks: every operation is a class operation on a node.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeTypes.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOGeometry.h"
#include "Shared/TViewStyle.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Browser {
class IIconBrowserSettings;
class TListBrowserSettings;
} // namespace Browser

// A folder's window information. Defaults: the zero rectangle, 'none', toolbar shown, height -1.
struct RovanWindowInfo {
    QORect bounds;
    TViewStyle viewStyle = 'none';
    bool toolbarVisible = true;
    int16_t viewHeight = -1;
};

// The minimum length of a stored 'fwi0'.
extern uint32_t kRovanWindowInfoPropertySize;

// Reads big-endian values from a buffer the caller owns; a read past the end throws -1 (int).
class ByteReadStream {
public:
    ByteReadStream(const void* data, size_t length)
        : fCursor(static_cast<const uint8_t*>(data)), fEnd(static_cast<const uint8_t*>(data) + length) {}
    int16_t ReadSInt16();
    uint32_t ReadUInt32();

private:
    const uint8_t* fCursor;
    const uint8_t* fEnd;
};

// Collects big-endian values.
class ByteWriteStream {
public:
    explicit ByteWriteStream(size_t capacity) { fBytes.reserve(capacity); }
    ByteWriteStream& operator<<(short value);
    ByteWriteStream& operator<<(unsigned int value);
    const std::vector<uint8_t>& Bytes() const { return fBytes; }

private:
    std::vector<uint8_t> fBytes;
};

class TNodeSettings {
public:
    TNodeSettings() = delete;

    // The item's position, or an unset record. A legacy 'oloc' position is converted once.
    static void GetSpatialData(const TRENode& node, IconSpatialData& out);
    static void SetSpatialData(const TRENode& node, const IconSpatialData& record, bool inMemoryOnly);
    // One record per item, in item order, read with one library call for the batch.
    static void GetBulkSpatialData(const TRENode& container, const TRENodeVector& items,
                                   std::vector<IconSpatialData>& out);
    // `records` holds one record per item, in the same order.
    static void SetBulkSpatialData(const TRENode& container, const TRENodeVector& items,
                                   const std::vector<IconSpatialData>& records, bool inMemoryOnly);

    static void GetRovanWindowInfo(const TRENode& node, RovanWindowInfo& out, bool defaultToIconView);

    // The global options applied to the record; whether its sort key changed.
    static bool GetIconBrowserSettings(const TRENode& node, Browser::IIconBrowserSettings& settings);
    static bool GetListBrowserSettings(const TRENode& node, Browser::TListBrowserSettings& settings);

    static OSStatus SetUseCustomIconViewOptions(const TRENode& node, bool value);
    static bool GetUseCustomIconViewOptions(const TRENode&) { return false; }
    static OSStatus SetUseCustomListViewOptions(const TRENode& node, bool value);
    static bool GetUseCustomListViewOptions(const TRENode&) { return false; }
    static OSStatus SetBrowseWithCustomViewStyle(const TRENode& node, bool value);
    static OSStatus SetViewStyleVersion(const TRENode& node, int32_t version);
};

// The node that holds an item's position (the item itself until the program's aggregate folders
// exist as custom nodes).
const TRENode& MapToBulkFetchNode(const TRENode& item);
// Whether the container's items may need mapping: the home folder and the startup disk.
bool NodeContentsMayNeedMapToBulkFetchNode(const TRENode& container);
