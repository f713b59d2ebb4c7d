/*
 * Builds views and windows lazily: the first request for a controller's view or window runs the
 * loading hooks, then the did-load call if something was set. A view controller's default loading
 * looks its nib name up in a process-wide table of builder functions, runs the builder with itself
 * as owner, and wakes the objects that come back. Setting a view also splices the controller into
 * the responder chain. Parents own their children and children point back unowned, so insertion,
 * removal and destruction must keep both sides in step.
 */
#include "Platform/Toolkit/QOViewController.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOBundle.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOLog.h"
#include "Platform/RunLoop/QOThread.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOView.h"
#include "Platform/Toolkit/QOWindow.h"

#include <algorithm>
#include <map>
#include <mutex>

// The "view" key reads viewIfLoaded, so asking for it by key gives null before loading instead of
// running loadView.
QO_DEFINE_CLASS(QOViewController, QOResponder)
QO_PROPERTY("representedObject", representedObject, setRepresentedObject)
QO_PROPERTY("title", title, setTitle)
QO_READONLY_PROPERTY("view", viewIfLoaded)
QO_METHOD(loadView, "loadView")
QO_METHOD(viewDidLoad, "viewDidLoad")
QO_END_CLASS

QO_DEFINE_CLASS(QOWindowController, QOResponder)
QO_METHOD(showWindow, "showWindow:")
QO_METHOD(close, "close")
QO_METHOD(windowDidLoad, "windowDidLoad")
QO_END_CLASS

// ---------------------------------------------------------------------------------------------
// Builders.

namespace {
struct Registry {
    std::mutex lock;
    std::map<std::string, QONibBuilder> builders;
};
// Created on first use and never deleted, so builders can be registered from static initialisers
// in any order and looked up during process exit.
Registry& Builders() {
    static Registry* const sRegistry = new Registry;
    return *sRegistry;
}
QOLogRef ToolkitLog() {
    static QOLogRef const sLog = QOLogCreate("com.meridane.RovanKit", "Toolkit");
    return sLog;
}
} // namespace

void QONibBuilderRegistry::Register(const std::string& name, QONibBuilder builder) {
    Registry& r = Builders();
    std::lock_guard<std::mutex> guard(r.lock);
    r.builders[name] = std::move(builder);
}

void QONibBuilderRegistry::Unregister(const std::string& name) {
    Registry& r = Builders();
    std::lock_guard<std::mutex> guard(r.lock);
    r.builders.erase(name);
}

// Returns a copy taken under the lock. The caller runs it with the lock released, so a builder may
// itself use the registry, and replacing or removing the name meanwhile does not disturb the
// running copy.
QONibBuilder QONibBuilderRegistry::Lookup(const std::string& name) {
    Registry& r = Builders();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.builders.find(name);
    return it == r.builders.end() ? QONibBuilder() : it->second;
}

// ---------------------------------------------------------------------------------------------
// View controllers.

QOViewController* QOViewController::init() {
    return initWithNibName_bundle(nullptr, nullptr);
}

QOViewController* QOViewController::initWithNibName_bundle(const QOString* nibName, QOBundle* bundle) {
    setNibName_bundle(nibName, bundle);
    return this;
}

// Not through initWithNibName_bundle: a subclass's override of that initialiser must not run for
// a decoded controller (each initialiser runs the subclass's own set-up once).
QOViewController* QOViewController::initWithCoder(QOCoder* coder) {
    // A missing value, or one that is not a string, becomes a null name, and loadView then does
    // nothing.
    QOObject* name = coder ? coder->decodeObjectForKey(QOSTR("nibName")) : nullptr;
    setNibName_bundle(name && name->isKindOfClass(QOString::Class()) ? static_cast<QOString*>(name) : nullptr,
                      nullptr);
    return this;
}

void QOViewController::setNibName_bundle(const QOString* nibName, QOBundle* bundle) {
    // Adopt takes over the reference that copy() returns, so it must not be retained again.
    fNibName = QOStrong<QOString>::Adopt(nibName ? static_cast<QOString*>(nibName->copy()) : nullptr);
    fNibBundle = bundle;
}

QOViewController::QOViewController() = default;

QOViewController::~QOViewController() {
    // A child may outlive its parent when something else holds it, so its unowned back-pointer is
    // cleared here.
    for (QOViewController* child : fChildren)
        child->fParent = nullptr;
    fChildren.clear();
    // The view may also live on. It gets the controller's successor as its next responder, which
    // closes the gap in the chain.
    if (fView && fView->nextResponder() == this) fView->setNextResponder(nextResponder());
}

QOBundle* QOViewController::nibBundle() const {
    return fNibBundle ? fNibBundle.get() : QOBundle::bundleForClass(qoClass());
}

