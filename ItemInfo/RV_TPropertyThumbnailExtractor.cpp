/*
 * Builds the picture for a row of nodes: one image for a single node, or a tilted stack of up to
 * three. Each node used is first looked up with the thumbnail controller, if there is one; failing
 * that, the delegate may be asked to wait for it, or the icon extractor supplies its icon. The
 * tilts are kept between extractions, so a stack drawn again keeps its look, and updateImageAngles
 * moves them along when the selection changes.
 */
#include "ItemInfo/RV_TPropertyThumbnailExtractor.h"

#include "ItemInfo/TThumbnailExtractorData.h"
#include "Platform/Graphics/QOImage.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/TImageUtilities.h"

#include <atomic>
#include <cstdint>
#include <random>

QO_DEFINE_PROTOCOL(TPropertyThumbnailExtractorDelegate, {"wantsToWaitForThumbnails", "waitForThumbnail:"})

QO_DEFINE_CLASS(RV_TPropertyThumbnailExtractor, RV_TPropertyIconExtractor)
QO_END_CLASS

namespace {

constexpr UDefaults::RegistryID kThumbnailStackOfThreeID = UDefaults::RegistryID(178);
constexpr UDefaults::RegistryID kThumbnailHighQualityID = UDefaults::RegistryID(179);

std::atomic<int> sForcedStackOfThree{-1};
std::atomic<int> sForcedHighQuality{-1};

bool ThumbnailPreference(UDefaults::RegistryID id, const std::atomic<int>& forced) {
    const int value = forced.load();
    // A forced 0 or 1 wins; a negative value, such as the initial -1, reads the stored preference.
    return value >= 0 ? value != 0 : RV_TUserDefaults::boolForRegID(id);
}

// A new tilt magnitude of 5 to 9 degrees.
double NewTiltMagnitude() {
    static std::mt19937 generator{std::random_device{}()};
    return double(uint32_t(generator()) % 5 + 5);
}

} // namespace

void RV_TPropertyThumbnailExtractor::ForceStackPreferencesForTesting(int stackOfThree, int highQuality) {
    sForcedStackOfThree.store(stackOfThree);
    sForcedHighQuality.store(highQuality);
}

RV_IPropertyValueExtractor* RV_TPropertyThumbnailExtractor::init() {
    RV_TPropertyIconExtractor::init();
    _randomAnglesForStack = RandomAnglesForStackOfImages(3, 5.0, 10.0);
    return this;
}

void RV_TPropertyThumbnailExtractor::setDelegate(TPropertyThumbnailExtractorDelegate* delegate) {
    _delegate = TQOWeakPtr<TPropertyThumbnailExtractorDelegate>(delegate);
}

void RV_TPropertyThumbnailExtractor::setThumbnailController(
    const std::shared_ptr<TThumbnailExtractorController>& controller) {
    _thumbnailController = controller;
    // The size is passed on here because setIconSize returns early for an unchanged size and would
    // not reach a newly set controller.
    if (_thumbnailController) _thumbnailController->SetThumbnailSize(uint32_t(iconSize()));
}

void RV_TPropertyThumbnailExtractor::setIconSize(double size) {
    if (size == iconSize()) return;
    RV_TPropertyIconExtractor::setIconSize(size);
    if (_thumbnailController) _thumbnailController->SetThumbnailSize(uint32_t(size));
}

TQORef<QOObject> RV_TPropertyThumbnailExtractor::extractValueFromNodes(const TRENodeVector& nodes) {
    return TQORef<QOObject>(extractValueFromNodes_partialOk(nodes, true).get());
}

