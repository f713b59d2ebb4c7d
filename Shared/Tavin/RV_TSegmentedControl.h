// A segmented control whose segments each run a function object, when clicked or when their own
// key equivalent is typed, in place of the control's one target and action (the browser's back
// and forward buttons). A segment without a handler sends the control's ordinary action. Main
// thread only.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOSegmentedControl.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/TMarkTornDown.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

// What one segment runs, and the key (with its modifier mask) that runs it too.
class RV_TSegmentedControlHelper : public QOObject {
    QO_CLASS(RV_TSegmentedControlHelper, QOObject)
public:
    // Keeps a copy of the handler.
    RV_TSegmentedControlHelper* initWithClickHandler(const std::function<void()>& handler);
    void callClickHandler();
    std::pair<TString, uint64_t> keyEquivalentWithModifierFlags() const {
        return {keyEquivalent, modifierFlags};
    }
    void setKeyEquivalent_withModifierFlags(const TString& key, uint64_t flags);

    std::function<void()> clickHandler;
    TString keyEquivalent;
    uint64_t modifierFlags = 0;
};

class RV_TSegmentedControl : public QOSegmentedControl, public TMarkTornDown {
    QO_CLASS(RV_TSegmentedControl, QOSegmentedControl)
public:
    // A non-empty handler gives the segment a new helper (replacing an earlier one with its key
    // equivalent); an empty one removes the segment's helper.
    void setClickHandler_forSegment(const std::function<void()>& handler, int64_t segment);
    bool segmentHasClickHandler(int64_t segment) const;
    // Given to the segment's helper; nothing for a segment without one (set the handler first).
    void setKeyEquivalent_modifierFlags_forSegment(const TString& key, uint64_t flags, int64_t segment);

    // The selected segment's helper, when it has one, receives callClickHandler instead.
    bool sendAction_to(QOSel action, QOObject* target) override;
    // The first segment with a helper (lowest index first) whose key equivalent is the event's
    // characters ignoring modifiers, whose mask equals the event's shift, control, option and
    // command bits exactly, and which is enabled, runs its handler. Else the platform's handling.
    bool performKeyEquivalent(QOEvent* event) override;
    // When the map holds more helpers than the count and segment `count` has one, that helper
    // and those of every higher segment go; then the platform's operation.
    void setSegmentCount(QOInteger count) override;

    bool isTornDown() const override { return fTornDown; }
    void setTornDown(bool tornDown) override { fTornDown = tornDown; }
    // Removes every helper.
    void aboutToTearDown() override;

    const std::map<int64_t, TQORef<RV_TSegmentedControlHelper>>& helpers() const {
        return segmentToHelperMap;
    }

private:
    std::map<int64_t, TQORef<RV_TSegmentedControlHelper>> segmentToHelperMap;
    bool fTornDown = false;
};
