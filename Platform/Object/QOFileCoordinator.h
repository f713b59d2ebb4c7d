// File coordination: a coordinator asks for a coordinated read or write of an item and runs the
// caller's accessor once no other party holds it. No Linux facility coordinates writers across
// processes, and nothing in this process presents files, so no coordinated access ever waits:
// the accessor runs at once on the calling thread, for reading as for writing. A cancel (from any thread) makes every later
// coordination of the coordinator answer a cancelled error without running its accessor.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

#include <atomic>
#include <functional>

class QOArray;
class QOError;
class QOURL;

// Writing options: the platform's bits, kept for callers that pass them.
using QOFileCoordinatorWritingOptions = unsigned long;
enum : QOFileCoordinatorWritingOptions {
    QOFileCoordinatorWritingForDeleting = 1 << 0,
    QOFileCoordinatorWritingForMoving = 1 << 1,
    QOFileCoordinatorWritingForMerging = 1 << 2,
    QOFileCoordinatorWritingForReplacing = 1 << 3,
    QOFileCoordinatorWritingContentIndependentMetadataOnly = 1 << 4,
};

// Reading options: the platform's bits, kept for callers that pass them.
using QOFileCoordinatorReadingOptions = unsigned long;
enum : QOFileCoordinatorReadingOptions {
    QOFileCoordinatorReadingWithoutChanges = 1 << 0,
    QOFileCoordinatorReadingResolvesSymbolicLink = 1 << 1,
    QOFileCoordinatorReadingImmediatelyAvailableMetadataOnly = 1 << 2,
    QOFileCoordinatorReadingForUploading = 1 << 3,
};

// The status of a coordination given up by cancel (the user-cancelled status).
inline constexpr long kQOFileCoordinatorCancelledStatus = -128;

class QOFileCoordinator : public QOObject {
    QO_CLASS(QOFileCoordinator, QOObject)
public:
    // No file presenter is ever registered here; the argument is accepted for callers that pass
    // one (null).
    QOFileCoordinator* initWithFilePresenter(QOObject* presenter);

    // The identifier of the coordinating operation (copied).
    QOString* purposeIdentifier() const { return fPurposeIdentifier.get(); }
    void setPurposeIdentifier(QOString* identifier);

    // Runs `accessor` with the URL at once, unless the coordinator was cancelled: then `*error`
    // (when given) is an error of the status domain with kQOFileCoordinatorCancelledStatus and
    // the accessor does not run. A null URL is refused the same way (-50).
    void coordinateWritingItemAtURL_options_error_byAccessor(QOURL* url,
                                                             QOFileCoordinatorWritingOptions options,
                                                             QOError** error,
                                                             const std::function<void(QOURL*)>& accessor);
    // The reading side, on the same terms: the accessor runs at once with the URL unless the
    // coordinator was cancelled or the URL is null.
    void coordinateReadingItemAtURL_options_error_byAccessor(QOURL* url, QOFileCoordinatorReadingOptions options,
                                                             QOError** error,
                                                             const std::function<void(QOURL*)>& accessor);
    // Prepares a batch of coordinated reads and writes: the accessor runs at once and is handed a
    // completion handler to call when its accesses are done. A cancelled coordinator answers the
    // cancelled error and does not run it. The URL arrays may be null.
    void prepareForReadingItemsAtURLs_options_writingItemsAtURLs_options_error_byAccessor(
        QOArray* readingURLs, QOFileCoordinatorReadingOptions readingOptions, QOArray* writingURLs,
        QOFileCoordinatorWritingOptions writingOptions, QOError** error,
        const std::function<void(const std::function<void()>& completionHandler)>& accessor);
    // Any thread.
    void cancel() { fCancelled.store(true); }
    bool _isCancelled() const { return fCancelled.load(); }

protected:
    ~QOFileCoordinator() override = default;

private:
    QOStrong<QOString> fPurposeIdentifier;
    std::atomic<bool> fCancelled{false};
};
