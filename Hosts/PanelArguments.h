// The command line of rovan-panel, three forms in one parser:
//
//   rovan-panel [--open|--save [--name NAME]] [--multiple] [--directory] [--null] [FOLDER]
//   rovan-panel --list [--sort KEY] [--group KEY] [--hidden] [--watch] [FOLDER]
//   rovan-panel --snapshot FILE [--style list|icons|columns] [FOLDER]
//
// The modes exclude each other, and an option of one form given to another is refused. The
// chooser (--open, the default, or --save) takes --name only with --save, and --multiple and
// --directory only with --open.
//
// KEY of --sort is a column identifier of the saved settings ("name", "dateModified", "size",
// "kind", ...), KEY of --group a stored grouping name ("Kind", "Date Modified", ...); both are
// matched exactly, case included, and an unknown one is refused here rather than falling back
// silently. "--opt=VALUE" is the same as "--opt VALUE"; "--" ends the options, so a folder whose
// name begins with "-" can be given. The arguments come from outside the program: any bytes are
// answered with either a command or a message, never anything else.
#pragma once

#include "Browser/DataSource/TGroupBy.h"
#include "Browser/DataSource/TSortBy.h"
#include "Shared/TViewStyle.h"

#include <optional>
#include <string>
#include <vector>

// What the command line asks for.
enum class PanelMode { open, save, list, snapshot };

// The exit statuses, shared by the three forms.
enum PanelExitStatus : int {
    kPanelExitDone = 0,
    kPanelExitCancelled = 1,     // the chooser only
    kPanelExitFailed = 2,        // a usage error, a folder that cannot be shown, a failed write
    kPanelExitNoDisplay = 3,     // the chooser only
    kPanelExitInterrupted = 130, // the list only: interrupted (Ctrl-C, SIGTERM) before it printed
};

struct PanelArguments {
    bool list = false;
    // The chooser: --open (also the default when no mode is given) or --save.
    bool open = false;
    bool save = false;
    // --name: the name field's first text (save only).
    std::optional<std::string> saveName;
    bool multiple = false;
    bool directory = false;
    // --null: each chosen path ends in a NUL byte instead of a newline.
    bool nullTerminated = false;
    bool help = false;
    bool showHidden = false;
    bool watch = false;
    // The identifier and name as typed, and their codes, when given.
    std::optional<std::string> sortIdentifier;
    TSortBy sortBy = 0;
    std::optional<std::string> groupName;
    TGroupBy groupBy = 0;
    // --snapshot: the PNG file as typed, and the style as typed with its view style ('Nlsv' when
    // none was given).
    std::optional<std::string> snapshotFile;
    std::optional<std::string> styleName;
    TViewStyle viewStyle = 'Nlsv';
    // The folder as typed; empty when none was given (the home folder).
    std::string folder;

    PanelMode mode() const {
        return list ? PanelMode::list : snapshotFile ? PanelMode::snapshot : save ? PanelMode::save : PanelMode::open;
    }

    friend bool operator==(const PanelArguments&, const PanelArguments&) = default;
};

struct PanelArgumentsResult {
    bool ok = false;
    PanelArguments arguments;
    // Why the command line was refused (one line, the offending text escaped); empty when ok.
    std::string error;
};

// Reads the arguments after the program name.
PanelArgumentsResult ParsePanelArguments(const std::vector<std::string>& args);

// The arguments that read back as `arguments` (for tests and the fuzz target).
std::vector<std::string> PanelArgumentsToArgv(const PanelArguments& arguments);

// The usage text, several lines, ending in a newline.
std::string PanelUsage();

// Text from outside (names on disk, typed arguments) made safe for a terminal: UTF-8 is kept,
// control characters (C0, C1, the line and paragraph separators, the bidirectional controls
// U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069) and bytes that are not well-formed UTF-8
// are written as \xNN (each byte of their UTF-8), and a backslash as "\\", so nothing printed can
// move the cursor, change the terminal's state or reorder the line; different texts print
// differently.
std::string PanelPrintable(std::string_view bytes);
