/*
 * Keeps an atomic count of holders, raised by a disable and lowered by an enable, but not below
 * zero.
 */
#include "Platform/Defaults/QOProcessInfo.h"

QO_DEFINE_CLASS(QOProcessInfo, QOObject)
QO_END_CLASS

QOProcessInfo* QOProcessInfo::processInfo() {
    static QOProcessInfo* const sInfo = [] {
        auto* info = new QOProcessInfo;
        info->makeImmortal();
        return info;
    }();
    return sInfo;
}

void QOProcessInfo::disableSuddenTermination() {
    fDisableCount.fetch_add(1, std::memory_order_acq_rel);
}

void QOProcessInfo::enableSuddenTermination() {
    long count = fDisableCount.load(std::memory_order_acquire);
    // A failed exchange reloads count, so the test against zero runs again on the fresh value.
    while (count > 0 && !fDisableCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
    }
}
