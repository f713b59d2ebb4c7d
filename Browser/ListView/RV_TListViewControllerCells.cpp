// Cell population, the name cell's title and subtitle, icon and text size, and the master
// layout guide of RV_TListViewController.
#include "Browser/ListView/RV_TListViewController.h"

#include "Browser/DataSource/TRENodeComparator.h"
#include "Browser/DataSource/TSingleGroupManager.h"
#include "Browser/DataSource/TSortBy.h"
#include "Browser/ListView/RV_TKindFormatter.h"
#include "Browser/ListView/RV_TListBaseCellView.h"
#include "Browser/ListView/RV_TListNameCellView.h"
#include "Browser/ListView/RV_TListTableColumn.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TNimbraStatusCellView.h"
#include "Browser/RV_TNodeViewSettings.h"
#include "Cloud/CloudLibraryBinding.h"
#include "Cloud/NimbraSharing.h"
#include "Cloud/NimbraStatusTexts.h"
#include "Cloud/StorlinkDomainPredicates.h"
#include "Commands/RV_TPlugInManager.h"
#include "ItemInfo/RV_TFileSizeFormatter.h"
#include "ItemInfo/SLItemDecorations.h"
#include "ItemInfo/TBaseFormatter.h"
#include "ItemInfo/UGlimraAttribute.h"
#include "Operations/TNodeOperations.h"
#include "Platform/FileProvider/SLItemDecoration.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOValue.h"
#include "Platform/RunLoop/QODispatch.h"
#include "Platform/Toolkit/QOLayoutConstraint.h"
#include "Platform/Toolkit/QOTableRowView.h"
#include "Shared/CallOnMainThread.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/RV_TInlineProgressController.h"
#include "Shared/Tavin/StLYTransaction.h"
#include "Shared/Tavin/TImageUtilities.h"
#include "Shared/Tavin/TRelativeDates.h"
#include "Shared/Tavin/TViewUtils.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// The badge images of name cells are asked for at this size.
constexpr double kVendorBadgeImageSize = 10;
// How long the invitation queue waits for one status before it moves on to the next.
constexpr double kInvitationStatusDefaultTimeout = 2.0;

// The person name lengths of the shared-by line: the full name and the short one.
constexpr long kPersonNameLengthLong = 1;
constexpr long kPersonNameLengthShort = 0;

// The controller as its name fields' delegate.
TListNameFieldDelegate* NameFieldDelegateOf(RV_TListViewController* controller) {
    // The cast yields the controller only as far as it adopts the delegate protocol, so callers
    // hand the result straight to the cell without a check of their own.
    return qo_protocol_cast<TListNameFieldDelegate>(controller);
}

// An immutable copy of the text as an object for a field's object value (autoreleased).
QOObject* StringObject(const TString& text) {
    // A text with no string behind it gives null, so the field receives no object at all rather
    // than an empty string object.
    QOObject* copy = text.StringRef() ? text.StringRef()->copy() : nullptr;
    return copy ? copy->autorelease() : nullptr;
}

// The four built-in date columns hold a date object in their cells, not text, so
// updateCellView_node gives them the shared date formatter. Metadata columns that hold dates are
// recognised separately, by their attribute.
bool IsDateKey(TSortBy key) {
    return key == 'ascd' || key == 'ludt' || key == 'modd' || key == 'pAdd';
}

// The operation type alone tells a cloud transfer from a copy or move. The three progress updaters
// rely on this to decide which column shows a status.
bool IsCloudProgress(const TNodeProgressStatus& status) {
    return status.fOperationType == TString(kNodeInlineProgressUbiquityOperation);
}

// Every date goes through the same conversion and there is no test for an unset one here, so a
// caller that wants a blank cell has to decide that before the call.
QODate* DateObject(const UTCDateTime& utc) {
    return QODate::dateWithTimeIntervalSinceReferenceDate(DateWithUTCDateTime(utc).AsAbsoluteTime());
}

// The tooltip of a cloud badge: what went wrong with the item's transfer, when anything did.
TString NimbraBadgeToolTip(TQuillfaneBadge state, const TRENode& node) {
    // The pool bounds the temporary error and its description to this call. The returned TString
    // is built before the pool is drained, so the text is taken while the description still
    // exists.
    QOAutoreleasePool pool;
    QOError* error = NimbraLocalizedErrorForVTBadge(state, node);
    QOString* description = error ? error->localizedDescription() : nullptr;
    return description ? TString(description) : TString();
}

// The cloud-drive click: download the item when its provider domain is connected.
rstd::unique_function<void()> DownloadHandler(const TRENode& node, QOView* element) {
    // The handler is stored in a cell and may outlive this call by far. It therefore keeps its own
    // copy of the node, and holds the element weakly so that a stored handler does not keep the
    // view alive.
    TQOWeakPtr<QOView> weakElement(element);
    return [node, weakElement]() {
        // The domain is tested when the click happens, not when the cell is filled, because the
        // connection may have changed in between. A click on an item that cannot be downloaded
        // does nothing.
        if (!CanDownloadFromDomain(node)) return;
        QOAutoreleasePool pool;
        TNodeOperations::DownloadFaults(TRENodeVector{node}, true, weakElement.Lock());
    };
}

// -- The invitation status fetch.

