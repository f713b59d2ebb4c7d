// What searches share: the folders a search runs in, written into a saved-search dictionary, and
// the POSIX paths of nodes.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/KFTypes.h"

#include <cstdint>

class TSearchManager {
public:
    // Sets "CurrentFolderPath" of the dictionary (made, owned by the caller, when the pointer is
    // null) to the folders searched from the folder, replacing an earlier value: the folders an
    // aggregate merges; the live cloud documents folder and the cloud libraries for the live cloud
    // drive; the my-files scope for the Recents search; else the folder's POSIX path (the startup
    // disk's for a nil folder or an empty path).
    static void AddCurrentFolderPathToDictionary(const TRENode& folder, KFMutableDictionaryRef& dictionary);
    // Records the scope the user chose last ("RXLastSearchScope").
    static void SetLastUserSearchScope(uint32_t scope);
    // The scope a new search starts with: "RXDefaultSearchScope", or the scope the user chose
    // last when that is 'SCsp'.
    static uint32_t DefaultScope();
};

// Each node's POSIX path, in node order (+1; empty for no nodes).
KFArrayRef PosixPathsCreate(const TRENodeVector& nodes);
