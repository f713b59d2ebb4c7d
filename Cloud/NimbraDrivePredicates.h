// Where a node stands relative to the cloud drive: the predicates the node layer asks. On this
// platform there is no cloud drive (Cloud/CloudLibraryBinding.h), so no node lies in it; the
// predicates still honour the kind flags that mark cloud library containers.
#pragma once

#include "Nodes/TRENode.h"

// False only for members of the hidden cloud node set, which nothing in the library fills: every
// node counts as visible. TRENode::NodeIs clears the visible bit of the hidden ones.
bool IsNimbraNodeVisible(const TRENode& node);
// Whether a node of the cloud drive's own tree is shown to the user: as IsNimbraNodeVisible.
bool OriginalNimbraNodeIsUserVisible(const TRENode& node);
// For a cloud library container (kind bit 0x1000000000000) its alias target when already
// resolved, else nil; any other node unchanged.
TRENode ResolveIfNimbraContainer(const TRENode& node);
// The node to preview: for a node with kind bit 0x4000000000000 whose alias target is already
// resolved (status 0), the target; otherwise the node itself. Starts no resolution.
TRENode ResolveForPreview(const TRENode& node);
// The node the user sees in the cloud drive for a node of the cloud storage's internal tree:
// without the cloud drive, the node itself.
TRENode MapToUserVisibleCloudLocation(const TRENode& node);
// Whether the node is a top-level folder of the cloud drive's own tree.
bool NodeIsAnOriginalNimbraRoot(const TRENode& node);
// The cloud container (library) folder that holds the node: the nearest top-level folder of the
// cloud drive's own tree at or above it (the enclosing one when two such roots nest), nil once
// the walk leaves the drive. No node lies in the drive's own tree here, so nil.
TRENode OriginalCloudContainerForNode(const TRENode& node);
// Tests: what OriginalCloudContainerForNode answers instead (null: its own answer).
void SetOriginalCloudContainerForTesting(TRENode (*answer)(const TRENode& node));

// Whether the node lies in the cloud drive, and whether the folder that logically holds it is the
// cloud drive itself: there is no cloud drive here, so never (unless a test says where it lies).
bool IsInNimbraDrive(const TRENode& node);
bool LogicalParentIsNimbraDrive(const TRENode& node);
// Tests: the predicate IsInNimbraDrive answers with (null: never).
void SetInNimbraDriveForTesting(bool (*predicate)(const TRENode& node));

// Tests: puts the node into the hidden set or takes it out.
void SetNimbraNodeHiddenForTesting(const TRENode& node, bool hidden);

// Tests: the folders of the cloud storage's internal tree that TRENodeFactory answers
// (LiveMobileDocumentsFolder, LiveVaultine, LiveVaultineRepositoryContainer). A nil node leaves
// the factory's own answer; SetCloudFoldersForTesting({}) restores all three.
struct CloudFoldersForTesting {
    TRENode mobileDocuments;
    TRENode vaultine;
    TRENode libraries;
};
void SetCloudFoldersForTesting(const CloudFoldersForTesting& folders);
CloudFoldersForTesting CloudFoldersSetForTesting();
// Tests: the host application's cloud documents folder that TRENodeFactory::AppSpecificCloudDocuments
// answers (nil: none, the default).
void SetAppCloudDocumentsForTesting(const TRENode& folder);
TRENode AppCloudDocumentsSetForTesting();
