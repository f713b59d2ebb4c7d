// TSmartGoto: turns a path typed into Go to Folder into the chain of nodes it names, from the
// start node down to the deepest component that exists. A component that does not exist under
// the exact name typed is looked up among the children of the last folder found by a tolerant
// match of whole names: display names before file-system names, case-sensitive before
// case-insensitive, both on decomposed text; an ambiguous match is no match. When only the last
// component is missing, the children of the deepest folder are handed back as candidates.
//
// Stateless: any instance, even a temporary one, serves. The typed path only becomes nodes
// through the node layer's lookups (no shell, no glob, no expansion but a leading "~" or
// "~user"). A component that does not resolve lists its folder (blocking synchronisation
// included), so callers run this off the main thread.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Shared/TString.h"
#include "Shared/TriStateBool.h"

#include <vector>

class TSmartGoto {
public:
    // The names of the children a name match considered, read once by it, one of each per child
    // in the children's order: the display name, that name decomposed, and the file-system name.
    // The candidate list is made of them without reading the children's names again.
    struct TChildNames {
        std::vector<TString> displayNames;
        std::vector<TString> decomposedDisplayNames;
        std::vector<TString> fileNames;
    };

    // The node chain of the path: the start node (or `relativeTo` standing in for it) first, then
    // one node per component as far as they resolve; empty for a path of white space, a "~user"
    // that names no user, or a start node never met on the way up from the path to "/".
    // `candidates` is emptied and, only when every component but the last resolved and the last
    // did not, receives the children of the deepest folder found.
    TRENodeVector NodesInPath(const TRENode& relativeTo, const TString& path,
                              TRENodeVector& candidates) const;
    // The same, also giving the names of the candidates in `candidateNames` (emptied first).
    TRENodeVector NodesInPath(const TRENode& relativeTo, const TString& path, TRENodeVector& candidates,
                              TChildNames& candidateNames) const;

    // The child of `parent` named `name`. `children` receives the children considered (emptied
    // first). `whichNames`: 0 file-system names, 1 display names, 2 (or unset) display names then
    // file-system names. `comparison`: 0 case-insensitive, 1 case-sensitive, 2 (or unset) both,
    // case-sensitive first. `prefix` matches names that begin with `name`; `foldersOnly` considers
    // only folders and packages and accepts only those that can be browsed; `includeInvisible`
    // lists every child whatever the show-all-files setting says; `firstMatchWins` ends the
    // search at the first match instead of letting a second one make it ambiguous.
    TRENode FindChild(const TRENode& parent, const TString& name, TRENodeVector& children,
                      TriStateBool whichNames, TriStateBool comparison, bool prefix, bool foldersOnly,
                      bool includeInvisible, bool firstMatchWins) const;

    // The name match over given children: display names (`displayNames` true) or file-system
    // names, the comparison and the flags as FindChild takes them (`mustBeBrowseable` is its
    // `foldersOnly`). The nil node for an empty name, no children, no match or an ambiguous one.
    TRENode FindChildCommon(const TRENodeVector& children, const TString& name, bool displayNames,
                            TriStateBool comparison, bool prefix, bool mustBeBrowseable,
                            bool firstMatchWins) const;

    // Whether the node is a folder or a package (its kind flags).
    static bool IsFolderLike(const TRENode& node);

private:
    // FindChild, giving the names its match read of the children (when it compares both kinds of
    // names; otherwise `names` is left empty).
    TRENode FindChild(const TRENode& parent, const TString& name, TRENodeVector& children,
                      TriStateBool whichNames, TriStateBool comparison, bool prefix, bool foldersOnly,
                      bool includeInvisible, bool firstMatchWins, TChildNames* names) const;
};
