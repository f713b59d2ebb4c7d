// Toolbar-item validation: the target of a toolbar item's action answers whether the item is
// enabled. There are no toolbars: items are only named.
#pragma once

#include "Platform/Object/QOObject.h"

class QOToolbarItem;

class QOToolbarItemValidation : public virtual QOProtocol {
    QO_PROTOCOL(QOToolbarItemValidation)
public:
    // Required ("validateToolbarItem:").
    virtual bool validateToolbarItem(QOToolbarItem* item) = 0;
};
