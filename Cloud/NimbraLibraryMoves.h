// Moves into cloud libraries: what the cloud documents library lets move where. The library
// decides by a set of capability bits for an item and a destination; without it every item is
// movable (capability 1). Any thread; the test hooks are set before use.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Object/KFTypes.h"

#include <cstdint>

// The cloud documents library's capability bits for moving the item at `itemURL` into the folder
// at `folderURL` (the folder's URL with the item's last path component appended is what it
// judges); 1 when the library does not answer for the item's URL, which is always here.
uint16_t VTCanMoveURLToURL(KFURLRef itemURL, KFURLRef folderURL);
// Whether the capability bits allow the move: any of 0x192 allows, else any of 0x204 forbids,
// else any of 0x35FB allows; none of them forbids.
bool VTMoveCapabilityAllowsMove(uint16_t capability);
// Whether the library lets the item move into the folder without losing its sharing: the bits
// for the two nodes' URLs, judged as above (a node without URL judges capability 1).
bool VTCanMoveNodeToNode(const TRENode& item, const TRENode& folder);

// Whether a cloud application-library folder takes the dropped item (its application handles the
// item's type): true when the target belongs to no cloud container, which is every target here.
bool AppLibraryNodeAcceptsDrop(const TRENode& target, const TRENode& item);

// Tests: what VTCanMoveURLToURL and VTCanMoveNodeToNode answer instead (null: their own answers).
void SetVTCanMoveURLToURLForTesting(uint16_t (*answer)(KFURLRef itemURL, KFURLRef folderURL));
void SetVTCanMoveNodeToNodeForTesting(bool (*answer)(const TRENode& item, const TRENode& folder));
// Tests: what AppLibraryNodeAcceptsDrop answers instead (null: its own answer).
void SetAppLibraryNodeAcceptsDropForTesting(bool (*answer)(const TRENode& target, const TRENode& item));
