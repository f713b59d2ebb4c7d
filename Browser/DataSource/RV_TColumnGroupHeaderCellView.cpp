/*
 * Builds and lays out a header cell from a title field and a tag image view. The setters only
 * store state and mark the cell; updateLayer() later turns the floating flag into a font, and
 * layout() turns the flag and the image view's hidden state into frames. The hidden state is thus
 * what links setTagImage() to the title's position.
 */
#include "Browser/DataSource/RV_TColumnGroupHeaderCellView.h"

#include "Browser/ListView/RV_TGroupTitleTextField.h"
#include "Browser/ListView/RV_TListHeaderMetrics.h"
#include "Platform/Graphics/QOImage.h"
#include "Shared/Tavin/RV_TImageView.h"
#include "Shared/Tavin/TViewUtils.h"

#include <cmath>

QO_DEFINE_CLASS(RV_TColumnGroupHeaderCellView, QOTableCellView)
QO_END_CLASS

namespace {

// The image's and the title's distance from the leading edge without an image, and the gap after
// the image.
constexpr double kLeadingInset = 19;
constexpr double kImageGap = 3;
constexpr double kTagImageSide = 10;

} // namespace

RV_TColumnGroupHeaderCellView::~RV_TColumnGroupHeaderCellView() = default;

RV_TColumnGroupHeaderCellView*
RV_TColumnGroupHeaderCellView::initWithFrame_withGroupTextField(QORect frame, RV_TGroupTitleTextField* field) {
    if (!QOTableCellView::initWithFrame(frame)) return nullptr;
    _titleField = field;
    if (field) {
        addSubview(field);
        setTextField(field);
    }
    TAutoRef<RV_TImageView*> imageView((new RV_TImageView)->initWithFrame(QORect{{0, 0}, {kTagImageSide, kTagImageSide}}));
    _tagImageView = imageView.get();
    // Stays hidden until an image is set, so that layout() starts the title at the leading inset.
    _tagImageView->setHidden(true);
    addSubview(_tagImageView.get());
    setImageView(_tagImageView.get());
    _inFloatingHeader = false;
    return this;
}

void RV_TColumnGroupHeaderCellView::setInFloatingHeader(bool floating) {
    if (floating == _inFloatingHeader) return;
    _inFloatingHeader = floating;
    // Both marks are needed: the display pass picks the font, the layout pass the vertical offset.
    setNeedsDisplay(true);
    setNeedsLayout(true);
}

QOImage* RV_TColumnGroupHeaderCellView::tagImage() const {
    return _tagImageView ? _tagImageView->image() : nullptr;
}

void RV_TColumnGroupHeaderCellView::setTagImage(QOImage* image) {
    if (!_tagImageView || image == tagImage()) return;
    _tagImageView->setImage(image);
    const bool hide = image == nullptr;
    // Swapping one image for another leaves the title where it is, so only showing or hiding asks
    // for layout.
    if (hide != _tagImageView->isHidden()) {
        _tagImageView->setHidden(hide);
        setNeedsLayout(true);
    }
}

void RV_TColumnGroupHeaderCellView::updateLayer() {
    QOTableCellView::updateLayer();
    if (_titleField) _titleField->setFont(_inFloatingHeader ? ListHeaderSortedTextFont() : ListHeaderTextFont());
}

void RV_TColumnGroupHeaderCellView::layout() {
    const QOSize size = bounds().size;
    // Outside a floating header the content sits one point off the centred position: an image of
    // 10 in a height of 24 gets y = 7 - 1 = 6, and 7 when floating.
    const double dy = _inFloatingHeader ? 0 : -1;
    const bool leftToRight = IsLTRLocalization(this);
    const bool imageShown = _tagImageView && !_tagImageView->isHidden();
    QORect imageFrame = _tagImageView ? _tagImageView->frame() : QORect{};
    if (_tagImageView) {
        const QOSize imageSize = imageFrame.size;
        // Right to left mirrors the inset: in a width of 200 the image starts at 200 - 19 - 10 =
        // 171.
        imageFrame.origin.x = leftToRight ? kLeadingInset : size.width - kLeadingInset - imageSize.width;
        imageFrame.origin.y = std::floor((size.height - imageSize.height) * 0.5) + dy;
        _tagImageView->setFrame(imageFrame);
    }
    if (_titleField) {
        double leading;
        double trailing;
        if (leftToRight) {
            leading = imageShown ? QORectGetMaxX(imageFrame) + kImageGap : kLeadingInset;
            trailing = ListHeaderRightMargin();
        } else {
            leading = ListHeaderRightMargin();
            // Measured from the right edge: with the image at 171 in a width of 200 this is 200 -
            // 171 + 3 = 32, the same as 19 + 10 + 3 on the left.
            trailing = imageShown ? size.width - imageFrame.origin.x + kImageGap : kLeadingInset;
        }
        const double titleHeight = _titleField->idealSize().height;
        _titleField->setFrame(QORect{{leading, std::floor((size.height - titleHeight) * 0.5) + dy},
                                     {size.width - leading - trailing, titleHeight}});
    }
    QOTableCellView::layout();
}
