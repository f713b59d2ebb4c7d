// Text drawn offscreen and checked by pixels (kept for a person with ROVAN_SNAPSHOT_DIR): a
// label, a bezeled field with its placeholder, a field being edited with a selection and the
// insertion point at an on and an off phase, a right-to-left name aligned right, a text view in a
// layer-backed view of a height of no whole points. (The library's own text pictures, truncated
// names and the inline editor, are in tests/Shared/Tavin/TextPicturesTests.cpp.) The checks are
// relations of pixels (ink inside a frame, a colour lighter than another), never a font's exact
// glyphs.

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/Toolkit/QOLayer.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOWindow.h"

#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using drawingtest::PixelAt;
using drawingtest::RGBA;

namespace {

int Darkness(const RGBA& p) {
    return 255 * 3 - (p.r + p.g + p.b);
}

// The darkest pixel of a rectangle (points, bottom-left origin) and whether any pixel in it
// differs from white.
struct Ink {
    RGBA darkest{255, 255, 255, 255};
    int inked = 0;
};
Ink InkIn(QOBitmapImageRep* rep, QORect r) {
    Ink ink;
    for (double y = r.origin.y + 0.25; y < QORectGetMaxY(r); y += 0.5)
        for (double x = r.origin.x + 0.25; x < QORectGetMaxX(r); x += 0.5) {
            const RGBA p = PixelAt(rep, x, y);
            if (Darkness(p) > 60) ++ink.inked;
            if (Darkness(p) > Darkness(ink.darkest)) ink.darkest = p;
        }
    return ink;
}

class TextDrawing : public toolkittest::ToolkitFakeClockFixture {
protected:
    void SetUp() override {
        ToolkitFakeClockFixture::SetUp();
        backend = QOOffscreenBackend::Current();
        ASSERT_NE(backend, nullptr);
        QOTransaction::begin();
        QOTransaction::setDisableActions(true);
        window = toolkittest::MakeWindow({{100, 100}, {320, 170}}, QOWindowStyleMaskBorderless);
        window->setBackgroundColor(QOColor::whiteColor());
        QOTransaction::commit();
    }
    void TearDown() override {
        window->orderOut(nullptr);
        ToolkitFakeClockFixture::TearDown();
    }
    QOStrong<QOTextField> add(QORect frame) {
        QOStrong<QOTextField> f = toolkittest::MakeView<QOTextField>(frame);
        window->contentView()->addSubview(f.get());
        return f;
    }
    QOBitmapImageRep* picture(const char* name) {
        rovantest::TempDir dir("text-drawing");
        EXPECT_EQ(drawingtest::WriteSnapshot(backend, window.get(), dir.path(), name), 0);
        return backend->imageOfWindow(window.get());
    }
    QOOffscreenBackend* backend = nullptr;
    QOStrong<QOWindow> window;
};

} // namespace

TEST_F(TextDrawing, LabelsPlaceholdersAndRightToLeftNames) {
    QOStrong<QOTextField> label = add(QOMakeRect(10, 130, 140, 20));
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setEditable(false);
    label->setStringValue(QOSTR("Name"));
    label->setTextColor(QOColor::blackColor());
    QOStrong<QOTextField> search = add(QOMakeRect(10, 90, 200, 22));
    search->setPlaceholderString(QOSTR("Search"));
    QOStrong<QOTextField> rtl = add(QOMakeRect(10, 50, 200, 20));
    rtl->setBezeled(false);
    rtl->setDrawsBackground(false);
    rtl->setStringValue(QOSTR("\u05E9\u05DC\u05D5\u05DD.txt"));
    rtl->setTextColor(QOColor::blackColor());
    window->orderFront(nullptr);
    QOBitmapImageRep* rep = picture("text-labels.png");
    ASSERT_NE(rep, nullptr);

    // The label's text inks its first part, in its colour; nothing outside the field.
    const Ink name = InkIn(rep, QOMakeRect(10, 130, 60, 20));
    EXPECT_GT(name.inked, 10);
    EXPECT_GT(Darkness(name.darkest), 500);
    EXPECT_EQ(InkIn(rep, QOMakeRect(160, 130, 150, 20)).inked, 0);

    // The bezel is drawn at the field's edge; the placeholder in its lighter colour.
    EXPECT_GT(Darkness(PixelAt(rep, 100, 90.5)), 20);
    const Ink placeholder = InkIn(rep, QOMakeRect(14, 93, 80, 16));
    EXPECT_GT(placeholder.inked, 10);
    EXPECT_LT(Darkness(placeholder.darkest), Darkness(name.darkest));

    // Natural alignment puts a right-to-left name at the right edge.
    EXPECT_GT(InkIn(rep, QOMakeRect(130, 50, 78, 20)).inked, 10);
    EXPECT_EQ(InkIn(rep, QOMakeRect(12, 50, 100, 20)).inked, 0);
}

