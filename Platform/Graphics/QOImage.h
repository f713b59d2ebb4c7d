// Images of the toolkit: a size in points and one or more representations, the best of which is
// drawn for each destination resolution.
//
// - QOBitmapImageRep: a GX image with a point size (its scale is pixels ÷ points).
// - QODrawingHandlerImageRep: drawn on demand by a handler each time the image is drawn, at
//   whatever resolution the destination has.
// Template images are masks: drawing one fills its shape with the template tint (the current
// template tint, or the label colour of the current appearance); drawn disabled, with the
// disabled text colour (template images) or at half opacity (others).
#pragma once

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Object/QOString.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class QOBundle;
class QOData;
class PVIcon;

class QOImageRep : public QOObject {
    QO_CLASS(QOImageRep, QOObject)
public:
    QOSize size() const { return fSize; }
    void setSize(QOSize size) { fSize = size; }
    // Pixel dimensions; 0 for representations without pixels of their own.
    virtual size_t pixelsWide() const { return 0; }
    virtual size_t pixelsHigh() const { return 0; }
    virtual bool hasAlpha() const { return true; }
    // Pixels per point, 0 for a representation without pixels.
    double scale() const;
    // Draws the representation scaled into the rectangle of the current context (the current
    // user space, y up unless the context is flipped).
    virtual bool drawInRect(QORect rect);
    bool draw() { return drawInRect({{0, 0}, fSize}); }
    QOObject* copy() const override;

protected:
    QOSize fSize{};
};

class QOBitmapImageRep : public QOImageRep {
    QO_CLASS(QOBitmapImageRep, QOImageRep)
public:
    // A representation of the bitmap whose point size is its pixel size.
    QOBitmapImageRep* initWithGXImage(GXImageRef image);
    // Decodes image data (any format gdk-pixbuf reads); null when it cannot be decoded.
    static QOBitmapImageRep* imageRepWithBytes(const uint8_t* bytes, size_t length);
    static QOBitmapImageRep* imageRepWithContentsOfFile(const char* path);

    GXImageRef GXImage() const { return fImage; }
    size_t pixelsWide() const override;
    size_t pixelsHigh() const override;
    bool drawInRect(QORect rect) override;
    // The PNG encoding of the bitmap; empty when encoding fails.
    std::vector<uint8_t> PNGRepresentation() const;
    // The same as data.
    QOData* PNGData() const;
    QOObject* copy() const override;

protected:
    ~QOBitmapImageRep() override;
    void copyInto(QOBitmapImageRep* other) const;

private:
    GXImageRef fImage = nullptr;
};

class QODrawingHandlerImageRep : public QOImageRep {
    QO_CLASS(QODrawingHandlerImageRep, QOImageRep)
public:
    // Draws into the rectangle it is given (the image's bounds, in a space mapped onto the
    // destination); answers whether it drew.
    using Handler = std::function<bool(QORect)>;
    QODrawingHandlerImageRep* initWithSize_flipped_handler(QOSize size, bool flipped, Handler handler);
    bool isFlipped() const { return fFlipped; }
    bool drawInRect(QORect rect) override;
    QOObject* copy() const override;

private:
    Handler fHandler;
    bool fFlipped = false;
};

// How an image is drawn or rendered.
struct QOImageHints {
    // The transform the rendering is for (its scale picks the resolution); none: the context's.
    const GXAffineTransform* ctm = nullptr;
    // The interpolation; the context's when Default.
    QOImageInterpolation interpolation = kQOImageInterpolationDefault;
    // Template images drawn in this colour instead of the current template tint.
    QOColor* templateTint = nullptr;
    bool disabled = false;
};

// The tint of template images drawn on this thread (the label colour when none).
QOColor* QOCurrentTemplateTint();
class QOTemplateTintScope {
public:
    explicit QOTemplateTintScope(QOColor* tint);
    ~QOTemplateTintScope();
    QOTemplateTintScope(const QOTemplateTintScope&) = delete;
    QOTemplateTintScope& operator=(const QOTemplateTintScope&) = delete;

private:
    QOStrong<QOColor> fPrevious;
};

