/*
 * Presents an icon with title and subtitle as a public view whose work is done by an inner
 * RV_IconView filling it. Setters check, clamp or convert their argument and hand it on; getters
 * read the inner view back, so a value can differ from the one that was set. Without an inner
 * view, setters change nothing and getters answer with defaults. The ideal-size calculations use
 * the same limits as the setters but read nothing from the view, so a layout can be planned before
 * a view is configured.
 */
#include "Public/RVIconView.h"

#include "Browser/IconView/RV_TIconView.h"
#include "Browser/IconView/TDesktopTitleMetrics.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOException.h"
#include "Platform/Toolkit/QOTableCellView.h"
#include "Shared/Tavin/TConstraintUtils.h"

#include <cmath>
#include <cstdio>

QO_DEFINE_CLASS(RVIconView, QOView)
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_END_CLASS

namespace {

// Limits applied by the setters and the ideal-size calculation alike. The smallest icon side is
// also passed to that calculation as the minimum icon size.
constexpr double kRVIconViewMinIconSide = 16;
constexpr double kRVIconViewMaxIconSide = 512;
constexpr double kRVIconViewMinFontSize = 10;
constexpr double kRVIconViewMaxFontSize = 16;
constexpr uint64_t kRVIconViewMinGridSpacing = 1;
constexpr uint64_t kRVIconViewMaxGridSpacing = 100;

// The value inside [low, high]: a value that is not a number counts as the lower limit, an
// infinite one as the nearest limit.
double RVIconViewClamp(double value, double low, double high) {
    // Both comparisons below are false for a value that is not a number, so without this test it
    // would come out unchanged.
    if (std::isnan(value)) return low;
    return value < low ? low : value > high ? high : value;
}

QOSize RVIconViewClampIconSize(QOSize size) {
    // Rounded down first, then limited, each side on its own: 600 by 48.9 becomes 512 by 48, and
    // 15.9 becomes 15 and then 16. The aspect ratio is therefore not kept when just one side meets
    // a limit.
    return {RVIconViewClamp(std::floor(size.width), kRVIconViewMinIconSide, kRVIconViewMaxIconSide),
            RVIconViewClamp(std::floor(size.height), kRVIconViewMinIconSide, kRVIconViewMaxIconSide)};
}

uint64_t RVIconViewClampSpacing(uint64_t spacing) {
    // 0 becomes 1 and 250 becomes 100.
    return spacing < kRVIconViewMinGridSpacing   ? kRVIconViewMinGridSpacing
           : spacing > kRVIconViewMaxGridSpacing ? kRVIconViewMaxGridSpacing
                                                 : spacing;
}

// The title the inner view keeps for an empty one: a single space, so the layout keeps the
// title's room.
const TString& RVIconViewEmptyTitle() {
    // Allocated once and never deleted, so the returned reference stays valid even while other
    // statics are destroyed at exit.
    static const TString* sSpace = new TString(" ");
    return *sSpace;
}

} // namespace

RVIconView::~RVIconView() = default;

RVIconView* RVIconView::initWithFrame(QORect frame) {
    if (!QOView::initWithFrame(frame)) return nullptr;
    commonInit();
    return this;
}

RVIconView* RVIconView::initWithCoder(QOCoder* coder) {
    if (!QOView::initWithCoder(coder)) return nullptr;
    commonInit();
    return this;
}

void RVIconView::commonInit() {
    setWantsLayer(true);
    setLayerContentsRedrawPolicy(QOViewLayerContentsRedrawOnSetNeedsDisplay);
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setAccessibilityElement(false);
    // The local reference takes over the one made by new, and _iconView holds the view beyond this
    // method.
    auto inner = AdoptQORef(static_cast<RV_IconView*>((new RV_IconView)->initWithFrame(bounds())));
    _iconView = TQORef<QOView>(inner.get());
    addSubview(inner.get());
    inner->setTranslatesAutoresizingMaskIntoConstraints(false);
    ResizeWithSuperview(inner.get(), TString(), kViewEdgeAll);
}

