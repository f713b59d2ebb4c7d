/*
 * Looks up symbol image names by id and supplies fonts and baseline distances. The first
 * GSSymbolName call builds and checks the name table, and later calls only index it. The font
 * functions pass their arguments on to QOFont, while the font-based baseline functions feed a
 * font's metrics to the bare-metrics versions, which hold the rounding rule.
 */
#include "Shared/Tavin/GSSymbols.h"

#include "Platform/Graphics/PVIcon.h"
#include "Platform/Object/QOCheck.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct SymbolRecord {
    uint32_t id;
    std::string name;
};

std::vector<SymbolRecord> BuildSymbolTable() {
    // The position of a name is its id, so the entries must follow the order of GSSymbolID:
    // "clock" is entry 21, as is kGSSymbolClock. A new symbol goes into both lists at the same
    // place.
    static const char* const kNames[] = {
        "wavelo",
        "tallimar",
        "arrow.clockwise",
        "arrow.down.circle",
        "bolt.horizontal.nimbra",
        "bolt.horizontal.nimbra.fill",
        "brelin",
        "building.columns",
        "burn",
        "camera",
        "checkmark",
        "chevron.down",
        "chevron.down.square.fill",
        "chevron.backward",
        "chevron.forward",
        "chevron.up",
        "chevron.up.square.fill",
        "circlebadge",
        "circlebadge.fill",
        "circlebadge.2",
        "circle.grid.2x2",
        "clock",
        nullptr /* the current device */,
        "doc",
        "doc.zipper",
        "eject",
        "eject.fill",
        "ellipsis",
        "ellipsis.circle",
        "ellipsis.circle.fill",
        "exclamationmark.nimbra",
        "exclamationmark.triangle",
        "exclamationmark.nimbra.fill",
        "externaldrive",
        "eye",
        "figure.walk.diamond",
        "film",
        "folder",
        "folder.badge.plus",
        "gear",
        "gearshape",
        "gearshape.2",
        "heart",
        "hourglass.tophalf.fill",
        "house",
        "nimbra",
        "folder.badge.person.crop",
        "nimbra.and.arrow.down",
        "nimbra.slash",
        "info.circle",
        "internaldrive",
        "list.bullet",
        "list.bullet.indent",
        "solenwindow.badge.plus",
        "menubar.quayline.rectangle",
        "minus",
        "music",
        "network",
        "opticaldisc",
        "pc",
        "pencil.slash",
        "pencil.tip.crop.circle",
        "person",
        "person.2",
        "person.3",
        "person.fill",
        "person.2.fill",
        "person.3.fill",
        "person.crop.circle",
        "person.crop.circle.fill",
        "person.crop.circle.badge.plus",
        "person.crop.circle.badge.checkmark",
        "photo",
        "plus",
        "plus.circle",
        "plus.rectangle.on.folder",
        "plus.square.on.square",
        "questionmark",
        "rectangle.connected.to.line.below",
        "rectangle.split.3x1",
        "rotate.left",
        "rotate.right",
        "sidebar.leading",
        "square.and.arrow.up",
        "square.grid.2x2",
        "square.grid.3x1.below.line.grid.1x2",
        "square.grid.3x1.folder.badge.plus",
        "squares.below.rectangle",
        "tag",
        "timeline.selection",
        "trash",
        "wrench.and.screwdriver.fill",
        "xmark",
        "xmark.circle.fill",
    };
    std::vector<SymbolRecord> table;
    table.reserve(std::size(kNames));
    for (uint32_t id = 0; id < std::size(kNames); ++id) {
        // The null entry, at position 22 for kGSSymbolCurrentDevice, gets its name from the
        // platform at run time.
        const char* name = kNames[id] ? kNames[id] : PVCurrentDeviceSymbolName();
        // Falling back to "pc" also keeps a null pointer out of the std::string constructor, which
        // does not allow one.
        table.push_back({id, name ? name : "pc"});
    }

    char message[160];
    // kGSSymbolCount directly follows the last symbol, so its value is the number of symbols, 94
    // for ids 0 to 93. An enumerator added without a name makes that 95 against 94 rows and stops
    // here.
    if (table.size() != kGSSymbolCount) {
        std::snprintf(message, sizeof message,
                      "\n\nGS Symbol Registry is out of sync. GSSymbolID has %lu entries. Registry has "
                      "%lu\nBailing.\n\n\n",
                      static_cast<unsigned long>(kGSSymbolCount), static_cast<unsigned long>(table.size()));
        QO_FATAL(message);
    }
    for (size_t i = 0; i < table.size(); ++i) {
        // GSSymbolName uses the id as a position in the vector, so row i has to carry id i.
        if (table[i].id == i) continue;
        std::snprintf(
            message, sizeof message,
            "\n\nGS Symbol Registry is out of sync. Expected ID: %lu  Received: %lu\nBailing.\n\n\n",
            static_cast<unsigned long>(i), static_cast<unsigned long>(table[i].id));
        QO_FATAL(message);
    }
    return table;
}

} // namespace

const std::string& GSSymbolName(GSSymbolID id) {
    // A local static is initialized once even when several threads arrive together. The table is
    // const and stays for the rest of the process, so the returned references remain valid.
    static const std::vector<SymbolRecord> sTable = BuildSymbolTable();
    // kGSSymbolNone and kGSSymbolCount both fail this check and end the process, so callers must
    // sort out "no symbol" beforehand.
    QO_FATAL_CHECK(id < sTable.size(), "GSSymbolName: no symbol has this id");
    return sTable[id].name;
}

QOFont* SystemFontOfSize(double points) {
    return QOFont::systemFontOfSize(points);
}

QOFont* MonospacedDigitSystemFontOfSize(double points) {
    return QOFont::monospacedDigitSystemFontOfSize_weight(points, kQOFontWeightRegular);
}

TQORef<QODictionary> FontOptionsForTraits(QODictionary* traits) {
    // No traits gives an empty dictionary, not a null reference.
    if (!traits) return TQORef<QODictionary>(QODictionary::dictionary());
    return TQORef<QODictionary>(QODictionary::dictionaryWithObject_forKey(traits, QOFontTraitsAttribute));
}

QOFont* FontForTextStyle(const char* textStyle, double points, QODictionary* options) {
    return QOFont::fontForTextStyle_size_optionsDictionary(textStyle, points, options);
}

double BaselineToTopForMetrics(double ascender) {
    // Rounding up leaves room for the whole ascent: 11.6 gives 12.
    return std::ceil(std::fabs(ascender));
}

double BaselineToBottomForMetrics(double descender, double leading) {
    // Descenders are commonly negative, hence the absolute values. The sum is rounded once: -3.2
    // and 0.5 give 3.7 and then 4, where rounding each part first would give 5.
    return std::ceil(std::fabs(descender) + std::fabs(leading));
}

double BaselineToTop(const QOFont* font) {
    // Without a font the distance is 0, and no metrics are read.
    return font ? BaselineToTopForMetrics(font->ascender()) : 0;
}

double BaselineToBottom(const QOFont* font) {
    return font ? BaselineToBottomForMetrics(font->descender(), font->leading()) : 0;
}
