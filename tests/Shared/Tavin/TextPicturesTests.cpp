// Offscreen pictures of the library's text, checked by pixels (and kept in $ROVAN_SNAPSHOT_DIR when
// that is set): long file names truncated in the middle with their extension whole, and the inline
// name editor's panel grown to two lines over a title, its first baseline on the title's. The
// checks compare pixels of one picture with another's (ink columns, the lowest inked row), never
// a font's exact glyphs.
#include "Shared/Tavin/RV_TShrinkToFitController.h"
#include "Shared/Tavin/RV_TShrinkToFitTextView.h"
#include "Shared/Tavin/RV_TTextField.h"
#include "Shared/Tavin/TViewUtils.h"

#include "Operations/RV_TFileSystemOperation.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"
#include "tests/Shared/Tavin/RVControlsTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using drawingtest::PixelAt;
using drawingtest::RGBA;

// A dark pixel the window covers (not a clear one beside a panel's rounded or transparent edge).
bool Inked(const RGBA& p) {
    return p.a > 200 && 255 * 3 - (p.r + p.g + p.b) > 240;
}

// How many inked pixels each column (one per point) of a rectangle of the picture holds.
std::vector<int> InkColumns(QOBitmapImageRep* picture, QORect r) {
    std::vector<int> columns;
    for (double x = r.origin.x + 0.5; x < QORectGetMaxX(r); x += 1) {
        int n = 0;
        for (double y = r.origin.y + 0.5; y < QORectGetMaxY(r); y += 1)
            n += Inked(PixelAt(picture, x, y));
        columns.push_back(n);
    }
    return columns;
}

// The first and last inked column (-1 when none).
std::pair<int, int> InkedSpan(const std::vector<int>& columns) {
    int first = -1, last = -1;
    for (int i = 0; i < int(columns.size()); ++i)
        if (columns[size_t(i)]) {
            if (first < 0) first = i;
            last = i;
        }
    return {first, last};
}

// The first line of text in columns [x0, x1) of a window's picture (points, one pixel each), its
// rows counted from the picture's top: the lowest row of the topmost run of inked rows, the
// leftmost inked column of that run, and the lowest inked row of all (-1 where there is none).
struct TopLine {
    int lowestRow = -1, firstColumn = -1, lowestInkedRow = -1;
};
TopLine TopLineOf(QOBitmapImageRep* picture, double x0, double x1) {
    TopLine line;
    const int rows = int(picture->pixelsHigh());
    bool ended = false;
    for (int r = 0; r < rows; ++r) {
        const double y = rows - r - 0.5;
        bool inked = false;
        for (double x = x0 + 0.5; x < x1; x += 1) {
            if (!Inked(PixelAt(picture, x, y))) continue;
            inked = true;
            if (!ended && (line.firstColumn < 0 || x - 0.5 < line.firstColumn)) line.firstColumn = int(x);
        }
        if (inked) {
            line.lowestInkedRow = r;
            if (!ended) line.lowestRow = r;
        } else if (line.lowestRow >= 0) {
            ended = true;
        }
    }
    return line;
}

// How far two runs of ink columns differ, against the ink they hold (0: the same).
double Difference(const std::vector<int>& a, size_t fromA, const std::vector<int>& b, size_t fromB,
                  size_t n) {
    double diff = 0, ink = 0;
    for (size_t i = 0; i < n; ++i) {
        const int x = fromA + i < a.size() ? a[fromA + i] : 0, y = fromB + i < b.size() ? b[fromB + i] : 0;
        diff += std::abs(x - y);
        ink += std::max(x, y);
    }
    return ink > 0 ? diff / ink : 1;
}

double WidthOf(const char* text, QOFont* font) {
    auto* attributes = QOMutableDictionary::dictionary();
    attributes->setObject_forKey(font, QOFontAttributeName);
    TQORef<QOAttributedString> s =
        AdoptQORef((new QOAttributedString)
                       ->initWithString_attributes(QOString::stringWithUTF8String(text), attributes));
    return s->size().width;
}

// The editor's host: lets the box open, hears nothing it needs.
class RVPictureEditorHost : public QOObject, public TShrinkToFitDelegateProtocol {
    QO_CLASS(RVPictureEditorHost, QOObject)
public:
    bool shrinkToFitTextViewAboutToOpen() override { return true; }
    void shrinkToFitTextViewEditingComplete(QOString*) override {}
    void shrinkToFitTextViewAboutToClose() override {}
};

