// Whether a folder is disclosed in the list: remembered per folder in its node property 'fdsc'
// and restored whenever the list shows the folder again.
#pragma once

#include "Nodes/TRENode.h"

#include <cstdint>

// The node property holding a folder's disclosed state (boolean).
inline constexpr uint32_t kListDisclosedPropertyCode = 'fdsc';

// A folder that is not an alias, or a cloud-library folder, whose 'fdsc' reads true; a failing
// read counts as not disclosed.
bool IsNodeDisclosed(const TRENode& node);
