/*
 * Turns a command line into a PanelArguments value and back again, and supplies the usage text and
 * the escaping of untrusted bytes for printing. ParsePanelArguments works in two passes: it first
 * reads the arguments one by one, then checks that the modes and options given go together, so the
 * order in which options are typed does not matter to that check. The first problem found ends the
 * parse with a message, in which typed text is passed through PanelPrintable. PanelArgumentsToArgv
 * writes the typed texts back in a form the parser reads again.
 */
#include "Hosts/PanelArguments.h"

#include "Shared/TString.h"

#include <unicode/utf8.h>

#include <cstdio>

namespace {

std::string Quoted(std::string_view text) {
    // Control characters and ill-formed bytes in the typed text come out as visible escapes, so
    // they cannot break up the message. A quotation mark inside the text is left as it is.
    return "\"" + PanelPrintable(text) + "\"";
}

// The sort keys a list can be sorted by: every identifier of the table but the two that name no
// order of rows ("none" and the icon grid).
bool ReadSortKey(const std::string& text, TSortBy& out) {
    const TString identifier(text.c_str(), text.size());
    const TSortBy key = IdentifierToSortBy(identifier, 0);
    // A key of 0 stands for an identifier that was not found. out is written only on success, so a
    // refused key leaves the caller's value alone.
    if (key == 0 || key == 'none' || key == 'grid') return false;
    out = key;
    return true;
}

// Every stored grouping name, "None" and the old "Folder" included.
bool ReadGroupName(const std::string& text, TGroupBy& out) {
    const TString name(text.c_str(), text.size());
    const TGroupBy code = GroupByStringToGroupBy(name);
    // The code 0 is ambiguous: it is the result for "None" and also for an unknown name. Comparing
    // the text tells the two apart, so "None" is accepted and a misspelt name is refused.
    if (code == 0 && text != "None") return false;
    out = code;
    return true;
}

// The styles a snapshot can show, by the name typed.
bool ReadStyleName(const std::string& text, TViewStyle& out) {
    static const struct {
        const char* name;
        TViewStyle style;
    } kStyles[] = {{"list", 'Nlsv'}, {"icons", 'icnv'}, {"columns", 'clmv'}};
    // The match is exact and case-sensitive: "list" is found, "List" is not. With no match out
    // keeps the value it had.
    for (const auto& s : kStyles)
        if (text == s.name) {
            out = s.style;
            return true;
        }
    return false;
}

} // namespace