std::mutex& InvitationLock() {
    static std::mutex lock;
    return lock;
}
// Guarded by InvitationLock: take the lock before reading or replacing the function. An empty
// function means that the real status lookup is used.
RV_TListViewController::InvitationStatusFunction& InvitationFunction() {
    static RV_TListViewController::InvitationStatusFunction function;
    return function;
}
std::atomic<double>& InvitationTimeout() {
    // Atomic because the invitation queue reads it on its own thread while the setter may run on
    // another.
    static std::atomic<double> timeout{kInvitationStatusDefaultTimeout};
    return timeout;
}

TString FetchInvitationStatus(const TRENode& node) {
    RV_TListViewController::InvitationStatusFunction function;
    {
        // The function is copied under the lock and called after the lock is released. The call
        // may wait a long time for its answer, and holding the lock through it would block the
        // setter and every other fetch that reads the function.
        std::lock_guard<std::mutex> guard(InvitationLock());
        function = InvitationFunction();
    }
    return function ? function(node) : NodeShareInvitationStatusForListView(node);
}

// The one serial queue every invitation status waits on, made on first use.
QODispatchQueue* InvitationStatusQueue() {
    // The static makes one queue for the life of the process. Being serial, it runs one block at a
    // time, so statuses are started in the order in which their cells were filled.
    static QODispatchQueue* const queue =
        QODispatchQueue::Create("InvititationStatusQueue", QODispatchQueueAttr::Serial());
    return queue;
}

// The fetch generation of each invitation status cell: every fill of the cell moves it on, so a
// status fetched before the last fill is known to be for another node (or an older state of the
// same one). The counter is shared with the fetches, which read it on other threads without
// touching the cell. Main thread only, but for the counters themselves.
using TFetchGeneration = std::shared_ptr<std::atomic<uint64_t>>;
// The table is keyed by the bare address of a cell, which says nothing about whether that cell
// still exists. The weak pointer beside the counter answers that, so the key is only compared and
// never followed.
struct TFetchGenerationEntry {
    TQOWeakPtr<RV_TListBaseCellView> cell;
    TFetchGeneration generation;
};
std::unordered_map<const RV_TListBaseCellView*, TFetchGenerationEntry>& FetchGenerations() {
    static std::unordered_map<const RV_TListBaseCellView*, TFetchGenerationEntry> table;
    return table;
}

TFetchGeneration FetchGenerationForCell(RV_TListBaseCellView* cell);

// Moves the cell's fetch generation on: the generation a fetch started now waits for.
std::pair<TFetchGeneration, uint64_t> NextFetchGeneration(RV_TListBaseCellView* cell) {
    TFetchGeneration generation = FetchGenerationForCell(cell);
    // Moving the counter on cancels whatever was under way: if it stood at 3, it becomes 4 and the
    // new fetch expects 4, while a fetch still carrying 3 fails each later comparison. Callers may
    // also use this just to cancel, and drop the result.
    const uint64_t expected = ++*generation;
    return {generation, expected};
}

TFetchGeneration FetchGenerationForCell(RV_TListBaseCellView* cell) {
    auto& table = FetchGenerations();
    static size_t sweepAt = 64;
    // The threshold keeps sweeps rare as the table grows. If 64 entries are found and 50 survive,
    // the next sweep comes at 100; if only 10 survive, it comes at 64 again. The sweep runs before
    // the lookup, so no iterator is held across the erasure.
    if (table.size() >= sweepAt) {
        // Cells that are gone leave their entries behind; drop them now and then.
        std::erase_if(table, [](const auto& item) { return item.second.cell.Expired(); });
        sweepAt = std::max<size_t>(64, table.size() * 2);
    }
    auto found = table.find(cell);
    if (found != table.end()) {
        QOAutoreleasePool pool;
        // The address may have been reused by a new cell since the old one went.
        if (found->second.cell.Lock() == cell) return found->second.generation;
        // The entry belongs to a cell that is gone. Fetches for that cell still share its old
        // counter and its expired weak pointer, so dropping the entry here cannot make them match
        // the new cell.
        table.erase(found);
    }
    // A new counter starts at 0 and NextFetchGeneration raises it before use, so the first fetch
    // of a cell expects 1.
    TFetchGeneration generation = std::make_shared<std::atomic<uint64_t>>(0);
    table.emplace(cell, TFetchGenerationEntry{TQOWeakPtr<RV_TListBaseCellView>(cell), generation});
    return generation;
}

// Whether the cell still lives and has not been filled again since `expected`. Main thread.
bool FetchStillWanted(const TQOWeakPtr<RV_TListBaseCellView>& cell, const TFetchGeneration& generation,
                      uint64_t expected) {
    // Both tests are needed: the counter does not move when a cell simply goes away, and a living
    // cell may have been filled for another node.
    return generation->load() == expected && !cell.Expired();
}

void SetInvitationStatus(const TQOWeakPtr<RV_TListBaseCellView>& weakCell, const TFetchGeneration& generation,
                         uint64_t expected, const TString& status) {
    QOAutoreleasePool pool;
    RV_TListCellView* cell = qo_cast<RV_TListCellView>(weakCell.Lock());
    // The test is repeated here because the cell may have been filled again while the status was
    // being fetched. Fills and this call share the main thread, so the counter cannot move between
    // the test and the new title.
    if (!cell || generation->load() != expected) return;
    cell->setTitleObject(StringObject(status));
}

