// The column view controller's set-up and tear-down, its settings and bindings, its browser and
// transient view state, and the geometry its container asks of it.
#include "Browser/ColumnView/RV_TColumnViewController.h"

#include "Browser/ColumnView/RV_TBrowserTableView.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Browser/RV_TViewOptionsSettingsController.h"
#include "ItemInfo/StIconFetcherHelper.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Toolkit/QOPasteboard.h"
#include "Platform/Toolkit/QOBrowser.h"
#include "Platform/Toolkit/QOBrowserTableView.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Platform/Toolkit/QOWindow.h"
#include "Shared/RV_TUserDefaults.h"
#include "Shared/TRunAfter.h"
#include "Shared/TRunSoon.h"
#include "Shared/TSelectorValueSwitcher.h"
#include "Shared/TValueConverter.h"
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/TKeyValueBinder.h"
#include "Shared/UDefaults.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <mutex>

// The strings registered here are how the controller is reached by name. configureView() sets
// "itemSelection:" and "itemDoubleClick:" as the browser's actions, and privateBindSettings()
// binds the five properties by these names, so a string changed here must change there as well.
QO_DEFINE_CLASS(RV_TColumnViewController, RV_TBrowserViewController)
QO_ADOPTS(RVAliasResolution)
QO_ADOPTS(QOBrowserDelegate)
QO_ADOPTS(TColumnViewDelegate)
QO_PROPERTY("showIcons", showIcons, setShowIcons)
QO_PROPERTY("showPreviewColumn", showPreviewColumn, setShowPreviewColumn)
QO_PROPERTY("arrangeBy", arrangeBy, setArrangeBy)
QO_PROPERTY("textSize", textSize, setTextSize)
QO_PROPERTY("showIconPreview", showIconPreview, setShowIconPreview)
QO_METHOD(alias_resolvedAs_temporaryNode, "alias:resolvedAs:temporaryNode:")
QO_METHOD(itemSelection, "itemSelection:")
QO_METHOD(itemDoubleClick, "itemDoubleClick:")
QO_METHOD(selectAll, "selectAll:")
QO_METHOD(shouldDelayNextPreviewPaneRetargetForCurrentKey, "shouldDelayNextPreviewPaneRetargetForCurrentKey:")
QO_METHOD(browser_numberOfChildrenOfItem, "browser:numberOfChildrenOfItem:")
QO_METHOD(browser_child_ofItem, "browser:child:ofItem:")
QO_METHOD(browser_isLeafItem, "browser:isLeafItem:")
QO_METHOD(browser_objectValueForItem, "browser:objectValueForItem:")
QO_METHOD(browser_headerViewControllerForItem, "browser:headerViewControllerForItem:")
QO_METHOD(browser_previewViewControllerForLeafItem, "browser:previewViewControllerForLeafItem:")
QO_METHOD(browser_shouldTypeSelectForEvent_withCurrentSearchString,
          "browser:shouldTypeSelectForEvent:withCurrentSearchString:")
QO_METHOD(browser_selectionIndexesForProposedSelection_inColumn, "browser:selectionIndexesForProposedSelection:inColumn:")
QO_METHOD(rootItemForBrowser, "rootItemForBrowser:")
QO_METHOD(browser_heightOfRow_inColumn, "browser:heightOfRow:inColumn:")
QO_METHOD(browser_shouldEditItem, "browser:shouldEditItem:")
QO_METHOD(browser_sizeToFitWidthOfColumn, "browser:sizeToFitWidthOfColumn:")
QO_METHOD(browser_shouldSizeColumn_forUserResize_toWidth, "browser:shouldSizeColumn:forUserResize:toWidth:")
QO_METHOD(browser_selectionChanged_inColumn, "browser:selectionChanged:inColumn:")
QO_METHOD(browser_canDragRowsWithIndexes_inColumn_withEvent, "browser:canDragRowsWithIndexes:inColumn:withEvent:")
QO_METHOD(browser_writeRowsWithIndexes_inColumn_toPasteboard, "browser:writeRowsWithIndexes:inColumn:toPasteboard:")
QO_RESPONDS("browser:validateDrop:proposedRow:column:dropOperation:")
QO_METHOD(browser_acceptDrop_atRow_column_dropOperation, "browser:acceptDrop:atRow:column:dropOperation:")
QO_METHOD(browser_shouldAutoExpandItem, "browser:shouldAutoExpandItem:")
QO_METHOD(browserDidScroll, "browserDidScroll:")
QO_METHOD(menuNeedsUpdate, "menuNeedsUpdate:")
QO_END_CLASS

