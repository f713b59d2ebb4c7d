// The base view controller of the library, and the tear-down and keyboard-shortcut helpers that
// go with it.
//
// Configure once: configureView runs exactly once for each view the controller gets, after the
// view exists and, for a view made by a code builder, after the builder's objects are connected
// (at the end of loadView, or at awakeFromNib for a controller that was itself built by a
// builder). Setting the same view again never reconfigures; a different view is configured anew;
// nil clears the state and configures nothing.
//
// Tear-down: an owner tears a child controller down with TearDownViewController: first the
// child's aboutToTearDown (when it answers it), then its view leaves the view hierarchy. Adopters
// of TMarkTornDown start aboutToTearDown with `if (MarkTornDown(this)) return;`, so the body runs
// once and weak pointers to them yield null from then on.
//
// Main thread only.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOButton.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Shared/Casts.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/TMarkTornDown.h"

class QOBundle;
class QOCoder;
class QOMenu;

class RV_TViewController : public QOViewController {
    QO_CLASS(RV_TViewController, QOViewController)
public:
    // initWithNibName_bundle with the name and nibBundle.
    RV_TViewController* initWithNibName(const QOString* nibName);
    // The platform initialiser, then initCommon.
    RV_TViewController* initWithNibName_bundle(const QOString* nibName, QOBundle* bundle) override;
    // The platform initialiser; the controller then counts as loading from a builder until its
    // awakeFromNib; then initCommon.
    RV_TViewController* initWithCoder(QOCoder* coder) override;
    // Shared set-up of every initialiser; empty here.
    virtual void initCommon() {}

    // The bundle that holds the receiver's class (the library's own).
    QOBundle* nibBundle() const;
    // The view when it is loaded, else null; never loads it.
    QOView* viewNoLoad() const { return viewIfLoaded(); }

    // An empty nib name does nothing at all: a controller without a builder overrides loadView,
    // builds its view and passes it to setView. Otherwise the builder runs, then the view is
    // configured (once).
    void loadView() override;
    void awakeFromNib() override;
    void setView(QOView* view) override;
    // Marks the current view configured. Every override calls the base first, then configures
    // its view.
    virtual void configureView();

    // Clicks the one button that the key event designates: Command-".", Control-"c" or Escape
    // the cancel button; a letter alone or with Command the button whose title starts with it.
    // Answers whether a button was clicked (none or several matching answer false).
    bool applyExtraKeyboardShortcuts(QOEvent* event);

    // A controller that is a menu's delegate stays alive while the menu is open: the open
    // retains it, the close hands that reference to the current autorelease pool. Subclasses
    // that adopt the menu delegate protocol override both and call the base.
    virtual void menuWillOpen(QOMenu* menu);
    virtual void menuDidClose(QOMenu* menu);

    bool _viewControllerSupports10_10Features() const { return true; }

protected:
    bool _callingLoadView = false;
    bool _loadingFromNib = false;
    bool _isViewConfigured = false;

private:
    // References taken by menuWillOpen and not yet handed back.
    int _menuOpenRetains = 0;
};

// Sends aboutToTearDown to the controller when it answers it.
void AboutToTearDownViewController(QOViewController* controller);
// Nothing for null; otherwise AboutToTearDownViewController, then the controller's view (when
// loaded) is removed from its superview.
void TearDownViewController(QOViewController* controller);

// -- Buttons for the keyboard shortcuts.

// The modifiers that count for the shortcuts: Shift, Control, Option and Command.
inline constexpr QOEventModifierFlags kShortcutModifiersMask =
    QOEventModifierFlagShift | QOEventModifierFlagControl | QOEventModifierFlagOption |
    QOEventModifierFlagCommand;

// Command-"." or Escape (with any modifiers) as the key equivalent.
bool MatchCancel(QOButton* button);

// A title whose first character, lower-cased, is the letter (the letter is taken as it is).
// Empty titles and titles starting above 127 never match.
struct MatchTitleLetter {
    explicit MatchTitleLetter(char16_t letter) : fLetter(letter) {}
    bool operator()(QOButton* button) const;

private:
    char16_t fLetter;
};

// Walks the subviews of `view` in order, depth first; a button is tested with the matcher and
// its own subviews are skipped. The first match goes into `found`; a second one clears `found`
// and stops the walk with false. A walk that reaches its end answers true.
template <class Matcher> bool EachButton(QOView* view, const Matcher& matcher, TQORef<QOButton>& found) {
    if (!view) return true;
    for (QOView* subview : view->_subviews()) {
        if (QOButton* button = qo_cast<QOButton>(subview)) {
            if (!matcher(button)) continue;
            if (found) {
                found = nullptr;
                return false;
            }
            found = button;
        } else if (!EachButton(subview, matcher, found)) {
            return false;
        }
    }
    return true;
}
