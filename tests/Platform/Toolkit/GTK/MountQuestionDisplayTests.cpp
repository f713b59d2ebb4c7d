// The question of a network mount on the private X server: a scripted server asks for a user name
// and a password, the GTK backend's dialog comes up in a window of its own, xdotool (XTEST) types
// the answer and presses Return, and the answer reaches the server's connection (which takes only
// the right password); Escape cancels, and the connection ends with -128.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOString.h"
#include "tests/Platform/Toolkit/GTK/GtkDisplaySupport.h"
#include "tests/support/RunLoopSupport.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

std::string Localized(const char* key) {
    QOString* k = QOString::stringWithUTF8String(key);
    QOString* text = QOBundle::libraryBundle()->localizedStringForKey_value_table(k, k, nullptr);
    return text ? text->utf8() : key;
}

// The mapped toplevel whose title is the mount question's, or null.
GtkWindow* ShownQuestion() {
    const std::string title = Localized("NS_MOUNT_TITLE");
    GListModel* toplevels = gtk_window_get_toplevels();
    GtkWindow* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
        auto* w = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        const char* t = gtk_window_get_title(w);
        if (t && title == t && gtk_widget_get_mapped(GTK_WIDGET(w))) found = w;
        g_object_unref(w);
    }
    return found;
}

// The texts of the dialog's fields, in order (the user name's, then the password's).
void CollectFields(GtkWidget* widget, std::vector<std::string>& out) {
    if (GTK_IS_ENTRY(widget) || GTK_IS_PASSWORD_ENTRY(widget)) {
        out.emplace_back(gtk_editable_get_text(GTK_EDITABLE(widget)));
        return;
    }
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
        CollectFields(c, out);
}

std::vector<std::string> Fields(GtkWindow* dialog) {
    std::vector<std::string> out;
    CollectFields(GTK_WIDGET(dialog), out);
    return out;
}

// The statuses of the server's connection-state changes, from a queue of the test's own.
class StateStatuses {
public:
    explicit StateStatuses(NodeRef server) : fServer(server) {
        fQueue = NodeNewEventQueueWithTickleBlock([](NodeEventQueueRef) {});
        fHandler = NodeNewChangeHandlerOnQueue(
            fQueue,
            [this](NodeEventRef e) {
                NodeEventKind kind = 0;
                OSType property = 0;
                OSStatus status = 0;
                NodeEventGetKind(e, &kind);
                NodeEventGetProperty(e, &property);
                NodeEventGetStatus(e, &status);
                if (kind == kNodeEventChanged && property == kNodePropertyConnectionState) fLast = status;
            },
            0, nullptr);
        NodeRegisterChangeNotification(fServer, fHandler, kNodeNotifyNode);
    }
    ~StateStatuses() {
        NodeUnregisterChangeNotification(fServer, fHandler, kNodeNotifyNode);
        NodeDisposeNotifier(fHandler);
        NodeDisposeEventQueue(fQueue);
    }
    // The last status heard (1 before any), the queue drained first.
    OSStatus last() {
        std::vector<NodeEventRef> taken;
        NodeEventRef e = nullptr;
        while (NodeEventBlockUntilNextEventNew(&e, fQueue)) {
            taken.push_back(e);
            NodeDispatchEvent(e);
        }
        NodeEventsRelease(taken.data(), taken.size());
        return fLast.load();
    }

private:
    NodeRef fServer;
    NodeEventQueueRef fQueue = nullptr;
    NodeChangeHandlerRef fHandler = nullptr;
    std::atomic<OSStatus> fLast{1};
};

int32_t State(NodeRef server) {
    int32_t v = -1;
    GetNodePropertyAsInt32(server, kNodePropertyConnectionState, &v, nullptr, 0);
    return v;
}

