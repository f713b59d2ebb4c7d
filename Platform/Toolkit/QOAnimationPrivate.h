// Internal to the layer and animation files: completion groups and transaction handles.
#pragma once

#include "Platform/Toolkit/QOAnimation.h"
#include "Platform/Toolkit/QOAnimationEngine.h"

#include <functional>
#include <memory>
#include <vector>

namespace qo_anim {

// What a transaction or an animation context group waits for before its completion runs: the
// animations and driver runs started while it was open.
struct CompletionGroup {
    size_t pending = 0;
    bool closed = false;
    bool fired = false;
    // Transactions run an empty completion at the end of the run-loop turn; context groups at
    // once.
    bool deferWhenEmpty = false;
    std::function<void()> completion;
};

// Makes a group current (innermost) / no longer current, and marks it closed: its completion
// runs once nothing it waits for is left.
void CompletionGroupPush(const std::shared_ptr<CompletionGroup>& group);
void CompletionGroupClose(const std::shared_ptr<CompletionGroup>& group);

// Transactions by handle (the animation context keeps the one it opened).
using TransactionHandle = uint64_t;
TransactionHandle TransactionBegin();
// Commits the transaction of the handle wherever it lies on the stack.
void TransactionCommit(TransactionHandle handle);
void TransactionSetDuration(TransactionHandle handle, QOTimeInterval duration);
void TransactionSetTimingFunction(TransactionHandle handle, QOMediaTimingFunction* function);
// The duration an implicit animation takes now, and whether an explicit 0 was set.
QOTimeInterval CurrentImplicitDuration();
QOMediaTimingFunction* CurrentImplicitTimingFunction();

} // namespace qo_anim
