#include "Shared/ISignpostInterval.h"

ISignpostInterval::ISignpostInterval(QOLogRef log, const char*) : fLog(log) {
    fOpen.max_load_factor(1.0f);
}

QOSignpostID ISignpostInterval::MakeSignpostID(const void* pointer) const {
    return pointer ? QOSignpostIDMakeWithPointer(fLog, pointer) : QOSignpostIDGenerate(fLog);
}

void ISignpostInterval::BeginPriv(QOSignpostID id, const std::function<void(QOLogRef)>& emit) {
    if (!QOSignpostEnabled(fLog) || id == kQOSignpostIDNull) return;
    fOpen.insert(id);
    if (emit) emit(fLog);
}

void ISignpostInterval::EndPriv(QOSignpostID id, const std::function<void(QOLogRef)>& emit) {
    if (!QOSignpostEnabled(fLog) || id == kQOSignpostIDNull) return;
    fOpen.erase(id);
    if (emit) emit(fLog);
}