namespace {

// Whether column widths follow their contents by themselves (held in memory only).
constexpr UDefaults::RegistryID kColumnAdjustWidthAutomatically = UDefaults::RegistryID(135);
// Serves twice in configureView(): as the browser's minimum column width and as the floor for the
// preferred width from the settings.
constexpr double kColumnMinimumWidth = 164.0;
// Origins beyond this are no scroll position a view can have: a stored state holding one is
// ignored rather than scrolled to.
constexpr double kColumnLargestScrollOrigin = 1.0e7;

// This key and the next are written by browserViewState() and looked up by
// restoreBrowserViewState(). A state saved under another spelling would simply not be found.
QOString* const kColumnViewOuterScrollOrigin = QOSTR("ColumnViewOuterScrollOrigin");
QOString* const kColumnViewInnerScrollOrigins = QOSTR("ColumnViewInnerScrollOrigins");

// The frame the view is made with; the container sizes it.
constexpr QORect kColumnNibInitialFrame{{0, 0}, {600, 400}};

// The key string serves as the notification's object in initCommon(), which ties that observer to
// one preference. The cast is there because a plain object pointer is wanted while the key is held
// as const.
QOObject* ColumnPreferenceKeyObject(UDefaults::RegistryID id) {
    return const_cast<QOString*>(UDefaults::StrKey(id).StringRef());
}

// A missing scroll view or clip view counts as the origin, so browserViewState() can still record
// an entry for a column without a table.
QOPoint ColumnVisibleOrigin(QOScrollView* scrollView) {
    QOClipView* clip = scrollView ? scrollView->contentView() : nullptr;
    return clip ? clip->bounds().origin : QOPoint{0, 0};
}

// Reads "{x, y}" whole: two numbers, nothing else.
bool ColumnParsePointString(const std::string& text, QOPoint& point) {
    // For "{12, -40.5}" the cursor starts after the brace. The first pass reads 12 and steps over
    // the comma; the second reads -40.5, where strtod skips the leading blank itself, and steps
    // over the closing brace.
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos || text[at] != '{') return false;
    double values[2];
    const char* cursor = text.c_str() + at + 1;
    for (int i = 0; i < 2; ++i) {
        char* end = nullptr;
        values[i] = std::strtod(cursor, &end);
        // strtod leaves the end at the start when it finds no number, so "{, 5}" fails here
        // instead of being read as zero.
        if (end == cursor) return false;
        cursor = end;
        while (*cursor == ' ' || *cursor == '\t') ++cursor;
        if (*cursor != (i == 0 ? ',' : '}')) return false;
        ++cursor;
    }
    while (*cursor == ' ' || *cursor == '\t') ++cursor;
    // Anything but blanks after the closing brace rejects the whole string, so "{1, 2} x" is no
    // point.
    if (*cursor != '\0') return false;
    // Written only after the full string has passed, so a failed parse leaves the caller's point
    // untouched.
    point = {values[0], values[1]};
    return true;
}

// The point a stored origin holds, when it is a point string of finite, plausible coordinates.
bool ColumnStoredOrigin(QOObject* stored, QOPoint& point) {
    auto* text = qo_cast<QOString>(stored);
    if (!text || !ColumnParsePointString(text->utf8(), point)) return false;
    // strtod also accepts "inf" and "nan", so a string that parses may still hold no usable
    // coordinate. In that case the point has been written already, and callers may use it only
    // when this returns true.
    return std::isfinite(point.x) && std::isfinite(point.y) && std::fabs(point.x) <= kColumnLargestScrollOrigin &&
           std::fabs(point.y) <= kColumnLargestScrollOrigin;
}

// The clip view moves the content, and the scroll view is then told so that its scrollers match.
// Without a scroll view or clip view nothing happens.
void ColumnScrollTo(QOScrollView* scrollView, QOPoint point) {
    if (QOClipView* clip = scrollView ? scrollView->contentView() : nullptr) {
        clip->scrollToPoint(point);
        scrollView->reflectScrolledClipView(clip);
    }
}

