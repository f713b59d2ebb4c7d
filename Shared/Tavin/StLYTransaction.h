// A scope guard around one layer-animation transaction: it begins with the guard and is
// committed when the guard ends. Main thread only.
#pragma once

#include <functional>

class StLYTransaction {
public:
    // A transaction of zero duration with implicit actions disabled: changes show at once.
    StLYTransaction();
    // A transaction whose completion runs `completion` (none when it is empty); duration and
    // actions stay as they are.
    explicit StLYTransaction(const std::function<void()>& completion);
    ~StLYTransaction();
    StLYTransaction(const StLYTransaction&) = delete;
    StLYTransaction& operator=(const StLYTransaction&) = delete;

    // The current transaction's completion becomes a copy of `completion`; empty clears it.
    static void SetCompletionFunc(const std::function<void()>& completion);
};
