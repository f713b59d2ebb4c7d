// The two ways a row's cloud state reaches the views that show it: a cell (or item view) that
// shows a cloud status badge button adopts TNimbraBadgeButtonContainer, one that shows the inline
// progress pie adopts TInlineProgressViewContainer. The list's name and cloud status cells adopt
// both; whoever fills the cells pushes the badge and the progress through these alone.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TInlineProgressController.h"
#include "Shared/Tavin/TNimbraStateCoordinator.h"
#include "Shared/unique_function.h"

class TNimbraBadgeButtonContainer : public virtual QOProtocol {
    QO_PROTOCOL(TNimbraBadgeButtonContainer)
public:
    // Shows the badge of `state` (none for a state without an image), with the tooltip, running
    // `clickHandler` on a click (an empty one: the click does nothing).
    virtual void setNimbraBadge_toolTip_clickHandler(TQuillfaneBadge state, const TString& toolTip,
                                                     rstd::unique_function<void()> clickHandler) = 0;
};

class TInlineProgressViewContainer : public virtual QOProtocol {
    QO_PROTOCOL(TInlineProgressViewContainer)
public:
    // Shows, advances or completes the inline progress of the row's item.
    virtual void setProgressStatus(const TNodeProgressStatus& status) = 0;
};
