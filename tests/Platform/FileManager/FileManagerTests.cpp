// The file manager stand-in: started by the bus of the test's own when an event is addressed to
// it, performing each request on real folders, never replacing, and refusing what is not a
// request of local file URLs.
#include "Platform/Events/MEEvents.h"
#include "Platform/FileManager/FMRequests.h"

#include "support/PrivateBusSupport.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using rovantest::FolderListing;

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// contents can be read as soon as this returns.
void WriteFile(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

namespace {

struct OwnedDesc : MEDesc {
    OwnedDesc() { MEInitializeDesc(this); }
    ~OwnedDesc() { MEDisposeDesc(this); }
    // A copy would share the handle, and both destructors would dispose of it.
    OwnedDesc(const OwnedDesc&) = delete;
};

std::string URL(const fs::path& path) {
    // The test's names need no escaping but the space.
    std::string out = "file://";
    for (char c : path.string())
        out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}

// One URL is put as a bare descriptor, any other number as a list, so requests are tried in both
// forms. The type is set through MECreateDesc because MECreateFileURLDesc refuses other schemes,
// and a test below needs such a URL labelled as a file URL.
void PutURLs(MEDesc* event, MEKeyword keyword, const std::vector<std::string>& urls) {
    OwnedDesc desc;
    if (urls.size() == 1) {
        MECreateDesc(kMETypeFileURL, urls[0].data(), urls[0].size(), &desc);
    } else {
        MECreateList(&desc);
        for (const std::string& url : urls) {
            OwnedDesc item;
            MECreateDesc(kMETypeFileURL, url.data(), url.size(), &item);
            MEAppendDesc(&desc, &item);
        }
    }
    MEPutParamDesc(event, keyword, &desc);
}

void PutBoolean(MEDesc* event, MEKeyword keyword, bool value) {
    OwnedDesc desc;
    MECreateBooleanDesc(value, &desc);
    MEPutParamDesc(event, keyword, &desc);
}

// The default pid only fills the target of events handed straight to FMPerformEvent; an event that
// is really sent needs the receiver's pid.
void MakeEvent(MEDesc* event, MEEventClass c, MEEventID id, int32_t pid = 1) {
    OwnedDesc target;
    MECreateProcessDesc(pid, &target);
    MECreateEvent(c, id, &target, kMEAutoGenerateReturnID, kMEAnyTransactionID, event);
}

class FileManagerRequests : public ::testing::Test {
protected:
    void SetUp() override {
        fDir.file("src/a.txt", "a");
        fDir.file("src/b.txt", "b");
        fDir.dir("dst");
        // Takes the name of a source item in advance, so that copying or moving a.txt here meets a
        // conflict.
        fDir.file("dst/a.txt", "existing");
        // Failure messages are kept as "summary | body" in fSaid, so tests can check both whether
        // something was said and its words.
        FMSetFailureSinkForTesting([this](const std::string& summary, const std::string& body) {
            fSaid.push_back(summary + " | " + body);
        });
    }
    // The sink holds a pointer to this fixture, so it is removed before the fixture is destroyed.
    void TearDown() override { FMSetFailureSinkForTesting({}); }

    rovantest::TempDir fDir;
    std::vector<std::string> fSaid;
};

TEST_F(FileManagerRequests, CopiesMovesAndDuplicatesNeverReplace) {
    {
        // The steps of this test build on one another: each expected listing includes what the
        // earlier requests left behind.
        OwnedDesc copy;
        MakeEvent(&copy, 'core', 'clon');
        PutURLs(&copy, kMEKeyDirectObject, {URL(fDir / "src/a.txt"), URL(fDir / "src/b.txt")});
        PutURLs(&copy, 'insh', {URL(fDir / "dst")});
        EXPECT_EQ(FMPerformEvent(copy), 0);
    }
    // a.txt was taken in dst, so the copy became "a 2.txt", while b.txt was free and kept its
    // name.
    EXPECT_EQ(FolderListing(fDir / "dst"), (std::set<std::string>{"a.txt", "a 2.txt", "b.txt"}));
    EXPECT_EQ(rovantest::FileContents(fDir / "dst/a.txt"), "existing");
    EXPECT_EQ(rovantest::FileContents(fDir / "dst/a 2.txt"), "a");
    EXPECT_EQ(FolderListing(fDir / "src"), (std::set<std::string>{"a.txt", "b.txt"}));
    {
        // Without 'insh': a duplicate beside the item.
        OwnedDesc duplicate;
        MakeEvent(&duplicate, 'core', 'clon');
        PutURLs(&duplicate, kMEKeyDirectObject, {URL(fDir / "src/a.txt")});
        EXPECT_EQ(FMPerformEvent(duplicate), 0);
    }
    // The copy is numbered against its own folder, so it is "a 2.txt" here whatever dst already
    // holds.
    EXPECT_EQ(FolderListing(fDir / "src"), (std::set<std::string>{"a.txt", "a 2.txt", "b.txt"}));
    {
        // A placement is accepted and not applied.
        OwnedDesc move, placement;
        MakeEvent(&move, 'core', 'move');
        PutURLs(&move, kMEKeyDirectObject, {URL(fDir / "src/a.txt")});
        PutURLs(&move, 'insh', {URL(fDir / "dst")});
        PutBoolean(&move, 'lrdy', true);
        PutBoolean(&move, 'rmfl', false);
        MECreateList(&placement);
        MEPutParamDesc(&move, 'pplt', &placement);
        EXPECT_EQ(FMPerformEvent(move), 0);
    }
    EXPECT_EQ(FolderListing(fDir / "src"), (std::set<std::string>{"a 2.txt", "b.txt"}));
    // Both "a.txt" and "a 2.txt" were taken by now, so the moved item gets the next free number,
    // 3.
    EXPECT_EQ(FolderListing(fDir / "dst"), (std::set<std::string>{"a.txt", "a 2.txt", "a 3.txt", "b.txt"}));
    EXPECT_EQ(rovantest::FileContents(fDir / "dst/a 3.txt"), "a");
    EXPECT_TRUE(fSaid.empty());
}

TEST_F(FileManagerRequests, DeletingAtOnceNeverFollowsALink) {
    fDir.dir("kept");
    fDir.file("kept/inside.txt", "x");
    // The link points to a folder outside src, so a deletion that went through it would show in
    // the listing of kept.
    fDir.symlink("src/link", fDir / "kept");
    OwnedDesc remove;
    MakeEvent(&remove, 'core', 'delo');
    PutURLs(&remove, kMEKeyDirectObject, {URL(fDir / "src/link"), URL(fDir / "src/b.txt")});
    // 'immd' set to true asks for removal on the spot; the next test sets it to false and finds
    // its items in the Trash.
    PutBoolean(&remove, 'immd', true);
    EXPECT_EQ(FMPerformEvent(remove), 0);
    EXPECT_EQ(FolderListing(fDir / "src"), (std::set<std::string>{"a.txt"}));
    // The link itself is gone from src, but the folder it pointed to still has its file.
    EXPECT_EQ(FolderListing(fDir / "kept"), (std::set<std::string>{"inside.txt"}));
}

// To the Trash of the home (the items beside the home's data folder, on its file system), and
// back again: a trashed item asked to the Trash again goes back to its place.
TEST_F(FileManagerRequests, ToTheTrashAndBack) {
    // The test run has to set this variable, since a path cannot be made from a null pointer.
    const fs::path data = std::getenv("XDG_DATA_HOME");
    const fs::path folder = data.parent_path() / "trash-requests";
    fs::create_directories(folder);
    WriteFile(folder / "a.txt", "first");
    // The one request serves both directions: what it does depends on whether the item's path lies
    // inside the Trash.
    auto trash = [&](const fs::path& item) {
        OwnedDesc remove;
        MakeEvent(&remove, 'core', 'delo');
        PutURLs(&remove, kMEKeyDirectObject, {URL(item)});
        PutBoolean(&remove, 'lrdy', true);
        PutBoolean(&remove, 'rmfl', false);
        PutBoolean(&remove, 'immd', false);
        return FMPerformEvent(remove);
    };
    ASSERT_EQ(trash(folder / "a.txt"), 0);
    // The same name again with other contents, so the Trash has to keep two items that were both
    // called a.txt.
    WriteFile(folder / "a.txt", "second");
    ASSERT_EQ(trash(folder / "a.txt"), 0);
    EXPECT_TRUE(FolderListing(folder).empty());
    const std::set<std::string> files = FolderListing(data / "Trash/files");
    // The exact count relies on a Trash that was empty when the test began.
    ASSERT_EQ(files.size(), 2u);
    // Each trashed item has a record of its own in info beside its data in files.
    EXPECT_EQ(FolderListing(data / "Trash/info").size(), 2u);
    // The first one back, from the Trash's own folder.
    const std::string first =
        rovantest::FileContents(data / "Trash/files/a.txt") == "first" ? "a.txt" : *files.rbegin();
    // The request names no destination, so the original folder must come from what the Trash
    // recorded. The item was picked by its contents because one of the two has been renamed.
    ASSERT_EQ(trash(data / "Trash/files" / first), 0);
    // The item is called a.txt again, whatever name it had in the Trash.
    EXPECT_EQ(FolderListing(folder), (std::set<std::string>{"a.txt"}));
    EXPECT_EQ(rovantest::FileContents(folder / "a.txt"), "first");
    // Only the item asked for came back; the other is still there.
    EXPECT_EQ(FolderListing(data / "Trash/files").size(), 1u);
    EXPECT_TRUE(fSaid.empty());
}

// Requests with parameters of the wrong types, URLs that are not local files, and unknown
// events: nothing happens, and a failed request is said.
TEST_F(FileManagerRequests, BadRequestsDoNothing) {
    const std::string a = URL(fDir / "src/a.txt");
    // The same existing file as the URL above but as plain text, so a request is refused for the
    // form of its parameter and not for a missing file.
    const std::string path = (fDir / "src/a.txt").string();
    // fill adds the parameters to an event the loop has already made, and said tells whether a
    // failure message is expected beside the status.
    struct Case {
        const char* what;
        MEEventClass c;
        MEEventID id;
        std::function<void(MEDesc*)> fill;
        int32_t status;
        bool said;
    };
    // In these rows -1700 goes with a parameter of the wrong type or number, -43 with an item that
    // is absent or not a local file, -1701 with a missing parameter and -1708 with an event that
    // is not handled.
    const Case cases[] = {
        {"a path string as the items", 'core', 'delo',
         [&](MEDesc* e) {
             OwnedDesc text;
             MECreateDesc(kMETypeUTF8Text, path.data(), path.size(), &text);
             MEPutParamDesc(e, kMEKeyDirectObject, &text);
             // Deletion at once makes a wrongly accepted request visible, as a.txt would be
             // missing from src.
             PutBoolean(e, 'immd', true);
         },
         -1700, true},
        {"a list holding a path string", 'core', 'delo',
         [&](MEDesc* e) {
             OwnedDesc list, url, text;
             MECreateList(&list);
             MECreateDesc(kMETypeFileURL, a.data(), a.size(), &url);
             MECreateDesc(kMETypeUTF8Text, path.data(), path.size(), &text);
             // The valid item comes first, so the whole list has to be checked before anything is
             // deleted; working item by item would remove a.txt before reaching the text.
             MEAppendDesc(&list, &url);
             MEAppendDesc(&list, &text);
             MEPutParamDesc(e, kMEKeyDirectObject, &list);
             PutBoolean(e, 'immd', true);
         },
         -1700, true},
        {"'immd' that is not a boolean", 'core', 'delo',
         [&](MEDesc* e) {
             PutURLs(e, kMEKeyDirectObject, {a});
             OwnedDesc number;
             // An integer 1 is not taken for true, as coercing it to a boolean fails.
             const int32_t one = 1;
             MECreateDesc(kMETypeSInt32, &one, sizeof one, &number);
             MEPutParamDesc(e, 'immd', &number);
         },
         -1700, true},
        {"a file URL of another machine", 'core', 'delo',
         [&](MEDesc* e) {
             // The path does exist on this machine, so ignoring the host would delete the local
             // file.
             PutURLs(e, kMEKeyDirectObject, {"file://elsewhere.example" + path});
             PutBoolean(e, 'immd', true);
         },
         -43, true},
        {"a URL of another scheme", 'core', 'clon',
         [&](MEDesc* e) {
             // Again an existing path, here under localhost, so only the scheme can be the reason
             // for the refusal.
             PutURLs(e, kMEKeyDirectObject, {"sftp://localhost" + path});
             PutURLs(e, 'insh', {URL(fDir / "dst")});
         },
         -43, true},
        {"a move without a destination", 'core', 'move',
         [&](MEDesc* e) { PutURLs(e, kMEKeyDirectObject, {a}); }, -1701, true},
        {"two destinations", 'core', 'clon',
         [&](MEDesc* e) {
             PutURLs(e, kMEKeyDirectObject, {a});
             // Both folders exist, so the request fails because there are two of them and not
             // because one is missing.
             PutURLs(e, 'insh', {URL(fDir / "dst"), URL(fDir / "src")});
         },
         -1700, true},
        {"an item that is not there", 'core', 'clon',
         [&](MEDesc* e) {
             PutURLs(e, kMEKeyDirectObject, {URL(fDir / "src/gone.txt")});
             PutURLs(e, 'insh', {URL(fDir / "dst")});
         },
         -43, true},
        {"a download: nothing to do", 'aevt', 'dwnl', [&](MEDesc* e) { PutURLs(e, kMEKeyDirectObject, {a}); },
         0, false},
        {"an event of another id", 'core', 'open', [&](MEDesc* e) { PutURLs(e, kMEKeyDirectObject, {a}); },
         -1708, false},
    };
    // Taken once before the loop, because no row may change either folder; a change made by one
    // row would also fail the rows after it.
    const auto src = FolderListing(fDir / "src");
    const auto dst = FolderListing(fDir / "dst");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each row, so the count below belongs to that row alone.
        fSaid.clear();
        OwnedDesc event;
        MakeEvent(&event, c.c, c.id);
        c.fill(&event);
        EXPECT_EQ(FMPerformEvent(event), c.status);
        EXPECT_EQ(FolderListing(fDir / "src"), src);
        EXPECT_EQ(FolderListing(fDir / "dst"), dst);
        // A failed request is told exactly once, while the download and the unhandled event stay
        // silent, even though the latter returns an error.
        EXPECT_EQ(fSaid.size(), c.said ? 1u : 0u);
    }
    // What is said names the request and the status.
    fSaid.clear();
    OwnedDesc event;
    MakeEvent(&event, 'core', 'clon');
    PutURLs(&event, kMEKeyDirectObject, {URL(fDir / "src/gone.txt")});
    PutURLs(&event, 'insh', {URL(fDir / "dst")});
    // The status of this same request is already checked in the table; only the words matter here.
    FMPerformEvent(event);
    ASSERT_EQ(fSaid.size(), 1u);
    EXPECT_EQ(fSaid[0], "The file manager couldn’t copy the items. | The request failed with error -43.");
}

// A failed request is told through the desktop's notification service where it runs: here one of
// the test's own on its bus, recording what it is told.
TEST(FileManagerNotifications, AFailureIsToldToTheNotificationService) {
    if (rovantest::UsePrivateSessionBus(ROVAN_TEST_SERVICES_DIR).empty()) GTEST_SKIP() << "no dbus-daemon";
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    // GDBus checks incoming calls against this description, so its argument types have to agree
    // with the format string in the handler and with the reply.
    static const char* xml = "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
                             "<arg type='s' direction='in'/><arg type='u' direction='in'/>"
                             "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
                             "<arg type='s' direction='in'/><arg type='as' direction='in'/>"
                             "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
                             "<arg type='u' direction='out'/></method></interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    std::vector<std::string> told;
    GDBusInterfaceVTable vtable = {};
    // The lambda captures nothing, because it has to convert to a C function pointer; the vector
    // reaches it as user data.
    vtable.method_call = [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        guint32 replaces = 0;
        // The strings are borrowed from parameters and are copied into the vector before the
        // handler returns. The null pointers skip the last three arguments.
        g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, nullptr,
                      nullptr, nullptr);
        static_cast<std::vector<std::string>*>(data)->push_back(std::string(app) + " | " + summary + " | " +
                                                                body);
        // The call has to be answered with the declared type, one unsigned number; the value 1 is
        // not checked.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
    };
    // Registered before the name is requested, so whoever finds the name also finds the object.
    const guint object = g_dbus_connection_register_object(
        bus, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, &told, nullptr, nullptr);
    ASSERT_NE(object, 0u);
    bool owned = false;
    const guint name = g_bus_own_name_on_connection(
        bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) { *static_cast<bool*>(data) = true; }, nullptr,
        &owned, nullptr);
    // Without this wait the failure could be reported before the service has its name.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return owned; }, 30));

    // The request's name selects the words about the Trash, and the status appears as it is in the
    // body.
    FMReportFailure("RequestTrash", -50);
    // The handler runs on this process's main loop, so nothing is recorded until the loop is run.
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return !told.empty(); }, 30));
    EXPECT_EQ(told,
              std::vector<std::string>{"rovan-file-manager | The file manager couldn’t move the items to the "
                                       "Trash. | The request failed with error -50."});
    // The name and the object go while owned and told still exist, since their callbacks hold
    // pointers to them.
    g_bus_unown_name(name);
    g_dbus_connection_unregister_object(bus, object);
    g_dbus_node_info_unref(info);
    g_object_unref(bus);
}

