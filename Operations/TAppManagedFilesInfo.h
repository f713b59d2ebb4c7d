// TAppManagedFilesInfo: what a node list holds of items that applications manage: how many, the
// first one's name, and the application package or library that holds them all (nil when they
// lie in different ones or in none). Analysed once.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Shared/TString.h"

#include <cstdint>

class TAppManagedFilesInfo {
public:
    // Not analysed: a count of -1.
    TAppManagedFilesInfo() = default;
    // Analysed at once.
    explicit TAppManagedFilesInfo(const TRENodeVector& nodes) { AnalyzeNodes(nodes); }

    // Fills the fields the first time; later calls change nothing.
    void AnalyzeNodes(const TRENodeVector& nodes);
    // A package, or a folder whose raw name ends with ".aplibrary".
    static bool IsPackageOrAppLibrary(const TRENode& node);

    int32_t count = -1;
    TString name;
    TRENode package;
};
