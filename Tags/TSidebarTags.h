// The sidebar's tags by name, and the tag URLs that a drag of a tag carries: the scheme
// "x-meridane-rovantag" followed by the percent-encoded tag name.
//
// A tag name read from a URL comes from whatever program put the URL on the pasteboard and may
// become a stored tag, so the reading refuses a name that is empty, holds NUL or another control
// character, or is longer than the tag list keeps; every other name is kept as given.
//
// Main thread.
#pragma once

#include "Nodes/TRENode.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <cstdint>

class QOPasteboard;
class QOString;
class QOURL;

// "x-meridane-rovantag"
extern QOString* const kTagURLScheme;

// The tag of that name in the node layer's list of every tag; nil when there is none.
TRENode SidebarNodeForTagName(const TString& name);
// The tag of that name; when there is none, a new tag of that name and colour placed after the tag
// named `after` (at the end when `after` is empty or no tag). Nil for a name a tag URL could not
// give (see TagNameIsAcceptable), or when the layer cannot keep the new tag.
TRENode FindOrCreateSidebarNodeForTagName(const TString& name, int16_t label, const TString& after);

// Whether a name may become a tag: not empty, no control character (NUL included), and no longer
// than the tag list keeps.
bool TagNameIsAcceptable(const TString& name);

// The tag URL a drag carries: only when the pasteboard holds one item whose URL type holds a text
// that parses as a URL of the tag scheme. (A pasteboard here holds one item; several dragged
// URLs stand under the URL type as an array, which is no single tag.) Nil otherwise.
TQORef<QOURL> TagURLForSingleTagOnPasteboard(QOPasteboard* pasteboard);
// The tag URL of a tag name: the scheme, ":", and the name percent-encoded with the characters a
// URL path allows (a space becomes "%20"). Nil for an empty name and for one holding a lone
// surrogate (which has no UTF-8 form).
TQORef<QOURL> TagURLForTagName(const TString& name);
// The tag name of a tag URL: its resource specifier with the percent-encoding removed. Empty for
// no URL, another scheme, a malformed escape, or a name TagNameIsAcceptable refuses.
TString TagNameFromURL(QOURL* url);
