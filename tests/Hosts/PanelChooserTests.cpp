// The chooser's rules and its window on the offscreen backend: the command line of the three
// forms, the save name check, where the window starts, the bytes of a chosen path, printing, and
// the chooser's answers to its buttons, its sheet and its delegate questions. The program's exits
// are checked by running it.
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Browser/RVContainerController.h"
#include "Browser/RVBrowserOverlayStackViewController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_NewFolderController.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TListViewController.h"
#include "Hosts/PanelArguments.h"
#include "Hosts/PanelChooser.h"
#include "Shared/RV_TUserDefaults.h"
#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "tests/Hosts/PanelProgramSupport.h"
#include "Nodes/TNodeEvent.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOMenu.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Public/RVLocationPopUp.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Platform/Toolkit/QOWindow.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// The command line.

TEST(PanelChooserArguments, ModesAndTheirOptions) {
    const struct {
        std::vector<std::string> args;
        bool ok;
        PanelMode mode;
        std::string messagePart; // for a refusal
    } cases[] = {
        {{}, true, PanelMode::open, ""},
        {{"--open", "--multiple", "--directory", "--null", "dir"}, true, PanelMode::open, ""},
        {{"--save", "--name", "a.txt", "--null"}, true, PanelMode::save, ""},
        {{"--save", "--name=", "dir"}, true, PanelMode::save, ""},
        {{"--multiple"}, true, PanelMode::open, ""},
        // Two modes at once.
        {{"--open", "--save"}, false, PanelMode::open, "--open does not go with --save"},
        {{"--list", "--open"}, false, PanelMode::open, "does not go with"},
        {{"--save", "--snapshot", "a.png"}, false, PanelMode::open, "--save does not go with --snapshot"},
        // The options of one form given to another.
        {{"--name", "x"}, false, PanelMode::open, "--name goes with --save"},
        {{"--open", "--name", "x"}, false, PanelMode::open, "--name goes with --save"},
        {{"--list", "--name", "x"}, false, PanelMode::open, "--name goes with --save"},
        {{"--save", "--multiple"}, false, PanelMode::open, "--multiple does not go with --save"},
        {{"--save", "--directory"}, false, PanelMode::open, "--directory does not go with --save"},
        {{"--open", "--sort", "name"}, false, PanelMode::open, "--sort goes with --list"},
        {{"--hidden"}, false, PanelMode::open, "--hidden goes with --list"},
        {{"--snapshot", "a.png", "--null"}, false, PanelMode::open, "--null goes with --open or --save"},
        {{"--list", "--multiple"}, false, PanelMode::open, "--multiple goes with --open"},
        {{"--open", "--style", "list"}, false, PanelMode::open, "--style goes with --snapshot"},
        {{"--save", "--name"}, false, PanelMode::open, "--name needs the name"},
        {{"--null=1"}, false, PanelMode::open, "takes no value"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const PanelArgumentsResult r = ParsePanelArguments(c.args);
        ASSERT_EQ(r.ok, c.ok) << r.error;
        if (c.ok) {
            EXPECT_EQ(r.arguments.mode(), c.mode);
            EXPECT_EQ(ParsePanelArguments(PanelArgumentsToArgv(r.arguments)).arguments, r.arguments);
        } else {
            EXPECT_NE(r.error.find(c.messagePart), std::string::npos) << r.error;
        }
    }
    // The usage names the three forms and the folder they share.
    const std::string usage = PanelUsage();
    for (const char* part : {"--open|--save [--name NAME]", "--list [--sort KEY]", "--snapshot FILE", "[FOLDER]"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    EXPECT_EQ(usage.find("DIR"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The rules.

TEST(PanelSaveName, OnePathComponentOrWhyNot) {
    const struct {
        std::string name;
        bool ok;
        const char* messagePart;
    } cases[] = {
        {"report.txt", true, ""},
        {"~draft", true, ""},
        {"...", true, ""},
        {" leading space", true, ""},
        {"line\nbreak", true, ""}, // a valid name; printing it is refused without --null
        {"", false, "Type a name"},
        {".", false, "are not names"},
        {"..", false, "are not names"},
        {"a/b", false, "cannot hold “/”"},
        {"/", false, "cannot hold “/”"},
        {std::string("a\0b", 3), false, "NUL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PanelPrintable(c.name));
        const std::optional<std::string> problem = PanelSaveNameProblem(c.name);
        EXPECT_EQ(!problem, c.ok);
        if (problem) { EXPECT_NE(problem->find(c.messagePart), std::string::npos) << *problem; }
    }
}

TEST(PanelStartPlace, FoldersFilesMissingPathsAndRelativeOnes) {
    rovantest::TempDir dir("panel-start");
    const std::string root = fs::canonical(dir.path()).string();
    dir.file("doc.txt", "x");
    dir.dir("Sub");
    const struct {
        std::string typed;
        bool save;
        bool ok;
        std::string folder, selected, name;
        std::string messagePart;
    } cases[] = {
        {root, false, true, root, "", "", ""},
        {root + "/Sub/", false, true, root + "/Sub", "", "", ""},
        {root + "/Sub/..", false, true, root, "", "", ""},
        // A file: its parent with it selected, and in save mode its name.
        {root + "/doc.txt", false, true, root, root + "/doc.txt", "", ""},
        {root + "/doc.txt", true, true, root, root + "/doc.txt", "doc.txt", ""},
        // Missing: refused, except a new name in an existing folder when saving.
        {root + "/new.txt", false, false, "", "", "", root + "/new.txt: No such file or directory"},
        {root + "/new.txt", true, true, root, "", "new.txt", ""},
        {root + "/none/new.txt", true, false, "", "", "", "No such file or directory"},
        {root + "/doc.txt/x", true, false, "", "", "", "Not a directory"},
    };
    PanelStartPlace place;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed + (c.save ? " (save)" : ""));
        const std::optional<std::string> error = ResolvePanelStartPlace(c.typed, c.save, place);
        ASSERT_EQ(!error, c.ok) << error.value_or("");
        if (error) {
            EXPECT_NE(error->find(c.messagePart), std::string::npos) << *error;
            continue;
        }
        EXPECT_EQ(place.folder, c.folder);
        EXPECT_EQ(place.selectedItem, c.selected);
        EXPECT_EQ(place.name, c.name);
    }
    // A relative folder is read from the working folder; the missing one is named as typed.
    const fs::path before = fs::current_path();
    fs::current_path(root);
    EXPECT_EQ(ResolvePanelStartPlace("Sub", false, place), std::nullopt);
    EXPECT_EQ(place.folder, root + "/Sub");
    EXPECT_EQ(ResolvePanelStartPlace("gone", false, place), std::string("gone: No such file or directory"));
    fs::current_path(before);
}

// Root reads every folder: the unreadable one is tried by another user, in a child.
void UnreadableStartFolderInChild() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    char dir[] = "/tmp/panel-chooser-unreadable-XXXXXX";
    if (!mkdtemp(dir)) _exit(77);
    const fs::path locked = fs::path(dir) / "locked";
    fs::create_directory(locked);
    chmod(locked.c_str(), 0300); // may be entered, not listed
    PanelStartPlace place;
    const std::optional<std::string> error = ResolvePanelStartPlace(locked.string(), false, place);
    chmod(locked.c_str(), 0700);
    fs::remove_all(dir);
    _exit(error && error->find("Permission denied") != std::string::npos ? 0 : 1);
}

TEST(PanelStartPlaceChild, AnUnreadableFolderIsRefusedWithTheReason) {
    const int status = rovantest::RunInChild(UnreadableStartFolderInChild);
    if (status == 77) GTEST_SKIP() << "cannot run as a user without privileges here";
    EXPECT_EQ(status, 0);
}

TEST(PanelChosenPaths, RawBytesNewlinesAndFailedWrites) {
    // A name that is not valid UTF-8 keeps its bytes, decoded from the URL's escapes.
    QOURL* raw = QOURL::URLWithString(QOSTR("file:///tmp/caf%E9%FF.txt"));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->path(), nullptr);
    EXPECT_EQ(PanelPathOfURL(raw), std::string("/tmp/caf\xe9\xff.txt"));
    EXPECT_EQ(PanelPathOfURL(QOURL::fileURLWithPath(QOSTR("/tmp/Résumé a.txt"))), std::string("/tmp/Résumé a.txt"));
    EXPECT_EQ(PanelPathOfURL(QOURL::URLWithString(QOSTR("https://example.com/a"))), std::nullopt);
    EXPECT_EQ(PanelPathOfURL(QOURL::URLWithString(QOSTR("file:///tmp/a%00b"))), std::nullopt);
    EXPECT_EQ(PanelPathOfURL(nullptr), std::nullopt);

    // A newline cannot be told from the next path unless the paths end in NUL.
    const std::vector<std::string> paths = {"/tmp/a", "/tmp/two\nlines"};
    EXPECT_EQ(PanelUnprintablePath(paths, false), std::string("/tmp/two\nlines"));
    EXPECT_EQ(PanelUnprintablePath(paths, true), std::nullopt);
    EXPECT_EQ(PanelUnprintablePath({"/tmp/a"}, false), std::nullopt);

    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    std::string reason;
    ASSERT_TRUE(WritePanelPaths(out, {"/tmp/a", std::string("/tmp/caf\xe9")}, false, &reason));
    ASSERT_TRUE(WritePanelPaths(out, paths, true, &reason));
    std::fclose(out);
    EXPECT_EQ(std::string(buffer, size), std::string("/tmp/a\n/tmp/caf\xe9\n/tmp/a\0/tmp/two\nlines\0", 39));
    std::free(buffer);

    // A full disk and a closed pipe: false with the reason.
    if (std::FILE* full = std::fopen("/dev/full", "w")) {
        EXPECT_FALSE(WritePanelPaths(full, {"/tmp/a"}, false, &reason));
        EXPECT_NE(reason.find("No space"), std::string::npos) << reason;
        std::fclose(full);
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    void (*before)(int) = std::signal(SIGPIPE, SIG_IGN);
    std::FILE* pipeOut = fdopen(fds[1], "w");
    EXPECT_FALSE(WritePanelPaths(pipeOut, {"/tmp/a"}, false, &reason));
    EXPECT_NE(reason.find("pipe"), std::string::npos) << reason;
    std::fclose(pipeOut);
    std::signal(SIGPIPE, before);
}

TEST(PanelReplace, TheQuestionNamesTheItemAndItsFolder) {
    EXPECT_EQ(PanelReplaceQuestion("a.txt", "/home/me/Documents"),
              "“a.txt” already exists in “Documents”. Replace it?");
}

// ---------------------------------------------------------------------------------------------
// The chooser window, offscreen.

class PanelChooserWindow : public ::testing::Test {
protected:
    void SetUp() override {
        fRoot = fs::canonical(fDir.path()).string();
        fDir.file("a.txt", "keep me");
        fDir.dir("Sub");
    }
    void TearDown() override {
        if (fChooser) fChooser->hide();
    }
    // `beforeShow` is asked of the chooser made, before it shows.
    void Make(PanelChooser::Options options, const std::string& typed = "",
              const std::function<void(PanelChooser*)>& beforeShow = nullptr) {
        PanelStartPlace place;
        ASSERT_EQ(ResolvePanelStartPlace(typed.empty() ? fRoot : typed, options.save, place), std::nullopt);
        fChooser = TQORef<PanelChooser>((new PanelChooser)->initWithOptions_place(options, place));
        fChooser->release();
        fChooser->setOnFinish([this] { ++fFinished; });
        if (beforeShow) beforeShow(fChooser.get());
        fChooser->show();
    }
    void Type(const std::string& name) { fChooser->nameField()->setStringValue(QOString::stringWithUTF8String(name.c_str())); }

    rovantest::TempDir fDir{"panel-chooser"};
    std::string fRoot;
    TQORef<PanelChooser> fChooser;
    int fFinished = 0;
};

TEST_F(PanelChooserWindow, SaveChecksTheNameAndPrintsTheFolderPlusTheName) {
    PanelChooser::Options options;
    options.save = true;
    Make(options);
    EXPECT_EQ(fChooser->window()->title()->utf8(), "Save");
    EXPECT_EQ(fChooser->nameField()->stringValue()->utf8(), "Untitled");

    // Refused names stay in the panel with the reason.
    for (const char* bad : {"", "..", "x/y"}) {
        Type(bad);
        fChooser->ok(nullptr);
        EXPECT_EQ(fChooser->outcome(), PanelChooser::Outcome::running) << bad;
        EXPECT_FALSE(fChooser->message().empty()) << bad;
    }
    // A name with a line break cannot be printed without --null.
    Type("two\nlines");
    fChooser->ok(nullptr);
    EXPECT_EQ(fChooser->outcome(), PanelChooser::Outcome::running);
    EXPECT_NE(fChooser->message().find("--null"), std::string::npos) << fChooser->message();
    // An existing folder's name goes into it and saves nothing.
    Type("Sub");
    fChooser->ok(nullptr);
    EXPECT_EQ(fChooser->outcome(), PanelChooser::Outcome::running);
    EXPECT_EQ(fChooser->shownFolder(), fRoot + "/Sub");
    Type("new.txt");
    fChooser->ok(nullptr);
    ASSERT_EQ(fChooser->outcome(), PanelChooser::Outcome::chosen);
    EXPECT_EQ(fChooser->chosenPaths(), std::vector<std::string>{fRoot + "/Sub/new.txt"});
    EXPECT_EQ(fFinished, 1);
    EXPECT_FALSE(fs::exists(fRoot + "/Sub/new.txt")); // the panel creates nothing
}

TEST_F(PanelChooserWindow, AnExistingNameAsksFirstAndTheFileIsLeftAlone) {
    PanelChooser::Options options;
    options.save = true;
    options.name = "a.txt";
    Make(options);
    EXPECT_EQ(fChooser->nameField()->stringValue()->utf8(), "a.txt");
    fChooser->ok(nullptr);
    ASSERT_TRUE(fChooser->replaceSheet());
    EXPECT_EQ(fChooser->window()->attachedSheet(), fChooser->replaceSheet());
    // Cancel keeps the panel.
    fChooser->keepExisting(nullptr);
    EXPECT_FALSE(fChooser->replaceSheet());
    EXPECT_EQ(fChooser->outcome(), PanelChooser::Outcome::running);
    EXPECT_TRUE(fChooser->chosenPaths().empty());
    // Replace chooses the path.
    fChooser->ok(nullptr);
    ASSERT_TRUE(fChooser->replaceSheet());
    fChooser->replaceExisting(nullptr);
    ASSERT_EQ(fChooser->outcome(), PanelChooser::Outcome::chosen);
    EXPECT_EQ(fChooser->chosenPaths(), std::vector<std::string>{fRoot + "/a.txt"});
    EXPECT_EQ(rovantest::FileContents(fRoot + "/a.txt"), "keep me");
}

TEST_F(PanelChooserWindow, StartsFromAPathToSaveToOrAFileGiven) {
    PanelChooser::Options options;
    options.save = true;
    Make(options, fRoot + "/fresh.txt");
    EXPECT_EQ(fChooser->nameField()->stringValue()->utf8(), "fresh.txt");
    EXPECT_EQ(fChooser->shownFolder(), fRoot);
    fChooser->ok(nullptr);
    EXPECT_EQ(fChooser->chosenPaths(), std::vector<std::string>{fRoot + "/fresh.txt"});
    fChooser->hide();
    // --name wins over the path's name.
    options.name = "other.txt";
    Make(options, fRoot + "/a.txt");
    EXPECT_EQ(fChooser->nameField()->stringValue()->utf8(), "other.txt");
}

TEST_F(PanelChooserWindow, CancelPathsAndTheDirectoryChoice) {
    // The button, and closing the window: cancelled, nothing chosen, told once.
    Make({});
    EXPECT_EQ(fChooser->window()->title()->utf8(), "Open");
    EXPECT_FALSE(fChooser->nameField());
    fChooser->cancel(nullptr);
    EXPECT_EQ(fChooser->outcome(), PanelChooser::Outcome::cancelled);
    fChooser->ok(nullptr);
    EXPECT_TRUE(fChooser->chosenPaths().empty());
    EXPECT_EQ(fFinished, 1);
    fChooser->hide();
    fFinished = 0;
    Make({});
    fChooser->window()->performClose(nullptr);
    EXPECT_EQ(fChooser->outcome(), PanelChooser::Outcome::cancelled);
    EXPECT_EQ(fFinished, 1);
    fChooser->hide();

    // Open with nothing selected: nothing without --directory, the shown folder with it.
    Make({});
    fChooser->ok(nullptr);
    EXPECT_EQ(fChooser->outcome(), PanelChooser::Outcome::running);
    fChooser->hide();
    PanelChooser::Options directory;
    directory.directory = true;
    Make(directory);
    EXPECT_TRUE(fChooser->defaultButton()->isEnabled());
    fChooser->ok(nullptr);
    EXPECT_EQ(fChooser->chosenPaths(), std::vector<std::string>{fRoot});
}

TEST_F(PanelChooserWindow, TheSelectQuestionRefusesFilesWithDirectory) {
    PanelChooser::Options directory;
    directory.directory = true;
    Make(directory);
    QOURL* url = QOURL::fileURLWithPath(QOSTR("/tmp/x"));
    const struct {
        bool container, package, selectable;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const auto& c : cases)
        EXPECT_EQ(
            fChooser
                ->rovanView_canSelectURL_itemIsContainer_itemIsPackage_pathExtension_itemStrataType_typeIdentifier(
                    fChooser->view(), url, c.container, c.package, nullptr, 0, nullptr),
            c.selectable)
            << c.container << c.package;
    EXPECT_TRUE(fChooser->respondsToSelector(QOSel(RVRovanViewDelegateSelectors::kCanSelectURL7)));
    EXPECT_TRUE(fChooser->respondsToSelector(QOSel(RVRovanViewDelegateSelectors::kOpenSelection)));
    // Nothing selected: opening goes on into the folder (the view's own way).
    EXPECT_FALSE(fChooser->rovanViewOpenSelection(fChooser->view()));
}

TEST_F(PanelChooserWindow, GoToFolderLeavesItsNameInTheSaveField) {
    PanelChooser::Options options;
    options.save = true;
    Make(options);
    fChooser->rovanView_configureForGotoWithFilename(fChooser->view(), QOSTR("from-goto.txt"));
    EXPECT_EQ(fChooser->nameField()->stringValue()->utf8(), "from-goto.txt");
    EXPECT_EQ(fChooser->window()->nameFieldStringValue()->utf8(), "from-goto.txt");
}

// ---------------------------------------------------------------------------------------------
// The program's exits.

TEST(PanelProgram, UsageErrorsBadFoldersAndNoDisplay) {
    rovantest::TempDir dir("panel-program");
    const std::string root = fs::canonical(dir.path()).string();
    const std::vector<std::string> offscreen = {"ROVAN_BACKEND=offscreen"};
    const struct {
        std::vector<std::string> args;
        int status;
        const char* errPart;
        bool usage;
    } cases[] = {
        {{"--open", "--save"}, 2, "does not go with", true},
        {{"--name", "x"}, 2, "--name goes with --save", true},
        {{"--save", "--multiple"}, 2, "--multiple does not go with --save", true},
        {{"--list", "--null"}, 2, "--null goes with", true},
        {{"--frob"}, 2, "unknown option", true},
        {{root + "/missing"}, 2, "/missing: No such file or directory", false},
        {{"--list", root + "/missing"}, 2, "no such folder", false},
        // No display: the offscreen backend counts as none.
        {{root}, 3, "no display to open a window on (ROVAN_BACKEND", false},
        {{"--save", root + "/new.txt"}, 3, "`rovan-panel --list FOLDER` lists it", false},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const paneltest::ProgramRun run = paneltest::RunPanel(c.args, offscreen);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("usage: rovan-panel [--open|--save") != std::string::npos, c.usage) << run.err;
        if (c.usage) {
            EXPECT_NE(run.err.find("rovan-panel --list"), std::string::npos);
            EXPECT_NE(run.err.find("rovan-panel --snapshot"), std::string::npos);
        }
    }
    // An unknown backend in the setting is a usage error, not a missing display.
    const paneltest::ProgramRun unknown = paneltest::RunPanel({root}, {"ROVAN_BACKEND=foo"});
    EXPECT_EQ(unknown.status, 2) << unknown.err;
    EXPECT_EQ(unknown.out, "");
    EXPECT_NE(unknown.err.find("ROVAN_BACKEND is \"foo\": it must be \"gtk\" or \"offscreen\""),
              std::string::npos)
        << unknown.err;
    EXPECT_EQ(unknown.err.find("no display"), std::string::npos) << unknown.err;
    // Without DISPLAY and WAYLAND_DISPLAY, the message says what was tried.
    const paneltest::ProgramRun none = paneltest::RunPanel({root}, {"ROVAN_BACKEND=", "DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(none.status, 3);
    EXPECT_NE(none.err.find("DISPLAY=(unset)"), std::string::npos) << none.err;
    // --help lists the three forms on standard output.
    const paneltest::ProgramRun help = paneltest::RunPanel({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--snapshot FILE"), std::string::npos);
}

} // namespace

namespace {

QOEvent* KeyEvent(const std::u16string& characters, const std::u16string& ignoringModifiers,
                  QOEventModifierFlags flags, long window) {
    return QOEvent::
        keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, QOPoint{}, flags, 0, window, nullptr,
            QOString::stringWithCharacters(characters.data(), characters.size()),
            QOString::stringWithCharacters(ignoringModifiers.data(), ignoringModifiers.size()), false, 0);
}

TEST_F(PanelChooserWindow, TheHostTakesItsLinuxKeysAndLeavesTheRest) {
    PanelChooser::Options options;
    options.save = true;
    Make(options);
    const long number = fChooser->window()->windowNumber();
    constexpr QOEventModifierFlags kAlt = QOEventModifierFlagOption, kCtrl = QOEventModifierFlagCommand,
                                   kShift = QOEventModifierFlagShift;
    const std::u16string up(1, QOUpArrowFunctionKey), down(1, QODownArrowFunctionKey),
        left(1, QOLeftArrowFunctionKey), right(1, QORightArrowFunctionKey);
    const struct {
        const char* what;
        std::u16string characters, ignoring;
        QOEventModifierFlags flags;
        bool nameFieldFocused;
        bool taken;
    } cases[] = {
        {"Alt+Up", up, up, kAlt, true, true},
        {"Alt+Left", left, left, kAlt, true, true},
        {"Alt+Right", right, right, kAlt, false, true},
        {"Alt+Down", down, down, kAlt, false, false},
        {"Ctrl+Alt+Up", up, up, kAlt | kCtrl, false, false},
        {"Ctrl+H", u"\b", u"h", kCtrl, true, true},
        {"Ctrl+L", u"\f", u"l", kCtrl, false, true},
        {"Ctrl+Shift+H", u"\b", u"h", kCtrl | kShift, false, false},
        // "/" and "~" go to Go to Folder only while the browser has the keyboard focus.
        {"/ in the list", u"/", u"/", 0, false, true},
        {"~ in the list", u"~", u"`", kShift, false, true},
        {"/ in the name", u"/", u"/", 0, true, false},
        {"~ in the name", u"~", u"`", kShift, true, false},
        {"a", u"a", u"a", 0, false, false},
        {"Up", up, up, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list has no rows to take the focus yet: the window stands for the browser.
        fChooser->window()->makeFirstResponder(c.nameFieldFocused ? fChooser->nameField() : nullptr);
        EXPECT_EQ(fChooser->handleHostEvent(KeyEvent(c.characters, c.ignoring, c.flags, number)), c.taken);
        // Go to Folder's sheet, when a key opened it, closes again (the host takes no keys while a
        // sheet is up).
        if (QOWindow* sheet = fChooser->window()->attachedSheet()) {
            if (QOWindowController* controller = sheet->windowController())
                controller->close();
            else
                sheet->close();
        }
        EXPECT_EQ(fChooser->window()->attachedSheet(), nullptr);
    }
    // The mouse's back and forward buttons (3 and 4); the middle one is left alone.
    for (long button : {2L, 3L, 4L}) {
        QOEvent* click = QOEvent::
            mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
                QOEventTypeOtherMouseDown, QOPoint{10, 10}, 0, 0, number, nullptr, 0, 1, 1);
        click->_setButtonNumber(button);
        EXPECT_EQ(fChooser->handleHostEvent(click), button != 2) << button;
    }
    // While the replace sheet asks, the host takes none of them (a new chooser: the keys above
    // may have moved this one to another folder).
    fChooser->hide();
    Make(options);
    fChooser->nameField()->setStringValue(QOSTR("a.txt"));
    fChooser->ok(nullptr);
    ASSERT_TRUE(fChooser->replaceSheet());
    EXPECT_FALSE(fChooser->handleHostEvent(KeyEvent(up, up, kAlt, number)));
}

} // namespace

namespace {

QOURL* FileURL(const std::string& path) {
    return QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str()));
}

// Selects the items once the view lists them (it keeps no selection of rows it has not listed);
// false when `selectable` of them are not selected within the deadline.
bool SelectWhenListed(RVRovanView* view, const std::vector<std::string>& paths, size_t selectable) {
    return rovantest::SpinMainRunLoopUntil(
        [&] {
            TNodeEventHandler::HandleNodeEvents();
            if (view->window()) view->window()->displayIfNeeded();
            // As the user's clicks select (a folder given to setSelectedURLs: is gone into).
            RVContainerController* container = view->activeContainer();
            RV_TBrowserViewController* browser = container ? container->browserViewController() : nullptr;
            if (!browser) return false;
            TRENodeVector nodes;
            for (const std::string& p : paths)
                nodes.push_back(TRENode(FileURL(p)));
            browser->selectNodesNowOrLater(nodes);
            QOArray* selected = view->selectedURLs();
            return (selected ? selected->count() : 0) == selectable;
        },
        20.0);
}

// The first rows' trace (the launch benchmark's end point) comes once, when the list has a row
// for every item of the folder, not at the first rows of a partial listing.
TEST_F(PanelChooserWindow, TheFirstRowsComeOnceWithTheWholeFolderListed) {
    // More than one batch of the listing, and more rows than the list's first population slice
    // takes in (the rest follow slice by slice, one main-loop turn each).
    constexpr int kFiles = 5000;
    for (int i = 0; i < kFiles; ++i)
        fDir.file("file " + std::to_string(i) + ".txt", "x");
    const size_t items = kFiles + 2; // a.txt and Sub
    Make(PanelChooser::Options{});
    int calls = 0;
    std::set<std::string> rowsThen;
    fChooser->whenFirstRowsShown([&] {
        ++calls;
        RVContainerController* container = fChooser->view()->activeContainer();
        auto* list = qo_cast<RV_TListViewController>(container ? container->browserViewController() : nullptr);
        RV_TListView* outline = list ? list->listView() : nullptr;
        for (QOInteger row = 0; outline && row < outline->numberOfRows(); ++row)
            if (QOURL* url = ListViewItemNode(outline->itemAtRow(row)).URL().get())
                rowsThen.insert(PanelPathOfURL(url).value_or(""));
    });
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        TNodeEventHandler::HandleNodeEvents();
        return calls > 0;
    }, 30.0)) << "no first rows";
    EXPECT_EQ(rowsThen.size(), items);
    EXPECT_TRUE(rowsThen.count(fRoot + "/file 4999.txt") && rowsThen.count(fRoot + "/Sub"));

    // Going into a folder and back populates twice more: no second trace.
    // (`rows`: at least so many; nullopt: any count.)
    auto shows = [&](const std::string& folder, std::optional<size_t> rows) {
        return rovantest::SpinMainRunLoopUntil([&] {
            TNodeEventHandler::HandleNodeEvents();
            RVContainerController* container = fChooser->view()->activeContainer();
            auto* list =
                qo_cast<RV_TListViewController>(container ? container->browserViewController() : nullptr);
            RV_TListView* outline = list ? list->listView() : nullptr;
            return fChooser->view()->controller()->pendingTargetURLCountForTesting() == 0 &&
                   fChooser->shownFolder() == folder && container && !container->isPopulationInProgress() &&
                   outline && (!rows || outline->numberOfRows() >= static_cast<QOInteger>(*rows));
        }, 30.0);
    };
    fChooser->view()->setDirectoryURL(FileURL(fRoot + "/Sub"));
    ASSERT_TRUE(shows(fRoot + "/Sub", std::nullopt));
    fChooser->view()->setDirectoryURL(FileURL(fRoot));
    ASSERT_TRUE(shows(fRoot, items));
    EXPECT_EQ(calls, 1);
}

// A folder listed at once (two items, no population slices) has its first rows too, once, with
// its rows in: the end of the view's population the chooser waits for comes for it as well.
TEST_F(PanelChooserWindow, TheFirstRowsOfASmallFolderCome) {
    int calls = 0;
    QOInteger rowsThen = -1;
    Make(PanelChooser::Options{}, "", [&](PanelChooser* chooser) {
        chooser->whenFirstRowsShown([&, chooser] {
            ++calls;
            RVContainerController* container = chooser->view()->activeContainer();
            auto* list =
                qo_cast<RV_TListViewController>(container ? container->browserViewController() : nullptr);
            rowsThen = list && list->listView() ? list->listView()->numberOfRows() : -1;
        });
    });
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            TNodeEventHandler::HandleNodeEvents();
            return calls > 0;
        },
        30.0))
        << "no first rows";
    EXPECT_GE(rowsThen, 2);
    EXPECT_EQ(calls, 1);
}