TEST_F(TextDrawing, AFieldBeingEditedShowsItsSelectionAndItsInsertionPointBlinking) {
    // A window that can become key: a titled one (the picture holds its title bar too).
    window->orderOut(nullptr);
    window = toolkittest::MakeWindow({{100, 100}, {320, 170}});
    window->setBackgroundColor(QOColor::whiteColor());
    QOStrong<QOTextField> field = add(QOMakeRect(10, 90, 240, 22));
    field->setStringValue(QOSTR("Selected text"));
    window->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(window->makeFirstResponder(field.get()));
    QOTextView* editor = field->currentEditor();
    ASSERT_NE(editor, nullptr);
    editor->setSelectedRange({0, 8});
    QOBitmapImageRep* rep = picture("text-field-selection.png");
    ASSERT_NE(rep, nullptr);
    // The selection's colour fills the selected stretch above the glyphs; the rest of the line is
    // the field's background.
    const QORect line = editor->convertRect_toView(editor->bounds(), nullptr);
    const double y = QORectGetMaxY(line) - 1;
    const RGBA selected = PixelAt(rep, line.origin.x + 8, y);
    const QOColor::Components c = QOColor::selectedTextBackgroundColor()->components();
    EXPECT_TRUE(drawingtest::Near(
        selected, {int(c[0] * 255 + 0.5), int(c[1] * 255 + 0.5), int(c[2] * 255 + 0.5), 255}, 8))
        << selected;
    EXPECT_TRUE(drawingtest::Near(PixelAt(rep, QORectGetMaxX(line) - 4, y), drawingtest::kWhite, 3));

    // An empty selection shows the insertion point: there at an on phase, gone at an off phase.
    editor->setSelectedRange({13, 0});
    const QORect caret = editor->convertRect_toView(editor->_insertionPointRect(), nullptr);
    ASSERT_GT(caret.size.height, 0);
    const QOPoint at{caret.origin.x + 0.5, caret.origin.y + caret.size.height / 2};
    rep = picture("text-field-caret-on.png");
    EXPECT_GT(Darkness(PixelAt(rep, at.x, at.y)), 400);
    rovantest::SpinMainRunLoopFor(0.55);
    ASSERT_FALSE(editor->_insertionPointOn());
    rep = picture("text-field-caret-off.png");
    EXPECT_LT(Darkness(PixelAt(rep, at.x, at.y)), 30);
}

// A text view in layer-backed views draws its lines where one drawn straight into the window
// does, also when the heights are not whole points (each layer's bitmap is whole pixels high): the
// ink's weighted centre row is the same, to within what the glyphs' snapping to whole pixels in
// each drawing leaves (a bitmap that kept the layer's height at its top put the lines a point
// lower through two levels).
TEST_F(TextDrawing, ALayerBackedViewOfAHeightOfNoWholePointsDrawsItsTextInPlace) {
    auto inkCentreY = [](QOBitmapImageRep* rep, QORect r) {
        double sum = 0, weight = 0;
        for (double y = r.origin.y + 0.5; y < QORectGetMaxY(r); y += 1)
            for (double x = r.origin.x + 0.5; x < QORectGetMaxX(r); x += 1) {
                const double d = Darkness(PixelAt(rep, x, y));
                sum += d * y;
                weight += d;
            }
        return weight > 0 ? sum / weight : -1;
    };
    for (const double h : {30.0, 30.27, 30.5, 30.8}) {
        SCOPED_TRACE(::testing::Message() << "views " << h << " points high");
        window->orderOut(nullptr);
        window = toolkittest::MakeWindow({{100, 100}, {320, h + 6}}, QOWindowStyleMaskBorderless);
        window->setBackgroundColor(QOColor::whiteColor());
        // Two levels, as a panel's content view holds a scroll view.
        for (const bool layerBacked : {false, true}) {
            QOStrong<QOView> outer =
                toolkittest::MakeView<QOView>(QOMakeRect(layerBacked ? 160 : 0, 0, 156, h + 6));
            QOStrong<QOView> holder = toolkittest::MakeView<QOView>(QOMakeRect(3, 3, 150, h));
            outer->setWantsLayer(layerBacked);
            holder->setWantsLayer(layerBacked);
            QOStrong<QOTextView> text = toolkittest::MakeView<QOTextView>(QOMakeRect(0, 0, 150, h));
            text->setFont(QOFont::systemFontOfSize(13));
            text->setString(QOSTR("ALPHA BETA"));
            holder->addSubview(text.get());
            outer->addSubview(holder.get());
            window->contentView()->addSubview(outer.get());
        }
        window->orderFront(nullptr);
        QOBitmapImageRep* rep = picture("text-layer-backed-fractional.png");
        ASSERT_NE(rep, nullptr);
        // Both measured from the window's bottom edge, where its drawing starts.
        const double direct = inkCentreY(rep, QOMakeRect(3, 3, 150, h));
        const double throughLayer = inkCentreY(rep, QOMakeRect(163, 3, 150, h));
        ASSERT_GT(direct, 0);
        EXPECT_NEAR(throughLayer, direct, 0.8);
    }
}
