#include "Nodes/TNodeAliasData.h"

#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOData.h"

KFDataRef CreateAliasDataFromNode(const TRENode& node) {
    if (!node) return nullptr;
    KFDataRef alias = nullptr;
    if (NodeCopyAliasHandle(node.GetNodeRef(), &alias, nullptr, 0) != 0 || !alias) {
        if (alias) KFRelease(alias);
        return nullptr;
    }
    KFDataRef flat = CopyAliasDataFromAliasHandle(alias);
    KFRelease(alias); // the record is disposed of in every case
    return flat;
}

KFDataRef CopyAliasDataFromAliasHandle(KFDataRef alias) {
    if (!alias) return nullptr;
    return QOData::newWithBytes(alias->bytes(), alias->length());
}

KFDataRef CopyAliasHandleFromAliasData(KFDataRef data) {
    if (!data || data->length() == 0) return nullptr;
    return QOData::newWithBytes(data->bytes(), data->length());
}
