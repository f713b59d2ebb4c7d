/*
 * Renders a folder's browser pane in an offscreen window and writes the picture as a PNG file.
 * RunPanelSnapshot checks the folder, makes sure an offscreen backend is current, builds a
 * SnapshotPane and serves the main run loop through RunUntil until the container reports its
 * target populated. Drain then lets queued redisplay happen before the window's image is taken and
 * handed to WriteFileWhole. Teardown follows the nested scopes: the pane goes first, then the
 * counted library set-up, and the previous backend is put back after both.
 */
#include "Hosts/PanelSnapshot.h"

#include "Browser/BrowserContainerProtocols.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TBrowserContainerController.h"
#include "Hosts/PanelArguments.h"
#include "Hosts/PanelListing.h"
#include "ItemInfo/StPVIconFetcherHelper.h"
#include "Nodes/TNodeEvent.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Graphics/GXImage.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TView.h"
#include "Shared/Tavin/TConstraintUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The content size and style are shared by SnapshotPane and PanelSnapshotWindowSize, so the
// reported frame size matches the window that is pictured.
constexpr double kContentWidth = 800;
constexpr double kContentHeight = 500;
constexpr QOWindowStyleMask kWindowStyle = QOWindowStyleMaskTitled | QOWindowStyleMaskResizable;

// The pane's owner: a window that only browses, with no toolbar, search field or sidebar.
class RVPanelSnapshotDelegate : public QOObject,
                                public BrowserContainerTargeting,
                                public BrowserContainerSearching,
                                public BrowserContainerDelegate {
    QO_CLASS(RVPanelSnapshotDelegate, QOObject)
public:
    void containerViewStyleChanged(RV_TBrowserContainerController*) override {}
    void containerTargetWillChange(RV_TBrowserContainerController*) override {}
    void containerTargetDidChange(RV_TBrowserContainerController*) override {}
    void containerHistoryDidChange(RV_TBrowserContainerController*) override {}
    void container_adjustProposedTargetPath(RV_TBrowserContainerController*, TRENodeVector&) override {}
    void containerForgetSpringState(RV_TBrowserContainerController*) override {}
    QOArray* containerQuerySearchUTIs(RV_TBrowserContainerController*) override { return nullptr; }
    bool toolbarSearchItemIsVisible() override { return false; }
    QOSearchField* toolbarSearchField() override { return nullptr; }
    bool toolbarMakeSearchFieldFirstResponder() override { return false; }
    QOMenu* toolbarHistorySearchTemplate() override { return nullptr; }
    void searchDidBeginWithScopes_selectedScopeIndex(const std::vector<TString>&, int64_t) override {}
    void searchWasChanged() override {}
    QODictionary* containerWindowState(RV_TBrowserContainerController* container) override {
        // The delegate keeps no window state of its own, so the question goes back to the
        // container that asked.
        return container->containerState(nullptr);
    }
    bool containerInBrowseMode(RV_TBrowserContainerController*) override { return true; }
    void containerSelectionChanged(RV_TBrowserContainerController*) override {}
    void containerContentChanged(RV_TBrowserContainerController*) override {}
    void containerWindowDidChange(RV_TBrowserContainerController*) override {}
    void containerCloseContainer(RV_TBrowserContainerController*) override {}
    void containerConnectBackupDelegate(RV_TBrowserContainerController*) override {}
    bool containerValidateToolbarItem(QOToolbarItem*) override { return false; }
    RV_TBrowserViewContainerController* browserViewContainerControllerForContainer(RV_TBrowserContainerController*) override {
        return nullptr;
    }
    void containerTitleSeparatorChanged(RV_TBrowserContainerController*) override {}
    bool shouldShowRecents() override { return false; }

protected:
    ~RVPanelSnapshotDelegate() override = default;
};

