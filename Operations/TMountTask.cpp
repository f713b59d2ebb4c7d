/*
 * Mounts the volumes of a server URL and reports the outcome once. StartTask sends the request,
 * whose answer reaches MountsCompleted on the main queue; MountCompleted then sorts success from
 * failure. Success starts TMountCompletion, which turns the mount points into nodes on a secondary
 * thread and hands them to MountCompletedCallback on the main thread. Failure and cancelling skip
 * that operation. fCompleted keeps the outcome from being handled twice, and fCompletionHandled
 * marks that the final notification goes out.
 */
#include "Operations/TMountTask.h"

#include "Nodes/TRENodeFactory.h"
#include "Operations/UAlerts.h"
#include "Operations/URLUtils.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/KFCollections.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Shared/ICollator.h"
#include "Shared/TBaseFormatter.h"

#include <string>
#include <utility>

namespace {

// The main table's text for a key, filled with one argument.
TString MountText(const char* key, const TString& a0 = TString::NotProvided()) {
    const TString keyText(key);
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(keyText, LocalizationTable(1)));
    const TString format = text.get() ? TString(text.get()) : keyText;
    const TString& none = TString::NotProvided();
    return TString::WithFormat(format, a0, none, none, none, none);
}

// The URL's text with percent escapes replaced (as it is when they do not decode).
TString UnescapedURLText(KFURLRef url) {
    if (!url) return TString();
    QOAutoreleasePool pool;
    QOString* text = url->absoluteString();
    if (!text) return TString();
    QOString* decoded = QOStringByRemovingPercentEncoding(text);
    return TString(decoded ? decoded : text);
}

void SetBoolean(KFMutableDictionaryRef options, const char* key, bool value) {
    KFDictionarySetValue(options, QOString::stringWithUTF8String(key),
                         value ? kKFBooleanTrue : kKFBooleanFalse);
}

