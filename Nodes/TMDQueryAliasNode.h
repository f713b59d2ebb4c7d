// TMDQueryAliasNode: a search shown as a folder. Here: the saved-search file (its recognition,
// reader and writer) and the lookups other code asks; no node carries a search yet, so none is
// ever found.
//
// The saved-search file is a property list whose top level is a dictionary: "CompatibleVersion"
// (1 when written), "RawQuery" (the query without the exclusion suffix), "RawQueryDict" (the
// query service's description; only "RovanFilesOnly" and "UserFilesOnly" are read back),
// "SearchCriteria", "ViewSettings" (only when the search has its own) and "SuggestedAttributes".
#pragma once

#include "Nodes/TRENode.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <cstdint>

class TMDQueryAliasNode {
public:
    TMDQueryAliasNode() = delete;

    // The process-wide start (nothing to do) and end of searches, from the counted set-up.
    static void Initialize() {}
    static void Finalize() {}

    // The extensions of a saved search (a file) and of a built-in search (a package holding
    // "Resources/search.savedSearch").
    static const TString& SavedSearchExtension();
    static const TString& CannedSearchExtension();
    // A node that is not nil, lacks kind flag 0x1 and whose raw name ends with the extension.
    static bool IsSavedSearch(const TRENode& node);
    static bool IsCannedSearch(const TRENode& node);

    // Writes the dictionary to the saved-search file as an XML property list: into a new file
    // beside it, synced, then renamed over it with the old file's mode, so that a write that fails
    // leaves the old file whole. Answers 0, -50 (no dictionary), -38 (no path for the file), -61
    // (the new file cannot be made) or -36 (nothing written, or the write, sync or rename failed).
    static OSStatus WriteSavedSearchFile(const TRENode& file, KFDictionaryRef dictionary);

    // Where the reader reports a file it cannot use ("NE1", "N147"): the main and sub text of the
    // standard error message. Installed by the browser at set-up; without one nothing is shown.
    using UserMessageHook = void (*)(const TString& mainText, const TString& subText);
    static void SetUserMessageHook(UserMessageHook hook);

    // The search custom node of the node: none.
    static TMDQueryAliasNode* ForNode(const TRENode& node) {
        (void)node;
        return nullptr;
    }
    // Whether the node is the Recents search: no node carries a search.
    static bool IsAllMyFilesSearch(const TRENode& node) {
        (void)node;
        return false;
    }
    // The node's grandparent when that is a canned search (a package whose file name ends with
    // ".cannedSearch"), else the node itself.
    static TRENode CannedSearchForNode(const TRENode& node) {
        const TRENode grandparent = node.GetParent().GetParent();
        if (grandparent && grandparent.RawName().EndsWith(TString(".cannedSearch"))) return grandparent;
        return node;
    }
    // Stops the live query and lets go of its query node (never reached: none is found).
    void CloseQuery() {}
    // The query node listing the items with a tag: none.
    static TRENode QueryNodeForTag(const TRENode& tag, bool backup, const TRENode& snapshotPath) {
        (void)tag;
        (void)backup;
        (void)snapshotPath;
        return TRENode();
    }
};

// Reads a saved-search file (or, when it cannot be read or is too new, the default description
// of TRENodeFactory::SmartPlist) into the outputs. The raw query, criteria and suggested
// attributes are replaced (by nothing when absent or of the wrong type); the view settings only
// for a current-format file; the two flags only when the file's "RawQueryDict" names them. A file
// of the old format (no version) keeps only the scope keys of its criteria. When not even the
// default description can be read, nothing is written. The file itself is only read.
void GetCriteriaAndOptionsForSavedSearch(const TRENode& file, TString& rawQuery, bool& notUserFilesOnly,
                                         bool& notRovanFilesOnly, TRef<KFDictionaryRef>& criteria,
                                         TRef<KFArrayRef>& suggestedAttributes,
                                         TRef<KFDictionaryRef>& viewSettings);