// Standard image names (imageNamed).
extern const char* const QOImageNameFolder;
extern const char* const QOImageNameFolderBurnable;
extern const char* const QOImageNameTrashEmpty;
extern const char* const QOImageNameTrashFull;
extern const char* const QOImageNameMultipleDocuments;
extern const char* const QOImageNameComputer;
extern const char* const QOImageNameNetwork;
extern const char* const QOImageNameCaution;

// The configuration of a symbol image: point size, weight and scale, or a text style.
enum QOImageSymbolScale : int32_t {
    kQOImageSymbolScaleDefault = -1,
    kQOImageSymbolScaleSmall = 1,
    kQOImageSymbolScaleMedium = 2,
    kQOImageSymbolScaleLarge = 3,
};

class QOImageSymbolConfiguration : public QOObject {
    QO_CLASS(QOImageSymbolConfiguration, QOObject)
public:
    static QOImageSymbolConfiguration*
    configurationWithPointSize_weight_scale(double pointSize, int32_t weight, QOImageSymbolScale scale);
    static QOImageSymbolConfiguration* configurationWithTextStyle_scale(const char* style,
                                                                        QOImageSymbolScale scale);
    static QOImageSymbolConfiguration* configurationWithScale(QOImageSymbolScale scale);
    double pointSize() const { return fPointSize; }
    int32_t weight() const { return fWeight; }
    QOImageSymbolScale scale() const { return fScale; }
    // The side of the square a symbol takes in this configuration, in points.
    double symbolSide() const;

private:
    double fPointSize = 13;
    int32_t fWeight = 400;
    QOImageSymbolScale fScale = kQOImageSymbolScaleDefault;
};

class QOImage : public QOObject {
    QO_CLASS(QOImage, QOObject)
public:
    QOImage* initWithSize(QOSize size);
    // An image of the bitmap; a zero size takes the bitmap's pixel size.
    QOImage* initWithGXImage_size(GXImageRef image, QOSize size);
    // Decoded from a file; a name ending in "@2x" before its extension is at scale 2. Null when
    // the file cannot be decoded (the receiver is released).
    QOImage* initWithContentsOfFile(const char* path);
    QOImage* initWithBytes(const uint8_t* bytes, size_t length);
    QOImage* initWithData(const QOData* data);

    // Autoreleased images.
    static QOImage* imageWithSize_flipped_drawingHandler(QOSize size, bool flipped,
                                                         QODrawingHandlerImageRep::Handler h);
    // A standard image (QOImageName…) or one registered under the name; null for another name.
    static QOImage* imageNamed(const char* name);
    // A symbol image (a template) by the program's symbol names ("folder", "chevron.down", …),
    // private ones included; null when the symbol set has no such symbol. The theme lookup and
    // the icon are made once per name (a miss is remembered too); each call answers a new copy
    // (autoreleased) sharing the representations, so a caller may size it.
    static QOImage* imageWithSymbolName(const char* name);

    // An image resource of a bundle by name, from the bundle's resource folder:
    // images/<name>.png, with images/<name>@2x.png as its scale-2 representation (either alone
    // will do), else images/<name>.svg drawn at each destination's resolution. Decoded once and
    // cached per bundle folder and name, a miss remembered too; each call answers a new copy
    // (autoreleased). Null for a null bundle, an empty name, a name with a "/", or no resource.
    static QOImage* imageForResource_inBundle(const char* name, const QOBundle* bundle);
    // An SVG document as an image of its intrinsic size (autoreleased), drawn on demand at the
    // destination's resolution; null when the bytes are not an SVG document librsvg can draw,
    // or it has no size, or a side above 4096 points.
    static QOImage* imageWithSVGBytes(const uint8_t* bytes, size_t length);

    // A copy sized for the symbol configuration (autoreleased).
    QOImage* imageWithSymbolConfiguration(QOImageSymbolConfiguration* configuration) const;

    // An image drawing the icon at the resolution and appearance of each destination
    // (autoreleased); a template image when asked.
    static QOImage* imageWithPVIcon_size_template(PVIcon* icon, QOSize size, bool isTemplate);