// Builds in code what a nib would supply: one browser view, handed to the owner in both of its
// roles. The view is adopted from its initializer, so the references here and in the array are the
// ones that keep it alive until the owner has taken it.
QOArray* BuildColumnViewNib(QOObject* owner, QOBundle*) {
    TQORef<RV_TColumnView> browser =
        AdoptQORef(static_cast<RV_TColumnView*>((new RV_TColumnView)->initWithFrame(kColumnNibInitialFrame)));
    TQORef<QOMutableArray> objects = AdoptQORef(QOMutableArray::newMutableArray());
    objects->addObject(browser.get());
    // The browser view first: configuring the view (in setView) observes it.
    if (auto* controller = qo_cast<RV_TBrowserViewController>(owner)) controller->setBrowserView(browser.get());
    if (auto* controller = qo_cast<QOViewController>(owner)) controller->setView(browser.get());
    // The caller gets an immutable copy it does not own; autorelease balances the reference that
    // copy() returned.
    return static_cast<QOArray*>(objects->copy()->autorelease());
}

} // namespace

// Controllers come through here on each initCommon(), but the builder is registered once per
// process. The name has to equal the one nibName() returns, or the controller's view would not be
// built by it.
void RegisterColumnViewNib() {
    static std::once_flag sOnce;
    std::call_once(sOnce, [] { QONibBuilderRegistry::Register("ColumnView", &BuildColumnViewNib); });
}

// -- The eject helper.

void TColumnPreviewMVEjectHelper::SetClient(RV_TColumnViewController* client) { fClient = client; }

RV_TColumnViewController* TColumnPreviewMVEjectHelper::Client() const { return fClient.Lock(); }

// Only advances the count; the client stays set. setInternalTargetPath() calls this when the
// target path really differs from the current one.
void TColumnPreviewMVEjectHelper::Reset() { ++fResetCount; }

// One list shared by the whole process, not one per controller. saveTransientViewState() replaces
// its contents and restoreTransientViewState() empties it, so it holds widths only between those
// two calls.
std::vector<double>& gColumnWidths() {
    // Used until the process ends.
    static auto* widths = new std::vector<double>();
    return *widths;
}

RV_TColumnViewController::~RV_TColumnViewController() = default;

// -- Set-up and tear-down.

void RV_TColumnViewController::initCommon() {
    // Comes before the base class's set-up so that the builder is already known by the time
    // anything there asks for the nib.
    RegisterColumnViewNib();
    RV_TBrowserViewController::initCommon();
    // The largest signed 64-bit value, which no real column index reaches, so no column matches it
    // before a drag has set one.
    _columnIndexOriginatingDrag = 0x7FFFFFFFFFFFFFFF;
    _ejectHelper = std::make_shared<TColumnPreviewMVEjectHelper>();
    _ejectHelper->SetClient(this);
    // The callback holds the controller weakly, so the observer cannot keep it alive, and a
    // notification that arrives after its end does nothing.
    TQOWeakPtr<RV_TColumnViewController> weakThis(this);
    std::vector<TNotificationCenterObserver> observers;
    StartObserving(
        observers, TString(kRovanPreferencesChangedNotification),
        [weakThis] {
            if (TQORef<RV_TColumnViewController> self = weakThis.LockRef()) self->adjustColumnWidthAutomaticallyChanged();
        },
        ColumnPreferenceKeyObject(kColumnAdjustWidthAutomatically));
    // The observer is moved into a member because the local vector ends with this method;
    // aboutToTearDown() stops it.
    _adjustColumnWidthAutomaticallyObserver = std::move(observers.front());
}

