// Real drags between a toolkit window and a plain GTK program (rovan-dnd-peer, a file list source
// and target as the desktop's file managers have them) on the private X server, driven by XTEST
// through xdotool: a file dragged from our window arrives in the peer as its URL; files dragged
// from the peer arrive in our window with the action the keys ask (Ctrl copies, Shift moves),
// which the peer sees; a drag let go outside both windows changes nothing; two files promised by
// a second process of ours land in our folder whole, the taken name numbered.
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QODraggingSession.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOPromisedFiles.h"
#include "support/ChildProcess.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Platform/Toolkit/GTK/GtkDisplaySupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

// Runs the display tests of dragging in and out of a toolkit window, with real pointer events and
// a second program on the other side. A fixture keeps a window at the screen's origin whose left
// half starts drags and whose right half takes them; the other program's window goes to x = 500,
// leaving a gap between. Each test starts the other side, waits until it reports ready, sends one
// pointer path per drag, then spins the main run loop until an end is reported. The views only
// record what their callbacks were told, and the tests compare these records with the other side's
// output. The last part runs this test binary's own promise source as the other process, talking
// through a small file.
extern char** environ;

namespace {

// The peer program: started with its arguments, its standard output read line by line.
class DndPeer {
public:
    // Starts the program at once. If the pipe or the spawn fails, fPid stays -1 and nothing is
    // thrown; the failure shows later, when showAt finds no "ready" line and returns false.
    DndPeer(const std::string& title, const std::vector<std::string>& args) : fTitle(title) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Both pipe ends are close-on-exec, but the copy made here as descriptor 1 is not, so the
        // child keeps just its standard output.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<std::string> all = {ROVAN_DND_PEER_PROGRAM, "--title", title};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // These pointers lead into the strings of `all`, which must not change until the spawn has
        // returned.
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&fPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) fPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        fOut = fds[0];
        // With a blocking pipe, lines() would stall the main run loop while the peer is silent,
        // and the drag needs that loop to answer the window system.
        fcntl(fOut, F_SETFL, O_NONBLOCK);
    }
    // Waits for the exit after the signal, so no zombie stays behind and a test that starts peers
    // in turn has the former one gone before the next takes its place.
    ~DndPeer() {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
        if (fOut >= 0) close(fOut);
    }
    // The lines printed so far.
    const std::vector<std::string>& lines() {
        // Drains what the pipe holds now; an empty pipe, a closed one and a failed constructor's
        // descriptor -1 all end the loop.
        char buf[4096];
        ssize_t n;
        while ((n = read(fOut, buf, sizeof buf)) > 0) fPending.append(buf, size_t(n));
        // Only whole lines move to fLines. If a read ends in "drop co", that piece waits in
        // fPending until the rest and its newline come.
        for (size_t nl; (nl = fPending.find('\n')) != std::string::npos;) {
            fLines.push_back(fPending.substr(0, nl));
            fPending.erase(0, nl + 1);
        }
        return fLines;
    }
    // Compares whole lines, so "drop-end 1" is not met by "drop-end 10". Lines are not used up:
    // one printed at any time since the start still counts.
    bool has(const std::string& line) {
        for (const std::string& l : lines())
            if (l == line) return true;
        return false;
    }
    // The match is anchored at the line's start. "drop" therefore covers both the "drop ACTION
    // URI" and the "drop-end COUNT" lines.
    bool hasPrefix(const std::string& prefix) {
        for (const std::string& l : lines())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // Waits until it is mapped and finds its X window; then moves it to (x, y) of the screen.
    bool showAt(int x, int y) {
        // The search by title must wait for this line, which the peer prints when its window is
        // mapped.
        if (!rovantest::SpinMainRunLoopUntil([&] { return hasPrefix("ready"); }, 30)) return false;
        // The name is a regular expression for xdotool: the anchors keep out windows whose titles
        // merely contain this one, and a title must hold no quote or pattern characters. %1 is the
        // first window found.
        if (gtktest::Xdotool("search --sync --name '^" + fTitle + "$' windowmove --sync %1 " + std::to_string(x) +
                             " " + std::to_string(y)) != 0)
            return false;
        return true;
    }

private:
    std::string fTitle;
    // Positive only after a successful spawn. The destructor tests for that because kill with -1
    // would signal every process it may reach.
    pid_t fPid = -1;
    int fOut = -1;
    std::string fPending;
    std::vector<std::string> fLines;
};

