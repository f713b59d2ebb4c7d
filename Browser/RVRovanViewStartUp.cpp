/*
 * Starts slow preparations on background threads at construction and waits for them at
 * destruction, so the object's lifetime bounds the work.
 */
#include "Public/RVRovanViewStartUp.h"

#include "Browser/DataSource/TRENodeComparator.h"
#include "Platform/Graphics/PVIconTheme.h"
#include "Platform/Text/QOCollator.h"
#include "Shared/ICollator.h"

#include <functional>

RVRovanViewStartUp::RVRovanViewStartUp() {
    QOCollatorReadEnvironment();
    // An empty function means there is no icon work, and no thread is started for it.
    if (std::function<void()> icons = PVIconTheme::PrepareShared(PVIconTheme::EnvironmentIconFolders(),
                                                                 PVIconTheme::EnvironmentThemeName()))
        fThreads.emplace_back(std::move(icons));
    fThreads.emplace_back([] {
        TSystemLocaleCollator::PrepareFullComparison(false, true);
        TRENodeComparator::PrepareNameComparison();
    });
}

RVRovanViewStartUp::~RVRovanViewStartUp() {
    // Destroying a std::thread that is still joinable terminates the process.
    for (std::thread& thread : fThreads)
        thread.join();
}