// The chooser registers the sidebar as shown: a new chooser shows it until the user hides it
// with Ctrl+Alt+S, and that choice is stored and kept by the next chooser. The library's own
// default stays hidden.
TEST_F(PanelChooserWindow, TheSidebarShowsUntilTheUserHidesItAndTheChoiceIsKept) {
    constexpr auto kShowSidebar = UDefaults::RegistryID(40);
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kShowSidebar);
    EXPECT_FALSE(RV_TUserDefaults::boolForRegID(kShowSidebar)) << "the library's default";
    RegisterPanelChooserDefaults();
    EXPECT_TRUE(RV_TUserDefaults::boolForRegID(kShowSidebar));

    auto sidebarShown = [&](bool shown) {
        return rovantest::SpinMainRunLoopUntil([&] {
            RVContainerController* container = fChooser->view()->activeContainer();
            return container && container->sidebarSplitViewController() && container->sidebarIsVisible() == shown;
        }, 30.0);
    };
    auto toggle = [&] {
        constexpr QOEventModifierFlags kCtrlAlt = QOEventModifierFlagCommand | QOEventModifierFlagOption;
        QOApp->sendEvent(KeyEvent(u"s", u"s", kCtrlAlt, fChooser->window()->windowNumber()));
    };
    // The first chooser shows it and the user hides it; the next starts hidden and shows it.
    const struct {
        bool shownAtStart;
    } runs[] = {{true}, {false}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.shownAtStart ? "the first chooser" : "the next chooser");
        if (fChooser) fChooser->hide();
        Make(PanelChooser::Options{});
        ASSERT_TRUE(sidebarShown(run.shownAtStart));
        toggle();
        ASSERT_TRUE(sidebarShown(!run.shownAtStart));
        EXPECT_EQ(RV_TUserDefaults::boolForRegID(kShowSidebar), !run.shownAtStart) << "the choice is stored";
    }
    // Back to the library's default for the tests that follow in this process.
    RV_TUserDefaults::removeObjectForRegID(QOClassMsg{}, kShowSidebar);
    QOPreferences::RegisterDefaults(
        QODictionary::dictionaryWithObject_forKey(QOBoolean::False(), QOSTR("RK_AppCentricShowSidebar")));
}