void StartInvitationStatusFetch(const TRENode& node, RV_TListBaseCellView* cell, TFetchGeneration generation,
                                uint64_t expected) {
    TQOWeakPtr<RV_TListBaseCellView> weakCell(cell);
    // The block captures the node, the weak cell and the counter by value, since it may start long
    // after the fill that queued it. The cell itself is not kept alive by waiting fetches.
    DispatchAsyncHelper(InvitationStatusQueue(), [node, weakCell, generation, expected]() {
        // A fetch whose cell was filled again (reused) or went away meanwhile is skipped: the
        // counter tells the first here, the main thread the second.
        if (generation->load() != expected) return;
        bool wanted = false;
        // The call is synchronous, which is why the block may write to the local variable by
        // reference. It also means the main thread must never wait on the invitation queue: each
        // would then wait for the other.
        QODispatchQueue::mainQueue()->sync(
            [&]() { wanted = FetchStillWanted(weakCell, generation, expected); });
        if (!wanted) return;

        // The status may wait for the cloud service: it runs on a queue of its own, and this one
        // waits for it only so long, so that a fetch that never answers holds up no later one. A
        // late answer still lands when the cell shows the same node.
        TQORef<QOSemaphore> done = AdoptQORef(QOSemaphore::Create(0));
        // The semaphore is captured by value, so it is still there to be signalled when the answer
        // comes after the wait below has given up.
        CallOnSecondaryThreadHelper(kQOQoSClassDefault, [node, weakCell, generation, expected, done]() {
            TString status = FetchInvitationStatus(node);
            CallOnMainThread([weakCell, generation, expected, status]() {
                SetInvitationStatus(weakCell, generation, expected, status);
            });
            done->signal();
        });
        // The wait ends at the signal or at the timeout, whichever is first, and the outcome is
        // not needed. With the default of 2 seconds, five statuses that never answer delay the
        // sixth by about 10 seconds instead of for ever. A timed-out fetch is not cancelled, so it
        // may run beside the next one.
        done->wait(InvitationTimeout().load());
    });
}

} // namespace

// =============================================================================================
// Cells by column

QOView* RV_TListViewController::outlineView_viewForTableColumn_item(QOOutlineView*,
                                                                    QOTableColumn* tableColumn,
                                                                    QOObject* item) {
    RV_TListTableColumn* column = qo_cast<RV_TListTableColumn>(tableColumn);
    // Without a list column there is no key to build a cell from, and a hidden column needs no
    // view.
    if (!column || column->isHidden()) return nullptr;
    const TRENode node(qo_cast<RVNode>(item));
    // The placeholder header node stands for a row only while the list is grouped; otherwise it
    // gets no cell.
    if (!isGrouping() && node == _fakeHeaderRowNode) return nullptr;
    RV_TListBaseCellView* cell = makeCellViewWithColumn_node(column, node);
    updateCellView_node(cell, node);
    return cell;
}

RV_TListBaseCellView* RV_TListViewController::makeCellViewWithColumn_node(RV_TListTableColumn* column,
                                                                          const TRENode&) {
    RV_TListView* outline = listView();
    // This key picks the class of a new cell and is then stored in it. A reused cell already
    // carries its key, because cells are reused by column identifier.
    const TSortBy key = column->mainProperty();
    if (outline) {
        // Reuse depends on the identifier given to new cells at the end of this method. A reused
        // cell still shows its former row, so the caller must follow up with updateCellView_node.
        QOView* reused = outline->makeViewWithIdentifier_owner(column->identifier(), this);
        if (RV_TListBaseCellView* cell = qo_cast<RV_TListBaseCellView>(reused)) {
            if (key == 'dnam')
                if (RV_TListNameCellView* nameCell = qo_cast<RV_TListNameCellView>(cell))
                    nameCell->setLnfDelegate(NameFieldDelegateOf(this));
            return cell;
        }
    }

    // Before there is an outline the height is 0; the width comes from the column in either case.
    const QORect frame{{0, 0}, {column->width(), outline ? outline->rowHeight() : 0}};
    RV_TListBaseCellView* cell = nullptr;
    switch (key) {
    case 'dnam': {
        RV_TListNameCellView* nameCell = (new RV_TListNameCellView)->initWithFrame(frame);
        // All name cells made here share the controller's one guide. When its frame changes,
        // nameCellViewMasterLayoutGuideFrameDidChange passes the news to the cells of the existing
        // rows.
        nameCell->setMasterLayoutGuide(_nameCellViewMasterLayoutGuide.get());
        nameCell->setLnfDelegate(NameFieldDelegateOf(this));
        cell = nameCell;
        break;
    }
    case 'logs':
        cell = (new RV_TListSizeCellView)->initWithFrame(frame);
        break;
    case 'ubqt':
        cell = (new RV_TNimbraStatusCellView)->initWithFrame(frame);
        break;
    default:
        cell = (new RV_TListCellView)->initWithFrame(frame);
        break;
    }
    // Balances the allocation above, so a new cell and a reused one are returned on the same terms
    // and the caller releases neither.
    cell->autorelease();
    // The identifier does two jobs: the outline finds the cell for reuse by it, and for a metadata
    // column updateCellView_node reads it back as the name of the attribute to show.
    cell->setIdentifier(column->identifier());
    cell->setMainProperty(key);
    return cell;
}

