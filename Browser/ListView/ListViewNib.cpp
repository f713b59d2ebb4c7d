/*
 * Makes the list's views, wires them together from the outside in, and hands them to the owner
 * last, when the outline already has its header and columns. The registered builder and direct
 * callers share `BuildListViewNib`; they differ only in who makes the outline.
 */
#include "Browser/ListView/ListViewNib.h"

#include "Browser/ListView/RV_TListScrollView.h"
#include "Browser/ListView/RV_TListTableColumn.h"
#include "Browser/ListView/RV_TListView.h"
#include "Browser/ListView/RV_TTableHeaderView.h"
#include "Browser/RV_TBrowserViewController.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Toolkit/QOCoder.h"
#include "Platform/Toolkit/QOViewController.h"
#include "Shared/TRef.h"

#include <mutex>

namespace {

// The frame the views are made with; the container sizes them.
constexpr QORect kInitialFrame{{0, 0}, {600, 400}};

// Fits the builder to the registry's signature; the bundle is not used, as nothing is loaded from
// it.
QOArray* BuildDefaultListViewNib(QOObject* owner, QOBundle*) {
    return BuildListViewNib(owner);
}

// Initialises the object through its coder path, with a coder that has no dictionary behind it.
// The reference made by `new` passes to the returned `TQORef`.
template <class T> TQORef<T> Decoded() {
    return AdoptQORef(static_cast<T*>((new T)->initWithCoder(QOCoder::coderWithDictionary(nullptr))));
}

} // namespace

void RegisterListViewNib() {
    static std::once_flag sOnce;
    // Later calls, also from other threads, do not register again.
    std::call_once(sOnce, [] { QONibBuilderRegistry::Register("ListView", &BuildDefaultListViewNib); });
}

QOArray* BuildListViewNib(QOObject* owner, const std::function<RV_TListView*()>& makeOutline) {
    TQORef<RV_TListScrollView> scrollView = Decoded<RV_TListScrollView>();
    scrollView->setFrame(kInitialFrame);
    scrollView->setHasVerticalScroller(true);
    scrollView->setHasHorizontalScroller(true);
    TQORef<RV_TListScroller> vertical = Decoded<RV_TListScroller>();
    TQORef<RV_TListScroller> horizontal = Decoded<RV_TListScroller>();
    scrollView->setVerticalScroller(vertical.get());
    scrollView->setHorizontalScroller(horizontal.get());

    TQORef<RV_TListView> outline;
    // The factory must return a non-null outline with a reference the caller owns: it is adopted
    // here without a retain and used at once.
    if (makeOutline)
        outline = AdoptQORef(makeOutline());
    else
        outline = Decoded<RV_TListView>();
    outline->setFrame(kInitialFrame);
    TQORef<RV_TTableHeaderView> header = Decoded<RV_TTableHeaderView>();
    outline->setHeaderView(header.get());

    TQORef<QOMutableArray> objects = AdoptQORef(QOMutableArray::newMutableArray());
    objects->addObject(scrollView.get());
    objects->addObject(vertical.get());
    objects->addObject(horizontal.get());
    objects->addObject(outline.get());
    objects->addObject(header.get());
    bool first = true;
    for (const TQORef<RV_TListTableColumn>& column : MakeBuiltinListTableColumns()) {
        outline->addTableColumn(column.get());
        // The first column of the built-in list becomes the outline column, so the order of that
        // list matters.
        if (first) outline->setOutlineTableColumn(column.get());
        first = false;
        objects->addObject(column.get());
    }
    scrollView->setDocumentView(outline.get());

    // The browser view first: configuring the view (in setView) observes it.
    if (auto* controller = qo_cast<RV_TBrowserViewController>(owner))
        controller->setBrowserView(outline.get());
    // Tested separately from the cast above: a view controller of another kind gets the scroll
    // view but no browser view.
    if (auto* controller = qo_cast<QOViewController>(owner)) controller->setView(scrollView.get());
    // The caller gets a copy that it does not own and must retain to keep.
    return static_cast<QOArray*>(objects->copy()->autorelease());
}
