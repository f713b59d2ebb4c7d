// Files promised by a drag source: the private folder a source writes them into, and the move of
// each finished file from there into the folder the drop names, so that the receiver sees every
// file appear whole under its final name.
//
// A promised name is one path component (not empty, ".", "..", and no "/" or NUL). Only regular
// files move (never links, devices, sockets or folders); a name taken in the destination gives the
// next free "name 2.ext", "name 3.ext", …; the move is a no-replace rename, or across file systems a
// copy under a hidden name, flushed and then renamed into place without replacing, and the source
// file removed. Pure file-system work on descriptors: any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class QOArray;
class QOPasteboard;
class QOURL;

// Whether `name` may be the name of a promised file.
bool QOIsPromisedFileNameAcceptable(std::string_view name);

// Makes a private folder (mode 0700, `mkdtemp`) for a source to write promised files into, under
// `parent` (empty: $XDG_RUNTIME_DIR, else the temporary folder). Answers its path, or empty with
// `error` set to the errno.
std::string QOMakePromiseFolder(const std::string& parent, int* error);

// Moves the file `name` of the folder `sourceDirFd` into `destinationDirFd`, under `name` or the
// first free numbered name. Answers 0 with `placedName` set, or an errno: EINVAL for a name that is
// not one component, EPERM for anything but a regular file, ENOENT when there is none.
int QOMovePromisedFile(int sourceDirFd, const std::string& name, int destinationDirFd, std::string* placedName);

// The promised files a source answered with (absolute paths, from its promised-file URLs), moved
// into the folder `destinationDirFd` in order: each must stand directly in a private promise folder
// (a real folder named exactly as QOMakePromiseFolder names them, of this user, mode 0700), so that a source
// can hand over only what it wrote for the drop. Answers the names placed, in order; a file
// refused or that failed to move is left where it is and counted in `failures`.
std::vector<std::string> QOMovePromisedFilesInto(const std::vector<std::string>& promisedPaths, int destinationDirFd,
                                                 size_t* failures);

// The promised files of a drag's pasteboard, received into the folder `destination`: each item's
// promised-file URL is read (which asks the source to write that file into its private folder
// and answer once it is complete), then the files are moved in as above. Answers the names placed
// (an autoreleased array of strings, in the items' order; empty when nothing arrived). Main thread.
QOArray* QOReceivePromisedFiles(QOPasteboard* pasteboard, QOURL* destination);

// Turns off the no-replace rename, so the copy across file systems runs (tests).
void QOSetPromisedFileRenameOffForTesting(bool off);
