#include "Operations/RV_TFileSystemOperation.h"

QO_DEFINE_CLASS(RV_TFileSystemOperation, QOObject)
QO_END_CLASS

QO_DEFINE_CLASS(RV_TRenameOperation, RV_TFileSystemOperation)
QO_END_CLASS

int32_t RV_TFileSystemOperation::cancelOperation() {
    ++fCancelCount;
    return 0;
}
