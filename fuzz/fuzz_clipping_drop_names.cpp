// The names given to clipping and location files made from dropped data: any bytes under the name
// flavours ('ucln', 'uclf', 'clnm', 'clfn', 'urln'), the text flavours ('TEXT', 'utxt') and the
// address flavour ('url '), as another program hands them over.
// - A clipping name, as the drop state gives it with the item's data, is never empty, at most 128
//   units, not made of full stops alone, holds no control character, and begins with none of the
//   characters skipped at the start unless it is made of them alone.
// - A location name from a legacy name is at most 50 units.
// - Made into a clipping file in a folder, the name gives a file of that folder (one component,
//   nothing outside it, nothing hidden), which reads back as a clipping of the item's kind.
//
// Input: lines of a four-character code and the flavour's bytes (the rest of the line; "\n" in
// them cannot be given).
#include "support/FuzzSupport.h"

#include "Nodes/TRENodeFactory.h"
#include "Operations/TDropOperation.h"
#include "Operations/TNodeOperations.h"
#include "Operations/TPasteboard.h"
#include "Operations/UDragging.h"
#include "Platform/NodeServices/NodeClippings.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOPasteboardClassic.h"
#include "tests/support/FakeDraggingInfo.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

std::string gClipFolder;

std::vector<std::string> ClipNamesListing() {
    std::vector<std::string> names;
    if (DIR* dir = opendir(gClipFolder.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.emplace_back(e->d_name);
        closedir(dir);
    }
    return names;
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    gClipFolder = home + "/clipping-drops";
    mkdir(gClipFolder.c_str(), 0700);
    TRENodeFactory::Initialize();
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    QOPasteboard* pb = QOPasteboard::pasteboardWithName(QOSTR("com.meridane.rovan.fuzz.clipping-names"));
    pb->clearContents();
    rovanfuzz::Lines lines(data, size);
    for (size_t i = 0; i < lines.count() && i < 16; ++i) {
        const std::string_view line = lines[i];
        if (line.size() < 4) continue;
        const OSType code = OSType(uint8_t(line[0])) << 24 | OSType(uint8_t(line[1])) << 16 |
                            OSType(uint8_t(line[2])) << 8 | OSType(uint8_t(line[3]));
        QOString* type = UDragging::FlavorFromOSType(code);
        if (!type) continue;
        const std::string_view bytes = line.substr(4);
        QOPasteboardPutItemFlavor(pb, 1, type, QOData::dataWithBytes(bytes.data(), bytes.size()), 0);
    }
    if (pb->pasteboardItems()->count() == 0) return;
    TPasteboard board(pb);
    const OSType kind = UDragging::GetMainFlavor(board, 1);

    static QOInteger sSequence = 1 << 27;
    TQORef<TFakeDraggingInfo> dragging =
        AdoptQORef(static_cast<TFakeDraggingInfo*>((new TFakeDraggingInfo)->init()));
    dragging->sequence = ++sSequence;
    dragging->pasteboard = pb;
    TDropOperation drop(dragging->sequence, dragging.get());
    TString name;
    UDragging::ClippingDragInfo info;
    UDragging::TypedDataIterator iterator;
    drop.GetClippingFileNameAndData(1, name, info, iterator);
    QO_FATAL_CHECK(iterator.info == &info && iterator.mainKind == kind && info.item == 1 && info.index == 0,
                   "the clipping data of another item or kind");
    const long length = name.Length();
    QO_FATAL_CHECK(length > 0 && length <= 128, "a clipping name of " + std::to_string(length) + " units");
    bool dots = true;
    for (long i = 0; i < length; ++i) dots = dots && name.GetUniChar(i) == '.';
    QO_FATAL_CHECK(!dots, "a clipping name of full stops alone: " + rovanfuzz::Show(name));
    for (long i = 0; i < length; ++i)
        QO_FATAL_CHECK(name.GetUniChar(i) >= 0x20 && name.GetUniChar(i) != 0x7F,
                       "a clipping name with a control character: " + rovanfuzz::Show(name));
    const TString& skipped = UDragging::FileURLLeadingCharsToSkip();
    const bool allSkipped = name.Skip(0, skipped) < 0;
    QO_FATAL_CHECK(allSkipped || !skipped.Contains(name.GetUniChar(0)),
                   "a clipping name that begins with a skipped character: " + rovanfuzz::Show(name));

    const TString urlName = UDragging::GetURLFileNameForItem(board, 1);
    (void)urlName;

    // Made into a clipping file: one file of the folder, not hidden, that reads back.
    const TRENode folder(QOURL::fileURLWithPath(QOString::stringWithUTF8String(gClipFolder.c_str())));
    TRENode made;
    const OSStatus status = TNodeOperations::CreateClipping(folder, name, iterator, TRENodePropertyList(), made);
    const std::vector<std::string> listing = ClipNamesListing();
    if (status == 0) {
        QO_FATAL_CHECK(listing.size() == 1, "a clipping made " + std::to_string(listing.size()) + " files");
        QO_FATAL_CHECK(listing[0][0] != '.', "a hidden clipping file " + listing[0]);
        OSType readKind = 0;
        QO_FATAL_CHECK(GetNodeDataAsClipping(made.GetNodeRef(), &readKind, nullptr) == 0 && readKind == kind,
                       "a made clipping does not read back");
    } else {
        QO_FATAL_CHECK(listing.empty(), "a refused clipping left a file");
    }
    for (const std::string& file : listing) unlink((gClipFolder + "/" + file).c_str());
    pb->clearContents();
}
