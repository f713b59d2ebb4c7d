// Symbols of the icon foundation: a symbol name and, optionally, the bundle whose image resource
// of that name draws it (without one, or without such a resource, the platform's symbol image of
// the name does). Immutable values.
#pragma once

#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

class QOImage;

// The well-known places that have a symbol of their own: the home folder, the XDG user
// directories and the trash.
enum class PXWellKnownPlace {
    kHome,
    kDesktop,
    kDocuments,
    kDownloads,
    kMusic,
    kPictures,
    kVideos,
    kTrash,
};

class PXSymbol : public QOObject {
    QO_CLASS(PXSymbol, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    PXSymbol();
    // Null for a null or empty name (the receiver is released).
    PXSymbol* initWithName_bundle(QOString* name, QOBundle* bundle);
    // Autoreleased.
    static PXSymbol* symbolWithName_bundle(QOString* name, QOBundle* bundle);

    QOString* name() const { return fName.get(); }
    QOBundle* bundle() const { return fBundle.get(); }

    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOObject* copy() const override { return retain(); }
    QOString* description() const override;

protected:
    ~PXSymbol() override;

private:
    QOStrong<QOString> fName;
    QOStrong<QOBundle> fBundle;
};

// The symbol of a well-known place: the icon theme's symbolic icon of it ("user-home-symbolic",
// "user-desktop-symbolic", "folder-documents-symbolic", "folder-download-symbolic",
// "folder-music-symbolic", "folder-pictures-symbolic", "folder-videos-symbolic",
// "user-trash-symbolic"), without a bundle. Autoreleased.
PXSymbol* PXSymbolForWellKnownPlace(PXWellKnownPlace place);
