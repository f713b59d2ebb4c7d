// The browse-by-size view on real folders: items of 1 KB to 30 MB listed largest first, an
// excluded folder (and what it holds) dimmed but never a sibling whose name begins alike, the
// host's delegate held weakly, the folder set before and after the view is in a window, settings
// that never reach a real folder, and the commands: reveal (received by the test owning the
// file manager's bus name on a bus of its own), move to the Trash and empty the Trash (a link
// inside the Trash pointing out: its target stays).
#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/ColumnView/RV_TColumnViewController.h"
#include "Browser/RVBrowseBySizeContainerController.h"
#include "Browser/RVBrowseBySizeGutsController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Platform/NodeServices/NodeOperations.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Workspace/QOWorkspace.h"
#include "Public/_RVBrowseBySizeView.h"
#include "support/PrivateBusSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "WindowContainerSupport.h"

namespace {

namespace fs = std::filesystem;

QOURL* SizeURL(const fs::path& path, bool folder = false) {
    return QOURL::fileURLWithPath_isDirectory(QOString::stringWithUTF8String(path.c_str()), folder);
}

// A file of `bytes` bytes (sparse: its size is what is listed).
void MakeSizedFile(const fs::path& path, off_t bytes) {
    fs::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A fatal assertion returns from this helper only and the calling test goes on, so a failed
    // file also shows up later as a missing row.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, bytes), 0);
    ::close(fd);
}

// A host's delegate that counts what it hears.
class RVSizeDelegate : public QOObject, public _RVBrowseBySizeViewDelegate {
    QO_CLASS(RVSizeDelegate, QOObject)
public:
    int changes = 0;
    void browseBySizeViewSelectionDidChange(_RVBrowseBySizeView*) override { ++changes; }
};

QO_DEFINE_CLASS(RVSizeDelegate, QOObject)
QO_ADOPTS(_RVBrowseBySizeViewDelegate)
QO_METHOD(browseBySizeViewSelectionDidChange, "browseBySizeViewSelectionDidChange:")
QO_END_CLASS

// The view in a window of its own.
class SizeWindow {
public:
    // The view is created but not yet put into the window. Tests can so give it a folder,
    // exclusions and a delegate before Show, which is the step that brings the browser into being.
    SizeWindow() {
        fWindow = AdoptQORef((new QOWindow)
                                 ->initWithContentRect_styleMask_backing_defer(
                                     QOMakeRect(100, 100, 700, 500),
                                     QOWindowStyleMaskTitled | QOWindowStyleMaskResizable,
                                     QOBackingStoreBuffered, false));
        // The pixel check looks for the darkest point of a row, so the ground behind the text is
        // fixed to white and does not depend on a default colour.
        fWindow->setBackgroundColor(QOColor::whiteColor());
        fView = AdoptQORef((new _RVBrowseBySizeView)->initWithFrame(QOMakeRect(0, 0, 700, 500)));
    }
    ~SizeWindow() { Close(); }
    void Show() {
        fWindow->contentView()->addSubview(fView.get());
        fView->setFrame(QOMakeRect(0, 0, 700, 500));
        fWindow->makeKeyAndOrderFront(nullptr);
    }
    // The data source is retained first, because it is reached through the view's container and
    // the view is about to go. Its background work is then waited for, up to 30 seconds, so that
    // none runs on into the next test. A second call returns at once; after the first, view() is
    // null and the column helpers must not be used.
    void Close() {
        if (!fView) return;
        RVBrowseBySizeContainerController* container = fView->activeContainer();
        TQORef<RV_TBrowserViewDataSource> source(container ? container->dataSource() : nullptr);
        fView->removeFromSuperview();
        fView = TQORef<_RVBrowseBySizeView>();
        if (source) rovantest::SpinMainRunLoopUntil([&] { return !source->isBusy(); }, 30.0);
        fWindow->orderOut(nullptr);
    }
    _RVBrowseBySizeView* view() const { return fView.get(); }
    QOWindow* window() const { return fWindow.get(); }
    // The folder's column: the last column with a table.
    RV_TColumnViewController* columns() const {
        // Null until the view has been shown, and the helpers below pass that on as a null column,
        // no names or an empty node.
        RVBrowseBySizeContainerController* container = fView->activeContainer();
        return container ? qo_cast<RV_TColumnViewController>(container->browserViewController()) : nullptr;
    }
    RV_TBrowserTableView* folderColumn() const {
        RV_TColumnViewController* controller = columns();
        return controller ? controller->browserTableAt(controller->lastContainerColumn()) : nullptr;
    }
    // Polls until the target is populated, the source is idle and the column has rows, handling
    // node events on each turn. The objects are fetched anew each time, as they may not exist yet
    // at the first poll. An empty folder has no rows, so for one this runs to the time limit and
    // answers false.
    bool WaitPopulated() const {
        const bool done = rovantest::SpinMainRunLoopUntil(
            [this] {
                TNodeEventHandler::HandleNodeEvents();
                RVBrowseBySizeContainerController* container = fView->activeContainer();
                RV_TBrowserViewDataSource* source = container ? container->dataSource() : nullptr;
                RV_TColumnViewController* controller = columns();
                RV_TBrowserTableView* table = folderColumn();
                return source && controller && table && source->containerNodeIsPopulated(controller->target()) &&
                       !source->isBusy() && table->numberOfRows() > 0;
            },
            30.0);
        rovantest::DrainMainRunLoop();
        return done;
    }
    std::vector<std::string> RowNames() const {
        std::vector<std::string> names;
        RV_TBrowserTableView* table = folderColumn();
        for (QOInteger row = 0; table && row < table->numberOfRows(); ++row)
            if (const TRENode& node = table->nodeAtRow(row)) names.push_back(node.Name().c_str());
        return names;
    }
    // Answers an empty node when no row has that name, so a caller that mistypes a name gets no
    // crash here but passes on an empty node.
    TRENode RowNode(const std::string& name) const {
        RV_TBrowserTableView* table = folderColumn();
        for (QOInteger row = 0; table && row < table->numberOfRows(); ++row)
            if (const TRENode& node = table->nodeAtRow(row); node && name == node.Name().c_str()) return node;
        return TRENode();
    }

private:
    TQORef<QOWindow> fWindow;
    TQORef<_RVBrowseBySizeView> fView;
};

class BrowseBySize : public ::testing::Test {
protected:
    // The data directory is moved into the temporary folder, which makes the Trash `data/Trash`
    // there and keeps the commands away from the user's own. The empty mount list leaves no
    // further volumes whose Trash could be looked at.
    void SetUp() override {
        fEnv =
            std::make_unique<rovantest::ScopedEnv>(std::initializer_list<std::pair<const char*, std::string>>{
                {"XDG_DATA_HOME", (fDir / "data").string()}});
        fs::create_directories(fDir / "data");
        ns::SetTrashMountPointsForTesting(std::vector<std::string>{});
    }
    // The list is a process-wide setting that outlives the fixture, so it is taken back here. An
    // absent value lifts the override, while an empty list would still be one.
    void TearDown() override { ns::SetTrashMountPointsForTesting(std::nullopt); }

