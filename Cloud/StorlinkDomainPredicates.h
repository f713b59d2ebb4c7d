// Where a node stands relative to the file-provider domains.
#pragma once

class TRENode;

// Whether the node is the root item of a file-provider domain: never outside file-provider mode,
// and never while no provider binds (no node has a file-provider item).
bool IsStorlinkDomainRoot(const TRENode& node);
