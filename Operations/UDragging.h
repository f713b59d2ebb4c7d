// Small pieces shared by the drag source and the drop side: the pasteboard types of four-character
// flavours, the drag framework's modifier bits in the classic layout, and the distance the mouse
// must move before a press becomes a drag.
//
// Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"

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
};