RV_IconView* RVIconView::iconView() const {
    // Sound because commonInit stores an RV_IconView and nothing else; the field has the base
    // type, so the cast is made in this one place.
    return static_cast<RV_IconView*>(_iconView.get());
}

void RVIconView::aboutToTearDown() {
    if (RV_IconView* inner = iconView()) inner->aboutToTearDown();
}

// -- Properties.

RVIconViewStyle RVIconView::style() const {
    const int32_t inner = iconView() ? iconView()->style() : 0;
    // An inner style other than 1 or 2 is reported as 0, so callers see just the three values that
    // setStyle accepts.
    return inner == 1 || inner == 2 ? inner : 0;
}

void RVIconView::setStyle(RVIconViewStyle style) {
    // As an unsigned number a negative style becomes very large, so the single comparison with 2
    // rejects it too.
    const auto asUnsigned = static_cast<unsigned long>(style);
    if (asUnsigned > 2) {
        // The text before the number takes 25 characters and a 64-bit number at most 20 digits, so
        // with the terminator 46 of the 64 bytes are used.
        char reason[64];
        std::snprintf(reason, sizeof reason, "Invalid RVIconViewStyle: %lu", asUnsigned);
        QOException::raise_reason(QOInvalidArgumentException, reason);
    }
    if (RV_IconView* inner = iconView()) inner->setStyle(static_cast<int32_t>(style));
}

QOImage* RVIconView::iconImage() const {
    return iconView() ? iconView()->iconImage() : nullptr;
}

void RVIconView::setIconImage(QOImage* image) {
    if (RV_IconView* inner = iconView()) inner->setIconImage(image);
}

QOSize RVIconView::iconImageSize() const {
    return iconView() ? iconView()->iconSize() : QOSize{};
}

void RVIconView::setIconImageSize(QOSize size) {
    // The inner view gets whole sides from 16 to 512, so after setting 1000 by 1000 the getter
    // gives 512 by 512.
    if (RV_IconView* inner = iconView()) inner->setIconSize(RVIconViewClampIconSize(size));
}

bool RVIconView::isTitleEnabled() const {
    return iconView() && iconView()->isTitleEnabled();
}

void RVIconView::setTitleEnabled(bool enabled) {
    if (RV_IconView* inner = iconView()) inner->setTitleEnabled(enabled);
}

QOString* RVIconView::titleStr() const {
    RV_IconView* inner = iconView();
    if (!inner) return QOSTR("");
    // Keeps the placeholder of setTitleStr from reaching the caller as a title. The title must
    // also be disabled, because a caller may set a single space as a real title; that has length
    // 1, enables the title and is returned as it is.
    if (!inner->isTitleEnabled() && inner->titleStr() == RVIconViewEmptyTitle()) return QOSTR("");
    const QOString* title = inner->titleStr().StringRef();
    if (!title) return QOSTR("");
    // Autoreleased, so that a later title of the inner view leaves the caller's string alone.
    return static_cast<QOString*>(const_cast<QOString*>(title)->retain()->autorelease());
}

// Also decides whether the title is enabled: an empty title stores the placeholder and disables
// it, any other title enables it, even after setTitleEnabled(false). A caller who wants a
// non-empty title hidden has to disable it after setting it.
void RVIconView::setTitleStr(QOString* title) {
    // Checked before the inner view, so a null title raises even when there is no view to receive
    // it.
    if (!title)
        QOException::raise_reason(QOInvalidArgumentException,
                                  "A nil string was passed to RVIconView -setTitleStr:");
    RV_IconView* inner = iconView();
    if (!inner) return;
    if (title->length() == 0) {
        inner->setTitleStr(RVIconViewEmptyTitle());
        inner->setTitleEnabled(false);
    } else {
        inner->setTitleStr(TString(title));
        inner->setTitleEnabled(true);
    }
}

