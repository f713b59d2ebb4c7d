// The entry layer of the user's file operations on nodes. So far only renaming, and renaming is
// not undoable yet: each node is renamed at once (Operations/README.md). Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Shared/TString.h"

#include <vector>

class QOString;
class RV_TRenameOperation;

// Posted, by whoever wants the views to catch up with the node events still pending, when an
// undoable action has completed ("RovanUndoableActionCompletedNotification"). Nothing in the
// library posts it yet.
extern QOString* const kRovanUndoableActionCompletedNotification;

class TNodeOperations {
public:
    TNodeOperations() = delete;

    // Renames each node (its file-operation node; nodes without one are left out with their
    // names) to the name at the same position, as typed. `isDisplayName`: the names are display
    // names, compared with the node's display name to find an unchanged one (else with its file
    // name). `flag2` and `allowInteraction` are kept for the undoable rename: nothing asks the
    // user yet, about extensions or anything else. A name that is refused, or a rename that fails, is reported through
    // UAlerts::DisplayStdError (an empty name is refused silently, an unchanged one is not
    // refused) and the node gets a 'pnam' change event so that the views show its current name
    // again. The rename operation is not started here.
    static void RenameNodes(const TRENodeVector& nodes, const std::vector<TString>& newNames,
                            bool isDisplayName, bool flag2, bool allowInteraction,
                            RV_TRenameOperation* renameOp);
};
