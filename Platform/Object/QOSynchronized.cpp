#include "Platform/Object/QOSynchronized.h"

QOSynchronized::QOSynchronized(const QOObject* object) {
    if (!object) return;
    fMutex = object->weakControl()->synchronizationMutex();
    if (!fMutex) return;
    // Balanced by the release in the destructor: the lock's storage lives with the object.
    fObject = object->retain();
    fMutex->lock();
}

QOSynchronized::~QOSynchronized() {
    if (!fMutex) return;
    fMutex->unlock();
    fObject->release();
}
