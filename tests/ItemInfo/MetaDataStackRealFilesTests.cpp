// The metadata rows of real files, from the extractor through the stack view: a photo's
// attributes one row each (its values as the metadata items read them), the pixel sizes of three
// images of different sizes as one range, and the rows drawn in an offscreen window.
#include "ItemInfo/RV_IGlimraAttributesExtractor.h"
#include "ItemInfo/RV_TGlimraMetaDataStackView.h"
#include "ItemInfo/RV_TNodesAndValues.h"
#include "ItemInfo/UGlimraAttribute.h"

#include "Nodes/NodeTestSupport.h"
#include "tests/ItemInfo/DisplayAttributesExtractor.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Metadata/MDItemValues.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Metadata/MDSchema.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/DebugPrint.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Shared/Tavin/RVTableTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using iteminfotest::DisplayAttributesExtractor;
using nodetest::NodeAt;

namespace {

// A null string reads as empty text, so rows can be compared without a check for null.
std::string Text(const QOString* s) {
    return s ? s->utf8() : std::string();
}

// A PNG of one colour, written through the graphics layer.
void WritePNG(const std::filesystem::path& path, size_t width, size_t height) {
    // Four bytes per pixel, all starting at 0xFF. Alpha is the last byte and stays full, so
    // premultiplied and plain colour values are the same.
    std::vector<uint8_t> pixels(width * height * 4, 0xFF);
    // Steps from pixel to pixel and lowers the first byte alone, so each pixel ends as 0x40, 0xFF,
    // 0xFF with full alpha.
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = 0x40;
    GXImageRef image =
        GXImageCreateWithPixels(width, height, width * 4, kGXImageAlphaPremultipliedLast, pixels.data());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(GXImageWritePNGToPath(image, path.c_str()), 0);
    GXImageRelease(image);
}

// Takes files through the same two steps in each test: Extract turns nodes into an attributes
// dictionary, and the view turns that dictionary into rows, which the helpers below read back as
// text.
class MetaDataStackRealFilesTest : public testing::Test {
protected:
    void SetUp() override {
        MDItemResetForTesting();
        extractor = RV_IPropertyValueExtractor::extractor<DisplayAttributesExtractor>();
        // Preview mode is the starting point; a test that needs the summary of differing values
        // turns it off before it extracts.
        extractor->setForPreview(true);
        view = TQORef<RV_TGlimraMetaDataStackView>(
            RV_TGlimraMetaDataStackView::glimraMetaDataStackViewFromNib(nullptr));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the view
        // without checking it.
        ASSERT_TRUE(view);
    }

    // The value of the rows for the nodes, as a pane gets it: the prefetch reads the files, the
    // extraction then finds every value known.
    TQORef<QODictionary> Extract(const TRENodeVector& nodes) {
        // Has to come before the extraction, which relies on the values it has read. It is called
        // directly here, on the test's own thread.
        extractor->prefetchValueOnSecondaryThread_cancelled(nodes, nullptr);
        TQORef<QOObject> value = extractor->extractValueFromNodes(nodes);
        // The cast gives null when the value is not a dictionary, which is why the tests assert
        // the result before they use it.
        return TQORef<QODictionary>(qo_cast<QODictionary>(value.get()));
    }
    // Reads the stack's arranged views anew on each call. The pointers are borrowed from the view,
    // so fetch them again after a new dictionary is set.
    std::vector<RV_TTitleAndValueView*> Rows() {
        std::vector<RV_TTitleAndValueView*> rows;
        for (QOObject* o : *view->stackView()->arrangedSubviews())
            rows.push_back(qo_cast<RV_TTitleAndValueView>(o));
        return rows;
    }
    static std::string TitleOf(RV_TTitleAndValueView* row) { return Text(row->titleField()->stringValue()); }
    // A value view that is not a text field reads as empty text.
    static std::string ValueOf(RV_TTitleAndValueView* row) {
        auto* field = qo_cast<RV_TTextField>(row->valueView());
        return field ? Text(field->stringValue()) : std::string();
    }
    // Takes the first row with the title. The marker text keeps a missing row apart from a row
    // whose value is empty.
    std::string RowText(const std::string& title) {
        for (RV_TTitleAndValueView* row : Rows())
            if (TitleOf(row) == title) return ValueOf(row);
        return "(no row)";
    }
    // Expected titles come from the same display names the rows use, so the tests do not depend on
    // their wording.
    static std::string Name(KFStringRef attribute) {
        return UGlimraAttribute::DisplayName(TString(attribute)).c_str();
    }

