// What the alias resolution reports back: one callable for a resolved alias (the alias, the
// placeholder node given while the resolution ran, the target) and one for a failure (the
// status, the alias, the placeholder). Either may be empty; both are move-only.
#pragma once

#include "Nodes/TRENode.h"
#include "Shared/unique_function.h"

#include <cstdint>
#include <memory>

struct TAliasResolutionCallback {
    using Resolved =
        rstd::unique_function<void(const TRENode& alias, const TRENode& placeholder, const TRENode& target)>;
    using Failed =
        rstd::unique_function<void(int32_t status, const TRENode& alias, const TRENode& placeholder)>;

    Resolved onResolved;
    Failed onFailed;

    bool empty() const { return !onResolved && !onFailed; }
};

// The origin of items an operation makes (where a window opened for them zooms from). Custom
// nodes hand it on unchanged.
class ISpawnOrigin {
public:
    virtual ~ISpawnOrigin() = default;
};
