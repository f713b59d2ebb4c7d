// rovan-panel as a file chooser: a window (QOOpenPanel or QOSavePanel) holding the embeddable
// browser view, a name field in save mode and the Cancel and Open or Save buttons. The chooser is
// the view's delegate: it decides what can be selected and chosen, and answers the paths the user
// chose, which the program prints. It never writes or creates the file it answers.
//
// The helpers before the class are the chooser's rules on their own (the name check, where the
// window starts, the bytes of a chosen path, printing), so that tests and fuzz targets reach them
// without a window.
#pragma once

#include "Hosts/PanelArguments.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOSavePanel.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Public/RVRovanView.h"
#include "Public/RVRovanViewDelegate.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QOEvent;
class QOURL;

// A text of the chooser's string table ("Panel"), by key; the key itself when the table has none.
std::string PanelText(const char* key);

// The chooser's own defaults, registered for the process (never written): the sidebar is shown
// ("RK_AppCentricShowSidebar"), so that the user sees it until they hide it, a choice that is
// stored and then holds. Called before the first view is made.
void RegisterPanelChooserDefaults();

// Why `name` cannot be saved as in a folder (the field's message), or nothing when it is one path
// component: not empty, not "." or "..", and without "/" or NUL.
std::optional<std::string> PanelSaveNameProblem(std::string_view name);

// Where the chooser starts: the folder shown, the item selected in it, the name for the field.
struct PanelStartPlace {
    std::string folder;       // absolute
    std::string selectedItem; // absolute; empty: none
    std::string name;         // save mode: the name field's first text; empty: none from the path
};

// Reads FOLDER as typed (empty: the home folder; relative: from the working folder). A folder is
// shown as it is; a file shows its parent with it selected (and its name in the field in save
// mode); in save mode a path whose last component does not exist, in a folder that does, shows
// that folder with the component as the name. Otherwise the message to print (one line, the path
// escaped), e.g. "FOLDER: No such file or directory".
std::optional<std::string> ResolvePanelStartPlace(const std::string& typed, bool saveMode, PanelStartPlace& out);

// The path of a file URL as the file system's bytes, decoded from its percent escapes, so that a
// name that is not valid UTF-8 keeps its bytes; nothing for a URL with no file path.
std::optional<std::string> PanelPathOfURL(QOURL* url);

// The first path that cannot be printed: one holding a newline, unless NUL-terminated.
std::optional<std::string> PanelUnprintablePath(const std::vector<std::string>& paths, bool nullTerminated);

// Writes each path followed by a newline (a NUL with `nullTerminated`) and flushes. On failure
// (a closed pipe, a full disk) answers false with the reason.
bool WritePanelPaths(std::FILE* out, const std::vector<std::string>& paths, bool nullTerminated,
                     std::string* reason);

// "“NAME” already exists in “FOLDER”. Replace it?", FOLDER being the folder's own name.
std::string PanelReplaceQuestion(std::string_view name, std::string_view folderPath);

class PanelChooser : public QOObject, public RVRovanViewDelegate, public QOWindowDelegate {
    QO_CLASS(PanelChooser, QOObject)
public:
    // The options of the command line that concern the chooser.
    struct Options {
        bool save = false;
        bool multiple = false;
        bool directory = false;
        bool nullTerminated = false;
        std::optional<std::string> name; // --name
    };
    enum class Outcome { running, chosen, cancelled };

    // Makes the window, the view and the controls for a place ResolvePanelStartPlace answered;
    // shows nothing yet.
    PanelChooser* initWithOptions_place(const Options& options, const PanelStartPlace& place);

    // Orders the window in (and tells the view), or out.
    void show();
    void hide();

    Outcome outcome() const { return fOutcome; }
    // The chosen paths, as bytes, in the order shown.
    const std::vector<std::string>& chosenPaths() const { return fChosen; }
    // Called once when the outcome is settled (the program stops its main loop there).
    void setOnFinish(std::function<void()> onFinish) { fOnFinish = std::move(onFinish); }

    QOSavePanel* window() const { return fWindow.get(); }
    RVRovanView* view() const { return fView.get(); }
    QOTextField* nameField() const { return fNameField.get(); }
    QOButton* defaultButton() const { return fDefaultButton.get(); }
    // The last message shown under the list (a refused name or path), "" when none.
    std::string message() const;
    // The folder the chooser takes as shown: the view's, else the last one it reported, else the
    // start folder.
    std::string shownFolder();

    // -- The buttons' actions ("ok:", "cancel:").
    void ok(QOObject* sender);
    void cancel(QOObject* sender);
    // The replace sheet's buttons ("replaceExisting:", "keepExisting:").
    void replaceExisting(QOObject* sender);
    void keepExisting(QOObject* sender);
    // The replace sheet while it is shown, else null.
    QOPanel* replaceSheet() const { return fReplaceSheet.get(); }

