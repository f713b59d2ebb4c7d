#include "Operations/TNodeTask.h"

QO_DEFINE_PROTOCOL(TNodeTaskDelegateProtocol, {"selectNodesForTask:startEditing:"})
