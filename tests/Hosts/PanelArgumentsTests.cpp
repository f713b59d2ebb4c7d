// The host program's command line, its folder check and the layout of what it prints.
#include "Hosts/PanelArguments.h"
#include "Hosts/PanelListing.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// When ok is true, sortBy, groupBy and folder are compared and messagePart is not looked at; when
// ok is false, only messagePart is. A zero key or grouping means none, whether the option was left
// out or "None" was given.
struct ParseCase {
    std::vector<std::string> args;
    bool ok;
    TSortBy sortBy;
    TGroupBy groupBy;
    std::string folder;
    // For a refusal: a piece of the message.
    std::string messagePart;
};

// Sort keys are given as identifiers and groupings as titles, so "dateModified" and "Date
// Modified" both give 'modd'. After "--" a leading dash belongs to the folder's name, and a lone
// "-" is a folder too. The NUL row passes a length, as the literal alone would end at "a".
TEST(PanelArguments, ReadsOrRefusesEachCommandLine) {
    const ParseCase cases[] = {
        {{"--list"}, true, 0, 0, "", ""},
        {{"--list", "--sort", "dateModified", "/tmp"}, true, 'modd', 0, "/tmp", ""},
        {{"--list", "--sort=size", "--group=Kind"}, true, 'logs', 'kind', "", ""},
        {{"--list", "--group", "Date Modified"}, true, 0, 'modd', "", ""},
        {{"--list", "--group", "None"}, true, 0, 0, "", ""},
        {{"--list", "--group", "Folder"}, true, 0, 'kind', "", ""},
        {{"--list", "--sort", "label"}, true, 'ftat', 0, "", ""},
        {{"--list", "--", "-odd name"}, true, 0, 0, "-odd name", ""},
        {{"--list", "-"}, true, 0, 0, "-", ""},
        // Identifiers and names match exactly; the two keys that order no rows are refused.
        {{"--list", "--sort", "Label"}, false, 0, 0, "", "unknown sort key \"Label\""},
        {{"--list", "--sort", "none"}, false, 0, 0, "", "unknown sort key"},
        {{"--list", "--sort", "grid"}, false, 0, 0, "", "unknown sort key"},
        {{"--list", "--group", "kind"}, false, 0, 0, "", "unknown grouping \"kind\""},
        {{"--list", "--sort"}, false, 0, 0, "", "--sort needs a key"},
        {{"--list", "--group"}, false, 0, 0, "", "--group needs a grouping"},
        {{"--list", "--frobnicate"}, false, 0, 0, "", "unknown option \"--frobnicate\""},
        {{"--list", "--watch=yes"}, false, 0, 0, "", "takes no value"},
        {{"--list", "a", "b"}, false, 0, 0, "", "more than one folder"},
        {{"--list", ""}, false, 0, 0, "", "empty name"},
        {{"--list", std::string("a\0b", 3)}, false, 0, 0, "", "NUL"},
        // The offending text is escaped in the message.
        {{"--list", "--sort", "\x1b[2Jx"}, false, 0, 0, "", "\\x1B[2Jx"},
    };
    for (const ParseCase& c : cases) {
        std::string shown;
        // Brackets show where each argument ends and make an empty one visible; escaping keeps
        // control bytes out of the test's own output.
        for (const std::string& a : c.args)
            shown += "[" + PanelPrintable(a) + "]";
        SCOPED_TRACE(shown);
        const PanelArgumentsResult r = ParsePanelArguments(c.args);
        ASSERT_EQ(r.ok, c.ok) << r.error;
        if (c.ok) {
            EXPECT_EQ(r.arguments.sortBy, c.sortBy);
            EXPECT_EQ(r.arguments.groupBy, c.groupBy);
            EXPECT_EQ(r.arguments.folder, c.folder);
            // Round trip: the arguments written back as a command line must parse to the same
            // value. A folder such as "-odd name" survives only if it is written so that it is not
            // read as an option.
            EXPECT_EQ(ParsePanelArguments(PanelArgumentsToArgv(r.arguments)).arguments, r.arguments);
        } else {
            EXPECT_NE(r.error.find(c.messagePart), std::string::npos) << r.error;
            // No raw escape byte may reach the message, since a terminal would act on it: ESC
            // followed by "[2J" clears the screen.
            EXPECT_EQ(r.error.find('\x1b'), std::string::npos);
        }
    }
}

