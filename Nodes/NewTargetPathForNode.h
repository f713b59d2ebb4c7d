// The path a browser shows when its target changes: the chain of nodes from a root down to the
// new target, reusing as much of the previous path as still leads to it, so that a folder reached
// through a package proxy, an alias or the cloud drive keeps that form.
//
// Main thread.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"

// The previous path's entries up to the deepest one the node's ancestor chain meets (the entry
// itself, its package proxy's source or its alias target), then the rest of the chain down to
// the node; the whole chain from its top when nothing meets. A file-provider domain's root is a
// path of its own.
TRENodeVector NewTargetPathForNode(const TRENode& node, const TRENodeVector& previousPath);