// The statuses no alert tells: success, cancelled, and those the user has been told of already.
bool StatusIsShownAsError(int32_t status) {
    return status != 0 && status != -128 && status != 13 && status != -5000 && status != -1069;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TMountTask

TMountTask::TMountTask(TMakeSharedSteps& steps, KFURLRef url, KFStringRef user, KFStringRef password,
                       bool openURL, MountTaskContext context, const StMEDesc& requestDescriptor)
    : TTask(steps), fURL(url), fUser(user), fPassword(password), fContext(context), fOpenURL(openURL),
      fDisplayDestination(URLUtils::DisplayTextOfURL(url)), fRequestDescriptor(requestDescriptor) {
    // Starting is left to a step because StartTask calls shared_from_this, which cannot work until
    // a shared pointer owns the task.
    steps.emplace_back([this] { StartTask(); });
}

TMountTask::~TMountTask() {
    if (fState == kMounting) {
        if (fRequestID) RemvaneMountURLCancel(*fRequestID);
        fState = kDone;
        fStatus = -128;
    }
}

void TMountTask::StartTask() {
    // This status lasts only for a task without a URL; otherwise the result of the request
    // replaces it.
    fStatus = -50;
    if (!fURL) {
        fState = kDone;
        // A task without a URL never mounts: it is complete at once.
        MountCompleted();
        return;
    }
    QOAutoreleasePool pool;
    TAutoRef<KFMutableDictionaryRef> mountOptions(KFDictionaryCreateMutable(0));
    TAutoRef<KFMutableDictionaryRef> openOptions(KFDictionaryCreateMutable(0));
    // 1024 is the file system's quarantine flag: the mounted volumes get the descriptor's
    // properties.
    const int32_t flags = fRequestDescriptor.descriptorType != kMETypeNull ? 1024 : 0;
    TAutoRef<KFNumberRef> flagsNumber(KFNumberCreate(kKFNumberSInt32Type, &flags));
    KFDictionarySetValue(mountOptions.get(), QOString::stringWithUTF8String("MountFlags"), flagsNumber.get());
    SetBoolean(mountOptions.get(), "AllowSubMounts", true);
    SetBoolean(mountOptions.get(), "SoftMount", true);
    if (fOpenURL) SetBoolean(mountOptions.get(), "OpenURLMount", true);
    SetBoolean(openOptions.get(), "SourceIsRisky", fContext != 1);

    // The callback holds the task weakly, so a pending request does not keep it alive and an
    // answer that comes after its end is dropped.
    const std::weak_ptr<TMountTask> weak = shared_from_this();
    RemvaneRequestID request = 0;
    const int32_t result = RemvaneMountURLAsync(
        fURL.get(), nullptr, fUser.get(), fPassword.get(), openOptions.get(), mountOptions.get(), &request,
        QODispatchQueue::mainQueue(), [weak](int32_t status, RemvaneRequestID id, KFArrayRef mountPoints) {
            if (std::shared_ptr<TMountTask> task = weak.lock()) {
                task->MountsCompleted(status, id, mountPoints);
                // The id is cleared only after MountsCompleted, because MountCompleted reads it to
                // tell a failure that came later from a request refused at once.
                task->fRequestID.reset();
            }
        });
    fStatus = result;
    if (result != 0) {
        fState = kDone;
        // A request refused at once completes the task too, so that it does not keep itself (and
        // its place in the list of tasks) for ever.
        MountCompleted();
        // MountCompleted leaves a failure without notification when the context is neither 0 nor
        // 1, so it is sent here. For 0 and 1 the flag is already set, which prevents a second one.
        if (!fCompletionHandled) {
            fCompletionHandled = true;
            HandleCompletedNotification();
        }
        return;
    }
    fRequestID = request;
    fState = kMounting;
    ShowStatus();
    UpdateStatus();
}

void TMountTask::MountsCompleted(int32_t status, RemvaneRequestID, KFArrayRef mountPoints) {
    fState = kDone;
    // A volume that is already mounted counts as success, so its mount points go through the same
    // completion as new ones.
    fStatus = status == kRemvaneAlreadyMounted ? 0 : status;
    for (const TString& point : AsStringVector(mountPoints))
        fMountPoints.push_back(point);
    MountCompleted();
}

void TMountTask::MountCompleted() {
    if (fCompleted) return;
    fCompleted = true;
    if (fStatus == 0) {
        // The operation holds the task by a shared pointer and so keeps it alive until its second
        // step. fCompletionHandled stays false until then.
        MakeShared<TMountCompletion>(shared_from_this())->PerformAsync();
        return;
    }
    if (fStatus != -128 && fContext != 0 && fContext != 1) return;
    // An id exists only for a request that was accepted, so one refused at once raises no alert
    // from here.
    if (fStatus != -128 && fRequestID) TellLaterFailure();
    fCompletionHandled = true;
    HandleCompletedNotification();
}

void TMountTask::TellLaterFailure() const {
    if (!fShowsLaterFailures || !StatusIsShownAsError(fStatus)) return;
    UAlerts::DisplayStdError(MountText("A20", fDisplayDestination),
                             MountText("A21", TAsSimpleNumber().FormatAsString(fStatus)));
}

void TMountTask::MountCompletedCallback(const std::set<TRENode>& volumes) {
    // Quarantine: the descriptor's bytes as the volumes' properties (none are set on Linux).
    if (const size_t size = MEGetDescDataSize(&fRequestDescriptor); size > 0) {
        std::string bytes(size, '\0');
        if (MEGetDescData(&fRequestDescriptor, bytes.data(), size) == 0) {
            for (const TString& point : fMountPoints) {
                TAutoRef<KFURLRef> folder(KFURLCreateWithFileSystemPath(point, kKFURLPOSIXPathStyle, true));
                if (folder.get()) RemvaneSetVolumeQuarantineProperties(folder.get(), bytes.data(), size);
            }
        }
    }

    // The server URL's path names a folder inside a volume: its first component is the share.
    TString serverPath;
    {
        QOAutoreleasePool pool;
        if (QOString* path = fURL ? fURL->path() : nullptr) serverPath = TString(path);
    }
    // A path "/Share/Docs" becomes "Share/Docs". For a volume named "Share" the loop cuts it to
    // "Docs", which is then looked up inside that volume.
    if (serverPath.GetUniChar(0) == u'/') serverPath = serverPath.SubStringFrom(1);

    for (const TRENode& volume : volumes) {
        TRENode item = volume;
        TString path = serverPath;
        const TString name = volume.Name();
        if (name.Length() > 0 && path.BeginsWith(name, GSystemLocaleCompare())) {
            path = path.SubStringFrom(name.Length());
            if (path.GetUniChar(0) == u'/') path = path.SubStringFrom(1);
        }
        // When the inner path has no node, the volume itself stays the item whose access is
        // checked.
        if (path.Length() > 0)
            if (TRENode inside(path, volume); inside) item = inside;
        bool noAccess = false;
        // Only missing access is told to the user; an item that cannot be browsed for another
        // reason is passed over.
        if (!item.IsBrowseable(false, noAccess) && noAccess) UAlerts::DisplayPermissionError(item);
    }
    fCompletionHandled = true;
    HandleCompletedNotification();
}

// Ends the task in any state with -128. If the outcome has already been handled, MountCompleted
// returns at once, so no second notification follows.
int TMountTask::CancelOperation() {
    if (fState == kMounting) {
        // The id is dropped only when the cancel request succeeds.
        if (fRequestID && RemvaneMountURLCancel(*fRequestID) == 0) fRequestID.reset();
        ShowStatus();
        UpdateStatus();
    }
    fState = kDone;
    fStatus = -128;
    MountCompleted();
    return 0;
}

TString TMountTask::ItemsString() const {
    return MountText("MN1", fDisplayDestination);
}

TString TMountTask::CancelOperationString() const {
    return MountText("MN7");
}

TString TMountTask::GetErrorMessage(int, QOError*, uint32_t, const TRENode&, const TString&,
                                    uint32_t flags) const {
    // The text follows the task's own status; the error values passed in are not used. The URL is
    // unescaped so that the user reads "My Files" and not "My%20Files".
    switch (fStatus) {
    case -5000:
        return MountText("PE77");
    case -43:
        return MountText("PE26.2", UnescapedURLText(fURL.get()));
    case -36:
        return MountText("PE27", UnescapedURLText(fURL.get()));
    default:
        return GetStandardErrorMessage(fStatus, 0, TRENode(), TString(), flags);
    }
}

// ---------------------------------------------------------------------------------------------
// TMountCompletion

TMountCompletion::TMountCompletion(TMakeSharedSteps& steps, std::shared_ptr<TMountTask> task)
    : IAsynchronousOperation(steps), fTask(std::move(task)) {}

bool TMountCompletion::FirstStepOnSecondaryThread() {
    // The volumes node is synchronized before nodes are made from the mount points, so that
    // volumes mounted a moment ago are known. The set keeps one node for a mount point listed
    // twice.
    if (const TRENode volumesNode = TRENodeFactory::Volumes())
        NodeSynchronize(volumesNode.GetNodeRef(), nullptr, 0);
    for (const TString& point : fTask->MountPoints()) {
        const TRENode node(point, kKFURLPOSIXPathStyle, 0);
        // A mount point that gives no node is skipped, so the callback may get fewer volumes than
        // were mounted, or none.
        if (!node) continue;
        node.OpenTLStoreForNode();
        fVolumes.insert(node);
    }
    return true;
}

void TMountCompletion::SecondStepOnMainThread() {
    // The task is let go here, on the main thread: the queue's thread may hold this operation a
    // moment longer.
    const std::shared_ptr<TMountTask> task = std::move(fTask);
    task->MountCompletedCallback(fVolumes);
}
