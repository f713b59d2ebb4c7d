// Switches a view's frame-change notifications to a flag for a scope and restores the view's own
// setting at the end. Main thread only.
#pragma once

#include "Platform/Toolkit/QOView.h"
#include "Shared/TRef.h"

class StSetPostsFrameChangedNotifications {
public:
    StSetPostsFrameChangedNotifications(QOView* view, bool flag);
    ~StSetPostsFrameChangedNotifications();

    StSetPostsFrameChangedNotifications(const StSetPostsFrameChangedNotifications&) = delete;
    StSetPostsFrameChangedNotifications& operator=(const StSetPostsFrameChangedNotifications&) = delete;

private:
    TQORef<QOView> fView;
    bool fSaved = false;
};