    // -- The keys the host maps onto the browser's commands: Alt+Up, Alt+Left/Right, the mouse's
    // back and forward buttons, Ctrl+H, Ctrl+L, "/" and "~". True when the event was taken.
    bool handleHostEvent(QOEvent* event);

    // -- The first rows (the launch benchmark's end point, ROVAN_PANEL_TRACE_FIRST_ROWS): `done` runs
    // once, after the first frame showing the list's rows of the start folder's complete, sorted
    // listing has been painted, as the backend's barrier tells. The view's first population end
    // (its delegate notice "not in progress" after "in progress") is where the list holds them;
    // when the view shows another folder then, `done` never runs. Set it before show().
    void whenFirstRowsShown(std::function<void()> done);

    // -- RVRovanViewDelegate.
    void rovanView_didChangeToDirectoryURL(RVRovanView* view, QOURL* url) override;
    void rovanViewSelectionDidChange(RVRovanView* view) override;
    // The end of a population selects the item FOLDER named, once it is listed.
    void rovanView_populationInProgress(RVRovanView* view, bool inProgress) override;
    void rovanView_configureForGotoWithFilename(RVRovanView* view, QOString* filename) override;
    bool rovanViewOpenSelection(RVRovanView* view) override;
    bool rovanView_canSelectURL_itemIsContainer_itemIsPackage_pathExtension_itemStrataType_typeIdentifier(
        RVRovanView* view, QOURL* url, bool isContainer, bool isPackage, QOString* pathExtension,
        uint32_t fileType, QOString* typeIdentifier) override;

    // The desktop's recent folders for the location pop-up (PanelRecentPlaces.h).
    QOArray* rovanViewRequestRecentPlaces(RVRovanView* view) override;

    // With --directory files are disabled (drawn dimmed): the seven-argument enable question
    // answers false for anything but a folder.
    bool rovanView_shouldEnableURL_itemIsContainer_itemIsPackage_pathExtension_itemStrataType_typeIdentifier(
        RVRovanView* view, QOURL* url, bool isContainer, bool isPackage, QOString* pathExtension,
        uint32_t fileType, QOString* typeIdentifier) override;

    // -- The New Folder button of save mode ("newFolder:", Ctrl+Shift+N): the view's sheet for a
    // new folder in the shown one; enabled while the view can make a folder there. Null outside
    // save mode.
    void newFolder(QOObject* sender);
    QOButton* newFolderButton() const { return fNewFolderButton.get(); }

    // -- Window delegate ("windowShouldClose:"): closing the window cancels.
    bool windowShouldClose(QOWindow* window) override;

protected:
    ~PanelChooser() override;

private:
    // The selected items' paths (bytes), and whether each is a folder.
    std::vector<std::pair<std::string, bool>> selection();
    // Whether Open would choose the selection now (rather than go into a folder or do nothing).
    bool selectionIsChoosable(const std::vector<std::pair<std::string, bool>>& items) const;
    bool listHasKeyboardFocus() const;
    // Selects the file FOLDER named (the start place's item) while it is not selected yet.
    void selectStartItem();
    // The media browser's types the sidebar offers (open mode only).
    void offerMediaTypes(bool saveMode);
    void goInto(const std::string& folder);
    void choose(std::vector<std::string> paths);
    void save();
    void askToReplace(const std::string& name, const std::string& path);
    void setMessage(const std::string& text);
    // The name field's text changed: a message about the name goes once the name is valid.
    void nameDidChange();
    void finish(Outcome outcome);
    void updateDefaultButton();
    void addNewFolderButton(QOView* content);
    void updateNewFolderButton();
    // Sends the browser the key equivalent of one of its commands (Ctrl with `key` and `extra`).
    bool sendBrowserCommand(char16_t key, uint64_t extraModifiers, QOEvent* like);

    Options fOptions;
    PanelStartPlace fStart;
    std::string fReportedFolder;
    TQORef<QOSavePanel> fWindow;
    TQORef<RVRovanView> fView;
    TQORef<QOTextField> fNameField;
    TQORef<QOTextField> fMessageLabel;
    TQORef<QOButton> fDefaultButton;
    TQORef<QOButton> fCancelButton;
    TQORef<QOButton> fNewFolderButton;
    TQORef<QOPanel> fReplaceSheet;
    Outcome fOutcome = Outcome::running;
    std::vector<std::string> fChosen;
    std::function<void()> fOnFinish;
    bool fShown = false;
    bool fSelectingStart = false;
    std::function<void()> fOnFirstRows;
    bool fPopulationStarted = false;    // the view has reported a population in progress
    bool fFirstPopulationEnded = false; // ... and its end
    bool fMessageIsAboutTheName = false;
    std::vector<TNotificationCenterObserver> fObservers;
};
