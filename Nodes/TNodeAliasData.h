// A node's alias record in its flattened form, as the stored view settings keep it (a folder's
// background picture, the icon settings' alias data).
#pragma once

#include "Nodes/TRENode.h"

// The node's alias record, flattened (owned by the caller); null for the nil node or on failure.
KFDataRef CreateAliasDataFromNode(const TRENode& node);
// Flattens an alias record into new data; null for a null record.
KFDataRef CopyAliasDataFromAliasHandle(KFDataRef alias);
// A new alias record from flattened data; null for null or empty data.
KFDataRef CopyAliasHandleFromAliasData(KFDataRef data);