// The host's delegate over the view showing the folder: selected files are chosen, a selected
// folder is gone into, and with --directory files cannot be selected and a folder is chosen.
TEST_F(PanelChooserWindow, ChoosesFromTheViewAndGoesIntoFolders) {
    fDir.file("b.txt", "b");
    PanelChooser::Options options;
    options.multiple = true;
    Make(options);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        QOURL* url = fChooser->view()->directoryURL();
        return url && PanelPathOfURL(url) == fRoot;
    }, 30.0)) << "the view does not show its folder";
    EXPECT_TRUE(fChooser->view()->allowsMultipleSelection());

    // A folder selected: Open is on and goes into it.
    ASSERT_TRUE(SelectWhenListed(fChooser->view(), {fRoot + "/Sub"}, 1));
    fChooser->rovanViewSelectionDidChange(fChooser->view());
    EXPECT_TRUE(fChooser->defaultButton()->isEnabled());
    EXPECT_FALSE(fChooser->rovanViewOpenSelection(fChooser->view())); // the view goes into it
    fChooser->ok(nullptr);
    EXPECT_EQ(fChooser->outcome(), PanelChooser::Outcome::running);
    // The view answers a requested folder at once; the browser shows it once it has resolved.
    auto shows = [&](const std::string& folder) {
        return rovantest::SpinMainRunLoopUntil([&] {
            return fChooser->view()->controller()->pendingTargetURLCountForTesting() == 0 &&
                   fChooser->shownFolder() == folder;
        }, 30.0);
    };
    ASSERT_TRUE(shows(fRoot + "/Sub"));
    fChooser->view()->setDirectoryURL(FileURL(fRoot));
    ASSERT_TRUE(shows(fRoot));

    // Two files: chosen in the order shown.
    ASSERT_TRUE(SelectWhenListed(fChooser->view(), {fRoot + "/b.txt", fRoot + "/a.txt"}, 2));
    fChooser->ok(nullptr);
    ASSERT_EQ(fChooser->outcome(), PanelChooser::Outcome::chosen);
    EXPECT_EQ(fChooser->chosenPaths(), (std::vector<std::string>{fRoot + "/a.txt", fRoot + "/b.txt"}));
}