    // Registers (or with null, removes) an image under a name for imageNamed.
    static void setImage_forName(QOImage* image, const char* name);

    QOSize size() const;
    void setSize(QOSize size);
    bool isTemplate() const { return fTemplate; }
    void setTemplate(bool isTemplate) { fTemplate = isTemplate; }
    // The symbol name of a symbol image (empty otherwise).
    const std::string& symbolName() const { return fSymbolName; }
    bool isSymbolImage() const { return !fSymbolName.empty(); }

    // A copy (autoreleased) that draws its shape in the colour whatever the template tint, the
    // hints or the state of the control that shows it (drawn disabled it still fades). The copy
    // is not a template. Null colour: a plain copy.
    QOImage* imageWithTintColor(QOColor* color) const;
    // The fixed colour of a tinted image (null when none).
    QOColor* tintColor() const;

    // What the image shows, for accessibility (a value; null when none). Copies keep it.
    QOString* accessibilityDescription() const;
    void setAccessibilityDescription(QOString* description);

    std::vector<QOStrong<QOImageRep>> representations() const;
    void addRepresentation(QOImageRep* rep);
    void addRepresentations(const std::vector<QOImageRep*>& reps);
    void removeRepresentation(QOImageRep* rep);
    // The representation drawn for the rectangle in the context (current context when null).
    QOImageRep* bestRepresentationForRect_context_hints(QORect rect, QOGraphicsContext* context,
                                                        const QOImageHints* hints) const;
    // The representation drawn at a scale (pixels per point): the smallest bitmap at least that
    // dense, else a handler representation, else the densest bitmap.
    QOImageRep* bestRepresentationForScale(double scale) const;

    // Drawing into the current context. A zero `from` rectangle means the whole image.
    void drawInRect(QORect rect);
    void drawInRect_fromRect_operation_fraction(QORect rect, QORect from, QOCompositingOperation op,
                                                double fraction);
    void drawInRect_fromRect_operation_fraction_respectFlipped_hints(QORect rect, QORect from,
                                                                     QOCompositingOperation op,
                                                                     double fraction, bool respectFlipped,
                                                                     const QOImageHints* hints);
    void drawAtPoint_fromRect_operation_fraction(QOPoint point, QORect from, QOCompositingOperation op,
                                                 double fraction);

    // A bitmap of the image for the proposed rectangle (the image's bounds when null; set to the
    // rectangle used) at the resolution of the context or the hints' transform. Autoreleased;
    // null when the image draws nothing. Template images render as their mask (black).
    GXImageRef GXImageForProposedRect_context_hints(QORect* proposedRect, QOGraphicsContext* context,
                                                    const QOImageHints* hints) const;
    // Whether the image drawn into `destRect` has any pixel that is not fully transparent inside
    // `testRect` (both in the caller's space, flipped or not).
    bool hitTestRect_withImageDestinationRect_context_hints_flipped(QORect testRect, QORect destRect,
                                                                    QOGraphicsContext* context,
                                                                    const QOImageHints* hints,
                                                                    bool flipped) const;
    // The densest scale at most `scale` that a representation has (the scale itself for handler
    // images), and a bitmap for a layer at that contents scale (autoreleased).
    double recommendedLayerContentsScale(double scale) const;
    GXImageRef layerContentsForContentsScale(double scale) const;

    // A copy sharing the representations (size, template flag and name copied).
    QOObject* copy() const override;
    bool isValid() const;

    // A number no other image of the process has had, for keys that must not outlive the image
    // (an address is reused once the image is freed).
    uint64_t serial() const { return fSerial; }

private:
    void drawRep(QOImageRep* rep, QORect rect, QORect from, bool flipCorrection) const;
    static uint64_t NextSerial();
    const uint64_t fSerial = NextSerial();
    mutable std::mutex fLock;
    std::vector<QOStrong<QOImageRep>> fReps;
    QOSize fSize{};
    bool fSizeSet = false;
    bool fTemplate = false;
    std::string fSymbolName;
    QOStrong<QOColor> fTintColor;
    QOStrong<QOString> fAccessibilityDescription;
};
