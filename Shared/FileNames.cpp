#include "Shared/FileNames.h"

#include "Platform/Object/KFTypes.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Text/QOUnicodeText.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "Shared/ICollator.h"

#include <string>

namespace {

constexpr unsigned short kSlash = 0x2F;
constexpr unsigned short kLeftToRightMark = 0x200E;
constexpr unsigned short kRightToLeftMark = 0x200F;
constexpr unsigned short kFirstStrongIsolate = 0x2068;
constexpr unsigned short kPopDirectionalIsolate = 0x2069;

// The main string table.
constexpr LocalizationTable kMainStringTable = static_cast<LocalizationTable>(47);

const TString& FirstStrongIsolate() {
    static const TString text = [] {
        TString s;
        s.Append(kFirstStrongIsolate);
        return s;
    }();
    return text;
}

const TString& PopDirectionalIsolate() {
    static const TString text = [] {
        TString s;
        s.Append(kPopDirectionalIsolate);
        return s;
    }();
    return text;
}

bool EndsInSlash(const TString& text) {
    return text.Length() > 0 && text.GetUniChar(text.Length() - 1) == kSlash;
}

} // namespace

TString GetFileSuffix(const TString& name) {
    QOAutoreleasePool pool;
    const QOString* string = name.StringRef();
    if (!string) return TString();
    TString extension(string->pathExtension());
    if (extension.Length() == 0) return TString();
    TString suffix(".");
    suffix.Append(extension);
    return suffix;
}

bool IsAppSuffix(const TString& suffix) {
    static const TString kAppSuffix(".app");
    return suffix.Length() > 0 && GCaseInsensitiveRawCompare()(suffix, kAppSuffix) == 0;
}

TString NameWithoutAppSuffix(const TString& name) {
    TString suffix = GetFileSuffix(name);
    if (IsAppSuffix(suffix)) return name.StripExtension(suffix);
    return name;
}

TString TypeIdentifierFromName(const TString& name) {
    TString suffix = GetFileSuffix(name);
    if (suffix.Length() < 2) return TString();
    QOAutoreleasePool pool;
    TString extension = suffix.SubString(1, suffix.Length() - 1);
    return TString(QOTypeIdentifierForFilenameExtension(extension.StringRef()));
}

TString PathWithComponents(const QOArray* components) {
    if (!components) return TString();
    QOAutoreleasePool pool;
    std::vector<const QOString*> strings;
    strings.reserve(components->count());
    for (QOUInteger i = 0; i < components->count(); ++i) {
        QOObject* element = components->objectAtIndex(i);
        if (element && element->isKindOfClass(QOString::Class()))
            strings.push_back(static_cast<QOString*>(element));
    }
    TString path(QOString::pathWithComponents(strings));
    // The join drops a last "/"; keep the trailing slash it stands for.
    if (!strings.empty() && TString(strings.back()) == "/" && !EndsInSlash(path)) path.Append(kSlash);
    return path;
}

TString StringByAppendingPathComponent(const TString& path, const TString& component) {
    QOAutoreleasePool pool;
    const QOString* base = path.StringRef() ? path.StringRef() : QOString::emptyString();
    TString result(base->stringByAppendingPathComponent(component.StringRef()));
    if (result.Length() > 0 && !EndsInSlash(result) && EndsInSlash(component)) result.Append(kSlash);
    return result;
}

TString PathWithDirectionalFormatting(const std::vector<TString>& components) {
    static const TString kSeparatorKey("IN_G2");
    TString separator;
    if (KFStringRef localized = TString::CopyLocalizedString(kSeparatorKey, kMainStringTable)) {
        separator = TString(localized);
        KFRelease(localized);
    } else {
        separator = kSeparatorKey;
    }

    TString joiner(PopDirectionalIsolate());
    joiner.Append(separator);
    joiner.Append(FirstStrongIsolate());
    TString joined = ConcatenateWithSeparator(components, joiner);

    TString answer;
    answer.Append(QOApplicationUserInterfaceLayoutDirection() == QOUserInterfaceLayoutDirectionRightToLeft
                      ? kRightToLeftMark
                      : kLeftToRightMark);
    answer.Append(FirstStrongIsolate());
    answer.Append(joined);
    answer.Append(PopDirectionalIsolate());
    return answer;
}

TString FileNameInStoredForm(const TString& name) {
    const QOString* string = name.StringRef();
    if (!string) return name;
    const std::u16string_view units = string->view();
    if (QOTextIsComposed(units)) return name;
    std::u16string composed;
    if (!QOTextCompose(units, composed)) return name;
    KFStringRef made = KFStringCreateWithCharacters(reinterpret_cast<const UniChar*>(composed.data()),
                                                    static_cast<KFIndex>(composed.size()));
    TString result(made);
    KFRelease(made);
    return result;
}
