// The navigation banner view: its text, button title and enabled state following a controller's
// properties through bindings, the buttons sending "buttonPressed:" to that controller through
// the window's event dispatch, the styles' layouts (mirrored right to left) and the divider line
// in the picture.
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QONavBannerView.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOTextField.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using drawingtest::PixelAt;
using drawingtest::RGBA;

namespace {

// A controller with the three properties the banner binds and the action its buttons send.
class TBannerController : public QOObject {
    QO_CLASS(TBannerController, QOObject)
public:
    QOString* text() const { return fText.get(); }
    void setText(QOString* s) {
        QOChangeValueForKey(this, QOSTR("text"), [&] { fText = s; });
    }
    QOString* buttonTitle() const { return fTitle.get(); }
    void setButtonTitle(QOString* s) {
        QOChangeValueForKey(this, QOSTR("buttonTitle"), [&] { fTitle = s; });
    }
    bool isButtonEnabled() const { return fEnabled; }
    void setButtonEnabled(bool v) {
        QOChangeValueForKey(this, QOSTR("buttonEnabled"), [&] { fEnabled = v; });
    }
    void buttonPressed(QOObject* sender) { senders.push_back(sender); }

    std::vector<QOObject*> senders;

private:
    QOStrong<QOString> fText;
    QOStrong<QOString> fTitle;
    bool fEnabled = true;
};
QO_DEFINE_CLASS(TBannerController, QOObject)
QO_METHOD(buttonPressed, "buttonPressed:")
QO_PROPERTY("text", text, setText)
QO_PROPERTY("buttonTitle", buttonTitle, setButtonTitle)
QO_PROPERTY("buttonEnabled", isButtonEnabled, setButtonEnabled)
QO_END_CLASS

class ToolkitNavBanner : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        backend = QOOffscreenBackend::Current();
        ASSERT_NE(backend, nullptr);
        window = toolkittest::MakeWindow({{100, 100}, {400, 60}}, QOWindowStyleMaskBorderless);
        window->setAppearance(QOAppearance::appearanceNamed(QOAppearanceNameLight));
        banner = toolkittest::MakeView<QONavBannerView>({{0, 10}, {400, 32}});
        window->contentView()->addSubview(banner.get());
        controller = toolkittest::MakeObject<TBannerController>();
    }
    void TearDown() override {
        QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);
        banner->bindToController(nullptr);
        ToolkitFixture::TearDown();
    }
    // The centre of a subview, in window coordinates.
    QOPoint CentreInWindow(QOView* v) const {
        QORect f = v->frame();
        return banner->convertPoint_toView({QORectGetMidX(f), QORectGetMidY(f)}, nullptr);
    }
    QOOffscreenBackend* backend = nullptr;
    QOStrong<QOWindow> window;
    QOStrong<QONavBannerView> banner;
    QOStrong<TBannerController> controller;
};

} // namespace

TEST_F(ToolkitNavBanner, FollowsTheControllersPropertiesAndSendsButtonPressedThroughTheWindow) {
    QOAutoreleasePool pool;
    controller->setText(QOSTR("Shared folder"));
    banner->bindToController(controller.get());
    // Bound values arrive at once, and later changes follow.
    EXPECT_TRUE(banner->textField()->stringValue()->isEqualToString(QOSTR("Shared folder")));
    EXPECT_TRUE(banner->button()->isHidden()) << "no title, no button";
    controller->setButtonTitle(QOSTR("Sign In"));
    controller->setText(QOSTR("Sign in to see this folder"));
    EXPECT_TRUE(banner->textField()->stringValue()->isEqualToString(QOSTR("Sign in to see this folder")));
    EXPECT_TRUE(banner->button()->title()->isEqualToString(QOSTR("Sign In")));
    ASSERT_FALSE(banner->button()->isHidden());
    // The text ends before the button: they never overlap.
    EXPECT_LE(QORectGetMaxX(banner->textField()->frame()), banner->button()->frame().origin.x);

    window->orderFront(nullptr);
    toolkittest::Click(CentreInWindow(banner->button()), window.get());
    ASSERT_EQ(controller->senders.size(), 1u);
    EXPECT_EQ(controller->senders[0], banner->button());

    // Disabled by the controller: a click sends nothing.
    controller->setButtonEnabled(false);
    EXPECT_FALSE(banner->button()->isEnabled());
    toolkittest::Click(CentreInWindow(banner->button()), window.get());
    EXPECT_EQ(controller->senders.size(), 1u);
    // A disabled control does not track: its release stays queued.
    QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);

    // The learn-more button goes to the same action, told apart by its sender.
    controller->setButtonEnabled(true);
    QOButton* more = banner->addLearnMoreButtonWithTitle(QOSTR("Learn More"));
    EXPECT_LE(QORectGetMaxX(more->frame()), banner->button()->frame().origin.x);
    toolkittest::Click(CentreInWindow(more), window.get());
    ASSERT_EQ(controller->senders.size(), 2u);
    EXPECT_EQ(controller->senders[1], more);

    // Unbound: the controller's changes no longer reach the banner, and no action goes to it.
    banner->bindToController(nullptr);
    controller->setText(QOSTR("later"));
    EXPECT_TRUE(banner->textField()->stringValue()->isEqualToString(QOSTR("Sign in to see this folder")));
    toolkittest::Click(CentreInWindow(banner->button()), window.get());
    EXPECT_EQ(controller->senders.size(), 2u);
}

TEST_F(ToolkitNavBanner, StylesLayOutTheirPartsAndMirrorRightToLeft) {
    QOAutoreleasePool pool;
    banner->setText(QOSTR("Text"));
    banner->setButtonTitle(QOSTR("Go"));
    struct Case {
        long style;
        bool textShown;
        double height;
    } cases[] = {{0, true, 32}, {6, true, 32}, {1, false, QOViewNoIntrinsicMetric}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        banner->setBannerType(c.style);
        EXPECT_EQ(banner->bannerStyle(), c.style);
        EXPECT_EQ(banner->textField()->isHidden(), !c.textShown);
        EXPECT_EQ(banner->button()->isHidden(), !c.textShown);
        EXPECT_EQ(banner->intrinsicContentSize().height, c.height);
    }
    banner->setBannerStyle(0);
    EXPECT_LT(banner->textField()->frame().origin.x, banner->button()->frame().origin.x);
    EXPECT_GT(QORectGetMaxX(banner->button()->frame()), 300);
    banner->setUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionRightToLeft);
    banner->setFrameSize({400, 32}); // lays out again in the new direction
    EXPECT_GT(banner->textField()->frame().origin.x, banner->button()->frame().origin.x);
    EXPECT_LT(banner->button()->frame().origin.x, 100);
}

TEST_F(ToolkitNavBanner, DividerLineIsDrawnAtTheTopEdgeOnlyWhenAsked) {
    QOAutoreleasePool pool;
    banner->setBannerStyle(1);
    window->orderFront(nullptr);
    auto topAndMiddle = [&] {
        window->display();
        QOBitmapImageRep* picture = backend->imageOfWindow(window.get());
        return std::pair<RGBA, RGBA>{PixelAt(picture, 200, 10 + 31.5), PixelAt(picture, 200, 10 + 16)};
    };
    auto [top0, mid0] = topAndMiddle();
    EXPECT_EQ(top0, mid0) << "no divider";
    banner->setDividerPosition(1);
    auto [top1, mid1] = topAndMiddle();
    EXPECT_LT(top1.r, mid1.r - 10) << "the top row is the separator";
    auto bottom = PixelAt(backend->imageOfWindow(window.get()), 200, 10.5);
    EXPECT_EQ(bottom, mid1);
}