// The left half of our window: begins a drag of its file on the first mouseDragged.
class TGtkDndSource : public TGtkFill, public QODraggingSource {
    QO_CLASS(TGtkDndSource, TGtkFill)
public:
    std::string path;
    // Also the guard against a second drag: it is never cleared, so each view starts one drag in
    // its life.
    QOStrong<QODraggingSession> session;
    bool ended = false;
    QODragOperation endedOperation = 12345;
    void mouseDown(QOEvent*) override {}
    void mouseDragged(QOEvent* event) override {
        // More mouseDragged events can follow the one that began the drag; they must not begin
        // another.
        if (session) return;
        QOURL* url = QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str()));
        auto* item = static_cast<QODraggingItem*>((new QODraggingItem)->initWithPasteboardWriter(url)->autorelease());
        item->setDraggingFrame({{10, 10}, {32, 32}});
        session = beginDraggingSessionWithItems_event_source(QOArray::arrayWithObject(item), event, this);
    }
    // Offers all three operations in every context, which leaves the choice to the receiver. The
    // peer prefers copy, so a drag without keys ends as a copy.
    QODragOperation draggingSession_sourceOperationMaskForDraggingContext(QODraggingSession*, QODraggingContext) override {
        return QODragOperationCopy | QODragOperationMove | QODragOperationLink;
    }
    // Both fields are set in one callback on the run loop, so a test that spins until `ended` can
    // read the operation straight after.
    void draggingSession_endedAtPoint_operation(QODraggingSession*, QOPoint, QODragOperation operation) override {
        ended = true;
        endedOperation = operation;
    }
};

// The right half: takes file lists, answering the first of copy, move and link the drag allows.
class TGtkDndTarget : public TGtkFill {
    QO_CLASS(TGtkDndTarget, TGtkFill)
public:
    std::vector<std::string> received;
    QODragOperation performed = 0;
    int entered = 0;
    // The order decides when several bits are set: copy with move gives copy, move with link gives
    // move. A generic offer is answered as a move, and an empty mask refuses the drag. Entering,
    // updating and dropping all use this, so their answers agree for the same mask.
    static QODragOperation Choose(QODraggingInfo* info) {
        const QODragOperation mask = info->draggingSourceOperationMask();
        if (mask & QODragOperationCopy) return QODragOperationCopy;
        if (mask & QODragOperationMove) return QODragOperationMove;
        if (mask & QODragOperationGeneric) return QODragOperationMove;
        if (mask & QODragOperationLink) return QODragOperationLink;
        return QODragOperationNone;
    }
    QODragOperation draggingEntered(QODraggingInfo* info) override {
        entered++;
        return Choose(info);
    }
    QODragOperation draggingUpdated(QODraggingInfo* info) override { return Choose(info); }
    // Items without a file URL are passed over. `received` is not cleared here, so a caller that
    // drops twice must clear it, or the result of an empty second drop would still be true.
    bool performDragOperation(QODraggingInfo* info) override {
        QOArray* items = info->draggingPasteboard()->pasteboardItems();
        for (QOUInteger i = 0; i < items->count(); i++) {
            auto* item = static_cast<QOPasteboardItem*>(items->objectAtIndex(i));
            if (QOString* s = item->stringForType(QOPasteboardTypeFileURL)) received.push_back(s->utf8());
        }
        performed = Choose(info);
        return !received.empty();
    }
};

} // namespace

QO_DEFINE_CLASS(TGtkDndSource, TGtkFill)
QO_ADOPTS(QODraggingSource)
QO_END_CLASS
QO_DEFINE_CLASS(TGtkDndTarget, TGtkFill)
QO_END_CLASS

