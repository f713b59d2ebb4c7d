#include "Operations/TLaunch.h"

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Types/QOTypeRegistry.h"

bool TLaunch::IsKnownExtension(const TString& extension) {
    if (extension.Length() < 2) return false;
    QOAutoreleasePool pool;
    TString bare = extension.SubStringFrom(1);
    const QOString* type = QOTypeIdentifierForFilenameExtension(bare.StringRef());
    if (!type) return false;
    return QOTypeIsDeclared(type) || QOTypeHasDefaultApplication(type);
}
