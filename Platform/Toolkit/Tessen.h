// The private drag framework: per-drag state that the public dragging objects do not expose,
// addressed by the drag's number (the dragging info's sequence number). It answers for drags
// this process began (QODraggingSession) and for drags the window backend reports over our
// windows (QODraggingBackend.h), from the moment a session begins or a drag enters until the
// next drag of its kind replaces it; an unknown number fails with kTessenUnknownDragErr.
//
// There is no launcher bar on this platform: the Trash image, label and behaviour calls accept
// a known drag and change nothing, and the standard drop location is 'unkn' unless a test sets
// another. Main thread only.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QODraggingInfo.h"
#include "Platform/Toolkit/QOPasteboardClassic.h"

#include <cstdint>

class QOString;

using OSType = uint32_t;
using TessenDragRef = QOInteger;

enum : OSStatus {
    kTessenNoErr = 0,
    kTessenParamErr = -50,
    kTessenUnknownDragErr = -1850,
};

// Attribute bits of a drag.
enum : uint32_t {
    kTessenDragInsideSenderApplication = 0x2, // the drag began in this process
};

// Behaviour bits of TessenChangeBehaviors.
enum : uint32_t {
    kTessenBehaviorNone = 0,
    kTessenBehaviorDontHideWindowOnDrop = 0x8,
};

// Standard drop locations.
enum : OSType {
    kTessenDropLocationUnknown = 'unkn',
    kTessenDropLocationTrash = 'trsh',
};

// The modifier bits of the drag now, at its mouse-down and at its mouse-up (0 until the drop),
// in the toolkit's flag layout after the drag's mapping: Shift gives Command (bit 20), the
// Control key Option (bit 19). Any out pointer may be null.
OSStatus TessenGetModifiers(TessenDragRef drag, uint32_t* outCurrent, uint32_t* outMouseDown,
                            uint32_t* outMouseUp);
// The operations the source allows: the source's own mask for its context for a drag begun
// here, the offered actions of the other program otherwise.
OSStatus TessenGetAllowableActions(TessenDragRef drag, QODragOperation* outActions);
// The operation the drop reports to its source (0: none took place), replacing the one the
// destination answered.
OSStatus TessenSetDropActions(TessenDragRef drag, QODragOperation actions);
// The drag's pasteboard (not retained).
OSStatus TessenGetPasteboardRef(TessenDragRef drag, QOPasteboardRef* outPasteboard);
OSStatus TessenGetAttributes(TessenDragRef drag, uint32_t* outAttributes);
// Where the drag was dropped outside any window: 'unkn' (or the location a test set).
OSStatus TessenGetStandardDropLocation(TessenDragRef drag, OSType* outLocation);
OSStatus TessenSetStandardDropLocation(TessenDragRef drag, OSType location);
OSStatus TessenChangeBehaviors(TessenDragRef drag, uint32_t setBehaviors, uint32_t clearBehaviors);
using TessenTrashDrawProc = void (*)(TessenDragRef drag, void* context);
OSStatus TessenSetTrashDrawProc(TessenDragRef drag, TessenTrashDrawProc proc, void* context);
OSStatus TessenSetTrashLabel(TessenDragRef drag, const QOString* label);

// For tests: the standard drop location every known drag answers (0: back to each drag's own).
void TessenSetStandardDropLocationForTesting(OSType location);
