// The path control: the layout's collapsing order and mirroring, the titles' isolation, clicks,
// double clicks and right clicks through the window's dispatch, the components as accessibility
// elements, and the row's picture (icons found by their pixels, mirrored right to left).
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOAppearance.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOPathControl.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using drawingtest::Near;
using drawingtest::PixelAt;
using drawingtest::RGBA;

namespace {

// The handler captures the three components by copy, so it does not depend on this call's
// arguments still being alive when the image is drawn. It fills whatever rectangle it is handed,
// which leaves every pixel of the icon one known colour for the picture test to look for.
QOImage* SolidImage(double r, double g, double b) {
    return QOImage::imageWithSize_flipped_drawingHandler({16, 16}, false, [=](QORect rect) {
        QOColor::colorWithSRGBRed_green_blue_alpha(r, g, b, 1)->setFill();
        GXContextFillRect(QOGraphicsContext::currentContext()->GXContext(), rect);
        return true;
    });
}

// Records which action arrived and which component the control reported while that action ran. The
// log holds copies of the titles, not cells, so its entries stay valid after a test replaces the
// row.
class TPathTarget : public QOObject {
    QO_CLASS(TPathTarget, QOObject)
public:
    void clicked(QOObject* sender) { log.push_back("click:" + Clicked(sender)); }
    void doubled(QOObject* sender) { log.push_back("double:" + Clicked(sender)); }
    // The cast is unchecked, so this target may only be wired to a QOPathControl. "none" stands
    // for an action sent with no clicked component.
    static std::string Clicked(QOObject* sender) {
        auto* control = static_cast<QOPathControl*>(sender);
        QOPathComponentCell* c = control->clickedPathComponentCell();
        return c ? c->title()->utf8() : "none";
    }
    std::vector<std::string> log;
};
QO_DEFINE_CLASS(TPathTarget, QOObject)
QO_METHOD(clicked, "clicked:")
QO_METHOD(doubled, "doubled:")
QO_END_CLASS

QOPathComponentCell* Component(const char* title, QOImage* image = nullptr) {
    auto* c = static_cast<QOPathComponentCell*>((new QOPathComponentCell)->init()->autorelease());
    c->setTitle(QOString::stringWithUTF8String(title));
    c->setImage(image);
    return c;
}

// The cells are copied into a vector of base pointers because an array of derived pointers does
// not convert to an array of base pointers. Argument order becomes row order, so the first cell is
// index 0 for CentreOf.
QOArray* Components(std::initializer_list<QOPathComponentCell*> cells) {
    std::vector<const QOObject*> list(cells.begin(), cells.end());
    return QOArray::arrayWithObjects_count(list.data(), list.size());
}

class ToolkitPathControl : public toolkittest::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        backend = QOOffscreenBackend::Current();
        ASSERT_NE(backend, nullptr);
        window = toolkittest::MakeWindow({{100, 100}, {400, 40}}, QOWindowStyleMaskBorderless);
        // A fixed appearance and a white background keep the drawn row independent of the
        // defaults.
        window->setAppearance(QOAppearance::appearanceNamed(QOAppearanceNameLight));
        window->setBackgroundColor(QOColor::whiteColor());
        // The control starts at x 0, so its layout's x values are also window x values. It spans y
        // 10 to 32, which puts its middle at y 21, where the picture test samples.
        control = toolkittest::MakeView<QOPathControl>({{0, 10}, {400, 22}});
        window->contentView()->addSubview(control.get());
        target = toolkittest::MakeObject<TPathTarget>();
        control->setTarget(target.get());
        control->setAction(QOSel("clicked:"));
        // Separate selectors let the log tell which of the two actions was sent, since both reach
        // the same target.
        control->setDoubleAction(QOSel("doubled:"));
    }
    void TearDown() override {
        // Events that a test queued but no tracking consumed are dropped here, while the window
        // still exists, so they cannot reach a later test.
        QOApp->discardEventsMatchingMask_beforeEvent(QOEventMaskAny, nullptr);
        ToolkitFixture::TearDown();
    }
    // The centre of component i, in window coordinates.
    QOPoint CentreOf(size_t i) {
        QOPathCell* cell = control->pathCell();
        // The rectangle is worked out from the control's current bounds and row on each call, so
        // points stay right after the row changes. The index is not checked and must be below the
        // number of components.
        QORect r = cell->rectOfPathComponentCell_withFrame_inView(cell->componentList()[i].get(),
                                                                  control->bounds(), control.get());
        return control->convertPoint_toView({QORectGetMidX(r), QORectGetMidY(r)}, nullptr);
    }
    QOOffscreenBackend* backend = nullptr;
    QOStrong<QOWindow> window;
    QOStrong<QOPathControl> control;
    QOStrong<TPathTarget> target;
    rovantest::TempDir dir;
};

} // namespace