std::string User(NodeRef server) {
    KFStringRef s = nullptr;
    if (NodeCopyPropertyAsKFString(server, kNodePropertyServerUserName, &s, nullptr, 0) != kNodeNoErr || !s)
        return "";
    std::string out = s->utf8();
    KFRelease(s);
    return out;
}

class MountQuestionDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtktest::OnPrivateDisplay()) GTEST_SKIP() << "needs the private X server of scripts/run-tests";
        // The backend, which installs the dialog as the node layer's question handler.
        ASSERT_NE(gtktest::Backend(), nullptr);
        ns::UseScriptedNetworkForTesting(true);
    }
    void TearDown() override {
        if (GtkWindow* left = ShownQuestion()) gtk_window_destroy(left);
        ns::DrainNetworkForTesting();
        ns::UseScriptedNetworkForTesting(false);
        ns::TakeNetworkRequestsForTesting();
    }
    // Asks to connect and waits until the dialog is on the screen, painted and focused.
    GtkWindow* Connect(NodeRef server) {
        if (NodeOpenServer(server, nullptr, 0) != kNodeNoErr) return nullptr;
        GtkWindow* dialog = nullptr;
        const bool shown = rovantest::SpinMainRunLoopUntil(
            [&] {
                dialog = ShownQuestion();
                return dialog && gtk_window_is_active(dialog) &&
                       gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(dialog))) != 0;
            },
            30);
        if (!shown) return nullptr;
        gtktest::WaitForPaints(30);
        return dialog;
    }
    static ns::ScriptedServer Server(const std::string& name) {
        ns::ScriptedServer s;
        s.name = name;
        s.takesUserName = true;
        s.connectState = kNodeConnectionUser;
        s.password = "pa55-word";
        return s;
    }
};

TEST_F(MountQuestionDisplay, TheTypedUserAndPasswordConnectAndEscapeCancels) {
    // Typed into the dialog: the user name, Tab, the password, Return.
    NodeRef server = ns::AddServer(Server("files"));
    StateStatuses statuses(server);
    GtkWindow* dialog = Connect(server);
    ASSERT_TRUE(dialog) << "the question's dialog is on the screen";
    gtktest::XPicture picture;
    ASSERT_TRUE(gtktest::CaptureXWindow(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(dialog))),
                                        &picture));
    EXPECT_GT(picture.width, 100);
    ASSERT_EQ(gtktest::Xdotool("type --delay 5 bob"), 0);
    ASSERT_EQ(gtktest::Xdotool("key Tab"), 0);
    ASSERT_EQ(gtktest::Xdotool("type --delay 5 pa55-word"), 0);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            return Fields(dialog) == std::vector<std::string>{"bob", "pa55-word"};
        },
        30));
    ASSERT_EQ(gtktest::Xdotool("key Return"), 0);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return State(server) == kNodeConnectionUser; }, 30))
        << "status " << statuses.last();
    EXPECT_EQ(User(server), "bob");
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([] { return ShownQuestion() == nullptr; }, 30));
    for (const std::string& request : ns::TakeNetworkRequestsForTesting())
        EXPECT_EQ(request.find("pa55"), std::string::npos) << "the password goes nowhere but the answer";

    // Escape: no answer, the connection is cancelled (-128) and nothing changes.
    NodeRef other = ns::AddServer(Server("other"));
    StateStatuses otherStatuses(other);
    dialog = Connect(other);
    ASSERT_TRUE(dialog);
    ASSERT_EQ(gtktest::Xdotool("type --delay 5 eve"), 0);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return Fields(dialog)[0] == "eve"; }, 30));
    ASSERT_EQ(gtktest::Xdotool("key Escape"), 0);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([&] { return otherStatuses.last() != 1; }, 30));
    EXPECT_EQ(otherStatuses.last(), kNodeUserCanceledErr);
    EXPECT_EQ(State(other), kNodeConnectionNone);
    EXPECT_EQ(User(other), "");
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil([] { return ShownQuestion() == nullptr; }, 30));
}

} // namespace
