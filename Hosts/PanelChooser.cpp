/*
 * Runs a file chooser window, for opening or saving, around an RVRovanView browser, and ends with
 * a list of chosen paths or a cancellation. ResolvePanelStartPlace turns the typed folder into a
 * start place, initWithOptions_place builds the window from it, and show puts it on the screen.
 * Buttons, keys, double clicks and the window's close button all lead to choose or finish, and
 * fOutcome leaves "running" once only. The view reports folder, selection and loading changes
 * through the delegate methods, which keep the buttons, the name field and fReportedFolder in
 * step. Host keys reach handleHostEvent before the window itself sees them.
 */
#include "Hosts/PanelChooser.h"
#include "Hosts/PanelRecentPlaces.h"

#include "Platform/Defaults/QOUserDefaults.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOBackend.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Platform/Toolkit/QOTextView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

// Pairs each C++ method with the selector string it answers to. The buttons and the name field are
// wired by strings such as "ok:" and "newFolder:", so a string changed here must change in the
// matching QOSel too.
QO_DEFINE_CLASS(PanelChooser, QOObject)
QO_ADOPTS(RVRovanViewDelegate)
QO_ADOPTS(QOWindowDelegate)
QO_METHOD(rovanView_didChangeToDirectoryURL, "rovanView:didChangeToDirectoryURL:")
QO_METHOD(rovanViewSelectionDidChange, "rovanViewSelectionDidChange:")
QO_METHOD(rovanView_populationInProgress, "rovanView:populationInProgress:")
QO_METHOD(rovanView_configureForGotoWithFilename, "rovanView:configureForGotoWithFilename:")
QO_METHOD(rovanViewOpenSelection, "rovanViewOpenSelection:")
QO_METHOD(rovanView_canSelectURL_itemIsContainer_itemIsPackage_pathExtension_itemStrataType_typeIdentifier,
          "rovanView:canSelectURL:itemIsContainer:itemIsPackage:pathExtension:itemStrataType:typeIdentifier:")
QO_METHOD(rovanViewRequestRecentPlaces, "rovanViewRequestRecentPlaces:")
QO_METHOD(rovanView_shouldEnableURL_itemIsContainer_itemIsPackage_pathExtension_itemStrataType_typeIdentifier,
          "rovanView:shouldEnableURL:itemIsContainer:itemIsPackage:pathExtension:itemStrataType:typeIdentifier:")
QO_METHOD(newFolder, "newFolder:")
QO_METHOD(windowShouldClose, "windowShouldClose:")
QO_METHOD(ok, "ok:")
QO_METHOD(cancel, "cancel:")
QO_METHOD(replaceExisting, "replaceExisting:")
QO_METHOD(keepExisting, "keepExisting:")
QO_END_CLASS

class PanelOpenWindow : public QOOpenPanel {
    QO_CLASS(PanelOpenWindow, QOOpenPanel)
public:
    // Set back to null by the chooser's destructor, so a window that outlives the chooser goes on
    // as a plain panel.
    PanelChooser* chooser = nullptr; // borrowed: the chooser owns the window
    // The chooser sees each event first; when it answers true the event is used up and neither the
    // panel nor its focused field receives it.
    void sendEvent(QOEvent* event) override {
        if (chooser && chooser->handleHostEvent(event)) return;
        QOOpenPanel::sendEvent(event);
    }

protected:
    ~PanelOpenWindow() override = default;
};
QO_DEFINE_CLASS(PanelOpenWindow, QOOpenPanel)
QO_END_CLASS

class PanelSaveWindow : public QOSavePanel {
    QO_CLASS(PanelSaveWindow, QOSavePanel)
public:
    // Borrowed, and cleared by the chooser's destructor, as in PanelOpenWindow.
    PanelChooser* chooser = nullptr;
    void sendEvent(QOEvent* event) override {
        if (chooser && chooser->handleHostEvent(event)) return;
        QOSavePanel::sendEvent(event);
    }

protected:
    ~PanelSaveWindow() override = default;
};
QO_DEFINE_CLASS(PanelSaveWindow, QOSavePanel)
QO_END_CLASS

// ---------------------------------------------------------------------------------------------
// The rules.

void RegisterPanelChooserDefaults() {
    QOAutoreleasePool pool;
    QOUserDefaults::standardUserDefaults()->registerDefaults(
        QODictionary::dictionaryWithObject_forKey(QOBoolean::From(true), QOSTR("RK_AppCentricShowSidebar")));
}

// The key is also passed as the fallback value, and is returned itself when the lookup gives null,
// so a missing translation shows the key rather than an empty label.
std::string PanelText(const char* key) {
    QOString* k = QOString::stringWithUTF8String(key);
    QOString* text = QOBundle::libraryBundle()->localizedStringForKey_value_table(k, k, QOSTR("Panel"));
    return text ? text->utf8() : std::string(key);
}