namespace {

class GtkDndDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp before any view or window exists, yet googletest still calls
        // TearDown, which is why that checks fWindow.
        if (!gtktest::OnPrivateDisplay()) GTEST_SKIP() << "needs the private X server of scripts/run-tests";
        ASSERT_NE(gtktest::Backend(), nullptr);
        toolkittest::ResetApplication();
        QOBackend::SetCurrent(gtktest::Backend());
        fFile = fDir.file("report.txt", "contents");
        fWindow = toolkittest::MakeWindow({{0, 0}, {400, 200}}, QOWindowStyleMaskBorderless);
        fSource = toolkittest::MakeView<TGtkDndSource>({{0, 0}, {200, 200}});
        fSource->path = fFile.string();
        fTarget = toolkittest::MakeView<TGtkDndTarget>({{200, 0}, {200, 200}});
        fTarget->color = {0, 0, 1};
        fTarget->registerForDraggedTypes(QOArray::arrayWithObject(QOPasteboardTypeFileURL));
        fWindow->contentView()->addSubview(fSource);
        fWindow->contentView()->addSubview(fTarget);
        ASSERT_TRUE(gtktest::ShowAndWaitForPaint(fWindow));
        // The window can be moved only once it is shown and has an X window. The tests count on
        // the origin: peers at x = 500 must not overlap it, and fixed screen points must fall
        // outside it.
        ASSERT_EQ(gtktest::Xdotool("windowmove --sync " + std::to_string(gtktest::XWindowOf(fWindow)) + " 0 0"), 0);
    }
    void TearDown() override {
        if (fWindow) fWindow->close();
        toolkittest::ResetApplication();
        QOBackend::SetCurrent(gtktest::Backend());
    }

    // The pointer to a point of our window (screen pixels), or of the screen.
    void OurPoint(QOPoint p, int* x, int* y) { gtktest::XPositionOf(fWindow, p, x, y); }

    // A press at (x0, y0), moves in steps to (x1, y1) with the run loop turning between them (the
    // window system's drag protocol answers each move), and the release; `keys` held throughout.
    void Drag(int x0, int y0, int x1, int y1, const std::string& keys) {
        ASSERT_EQ(gtktest::Xdotool("mousemove --sync " + std::to_string(x0) + " " + std::to_string(y0)), 0);
        rovantest::SpinMainRunLoopFor(0.1);
        // The keys go down before the button and come up after it, so that the modifier is in
        // force at the start, during every move and at the drop.
        if (!keys.empty()) {
            ASSERT_EQ(gtktest::Xdotool("keydown " + keys), 0);
        }
        ASSERT_EQ(gtktest::Xdotool("mousedown 1"), 0);
        rovantest::SpinMainRunLoopFor(0.1);
        // A few pixels at a time past the drag threshold, then across in even steps.
        const double length = std::hypot(double(x1 - x0), double(y1 - y0));
        // Distances in pixels from the press. GTK's default drag threshold is 8, so the third step
        // passes it.
        const double firstSteps[] = {3, 6, 10, 16};
        const int steps = 16;
        for (int i = 1; i <= steps; i++) {
            // Fractions of the way. Steps 1 to 4 use the table, and the other twelve share the
            // rest evenly, ending at exactly 1. For a drag 300 pixels to the left from x = 600,
            // the stops are 597, 594, 590, 584, then about 23.7 pixels apart (560, ...) down to
            // 300. The distance must be over 16 pixels: zero would divide by zero, and a shorter
            // one would overshoot first.
            const double t = i <= 4 ? firstSteps[i - 1] / length
                                    : firstSteps[3] / length + (i - 4) * ((1 - firstSteps[3] / length) / (steps - 4));
            const int x = x0 + int(std::lround((x1 - x0) * t)), y = y0 + int(std::lround((y1 - y0) * t));
            ASSERT_EQ(gtktest::Xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y)), 0);
            rovantest::SpinMainRunLoopFor(0.05);
        }
        // Gives both sides time to agree on the action at the final point before the release makes
        // it count.
        rovantest::SpinMainRunLoopFor(0.3);
        ASSERT_EQ(gtktest::Xdotool("mouseup 1"), 0);
        if (!keys.empty()) {
            ASSERT_EQ(gtktest::Xdotool("keyup " + keys), 0);
        }
    }

    rovantest::TempDir fDir{"rovan-dnd-display"};
    std::filesystem::path fFile;
    QOStrong<QOWindow> fWindow;
    QOStrong<TGtkDndSource> fSource;
    QOStrong<TGtkDndTarget> fTarget;
};