// Fills the whole cell for the node, going by the key stored in the cell rather than by a column.
// The cell may come from another row, so each part has to be set or cleared on every fill; a part
// left alone would keep showing the former node.
void RV_TListViewController::updateCellView_node(RV_TListBaseCellView* cell, const TRENode& node) {
    if (!cell) return;
    const TSortBy key = cell->mainProperty();
    RV_TListNameCellView* nameCell = qo_cast<RV_TListNameCellView>(cell);
    RV_TListCellView* textCell = qo_cast<RV_TListCellView>(cell);
    if (nameCell) setAccessibilityForNode_inView(node, nameCell->nameTextField());
    if (IsDateKey(key) && textCell) textCell->setTitleSharedBestFitFormatterSelector(dateFormatterSelector());
    // Sizes use the font with digits of equal width, so that figures line up from row to row.
    cell->setTitleFont(key == 'dnam'   ? nameCellViewFont()
                       : key == 'logs' ? monospacedDigitsCellViewFont()
                                       : cellViewFont());

    switch (key) {
    case 'dnam': {
        if (!nameCell) return;
        updateIconForNameCellView_node(nameCell, node);
        updateTitleForNode_node(nameCell, node);
        // A reused cell shows its name even when an editor hid it on another row; only the cell
        // under the open editor of this very node keeps it hidden.
        nameCell->setTitleHidden(isEditing() && nameCell == originalEditedNameCellView() && node == nodeBeingEdited());
        updateEjectButtonForNameCellView_node(nameCell, node);
        updateUsagardBadgeForNameCellView_node(nameCell, node);
        updateTagsForNameCellView_node(nameCell, node);
        updateVendorBadgeForNameCellView_node_scaleFactor_cloudMode_darkBackground(
            nameCell, node, scaleFactor(), NimbraMode(), isDarkBackground());
        const TNodeProgressStatus status = ProgressStatusForNode(node);
        // The name cell carries the cloud badge and cloud progress only in cloud mode and only
        // while the separate status display is off. The status cell below takes the flag the other
        // way round, so the same transfer is not shown twice.
        const bool visible = NimbraMode() && !_showNimbraStatus;
        updateSyncBadgeForNameCellView_node_isVisible_forAccessibilityElement(nameCell, node, visible,
                                                                              browserView());
        updateProgressForNameCellView_progressStatus_isVisible(nameCell, status, visible);
        return;
    }
    case 'logs': {
        RV_TListSizeCellView* sizeCell = qo_cast<RV_TListSizeCellView>(cell);
        if (!sizeCell) return;
        updateSizeForSizeCellView_node(sizeCell, node);
        updateProgressForSizeCellView_progressStatus_isVisible(sizeCell, ProgressStatusForNode(node),
                                                               !_showNimbraStatus);
        return;
    }
    case 'ubqt': {
        RV_TNimbraStatusCellView* statusCell = qo_cast<RV_TNimbraStatusCellView>(cell);
        if (!statusCell) return;
        updateSyncBadgeForNimbraStatusCellView_node_font(statusCell, node, cellViewFont());
        updateProgressForNimbraStatusCellView_progressStatus_isVisible(
            statusCell, ProgressStatusForNode(node), _showNimbraStatus);
        return;
    }
    default:
        break;
    }

    // The cases above return for cells with a class of their own. Everything from here on writes
    // text or an object to a plain text cell.
    if (!textCell) return;
    switch (key) {
    case 'ascd':
        textCell->setTitleObject(DateObject(node.GetCreationDate()));
        return;
    case 'modd':
        textCell->setTitleObject(DateObject(node.GetModificationDate()));
        return;
    case 'ludt':
        textCell->setTitleObject(DateObject(node.GetLastUsedDate()));
        return;
    case 'pAdd':
        textCell->setTitleObject(DateObject(node.GetDateAdded()));
        return;
    case 'kipl':
        updateKindForCellView_node(cell, node);
        return;
    case 'ftat':
        updateTagsForCellView_node(cell, node);
        return;
    case 'cmmt':
        updateProperty_cellView_node('cmmt', cell, node);
        return;
    case 'shvr':
        updateVersionForCellView_node(cell, node);
        return;
    case 'ishp':
        textCell->setTitleObject(StringObject(NodeShareOwnerForListView(node)));
        return;
    case 'lsed':
        textCell->setTitleObject(StringObject(NodeShareLastEditorForListView(node)));
        return;
    case 'sinv': {
        // A search hit is followed one level first, so both the sharing test and the fetch are
        // about the item it leads to, not the hit.
        const TRENode shown = node.NodeIsAll(kNodeIsSearchHit) ? node.FollowAliasOneLevel(false) : node;
        if (NodeIsShared(shown, true, std::nullopt)) {
            fetchInvitationStatusForCellView_node(textCell, shown);
        } else {
            // A status still on its way for what the cell showed before must not land now.
            NextFetchGeneration(cell);
            textCell->setTitleObject(StringObject(LocalizedStringOrKey(KFSTR("N169.41"))));
        }
        return;
    }
    default:
        break;
    }

    // A metadata column: the attribute is the cell's identifier.
    const TString attribute(cell->identifier());
    TRef<KFTypeRef> first;
    TRef<KFTypeRef> second;
    // Dimensions are stored as two attributes but shown as one text, so both halves are fetched
    // here and formatted together. For a picture of 1920 by 1080 pixels, first holds 1920 and
    // second 1080.
    switch (key) {
    case 'PDim':
        first = node.CopyMDAttribute(kMDItemPageWidth);
        second = node.CopyMDAttribute(kMDItemPageHeight);
        break;
    case 'RDim':
        first = node.CopyMDAttribute(kMDItemResolutionWidthDPI);
        second = node.CopyMDAttribute(kMDItemResolutionHeightDPI);
        break;
    case 'pDim':
        first = node.CopyMDAttribute(kMDItemPixelWidth);
        second = node.CopyMDAttribute(kMDItemPixelHeight);
        break;
    default:
        break;
    }
    TString text;
    if (key == 'PDim' || key == 'RDim' || key == 'pDim') {
        text = UGlimraAttribute::ValueAsString(attribute, first.get(), second.get(), 0, -1, nullptr);
    } else if (key == 'athr') {
        // The authors attribute is a list, but the column shows one name, so the first entry is
        // picked out before formatting.
        const TString author = firstAuthorOfNode(node);
        text = UGlimraAttribute::ValueAsString(attribute, StringObject(author), nullptr, 0, -1, nullptr);
    } else {
        first = node.CopyMDAttribute(attribute);
        text = UGlimraAttribute::ValueAsString(attribute, first.get(), nullptr, 0, -1, nullptr);
    }
    // An attribute that is missing or formats to nothing shows the common placeholder, so these
    // columns are not left blank.
    textCell->setTitleStr(text.Length() == 0 ? NoValueString() : text);
    // The selector is set in both cases: an empty pointer takes date formatting off a cell whose
    // attribute holds no dates.
    textCell->setTitleSharedBestFitFormatterSelector(UGlimraAttribute::HasDateValues(attribute)
                                                         ? dateFormatterSelector()
                                                         : std::shared_ptr<TBestFitFormatterSelector>());
    textCell->setTitleAlignment(UGlimraAttribute::HasNumericValues(attribute) ? kQOTextAlignmentRight
                                                                              : kQOTextAlignmentNatural);
}