TEST(PathLayout, TitlesCollapseFirstComponentFirstAndTheLastTitleTruncatesOnlyAfterThem) {
    // Width of a component whose title has collapsed: the icon with padding on both sides.
    const double icon = 2 * kQOPathComponentPad + kQOPathIconSize;
    const double full = icon + kQOPathIconGap; // plus the title
    // Three titles of 50 points: the widths at which each step happens.
    const std::vector<double> titles{50, 50, 50};
    // The narrowest width that shows everything: an inset at each end, three full components and
    // the two chevrons between them.
    const double fits = 2 * kQOPathInset + 3 * (full + 50) + 2 * kQOPathChevronWidth;
    // Collapsing a title frees its 50 points and the icon gap, 53 in all. One point short of
    // fitting drops the first title, which still suffices at fits - 53; one point less drops the
    // second as well. With both gone 106 points are saved, so at fits - 116 the last title gives
    // up the missing 10 and keeps 40. At 10 not even one icon fits.
    struct Case {
        double available;
        std::vector<bool> shows;
        double lastTitle;
    } cases[] = {
        {fits, {true, true, true}, 50},
        {fits - 1, {false, true, true}, 50},
        {fits - 53, {false, true, true}, 50},
        {fits - 54, {false, false, true}, 50},
        {fits - 106 - 10, {false, false, true}, 40},
        {10, {false, false, false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available);
        std::vector<QOPathComponentLayout> row = QOPathLayout(titles, c.available, false);
        ASSERT_EQ(row.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(row[i].showsTitle, c.shows[i]) << i;
        EXPECT_EQ(row[2].titleWidth, c.lastTitle);
        // In reading order, a chevron apart, never overlapping.
        for (size_t i = 1; i < 3; ++i)
            EXPECT_DOUBLE_EQ(row[i].x, row[i - 1].x + row[i - 1].width + kQOPathChevronWidth);
        // Once the last title is gone too, the icons alone may be wider than the space, so the
        // right edge is checked only while some of that title remains.
        if (c.lastTitle > 0) {
            EXPECT_LE(row[2].x + row[2].width + kQOPathInset, c.available + 0.001);
        }
    }
    // Right to left: the same components, mirrored from the right edge.
    const double narrow = fits - 54;
    // At this width two components are icons only and the last is full, so the widths differ and a
    // mirror that ignored each component's own width would fail.
    std::vector<QOPathComponentLayout> ltr = QOPathLayout(titles, narrow, false);
    std::vector<QOPathComponentLayout> rtl = QOPathLayout(titles, narrow, true);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rtl[i].showsTitle, ltr[i].showsTitle);
        EXPECT_DOUBLE_EQ(rtl[i].x, narrow - ltr[i].x - ltr[i].width);
    }
    EXPECT_GT(rtl[0].x, rtl[2].x) << "the first component at the right";
    // Nonsense widths count as none.
    std::vector<QOPathComponentLayout> odd = QOPathLayout({-5, std::nan(""), 1e308 * 10}, 200, false);
    EXPECT_EQ(odd[0].titleWidth, 0);
    EXPECT_EQ(odd[1].titleWidth, 0);
    EXPECT_EQ(odd[2].titleWidth, 0);
}

TEST(PathLayout, TitlesAreIsolatedAndControlCharactersNeverBreakTheLine) {
    // Each unwanted code unit is replaced by one U+FFFD, not removed: "two\nlines\r" gets two of
    // them. The surrounding U+2068 and U+2069 confine a title's direction changes to that title,
    // so an override such as U+202E is kept as it is.
    struct Case {
        std::u16string title, shown;
    } cases[] = {
        {u"Documents", u"\u2068Documents\u2069"},
        {u"\u202Egnp.exe", u"\u2068\u202Egnp.exe\u2069"}, // the override ends with the isolate
        {u"two\nlines\r", u"\u2068two\uFFFDlines\uFFFD\u2069"},
        {u"a\u2028b\u0007", u"\u2068a\uFFFDb\uFFFD\u2069"},
        {std::u16string(u"x") + char16_t(0xD800) + u"y", u"\u2068x\uFFFDy\u2069"}, // a lone surrogate
        {u"", u"\u2068\u2069"},
    };
    for (const Case& c : cases) {
        // The length is passed explicitly and in UTF-16 units, which lets the lone surrogate reach
        // the function unchanged.
        QOString* in = QOString::stringWithCharacters(c.title.data(), c.title.size());
        EXPECT_EQ(std::u16string(QOPathDisplayTitle(in)->view()), c.shown);
    }
    // A null title gives the same empty isolate pair as an empty one.
    EXPECT_EQ(std::u16string(QOPathDisplayTitle(nullptr)->view()), u"\u2068\u2069");
}