TQORef<QOImage> RV_TPropertyThumbnailExtractor::extractValueFromNodes_partialOk(const TRENodeVector& nodes,
                                                                                bool partialOk) {
    const QOImageInterpolation quality = ThumbnailPreference(kThumbnailHighQualityID, sForcedHighQuality)
                                             ? kQOImageInterpolationHigh
                                             : kQOImageInterpolationDefault;
    TQORef<QOImage> value;
    // Declared after value so that the pool is drained first on return, while value still holds
    // its own reference to the image.
    QOAutoreleasePool pool;
    TPropertyThumbnailExtractorDelegate* delegate = _delegate.Lock();
    const double scale = scaleFactor();
    const uint32_t size = uint32_t(iconSize());
    bool waiting = false;
    std::vector<TNodeAndImage> pairs;
    for (size_t i = 0; i < nodes.size(); ++i) {
        // The first node is always taken. With five nodes and the preference on, indexes 0, 1 and
        // 2 are used; with it off, the loop ends at index 1.
        if (i > 0 && (!ThumbnailPreference(kThumbnailStackOfThreeID, sForcedStackOfThree) || i >= 3)) break;
        const TRENode& node = nodes[i];
        bool iconFallback = true;
        TThumbnailExtractorData record;
        if (_thumbnailController &&
            _thumbnailController->GetOrCreateThumbnail(node, _thumbnailTargetNode, scale, quality, record,
                                                       false) &&
            !record.IsStale(size, scale)) {
            // A record that is current but holds no image leaves iconFallback true, so the icon is
            // used and the delegate is not asked to wait.
            if (QOImage* thumbnail = record.Thumbnail(size, scale)) {
                pairs.emplace_back(node, TQORef<QOImage>(thumbnail));
                continue;
            }
        } else if (_thumbnailController && delegate && delegate->wantsToWaitForThumbnails() &&
                   node.MightBeSupportedByOptiv() && node.IsFullyFormed()) {
            waiting = true;
            delegate->waitForThumbnail(node);
            iconFallback = false;
        }
        if (!iconFallback) continue;
        // The base class must be named: a virtual call would come back to this class's override
        // and recurse without end.
        TQORef<QOObject> icon = RV_TPropertyIconExtractor::extractValueFromNodes(TRENodeVector{node});
        if (QOImage* image = qo_cast<QOImage>(icon.get()))
            pairs.emplace_back(node, TQORef<QOImage>(image));
        else
            waiting = true;
    }
    if (pairs.size() == 1) {
        value = pairs.front().second;
    } else if (!waiting || partialOk) {
        _nodeToImageList = pairs;
        std::vector<QOImage*> images;
        for (const TNodeAndImage& pair : pairs)
            images.push_back(pair.second.get());
        value = TQORef<QOImage>(
            StackOfImages(images, QOSize{iconSize(), iconSize()}, _randomAnglesForStack, quality));
    }
    return value;
}

void RV_TPropertyThumbnailExtractor::updateImageAngles(const TRENodeVector& previous,
                                                       const TRENodeVector& nodes) {
    if (previous.empty() || nodes.empty()) return;
    const double magnitude = NewTiltMagnitude();
    // The sign opposite to the angle's (negative for 0).
    const auto flip = [magnitude](double angle) { return angle < 0 ? magnitude : -magnitude; };
    std::vector<double>& angles = _randomAnglesForStack;
    if (angles.size() < 3) return;
    // For angles 0, 7, -6 and a magnitude of 8, a longer selection gives 0, -8, 7: the second tilt
    // moves to the third place, and the second place gets a new one leaning the other way, so the
    // two keep opposite signs.
    if (nodes.size() > previous.size()) {
        const double second = angles[1];
        angles[2] = second;
        angles[1] = flip(second);
        return;
    }
    // A changed second node gives 0, -6, 8 from the same start: the third tilt moves up and a new
    // opposite one takes its place.
    if (previous.size() >= 2 && nodes.size() >= 2 && nodes[1] != previous[1]) {
        const double third = angles[2];
        angles[1] = third;
        angles[2] = flip(third);
        return;
    }
    if (previous.size() < 3 || nodes.size() < 3 || nodes[2] == previous[2]) return;
    angles[2] = flip(angles[2]);
}