void RV_TListViewController::updateSizeForSizeCellView_node(RV_TListSizeCellView* cell, const TRENode& node) {
    if (!cell) return;
    RV_TNodeViewSettings* settings = viewSettings();
    const bool calculateAll = settings && settings->listViewCalculateAllSizes();
    // The comparator decides whether this node shows a size at all; -1 is passed when it does not.
    // Without view settings, sizes count as not being calculated for all items. The size itself is
    // asked for asynchronously, so this fill does not wait for a folder to be added up.
    const int64_t size =
        TRENodeComparator::DisplaySizeForNode(node, calculateAll) ? node.GetLogicalSizeAsync() : -1;
    cell->setNodeSize(QONumber::numberWithLongLong(size));
}

void RV_TListViewController::updateSyncBadgeForNimbraStatusCellView_node_font(RV_TNimbraStatusCellView* cell,
                                                                              const TRENode& node,
                                                                              QOFont* font) {
    if (!cell) return;
    const TQuillfaneBadge state = node.QuillfaneBadge(true);
    // The preferred size of the short text depends on the font, so it is worked out again on every
    // fill and changes along with the text size.
    cell->setShortTitlePreferredSize(ShortNimbraStatusTextPreferredSize(font));
    cell->setNimbraBadge_toolTip_clickHandler(state, NimbraBadgeToolTip(state, node),
                                              DownloadHandler(node, listView()));
}

void RV_TListViewController::updateSyncBadgeForRowView_node(QOTableRowView* rowView, const TRENode& node) {
    if (!rowView) return;
    // Refreshes only the badges of a row that already exists, without refilling its cells. The
    // cast skips the name part when the view in column 0 is of another class or absent.
    if (RV_TListNameCellView* nameCell = qo_cast<RV_TListNameCellView>(rowView->viewAtColumn(0)))
        updateSyncBadgeForNameCellView_node_isVisible_forAccessibilityElement(
            nameCell, node, NimbraMode() && !_showNimbraStatus, browserView());
    RV_TListView* outline = listView();
    // A missing outline and a missing status column both come out as a negative index and end the
    // update here.
    const QOInteger column = outline ? outline->columnIndexWithColumnProperty('ubqt') : -1;
    if (column < 0) return;
    if (RV_TNimbraStatusCellView* statusCell =
            qo_cast<RV_TNimbraStatusCellView>(rowView->viewAtColumn(column)))
        updateSyncBadgeForNimbraStatusCellView_node_font(statusCell, node, cellViewFont());
}

void RV_TListViewController::updateProgressForRowView_node(QOTableRowView* rowView, const TRENode& node) {
    if (!rowView) return;
    // The status is read once and passed to all three cells, so they cannot show different stages
    // of the same operation. Each updater then decides whether its own cell shows it.
    const TNodeProgressStatus status = ProgressStatusForNode(node);
    if (RV_TListNameCellView* nameCell = qo_cast<RV_TListNameCellView>(rowView->viewAtColumn(0)))
        updateProgressForNameCellView_progressStatus_isVisible(nameCell, status, !_showNimbraStatus);
    RV_TListView* outline = listView();
    if (!outline) return;
    const QOInteger statusColumn = outline->columnIndexWithColumnProperty('ubqt');
    // The status and size columns may be absent or stand anywhere, so their index is looked up on
    // each call and a negative one is skipped.
    if (statusColumn >= 0)
        if (auto* statusCell = qo_cast<RV_TNimbraStatusCellView>(rowView->viewAtColumn(statusColumn)))
            updateProgressForNimbraStatusCellView_progressStatus_isVisible(statusCell, status,
                                                                           _showNimbraStatus);
    const QOInteger sizeColumn = outline->columnIndexWithColumnProperty('logs');
    if (sizeColumn >= 0)
        if (auto* sizeCell = qo_cast<RV_TListSizeCellView>(rowView->viewAtColumn(sizeColumn)))
            updateProgressForSizeCellView_progressStatus_isVisible(sizeCell, status, !_showNimbraStatus);
}

