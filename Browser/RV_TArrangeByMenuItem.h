// RV_TArrangeByMenuItem: an item of the arrange-by menus. A hidden item shows no title (so it
// takes no room while the menu measures its items) and gets its title back when shown again,
// unless a new title was set meanwhile.
#pragma once

#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Shared/TRef.h"

class RV_TArrangeByMenuItem : public QOMenuItem {
    QO_CLASS(RV_TArrangeByMenuItem, QOMenuItem)
public:
    void setHidden(bool hidden) override;

private:
    TQORef<QOString> _titleWhileHidden;
    TQORef<QOAttributedString> _attributedTitleWhileHidden;
};