// Without --style the style is 'Nlsv', the same as for "list". In the refused rows the file, style
// and folder are fillers that are not compared.
TEST(PanelArguments, SnapshotTakesAFileAStyleAndAFolderOnly) {
    const struct {
        std::vector<std::string> args;
        bool ok;
        std::string file;
        TViewStyle style;
        std::string folder;
        std::string messagePart; // for a refusal
    } cases[] = {
        {{"--snapshot", "shot.png"}, true, "shot.png", 'Nlsv', "", ""},
        {{"--snapshot", "shot.png", "--style", "icons", "/tmp"}, true, "shot.png", 'icnv', "/tmp", ""},
        {{"--style=columns", "--snapshot=-odd.png", "--", "-dir"}, true, "-odd.png", 'clmv', "-dir", ""},
        {{"--snapshot", "a.png", "--style", "list"}, true, "a.png", 'Nlsv', "", ""},
        {{"--snapshot"}, false, "", 0, "", "--snapshot needs the PNG file"},
        {{"--snapshot="}, false, "", 0, "", "empty name"},
        {{"--snapshot", std::string("a\0b", 3)}, false, "", 0, "", "NUL"},
        {{"--snapshot", "a.png", "--style"}, false, "", 0, "", "--style needs a style"},
        {{"--snapshot", "a.png", "--style", "Icons"}, false, "", 0, "", "unknown style \"Icons\""},
        {{"--snapshot", "a.png", "--style", "gallery"}, false, "", 0, "", "unknown style"},
        {{"--snapshot", "a.png", "one", "two"}, false, "", 0, "", "more than one folder"},
        {{"--snapshot", "a.png", "--list"}, false, "", 0, "", "--list does not go with --snapshot"},
        {{"--snapshot", "a.png", "--sort", "name"}, false, "", 0, "", "--sort does not go with --snapshot"},
        {{"--snapshot", "a.png", "--watch"}, false, "", 0, "", "--watch does not go with --snapshot"},
        {{"--list", "--style", "icons"}, false, "", 0, "", "--style goes with --snapshot"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + PanelPrintable(a) + "]";
        SCOPED_TRACE(shown);
        const PanelArgumentsResult r = ParsePanelArguments(c.args);
        ASSERT_EQ(r.ok, c.ok) << r.error;
        if (c.ok) {
            EXPECT_EQ(r.arguments.snapshotFile, c.file);
            EXPECT_EQ(r.arguments.viewStyle, c.style);
            EXPECT_EQ(r.arguments.folder, c.folder);
            EXPECT_FALSE(r.arguments.list);
            // The row with "-odd.png" and "-dir" makes both the file and the folder start with a
            // dash, so neither may come back as an option.
            EXPECT_EQ(ParsePanelArguments(PanelArgumentsToArgv(r.arguments)).arguments, r.arguments);
        } else {
            EXPECT_NE(r.error.find(c.messagePart), std::string::npos) << r.error;
        }
    }
}

TEST(PanelArguments, FlagsAndHelp) {
    const PanelArgumentsResult r = ParsePanelArguments({"--watch", "--hidden", "--list", "-h"});
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.arguments.list && r.arguments.watch && r.arguments.showHidden && r.arguments.help);
    // An empty command line does not ask for a listing; list is set by its flag.
    EXPECT_FALSE(ParsePanelArguments({}).arguments.list);
}

TEST(PanelArguments, PrintableKeepsTextAndEscapesControls) {
    EXPECT_EQ(PanelPrintable("Résumé 日本.txt"), "Résumé 日本.txt");
    EXPECT_EQ(PanelPrintable("a\nb\tc"), "a\\x0Ab\\x09c");
    // The backslash is doubled so that a name holding the four characters \x0A can be told from
    // one holding a newline.
    EXPECT_EQ(PanelPrintable("back\\slash"), "back\\\\slash");
    EXPECT_EQ(PanelPrintable("\xff\xc3"), "\\xFF\\xC3"); // not UTF-8
    // The literal is in two pieces because a hex escape takes every hex digit after it: joined,
    // the 31 would become part of \x9b. The two bytes are valid UTF-8, yet are escaped because
    // they encode a control character.
    EXPECT_EQ(PanelPrintable("\xc2\x9b"
                             "31m"),
              "\\xC2\\x9B31m"); // C1 control (CSI)
    // Width counts terminal columns, not bytes: two wide characters of two columns each make 4,
    // from six bytes.
    EXPECT_EQ(PanelDisplayWidth("日本"), 4u);
    EXPECT_EQ(PanelDisplayWidth("e\xcc\x81"), 1u); // e + combining acute
}

