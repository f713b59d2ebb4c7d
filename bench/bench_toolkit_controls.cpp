// Cells and menus on the paths a file list takes for every row or key press: measuring a text
// cell's natural size (column fitting measures every row), drawing a row's text cell, and a key
// press that the main menu searches without a match (each typed letter of a list's type-select).
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOCell.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<QOStrong<QOString>> Names(int count) {
    std::vector<QOStrong<QOString>> names;
    for (int i = 0; i < count; ++i) {
        std::string s = "Quarterly report " + std::to_string(i) + " (final draft).pdf";
        names.push_back(QOStrong<QOString>::Adopt(QOString::newWithUTF8String(s.c_str())));
    }
    return names;
}

void BM_TextCellSize(benchmark::State& state) {
    QOAutoreleasePool pool;
    auto names = Names(1000);
    auto cell = QOStrong<QOCell>::Adopt((new QOCell)->initTextCell(nullptr));
    size_t i = 0;
    for (auto _ : state) {
        cell->setStringValue(names[i++ % names.size()]);
        benchmark::DoNotOptimize(cell->cellSize());
    }
}
BENCHMARK(BM_TextCellSize);

void BM_TextCellDrawRow(benchmark::State& state) {
    QOAutoreleasePool pool;
    auto names = Names(1000);
    auto cell = QOStrong<QOCell>::Adopt((new QOCell)->initTextCell(nullptr));
    cell->setLineBreakMode(kQOLineBreakByTruncatingMiddle);
    GXContextRef gx = GXBitmapContextCreateWithScale(nullptr, 400, 40, 0, 2);
    {
        QOCurrentContextScope scope(gx, true);
        size_t i = 0;
        for (auto _ : state) {
            cell->setStringValue(names[i++ % names.size()]);
            cell->drawWithFrame_inView({{0, 0}, {200, 20}}, nullptr);
        }
    }
    GXContextRelease(gx);
}
BENCHMARK(BM_TextCellDrawRow);

void BM_MenuKeyEquivalentMiss(benchmark::State& state) {
    QOAutoreleasePool pool;
    auto menu = QOStrong<QOMenu>::Adopt((new QOMenu)->initWithTitle(QOSTR("Main")));
    // Ten menus of state.range(0) items each, every item with a Command key equivalent.
    const char* keys = "abcdefghijklmnopqrstuvwxyz";
    for (int m = 0; m < 10; ++m) {
        QOMenuItem* top = menu->addItemWithTitle_action_keyEquivalent(QOSTR("Menu"), QOSel(), nullptr);
        auto sub = QOStrong<QOMenu>::Adopt((new QOMenu)->initWithTitle(QOSTR("Sub")));
        for (int i = 0; i < state.range(0); ++i) {
            char key[2] = {keys[(m * 7 + i) % 26], 0};
            sub->addItemWithTitle_action_keyEquivalent(QOSTR("Item"), QOSel("doSomething:"),
                                                       QOString::stringWithUTF8String(key));
        }
        top->setSubmenu(sub);
    }
    // A plain letter (no Command) matches no item: the whole tree is searched.
    QOString* x = QOSTR("x");
    QOEvent* event = QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, {0, 0}, 0, 0, 0, nullptr, x, x, false, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(menu->performKeyEquivalent(event));
}
BENCHMARK(BM_MenuKeyEquivalentMiss)->Arg(20)->Arg(100);

} // namespace

BENCHMARK_MAIN();
