/*
 * Keeps a layer tree at one contents scale and gives subclasses a setter for animatable numbers. A
 * scale set on a layer goes to its direct sublayers, and those of this class pass it on through
 * the same override, so it travels down the tree. Each insertion calls the platform first and then
 * aligns the newcomer.
 */
#include "Shared/Tavin/RV_TLayer.h"

#include "Platform/Object/QOValue.h"
#include "Shared/TRef.h"

#include <vector>

QO_DEFINE_CLASS(RV_TLayer, QOLayer)
QO_METHOD(updateContentsScale_forSublayer, "updateContentsScale:forSublayer:")
QO_END_CLASS

void RV_TLayer::updateContentsScale_forSublayer(GXFloat scale, QOLayer* layer) {
    if (!layer) return;
    const GXFloat old = layer->contentsScale();
    layer->setContentsScale(scale);
    // The old scale was read before the set, so a layer that already matched is not redrawn.
    if (old != scale) layer->setNeedsDisplay();
}

void RV_TLayer::setContentsScale(GXFloat scale) {
    const GXFloat old = contentsScale();
    QOLayer::setContentsScale(scale);
    // Hold the sublayers first: a sublayer's own update must not disturb the walk.
    std::vector<TQORef<QOLayer>> sublayers;
    sublayers.reserve(sublayerCount());
    for (size_t i = 0; i < sublayerCount(); ++i)
        sublayers.emplace_back(sublayerAtIndex(i));
    // Runs even when this layer's own scale is unchanged, which realigns a sublayer whose scale
    // was set separately.
    for (const auto& sublayer : sublayers)
        updateContentsScale_forSublayer(scale, sublayer.get());
    if (old != scale) setNeedsDisplay();
}

void RV_TLayer::addSublayer(QOLayer* layer) {
    QOLayer::addSublayer(layer);
    updateContentsScale_forSublayer(contentsScale(), layer);
}

void RV_TLayer::insertSublayer_atIndex(QOLayer* layer, unsigned index) {
    QOLayer::insertSublayer_atIndex(layer, index);
    updateContentsScale_forSublayer(contentsScale(), layer);
}

void RV_TLayer::insertSublayer_below(QOLayer* layer, QOLayer* sibling) {
    QOLayer::insertSublayer_below(layer, sibling);
    updateContentsScale_forSublayer(contentsScale(), layer);
}

void RV_TLayer::insertSublayer_above(QOLayer* layer, QOLayer* sibling) {
    QOLayer::insertSublayer_above(layer, sibling);
    updateContentsScale_forSublayer(contentsScale(), layer);
}

void RV_TLayer::replaceSublayer_with(QOLayer* oldLayer, QOLayer* newLayer) {
    QOLayer::replaceSublayer_with(oldLayer, newLayer);
    updateContentsScale_forSublayer(contentsScale(), newLayer);
}

void RV_TLayer::setNeedsDisplayInRect(QORect rect) {
    if (contentsIsImage()) return;
    QOLayer::setNeedsDisplayInRect(rect);
}

void RV_TLayer::setAnimatableNumber(double& field, double value, const char* key) {
    // A presentation copy receives interpolated values; announcing them as model changes could
    // start further actions.
    if (isPresentationCopy()) {
        field = value;
        return;
    }
    if (value == field) return;
    // The old value is boxed before the field is overwritten, since the announcement needs it.
    QOObject* old = QONumber::numberWithDouble(field);
    field = value;
    didChangeAnimatableValue_forKey(old, key);
}
