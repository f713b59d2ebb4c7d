// TError: one error object of the platform (a domain, a code and texts) as a value that converts
// it to the system's status codes, reads its texts and shows the standard alert for it. A
// missing error object is allowed everywhere: its status is -50 and its texts are empty.
#pragma once

#include "Platform/Object/KFTypes.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <cstdint>

class TRENode;

using OSStatus = int32_t;

class TError {
public:
    // Retains and holds the error (null allowed).
    TError(KFErrorRef error = nullptr) : fError(error) {}

    TError& operator=(const TError& other) = default;
    TError& operator=(KFErrorRef error) {
        fError = error;
        return *this;
    }

    KFErrorRef GetErrorRef() const { return fError.get(); }

    // The status code of the error: the code of a status-code error, the translation of a POSIX
    // error, -50 for anything else and for no error.
    OSStatus AsOSStatus() const;
    // A POSIX error number of this system as a status code, by the error's name; -50 for an
    // unmapped number.
    OSStatus TranslateRawPOSIXError(long error) const;

    // The localized description and failure reason; empty without an error object.
    TString Description() const;
    TString FailureReason() const;

    // Queues the standard alert for the error (about a node), from any thread: its description
    // and failure reason when it has a description, else the standard message of its status.
    void DisplayStdError() const;
    void DisplayStdError(const TRENode& node) const;

private:
    TRef<KFErrorRef> fError;
};
