// Where a node stands relative to the file-provider domains.
#pragma once

class TRENode;

// Whether the node is the root item of a file-provider domain: never outside file-provider mode,
// and never while no provider binds (no node has a file-provider item).
bool IsStorlinkDomainRoot(const TRENode& node);

// Whether items of the node's file-provider domain can be downloaded: the domain is not
// disconnected. A node without a domain (every node outside file-provider mode, and every node
// while no provider binds) can.
bool CanDownloadFromDomain(const TRENode& node);

// Whether the node is a file-provider item standing for the user's Desktop (Documents) folder:
// never, since file-provider mode is off and no node has a file-provider item.
bool IsStorlinkDesktop(const TRENode& node);
bool IsStorlinkDocuments(const TRENode& node);