TEST_F(PanelChooserWindow, WithDirectoryFilesCannotBeSelectedAndAFolderIsChosen) {
    PanelChooser::Options options;
    options.directory = true;
    Make(options);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        QOURL* url = fChooser->view()->directoryURL();
        return url && PanelPathOfURL(url) == fRoot;
    }, 30.0)) << "the view does not show its folder";
    EXPECT_FALSE(fChooser->view()->allowsMultipleSelection());
    // The view refuses the file (the host's select question), and a file made the selection
    // anyway is never chosen: Open stays off and choosing does nothing.
    ASSERT_TRUE(SelectWhenListed(fChooser->view(), {fRoot + "/Sub"}, 1));
    EXPECT_FALSE(fChooser->view()->controller()->canSelectNode(TRENode(FileURL(fRoot + "/a.txt"))));
    ASSERT_TRUE(SelectWhenListed(fChooser->view(), {fRoot + "/a.txt"}, 1));
    fChooser->rovanViewSelectionDidChange(fChooser->view());
    EXPECT_FALSE(fChooser->defaultButton()->isEnabled());
    fChooser->ok(nullptr);
    EXPECT_EQ(fChooser->outcome(), PanelChooser::Outcome::running);
    EXPECT_TRUE(fChooser->chosenPaths().empty());
    ASSERT_TRUE(SelectWhenListed(fChooser->view(), {fRoot + "/Sub"}, 1));
    fChooser->rovanViewSelectionDidChange(fChooser->view());
    EXPECT_TRUE(fChooser->defaultButton()->isEnabled());
    // Opening the folder (Return, a double click) leaves it to the view, which goes into it; the
    // Open button chooses it.
    EXPECT_FALSE(fChooser->rovanViewOpenSelection(fChooser->view()));
    EXPECT_EQ(fChooser->outcome(), PanelChooser::Outcome::running);
    fChooser->ok(nullptr);
    EXPECT_EQ(fChooser->chosenPaths(), std::vector<std::string>{fRoot + "/Sub"});
}

