#include "Platform/Object/QOModule.h"

#include <dlfcn.h>

void* QOLoadModule(const char* path) {
    if (!path || !*path) return nullptr;
    // RTLD_NOW: a module whose symbols do not all resolve is refused instead of failing at its
    // first call. The handle is kept for the process (never dlclose'd).
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
