/*
 * Binds a store to the host's preference domain and forwards the by-key calls to it; with no
 * domain, reads give null and writes do nothing. One shared store is published through an atomic
 * pointer, with a mutex around its creation and its reset. A reset first moves the old store to
 * the retired list, then writes its pending changes.
 */
#include "Platform/Defaults/QOUserDefaults.h"

#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOString.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

QO_DEFINE_CLASS(QOUserDefaults, QOObject)
QO_END_CLASS

namespace {
std::mutex gStandardLock;
std::atomic<QOUserDefaults*> gStandard{nullptr};
// Stores let go by a reset stay alive: callers may still hold the borrowed reference.
std::vector<QOUserDefaults*>* gRetired = nullptr;
} // namespace

QOString* QOUserDefaults::HostDomainName() {
    QOString* identifier = QOBundle::mainBundle()->bundleIdentifier();
    // An empty identifier counts as none; an empty program name gives null.
    if (identifier && identifier->length() != 0) return identifier;
    QOString* program = QOString::stringWithUTF8String(program_invocation_short_name);
    return program && program->length() != 0 ? program : nullptr;
}

QOUserDefaults* QOUserDefaults::init() {
    QOAutoreleasePool pool;
    fDomain = QOPreferencesDomain::domainNamed(HostDomainName());
    return this;
}

QOUserDefaults* QOUserDefaults::standardUserDefaults() {
    if (QOUserDefaults* d = gStandard.load(std::memory_order_acquire)) return d;
    std::lock_guard<std::mutex> l(gStandardLock);
    // Loaded again under the lock, as another thread may have made the store since the first load.
    if (QOUserDefaults* d = gStandard.load(std::memory_order_acquire)) return d;
    QOUserDefaults* d = (new QOUserDefaults)->init();
    gStandard.store(d, std::memory_order_release);
    return d;
}

void QOUserDefaults::resetStandardUserDefaults() {
    QOUserDefaults* d;
    {
        std::lock_guard<std::mutex> l(gStandardLock);
        d = gStandard.exchange(nullptr, std::memory_order_acq_rel);
        if (!d) return;
        if (!gRetired) gRetired = new std::vector<QOUserDefaults*>;
        gRetired->push_back(d);
    }
    // Runs after the lock is released, so a slow write does not hold up standardUserDefaults,
    // which may already be making the next store.
    d->synchronize();
}

QOObject* QOUserDefaults::objectForKey(const QOString* key) {
    return fDomain ? fDomain->objectForKey(key) : nullptr;
}

void QOUserDefaults::setObject_forKey(const QOObject* value, const QOString* key) {
    if (fDomain) fDomain->setObject_forKey(value, key);
}

void QOUserDefaults::removeObjectForKey(const QOString* key) {
    if (fDomain) fDomain->removeObjectForKey(key);
}

bool QOUserDefaults::synchronize() {
    // With no domain there is nothing to write, which counts as success.
    return fDomain ? fDomain->synchronize() : true;
}

void QOUserDefaults::registerDefaults(const QODictionary* registrationDictionary) {
    QOPreferences::RegisterDefaults(registrationDictionary);
}
