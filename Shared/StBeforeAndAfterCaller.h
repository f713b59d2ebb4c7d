// StBeforeAndAfterCaller: a scope guard that calls one function when it is built and another when
// it ends, for a count held across a scope (one count of the counted set-up, for example).
#pragma once

class StBeforeAndAfterCaller {
public:
    StBeforeAndAfterCaller(void (*before)(), void (*after)()) : fAfter(after) {
        if (before) before();
    }
    ~StBeforeAndAfterCaller() {
        if (fAfter) fAfter();
    }
    StBeforeAndAfterCaller(const StBeforeAndAfterCaller&) = delete;
    StBeforeAndAfterCaller& operator=(const StBeforeAndAfterCaller&) = delete;

private:
    void (*fAfter)();
};
