/*
 * Shows one image taken from a stored getter and, on demand, an inline pie on top of it. The
 * _progressView reference is the single record of whether a pie exists: adding, removing, layout
 * and the accessibility children all go by it. Scheduled removal goes through a shared closure,
 * which the pie's completion and a timer both hold.
 */
#include "Sidebar/RV_TMouseOverButton.h"

#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRunAfter.h"

#include <chrono>
#include <memory>

QO_DEFINE_CLASS(RV_TMouseOverButton, RV_TButton)
QO_METHOD(updateImage, "updateImage")
QO_METHOD(addProgressViewIfNeeded, "addProgressViewIfNeeded")
QO_METHOD(removeProgressViewIfNeeded, "removeProgressViewIfNeeded")
QO_END_CLASS

void RV_TMouseOverButton::initCommon() {
    RV_TButton::initCommon();
    setWantsLayer(true);
    setBordered(false);
    setButtonType(QOButtonTypeMomentaryPushIn);
    setBezelStyle(QOBezelStyleRoundRect);
    setAcceptsFirstMouse(false);
    setAccessibilityElement(true);
    // An image alone: no title takes room beside the symbol.
    setTitle(QOString::emptyString());
    setImagePosition(QOImageOnly);
}

void RV_TMouseOverButton::setImageForStateGetter(const ImageForStateGetter& getter) {
    // Asks the new getter at once, so whatever it reads must be ready before this call.
    _imageForStateGetter = getter;
    updateImage();
}

void RV_TMouseOverButton::updateImage() {
    // Without a getter the present image stays; a null from the getter is passed on to setImage.
    if (_imageForStateGetter) setImage(_imageForStateGetter(this, _mouseState));
    setNeedsDisplay(true);
}

void RV_TMouseOverButton::addProgressViewIfNeeded() {
    if (_progressView) return;
    _progressView = AdoptQORef(
        static_cast<RV_TInlineProgressView*>((new RV_TInlineProgressView)->initWithFrame(QOZeroRect)));
    setTitle(QOString::emptyString());
    addSubview(_progressView.get());
    setNeedsLayout(true);
    _progressView->setAccessibilityElement(true);
}

void RV_TMouseOverButton::removeProgressViewIfNeeded() {
    if (!_progressView) return;
    _progressView->removeFromSuperview();
    _progressView = nullptr;
    setNeedsLayout(true);
}

void RV_TMouseOverButton::scheduleRemoveProgressViewIfNeeded(const std::function<void()>& completion) {
    // Whichever path comes first removes the pie and runs the completion; the other does nothing.
    auto done = std::make_shared<bool>(false);
    TQOWeakPtr<RV_TMouseOverButton> weakSelf(this);
    // The closure is copied into the pie's handler and the timer, so the flag is shared by
    // pointer; a plain bool would be separate in each copy. The weak reference keeps a pending
    // timer from holding the button alive, and the completion runs even if the button has gone.
    auto finish = [done, weakSelf, completion] {
        if (*done) return;
        *done = true;
        if (TQORef<RV_TMouseOverButton> self = weakSelf.LockRef()) self->removeProgressViewIfNeeded();
        if (completion) completion();
    };
    // With no pie, or a full one, the completion runs before this method returns.
    if (!_progressView || _progressView->isProgressAnimationCompleted()) {
        finish();
        return;
    }
    _progressView->setProgressDidCompleteHandler(finish);
    // A two-second animation, for example, gets its fallback after three seconds.
    const double fallback = 1.5 * _progressView->animationDuration();
    TRunAfter::Post(std::chrono::duration<double>(fallback), finish);
}

void RV_TMouseOverButton::layout() {
    if (_progressView) _progressView->setFrame(bounds());
    RV_TButton::layout();
}

void RV_TMouseOverButton::mouseDown(QOEvent* event) {
    RV_TButton::mouseDown(event);
}

void RV_TMouseOverButton::mouseUp(QOEvent* event) {
    RV_TButton::mouseUp(event);
}

QOArray* RV_TMouseOverButton::accessibilityAttributeNames() const {
    QOArray* inherited = RV_TButton::accessibilityAttributeNames();
    // Avoids listing the children attribute twice.
    if (inherited->containsObject(QOAccessibilityChildrenAttribute)) return inherited;
    QOMutableArray* names = QOMutableArray::arrayWithCapacity(inherited->count() + 1);
    names->addObjectsFromArray(inherited);
    names->addObject(QOAccessibilityChildrenAttribute);
    return names;
}

QOObject* RV_TMouseOverButton::accessibilityAttributeValue(QOString* attribute) const {
    if (attribute && attribute->isEqualToString(QOAccessibilityChildrenAttribute) && _progressView)
        return QOArray::arrayWithObjects({_progressView.get()});
    return RV_TButton::accessibilityAttributeValue(attribute);
}
