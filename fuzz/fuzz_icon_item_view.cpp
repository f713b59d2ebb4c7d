// The icon item view fed what the file system and the node layer hand it: any title and subtitle
// bytes, tag indexes of any value, any cloud badge state, progress of any state and percentage
// (NaN included; a cloud state may make up a progress of its own), and any icon size, grid spacing, title
// font size and view size (a non-finite value is out of range and goes to the nearest limit, NaN to the
// lower), with any of its flags. Stored values stay inside their clamps, the laid-out frames are finite, the
// icon has the stored size and the badge the size the icon asks, the progress percentage shown stays within 0
// and 100, and the view draws.
//
// Input: line 0 the title, line 1 and line 2 subtitle strings, line 3 tag indexes separated by
// commas, line 4 the cloud badge state, line 5 the progress state, line 6 the percentage, lines
// 7 and 8 the icon's width and height, line 9 the grid spacing, line 10 the title font size,
// lines 11 and 12 the view's width and height (numbers as C reads them: "nan" and "inf" too),
// line 13 the flags: "b" title beside, "s" selected, "d" drop target, "g" dragged, "e" editing,
// "t" title off, "u" subtitle on, "h" icon hidden, "m" icon dimmed, "T" title dimmed, "r" right
// to left, "a" an image attachment, "c" a download handler.
//
// The same view is then asked what points hit (lines 14 and 15 a point of its superview, with a
// grid of points over and around the view): every hit test answers nil or a subview, never the
// view itself, and nil while the view is hidden; a rectangle (lines 14 to 17 its origin and size)
// that misses the view meets nothing of it; the editor's frame and the drag images' frames are
// finite, and the title's drag image leaves the view's selected and dragged flags as they were.
// An input whose first line is "exported" feeds the exported icon view instead (see
// FuzzExportedIconView below).
#include "support/FuzzSupport.h"

#include "Browser/IconView/RV_TIconView.h"
#include "Platform/Graphics/GXContext.h"
#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOGraphicsContext.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOException.h"
#include "Platform/Toolkit/QOLayoutDirection.h"
#include "Platform/Toolkit/QOView.h"
#include "Public/RVIconView.h"
#include "Shared/Tavin/TViewUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// A number as C reads it ("nan", "inf", "-1e400" included); 0 for none.
double IconItemFuzzDouble(std::string_view field) {
    const std::string text(field.substr(0, 64));
    return std::strtod(text.c_str(), nullptr);
}