QO_DEFINE_CLASS(RVPanelSnapshotDelegate, QOObject)
QO_ADOPTS(BrowserContainerTargeting)
QO_ADOPTS(BrowserContainerSearching)
QO_ADOPTS(BrowserContainerDelegate)
QO_END_CLASS

// The name of the style in a container's window state.
const char* StateNameForViewStyle(TViewStyle style) {
    // The cases are four-character codes held as integers. Any style other than icon or column
    // view, known or not, opens as a list.
    switch (style) {
    case 'icnv': return "Icon";
    case 'clmv': return "Column";
    default: return "List";
    }
}

// Writes the bytes to the file whole or not at all; `why` says what failed, in words. A regular
// file (or none yet) is replaced by a file written beside it under a temporary name, flushed and
// renamed into place, so that a failed write (a full disk) leaves what was there; a link is
// followed, so that the link stays and its target is replaced. Anything else that stands there (a
// terminal, a pipe, /dev/stdout) is written into as it is.
bool WriteFileWhole(const std::string& file, const std::vector<uint8_t>& bytes, std::string& why) {
    // Returns false so that a failing branch can set the reason and leave in one statement.
    auto fail = [&why](int error) {
        why = std::strerror(error);
        return false;
    };
    auto writeAll = [&bytes](int fd) {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            // A write may take only part of the bytes, so the loop goes on from what was accepted;
            // an interrupted call is repeated and does not count as a failure.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    };
    struct stat st {};
    const bool exists = stat(file.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return fail(errno);
        const bool written = writeAll(fd);
        // Kept before close can overwrite it. A close error is reported only when the write itself
        // succeeded; otherwise the earlier error is the one worth telling.
        const int error = errno;
        if (close(fd) != 0 && written) return fail(errno);
        return written ? true : fail(error);
    }
    std::string target = file;
    if (exists) {
        // Renaming onto a link would replace the link itself, so the temporary file is aimed at
        // the resolved path. If out.png links to /data/pic.png, the new file is made in /data and
        // the link is left alone.
        if (char* real = realpath(file.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    // The temporary file has to share the target's folder because rename does not work across file
    // systems. "pic.png" gives the folder "." and "/pic.png" gives "/"; a target of /data/pic.png
    // gets a name like /data/.pic.png.1a2b3c4d.
    const size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // Made with the mode a new file gets (the umask applies); an existing file's mode is kept.
    std::string temporary;
    int fd = -1;
    std::random_device entropy;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(entropy()));
        temporary = folder + "/." + name + "." + suffix;
        // O_EXCL makes the call fail if the name is taken, so no existing file is opened or cut
        // short. Only that failure leads to another random suffix; others, such as a missing
        // folder or no permission, end the attempt at once.
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) return fail(errno);
    }
    if (fd < 0) return fail(EEXIST);
    // The steps run in order and stop at the first failure, so errno on the next line belongs to
    // the step that failed. The mode is set explicitly because the umask shaped it at creation:
    // under umask 022 a new file ends as 0644, while a replaced file of mode 0600 stays 0600.
    // Syncing before the rename keeps the new name from pointing at data not yet stored.
    bool ok = writeAll(fd) && (!exists || fchmod(fd, st.st_mode & 07777) == 0) && fsync(fd) == 0;
    int error = errno;
    // Some file systems report a failed write only at close, so this too has to succeed before the
    // old file is replaced.
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    // Every failure after creation comes through here, so no temporary file is left behind. The
    // saved error is passed on because unlink may change errno.
    if (!ok) {
        unlink(temporary.c_str());
        return fail(error);
    }
    return true;
}

// Serves the main loop (node events included) until `condition` holds or the deadline passes.
template <class Condition> bool RunUntil(Condition condition, double seconds) {
    using Steady = std::chrono::steady_clock;
    const auto deadline =
        Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
    QORunLoop* loop = QORunLoop::mainRunLoop();
    for (;;) {
        TNodeEventHandler::HandleNodeEvents();
        // Tested before the deadline, so even a timeout of 0 serves the node events and checks the
        // condition once.
        if (condition()) return true;
        const double left = std::chrono::duration<double>(deadline - Steady::now()).count();
        if (left <= 0) return false;
        QOAutoreleasePool pool;
        // Each wait is at most 0.05 seconds, so an idle loop still returns to the node events and
        // the condition about twenty times a second. The pool above frees what each turn leaves
        // behind.
        loop->runInMode(kQODefaultRunLoopMode, std::clamp(left, 0.0, 0.05), true);
    }
}

// What was queued by the last turns (the list's redisplay among them).
void Drain() {
    QORunLoop* loop = QORunLoop::mainRunLoop();
    // A turn can queue work for the next one, hence several turns; with a zero limit none of them
    // waits for something new to arrive.
    for (int i = 0; i < 4; ++i) {
        TNodeEventHandler::HandleNodeEvents();
        loop->runInMode(kQODefaultRunLoopMode, 0, false);
    }
}

// The pane in its window, torn down in order when it goes.
class SnapshotPane {
public:
    // Built from the outside in: the layout manager needs the content view, and the container
    // needs the manager, the delegate and the state naming its view style. The AdoptQORef calls
    // take over the reference each new object starts with.
    SnapshotPane(const TRENodeVector& path, TViewStyle style) {
        QOAutoreleasePool pool;
        const QORect content = QOMakeRect(0, 0, kContentWidth, kContentHeight);
        fWindow = AdoptQORef((new QOWindow)
                                 ->initWithContentRect_styleMask_backing_defer(
                                     content, kWindowStyle, QOBackingStoreBuffered, false));
        fWindow->setBackgroundColor(QOColor::whiteColor());
        fContent = AdoptQORef(static_cast<RV_TView*>((new RV_TView)->initWithFrame(content)));
        fWindow->setContentView(fContent);
        fManager = AdoptQORef(
            (new RV_TContainerLayoutManager)
                ->initWithContentView_toolbarBottomAnchor_bottomViewTopAnchor(fContent, nullptr, nullptr));
        fDelegate = AdoptQORef(static_cast<RVPanelSnapshotDelegate*>((new RVPanelSnapshotDelegate)->init()));
        QOMutableDictionary* state = QOMutableDictionary::dictionary();
        state->setObject_forKey(QOString::stringWithUTF8String(StateNameForViewStyle(style)), QOSTR("ViewStyle"));
        fContainer = AdoptQORef((new RV_TBrowserContainerController)
                                    ->initWithWindowState_targetPath_containerLayoutManager_containerDelegate(
                                        state, path, fManager, fDelegate));
        QOView* paneView = fContainer->view();
        paneView->setFrame(content);
        fContent->addSubview(paneView);
        ResizeWithSuperview(paneView, TString("Pane"), kViewEdgeAll);
        fWindow->makeKeyAndOrderFront(nullptr);
    }
    ~SnapshotPane() {
        QOAutoreleasePool pool;
        // This reference keeps the data source alive through the container's teardown, so that its
        // busy state can still be asked for afterwards.
        TQORef<RV_TBrowserViewDataSource> source(fContainer->dataSource());
        fContainer->aboutToTearDown();
        // The data source's workers end on their own; their last callbacks are served here.
        if (source) RunUntil([&] { return !source->isBusy(); }, 10.0);
        fWindow->orderOut(nullptr);
        // Released by hand, ahead of the other members, so that callbacks served by the following
        // Drain still find the window, content view, manager and delegate in place.
        fContainer = nullptr;
        Drain();
    }
    SnapshotPane(const SnapshotPane&) = delete;
    SnapshotPane& operator=(const SnapshotPane&) = delete;

    RV_TBrowserContainerController* container() const { return fContainer.get(); }
    QOWindow* window() const { return fWindow.get(); }

private:
    TQORef<QOWindow> fWindow;
    TQORef<RV_TView> fContent;
    TQORef<RV_TContainerLayoutManager> fManager;
    TQORef<RVPanelSnapshotDelegate> fDelegate;
    TQORef<RV_TBrowserContainerController> fContainer;
};

} // namespace