// =============================================================================================
// Class operations: one part of one cell

void RV_TListViewController::updateEjectButtonForNameCellView_node(RV_TListNameCellView* cell,
                                                                   const TRENode& node) {
    if (!cell) return;
    // Testing IsEjecting as well keeps the button in place during an eject, even if the node no
    // longer reports that it can be ejected. The other branch sets an empty function, which clears
    // what a reused cell had from its former node.
    if ((node.CanEject() || node.IsEjecting()) && !node.IsPBF())
        cell->setEjectButtonFunc([node]() { TNodeOperations::Eject(node, true, nullptr); });
    else
        cell->setEjectButtonFunc(rstd::unique_function<void()>());
}

void RV_TListViewController::updateUsagardBadgeForNameCellView_node(RV_TListNameCellView* cell,
                                                                    const TRENode& node) {
    if (!cell) return;
    // Blocked nodes get an hourglass with a tooltip. Both are cleared for all others, so the badge
    // goes away on the next fill after the block is lifted.
    if (node.IsBlocked())
        cell->setUsagardBadge_toolTip(ImageWithGSSymbolID(kGSSymbolHourglassTophalfFill),
                                      LocalizedStringOrKey(KFSTR("NE88.11")));
    else
        cell->setUsagardBadge_toolTip(nullptr, TString());
}

void RV_TListViewController::updateTagsForNameCellView_node(RV_TListNameCellView* cell, const TRENode& node) {
    if (!cell) return;
    const std::vector<int16_t> labels = node.GetLabelIndexes(false, 3);
    // The labels come as 16-bit numbers and the cell takes 32-bit ones, so the vector is built
    // anew from the range. An empty list clears the tags of a reused cell.
    cell->setTags(std::vector<int32_t>(labels.begin(), labels.end()));
}

void RV_TListViewController::updateVendorBadgeForNameCellView_node_scaleFactor_cloudMode_darkBackground(
    RV_TListNameCellView* cell, const TRENode& node, double scaleFactor, bool cloudMode,
    bool darkBackground) {
    if (!cell) return;
    // There are two sources of badges: outside cloud mode the plug-ins supply image and label
    // together, while in cloud mode both are derived from the node's primary badge decoration.
    if (!cloudMode) {
        auto [image, label] = RV_TPlugInManager::badgeImageAndLabelForNode_size(node, kVendorBadgeImageSize);
        cell->setVendorBadge_toolTip(image.get(), label);
        return;
    }
    TQORef<SLItemDecoration> decoration = PrimarySLItemDecorationForNode(node, SL_ItemDecorationTypeBadge());
    TQORef<PVIconDecoration> iconDecoration =
        decoration ? PVIconDecorationForSLItemDecoration(decoration.get()) : TQORef<PVIconDecoration>();
    // Covers a node without a decoration as well as a decoration that yields no icon; either way
    // the old badge and tooltip are cleared.
    if (!iconDecoration) {
        cell->setVendorBadge_toolTip(nullptr, TString());
        return;
    }
    // The callback has the node's icon updated in its views, which fills the badge again. It keeps
    // its own copy of the node because it may run after this method has returned.
    QOImage* image = ImageForPVIconDecoration(
        iconDecoration.get(), static_cast<uint32_t>(kVendorBadgeImageSize), scaleFactor, darkBackground,
        false, false, [node]() { node.UpdateIconInViews(); });
    TString toolTip;
    KFArrayRef labels = nullptr;
    // The labels are used only when the call returns 0 and an array was set. The array is then
    // ours to release, which the owner below does. Only the first label becomes the tooltip, and
    // without one the badge still appears, with an empty tooltip.
    if (NodeCopyDecorationLabels(node.GetNodeRef(), decoration.get(), &labels) == 0 && labels) {
        TAutoRef<KFArrayRef> owned(labels);
        if (labels->count() > 0) toolTip.SetFromKFTypeRef(labels->objectAtIndex(0));
    }
    cell->setVendorBadge_toolTip(image, toolTip);
}

void RV_TListViewController::updateSyncBadgeForNameCellView_node_isVisible_forAccessibilityElement(
    RV_TListNameCellView* cell, const TRENode& node, bool visible, QOView* element) {
    if (!cell) return;
    // Hiding means setting state 0 with no tooltip and no handler. Returning without doing so
    // would leave the badge of the former node, and its click, on a reused cell.
    if (!visible) {
        cell->setNimbraBadge_toolTip_clickHandler(0, TString(), rstd::unique_function<void()>());
        return;
    }
    const TQuillfaneBadge state = node.QuillfaneBadge(true);
    rstd::unique_function<void()> handler;
    // In state 12 a click runs the unignore action on the node. In every other state it gets the
    // download handler, which tests the domain before it acts.
    if (state == 12)
        handler = [node]() {
            TNodeOperations::RunSLActionForNodes(TString(SL_ActionUnignore()), TRENodeVector{node});
        };
    else
        handler = DownloadHandler(node, element);
    cell->setNimbraBadge_toolTip_clickHandler(state, NimbraBadgeToolTip(state, node), std::move(handler));
}

