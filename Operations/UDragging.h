// Small pieces shared by the drag source and the drop side: the pasteboard types of four-character
// flavours, the drag framework's modifier bits in the classic layout, and the distance the mouse
// must move before a press becomes a drag.
//
// Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Operations/TPasteboard.h"
#include "Shared/TString.h"

#include <cstdint>
#include <vector>

class QOString;

using OSType = uint32_t;
// The private drag framework's reference of a drag: its dragging info's sequence number.
using TessenDragRef = QOInteger;

// One datum of a clipping: a four-character type and its bytes.
struct TTypedData {
    OSType type = 0;
    std::vector<uint8_t> data;

    friend bool operator==(const TTypedData&, const TTypedData&) = default;
};

// The item of a drag whose flavours a clipping file keeps, and where the iteration stands. The
// pasteboard is held, so the info outlives the value it was made from.
struct TClippingDragInfo {
    TPasteboard pasteboard;
    std::uintptr_t item = 0;
    uint16_t index = 0; // of the next flavour
    uint16_t count = 0; // the item's number of flavours
};

// The typed data of one item, handed to the clipping writer: the info it walks, the item's main
// kind and the operations first, next and dispose.
struct TTypedDataIterator {
    TClippingDragInfo* info = nullptr;
    OSType mainKind = 0;
    bool (*first)(TTypedDataIterator& iterator, TTypedData& record) = nullptr;
    bool (*next)(TTypedDataIterator& iterator, TTypedData& record) = nullptr;
    void (*dispose)(TTypedDataIterator& iterator) = nullptr;
};

class UDragging {
public:
    // The pasteboard type of a four-character flavour: the registry's preferred type for the code
    // as an OSType tag, conforming to plain data. Kept for the life of the process once made (the
    // answer is not retained by the caller). Null for a code that is no four printable ASCII
    // characters; nothing is kept then.
    static QOString* FlavorFromOSType(OSType code);
    // The four-character code of a pasteboard type (its preferred OSType tag); 0 when it has none.
    static OSType OSTypeFromFlavor(const QOString* type);

    // The drag framework's modifier bits (command 20, option 19, control 18, shift 17, caps lock
    // 16, bit 31) in the classic 16-bit layout (0x100, 0x800, 0x1000, 0x200, 0x400, 0x80).
    static uint16_t TessenModifiersToSolenModifiers(uint32_t modifiers);

    // Whether the mouse has moved from the mouse-down point far enough to begin a drag: more than
    // 4 points along either axis.
    static bool CrossedDragThreshold(QOPoint mouseDown, QOPoint current);

    // The image the launcher bar's Trash shows during the drag (a four-character icon type): kept
    // for the drawing procedure, which is handed to the drag framework. The launcher bar gives no
    // Trash drawing context on this platform, so the procedure draws nothing.
    static void SetDragTrashImage(TessenDragRef drag, OSType iconType);
    // The drag framework's behaviour bit 8: the window stays shown on the drop.
    static void SetDontHideWindowOnDrop(TessenDragRef drag);
    // The icon type last given to SetDragTrashImage (0 before).
    static OSType DragTrashImageType();

    // -- Clippings and URL data from drops.
    // The main kinds of an item besides the clipping kinds: a file-system object (the file-URL
    // flavour 'furl'), a promised file.
    static constexpr OSType kFileObjectFlavor = 'hfs ';
    static constexpr OSType kPromisedFileFlavor = 'phfs';
    // The characters a name made from drag data loses at its start: slash, space, tab, line feed,
    // carriage return, form feed, full stop.
    static const TString& FileURLLeadingCharsToSkip();

    // The item's main kind: kFileObjectFlavor, kPromisedFileFlavor, or (walking its flavours in
    // order from 'clpu') 'clpt' for text ('TEXT', 'utxt'), going on, and at once 'clpp' for 'PICT',
    // 'clps' for 'snd ', 'ilge' for 'url '.
    static OSType GetMainFlavor(TPasteboard& pasteboard, std::uintptr_t item);
    // A name from a name flavour of the item: 'ucln' and 'uclf' as UTF-16 without a byte-order
    // mark, others as UTF-8 (or, with allowLegacy and no UTF-8, a length-prefixed name in the
    // legacy encoding); 'ucln' and 'clnm' wrapped in the "N181" text; the leading run of
    // FileURLLeadingCharsToSkip removed unless it is the whole name. `length` is not used.
    static TString GetPossibleFileName(TPasteboard& pasteboard, std::uintptr_t item, long length, const QOString* flavor,
                                       bool allowLegacy);
    // The name of a location file made from the item: its 'uclf', 'urln' or cleaned 'url ' name,
    // else its legacy 'urln' name cut to 50 characters (possibly empty).
    static TString GetURLFileNameForItem(TPasteboard& pasteboard, std::uintptr_t item);
    // The address an item carries: an address item ('ilge') answers its 'url ' text cleaned (or
    // as it stands, scheme 'ilge'); a text item ('clpt') whose 'TEXT' cleans into a URL answers it
    // and, unless noAdd, gains a 'url ' flavour of it. Fills the scheme code and the URL text;
    // false for anything else.
    static bool AddURLFlavorForItem(TPasteboard& pasteboard, std::uintptr_t item, uint32_t& scheme, TString& url,
                                    bool noAdd);
    // The name of a clipping made from the item of that main kind: its name flavours, its text
    // (from 'utxt' at most 28 characters), or the kind's text ("N182" pictures, "N183" text,
    // "N184" sounds); each control character (U+0000 to U+001F, U+007F) a space, the leading run
    // of FileURLLeadingCharsToSkip removed unless it is the whole name; "N180" when that is empty
    // or only full stops; at most 128 characters.
    static TString GetClippingFileNameForItem(TPasteboard& pasteboard, std::uintptr_t item, OSType kind);

    // Typed-data iteration over an item's flavours, for a clipping file.
    using ClippingDragInfo = TClippingDragInfo;
    using TypedDataIterator = TTypedDataIterator;
    // An iterator over the info's item, of the main kind.
    static TypedDataIterator MakeClippingIterator(ClippingDragInfo& info, OSType mainKind);
    // From the first flavour again.
    static bool GetFirstClippingData(TypedDataIterator& iterator, TTypedData& record);
    // The next flavour whose data can be copied and that is neither translated (0x2, 0x100) nor
    // marked not to be saved (0x4); false when none is left.
    static bool GetNextClippingData(TypedDataIterator& iterator, TTypedData& record);
    static void DisposeClippingIter(TypedDataIterator& iterator);
};
