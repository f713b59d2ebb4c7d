// The host program's command line: any arguments are read as a command or refused with a
// message. A command written back as arguments reads as the same command; a sort key or grouping
// it accepts is one the tables know, under the code the tables give; a message holds no control
// character (the offending text is escaped), and so does any text made printable (nor a
// bidirectional control), which stays well-formed UTF-8; different texts print differently. Each
// argument is also taken as the bytes of a name on disk, as the list prints it: its bytes made
// printable, with or without its extension shown. A snapshot takes a file and one of the three
// styles, never the list's options. One mode at most is accepted, and the options of one form
// never with another: the chooser's --name only with --save, --multiple and --directory only with
// --open, --null only with either.
//
// Input: one argument a line (the bytes as they are: argv is bytes, not text).
#include "support/FuzzSupport.h"

#include "Browser/DataSource/TGroupBy.h"
#include "Browser/DataSource/TSortBy.h"
#include "Hosts/PanelArguments.h"
#include "Hosts/PanelListing.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"

#include <unicode/utf8.h>

#include <string>
#include <vector>

namespace {

// `what` names the text in the failure message.
void CheckPrintable(const std::string& text, const std::string& what) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        QO_FATAL_CHECK(c >= 0, (what + ": not well-formed UTF-8: " + text).c_str());
        QO_FATAL_CHECK(c >= 0x20 && c != 0x7f && !(c >= 0x80 && c < 0xa0),
                       (what + ": a control character in " + rovanfuzz::Show(rovanfuzz::Text(text))).c_str());
        QO_FATAL_CHECK(
            !(c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069)),
            (what + ": a bidirectional control in " + rovanfuzz::Show(rovanfuzz::Text(text))).c_str());
    }
}

// The node layer's display text of a file name's bytes, as UTF-8.
std::string DisplayText(std::string_view bytes) {
    QOString* text = ns::NewDisplayText(bytes);
    std::string utf8 = text->utf8();
    text->release();
    return utf8;
}

// A line as the bytes of a name on disk, listed: it prints as its bytes made printable, also when
// an extension is hidden from its display name, and holds nothing the terminal acts on.
void CheckListedName(const std::string& bytes) {
    if (bytes.empty() || bytes.find('/') != std::string::npos) return; // no file has such a name
    const std::string printed = PanelPrintableName(bytes, DisplayText(bytes));
    QO_FATAL_CHECK(printed == PanelPrintable(bytes),
                   "a name on disk prints other than its bytes: " + printed);
    CheckPrintable(printed, "listed name");
    const size_t dot = bytes.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        const std::string stem = bytes.substr(0, dot);
        QO_FATAL_CHECK(PanelPrintableName(bytes, DisplayText(stem)) == PanelPrintable(stem),
                       "a name with its extension hidden prints other than its bytes: " + printed);
    }
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const Lines lines(data, size);
    std::vector<std::string> args;
    for (size_t i = 0; i < lines.count(); ++i)
        args.emplace_back(lines[i]);

    const PanelArgumentsResult first = ParsePanelArguments(args);
    if (!first.ok) {
        QO_FATAL_CHECK(!first.error.empty(), "refused without a message");
        CheckPrintable(first.error, "message");
    } else {
        QO_FATAL_CHECK(first.error.empty(), "accepted with a message");
        const PanelArguments& a = first.arguments;
        const PanelArgumentsResult again = ParsePanelArguments(PanelArgumentsToArgv(a));
        QO_FATAL_CHECK(again.ok && again.arguments == a, "written back, the command reads differently");
        if (a.sortIdentifier) {
            const TString identifier(a.sortIdentifier->c_str(), a.sortIdentifier->size());
            QO_FATAL_CHECK(a.sortBy != 0 && IdentifierToSortBy(identifier, 0) == a.sortBy,
                           "sort key not the table's");
            QO_FATAL_CHECK(SortByToIdentifier(a.sortBy, 0)->utf8() == *a.sortIdentifier,
                           "sort key's identifier differs");
        } else {
            QO_FATAL_CHECK(a.sortBy == 0, "sort key without --sort");
        }
        if (a.groupName) {
            const TString name(a.groupName->c_str(), a.groupName->size());
            QO_FATAL_CHECK(GroupByStringToGroupBy(name) == a.groupBy, "grouping not the table's");
            QO_FATAL_CHECK(a.groupBy != 0 || *a.groupName == "None", "an unknown grouping accepted");
        } else {
            QO_FATAL_CHECK(a.groupBy == 0, "grouping without --group");
        }
        QO_FATAL_CHECK(a.folder.find('\0') == std::string::npos, "a folder holding NUL accepted");
        if (a.snapshotFile) {
            QO_FATAL_CHECK(!a.snapshotFile->empty() && a.snapshotFile->find('\0') == std::string::npos,
                           "an empty snapshot file or one holding NUL accepted");
            QO_FATAL_CHECK(!a.list && !a.watch && !a.showHidden && !a.sortIdentifier && !a.groupName,
                           "an option of the list accepted with --snapshot");
        }
        const bool knownStyle = a.viewStyle == 'Nlsv' || a.viewStyle == 'icnv' || a.viewStyle == 'clmv';
        QO_FATAL_CHECK(knownStyle && (a.styleName || a.viewStyle == 'Nlsv'), "a view style not of the table");
        QO_FATAL_CHECK(!a.styleName || a.snapshotFile, "--style accepted without --snapshot");
        QO_FATAL_CHECK(int(a.list) + int(a.snapshotFile.has_value()) + int(a.open) + int(a.save) <= 1,
                       "two modes accepted at once");
        const PanelMode mode = a.mode();
        QO_FATAL_CHECK(!(a.watch || a.showHidden || a.sortIdentifier || a.groupName) || mode == PanelMode::list,
                       "an option of the list accepted with another form");
        QO_FATAL_CHECK(!a.saveName || mode == PanelMode::save, "--name accepted without --save");
        QO_FATAL_CHECK(!(a.multiple || a.directory) || mode == PanelMode::open,
                       "--multiple or --directory accepted outside --open");
        QO_FATAL_CHECK(!a.nullTerminated || mode == PanelMode::open || mode == PanelMode::save,
                       "--null accepted outside the chooser");
    }
    for (const std::string& arg : args) {
        CheckPrintable(PanelPrintable(arg), "printable text");
        CheckListedName(arg);
    }
    // Different texts print differently, so that two names on disk never print alike.
    for (size_t i = 1; i < args.size(); ++i)
        QO_FATAL_CHECK(args[i] == args[i - 1] || PanelPrintable(args[i]) != PanelPrintable(args[i - 1]),
                       "two texts print alike: " + PanelPrintable(args[i]));
}
