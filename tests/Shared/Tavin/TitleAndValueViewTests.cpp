// The title-and-value row: solved frames with and without a title width cap, margins from the
// value view's font or its edges, when the constraints are rebuilt, and the row from its
// interface file that only moves constants.
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOImageView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/Tavin/RV_TTitleAndValueView.h"
#include "Shared/Tavin/RVTableTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using rvtabletest::Str;

constexpr double kRowWidth = 400;

class TitleAndValueViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = rvtabletest::MakeWindow({{100, 100}, {kRowWidth, 200}});
        row = AdoptQORef(static_cast<RV_TTitleAndValueView*>(
            (new RV_TTitleAndValueView)->initWithFrame({{0, 0}, {kRowWidth, 30}})));
        row->titleField()->setStringValue(Str("A rather long title for one metadata row"));
    }
    // Puts the row at the top of the window, as wide as it, and solves the layout.
    void Solve() {
        QOView* content = window->contentView();
        if (row->superview() != content) {
            content->addSubview(row.get());
            QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects({
                row->leadingAnchor()->constraintEqualToAnchor(content->leadingAnchor()),
                row->topAnchor()->constraintEqualToAnchor(content->topAnchor()),
                row->widthAnchor()->constraintEqualToConstant(kRowWidth),
            }));
        }
        content->layoutSubtreeIfNeeded();
    }
    static bool HasTitleWidthCap(QOArray* constraints, QOView* title) {
        for (QOUInteger i = 0; constraints && i < constraints->count(); ++i) {
            auto* c = static_cast<QOLayoutConstraint*>(constraints->objectAtIndex(i));
            if (c->firstItem() == title && c->firstAttribute() == QOLayoutAttributeWidth) return true;
        }
        return false;
    }
    TQORef<RV_TTextField> TextValue(const char* text) {
        TQORef<RV_TTextField> field = rvtabletest::MakeView<RV_TTextField>({{0, 0}, {100, 20}});
        field->setStringValue(Str(text));
        return field;
    }

    QOAutoreleasePool pool;
    TQORef<QOWindow> window;
    TQORef<RV_TTitleAndValueView> row;
};

TEST_F(TitleAndValueViewTest, MadeInCodeItHasItsPartsAndASeparator) {
    ASSERT_NE(row->titleField(), nullptr);
    ASSERT_NE(row->valueView(), nullptr);
    EXPECT_EQ(row->titleField()->superview(), row.get());
    EXPECT_EQ(row->valueView()->superview(), row.get());
    EXPECT_EQ(row->valueView()->accessibilityTitleUIElement(), row->titleField());
    ASSERT_NE(row->separatorView(), nullptr);
    EXPECT_TRUE(row->separatorView()->isHidden());
    EXPECT_FALSE(row->translatesAutoresizingMaskIntoConstraints());
    EXPECT_NE(row->internalConstraints(), nullptr);
}

// Where an attribute of a view stands after solving, in the window's content and measured as
// the constraints measure it: x from the left, y from the top down.
double SolvedValue(QOView* view, QOLayoutAttribute attribute) {
    const QORect r = view->convertRect_toView(view->bounds(), nullptr);
    const double height = view->window()->contentView()->frame().size.height;
    const double top = height - QORectGetMaxY(r), bottom = height - QORectGetMinY(r);
    switch (attribute) {
    case QOLayoutAttributeLeft:
    case QOLayoutAttributeLeading:
        return QORectGetMinX(r);
    case QOLayoutAttributeRight:
    case QOLayoutAttributeTrailing:
        return QORectGetMaxX(r);
    case QOLayoutAttributeWidth:
        return r.size.width;
    case QOLayoutAttributeHeight:
        return r.size.height;
    case QOLayoutAttributeTop:
        return top;
    case QOLayoutAttributeBottom:
        return bottom;
    case QOLayoutAttributeFirstBaseline:
        return top + view->firstBaselineOffsetFromTop();
    case QOLayoutAttributeLastBaseline:
        return bottom - view->lastBaselineOffsetFromBottom();
    default:
        ADD_FAILURE() << "attribute " << attribute;
        return 0;
    }
}

// Every constraint of the list holds in the solved frames, within a point: frames are placed on
// whole points, and a baseline constraint relates two of them.
void ExpectFramesSatisfy(QOArray* constraints, const char* what) {
    ASSERT_NE(constraints, nullptr) << what;
    for (QOUInteger i = 0; i < constraints->count(); ++i) {
        auto* c = static_cast<QOLayoutConstraint*>(constraints->objectAtIndex(i));
        ASSERT_TRUE(c->isActive()) << what;
        const double first = SolvedValue(static_cast<QOView*>(c->firstItem()), c->firstAttribute());
        const double second =
            c->secondItem() ? SolvedValue(static_cast<QOView*>(c->secondItem()), c->secondAttribute()) : 0;
        const double rhs = c->multiplier() * second + c->constant();
        switch (c->relation()) {
        case QOLayoutRelationEqual:
            EXPECT_NEAR(first, rhs, 1.0) << what << ": " << c->description()->utf8();
            break;
        case QOLayoutRelationLessThanOrEqual:
            EXPECT_LE(first, rhs + 1.0) << what << ": " << c->description()->utf8();
            break;
        case QOLayoutRelationGreaterThanOrEqual:
            EXPECT_GE(first, rhs - 1.0) << what << ": " << c->description()->utf8();
            break;
        }
    }
}

