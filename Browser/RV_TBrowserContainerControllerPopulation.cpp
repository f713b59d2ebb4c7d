// The container's population state and loading indicator: the indicator shows only after a
// population has run a while with nothing to show, and then stays a minimum time; right after a
// retarget the container waits a bounded time for the data source's first result.
#include "Browser/RV_TBrowserContainerController.h"

#include "Browser/DataSource/RV_TBVDSChangedNotificationData.h"
#include "Browser/DataSource/RV_TBrowserViewDataSource.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Operations/UAlerts.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/Tavin/StChangeValueForKeyHelper.h"
#include "Shared/TRef.h"
#include "Shared/TThread.h"
#include "Shared/TTimer.h"

#include <cerrno>
#include <string>

namespace {

TString PopulationLocalizedText(const char* key) {
    TAutoRef<KFStringRef> text(TString::CopyLocalizedString(TString(key), LocalizationTable(1)));
    return text ? TString(text.get()) : TString(key);
}

TString Filled(const char* key, const TString& argument) {
    const TString& none = TString::NotProvided();
    return TString::WithFormat(PopulationLocalizedText(key), argument, none, none, none, none);
}

} // namespace

// -- Busy state.

void RV_TBrowserContainerController::observeDataSourceBusyState() {
    _dataSourceBusyObserver.clear();
    if (!_dataSource) return;
    TQOWeakPtr<RV_TBrowserContainerController> weakThis(this);
    StartObserving(
        _dataSourceBusyObserver, kBrowserViewDataSourceBusyStateChangedNotification,
        [weakThis](QONotification* note) {
            RV_TBrowserContainerController* self = weakThis.Lock();
            if (!self) return;
            RV_TBrowserViewDataSource* source = self->_dataSource.get();
            if (!source || !note || note->object() != source) return;
            self->updatePopulationInProgress();
        },
        _dataSource.get());
}

void RV_TBrowserContainerController::updatePopulationInProgress() {
    RV_TBrowserViewDataSource* source = _dataSource.get();
    if (!source || target().IsPlaceholderAliasTarget()) return;
    bool busy;
    {
        StQOReadLock lock(source);
        busy = source->isBusy();
    }
    // The rows a list still takes in, slice by slice, after the data source installed them are
    // part of the population: the view shows the folder whole only after them.
    if (_browserViewController && browserViewController()->isTakingInPopulation()) busy = true;
    setIsPopulationInProgress(busy);
}

void RV_TBrowserContainerController::setIsPopulationInProgress(bool busy) {
    if (busy == _isPopulationInProgress) return;
    // Announced, so that what is bound to it (the embeddable view's guts, which tell their host)
    // follows.
    StChangeValueForKeyHelper change(this, TString("isPopulationInProgress"));
    if (busy) {
        const uint64_t shown = _browserViewController ? browserViewController()->itemCountForLoadingUI() : 0;
        if (shown > 0 && isLoadingUIInProgress()) configureLoadingUI(false);
        if (shown == 0 && shouldShowLoadingUI()) configureLoadingUI(true);
    } else {
        configureLoadingUI(false);
        viewDidFullyPopulate();
    }
    _isPopulationInProgress = busy;
}

// -- The loading indicator.

bool RV_TBrowserContainerController::isLoadingUIInProgress() const {
    return _loadingUIStartTimer || (_browserViewController && browserViewController()->showingLoadingUI());
}

bool RV_TBrowserContainerController::shouldShowLoadingUI() const {
    return !(_browserViewController && browserViewController()->target().IsWaveloNode());
}

void RV_TBrowserContainerController::configureLoadingUI(bool wanted) {
    _wantToShowLoadingUI = wanted;
    if (!wanted) {
        // During the minimum display time only the wish is recorded.
        if (_loadingUIEndCheckTimer) return;
        if (_loadingUIStartTimer) {
            stopLoadingUIStartTimer();
            return;
        }
        if (_browserViewController) browserViewController()->configureForLoadingUI(false);
        return;
    }
    if (isLoadingUIInProgress()) return;
    stopLoadingUIEndCheckTimer();
    if (_loadingUIStartTimer) return;
    TQOWeakPtr<RV_TBrowserContainerController> weakThis(this);
    _loadingUIStartTimer = TTimer::ScheduledTimer(
        static_cast<double>(RV_TUserDefaults::integerForRegID(UDefaults::RegistryID(255))),
        [weakThis]() {
            if (RV_TBrowserContainerController* self = weakThis.Lock()) self->startLoadingUI();
        },
        false, nullptr);
}

void RV_TBrowserContainerController::startLoadingUI() {
    stopLoadingUIStartTimer();
    if (!_wantToShowLoadingUI) return;
    if (_browserViewController) browserViewController()->configureForLoadingUI(true);
    TQOWeakPtr<RV_TBrowserContainerController> weakThis(this);
    _loadingUIEndCheckTimer = TTimer::ScheduledTimer(
        RV_TUserDefaults::doubleForRegID(UDefaults::RegistryID(254)),
        [weakThis]() {
            if (RV_TBrowserContainerController* self = weakThis.Lock()) self->checkLoadingUIEnd();
        },
        false, nullptr);
}

void RV_TBrowserContainerController::checkLoadingUIEnd() {
    stopLoadingUIEndCheckTimer();
    if (!_wantToShowLoadingUI && _browserViewController) browserViewController()->configureForLoadingUI(false);
}

void RV_TBrowserContainerController::stopLoadingUIStartTimer() {
    if (!_loadingUIStartTimer) return;
    _loadingUIStartTimer->invalidate();
    _loadingUIStartTimer = nullptr;
}

void RV_TBrowserContainerController::stopLoadingUIEndCheckTimer() {
    if (!_loadingUIEndCheckTimer) return;
    _loadingUIEndCheckTimer->invalidate();
    _loadingUIEndCheckTimer = nullptr;
}

// -- The first population.

void RV_TBrowserContainerController::flushDatasource() {
    if (!_flushDataSourceAllowed || !_dataSource) return;
    TQORef<RV_TBrowserViewDataSource> source(_dataSource.get());
    source->handlePendingCallBacks(RV_TUserDefaults::integerForRegID(UDefaults::RegistryID(214)));
}

// A folder that cannot be listed opens as an empty pane; its listing's error is reported once per
// retarget, as soon as the first change list that carries the target arrives.
void RV_TBrowserContainerController::viewDidSyncToDataSource(RV_TBVDSChangedNotificationData* changes) {
    if (_enumeratorErrorChecked || !changes) return;
    const TRENode node = _browserViewController ? browserViewController()->target() : target();
    if (!node) return;
    bool carriesTarget = false;
    for (const TDataSourceChangeBatch& batch : changes->dataSourceChangedList())
        if (batch.count(node) != 0) carriesTarget = true;
    if (!carriesTarget) return;
    _enumeratorErrorChecked = true;
    TAutoRef<KFErrorRef> error(NodeCopyEnumeratorError(node.GetNodeRef()));
    if (!error) return;
    const char* reasonKey;
    switch (error->code()) {
    case EACCES:
    case EPERM: reasonKey = "FV16"; break;
    case ENOENT: reasonKey = "FV17"; break;
    case ENOTDIR: reasonKey = "FV18"; break;
    default: reasonKey = nullptr; break;
    }
    const TString name = node.Name();
    const TString reason =
        reasonKey ? PopulationLocalizedText(reasonKey) : Filled("FV19", TString(std::to_string(error->code()).c_str()));
    UAlerts::DisplayStdError(Filled("FV15", name), reason);
}
