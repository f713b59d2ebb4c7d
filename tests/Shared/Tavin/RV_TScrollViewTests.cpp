/*
 * Checks the set-up hook of RV_TScrollView, its control size and the notifications around a move
 * in the view tree. The size test shows that the size lives in the scrollers: setting passes it on
 * to them, and reading asks the horizontal one. The move test notes, as each notification arrives,
 * whether the view has a window and a superview, so one list of strings pins down both the order
 * and the state.
 */
#include "Shared/Tavin/RV_TScrollView.h"

#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOScroller.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A subclass whose set-up hook runs once per initialiser.
class SVCountingScrollView : public RV_TScrollView {
    QO_CLASS(SVCountingScrollView, RV_TScrollView)
public:
    // Does not call the base version, so the library's own set-up is left out for this subclass.
    // The counter gets its 0 at construction, before initWithFrame runs, and so keeps the call
    // made from there.
    void initCommon() override { ++initCommons; }
    int initCommons = 0;
};
QO_DEFINE_CLASS(SVCountingScrollView, RV_TScrollView)
QO_END_CLASS

TAutoRef<RV_TScrollView*> MakeScrollView() {
    // The reference from new passes to the returned TAutoRef, so callers release nothing.
    return TAutoRef<RV_TScrollView*>(
        static_cast<RV_TScrollView*>((new RV_TScrollView)->initWithFrame(QOMakeRect(0, 0, 200, 100))));
}

} // namespace

TEST(TavinConstraintScrollView, InitialisersRunTheSetUpHook) {
    TAutoRef<SVCountingScrollView*> view(static_cast<SVCountingScrollView*>(
        (new SVCountingScrollView)->initWithFrame(QOMakeRect(0, 0, 50, 50))));
    EXPECT_EQ(view->initCommons, 1);
}

TEST(TavinConstraintScrollView, ControlSizeIsKeptByTheScrollers) {
    auto view = MakeScrollView();
    view->setHasVerticalScroller(true);
    view->setHasHorizontalScroller(true);
    // The scrollers have to exist before the size is set, because a size set without them is not
    // remembered, as the bare view below shows.
    ASSERT_NE(view->verticalScroller(), nullptr);
    ASSERT_NE(view->horizontalScroller(), nullptr);

    view->setControlSize(kQOControlSizeSmall);
    EXPECT_EQ(view->verticalScroller()->controlSize(), kQOControlSizeSmall);
    EXPECT_EQ(view->horizontalScroller()->controlSize(), kQOControlSizeSmall);
    EXPECT_EQ(view->controlSize(), kQOControlSizeSmall);

    // The answer is the horizontal scroller's.
    view->verticalScroller()->setControlSize(kQOControlSizeMini);
    EXPECT_EQ(view->controlSize(), kQOControlSizeSmall);

    // Without a horizontal scroller the answer is the regular size, whatever the vertical one has.
    auto verticalOnly = MakeScrollView();
    verticalOnly->setHasVerticalScroller(true);
    ASSERT_EQ(verticalOnly->horizontalScroller(), nullptr);
    verticalOnly->setControlSize(kQOControlSizeMini);
    EXPECT_EQ(verticalOnly->verticalScroller()->controlSize(), kQOControlSizeMini);
    EXPECT_EQ(verticalOnly->controlSize(), kQOControlSizeRegular);
    // Without any scroller the size goes nowhere.
    auto bare = MakeScrollView();
    bare->setControlSize(kQOControlSizeSmall);
    EXPECT_EQ(bare->controlSize(), kQOControlSizeRegular);
}

// The four move notifications go out around the platform's hooks in the order of RV_TView: each
// "will" notification sees the old place, each "did" notification the new one.
TEST(TavinConstraintScrollView, MovesAreAnnounced) {
    QOAutoreleasePool pool;
    TAutoRef<QOWindow*> window(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 0, 300, 200), QOWindowStyleMaskTitled,
                                                          QOBackingStoreBuffered, false));
    auto view = MakeScrollView();
    RV_TScrollView* scrollView = view.get();

    std::vector<std::string> heard;
    // Declared after the list of strings and the view, so the observers are destroyed first and no
    // block is left holding a dead reference.
    std::vector<TNotificationCenterObserver> observers;
    auto listen = [&](QOString* name, const char* tag) {
        StartObserving(
            observers, name,
            [&heard, scrollView, tag](QONotification* note) {
                // The state is read inside the block, while the move is under way; read after
                // addSubview had returned, it would be the same for all four entries.
                std::string entry = tag;
                entry += scrollView->window() ? " in window" : " no window";
                entry += scrollView->superview() ? " in superview" : " no superview";
                if (QODictionary* info = note->userInfo()) {
                    // The suffix appears when the new window or superview is in the user info. On
                    // removal there is no new one, so the "will" entries below carry no suffix.
                    if (info->objectForKey(kViewWillMoveToWindowNotificationNewWindowKey))
                        entry += " +window";
                    if (info->objectForKey(kViewWillMoveToSuperviewNotificationNewSuperviewKey))
                        entry += " +superview";
                }
                heard.push_back(entry);
            },
            scrollView);
    };
    listen(kViewWillMoveToSuperviewNotification, "willSuper");
    listen(kViewWillMoveToWindowNotification, "willWindow");
    listen(kViewDidMoveToWindowNotification, "didWindow");
    listen(kViewDidMoveToSuperviewNotification, "didSuper");

    // The superview pair encloses the window pair, and both "will" entries come before the view
    // has either.
    window->contentView()->addSubview(scrollView);
    const std::vector<std::string> added = {
        "willSuper no window no superview +superview",
        "willWindow no window no superview +window",
        "didWindow in window in superview",
        "didSuper in window in superview",
    };
    EXPECT_EQ(heard, added);

    heard.clear();
    // The reference in view keeps the scroll view alive after its superview lets it go, so the
    // blocks can still ask it for its state.
    view->removeFromSuperview();
    const std::vector<std::string> removed = {
        "willSuper in window in superview",
        "willWindow in window in superview",
        "didWindow no window no superview",
        "didSuper no window no superview",
    };
    EXPECT_EQ(heard, removed);
    window->close();
}
