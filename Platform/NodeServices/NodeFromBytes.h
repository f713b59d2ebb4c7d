// Nodes named by bytes as drops hand them over: a file URL's text, or a path's bytes, made into
// a node without an intermediate URL object (a drop may name a hundred thousand items).
#pragma once

#include "Platform/NodeServices/NodeServicesTypes.h"

#include <string_view>

// The node of a file URL given as its text: the node NodeCopyFromURL gives for the URL the text
// parses to (null when there is none: a text that is no URL, of another host, a malformed escape
// or an escaped NUL). A plain "file:///" text of URL characters is decoded directly; any other
// text is parsed as a URL first.
NodeRef NodeCopyFromFileURLText(std::string_view text);
// The node of an absolute path given as its bytes (any bytes but NUL; symbolic links inside the
// path followed, a final one the link itself); null for a relative path or none there.
NodeRef NodeCopyFromPathBytes(std::string_view path);
