/*
 * Checks what the plus/minus cell answers to accessibility queries and how CalculateSizeToFit
 * rounds a control's size to backing pixels. The cell tests need no window: they set a title, ask
 * for attributes and, for all but the description, compare with a plain QOButtonCell. The size
 * test puts a control holding a fixed-size cell into a window on a screen of known scale, then
 * compares the result with a table.
 */
#include "Shared/Tavin/CalculateSizeToFit.h"
#include "Shared/Tavin/RV_TPlusMinusButtonCell.h"

#include "../ScreenTestSupport.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOControl.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A value that does not cast to a string becomes a marker text, so the comparison fails with a
// readable message instead of dereferencing null.
std::string Text(QOObject* value) {
    auto* s = qo_cast<QOString>(value);
    return s ? s->utf8() : "(not a string)";
}

// Compares with isEqual rather than by pointer, and counts instead of stopping at the first match
// so that duplicates show. A null array counts as 0.
size_t CountOf(QOArray* names, QOString* name) {
    size_t n = 0;
    for (size_t i = 0; names && i < names->count(); ++i)
        if (names->objectAtIndex(i)->isEqual(name)) ++n;
    return n;
}

// A cell with a fixed natural size.
class SCFixedCell : public QOCell {
    QO_CLASS(SCFixedCell, QOCell)
public:
    // Returns the stored size, so the expected numbers do not depend on fonts or titles.
    QOSize cellSize() const override { return size; }
    QOSize size{};
};
QO_DEFINE_CLASS(SCFixedCell, QOCell)
QO_END_CLASS

} // namespace

TEST(TavinConstraintPlusMinusCell, DescriptionsFollowTheTitle) {
    struct Case {
        const char* title;
        const char* description;
    };
    // Only the exact title "+" gives Add; the empty title and "++", which merely begins with a
    // plus, give Remove.
    const Case cases[] = {{"+", "Add"}, {"-", "Remove"}, {"", "Remove"}, {"++", "Remove"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QOAutoreleasePool pool;
        TAutoRef<RV_TPlusMinusButtonCell*> cell(
            static_cast<RV_TPlusMinusButtonCell*>((new RV_TPlusMinusButtonCell)->init()));
        cell->setTitle(QOString::stringWithUTF8String(c.title));
        EXPECT_EQ(Text(cell->accessibilityAttributeValue(QOAccessibilityDescriptionAttribute)),
                  c.description);
    }
}

TEST(TavinConstraintPlusMinusCell, OtherAttributesAndNamesComeFromTheButtonCell) {
    QOAutoreleasePool pool;
    TAutoRef<RV_TPlusMinusButtonCell*> cell(
        static_cast<RV_TPlusMinusButtonCell*>((new RV_TPlusMinusButtonCell)->init()));
    TAutoRef<QOButtonCell*> plain(static_cast<QOButtonCell*>((new QOButtonCell)->init()));
    cell->setTitle(QOSTR("+"));
    plain->setTitle(QOSTR("+"));

    QOArray* names = cell->accessibilityAttributeNames();
    QOArray* plainNames = plain->accessibilityAttributeNames();
    // Exactly one, so the name may be neither missing nor listed twice.
    EXPECT_EQ(CountOf(names, QOAccessibilityDescriptionAttribute), 1u);
    for (size_t i = 0; plainNames && i < plainNames->count(); ++i)
        EXPECT_EQ(CountOf(names, static_cast<QOString*>(plainNames->objectAtIndex(i))), 1u);

    QOObject* title = cell->accessibilityAttributeValue(QOAccessibilityTitleAttribute);
    QOObject* plainTitle = plain->accessibilityAttributeValue(QOAccessibilityTitleAttribute);
    // Two null titles count as equal; a null on one side only fails.
    EXPECT_TRUE(title == plainTitle || (title && title->isEqual(plainTitle)));
}

class TavinConstraintSizeToFit : public rovantest::ScreensTest {};

TEST_F(TavinConstraintSizeToFit, AlignsTheCellSizeToBackingPixels) {
    EXPECT_EQ(CalculateSizeToFit(nullptr).width, 0);
    EXPECT_EQ(CalculateSizeToFit(nullptr).height, 0);

    struct Case {
        double scale;
        QOSize natural;
        QOSize expected;
    };
    // At scale 2, 10.3 is 20.6 pixels, rounded up to 21, which is 10.5 points; 7.5 is exactly 15
    // pixels and stays.
    const Case cases[] = {
        {1, {10.3, 7.6}, {11, 8}},   // rounded outward to whole points
        {1, {12, 20}, {12, 20}},     // already aligned
        {2, {10.3, 7.6}, {10.5, 8}}, // rounded outward to half points on a double-density screen
        {2, {10.25, 7.5}, {10.5, 7.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + " natural " + std::to_string(c.natural.width) +
                     " x " + std::to_string(c.natural.height));
        QOAutoreleasePool pool;
        // The screen is set up before the window is created, and the assertion below confirms that
        // the window took on its scale.
        SetScreens({Plain(QOMakeRect(0, 0, 1440, 900), c.scale)});
        TAutoRef<QOWindow*> window(
            (new QOWindow)
                ->initWithContentRect_styleMask_backing_defer(
                    QOMakeRect(100, 100, 300, 200), QOWindowStyleMaskTitled, QOBackingStoreBuffered, false));
        ASSERT_EQ(window->backingScaleFactor(), c.scale);
        // The frame's width of 50 matches no expected width, so returning the current frame would
        // fail.
        TAutoRef<QOControl*> control(
            static_cast<QOControl*>((new QOControl)->initWithFrame(QOMakeRect(3, 4, 50, 20))));
        TAutoRef<SCFixedCell*> cell(static_cast<SCFixedCell*>((new SCFixedCell)->init()));
        cell->size = c.natural;
        control->setCell(cell);
        window->contentView()->addSubview(control);

        const QOSize size = CalculateSizeToFit(control);
        EXPECT_DOUBLE_EQ(size.width, c.expected.width);
        EXPECT_DOUBLE_EQ(size.height, c.expected.height);
        control->removeFromSuperview();
    }
}
