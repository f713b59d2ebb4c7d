// Boxes: a titled frame around a content view, a separator line, or a custom box with its own
// fill, border and corner radius.
#pragma once

#include "Platform/Toolkit/QOView.h"

class QOColor;
class QOFont;

enum QOBoxType : unsigned long {
    QOBoxPrimary = 0,
    QOBoxSeparator = 2,
    QOBoxCustom = 4,
};

enum QOTitlePosition : unsigned long {
    QONoTitle = 0,
    QOAboveTop = 1,
    QOAtTop = 2,
    QOBelowTop = 3,
    QOAboveBottom = 4,
    QOAtBottom = 5,
    QOBelowBottom = 6,
};

class QOBox : public QOView {
    QO_CLASS(QOBox, QOView)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOBox();
    QOBox* initWithFrame(QORect frame) override;

    QOBoxType boxType() const { return fBoxType; }
    void setBoxType(QOBoxType type);
    QOString* title() const { return fTitle.get(); }
    void setTitle(QOString* title);
    QOTitlePosition titlePosition() const { return fTitlePosition; }
    void setTitlePosition(QOTitlePosition position);
    QOFont* titleFont() const;
    void setTitleFont(QOFont* font);
    // The rectangle of the title (bounds coordinates), zero when there is none.
    QORect titleRect() const;

    // A custom box's looks.
    QOColor* borderColor() const;
    void setBorderColor(QOColor* color);
    QOColor* fillColor() const;
    void setFillColor(QOColor* color);
    double borderWidth() const { return fBorderWidth; }
    void setBorderWidth(double width);
    double cornerRadius() const { return fCornerRadius; }
    void setCornerRadius(double radius);
    bool isTransparent() const { return fTransparent; }
    void setTransparent(bool v);

    // The content view fills the box inside the border, the title and the margins.
    QOView* contentView() const { return fContentView; }
    void setContentView(QOView* view);
    QOSize contentViewMargins() const { return fMargins; }
    void setContentViewMargins(QOSize margins);
    void setFrameFromContentFrame(QORect contentFrame);
    void sizeToFit();
    QORect _contentRect() const;

    // A separator is one point thick across its length; other boxes have no intrinsic size.
    QOSize intrinsicContentSize() const override;
    void setFrameSize(QOSize size) override;
    void resizeSubviewsWithOldSize(QOSize oldSize) override;
    void drawRect(QORect dirtyRect) override;
    // A content view removed from the box by any route is no longer its content view.
    void willRemoveSubview(QOView* subview) override;

protected:
    ~QOBox() override;

private:
    void tileContent();

    QOStrong<QOString> fTitle;
    QOStrong<QOFont> fTitleFont;
    QOStrong<QOColor> fBorderColor;
    QOStrong<QOColor> fFillColor;
    QOView* fContentView = nullptr; // borrowed: a subview, held by the tree while it is one
    QOBoxType fBoxType = QOBoxPrimary;
    QOTitlePosition fTitlePosition = QOAtTop;
    QOSize fMargins{5, 5};
    double fBorderWidth = 1;
    double fCornerRadius = 0;
    bool fTransparent = false;
};
