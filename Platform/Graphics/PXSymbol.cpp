/*
 * Makes icon symbols out of a name and an optional bundle, and gives them value equality. The
 * place function picks a literal name and goes through the static factory to the initialiser,
 * which refuses a missing name. Equality, hash and description read the stored name without a null
 * check, so they need an object whose initialiser succeeded.
 */
#include "Platform/Graphics/PXSymbol.h"

QO_DEFINE_CLASS(PXSymbol, QOObject)
QO_END_CLASS

PXSymbol::PXSymbol() = default;
PXSymbol::~PXSymbol() = default;

PXSymbol* PXSymbol::initWithName_bundle(QOString* name, QOBundle* bundle) {
    if (!name || name->length() == 0) {
        // Gives up the reference that new handed out, so after a null result the old pointer must
        // not be used.
        release();
        return nullptr;
    }
    fName = QOStrong<QOString>::Adopt(static_cast<QOString*>(name->copy()));
    fBundle = bundle;
    return this;
}

PXSymbol* PXSymbol::symbolWithName_bundle(QOString* name, QOBundle* bundle) {
    PXSymbol* symbol = (new PXSymbol)->initWithName_bundle(name, bundle);
    if (symbol) symbol->autorelease();
    return symbol;
}

bool PXSymbol::isEqual(const QOObject* other) const {
    if (other == this) return true;
    if (!other || !other->isKindOfClass(PXSymbol::Class())) return false;
    const auto* o = static_cast<const PXSymbol*>(other);
    if (!fName->isEqual(o->fName.get())) return false;
    // Two symbols without a bundle match; one with and one without do not.
    if (!fBundle || !o->fBundle) return !fBundle && !o->fBundle;
    QOString* mine = fBundle->bundlePath();
    QOString* theirs = o->fBundle->bundlePath();
    // Distinct bundle objects with the same path count as equal, as do two bundles that both lack
    // a path.
    return mine == theirs || (mine && mine->isEqual(theirs));
}

// Leaves the bundle out: equal symbols still hash alike, and same-named symbols of different
// bundles merely collide.
size_t PXSymbol::hash() const {
    return fName->hash();
}

QOString* PXSymbol::description() const {
    std::string d = "<PXSymbol " + fName->utf8();
    if (fBundle)
        if (QOString* path = fBundle->bundlePath()) d += " in " + path->utf8();
    d += ">";
    return QOString::stringWithUTF8String(d.c_str());
}

PXSymbol* PXSymbolForWellKnownPlace(PXWellKnownPlace place) {
    const char* name = nullptr;
    switch (place) {
    case PXWellKnownPlace::kHome:
        name = "user-home-symbolic";
        break;
    case PXWellKnownPlace::kDesktop:
        name = "user-desktop-symbolic";
        break;
    case PXWellKnownPlace::kDocuments:
        name = "folder-documents-symbolic";
        break;
    case PXWellKnownPlace::kDownloads:
        name = "folder-download-symbolic";
        break;
    case PXWellKnownPlace::kMusic:
        name = "folder-music-symbolic";
        break;
    case PXWellKnownPlace::kPictures:
        name = "folder-pictures-symbolic";
        break;
    case PXWellKnownPlace::kVideos:
        name = "folder-videos-symbolic";
        break;
    case PXWellKnownPlace::kTrash:
        name = "user-trash-symbolic";
        break;
    }
    if (!name) return nullptr;
    return PXSymbol::symbolWithName_bundle(QOString::stringWithUTF8String(name), nullptr);
}
