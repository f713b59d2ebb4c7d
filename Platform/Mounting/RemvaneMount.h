// Mounting a file server by its URL: one asynchronous request per URL, cancellable, whose
// completion reports a status and the local folders of the mounts it made or found. See
// Platform/Mounting/README.md.
//
// Backed by GIO (`g_file_mount_enclosing_volume` with a cancellable); its calls run and complete
// on the main context. The questions a server asks go to the mount operation the window backend
// supplies; without one (no display) a server asking for a password answers -128. A stand-in
// (below) replaces the server side for tests.
#pragma once

#include "Platform/Object/KFTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QODispatchQueue;
typedef struct _GMountOperation GMountOperation;

// A request's identifier; 0 is none.
using RemvaneRequestID = uint64_t;

enum : int32_t {
    kRemvaneAlreadyMounted = 17,     // the server's share was mounted already (its folder reported)
    kRemvaneNoLocalFolderErr = -4,   // mounted, but without a local folder to browse it through
    kRemvaneIOErr = -36,             // any other failure of the mount
    kRemvaneServerNotFoundErr = -43, // no such server or share
    kRemvaneParamErr = -50,          // not a URL GIO can mount, an argument not taken, no request
    kRemvaneCancelledErr = -128,     // cancelled, or a question left unanswered
    kRemvaneAccessDeniedErr = -5000, // the server refused the user
};

// The completion: the status, the request it ends, and the POSIX paths of the mounts' local
// folders (an array of strings; empty on failure). Called once per accepted request, on the queue
// the request named.
using RemvaneMountCompletion =
    std::function<void(int32_t status, RemvaneRequestID request, KFArrayRef mountPoints)>;

// Mounts the server of `url` (any URL GIO can mount: "smb://host/share", "sftp://host/path", ...).
// Answers 0 when the request is under way (its identifier in `*requestID`, the completion to
// come), else the status of a request refused at once (no completion then):
// - -50 for a null URL or completion, a URL without a scheme, a file URL, a mount path (the
//   folder is the backend's), a user name or password (the supplied mount operation asks for them);
// - the options are read as given: mount options "MountFlags" (a 32-bit number), "AllowSubMounts",
//   "SoftMount", "OpenURLMount" and open option "SourceIsRisky" (booleans). GIO takes none of
//   them (no quarantine, no sub-mount or soft-mount choice here); they are kept with the request.
int32_t RemvaneMountURLAsync(KFURLRef url, KFURLRef mountPath, KFStringRef user, KFStringRef password,
                             KFMutableDictionaryRef openOptions, KFMutableDictionaryRef mountOptions,
                             RemvaneRequestID* requestID, QODispatchQueue* queue,
                             RemvaneMountCompletion completion);

// Cancels a request still under way: 0, and its completion follows with -128 (or with the
// outcome that had already arrived); -50 for a request that is unknown or has ended.
int32_t RemvaneMountURLCancel(RemvaneRequestID requestID);

// The mount operation of each request: the provider answers a new one (owned by the caller) or
// null. The window backend installs one (GTK's own credentials dialog); null removes it.
using RemvaneMountOperationProvider = std::function<GMountOperation*()>;
void RemvaneSetMountOperationProvider(RemvaneMountOperationProvider provider);

// Quarantine properties from their bytes, set on the volume at a folder URL. Linux has no
// quarantine: nothing is set, and the answer is -4.
int32_t RemvaneSetVolumeQuarantineProperties(KFURLRef volumeURL, const void* bytes, size_t length);

// -- The stand-in for tests: the server side of every request, while it is on.

struct RemvaneScriptedServer {
    int gioError = -1;                    // the mount's GIO error code (G_IO_ERROR_*); -1 none
    std::vector<std::string> mountPoints; // the local folders its mount reports (empty: none)
    bool asksPassword = false;            // asks the mount operation for a password first
    std::string password;                 // the one password it takes
    bool held = false;                    // completes only at RemvaneFinishHeldMountForTesting
};

// What a request passed, as the stand-in saw it.
struct RemvaneRecordedRequest {
    std::string url;
    uint32_t mountFlags = 0;
    bool allowSubMounts = false, softMount = false, openURLMount = false, sourceIsRisky = false;
    bool hadMountOperation = false;
};

// On: every request goes to the scripted server of its URL's text instead of GIO (an unscripted
// URL answers as a server that cannot be found). Off: GIO again, the scripts and records gone.
void RemvaneUseStandInForTesting(bool on);
void RemvaneScriptServerForTesting(const std::string& urlText, const RemvaneScriptedServer& server);
// Completes the held requests of a URL as scripted; answers how many there were.
int RemvaneFinishHeldMountForTesting(const std::string& urlText);
// The requests since the last call, oldest first.
std::vector<RemvaneRecordedRequest> RemvaneTakeRequestsForTesting();
// The requests under way.
size_t RemvanePendingRequestsForTesting();
