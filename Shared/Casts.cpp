#include "Shared/Casts.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The platform's public panel classes as the class registry held them at one generation (the
// toolkit may register them after start-up). Immutable once published.
struct PanelClasses {
    uint64_t generation = 0;
    const QOClass* savePanel = nullptr;
    const QOClass* openPanel = nullptr;
};

std::atomic<const PanelClasses*> gPanels{nullptr};

// Looks the two classes up again. The tables looked up before stay: a caller on another thread
// may still be reading one.
[[gnu::noinline]] const PanelClasses& LookUpPanelClasses(uint64_t generation) {
    static std::mutex sLock;
    static std::vector<std::unique_ptr<PanelClasses>> sTables;
    std::lock_guard<std::mutex> hold(sLock);
    const PanelClasses* current = gPanels.load(std::memory_order_acquire);
    if (current && current->generation == generation) return *current;
    auto made = std::make_unique<PanelClasses>();
    made->generation = generation;
    made->savePanel = QOClass::Lookup("QOSavePanel");
    made->openPanel = QOClass::Lookup("QOOpenPanel");
    gPanels.store(made.get(), std::memory_order_release);
    sTables.push_back(std::move(made));
    return *sTables.back();
}

// The classes as of the registry's current generation: two atomic loads while it stays.
const PanelClasses& CurrentPanelClasses() {
    uint64_t generation = QOClass::RegistryGeneration();
    const PanelClasses* panels = gPanels.load(std::memory_order_acquire);
    if (panels && panels->generation == generation) return *panels;
    return LookUpPanelClasses(generation);
}

// The toolkit may implement a panel with a private class that does not descend from the public
// one; such a window must still count as a save or open panel.
bool IsKindOfPrivateClass(const QOObject* object, const QOClass* privateClass) {
    return privateClass && object->isKindOfClass(privateClass);
}

} // namespace

bool IsKindOfClass(const QOObject* object, const QOClass* cls) {
    if (!object || !cls) return false;
    if (object->isKindOfClass(cls)) return true;
    const PanelClasses& panels = CurrentPanelClasses();
    if (cls == panels.savePanel) {
        // The private class is looked up once, the first time this step runs, and kept for the
        // life of the process; a missing class is remembered as null.
        static const QOClass* const sLocalSavePanelClass = QOClass::Lookup("QOLocalSavePanel");
        return IsKindOfPrivateClass(object, sLocalSavePanelClass);
    }
    if (cls == panels.openPanel) {
        static const QOClass* const sLocalOpenPanelClass = QOClass::Lookup("QOLocalOpenPanel");
        return IsKindOfPrivateClass(object, sLocalOpenPanelClass);
    }
    return false;
}