TEST_F(ToolkitPathControl, ClicksDoubleClicksAndRightClicksThroughTheWindow) {
    QOAutoreleasePool pool;
    control->setPathComponentCells(
        Components({Component("Home"), Component("Music"), Component("song.ogg")}));
    window->orderFront(nullptr);
    toolkittest::Click(CentreOf(1), window.get());
    // A double click: the second press carries the click count 2.
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, CentreOf(2), window.get(), 0, 2),
                             false);
    // The release is queued before the press is sent because the control tracks the mouse inside
    // sendEvent and takes the release from the queue.
    QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, CentreOf(2), window.get(), 0, 2));
    // Released over another component: nothing.
    QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, CentreOf(0), window.get()), false);
    QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, CentreOf(1), window.get()));
    // The exact log also shows that the press with click count 2 sends the double action alone,
    // without a second "clicked:".
    EXPECT_EQ(target->log, (std::vector<std::string>{"click:Music", "double:song.ogg"}));

    // The right click opens the control's own menu, for the control.
    auto menu = toolkittest::Adopt((new QOMenu)->initWithTitle(QOSTR("")));
    control->setMenu(menu.get());
    QOApp->sendEvent(toolkittest::Mouse(QOEventTypeRightMouseDown, CentreOf(0), window.get()));
    EXPECT_EQ(menu->_lastPopUp().count, 1);
    EXPECT_EQ(menu->_lastPopUp().view, control.get());

    // The clicked component goes with the row it was in.
    control->setPathComponentCells(Components({Component("Other")}));
    EXPECT_EQ(control->clickedPathComponentCell(), nullptr);
}

TEST_F(ToolkitPathControl, ComponentsAreAccessibilityElementsThatOpenAndShowTheMenu) {
    QOAutoreleasePool pool;
    QOPathComponentCell* music = Component("Music");
    control->setPathComponentCells(Components({Component("Home"), music}));
    QOArray* children = control->accessibilityChildren();
    ASSERT_EQ(children->count(), 2u);
    // The children are the cells themselves, compared by pointer, so an action performed on a cell
    // acts on the row's own component.
    EXPECT_EQ(children->objectAtIndex(1), music);
    QOArray* actions = music->accessibilityActionNames();
    ASSERT_EQ(actions->count(), 2u);
    EXPECT_TRUE(
        static_cast<QOString*>(actions->objectAtIndex(0))->isEqualToString(QOAccessibilityOpenAction));
    EXPECT_TRUE(
        static_cast<QOString*>(actions->objectAtIndex(1))->isEqualToString(QOAccessibilityShowMenuAction));
    window->orderFront(nullptr);
    // Opening goes through the control's double action, with no mouse event involved. The control
    // must already report this cell as clicked when the action is sent, because the target reads
    // it at that moment.
    music->accessibilityPerformAction(QOAccessibilityOpenAction);
    EXPECT_EQ(target->log, (std::vector<std::string>{"double:Music"}));
    auto menu = toolkittest::Adopt((new QOMenu)->initWithTitle(QOSTR("")));
    control->setMenu(menu.get());
    music->accessibilityPerformAction(QOAccessibilityShowMenuAction);
    EXPECT_EQ(menu->_lastPopUp().count, 1);
}

TEST_F(ToolkitPathControl, IconsAreDrawnInReadingOrderAndMirroredRightToLeft) {
    QOAutoreleasePool pool;
    const RGBA red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    control->setPathComponentCells(
        Components({Component("First", SolidImage(1, 0, 0)), Component("Second", SolidImage(0, 0, 1))}));
    window->orderFront(nullptr);
    for (bool rtl : {false, true}) {
        SCOPED_TRACE(rtl);
        control->setUserInterfaceLayoutDirection(rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                                     : QOUserInterfaceLayoutDirectionLeftToRight);
        // The same window serves both directions, so the control is marked dirty before display()
        // to have the row drawn again for this pass.
        control->setNeedsDisplay(true);
        window->display();
        QOBitmapImageRep* picture = backend->imageOfWindow(window.get());
        ASSERT_NE(picture, nullptr);
        drawingtest::WriteSnapshot(backend, window.get(), dir.path(),
                                   rtl ? "path-control-rtl.png" : "path-control.png");
        // The first icon sits at the leading edge: x 6..22 left to right, 378..394 right to left.
        const double firstIcon =
            rtl ? 400 - kQOPathInset - kQOPathComponentPad - 8 : kQOPathInset + kQOPathComponentPad + 8;
        // The icon is 16 points wide, so 8 reaches its centre: x 14 left to right and 400 - 6 - 8
        // = 386 right to left.
        EXPECT_TRUE(Near(PixelAt(picture, firstIcon, 21), red));
        // The second icon follows in reading order.
        QOPathCell* cell = control->pathCell();
        std::vector<QOPathComponentLayout> row =
            cell->layoutWithFrame_inView(control->bounds(), control.get());
        // The icon sits at the component's leading end, so right to left it is measured back from
        // the right edge, x + width.
        const double second =
            rtl ? row[1].x + row[1].width - kQOPathComponentPad - 8 : row[1].x + kQOPathComponentPad + 8;
        EXPECT_TRUE(Near(PixelAt(picture, second, 21), blue));
        // One comparison covers both passes: the second icon must be left of the first exactly
        // when the row is mirrored.
        EXPECT_EQ(rtl, second < firstIcon);
    }
}
