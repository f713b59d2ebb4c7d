// RVIconView: one item shown as the icon view shows it, for a host: an icon, a title and an
// optional subtitle, the selection highlight and the drop-target look, in one of three styles. A
// host can also ask in advance for the ideal size of such a view, to lay out a grid of its own.
//
// The view wraps one style-aware item view that fills it and stores nothing of its own: every
// property lives in the inner view. Inputs are clamped to fixed ranges (a value that is not a
// number goes to the lower limit, an infinite one to the nearest), nil or empty values have fixed
// meanings, and an invalid style or a nil title raises QOInvalidArgumentException, leaving the
// view as it was. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOView.h"
#include "Public/RVRovanKitExport.h"
#include "Shared/TRef.h"

#include <cstdint>

class QOArray;
class QOCoder;
class QOColor;
class QOImage;
class QOString;
class RV_IconView;

// The looks of the exported icon view: 0 the icon view's rounded highlight and square icon
// corners, 1 the sidebar's selection material and rounded icon corners, 2 the icon view's
// highlight and rounded icon corners.
using RVIconViewStyle = int64_t;
enum : RVIconViewStyle {
    RVIconViewStyleDefault = 0,
    RVIconViewStyleSidebar = 1,
    RVIconViewStyleRoundedIcon = 2,
};

class ROVANKIT_EXPORT RVIconView : public QOView {
    QO_CLASS(RVIconView, QOView)
public:
    RVIconView* initWithFrame(QORect frame) override;
    RVIconView* initWithCoder(QOCoder* coder) override;

    bool isFlipped() const override { return true; }
    bool wantsUpdateLayer() const override { return true; }
    // Passed to the inner view.
    void aboutToTearDown();

    // -- Properties.
    // 1 and 2 as they are, anything else as 0.
    RVIconViewStyle style() const;
    // 0 to 2; any other value (taken as unsigned) raises "Invalid RVIconViewStyle: %lu".
    void setStyle(RVIconViewStyle style);
    QOImage* iconImage() const;
    void setIconImage(QOImage* image);
    QOSize iconImageSize() const;
    // Each side rounded down, then limited to 16 to 512.
    void setIconImageSize(QOSize size);
    bool isTitleEnabled() const;
    void setTitleEnabled(bool enabled);
    // A disabled title of a single space reads as the empty string (autoreleased).
    QOString* titleStr() const;
    // Nil raises "A nil string was passed to RVIconView -setTitleStr:"; the empty string disables
    // the title (the inner view keeps a single space); any other string sets and enables it.
    void setTitleStr(QOString* title);
    double titleFontSize() const;
    // Limited to 10 to 16; the subtitle font follows the title's size.
    void setTitleFontSize(double size);
    QOColor* titleFontColor() const;
    // Nil means black.
    void setTitleFontColor(QOColor* color);
    // One string of the inner subtitle set, or nil (autoreleased).
    QOString* subtitleStr() const;
    // Nil or empty clears the subtitle; any other string becomes the only one.
    void setSubtitleStr(QOString* subtitle);
    QOColor* subtitleFontColor() const;
    // Nil means black.
    void setSubtitleFontColor(QOColor* color);
    bool isSubtitleEnabled() const;
    void setSubtitleEnabled(bool enabled);
    bool isTitleOnBottom() const;
    void setTitleOnBottom(bool onBottom);
    uint64_t gridSpacing() const;
    // Limited to 1 to 100.
    void setGridSpacing(uint64_t spacing);
    bool isSelected() const;
    void setSelected(bool selected);
    bool isDropTarget() const;
    void setDropTarget(bool dropTarget);
    bool useActiveAppearance() const;
    void setUseActiveAppearance(bool active);

    // -- Geometry and hits, in the view's coordinates (zero or nil without an inner view).
    QORect iconFrame();
    QORect titleFrame();
    QOView* hitTestInIcon(QOPoint point);
    QOView* hitTestInText(QOPoint point);
    QOView* hitTestInIconOrText(QOPoint point);

    // Two dragging-image components, the label's first, then the icon's (autoreleased).
    QOArray* dragFlockingImageComponents();

    // The size a view of these settings wants, the inputs clamped as the setters clamp them.
    static QOSize
    idealSizeForTitleFontSize_iconImageSize_gridSpacing_isTitleOnBottom_isTitleEnabled_isSubtitleEnabled(
        double titleFontSize, QOSize iconImageSize, uint64_t gridSpacing, bool titleOnBottom,
        bool titleEnabled, bool subtitleEnabled);
    // The same with the title enabled.
    static QOSize idealSizeForTitleFontSize_iconImageSize_gridSpacing_isTitleOnBottom_isSubtitleEnabled(
        double titleFontSize, QOSize iconImageSize, uint64_t gridSpacing, bool titleOnBottom,
        bool subtitleEnabled);

    // The inner item view.
    RV_IconView* iconView() const;

protected:
    ~RVIconView() override;

private:
    void commonInit();

    // An RV_IconView, held through its base so that this header needs only its declaration.
    TQORef<QOView> _iconView;
};
