/*
 * Shows a pop-up list of names and tracks events until one is chosen or the list closes. Run
 * places the window under the anchor, hands it to Track and takes the window down again; Track
 * turns pointer and key events into highlight changes or a Result. The window sizes itself from
 * its list view, which maps between rows and points and paints the rows that meet the dirty
 * rectangle. Three globals link calls made from elsewhere to the running loop: the open list, the
 * cancel flag and the index for a run that does not show on screen. Cancel needs a list already
 * open to have any effect.
 */
#include "Platform/Toolkit/QOCompletionList.h"

#include "Platform/Graphics/QOColor.h"
#include "Platform/Graphics/QOFont.h"
#include "Platform/Graphics/QOText.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/RunLoop/QOClock.h"
#include "Platform/RunLoop/QORunLoop.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOBackend.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOMenuWindow.h"
#include "Platform/Toolkit/QOScrollView.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_CLASS(QOCompletionListView, QOView)
QO_END_CLASS

QO_DEFINE_CLASS(QOCompletionListWindow, QOWindow)
QO_END_CLASS

namespace {

constexpr double kListTextInset = 8;      // before and after a name
constexpr long kListMeasuredNames = 64;   // names measured for the width (the first ones)
constexpr double kListMaximumWidth = 480; // wider names are clipped

// Row height, width measuring and drawing take their font from here, so the width computed for the
// window fits the text later drawn in it.
QOFont* ListFont() {
    return QOFont::systemFontOfSize(0);
}

// Null for a row out of range or an entry that is not a string. Such an entry still takes up a
// row: it is drawn blank, and its index can be chosen like the others.
QOString* NameAt(QOArray* names, long row) {
    if (!names || row < 0 || row >= static_cast<long>(names->count())) return nullptr;
    return QOAsKind<QOString>(names->objectAtIndex(static_cast<QOUInteger>(row)));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The view

QOCompletionListView* QOCompletionListView::initWithNames(QOArray* names) {
    QOView::initWithFrame(QOZeroRect);
    fNames = names;
    // Rounded up so that row edges fall on whole units: a line height of 14.5 gives 18.5, so rows
    // of 19. rectOfRow and rowAtPoint both divide the view by this value and must agree on it.
    fRowHeight = std::ceil(ListFont()->lineHeight() + 4);
    return this;
}

long QOCompletionListView::numberOfRows() const {
    return fNames ? static_cast<long>(fNames->count()) : 0;
}

// An invalid row, -1 included, gives an empty rectangle. setHighlightedRow relies on this when
// there is no old or no new highlight to repaint.
QORect QOCompletionListView::rectOfRow(long row) const {
    if (row < 0 || row >= numberOfRows()) return QOZeroRect;
    return {{0, fRowHeight * double(row)}, {bounds().size.width, fRowHeight}};
}

// The x and y checks come before the division, so a point above the first row gives -1 and not a
// negative row. With rows 18 high, y = 35.9 is row 1 and y = 36 is row 2; a point below the last
// row gives -1.
long QOCompletionListView::rowAtPoint(QOPoint point) const {
    if (point.x < 0 || point.x >= bounds().size.width || point.y < 0) return -1;
    const long row = static_cast<long>(std::floor(point.y / fRowHeight));
    return row < numberOfRows() ? row : -1;
}

void QOCompletionListView::setHighlightedRow(long row) {
    // An out-of-range row clears the highlight and does not stop at the nearest row; callers that
    // want the nearest clamp first, as Run does.
    if (row < -1 || row >= numberOfRows()) row = -1;
    if (row == fHighlighted) return;
    // Both the row losing the highlight and the one gaining it need repainting, and nothing else
    // does.
    setNeedsDisplayInRect(rectOfRow(fHighlighted));
    fHighlighted = row;
    setNeedsDisplayInRect(rectOfRow(fHighlighted));
}

void QOCompletionListView::drawRect(QORect dirtyRect) {
    QOControlSupport::FillRoundedRect(dirtyRect, 0, QOColor::windowBackgroundColor());
    const long count = numberOfRows();
    // Reset before the early return, so that an empty list reports no rows and not the count of an
    // earlier pass.
    fRowsDrawn = 0;
    if (count == 0) return;
    // The first row is rounded down and the end rounded up, so rows cut by the dirty rectangle are
    // painted whole. With rows 18 high, a rectangle from y = 20 to y = 60 gives first 1 and last
    // 4, which draws rows 1, 2 and 3.
    const long first =
        std::clamp<long>(static_cast<long>(std::floor(dirtyRect.origin.y / fRowHeight)), 0, count);
    // The lower bound is first, not 0, so the range can be empty but never runs backwards.
    const long last =
        std::clamp<long>(static_cast<long>(std::ceil(QORectGetMaxY(dirtyRect) / fRowHeight)), first, count);
    QOTextAttributes attributes;
    attributes.font = ListFont();
    attributes.lineBreakMode = kQOLineBreakByClipping;
    const double lineHeight = attributes.font->lineHeight();
    for (long row = first; row < last; row++) {
        const QORect r = rectOfRow(row);
        const bool lit = row == fHighlighted;
        if (lit)
            QOControlSupport::FillRoundedRect(QOInsetRect(r, 2, 0), 3,
                                              QOColor::selectedContentBackgroundColor());
        // Set again for each row, because the attributes are shared by the whole loop and a lit
        // row would otherwise pass its colour on to the next.
        attributes.foregroundColor =
            lit ? QOColor::alternateSelectedControlTextColor() : QOColor::controlTextColor();
        if (QOString* name = NameAt(fNames.get(), row))
            QOTextDrawAtPoint(name->utf8(),
                              {kListTextInset, r.origin.y + std::floor((r.size.height - lineHeight) / 2)},
                              attributes);
        fRowsDrawn++;
    }
}

// ---------------------------------------------------------------------------------------------
// The window

QOCompletionListWindow* QOCompletionListWindow::initWithNames_minimumWidth(QOArray* names,
                                                                           double minimumWidth) {
    // The list view is made before the window itself is initialised, since its row count and row
    // height decide the window's size.
    fListView = QOStrong<QOCompletionListView>::Adopt((new QOCompletionListView)->initWithNames(names));
    // The width of the widest of the first names: measuring every name of a long list would keep
    // it from opening at once.
    QOTextAttributes attributes;
    attributes.font = ListFont();
    double width = minimumWidth;
    const long count = fListView->numberOfRows();
    for (long row = 0; row < std::min(count, kListMeasuredNames); row++)
        if (QOString* name = NameAt(names, row))
            width = std::max(width,
                             QOTextSizeWithAttributes(name->utf8(), attributes).width + 2 * kListTextInset);
    const double scroller = count > kVisibleRows ? 15 : 0;
    // The scroller's width is added after the limits, so it takes no room from the names. If the
    // widest name measures 90, 90 + 16 is raised to 120; with more than ten rows the window
    // becomes 135 wide.
    width = std::ceil(std::min(std::max(width, 120.0), kListMaximumWidth)) + scroller;
    const double rowHeight = fListView->rowHeight();
    // At least one row and at most kVisibleRows are given room. With rows 18 high, 25 names give
    // 10 * 18 + 2 = 182. The extra 2 matches the 2 taken off the list view's width below.
    const double height = rowHeight * double(std::clamp<long>(count, 1, kVisibleRows)) + 2;
    QOWindow::initWithContentRect_styleMask_backing_defer(
        {{0, 0}, {width, height}}, QOWindowStyleMaskBorderless, QOBackingStoreBuffered, true);
    setLevel(QOPopUpMenuWindowLevel);
    setHasShadow(true);
    fScrollView = QOStrong<QOScrollView>::Adopt(
        static_cast<QOScrollView*>((new QOScrollView)->initWithFrame({{0, 0}, {width, height}})));
    fScrollView->setBorderType(QOLineBorder);
    fScrollView->setHasVerticalScroller(count > kVisibleRows);
    fScrollView->setAutohidesScrollers(true);
    // The list view gets the height of all the rows, while the scroll view keeps the window's
    // height; the difference is what can be scrolled.
    fListView->setFrame({{0, 0}, {width - scroller - 2, rowHeight * double(count)}});
    fScrollView->setDocumentView(fListView.get());
    setContentView(fScrollView.get());
    return this;
}

void QOCompletionListWindow::highlightRow(long row) {
    // Row -1 clears the highlight and leaves the scroll position alone.
    fListView->setHighlightedRow(row);
    if (row >= 0) fListView->scrollRectToVisible(fListView->rectOfRow(row));
}

// Whole rows only, and never less than 1, so that Page Up and Page Down still move in a very low
// list.
long QOCompletionListWindow::rowsPerPage() const {
    return std::max<long>(1, static_cast<long>(fScrollView->contentSize().height / fListView->rowHeight()));
}

// ---------------------------------------------------------------------------------------------
// Tracking

namespace {

QOCompletionListWindow* gOpenList = nullptr; // the list of the running loop (one at a time)
// Set by Cancel; Track tests it before waiting and again once an event arrives, since the call may
// come while it waits.
bool gCancelled = false;
long gIndexToChoose = -1;

// An event without a known window is taken to carry screen coordinates already.
QOPoint ScreenPointOf(QOEvent* event) {
    QOWindow* w = QOWindow::windowWithWindowNumber(event->windowNumber());
    return w ? w->convertPointToScreen(event->locationInWindow()) : event->locationInWindow();
}

// The row of the list under a screen point, or -1; `inside` tells whether the point is in the
// list's window at all.
long RowAt(QOCompletionListWindow* list, QOPoint screen, bool* inside) {
    *inside = QOPointInRect(screen, list->frame());
    // Being inside the window and being on a row are separate answers: a point on the border or
    // scroller is inside but may give -1. Track dismisses the list only when the point is outside.
    if (!*inside) return -1;
    QOCompletionListView* view = list->listView();
    const QOPoint inWindow = list->convertPointFromScreen(screen);
    return view->rowAtPoint(view->convertPoint_fromView(inWindow, nullptr));
}

// Track waits with no time limit, so setting the flag alone would not end it until the next user
// event. This posts an empty event at the head of the queue to make the wait return.
void Wake() {
    QOApp->postEvent_atStart(
        QOEvent::otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
            QOEventTypeApplicationDefined, QOZeroPoint, 0, QOClockNow(), 0, nullptr, 0, 0, 0),
        true);
}

QOCompletionList::Result Track(QOCompletionListWindow* list) {
    using QOCompletionList::Choice;
    const QOEventMask mask = QOEventMaskLeftMouseDown | QOEventMaskLeftMouseUp | QOEventMaskLeftMouseDragged |
                             QOEventMaskRightMouseDown | QOEventMaskOtherMouseDown | QOEventMaskMouseMoved |
                             QOEventMaskKeyDown | QOEventMaskApplicationDefined | QOEventMaskScrollWheel;
    QOCompletionListView* view = list->listView();
    const long count = view->numberOfRows();
    // The row where the left button went down inside the list. It starts at -1, so releasing the
    // press that opened the list chooses nothing.
    long pressedRow = -1;
    QOPoint pointer = QOEvent::mouseLocation();
    while (!gCancelled) {
        QOEvent* event = QOApp->nextEventMatchingMask_untilDate_inMode_dequeue(
            mask, kQODistantFuture, kQOEventTrackingRunLoopMode, true);
        if (!event || gCancelled) break;
        switch (event->type()) {
        case QOEventTypeMouseMoved:
        case QOEventTypeLeftMouseDragged: {
            const QOPoint screen = ScreenPointOf(event);
            // The window system repeats the pointer's place when a surface shows: a highlight the
            // keys made stays.
            if (std::hypot(screen.x - pointer.x, screen.y - pointer.y) < 0.5) break;
            pointer = screen;
            bool inside = false;
            const long row = RowAt(list, screen, &inside);
            // This goes to the view and not through highlightRow, so the list does not scroll
            // under a moving pointer. Off the rows, the last highlight stays.
            if (row >= 0) view->setHighlightedRow(row);
            break;
        }
        case QOEventTypeLeftMouseDown:
        case QOEventTypeRightMouseDown:
        case QOEventTypeOtherMouseDown: {
            bool inside = false;
            const long row = RowAt(list, ScreenPointOf(event), &inside);
            if (!inside) return {}; // a press outside dismisses
            if (event->type() == QOEventTypeLeftMouseDown) {
                pressedRow = row;
                if (row >= 0) view->setHighlightedRow(row);
            }
            // Presses of the other buttons inside the list neither choose nor dismiss.
            break;
        }
        case QOEventTypeLeftMouseUp: {
            bool inside = false;
            const long row = RowAt(list, ScreenPointOf(event), &inside);
            // A click counts only when pressed and released on the same row. Pressing row 2 and
            // releasing on row 3 chooses nothing and leaves the list open.
            if (row >= 0 && row == pressedRow) return {row, Choice::Click};
            pressedRow = -1;
            break;
        }
        case QOEventTypeScrollWheel:
            list->scrollView()->scrollWheel(event);
            break;
        case QOEventTypeKeyDown: {
            QOString* chars = event->charactersIgnoringModifiers();
            // An event without characters gives 0, which matches no case below and so takes the
            // default branch.
            const char16_t c = chars && chars->length() ? chars->characterAtIndex(0) : 0;
            const long lit = view->highlightedRow();
            const long page = list->rowsPerPage();
            switch (c) {
            case QOEscapeCharacter:
                return {};
            case QOUpArrowFunctionKey:
                // Wraps from the first row to the last, and also starts at the last when nothing
                // is lit. The list has at least one row here, because Run turns away empty ones.
                list->highlightRow(lit <= 0 ? count - 1 : lit - 1);
                break;
            case QODownArrowFunctionKey:
                list->highlightRow(lit < 0 || lit >= count - 1 ? 0 : lit + 1);
                break;
            case QOPageUpFunctionKey:
                // Paging stops at the ends and does not wrap: with 12 rows and a page of 10, Page
                // Down from row 5 lands on 11, and Page Up from there on 1.
                list->highlightRow(std::max<long>(0, lit - page));
                break;
            case QOPageDownFunctionKey:
                list->highlightRow(std::min<long>(count - 1, lit + page));
                break;
            case QOHomeFunctionKey:
                list->highlightRow(0);
                break;
            case QOEndFunctionKey:
                list->highlightRow(count - 1);
                break;
            case QOCarriageReturnCharacter:
            case QOEnterCharacter:
                if (lit >= 0) return {lit, Choice::Return};
                return {};
            case QOTabCharacter:
                if (lit >= 0) return {lit, Choice::Tab};
                return {};
            default:
                // Any other key closes the list and is typed where it was going.
                QOApp->postEvent_atStart(event, true);
                return {};
            }
            break;
        }
        default:
            break;
        }
    }
    return {};
}

} // namespace

namespace QOCompletionList {

Result Run(QOArray* names, long initial, QORect anchor, QOWindow* window, double minimumWidth) {
    // Checking gOpenList also covers a call made from inside the running loop, where a second list
    // would overwrite the state of the first.
    if (gOpenList || !names || names->count() == 0) return {};
    const long count = static_cast<long>(names->count());
    if (!QOMenuTracking::OpensOnScreen()) {
        const long index = gIndexToChoose;
        // Cleared before the range check, so an index too large for this list is used up as well
        // and cannot affect a later run.
        gIndexToChoose = -1;
        if (index >= 0 && index < count) return {index, Choice::Return};
        return {};
    }
    QOStrong<QOArray> keepNames(names);
    auto list = QOStrong<QOCompletionListWindow>::Adopt(
        (new QOCompletionListWindow)->initWithNames_minimumWidth(names, minimumWidth));
    const QOSize size = list->frame().size;
    // Screen y grows upwards and a frame starts at its bottom, so the height is subtracted to put
    // the list's top at the anchor's bottom edge. An anchor at y = 500 and a list 182 high give an
    // origin of 318.
    list->setFrame_display({{anchor.origin.x, anchor.origin.y - size.height}, size}, false);
    list->_setSurfacePlacement(QOSurfacePlacement::Constrained, QOSurfaceEdge::MinY);
    // Done after the window has its size, since scrolling the row into sight depends on it. An
    // initial of 50 in a list of 3 lights row 2; any negative value lights none.
    list->highlightRow(std::clamp<long>(initial, -1, count - 1));
    // A sheet is drawn inside its parent: the list is a child of the window it is drawn in.
    QOWindow* parent = window;
    while (parent && parent->isSheet())
        parent = parent->sheetParent();
    // The loop handles events for as long as the list is up, so the parent is held until the list
    // has been removed from it.
    QOStrong<QOWindow> keepParent(parent);
    if (parent)
        parent->addChildWindow_ordered(list.get(), QOWindowAbove);
    else
        list->orderFront(nullptr);
    gOpenList = list.get();
    gCancelled = false;
    Result result;
    // A list the window system could not show is not tracked: it would take the keys unseen.
    if (QOBackend::Current()->surfaceIsShown(list.get())) result = Track(list.get());
    // Cleared before the window is taken down, so IsOpen answers false and Cancel does nothing
    // from here on.
    gOpenList = nullptr;
    gCancelled = false;
    if (parent) parent->removeChildWindow(list.get());
    list->orderOut(nullptr);
    return result;
}

bool IsOpen() {
    return gOpenList != nullptr;
}

// Does not close the window itself: it stops the loop, and Run then cleans up on its way out.
// Repeated calls post a single wake-up event.
void Cancel() {
    if (!gOpenList || gCancelled) return;
    gCancelled = true;
    Wake();
}

QOCompletionListWindow* _OpenWindow() {
    return gOpenList;
}

void _setIndexToChooseOnNextRun(long index) {
    gIndexToChoose = index;
}

} // namespace QOCompletionList
