/*
 * Sets the permission for making icons and later puts back the value it displaced.
 */
#include "ItemInfo/StIconFetcherHelper.h"

#include "Nodes/TRENode.h"

StIconFetcherHelper::StIconFetcherHelper(bool allow)
    : fPrevious(TRENode::AllowIconFetchingOnMainThread(allow)) {}

StIconFetcherHelper::~StIconFetcherHelper() {
    TRENode::AllowIconFetchingOnMainThread(fPrevious);
}
