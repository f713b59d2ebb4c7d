/*
 * Turns loose text into URLs and opens them, steered by numbered texts of an untranslated table:
 * the number of a head decides the kind of address and whether it can be mounted. Cleaning first
 * asks whether the scheme is recognized and only then guesses at a mail or web address. Opening
 * tries the default application first and reacts to two of its status codes, by adding a web
 * scheme or by handing the URL to a mount task.
 */
#include "Operations/URLUtils.h"

#include "Operations/TMountTask.h"
#include "Operations/UAlerts.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Text/QOTextEncoding.h"
#include "Platform/Workspace/KRLaunch.h"
#include "Shared/TBaseFormatter.h"

#include <cstring>

namespace {

constexpr LocalizationTable kURLTable = LocalizationTable(0);

// The untranslated table's text of the key followed by the number; empty when there is none.
TString URLKeyText(KFStringRef key, unsigned number) {
    TString text;
    text.SetFromKeyAndIndex(kURLTable, key, number);
    return text;
}

TString URLHead(unsigned number) {
    return URLKeyText(KFSTR("URL_HEAD_"), number);
}

// The cases follow the numbering of the "URL_HEAD_" keys, so reordering the table changes the
// kinds. Heads 5 and 6 are both web; a head past 8, such as 9, is recognized but of unknown kind.
uint32_t KindOfHead(unsigned number) {
    switch (number) {
    case 1:
        return 'ilaf';
    case 2:
        return 'ilat';
    case 3:
        return 'ilfi';
    case 4:
        return 'ilft';
    case 5:
    case 6:
        return URLUtils::kKindWeb;
    case 7:
        return URLUtils::kKindMail;
    case 8:
        return 'ilnw';
    default:
        return URLUtils::kKindUnknown;
    }
}

// A URL of the text (owned), or null when the text makes none.
TAutoRef<KFURLRef> URLOfText(const TString& text) {
    return TAutoRef<KFURLRef>(KFURLCreateWithString(text, nullptr));
}

TString URLUtilsText(const char* key, const TString& a0) {
    const TString keyText(key);
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(keyText, LocalizationTable(1)));
    const TString format = text.get() ? TString(text.get()) : keyText;
    const TString& none = TString::NotProvided();
    return TString::WithFormat(format, a0, none, none, none, none);
}

bool HasScheme(KFURLRef url) {
    QOAutoreleasePool pool;
    QOString* scheme = url->scheme();
    return scheme && scheme->length() > 0;
}

} // namespace

bool URLUtils::IsRecognizedScheme(const TString& text, uint32_t& kind) {
    kind = kKindUnknown;
    // The first empty text ends the scan, so the keys must be numbered without a gap: with 7
    // missing, 8 and later would not be tried. The lowest matching number wins.
    for (unsigned n = 1;; ++n) {
        const TString head = URLHead(n);
        if (head.Length() == 0) break;
        if (text.BeginsWith(head)) {
            kind = KindOfHead(n);
            return true;
        }
    }
    const TAutoRef<KFURLRef> url = URLOfText(text);
    if (!url.get()) return false;
    int32_t error = 0;
    TAutoRef<KFURLRef> application(KRCopyDefaultApplicationURLForURL(url.get(), kKRRolesAll, &error));
    return application.get() != nullptr;
}

bool URLUtils::IsMountableScheme(const TString& text) {
    for (unsigned n : {1u, 2u, 4u, 9u, 10u, 11u}) {
        const TString head = URLHead(n);
        if (head.Length() > 0 && text.BeginsWith(head)) return true;
    }
    return false;
}