void RV_TColumnViewController::configureView() {
    // While the initial-configuration flag is set, the setters called below store their values and
    // return before they end editing, touch cells or resort the data.
    TSelectorValueSwitcher<bool> initial([this] { return isInitialConfigInProgress(); },
                                         [this](const bool& value) { setInitialConfigInProgress(value); }, true);
    RV_TBrowserViewController::configureView();
    QOBrowser* browser = columnBrowser();
    if (browser) {
        browser->setMinColumnWidth(kColumnMinimumWidth);
        // Without settings, or with a width of 0, the browser keeps its own default. A preferred
        // width of 120 is raised to 164, and 240 is used as it is.
        const double preferred = viewSettings() ? viewSettings()->columnViewPreferredColumnWidth() : 0;
        if (preferred > 0) browser->setDefaultColumnWidth(std::max(preferred, kColumnMinimumWidth));
        // When widths follow the content, the user may not drag them, since the next reload of a
        // column would set its ideal width again.
        browser->setColumnResizingType(RV_TUserDefaults::boolForRegID(kColumnAdjustWidthAutomatically)
                                           ? QOBrowserNoColumnResizing
                                           : QOBrowserUserColumnResizing);
        {
            // The root's column the browser makes for its delegate leaves the target path alone.
            const bool configuring = _configuring;
            _configuring = true;
            browser->setDelegate(this);
            // Puts back the earlier value instead of false, so a caller that had already set the
            // flag still finds it set.
            _configuring = configuring;
        }
        browser->setTarget(this);
        browser->setAction(QOSel("itemSelection:"));
        browser->setDoubleAction(QOSel("itemDoubleClick:"));
        browser->setWantsLayer(true);
        if (QOScrollView* outer = browser->_scrollView()) {
            outer->setAutohidesScrollers(true);
            // The insets are set by hand in updateSubviewContentInsets(), so automatic adjustment
            // must not change them as well.
            outer->setAutomaticallyAdjustsContentInsets(false);
        }
        TQOWeakPtr<RV_TColumnViewController> weakThis(this);
        std::vector<TNotificationCenterObserver> observers;
        StartObserving(
            observers, TString(QOBrowserColumnConfigurationDidChangeNotification),
            [weakThis] {
                if (TQORef<RV_TColumnViewController> self = weakThis.LockRef()) self->columnViewConfigurationDidChange();
            },
            browser);
        _userDidResizeColumnsObserver = std::move(observers.front());
    }
    RV_TViewOptionsSettingsController* shared = RV_TViewOptionsSettingsController::sharedController();
    if (RV_TNodeViewSettings* settings = shared ? shared->targetedViewOptionsSettings() : nullptr) {
        // These are the settings' values at this moment. privateBindSettings() ties the same five
        // properties to the same settings, which is what carries later changes over.
        setTextSize(settings->columnViewTextSize());
        setShowIcons(settings->columnViewShowIcons());
        setShowIconPreview(settings->columnViewShowIconPreview());
        setShowPreviewColumn(settings->columnViewShowPreviewColumn());
        setArrangeBy(static_cast<int32_t>(settings->columnViewArrangeBy()));
    }
    if (browser) browser->setAutoresizingMask(browser->autoresizingMask() | QOViewWidthSizable);
}

// Observers and timers are stopped first, so that none of them fires into a controller that is
// partly taken down. The delegate is cleared before the base class's tear-down, while the browser
// can still be reached; from then on the column view finds neither a delegate nor a controller.
void RV_TColumnViewController::aboutToTearDown() {
    _adjustColumnWidthAutomaticallyObserver.StopObserving();
    _userDidResizeColumnsObserver.StopObserving();
    // The helper is gone from here on, which is why setInternalTargetPath() tests it before use.
    _ejectHelper.reset();
    TRunAfter::Cancel(_showDelayedPreviewToken, true);
    killDelayedContainerSynchingTimer();
    if (QOBrowser* browser = columnBrowser()) browser->setDelegate(nullptr);
    RV_TBrowserViewController::aboutToTearDown();
}

const QOString* RV_TColumnViewController::nibName() const { return QOSTR("ColumnView"); }

QOView* RV_TColumnViewController::viewToOverlayForLoadingUI() {
    // Takes the last column that has a table, so a preview column is never the one covered.
    QOBrowserTableView* table = tableViewForColumn(lastContainerColumn());
    return table ? table->enclosingScrollView() : nullptr;
}

bool RV_TColumnViewController::makeBrowserViewFirstResponder() {
    int64_t column = lastContainerColumn();
    // The last container column shows what was chosen in the column to its left, so focus goes to
    // that one: 3 gives 2. A single column, 0, takes the focus itself.
    if (column > 0) --column;
    QOBrowserTableView* table = tableViewForColumn(column);
    QOWindow* window = table ? table->window() : nullptr;
    return window && window->makeFirstResponder(table);
}

// -- View state.

