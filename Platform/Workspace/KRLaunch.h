// URLs and their default applications: which application opens a URL, opening it there, and
// registering an application's URL again. See Platform/Workspace/README.md.
//
// Backed by GIO's application registry (desktop entries and the MIME associations): a file URL
// goes to the default application of its item's content type, any other URL to the handler of
// its scheme ("x-scheme-handler/SCHEME").
#pragma once

#include "Platform/Object/KFTypes.h"

#include <cstdint>
#include <functional>
#include <string>

enum : int32_t {
    kKRParamErr = -50,                  // no URL, or a URL without a scheme
    kKRLaunchFailedErr = -10810,        // the application could not be started
    kKRApplicationNotFoundErr = -10814, // no application opens the URL
};

// The roles an application is asked for (all of them: viewer, editor, shell).
inline constexpr uint32_t kKRRolesAll = 0xFFFFFFFFu;

// The default application of the URL, as the file URL of its desktop entry (owned by the
// caller), or null with *outError (when not null) -50 or -10814. The roles are accepted and do
// not narrow the answer: desktop entries name no roles.
KFURLRef KRCopyDefaultApplicationURLForURL(KFURLRef url, uint32_t roles, int32_t* outError);

// Opens the URL with its default application (g_app_info_launch_default_for_uri): 0 once the
// application was started; -50 for no URL or a URL without a scheme, -10814 when no application
// opens it, -10810 when it could not be started.
int32_t KROpenURL(KFURLRef url);

// Registers the application at a URL with the registry again (after a rename, say). GIO watches
// the application folders itself, so there is nothing to do: answers 0.
int32_t KRRegisterURL(KFURLRef url, bool update);

// Tests: every KROpenURL after the checks of its URL (a null or schemeless URL still answers -50)
// goes to the handler with the URL's text, and its answer is KROpenURL's; null goes back to GIO.
using KROpenURLHandler = std::function<int32_t(const std::string& urlText)>;
void KRSetOpenURLHandlerForTesting(KROpenURLHandler handler);
