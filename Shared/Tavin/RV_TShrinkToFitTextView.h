// The inline name editor's box: a plain-text field editor (RV_TShrinkToFitTextView) in a scroll
// view (RV_TShrinkToFitScrollView) in a borderless, transparent child panel
// (RV_TShrinkToFitWindow) that floats over the edited title. The box starts one line high and a
// few points wide, grows in width and then wraps as the user types, never passes the maximum
// frame, keeps the first (or, growing upwards, the last) line's baseline on the title's, aligns
// inside the maximum frame and scrolls once the text needs more than the line limit. Geometry
// that crosses objects is in screen coordinates ("global").
//
// Resizing runs as a chain: a text change runs the text view's sizeToFit; its frame change runs
// the scroll view's sizeToFit; that frame change runs the panel's sizeToFit, which places the panel
// around the scroll view from calcGlobalFrame. A move of the maximum frame without a change of
// size only moves the panel: nothing is laid out again.
//
// Ownership: the controller owns the text view; the text view owns the panel; the panel's content
// view owns the scroll view, whose document view is the text view; the panel refers to both
// weakly; the panel's delegate is the controller. Main thread only.
#pragma once

#include "Platform/Toolkit/QOLayoutManager.h"
#include "Platform/Toolkit/QOPanel.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TScrollView.h"
#include "Shared/Tavin/RV_TTextView.h"
#include "Shared/Tavin/TNotificationCenterObserver.h"

#include <cstdint>
#include <vector>

class RV_TShrinkToFitController;
class RV_TShrinkToFitTextView;
class RV_TShrinkToFitScrollView;
class RV_TShrinkToFitWindow;

inline constexpr double kSTFMinWidth = 3.0;
inline constexpr double kSTFMaxWidth = 10000.0;
inline constexpr double kSTFFocusRingThickness = 3.0;

class RV_TShrinkToFitLayoutManager : public QOLayoutManager {
    QO_CLASS(RV_TShrinkToFitLayoutManager, QOLayoutManager)
public:
    // The selection reaches the edges of the box.
    const QORect* rectArrayForCharacterRange_withinSelectedCharacterRange_inTextContainer_rectCount(
        QORange characterRange, QORange selectedCharacterRange, QOTextContainer* container,
        QOUInteger* rectCount) override;

protected:
    ~RV_TShrinkToFitLayoutManager() override = default;

private:
    std::vector<QORect> fRects;
};

class RV_TShrinkToFitScrollView : public RV_TScrollView {
    QO_CLASS(RV_TShrinkToFitScrollView, RV_TScrollView)
public:
    RV_TShrinkToFitScrollView* initWithSTFTextView(RV_TShrinkToFitTextView* textView);
    void initCommon() override;
    void viewDidMoveToWindow() override;
    // The text view's size within its maximum frame, plus a legacy scroller's width when the
    // text is taller than that.
    void sizeToFit();

protected:
    ~RV_TShrinkToFitScrollView() override = default;

    TNotificationCenterObserver _stfTextViewFrameChangedObvserver;
};

class RV_TShrinkToFitTextView : public RV_TTextView {
    QO_CLASS(RV_TShrinkToFitTextView, RV_TTextView)
public:
    // A plain-text field editor of frame 0, 0, 3, 11 with undo, its own layout manager and a
    // container that tracks neither width nor height (padding 1), resizable both ways.
    RV_TShrinkToFitTextView* init();

    RV_TShrinkToFitController* stfController() const;
    void setStfController(RV_TShrinkToFitController* controller);
    QOWindow* parentWindow() const { return _parentWindow.get(); }
    void setParentWindow(QOWindow* window) { _parentWindow = window; }
    RV_TShrinkToFitWindow* stfWindow() const;
    QORect maxGlobalFrame() const { return _maxGlobalFrame; }
    double srcGlobalBaseline() const { return _srcGlobalBaseline; }
    bool textGrowsUpwards() const { return _textGrowsUpwards; }
    void setTextGrowsUpwards(bool flag);
    uint64_t maxUniChars() const { return _maxUniChars; }
    void setMaxUniChars(uint64_t limit) { _maxUniChars = limit; }
    long maxNumLines() const { return _maxNumLines; }
    void setMaxNumLines(long lines);

