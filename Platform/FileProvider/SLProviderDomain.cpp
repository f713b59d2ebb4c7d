/*
 * Keeps the state of a provider account and the identifier of an item. The account's two texts are
 * set once in the initialiser and read without a lock, whereas its changeable states all go
 * through one mutex. Direct setters change a state at once; the enable request with a completion
 * does its work later on a global queue and may be refused by a stored error.
 */
#include "Platform/FileProvider/SLProviderDomain.h"

#include "Platform/Object/QOError.h"
#include "Platform/RunLoop/QODispatch.h"

QO_DEFINE_CLASS(SLProviderDomain, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(SLItem, QOObject)
QO_END_CLASS

namespace {
QOStrong<QOString> CopyOf(const QOString* text) {
    return QOStrong<QOString>::Adopt(text ? static_cast<QOString*>(text->copy()) : nullptr);
}
} // namespace

SLProviderDomain::SLProviderDomain() = default;
SLProviderDomain::~SLProviderDomain() = default;

SLProviderDomain* SLProviderDomain::initWithIdentifier_displayName(const QOString* identifier,
                                                                   const QOString* displayName) {
    init();
    // These two fields are read without the lock, so the initialiser must finish before the domain
    // is shared between threads.
    fIdentifier = CopyOf(identifier);
    fDisplayName = CopyOf(displayName);
    return this;
}

bool SLProviderDomain::needsAuthentication() const {
    std::lock_guard lock(fLock);
    return fNeedsAuthentication;
}

bool SLProviderDomain::isEnabled() const {
    std::lock_guard lock(fLock);
    return fEnabled;
}

long SLProviderDomain::disconnectionState() const {
    std::lock_guard lock(fLock);
    return fDisconnectionState;
}

QOString* SLProviderDomain::localizedDisconnectionBannerText() const {
    std::lock_guard lock(fLock);
    return fDisconnectionText.get();
}

bool SLProviderDomain::isMainNimbraDriveDomain() const {
    std::lock_guard lock(fLock);
    return fMainNimbraDriveDomain;
}

void SLProviderDomain::setEnabled_completionHandler(bool enabled,
                                                    std::function<void(QOError* error)> completion) {
    // The block captures this strong reference, which keeps the domain alive until the queued work
    // has run, even if the caller releases it meanwhile.
    QOStrong<SLProviderDomain> self(this);
    QODispatchQueue::globalQueue(kQOQoSClassDefault)
        ->async([self, enabled, completion = std::move(completion)]() {
            QOStrong<QOError> error;
            {
                std::lock_guard lock(self->fLock);
                // Check and change share one lock, so a concurrent setEnableError falls wholly
                // before or after them. The stored error is not used up: it refuses each later
                // request too, until it is set to null.
                error = self->fEnableError;
                if (!error) self->fEnabled = enabled;
            }
            // Called after the lock is released, because the mutex is not recursive and a
            // completion that asks isEnabled would otherwise deadlock.
            if (completion) completion(error.get());
        });
}

void SLProviderDomain::setNeedsAuthentication(bool flag) {
    std::lock_guard lock(fLock);
    fNeedsAuthentication = flag;
}

void SLProviderDomain::setEnabled(bool flag) {
    std::lock_guard lock(fLock);
    fEnabled = flag;
}

void SLProviderDomain::setDisconnectionState(long state) {
    std::lock_guard lock(fLock);
    fDisconnectionState = state;
}

void SLProviderDomain::setLocalizedDisconnectionBannerText(const QOString* text) {
    // The copy is made before locking, so readers don't wait for it.
    QOStrong<QOString> copy = CopyOf(text);
    std::lock_guard lock(fLock);
    fDisconnectionText = std::move(copy);
}

void SLProviderDomain::setMainNimbraDriveDomain(bool flag) {
    std::lock_guard lock(fLock);
    fMainNimbraDriveDomain = flag;
}

void SLProviderDomain::setEnableError(QOError* error) {
    std::lock_guard lock(fLock);
    fEnableError = QOStrong<QOError>(error);
}

SLItem::SLItem() = default;
SLItem::~SLItem() = default;

SLItem* SLItem::initWithItemIdentifier(const QOString* identifier) {
    init();
    fItemIdentifier = CopyOf(identifier);
    return this;
}
