#include "Platform/RunLoop/QOThread.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace {

// The answer of QOIsMainThread is cached per thread; a fork makes the forking thread the child's
// first thread, so the cache is keyed by a generation that the child handler bumps.
std::atomic<unsigned> gForkGeneration{1};

struct MainThreadCache {
    unsigned generation = 0;
    bool isMain = false;
};
// Asked on every main-thread post: initial-exec, so reading it is no call into the dynamic loader.
[[gnu::tls_model("initial-exec")]] thread_local MainThreadCache tMainThreadCache;

void BumpForkGeneration() {
    gForkGeneration.fetch_add(1, std::memory_order_relaxed);
}

const bool kAtForkRegistered = [] {
    pthread_atfork(nullptr, nullptr, &BumpForkGeneration);
    return true;
}();

std::atomic<int32_t> gProcessorOverride{0};

} // namespace

bool QOIsMainThread() {
    MainThreadCache& cache = tMainThreadCache;
    unsigned gen = gForkGeneration.load(std::memory_order_relaxed);
    if (cache.generation != gen) {
        cache.isMain = static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
        cache.generation = gen;
    }
    return cache.isMain;
}

int32_t QOThreadCreate(bool joinable, void* (*entry)(void*), void* argument, QOThreadID* outThread) {
    (void)kAtForkRegistered;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (!joinable) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread{};
    int err = pthread_create(&thread, &attr, entry, argument);
    pthread_attr_destroy(&attr);
    if (outThread) *outThread = err == 0 ? thread : pthread_t{};
    return err;
}

bool QOReadActiveProcessorCount(int32_t* outCount) {
    int32_t forced = gProcessorOverride.load(std::memory_order_relaxed);
    if (forced < 0) return false;
    if (forced > 0) {
        if (outCount) *outCount = forced;
        return true;
    }
    // The affinity mask of the process (its first thread), read once: it is not expected to change
    // under a running browser, and the pool asks on every submission.
    static const int32_t sCount = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(getpid(), sizeof set, &set) != 0) return int32_t(-1);
        return static_cast<int32_t>(CPU_COUNT(&set));
    }();
    if (sCount < 0) return false;
    if (outCount) *outCount = sCount;
    return true;
}

int32_t QOActiveProcessorCount() {
    int32_t n = 0;
    if (!QOReadActiveProcessorCount(&n) || n < 2) return 1;
    return n;
}

void QOSetActiveProcessorCountForTesting(int32_t count) {
    gProcessorOverride.store(count, std::memory_order_relaxed);
}
