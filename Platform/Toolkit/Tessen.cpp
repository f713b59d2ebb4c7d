/*
 * Answers queries and changes about a drag by finding its QODragState from the drag number on each
 * call; no state is held between calls. Lookups go through one helper, which yields null for an
 * unknown number, and the public functions turn that into kTessenUnknownDragErr. Where an out
 * pointer is required, it is checked before the lookup. A process-wide test override for the drop
 * location sits beside the per-drag state.
 */
#include "Platform/Toolkit/Tessen.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Toolkit/QODraggingPrivate.h"

namespace {

// Zero means no override, so a test cannot force a location of 0.
OSType& TessenTestingDropLocation() {
    static OSType sLocation = 0;
    return sLocation;
}

QODragState* TessenFindDrag(TessenDragRef drag) {
    QO_DEBUG_CHECK(QOIsMainThread(), "the drag framework lives on the main thread");
    return QODragState::Find(drag);
}

} // namespace

// Each null out pointer is skipped, and for an unknown drag none of the outputs is written.
OSStatus TessenGetModifiers(TessenDragRef drag, uint32_t* outCurrent, uint32_t* outMouseDown,
                            uint32_t* outMouseUp) {
    QODragState* state = TessenFindDrag(drag);
    if (!state) return kTessenUnknownDragErr;
    if (outCurrent) *outCurrent = static_cast<uint32_t>(state->currentFlags());
    if (outMouseDown) *outMouseDown = static_cast<uint32_t>(state->mouseDownFlags());
    if (outMouseUp) *outMouseUp = static_cast<uint32_t>(state->mouseUpFlags());
    return kTessenNoErr;
}

// A null out pointer gives kTessenParamErr even if the drag is unknown too; on either error
// nothing is written.
OSStatus TessenGetAllowableActions(TessenDragRef drag, QODragOperation* outActions) {
    if (!outActions) return kTessenParamErr;
    QODragState* state = TessenFindDrag(drag);
    if (!state) return kTessenUnknownDragErr;
    *outActions = state->allowableActions();
    return kTessenNoErr;
}

OSStatus TessenSetDropActions(TessenDragRef drag, QODragOperation actions) {
    QODragState* state = TessenFindDrag(drag);
    if (!state) return kTessenUnknownDragErr;
    state->setDropActions(actions);
    return kTessenNoErr;
}

OSStatus TessenGetPasteboardRef(TessenDragRef drag, QOPasteboardRef* outPasteboard) {
    if (!outPasteboard) return kTessenParamErr;
    QODragState* state = TessenFindDrag(drag);
    if (!state) return kTessenUnknownDragErr;
    *outPasteboard = state->draggingPasteboard();
    return kTessenNoErr;
}

OSStatus TessenGetAttributes(TessenDragRef drag, uint32_t* outAttributes) {
    if (!outAttributes) return kTessenParamErr;
    QODragState* state = TessenFindDrag(drag);
    if (!state) return kTessenUnknownDragErr;
    const uint32_t attributes = state->beganHere() ? uint32_t(kTessenDragInsideSenderApplication) : 0u;
    *outAttributes = attributes;
    return kTessenNoErr;
}

// A nonzero test override wins over the drag's own location: with 'trsh' set for testing, each
// known drag answers 'trsh', while an unknown one still fails.
OSStatus TessenGetStandardDropLocation(TessenDragRef drag, OSType* outLocation) {
    if (!outLocation) return kTessenParamErr;
    QODragState* state = TessenFindDrag(drag);
    if (!state) return kTessenUnknownDragErr;
    *outLocation = TessenTestingDropLocation() ? TessenTestingDropLocation() : state->standardDropLocation();
    return kTessenNoErr;
}

// Stores the drag's own location, which stays hidden while a test override is set and shows again
// once that is back to 0.
OSStatus TessenSetStandardDropLocation(TessenDragRef drag, OSType location) {
    QODragState* state = TessenFindDrag(drag);
    if (!state) return kTessenUnknownDragErr;
    state->setStandardDropLocation(location);
    return kTessenNoErr;
}

OSStatus TessenChangeBehaviors(TessenDragRef drag, uint32_t setBehaviors, uint32_t clearBehaviors) {
    QODragState* state = TessenFindDrag(drag);
    if (!state) return kTessenUnknownDragErr;
    state->changeBehaviors(setBehaviors, clearBehaviors);
    return kTessenNoErr;
}

// No launcher bar shows a Trash during drags here: a known drag is accepted and nothing drawn.
OSStatus TessenSetTrashDrawProc(TessenDragRef drag, TessenTrashDrawProc proc, void* context) {
    (void)proc;
    (void)context;
    // The lookup serves only to pick the result code; proc is never called and context is not
    // kept.
    return TessenFindDrag(drag) ? kTessenNoErr : kTessenUnknownDragErr;
}

OSStatus TessenSetTrashLabel(TessenDragRef drag, const QOString* label) {
    (void)label;
    return TessenFindDrag(drag) ? kTessenNoErr : kTessenUnknownDragErr;
}

// The override is not tied to a drag and lasts until changed, so a test has to set it back to 0 or
// later drags will see it.
void TessenSetStandardDropLocationForTesting(OSType location) {
    TessenTestingDropLocation() = location;
}
