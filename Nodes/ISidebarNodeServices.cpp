/*
 * Holds one process-wide pointer to the registered answers and puts null-tolerant free functions
 * in front of it. Each function loads the atomic pointer once into a local, so the null test and
 * the call use the same object even if a registration happens in between.
 */
#include "Nodes/ISidebarNodeServices.h"

#include <atomic>

namespace {

std::atomic<const ISidebarNodeServices*> gSidebarServices{nullptr};

} // namespace

void ISidebarNodeServices::Register(const ISidebarNodeServices* services) {
    gSidebarServices.store(services);
}

const ISidebarNodeServices* ISidebarNodeServices::Registered() {
    return gSidebarServices.load();
}

bool SidebarNodeServices::IsNimbraSidebarEntry(const TRENode& node) {
    const ISidebarNodeServices* services = ISidebarNodeServices::Registered();
    return services && services->IsNimbraSidebarEntry(node);
}

bool SidebarNodeServices::IsStorlinkSidebarEntry(const TRENode& node) {
    const ISidebarNodeServices* services = ISidebarNodeServices::Registered();
    return services && services->IsStorlinkSidebarEntry(node);
}

TQORef<QOImage> SidebarNodeServices::SidebarIconForFolder(const TRENode& folder) {
    const ISidebarNodeServices* services = ISidebarNodeServices::Registered();
    return services ? services->SidebarIconForFolder(folder) : TQORef<QOImage>();
}