QODictionary* RV_TColumnViewController::browserViewState() {
    QOMutableDictionary* state = QOMutableDictionary::dictionary();
    QOBrowser* browser = columnBrowser();
    if (!browser) return state;
    state->setObject_forKey(Box(ColumnVisibleOrigin(browser->_scrollView())), kColumnViewOuterScrollOrigin);
    TQORef<QOMutableArray> inner = AdoptQORef(QOMutableArray::newMutableArray());
    const int64_t last = lastContainerColumn();
    // Each container column gets an entry, even one without a table, because restoring matches
    // entries to columns by position and checks the count.
    for (int64_t column = 0; column <= last; ++column) {
        QOBrowserTableView* table = tableViewForColumn(column);
        inner->addObject(Box(ColumnVisibleOrigin(table ? table->enclosingScrollView() : nullptr)));
    }
    state->setObject_forKey(inner.get(), kColumnViewInnerScrollOrigins);
    return state;
}

void RV_TColumnViewController::restoreBrowserViewState(QODictionary* state) {
    // A state of another kind, or values of the wrong kinds, restore nothing of their part.
    if (!state || !qo_cast<QODictionary>(state)) return;
    QOBrowser* browser = columnBrowser();
    if (!browser) return;
    QOPoint point{};
    if (ColumnStoredOrigin(state->objectForKey(kColumnViewOuterScrollOrigin), point))
        ColumnScrollTo(browser->_scrollView(), point);
    const int64_t last = lastContainerColumn();
    auto* inner = qo_cast<QOArray>(state->objectForKey(kColumnViewInnerScrollOrigins));
    // Inner positions are restored only for the same number of container columns. A state saved
    // with three columns restores none of them into two, though the outer position above has been
    // applied already.
    if (last < 0 || !inner || inner->count() != static_cast<QOUInteger>(last + 1)) return;
    for (int64_t column = 0; column <= last; ++column) {
        QOBrowserTableView* table = tableViewForColumn(column);
        if (table && ColumnStoredOrigin(inner->objectAtIndex(static_cast<QOUInteger>(column)), point))
            ColumnScrollTo(table->enclosingScrollView(), point);
    }
}

void RV_TColumnViewController::saveTransientViewState() {
    std::vector<double>& widths = gColumnWidths();
    // Cleared before the browser is looked up, so widths from an earlier save cannot survive a
    // save that finds no browser.
    widths.clear();
    QOBrowser* browser = columnBrowser();
    if (!browser) return;
    // Runs to the last column of all, so the preview column's width is saved too.
    for (int64_t column = 0; column <= lastColumn(); ++column) widths.push_back(browser->widthOfColumn(column));
}

void RV_TColumnViewController::restoreTransientViewState() {
    std::vector<double>& widths = gColumnWidths();
    if (QOBrowser* browser = columnBrowser()) {
        // Restores only columns that exist and have a saved width: five widths and three columns
        // set 0 to 2, two widths and four columns set 0 and 1. An empty list gives -1, and the
        // loop does not run.
        const int64_t last = std::min<int64_t>(lastColumn(), static_cast<int64_t>(widths.size()) - 1);
        for (int64_t column = 0; column <= last; ++column)
            browser->setWidth_ofColumn(widths[static_cast<size_t>(column)], column);
    }
    // The widths are good for one restore; a second one without a new save changes nothing.
    widths.clear();
}

void RV_TColumnViewController::privateBindSettings() {
    const bool wasConfiguring = _configuring;
    // Set while the bindings are made and then returned to its earlier value, as in
    // configureView(), so that values arriving through the setters count as configuration.
    _configuring = true;
    static constexpr std::pair<const char*, const char*> kColumnBindings[] = {
        {"textSize", "targetedViewOptionsSettings.columnViewTextSize"},
        {"showIcons", "targetedViewOptionsSettings.columnViewShowIcons"},
        {"showIconPreview", "targetedViewOptionsSettings.columnViewShowIconPreview"},
        {"showPreviewColumn", "targetedViewOptionsSettings.columnViewShowPreviewColumn"},
        {"arrangeBy", "targetedViewOptionsSettings.columnViewArrangeBy"},
    };
    // Room for the five pairs above. The number only saves reallocations, but it should follow the
    // table when a pair is added.
    _viewSettingsBinders.reserve(_viewSettingsBinders.size() + 5);
    RV_TViewOptionsSettingsController* shared = RV_TViewOptionsSettingsController::sharedController();
    for (const auto& [binding, keyPath] : kColumnBindings)
        TKeyValueBinder::Bind(_viewSettingsBinders, this, binding, shared, keyPath, nullptr);
    _configuring = wasConfiguring;
}

