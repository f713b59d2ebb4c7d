// The pressure-click handler of the browser views: a firm press on an item either previews it in
// the preview panel or starts renaming it. The list, the column view's tables and the icon view
// each add two press recognizers (preview and rename) and one handler, which decides whether a
// press may start, which item it concerns, when that item gets selected and which view hooks run
// at each stage. What the views know comes in as function objects, so one handler serves them
// all. The recognizers' delegate (RV_TBrowserImmediateActionGestureRecognizerDelegate) owns the
// handler and forwards each stage to it.
//
// Every decision is logged at debug level in the "PresselClick" category. Main thread only.
#pragma once

#include "Browser/RV_TOVPreviewWindowController.h"
#include "Platform/Object/QOGeometry.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOGestureRecognizer.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/DebugPrint.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TRunSoon.h"
#include "Shared/TUIPolicyManager.h"

#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

// The interface is not a template, so code that owns a handler needs no knowledge of the node
// types, and the virtual destructor lets it delete one through this base. The stages run in order:
// the attempt test, prepare, begin animation, then either cancel or complete.
class TBrowserImmediateActionGestureRecognizerHandlerBase {
public:
    virtual ~TBrowserImmediateActionGestureRecognizerHandlerBase() = default;
    virtual bool ShouldAttemptToRecognizeWithEvent(QOGestureRecognizer* recognizer, QOEvent* event) = 0;
    virtual void WillPrepare(QOImmediateActionGestureRecognizer* recognizer) = 0;
    virtual void WillBeginAnimation(QOImmediateActionGestureRecognizer* recognizer) = 0;
    virtual void DidCancelAnimation(QOImmediateActionGestureRecognizer* recognizer) = 0;
    virtual void DidCompleteAnimation(QOImmediateActionGestureRecognizer* recognizer) = 0;
};

namespace pressel_details {
// One debug message of the pressure-click category.
template <class... Args> void Log(const char* format, Args... args) {
    // Longer messages are cut to 255 characters; snprintf still terminates them.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    QOLogDebug(__RovanLogPresselClick(), buffer);
}
// Overload resolution prefers this plain function when there are no arguments, so a fixed message
// skips snprintf and its length limit.
inline void Log(const char* message) {
    QOLogDebug(__RovanLogPresselClick(), message);
}
} // namespace pressel_details

