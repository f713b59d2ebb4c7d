// Mounting by URL on GIO itself (no server is reached: the URLs are of a scheme nothing mounts)
// and on the stand-in: requests refused at once, completions that arrive once on the main queue
// also for a request made on another thread, GIO's statuses (17 with its folder, the local-folder
// rule), and cancels.
#include "Platform/Mounting/RemvaneMount.h"

#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/RunLoop/QOThread.h"
#include "support/RunLoopSupport.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Completion {
    // Starts at 1, a status that no test here expects, so a completion that never wrote it is
    // noticed.
    int32_t status = 1;
    RemvaneRequestID request = 0;
    std::vector<std::string> mountPoints;
    bool onMainThread = false;
    int calls = 0;
};

RemvaneMountCompletion Recording(Completion& c) {
    return [&c](int32_t status, RemvaneRequestID request, KFArrayRef points) {
        c.status = status;
        c.request = request;
        c.onMainThread = QOIsMainThread();
        ++c.calls;
        // The array may be null, so it is tested before its count is read. Folders are appended,
        // so a second completion would also show as doubled entries.
        for (KFIndex i = 0; points && i < KFArrayGetCount(points); ++i)
            c.mountPoints.emplace_back(
                KFStringGetUTF8CString(static_cast<KFStringRef>(KFArrayGetValueAtIndex(points, i))));
    };
}

KFURLRef URLOf(const char* text) {
    return QOURL::URLWithString(QOString::stringWithUTF8String(text));
}

int32_t Mount(const char* url, Completion& c, RemvaneRequestID* id) {
    // A pool of its own lets this run on a thread that has none. The URL objects may be gone once
    // it drains, while the request is still under way.
    QOAutoreleasePool pool;
    return RemvaneMountURLAsync(URLOf(url), nullptr, nullptr, nullptr, nullptr, nullptr, id,
                                QODispatchQueue::mainQueue(), Recording(c));
}

bool Settled() {
    return RemvanePendingRequestsForTesting() == 0;
}

TEST(MountURL, RequestsRefusedAtOnce) {
    QOAutoreleasePool pool;
    Completion c;
    // Starts at 99, so that the 0 found after the refusal must have been written by the call.
    RemvaneRequestID id = 99;
    KFURLRef server = URLOf("x-rovan-none://host/share");
    EXPECT_EQ(RemvaneMountURLAsync(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &id, nullptr,
                                   Recording(c)),
              -50);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(
        RemvaneMountURLAsync(server, nullptr, nullptr, nullptr, nullptr, nullptr, &id, nullptr, nullptr),
        -50);
    EXPECT_EQ(RemvaneMountURLAsync(server, URLOf("file:///mnt"), nullptr, nullptr, nullptr, nullptr, &id,
                                   nullptr, Recording(c)),
              -50);
    EXPECT_EQ(RemvaneMountURLAsync(server, nullptr, KFSTR("user"), nullptr, nullptr, nullptr, &id, nullptr,
                                   Recording(c)),
              -50);
    EXPECT_EQ(RemvaneMountURLAsync(server, nullptr, nullptr, KFSTR("pw"), nullptr, nullptr, &id, nullptr,
                                   Recording(c)),
              -50);
    EXPECT_EQ(Mount("file:///tmp", c, &id), -50) << "a local folder is no server";
    EXPECT_EQ(Mount("server/share", c, &id), -50) << "no scheme";
    // A completion could arrive only through the main queue, so the queue is emptied before its
    // absence is checked.
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(c.calls, 0) << "a refused request has no completion";
    EXPECT_TRUE(Settled());
    EXPECT_EQ(RemvaneMountURLCancel(12345), -50);
}

TEST(MountURL, GIOAnswersOnceOnTheMainQueueAlsoForARequestOfAnotherThread) {
    Completion here;
    RemvaneRequestID id = 0;
    ASSERT_EQ(Mount("x-rovan-none://host/share", here, &id), 0);
    EXPECT_NE(id, 0u);
    Completion there;
    RemvaneRequestID otherID = 0;
    // The join waits for the request to be made, not for its completion. It also makes otherID and
    // there readable on this thread.
    std::thread([&] { EXPECT_EQ(Mount("x-rovan-none://other/share", there, &otherID), 0); }).join();
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return here.calls && there.calls; }, 30.0));
    // The statuses 0, 17 and -128 mean mounted, already mounted and cancelled, as the table of the
    // next test shows, and 1 is the untouched start value. What remains is a real failure.
    for (const Completion* c : {&here, &there}) {
        // Nothing mounts the scheme: a failure (which one depends on the VFS GIO runs with here).
        EXPECT_TRUE(c->status != 0 && c->status != 17 && c->status != -128 && c->status != 1) << c->status;
        EXPECT_TRUE(c->onMainThread);
        EXPECT_TRUE(c->mountPoints.empty());
    }
    EXPECT_EQ(here.request, id);
    EXPECT_EQ(there.request, otherID);
    // Gives a second completion the chance to arrive before the calls are counted.
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(here.calls + there.calls, 2);
    EXPECT_TRUE(Settled());
    EXPECT_EQ(RemvaneMountURLCancel(id), -50) << "an ended request cannot be cancelled";
}

TEST(MountURL, TheStandInsOutcomesThroughTheLayer) {
    RemvaneUseStandInForTesting(true);
    struct Case {
        const char* name;
        // The value -1 scripts a success. 0 could not, because it is itself a GIO error code,
        // G_IO_ERROR_FAILED.
        int gioError;
        std::vector<std::string> points;
        bool held;
        bool cancel;
        int32_t status;
        std::vector<std::string> reported;
    };
    // A success needs a folder to count: -1 with /run/share gives 0, -1 without a folder gives -4.
    // The last row would have mounted, and its cancel turns that into -128 with no folder
    // reported.
    const Case cases[] = {
        {"mounted", -1, {"/run/share"}, false, false, 0, {"/run/share"}},
        {"already mounted: its folder too",
         G_IO_ERROR_ALREADY_MOUNTED,
         {"/run/share"},
         false,
         false,
         17,
         {"/run/share"}},
        {"mounted without a local folder", -1, {}, false, false, -4, {}},
        {"host not found", G_IO_ERROR_HOST_NOT_FOUND, {}, false, false, -43, {}},
        {"cancelled while held", -1, {"/run/share"}, true, true, -128, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemvaneScriptedServer server;
        server.gioError = c.gioError;
        server.mountPoints = c.points;
        server.held = c.held;
        RemvaneScriptServerForTesting("smb://server/share", server);
        Completion done;
        RemvaneRequestID id = 0;
        ASSERT_EQ(Mount("smb://server/share", done, &id), 0);
        if (c.cancel) {
            // Turning the loop first shows that the server really holds the request, so the cancel
            // meets one still pending. The cancel itself returns 0; the -128 comes with the
            // completion.
            rovantest::DrainMainRunLoop();
            EXPECT_EQ(done.calls, 0) << "held";
            EXPECT_EQ(RemvaneMountURLCancel(id), 0);
        }
        ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return done.calls > 0; }, 30.0));
        rovantest::DrainMainRunLoop();
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.status, c.status);
        EXPECT_EQ(done.mountPoints, c.reported);
        EXPECT_TRUE(Settled());
    }
    // One request is recorded for each of the five cases, the cancelled one included.
    EXPECT_EQ(RemvaneTakeRequestsForTesting().size(), std::size(cases));
    RemvaneUseStandInForTesting(false);
}

} // namespace