PanelArgumentsResult ParsePanelArguments(const std::vector<std::string>& args) {
    PanelArgumentsResult result;
    PanelArguments& a = result.arguments;
    // result is captured by reference and returned as a copy, so a failed parse still carries the
    // arguments read before the failure.
    auto fail = [&result](std::string message) {
        result.ok = false;
        result.error = std::move(message);
        return result;
    };
    bool optionsEnded = false;
    bool haveFolder = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An argument is the folder when it follows "--", is empty, does not begin with a dash, or
        // is a lone "-". The empty string is let in here so that it gets its own message below
        // rather than being taken for an unknown option.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            if (haveFolder)
                return fail("more than one folder given: " + Quoted(a.folder) + " and " + Quoted(arg));
            if (arg.empty()) return fail("the folder is an empty name");
            // A std::string can hold a NUL, but a C string ends at the first one, so such a name
            // could end up denoting a different, shorter path.
            if (arg.find('\0') != std::string::npos) return fail("the folder name holds a NUL byte");
            a.folder = arg;
            haveFolder = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "--opt=VALUE" or "--opt VALUE" for the two options that take one.
        std::string name = arg;
        std::optional<std::string> inlineValue;
        // Only the first '=' splits, so "--name=a=b" gives the option "--name" and the value
        // "a=b". Single-dash arguments are not split: "-h=1" stays whole and is refused as an
        // unknown option.
        if (const size_t eq = arg.find('='); eq != std::string::npos && arg.starts_with("--")) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        // Without an inline value this takes the next argument and moves i past it, so the loop
        // does not read it again. That argument is taken whatever it looks like: "--name --list"
        // sets the name to "--list". An inline value may be empty, as in "--name=", and still
        // counts as given.
        auto value = [&](std::string& out) -> bool {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        if (name == "--sort") {
            std::string key;
            if (!value(key)) return fail("--sort needs a key (name, dateModified, size, kind, ...)");
            if (!ReadSortKey(key, a.sortBy))
                return fail("unknown sort key " + Quoted(key) +
                            " (keys: name, kind, size, dateModified, dateCreated, dateLastOpened, dateAdded, "
                            "version, comments, label, ...)");
            // The typed key is kept beside its code: its presence shows in the form check that
            // --sort was given, and PanelArgumentsToArgv writes it back. When the option is
            // repeated, the last one wins.
            a.sortIdentifier = key;
        } else if (name == "--group") {
            std::string group;
            if (!value(group)) return fail("--group needs a grouping (Kind, Date Modified, Size, ...)");
            if (!ReadGroupName(group, a.groupBy))
                return fail(
                    "unknown grouping " + Quoted(group) +
                    " (groupings: None, Name, Kind, Label, Size, Date Modified, Date Created, "
                    "Date Last Opened, Date Added, Application Category, Application, Rovan Tags, ...)");
            a.groupName = group;
        } else if (name == "--snapshot") {
            std::string file;
            if (!value(file)) return fail("--snapshot needs the PNG file to write");
            if (file.empty()) return fail("the snapshot file is an empty name");
            if (file.find('\0') != std::string::npos) return fail("the snapshot file name holds a NUL byte");
            a.snapshotFile = file;
        } else if (name == "--name") {
            std::string typed;
            if (!value(typed)) return fail("--name needs the name to save as");
            a.saveName = typed;
        } else if (name == "--style") {
            std::string style;
            if (!value(style)) return fail("--style needs a style (list, icons, columns)");
            if (!ReadStyleName(style, a.viewStyle))
                return fail("unknown style " + Quoted(style) + " (styles: list, icons, columns)");
            a.styleName = style;
        } else if (inlineValue) {
            // This branch has to follow the options that take a value and precede the flags, which
            // compare the whole argument. "--list=x" therefore ends here with a message about the
            // value, and so does an unknown option such as "--foo=x".
            return fail("option " + Quoted(name) + " takes no value");
        } else if (arg == "--list") {
            a.list = true;
        } else if (arg == "--open") {
            a.open = true;
        } else if (arg == "--save") {
            a.save = true;
        } else if (arg == "--multiple") {
            a.multiple = true;
        } else if (arg == "--directory") {
            a.directory = true;
        } else if (arg == "--null") {
            a.nullTerminated = true;
        } else if (arg == "--hidden") {
            a.showHidden = true;
        } else if (arg == "--watch") {
            a.watch = true;
        } else if (arg == "--help" || arg == "-h") {
            // Help does not end the parse. The remaining arguments are still checked, so "--help
            // --bogus" fails on the unknown option.
            a.help = true;
        } else {
            return fail("unknown option " + Quoted(arg));
        }
    }
    // One mode at most.
    const struct {
        bool given;
        const char* option;
    } modes[] = {{a.open, "--open"}, {a.save, "--save"}, {a.list, "--list"}, {a.snapshotFile.has_value(), "--snapshot"}};
    const char* mode = nullptr;
    // The message names the modes in table order, not in the order typed: "--list --open" reports
    // that --open does not go with --list. Repeating the same mode is no conflict, since each flag
    // is looked at once.
    for (const auto& m : modes) {
        if (!m.given) continue;
        if (mode) return fail(std::string(mode) + " does not go with " + m.option);
        mode = m.option;
    }
    // The options of each form, refused with any other.
    enum class Form { list, snapshot, chooser, open, save };
    const struct {
        bool given;
        const char* option;
        Form form;
    } formOptions[] = {{a.watch, "--watch", Form::list},
                       {a.showHidden, "--hidden", Form::list},
                       {a.sortIdentifier.has_value(), "--sort", Form::list},
                       {a.groupName.has_value(), "--group", Form::list},
                       {a.styleName.has_value(), "--style", Form::snapshot},
                       {a.nullTerminated, "--null", Form::chooser},
                       {a.multiple, "--multiple", Form::open},
                       {a.directory, "--directory", Form::open},
                       {a.saveName.has_value(), "--name", Form::save}};
    const PanelMode given = a.mode();
    const bool chooser = given == PanelMode::open || given == PanelMode::save;
    // The first misplaced option in table order is the one reported. The wording depends on the
    // mode: "--snapshot f --sort name" says that --sort does not go with --snapshot, while "--save
    // --sort name" says that --sort goes with --list.
    for (const auto& o : formOptions) {
        if (!o.given) continue;
        const std::string option = o.option;
        switch (o.form) {
        case Form::list:
            if (given == PanelMode::snapshot) return fail(option + " does not go with --snapshot");
            if (given != PanelMode::list) return fail(option + " goes with --list");
            break;
        case Form::snapshot:
            if (given != PanelMode::snapshot) return fail(option + " goes with --snapshot");
            break;
        case Form::chooser:
            if (!chooser) return fail(option + " goes with --open or --save");
            break;
        case Form::open:
            if (given == PanelMode::save) return fail(option + " does not go with --save");
            if (!chooser) return fail(option + " goes with --open");
            break;
        case Form::save:
            if (given != PanelMode::save) return fail(option + " goes with --save");
            break;
        }
    }
    // Reached only when both passes found nothing to refuse; every earlier return goes through
    // fail, which sets ok to false.
    result.ok = true;
    return result;
}

