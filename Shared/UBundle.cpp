#include "Shared/UBundle.h"

#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Shared/Casts.h"

#include <atomic>
#include <cstdlib>

namespace {

constexpr const char* kRovanBundlePath = "/System/Library/CoreServices/Rovan.app";

std::atomic<KFBundleRef> gRovanBundle{nullptr};

// Loaded into the file manager itself, the library ends the process before anyone can use it.
void RovanKitFrameworkMustNotLoadIntoRovanProcess() {
    if (InsideRovanProcess()) std::abort();
}

[[maybe_unused]] const bool kLoadGuard = (RovanKitFrameworkMustNotLoadIntoRovanProcess(), true);

// The entry of the host's information dictionary when it is a non-empty string.
const QOString* NonEmptyInfoString(KFStringRef key) {
    const QOString* s = qo_cast<QOString>(KFBundleGetValueForInfoDictionaryKey(KFBundleGetMainBundle(), key));
    return s && s->length() > 0 ? s : nullptr;
}

} // namespace

KFBundleRef UBundle::Main() {
    return KFBundleGetBundleWithIdentifier(kQORovanKitBundleIdentifier);
}

QOBundle* UBundle::MainQOBundle() {
    return QOBundle::bundleWithIdentifier(kQORovanKitBundleIdentifier);
}

KFBundleRef UBundle::Rovan() {
    if (KFBundleRef cached = gRovanBundle.load(std::memory_order_acquire)) return cached;
    QOAutoreleasePool pool;
    KFURLRef url = QOURL::fileURLWithPath_isDirectory(QOString::stringWithUTF8String(kRovanBundlePath), true);
    KFBundleRef made = KFBundleCreate(url);
    if (!made) return nullptr;
    // Two first calls at once keep one bundle; the other is released.
    KFBundleRef expected = nullptr;
    if (!gRovanBundle.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        KFRelease(made);
        return expected;
    }
    return made;
}

TString UBundle::MainBundleDisplayName() {
    if (const QOString* name = NonEmptyInfoString(kKFBundleDisplayNameKey)) return TString(name);
    if (const QOString* name = NonEmptyInfoString(kKFBundleNameKey)) return TString(name);
    return TString();
}

bool InsideRovanProcess() {
    static const bool sInside = [] {
        KFStringRef identifier = KFBundleGetIdentifier(KFBundleGetMainBundle());
        return identifier && KFEqual(identifier, KFSTR("com.meridane.rovan"));
    }();
    return sInside;
}
