/*
 * Remembers, switches and restores the setting, holding a reference to the view so that the
 * destructor can still reach it; a null view is ignored.
 */
#include "ItemInfo/StSetPostsFrameChangedNotifications.h"

StSetPostsFrameChangedNotifications::StSetPostsFrameChangedNotifications(QOView* view, bool flag)
    : fView(view) {
    if (!fView) return;
    fSaved = fView->postsFrameChangedNotifications();
    fView->setPostsFrameChangedNotifications(flag);
}

StSetPostsFrameChangedNotifications::~StSetPostsFrameChangedNotifications() {
    if (fView) fView->setPostsFrameChangedNotifications(fSaved);
}
