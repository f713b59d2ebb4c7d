#include "Platform/Object/QOModule.h"

#include <dlfcn.h>

namespace {

void SetModuleError(std::string* reason, const char* fallback) {
    if (!reason) return;
    const char* error = dlerror();
    *reason = error ? error : fallback;
}

} // namespace

void* QOLoadModule(const char* path, std::string* reason) {
    if (!path || !*path) {
        if (reason) *reason = "no module path";
        return nullptr;
    }
    // RTLD_NOW: a module whose symbols do not all resolve is refused instead of failing at its
    // first call. The handle is kept for the process (never dlclose'd).
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) SetModuleError(reason, "the module could not be loaded");
    return module;
}

void* QOModuleFunction(void* module, const char* name, std::string* reason) {
    if (!module || !name || !*name) {
        if (reason) *reason = "no module or no function name";
        return nullptr;
    }
    dlerror();
    void* function = dlsym(module, name);
    if (!function) SetModuleError(reason, "the module defines no such function");
    return function;
}
