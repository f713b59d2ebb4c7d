// Where a node stands relative to the file-provider domains. No provider binds on this platform,
// so a node has a domain only when a test gave its folder one (the node-services layer's hook);
// outside file-provider mode (UseStorlinkFramework) no node has one. Any thread.
#pragma once

#include "Platform/FileProvider/SLProviderDomain.h"
#include "Shared/TRef.h"

class TRENode;

// The node's file-provider domain, or nil: nil outside file-provider mode and for a node outside
// every domain.
TQORef<SLProviderDomain> StorlinkDomain(const TRENode& node);
// Whether the node is the root item of a file-provider domain: its file-provider item carries the
// root container identifier. Never outside file-provider mode.
bool IsStorlinkDomainRoot(const TRENode& node);
// The node itself or its nearest file-system ancestor that is a domain's root; the nil node when
// there is none.
TRENode StorlinkRoot(const TRENode& node);
// Whether the domain is disconnected (its disconnection state is not 0); false for nil.
bool IsDisconnectedDomain(SLProviderDomain* domain);
// Whether items of the node's file-provider domain can be downloaded: the domain is not
// disconnected. A node without a domain can.
bool CanDownloadFromDomain(const TRENode& node);
// Whether the node's domain is the main cloud drive's; false without a domain.
bool IsMainNimbraDrive(const TRENode& node);

// Whether the node is a file-provider item standing for the user's Desktop (Documents) folder:
// never, since file-provider mode is off and no node has a file-provider item.
bool IsStorlinkDesktop(const TRENode& node);
bool IsStorlinkDocuments(const TRENode& node);
