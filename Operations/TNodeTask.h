// Node tasks: what a task that created or moved items asks of the browser that started it. No
// such task runs, so nothing calls this.
#pragma once

#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"

class TNodeTaskDelegateProtocol : public virtual QOProtocol {
    QO_PROTOCOL(TNodeTaskDelegateProtocol)
public:
    // Required ("selectNodesForTask:startEditing:"): the task's resulting items are to be
    // selected, or the first one renamed.
    virtual void selectNodesForTask_startEditing(const TRENodeVector& nodes, bool startEditing) = 0;
};