    // Declared first and so destroyed last: the environment is put back before the folder it
    // points to is removed.
    rovantest::TempDir fDir;
    std::unique_ptr<rovantest::ScopedEnv> fEnv;
    nodetest::CustomNodeReleases fReleases;
};

TEST_F(BrowseBySize, ExcludedFoldersDimThemselvesAndTheirInsidesButNoSiblingThatBeginsAlike) {
    // The three names "b", "bc" and "b.txt" share a beginning, so comparing bare path prefixes
    // would dim all of them once "a/b" is excluded.
    fDir.dir("a/b/c");
    fDir.dir("a/bc");
    fDir.file("a/b.txt");
    TQORef<RVBrowseBySizeGutsController> guts =
        AdoptQORef((new RVBrowseBySizeGutsController)->initWithView(nullptr));
    TQORef<RVBrowseBySizeContainerController> container = AdoptQORef(
        static_cast<RVBrowseBySizeContainerController*>((new RVBrowseBySizeContainerController)->init()));
    struct Case {
        const char* excluded; // as the host gives it
        const char* stored;
        std::vector<std::pair<const char*, bool>> dims;
    };
    const std::string root = fDir.path().string();
    // The stored form ends in exactly one slash, whether or not the host gave one. That slash is
    // what separates the names: "a/bc" does not begin with "a/b/", while "a/b/c" does.
    const Case cases[] = {
        {"a/b", "a/b/", {{"a/b", true}, {"a/b/c", true}, {"a/bc", false}, {"a/b.txt", false}, {"a", false}}},
        {"a/b/", "a/b/", {{"a/b", true}, {"a/b/c", true}, {"a/bc", false}}},
        {"a", "a/", {{"a", true}, {"a/bc", true}, {"a/b/c", true}}},
    };
    for (const Case& c : cases) {
        const std::string given = root + "/" + c.excluded;
        guts->setExcludedURLs(
            QOArray::arrayWithObject(QOURL::fileURLWithPath(QOString::stringWithUTF8String(given.c_str()))));
        // Still 1 in later rounds, so a new list of URLs replaces the old one and is not added to
        // it.
        ASSERT_EQ(guts->excludedPaths().size(), 1u);
        EXPECT_EQ(std::string(guts->excludedPaths()[0].c_str()), root + "/" + c.stored) << c.excluded;
        container->setExcludedPaths(guts->excludedPaths());
        for (const auto& [rel, dimmed] : c.dims) {
            const TRENode node = nodetest::NodeAt(fDir / rel);
            ASSERT_TRUE(node) << rel;
            EXPECT_EQ(container->nodeIsDimmed(node), dimmed) << c.excluded << " → " << rel;
        }
    }
    // The browser refuses renames and duplicates, allows moving to the Trash, never dims by URL.
    EXPECT_FALSE(container->canRenameItems());
    EXPECT_FALSE(container->canDuplicateItems());
    EXPECT_TRUE(container->canMoveItemsToTrash());
    EXPECT_FALSE(container->canClickDimmedNodes());
    // The container was made directly and not by a view, so the test has to tear it down itself.
    container->aboutToTearDown();
}

TEST_F(BrowseBySize, FilesListedLargestFirstWithAnExcludedFolderDimmedAndSettingsOfItsOwn) {
    const fs::path folder = fDir.dir("disk");
    // Given in neither size nor name order. By name the list would begin with fifty-kb.bin, so the
    // expected order can only come from the sizes.
    const std::vector<std::pair<std::string, off_t>> files = {{"one-kb.bin", 1024},
                                                              {"thirty-mb.bin", 30 * 1024 * 1024},
                                                              {"two-mb.bin", 2 * 1024 * 1024},
                                                              {"fifty-kb.bin", 50 * 1024}};
    for (const auto& [name, bytes] : files)
        MakeSizedFile(folder / name, bytes);
    fDir.dir("disk/kept");
    const RV_TNodeViewSettings* before = RV_TNodeViewSettings::settingsForNode(nodetest::NodeAt(folder));
    // The folder's stored sort is read before a browser opens on it and compared again later, to
    // show that the view sorts by settings of its own.
    const TSortBy storedSort = before->sortBy();

    SizeWindow w;
    // The test holds the one reference to the delegate, as setDelegate keeps it weakly; the
    // explicit release further down ends its life.
    RVSizeDelegate* delegate = static_cast<RVSizeDelegate*>((new RVSizeDelegate)->init());
    w.view()->setDelegate(delegate);
    // Exclusions and the folder set before the browser exists apply once it is built.
    w.view()->setExcludedURLs(QOArray::arrayWithObject(SizeURL(folder / "kept", true)));
    w.view()->setDirectoryURL(SizeURL(folder, true));
    EXPECT_EQ(std::string(w.view()->directoryURL()->path()->utf8()), folder.string());
    EXPECT_EQ(w.view()->activeContainer(), nullptr);
    w.Show();
    ASSERT_NE(w.view()->activeContainer(), nullptr);
    ASSERT_TRUE(w.WaitPopulated());
    const std::vector<std::string> names = w.RowNames();
    std::vector<std::string> filesOnly;
    // The folder is left out because its place among the files is not part of what is checked.
    for (const std::string& n : names)
        if (n != "kept") filesOnly.push_back(n);
    EXPECT_EQ(filesOnly,
              (std::vector<std::string>{"thirty-mb.bin", "two-mb.bin", "fifty-kb.bin", "one-kb.bin"}));
    RVBrowseBySizeContainerController* container = w.view()->activeContainer();
    EXPECT_TRUE(container->nodeIsDimmed(w.RowNode("kept")));
    EXPECT_FALSE(container->nodeIsDimmed(w.RowNode("two-mb.bin")));
    RV_TNodeViewSettings* shown = container->viewSettings();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->sortBy(), TSortBy('logs'));
    EXPECT_FALSE(shown->listViewSortOrderAscending());
    EXPECT_EQ(RV_TNodeViewSettings::settingsForNode(nodetest::NodeAt(folder))->sortBy(), storedSort);