class RVTextPictures : public rvtabletest::ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        backend = QOOffscreenBackend::Current();
        ASSERT_NE(backend, nullptr);
    }
    QOOffscreenBackend* backend = nullptr;
    rovantest::TempDir dir;
};

} // namespace

QO_DEFINE_CLASS(RVPictureEditorHost, QOObject)
QO_ADOPTS(TShrinkToFitDelegateProtocol)
QO_METHOD(shrinkToFitTextViewAboutToOpen, "shrinkToFitTextViewAboutToOpen")
QO_METHOD(shrinkToFitTextViewEditingComplete, "shrinkToFitTextViewEditingComplete:")
QO_METHOD(shrinkToFitTextViewAboutToClose, "shrinkToFitTextViewAboutToClose")
QO_END_CLASS

// A long name in a narrow field keeps its beginning and its extension whole and gives up the
// middle: the first columns of ink match those of the whole name drawn in a wide field, the
// extension's columns match the whole name's last ones, and the ink stays inside the field.
TEST_F(RVTextPictures, LongNamesTruncateInTheMiddleWithTheExtensionWhole) {
    auto window = rvtabletest::MakeWindow({{100, 100}, {440, 90}}, QOWindowStyleMaskBorderless);
    window->setBackgroundColor(QOColor::whiteColor());
    QOFont* font = QOFont::systemFontOfSize(13);
    const std::string name = "Quarterly figures of the northern region, final draft.pdf";
    const std::string extension = ".pdf";
    auto makeField = [&](QORect frame) {
        auto field = rvtabletest::MakeView<RV_TTextField>(frame);
        auto cell = AdoptQORef(static_cast<RV_TTruncateInRangeTextCell*>(
            (new RV_TTruncateInRangeTextCell)->initTextCell(QOString::stringWithUTF8String(name.c_str()))));
        field->setCell(cell);
        field->setFont(font);
        field->setTextColor(QOColor::blackColor());
        field->setLineBreakMode(kQOLineBreakByTruncatingMiddle);
        field->setTruncateInRange({0, name.size() - extension.size()});
        window->contentView()->addSubview(field);
        return field;
    };
    const QORect wide{{10, 60}, {420, 20}}, narrow{{10, 35}, {180, 20}}, narrower{{10, 10}, {110, 20}};
    auto whole = makeField(wide);
    auto cut = makeField(narrow);
    auto cutMore = makeField(narrower);
    window->orderFront(nullptr);
    ASSERT_LT(WidthOf(name.c_str(), font) + 8, wide.size.width) << "the wide field shows the whole name";

    ASSERT_EQ(drawingtest::WriteSnapshot(backend, window.get(), dir.path(), "text-truncated-names.png"), 0);
    QOBitmapImageRep* picture = backend->imageOfWindow(window.get());
    ASSERT_NE(picture, nullptr);
    const std::vector<int> full = InkColumns(picture, wide);
    const auto [fullFirst, fullLast] = InkedSpan(full);
    ASSERT_GE(fullFirst, 0);
    const size_t extensionColumns = size_t(std::floor(WidthOf(extension.c_str(), font))) - 1;
    const size_t prefixColumns = size_t(std::floor(WidthOf("Qua", font))) - 1;
    for (const QORect& r : {narrow, narrower}) {
        SCOPED_TRACE(::testing::Message() << "a field " << r.size.width << " points wide");
        const std::vector<int> shown = InkColumns(picture, r);
        const auto [first, last] = InkedSpan(shown);
        ASSERT_GE(first, 0);
        // Inside the field, and filling most of it.
        EXPECT_LT(last, int(r.size.width) - 1);
        EXPECT_GT(last - first, int(r.size.width) * 2 / 3);
        EXPECT_LT(last - first, fullLast - fullFirst);
        // The beginning as the whole name shows it.
        EXPECT_EQ(first, fullFirst);
        EXPECT_LT(Difference(shown, size_t(first), full, size_t(fullFirst), prefixColumns), 0.15);
        // The extension whole, as the whole name ends.
        EXPECT_LT(Difference(shown, size_t(last) + 1 - extensionColumns, full,
                             size_t(fullLast) + 1 - extensionColumns, extensionColumns),
                  0.25);
        // Something else than the whole name's columns right after the beginning: the ellipsis.
        EXPECT_GT(Difference(shown, size_t(first), full, size_t(fullFirst),
                             size_t(last - first) - extensionColumns),
                  0.25);
    }
    (void)whole;
    (void)cut;
    (void)cutMore;
}