// The solved frames with a cap of 0.1 (too small: no width constraint) and 0.4 (40 % of the
// row), for a text value (placed by its baselines) and an image value (by its edges).
TEST_F(TitleAndValueViewTest, SolvedFramesMeetTheConstraints) {
    struct Case {
        double fraction;
        bool capped;
        bool textValue;
    };
    const Case cases[] = {
        {0.1, false, true}, {0.4, true, true}, {0.1, false, false}, {0.4, true, false}, {0.05, false, true}};
    for (const Case& c : cases) {
        const std::string what =
            std::string(c.textValue ? "text" : "image") + " value, cap " + std::to_string(c.fraction);
        row->setMaxTitleWidthPercentage(c.fraction);
        TQORef<QOView> value;
        if (c.textValue) {
            value = TextValue("Value");
        } else {
            TQORef<QOImageView> image = rvtabletest::MakeView<QOImageView>({{0, 0}, {32, 32}});
            image->setTranslatesAutoresizingMaskIntoConstraints(false);
            image->heightAnchor()->constraintEqualToConstant(32)->setActive(true);
            value = image;
        }
        row->setValueView(value.get());
        row->setValueViewTopInset(2);
        row->setValueViewBottomInset(3);
        row->setTitleAndValueGap(6);
        Solve();
        RV_TTextField* title = row->titleField();
        EXPECT_EQ(HasTitleWidthCap(row->internalConstraints(), title), c.capped) << what;
        ExpectFramesSatisfy(row->internalConstraints(), what.c_str());

        // Horizontally: the title from the leading edge, capped or at least 40 % wide, the value
        // after the gap up to the trailing edge.
        ASSERT_GT(title->intrinsicContentSize().width, kRowWidth * 0.4);
        if (c.capped) {
            EXPECT_NEAR(title->frame().size.width, kRowWidth * c.fraction, 0.5) << what;
        }
        else
            EXPECT_GE(title->frame().size.width, kRowWidth * 0.4) << what;
        EXPECT_NEAR(title->frame().origin.x, 0, 0.5) << what;
        EXPECT_NEAR(value->frame().origin.x, QORectGetMaxX(title->frame()) + 6, 0.5) << what;
        EXPECT_NEAR(QORectGetMaxX(value->frame()), kRowWidth, 0.5) << what;
        // Vertically: the row is as tall as its margins and the value make it, the title on the
        // value's first baseline.
        const double valueSpan = c.textValue ? SolvedValue(value.get(), QOLayoutAttributeLastBaseline) -
                                                   SolvedValue(value.get(), QOLayoutAttributeFirstBaseline)
                                             : 32;
        EXPECT_NEAR(row->frame().size.height, row->topMargin() + valueSpan + row->bottomMargin(), 1.0)
            << what;
        EXPECT_NEAR(SolvedValue(title, QOLayoutAttributeFirstBaseline),
                    SolvedValue(value.get(), QOLayoutAttributeFirstBaseline), 1.0)
            << what;
        EXPECT_NEAR(SolvedValue(row.get(), QOLayoutAttributeTop),
                    SolvedValue(window->contentView(), QOLayoutAttributeTop), 0.5)
            << what;
    }
}

// The vertical constraints that place the value view: (attribute of the value, constant).
std::vector<std::pair<QOLayoutAttribute, double>> ValuePlacement(RV_TTitleAndValueView* row) {
    std::vector<std::pair<QOLayoutAttribute, double>> out;
    QOArray* constraints = row->internalConstraints();
    for (QOUInteger i = 0; constraints && i < constraints->count(); ++i) {
        auto* c = static_cast<QOLayoutConstraint*>(constraints->objectAtIndex(i));
        if (c->firstItem() == row->valueView() && c->secondItem() == row)
            out.emplace_back(c->firstAttribute(), c->constant());
        if (c->firstItem() == row && c->secondItem() == row->valueView())
            out.emplace_back(c->secondAttribute(), c->constant());
    }
    return out;
}