    // Declared first, so it is destroyed last: autoreleased objects stay alive while the view and
    // the extractor are taken down.
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    TQORef<DisplayAttributesExtractor> extractor;
    TQORef<RV_TGlimraMetaDataStackView> view;
};

// Works out the expected titles from the metadata item itself, without the extractor, and compares
// the whole list, so a missing, extra or misplaced row fails.
TEST_F(MetaDataStackRealFilesTest, APhotoShowsOneRowPerAttributeWithAValue) {
    const std::filesystem::path photo = dir / "harbour.jpg";
    // Works on a copy in the temporary directory, under another name, so the fixture itself is not
    // touched.
    std::filesystem::copy_file(
        std::filesystem::path(DebugSourceRoot()) / "tests/fixtures/metadata/camera.jpg", photo);
    const TRENode node = NodeAt(photo);
    TQORef<QODictionary> value = Extract(TRENodeVector{node});
    ASSERT_TRUE(value);
    // The dictionary carries the list of names under a key of its own; that list gives the order
    // of the rows.
    auto* names = qo_cast<QOArray>(value->objectForKey(kNodeAttributesArrayKey));
    ASSERT_NE(names, nullptr);

    // What the file's metadata item says, name by name: each name with a value has a row, in
    // the names' order, but a width, which its height's row shows.
    TAutoRef<MDItemRef> item(MDItemCreate(QOString::stringWithUTF8String(photo.c_str())));
    ASSERT_TRUE(item.get());
    // Asks for exactly the names the extractor listed, so both sides speak of the same attributes.
    TAutoRef<KFDictionaryRef> direct(MDItemCopyAttributes(item.get(), names));
    ASSERT_TRUE(direct.get());
    std::vector<std::string> expected;
    for (QOObject* o : *names) {
        const TString name(static_cast<QOString*>(o));
        if (!direct.get()->objectForKey(o)) continue;
        // These widths get no title of their own. Pixel and resolution heights are then expected
        // under the title of the pair; other names, a page height included, keep their own.
        if (name == TString(kMDItemPixelWidth) || name == TString(kMDItemResolutionWidthDPI) ||
            name == TString(kMDItemPageWidth))
            continue;
        if (name == TString(kMDItemPixelHeight))
            expected.push_back(Name(kMDItemPixelDimensions));
        else if (name == TString(kMDItemResolutionHeightDPI))
            expected.push_back(Name(kMDItemResolutionDimensions));
        else
            expected.push_back(UGlimraAttribute::DisplayName(name).c_str());
    }
    // Guards the comparison below, which two nearly empty lists would also pass.
    ASSERT_GE(expected.size(), 6u) << "the photo carries pixel size, camera and place";

    view->setGlimraMetaData(value.get());
    std::vector<std::string> titles;
    for (RV_TTitleAndValueView* row : Rows())
        titles.push_back(TitleOf(row));
    EXPECT_EQ(titles, expected);
    // The file stores width and height as separate attributes; the row joins them into one text.
    EXPECT_EQ(RowText(Name(kMDItemPixelDimensions)), "48 × 32");
    EXPECT_EQ(RowText(Name(kMDItemAcquisitionMake)), "Ostrava");
    EXPECT_EQ(RowText(Name(kMDItemAcquisitionModel)), "Ostrava K2");
}

TEST_F(MetaDataStackRealFilesTest, ImagesOfThreeSizesShowTheRangeAndTheRowsAreDrawn) {
    TRENodeVector nodes;
    // Out of order on purpose for the range: the smallest stands in the middle, so taking the
    // first and last image would give the wrong ends.
    const std::pair<size_t, size_t> sizes[] = {{30, 40}, {10, 20}, {50, 60}};
    for (const auto& [w, h] : sizes) {
        const std::filesystem::path path = dir / ("image " + std::to_string(w) + ".png");
        WritePNG(path, w, h);
        nodes.push_back(NodeAt(path));
    }
    // The preview shows no summary of differing sizes; the information rows show their range.
    extractor->setForPreview(false);
    TQORef<QODictionary> value = Extract(nodes);
    ASSERT_TRUE(value);
    view->setGlimraMetaData(value.get());
    // The average is of the areas, not of the sides: 30 × 40 = 1200, 10 × 20 = 200 and 50 × 60 =
    // 3000 add up to 4400, and a third of that is 1466.67, shown as 1,466.7.
    EXPECT_EQ(RowText(Name(kMDItemPixelDimensions)), "10 × 20 to 50 × 60 (avg. 1,466.7 pixels)");
    ASSERT_FALSE(Rows().empty());

    // In a window: the rows are laid out and drawn.
    TQORef<QOWindow> window = rvtabletest::MakeWindow(QOMakeRect(0, 0, 320, 240));
    // A white ground lets the pixel count below tell text from background.
    window->setBackgroundColor(QOColor::whiteColor());
    window->contentView()->addSubview(view.get());
    // Pins the leading and top edges and fixes the width at 300, inside the 320 of the window. The
    // height is left to the rows.
    QOLayoutConstraint::activateConstraints(QOArray::arrayWithObjects({
        view->leadingAnchor()->constraintEqualToAnchor(window->contentView()->leadingAnchor()),
        view->topAnchor()->constraintEqualToAnchor(window->contentView()->topAnchor()),
        view->widthAnchor()->constraintEqualToConstant(300),
    }));
    window->orderFront(nullptr);
    // Layout has to be done before the picture is taken and the row frames are read, or the two
    // would not match.
    window->layoutIfNeeded();
    QOOffscreenBackend* backend = QOOffscreenBackend::Current();
    ASSERT_NE(backend, nullptr);
    ASSERT_EQ(drawingtest::WriteSnapshot(backend, window.get(), dir.path(), "metadata-rows.png"), 0);
    QOBitmapImageRep* picture = backend->imageOfWindow(window.get());
    ASSERT_NE(picture, nullptr);
    // Each row's title and value leave ink inside the row.
    for (RV_TTitleAndValueView* row : Rows()) {
        SCOPED_TRACE(TitleOf(row));
        // Converting to a null view gives window coordinates, the ones used to look up pixels in
        // the window's picture.
        const QORect frame = row->convertRect_toView(row->bounds(), nullptr);
        EXPECT_GT(frame.size.height, 0);
        int inked = 0;
        // Starts half a point in, so each sample falls on the middle of a pixel and not on its
        // edge.
        for (double x = frame.origin.x + 0.5; x < QORectGetMaxX(frame); x += 1)
            for (double y = frame.origin.y + 0.5; y < QORectGetMaxY(frame); y += 1) {
                const drawingtest::RGBA p = drawingtest::PixelAt(picture, x, y);
                // Adds 1 for a pixel with some channel under 160: (150, 200, 200) counts, white
                // does not. A negative red is no colour and is left out.
                inked += p.r >= 0 && (p.r < 160 || p.g < 160 || p.b < 160);
            }
        // Asks for more than a few stray pixels, without tying the test to a font's exact shapes.
        EXPECT_GT(inked, 20);
    }
    window->orderOut(nullptr);
}

} // namespace
