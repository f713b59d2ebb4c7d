// Group-by codes: a grouping is a four-character code inside the program (0: no grouping) and a
// fixed English name in stored view settings. Names match exactly (case and spaces count); the
// legacy name "Folder" reads as 'kind' and is never written. Safe from any thread.
#pragma once

#include "Platform/Object/KFTypes.h"

#include <cstdint>

using TGroupBy = uint32_t;

// The code of a stored name: 0 for a nil, empty or unknown name.
TGroupBy GroupByStringToGroupBy(KFStringRef name);
// The stored name of a code; a code outside the table gives "None".
KFStringRef GroupByToGroupByString(TGroupBy code);
// The node property a grouping reads: the code itself.
inline uint32_t GroupByToProperty(TGroupBy code) {
    return code;
}
