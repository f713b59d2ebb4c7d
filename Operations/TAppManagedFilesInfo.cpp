/*
 * Counts the application-managed nodes of a list and climbs from each to its nearest enclosing
 * package or library, until two of these differ.
 */
#include "Operations/TAppManagedFilesInfo.h"

void TAppManagedFilesInfo::AnalyzeNodes(const TRENodeVector& nodes) {
    if (count >= 0) return;
    count = 0;
    TRENode first;
    TRENode holder;
    bool mixed = false;
    for (const TRENode& node : nodes) {
        if (!node.IsApplicationManaged()) continue;
        ++count;
        if (!first) first = node;
        if (mixed) continue;
        TRENode up = node.GetParent();
        while (up && !IsPackageOrAppLibrary(up))
            up = up.GetParent();
        // An item without a holder is passed over: one item in a package and one in none still
        // give that package.
        if (!up) continue;
        if (!holder) {
            holder = up;
        } else if (!(holder == up)) {
            mixed = true;
            holder = TRENode();
        }
    }
    package = holder;
    if (first) name = first.Name();
}

bool TAppManagedFilesInfo::IsPackageOrAppLibrary(const TRENode& node) {
    return node.IsPackage() || node.RawName().EndsWithExtension(TString(".aplibrary"));
}