QOView* QOViewController::view() {
    // fLoadingView stops recursion: a loadView that calls view() gets the current fView, possibly
    // null, rather than starting again. If loadView sets nothing, viewDidLoad is skipped and the
    // next call tries again. viewDidLoad runs after the flag is cleared and with fView set, so it
    // can use view() freely.
    if (!fView && !fLoadingView) {
        QOStrong<QOViewController> keep(this);
        fLoadingView = true;
        loadView();
        fLoadingView = false;
        if (fView) viewDidLoad();
    }
    return fView.get();
}

void QOViewController::loadViewIfNeeded() {
    view();
}

void QOViewController::setView(QOView* view) {
    if (view == fView.get()) return;
    willChangeValueForKey(QOSTR("view"));
    // Moving the old view out keeps it alive to the end of the method, while its link to this
    // controller is undone.
    QOStrong<QOView> old = std::move(fView);
    if (old && old->nextResponder() == this) old->setNextResponder(nextResponder());
    fView = view;
    if (view) {
        // The controller sits between its view and what followed the view in the chain.
        QOResponder* after = view->nextResponder();
        // If the view was followed by S, the chain becomes view, controller, S. When the view
        // already points here, the step is skipped, as it would make the controller its own next
        // responder.
        if (after != this) setNextResponder(after);
        view->setNextResponder(this);
    }
    didChangeValueForKey(QOSTR("view"));
}

bool QONibBuilderRegistry::LoadNibNamed_bundle_owner_topLevelObjects(const QOString* name, QOBundle* bundle,
                                                                     QOObject* owner,
                                                                     QOArray** topLevelObjects) {
    if (topLevelObjects) *topLevelObjects = nullptr;
    // A null name fails without a log entry; only a name with no builder is logged.
    QONibBuilder builder = name ? Lookup(name->utf8()) : QONibBuilder();
    if (!builder) {
        if (name)
            QOLogError(ToolkitLog(),
                       "Could not load the nib \"" + name->utf8() + "\": no builder is registered for it");
        return false;
    }
    QOStrong<QOObject> keepOwner(owner);
    QOStrong<QOArray> objects(builder(owner, bundle));
    const QOSel awake("awakeFromNib");
    if (objects)
        for (QOObject* o : *objects.get()) {
            // The owner is passed over even if the builder lists it, so this function never sends
            // it awakeFromNib, unlike loadView, which wakes its controller last.
            if (!o || o == owner || !o->respondsToSelector(awake)) continue;
            QOStrong<QOObject> keepObject(o);
            o->performSelector(awake);
        }
    // Success with no reported objects stores an empty array, so null here means failure.
    if (topLevelObjects) *topLevelObjects = objects ? objects.get() : QOArray::array();
    return true;
}

void QOViewController::loadView() {
    if (!fNibName || fNibName->length() == 0) return;
    std::string name = fNibName->utf8();
    QONibBuilder builder = QONibBuilderRegistry::Lookup(name);
    if (!builder) {
        QOLogError(ToolkitLog(), "Could not load the nib \"" + name + "\": no builder is registered for it");
        return;
    }
    // The builder and the awake calls run arbitrary code that could drop the last outside
    // reference to the controller.
    QOStrong<QOViewController> keep(this);
    QOStrong<QOArray> objects(builder(this, nibBundle()));
    QOSel awake("awakeFromNib");
    if (objects)
        for (QOObject* o : *objects.get()) {
            // The controller is skipped in the loop because it is woken once, after all the
            // others, by the call at the end.
            if (!o || o == this || !o->respondsToSelector(awake)) continue;
            QOStrong<QOObject> keepObject(o);
            o->performSelector(awake);
        }
    awakeFromNib();
}

void QOViewController::_beginAppearanceTransition(bool appearing) {
    const Appearance on = appearing ? Appearance::Appearing : Appearance::Disappearing;
    const Appearance done = appearing ? Appearance::Appeared : Appearance::Disappeared;
    // Repeats are dropped: a controller that is Appearing or Appeared ignores another begin(true).
    // From Appearing, begin(false) does pass and moves to Disappearing, so viewWillDisappear can
    // follow viewWillAppear with no viewDidAppear between.
    if (fAppearance == on || fAppearance == done) return;
    QOStrong<QOViewController> keep(this);
    // Set before the will-call, so a nested report in the same direction finds the state already
    // changed and returns.
    fAppearance = on;
    if (appearing)
        viewWillAppear();
    else
        viewWillDisappear();
}

void QOViewController::_endAppearanceTransition(bool appearing) {
    const Appearance on = appearing ? Appearance::Appearing : Appearance::Disappearing;
    const Appearance done = appearing ? Appearance::Appeared : Appearance::Disappeared;
    if (fAppearance == done) return;
    QOStrong<QOViewController> keep(this);
    // With no begin first, end(true) on a Disappeared controller goes through Appearing, sends
    // viewWillAppear, then reaches Appeared and sends viewDidAppear. If the will-call itself led
    // to a nested end, the state is already Appeared and the did-call is not repeated.
    if (fAppearance != on) {
        _beginAppearanceTransition(appearing);
        // The will-call may have turned the change round.
        if (fAppearance != on) return;
    }
    fAppearance = done;
    if (appearing)
        viewDidAppear();
    else
        viewDidDisappear();
}

