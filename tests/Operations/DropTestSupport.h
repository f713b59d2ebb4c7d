// Drags as a drop target meets them: a pasteboard of items made through the classic interface, and
// the dragging information of a drag from another program (its sequence number is unknown to the
// drag framework, so the drop reads the pasteboard the dragging information names).
#pragma once

#include "Nodes/TRENode.h"
#include "Operations/RV_TRENodePasteboardItem.h"
#include "Operations/UDragging.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOPasteboardClassic.h"
#include "Shared/TRef.h"
#include "tests/support/FakeDraggingInfo.h"

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace droptest {

// One flavour of an item: its pasteboard type and its bytes.
struct Flavor {
    QOString* type;
    std::string bytes;
};
using Item = std::vector<Flavor>;

inline QOString* Code(uint32_t code) {
    return UDragging::FlavorFromOSType(code);
}

inline std::string URLText(const TRENode& node) {
    TQORef<QOURL> url = node.URL();
    return url ? url->absoluteString()->utf8() : std::string();
}

// The item a file manager offers for a file: its file URL.
inline Item FileItem(const TRENode& node) {
    return {{QOPasteboardTypeFileURL, URLText(node)}};
}

// A drag of the items under a sequence number no drag of this process has.
class TTestDrag {
public:
    explicit TTestDrag(const std::vector<Item>& items) {
        static QOInteger sNext = 1 << 20;
        QOPasteboardCreate(nullptr, &fRef);
        for (size_t i = 0; i < items.size(); ++i)
            for (const Flavor& f : items[i])
                Put(i + 1, f);
        fInfo = AdoptQORef(new TFakeDraggingInfo);
        fInfo->sequence = ++sNext;
        fInfo->pasteboard = fRef;
    }
    ~TTestDrag() { QOPasteboardRelease(fRef); }
    TTestDrag(const TTestDrag&) = delete;
    TTestDrag& operator=(const TTestDrag&) = delete;

    // Adds a flavour to the item (a new id adds an item).
    void Put(QOPasteboardItemID item, const Flavor& f, QOPasteboardFlavorFlags flags = 0) {
        TQORef<QOData> data = AdoptQORef(QOData::newWithBytes(f.bytes.data(), f.bytes.size()));
        QOPasteboardPutItemFlavor(fRef, item, f.type, data.get(), flags);
    }

    QOInteger Sequence() const { return fInfo->sequence; }
    TFakeDraggingInfo* Info() const { return fInfo.get(); }
    QOPasteboardRef Pasteboard() const { return fRef; }

private:
    QOPasteboardRef fRef = nullptr;
    TQORef<TFakeDraggingInfo> fInfo;
};


// The mount table line of the root file system (a made-up one when the process's table has none).
inline std::string RootMountLine() {
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);)
        if (line.find(" / / ") != std::string::npos) return line;
    return "1 0 254:1 / / rw - ext4 /dev/vda1 rw";
}

} // namespace droptest