TEST_F(GtkDndDisplay, AFileDraggedFromOurWindowArrivesInThePeerAsItsURL) {
    DndPeer peer("dnd-peer-target", {});
    ASSERT_TRUE(peer.showAt(500, 0));
    int x0 = 0, y0 = 0;
    OurPoint({100, 100}, &x0, &y0);
    // x = 800 is the middle of the peer's right half, which spans 700 to 900.
    Drag(x0, y0, 500 + 300, 100, "");
    const std::string url = "file://" + fFile.string();
    // The peer prints this after the list's "drop" lines, so once it is here the next check needs
    // no wait of its own.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return peer.has("drop-end 1"); }, 30));
    EXPECT_TRUE(peer.has("drop copy " + url)) << (peer.lines().empty() ? "" : peer.lines().back());
    // Our side learns of the end separately from the peer's output, so it gets its own wait.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return fSource->ended; }, 30));
    EXPECT_EQ(fSource->endedOperation, QODragOperationCopy);
    EXPECT_EQ(rovantest::FileContents(fFile), "contents"); // a copy leaves the source as it was
}

TEST_F(GtkDndDisplay, FilesFromThePeerArriveWithTheActionTheKeysAsk) {
    const struct {
        const char* keys;
        const char* action;
        QODragOperation performed;
    } rows[] = {
        {"ctrl", "copy", QODragOperationCopy},
        {"shift", "move", QODragOperationMove},
    };
    const std::string url = "file://" + fFile.string();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keys);
        // The peer is new for each row but the target view is shared; without the reset the first
        // row's URL would still be in the list.
        fTarget->received.clear();
        fTarget->performed = 0;
        DndPeer peer(std::string("dnd-peer-source-") + row.keys, {"--files", url});
        ASSERT_TRUE(peer.showAt(500, 0));
        int x1 = 0, y1 = 0;
        OurPoint({300, 100}, &x1, &y1);
        // x = 600 is the middle of the peer's left half, its drag source.
        Drag(500 + 100, 100, x1, y1, row.keys);
        // Waits for an end with any action, since a cancelled drag prints "drag-end none"; a wrong
        // action then fails at the next line with the line shown, not by running out of time.
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return peer.hasPrefix("drag-end"); }, 30));
        EXPECT_TRUE(peer.has(std::string("drag-end ") + row.action)) << peer.lines().back();
        EXPECT_EQ(fTarget->received, std::vector<std::string>{url});
        EXPECT_EQ(fTarget->performed, row.performed);
    }
}

TEST_F(GtkDndDisplay, ADragLetGoOutsideBothWindowsChangesNothing) {
    DndPeer peer("dnd-peer-outside", {});
    ASSERT_TRUE(peer.showAt(500, 0));
    int x0 = 0, y0 = 0;
    OurPoint({100, 100}, &x0, &y0);
    // Both windows are 200 pixels high, so y = 600 is below them. The straight path leaves our
    // window's lower edge near x = 140, still under the left half, so it never crosses the target
    // that starts at x = 200.
    Drag(x0, y0, 300, 600, "");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return fSource->ended; }, 30));
    EXPECT_EQ(fSource->endedOperation, QODragOperationNone);
    // The next checks are for things that did not happen, so a late line from the peer gets time
    // to arrive first.
    rovantest::SpinMainRunLoopFor(0.2);
    EXPECT_FALSE(peer.hasPrefix("drop"));
    EXPECT_EQ(fTarget->entered, 0);
    EXPECT_EQ(rovantest::FolderListing(fDir.path()), (std::set<std::string>{"report.txt"}));
    EXPECT_EQ(rovantest::FileContents(fFile), "contents");
}

} // namespace

// -- Promises across processes: a second process of ours drags two promised files.

namespace {

// Writes each promised file into its private folder when the drop asks, and answers its URL.
class TGtkDndPromiser : public QOObject, public QOPasteboardItemDataProvider {
    QO_CLASS(TGtkDndPromiser, QOObject)
public:
    std::string folder;
    int written = 0;
    // Fills in the promised URL on request. The file is written and closed before its URL is set,
    // so whoever reads the URL finds it complete; if it can't be opened, no data is set and
    // `written` stays as it was.
    void pasteboard_item_provideDataForType(QOPasteboard* pasteboard, QOPasteboardItem* item, QOString* type) override {
        if (!type->isEqual(QOPasteboardTypeFilePromiseURL)) return;
        // Made at the first request and kept, so both files share one folder.
        if (folder.empty()) folder = QOMakePromiseFolder("", nullptr);
        QOArray* items = pasteboard->pasteboardItems();
        // The item's place on the pasteboard, found by identity, decides the name: place 0 is the
        // first file, anything else the second.
        QOUInteger i = 0;
        while (i < items->count() && items->objectAtIndex(i) != item) i++;
        const std::string name = i == 0 ? "first promised.txt" : "second promised.txt";
        const std::string path = folder + "/" + name;
        FILE* f = std::fopen(path.c_str(), "w");
        if (!f) return;
        // The content is the file's original name, which lets the receiving test tell which
        // promise landed under a changed name.
        std::fputs(name.c_str(), f);
        std::fclose(f);
        written++;
        const std::string url = QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str()))->absoluteString()->utf8();
        item->setData_forType(QOData::dataWithBytes(url.data(), url.size()), type);
    }
};