void QOViewController::setRepresentedObject(QOObject* object) {
    // Setting the same object sends no change notification, whereas setTitle notifies on every
    // call.
    if (object == fRepresentedObject.get()) return;
    QOChangeValueForKey(this, QOSTR("representedObject"), [&] { fRepresentedObject = object; });
}

void QOViewController::setTitle(const QOString* title) {
    QOChangeValueForKey(this, QOSTR("title"), [&] {
        fTitle = QOStrong<QOString>::Adopt(title ? static_cast<QOString*>(title->copy()) : nullptr);
    });
}

void QOViewController::setPreferredContentSize(QOSize size) {
    fPreferredContentSize = size;
}

void QOViewController::addChildViewController(QOViewController* child) {
    insertChildViewController_atIndex(child, long(fChildren.size()));
}

void QOViewController::insertChildViewController_atIndex(QOViewController* child, long index) {
    if (!child || child == this) return;
    // Leaving the old parent may release the last reference to the child, so it is held across the
    // move.
    QOStrong<QOViewController> keep(child);
    if (child->fParent) child->removeFromParentViewController();
    // Clamped after the removal, since moving a child within one parent shortens the list. With
    // children A, B, C, inserting A at 3 first leaves B, C, then clamps 3 to 2 and gives B, C, A.
    // A negative index becomes 0.
    index = std::clamp(index, 0L, long(fChildren.size()));
    fChildren.insert(fChildren.begin() + index, keep);
    child->fParent = this;
}

void QOViewController::removeChildViewControllerAtIndex(long index) {
    if (index < 0 || size_t(index) >= fChildren.size()) return;
    // The back-pointer goes first, because the erase may destroy the child.
    fChildren[size_t(index)]->fParent = nullptr;
    fChildren.erase(fChildren.begin() + index);
}

void QOViewController::removeFromParentViewController() {
    if (!fParent) return;
    auto& siblings = fParent->fChildren;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    // This may destroy the controller itself, so nothing may touch its members afterwards.
    if (it != siblings.end()) fParent->removeChildViewControllerAtIndex(long(it - siblings.begin()));
}

QOArray* QOViewController::childViewControllers() const {
    return QOArrayOf(fChildren);
}

// ---------------------------------------------------------------------------------------------
// Window controllers.

QOWindowController::QOWindowController() = default;

QOWindowController* QOWindowController::init() {
    return initWithWindow(nullptr);
}

QOWindowController* QOWindowController::initWithWindow(QOWindow* window) {
    setWindow(window);
    return this;
}

QOWindowController::~QOWindowController() {
    // The window is left alone if another controller has since taken it over.
    if (fWindow && fWindow->windowController() == this) fWindow->setWindowController(nullptr);
}

QOWindow* QOWindowController::window() {
    // Works as view() does: fLoading lets windowWillLoad and loadWindow call window() without
    // recursion, and windowDidLoad comes only if a window was set. The default loadWindow sets
    // none, so a subclass supplies it or the window is passed in.
    if (!fWindow && !fLoading) {
        QOStrong<QOWindowController> keep(this);
        fLoading = true;
        windowWillLoad();
        loadWindow();
        fLoading = false;
        if (fWindow) windowDidLoad();
    }
    return fWindow.get();
}

void QOWindowController::setWindow(QOWindow* window) {
    if (window == fWindow.get()) return;
    QOStrong<QOWindow> old = std::move(fWindow);
    // Only a window that still names this controller is detached, so a newer controller's claim
    // survives.
    if (old && old->windowController() == this) old->setWindowController(nullptr);
    fWindow = window;
    if (window) window->setWindowController(this);
}

QOTouchStrip* QOWindowController::tivraForWindow(QOWindow* window) {
    if (!window) return nullptr;
    if (QOTouchStrip* own = window->tivra()) return own;
    QOWindowController* controller = window->windowController();
    return controller ? controller->tivra() : nullptr;
}

void QOWindowController::showWindow(QOObject* sender) {
    if (QOWindow* w = window()) w->makeKeyAndOrderFront(sender);
}

void QOWindowController::close() {
    // Uses fWindow rather than window(), so closing never loads a window just to close it.
    if (fWindow) fWindow->close();
}

void QOWindowController::setContentViewController(QOViewController* controller) {
    if (controller == fContentViewController.get()) return;
    fContentViewController = controller;
    // Can trigger both lazy loads, the window's first and then the controller's view. With no
    // window to be had, the controller is only stored and its view is not loaded.
    if (controller)
        if (QOWindow* w = window()) w->setContentView(controller->view());
}
