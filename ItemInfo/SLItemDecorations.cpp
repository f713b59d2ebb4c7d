/*
 * Reads a node's provider decorations and turns them into icon decorations, label texts or a
 * badged thumbnail. Every lookup goes through SLItemDecorationsForNode, which alone decides what
 * matches a type and in which order, so the primary decoration is simply its first match. For a
 * thumbnail, the badges are rendered by themselves on a transparent icon and the result is laid
 * over the picture.
 */
#include "ItemInfo/SLItemDecorations.h"

#include "Platform/FileProvider/SLItemDecoration.h"
#include "Platform/Graphics/PVIcon.h"
#include "Platform/Graphics/QOImage.h"
#include "Shared/Tavin/TImageUtilities.h"

std::vector<TQORef<SLItemDecoration>> SLItemDecorationsForNode(const TRENode& node, const QOString* type) {
    std::vector<TQORef<SLItemDecoration>> result;
    TRef<KFArrayRef> decorations;
    // A successful read can still leave the array null, so both are checked.
    if (node.GetPropertyAsArray(kNodePropertyItemDecorations, decorations, true) != kNodeNoErr ||
        !decorations)
        return result;
    const QOArray* array = decorations.get();
    for (QOUInteger i = 0, n = array->count(); i < n; ++i) {
        SLItemDecoration* decoration = qo_cast<SLItemDecoration>(array->objectAtIndex(i));
        // Elements of another class and decorations without a type are skipped. A null type
        // matches nothing and so gives an empty list.
        if (!decoration || !decoration->type() || !type) continue;
        if (decoration->type()->isEqual(type)) result.emplace_back(decoration);
    }
    return result;
}

TQORef<PVIconDecoration> PVIconDecorationForSLItemDecoration(const SLItemDecoration* decoration) {
    if (!decoration || !decoration->imageType()) return TQORef<PVIconDecoration>();
    return TQORef<PVIconDecoration>(
        PVIconDecoration::decorationWithImageType(decoration->imageType()->UTF8String()));
}

std::vector<TQORef<PVIconDecoration>> PVIconDecorationsForNode(const TRENode& node) {
    std::vector<TQORef<PVIconDecoration>> result;
    // Badges that convert to null are dropped, so three badges of which one has no image type give
    // two icon decorations.
    for (const TQORef<SLItemDecoration>& badge : SLItemDecorationsForNode(node, SL_ItemDecorationTypeBadge()))
        if (TQORef<PVIconDecoration> decoration = PVIconDecorationForSLItemDecoration(badge.get()))
            result.push_back(std::move(decoration));
    return result;
}

TQORef<SLItemDecoration> PrimarySLItemDecorationForNode(const TRENode& node, const QOString* type) {
    std::vector<TQORef<SLItemDecoration>> decorations = SLItemDecorationsForNode(node, type);
    return decorations.empty() ? TQORef<SLItemDecoration>() : decorations.front();
}

TQORef<PVIconDecoration> PrimaryPVIconFolderEmbossingForNode(const TRENode& node) {
    TQORef<SLItemDecoration> folderBadge =
        PrimarySLItemDecorationForNode(node, SL_ItemDecorationTypeFolderBadge());
    // Without a folder badge the reference is null, which the conversion answers with null, so no
    // check is needed here.
    return PVIconDecorationForSLItemDecoration(folderBadge.get());
}

std::unordered_set<TString> PrimarySLItemDecorationLabelsForNode(const TRENode& node, const QOString* type) {
    std::unordered_set<TString> result;
    TQORef<SLItemDecoration> decoration = PrimarySLItemDecorationForNode(node, type);
    if (!decoration) return result;
    KFArrayRef copied = nullptr;
    if (NodeCopyDecorationLabels(node.GetNodeRef(), decoration.get(), &copied) != kNodeNoErr) return result;
    // The copy call hands over a reference; taking it here releases the array on each return
    // below.
    TAutoRef<KFArrayRef> labels(copied);
    if (!labels) return result;
    for (QOUInteger i = 0, n = labels->count(); i < n; ++i) {
        const QOString* label = qo_cast<QOString>(labels->objectAtIndex(i));
        // Labels "A", "" and "A" give a set holding just "A".
        if (label && label->length() != 0) result.insert(TString(label));
    }
    return result;
}

QOImage* ImageWithOverlay(QOImage* base, QOImage* overlay, QOSize size) {
    // The handler runs when the image is drawn, after this function has returned, so it needs its
    // own references to both pictures.
    TQORef<QOImage> heldBase(base), heldOverlay(overlay);
    return QOImage::imageWithSize_flipped_drawingHandler(size, false, [heldBase, heldOverlay](QORect rect) {
        // The zero source rectangle stands for the whole picture. Either image may be null and is
        // then left out.
        if (heldBase)
            heldBase->drawInRect_fromRect_operation_fraction(rect, QORect{},
                                                             kQOCompositingOperationSourceOver, 1.0);
        if (heldOverlay)
            heldOverlay->drawInRect_fromRect_operation_fraction(rect, QORect{},
                                                                kQOCompositingOperationSourceOver, 1.0);
        return true;
    });
}

QOImage* DecoratedThumbnailForNode(const TRENode& node, QOImage* thumbnail, unsigned size, double scale,
                                   bool darkBackground) {
    std::vector<TQORef<PVIconDecoration>> badges = PVIconDecorationsForNode(node);
    if (badges.empty()) return thumbnail;
    // These are bare pointers into badges, which must therefore stay alive until
    // iconWithDecorations has used them.
    std::vector<PVIconDecoration*> decorations;
    for (const TQORef<PVIconDecoration>& badge : badges)
        decorations.push_back(badge.get());
    // The transparent carrier keeps the node's own icon out of the rendering, so the thumbnail
    // shows through everywhere but under the badges.
    PVIcon* carrier = PVIcon::transparentIcon()->iconWithDecorations(decorations);
    const IconImageSpec spec{double(size), scale, uint8_t(darkBackground), 0};
    QOImage* rendered = node.ImageForPVIconAndSpec(carrier, spec);
    // If no rendering came back, the overlay is null and the thumbnail is drawn alone.
    return ImageWithOverlay(thumbnail, rendered, QOSize{double(size), double(size)});
}
