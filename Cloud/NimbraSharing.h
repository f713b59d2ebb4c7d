// Sharing of cloud drive items: the predicates and the list view's share column texts. There is
// no cloud drive on this platform, so no item is in it and none is shared; the texts are the
// "not shared" ones.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/KFTypes.h"
#include "Shared/TRef.h"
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
// The top folder of the share that holds the node: the node itself when it is a shared folder
// whose top-level-shared property holds, else its nearest such ancestor; nil for the nil node, a
// node that is not shared, or when no ancestor is the top.
TRENode TopLevelSharedFolderForNode(const TRENode& node);

// Whether the local copy of a cloud item can be removed: it lies in a location the cloud
// documents library synchronizes, is no alias, and its cloud flags (0x223) allow it. No location
// is synchronized here, so never.
bool CanBeEvictedFromNimbra(const TRENode& node);

// What the cloud documents library's check of a folder's shared sub-items found: the folder, whether
// it holds shared items, and the URLs of those the check reported (at most 4; null without any).
struct TSharedSubitemCheck {
    TRENode node;
    bool containsShared = false;
    TRef<KFArrayRef> failedURLs;
};
// The check over a folder's URL; a non-folder or a folder without URL answers the node, false and
// no URLs. Without the cloud documents library the check reports nothing: false, no URLs.
TSharedSubitemCheck NodeContainsSharedItems(const TRENode& node);
// Whether among `urls` (the check's URLs; null: run the check over the folder) there is an item
// the user shares, each looked up through its physical copy. A non-folder answers false, and so
// does an empty array, without running the check.
bool NodeContainsSharedByMeItems(const TRENode& node, KFArrayRef urls);

// The common standard type of the nodes: "public.presentation", "public.spreadsheet",
// "public.folder" or "public.data" when every node is of that kind; empty for an empty list,
// mixed kinds or an application.
TString CommonTypeOfSharedDocuments(const TRENodeVector& nodes);
// The one word for the nodes' common kind that the move warnings append to their keys:
// "document", "spreadsheet", "presentation", "folder", or "item" for anything else.
TString StandardDocumentTypeString(const TRENodeVector& nodes);

// Tests: what TopLevelSharedFolderForNode, CanBeEvictedFromNimbra, NodeContainsSharedItems and
// NodeContainsSharedByMeItems answer instead (null: their own answers again). Set before use.
void SetTopLevelSharedFolderForTesting(TRENode (*answer)(const TRENode& node));
void SetCanBeEvictedFromNimbraForTesting(bool (*answer)(const TRENode& node));
void SetNodeContainsSharedItemsForTesting(TSharedSubitemCheck (*answer)(const TRENode& node));
void SetNodeContainsSharedByMeItemsForTesting(bool (*answer)(const TRENode& node, KFArrayRef urls));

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