QOSize PanelSnapshotWindowSize() {
    return QOWindow::frameRectForContentRect_styleMask(QOMakeRect(0, 0, kContentWidth, kContentHeight), kWindowStyle)
        .size;
}

int RunPanelSnapshot(const PanelSnapshotRequest& request, FILE* err) {
    std::string path;
    // Returns before the backend or the library set-up is touched, so there is nothing to undo on
    // this path.
    if (std::optional<std::string> error = CheckPanelFolder(request.folder, path)) {
        std::fprintf(err, "rovan-panel: %s\n", error->c_str());
        return 1;
    }
    const std::string shown = "\"" + PanelPrintable(path) + "\"";

    // The picture is taken from an offscreen window, whatever backend the host chose.
    std::unique_ptr<QOOffscreenBackend> ownBackend;
    QOBackend* previousBackend = nullptr;
    QOOffscreenBackend* backend = QOOffscreenBackend::Current();
    if (!backend) {
        // The earlier backend is remembered only when it is replaced. An offscreen backend that is
        // already current is used as it is and stays current afterwards.
        previousBackend = QOBackend::Current();
        ownBackend = std::make_unique<QOOffscreenBackend>();
        QOBackend::SetCurrent(ownBackend.get());
        backend = ownBackend.get();
    }
    struct CountedSetUp {
        CountedSetUp() { RVRovanViewGutsController::initializeCounted(); }
        ~CountedSetUp() { RVRovanViewGutsController::finalizeCounted(); }
    };
    int status = 0;
    {
        // Declared first in the block so that it is destroyed last: finalizeCounted runs after the
        // pane is torn down, the folder node released and the pool drained.
        CountedSetUp setUp;
        QOAutoreleasePool pool;
        const TRENode folder(TString(path.c_str(), path.size()), kKFURLPOSIXPathStyle, 0);
        if (!folder || !folder.IsContainer()) {
            std::fprintf(err, "rovan-panel: cannot open the folder %s\n", shown.c_str());
            status = 1;
        } else {
            // A picture is taken once: the rows' icons are made as the rows are, on this thread,
            // rather than shown generic first and drawn again when a reader has made them.
            StPVIconFetcherHelper iconsNow;
            SnapshotPane pane(TRENodeVector(folder.GetTargetPath()), request.viewStyle);
            RV_TBrowserContainerController* container = pane.container();
            // The condition holds only once the target is populated, so a slow folder ends in an
            // error and status 1, never in a picture of a half-filled list.
            if (!RunUntil([container] { return container->targetIsPopulated(); }, request.timeoutSeconds)) {
                std::fprintf(err, "rovan-panel: the folder %s was not listed within %g seconds; no snapshot written\n",
                             shown.c_str(), request.timeoutSeconds);
                status = 1;
            } else {
                Drain();
                std::vector<uint8_t> png;
                QOBitmapImageRep* picture = backend->imageOfWindow(pane.window());
                // An empty reason means success. WriteFileWhole fills it on each failure, which is
                // why its result is not looked at; a picture that cannot be made sets it as well
                // and leaves the output file untouched.
                std::string why;
                if (!picture || GXImageCreatePNGData(picture->GXImage(), &png) != kGXErrorNone)
                    why = "the window's picture could not be made";
                else
                    WriteFileWhole(request.file, png, why);
                if (!why.empty()) {
                    std::fprintf(err, "rovan-panel: cannot write the snapshot \"%s\": %s\n",
                                 PanelPrintable(request.file).c_str(), why.c_str());
                    status = 1;
                }
            }
        }
    }
    // Put back after the block above, since tearing down the pane still orders out its window. Our
    // own backend is destroyed only on return, when it is no longer current.
    if (ownBackend) QOBackend::SetCurrent(previousBackend);
    return status;
}
