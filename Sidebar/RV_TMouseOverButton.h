// RV_TMouseOverButton: the small action button at the trailing end of a sidebar row (the eject
// symbol, or a progress pie while an item's volume or sync state is busy). Its image comes from a
// getter asked with the button and its mouse state (always at rest here); while progress shows,
// an inline pie covers the button and is removed when it has run to full, or at the latest 1.5
// animation durations after its removal was scheduled. Main thread only.
#pragma once

#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TButton.h"
#include "Shared/Tavin/RV_TInlineProgressView.h"

#include <functional>

class QOImage;

// The mouse state an action button's image is asked for: 0, at rest.
using MouseState = int32_t;

class RV_TMouseOverButton : public RV_TButton {
    QO_CLASS(RV_TMouseOverButton, RV_TButton)
public:
    using ImageForStateGetter = std::function<QOImage*(QOView* view, MouseState state)>;

    // Layer-backed, not bordered, a momentary push-in button (7) with the rounded-rectangle bezel
    // (12), refusing the first mouse click, exposed to accessibility.
    void initCommon() override;
    bool allowsVibrancy() const override { return true; }

    // Stores the getter and updates the image.
    void setImageForStateGetter(const ImageForStateGetter& getter);
    // The getter's image for the current mouse state, when there is a getter; then redisplays.
    void updateImage();
    MouseState mouseState() const { return _mouseState; }
    RV_TInlineProgressView* progressView() const { return _progressView.get(); }

    // A pie with a zero frame over the button (the title cleared), when there is none.
    void addProgressViewIfNeeded();
    // The pie leaves the button, when there is one.
    void removeProgressViewIfNeeded();
    // Removes the pie and runs `completion` exactly once: at once when the pie has run to full,
    // else at its completion or 1.5 of its animation durations from now, whichever comes first.
    void scheduleRemoveProgressViewIfNeeded(const std::function<void()>& completion);

    // The pie takes the button's bounds.
    void layout() override;
    // The view's attribute names with the children; the children are the pie alone while there
    // is one.
    QOArray* accessibilityAttributeNames() const override;
    QOObject* accessibilityAttributeValue(QOString* attribute) const override;
    void mouseDown(QOEvent* event) override;
    void mouseUp(QOEvent* event) override;

protected:
    ~RV_TMouseOverButton() override = default;

private:
    ImageForStateGetter _imageForStateGetter;
    MouseState _mouseState = 0;
    TQORef<RV_TInlineProgressView> _progressView;
};
