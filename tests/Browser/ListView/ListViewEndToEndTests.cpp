// The list end to end, on real folders through the real data source and view settings: every
// visible cell shows its formatter's text, the rows are drawn as they are laid out (left to right
// and right to left), and a folder of 100,000 items only ever has views for the rows in sight.
// Pictures go to the test's folder and, with ROVAN_SNAPSHOT_DIR set, there as well.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/ListView/RV_TKindFormatter.h"
#include "Browser/ListView/RV_TListBaseCellView.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListNameField.h"
#include "Browser/ListView/RV_TListTableColumn.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "ItemInfo/RV_TDateFormatter.h"
#include "ItemInfo/RV_TFileSizeFormatter.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOCalendar.h"
#include "Platform/Text/QODateFormatter.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Shared/Tavin/RV_TBestFitStringSelector.h"
#include "support/ListViewTestSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using rovantest::ListViewHost;
using Kind = rovantest::RecordingListView::Kind;

namespace {

std::string Utf8(const QOString* string) {
    return string ? string->UTF8String() : std::string();
}

std::string NameOf(const TRENode& node) {
    KFStringRef name = node ? node.Name().StringRef() : nullptr;
    return name ? name->utf8() : std::string("<nil>");
}

// Sets the item's modification (and access) time, in seconds since 1970.
void SetModified(const fs::path& path, time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Realises the rows as the window lays out and draws.
void Realise(ListViewHost& host) {
    host.window()->layoutIfNeeded();
    host.outline()->_tileIfNeeded();
    host.window()->layoutIfNeeded();
    host.window()->displayIfNeeded();
    rovantest::DrainMainRunLoop();
}

QOInteger ColumnIndex(RV_TListView* outline, TSortBy key) {
    QOTableColumn* column = outline->listTableColumnWithColumnProperty(key);
    return column ? outline->columnWithIdentifier(column->identifier()) : -1;
}

template <class Cell> Cell* CellAt(RV_TListView* outline, TSortBy key, QOInteger row) {
    const QOInteger column = ColumnIndex(outline, key);
    if (column < 0) return nullptr;
    return qo_cast<Cell>(outline->viewAtColumn_row_makeIfNecessary(column, row, false));
}

// A view's rectangle in the window picture's coordinates (points from the bottom left).
QORect InWindow(QOView* view, QORect rect) {
    return view->convertRect_toView(rect, nullptr);
}

bool IsInk(const drawingtest::RGBA& pixel, const drawingtest::RGBA& background) {
    if (pixel.a < 0) return false; // outside the picture
    return std::abs(pixel.r - background.r) + std::abs(pixel.g - background.g) + std::abs(pixel.b - background.b) >
           60;
}

// The first and last x (in points, window coordinates) of a column of pixels that differ from
// the background inside `rect`, scanning the picture's pixel columns; {-1, -1} without ink.
std::pair<double, double> InkSpan(QOBitmapImageRep* picture, QORect rect, const drawingtest::RGBA& background) {
    const double scale = double(picture->pixelsWide()) / picture->size().width;
    double first = -1, last = -1;
    for (double x = rect.origin.x + 0.5 / scale; x < rect.origin.x + rect.size.width; x += 1 / scale)
        for (double y = rect.origin.y + 0.5 / scale; y < rect.origin.y + rect.size.height; y += 1 / scale)
            if (IsInk(drawingtest::PixelAt(picture, x, y), background)) {
                if (first < 0) first = x - 0.5 / scale;
                last = x + 0.5 / scale;
                break;
            }
    return {first, last};
}

// The darkest pixel's brightness (r + g + b) inside `rect`.
int Darkest(QOBitmapImageRep* picture, QORect rect) {
    const double scale = double(picture->pixelsWide()) / picture->size().width;
    int darkest = 3 * 255;
    for (double x = rect.origin.x + 0.5 / scale; x < rect.origin.x + rect.size.width; x += 1 / scale)
        for (double y = rect.origin.y + 0.5 / scale; y < rect.origin.y + rect.size.height; y += 1 / scale) {
            const drawingtest::RGBA p = drawingtest::PixelAt(picture, x, y);
            darkest = std::min(darkest, p.r + p.g + p.b);
        }
    return darkest;
}

drawingtest::RGBA RGBAOf(QOColor* color) {
    const QOColor::Components c = color->components();
    const double r = c[0], g = c[1], b = c[2], a = c[3];
    return {int(std::lround(r * 255)), int(std::lround(g * 255)), int(std::lround(b * 255)),
            int(std::lround(a * 255))};
}

// -- The folder of awkward names

// A folder of names with accents, numbers, a hidden file, names of 200 characters and of exactly
// 255 bytes, a name that is not UTF-8, a zero-byte file, a 3 MB file (sparse), a folder and
// "Report.txt", each modified at a fixed date, with the wall clock fixed.
class ListEndToEnd : public ::testing::TestWithParam<bool> {
protected:
    static constexpr time_t kModified = 1767225600; // 2026-01-01 00:00 UTC
    static constexpr KFAbsoluteTime kNow = 1767225600 + 5 * 86400 - kKFAbsoluteTimeIntervalSince1970;

    void SetUp() override {
        toolkittest::ResetApplication();
        QOSetApplicationUserInterfaceLayoutDirection(GetParam() ? QOUserInterfaceLayoutDirectionRightToLeft
                                                                : QOUserInterfaceLayoutDirectionLeftToRight);
        fRoot = fs::canonical(fDir.path());
        fFolder = fRoot / "shown";
        fs::create_directory(fFolder);
        fLong200 = "L" + std::string(198, 'o') + "g";
        fLong255 = "B" + std::string(249, 'y') + "e.txt";
        ASSERT_EQ(fLong255.size(), 255u);
        fInvalid = std::string("bad \xff\xfe name.txt");
        const std::vector<std::string> names = {
            "\xC3\x89t\xC3\xA9.txt", "\xC3\x85ngstr\xC3\xB6m", "caf\xC3\xA9", "Track 2", "Track 10", "Track 1",
            ".hidden",               fLong200,                fLong255,    fInvalid,  "Report.txt"};
        time_t when = kModified;
        for (const std::string& name : names) {
            std::ofstream(fFolder / name) << "contents of " << name.size();
            SetModified(fFolder / name, when);
            when -= 86400 * 3;
        }
        std::ofstream(fFolder / "empty.txt");
        SetModified(fFolder / "empty.txt", kModified);
        {
            std::ofstream(fFolder / "big.bin");
            fs::resize_file(fFolder / "big.bin", 3 * 1024 * 1024);
        }
        SetModified(fFolder / "big.bin", kModified);
        fs::create_directory(fFolder / "folder");
        SetModified(fFolder / "folder", kModified);

        ListViewHost::Options options;
        // Wide enough for the default columns, so that nothing scrolls sideways.
        options.content = QORect{{100, 100}, {1500, 640}};
        fHost = std::make_unique<ListViewHost>(nodetest::NodeAt(fFolder), options);
        fHost->window()->setBackgroundColor(QOColor::whiteColor());
        ASSERT_TRUE(fHost->OpenAndWait());
        Realise(*fHost);
        // The wall clock is fixed from here on: the date formatters read it at each call, and
        // the notice of a formatter change redraws the date cells.
        fClock = std::make_unique<rovantest::ScopedFakeClock>();
        QOCalendarSetFakeWallTime(kNow);
        QONotificationCenter::defaultCenter()->postNotificationName_object(
            QOString::stringWithUTF8String(kRovanDateTimeFormattersChangedNotification), nullptr);
        Realise(*fHost);
    }
    void TearDown() override {
        if (fHost) fHost->Close();
        fHost.reset();
        fClock.reset();
        rovantest::DrainMainRunLoop();
        QOSetApplicationUserInterfaceLayoutDirection(QOUserInterfaceLayoutDirectionLeftToRight);
        toolkittest::ResetApplication();
    }
    RV_TListView* Outline() const { return fHost->outline(); }
    bool RightToLeft() const { return GetParam(); }
    const char* Direction() const { return RightToLeft() ? "rtl" : "ltr"; }

    rovantest::TempDir fDir;
    fs::path fRoot, fFolder;
    std::string fLong200, fLong255, fInvalid;
    std::unique_ptr<ListViewHost> fHost;
    std::unique_ptr<rovantest::ScopedFakeClock> fClock;
};

// Rows 1 to n hold the data source's sorted children in order and the hidden file has none;
// each visible cell shows exactly what its formatter makes of the item.
TEST_P(ListEndToEnd, EveryVisibleCellShowsItsFormattersText) {
    const TRENodeVector rows = fHost->RowNodes();
    ASSERT_EQ(rows, fHost->ExpectedRowNodes());
    ASSERT_EQ(rows.size(), 1u + 13u); // the header row and every item but the hidden one
    for (const TRENode& node : rows)
        EXPECT_NE(NameOf(node), ".hidden");

    RV_TListView* outline = Outline();
    RV_TFileSizeAsKBFormatter* asKB = RV_TFileSizeAsKBFormatter::sharedFormatter();
    int named = 0, sized = 0, kinds = 0;
    for (QOInteger row = 1; row < outline->numberOfRows(); ++row) {
        const TRENode node = rows[size_t(row)];
        const std::string name = NameOf(node);
        SCOPED_TRACE(name);

        if (RV_TListNameCellView* cell = outline->nameCellViewAtRow(row)) {
            RV_TListNameField* field = cell->nameTextField();
            ASSERT_NE(field, nullptr);
            const std::string shown = Utf8(field->stringValue());
            EXPECT_EQ(shown, name);
            if (name.find("bad ") == 0) { EXPECT_NE(shown.find("\xEF\xBF\xBD"), std::string::npos); }
            // Long names are truncated in the middle: their first and last characters stay.
            EXPECT_EQ(field->lineBreakMode(), kQOLineBreakByTruncatingMiddle);
            ++named;
        }

        if (auto* cell = CellAt<RV_TListSizeCellView>(outline, 'logs', row)) {
            RV_TListTextField* field = cell->titleTextField();
            const std::string shown = Utf8(field->stringValue());
            if (name == "folder") {
                EXPECT_EQ(shown, Utf8(asKB->stringForObjectValue(QONumber::numberWithLongLong(-1))));
            } else if (name == "empty.txt") {
                // One of the two formatters' texts for 0, whichever fits.
                const std::set<std::string> texts = {
                    Utf8(asKB->stringForObjectValue(QONumber::numberWithLongLong(0))),
                    Utf8(RV_TMiniFileSizeFormatter::sharedFormatter()->stringForObjectValue(
                        QONumber::numberWithLongLong(0)))};
                EXPECT_EQ(texts.count(shown), 1u) << shown;
            } else {
                const int64_t size = int64_t(fs::file_size(fFolder / (name.find("bad ") == 0 ? fInvalid : name)));
                EXPECT_EQ(shown, Utf8(asKB->stringForObjectValue(QONumber::numberWithLongLong(size))));
                if (name == "big.bin") { EXPECT_NE(shown.find("3"), std::string::npos) << shown; }
            }
            ++sized;
        }

        if (auto* cell = CellAt<RV_TListCellView>(outline, 'kipl', row)) {
            RV_TListTextField* field = cell->titleTextField();
            const TString kind = node.PropertyAsString('kipl').value_or(TString());
            std::set<std::string> variants;
            for (const TString& text : RV_TKindFormatter::sharedFormatter()->kindStringSetForFullKindString(kind))
                variants.insert(text.StringRef() ? text.StringRef()->utf8() : std::string());
            if (variants.empty()) variants.insert(kind.StringRef() ? kind.StringRef()->utf8() : std::string());
            EXPECT_EQ(variants.count(Utf8(field->stringValue())), 1u) << Utf8(field->stringValue());
            ++kinds;
        }
    }
    // The window shows every row and the default columns.
    EXPECT_EQ(named, 13);
    EXPECT_EQ(sized, 13);
    EXPECT_EQ(kinds, 13);
}

// Each date cell shows its date through the formatter of the shared selector that fits the
// field's width (date formatters are no field formatters: the field shows them through one).
TEST_P(ListEndToEnd, DateCellsShowTheBestFitFormattersText) {
    RV_TListView* outline = Outline();
    int dated = 0;
    for (QOInteger row = 1; row < outline->numberOfRows(); ++row) {
        auto* cell = CellAt<RV_TListCellView>(outline, 'modd', row);
        if (!cell) continue;
        RV_TListTextField* field = cell->titleTextField();
        const auto& selector = field->bestFitFormatterSelector();
        ASSERT_TRUE(selector);
        QOObject* best = selector->BestFitFormatterAndAttributeInWidth(field->bounds().size.width).first;
        auto* formatter = qo_cast<QODateFormatter>(best);
        ASSERT_NE(formatter, nullptr);
        const std::string expected = Utf8(formatter->stringForObjectValue(field->objectValue()));
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(Utf8(field->stringValue()), expected);
        ++dated;
    }
    EXPECT_EQ(dated, 13);
}

// The picture: alternating backgrounds from row 1, the size text ending 7 points before its
// column's trailing edge, the icon at the name column's inset, and a row the container dims drawn
// in the tertiary label colour.
class ListEndToEndPicture : public ListEndToEnd {};

TEST_P(ListEndToEndPicture, RowsAreDrawnAsTheyAreLaidOut) {
    RV_TListView* outline = Outline();
    const TRENodeVector rows = fHost->RowNodes();
    ASSERT_EQ(rows, fHost->ExpectedRowNodes());
    const QOInteger dimmedRow = 3;
    const TRENode dimmed = rows[size_t(dimmedRow)];
    fHost->container()->answers.nodeIsDimmed = [dimmed](const TRENode& node) { return node == dimmed; };
    fHost->controller()->dataSourceItemsDidChange({{dimmed, {'aumt'}}});
    outline->setNeedsDisplay(true);
    Realise(*fHost);

    QOOffscreenBackend* backend = QOOffscreenBackend::Current();
    ASSERT_TRUE(backend);
    QOBitmapImageRep* picture = nullptr;
    ASSERT_EQ(drawingtest::WriteSnapshot(backend, fHost->window(), fRoot,
                                         std::string("list-view-") + Direction() + ".png"),
              0);
    picture = backend->imageOfWindow(fHost->window());
    ASSERT_TRUE(picture);

    // Backgrounds, read in the gap before the icon (the disclosure triangle's room, empty for
    // files), alternate from row 1 on, by the row's index (row 0 is the header row).
    QOArray* alternating = QOColor::alternatingContentBackgroundColors();
    ASSERT_GE(alternating->count(), 2u);
    const drawingtest::RGBA even = RGBAOf(qo_cast<QOColor>(alternating->objectAtIndex(0)));
    const drawingtest::RGBA odd = RGBAOf(qo_cast<QOColor>(alternating->objectAtIndex(1)));
    auto background = [&](QOInteger row) {
        // The leading end of the row in sight.
        const QORect rect = QOIntersectionRect(outline->rectOfRow(row), outline->visibleRect());
        const double x = RightToLeft() ? rect.origin.x + rect.size.width - 4 : rect.origin.x + 4;
        const QORect at = InWindow(outline, QORect{{x, rect.origin.y + rect.size.height / 2}, {1, 1}});
        return drawingtest::PixelAt(picture, at.origin.x + 0.5, at.origin.y + 0.5);
    };
    for (QOInteger row = 1; row < outline->numberOfRows(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(drawingtest::Near(background(row), row % 2 == 0 ? even : odd, 6));
    }

    const QOInteger sizeColumn = ColumnIndex(outline, 'logs');
    const QOInteger nameColumn = ColumnIndex(outline, 'dnam');
    ASSERT_GE(sizeColumn, 0);
    ASSERT_EQ(nameColumn, 0);
    int sizesChecked = 0;
    for (QOInteger row = 1; row < outline->numberOfRows(); ++row) {
        SCOPED_TRACE(NameOf(rows[size_t(row)]));
        const drawingtest::RGBA back = background(row);
        // The size text ends 7 points before the column's trailing edge: its field ends there,
        // and the ink ends inside the field's text padding.
        const QORect sizeCell = InWindow(outline, outline->frameOfCellAtColumn_row(sizeColumn, row));
        auto* size = CellAt<RV_TListSizeCellView>(outline, 'logs', row);
        ASSERT_NE(size, nullptr);
        const QORect sizeField = InWindow(size->titleTextField(), size->titleTextField()->bounds());
        const auto [first, last] = InkSpan(picture, sizeCell, back);
        if (first >= 0) {
            if (RightToLeft()) {
                EXPECT_NEAR(sizeField.origin.x - sizeCell.origin.x, 7, 0.5);
                EXPECT_GE(first, sizeField.origin.x);
                EXPECT_LE(first - sizeField.origin.x, 4);
            } else {
                const double fieldEnd = sizeField.origin.x + sizeField.size.width;
                EXPECT_NEAR(sizeCell.origin.x + sizeCell.size.width - fieldEnd, 7, 0.5);
                EXPECT_LE(last, fieldEnd);
                EXPECT_LE(fieldEnd - last, 4);
            }
            ++sizesChecked;
        }
    }
    EXPECT_GE(sizesChecked, 12);

    // The dimmed row's name is drawn in the tertiary label colour: its darkest ink is no darker
    // than that colour over the row's background, and lighter than a normal row's name.
    RV_TListNameCellView* dimmedCell = outline->nameCellViewAtRow(dimmedRow);
    RV_TListNameCellView* normalCell = outline->nameCellViewAtRow(dimmedRow + 2);
    ASSERT_TRUE(dimmedCell && normalCell);
    EXPECT_TRUE(dimmedCell->nameTextField()->textColor()->isEqual(QOColor::tertiaryLabelColor()));
    const RV_TListNameField* dimmedField = dimmedCell->nameTextField();
    const RV_TListNameField* normalField = normalCell->nameTextField();
    const int dimmedInk = Darkest(picture, InWindow(dimmedCell->nameTextField(), dimmedField->bounds()));
    const int normalInk = Darkest(picture, InWindow(normalCell->nameTextField(), normalField->bounds()));
    const drawingtest::RGBA tertiary = RGBAOf(QOColor::tertiaryLabelColor());
    const drawingtest::RGBA back = background(dimmedRow);
    const double alpha = tertiary.a / 255.0;
    const int expected = int(std::lround((tertiary.r + tertiary.g + tertiary.b) * alpha +
                                         (back.r + back.g + back.b) * (1 - alpha)));
    EXPECT_GT(dimmedInk, normalInk + 60);
    EXPECT_NEAR(dimmedInk, expected, 45);
}

// Each row's icon is drawn at the name column's inset: the first ink of the name cell from its
// leading edge is the icon's leading edge. An icon not yet rendered shows blank until the render
// ends and its row is refreshed, so the picture is taken once every icon has ink.
TEST_P(ListEndToEndPicture, IconsAreDrawnAtTheNameColumnsInset) {
    RV_TListView* outline = Outline();
    QOOffscreenBackend* backend = QOOffscreenBackend::Current();
    ASSERT_TRUE(backend);
    QOBitmapImageRep* picture = nullptr;
    auto iconsDrawn = [&] {
        outline->setNeedsDisplay(true);
        Realise(*fHost);
        picture = backend->imageOfWindow(fHost->window());
        if (!picture) return false;
        for (QOInteger row = 1; row < outline->numberOfRows(); ++row) {
            RV_TListNameCellView* cell = outline->nameCellViewAtRow(row);
            if (!cell || !cell->iconImageView()) return false;
            QOView* icon = cell->iconImageView();
            if (Darkest(picture, InWindow(icon, icon->bounds())) > 3 * 235) return false;
        }
        return true;
    };
    ASSERT_TRUE(ListViewHost::SpinUntil(iconsDrawn, 30)) << "some icons were never drawn";
    for (QOInteger row = 1; row < outline->numberOfRows(); ++row) {
        SCOPED_TRACE(row);
        RV_TListNameCellView* cell = outline->nameCellViewAtRow(row);
        QOView* icon = cell->iconImageView();
        const QORect iconRect = InWindow(icon, icon->bounds());
        const QORect cellRect = InWindow(cell, cell->bounds());
        const QORect rowRect = QOIntersectionRect(outline->rectOfRow(row), outline->visibleRect());
        const QORect at = InWindow(outline, QORect{{RightToLeft() ? rowRect.origin.x + rowRect.size.width - 4
                                                                  : rowRect.origin.x + 4,
                                                    rowRect.origin.y + rowRect.size.height / 2},
                                                   {1, 1}});
        const drawingtest::RGBA back = drawingtest::PixelAt(picture, at.origin.x + 0.5, at.origin.y + 0.5);
        const auto [inkFirst, inkLast] = InkSpan(picture, cellRect, back);
        ASSERT_GE(inkFirst, 0);
        if (RightToLeft()) {
            EXPECT_NEAR(inkLast, iconRect.origin.x + iconRect.size.width, 2.0);
        }
        else
            EXPECT_NEAR(inkFirst, iconRect.origin.x, 2.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, ListEndToEnd, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "RightToLeft" : "LeftToRight";
                         });

// The pictures, left to right and right to left.
INSTANTIATE_TEST_SUITE_P(LeftToRight, ListEndToEndPicture, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(RightToLeft, ListEndToEndPicture, ::testing::Values(true));

// -- The folder of 100,000 items

// The rows realised at most: those in sight plus the table's margin of two rows on each side.
size_t RealisedBound(RV_TListView* outline) {
    const double visible = outline->visibleRect().size.height;
    return size_t(std::ceil(visible / outline->rowHeight())) + 1 + 4;
}

size_t VisibleColumns(RV_TListView* outline) {
    size_t count = 0;
    for (const auto& column : outline->_tableColumns())
        if (!column->isHidden()) ++count;
    return count;
}

// Each realised row's cells, and the rows realised.
struct Realised {
    size_t rows = 0, cells = 0;
    std::set<QOInteger> rowIndexes;
};

Realised CountRealised(RV_TListView* outline) {
    Realised realised;
    outline->enumerateAvailableRowViewsUsingBlock([&](QOTableRowView* rowView, QOInteger row) {
        ++realised.rows;
        realised.rowIndexes.insert(row);
        for (QOInteger column = 0; column < QOInteger(outline->_tableColumns().size()); ++column)
            if (rowView->viewAtColumn(column)) ++realised.cells;
    });
    return realised;
}

TEST(ListHundredThousand, OnlyTheRowsInSightEverHaveViews) {
    QOAutoreleasePool pool;
    toolkittest::ResetApplication();
    rovantest::TempDir dir;
    const fs::path folder = fs::canonical(dir.path()) / "many";
    fs::create_directory(folder);
    constexpr int kCount = 100000;
    for (int i = 0; i < kCount; ++i) {
        char name[32];
        snprintf(name, sizeof name, "item %06d.txt", i);
        const int fd = open((folder / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    auto host = std::make_unique<ListViewHost>(nodetest::NodeAt(folder));
    ASSERT_TRUE(host->OpenAndWait(240));
    RV_TListView* outline = host->outline();
    ASSERT_EQ(outline->numberOfRows(), kCount + 1);
    Realise(*host);
    const size_t bound = RealisedBound(outline);
    const size_t columns = VisibleColumns(outline);
    ASSERT_GT(columns, 1u);

    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        const Realised realised = CountRealised(outline);
        EXPECT_GT(realised.rows, 0u);
        EXPECT_LE(realised.rows, bound);
        EXPECT_LE(realised.cells, bound * columns);
        // Whatever the toolkit keeps realised is what it asked views for; nothing else is.
        const std::vector<QOInteger> rows = outline->_realisedRows();
        EXPECT_EQ(std::set<QOInteger>(rows.begin(), rows.end()), realised.rowIndexes);
        return realised;
    };
    const size_t afterPopulation = outline->_viewsMade();
    EXPECT_LE(afterPopulation, bound * (columns + 1)) << "views made by the population";
    check("populated");

    // Scrolling to the end and back makes views only for what comes into sight, then reuses.
    outline->scrollRowToVisible(kCount);
    Realise(*host);
    check("at the end");
    EXPECT_TRUE(CountRealised(outline).rowIndexes.count(kCount));
    outline->scrollRowToVisible(0);
    Realise(*host);
    check("back at the top");
    EXPECT_LE(outline->_viewsMade() - afterPopulation, 2 * bound * (columns + 1)) << "views made scrolling";

    // 1,000 items change size, as the data source announces it (every 97th item, the first
    // rows in sight among them): the refresh touches the rows in sight only and makes no views.
    const size_t beforeChange = outline->_viewsMade();
    host->outline()->ops.clear();
    TChangedPropertiesMap changed;
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        snprintf(name, sizeof name, "item %06d.txt", i * 97);
        fs::resize_file(folder / name, 4096 + i);
        changed[nodetest::NodeAt(folder / name)] = {'logs'};
    }
    host->controller()->dataSourceItemsDidChange(changed);
    ASSERT_TRUE(host->WaitIdle(60));
    Realise(*host);
    check("after the change");
    EXPECT_EQ(outline->_viewsMade(), beforeChange) << "the refresh made views";
    const Realised realised = CountRealised(outline);
    for (const auto& op : host->outline()->OpsOf(Kind::ReloadItem)) {
        const QOInteger row = outline->rowForItem(ListViewItemForNode(op.node));
        EXPECT_TRUE(realised.rowIndexes.count(row)) << "a reload of the unrealised row " << row;
    }
    EXPECT_TRUE(host->outline()->OpsOf(Kind::ReloadData).empty());
    host->Close();
}

} // namespace
