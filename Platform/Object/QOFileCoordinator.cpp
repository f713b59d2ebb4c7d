/*
 * Runs the caller's accessor synchronously unless the coordinator was cancelled, in which case an
 * autoreleased error is answered instead. Reads are forwarded to the write path, while the batch
 * call makes its own cancel check. The atomic flag is read once per call, before the accessor, so
 * a cancel that arrives later does not interrupt a running accessor.
 */
#include "Platform/Object/QOFileCoordinator.h"

#include "Platform/Object/QOError.h"
#include "Platform/Object/QOURL.h"

QO_DEFINE_CLASS(QOFileCoordinator, QOObject)
QO_END_CLASS

QOFileCoordinator* QOFileCoordinator::initWithFilePresenter(QOObject*) {
    QOObject::init();
    return this;
}

void QOFileCoordinator::setPurposeIdentifier(QOString* identifier) {
    fPurposeIdentifier = QOStrong<QOString>::Adopt(identifier ? identifier->copyString() : nullptr);
}

void QOFileCoordinator::coordinateWritingItemAtURL_options_error_byAccessor(
    QOURL* url, QOFileCoordinatorWritingOptions, QOError** error,
    const std::function<void(QOURL*)>& accessor) {
    // Cleared first, so that a stale pointer in the caller's variable is not taken for a failure.
    if (error) *error = nullptr;
    long status = 0;
    // Cancel is tested before the URL: a cancelled coordinator given a null URL answers the
    // cancelled status, not -50.
    if (fCancelled.load())
        status = kQOFileCoordinatorCancelledStatus;
    else if (!url)
        status = -50;
    if (status != 0) {
        if (error) *error = QOError::errorWithDomain_code_userInfo(QOOSStatusErrorDomain, status, nullptr);
        return;
    }
    if (accessor) accessor(url);
}

void QOFileCoordinator::coordinateReadingItemAtURL_options_error_byAccessor(
    QOURL* url, QOFileCoordinatorReadingOptions, QOError** error, const std::function<void(QOURL*)>& accessor) {
    // No writer is ever coordinated against on this platform: the same terms as a write.
    coordinateWritingItemAtURL_options_error_byAccessor(url, 0, error, accessor);
}

void QOFileCoordinator::prepareForReadingItemsAtURLs_options_writingItemsAtURLs_options_error_byAccessor(
    QOArray*, QOFileCoordinatorReadingOptions, QOArray*, QOFileCoordinatorWritingOptions, QOError** error,
    const std::function<void(const std::function<void()>& completionHandler)>& accessor) {
    if (error) *error = nullptr;
    if (fCancelled.load()) {
        if (error)
            *error = QOError::errorWithDomain_code_userInfo(QOOSStatusErrorDomain,
                                                             kQOFileCoordinatorCancelledStatus, nullptr);
        return;
    }
    // The completion handler does nothing, since no access is held that it would have to give up.
    if (accessor) accessor([] {});
}