void RV_TListViewController::updateProgressForNameCellView_progressStatus_isVisible(
    RV_TListNameCellView* cell, const TNodeProgressStatus& status, bool visible) {
    if (!cell) return;
    // Other operations (copies, moves) always show in the name cell.
    cell->setProgressStatus(IsCloudProgress(status) && !visible ? TNodeProgressStatus() : status);
}

void RV_TListViewController::updateProgressForNimbraStatusCellView_progressStatus_isVisible(
    RV_TNimbraStatusCellView* cell, const TNodeProgressStatus& status, bool visible) {
    if (!cell) return;
    // The reverse of the name cell's rule: only cloud transfers appear here. During a copy this
    // cell gets an empty status even when visible is true, while the name cell shows the copy.
    // Setting the empty status also removes progress left by a former node.
    cell->setProgressStatus(IsCloudProgress(status) && visible ? status : TNodeProgressStatus());
}

void RV_TListViewController::updateProgressForSizeCellView_progressStatus_isVisible(
    RV_TListSizeCellView* cell, const TNodeProgressStatus& status, bool visible) {
    if (!cell) return;
    // Follows the same rule as the status cell; callers pass visible as true only while the
    // separate status display is off.
    cell->setProgressStatus(IsCloudProgress(status) && visible ? status : TNodeProgressStatus());
}

void RV_TListViewController::updateKindForCellView_node(RV_TListBaseCellView* cell, const TRENode& node) {
    RV_TListCellView* textCell = qo_cast<RV_TListCellView>(cell);
    if (!textCell) return;
    TString kind;
    // The kind has three sources, tried in this order: a search hit carries it as a metadata
    // attribute, volumes and QVJ nodes get it from the volume group manager, and all others have
    // it as a property. If the source has none, the kind stays empty.
    if (node.NodeIsAll(kNodeIsSearchHit)) {
        KFTypeRef value = nullptr;
        if (NodeCopyMDAttributeForHit(node.GetNodeRef(), kMDItemKind, &value) == 0 && value) {
            // A copied value is ours to release, so it gets an owner before the text is taken from
            // it.
            TAutoRef<KFTypeRef> owned(value);
            kind.SetFromKFTypeRef(value);
        }
    } else if (node.IsVolume() || node.IsQVJNode()) {
        kind = TVolumeGroupManager::VolumeKind(node);
    } else {
        kind = node.PropertyAsString('kipl').value_or(TString());
    }
    // The cell receives a set of strings made from the one full kind string, not a single title.
    // Without a formatter the set is empty, which clears the cell.
    RV_TKindFormatter* formatter = RV_TKindFormatter::sharedFormatter();
    textCell->setTitleStringSet(formatter ? formatter->kindStringSetForFullKindString(kind)
                                          : std::unordered_set<TString>());
}

void RV_TListViewController::updateTagsForCellView_node(RV_TListBaseCellView* cell, const TRENode& node) {
    RV_TListCellView* textCell = qo_cast<RV_TListCellView>(cell);
    if (!textCell) return;
    const auto [tags, status] = node.RovanTags(false);
    // A failed read shows dashes, which sets it apart from a node that has no tags and shows an
    // empty text.
    if (status != 0) {
        textCell->setTitleStr(TString("--"));
        return;
    }
    TString joined;
    for (size_t i = 0; i < tags.size(); ++i) {
        // The separator goes before each tag but the first: Red and Work become "Red, Work", and a
        // single tag stays as it is.
        if (i) joined.Append(", ");
        joined.Append(tags[i]);
    }
    textCell->setTitleStr(joined);
}

void RV_TListViewController::updateVersionForCellView_node(RV_TListBaseCellView* cell, const TRENode& node) {
    RV_TListCellView* textCell = qo_cast<RV_TListCellView>(cell);
    if (!textCell) return;
    // Volumes that pass this test show the 'vbys' property in the version column; everything else
    // shows the plain version property.
    if (node.IsVolume() && node.VolumeIsAll(1))
        textCell->setTitleStr(node.PropertyAsString('vbys').value_or(TString()));
    else
        updateProperty_cellView_node('shvr', cell, node);
}

void RV_TListViewController::updateProperty_cellView_node(TSortBy property, RV_TListBaseCellView* cell,
                                                          const TRENode& node) {
    RV_TListCellView* textCell = qo_cast<RV_TListCellView>(cell);
    if (!textCell) return;
    // A property that cannot be read leaves the cell empty, unlike the metadata columns, which
    // show a placeholder.
    textCell->setTitleStr(node.PropertyAsString(SortByToProperty(property)).value_or(TString()));
}

void RV_TListViewController::fetchInvitationStatusForCellView_node(RV_TListCellView* cell,
                                                                   const TRENode& node) {
    if (!cell) return;
    // The generation moves on before the fetch is queued, so from this point an earlier fetch for
    // this cell can no longer write its status, even if it answers first.
    auto [generation, expected] = NextFetchGeneration(cell);
    StartInvitationStatusFetch(node, cell, generation, expected);
}

TNodeProgressStatus RV_TListViewController::ProgressStatusForNode(const TRENode& node) {
    RV_TInlineProgressController* controller = RV_TInlineProgressController::instance();
    return controller ? controller->progressStatusForNode(node) : TNodeProgressStatus();
}

