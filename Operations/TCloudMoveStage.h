// The cloud stage of a move: the moved items sorted by what the move does to them in the cloud
// drive and to their sharing, which decides the question TNodeOperations::Move asks before the
// file manager moves them (GetStringsForMovingOutOfTheCloud). Main thread, as the move.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Shared/TString.h"

#include <cstddef>

// Each list in the order of the moved items. Destination outside the cloud drive: A the cloud
// items the user does not share (all of them without a destination), B those the user shares.
// Destination inside: C the items whose sharing changes, D the folders among them, E items inside
// a shared folder (not its top) going where nothing is shared, F items the user shares that cannot
// keep their sharing there, G items holding items the user shares that would lose it.
struct TCloudMoveLists {
    TRENodeVector a, b, c, d, e, f, g;
    // The items of C that contain shared items.
    size_t containingShared = 0;
    // The display name of the top of the destination's share, else of the destination.
    TString shareName;
    bool destinationSharedByMe = false;
};

// Sorts the items moved into `destination` (may be nil) into the lists; answers whether the move
// must ask first. Each cloud predicate is asked at most once per item.
bool SortItemsForCloudMove(const TRENode& destination, const TRENodeVector& nodes, TCloudMoveLists& lists);