bool IconItemFuzzFinite(QORect r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

QOImage* IconItemFuzzImage(QOSize size) {
    return QOImage::imageWithSize_flipped_drawingHandler(size, false, [](QORect rect) {
        QOColor::systemBlueColor()->setFill();
        GXContextFillRect(QOGraphicsContext::currentContext()->GXContext(), rect);
        return true;
    });
}

// Every frame of the view's tree is finite.
void IconItemFuzzCheckFrames(QOView* view) {
    QO_FATAL_CHECK(IconItemFuzzFinite(view->frame()), "a frame is not finite");
    QOArray* subviews = view->subviews();
    for (QOUInteger i = 0, n = subviews ? subviews->count() : 0; i < n; ++i)
        IconItemFuzzCheckFrames(static_cast<QOView*>(subviews->objectAtIndex(i)));
}

void FuzzIconItemViewHits(RV_TIconView* view, const rovanfuzz::Lines& lines);

// The item view of the icon presentation, configured from the input.
void FuzzIconItemView(const rovanfuzz::Lines& lines) {
    const std::string_view flags = lines[13];
    auto has = [&](char c) { return flags.find(c) != std::string_view::npos; };
    double width = IconItemFuzzDouble(lines[11]), height = IconItemFuzzDouble(lines[12]);
    width = std::isfinite(width) ? std::clamp(width, 0.0, 2000.0) : 100;
    height = std::isfinite(height) ? std::clamp(height, 0.0, 2000.0) : 100;
    TQORef<RV_TIconView> view =
        AdoptQORef(static_cast<RV_TIconView*>((new RV_TIconView)->initWithFrame({{0, 0}, {width, height}})));
    view->setUserInterfaceLayoutDirection(has('r') ? QOUserInterfaceLayoutDirectionRightToLeft
                                                   : QOUserInterfaceLayoutDirectionLeftToRight);
    view->setIconImage(IconItemFuzzImage({64, 64}));
    view->setTitleStr(rovanfuzz::Text(lines[0]));
    std::unordered_set<TString> subtitles;
    for (size_t i : {1, 2})
        if (!lines[i].empty()) subtitles.insert(rovanfuzz::Text(lines[i]));
    view->setSubtitleStringSet(subtitles);
    std::vector<int32_t> tags;
    const std::string_view tagLine = lines[3];
    for (size_t at = 0; at < tagLine.size() && tags.size() < 16;) {
        const size_t comma = std::min(tagLine.find(',', at), tagLine.size());
        tags.push_back(static_cast<int32_t>(rovanfuzz::Number(tagLine.substr(at, comma - at))));
        at = comma + 1;
    }
    view->setTagColorIndexes(tags);

    const QOSize iconIn{IconItemFuzzDouble(lines[7]), IconItemFuzzDouble(lines[8])};
    view->setIconSize(iconIn);
    const QOSize icon = view->iconSize();
    for (double side : {icon.width, icon.height})
        QO_FATAL_CHECK(side >= 16 && side <= 512 && side == std::floor(side),
                       "an icon side outside its clamp");
    if (std::isnan(iconIn.width)) QO_FATAL_CHECK(icon.width == 16, "NaN did not go to the lower limit");
    view->setGridSpacing(IconItemFuzzDouble(lines[9]));
    QO_FATAL_CHECK(view->gridSpacing() >= 1 && view->gridSpacing() <= 100,
                   "a grid spacing outside its clamp");
    const double fontIn = IconItemFuzzDouble(lines[10]);
    if (std::isfinite(fontIn) && fontIn > 0 && fontIn < 1000)
        view->setTitleFont(QOFont::systemFontOfSize(fontIn));
    QO_FATAL_CHECK(view->titleFontSize() >= 10 && view->titleFontSize() <= 16,
                   "a title font outside its clamp");
    QO_FATAL_CHECK(view->subtitleFontSize() == std::max(9.0, view->titleFontSize() - 2),
                   "the subtitle font does not follow the title's");

    view->setTitleOnBottom(!has('b'));
    view->setSelected(has('s'));
    view->setDropTarget(has('d'));
    view->setDragItem(has('g'));
    view->setEditing(has('e'));
    view->setTitleEnabled(!has('t'));
    view->setSubtitleEnabled(has('u'));
    view->setIconHidden(has('h'));
    view->setIconDimmed(has('m'));
    view->setTitleDimmed(has('T'));
    if (has('a')) view->setImageAttachment_toolTip(IconItemFuzzImage({12, 12}), rovanfuzz::Text(lines[0]));
    rstd::unique_function<void()> download;
    if (has('c')) download = [] {};
    view->setNimbraBadge_toolTip_clickHandler(static_cast<TQuillfaneBadge>(rovanfuzz::Number(lines[4])),
                                              rovanfuzz::Text(lines[1]), std::move(download));
    TNodeProgressStatus status;
    status.fOperationState = static_cast<NodeProgressState>(rovanfuzz::Number(lines[5]) & 0xff);
    status.fPercentageDone = static_cast<float>(IconItemFuzzDouble(lines[6]));
    view->setInlineProgressStatus_cancelHandler(status, has('c') ? RV_TIconView::Handler([] {}) : nullptr);

    view->layoutSubtreeIfNeeded();
    IconItemFuzzCheckFrames(view.get());
    if (!view->isHiddenOrHasHiddenAncestor()) {
        const QORect iconFrame = view->iconView()->frame();
        QO_FATAL_CHECK(iconFrame.size == icon, "the icon is not laid out at its size");
        if (RV_TBasicImageView* badge = view->badgeImageView())
            QO_FATAL_CHECK(badge->frame().size.width == BadgeSizeForIconSize(icon),
                           "the badge has another size");
    }
    // The coordinator's progress (a cloud state may make one up) decides whether the view shows.
    const NodeProgressState shownState = view->nimbraStateCoordinator().ProgressStatus().fOperationState;
    if (RV_TDesktopInlineProgressView* progress = view->inlineProgressView()) {
        QO_FATAL_CHECK(shownState != kNodeProgressStateNone, "progress without a state");
        const double shown = progress->percentComplete();
        QO_FATAL_CHECK(shown >= 0 && shown <= 100, "a progress outside 0 to 100: " + std::to_string(shown));
    } else {
        QO_FATAL_CHECK(shownState == kNodeProgressStateNone, "a state without progress");
    }
    for (QORect r :
         {view->iconFrame(), view->titleFrame(), view->titleBubbleFrame(), view->titleDraggingFrame()})
        QO_FATAL_CHECK(IconItemFuzzFinite(r), "a frame query is not finite");
    QO_FATAL_CHECK(std::isfinite(view->firstBaselineOffsetFromTop()) &&
                       std::isfinite(view->lastBaselineOffsetFromBottom()),
                   "a baseline is not finite");

    // Drawn as a drag snapshot would draw it, then reused and drawn again.
    if (width > 0 && height > 0 && width * height <= 400 * 400) {
        TQORef<QOImage> picture = AdoptQORef(CreateQOImageFromViewContents(view.get(), view->bounds()));
        if (picture) rovanfuzz::DrawIntoSmallBitmap(picture.get());
    }
    FuzzIconItemViewHits(view.get(), lines);
    view->prepareForReuse();
    QO_FATAL_CHECK(!view->inlineProgressView(), "reuse keeps the progress");
    view->layoutSubtreeIfNeeded();
    IconItemFuzzCheckFrames(view.get());
    view->aboutToTearDown();
}

// What points and rectangles hit, on the view as the input left it.
void FuzzIconItemViewHits(RV_TIconView* view, const rovanfuzz::Lines& lines) {
    TQORef<QOView> parent = AdoptQORef((new QOView)->initWithFrame({{0, 0}, {2400, 2400}}));
    parent->addSubview(view);
    view->setFrameOrigin({7, 5});
    view->layoutSubtreeIfNeeded();
    auto isSubview = [view](QOView* hit) { return !hit || (hit != view && hit->isDescendantOf(view)); };
    auto check = [&](QOPoint p) {
        QOView* const hits[] = {view->hitTest(p), view->hitTestInIcon(p), view->hitTestInText(p),
                                view->hitTestInIconOrText(p)};
        for (QOView* hit : hits) {
            QO_FATAL_CHECK(isSubview(hit), "a hit test answered something that is no subview");
            if (view->isHiddenOrHasHiddenAncestor()) QO_FATAL_CHECK(!hit, "a hidden view was hit");
        }
    };
    const QORect f = view->frame();
    const QOPoint given{IconItemFuzzDouble(lines[14]), IconItemFuzzDouble(lines[15])};
    check(given);
    for (int i = -1; i <= 9; ++i)
        for (int j = -1; j <= 9; ++j)
            check({f.origin.x + f.size.width * i / 8.0, f.origin.y + f.size.height * j / 8.0});
    const QORect rect{given, {IconItemFuzzDouble(lines[16]), IconItemFuzzDouble(lines[17])}};
    const bool met = view->isIconOrTextInRect(rect);
    if (!QOIntersectsRect(rect, view->frame())) QO_FATAL_CHECK(!met, "a rectangle beside the view met it");
    QO_FATAL_CHECK(IconItemFuzzFinite(view->titleEditingFrame()), "the editor's frame is not finite");
    const bool selected = view->isSelected(), dragged = view->isDragItem();
    QORect iconRect{}, titleRect{};
    view->dragFlockingIconImage(&iconRect);
    view->dragFlockingTitleImage(&titleRect);
    QO_FATAL_CHECK(IconItemFuzzFinite(iconRect) && IconItemFuzzFinite(titleRect),
                   "a drag image frame is not finite");
    QO_FATAL_CHECK(view->isSelected() == selected && view->isDragItem() == dragged,
                   "the title's drag image changed the view's flags");
    view->setHidden(true);
    check(given);
    check({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2});
    view->setHidden(false);
    view->removeFromSuperview();
}

// -- The exported icon view.
//
// Input (after the selector line): line 1 the style, lines 2 and 3 the icon's width and height,
// line 4 the title font size (decimal text; "nan", "inf" and "-inf" read as such), line 5 the grid
// spacing, line 6 flags ("b" title on bottom, "s" subtitle on, "S" selected, "d" drop target,
// "x" title disabled afterwards), line 7 a point to hit test, "x,y", line 8 the subtitle bytes,
// the rest the title bytes. An out-of-range style raises and changes nothing; a nil title raises;
// every value ends inside its clamps (not a number at the lower limit, an infinity at the nearest)
// and the frames stay finite; a hit test answers nil or a view inside the exported one.

double ExportedIconViewFuzzDouble(std::string_view field) {
    std::string text(field.substr(0, 64));
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? 0 : value;
}

double ExportedIconViewFuzzExpectedClamp(double value, double low, double high) {
    if (std::isnan(value)) return low;
    return value < low ? low : value > high ? high : value;
}

bool ExportedIconViewFuzzFinite(QORect r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

void FuzzExportedIconView(const rovanfuzz::Lines& lines) {
    const RVIconViewStyle style = rovanfuzz::Number(lines[1]);
    const QOSize iconSize{ExportedIconViewFuzzDouble(lines[2]), ExportedIconViewFuzzDouble(lines[3])};
    const double fontSize = ExportedIconViewFuzzDouble(lines[4]);
    const long spacingNumber = rovanfuzz::Number(lines[5]);
    const uint64_t spacing = spacingNumber < 0 ? 0 : uint64_t(spacingNumber);
    const std::string_view flags = lines[6];
    const auto has = [&](char c) { return flags.find(c) != std::string_view::npos; };
    const std::string_view pointText = lines[7];
    const size_t comma = pointText.find(',');
    const QOPoint point{
        ExportedIconViewFuzzDouble(pointText.substr(0, comma)),
        comma == std::string_view::npos ? 0 : ExportedIconViewFuzzDouble(pointText.substr(comma + 1))};
    std::string titleBytes;
    for (size_t i = 9; i < lines.count(); ++i) {
        if (i > 9) titleBytes.push_back('\n');
        titleBytes.append(lines[i]);
    }
    if (titleBytes.size() > 1000) titleBytes.resize(1000);
    std::string_view subtitleBytes = lines[8];
    if (subtitleBytes.size() > 1000) subtitleBytes = subtitleBytes.substr(0, 1000);

    // The ideal size of these settings is finite and even, whatever they are.
    const QOSize ideal = RVIconView::
        idealSizeForTitleFontSize_iconImageSize_gridSpacing_isTitleOnBottom_isTitleEnabled_isSubtitleEnabled(
            fontSize, iconSize, spacing, has('b'), !has('x'), has('s'));
    QO_FATAL_CHECK(std::isfinite(ideal.width) && std::isfinite(ideal.height) && ideal.width >= 0 &&
                       ideal.height >= 0,
                   "an ideal size that is not finite");

    TQORef<RVIconView> view = AdoptQORef(static_cast<RVIconView*>(
        (new RVIconView)
            ->initWithFrame({{0, 0}, {std::min(ideal.width, 2000.0), std::min(ideal.height, 2000.0)}})));

    // The style: 0 to 2 taken, anything else raised with nothing changed.
    const RVIconViewStyle before = view->style();
    bool raised = false;
    try {
        view->setStyle(style);
    } catch (const QORaisedException& e) {
        raised = true;
        QO_FATAL_CHECK(e.exception()->name()->utf8() == QOInvalidArgumentException, "another exception name");
        QO_FATAL_CHECK(e.exception()->reason()->utf8() ==
                           "Invalid RVIconViewStyle: " + std::to_string(static_cast<unsigned long>(style)),
                       "another reason: " + e.exception()->reason()->utf8());
    }
    QO_FATAL_CHECK(raised == (static_cast<unsigned long>(style) > 2), "a style raised or taken wrongly");
    QO_FATAL_CHECK(view->style() == (raised ? before : style), "the style changed on a raise");

    view->setIconImage(IconItemFuzzImage({64, 64}));
    view->setIconImageSize(iconSize);
    const QOSize stored = view->iconImageSize();
    QO_FATAL_CHECK(stored.width == ExportedIconViewFuzzExpectedClamp(std::floor(iconSize.width), 16, 512) &&
                       stored.height ==
                           ExportedIconViewFuzzExpectedClamp(std::floor(iconSize.height), 16, 512),
                   "an icon size outside its clamps");
    view->setTitleFontSize(fontSize);
    QO_FATAL_CHECK(view->titleFontSize() == ExportedIconViewFuzzExpectedClamp(fontSize, 10, 16),
                   "a font size outside its clamps: " + std::to_string(view->titleFontSize()));
    view->setGridSpacing(spacing);
    QO_FATAL_CHECK(view->gridSpacing() == std::clamp<uint64_t>(spacing, 1, 100),
                   "a spacing outside its clamps");

    // The title: the bytes read back, an empty one disabled; nil raises and keeps it.
    QOString* title = rovanfuzz::String(titleBytes);
    view->setTitleStr(title);
    const bool empty = title->length() == 0;
    QO_FATAL_CHECK(view->isTitleEnabled() == !empty, "an empty title left enabled, or a real one disabled");
    QO_FATAL_CHECK(view->titleStr()->isEqual(title),
                   "the title does not read back: " + rovanfuzz::Show(title));
    bool nilRaised = false;
    try {
        view->setTitleStr(nullptr);
    } catch (const QORaisedException&) {
        nilRaised = true;
    }
    QO_FATAL_CHECK(nilRaised && view->titleStr()->isEqual(title),
                   "a nil title did not raise or changed the title");
    if (has('x')) {
        view->setTitleEnabled(false);
        QO_FATAL_CHECK(empty || view->titleStr()->isEqual(title),
                       "a disabled real title no longer reads back");
    }
    view->setSubtitleStr(rovanfuzz::String(subtitleBytes));
    QO_FATAL_CHECK((view->subtitleStr() == nullptr) == subtitleBytes.empty(), "the subtitle set wrongly");
    view->setSubtitleEnabled(has('s'));
    view->setTitleOnBottom(has('b'));
    view->setSelected(has('S'));
    view->setDropTarget(has('d'));

    view->layoutSubtreeIfNeeded();
    QO_FATAL_CHECK(ExportedIconViewFuzzFinite(view->iconFrame()), "an icon frame that is not finite");
    QO_FATAL_CHECK(ExportedIconViewFuzzFinite(view->titleFrame()), "a title frame that is not finite");
    for (QOView* hit :
         {view->hitTestInIcon(point), view->hitTestInText(point), view->hitTestInIconOrText(point)})
        QO_FATAL_CHECK(!hit || hit->isDescendantOf(view.get()), "a hit outside the view");
    QOArray* components = view->dragFlockingImageComponents();
    QO_FATAL_CHECK(components && components->count() == 2, "not two drag components");
    view->aboutToTearDown();
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    if (lines[0] == "exported")
        FuzzExportedIconView(lines);
    else
        FuzzIconItemView(lines);
}