void RV_TListViewController::SetInvitationStatusFunctionForTesting(InvitationStatusFunction function) {
    // Pairs with the lock in FetchInvitationStatus. A fetch that has already copied the old
    // function finishes with it; later ones use the new one, and an empty function brings back the
    // real lookup.
    std::lock_guard<std::mutex> guard(InvitationLock());
    InvitationFunction() = std::move(function);
}

void RV_TListViewController::SetInvitationStatusTimeoutForTesting(double seconds) {
    // Zero or a negative number restores the default of 2 seconds. A wait already under way keeps
    // the time it started with.
    InvitationTimeout().store(seconds > 0 ? seconds : kInvitationStatusDefaultTimeout);
}

// =============================================================================================
// Name cell title and subtitle

void RV_TListViewController::updateTitleForNameCellView_node_font_isInNimbra_showSize_showSharedBy(
    RV_TListNameCellView* cell, const TRENode& node, QOFont* font, bool isInNimbra, bool showSize,
    bool showSharedBy) {
    if (!cell) return;
    // The subtitle has one source, and the first that applies wins: size, sharing decoration,
    // shared-by line, then the author of a search hit. A shared item shown with its size therefore
    // has no shared-by line. If none applies the set stays empty, which clears the subtitle of a
    // reused cell.
    std::unordered_set<TString> subtitles;
    bool trailing = false;
    TString title = node.Name();
    if (showSize) {
        for (const TString& text : SizeToRoundedStrs(node.GetPhysicalSizeAsync()))
            subtitles.insert(text);
        // Only sizes are aligned to the trailing edge, and only for them does the last call below
        // ask for a minimum width taken from the strings.
        trailing = true;
    } else if (UseStorlinkFramework() && node.IsSLItem(false)) {
        subtitles = PrimarySLItemDecorationLabelsForNode(node, SL_ItemDecorationTypeSharing());
    } else if (showSharedBy && NodeIsShared(node, true, isInNimbra)) {
        // Both lengths of the person's name go into the set as alternatives for the same line. If
        // the two come out the same, the set keeps just one.
        subtitles.insert(NodeSharedByOrModifiedByString(node, kPersonNameLengthLong));
        subtitles.insert(NodeSharedByOrModifiedByString(node, kPersonNameLengthShort));
    } else if (node.NodeIsAll(kNodeIsSearchHit)) {
        int32_t group = 0;
        // The property must be read without error and be 1. The result is tested first, so group
        // is looked at only after the call has had its chance to set it.
        const TString author =
            node.GetPropertyAsInt32('igrp', group) == 0 && group == 1 ? firstAuthorOfNode(node) : TString();
        if (author.Length() != 0) {
            // Title and subtitle change places: the author leads and the item's name follows. The
            // name has to be saved in the set first, because the next line overwrites it.
            subtitles.insert(title);
            // The space belongs between author and name, so its side depends on the writing
            // direction: after the author when text runs left to right, before the author
            // otherwise.
            title = IsLTRLocalization(cell) ? TString(author).Append(" ") : TString(" ").Append(author);
        }
    }
    cell->setTitleFont(font);
    cell->setTitleStr(title);
    cell->setSubtitleStringSet_isTrailingAligned_calcMinWidthFromStrs(subtitles, trailing, showSize);
}

TString RV_TListViewController::firstAuthorOfNode(const TRENode& node) {
    TRef<KFTypeRef> value = node.CopyMDAttribute(kMDItemAuthors);
    const QOArray* authors = qo_cast<QOArray>(value.get());
    // A missing attribute, a value that is not an array and an empty array all give an empty text,
    // which callers take to mean that there is no author.
    if (!authors || authors->count() == 0) return TString();
    TString author;
    author.SetFromKFTypeRef(authors->objectAtIndex(0));
    return author;
}

// =============================================================================================
// The master layout guide

void RV_TListViewController::updateMasterLayoutGuide_containerView(QOLayoutGuide* guide,
                                                                   QOView* containerView) {
    if (!guide || !containerView) return;
    guide->setIdentifier(QOSTR("MasterLayoutGuide"));
    // The guide has to belong to the view before the constraints below are made active, since they
    // tie the anchors of the two together.
    containerView->addLayoutGuide(guide);
    QOLayoutConstraint* constraints[] = {
        guide->leftAnchor()->constraintEqualToAnchor(containerView->leftAnchor()),
        guide->topAnchor()->constraintEqualToAnchor(containerView->topAnchor()),
        guide->widthAnchor()->constraintEqualToConstant(0),
        guide->heightAnchor()->constraintEqualToConstant(0),
    };
    // By default the guide sits at the top left corner of the container with no width or height.
    // The priority of 510 is below required, so stronger constraints can move or stretch it
    // without a conflict. It is set before activation, so no constraint takes effect at its
    // initial priority.
    for (QOLayoutConstraint* constraint : constraints) {
        constraint->setPriority(510);
        constraint->setActive(true);
    }
}

void RV_TListViewController::nameCellViewMasterLayoutGuideFrameDidChange() {
    RV_TListView* outline = listView();
    if (!outline) return;
    // Only the rows the outline has made: a long folder has views for its visible rows alone.
    outline->enumerateAvailableRowViewsUsingBlock([](QOTableRowView* rowView, QOInteger) {
        // Rows made later are not told here. Their name cells receive the guide itself when they
        // are created.
        if (RV_TListNameCellView* cell = qo_cast<RV_TListNameCellView>(rowView->viewAtColumn(0)))
            cell->masterLayoutGuideFrameDidChange();
    });
}