// -- Settings.

void RV_TColumnViewController::setTextSize(double size) {
    const double old = textSize();
    RV_TBrowserViewController::setTextSize(size);
    // The comparison uses the size the base class ended up with, not the one passed in. A missing
    // font forces the first build even when the size is unchanged.
    if (textSize() == old && _cellViewFont) return;
    _cellViewFont = FontForTextStyle("callout", textSize(), QODictionary::dictionary());
    RV_TBrowserViewController::setIconSize(calculateIconSize());
    // The font and icon size above are set during configuration too; only the work on existing
    // cells and rows is left out.
    if (isInitialConfigInProgress()) return;
    stopEditing(false);
    QOFont* font = _cellViewFont.get();
    enumerateAvailableCellViews([font](QOBrowserTableView*, RV_TColumnCellView* cell, int64_t) { cell->setTitleFont(font); });
    TQOWeakPtr<RV_TColumnViewController> weakThis(this);
    // Row heights are settled in a later turn, after this call has returned. The controller may be
    // gone by then, hence the weak pointer.
    TRunSoon::Post([weakThis] {
        if (TQORef<RV_TColumnViewController> self = weakThis.LockRef()) self->configureRowHeight();
    });
}

double RV_TColumnViewController::calculateIconSize() const {
    const double s = textSize();
    if (s <= 13.0) return 16.0;
    // Four points above the text size, raised to the next even number: 14 gives 18, 15 gives 19 +
    // 1 = 20, and 16 gives 20. Sizes up to 13 have already returned 16.
    return std::max(16.0, (s + 4.0) + std::fmod(s + 4.0, 2.0));
}

void RV_TColumnViewController::setShowIcons(bool show) {
    if (show == _showIcons) return;
    _showIcons = show;
    if (isInitialConfigInProgress()) return;
    stopEditing(false);
    // Hidden icons are expressed as size 0 on the cells; iconSize() itself stays, so showing them
    // again needs no new calculation.
    const double size = show ? iconSize() : 0.0;
    enumerateAvailableCellViews([size](QOBrowserTableView*, RV_TColumnCellView* cell, int64_t) { cell->setIconSize(size); });
    TQOWeakPtr<RV_TColumnViewController> weakThis(this);
    TRunSoon::Post([weakThis] {
        if (TQORef<RV_TColumnViewController> self = weakThis.LockRef()) self->configureRowHeight();
    });
}

void RV_TColumnViewController::setShowIconPreview(bool show) {
    const bool old = showIconPreview();
    RV_TBrowserViewController::setShowIconPreview(show);
    if (showIconPreview() != old && !isInitialConfigInProgress()) reloadIconsInView();
}

void RV_TColumnViewController::setArrangeBy(int32_t arrangeBy) {
    if (arrangeBy == _arrangeBy) return;
    _arrangeBy = arrangeBy;
    if (isInitialConfigInProgress()) return;
    adjustObserverOptions();
    stopEditing(false);
    // Editing has ended by now, since resorting may move the row the editor sits on.
    resortDataSource(false);
}

// -- Row heights and icons.

bool RV_TColumnViewController::updateRowHeights() {
    QOBrowser* browser = columnBrowser();
    if (!browser) return false;
    const double height = rowHeightForVariableIconAndText();
    // An unchanged height returns false, and configureRowHeight() then leaves the cells alone as
    // well.
    if (browser->rowHeight() == height) return false;
    const int64_t last = lastContainerColumn();
    // Remembers the tables whose updates were begun, so that each gets its matching endUpdates()
    // whatever the column lookup returns later. The height change and the notes about changed rows
    // all fall between the two calls and take effect together.
    std::vector<QOBrowserTableView*> tables;
    for (int64_t column = 0; column <= last; ++column)
        if (QOBrowserTableView* table = tableViewForColumn(column)) {
            table->beginUpdates();
            tables.push_back(table);
        }
    browser->setRowHeight(height);
    for (int64_t column = 0; column <= last; ++column)
        if (QOBrowserTableView* table = tableViewForColumn(column))
            browser->noteHeightOfRowsWithIndexesChanged_inColumn(
                QOIndexSet::indexSetWithIndexesInRange({0, static_cast<QOUInteger>(table->numberOfRows())}), column);
    for (QOBrowserTableView* table : tables) table->endUpdates();
    return true;
}

