// File-system operations the views start and may cancel. So far only the cancelling side exists:
// an operation answers 0 to cancelOperation while no node-services operation was started for it.
// Main thread only.
#pragma once

#include "Platform/Object/QOObject.h"

#include <cstdint>

class RV_TFileSystemOperation : public QOObject {
    QO_CLASS(RV_TFileSystemOperation, QOObject)
public:
    RV_TFileSystemOperation* init() { return this; }

    // Cancels the node-services operation when one was started and answers its status; 0 otherwise.
    virtual int32_t cancelOperation();

    // Tests: how many times cancelOperation was sent.
    int _cancelCount() const { return fCancelCount; }

protected:
    ~RV_TFileSystemOperation() override = default;

private:
    int fCancelCount = 0;
};

// The rename the inline name editor gives up when editing ends without a new name.
class RV_TRenameOperation : public RV_TFileSystemOperation {
    QO_CLASS(RV_TRenameOperation, RV_TFileSystemOperation)
public:
    RV_TRenameOperation* init() { return this; }

protected:
    ~RV_TRenameOperation() override = default;
};
