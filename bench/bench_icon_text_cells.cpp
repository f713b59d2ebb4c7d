// Drawing the rows of a sidebar or list: an icon-and-text cell (a 16-point icon before a name of
// 20 to 60 characters, the longer ones truncated in the middle) into a bitmap at scale 2, with the
// icon caches warm, per cell. The peer draws the same icon images and the same strings, with the
// same truncation, straight through the graphics layer; a screen of 60 rows must stay well inside
// one 16.7 ms frame.
#include "Nodes/TIconRef.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/IconRef.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QOString.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TIconAndTextCell.h"
#include "bench/BenchSupport.h"
#include "bench/RealisticFileNames.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr size_t kCells = 1000;
constexpr QORect kRowFrame{{0, 0}, {220, 20}};

// Names of 20 to 60 characters: realistic names, padded or cut.
std::vector<std::string> RowNames() {
    std::vector<std::string> names = strings_bench::RealisticNames(kCells);
    for (size_t i = 0; i < names.size(); ++i) {
        std::string& name = names[i];
        const size_t length = 20 + (i * 7) % 41;
        while (name.size() < length)
            name += " copy";
        name.resize(length);
        // Keep whole UTF-8 sequences.
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
            name.pop_back();
        if (!name.empty() && (static_cast<unsigned char>(name.back()) & 0x80)) name.pop_back();
    }
    return names;
}

std::vector<TIconRef> RowIcons() {
    std::vector<TIconRef> icons;
    for (OSType type : {OSType('fldr'), OSType('docu'), OSType('APPL'), OSType('trsh'), OSType('hdsk')}) {
        TAutoRef<IconRef> icon(IconRefCopyForCodes(kIconRefSystemDomain, kIconRefSystemCreator, type));
        if (icon) icons.emplace_back(icon.get());
    }
    return icons;
}

struct Rows {
    std::vector<TQORef<RV_TIconAndTextCell>> cells;
    std::vector<std::string> names;
    std::vector<TQORef<QOImage>> images; // the icon of each row, for the peer
    Rows() {
        QOAutoreleasePool pool;
        names = RowNames();
        const std::vector<TIconRef> icons = RowIcons();
        for (size_t i = 0; i < kCells; ++i) {
            TAutoRef<RV_TIconAndTextCell*> cell(static_cast<RV_TIconAndTextCell*>(
                (new RV_TIconAndTextCell)->initTextCell(QOString::stringWithUTF8String(names[i].c_str()))));
            cell->setLineBreakMode(kQOLineBreakByTruncatingMiddle);
            const TIconRef& icon = icons[i % icons.size()];
            cell->setIcon(icon);
            cells.emplace_back(cell.get());
            images.emplace_back(icon.CreateQOImage());
        }
    }
};

const Rows& TheRows() {
    static Rows rows;
    return rows;
}

void BM_IconAndTextCellDraw(benchmark::State& state) {
    const Rows& rows = TheRows();
    TAutoRef<GXContextRef> bitmap(GXBitmapContextCreateWithScale(nullptr, 440, 40, 0, 2));
    QOCurrentContextScope scope(bitmap.get(), true);
    QOAutoreleasePool pool;
    for (const auto& cell : rows.cells) // warm the icon and text caches
        cell->drawInteriorWithFrame_inView(kRowFrame, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        QOAutoreleasePool each;
        rows.cells[i++ % kCells]->drawInteriorWithFrame_inView(kRowFrame, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IconAndTextCellDraw)->Unit(benchmark::kMicrosecond);

// The same picture without the cell: the icon image into its rectangle and the name truncated in
// the middle into the rest of the row.
void BM_PeerGraphics_IconAndTextDraw(benchmark::State& state) {
    const Rows& rows = TheRows();
    TAutoRef<GXContextRef> bitmap(GXBitmapContextCreateWithScale(nullptr, 440, 40, 0, 2));
    QOCurrentContextScope scope(bitmap.get(), true);
    QOAutoreleasePool pool;
    QOTextAttributes attributes;
    attributes.lineBreakMode = kQOLineBreakByTruncatingMiddle;
    const QORect iconRect{{10, 2}, {16, 16}};
    const QORect textRect{{32, 2}, {186, 16}};
    for (size_t i = 0; i < kCells; ++i) {
        if (rows.images[i]) rows.images[i]->drawInRect(iconRect);
        QOTextDrawInRect(rows.names[i], textRect, attributes);
    }
    size_t i = 0;
    for (auto _ : state) {
        QOAutoreleasePool each;
        const size_t row = i++ % kCells;
        if (rows.images[row]) rows.images[row]->drawInRect(iconRect);
        QOTextDrawInRect(rows.names[row], textRect, attributes);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PeerGraphics_IconAndTextDraw)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return rovanbench::RunWithRatios(argc, argv,
                                     {{"BM_IconAndTextCellDraw", "BM_PeerGraphics_IconAndTextDraw"}});
}