void RV_TColumnViewController::configureRowHeight() {
    // The order of the tests matters: during initial configuration updateRowHeights() is not even
    // called, so the browser's height stays as it was.
    if (isInitialConfigInProgress() || !updateRowHeights()) return;
    // Lives until the method ends, so it is in force for every iconImageForNode() call in the
    // enumeration below.
    StIconFetcherHelper noSynchronousIcons;
    const double size = _showIcons ? iconSize() : 0.0;
    enumerateAvailableCellViews([this, size](QOBrowserTableView* table, RV_TColumnCellView* cell, int64_t row) {
        cell->setIconSize(size);
        const TRENodeVector nodes = TRENodeVectorFromItem(table->itemAtRow(row));
        if (!nodes.empty()) cell->setIconImage(iconImageForNode(nodes.front()));
    });
}

void RV_TColumnViewController::enumerateAvailableCellViews(
    const std::function<void(QOBrowserTableView*, RV_TColumnCellView*, int64_t)>& fn) {
    // Visits only rows that already have a view, and asks for the cell in table column 0 without
    // creating one. Rows whose cell is missing or of another class are skipped, and so is the
    // preview column.
    const int64_t last = lastContainerColumn();
    for (int64_t column = 0; column <= last; ++column) {
        QOBrowserTableView* table = tableViewForColumn(column);
        if (!table) continue;
        table->enumerateAvailableRowViewsUsingBlock([&](QOTableRowView*, QOInteger row) {
            if (auto* cell = qo_cast<RV_TColumnCellView>(table->viewAtColumn_row_makeIfNecessary(0, row, false)))
                fn(table, cell, row);
        });
    }
}

void RV_TColumnViewController::reloadIconsInView() {
    TQOWeakPtr<RV_TColumnViewController> weakThis(this);
    enumerateAvailableCellViews([weakThis](QOBrowserTableView* table, RV_TColumnCellView* cell, int64_t row) {
        TQORef<RV_TColumnViewController> self = weakThis.LockRef();
        if (!self) return;
        const TRENodeVector nodes = TRENodeVectorFromItem(table->itemAtRow(row));
        if (!nodes.empty()) cell->setIconImage(self->iconImageForNode(nodes.front()));
    });
}

void RV_TColumnViewController::invalidateThumbnailForKeyNodes(const TRENodeVector& nodes) {
    RV_TBrowserViewController::invalidateThumbnailForKeyNodes(nodes);
    // The base class is told in any case; the tables hear of it only while icon previews are
    // shown.
    if (!showIconPreview()) return;
    const int64_t last = lastContainerColumn();
    for (int64_t column = 0; column <= last; ++column)
        if (RV_TBrowserTableView* table = tableForColumn(column)) table->invalidateThumbnailForKeyNodes(nodes);
}

// -- Geometry.

QOSize RV_TColumnViewController::minimumViewSize() {
    QOSize size = RV_TBrowserViewController::minimumViewSize();
    QOBrowser* browser = columnBrowser();
    QOScrollView* outer = browser ? browser->_scrollView() : nullptr;
    if (!outer) return size;
    const QOEdgeInsets insets = outer->contentInsets();
    // The outer insets take up part of the view, so they are added to the base minimum: 300 points
    // with 10 on the left and right become 320.
    size.width += insets.left + insets.right;
    size.height += insets.top + insets.bottom;
    return size;
}

void RV_TColumnViewController::updateSubviewContentInsets(QOEdgeInsets insets) {
    QOBrowser* browser = columnBrowser();
    QOScrollView* outer = browser ? browser->_scrollView() : nullptr;
    if (!outer) return;
    outer->setAutomaticallyAdjustsContentInsets(false);
    const QOEdgeInsets current = outer->contentInsets();
    // Unchanged insets are not set again, which spares the scroll view a needless update.
    if (current.top != insets.top || current.left != insets.left || current.bottom != insets.bottom ||
        current.right != insets.right)
        outer->setContentInsets(insets);
}