    // A second folder after the first move into a window changes nothing shown.
    w.view()->setDirectoryURL(SizeURL(fDir.dir("other"), true));
    // The call is accepted without an error, yet the first folder stays both shown and reported.
    EXPECT_EQ(std::string(w.view()->directoryURL()->path()->utf8()), folder.string());

    // Pixels: the dimmed folder's name is drawn lighter than a file's.
    w.window()->displayIfNeeded();
    QOBitmapImageRep* picture = QOOffscreenBackend::Current()->imageOfWindow(w.window());
    ASSERT_NE(picture, nullptr);
    RV_TBrowserTableView* column = w.folderColumn();
    ASSERT_NE(column, nullptr);
    // Gives the smallest sum of red, green and blue in the row, from 0 for black to 765 for white,
    // so text drawn lighter gives a higher number. The row's rectangle is converted to window
    // coordinates because the picture is of the whole window. A name that has no row gives -1,
    // which the assertions below catch before the two are compared.
    auto darkest = [&](const std::string& name) {
        for (QOInteger row = 0; row < column->numberOfRows(); ++row)
            if (column->nodeAtRow(row) == w.RowNode(name)) {
                const QORect rect = column->convertRect_toView(column->rectOfRow(row), nullptr);
                int least = 255 * 3;
                for (const drawingtest::RGBA& p : drawingtest::RegionPixels(picture, rect))
                    least = std::min(least, p.r + p.g + p.b);
                return least;
            }
        return -1;
    };
    const int dimmedInk = darkest("kept"), plainInk = darkest("two-mb.bin");
    ASSERT_GE(dimmedInk, 0);
    ASSERT_GE(plainInk, 0);
    // The margin of 60 out of 765 is about 20 for each colour channel, so a slight difference in
    // how the edges of letters are drawn is not enough to pass.
    EXPECT_GT(dimmedInk, plainInk + 60);

