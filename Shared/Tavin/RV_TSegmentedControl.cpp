/*
 * Gives single segments their own click handlers by mapping a segment index to a helper object
 * that holds the function and its key equivalent. A click arrives in sendAction_to, which
 * redirects the action to the selected segment's helper; a typed key arrives in
 * performKeyEquivalent, which searches the map and calls the helper directly. Segments missing
 * from the map fall through to the platform's behaviour.
 */
#include "Shared/Tavin/RV_TSegmentedControl.h"

#include "Platform/Toolkit/QOEvent.h"

QO_DEFINE_CLASS(RV_TSegmentedControlHelper, QOObject)
QO_METHOD(callClickHandler, "callClickHandler")
QO_END_CLASS

QO_DEFINE_CLASS(RV_TSegmentedControl, QOSegmentedControl)
QO_ADOPTS(TMarkTornDown)
QO_METHOD(isTornDown, "isTornDown")
QO_METHOD(setTornDown, "setTornDown:")
QO_METHOD(aboutToTearDown, "aboutToTearDown")
QO_END_CLASS

namespace {

// Shift, control, option and command.
constexpr uint64_t kKeyEquivalentModifierMask = 0x1E0000;

} // namespace

RV_TSegmentedControlHelper*
RV_TSegmentedControlHelper::initWithClickHandler(const std::function<void()>& handler) {
    QOObject::init();
    clickHandler = handler;
    return this;
}

void RV_TSegmentedControlHelper::callClickHandler() {
    // Calling an empty std::function would throw, hence the test.
    if (clickHandler) clickHandler();
}

void RV_TSegmentedControlHelper::setKeyEquivalent_withModifierFlags(const TString& key, uint64_t flags) {
    keyEquivalent = key;
    modifierFlags = flags;
}

void RV_TSegmentedControl::setClickHandler_forSegment(const std::function<void()>& handler, int64_t segment) {
    if (!handler) {
        segmentToHelperMap.erase(segment);
        return;
    }
    TAutoRef<RV_TSegmentedControlHelper*> helper(
        (new RV_TSegmentedControlHelper)->initWithClickHandler(handler));
    // Replacing the entry drops the old helper along with its key equivalent, so the key has to be
    // set again after each change of handler.
    segmentToHelperMap[segment] = TQORef<RV_TSegmentedControlHelper>(helper.get());
}

bool RV_TSegmentedControl::segmentHasClickHandler(int64_t segment) const {
    return segmentToHelperMap.count(segment) != 0;
}

void RV_TSegmentedControl::setKeyEquivalent_modifierFlags_forSegment(const TString& key, uint64_t flags,
                                                                     int64_t segment) {
    auto found = segmentToHelperMap.find(segment);
    // A key given before the handler is not remembered.
    if (found == segmentToHelperMap.end()) return;
    found->second->setKeyEquivalent_withModifierFlags(key, flags);
}

bool RV_TSegmentedControl::sendAction_to(QOSel action, QOObject* target) {
    auto found = segmentToHelperMap.find(selectedSegment());
    if (found != segmentToHelperMap.end()) {
        // The helper may be replaced by what its handler does: keep it for the call.
        TQORef<RV_TSegmentedControlHelper> helper = found->second;
        // The caller's action and target are ignored here; the helper becomes the target.
        return QOSegmentedControl::sendAction_to(QOSel("callClickHandler"), helper.get());
    }
    return QOSegmentedControl::sendAction_to(action, target);
}

bool RV_TSegmentedControl::performKeyEquivalent(QOEvent* event) {
    if (event && event->type() == QOEventTypeKeyDown && !segmentToHelperMap.empty()) {
        const TString characters(event->charactersIgnoringModifiers());
        // Bits outside the mask, such as caps lock, are dropped, so they cannot spoil the exact
        // comparison below.
        const uint64_t flags = event->modifierFlags() & kKeyEquivalentModifierMask;
        for (const auto& [segment, helper] : segmentToHelperMap) {
            if (helper->keyEquivalent == characters && helper->modifierFlags == flags &&
                isEnabledForSegment(segment)) {
                // The handler may change the map and so destroy the entry that the loop variable
                // refers to; this reference keeps the helper alive through the call.
                TQORef<RV_TSegmentedControlHelper> held = helper;
                held->callClickHandler();
                // Returning at once also means that the loop never steps on through a map the
                // handler may have changed.
                return true;
            }
        }
    }
    return QOSegmentedControl::performKeyEquivalent(event);
}

void RV_TSegmentedControl::setSegmentCount(QOInteger count) {
    if (static_cast<QOInteger>(segmentToHelperMap.size()) > count && segmentToHelperMap.count(count))
        segmentToHelperMap.erase(segmentToHelperMap.find(count), segmentToHelperMap.end());
    QOSegmentedControl::setSegmentCount(count);
}

void RV_TSegmentedControl::aboutToTearDown() {
    // MarkTornDown answers whether the tear-down had already happened, so a second call does
    // nothing.
    if (MarkTornDown(this)) return;
    // Frees the stored functions with whatever they captured, except for a helper still held by a
    // running call.
    segmentToHelperMap.clear();
}
