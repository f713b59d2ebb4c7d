// The icons of the sidebar's well-known items: each four-character item code maps to the system
// icon codes (creator and type; 0 and 0 for none) and the symbol image that stand for it.
#pragma once

#include "Shared/Tavin/GSSymbols.h"

#include <cstdint>

// A well-known sidebar item's four-character code; 0 means none.
using TWellKnownSidebarItem = uint32_t;

// A sidebar image's identity: a system icon by creator and type code, and a symbol image.
struct TSidebarIconIdentifier {
    uint32_t creator = 0;
    uint32_t type = 0;
    GSSymbolID symbol = kGSSymbolNone;
    friend bool operator==(const TSidebarIconIdentifier&, const TSidebarIconIdentifier&) = default;
};

// The icon of the item; a code the table does not know gives the generic sidebar icon.
TSidebarIconIdentifier WellKnownSidebarIcon(TWellKnownSidebarItem item);
