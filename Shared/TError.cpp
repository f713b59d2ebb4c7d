/*
 * Turns a held platform error into a status code, texts or an alert. The error's domain decides
 * how its code is read, and an alert prefers the error's own text to the status code.
 */
#include "Shared/TError.h"

#include "Nodes/TRENode.h"
#include "Operations/UAlerts.h"

#include <cerrno>

namespace {

constexpr OSStatus kParamErr = -50;

// The preview service's error domain, whose codes are status codes.
KFStringRef PreviewOpenerDomain() {
    return KFSTR("OVSeamlessOpenerDomain");
}

} // namespace

// Codes are numbered per domain, so a code from an unknown domain is not passed on: it answers
// -50, as does a missing error. A POSIX ENOENT becomes -43, while a code in either status domain
// is returned as it is.
OSStatus TError::AsOSStatus() const {
    KFErrorRef error = fError.get();
    if (!error) return kParamErr;
    KFStringRef domain = error->domain();
    if (!domain) return kParamErr;
    if (KFEqual(domain, kKFErrorDomainOSStatus) || KFEqual(domain, PreviewOpenerDomain()))
        return static_cast<OSStatus>(error->code());
    if (KFEqual(domain, kKFErrorDomainPOSIX)) return TranslateRawPOSIXError(error->code());
    return kParamErr;
}

// Several errors share one status (EPERM and EACCES both give -5000), so the result cannot be
// mapped back. Unlisted numbers give -50, and only 0 gives 0.
OSStatus TError::TranslateRawPOSIXError(long error) const {
    // By name: the numbers of this system are not those of the table's platform (EAGAIN has the
    // number EDEADLK had there, EAUTH does not exist here).
    switch (error) {
    case -1:
        return -36;
    case 0:
        return 0;
    case EPERM:
        return -5000;
    case ENOENT:
        return -43;
    case EIO:
        return -36;
    case EBADF:
        return -51;
    case EDEADLK:
        return -8013;
    case ENOMEM:
        return -41;
    case EACCES:
        return -5000;
    case EBUSY:
        return -47;
    case EEXIST:
        return -48;
    case ENOTDIR:
    case EISDIR:
        return -1407;
    case ENFILE:
        return -41;
    case EMFILE:
        return -42;
    case EFBIG:
        return -1309;
    case ENOSPC:
        return -34;
    case EROFS:
        return -61;
    case ENAMETOOLONG:
        return -37;
    case ENOTEMPTY:
        return -47;
    case EDQUOT:
        return -1425;
    case ECANCELED:
        return -128;
    default:
        return kParamErr;
    }
}

TString TError::Description() const {
    KFErrorRef error = fError.get();
    return error ? TString(error->localizedDescription()) : TString();
}

TString TError::FailureReason() const {
    KFErrorRef error = fError.get();
    return error ? TString(error->localizedFailureReason()) : TString();
}

void TError::DisplayStdError() const {
    DisplayStdError(TRENode::kNilNode);
}

// The node is used only when the description is empty. An empty holder takes that path too, since
// its description is empty, and shows status -50 for the node.
void TError::DisplayStdError(const TRENode& node) const {
    const TString description = Description();
    if (description.Length() > 0) {
        UAlerts::DisplayStdError(description, FailureReason());
        return;
    }
    UAlerts::DisplayStdError(AsOSStatus(), node, false);
}