// The program itself, started by the bus when the library looks for the file manager.
TEST(FileManagerProgram, StartedByTheBusItPerformsEventsInOrder) {
    if (rovantest::UsePrivateSessionBus(ROVAN_TEST_SERVICES_DIR).empty())
        GTEST_SKIP() << "no bus of the test's own that starts the stand-in";
    rovantest::TempDir dir;
    dir.file("src/a.txt", "a");
    dir.file("src/b.txt", "b");
    dir.dir("dst");

    // The lookup itself makes the bus start the program, so there is a pid without the test
    // launching anything.
    const std::vector<int32_t> pids = MECopyRunningApplicationPIDs("com.meridane.rovan");
    ASSERT_EQ(pids.size(), 1u) << "the stand-in was not started by the bus";
    // The receiver is a separate process, so its work can be seen only through the folders.
    EXPECT_NE(pids[0], int32_t(getpid()));

    // Returns the status of sending, not of the request. An empty into leaves out the destination,
    // and a deletion is made immediate so that it does not go to the Trash.
    auto send = [&](MEEventID id, const std::vector<std::string>& items, const std::string& into) {
        OwnedDesc event, reply;
        MakeEvent(&event, 'core', id, pids[0]);
        PutURLs(&event, kMEKeyDirectObject, items);
        if (!into.empty()) PutURLs(&event, 'insh', {into});
        if (id == 'delo') PutBoolean(&event, 'immd', true);
        return MESendEvent(&event, &reply, kMENoReply, kMEDefaultTimeout);
    };
    // A request of the wrong type first, then real ones: once the last is done, so are those
    // before it, and the first did nothing.
    {
        OwnedDesc bad, reply;
        MakeEvent(&bad, 'core', 'delo', pids[0]);
        // A file that no later request touches, so its survival shows that this one did nothing.
        const std::string path = (dir / "src/b.txt").string();
        OwnedDesc text;
        MECreateDesc(kMETypeUTF8Text, path.data(), path.size(), &text);
        MEPutParamDesc(&bad, kMEKeyDirectObject, &text);
        PutBoolean(&bad, 'immd', true);
        // Sending succeeds although the request will be refused, as no reply tells the sender of
        // the outcome.
        EXPECT_EQ(MESendEvent(&bad, &reply, kMENoReply, kMEDefaultTimeout), 0);
    }
    EXPECT_EQ(send('clon', {URL(dir / "src/a.txt")}, URL(dir / "dst")), 0);
    // The names prove the order: the copy takes "a.txt" first and the move then becomes "a 2.txt".
    // Had the move run first, the copy would have found no source.
    EXPECT_EQ(send('move', {URL(dir / "src/a.txt")}, URL(dir / "dst")), 0);
    // Polls the folder instead of waiting for a callback, since the other process announces
    // nothing to this one.
    ASSERT_TRUE(rovantest::WaitUntil(
        [&] {
            return FolderListing(dir / "dst") == std::set<std::string>{"a.txt", "a 2.txt"};
        },
        30));
    // a.txt was moved away and b.txt is still there, so the badly typed deletion had no effect.
    EXPECT_EQ(FolderListing(dir / "src"), (std::set<std::string>{"b.txt"}));
    EXPECT_EQ(send('delo', {URL(dir / "dst/a 2.txt")}, ""), 0);
    ASSERT_TRUE(rovantest::WaitUntil(
        [&] { return FolderListing(dir / "dst") == std::set<std::string>{"a.txt"}; }, 30));

    // It is the running one that is found again, not a second.
    EXPECT_EQ(MECopyRunningApplicationPIDs("com.meridane.rovan"), pids);
}

} // namespace
