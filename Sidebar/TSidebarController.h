// TSidebarController: the process-wide sidebar model. Only what the browser panes ask is here until
// the sidebar is built: the model holds no item, so no node is shown in it.
//
// Main thread (Instance may be asked from any thread).
#pragma once

#include "Nodes/TRENode.h"

#include <memory>

class TSidebarController {
public:
    // The process-wide model, made under a mutex when `create` is set; none while it does not
    // exist and `create` is false.
    static std::shared_ptr<TSidebarController> Instance(bool create);

    // Whether the node is shown in the sidebar: never while the model holds no items.
    bool Contains(const TRENode& node) const;

    // Whether the node is the cloud drive's sidebar entry: never while the sidebar has no cloud
    // entry. Any thread.
    static bool IsNimbraSidebarEntry(const TRENode& node);
    // Whether the node's storage-provider sidebar-entry flag is set: never while no storage
    // provider binds. Any thread.
    static bool IsStorlinkSidebarEntry(const TRENode& node);
};