// The location pop-up of the chooser's bars lists the shown folder and its ancestors, then the
// desktop's recent folders; a click on it that chooses the parent shows the parent in the view.
TEST_F(PanelChooserWindow, TheLocationPopUpListsTheAncestorsAndRecentPlacesAndGoesToTheParent) {
    fDir.dir("Recent");
    rovantest::WriteRecentlyUsedList({{"file://" + fRoot + "/Recent/r.txt", std::time(nullptr), ""}});
    PanelChooser::Options options;
    Make(options, fRoot + "/Sub");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return fChooser->shownFolder() == fRoot + "/Sub"; }));
    RVBrowserOverlayStackViewController* bars = fChooser->view()->controller()->overlayStackViewController();
    ASSERT_NE(bars, nullptr);
    RVLocationPopUp* popUp = bars->locationPopUp();
    ASSERT_NE(popUp, nullptr);
    auto titles = [popUp] {
        std::vector<std::string> lines;
        for (long i = 0; i < popUp->menu()->numberOfItems(); ++i) {
            QOMenuItem* item = popUp->menu()->itemAtIndex(i);
            lines.push_back(item->isSeparatorItem() ? "--" : item->title() ? item->title()->utf8() : "");
        }
        return lines;
    };
    const std::string parentName = fs::path(fRoot).filename().string();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        const std::vector<std::string> lines = titles();
        return lines.size() > 1 && lines[0] == "Sub" && lines[1] == parentName;
    })) << ::testing::PrintToString(titles());
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);

    // A click on the pop-up in the window opens its menu, which is built again as it opens: the
    // recent places come in. A second click chooses the second item, the parent.
    const QORect frame = popUp->convertRect_toView(popUp->bounds(), nullptr);
    const QOPoint middle{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    const long number = fChooser->window()->windowNumber();
    auto click = [&] {
        for (QOEventType type : {QOEventTypeLeftMouseDown, QOEventTypeLeftMouseUp})
            QOApp->sendEvent(
                QOEvent::
                    mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
                        type, middle, 0, 0, number, nullptr, 0, 1, 1));
    };
    click();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] {
        const std::vector<std::string> now = titles();
        return std::find(now.begin(), now.end(), "Recent") != now.end();
    })) << ::testing::PrintToString(titles());
    const std::vector<std::string> lines = titles();
    EXPECT_EQ(lines[0], "Sub");
    EXPECT_EQ(lines[1], parentName);
    const auto header = std::find(lines.begin(), lines.end(), "Recent Places");
    ASSERT_NE(header, lines.end());
    EXPECT_EQ(*(header + 1), "Recent");
    popUp->menu()->_setItemToChooseOnNextPopUp(popUp->menu()->itemAtIndex(1));
    click();
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return fChooser->shownFolder() == fRoot; }))
        << fChooser->shownFolder();
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !titles().empty() && titles()[0] == parentName; }));
}