TEST_F(TitleAndValueViewTest, MarginsFollowTheValueViewsFontOrItsEdges) {
    using Placement = std::vector<std::pair<QOLayoutAttribute, double>>;
    // A text field: its baselines, with the font's distances plus the insets.
    TQORef<RV_TTextField> text = TextValue("Value");
    text->setFont(QOFont::systemFontOfSize(13));
    row->setValueView(text.get());
    row->setValueViewTopInset(2);
    row->setValueViewBottomInset(3);
    QOFont* font = text->font();
    EXPECT_EQ(row->topMargin(), BaselineToTop(font) + 2);
    EXPECT_EQ(row->bottomMargin(), BaselineToBottom(font) + 3);
    EXPECT_EQ(ValuePlacement(row.get()),
              (Placement{{QOLayoutAttributeTrailing, 0},
                         {QOLayoutAttributeFirstBaseline, BaselineToTop(font) + 2},
                         {QOLayoutAttributeLastBaseline, BaselineToBottom(font) + 3}}));

    // An image view: its top and bottom edges, the insets alone.
    TQORef<QOImageView> image = rvtabletest::MakeView<QOImageView>({{0, 0}, {32, 32}});
    row->setValueView(image.get());
    EXPECT_EQ(row->topMargin(), 2);
    EXPECT_EQ(row->bottomMargin(), 3);
    EXPECT_EQ(
        ValuePlacement(row.get()),
        (Placement{{QOLayoutAttributeTrailing, 0}, {QOLayoutAttributeTop, 2}, {QOLayoutAttributeBottom, 3}}));
    EXPECT_EQ(text->superview(), nullptr); // the old value view left the row
    EXPECT_EQ(image->accessibilityTitleUIElement(), row->titleField());
}

TEST_F(TitleAndValueViewTest, WhatRebuildsTheConstraints) {
    TQORef<QOArray> built(row->internalConstraints());
    // A value view that is already a subview of the row is taken without a rebuild.
    TQORef<QOView> inside = rvtabletest::MakeView({{0, 0}, {50, 20}});
    row->addSubview(inside.get());
    row->setValueView(inside.get());
    EXPECT_EQ(row->valueView(), inside.get());
    EXPECT_EQ(row->internalConstraints(), built.get());

    row->setTitleAndValueGap(5);
    TQORef<QOArray> afterGap(row->internalConstraints());
    EXPECT_NE(afterGap.get(), built.get());
    row->setTitleAndValueGap(5); // the same gap again
    EXPECT_EQ(row->internalConstraints(), afterGap.get());

    // Wrapping alone waits for the next rebuild.
    row->setAllowWrappingTitle(true);
    EXPECT_EQ(row->internalConstraints(), afterGap.get());
    row->setMaxTitleWidthPercentage(0.3);
    QOArray* rebuilt = row->internalConstraints();
    bool wraps = false;
    for (QOUInteger i = 0; i < rebuilt->count(); ++i) {
        auto* c = static_cast<QOLayoutConstraint*>(rebuilt->objectAtIndex(i));
        if (c->secondItem() == row->titleField() && c->secondAttribute() == QOLayoutAttributeLastBaseline)
            wraps = true;
    }
    EXPECT_TRUE(wraps);
    for (QOUInteger i = 0; i < afterGap->count(); ++i)
        EXPECT_FALSE(static_cast<QOLayoutConstraint*>(afterGap->objectAtIndex(i))->isActive());
}

TEST_F(TitleAndValueViewTest, RowFromItsInterfaceFileOnlyMovesConstants) {
    RV_TTitleAndValueView* loaded = RV_TTitleAndValueView::titleAndValueViewFromNib(nullptr);
    ASSERT_NE(loaded, nullptr);
    TQORef<RV_TTitleAndValueView> nibRow(loaded);
    EXPECT_TRUE(nibRow->loadedFromNib());
    EXPECT_EQ(nibRow->internalConstraints(), nullptr);
    EXPECT_EQ(nibRow->valueView()->accessibilityTitleUIElement(), nibRow->titleField());
    QOLayoutConstraint* gap = nibRow->titleAndValueGapConstraint();
    QOLayoutConstraint* top = nibRow->topMarginConstraint();
    QOLayoutConstraint* bottom = nibRow->bottomMarginConstraint();
    ASSERT_TRUE(gap && top && bottom);
    EXPECT_TRUE(gap->isActive() && top->isActive() && bottom->isActive());
    EXPECT_EQ(top->constant(), nibRow->topMargin());
    EXPECT_EQ(bottom->constant(), nibRow->bottomMargin());

    nibRow->setTitleAndValueGap(12);
    nibRow->setValueViewTopInset(4);
    nibRow->setValueViewBottomInset(5);
    nibRow->setMaxTitleWidthPercentage(0.5);
    EXPECT_EQ(nibRow->titleAndValueGapConstraint(), gap);
    EXPECT_EQ(gap->constant(), 12);
    EXPECT_EQ(nibRow->titleAndValueGap(), 12);
    EXPECT_EQ(top->constant(), 4);
    EXPECT_EQ(bottom->constant(), 5);
    EXPECT_EQ(nibRow->internalConstraints(), nullptr);
    EXPECT_FALSE(HasTitleWidthCap(nibRow->titleField()->constraints(), nibRow->titleField()));

    // The file's gap is the row's: the value's leading edge after the title's trailing one.
    EXPECT_EQ(gap->firstItem(), nibRow->valueView());
    EXPECT_EQ(gap->firstAttribute(), QOLayoutAttributeLeading);
    EXPECT_EQ(gap->secondItem(), nibRow->titleField());
    EXPECT_EQ(gap->secondAttribute(), QOLayoutAttributeTrailing);
}

} // namespace
