// Which children of a container the browser data source lists, and the few well-known folders it
// shows as other nodes: the home folder's documents folder as its presentation node, the
// applications folders as their aggregate nodes. Used when a container is opened or re-listed,
// rebuilt, and when node events report added or changed children. No state and no lock; any
// thread.
#pragma once

#include "Nodes/TRENode.h"
#include "Nodes/TRENodeIterator.h"
#include "Nodes/TRENodeVector.h"

#include <optional>
#include <unordered_set>

// Nodes listed as children even when the visibility rules hide them.
using TAlwaysVisibleNodeSet = std::unordered_set<TRENode>;

// The iterator's children, from its first, that are visible in the container, in iteration order.
TRENodeVector FilteredNodesFromIterator(const TRENode& container, TRENodeIterator& iterator,
                                        const TAlwaysVisibleNodeSet& alwaysVisible);
// Whether a child is listed: never the nil node; always a node of the set; a volume in the
// computer container when the volume is shown in the interface and either visible or show all
// files is on; any other node by its visible kind flag and the show-files preferences.
bool IsNodeVisibleInContainer(const TRENode& node, bool inComputerContainer,
                              const TAlwaysVisibleNodeSet& alwaysVisible);
// The children with the container's one substituted child (if it holds it) replaced, at its first
// occurrence, by the node it is shown as.
TRENodeVector TransformNodes(const TRENode& container, TRENodeVector&& children);
// The child of the container that is shown as another node: the documents folder in the home
// folder, the device applications folder on the startup disk, the device utilities folder in the
// virtual applications node; none elsewhere, nor when the system has no such folder.
std::optional<TRENode> ChildrenNeedingTransformationForContainer(const TRENode& container);
// What a substituted child is shown as: the documents folder as its presentation node, any other
// as its aggregate node when it has one, else itself.
TRENode TransformNode(const TRENode& node);
