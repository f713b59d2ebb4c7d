// The desktop's Trash (README.md, "Trash"): the info files and `directorysizes` of a trash, the
// trash an item goes to (the home's, or its own file system's `.Trash/$uid` or `.Trash-$uid`), and
// the two steps the operation engine runs for each record of type 5: an item into its trash, or a
// trashed item back to its recorded place.
//
// Inside the layer (the engine, its tests, the fuzz target of the info files); not part of its
// interface.
#pragma once

#include "Platform/NodeServices/NodeServicesTypes.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

// ---------------------------------------------------------------------------------------------
// Formats

// What an info file records: the item's place (bytes, percent escapes decoded) and its deletion
// date as written.
struct TrashInfo {
    std::string path;
    std::string deletionDate;
};

// Reads an info file: its first group is "[Trash Info]", holding a "Path=" whose escapes decode
// (no NUL) to a non-empty path; a "DeletionDate=" is kept when of the form YYYY-MM-DDThh:mm:ss.
// Nothing when it is not such a file.
std::optional<TrashInfo> ParseTrashInfo(std::string_view bytes);
// The text of an info file for `path` (bytes) deleted at `when` (local time).
std::string TrashInfoText(std::string_view path, time_t when);
// Path bytes percent-encoded as in a URL's path: letters, digits, "-._~" and "/" as they are,
// every other byte %XX.
std::string TrashEncode(std::string_view bytes);
// Whether a recorded place may be put back: absolute in the home's trash; elsewhere relative
// (to the file system's top folder) with no ".." component; the last component a name.
bool TrashPathAllowed(std::string_view path, bool homeTrash);

// One line of a trash's `directorysizes`: the folder's size in bytes, the modification time of its
// info file (seconds), and its name in `files` (bytes).
struct TrashDirectorySize {
    uint64_t size = 0;
    int64_t mtime = 0;
    std::string name;
};
// The lines that parse ("size mtime name", the name percent-encoded and one component); others
// are dropped.
std::vector<TrashDirectorySize> ParseDirectorySizes(std::string_view bytes);
std::string DirectorySizesText(const std::vector<TrashDirectorySize>& entries);

// ---------------------------------------------------------------------------------------------
// The engine's steps

// The trash folders an operation found, by file system, kept for its records (one per operation,
// used by its worker alone).
class TrashFolders {
public:
    TrashFolders();
    ~TrashFolders();

    // Moves the item `name` of the folder `dirFd` (at `dirPath`, bytes) into its trash: the info
    // file made first (O_EXCL, reserving the name; "NAME.2", "NAME.3", … when in use), then the item
    // renamed into `files`; a folder (`folderSize` bytes, else -1) gets its line in
    // `directorysizes`. Answers 0 with the item's path in `outPath`, or the status of the failing
    // step with nothing changed (kNodeTrashUnavailableErr when the item's file system has no
    // trash that can be used).
    OSStatus Trash(int dirFd, const std::string& dirPath, const std::string& name, int64_t folderSize,
                   std::string& outPath);
    // Puts the item `name` of a trash's `files` (the folder `filesFd` at `filesPath`) back to the
    // place its info file records, by a rename that never replaces (kNodeDuplicateNameErr, nothing
    // changed), then removes the info file and its `directorysizes` line. An info file that does
    // not parse, or a place that may not be put back, answers kNodeNoTrashPlaceErr (and is
    // logged). Answers 0 with the item's new path in `outPath`.
    OSStatus PutBack(int filesFd, const std::string& filesPath, const std::string& name,
                     std::string& outPath);

    struct Place;

private:
    Place* PlaceFor(int dirFd, const std::string& dirPath, OSStatus& status);
    std::map<uint64_t, std::unique_ptr<Place>> fPlaces; // by device
};

// Whether `name` in the folder `filesFd` is a trashed item: the folder is the `files` of a trash
// and `info/NAME.trashinfo` is beside it.
bool IsTrashedItem(int filesFd, const std::string& name);

// Whether the trashed item `name` of a trash's `files` (the folder `filesFd` at `filesPath`) can be
// put back: its info file parses and records a place that may be put back.
bool TrashedItemCanBePutBack(int filesFd, const std::string& filesPath, const std::string& name);

// Tests: the local time an info file is stamped with (0: the clock).
void SetTrashTimeForTesting(time_t when);

} // namespace ns
