// The URL utilities on text typed, dropped or clicked (any bytes): recognizing a scheme, cleaning
// loose text into a URL and naming a URL file.
//
// - A recognized scheme of the table sets its key's kind and the text begins with it; a mountable
//   scheme is recognized; the answers are the same when asked again.
// - A text cleaned into a URL appends to what the output held a text that makes a URL: the text
//   itself under a recognized scheme, else "mailto:" before a text with "@", else "http://"
//   before a web address; text beyond ASCII only under a recognized scheme. A refusal leaves the
//   output as it was.
// - A URL file name is at most 50 units, and not empty for a text that is not.
//
// Input: the raw bytes, as the text (the cleaning reads them up to a NUL, in the system encoding;
// the other two read them as a field, see support/FuzzSupport.h).
#include "support/FuzzSupport.h"

#include "Operations/URLUtils.h"
#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOCheck.h"

#include <string>

namespace {

bool IsTableKind(uint32_t kind) {
    switch (kind) {
    case 'ilaf':
    case 'ilat':
    case 'ilfi':
    case 'ilft':
    case 'ilht':
    case 'ilma':
    case 'ilnw':
    case 'unkn':
        return true;
    default:
        return false;
    }
}

TString Head(unsigned number) {
    TString head;
    head.SetFromKeyAndIndex(LocalizationTable(0), KFSTR("URL_HEAD_"), number);
    return head;
}

bool BeginsWithHead(const TString& text) {
    for (unsigned n = 1;; ++n) {
        const TString head = Head(n);
        if (head.Length() == 0) return false;
        if (text.BeginsWith(head)) return true;
    }
}

bool MakesURL(const TString& text) {
    KFURLRef url = KFURLCreateWithString(text, nullptr);
    if (!url) return false;
    KFRelease(url);
    return true;
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const TString text = Text(bytes);

    // Recognizing.
    uint32_t kind = 0;
    const bool recognized = URLUtils::IsRecognizedScheme(text, kind);
    QO_FATAL_CHECK(IsTableKind(kind), "a kind outside the table: " + Show(text));
    if (kind != URLUtils::kKindUnknown)
        QO_FATAL_CHECK(recognized && BeginsWithHead(text), "a table kind without its scheme: " + Show(text));
    uint32_t again = 0;
    QO_FATAL_CHECK(URLUtils::IsRecognizedScheme(text, again) == recognized && again == kind,
                   "asked again, another answer: " + Show(text));
    if (URLUtils::IsMountableScheme(text))
        QO_FATAL_CHECK(recognized && BeginsWithHead(text), "a file server not recognized: " + Show(text));

    // Cleaning.
    const char* zeroTerminated = bytes.c_str();
    TString url("prefix ");
    uint32_t cleanKind = 0;
    const bool cleaned = URLUtils::GetCleanURLIfPossible(zeroTerminated, cleanKind, url);
    if (!cleaned) {
        QO_FATAL_CHECK(url == TString("prefix "), "a refusal changed the output: " + Show(url));
    } else {
        QO_FATAL_CHECK(url.BeginsWith(TString("prefix ")) && url.Length() > 7, "the URL was not appended");
        const TString clean = url.SubStringFrom(7);
        QO_FATAL_CHECK(MakesURL(clean), "a clean URL that makes no URL: " + Show(clean));
        QO_FATAL_CHECK(IsTableKind(cleanKind), "a clean kind outside the table");
        if (!BeginsWithHead(clean)) {
            // Only a recognized text with an application stands without a scheme of the table.
            uint32_t k = 0;
            QO_FATAL_CHECK(URLUtils::IsRecognizedScheme(clean, k),
                           "an unrecognized clean URL: " + Show(clean));
        }
        if (cleanKind == URLUtils::kKindMail)
            QO_FATAL_CHECK(clean.BeginsWith(Head(7)), "mail without its scheme");
        if (cleanKind == URLUtils::kKindWeb)
            QO_FATAL_CHECK(clean.BeginsWith(Head(5)) || clean.BeginsWith(Head(6)), "web without its scheme");
        bool ascii = true;
        for (long i = 0; i < clean.Length(); ++i)
            ascii = ascii && clean.GetUniChar(i) <= 127;
        if (!ascii)
            QO_FATAL_CHECK(BeginsWithHead(clean) || cleanKind == URLUtils::kKindUnknown,
                           "text beyond ASCII cleaned without a recognized scheme");
    }

    // Naming.
    const TString name = URLUtils::GetCleanURLFileName(text);
    QO_FATAL_CHECK(name.Length() <= 50, "a file name longer than 50: " + Show(name));
    if (text.Length() > 0) QO_FATAL_CHECK(name.Length() > 0, "an empty file name for " + Show(text));
}
