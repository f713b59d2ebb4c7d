// The decorations a storage provider declares for its items (the node property 'decr'): badges
// drawn on an item's icon, a badge embossed on folder icons, and label texts. These pick a
// node's decorations of one type, turn badges into icon-services decorations, and lay a node's
// badges over a thumbnail.
//
// No storage provider binds on this platform, so no real item has decorations; the node-services
// layer keeps those that tests set.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/FileProvider/SLItemDecoration.h"
#include "Platform/Graphics/PVIcon.h"
#include "Platform/Object/QOGeometry.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <unordered_set>
#include <vector>

class QOImage;

// The node's decorations whose type equals `type`, in the provider's order; empty when the
// property cannot be read or holds none.
std::vector<TQORef<SLItemDecoration>> SLItemDecorationsForNode(const TRENode& node, const QOString* type);
// The icon decorations of the node's badge decorations, in order (badges without an image type
// are left out).
std::vector<TQORef<PVIconDecoration>> PVIconDecorationsForNode(const TRENode& node);
// The icon decoration of the decoration's image type; null for no decoration or one without an
// image type.
TQORef<PVIconDecoration> PVIconDecorationForSLItemDecoration(const SLItemDecoration* decoration);
// The node's first decoration of the type, or null.
TQORef<SLItemDecoration> PrimarySLItemDecorationForNode(const TRENode& node, const QOString* type);
// The icon decoration of the node's first folder-badge decoration, or null.
TQORef<PVIconDecoration> PrimaryPVIconFolderEmbossingForNode(const TRENode& node);
// The non-empty label texts of the node's first decoration of the type (equal texts once).
std::unordered_set<TString> PrimarySLItemDecorationLabelsForNode(const TRENode& node, const QOString* type);

// A new image of the size (autoreleased) drawing the base over the whole of it, then the overlay
// over the same rectangle.
QOImage* ImageWithOverlay(QOImage* base, QOImage* overlay, QOSize size);
// The thumbnail with the node's badges drawn over it, as a square of `size` points
// (autoreleased); the very thumbnail when the node has no badges.
QOImage* DecoratedThumbnailForNode(const TRENode& node, QOImage* thumbnail, unsigned size, double scale,
                                   bool darkBackground);