// The inline editor opened over a title with a name too long for one line: the panel grows to two
// lines downwards, and the first line's text sits on the title's baseline (the lowest inked row of
// its capitals lies where the title's does) at the title's left edge. Each window's own picture is
// placed by its bottom edge, where the window's drawing starts (the panel's height need not be
// whole points, its picture is whole pixels high); the picture of both is for a person to look at.
TEST_F(RVTextPictures, TheEditorGrownToTwoLinesKeepsItsFirstBaselineOnTheTitles) {
    auto parent = rvtabletest::MakeWindow({{100, 100}, {360, 160}}, QOWindowStyleMaskBorderless);
    parent->setBackgroundColor(QOColor::whiteColor());
    QOFont* font = QOFont::systemFontOfSize(13);
    auto title = rvtabletest::MakeView<RV_TTextField>({{64, 90}, {140, 18}}); // a label
    title->setStringValue(QOSTR("ALPHA BETA"));
    title->setFont(font);
    title->setTextColor(QOColor::blackColor());
    parent->contentView()->addSubview(title);
    // A label beside the title on its line, for a person to see the baselines meet.
    auto beside = rvtabletest::MakeView<RV_TTextField>({{4, 90}, {56, 18}});
    beside->setStringValue(QOSTR("NAME"));
    beside->setFont(font);
    beside->setAlignment(kQOTextAlignmentRight);
    parent->contentView()->addSubview(beside);
    parent->makeKeyAndOrderFront(nullptr);

    const QORect titleFrame = ConvertRectToScreen(title.get(), title->bounds());
    const double baseline = ConvertPointToScreen(title.get(), {1, FirstBaselineOffsetFromTop(title.get())}).y;
    QOBitmapImageRep* parentPicture = backend->imageOfWindow(parent.get());
    const QOPoint parentOrigin = parent->frame().origin;
    const TopLine titleLine = TopLineOf(parentPicture, titleFrame.origin.x - parentOrigin.x,
                                        QORectGetMaxX(titleFrame) - parentOrigin.x);
    ASSERT_GE(titleLine.lowestRow, 0);
    // The bottom edge of the lowest inked row, in screen points.
    const double titleBaseline =
        parentOrigin.y + double(parentPicture->pixelsHigh() - titleLine.lowestRow - 1);
    const double titleLeft = parentOrigin.x + titleLine.firstColumn;

    auto host = rvtabletest::MakeObject<RVPictureEditorHost>();
    auto op = AdoptQORef((new RV_TRenameOperation)->init());
    auto controller =
        AdoptQORef((new RV_TShrinkToFitController)
                       ->initWithParentWindow_renameOp_delegate(parent.get(), op.get(), host.get()));
    controller->setMaxGlobalFrame_andGlobalBaseline(titleFrame, baseline);
    controller->setFont(font);
    // The insertion point at the end of the second line, away from the first letters.
    const QOString* name = QOSTR("ALPHA BETA GAMMA DELTA EPSILON.TXT");
    controller->setText_selectionRange(TString(name), QORange{name->length(), 0});
    controller->startEditing(true);
    RV_TShrinkToFitTextView* box = controller->stfTextView();
    ASSERT_NE(box, nullptr);
    QOWindow* panel = box->stfWindow();
    ASSERT_NE(panel, nullptr);
    title->setHidden(true); // as a host hides the title under the editor
    const double lineHeight = box->minSize().height;
    ASSERT_NEAR(box->frame().size.height, 2 * lineHeight, 1) << "the name wraps onto a second line";

    const QOSize screen{560, 360};
    ASSERT_EQ(drawingtest::WritePicture(drawingtest::PictureOfWindows(backend, {parent.get(), panel}, screen),
                                        dir.path(), "text-inline-editor-two-lines.png"),
              0);
    // The first letters of both lines, inside the panel's focus-ring margin.
    const QORect frame = panel->frame();
    QOBitmapImageRep* panelPicture = backend->imageOfWindow(panel);
    const TopLine first = TopLineOf(panelPicture, 4, 28);
    ASSERT_GE(first.lowestRow, 0);
    EXPECT_NEAR(frame.origin.y + double(panelPicture->pixelsHigh() - first.lowestRow - 1), titleBaseline,
                1.0);
    EXPECT_NEAR(frame.origin.x + first.firstColumn, titleLeft, 2.0);
    EXPECT_GT(first.lowestInkedRow, first.lowestRow + lineHeight / 2) << "the second line is drawn";
    // Grown downwards: the panel reaches below the title, its top stays above the title's baseline.
    EXPECT_LT(frame.origin.y, titleFrame.origin.y - lineHeight / 2);
    EXPECT_GT(QORectGetMaxY(frame), baseline);
    controller->stopEditing(true);
}
