/*
 * Looks up two preview classes by name and caches each one in its own function-local static. The
 * two lookup functions can turn from null to a class when the service appears later, while the
 * availability answer is fixed by its first call.
 */
#include "Nodes/OptivAvailable.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Preview/OVThumbnailGenerator.h"

#include <atomic>
#include <mutex>

namespace {

// One class of the service: found by name once the service answers, then kept.
class ServiceClass {
public:
    explicit ServiceClass(const char* name, const char* loader) : fName(name), fLoader(loader) {}
    QOClass* Get() {
        if (fLoaded.load(std::memory_order_acquire)) return fClass.load(std::memory_order_acquire);
        if (!OVPreviewServiceIsAvailable()) return nullptr; // tried again next time
        QOClass* cls = QOClass::Lookup(fName);
        QO_DEBUG_CHECK(cls != nullptr, fLoader);
        // The class is stored before the flag, and the flag is read with acquire, so a thread that
        // sees the flag set also sees the class. Threads racing here merely repeat the same
        // lookup.
        fClass.store(cls, std::memory_order_release);
        fLoaded.store(true, std::memory_order_release);
        return cls;
    }

private:
    const char* fName;
    const char* fLoader;
    std::atomic<QOClass*> fClass{nullptr};
    std::atomic<bool> fLoaded{false};
};

ServiceClass& GeneratorClass() {
    static ServiceClass sClass("OVThumbnailGenerator", "Class initOVThumbnailGenerator()");
    return sClass;
}

ServiceClass& RequestClass() {
    static ServiceClass sClass("OVThumbnailGenerationRequest", "Class initOVThumbnailGenerationRequest()");
    return sClass;
}

} // namespace

QOClass* initOVThumbnailGenerator() {
    return GeneratorClass().Get();
}

QOClass* initOVThumbnailGenerationRequest() {
    return RequestClass().Get();
}

bool OptivAvailable() {
    static std::once_flag sOnce;
    static bool sAvailable = false;
    // Concurrent first callers wait here until the one lookup is done, so none reads the answer
    // early.
    std::call_once(sOnce, [] { sAvailable = initOVThumbnailGenerator() != nullptr; });
    return sAvailable;
}
