// Names of servers and shares as the network gives them (any bytes): each becomes a node that is
// named by exactly those bytes and shows them as its name, and reaches a URI only as one escaped
// component that decodes back to the bytes.
//
// Input: the first byte is the length of the server's name (at most the rest of the input); the
// name follows, then the share's name (the rest). Both may hold any byte, "/", NUL and newlines
// included.
#include "support/FuzzSupport.h"

#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"

#include <gio/gio.h>

#include <string>

namespace {

constexpr GUriFlags kFlags = GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS);

std::string Unescaped(const char* text) {
    GBytes* bytes = g_uri_unescape_bytes(text, -1, nullptr, nullptr);
    QO_FATAL_CHECK(bytes, "an escaped component does not decode");
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string out(data ? data : "", size);
    g_bytes_unref(bytes);
    return out;
}

void CheckNamed(NodeRef node, const std::string& name) {
    // The name's length first: a name may be longer than any buffer chosen ahead.
    size_t length = 0;
    NodeGetRawName(node, nullptr, 0, &length);
    std::string buffer(length, '\0');
    QO_FATAL_CHECK(NodeGetRawName(node, buffer.data(), buffer.size(), &length) == kNodeNoErr,
                   "a network node has no raw name");
    QO_FATAL_CHECK(std::string(buffer.data(), length) == name, "a network node is not named by its bytes");
    KFStringRef display = nullptr;
    QO_FATAL_CHECK(NodeCopyPropertyAsKFString(node, kNodePropertyDisplayName, &display, nullptr, 0) ==
                           kNodeNoErr &&
                       display,
                   "a network node has no name to show");
    QO_FATAL_CHECK(name.empty() || display->length() > 0, "a network node shows an empty name");
    display->release();
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string&) {
    ns::UseScriptedNetworkForTesting(true);
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 600) return;
    const size_t serverLength = std::min<size_t>(data[0], size - 1);
    const std::string server(reinterpret_cast<const char*>(data + 1), serverLength);
    const std::string share(reinterpret_cast<const char*>(data + 1 + serverLength), size - 1 - serverLength);

    // The URIs: a host and one path component, each decoding back to the bytes.
    const std::string serverURI = ns::ServerURI(server);
    const std::string shareURI = ns::ShareURI(serverURI, share);
    char *scheme = nullptr, *host = nullptr, *path = nullptr, *query = nullptr, *fragment = nullptr;
    QO_FATAL_CHECK(g_uri_split(shareURI.c_str(), kFlags, &scheme, nullptr, &host, nullptr, &path, &query,
                               &fragment, nullptr),
                   "a share's URI does not parse");
    QO_FATAL_CHECK(std::string(scheme) == "smb" && !query && !fragment,
                   "a share's URI has parts of a name's making");
    QO_FATAL_CHECK(Unescaped(host ? host : "") == server, "a server's host is not its name");
    const std::string p = path;
    QO_FATAL_CHECK(p.size() >= 2 && p.front() == '/' && p.back() == '/' && p.find('/', 1) == p.size() - 1,
                   "a share's URI path is not one component");
    QO_FATAL_CHECK(Unescaped(p.substr(1, p.size() - 2).c_str()) == share,
                   "a share's URI does not name the share");
    g_free(scheme);
    g_free(host);
    g_free(path);
    const std::string vnc = ns::ScreenShareURI(server);
    char* vncHost = nullptr;
    QO_FATAL_CHECK(g_uri_split(vnc.c_str(), kFlags, nullptr, nullptr, &vncHost, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
                   "a screen-sharing URI does not parse");
    QO_FATAL_CHECK(Unescaped(vncHost ? vncHost : "") == server, "a screen-sharing URI names another host");
    g_free(vncHost);

    // The nodes: named by the bytes, shown as names.
    ns::ScriptedServer s;
    s.name = server;
    s.shares = {{share, "", 0}};
    NodeRef serverNode = ns::AddServer(s);
    QO_FATAL_CHECK(serverNode, "a server was not added");
    CheckNamed(serverNode, server);
    NodeIteratorRef it = nullptr;
    QO_FATAL_CHECK(NodeNewIterator(serverNode, nullptr, 0, &it) == kNodeNoErr, "a server does not list");
    NodeRef shareNode = NodeIteratorFirst(it);
    QO_FATAL_CHECK(shareNode && !NodeIteratorNext(it), "a server does not list its one share");
    CheckNamed(shareNode, share);
    DisposeNodeIterator(it);
    ns::RemoveServer(server);
}