// With --directory the seven-argument enable question refuses files, so the view draws them
// dimmed; folders stay enabled. Without it everything is enabled.
TEST_F(PanelChooserWindow, WithDirectoryFilesAreDrawnDimmed) {
    PanelChooser::Options options;
    options.directory = true;
    Make(options);
    fs::create_directory_symlink(fRoot + "/Sub", fRoot + "/link");
    const struct {
        const char* name;
        bool container, enabled;
    } cases[] = {{"Sub", true, true}, {"a.txt", false, false}, {"link", false, true}};
    for (const auto& c : cases)
        EXPECT_EQ(fChooser
                      ->rovanView_shouldEnableURL_itemIsContainer_itemIsPackage_pathExtension_itemStrataType_typeIdentifier(
                          fChooser->view(), FileURL(fRoot + "/" + c.name), c.container, false, nullptr, 0, nullptr),
                  c.enabled)
            << c.name;
    EXPECT_TRUE(fChooser->respondsToSelector(QOSel(RVRovanViewDelegateSelectors::kShouldEnableURL7)));
    RVRovanViewGutsController* guts = fChooser->view()->controller();
    EXPECT_TRUE(guts->nodeIsDimmed(TRENode(FileURL(fRoot + "/a.txt"))));
    EXPECT_FALSE(guts->nodeIsDimmed(TRENode(FileURL(fRoot + "/Sub"))));
    EXPECT_EQ(fChooser->newFolderButton(), nullptr) << "no New Folder button in open mode";
}

