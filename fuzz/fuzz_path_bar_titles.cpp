// The path bar's components, whose titles are names from the file system (and a provider's): any
// names, any width and either direction through the row's layout and drawing. Every title is
// drawn in its own isolate, free of control characters and lone surrogates, inside its own
// component; the components keep their reading order without overlapping; the last title is
// never collapsed or truncated before every other title has collapsed; a row that fits collapses
// nothing.
//
// Input: line 0 the row's width in points, line 1 "r" for right to left, every further line a
// component's name (at most 64 components).
#include "support/FuzzSupport.h"

#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOPathControl.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

void CheckDisplayTitle(QOString* title) {
    QOString* shown = QOPathDisplayTitle(title);
    const std::u16string_view v = shown->view();
    QO_FATAL_CHECK(v.size() >= 2 && v.front() == u'\u2068' && v.back() == u'\u2069',
                   "a title is not isolated: " + rovanfuzz::Show(v));
    for (size_t i = 1; i + 1 < v.size();) {
        UChar32 c;
        U16_NEXT(v.data(), i, v.size() - 1, c);
        const int8_t type = u_charType(c);
        QO_FATAL_CHECK(!U_IS_SURROGATE(c) && type != U_CONTROL_CHAR && type != U_LINE_SEPARATOR &&
                           type != U_PARAGRAPH_SEPARATOR,
                       "a title keeps a control character or a lone surrogate: " + rovanfuzz::Show(v));
    }
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    const double width = double(rovanfuzz::Number(lines[0]) % 100000);
    const bool rtl = lines[1] == "r";
    QOPathCell* cell = static_cast<QOPathCell*>((new QOPathCell)->init()->autorelease());
    cell->setUserInterfaceLayoutDirection(rtl ? QOUserInterfaceLayoutDirectionRightToLeft
                                              : QOUserInterfaceLayoutDirectionLeftToRight);
    std::vector<const QOObject*> components;
    for (size_t i = 2; i < lines.count() && components.size() < 64; ++i) {
        auto* c = static_cast<QOPathComponentCell*>((new QOPathComponentCell)->init()->autorelease());
        QOString* name = rovanfuzz::String(lines[i]);
        c->setTitle(name);
        CheckDisplayTitle(name);
        components.push_back(c);
    }
    cell->setPathComponentCells(QOArray::arrayWithObjects_count(components.data(), components.size()));
    const QORect frame{{0, 0}, {std::max(0.0, width), 22}};
    const std::vector<QOPathComponentLayout> row = cell->layoutWithFrame_inView(frame, nullptr);
    QO_FATAL_CHECK(row.size() == components.size(), "the row does not have one entry per component");
    if (row.empty()) return;

    bool anyCollapsed = false;
    for (size_t i = 0; i < row.size(); ++i) {
        const QOPathComponentLayout& c = row[i];
        QO_FATAL_CHECK(std::isfinite(c.x) && std::isfinite(c.width) && c.width > 0 && c.titleWidth >= 0,
                       "component " + std::to_string(i) + " has no finite extent");
        QO_FATAL_CHECK(c.showsTitle || c.titleWidth == 0, "a collapsed title keeps a width");
        QO_FATAL_CHECK(kQOPathIconSize + c.titleWidth <= c.width, "a title does not fit inside its component");
        if (i + 1 < row.size()) anyCollapsed |= !c.showsTitle;
        if (i > 0) {
            const QOPathComponentLayout& before = row[i - 1];
            const bool ordered = rtl ? c.x + c.width <= before.x : before.x + before.width <= c.x;
            QO_FATAL_CHECK(ordered, "components overlap or leave their reading order at " + std::to_string(i));
        }
    }
    const QOPathComponentLayout& last = row.back();
    if (last.truncated || !last.showsTitle)
        for (size_t i = 0; i + 1 < row.size(); ++i)
            QO_FATAL_CHECK(!row[i].showsTitle, "the last title gave way before component " + std::to_string(i));
    // A row that fits as it is collapses and truncates nothing.
    const std::vector<QOPathComponentLayout> natural = cell->layoutWithFrame_inView({{0, 0}, {1e9, 22}}, nullptr);
    double needed = 2 * kQOPathInset + kQOPathChevronWidth * double(natural.size() - 1);
    for (const QOPathComponentLayout& c : natural)
        needed += c.width;
    if (needed <= frame.size.width)
        QO_FATAL_CHECK(!anyCollapsed && !last.truncated && last.showsTitle, "a row that fits was shortened");

    // Drawing any of it stays inside a small bitmap.
    GXContextRef gx = GXBitmapContextCreateWithScale(nullptr, 64, 22, 0, 1);
    {
        QOCurrentContextScope scope(gx, false);
        cell->drawInteriorWithFrame_inView(frame, nullptr);
    }
    GXContextRelease(gx);
}
