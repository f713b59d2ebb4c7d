/*
 * Registers the change record's class and empties its batch list.
 */
#include "Browser/DataSource/RV_TBVDSChangedNotificationData.h"

QO_DEFINE_CLASS(RV_TBVDSChangedNotificationData, QOObject)
QO_END_CLASS

void RV_TBVDSChangedNotificationData::clear() {
    _dataSourceChangedList.clear();
}