double RVIconView::titleFontSize() const {
    return iconView() ? iconView()->titleFontSize() : 0;
}

void RVIconView::setTitleFontSize(double size) {
    RV_IconView* inner = iconView();
    if (!inner) return;
    // The subtitle's font is derived from the same limited title size, so the two stay in
    // proportion: a request for 20 makes both from 16.
    const double clamped = RVIconViewClamp(size, kRVIconViewMinFontSize, kRVIconViewMaxFontSize);
    inner->setTitleFont(TitleFontOfSize(clamped));
    inner->setSubtitleFont(SubtitleFontOfTitleSize(clamped));
}

QOColor* RVIconView::titleFontColor() const {
    return iconView() ? iconView()->titleFontColor() : nullptr;
}

void RVIconView::setTitleFontColor(QOColor* color) {
    // A null color means black, so the inner view is not given a null one here.
    if (RV_IconView* inner = iconView()) inner->setTitleFontColor(color ? color : QOColor::blackColor());
}

QOString* RVIconView::subtitleStr() const {
    RV_IconView* inner = iconView();
    // The inner view holds a set of subtitles, while this class stores one at most, so the first
    // element is the subtitle. An empty set reads as null, where titleStr would return a string.
    if (!inner || inner->subtitleStringSet().empty()) return nullptr;
    const QOString* subtitle = inner->subtitleStringSet().begin()->StringRef();
    return subtitle ? static_cast<QOString*>(const_cast<QOString*>(subtitle)->retain()->autorelease())
                    : nullptr;
}

void RVIconView::setSubtitleStr(QOString* subtitle) {
    RV_IconView* inner = iconView();
    if (!inner) return;
    // Null and empty both clear the set, so an empty subtitle that was set reads back as null.
    if (!subtitle || subtitle->length() == 0)
        inner->setSubtitleStringSet({});
    else
        inner->setSubtitleStringSet({TString(subtitle)});
}

QOColor* RVIconView::subtitleFontColor() const {
    return iconView() ? iconView()->subtitleFontColor() : nullptr;
}

void RVIconView::setSubtitleFontColor(QOColor* color) {
    if (RV_IconView* inner = iconView()) inner->setSubtitleFontColor(color ? color : QOColor::blackColor());
}

bool RVIconView::isSubtitleEnabled() const {
    return iconView() && iconView()->isSubtitleEnabled();
}

void RVIconView::setSubtitleEnabled(bool enabled) {
    if (RV_IconView* inner = iconView()) inner->setSubtitleEnabled(enabled);
}

bool RVIconView::isTitleOnBottom() const {
    return iconView() && iconView()->isTitleOnBottom();
}

void RVIconView::setTitleOnBottom(bool onBottom) {
    if (RV_IconView* inner = iconView()) inner->setTitleOnBottom(onBottom);
}

uint64_t RVIconView::gridSpacing() const {
    // The inner spacing is a double, and the conversion drops any fraction. Values that came
    // through setGridSpacing are whole numbers from 1 to 100.
    return iconView() ? static_cast<uint64_t>(iconView()->gridSpacing()) : 0;
}

void RVIconView::setGridSpacing(uint64_t spacing) {
    if (RV_IconView* inner = iconView())
        inner->setGridSpacing(static_cast<double>(RVIconViewClampSpacing(spacing)));
}

bool RVIconView::isSelected() const {
    return iconView() && iconView()->isSelected();
}

void RVIconView::setSelected(bool selected) {
    if (RV_IconView* inner = iconView()) inner->setSelected(selected);
}

bool RVIconView::isDropTarget() const {
    return iconView() && iconView()->isDropTarget();
}

void RVIconView::setDropTarget(bool dropTarget) {
    if (RV_IconView* inner = iconView()) inner->setDropTarget(dropTarget);
}

bool RVIconView::useActiveAppearance() const {
    return iconView() && iconView()->useActiveAppearance();
}