    // -- Editing.
    // Makes the panel (replacing an earlier one), with the controller as its delegate.
    void configureSTFWindow();
    // Asks the controller and shows the panel, or closes the edit when it refuses.
    void startEditing();
    // Commits (a non-empty text) or cancels, tells the controller, and closes the panel.
    void stopEditing(bool cancel);
    bool isEditing() const { return static_cast<bool>(_stfWindow); }

    // -- The text. A longer text than the limit is ignored.
    void setString(QOString* string) override;
    void didChangeText() override;
    // The whole text gets the POSIX language.
    void configureAttributes();
    // Refuses with a beep a change that would make the text longer than the limit.
    bool shouldChangeTextInRange_replacementString(QORange range, QOString* string) override;
    // The commands that end a line end editing (commit); the cancel command cancels.
    void doCommandBySelector(QOSel selector) override;
    void setFont(QOFont* font) override;

    // -- Size.
    // The argument is ignored: width 3 and the default line height of the font.
    void setMinSize(QOSize size) override;
    // The width clamped to [3, 10000], the height 10000; also the container's size.
    void setMaxSize(QOSize size) override;
    void setConstrainedFrameSize(QOSize size) override;
    void setMaxGlobalFrame_andGlobalBaseline(QORect frame, double baseline);
    double calcGlobalBaselineFromTop();

    // -- Baselines.
    struct LineAndBaseline {
        QORect lineFragment{};
        double baselineOffset = 0;
    };
    LineAndBaseline lineFragmentAndBaselineForCharAtIndex(size_t index);
    double firstBaselineOffsetFromTop() const override;
    double lastBaselineOffsetFromBottom() const override;

    // -- Accessibility: a text field, always enabled, identified as "ShrinkToFit Text Field".
    QOObject* accessibilityAttributeValue(QOString* attribute) const override;

protected:
    ~RV_TShrinkToFitTextView() override;

    TQORef<QOPanel> _stfWindow; // an RV_TShrinkToFitWindow
    TQORef<QOWindow> _parentWindow;
    QORect _maxGlobalFrame{};
    bool _textGrowsUpwards = false;
    uint64_t _maxUniChars = 255;
    long _maxNumLines = 3;
    TQOWeakPtr<QOObject> _weakSTFController; // an RV_TShrinkToFitController
    double _srcGlobalBaseline = 0;
};

class RV_TShrinkToFitWindow : public QOPanel {
    QO_CLASS(RV_TShrinkToFitWindow, QOPanel)
public:
    RV_TShrinkToFitWindow* initWithSTFTextView(RV_TShrinkToFitTextView* textView);

    RV_TShrinkToFitScrollView* stfScrollView() const;
    void setStfScrollView(RV_TShrinkToFitScrollView* view);
    RV_TShrinkToFitTextView* stfTextView() const;
    void setStfTextView(RV_TShrinkToFitTextView* view);

    bool canBecomeKeyWindow() const override { return true; }
    bool _canBecomeSecondaryKeyWindow() const override { return true; }
    void _resignKeyFocus() override {}
    bool accessibilityIsIgnored() const override { return true; }
    double _focusRingThickness() const override { return kSTFFocusRingThickness; }

    void sizeToFit();
    // The scroll view's screen rectangle placed in the maximum frame by the alignment, with the
    // box's baseline on the title's, grown by the focus ring on every side.
    QORect calcGlobalFrame();

    bool validateMenuItem(QOMenuItem* item) override;
    // Undo in the box; with nothing to undo there, the edit is cancelled and the parent window
    // undoes.
    void undo(QOObject* sender) override;

protected:
    ~RV_TShrinkToFitWindow() override = default;

    TQOWeakPtr<RV_TShrinkToFitScrollView> _weakStfScrollView;
    TQOWeakPtr<RV_TShrinkToFitTextView> _weakStfTextView;
    TNotificationCenterObserver _stfScrollViewFrameChangedObserver;
    TNotificationCenterObserver _stfScrollViewPreferredScrollerStyleDidChangeObserver;
};

// The selection-highlight rule: one rectangle (x, w) with the container's padding and width, the
// container origin's x and the view's bounds.
QORect AdjustSTFSelectionRect(QORect rect, double padding, double containerWidth, double originX,
                              QORect viewBounds);