// Begins a drag of two promised files on its first mouseDragged.
class TGtkDndPromiseSource : public TGtkFill, public QODraggingSource {
    QO_CLASS(TGtkDndPromiseSource, TGtkFill)
public:
    // Adopt takes over the reference that `new` created, so the promiser lives as long as this
    // view and its count can be read after the drag.
    QOStrong<TGtkDndPromiser> promiser = QOStrong<TGtkDndPromiser>::Adopt(new TGtkDndPromiser);
    QOStrong<QODraggingSession> session;
    bool ended = false;
    QODragOperation endedOperation = 12345;
    void mouseDown(QOEvent*) override {}
    void mouseDragged(QOEvent* event) override {
        if (session) return;
        std::vector<const QOObject*> items;
        for (int i = 0; i < 2; i++) {
            QOPasteboardItem* item = static_cast<QOPasteboardItem*>((new QOPasteboardItem)->autorelease());
            item->setString_forType(QOSTR("public.plain-text"), QOPasteboardTypeFilePromiseContent);
            // The content type above is set at once, but the URL is only announced: the promiser
            // is asked for it later, and no file exists until then.
            item->setDataProvider_forTypes(promiser.get(), QOArray::arrayWithObject(QOPasteboardTypeFilePromiseURL));
            auto* dragging = static_cast<QODraggingItem*>((new QODraggingItem)->initWithPasteboardWriter(item)->autorelease());
            // Places the two images one below or above the other, at y = 10 and y = 50.
            dragging->setDraggingFrame({{10, 10 + 40.0 * i}, {32, 32}});
            items.push_back(dragging);
        }
        session = beginDraggingSessionWithItems_event_source(QOArray::arrayWithObjects_count(items.data(), items.size()),
                                                             event, this);
    }
    QODragOperation draggingSession_sourceOperationMaskForDraggingContext(QODraggingSession*, QODraggingContext) override {
        // Copy is the sole operation offered, so a successful drag can end in nothing else.
        return QODragOperationCopy;
    }
    void draggingSession_endedAtPoint_operation(QODraggingSession*, QOPoint, QODragOperation operation) override {
        ended = true;
        endedOperation = operation;
    }
};

// Takes promised files into its folder at the drop.
class TGtkDndPromiseTarget : public TGtkFill {
    QO_CLASS(TGtkDndPromiseTarget, TGtkFill)
public:
    std::string folder;
    std::vector<std::string> names;
    // The masked value is itself the answer: copy if the source allows it, otherwise zero, which
    // refuses the drag.
    QODragOperation draggingEntered(QODraggingInfo* info) override { return info->draggingSourceOperationMask() & QODragOperationCopy; }
    QODragOperation draggingUpdated(QODraggingInfo* info) override { return draggingEntered(info); }
    bool performDragOperation(QODraggingInfo* info) override {
        // Returns the names the files have after landing, which can differ from the promised ones.
        // The loop allows for a null result, which leaves `names` empty and reports the drop as
        // failed.
        QOArray* got = info->namesOfPromisedFilesDroppedAtDestination(
            QOURL::fileURLWithPath(QOString::stringWithUTF8String(folder.c_str())));
        for (QOUInteger i = 0; got && i < got->count(); i++)
            names.push_back(static_cast<QOString*>(got->objectAtIndex(i))->utf8());
        return !names.empty();
    }
};

} // namespace

QO_DEFINE_CLASS(TGtkDndPromiser, QOObject)
QO_ADOPTS(QOPasteboardItemDataProvider)
QO_END_CLASS
QO_DEFINE_CLASS(TGtkDndPromiseSource, TGtkFill)
QO_ADOPTS(QODraggingSource)
QO_END_CLASS
QO_DEFINE_CLASS(TGtkDndPromiseTarget, TGtkFill)
QO_END_CLASS

