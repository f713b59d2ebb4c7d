// rovan-panel's recent places: the folders of the files the desktop's recently-used list names,
// newest first, for the location pop-up's recent section. The list is the freedesktop
// `$XDG_DATA_HOME/recently-used.xbel`, read with GLib's bookmark-file parser, and only while it is
// under 4 MiB (a larger one gives no places, logged once per process).
#pragma once

#include "Platform/Object/QOArray.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// At most this many places.
inline constexpr size_t kPanelRecentPlacesLimit = 10;
// A list this large or larger is not read.
inline constexpr size_t kPanelRecentPlacesMaxFileBytes = 4u << 20;

// The places of a list's bytes: for the `file://` entries, newest modification first, the folder
// holding each (an absolute path in UTF-8), kept when it exists as a folder and was not taken yet, at most
// kPanelRecentPlacesLimit. Bytes that are no list give none.
std::vector<std::string> PanelRecentPlacesFromBookmarkData(std::string_view bytes);

// The list's file: `$XDG_DATA_HOME/recently-used.xbel` (GLib's user data folder).
std::string PanelRecentlyUsedFilePath();

// The places of the list file at `path`: none when it is missing, unreadable or not under
// kPanelRecentPlacesMaxFileBytes (the last logged once).
std::vector<std::string> PanelRecentPlacesFromFile(const std::string& path);

// The places of the user's list as file URLs (autoreleased), in order; an empty array for none.
QOArray* PanelRecentPlaceURLs();