    // The delegate hears selection changes while it lives; once gone, nothing is sent to it.
    const int heard = delegate->changes;
    {
        QOAutoreleasePool pool; // what the sends borrowed goes with the turn, as in a run loop
        w.columns()->setSelectedNodes_byExtendingSelection(TRENodeVector{w.RowNode("two-mb.bin")}, false);
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return delegate->changes > heard; }, 30.0));
        ASSERT_EQ(w.view()->selectedURLs()->count(), 1u);
    }
    // Drops the last reference, so `delegate` must not be used from here on. The block above has
    // already drained what the sends borrowed; otherwise the object could outlive this line.
    delegate->release();
    EXPECT_EQ(w.view()->delegate(), nullptr);
    w.columns()->setSelectedNodes_byExtendingSelection(TRENodeVector{w.RowNode("one-kb.bin")}, false);
    // There is no delegate left to count changes, so the wait looks at the selected URL itself. It
    // reaching the new file shows that a change with no listener still goes through.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            return std::string(
                       static_cast<QOURL*>(w.view()->selectedURLs()->objectAtIndex(0))->path()->utf8()) ==
                   (folder / "one-kb.bin").string();
        },
        30.0));
}

// The file manager's bus name, owned by the test: the URIs of each ShowItems call.
struct FileManagerStandIn {
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* info = nullptr;
    // Zero means not obtained, which is how both calls report failure; the destructor uses it to
    // undo only what Start achieved.
    guint object = 0, owner = 0;
    bool owned = false;
    std::vector<std::vector<std::string>> calls;

    bool Start() {
        GError* error = nullptr;
        // Asks for the session bus at the moment of the call, so the private bus has to be set up
        // before Start or the name would be requested on another bus.
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!address) return false;
        // A connection of its own rather than the process's shared one. The message-bus flag makes
        // GLib do the opening handshake that gives the connection its unique name, without which
        // no name can be owned.
        connection = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        if (!connection) return false;
        info = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
            "<arg type='as' direction='in'/><arg type='s' direction='in'/></method></interface></node>",
            nullptr);
        static const GDBusInterfaceVTable kVTable = {
            [](GDBusConnection*, const char*, const char*, const char*, const char* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
                // The callbacks capture nothing, as C function pointers require, and get the
                // object through the user data. It must therefore stay at the same address from
                // Start until its destructor.
                auto* self = static_cast<FileManagerStandIn*>(data);
                if (std::string(method) == "ShowItems") {
                    GVariantIter* iter = nullptr;
                    const char* startup = nullptr;
                    // The iterator is allocated and freed below, while the strings are borrowed
                    // from the parameters; emplace_back copies each URI so that it outlives the
                    // message.
                    g_variant_get(parameters, "(as&s)", &iter, &startup);
                    std::vector<std::string> uris;
                    const char* uri = nullptr;
                    while (g_variant_iter_next(iter, "&s", &uri))
                        uris.emplace_back(uri);
                    g_variant_iter_free(iter);
                    self->calls.push_back(uris);
                }
                // Answers whichever method was called, with an empty result, so the caller isn't
                // left waiting for a reply until its timeout.
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr,
            nullptr,
            {nullptr}};
        object = g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                                   info->interfaces[0], &kVTable, this, nullptr, &error);
        // The object is registered before the name is requested, so a call that arrives as soon as
        // the name is owned already finds something to receive it.
        owner = g_bus_own_name_on_connection(
            connection, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const char*, gpointer data) {
                static_cast<FileManagerStandIn*>(data)->owned = true;
            },
            nullptr, this, nullptr);
        // Ownership is reported through the main loop, so it has to be run until the callback has
        // set the flag.
        return object != 0 && rovantest::SpinMainRunLoopUntil([&] { return owned; }, 30.0);
    }
    // The name and the object are given up while the connection they belong to still exists; the
    // connection goes last.
    ~FileManagerStandIn() {
        if (owner) g_bus_unown_name(owner);
        if (object) g_dbus_connection_unregister_object(connection, object);
        if (info) g_dbus_node_info_unref(info);
        if (connection) g_object_unref(connection);
    }
};