namespace {

// The second process: its window at (500, 0) (or at ROVAN_GTKDND_X) with the promise source; it
// writes "ready", then "ended OPERATION" once its drag ends. The chooser's display tests start it
// as their other program of ours.
TEST(GtkDndDisplayRole, PromisesTwoFiles) {
    const char* out = std::getenv("ROVAN_GTKDND_OUT");
    // In an ordinary run these variables are unset and the test is skipped; only a parent test
    // that sets both makes it play its role.
    if (!std::getenv("ROVAN_GTKDND_ROLE") || !out) GTEST_SKIP() << "the promise source's process";
    ASSERT_NE(gtktest::Backend(), nullptr);
    QOBackend::SetCurrent(gtktest::Backend());
    auto window = toolkittest::MakeWindow({{0, 0}, {200, 200}}, QOWindowStyleMaskBorderless);
    auto source = toolkittest::MakeView<TGtkDndPromiseSource>({{0, 0}, {200, 200}});
    window->contentView()->addSubview(source);
    ASSERT_TRUE(gtktest::ShowAndWaitForPaint(window));
    const char* x = std::getenv("ROVAN_GTKDND_X");
    // An unset or empty variable means 500; text that is not a number becomes 0 through atoi.
    const std::string place = x && *x ? std::to_string(std::atoi(x)) : std::string("500");
    ASSERT_EQ(gtktest::Xdotool("windowmove --sync " + std::to_string(gtktest::XWindowOf(window)) + " " + place + " 0"), 0);
    ASSERT_TRUE(gtktest::WaitForPaints());
    // Comes last, after the move and the paint, because the parent presses the button as soon as
    // it reads this.
    gtktest::WriteFile(out, "ready");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return source->ended; }, 90));
    // The parent compares the whole text: one copy drag with both files written gives "ended 1
    // written 2".
    gtktest::WriteFile(out, "ended " + std::to_string(source->endedOperation) + " written " +
                                std::to_string(source->promiser->written));
    window->close();
}

TEST_F(GtkDndDisplay, TwoFilesPromisedByAnotherProcessOfOursLandInTheFolder) {
    rovantest::TempDir landing{"rovan-dnd-landing"};
    // Occupies the first promised name, so that the landing has to choose another.
    landing.file("first promised.txt", "already here");
    auto target = toolkittest::MakeView<TGtkDndPromiseTarget>({{200, 0}, {200, 200}});
    target->folder = landing.path().string();
    target->registerForDraggedTypes(QOArray::arrayWithObject(QOPasteboardTypeFilePromiseURL));
    // The new target takes the same place in the window, so the fixture's file URL target has to
    // go or the two would overlap.
    fTarget->removeFromSuperview();
    fWindow->contentView()->addSubview(target);
    const std::string out = gtktest::TempPath("rovan-dnd-promiser");
    // The filter makes the child run only the promise source's test, and the second variable names
    // the file through which it reports.
    rovantest::ChildProcess child("ROVAN_GTKDND_ROLE", "promiser",
                                  {{"GTEST_FILTER", "GtkDndDisplayRole.PromisesTwoFiles"}, {"ROVAN_GTKDND_OUT", out}});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return gtktest::ReadFile(out) == "ready"; }, 30));
    int x1 = 0, y1 = 0;
    OurPoint({300, 100}, &x1, &y1);
    Drag(500 + 100, 100, x1, y1, "");
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return gtktest::ReadFile(out).rfind("ended", 0) == 0; }, 60));
    // 1 is the copy operation, the only one that source offers.
    EXPECT_EQ(gtktest::ReadFile(out), "ended 1 written 2");
    EXPECT_EQ(target->names, (std::vector<std::string>{"first promised 2.txt", "second promised.txt"}));
    EXPECT_EQ(rovantest::FolderListing(landing.path()),
              (std::set<std::string>{"first promised.txt", "first promised 2.txt", "second promised.txt"}));
    // The renamed file holds the text the promiser wrote, its original name, and not the "already
    // here" of the file that had the name before.
    EXPECT_EQ(rovantest::FileContents(landing / "first promised 2.txt"), "first promised.txt");
    // Exit status 0 means that the child's own assertions held too.
    EXPECT_EQ(child.wait(30), 0);
}

} // namespace
