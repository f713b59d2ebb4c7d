/*
 * Finds the icon of a sidebar item by walking a constant table of item codes and returning a copy
 * of the matching row's icon. A code without a row gets the generic icon.
 */
#include "ItemInfo/WellKnownSidebarIcon.h"

namespace {

constexpr uint32_t kSystem = 'macs';
constexpr uint32_t kLibrary = 'mill';

struct TSidebarIconRow {
    TWellKnownSidebarItem item;
    TSidebarIconIdentifier icon;
};

constexpr GSSymbolID Sym(uint32_t id) {
    return GSSymbolID(id);
}

// A row of zeros with kGSSymbolNone is not the same as no row: such an item is known and has no
// icon, while an unlisted code gets the generic one. SD28 has a symbol but no system icon.
constexpr TSidebarIconRow kRows[] = {
    {0, {0, 0, kGSSymbolNone}},
    {'SD10', {kSystem, 'sbED', Sym(33)}},
    {'SD12', {kSystem, 'sbBj', Sym(6)}},
    {'SD13', {kSystem, 'sbDc', Sym(23)}},
    {'SD20', {0, 0, kGSSymbolNone}},
    {'SD21', {kLibrary, 'sbAF', Sym(21)}},
    {'SD24', {kLibrary, 'sbMs', Sym(56)}},
    {'SD25', {kLibrary, 'sbMv', Sym(36)}},
    {'SD26', {kLibrary, 'sbPc', Sym(9)}},
    {'SD27', {kLibrary, 'sbDl', Sym(3)}},
    {'SD28', {0, 0, Sym(19)}},
    {'SD31', {kSystem, 'gfld', Sym(64)}},
    {'SD32', {kSystem, 'sbIC', Sym(46)}},
    {'SD33', {kSystem, 'sbIC', Sym(46)}},
    {'SD34', {kSystem, 'sbIC', Sym(46)}},
    {'SD35', {kSystem, 'fldr', Sym(37)}},
    {'SDB0', {0, 0, kGSSymbolNone}},
    {'SDB1', {kSystem, 'root', Sym(22)}},
    {'SDB2', {kSystem, 'sbIn', Sym(50)}},
    {'SDB4', {kSystem, 'sbNw', Sym(57)}},
    {'SDB5', {kSystem, 'root', Sym(59)}},
    {'SDB6', {kSystem, 'sbOD', Sym(58)}},
    {'SDB7', {kSystem, 'sbDt', Sym(54)}},
    {'SDB8', {kSystem, 'sbHm', Sym(44)}},
    {'SDB9', {kSystem, 'sbAp', Sym(1)}},
};

constexpr TSidebarIconIdentifier kGenericSidebarIcon{kSystem, 'sbIC', Sym(45)};

} // namespace

TSidebarIconIdentifier WellKnownSidebarIcon(TWellKnownSidebarItem item) {
    // The first match wins, so a second row for the same code would have no effect.
    for (const TSidebarIconRow& row : kRows)
        if (row.item == item) return row.icon;
    return kGenericSidebarIcon;
}
