// RV_TLayer: the base layer of the library's own layers (progress bars, pies, rings). It keeps
// the contents scale of every sublayer equal to its own, so that what the library draws into
// layers stays sharp when a window moves between screens of different resolution.
#pragma once

#include "Platform/Graphics/GXBase.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOLayer.h"

class RV_TLayer : public QOLayer {
    QO_CLASS(RV_TLayer, QOLayer)
public:
    // Gives the layer the contents scale; a layer whose scale changes is marked for redrawing.
    void updateContentsScale_forSublayer(GXFloat scale, QOLayer* layer);

    // Sets its own scale and passes it on to every sublayer; redraws itself only when the scale
    // changed.
    void setContentsScale(GXFloat scale) override;

    // The platform's insertion, then the inserted layer takes this layer's contents scale.
    void addSublayer(QOLayer* layer) override;
    void insertSublayer_atIndex(QOLayer* layer, unsigned index) override;
    void insertSublayer_below(QOLayer* layer, QOLayer* sibling) override;
    void insertSublayer_above(QOLayer* layer, QOLayer* sibling) override;
    void replaceSublayer_with(QOLayer* oldLayer, QOLayer* newLayer) override;

    // Ignored while the contents is an image (there is nothing of ours to redraw).
    void setNeedsDisplayInRect(QORect rect) override;

protected:
    // The setter of a number property of a subclass's own that animates by its key path: a
    // presentation copy stores silently; a model layer stores a changed value and announces it
    // (redrawing when its class asks for the key, running an implicit action where one applies).
    void setAnimatableNumber(double& field, double value, const char* key);
};

// The class object of a layer class that redraws whenever its key `RedrawKey` changes, animated
// changes included: define the class with QO_DEFINE_CLASS_META and this class object.
template <const char* RedrawKey> class RV_TRedrawingLayerClass : public QOLayerClass {
public:
    using QOLayerClass::QOLayerClass;
    bool needsDisplayForKey(const QOString* key) const override {
        return (key && key->utf8() == RedrawKey) || QOLayerClass::needsDisplayForKey(key);
    }
};