std::vector<std::string> PanelArgumentsToArgv(const PanelArguments& a) {
    // Values go out as separate elements, which the parser takes even when they begin with a dash.
    // Nothing is validated here, so conflicting fields produce a command line that the parser
    // refuses.
    std::vector<std::string> argv;
    if (a.list) argv.push_back("--list");
    if (a.open) argv.push_back("--open");
    if (a.save) argv.push_back("--save");
    if (a.saveName) {
        argv.push_back("--name");
        argv.push_back(*a.saveName);
    }
    if (a.multiple) argv.push_back("--multiple");
    if (a.directory) argv.push_back("--directory");
    if (a.nullTerminated) argv.push_back("--null");
    if (a.help) argv.push_back("--help");
    if (a.showHidden) argv.push_back("--hidden");
    if (a.watch) argv.push_back("--watch");
    // The typed text is written, not the code, so a sortBy set without its sortIdentifier is lost.
    // The same holds for groupBy and viewStyle.
    if (a.sortIdentifier) {
        argv.push_back("--sort");
        argv.push_back(*a.sortIdentifier);
    }
    if (a.groupName) {
        argv.push_back("--group");
        argv.push_back(*a.groupName);
    }
    if (a.snapshotFile) {
        argv.push_back("--snapshot");
        argv.push_back(*a.snapshotFile);
    }
    if (a.styleName) {
        argv.push_back("--style");
        argv.push_back(*a.styleName);
    }
    // The "--" keeps a folder such as "-x" from being read as an option. An empty folder is left
    // out, because the parser refuses an empty name.
    if (!a.folder.empty()) {
        argv.push_back("--");
        argv.push_back(a.folder);
    }
    return argv;
}

std::string PanelUsage() {
    // The text is kept by hand. A new option needs a branch in ParsePanelArguments, usually a row
    // in its form table, a line in PanelArgumentsToArgv and an entry here.
    return "usage: rovan-panel [--open|--save [--name NAME]] [--multiple] [--directory] [--null] [FOLDER]\n"
           "       rovan-panel --list [--sort KEY] [--group GROUPING] [--hidden] [--watch] [FOLDER]\n"
           "       rovan-panel --snapshot FILE [--style list|icons|columns] [FOLDER]\n"
           "FOLDER is your home folder when none is given; a relative one is taken from the working folder.\n"
           "The chooser: a window showing FOLDER as a list; the chosen paths are printed, one a line.\n"
           "  --open       choose existing items (the default)\n"
           "  --save       choose a name to save as, in the folder shown\n"
           "  --name       the name to start from (with --save)\n"
           "  --multiple   allow several items to be chosen (with --open)\n"
           "  --directory  choose folders instead of files (with --open)\n"
           "  --null       end each path with a NUL byte instead of a newline\n"
           "The list: FOLDER printed in the terminal as the list view shows it.\n"
           "  --list       print FOLDER\n"
           "  --sort       sort by a column: name, kind, size, dateModified, dateCreated, dateLastOpened,\n"
           "               dateAdded, version, comments, label, ...\n"
           "  --group      group by: None, Name, Kind, Label, Size, \"Date Modified\", \"Date Created\",\n"
           "               \"Date Last Opened\", \"Date Added\", \"Application Category\", Application, ...\n"
           "  --hidden     also list the items that are normally hidden\n"
           "  --watch      keep running and print every change to the folder until interrupted\n"
           "Without --sort or --group the standard list view settings apply.\n"
           "The snapshot:\n"
           "  --snapshot   show FOLDER in a pane of an offscreen window and write its picture to FILE (PNG)\n"
           "  --style      the pane's view style: list (the default), icons or columns\n"
           "Exit status: 0 done, 1 cancelled (the chooser), 2 a usage error, a folder that cannot be\n"
           "shown or a failed write, 3 no display to open the chooser on, 130 the list interrupted\n"
           "before it was printed.\n";
}

std::string PanelPrintable(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    // The ICU macro below indexes with int32_t, so the length is capped at INT32_MAX and bytes
    // beyond that are dropped.
    const int32_t length = bytes.size() > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c = 0;
        // U8_NEXT moves i past the sequence it reads and sets c to a negative value when the bytes
        // are ill-formed. The bytes from start up to i are then the ones to copy or escape.
        U8_NEXT(s, i, length, c);
        // C0 and C1 controls, the line and paragraph separators, and the bidirectional controls
        // (marks, embeddings, overrides, isolates), which would reorder the rest of the line.
        const bool control = c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029 ||
                             c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
                             (c >= 0x2066 && c <= 0x2069);
        if (c >= 0 && !control) {
            // Doubling the backslash keeps the output unambiguous: a real newline becomes \x0A,
            // while those four characters typed as text become \\x0A.
            if (c == '\\')
                out += "\\\\";
            else
                out.append(bytes.substr(start, i - start));
            continue;
        }
        // Escapes are written per byte, not per code point, so the original bytes can be read off:
        // U+202E comes out as \xE2\x80\xAE, and a stray byte 0xFF as \xFF.
        for (int32_t k = start; k < i; ++k) {
            // Each escape takes four characters and a terminating NUL, which fits in the eight. s
            // is unsigned, so %02X prints two digits for bytes above 0x7F as well.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", s[k]);
            out += hex;
        }
    }
    return out;
}
