// The library's buttons and button cells.
//
// RV_TButton adds to the platform's button: colours for the title and the alternate title, a
// minimum and a maximum size, titles chosen from a set of wordings by the width the button has, a
// function object as action, a deep copy, and, for a button that refuses the click that activates
// its window, the look of being disabled while that window is not key. RV_TButtonCell is the base
// of the library's button cells; RV_TTableViewButtonCell is the cell of a button inside a table
// row, pressed only by a click on its image. Main thread only.
#pragma once

#include "Platform/Graphics/QOColor.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOButton.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/TTimer.h"
#include "Shared/Tavin/RV_TBestFitStringSelector.h"
#include "Shared/Tavin/RV_TTableView.h"
#include "Shared/unique_function.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_set>

class QOCoder;
class QODictionary;
class QOEvent;

class RV_TButtonCell : public QOButtonCell, public RV_TFirstMouseCell {
    QO_CLASS(RV_TButtonCell, QOButtonCell)
public:
    RV_TButtonCell* init() override;
    // Text and image cells neither wrap nor truncate: they clip.
    RV_TButtonCell* initTextCell(QOString* title);
    RV_TButtonCell* initImageCell(QOImage* image);

    bool acceptsFirstMouse() const { return _acceptsFirstMouse; }
    void setAcceptsFirstMouse(bool flag) { _acceptsFirstMouse = flag; }
    // The tables' first-click question: acceptsFirstMouse.
    bool acceptsFirstMouseRE_inRect_ofView(QOEvent* event, QORect rect, QOView* view) override;

    // With the mixed state allowed and any bezel but the disclosure one: mixed and off lead to on,
    // on to off, anything else to on; a click never leads into mixed. Otherwise the platform's.
    QOInteger nextState() const override;

protected:
    void copySettingsInto(QOCell* other) const override;

private:
    bool _acceptsFirstMouse = true;
};

// A button cell in a table row: only a click on its image is a hit.
class RV_TTableViewButtonCell : public RV_TButtonCell {
    QO_CLASS(RV_TTableViewButtonCell, RV_TButtonCell)
public:
    QOCellHitResult hitTestForEvent_inRect_ofView(QOEvent* event, QORect frame, QOView* view) override;
};

// The set of wordings a best-fit title is chosen from.
using TStringSet = std::unordered_set<TString>;

class RV_TButton : public QOButton {
    QO_CLASS(RV_TButton, QOButton)
public:
    RV_TButton();
    // The platform's creation, then initCommon and awakeCommon (from an archive awakeCommon waits
    // for awakeFromNib).
    RV_TButton* initWithFrame(QORect frame) override;
    RV_TButton* initWithCoder(QOCoder* coder) override;
    void awakeFromNib() override;
    // The maximum size becomes the largest double in both dimensions; the first click is taken.
    virtual void initCommon();
    // For subclasses; nothing here.
    virtual void awakeCommon() {}

    QOClass* cellClass() const override;

    // -- Function-object action: a glue object becomes the target, with its own action; a later
    // call replaces it.
    void setButtonAction(rstd::unique_function<void()> action);

    // -- Title colours (none keeps the attributed title's own colours). An equal colour does
    // nothing; another one re-applies the title it colours.
    QOColor* titleColor() const { return _titleColor.get(); }
    void setTitleColor(QOColor* color);
    QOColor* alternateTitleColor() const { return _alternateTitleColor.get(); }
    void setAlternateTitleColor(QOColor* color);

    // -- Titles: an equal value does nothing; another one is passed on and coloured. Attributed
    // titles take the stored colour first and are passed on only when they differ from the
    // current one.
    void setTitle(QOString* title) override;
    void setAlternateTitle(QOString* title) override;
    void setObjectValue(QOObject* value) override;
    void setAttributedTitle(QOAttributedString* title) override;
    void setAttributedAlternateTitle(QOAttributedString* title) override;

    // -- Size limits. Setting one brings the frame inside it, dimension by dimension. Frame and
    // bounds sizes are clamped as max(min(value, maximum), minimum): the minimum wins over a
    // smaller maximum.
    QOSize maxSize() const { return _maxSize; }
    void setMaxSize(QOSize size);
    QOSize minSize() const { return _minSize; }
    void setMinSize(QOSize size);
    void setBoundsSize(QOSize size) override;
    // Clamped, then the best-fit titles are chosen again for the new width.
    void setFrameSize(QOSize size) override;

    // -- First click: the cell's flag when the cell has one, else the button's own.
    bool acceptsFirstMouse() const;
    bool acceptsFirstMouse(QOEvent* event) override;
    void setAcceptsFirstMouse(bool flag);

    // The cell's control size and the system font that goes with it.
    void setControlSize(QOControlSize size) override;
    // The button and its cell.
    void setAccessibilityElement(bool flag) override;

    // -- Best-fit titles. An empty set drops the selector and empties the title; any other set
    // makes a selector with the current title's text attributes and chooses for the frame width.
    void setTitleStringSet_extraContentInsets(const TStringSet& strings, QOEdgeInsets insets);
    void setAlternateTitleStringSet_extraContentInsets(const TStringSet& strings, QOEdgeInsets insets);
    // A new selector of one attributed string per element, each with the attributes.
    std::unique_ptr<RV_TBestFitStringSelector> bestFitSelectorForStringSet_attributes_extraContentInsets(
        const TStringSet& strings, QODictionary* attributes, QOEdgeInsets insets) const;
    bool hasBestFitTitleSelector() const { return static_cast<bool>(_bestFitTitleSelector); }
    bool hasBestFitAlternateTitleSelector() const {
        return static_cast<bool>(_bestFitAlternateTitleSelector);
    }
    // With a best-fit selector: the largest wording's size (the larger of both selectors' per
    // dimension), capped by the maximum size. Otherwise the platform's.
    QOSize intrinsicContentSize() const override;

    // A new button of the same class with the same frame, a copy of the cell and the settings
    // copied one by one. Target and action are copied as they are: a function-object action
    // stays owned by this button. The best-fit selectors are not copied. The caller owns the
    // copy.
    RV_TButton* copyButton() const;

    // -- Disabled look while the window is not key (buttons refusing the first click, any bezel
    // but the recessed one).
    void setEnabled(bool enabled) override;
    void _windowChangedKeyState() override;
    // The enabled state to restore once the window is key again (TEnabledWhileNotKey's values).
    int8_t enabledCacheWhenNotKey() const { return _isEnabledCacheWhenNotKey; }

protected:
    ~RV_TButton() override;

private:
    void chooseBestFitTitles();
    void reapplyTitleColor();
    void reapplyAlternateTitleColor();

    TQORef<QOColor> _titleColor;
    TQORef<QOColor> _alternateTitleColor;
    QOSize _maxSize{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    QOSize _minSize{};
    bool _acceptsFirstMouse = true;
    int8_t _isEnabledCacheWhenNotKey = 2;
    bool _isInsideWindowChangedKeyState = false;
    TQORef<RV_TTargetActionFunctor> _glue;
    std::unique_ptr<RV_TBestFitStringSelector> _bestFitTitleSelector;
    std::unique_ptr<RV_TBestFitStringSelector> _bestFitAlternateTitleSelector;
};
