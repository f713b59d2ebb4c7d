/*
 * Runs a fixed list of sidebar item codes through WellKnownSidebarIcon and compares the creator,
 * type and symbol of each answer with the expected triple. An answer can be a full icon, a symbol
 * without creator and type ('SD28'), or an empty triple for a known code that has no icon (0,
 * 'SD20', 'SDB0'). The last rows take codes from the gaps between the known ones, so an unknown
 * code stays distinguishable from a known code without an icon.
 */
#include "ItemInfo/WellKnownSidebarIcon.h"

#include <gtest/gtest.h>

namespace {

TEST(WellKnownSidebarIcon, EveryCodeOfTheTableAndTheGenericIconForTheRest) {
    constexpr uint32_t S = 'macs', L = 'mill';
    struct Case {
        TWellKnownSidebarItem item;
        TSidebarIconIdentifier icon;
    } const cases[] = {
        {0, {0, 0, kGSSymbolNone}},
        {'SD10', {S, 'sbED', GSSymbolID(33)}},
        {'SD12', {S, 'sbBj', GSSymbolID(6)}},
        {'SD13', {S, 'sbDc', GSSymbolID(23)}},
        {'SD20', {0, 0, kGSSymbolNone}},
        {'SD21', {L, 'sbAF', GSSymbolID(21)}},
        {'SD24', {L, 'sbMs', GSSymbolID(56)}},
        {'SD25', {L, 'sbMv', GSSymbolID(36)}},
        {'SD26', {L, 'sbPc', GSSymbolID(9)}},
        {'SD27', {L, 'sbDl', GSSymbolID(3)}},
        {'SD28', {0, 0, GSSymbolID(19)}},
        {'SD31', {S, 'gfld', GSSymbolID(64)}},
        {'SD32', {S, 'sbIC', GSSymbolID(46)}},
        {'SD33', {S, 'sbIC', GSSymbolID(46)}},
        {'SD34', {S, 'sbIC', GSSymbolID(46)}},
        {'SD35', {S, 'fldr', GSSymbolID(37)}},
        {'SDB0', {0, 0, kGSSymbolNone}},
        {'SDB1', {S, 'root', GSSymbolID(22)}},
        {'SDB2', {S, 'sbIn', GSSymbolID(50)}},
        {'SDB4', {S, 'sbNw', GSSymbolID(57)}},
        {'SDB5', {S, 'root', GSSymbolID(59)}},
        {'SDB6', {S, 'sbOD', GSSymbolID(58)}},
        {'SDB7', {S, 'sbDt', GSSymbolID(54)}},
        {'SDB8', {S, 'sbHm', GSSymbolID(44)}},
        {'SDB9', {S, 'sbAp', GSSymbolID(1)}},
        // Codes outside the table get the generic sidebar icon, never an empty triple.
        {'SD22', {S, 'sbIC', GSSymbolID(45)}},
        {'SD23', {S, 'sbIC', GSSymbolID(45)}},
        {'SD29', {S, 'sbIC', GSSymbolID(45)}},
        {'SD30', {S, 'sbIC', GSSymbolID(45)}},
        {'SDB3', {S, 'sbIC', GSSymbolID(45)}},
        {0xFFFFFFFFu, {S, 'sbIC', GSSymbolID(45)}},
    };
    for (const Case& c : cases) {
        // The code is printed in hexadecimal, so a failure for 'SD10' shows 53443130, one byte for
        // each character.
        SCOPED_TRACE(testing::Message() << std::hex << c.item);
        const TSidebarIconIdentifier got = WellKnownSidebarIcon(c.item);
        EXPECT_EQ(got.creator, c.icon.creator);
        EXPECT_EQ(got.type, c.icon.type);
        // Compared as plain numbers, so a failure prints the two symbol values.
        EXPECT_EQ(uint32_t(got.symbol), uint32_t(c.icon.symbol));
    }
}

} // namespace
