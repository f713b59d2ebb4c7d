// The toolkit's drawing context: a GX context plus whether its user space is flipped (y down),
// and the current context of each thread. Image, colour and text drawing of the toolkit level
// draw into the current context.
#pragma once

#include "Platform/Graphics/GXContext.h"

enum QOCompositingOperation : uint32_t {
    kQOCompositingOperationClear = 0,
    kQOCompositingOperationCopy = 1,
    kQOCompositingOperationSourceOver = 2,
    kQOCompositingOperationSourceIn = 3,
    kQOCompositingOperationSourceOut = 4,
    kQOCompositingOperationSourceAtop = 5,
    kQOCompositingOperationDestinationOver = 6,
    kQOCompositingOperationDestinationIn = 7,
    kQOCompositingOperationDestinationOut = 8,
    kQOCompositingOperationDestinationAtop = 9,
    kQOCompositingOperationXOR = 10,
    kQOCompositingOperationPlusLighter = 11,
};

enum QOImageInterpolation : uint32_t {
    kQOImageInterpolationDefault = 0,
    kQOImageInterpolationNone = 1,
    kQOImageInterpolationLow = 2,
    kQOImageInterpolationMedium = 4,
    kQOImageInterpolationHigh = 3,
};

GXBlendMode QOBlendModeForCompositingOperation(QOCompositingOperation op);

class QOGraphicsContext : public QOObject {
    QO_CLASS(QOGraphicsContext, QOObject)
public:
    // An autoreleased context drawing into the GX context.
    static QOGraphicsContext* graphicsContextWithGXContext_flipped(GXContextRef ctx, bool flipped);
    QOGraphicsContext* initWithGXContext_flipped(GXContextRef ctx, bool flipped);

    // The calling thread's current context (none at first).
    static QOGraphicsContext* currentContext();
    static void setCurrentContext(QOGraphicsContext* ctx);
    // Saves the current context's graphics state together with which context is current;
    // restoring makes that context current again and restores its state.
    static void saveGraphicsState(QOClassMsg);
    static void restoreGraphicsState(QOClassMsg);

    void saveGraphicsState();
    void restoreGraphicsState();
    GXContextRef GXContext() const { return fGX; }
    bool isFlipped() const { return fFlipped; }
    void flushGraphics();

    QOCompositingOperation compositingOperation() const { return fOperation; }
    void setCompositingOperation(QOCompositingOperation op);
    QOImageInterpolation imageInterpolation() const;
    void setImageInterpolation(QOImageInterpolation interpolation);
    bool shouldAntialias() const;
    void setShouldAntialias(bool antialias);
    // Font smoothing: smoothed (unhinted) text when on, hinted greyscale text when off; kept in the
    // graphics state. Text drawn with antialiasing off is aliased either way.
    bool shouldSmoothFonts() const;
    void setShouldSmoothFonts(bool smooth);

    // The number of device pixels per unit of the current user space (the larger axis).
    GXFloat deviceScale() const;

protected:
    ~QOGraphicsContext() override;

private:
    GXContextRef fGX = nullptr;
    bool fFlipped = false;
    QOCompositingOperation fOperation = kQOCompositingOperationSourceOver;
    std::vector<QOCompositingOperation> fSavedOperations;
};

// Makes a context current for its scope and restores the previous one (and its state) after.
class QOCurrentContextScope {
public:
    QOCurrentContextScope(GXContextRef ctx, bool flipped);
    explicit QOCurrentContextScope(QOGraphicsContext* ctx);
    ~QOCurrentContextScope();
    QOCurrentContextScope(const QOCurrentContextScope&) = delete;
    QOCurrentContextScope& operator=(const QOCurrentContextScope&) = delete;
    QOGraphicsContext* context() const { return fContext; }

private:
    QOGraphicsContext* fContext;
};