bool URLUtils::GetCleanURLIfPossible(const char* bytes, uint32_t& kind, TString& url) {
    if (!bytes || !*bytes) return false;
    TString text;
    text.SetWithScript(bytes, std::strlen(bytes), kQOSystemScript);
    if (!IsRecognizedScheme(text, kind)) {
        for (long i = 0; i < text.Length(); ++i)
            if (text.GetUniChar(i) > 127) return false;
        if (text.Contains(u'@')) {
            kind = kKindMail;
            text = TString(URLHead(7)).Append(text);
        } else {
            // IsRecognizedScheme has left `kind` unknown here, so the loop runs until a head
            // matches or the table ends. A match also keeps the tail loop below from running.
            for (unsigned n = 1; kind != kKindWeb; ++n) {
                const TString head = URLKeyText(KFSTR("URL_HTTP_HEAD_"), n);
                if (head.Length() == 0) break;
                if (text.BeginsWith(head)) kind = kKindWeb;
            }
            for (unsigned n = 1; kind != kKindWeb; ++n) {
                const TString tail = URLKeyText(KFSTR("URL_HTTP_TAIL_"), n);
                if (tail.Length() == 0) return false;
                // Something must precede the tail: with a four-character tail, a text of four
                // characters does not count.
                if (text.Length() > tail.Length() && text.EndsWith(tail)) kind = kKindWeb;
            }
        }
        if (kind == kKindWeb) text = TString(URLHead(5)).Append(text);
    }
    // `url` is touched only once the whole text has made a URL; `kind` may have changed even when
    // the answer is false.
    if (!URLOfText(text).get()) return false;
    url.Append(text);
    return true;
}

TString URLUtils::GetCleanURLFileName(const TString& urlText) {
    TString name;
    {
        QOAutoreleasePool pool;
        QOString* decoded = QOStringByRemovingPercentEncoding(urlText.StringRef());
        name = decoded && decoded->length() > 0 ? TString(decoded) : urlText;
    }
    // The scheme goes ("http:", "mailto:"), when something follows it.
    if (const long colon = name.IndexOf(TString(":"), 0); colon >= 0 && colon + 1 < name.Length())
        name = name.SubStringFrom(colon + 1);
    long start = 0;
    while (start < name.Length() && (name.GetUniChar(start) == u'/' || name.GetUniChar(start) == u' '))
        ++start;
    name = name.SubStringFrom(start);
    long end = name.Length();
    while (end > 0 && name.GetUniChar(end - 1) == u'/')
        --end;
    name = name.SubString(0, end);
    if (name.Length() == 0) name = urlText;
    // 50 characters pass uncut; 51 first lose what follows the host, and are cut to 50 only if the
    // rest is still too long.
    if (name.Length() >= 51) {
        // A long address is named by what precedes its first "/" (its host, mostly).
        if (const long slash = name.IndexOf(TString("/"), 0); slash > 0) name = name.SubString(0, slash);
        if (name.Length() >= 51) name.SetLength(50);
    }
    return name;
}

int32_t URLUtils::MountServerAtURL(KFURLRef url, bool showErrors, const StMEDesc& requestDescriptor) {
    if (!url) return -1069;
    int32_t status = 0;
    {
        // The status is read as soon as the task is made; failures after that are left to the
        // task's own setting. The scope gives up this reference before an alert can appear.
        const std::shared_ptr<TMountTask> task =
            MakeShared<TMountTask>(url, nullptr, nullptr, true, MountTaskContext(0), requestDescriptor);
        status = task->Status();
        task->SetShowsLaterFailures(showErrors);
    }
    if (showErrors && status != 0 && status != -128 && status != 13 && status != -5000 && status != -1069)
        UAlerts::DisplayStdError(URLUtilsText("A20", DisplayTextOfURL(url)),
                                 URLUtilsText("A21", TAsSimpleNumber().FormatAsString(status)));
    return status;
}

int32_t URLUtils::OpenURL(KFURLRef url) {
    const int32_t status = KROpenURL(url);
    if (status == -50) {
        if (!url || HasScheme(url)) return -50;
        QOAutoreleasePool pool;
        QOString* text = url->absoluteString();
        TString web("http://");
        if (text) web.Append(TString(text));
        const TAutoRef<KFURLRef> webURL = URLOfText(web);
        return KROpenURL(webURL.get());
    }
    if (status == -10814) {
        QOAutoreleasePool pool;
        QOString* text = url ? url->absoluteString() : nullptr;
        if (text && IsMountableScheme(TString(text)))
            return MountServerAtURL(url, true, StMEDesc::KNullDesc());
        return -10814;
    }
    return status;
}

TString URLUtils::DisplayTextOfURL(KFURLRef url) {
    if (!url) return TString();
    QOAutoreleasePool pool;
    TString text;
    if (QOString* scheme = url->scheme()) text.Append(TString(scheme));
    text.Append("://");
    if (QOString* host = url->host()) {
        // A host that cannot be unescaped is shown as it stands.
        QOString* decoded = QOStringByRemovingPercentEncoding(host);
        text.Append(TString(decoded ? decoded : host));
    }
    if (QOString* path = url->path()) text.Append(TString(path));
    return text;
}