QOSize RV_TColumnViewController::idealContentSize() {
    QOBrowser* browser = columnBrowser();
    if (!browser) return RV_TBrowserViewController::idealContentSize();
    const int64_t last = lastColumn();
    // Between two and six columns count. With ten columns (last is 9) the loop covers 4 to 9; with
    // one (last is 0) it covers -1 and 0, where the negative index stands for a column not there
    // yet and adds the default width.
    const int64_t count = std::clamp<int64_t>(last + 1, 2, 6);
    double width = 0;
    for (int64_t column = last - count + 1; column <= last; ++column)
        width += column < 0 ? browser->defaultColumnWidth() : browser->frameOfColumn(column).size.width;
    double height = 0;
    // The tallest container table decides the height; a preview column has no table and does not
    // count.
    for (int64_t column = lastContainerColumn(); column >= 0; --column)
        if (QOBrowserTableView* table = tableViewForColumn(column)) height = std::max(height, table->fittingSize().height);
    QOScrollView* outer = browser->_scrollView();
    return IdealBrowserScrollViewSize({width, height}, minimumViewSize(),
                                      outer ? outer->contentInsets() : QOEdgeInsets{});
}

// -- The preview column's neutral state.

void RV_TColumnViewController::setShowPreviewColumn(bool show) { _showPreviewColumn = show; }

bool RV_TColumnViewController::isPreviewColumn(int64_t column) {
    // A preview column is a last column without a table, for which lastContainerColumn() answers
    // one less than lastColumn(). A negative column is refused first, because with no columns both
    // are -1.
    return column >= 0 && column == lastColumn() && column > lastContainerColumn();
}

void RV_TColumnViewController::adjustPreviewColumnWidth() {
    QOBrowser* browser = columnBrowser();
    const int64_t last = lastColumn();
    // A preview in column 0 has no column to its left to copy the width from.
    if (!browser || !isPreviewColumn(last) || last == 0) return;
    browser->setWidth_ofColumn(browser->widthOfColumn(last - 1), last);
}

void RV_TColumnViewController::showDelayedPreview() {}

QOViewController* RV_TColumnViewController::browser_previewViewControllerForLeafItem(QOBrowser*, QOObject*) {
    return nullptr;
}

// -- The column view and its columns.

RV_TColumnView* RV_TColumnViewController::columnView() const {
    return qo_cast<RV_TColumnView>(const_cast<RV_TColumnViewController*>(this)->browserView());
}

QOBrowser* RV_TColumnViewController::columnBrowser() const {
    return qo_cast<QOBrowser>(const_cast<RV_TColumnViewController*>(this)->browserView());
}

int64_t RV_TColumnViewController::lastColumn() const {
    QOBrowser* browser = columnBrowser();
    // Without a browser the answer is -1, so loops that run from 0 to the last column do nothing.
    return browser ? browser->lastColumn() : -1;
}

int64_t RV_TColumnViewController::lastContainerColumn() const {
    QOBrowser* browser = columnBrowser();
    if (!browser) return -1;
    const int64_t last = browser->lastColumn();
    // With columns 0 to 3 and no table in 3, the answer is 2. If column 0 is the only one and has
    // no table, it is -1.
    if (last >= 0 && !browser->_tableViewInColumn(last)) return last - 1;
    return last;
}

int64_t RV_TColumnViewController::focusedColumn() const {
    QOBrowser* browser = columnBrowser();
    return browser ? browser->selectedColumn() : -1;
}

QOBrowserTableView* RV_TColumnViewController::tableViewForColumn(int64_t column) const {
    QOBrowser* browser = columnBrowser();
    return browser && column >= 0 ? browser->_tableViewInColumn(column) : nullptr;
}

// Narrower than tableViewForColumn(): it needs the browser to be an RV_TColumnView and the table
// to be one of its own class, and gives null otherwise.
RV_TBrowserTableView* RV_TColumnViewController::tableForColumn(int64_t column) const {
    RV_TColumnView* view = columnView();
    return view && column >= 0 ? view->browserTableViewAtIndex(column) : nullptr;
}

void RV_TColumnViewController::setInternalTargetPath(const TRENodeVector& path) {
    const TRENodeVector& current = targetPath();
    // The comparison has to come before computeTargetPathsFor() replaces the current path. Sizes
    // are compared first because std::equal with three iterators reads as many nodes from the
    // current path as the new one has.
    if (_ejectHelper && !(path.size() == current.size() && std::equal(path.begin(), path.end(), current.begin())))
        _ejectHelper->Reset();
    computeTargetPathsFor(path);
    setBrowserIsShowingNimbra();
}
