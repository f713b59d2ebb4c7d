// What the collection hosts share: a collection view controller on a real folder in an offscreen
// window (MakeBrowserHostFrame), over the real data source and view settings of the folder, inside
// a test container, built and torn down as the window container does.
//
// A host derives from it, hands over its container (MakeTestContainer or one of its subclasses)
// and makes its controller on the folder:
//
//     MyHost::MyHost(const TRENode& folder, const Options& options)
//         : CollectionHostBase(folder, {.content = options.content}, MakeTestContainer().get()) {
//         InstallNew<MyController>({.viewBeforeDataSource = true});
//     }
//
// The derived host answers its own controller and container classes (a cast of `baseController()`
// and `baseContainer()`).
//
// Main thread only. No gtest here.
#pragma once

#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/IconView/RV_TBaseCollectionViewController.h"
#include "Browser/IconView/RV_TCollectionView.h"
#include "Browser/RV_TBrowserViewContainerController.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Nodes/TRENode.h"
#include "Nodes/TRENodeVector.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TContainerLayoutManager.h"
#include "Shared/Tavin/RV_TView.h"
#include "support/TestBrowserContainerController.h"

#include <functional>
#include <string>
#include <vector>

namespace rovantest {

class CollectionHostBase {
public:
    // The folder's view settings and the data source's order.
    struct Arrangement {
        TSortBy sortBy = 'dnam';
        bool ascending = true;
        TGroupBy groupBy = 0;
        QORect content = QORect{{100, 100}, {400, 300}};
    };
    // How the controller is put in place.
    struct Install {
        // The controller's view is loaded before the data source is set (else after).
        bool viewBeforeDataSource = true;
        // The controller follows the view settings (bound now, unbound at Close) and Open
        // refreshes them.
        bool bindViewSettings = true;
        // WaitPopulated waits, besides the listing, until the view shows every item the data
        // source lists (with the controller's leading items; with grouping, the items of every
        // group), then realises the window; else it serves what is ready.
        bool populatedWhenShown = true;
    };

    ~CollectionHostBase();
    CollectionHostBase(const CollectionHostBase&) = delete;
    CollectionHostBase& operator=(const CollectionHostBase&) = delete;

    // Opens the target (and refreshes the node settings when bound).
    void Open();
    // The data source has listed the target and is idle (and the view shows it, as installed).
    bool WaitPopulated(double seconds = 30.0);
    bool OpenAndWait(double seconds = 30.0) {
        Open();
        return WaitPopulated(seconds);
    }
    static bool SpinUntil(const std::function<bool()>& condition, double seconds = 30.0);
    // Lays out the window, tiles the collection view and draws, serving what is ready between.
    void Realise();
    // The node of the shown item with the name, in flat order (nil when none).
    TRENode NodeOf(const std::string& name) const;
    // The names of the selected items, in flat order.
    std::vector<std::string> SelectedNames() const;

    void Close();

    QOWindow* window() const { return fWindow.get(); }
    RV_TNodeViewSettings* settings() const { return fSettings.get(); }
    RV_TBrowserViewDataSource* dataSource() const { return fDataSource.get(); }
    const TRENode& folder() const { return fFolder; }
    RV_TBaseCollectionViewController* baseController() const { return fController.get(); }
    TestBrowserContainerController* baseContainer() const { return fContainer.get(); }
    RV_TCollectionView* collectionView() const { return fController ? fController->collectionView() : nullptr; }

protected:
    CollectionHostBase(const TRENode& folder, const Arrangement& arrangement,
                       TestBrowserContainerController* container);
    // Makes a controller of the class on the folder, in the host's layout manager and container,
    // lets `prepare` set it up, then installs it.
    template <class Controller>
    Controller* InstallNew(const Install& install, const std::function<void(Controller*)>& prepare = {}) {
        QOAutoreleasePool pool;
        TQORef<Controller> controller = AdoptQORef(static_cast<Controller*>(
            (new Controller)
                ->initWithTargetPath_containerLayoutManager_containerController(TRENodeVector{fFolder}, fManager.get(),
                                                                                fContainer.get())));
        if (prepare) prepare(controller.get());
        InstallController(controller.get(), install);
        return controller.get();
    }
    // Sets the controller's data source and loads its view (in the order asked), binds the view
    // settings when asked, shows it in the browser box and makes the window key.
    void InstallController(RV_TBaseCollectionViewController* controller, const Install& install);

private:
    bool IsListed() const;
    bool IsShown() const;

    TRENode fFolder;
    bool fBound = false;
    bool fPopulatedWhenShown = true;
    TQORef<QOWindow> fWindow;
    TQORef<RV_TView> fContent;
    TQORef<RV_TContainerLayoutManager> fManager;
    TQORef<RV_TBrowserViewContainerController> fBox;
    TQORef<TestBrowserContainerController> fContainer;
    TQORef<RV_TNodeViewSettings> fSettings;
    TQORef<RV_TBrowserViewDataSource> fDataSource;
    TQORef<RV_TBaseCollectionViewController> fController;
};

} // namespace rovantest