TEST(PanelFolderCheck, RefusesWhatCannotBeListed) {
    rovantest::TempDir dir("panel-folder");
    const std::string root = dir.path().string();
    std::ofstream(root + "/file.txt") << "x";
    // Mode 0000 leaves a folder that exists but cannot be read, which must be told apart from a
    // missing one.
    mkdir((root + "/locked").c_str(), 0000);
    std::string absolute;
    EXPECT_EQ(CheckPanelFolder(root, absolute), std::nullopt);
    // The answer is compared with the canonical path because the temporary folder may itself be
    // reached through a symbolic link.
    EXPECT_EQ(absolute, std::filesystem::canonical(root).string());
    const std::optional<std::string> missing = CheckPanelFolder(root + "/nowhere", absolute);
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->find("no such folder"), std::string::npos);
    const std::optional<std::string> file = CheckPanelFolder(root + "/file.txt", absolute);
    ASSERT_TRUE(file);
    EXPECT_NE(file->find("is not a folder"), std::string::npos);
    // Root reads folders whatever their mode, so the refusal can only be expected for other users.
    if (geteuid() != 0) {
        const std::optional<std::string> locked = CheckPanelFolder(root + "/locked", absolute);
        ASSERT_TRUE(locked);
        EXPECT_NE(locked->find("cannot read"), std::string::npos);
    }
    // Readable again, so that the temporary tree can be walked when it is removed.
    chmod((root + "/locked").c_str(), 0755);
    // Empty: the home folder.
    EXPECT_EQ(CheckPanelFolder("", absolute), std::nullopt);
    EXPECT_EQ(absolute, std::filesystem::canonical(getenv("HOME")).string());
}

// The name column is 8 wide, from "日本.txt" (2 × 2 + 4), so "a.png" gets 3 spaces of padding and
// the 2 of the gap. Sizes align right: "2 KB" is padded by 4 to match "12 bytes". Rows and titles
// are indented by 2 because the sections have headers.
TEST(PanelLayout, ColumnsAlignUnderTheirTitlesAndGroupsIndent) {
    std::vector<PanelSection> sections(2);
    sections[0].header = "Documents";
    sections[0].rows.push_back({"日本.txt", "Today at 09:00", "12 bytes", "Plain Text"});
    sections[1].header = "Images";
    sections[1].rows.push_back({"a.png", "Yesterday at 10:00", "2 KB", "PNG image"});
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    PrintPanelSections(out, sections);
    // The stream's buffer and size are only dependable after a flush or close, so this comes
    // before they are read. The buffer is then the caller's to free.
    std::fclose(out);
    const std::string text(buffer, size);
    std::free(buffer);
    EXPECT_EQ(text, "  Name      Date Modified           Size  Kind\n"
                    "Documents\n"
                    "  日本.txt  Today at 09:00      12 bytes  Plain Text\n"
                    "Images\n"
                    "  a.png     Yesterday at 10:00      2 KB  PNG image\n");
}

// The rows' texts are kept in blocks: rows on either side of each block's end, and a row larger
// than a block, print whole and in their order.
TEST(PanelLayout, RowsAcrossTextBlocksPrintWhole) {
    // The section has no header, so no header line is printed and the names start in the first
    // column, which the checks below rely on.
    std::vector<PanelSection> sections(1);
    for (int i = 0; i < 6000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "row-%05d-", i);
        // Each name is 90 characters, 10 of prefix and 80 of one letter that changes from row to
        // row: row 27 is filled with "b". A piece taken from a neighbouring row would therefore
        // show.
        sections[0].rows.push_back({std::string(name) + std::string(80, char('a' + i % 26)), "Today at 09:00",
                                    std::to_string(i) + " bytes", "Kind " + std::to_string(i)});
    }
    // The huge name is 300 × 1024 + 5 = 307205 bytes. It goes in at index 3000, with ordinary rows
    // before and after it, so "row-03000-" moves to index 3001.
    sections[0].rows.insert(sections[0].rows.begin() + 3000, PanelRow{"huge-" + std::string(300 << 10, 'h'),
                                                                      "Yesterday at 10:00", "1 KB", "Huge"});
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    PrintPanelSections(out, sections);
    std::fclose(out);
    const std::string text(buffer, size);
    std::free(buffer);
    std::vector<std::string_view> lines;
    // Cuts the text at its newlines. The last line must end with one too, or the assertion stops
    // the test. The views point into text, which has to outlive them.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(std::string_view(text).substr(at, end - at));
        at = end + 1;
    }
    const std::vector<PanelRow>& rows = sections[0].rows;
    // 6001 rows and the line of column titles: 6002 lines. This also keeps lines[i + 1] in range
    // below.
    ASSERT_EQ(lines.size(), rows.size() + 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string_view line = lines[i + 1];
        // substr stops at the line's end, so a name cut short fails the comparison instead of
        // reading past it.
        const std::string_view name = line.substr(0, rows[i].name.size());
        EXPECT_EQ(name, rows[i].name) << "row " << i;
        EXPECT_NE(line.find(rows[i].size), std::string_view::npos) << "row " << i;
        // The kind is the last column, set off by two spaces and with no padding after it.
        EXPECT_TRUE(line.ends_with("  " + rows[i].kind)) << "row " << i;
    }
}

} // namespace
