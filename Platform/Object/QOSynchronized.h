// The re-entrant lock that belongs to an object: a scope guard that holds the object's own
// recursive mutex from construction to destruction. The mutex is made for the object on first
// use and freed with it; two objects never share one. The guard keeps the object alive while it
// holds the lock, so a scope that drops the last other reference still unlocks safely. A null
// object, or one being deallocated (nothing else can reach it), locks nothing.
#pragma once

#include "Platform/Object/QOObject.h"

#include <mutex>

class QOSynchronized {
public:
    explicit QOSynchronized(const QOObject* object);
    ~QOSynchronized();
    QOSynchronized(const QOSynchronized&) = delete;
    QOSynchronized& operator=(const QOSynchronized&) = delete;

    // The mutex held (null when none is); for tests and diagnostics.
    std::recursive_mutex* mutex() const { return fMutex; }

private:
    const QOObject* fObject = nullptr; // retained while the lock is held
    std::recursive_mutex* fMutex = nullptr;
};
