// The navigation banner view: the strip of an open panel that explains the folder shown (a text
// and a trailing button), or holds the path bar. One style number under two names
// (setBannerStyle, setBannerType):
//   0  the text and, when its title is not empty, a trailing button;
//   1  a plain strip for the path bar: no text, no button, the subviews it is given;
//   4  a plain strip for a search's scope bar, like 1;
//   6  a shared-folder banner: the text on its own tint, with the button when it has a title.
// The divider position draws a separator line: 0 none, 1 along the top edge, 2 along the bottom.
//
// The text, the button title and the enabled state are properties ("text", "buttonTitle",
// "buttonEnabled") exposed as bindings; bindToController binds all three to the same keys of a
// controller and makes the controller the target of the button (and of the learn-more button,
// when there is one) with the action "buttonPressed:". Text is drawn as plain text, never read as
// markup. Main thread only.
#pragma once

#include "Platform/Toolkit/QOView.h"

class QOButton;
class QOTextField;

class QONavBannerView : public QOView {
    QO_CLASS(QONavBannerView, QOView)
public:
    // Out of line, so that the members' holders need only declarations here.
    QONavBannerView();
    QONavBannerView* initWithFrame(QORect frame) override;

    long bannerStyle() const { return fStyle; }
    void setBannerStyle(long style);
    long bannerType() const { return fStyle; }
    void setBannerType(long style) { setBannerStyle(style); }
    long dividerPosition() const { return fDividerPosition; }
    void setDividerPosition(long position);

    // Observable and bindable; a null string is kept as the empty string.
    QOString* text() const;
    void setText(QOString* text);
    QOString* buttonTitle() const;
    void setButtonTitle(QOString* title);
    bool isButtonEnabled() const { return fButtonEnabled; }
    void setButtonEnabled(bool enabled);

    // Binds "text", "buttonTitle" and "buttonEnabled" to the same keys of the controller and
    // sends the buttons' "buttonPressed:" to it (weakly held); null unbinds and clears the target.
    void bindToController(QOObject* controller);

    // The over-quota form's second button: made on the first call, placed before the main
    // button, sending "buttonPressed:" to the bound controller (which tells the two apart by the
    // sender). Borrowed; it lives as long as the view.
    QOButton* addLearnMoreButtonWithTitle(QOString* title);
    QOButton* learnMoreButton() const;

    // The subviews that show the text and the button (borrowed).
    QOTextField* textField() const;
    QOButton* button() const;

    // The fixed height of the text styles (32 points); style 1 has none of its own.
    QOSize intrinsicContentSize() const override;
    void setFrameSize(QOSize size) override;
    void drawRect(QORect dirtyRect) override;
    bool isOpaque() const override { return true; }

protected:
    ~QONavBannerView() override;

private:
    void tile();

    QOStrong<QOTextField> fTextField;
    QOStrong<QOButton> fButton;
    QOStrong<QOButton> fLearnMore;
    QOStrong<QOString> fText;
    QOStrong<QOString> fButtonTitle;
    QOWeak<QOObject> fController;
    long fStyle = 0;
    long fDividerPosition = 0;
    bool fButtonEnabled = true;
};
