// File names as a large folder holds them, for the string, collation and lookup benchmarks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace strings_bench {

// `count` file names (UTF-8) as a large folder holds them: words in either case, camera names
// ("IMG_1234.JPG"), numbered documents ("Report 2.pdf", "Report 10.pdf"), accented names, a few
// CJK names; some repeat another, as names in a large tree do. `unique` drops the repeats.
inline std::vector<std::string> RealisticNames(size_t count, bool unique = false) {
    // Some literals are split because a hex escape takes in every hex digit after it: an "e" or
    // "b" straight after the escape would become part of it. Split new words the same way.
    static const char* const kWords[] = {"Report",
                                         "report",
                                         "Budget",
                                         "Invoice",
                                         "Meeting notes",
                                         "Project Plan",
                                         "Quarterly Summary",
                                         "draft",
                                         "Notes",
                                         "photo",
                                         "Screenshot",
                                         "Untitled",
                                         "Presentation",
                                         "Backup",
                                         "Scan",
                                         "Letter",
                                         "Contract",
                                         "Holiday",
                                         "family",
                                         "Recipe",
                                         "Thesis",
                                         "R\xC3\xA9sum\xC3\xA9",
                                         "Caf\xC3\xA9 menu",
                                         "na\xC3\xAFve approach",
                                         "\xC3\x85ngstr\xC3\xB6m",
                                         "\xC3\x89t\xC3\xA9 2023",
                                         "Stra\xC3\x9F"
                                         "e",
                                         "Se\xC3\xB1or",
                                         "\xC3\xBC"
                                         "bersicht",
                                         "cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                                         "e"};
    static const char* const kCJK[] = {"\xE6\x97\xA5\xE8\xA8\x98", "\xE5\x86\x99\xE7\x9C\x9F",
                                       "\xE4\xBC\x9A\xE8\xAD\xB0\xE8\xB3\x87\xE6\x96\x99",
                                       "\xEB\xB3\xB4\xEA\xB3\xA0\xEC\x84\x9C"};
    // The empty last entry leaves about one in eight of the names that draw from here without an
    // extension.
    static const char* const kExtensions[] = {".pdf", ".txt", ".docx", ".xlsx", ".png", ".JPG", ".mov", ""};
    // A fixed seed, so one build makes the same list for the same arguments on every run. It must
    // not be zero, as the shifts and XORs below would then yield zero forever.
    uint64_t state = 0x2545F4914F6CDD1DULL;
    auto next = [&state](uint64_t bound) {
        // An xorshift step; the remainder then gives 0 to bound - 1, so bound must not be zero.
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state % bound;
    };
    std::vector<std::string> names;
    names.reserve(count);
    std::unordered_set<std::string> seen;
    // Without `unique` every attempt adds a name. With it, the cap ends the loop when new names
    // run out: the patterns below spell at most 144,800 different names, so a request for 200,000
    // returns fewer.
    for (size_t attempts = 0; names.size() < count && attempts < count * 20; ++attempts) {
        std::string name;
        // The limits are cumulative: 30% camera names, 30% numbered, 25% word pairs, 10% copies
        // and 5% CJK. A draw of 72 passes 30 and 60 and makes a word pair.
        const uint64_t kind = next(100);
        if (kind < 30) {
            char digits[8];
            // At most 9999, so four digits and the terminator fit the 8 bytes; 42 becomes "0042".
            std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(next(10000)));
            // Two in three get "IMG_", and three in four the upper-case extension.
            name = std::string(next(3) ? "IMG_" : "DSC") + digits + (next(4) ? ".JPG" : ".jpg");
        } else if (kind < 60) {
            // Numbers run from 1 to 300 without padding, so byte order puts "Report 10" before
            // "Report 2" where a numeric order does not.
            name = std::string(kWords[next(std::size(kWords))]) + " " + std::to_string(1 + next(300)) +
                   kExtensions[next(std::size(kExtensions))];
        } else if (kind < 85) {
            // Both words come from the same table and may be equal, as in "Budget Budget.pdf".
            name = std::string(kWords[next(std::size(kWords))]) + " " + kWords[next(std::size(kWords))] +
                   kExtensions[next(std::size(kExtensions))];
        } else if (kind < 95) {
            // Copies are numbered 2 to 41.
            name = std::string(kWords[next(std::size(kWords))]) + " copy " + std::to_string(2 + next(40)) +
                   kExtensions[next(std::size(kExtensions))];
        } else {
            name = std::string(kCJK[next(std::size(kCJK))]) + " " + std::to_string(next(500)) +
                   kExtensions[next(std::size(kExtensions))];
        }
        // The set keeps its own copy, so the name can still be moved into the result below.
        if (unique && !seen.insert(name).second) continue;
        names.push_back(std::move(name));
    }
    return names;
}

} // namespace strings_bench