namespace {

// The text with ^0 and ^1 replaced by the arguments.
std::string Filled(std::string text, std::string_view first, std::string_view second = {}) {
    // One pass over the pattern, so marks inside the inserted text are not filled again: "^0 in
    // ^1" with "a^1" and "docs" gives "a^1 in docs". File names can therefore contain "^1" without
    // harm to the sentence. A "^" before any other character, or at the end, is copied as it is.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '^' && i + 1 < text.size() && (text[i + 1] == '0' || text[i + 1] == '1')) {
            out += text[i + 1] == '0' ? first : second;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Trailing slashes are dropped first, so "/a/b//" gives "b". A text without a slash is returned
// whole, and "/" gives an empty string.
std::string LastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// "/a/b/" gives "/a", "/a" gives "/", "/" gives "/" and "a" gives ".". The loop stops at one
// character so that the root is not emptied.
std::string ParentOf(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

// The root already ends in its slash; without this case a name in it would become "//name".
std::string Joined(const std::string& folder, std::string_view name) {
    return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

// The absolute form of a typed path, from the working folder, with "." and ".." resolved and
// links left alone.
std::string Absolute(const std::string& typed) {
    // Works on the text alone: "../x" typed in "/home/me" becomes "/home/me/../x", and the ".."
    // removes "me", which leaves "/home/x". A ".." after a symbolic link therefore removes the
    // link's own name and does not go to the parent of its target.
    std::string path = typed;
    if (path.empty() || path[0] != '/') {
        char cwd[PATH_MAX];
        // When the working folder cannot be read, the path is taken from the root.
        path = (getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string("/")) + "/" + path;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    // The "<=" admits i equal to the size, which a trailing slash produces; that last part is
    // empty, is skipped, and the loop breaks.
    while (i <= path.size()) {
        const size_t slash = path.find('/', i);
        const std::string part = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
        if (part == "..") {
            // A ".." at the root has nothing to remove and is ignored, so "/../a" gives "/a".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        i = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

bool IsFolder(const std::string& path) {
    // stat follows links, so a link to a folder counts as a folder. A path that cannot be
    // examined, such as a dangling link, counts as none.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the event being handled is Return or Enter pressed (not a click).
bool ReturnIsPressed() {
    // A button's action is the same for a click and for its key equivalent, so the application's
    // current event is what tells them apart. Carriage return, Enter and newline are all accepted.
    QOEvent* event = QOApp->currentEvent();
    if (!event || event->type() != QOEventTypeKeyDown) return false;
    QOString* keys = event->charactersIgnoringModifiers();
    const char16_t key = keys && keys->length() == 1 ? keys->characterAtIndex(0) : 0;
    return key == QOCarriageReturnCharacter || key == QOEnterCharacter || key == u'\n';
}

} // namespace

// Gives the first problem found as a localized message, or nullopt for a usable name. save and
// nameDidChange share these rules, so a message about the name disappears exactly when the name
// would be accepted.
std::optional<std::string> PanelSaveNameProblem(std::string_view name) {
    if (name.empty()) return PanelText("PanelNameEmpty");
    if (name == "." || name == "..") return PanelText("PanelNameDots");
    // The name is appended to the shown folder by Joined, so a slash would lead the path into some
    // other folder.
    if (name.find('/') != std::string_view::npos) return PanelText("PanelNameSlash");
    // System calls take the path as a C string, which ends at the first NUL: "a", NUL, "b" would
    // name the file "a".
    if (name.find('\0') != std::string_view::npos) return PanelText("PanelNameNUL");
    return std::nullopt;
}

// Returns nullopt with out filled, or a message for the terminal. A folder is shown itself; a file
// is shown selected in its parent; in save mode a missing file whose parent exists supplies the
// name, so "/tmp/new.txt" gives folder "/tmp" and name "new.txt". After a refusal out may be
// partly filled and is not to be used.
std::optional<std::string> ResolvePanelStartPlace(const std::string& typed, bool saveMode, PanelStartPlace& out) {
    out = PanelStartPlace{};
    std::string path;
    if (typed.empty()) {
        const char* home = std::getenv("HOME");
        // A HOME that is set but empty counts as unset, and both fall back to the root.
        path = Absolute(home && *home ? home : "/");
    } else {
        path = Absolute(typed);
    }
    // Messages quote what was typed, escaped for the terminal; the resolved path appears only when
    // nothing was typed.
    const std::string shown = PanelPrintable(typed.empty() ? path : typed);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // Kept at once, because the stat inside IsFolder can overwrite errno before strerror reads
        // it.
        const int error = errno;
        if (error == ENOENT && saveMode && path != "/" && IsFolder(ParentOf(path))) {
            out.folder = ParentOf(path);
            out.name = LastComponent(path);
            return std::nullopt;
        }
        return shown + ": " + std::strerror(error);
    }
    // stat followed any link, so a link to a folder is shown as a folder, while a link to a file
    // is handled as an item of the folder that holds the link.
    if (!S_ISDIR(st.st_mode)) {
        out.folder = ParentOf(path);
        out.selectedItem = path;
        if (saveMode) out.name = LastComponent(path);
        path = out.folder;
    } else {
        out.folder = path;
    }
    // The folder must be readable to be shown.
    if (access(path.c_str(), R_OK | X_OK) != 0) return PanelPrintable(path) + ": " + std::strerror(errno);
    return std::nullopt;
}

std::optional<std::string> PanelPathOfURL(QOURL* url) {
    if (!url || !url->isFileURL()) return std::nullopt;
    // The percent-encoded form keeps the bytes that the decoded path cannot hold.
    QOString* text = url->absoluteURL()->absoluteString();
    if (!text) return std::nullopt;
    std::string s = text->utf8();
    if (!s.starts_with("file://")) return std::nullopt;
    s.erase(0, 7);
    const size_t slash = s.find('/');
    if (slash == std::string::npos) return std::nullopt;
    s.erase(0, slash); // the host part, "" or "localhost"
    // Must come before the decoding: a "?" or "#" that belongs to a file name is still written as
    // %3F or %23 here, and after decoding it could not be told from the start of a query or
    // fragment.
    if (const size_t cut = s.find_first_of("?#"); cut != std::string::npos) s.erase(cut);
    std::optional<std::string> bytes = ns::PercentDecode(s);
    if (!bytes || bytes->empty()) return std::nullopt;
    // Callers compare these paths as text with the start folder and with results of ParentOf,
    // which have no trailing slash. The root keeps its only one.
    while (bytes->size() > 1 && bytes->back() == '/')
        bytes->pop_back();
    return bytes;
}

// With newlines as terminators, a path that contains one would read as two paths. With NUL
// terminators there is no such clash, since a path cannot contain NUL. Returns the first offending
// path.
std::optional<std::string> PanelUnprintablePath(const std::vector<std::string>& paths, bool nullTerminated) {
    if (nullTerminated) return std::nullopt;
    for (const std::string& p : paths)
        if (p.find('\n') != std::string::npos) return p;
    return std::nullopt;
}

bool WritePanelPaths(std::FILE* out, const std::vector<std::string>& paths, bool nullTerminated,
                     std::string* reason) {
    // Cleared so that an old error is not reported as the reason; if it is still zero after a
    // failure, the general text is used.
    errno = 0;
    bool ok = true;
    for (const std::string& p : paths) {
        // A short write or a failed terminator stops the loop, so no later path is written after a
        // broken one.
        if (std::fwrite(p.data(), 1, p.size(), out) != p.size() || std::fputc(nullTerminated ? '\0' : '\n', out) == EOF) {
            ok = false;
            break;
        }
    }
    // Output is buffered, so a full disk or a closed pipe may show up only at the flush. The flush
    // is done after an earlier failure as well.
    if (std::fflush(out) != 0 || std::ferror(out)) ok = false;
    if (!ok && reason) *reason = errno ? std::strerror(errno) : "the output could not be written";
    return ok;
}

// Only the folder's last component is named, "docs" for "/home/me/docs". The name goes in
// unescaped, so whoever displays the question must escape it, as askToReplace does.
std::string PanelReplaceQuestion(std::string_view name, std::string_view folderPath) {
    return Filled(PanelText("PanelReplaceQuestion"), name, LastComponent(folderPath));
}

// ---------------------------------------------------------------------------------------------
// The chooser.

namespace {

// The bars are stacked from the bottom. An open panel has one of 44, which leaves 520 - 44 = 476
// for the browser; a save panel adds the name row of 34, which leaves 442.
constexpr double kWidth = 760, kHeight = 520, kBar = 44, kNameRow = 34;

QOString* Text(const std::string& utf8) {
    return QOString::stringWithUTF8String(utf8.c_str());
}

QOURL* URLOfPath(const std::string& path) {
    return QOURL::fileURLWithPath(Text(path));
}

} // namespace

// The window holds a plain pointer back to the chooser. If something else still keeps the window
// alive, its next event would otherwise go to a destroyed object. Whichever of the two window
// classes was made is the one that matches.
PanelChooser::~PanelChooser() {
    if (auto* w = qo_cast<PanelOpenWindow>(fWindow.get())) w->chooser = nullptr;
    if (auto* w = qo_cast<PanelSaveWindow>(fWindow.get())) w->chooser = nullptr;
}

// The order of the steps matters: the view has its delegate before the buttons and the name field
// exist, so methods the delegate calls lead to test those members for null. The name field must
// come before the New Folder button, which narrows it, and the start item and the button states
// come last, when all parts are there.
PanelChooser* PanelChooser::initWithOptions_place(const Options& options, const PanelStartPlace& place) {
    fOptions = options;
    fStart = place;
    const QORect frame = QOMakeRect(120, 120, kWidth, kHeight);
    const QOWindowStyleMask style = QOWindowStyleMaskTitled | QOWindowStyleMaskClosable | QOWindowStyleMaskResizable;
    if (options.save) {
        auto* w = new PanelSaveWindow;
        w->initWithContentRect_styleMask_backing_defer(frame, style, QOBackingStoreBuffered, false);
        w->chooser = this;
        fWindow = TQORef<QOSavePanel>(w);
        // fWindow holds its own reference, so this gives up the one that came with new.
        w->release();
    } else {
        auto* w = new PanelOpenWindow;
        w->initWithContentRect_styleMask_backing_defer(frame, style, QOBackingStoreBuffered, false);
        w->chooser = this;
        w->setAllowsMultipleSelection(options.multiple);
        w->setCanChooseDirectories(options.directory);
        // Either files or folders can be chosen, never both; selectionIsChoosable applies the same
        // rule to the selection.
        w->setCanChooseFiles(!options.directory);
        fWindow = TQORef<QOSavePanel>(w);
        w->release();
    }
    // fWindow owns the window; a release at closing would leave that reference pointing to a freed
    // object.
    fWindow->setReleasedWhenClosed(false);
    // The program's only window: it stays on the screen while another application is active.
    fWindow->setHidesOnDeactivate(false);
    fWindow->setTitle(Text(PanelText(options.save ? "PanelSaveTitle" : "PanelOpenTitle")));
    // The folder as a URL, once: the window's and the view's start.
    QOURL* folderURL = URLOfPath(place.folder);
    fWindow->setDirectoryURL(folderURL);
    fWindow->setDelegate(this);
    QOView* content = fWindow->contentView();

    // The browser, above the bars.
    const double top = options.save ? kBar + kNameRow : kBar;
    QODictionary* viewOptions =
        QODictionary::dictionaryWithPairs({{QOSTR("saveMode"), QONumber::numberWithBool(options.save)},
                                           {QOSTR("viewStyle"), QONumber::numberWithInteger(1)},
                                           {QOSTR("defaultDirectory"), folderURL}});
    auto* view = new RVRovanView;
    view->initWithFrame_options(QOMakeRect(0, top, kWidth, kHeight - top), viewOptions);
    fView = TQORef<RVRovanView>(view);
    view->release();
    fView->setAutoresizingMask(QOViewWidthSizable | QOViewHeightSizable);
    fView->setAllowsMultipleSelection(options.multiple);
    fView->setDelegate(this);
    content->addSubview(fView.get());
    fView->setExpanded(true); // the panel shows its browser expanded
    offerMediaTypes(options.save);

    // The message line and the buttons.
    fMessageLabel = TQORef<QOTextField>(QOTextField::labelWithString(QOSTR("")));
    fMessageLabel->setFrame(QOMakeRect(12, 12, kWidth - 260, 20));
    fMessageLabel->setAutoresizingMask(QOViewWidthSizable);
    content->addSubview(fMessageLabel.get());

    fCancelButton = TQORef<QOButton>(
        QOButton::buttonWithTitle_target_action(Text(PanelText("PanelCancelButton")), this, QOSel("cancel:")));
    fCancelButton->setKeyEquivalent(QOSTR("\x1b"));
    fCancelButton->setFrame(QOMakeRect(kWidth - 224, 8, 100, 28));
    fCancelButton->setAutoresizingMask(QOViewMinXMargin);
    content->addSubview(fCancelButton.get());
    fDefaultButton = TQORef<QOButton>(QOButton::buttonWithTitle_target_action(
        Text(PanelText(options.save ? "PanelSaveButton" : "PanelOpenButton")), this, QOSel("ok:")));
    fDefaultButton->setKeyEquivalent(QOSTR("\r"));
    fDefaultButton->setFrame(QOMakeRect(kWidth - 112, 8, 100, 28));
    fDefaultButton->setAutoresizingMask(QOViewMinXMargin);
    content->addSubview(fDefaultButton.get());

    if (options.save) {
        QOTextField* label = QOTextField::labelWithString(Text(PanelText("PanelNameLabel")));
        label->setFrame(QOMakeRect(12, kBar + 8, 60, 20));
        content->addSubview(label);
        // The first of three that exists: the name given as an option, the missing or existing
        // file taken from the typed path, then the localized default.
        std::string name = options.name ? *options.name : !place.name.empty() ? place.name : PanelText("PanelDefaultName");
        fNameField = TQORef<QOTextField>(QOTextField::textFieldWithString(Text(name)));
        fNameField->setFrame(QOMakeRect(76, kBar + 6, kWidth - 88, 24));
        fNameField->setAutoresizingMask(QOViewWidthSizable);
        // Return in the field saves, as the Save button does.
        fNameField->setTarget(this);
        fNameField->setAction(QOSel("ok:"));
        content->addSubview(fNameField.get());
        // The panel has a name string of its own. It is copied again wherever the chooser sets the
        // field, and before a save, so that the two agree.
        fWindow->setNameFieldStringValue(fNameField->stringValue());
        // The field is passed as the sender to observe, so text typed elsewhere, for example in
        // the Go to Folder field, does not call nameDidChange.
        StartObserving(
            fObservers, TString(QOControlTextDidChangeNotification), [this] { nameDidChange(); },
            fNameField.get());
        addNewFolderButton(content);
    }
    // The folder may not be listed yet. In that case the item stays in fStart and the delegate
    // methods try again.
    selectStartItem();
    updateDefaultButton();
    return this;
}

void PanelChooser::show() {
    if (fShown) return;
    fShown = true;
    fWindow->makeKeyAndOrderFront(nullptr);
    // The view is told after its window is on the screen; hide goes the other way and tells the
    // view before the window leaves.
    fView->windowOrderedIn();
    // The keys go to the name when there is one, else to the list.
    if (fNameField)
        fWindow->makeFirstResponder(fNameField.get());
    else
        fView->selectFirstKeyView();
}

void PanelChooser::hide() {
    if (!fShown) return;
    fShown = false;
    fView->windowOrderedOut();
    fWindow->orderOut(nullptr);
}

std::string PanelChooser::message() const {
    QOString* text = fMessageLabel ? fMessageLabel->stringValue() : nullptr;
    return text ? text->utf8() : std::string();
}

void PanelChooser::setMessage(const std::string& text) {
    // Each new message starts as not being about the name. save sets the flag after its call, so
    // the order of those two lines must stay.
    fMessageIsAboutTheName = false;
    // Messages can contain file names, so control characters are escaped before they reach the
    // label.
    if (fMessageLabel) fMessageLabel->setStringValue(Text(PanelPrintable(text)));
}

void PanelChooser::nameDidChange() {
    // Typing removes only a complaint about the name; other messages stay until the next attempt.
    if (!fMessageIsAboutTheName || !fNameField) return;
    // The text being typed: the field editor's while it edits, else the field's own.
    QOString* typed = nullptr;
    if (auto* editor = qo_cast<QOTextView>(fWindow->firstResponder()); editor && editor->isFieldEditor())
        typed = editor->string();
    if (!typed) typed = fNameField->stringValue();
    // The complaint stays while the text is still refused, and goes at the first keystroke that
    // makes it acceptable.
    if (!PanelSaveNameProblem(typed ? typed->utf8() : std::string())) setMessage("");
}

// The view's own answer comes first, then the last folder it reported or was sent to, then the
// start folder, so there is a path even before the view has a URL.
std::string PanelChooser::shownFolder() {
    if (std::optional<std::string> path = PanelPathOfURL(fView ? fView->directoryURL() : nullptr)) return *path;
    return fReportedFolder.empty() ? fStart.folder : fReportedFolder;
}

// Each path comes with whether it is a folder, asked of the file system at this moment. Links to
// folders and packages that are directories therefore count as folders. URLs that give no path are
// left out.
std::vector<std::pair<std::string, bool>> PanelChooser::selection() {
    std::vector<std::pair<std::string, bool>> items;
    QOArray* urls = fView ? fView->selectedURLs() : nullptr;
    for (QOUInteger i = 0; urls && i < urls->count(); ++i) {
        std::optional<std::string> path = PanelPathOfURL(qo_cast<QOURL>(urls->objectAtIndex(i)));
        if (path) items.emplace_back(*path, IsFolder(*path));
    }
    return items;
}

// Each item must be of the wanted kind: folders with --directory, anything else without it. A file
// and a folder selected together are refused in both modes, even with --multiple.
bool PanelChooser::selectionIsChoosable(const std::vector<std::pair<std::string, bool>>& items) const {
    if (items.empty()) return false;
    if (!fOptions.multiple && items.size() > 1) return false;
    for (const auto& item : items)
        if (item.second != fOptions.directory) return false;
    return true;
}

// No responder, or the window itself, counts as the list. A text field being edited is represented
// by its field editor, a text view, so both classes have to be tested.
bool PanelChooser::listHasKeyboardFocus() const {
    QOResponder* responder = fWindow->firstResponder();
    if (!responder || responder == fWindow.get()) return true;
    if (auto* text = qo_cast<QOTextView>(responder); text && text->isFieldEditor()) return false;
    return !qo_cast<QOTextField>(responder);
}

void PanelChooser::updateDefaultButton() {
    if (!fDefaultButton) return;
    if (fOptions.save) {
        // Stays enabled whatever the name is; ok explains a bad name in the message line.
        fDefaultButton->setEnabled(true);
        return;
    }
    // The cases match those in ok: the button is enabled when pressing it would choose something
    // or go into a folder. A change to one needs the same change in the other.
    const auto items = selection();
    bool enabled = selectionIsChoosable(items);
    if (!fOptions.directory && items.size() == 1 && items[0].second) enabled = true; // goes into it
    if (fOptions.directory && items.empty()) enabled = true;                         // the shown folder
    fDefaultButton->setEnabled(enabled);
}

void PanelChooser::goInto(const std::string& folder) {
    fView->setDirectoryURL(URLOfPath(folder));
    // Recorded at once, without waiting for the view to report the change.
    fReportedFolder = folder;
}

void PanelChooser::choose(std::vector<std::string> paths) {
    // One unprintable path refuses the whole selection. The chooser stays running, so the user can
    // choose again.
    if (std::optional<std::string> refused = PanelUnprintablePath(paths, fOptions.nullTerminated)) {
        setMessage(Filled(PanelText("PanelNewlineRefused"), LastComponent(*refused)));
        return;
    }
    // Must precede finish, whose callback may read the chosen paths.
    fChosen = std::move(paths);
    finish(Outcome::chosen);
}

void PanelChooser::finish(Outcome outcome) {
    // The first outcome wins. A close or cancel that arrives after a choice changes nothing, and
    // the callback is not called twice.
    if (fOutcome != Outcome::running) return;
    // Set before the callback, so that a call to finish made from inside it stops at the test
    // above.
    fOutcome = outcome;
    if (fOutcome == Outcome::cancelled) fChosen.clear();
    if (fOnFinish) fOnFinish();
}

void PanelChooser::ok(QOObject*) {
    if (fOutcome != Outcome::running) return;
    // Clears the complaint of the previous attempt, so that whatever is shown afterwards belongs
    // to this one.
    setMessage("");
    if (fOptions.save) return save();
    const auto items = selection();
    if (items.empty()) {
        // With nothing selected, --directory chooses the folder being shown.
        if (fOptions.directory) choose({shownFolder()});
        return;
    }
    // Comes before the choosable test, which would refuse a folder here and leave the button
    // without effect.
    if (!fOptions.directory && items.size() == 1 && items[0].second) return goInto(items[0].first);
    // With --directory, Return in the list (the button's key) goes into one folder selected, so
    // that a folder inside it can be chosen; the button itself chooses it.
    if (fOptions.directory && items.size() == 1 && items[0].second && listHasKeyboardFocus() &&
        ReturnIsPressed())
        return goInto(items[0].first);
    if (!selectionIsChoosable(items)) return;
    std::vector<std::string> paths;
    for (const auto& item : items)
        paths.push_back(item.first);
    choose(std::move(paths));
}

void PanelChooser::cancel(QOObject*) {
    finish(Outcome::cancelled);
}

void PanelChooser::save() {
    // Return while the list has the keyboard focus and one folder is selected goes into it, as a
    // double click does.
    const auto items = selection();
    // The typed name plays no part in this case and stays in the field for the next attempt.
    if (listHasKeyboardFocus() && items.size() == 1 && items[0].second) return goInto(items[0].first);
    QOString* typed = fNameField ? fNameField->stringValue() : nullptr;
    const std::string name = typed ? typed->utf8() : std::string();
    if (std::optional<std::string> problem = PanelSaveNameProblem(name)) {
        setMessage(*problem);
        // After setMessage, which clears this flag; it lets nameDidChange remove the message once
        // the name is acceptable.
        fMessageIsAboutTheName = true;
        return;
    }
    fWindow->setNameFieldStringValue(typed);
    const std::string folder = shownFolder();
    const std::string path = Joined(folder, name);
    struct stat st {};
    // lstat also finds a link whose target is missing, so such a name is asked about and not taken
    // as new. IsFolder then follows the link, so a name that is a folder, or a link to one, is
    // gone into.
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) || IsFolder(path)) return goInto(path);
        return askToReplace(name, path);
    }
    choose({path});
}

void PanelChooser::askToReplace(const std::string& name, const std::string& path) {
    // choose makes the same test, but by then the user would have agreed to a replacement that is
    // refused.
    if (std::optional<std::string> refused = PanelUnprintablePath({path}, fOptions.nullTerminated)) {
        setMessage(Filled(PanelText("PanelNewlineRefused"), LastComponent(*refused)));
        return;
    }
    auto* sheet = new QOPanel;
    sheet->initWithContentRect_styleMask_backing_defer(QOMakeRect(0, 0, 440, 120), QOWindowStyleMaskTitled,
                                                       QOBackingStoreBuffered, false);
    QOTextField* question = QOTextField::labelWithString(Text(PanelPrintable(PanelReplaceQuestion(name, ParentOf(path)))));
    question->setFrame(QOMakeRect(16, 60, 408, 40));
    sheet->contentView()->addSubview(question);
    QOButton* cancel = QOButton::buttonWithTitle_target_action(Text(PanelText("PanelCancelButton")), this,
                                                              QOSel("keepExisting:"));
    cancel->setKeyEquivalent(QOSTR("\x1b"));
    cancel->setFrame(QOMakeRect(216, 12, 100, 28));
    sheet->contentView()->addSubview(cancel);
    QOButton* replace = QOButton::buttonWithTitle_target_action(Text(PanelText("PanelReplaceButton")), this,
                                                               QOSel("replaceExisting:"));
    replace->setKeyEquivalent(QOSTR("\r"));
    replace->setFrame(QOMakeRect(324, 12, 100, 28));
    sheet->contentView()->addSubview(replace);
    fReplaceSheet = TQORef<QOPanel>(sheet);
    sheet->release();
    // The handler runs when the sheet ends, possibly much later; this reference keeps the chooser
    // alive until then.
    TQORef<PanelChooser> keep(this);
    fWindow->beginSheet_completionHandler(fReplaceSheet.get(), [keep, path](QOModalResponse code) {
        // Takes over the reference and empties the member before anything else happens, so the
        // panel survives until it is ordered out and a second press of either button finds no
        // sheet to end.
        TQORef<QOPanel> ended = keep->fReplaceSheet;
        keep->fReplaceSheet = TQORef<QOPanel>();
        if (ended) ended->orderOut(nullptr);
        if (code == QOModalResponseOK) keep->choose({path});
    });
}

// Only ends the sheet with a code; the completion handler in askToReplace makes the choice.
// keepExisting works the same way, and its code leaves the chooser running.
void PanelChooser::replaceExisting(QOObject*) {
    if (fReplaceSheet) fWindow->endSheet_returnCode(fReplaceSheet.get(), QOModalResponseOK);
}

void PanelChooser::keepExisting(QOObject*) {
    if (fReplaceSheet) fWindow->endSheet_returnCode(fReplaceSheet.get(), QOModalResponseCancel);
}

bool PanelChooser::windowShouldClose(QOWindow*) {
    // Has no effect when a choice was already made, so closing the window afterwards does not lose
    // it.
    finish(Outcome::cancelled);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The host's keys.

bool PanelChooser::sendBrowserCommand(char16_t key, uint64_t extraModifiers, QOEvent* like) {
    // Turns a host key or mouse button into the Command shortcut that the browser handles:
    // Option-Left arrives here as "[" and is sent as Command-[. The event in like supplies only
    // position and time, and may be null.
    const char16_t units[1] = {key};
    QOString* characters = QOString::stringWithCharacters(units, 1);
    QOEvent* event =
        QOEvent::keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
            QOEventTypeKeyDown, like ? like->locationInWindow() : QOPoint{},
            QOEventModifierFlagCommand | extraModifiers, like ? like->timestamp() : 0, fWindow->windowNumber(),
            nullptr, characters, characters, false, 0);
    // Given straight to the view, not to the window, so the made-up event does not pass through
    // handleHostEvent again.
    return fView->performKeyEquivalent(event);
}

bool PanelChooser::handleHostEvent(QOEvent* event) {
    // While the replace sheet is up, or once there is an outcome, events take their normal way.
    // Below, true means used up: the comma expressions return it whatever the browser did with the
    // command.
    if (!event || fOutcome != Outcome::running || fWindow->attachedSheet()) return false;
    if (event->type() == QOEventTypeOtherMouseDown) {
        // The mouse's back and forward buttons.
        if (event->buttonNumber() == 3) return sendBrowserCommand(u'[', 0, event), true;
        if (event->buttonNumber() == 4) return sendBrowserCommand(u']', 0, event), true;
        return false;
    }
    if (event->type() != QOEventTypeKeyDown) return false;
    QOString* keys = event->charactersIgnoringModifiers();
    if (!keys || keys->length() != 1) return false;
    const char16_t key = keys->characterAtIndex(0);
    // Other flags, such as Caps Lock, are masked out; the exact comparisons below would fail with
    // them.
    const QOEventModifierFlags mods = event->modifierFlags() &
                                      (QOEventModifierFlagShift | QOEventModifierFlagControl |
                                       QOEventModifierFlagOption | QOEventModifierFlagCommand);
    const bool browserFocused = listHasKeyboardFocus();
    if (mods == QOEventModifierFlagOption) {
        switch (key) {
        case QOUpArrowFunctionKey: return sendBrowserCommand(QOUpArrowFunctionKey, 0, event), true;
        case QOLeftArrowFunctionKey: return sendBrowserCommand(u'[', 0, event), true;
        case QORightArrowFunctionKey: return sendBrowserCommand(u']', 0, event), true;
        default: return false;
        }
    }
    if (mods == QOEventModifierFlagCommand) {
        // Command-H is sent on as Command-Shift-period. Both letter cases are tested because Caps
        // Lock can change the character.
        if (key == u'h' || key == u'H') return sendBrowserCommand(u'.', QOEventModifierFlagShift, event), true;
        if (key == u'l' || key == u'L') return fView->showGotoWithInitialFilename(QOSTR("")), true;
        return false;
    }
    // "/" and "~" start Go to Folder with themselves, while the browser, not a text field, has the
    // keyboard focus (so both can be typed in a name).
    if ((mods & ~QOEventModifierFlagShift) == 0 && browserFocused) {
        // Uses the text the key really types, since on many keyboard layouts "/" or "~" needs
        // Shift; that is also why Shift is allowed in the test above.
        QOString* chars = event->characters();
        const char16_t typed = chars && chars->length() == 1 ? chars->characterAtIndex(0) : 0;
        if (typed == u'/') return fView->showGotoWithInitialFilename(QOSTR("/")), true;
        if (typed == u'~') return fView->showGotoWithInitialFilename(QOSTR("~")), true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The delegate.

void PanelChooser::offerMediaTypes(bool saveMode) {
    // An open panel offers the user's music, photos and movies in its sidebar; a save panel none.
    constexpr uint64_t kMusicPhotosAndMovies = 0x7;
    fView->setMediaBrowserShownTypes(saveMode ? 0 : kMusicPhotosAndMovies);
}

void PanelChooser::rovanView_didChangeToDirectoryURL(RVRovanView*, QOURL* url) {
    // A URL that gives no path leaves the recorded folder as it was; the buttons are refreshed in
    // either case.
    if (std::optional<std::string> path = PanelPathOfURL(url)) {
        fReportedFolder = *path;
        fWindow->setDirectoryURL(url);
        // The start item is tried again only when the view arrives in the folder that contains it.
        if (!fStart.selectedItem.empty() && ParentOf(fStart.selectedItem) == *path) selectStartItem();
    }
    updateDefaultButton();
    updateNewFolderButton();
}

bool PanelChooser::
    rovanView_shouldEnableURL_itemIsContainer_itemIsPackage_pathExtension_itemStrataType_typeIdentifier(
        RVRovanView*, QOURL* url, bool isContainer, bool, QOString*, uint32_t, QOString*) {
    // Outside --directory nothing is dimmed, since folders are needed to move around and files can
    // be chosen.
    if (!fOptions.directory || isContainer) return true;
    // A symbolic link to a folder is a folder here too.
    std::optional<std::string> path = PanelPathOfURL(url);
    return path && IsFolder(*path);
}

// ---------------------------------------------------------------------------------------------
// The New Folder button.

void PanelChooser::addNewFolderButton(QOView* content) {
    fNewFolderButton = TQORef<QOButton>(
        QOButton::buttonWithTitle_target_action(Text(PanelText("PanelNewFolderButton")), this, QOSel("newFolder:")));
    fNewFolderButton->setKeyEquivalent(QOSTR("n"));
    fNewFolderButton->setKeyEquivalentModifierMask(QOEventModifierFlagCommand | QOEventModifierFlagShift);
    // At the end of the name's row, which gives it room.
    if (fNameField) fNameField->setFrame(QOMakeRect(76, kBar + 6, kWidth - 88 - 124, 24));
    // The narrowed field runs from 76 to 76 + 548 = 624, and the button from 632 to 748, which
    // leaves a gap of 8 and a right margin of 12.
    fNewFolderButton->setFrame(QOMakeRect(kWidth - 128, kBar + 4, 116, 28));
    fNewFolderButton->setAutoresizingMask(QOViewMinXMargin);
    content->addSubview(fNewFolderButton.get());
    updateNewFolderButton();
}

void PanelChooser::updateNewFolderButton() {
    if (fNewFolderButton) fNewFolderButton->setEnabled(fView && fView->canCreateNewFolder());
}

void PanelChooser::newFolder(QOObject*) {
    // Asked again at the moment of use, because the answer may have changed since the folder was
    // entered.
    updateNewFolderButton();
    if (!fNewFolderButton || !fNewFolderButton->isEnabled()) return;
    fView->makeNewFolderForSavePanel(fWindow.get());
}

void PanelChooser::selectStartItem() {
    // Empty means there was no start item or it has already been selected, so later calls leave
    // the user's own selection alone.
    if (fStart.selectedItem.empty()) return;
    QOURL* url = URLOfPath(fStart.selectedItem);
    // Setting the selection can call rovanViewSelectionDidChange before it returns; the flag keeps
    // that method from starting this one again.
    fSelectingStart = true;
    fView->setSelectedURLs(QOArray::arrayWithObject(url));
    fSelectingStart = false;
    // Selected once the folder is listed; until then asked again at each population's end.
    const auto items = selection();
    // Cleared only when the view really reports the item as its sole selection; until then the
    // request stays open.
    if (items.size() == 1 && items[0].first == fStart.selectedItem) fStart.selectedItem.clear();
}

void PanelChooser::rovanView_populationInProgress(RVRovanView*, bool inProgress) {
    if (inProgress) {
        fPopulationStarted = true;
        return;
    }
    selectStartItem();
    // The view reports "not in progress" as it is shown too, before its folder is read: the first
    // population ends at the first "not in progress" after an "in progress".
    if (!fPopulationStarted || fFirstPopulationEnded) return;
    fFirstPopulationEnded = true;
    // A view without a URL gives nullopt, which does not equal the start folder.
    const bool startFolderShown = PanelPathOfURL(fView ? fView->directoryURL() : nullptr) == fStart.folder;
    if (fOnFirstRows && fShown && startFolderShown) {
        // On a turn of its own (the notice comes as the list takes in its last rows): draw what is
        // pending, then wait for the window system to have painted it.
        TQORef<PanelChooser> self(this);
        QORunLoop::mainRunLoop()->performBlock([self] {
            // The block runs on a later turn, when the chooser may have been hidden or the
            // callback already used.
            if (!self->fShown || !self->fOnFirstRows) return;
            self->fWindow->displayIfNeeded();
            QOBackend::Current()->barrier([self] {
                // Moved out and cleared before the call, so the callback runs at most once and may
                // itself set a new one.
                std::function<void()> done = std::move(self->fOnFirstRows);
                self->fOnFirstRows = nullptr;
                if (done) done();
            });
        });
    } else {
        // The view went to another folder first: the start folder's rows are never shown.
        fOnFirstRows = nullptr;
    }
}

// To be set before the first population ends, as that end is handled once. The callback is dropped
// unless the chooser is shown and still in its start folder at that moment.
void PanelChooser::whenFirstRowsShown(std::function<void()> done) {
    fOnFirstRows = std::move(done);
}

void PanelChooser::rovanViewSelectionDidChange(RVRovanView*) {
    if (!fSelectingStart) selectStartItem();
    updateDefaultButton();
    if (!fOptions.save || !fNameField) return;
    const auto items = selection();
    // Selecting one existing file offers its name for saving; a folder or several items leave the
    // typed name untouched.
    if (items.size() == 1 && !items[0].second) {
        const std::string name = LastComponent(items[0].first);
        fNameField->setStringValue(Text(name));
        fWindow->setNameFieldStringValue(fNameField->stringValue());
    }
}

void PanelChooser::rovanView_configureForGotoWithFilename(RVRovanView*, QOString* filename) {
    if (!fOptions.save || !fNameField || !filename) return;
    fNameField->setStringValue(filename);
    // While the name is edited, its editor holds the text the field reads back when editing ends.
    if (QOTextView* editor = fNameField->currentEditor()) {
        editor->setString(filename);
        // An empty range at the end of the text puts the caret after the name, ready for more
        // typing.
        editor->setSelectedRange({filename->length(), 0});
    }
    fWindow->setNameFieldStringValue(filename);
}

// True means the opening was dealt with here; false leaves it to the view, which goes into a
// folder.
bool PanelChooser::rovanViewOpenSelection(RVRovanView*) {
    if (fOutcome != Outcome::running) return true;
    const auto items = selection();
    if (fOptions.save) {
        // A file opened in save mode is the name to save as; a folder is gone into.
        if (items.size() != 1 || items[0].second) return false;
        fNameField->setStringValue(Text(LastComponent(items[0].first)));
        // The selected item is a file, so save does not take its way into a folder and goes on to
        // the replace question.
        save();
        return true;
    }
    if (!selectionIsChoosable(items)) return false;
    // With --directory one folder opened (Return, a double click) is gone into, so that one of
    // its folders can be chosen; the Open button chooses it.
    if (fOptions.directory && items.size() == 1) return false;
    // Reached with files, or with several folders when --directory and --multiple are both given.
    std::vector<std::string> paths;
    for (const auto& item : items)
        paths.push_back(item.first);
    choose(std::move(paths));
    return true;
}

bool PanelChooser::rovanView_canSelectURL_itemIsContainer_itemIsPackage_pathExtension_itemStrataType_typeIdentifier(
    RVRovanView*, QOURL*, bool isContainer, bool isPackage, QOString*, uint32_t, QOString*) {
    // With --directory only folders can be chosen; a package counts as a file.
    if (fOptions.directory) return isContainer && !isPackage;
    return true;
}

QOArray* PanelChooser::rovanViewRequestRecentPlaces(RVRovanView* view) {
    (void)view;
    return PanelRecentPlaceURLs();
}
