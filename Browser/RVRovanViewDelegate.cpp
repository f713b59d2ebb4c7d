/*
 * Carries the plumbing between a browser view and its host's delegate: item records packed into
 * dictionaries, an answer array decoded by position, and guarded calls to the delegate. A send
 * looks the delegate up from the view, checks that it responds to the selector, keeps delegate and
 * view referenced, and then runs the caller's closure. A false result means the closure did not
 * run or did not finish, so callers need a default for it.
 */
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

#include <algorithm>
#include <string>

QO_DEFINE_PROTOCOL(RVRovanViewDelegate, {})

QODictionary* RVRovanViewItemRecord::copyRecord(QOURL* url, bool isContainer, bool isPackage,
                                                const QOString* pathExtension, uint32_t fileType,
                                                const QOString* typeIdentifier) {
    const QOObject* keys[6] = {QOSTR("cntr"), QOSTR("pkg"), QOSTR("ext"), QOSTR("type"), QOSTR("uti"), QOSTR("url")};
    // Values pair with the keys by index, so both arrays must change together. The URL stays last
    // because a null one is dropped by passing a count of 5 instead of 6; the "url" key is then
    // absent, while a null extension or type identifier still gets an entry holding an empty
    // string.
    const QOObject* values[6] = {QONumber::numberWithBool(isContainer), QONumber::numberWithBool(isPackage),
                                 pathExtension ? pathExtension : QOSTR(""),
                                 QONumber::numberWithUnsignedLongLong(fileType),
                                 typeIdentifier ? typeIdentifier : QOSTR(""), url};
    return QODictionary::newWithObjects_forKeys_count(values, keys, url ? 6 : 5);
}

// Returns exactly recordCount entries, where an empty optional means no usable answer, as distinct
// from false. With 3 records and an array holding a true number and a string, the result is true,
// empty, empty.
std::vector<std::optional<bool>> RVRovanViewEnableAnswers::Read(const QOArray* answers, size_t recordCount) {
    std::vector<std::optional<bool>> result(recordCount);
    if (!answers) return result;
    // Bounds the loop by the shorter side: surplus answers are ignored, and records beyond the
    // array stay empty.
    const size_t known = std::min<size_t>(recordCount, answers->count());
    for (size_t i = 0; i < known; ++i) {
        if (auto* number = qo_cast<QONumber>(answers->objectAtIndex(i))) result[i] = number->boolValue();
    }
    return result;
}

bool RovanViewDelegateRespondsTo(RVRovanView* view, const char* selector) {
    RVRovanViewDelegate* delegate = view ? view->delegate() : nullptr;
    return delegate && delegate->qoObject()->respondsToSelector(QOSel(selector));
}

bool SendToRovanViewDelegate(RVRovanView* view, bool* mark, const char* selector, bool marked,
                             const std::function<void(RVRovanViewDelegate&, RVRovanView*)>& send) {
    if (!view) return false;
    // Held for the length of the send, so a host that drops its delegate from inside the call
    // does not pull it away under us.
    TQORef<QOObject> delegateObject;
    RVRovanViewDelegate* delegate = view->delegate();
    if (!delegate || !delegate->qoObject()->respondsToSelector(QOSel(selector))) return false;
    delegateObject = delegate->qoObject();
    // The closure receives the raw view pointer, so this reference keeps the view alive even if
    // the host releases it during the call.
    TQORef<QOObject> heldView(view);

    const bool previousMark = mark ? *mark : false;
    // An unmarked send leaves the flag as it found it, so one made inside a marked send still runs
    // with the flag true.
    if (marked && mark) *mark = true;
    bool sent = true;
    try {
        send(*delegate, view);
    } catch (const QORaisedException& exception) {
        sent = false;
        QOLogError(QOLogDefault(), std::string("The host's delegate raised an exception from ") + selector + ": " +
                                       exception.what());
    } catch (const std::exception& exception) {
        sent = false;
        QOLogError(QOLogDefault(), std::string("The host's delegate threw from ") + selector + ": " +
                                       exception.what());
    }
    // Placed after the handlers so that it runs on a normal return and after a caught exception
    // alike.
    if (marked && mark) *mark = previousMark;
    return sent;
}