void RVIconView::setUseActiveAppearance(bool active) {
    if (RV_IconView* inner = iconView()) inner->setUseActiveAppearance(active);
}

// -- Geometry and hits.

QORect RVIconView::iconFrame() {
    // Returned without conversion, as the inner view's own answer.
    return iconView() ? iconView()->iconFrame() : QOZeroRect;
}

QORect RVIconView::titleFrame() {
    return iconView() ? iconView()->titleFrame() : QOZeroRect;
}

QOView* RVIconView::hitTestInIcon(QOPoint point) {
    // The point goes on unconverted in this and the two following tests; the inner view is laid
    // out over the whole of this view.
    return iconView() ? iconView()->hitTestInIcon(point) : nullptr;
}

QOView* RVIconView::hitTestInText(QOPoint point) {
    return iconView() ? iconView()->hitTestInText(point) : nullptr;
}

QOView* RVIconView::hitTestInIconOrText(QOPoint point) {
    return iconView() ? iconView()->hitTestInIconOrText(point) : nullptr;
}

QOArray* RVIconView::dragFlockingImageComponents() {
    RV_IconView* inner = iconView();
    QORect labelFrame = QOZeroRect;
    // The call fills labelFrame, so the frame can be given to the component only afterwards. The
    // icon below follows the same pattern.
    QOImage* labelImage = inner ? inner->dragFlockingTitleImage(&labelFrame) : nullptr;
    QODraggingImageComponent* label =
        QODraggingImageComponent::draggingImageComponentWithKey(QODraggingImageComponentLabelKey);
    label->setContents(labelImage);
    label->setFrame(labelFrame);
    QORect iconFrame = QOZeroRect;
    QOImage* iconImage = inner ? inner->dragFlockingIconImage(&iconFrame) : nullptr;
    QODraggingImageComponent* icon =
        QODraggingImageComponent::draggingImageComponentWithKey(QODraggingImageComponentIconKey);
    icon->setContents(iconImage);
    icon->setFrame(iconFrame);
    // Two components come back in any case, label first. Without an inner view they have null
    // contents and zero frames.
    return QOArray::arrayWithObjects({label, icon});
}

QOSize RVIconView::
    idealSizeForTitleFontSize_iconImageSize_gridSpacing_isTitleOnBottom_isTitleEnabled_isSubtitleEnabled(
        double titleFontSize, QOSize iconImageSize, uint64_t gridSpacing, bool titleOnBottom,
        bool titleEnabled, bool subtitleEnabled) {
    // Limiting the inputs as the setters do makes the result fit a view given the same values:
    // font size 9, icon 600 by 600 and spacing 0 are computed as 10, 512 by 512 and 1.
    const double fontSize = RVIconViewClamp(titleFontSize, kRVIconViewMinFontSize, kRVIconViewMaxFontSize);
    const QOSize iconSize = RVIconViewClampIconSize(iconImageSize);
    const double spacing = static_cast<double>(RVIconViewClampSpacing(gridSpacing));
    return CalculateDesktopIconViewIdealSize(TitleFontOfSize(fontSize), SubtitleFontOfTitleSize(fontSize),
                                             iconSize, QOSize{kRVIconViewMinIconSide, kRVIconViewMinIconSide},
                                             spacing, titleOnBottom, titleEnabled, subtitleEnabled);
}

QOSize RVIconView::idealSizeForTitleFontSize_iconImageSize_gridSpacing_isTitleOnBottom_isSubtitleEnabled(
    double titleFontSize, QOSize iconImageSize, uint64_t gridSpacing, bool titleOnBottom,
    bool subtitleEnabled) {
    // The shorter form measures with the title enabled.
    return idealSizeForTitleFontSize_iconImageSize_gridSpacing_isTitleOnBottom_isTitleEnabled_isSubtitleEnabled(
        titleFontSize, iconImageSize, gridSpacing, titleOnBottom, true, subtitleEnabled);
}