// In save mode the New Folder button (Ctrl+Shift+N) follows whether the view can make a folder;
// its sheet makes the folder, the view shows it, and the name saves inside it.
TEST_F(PanelChooserWindow, TheNewFolderButtonMakesAFolderThatTheSaveGoesInto) {
    PanelChooser::Options options;
    options.save = true;
    Make(options);
    QOButton* button = fChooser->newFolderButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->keyEquivalent()->utf8(), "n");
    EXPECT_EQ(button->keyEquivalentModifierMask(), QOEventModifierFlagCommand | QOEventModifierFlagShift);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return button->isEnabled(); }, 30.0));
    EXPECT_FALSE(TRENode(FileURL(fRoot + "/a.txt")).IsContainer());
    EXPECT_FALSE(fChooser->view()->controller()->nodeIsDimmed(TRENode(FileURL(fRoot + "/a.txt"))));

    fChooser->newFolder(nullptr);
    RV_NewFolderController* sheet = fChooser->view()->controller()->newFolderController();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(fChooser->window()->attachedSheet(), sheet->window());
    sheet->folderNameFieldForTesting()->setStringValue(QOSTR("Drafts"));
    sheet->controlTextDidChange(nullptr);
    sheet->ok(nullptr);
    EXPECT_TRUE(fs::is_directory(fRoot + "/Drafts"));
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return fChooser->shownFolder() == fRoot + "/Drafts"; }, 30.0))
        << fChooser->shownFolder();
    Type("letter.txt");
    fChooser->ok(nullptr);
    ASSERT_EQ(fChooser->outcome(), PanelChooser::Outcome::chosen);
    EXPECT_EQ(fChooser->chosenPaths(), std::vector<std::string>{fRoot + "/Drafts/letter.txt"});
}

} // namespace
