#include "Public/RVRovanViewDelegate.h"

#include "Browser/RVRovanViewDelegateSend.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOException.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "Public/RVRovanView.h"
#include "Shared/Casts.h"

#include <string>

QO_DEFINE_PROTOCOL(RVRovanViewDelegate, {})

QODictionary* RVRovanViewItemRecord::copyRecord(QOURL* url, bool isContainer, bool isPackage,
                                                const QOString* pathExtension, uint32_t fileType,
                                                const QOString* typeIdentifier) {
    (void)url, (void)isContainer, (void)isPackage, (void)pathExtension, (void)fileType, (void)typeIdentifier;
    return nullptr;
}

std::vector<std::optional<bool>> RVRovanViewEnableAnswers::Read(const QOArray* answers, size_t recordCount) {
    (void)answers;
    return std::vector<std::optional<bool>>(recordCount);
}

bool SendToRovanViewDelegate(RVRovanView* view, bool* mark, const char* selector, bool marked,
                             const std::function<void(RVRovanViewDelegate&, RVRovanView*)>& send) {
    (void)view, (void)mark, (void)selector, (void)marked, (void)send;
    return false;
}

bool RovanViewDelegateRespondsTo(RVRovanView* view, const char* selector) {
    (void)view, (void)selector;
    return false;
}