// NodeRef is how the callbacks take a node (const TRENode&), Node what the node lookups answer
// (const TRENode).
template <class NodeRef, class Node>
class TBrowserImmediateActionGestureRecognizerHandler final
    : public TBrowserImmediateActionGestureRecognizerHandlerBase {
public:
    using NodeValue = std::remove_cv_t<std::remove_reference_t<Node>>;
    using NodeAtPointFunction = std::function<Node(QOPoint)>;
    using OverrideNodeAtPointFunction = std::function<NodeValue(QOPoint)>;
    using NodePointPredicate = std::function<bool(NodeRef, QOPoint)>;
    using SelectNodeFunction = std::function<void(NodeRef, QOPoint)>;
    using StageHandler = std::function<void(NodeRef, bool isOptivRecognizer, bool selectedHere)>;
    using CompletionHandler = std::function<void(NodeRef, bool isOptivAction)>;

    // Every function object must be set: the stages call them without testing, and calling an
    // empty std::function throws std::bad_function_call. The recognizers are held weakly, so the
    // caller keeps them alive.
    TBrowserImmediateActionGestureRecognizerHandler(
        bool selectOnBeginAnimation, bool selectOnlyNotNameOrIcon, QOGestureRecognizer* optivRecognizer,
        QOGestureRecognizer* renameRecognizer, NodeAtPointFunction nodeAtPoint,
        OverrideNodeAtPointFunction overrideNodeAtPoint, NodePointPredicate shouldOptiv,
        NodePointPredicate shouldRename, NodePointPredicate clickOnName, NodePointPredicate clickOnIcon,
        NodePointPredicate nodeIsSelected, SelectNodeFunction selectNode, StageHandler willPrepareHandler,
        StageHandler willBeginAnimationHandler, CompletionHandler didCompleteAnimationCompletionHandler)
        : fSelectOnBeginAnimation(selectOnBeginAnimation), fSelectOnlyNotNameOrIcon(selectOnlyNotNameOrIcon),
          fOptivRecognizer(optivRecognizer), fRenameRecognizer(renameRecognizer),
          fNodeAtPoint(std::move(nodeAtPoint)), fOverrideNodeAtPoint(std::move(overrideNodeAtPoint)),
          fShouldOptiv(std::move(shouldOptiv)), fShouldRename(std::move(shouldRename)),
          fClickOnName(std::move(clickOnName)), fClickOnIcon(std::move(clickOnIcon)),
          fNodeIsSelected(std::move(nodeIsSelected)), fSelectNode(std::move(selectNode)),
          fWillPrepareHandler(std::move(willPrepareHandler)),
          fWillBeginAnimationHandler(std::move(willBeginAnimationHandler)),
          fDidCompleteAnimationCompletionHandler(std::move(didCompleteAnimationCompletionHandler)) {}

    // Accepts only a plain single left press on an item. The checks run from cheap to costly: the
    // event first, then the node under the press, then the view's own predicate for the recognizer
    // that asks.
    bool ShouldAttemptToRecognizeWithEvent(QOGestureRecognizer* recognizer, QOEvent* event) override {
        using pressel_details::Log;
        if (!recognizer || !event || event->type() != QOEventTypeLeftMouseDown) {
            Log("ShouldAttemptToRecognizeWithEvent is false");
            return false;
        }
        const QOEventModifierFlags flags = event->modifierFlags();
        // Each line isolates one bit of the mask, and conversion to bool turns any non-zero result
        // into true. With only bit 20 set, flags & (1 << 20) is 1048576, so command is true and
        // the other three are false.
        const bool shift = flags & (QOEventModifierFlags(1) << 17);
        const bool command = flags & (QOEventModifierFlags(1) << 20);
        const bool control = flags & (QOEventModifierFlags(1) << 18);
        const bool option = flags & (QOEventModifierFlags(1) << 19);
        const bool doubleClick = event->clickCount() > 1;
        Log("shiftKeyPressed: %d, commandKeyPressed: %d, controlKeyPressed: %d, optionKeyPressed: %d, "
            "isDoubleClick: %d",
            shift, command, control, option, doubleClick);
        if (shift || command || control || option || doubleClick) {
            Log("ShouldAttemptToRecognizeWithEvent is false");
            return false;
        }
        QOView* view = recognizer->view();
        if (!view) return false;
        // The event's location is in window coordinates, and a null source view stands for the
        // window. The lookups below expect the point in the recognizer's own view.
        const QOPoint point = view->convertPoint_fromView(event->locationInWindow(), nullptr);
        const NodeValue node = fNodeAtPoint(point);
        if (!node) {
            Log("ShouldAttemptToRecognizeWithEvent is false");
            return false;
        }
        // The recognizer's identity is tested first, so the view's rename predicate runs only for
        // a rename press that policy allows. A refused rename press falls through to the preview
        // test, which does not match it, and ends in false.
        if (IsRecognizer(recognizer, fRenameRecognizer) && TUIPolicyManager::AllowRenameFromNameField() &&
            fShouldRename(node, point)) {
            Log("shouldRename is true");
            return true;
        }
        if (IsRecognizer(recognizer, fOptivRecognizer) && fShouldOptiv(node, point)) {
            // The controller is taken here, before WillPrepare runs, because SetOverrideNode does
            // nothing without one.
            fPreviewController = RV_TOVPreviewWindowController::controller();
            Log("shouldOptiv is true");
            return true;
        }
        Log("ShouldAttemptToRecognizeWithEvent is false");
        return false;
    }

    // Looks the node up again at the recognizer's present location instead of keeping the one from
    // the attempt test. If no item is there now, nothing is selected and the view's hook is not
    // called.
    void WillPrepare(QOImmediateActionGestureRecognizer* recognizer) override {
        using pressel_details::Log;
        const QOPoint point = LocationOf(recognizer);
        const NodeValue node = fNodeAtPoint(point);
        if (!node) return;
        bool selectedHere = false;
        Log("WillPrepare fSelectOnlyNotNameOrIcon: %d", fSelectOnlyNotNameOrIcon);
        // With this flag set, a press on the icon only sets the override node, a press on the name
        // does neither, and a press elsewhere in the item selects it. The icon wins when both
        // predicates answer true. Without the flag, the place within the item makes no difference.
        if (fSelectOnlyNotNameOrIcon) {
            const bool onName = fClickOnName(node, point);
            const bool onIcon = fClickOnIcon(node, point);
            Log("clickOnName: %d, clickOnIcon: %d, clickOnNameOrIcon: %d", onName, onIcon, onName || onIcon);
            if (onIcon) {
                SetOverrideNode(fOverrideNodeAtPoint(point));
            } else if (!onName) {
                selectedHere = SelectUnlessSelectedElseOverride(node, point);
            }
        } else {
            selectedHere = SelectUnlessSelectedElseOverride(node, point);
        }
        // The hook runs after any selection, so it sees the final state, and selectedHere tells it
        // whether this press made that selection.
        fWillPrepareHandler(node, IsRecognizer(recognizer, fOptivRecognizer), selectedHere);
    }

    void WillBeginAnimation(QOImmediateActionGestureRecognizer* recognizer) override {
        const QOPoint point = LocationOf(recognizer);
        const NodeValue node = fNodeAtPoint(point);
        if (!node) return;
        bool selectedHere = false;
        // Unlike WillPrepare, this does not ask whether the node is already selected. The override
        // node is emptied after the selection, since the selection now names the item.
        if (fSelectOnBeginAnimation) {
            pressel_details::Log("clickSelect in WillBeginAnimation");
            fSelectNode(node, point);
            SetOverrideNode(NodeValue());
            selectedHere = true;
        }
        fWillBeginAnimationHandler(node, IsRecognizer(recognizer, fOptivRecognizer), selectedHere);
    }

    // Needs no node lookup, so the cleanup happens even when no item lies under the press any
    // more. A selection made in an earlier stage is left in place.
    void DidCancelAnimation(QOImmediateActionGestureRecognizer* recognizer) override {
        QOEvent* current = QOApp ? QOApp->currentEvent() : nullptr;
        // The text is kept in a local string so that the pointer from c_str() stays valid during
        // the Log call.
        const std::string type =
            current ? std::to_string(static_cast<unsigned long>(current->type())) : "(null)";
        pressel_details::Log("DidCancelAnimation currentEventType: %s", type.c_str());
        // This must come before the controller is dropped on the next line, because the override
        // node is cleared through it.
        SetOverrideNode(NodeValue());
        if (IsRecognizer(recognizer, fOptivRecognizer)) fPreviewController = nullptr;
    }

    // Selects the pressed item whatever the two selection flags say, then runs the completion hook
    // for a preview or a rename. A recognizer that is neither still selects but reaches no hook.
    void DidCompleteAnimation(QOImmediateActionGestureRecognizer* recognizer) override {
        using pressel_details::Log;
        const QOPoint point = LocationOf(recognizer);
        const NodeValue node = fNodeAtPoint(point);
        if (!node) return;
        Log("clickSelect in DidCompleteAnimation");
        fSelectNode(node, point);
        SetOverrideNode(NodeValue());
        const bool isOptiv = IsRecognizer(recognizer, fOptivRecognizer);
        Log("isOptivAction: %d", isOptiv);
        if (isOptiv) {
            Log("fDidCompleteAnimationCompletionHandler");
            fDidCompleteAnimationCompletionHandler(node, true);
        } else if (IsRecognizer(recognizer, fRenameRecognizer)) {
            // The recognizer cannot be null here, because IsRecognizer answers false for null.
            QOWindow* window = recognizer->view() ? recognizer->view()->window() : nullptr;
            if (window && window->isKeyWindow()) {
                Log("fDidCompleteAnimationCompletionHandler");
                fDidCompleteAnimationCompletionHandler(node, false);
            } else {
                // The rename editor must open in a key window: make it key first and open the
                // editor at the next turn, once the window is in front.
                if (window) window->makeKeyAndOrderFront(nullptr);
                if (QOApp) QOApp->activateIgnoringOtherApps(true);
                // The lambda captures copies of the hook and the node, not this, so the post still
                // works if the handler is destroyed before the next turn.
                TRunSoon::Post([handler = fDidCompleteAnimationCompletionHandler, node = NodeValue(node)] {
                    pressel_details::Log("fDidCompleteAnimationCompletionHandler in a post");
                    handler(node, false);
                });
            }
        }
        // Released only after the completion hook has returned, so previewController() still
        // answers the controller while the hook runs.
        if (isOptiv) fPreviewController = nullptr;
    }

    // -- For tests and the views.
    RV_TOVPreviewWindowController* previewController() const { return fPreviewController.get(); }
    bool selectOnBeginAnimation() const { return fSelectOnBeginAnimation; }
    bool selectOnlyNotNameOrIcon() const { return fSelectOnlyNotNameOrIcon; }

private:
    // A recognizer that has gone away locks to null, and the leading null test keeps a null
    // argument from matching it. The pool drains whatever Lock autoreleases before the function
    // returns.
    static bool IsRecognizer(QOGestureRecognizer* recognizer, const TQOWeakPtr<QOGestureRecognizer>& which) {
        QOAutoreleasePool pool;
        return recognizer && recognizer == which.Lock();
    }
    // A null recognizer gives a default point, which the stages then look up like any other.
    static QOPoint LocationOf(QOGestureRecognizer* recognizer) {
        return recognizer ? recognizer->locationInView(recognizer->view()) : QOPoint{};
    }
    // Selects the node unless it is selected, then answers YES; a selected node becomes the
    // panel's override node instead.
    bool SelectUnlessSelectedElseOverride(const NodeValue& node, QOPoint point) {
        if (!fNodeIsSelected(node, point)) {
            pressel_details::Log("clickSelect in WillPrepare");
            fSelectNode(node, point);
            return true;
        }
        SetOverrideNode(fOverrideNodeAtPoint(point));
        return false;
    }
    // Nothing outside a preview gesture: the controller is held only while one runs.
    void SetOverrideNode(const NodeValue& node) {
        if (fPreviewController) fPreviewController->setOverrideNode(node);
    }

    // When set, the item is selected as the animation begins, even if WillPrepare has already done
    // so.
    bool fSelectOnBeginAnimation;
    bool fSelectOnlyNotNameOrIcon;
    // Weak references used only to tell which gesture is calling; the handler does not extend the
    // recognizers' lives.
    TQOWeakPtr<QOGestureRecognizer> fOptivRecognizer;
    TQOWeakPtr<QOGestureRecognizer> fRenameRecognizer;
    // A nil answer means no item at the point and ends the stage that asked.
    NodeAtPointFunction fNodeAtPoint;
    // Supplies the node for the preview panel when the press leaves the selection alone.
    OverrideNodeAtPointFunction fOverrideNodeAtPoint;
    NodePointPredicate fShouldOptiv;
    NodePointPredicate fShouldRename;
    NodePointPredicate fClickOnName;
    NodePointPredicate fClickOnIcon;
    NodePointPredicate fNodeIsSelected;
    SelectNodeFunction fSelectNode;
    StageHandler fWillPrepareHandler;
    StageHandler fWillBeginAnimationHandler;
    CompletionHandler fDidCompleteAnimationCompletionHandler;
    // A strong reference, set when a preview press is accepted and dropped on cancel or after a
    // completed preview.
    TQORef<RV_TOVPreviewWindowController> fPreviewController;
};
