// Item decorations: what a storage provider declares about one of its items (a badge on the
// item's icon, a badge embossed on a folder, label texts). No provider binds on this platform, so
// no item has decorations of its own; the node-services layer keeps the decorations of a node
// ('decr') and tests set them. See Platform/FileProvider/README.md.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"

class QOArray;

// The decoration types (our own strings, recorded in README.md).
inline QOString* const SLItemDecorationTypeBadge =
    QOConstantString::Make("com.meridane.decoration.badge", 29);
inline QOString* const SLItemDecorationTypeFolderBadge =
    QOConstantString::Make("com.meridane.decoration.folder-badge", 36);
inline QOString* const SLItemDecorationTypeSharing =
    QOConstantString::Make("com.meridane.decoration.sharing", 31);

// The decoration types as the system asks for them: a badge on an item's icon, a badge embossed
// on a folder icon, and the sharing state of an item (whose labels say who shares it). Never null.
inline QOString* SL_ItemDecorationTypeBadge() {
    return SLItemDecorationTypeBadge;
}
inline QOString* SL_ItemDecorationTypeFolderBadge() {
    return SLItemDecorationTypeFolderBadge;
}
inline QOString* SL_ItemDecorationTypeSharing() {
    return SLItemDecorationTypeSharing;
}

// The action identifier that makes a provider sync an item it was told to ignore.
inline QOString* SL_ActionUnignore() {
    return QOSTR("SLActionUnignore");
}

// One decoration: a value, immutable once made.
class SLItemDecoration : public QOObject {
    QO_CLASS(SLItemDecoration, QOObject)
public:
    SLItemDecoration();
    // Any of the three may be null: a decoration of no type matches no type, one without an image
    // type draws nothing, one without labels has none. The labels are an array of strings; the
    // array is copied.
    SLItemDecoration* initWithType_imageType_labels(const QOString* type, const QOString* imageType,
                                                    const QOArray* labels);
    // Autoreleased.
    static SLItemDecoration* decorationWithType_imageType_labels(const QOString* type,
                                                                 const QOString* imageType,
                                                                 const QOArray* labels);

    // The type (compare with the types above), or null.
    QOString* type() const { return fType.get(); }
    // The image type an icon decoration is made from (Platform/Graphics, PVIconDecoration), or
    // null.
    QOString* imageType() const { return fImageType.get(); }
    // The label texts, in the provider's order, or null. The system reads them through the
    // node-services layer (NodeCopyDecorationLabels), not from here.
    QOArray* labels() const { return fLabels.get(); }

    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOString* description() const override;
    QOObject* copy() const override { return retain(); }

protected:
    ~SLItemDecoration() override;

private:
    QOStrong<QOString> fType;
    QOStrong<QOString> fImageType;
    QOStrong<QOArray> fLabels;
};
