// The completion candidates of Go to Folder: the children of the deepest folder a typed path
// reached, each under the name the completion list shows and inserts. A child goes by its display
// name, or by its file-system name wherever two children would show the same name.
//
// Built once per folder on the auto-completion controller's background queue (one hash-map pass,
// one display name per child); any thread.
#pragma once

#include "Commands/TSmartGoto.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Shared/TString.h"

#include <string_view>
#include <vector>

struct TCompletionNodeAndNames {
    TRENode fNode;           // the child
    TString fName;           // the name shown in the completion list and inserted into the text
    TString fDecomposedName; // fName decomposed: the key of matching and of duplicate detection
};

// The node's file-system name when `rawName` is set or the node is a volume, else its display
// name.
TString PathNameForNode(const TRENode& node, bool rawName);

// One candidate per child, in the children's order: the display name, switched to the
// file-system name for every child whose display name another child also shows.
std::vector<TCompletionNodeAndNames> MakeCompletionNodesAndNames(const TRENodeVector& children);
// The same list, of the names the name match read of the children (one of each per child; names
// of another count are not used, and the children's are read).
std::vector<TCompletionNodeAndNames> MakeCompletionNodesAndNames(const TRENodeVector& children,
                                                                 const TSmartGoto::TChildNames& names);

// The comparisons of names made by the completion, on their units without making strings: what
// TString::IsEqual and TString::BeginsWith answer with GSystemLocaleCompare (case ignored) or
// GCaseSensitiveSystemLocaleCompare (`caseSensitive`). A prefix is compared with as many units of
// the name, less a lead surrogate whose trail would be cut off; an empty prefix begins any name.
bool NamesEqual(std::u16string_view a, std::u16string_view b, bool caseSensitive);
bool NameBeginsWith(std::u16string_view name, std::u16string_view prefix, bool caseSensitive);
