// Image views: a control that shows an image scaled and aligned within its bounds.
#pragma once

#include "Platform/Toolkit/QOControl.h"

class QOImage;

enum QOImageAlignment : unsigned long {
    QOImageAlignCenter = 0,
    QOImageAlignTop = 1,
    QOImageAlignTopLeft = 2,
    QOImageAlignTopRight = 3,
    QOImageAlignLeft = 4,
    QOImageAlignBottom = 5,
    QOImageAlignBottomLeft = 6,
    QOImageAlignBottomRight = 7,
    QOImageAlignRight = 8,
};

enum QOImageFrameStyle : unsigned long {
    QOImageFrameNone = 0,
    QOImageFramePhoto = 1,
    QOImageFrameGrayBezel = 2,
    QOImageFrameGroove = 3,
    QOImageFrameButton = 4,
};

class QOImageView : public QOControl {
    QO_CLASS(QOImageView, QOControl)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOImageView();
    QOImageView* initWithFrame(QORect frame) override;
    // An image view showing the image at its size (autoreleased).
    static QOImageView* imageViewWithImage(QOImage* image);

    // Observable ("image"). Subclasses may override the setter: setObjectValue goes through it.
    QOImage* image() const { return fImage.get(); }
    virtual void setImage(QOImage* image);
    QOImageScaling imageScaling() const { return fScaling; }
    void setImageScaling(QOImageScaling scaling);
    QOImageAlignment imageAlignment() const { return fAlignment; }
    void setImageAlignment(QOImageAlignment alignment);
    QOImageFrameStyle imageFrameStyle() const { return fFrameStyle; }
    void setImageFrameStyle(QOImageFrameStyle style);
    bool isEditable() const { return fEditable; }
    void setEditable(bool v) { fEditable = v; }
    bool animates() const { return fAnimates; }
    void setAnimates(bool v) { fAnimates = v; }
    // Whether a drop of several files is refused (kept as a value: the view takes no drops).
    bool rejectsMultiFileDrops() const { return fRejectsMultiFileDrops; }
    void setRejectsMultiFileDrops(bool v) { fRejectsMultiFileDrops = v; }
    bool allowsCutCopyPaste() const { return fAllowsCutCopyPaste; }
    void setAllowsCutCopyPaste(bool v) { fAllowsCutCopyPaste = v; }
    QOColor* contentTintColor() const { return fContentTintColor.get(); }
    void setContentTintColor(QOColor* color);
    // A private look kept as a value: the image drawn dimmed.
    bool _isDimmed() const { return fDimmed; }
    void _setDimmed(bool v);

    // The rectangle the image is drawn in for the bounds, after scaling and alignment.
    QORect _imageRectForBounds(QORect bounds) const;
    // The image's size; no intrinsic size without an image.
    QOSize intrinsicContentSize() const override;
    void drawRect(QORect dirtyRect) override;
    void setObjectValue(QOObject* value) override;
    // No tracking loop: each mouse-down, drag and mouse-up reaches these handlers as it comes,
    // so subclasses see every one (the base passes them along the responder chain).
    void mouseDown(QOEvent* event) override;
    void mouseDragged(QOEvent* event) override;
    void mouseUp(QOEvent* event) override;

protected:
    ~QOImageView() override;

private:
    QOStrong<QOImage> fImage;
    QOStrong<QOColor> fContentTintColor;
    QOImageScaling fScaling = QOImageScaleProportionallyDown;
    QOImageAlignment fAlignment = QOImageAlignCenter;
    QOImageFrameStyle fFrameStyle = QOImageFrameNone;
    bool fEditable = false;
    bool fAnimates = true;
    bool fAllowsCutCopyPaste = true;
    bool fRejectsMultiFileDrops = false;
    bool fDimmed = false;
};
