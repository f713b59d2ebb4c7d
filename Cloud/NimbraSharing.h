// Sharing of cloud drive items: the predicates and the list view's share column texts. There is
// no cloud drive on this platform, so no item is in it and none is shared; the texts are the
// "not shared" ones.
#pragma once

#include "Nodes/TRENode.h"
#include "Shared/TString.h"

#include <optional>

// Whether the node is shared (by anyone, with the user, by the user). `inNimbraDrive` is whether
// the node lies in the cloud drive when the caller already knows; `fast` is handed to the cloud
// flag read.
bool NodeIsShared(const TRENode& node, bool fast, std::optional<bool> inNimbraDrive = std::nullopt);
bool NodeIsSharedWithMe(const TRENode& node, bool fast, std::optional<bool> inNimbraDrive = std::nullopt);
bool NodeIsSharedByMe(const TRENode& node, bool fast, std::optional<bool> inNimbraDrive = std::nullopt);
// A shared folder that is the top item of its share (`fast` is handed to both reads).
bool IsTopLevelSharedFolder(const TRENode& node, bool fast);

// The list view's share columns: owner, last editor, invitation status.
TString NodeShareOwnerForListView(const TRENode& node);
TString NodeShareLastEditorForListView(const TRENode& node);
TString NodeShareInvitationStatusForListView(const TRENode& node);

// The line naming who shared a cloud item or last changed it, with the person's name shortened to
// the length; empty when neither applies, which is every item here (none is shared).
TString NodeSharedByOrModifiedByString(const TRENode& node, long personNameLength);
// The share owner's text of a shared cloud item, with the person's name shortened to the length;
// none when the item is not shared, which is every item here.
std::optional<TString> NodeShareOwnerPersonString(const TRENode& node, long personNameLength);
