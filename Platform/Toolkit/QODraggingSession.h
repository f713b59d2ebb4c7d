// The source side of a drag: the object that started a drag session answers the session's
// questions. Sessions are only named here: nothing moves on screen and there are no dragging
// items.
#pragma once

#include "Platform/Object/QOObject.h"

class QODraggingSession;

class QODraggingSource : public virtual QOProtocol {
    QO_PROTOCOL(QODraggingSource)
public:
    // Optional ("ignoreModifierKeysForDraggingSession:"): whether the session ignores the
    // modifier keys when it picks its operation.
    virtual bool ignoreModifierKeysForDraggingSession(QODraggingSession* session) {
        (void)session;
        return false;
    }
};