TEST_F(BrowseBySize, RevealReachesTheFileManagerAndTrashAndEmptyTrashKeepWhatLinksPointAt) {
    if (rovantest::UsePrivateSessionBus().empty()) GTEST_SKIP() << "no dbus-daemon";
    const fs::path folder = fDir.dir("disk");
    MakeSizedFile(folder / "big.bin", 4 * 1024 * 1024);
    MakeSizedFile(folder / "small.bin", 2048);
    const fs::path outside = fDir.file("outside/keep.txt", "precious");

    SizeWindow w;
    w.view()->setDirectoryURL(SizeURL(folder, true));
    w.Show();
    ASSERT_TRUE(w.WaitPopulated());

    // Nobody owns the file manager's name yet: the request is recorded.
    (void)QOWorkspaceTakeRecordedRequests();
    w.columns()->setSelectedNodes_byExtendingSelection(TRENodeVector{w.RowNode("big.bin")}, false);
    // The selection reaches selectedURLs only after the loop has run, and the commands below act
    // on the selection, so they must wait for it.
    ASSERT_TRUE(
        rovantest::SpinMainRunLoopUntil([&] { return w.view()->selectedURLs()->count() == 1; }, 30.0));
    w.view()->revealSelectionInRovan(nullptr);
    // Taking the requests also empties the record. The later check that it is empty can so show
    // that the second reveal went over the bus instead.
    std::vector<QOWorkspaceRequest> recorded = QOWorkspaceTakeRecordedRequests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].kind, QOWorkspaceRequest::kRevealInFileViewer);

    FileManagerStandIn manager;
    ASSERT_TRUE(manager.Start());
    w.view()->revealSelectionInRovan(nullptr);
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !manager.calls.empty(); }, 30.0));
    ASSERT_EQ(manager.calls[0].size(), 1u);
    EXPECT_EQ(manager.calls[0][0], "file://" + (folder / "big.bin").string());
    EXPECT_TRUE(QOWorkspaceTakeRecordedRequests().empty());

    // Into the test's Trash, on a work queue.
    w.view()->moveSelectionToTrash(nullptr);
    // The move happens off the main thread, so the files may be looked at only once the queue has
    // finished.
    ASSERT_TRUE(QOWorkspaceWaitForQueuedWork(30.0));
    const fs::path trash = fDir / "data/Trash";
    EXPECT_FALSE(fs::exists(folder / "big.bin"));
    EXPECT_TRUE(fs::exists(trash / "files/big.bin"));
    EXPECT_TRUE(fs::exists(trash / "info/big.bin.trashinfo"));

    // A link inside the Trash pointing out, and a folder holding another: emptying removes the
    // links, never what they point at.
    fs::create_symlink(outside, trash / "files/link-out");
    fs::create_directories(trash / "files/folder");
    // A link to a folder, one level down: a removal that followed it while emptying `files/folder`
    // would delete keep.txt, which is checked below along with the target of the first link.
    fs::create_directory_symlink(outside.parent_path(), trash / "files/folder/link-dir");
    w.view()->emptyTrash(nullptr);
    ASSERT_TRUE(QOWorkspaceWaitForQueuedWork(30.0));
    // is_empty throws for a path that doesn't exist, so this also requires the two folders of the
    // Trash to remain.
    EXPECT_TRUE(fs::is_empty(trash / "files"));
    EXPECT_TRUE(fs::is_empty(trash / "info"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(folder / "small.bin"));
    // Any other script is refused.
    TQORef<QOOrvixScript> other =
        AdoptQORef((new QOOrvixScript)->initWithSource(QOSTR("tell app \"Rovan\" to quit")));
    // Null beforehand, so that a value afterwards can only have come from the refused script.
    QODictionary* error = nullptr;
    EXPECT_FALSE(other->executeAndReturnError(&error));
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->objectForKey(QOSTR("QOOrvixScriptErrorNumber")), nullptr);
}

} // namespace
