/*
 * Works out which folders a search covers and stores them as an array of path strings in a
 * saved-search dictionary; it also keeps the search scope in the user defaults.
 * AddCurrentFolderPathToDictionary gets its array from CreateFolderPaths, which tests for an
 * aggregate first, then for the live cloud drive, and otherwise yields a single path.
 * SetLastUserSearchScope writes the value that DefaultScope reads back when the default is 'SCsp'.
 */
#include "FindFile/TSearchManager.h"

#include "Cloud/NimbraDrivePredicates.h"
#include "Nodes/TAggregateNode.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Nodes/TNimbraNode.h"
#include "Nodes/TRENodeFactory.h"
#include "Platform/Metadata/MDQueries.h"
#include "Platform/Object/KFCollections.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRef.h"

#include <vector>

namespace {

// A copy of the path appended to the array.
void AppendPathCopy(KFMutableArrayRef paths, const TString& path) {
    TAutoRef<KFStringRef> copy(KFStringCreateCopy(path.StringRef()));
    KFArrayAppendValue(paths, copy.get());
}

} // namespace

KFArrayRef PosixPathsCreate(const TRENodeVector& nodes) {
    std::vector<TString> paths;
    paths.reserve(nodes.size());
    for (const TRENode& node : nodes)
        paths.push_back(node.GetPOSIXPath(true));
    // values holds bare references to the strings in paths, so paths has to stay alive and
    // unchanged until KFArrayCreate has run.
    std::vector<KFTypeRef> values;
    values.reserve(paths.size());
    for (const TString& path : paths)
        values.push_back(path.StringRef());
    return KFArrayCreate(values.data(), static_cast<KFIndex>(values.size()));
}

namespace {

// The folders searched from the folder (+1).
KFArrayRef CreateFolderPaths(const TRENode& folder) {
    if (TAggregateNode* aggregate = TCustomNode::FindWithType<TAggregateNode>(folder))
        return PosixPathsCreate(aggregate->Sources());
    if (TNimbraNode::IsLiveNimbraNode(folder)) {
        KFMutableArrayRef list = KFArrayCreateMutable(0);
        // A nil node adds no entry, here or for a library that resolves to none, so this list can
        // come back empty.
        if (const TRENode documents = TRENodeFactory::LiveVaultine())
            AppendPathCopy(list, documents.GetPOSIXPath(true));
        for (const TRENode& library : TNimbraNode::TheOriginalNimbraLibraries())
            if (const TRENode resolved = ResolveIfNimbraContainer(library))
                AppendPathCopy(list, resolved.GetPOSIXPath(true));
        return list;
    }
    const TRENode node = folder ? folder : TRENodeFactory::StartupDisk();
    TString path =
        TMDQueryAliasNode::IsAllMyFilesSearch(node) ? TString(kMDQueryScopeMyFiles) : node.GetPOSIXPath(true);
    if (!path.Length()) path = TRENodeFactory::StartupDisk().GetPOSIXPath(true);
    TAutoRef<KFStringRef> copy(KFStringCreateCopy(path.StringRef()));
    const KFTypeRef one = copy.get();
    return KFArrayCreate(&one, 1);
}

} // namespace

void TSearchManager::AddCurrentFolderPathToDictionary(const TRENode& folder,
                                                      KFMutableDictionaryRef& dictionary) {
    // The array arrives with a reference this function owns; TAutoRef gives it up on return.
    TAutoRef<KFArrayRef> paths(CreateFolderPaths(folder));
    // The parameter is a reference to the caller's pointer, so a dictionary made here reaches the
    // caller.
    if (!dictionary) dictionary = KFDictionaryCreateMutable(0);
    KFDictionarySetValue(dictionary, KFSTR("CurrentFolderPath"), paths.get());
}

void TSearchManager::SetLastUserSearchScope(uint32_t scope) {
    RV_TUserDefaults::setFourCharCode_forRegID(scope, UDefaults::RegistryID(189));
}

uint32_t TSearchManager::DefaultScope() {
    const uint32_t scope = RV_TUserDefaults::fourCharCodeForRegID(UDefaults::RegistryID(188));
    return scope == 'SCsp' ? RV_TUserDefaults::fourCharCodeForRegID(UDefaults::RegistryID(189)) : scope;
}
