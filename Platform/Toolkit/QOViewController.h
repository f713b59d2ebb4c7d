// View controllers and window controllers, and the registry of code builders that stand in for
// interface files.
//
// Views are built in code. A controller's nib name chooses the builder registered under that
// name; loadView runs it: the builder makes the view and the other objects (through their
// decoding initialisers, with a QOCoder), hands the view to the controller's setView, and
// reports the objects it made; then awakeFromNib goes to each of those objects, in the order
// reported, and last to the controller. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOResponder.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QOArray;
class QOBundle;
class QOCoder;
class QOView;
class QOWindow;

// A builder: given the owner (the controller) and the bundle, makes the objects, connects them,
// sets the owner's view, and answers the objects it made (autoreleased array; null for none).
using QONibBuilder = std::function<QOArray*(QOObject* owner, QOBundle* bundle)>;

class QONibBuilderRegistry {
public:
    // Registers (or replaces) the builder for a name.
    static void Register(const std::string& name, QONibBuilder builder);
    // Removes a name (test support).
    static void Unregister(const std::string& name);
    // The builder for a name, or an empty function.
    static QONibBuilder Lookup(const std::string& name);
    // Loads an interface file for any owner: runs the name's builder with the owner and the
    // bundle, sends awakeFromNib to each object it made (in the order it reports them) and
    // stores those objects in `*topLevelObjects` (autoreleased; may be null). Answers false, and
    // stores null, when no builder is registered for the name.
    static bool LoadNibNamed_bundle_owner_topLevelObjects(const QOString* name, QOBundle* bundle,
                                                          QOObject* owner, QOArray** topLevelObjects);
};

class QOViewController : public QOResponder {
    QO_CLASS(QOViewController, QOResponder)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOViewController();
    QOViewController* init();
    virtual QOViewController* initWithNibName_bundle(const QOString* nibName, QOBundle* bundle);
    virtual QOViewController* initWithCoder(QOCoder* coder);

    QOString* nibName() const { return fNibName.get(); }
    virtual QOBundle* nibBundle() const;

    // The view, loading it when needed (loadView, then viewDidLoad once a view is set).
    QOView* view();
    QOView* viewIfLoaded() const { return fView.get(); }
    bool isViewLoaded() const { return fView != nullptr; }
    virtual void setView(QOView* view);
    // Runs the builder registered for nibName. An empty nib name does nothing; an unknown one is
    // logged as an error and leaves no view.
    virtual void loadView();
    void loadViewIfNeeded();
    virtual void viewDidLoad() {}
    // The appearance calls, sent by the toolkit when the view comes into sight (it is in a window
    // that is on screen, and neither it nor an ancestor is hidden) or goes out of it: the
    // will-call before the change, the did-call after it, once each, parents before children.
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}
    virtual void viewWillLayout() {}
    virtual void viewDidLayout() {}
    virtual void updateViewConstraints() {}

    QOObject* representedObject() const { return fRepresentedObject.get(); }
    virtual void setRepresentedObject(QOObject* object);
    QOString* title() const { return fTitle.get(); }
    virtual void setTitle(const QOString* title);
    QOSize preferredContentSize() const { return fPreferredContentSize; }
    virtual void setPreferredContentSize(QOSize size);

    // -- Children.
    void addChildViewController(QOViewController* child);
    void insertChildViewController_atIndex(QOViewController* child, long index);
    void removeChildViewControllerAtIndex(long index);
    void removeFromParentViewController();
    // Autoreleased array.
    QOArray* childViewControllers() const;
    QOViewController* parentViewController() const { return fParent; }

    // -- Appearance, as the views and windows report it (the toolkit's own use). Before a change
    // of sight, the will-call when the view is not already on its way there; after it, the
    // did-call, preceded by the will-call when that did not come (a view that joined while the
    // change ran).
    void _beginAppearanceTransition(bool appearing);
    void _endAppearanceTransition(bool appearing);

protected:
    ~QOViewController() override;

private:
    enum class Appearance : uint8_t { Disappeared, Appearing, Appeared, Disappearing };
    void setNibName_bundle(const QOString* nibName, QOBundle* bundle);
    QOStrong<QOString> fNibName;
    QOStrong<QOBundle> fNibBundle;
    QOStrong<QOView> fView;
    QOStrong<QOObject> fRepresentedObject;
    QOStrong<QOString> fTitle;
    QOSize fPreferredContentSize{};
    QOViewController* fParent = nullptr; // back-pointer: the parent holds its children
    std::vector<QOStrong<QOViewController>> fChildren;
    bool fLoadingView = false;
    Appearance fAppearance = Appearance::Disappeared;
};

class QOWindowController : public QOResponder {
    QO_CLASS(QOWindowController, QOResponder)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOWindowController();
    QOWindowController* init();
    virtual QOWindowController* initWithWindow(QOWindow* window);
    // The window (made by loadWindow when needed; windowDidLoad follows).
    QOWindow* window();
    QOWindow* windowIfLoaded() const { return fWindow.get(); }
    bool isWindowLoaded() const { return fWindow != nullptr; }
    virtual void setWindow(QOWindow* window);
    virtual void loadWindow() {}
    virtual void windowWillLoad() {}
    virtual void windowDidLoad() {}
    // Orders the window front and makes it key.
    virtual void showWindow(QOObject* sender);
    virtual void close();
    QOViewController* contentViewController() const { return fContentViewController.get(); }
    void setContentViewController(QOViewController* controller);

    // The touch-strip bar wanted for a window (QOTouchStrip.h): the window's own (set, or made by
    // its makeTivra), else its window controller's (set, or made by the controller's makeTivra
    // and kept by the controller), else null. Asked whenever the window's bar is wanted, so a
    // controller that lets go of its bar makes a new one at the next request.
    static QOTouchStrip* tivraForWindow(QOWindow* window);

protected:
    ~QOWindowController() override;

private:
    QOStrong<QOWindow> fWindow;
    QOStrong<QOViewController> fContentViewController;
    bool fLoading = false;
};
