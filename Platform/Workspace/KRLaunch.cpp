/*
 * Finds the default application of a URL and opens URLs through GIO, or through a test handler
 * when one is set. Both lookups first pass the URL through the same text check, so a null or
 * schemeless URL is refused before GIO or the handler sees it. The handler is the one piece of
 * shared state; it sits behind a mutex and is copied out before it is called.
 */
#include "Platform/Workspace/KRLaunch.h"

#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <gio/gio.h>

#include <mutex>
#include <utility>

namespace {

// The test handler and the mutex that guards it; an empty handler means that URLs go to GIO.
struct OpenURLHook {
    std::mutex lock;
    KROpenURLHandler handler;
};

// Created on first use, which the language makes safe between threads, and never deleted, so a
// call made while the process is ending still finds a live mutex.
OpenURLHook& TheOpenURLHook() {
    static OpenURLHook* const sHook = new OpenURLHook; // used until the process ends
    return *sHook;
}

// The URL's absolute text when it has a scheme, else empty.
std::string TextWithScheme(KFURLRef url) {
    // Empty text stands for every kind of refusal here: a null URL, a missing or empty scheme, no
    // absolute text, or a NUL inside it. Callers therefore need to test for emptiness alone.
    if (!url) return {};
    QOString* scheme = url->scheme();
    QOString* text = url->absoluteString();
    if (!scheme || scheme->length() == 0 || !text) return {};
    std::string uri = text->utf8();
    // The text is later passed on as a C string, which would end at an embedded NUL and open a
    // shorter, different URL.
    if (uri.find('\0') != std::string::npos) return {};
    return uri;
}

} // namespace

// The result carries a reference of its own for the caller, taken before the local pool drains.
// *outError is set to 0 first, so it is meaningful after success as well as after failure.
KFURLRef KRCopyDefaultApplicationURLForURL(KFURLRef url, uint32_t, int32_t* outError) {
    if (outError) *outError = 0;
    QOAutoreleasePool pool;
    // Must come before the lookups below, which call methods on the URL and use its scheme without
    // testing either for null.
    if (TextWithScheme(url).empty()) {
        if (outError) *outError = kKRParamErr;
        return nullptr;
    }
    // A file URL is looked up by the item it names, because the scheme "file" says nothing about
    // the content; any other URL is looked up by its scheme, so every https URL gets the same
    // answer.
    QOURL* app = url->isFileURL() ? QODefaultApplicationURLForURL(url)
                                  : QODefaultApplicationURLForURLScheme(url->scheme());
    if (!app) {
        if (outError) *outError = kKRApplicationNotFoundErr;
        return nullptr;
    }
    // The return value is retained before the pool's destructor runs; without the retain the
    // caller could be left with an object the pool has released.
    return static_cast<KFURLRef>(app->retain());
}

// Checks the URL, then gives its text to the test handler or else to GIO, and turns GIO's error
// into one of the result codes.
int32_t KROpenURL(KFURLRef url) {
    std::string uri;
    {
        // The pool has its own scope so that the temporary strings are gone before the handler or
        // the launch runs; uri is an independent copy and outlives them.
        QOAutoreleasePool pool;
        uri = TextWithScheme(url);
    }
    if (uri.empty()) return kKRParamErr;
    KROpenURLHandler handler;
    {
        // The handler is copied under the lock and called after it is released. A handler may thus
        // install another one without deadlock, and a slow handler does not hold up other threads.
        OpenURLHook& hook = TheOpenURLHook();
        std::lock_guard<std::mutex> guard(hook.lock);
        handler = hook.handler;
    }
    if (handler) return handler(uri);
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return 0;
    // Error codes have a meaning only within their domain, so the domain is compared first. The
    // answer is worked out before g_clear_error, which frees the error and sets the pointer to
    // null.
    const bool none = error && error->domain == G_IO_ERROR &&
                      (error->code == G_IO_ERROR_NOT_SUPPORTED || error->code == G_IO_ERROR_NOT_FOUND);
    g_clear_error(&error);
    return none ? kKRApplicationNotFoundErr : kKRLaunchFailedErr;
}

// Neither argument is looked at, so a null URL is answered with 0 too.
int32_t KRRegisterURL(KFURLRef, bool) {
    return 0;
}

// A KROpenURL already under way keeps the copy it took; the new handler applies to calls that read
// the hook afterwards.
void KRSetOpenURLHandlerForTesting(KROpenURLHandler handler) {
    OpenURLHook& hook = TheOpenURLHook();
    std::lock_guard<std::mutex> guard(hook.lock);
    hook.handler = std::move(handler);
}
