// The change record of the browser data source's change notification: the ordered list of
// change batches (TBVDSChangedPayload.h). A worker step fills it, the main thread reads it while
// the notification is delivered, and it is cleared right afterwards, so observers copy what they
// need during the notification and keep no reference into it. Used by one thread at a time.
#pragma once

#include "Browser/DataSource/TBVDSChangedPayload.h"
#include "Platform/Object/QOObject.h"

#include <cstddef>

class RV_TBVDSChangedNotificationData : public QOObject {
    QO_CLASS(RV_TBVDSChangedNotificationData, QOObject)
public:
    const TDataSourceChangeList& dataSourceChangedList() const { return _dataSourceChangedList; }
    // The producers append their batches here.
    TDataSourceChangeList& mutableDataSourceChangedList() { return _dataSourceChangedList; }
    // No batch at all (a batch counts even when it holds no payload).
    bool isEmpty() const { return _dataSourceChangedList.empty(); }
    unsigned size() const { return static_cast<unsigned>(_dataSourceChangedList.size()); }
    // Destroys every batch.
    void clear();

private:
    TDataSourceChangeList _dataSourceChangedList;
};
