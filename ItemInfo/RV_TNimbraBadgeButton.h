// The cloud status badge of an item in a list row: a borderless image-only button drawing the
// badge of the item's cloud state in the colours of the row (selected, dimmed, active), with a
// status tooltip and an accessibility label, that takes clicks only in the states where a click
// does something (else the click falls through to the row). UpdateNimbraBadgeButtonInView adds,
// updates or removes a cell's badge button in one batch. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOCell.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TButton.h"
#include "Shared/Tavin/TNimbraStateCoordinator.h"
#include "Shared/unique_function.h"

class QOFont;
class QOImage;
class QOMutableAttributedString;
class QOView;

class RV_TNimbraBadgeButton : public RV_TButton {
    QO_CLASS(RV_TNimbraBadgeButton, RV_TButton)
public:
    // Context 1, active, state 0, background style 0; a momentary-change, borderless, square
    // button showing only its image, taking the click that activates its window.
    void initCommon() override;

    // Each stores the value and, when it changed, redraws the badge.
    void setSelected(bool flag);
    void setDimmed(bool flag);
    void setActive(bool flag);
    void setContext(NimbraBadgeContext context);
    void SetQuillfaneBadge(TQuillfaneBadge state);
    void setInBatchUpdate(bool flag);
    // Only stores the state.
    void setQuillfaneBadge(TQuillfaneBadge state) { _quillfaneBadge = state; }

    bool isInBatchUpdate() const { return _inBatchUpdate; }
    bool isSelected() const { return _selected; }
    bool isDimmed() const { return _dimmed; }
    bool isActive() const { return _active; }
    NimbraBadgeContext context() const { return _context; }
    TQuillfaneBadge quillfaneBadge() const { return _quillfaneBadge; }
    const TString& primaryToolTip() const { return _primaryToolTip; }
    QOInteger backgroundStyle() const { return _backgroundStyle; }
    // A different style is stored and selects the badge exactly when it is the emphasized one.
    void setBackgroundStyle(QOInteger style);

    // The tooltip, remembered as the primary one.
    void setToolTip(const QOString* toolTip) override;

    // The badge image of the current state, 16 by 16 points (null when the context shows none).
    QOImage* NimbraBadgeImageWithMouseDown(bool mouseDown) const;
    // Sets the image and the pressed image for the current values (nothing during a batch), and
    // the status text as tooltip when none was given.
    virtual void updateBadgeImage();

    // An empty action and background style 0.
    void prepareForReuse() override;
    void viewDidChangeEffectiveAppearance() override;
    // Only the states a click acts on (3, 5, 11, 12) take part in hit testing.
    QOView* hitTest(QOPoint point) override;
    bool acceptsFirstResponder() override { return true; }
    // The spoken text of the state (QuillfaneString).
    QOString* accessibilityLabel() const override;

private:
    bool _inBatchUpdate = false;
    bool _selected = false;
    bool _dimmed = false;
    bool _active = true;
    TString _primaryToolTip;
    NimbraBadgeContext _context = 1;
    TQuillfaneBadge _quillfaneBadge = 0;
    QOInteger _backgroundStyle = 0;
};

// The accessibility text of a badge state: the localized text of its "AXBADGE" key (the key
// itself without one). States 11, 13, 14 and 15 share the keys of 3, 1, 7 and 8.
TString QuillfaneString(TQuillfaneBadge state);

// Shows the state's badge in the view through the cell's owning reference `button`: makes and
// adds a button when the state shows an image in the context and there is none, removes and
// forgets it when the state shows none; otherwise sets context, background style, dimming,
// state, tooltip (possibly empty: the status text then) and action in one batch, so the badge is
// redrawn once.
void UpdateNimbraBadgeButtonInView(QOView* view, TQORef<RV_TNimbraBadgeButton>& button,
                                   NimbraBadgeContext context, TQuillfaneBadge state, const TString& toolTip,
                                   QOInteger backgroundStyle, bool dimmed,
                                   rstd::unique_function<void()> action);

// Room for a badge drawn over the end of an icon's title: a blank image item of the font's point
// size p wide by p high, widened by 3 points when p is 10 or 11, by 4 for any other p up to 16,
// and not at all above 16.
void AppendNimbraBadgeToAttributedString(QOMutableAttributedString* text, QOFont* font);
// Room for an image drawn over the end of a title: a blank image item of the size the image takes
// as a small symbol of the font's point size and weight. The image itself is not appended.
void AppendPlaceholderAttachmentToAttributedString(QOMutableAttributedString* text, QOFont* font,
                                                   QOImage* image);
// A blank image of the size (not flipped, drawing nothing; autoreleased).
QOImage* Placeholder(QOSize size);
