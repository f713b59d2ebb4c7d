/*
 * Runs a small text box that grows with its text inside a borderless panel, from opening to commit
 * or cancel. The text view owns the panel, the panel's content view holds a scroll view, and the
 * scroll view's document is the text view again. Size travels outwards through frame-change
 * notifications: the text view fits its text, the scroll view takes that size up to the largest
 * frame, and the panel wraps the scroll view. Position comes from laying the box's baseline on the
 * given one. The controller must be set before configureSTFWindow(), which must run before
 * startEditing(); stopEditing() undoes both links.
 */
#include "Shared/Tavin/RV_TShrinkToFitTextView.h"

#include "Operations/RV_TFileSystemOperation.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOValue.h"
#include "Platform/Toolkit/QOAccessibility.h"
#include "Platform/Toolkit/QOApplication.h"
#include "Platform/Toolkit/QOClipView.h"
#include "Platform/Toolkit/QOControlSupport.h"
#include "Platform/Toolkit/QOMenuItem.h"
#include "Platform/Toolkit/QOParagraphStyle.h"
#include "Platform/Toolkit/QOScroller.h"
#include "Platform/Toolkit/QOTextContainer.h"
#include "Platform/Toolkit/QOTextStorage.h"
#include "Platform/Toolkit/QOUndoManager.h"
#include "Shared/Tavin/GSSymbols.h"
#include "Shared/Tavin/RV_TShrinkToFitController.h"
#include "Shared/Tavin/RV_TTextControls.h"
#include "Shared/Tavin/TAttributedStringUtils.h"
#include "Shared/Tavin/TViewUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// Halves away from zero.
double RoundHalfAway(double v) {
    return std::round(v);
}

// The two IgnoringFieldEditor commands are in the list because they would otherwise put a real
// newline or tab into the name.
bool IsCommitCommand(QOSel selector) {
    static const QOSel commands[] = {
        QOSel("insertNewline:"),
        QOSel("insertNewlineIgnoringFieldEditor:"),
        QOSel("insertLineBreak:"),
        QOSel("insertTab:"),
        QOSel("insertBacktab:"),
        QOSel("insertTabIgnoringFieldEditor:"),
        QOSel("insertParagraphSeparator:"),
        QOSel("insertContainerBreak:"),
    };
    return std::find(std::begin(commands), std::end(commands), selector) != std::end(commands);
}

} // namespace

// -- RV_TShrinkToFitTextView ----------------------------------------------------------------------

QO_DEFINE_CLASS(RV_TShrinkToFitTextView, RV_TTextView)
QO_END_CLASS

RV_TShrinkToFitTextView::~RV_TShrinkToFitTextView() {
    setDelegate(nullptr);
}

RV_TShrinkToFitTextView* RV_TShrinkToFitTextView::init() {
    if (!RV_TTextView::initWithFrame(QORect{{0, 0}, {3, 11}})) return nullptr;
    TQORef<RV_TShrinkToFitLayoutManager> manager = AdoptQORef(static_cast<RV_TShrinkToFitLayoutManager*>(
        static_cast<QOLayoutManager*>(new RV_TShrinkToFitLayoutManager)->init()));
    // The box's own layout manager goes in first, so that the selection rectangles come from it.
    textContainer()->replaceLayoutManager(manager.get());
    // With tracking off, the container keeps the size that setMaxSize() gives it. If it followed
    // the view, the text would wrap at the box's present width and the box could not grow with the
    // typing.
    textContainer()->setWidthTracksTextView(false);
    textContainer()->setHeightTracksTextView(false);
    textContainer()->setLineFragmentPadding(1);
    setHorizontallyResizable(true);
    setVerticallyResizable(true);
    setFieldEditor(true);
    setAllowsUndo(true);
    setEditable(true);
    setSelectable(true);
    setRichText(false);
    setUsesRolloverButtonForSelection(false);
    setImportsGraphics(false);
    setUsesFontPanel(false);
    setUsesRuler(false);
    setAutomaticTextCompletionEnabled(false);
    setWantsLayer(true);
    // The argument is ignored; the call sets the height of one line. It must come before
    // setMaxGlobalFrame_andGlobalBaseline(), which multiplies that height by _maxNumLines.
    setMinSize(QOSize{});
    _maxNumLines = 3;
    setMaxGlobalFrame_andGlobalBaseline(QORect{{0, 0}, {10000, 10000}}, calcGlobalBaselineFromTop());
    return this;
}

// Gives a plain pointer without a reference. The methods here that call the controller hold it
// through LockRef() instead, since a callback may release it.
RV_TShrinkToFitController* RV_TShrinkToFitTextView::stfController() const {
    return static_cast<RV_TShrinkToFitController*>(_weakSTFController.Lock());
}

void RV_TShrinkToFitTextView::setStfController(RV_TShrinkToFitController* controller) {
    _weakSTFController = TQOWeakPtr<QOObject>(controller);
}

RV_TShrinkToFitWindow* RV_TShrinkToFitTextView::stfWindow() const {
    return static_cast<RV_TShrinkToFitWindow*>(_stfWindow.get());
}

void RV_TShrinkToFitTextView::setTextGrowsUpwards(bool flag) {
    if (flag == _textGrowsUpwards) return;
    _textGrowsUpwards = flag;
    // The stored frame goes through the setter again, because which edge stays fixed depends on
    // this flag.
    setMaxGlobalFrame_andGlobalBaseline(_maxGlobalFrame, _srcGlobalBaseline);
}

void RV_TShrinkToFitTextView::setMaxNumLines(long lines) {
    if (lines == _maxNumLines) return;
    _maxNumLines = lines;
    // The stored frame is already cut to the old line count, but its fixed edge is kept. With
    // lines of 16, a frame at y 452 and height 48 (top 500) becomes y 420 and height 80 for five
    // lines, still with its top at 500.
    setMaxGlobalFrame_andGlobalBaseline(_maxGlobalFrame, _srcGlobalBaseline);
}

void RV_TShrinkToFitTextView::configureSTFWindow() {
    // This closes an ownership ring: text view, panel, content view, scroll view, text view.
    // stopEditing() breaks it by clearing _stfWindow.
    _stfWindow = AdoptQORef((new RV_TShrinkToFitWindow)->initWithSTFTextView(this));
    // As the panel's delegate the controller hears of lost key status. It is looked up only here,
    // so a controller set later would not become the delegate.
    TQORef<QOObject> held = _weakSTFController.LockRef();
    if (auto* controller = static_cast<RV_TShrinkToFitController*>(held.get()))
        _stfWindow->setDelegate(controller);
}

void RV_TShrinkToFitTextView::startEditing() {
    TQORef<QOObject> held = _weakSTFController.LockRef();
    auto* controller = static_cast<RV_TShrinkToFitController*>(held.get());
    // A box already on screen is left alone, so a repeated start does not ask the controller
    // again.
    if (!controller || !_stfWindow || _stfWindow->isVisible()) return;
    if (controller->shrinkToFitTextViewAboutToOpen()) {
        if (QOWindow* parent = _parentWindow.get()) {
            // The panel takes the parent's level before it is attached, so that it is not left
            // beneath a parent at a raised level.
            _stfWindow->setLevel(parent->level());
            parent->addChildWindow_ordered(_stfWindow.get(), QOWindowAbove);
        }
        _stfWindow->makeKeyAndOrderFront(nullptr);
        QOAccessibilityPostNotification(this, QOAccessibilityCreatedNotification);
        return;
    }
    // On a refusal the controller hears of the closing first, then the operation is cancelled.
    // Dropping the controller afterwards means that a later start or stop reports nothing to it.
    controller->shrinkToFitTextViewAboutToClose();
    if (RV_TRenameOperation* op = controller->renameOp()) op->cancelOperation();
    _weakSTFController = TQOWeakPtr<QOObject>();
}

void RV_TShrinkToFitTextView::stopEditing(bool cancel) {
    // A nested call ends here. If the panel loses key status while the callbacks below run, the
    // controller asks for a commit again, and without this test the name could be delivered twice.
    if (!_stfWindow) return;
    // Cleared first, so that isEditing is false while the controller hears of it. The panel may
    // be in the middle of its own event: it stays until the current pool drains.
    QOPanel* panel = Autorelease(Retain(_stfWindow.get()));
    _stfWindow = nullptr;
    // The callbacks may make the controller drop its reference to this view, so the view holds
    // itself until the method returns.
    TQORef<RV_TShrinkToFitTextView> keep(this);
    TQORef<QOObject> held = _weakSTFController.LockRef();
    if (auto* controller = static_cast<RV_TShrinkToFitController*>(held.get())) {
        bool committed = false;
        QOString* text = string();
        if (!cancel && text && text->length()) {
            // The delegate gets a copy, because the view's own string changes with its text
            // storage.
            TQORef<QOString> name = AdoptQORef(text->copyString());
            controller->shrinkToFitTextViewEditingComplete(name.get());
            committed = true;
        }
        controller->shrinkToFitTextViewAboutToClose();
        // An empty text with cancel false also ends here, as a cancel: committed is set only after
        // a non-empty name was delivered.
        if (!committed)
            if (RV_TRenameOperation* op = controller->renameOp()) op->cancelOperation();
        _weakSTFController = TQOWeakPtr<QOObject>();
    }
    if (QOWindow* parent = _parentWindow.get()) parent->removeChildWindow(panel);
    // The delegate goes before the panel is ordered out, so the loss of key status caused here
    // does not reach the controller.
    panel->setDelegate(nullptr);
    panel->orderOut(nullptr);
    panel->close();
    QOAccessibilityPostNotification(this, QOAccessibilityUIElementDestroyedNotification);
}

void RV_TShrinkToFitTextView::setString(QOString* string) {
    // Text over the limit is ignored as a whole, not cut: with a limit of 255, a string of 256
    // units leaves the old text in place.
    if (string && string->length() > _maxUniChars) return;
    RV_TTextView::setString(string);
    configureAttributes();
    sizeToFit();
}

// Runs after each edit by the user. The language tag comes before the sizing, so that the box is
// measured with its final attributes.
void RV_TShrinkToFitTextView::didChangeText() {
    RV_TTextView::didChangeText();
    configureAttributes();
    sizeToFit();
}

void RV_TShrinkToFitTextView::configureAttributes() {
    QOTextStorage* storage = textStorage();
    // Asking for an attribute at index 0 of an empty storage would be out of range.
    if (!storage || !storage->length()) return;
    const QORange whole{0, storage->length()};
    // Already tagged throughout (typed text carries the tag in the typing attributes): an edit of
    // the storage would only lay the text out once more.
    QORange tagged{0, 0};
    // The search returns the longest run from index 0 with the same value. If 3 untagged units
    // follow 7 tagged ones, the run is 7 of 10 and the whole text is tagged again.
    auto* language = QOAsKind<QOString>(
        storage->attribute_atIndex_longestEffectiveRange_inRange(QOLanguageAttributeName, 0, &tagged, whole));
    if (language && language->isEqualToString(kPOSIXLocaleIdentifier) && tagged.length == whole.length)
        return;
    storage->addAttribute_value_range(QOLanguageAttributeName, kPOSIXLocaleIdentifier, whole);
    QODictionary* typing = typingAttributes();
    // A language already present in the typing attributes is kept; otherwise the tag is added, so
    // that the next typed characters carry it and the early return above applies.
    if (typing && !typing->objectForKey(QOLanguageAttributeName)) {
        TQORef<QOMutableDictionary> withLanguage =
            AdoptQORef(static_cast<QOMutableDictionary*>(typing->mutableCopy()));
        withLanguage->setObject_forKey(kPOSIXLocaleIdentifier, QOLanguageAttributeName);
        setTypingAttributes(withLanguage.get());
    }
}

bool RV_TShrinkToFitTextView::shouldChangeTextInRange_replacementString(QORange range,
                                                                        QOString* replacement) {
    QOString* text = string();
    const size_t n = text ? text->length() : 0;
    // Location and length are clamped to the text, so the unsigned subtractions cannot wrap.
    const size_t location = std::min<size_t>(range.location, n);
    const size_t replaced = std::min<size_t>(range.length, n - location);
    // A null replacement means that only attributes change, so the length stays as it is.
    // Replacing 3 of 250 units with 9 gives 256, which a limit of 255 refuses.
    const size_t resulting = n - (replacement ? replaced : 0) + (replacement ? replacement->length() : 0);
    // The length is tested first, so the base class is not asked about a change that is too long.
    // A refusal by either one beeps.
    if (resulting <= _maxUniChars &&
        RV_TTextView::shouldChangeTextInRange_replacementString(range, replacement))
        return true;
    QOApp->beep();
    return false;
}

void RV_TShrinkToFitTextView::doCommandBySelector(QOSel selector) {
    if (IsCommitCommand(selector)) {
        stopEditing(false);
        return;
    }
    if (selector == QOSel("cancelOperation:")) {
        stopEditing(true);
        return;
    }
    RV_TTextView::doCommandBySelector(selector);
}

void RV_TShrinkToFitTextView::setFont(QOFont* font) {
    RV_TTextView::setFont(font);
    // Recomputes the line height for the new font. The next call derives the largest height from
    // it, so the order matters.
    setMinSize(minSize());
    setMaxGlobalFrame_andGlobalBaseline(_maxGlobalFrame, _srcGlobalBaseline);
}

// The size passed in is not used: the minimum is kSTFMinWidth by one line of the current font, or
// height 0 without a layout manager.
void RV_TShrinkToFitTextView::setMinSize(QOSize) {
    QOLayoutManager* manager = layoutManager();
    const double lineHeight = manager ? manager->defaultLineHeightForFont(font()) : 0;
    RV_TTextView::setMinSize(QOSize{kSTFMinWidth, lineHeight});
}

void RV_TShrinkToFitTextView::setMaxSize(QOSize size) {
    // The height is not limited to the visible lines. Text beyond them is still laid out, and the
    // scroll view cuts what is shown.
    const QOSize clamped{std::clamp(size.width, kSTFMinWidth, kSTFMaxWidth), kSTFMaxWidth};
    RV_TTextView::setMaxSize(clamped);
    if (QOTextContainer* container = textContainer()) container->setSize(clamped);
}

void RV_TShrinkToFitTextView::setConstrainedFrameSize(QOSize size) {
    // Rounds up, so that the view is not narrower than its text: 57.2 becomes 58.
    size.width = std::ceil(size.width);
    RV_TTextView::setConstrainedFrameSize(size);
}

// Reduces the given frame to _maxNumLines lines, then either moves the open panel or fits the text
// anew. A frame without width or height is ignored along with its baseline, and the previous
// values stay.
void RV_TShrinkToFitTextView::setMaxGlobalFrame_andGlobalBaseline(QORect frame, double baseline) {
    if (frame.size.width == 0 || frame.size.height == 0) return;
    const bool baselineMoved = baseline != _srcGlobalBaseline;
    _srcGlobalBaseline = baseline;
    const double lineHeight = ConvertSizeToScreen(this, minSize()).height;
    const double height = std::ceil(static_cast<double>(_maxNumLines) * lineHeight);
    const double width = std::clamp(frame.size.width, kSTFMinWidth, kSTFMaxWidth);
    // Screen y runs upwards. For a frame at y 100 with height 400 and three lines of 16, the
    // result is y 452, which keeps the top at 500; when the text grows upwards, y stays 100 and
    // the bottom is kept.
    const double y = _textGrowsUpwards ? frame.origin.y : frame.origin.y + frame.size.height - height;
    const QORect old = _maxGlobalFrame;
    _maxGlobalFrame = QORect{{frame.origin.x, y}, {width, height}};
    const bool sameSize = old.size.width == width && old.size.height == height;
    const bool moved = old.origin.x != frame.origin.x || old.origin.y != y || baselineMoved;
    // A pure move, as when a table scrolls, needs no new layout, so only the panel's origin
    // changes.
    if (sameSize && moved && _stfWindow) {
        stfWindow()->setFrameOrigin(stfWindow()->calcGlobalFrame().origin);
        return;
    }
    setMaxSize(ConvertSizeFromScreen(this, _maxGlobalFrame.size));
    sizeToFit();
}

// Gives the y of the baseline that is matched to the title: the last line's when the text grows
// upwards, otherwise the first line's. The result is in screen coordinates inside a window and in
// the view's own coordinates without one, as during init().
double RV_TShrinkToFitTextView::calcGlobalBaselineFromTop() {
    double value = 0;
    QOString* text = string();
    // Without text there is no character to measure, so the view's font supplies the baseline.
    if (!text || !text->length())
        value = BaselineToTop(font()) + textContainerOrigin().y;
    else if (_textGrowsUpwards)
        value = FlipPoint(this, QOPoint{1, LastBaselineOffsetFromBottom(this)}).y;
    else
        value = FirstBaselineOffsetFromTop(this);
    // Cancels the scroll offset. With the text scrolled by 16, a baseline at 12 is converted as
    // 28, which lies on screen where 12 lay before scrolling; otherwise the panel would drift as
    // its text scrolls.
    if (QOScrollView* scroll = enclosingScrollView())
        if (QOClipView* clip = scroll->contentView()) value += clip->bounds().origin.y;
    if (window()) return ConvertPointToScreen(this, QOPoint{1, value}).y;
    return value;
}

RV_TShrinkToFitTextView::LineAndBaseline
RV_TShrinkToFitTextView::lineFragmentAndBaselineForCharAtIndex(size_t index) {
    LineAndBaseline answer;
    QOLayoutManager* manager = layoutManager();
    if (!manager) return answer;
    QORect rect = manager->lineFragmentRectForGlyphAtIndex_effectiveRange(index, nullptr);
    const QOPoint origin = textContainerOrigin();
    rect.origin.x -= origin.x;
    rect.origin.y -= origin.y;
    // With no line height from the glyph, as in an empty text, the extra line fragment supplies
    // one.
    if (rect.size.height == 0) rect.size.height = manager->extraLineFragmentRect().size.height;
    answer.lineFragment = rect;
    // Prefers the font at the index, which can differ from the view's font; an empty storage has
    // none to ask for.
    QOFont* characterFont =
        textStorage() && textStorage()->length() ? FontFromAttributedString(textStorage(), index) : nullptr;
    answer.baselineOffset = manager->defaultBaselineOffsetForFont(characterFont ? characterFont : font());
    return answer;
}

double RV_TShrinkToFitTextView::firstBaselineOffsetFromTop() const {
    auto* self = const_cast<RV_TShrinkToFitTextView*>(this);
    const LineAndBaseline line = self->lineFragmentAndBaselineForCharAtIndex(0);
    return line.lineFragment.origin.y + line.baselineOffset;
}

double RV_TShrinkToFitTextView::lastBaselineOffsetFromBottom() const {
    auto* self = const_cast<RV_TShrinkToFitTextView*>(this);
    QOString* text = string();
    // Keeps the index at 0 for an empty text, where length minus 1 would wrap.
    const size_t last = text && text->length() ? text->length() - 1 : 0;
    const LineAndBaseline line = self->lineFragmentAndBaselineForCharAtIndex(last);
    // Distance from the baseline down to the bottom of the last line: a height of 16 with a
    // baseline offset of 12 gives 4.
    return line.lineFragment.size.height - line.baselineOffset;
}

// Presents the box to assistive software as an enabled text field, although it is built on a text
// view.
QOObject* RV_TShrinkToFitTextView::accessibilityAttributeValue(QOString* attribute) const {
    if (attribute && attribute->isEqualToString(QOAccessibilityRoleAttribute))
        return QOAccessibilityTextFieldRole;
    if (attribute && attribute->isEqualToString(QOAccessibilityEnabledAttribute))
        return QONumber::numberWithBool(true);
    if (attribute && attribute->isEqualToString(QOAccessibilityIdentifierAttribute))
        return QOSTR("ShrinkToFit Text Field");
    return RV_TTextView::accessibilityAttributeValue(attribute);
}

// -- RV_TShrinkToFitWindow ------------------------------------------------------------------------

QO_DEFINE_CLASS(RV_TShrinkToFitWindow, QOPanel)
QO_END_CLASS

RV_TShrinkToFitWindow* RV_TShrinkToFitWindow::initWithSTFTextView(RV_TShrinkToFitTextView* textView) {
    const QORect content = textView ? textView->maxGlobalFrame() : QORect{};
    if (!QOPanel::initWithContentRect_styleMask_backing_defer(content, QOWindowStyleMaskBorderless,
                                                              QOBackingStoreBuffered, true))
        return nullptr;
    contentView()->setWantsLayer(true);
    // Both weak pointers must be set before the panel is first sized, since calcGlobalFrame()
    // keeps the current frame while either is missing.
    setStfTextView(textView);
    TQORef<RV_TShrinkToFitScrollView> scroll =
        AdoptQORef((new RV_TShrinkToFitScrollView)->initWithSTFTextView(textView));
    scroll->setWantsLayer(true);
    setStfScrollView(scroll.get());
    contentView()->addSubview(scroll.get());
    setHasShadow(false);
    setHidesOnDeactivate(false);
    setOpaque(false);
    setBackgroundColor(QOColor::clearColor());

    // The observers belong to the panel, so a strong capture would keep the panel alive through
    // its own callbacks.
    TQOWeakPtr<RV_TShrinkToFitWindow> weakSelf(this);
    auto resize = [weakSelf] {
        if (TQORef<RV_TShrinkToFitWindow> self = weakSelf.LockRef()) self->sizeToFit();
    };
    _stfScrollViewFrameChangedObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>(resize)),
        TString(QOViewFrameDidChangeNotification), scroll.get());
    _stfScrollViewPreferredScrollerStyleDidChangeObserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>(resize)),
        TString(QOPreferredScrollerStyleDidChangeNotification), scroll.get());
    // Leaves room for the focus ring, which is drawn outside the scroll view. calcGlobalFrame()
    // widens the panel by the same amount, so the two must agree. Coming after the observers, this
    // move also gives the panel its first fitted frame.
    scroll->setFrameOrigin(QOPoint{kSTFFocusRingThickness, kSTFFocusRingThickness});
    makeFirstResponder(textView);
    return this;
}

RV_TShrinkToFitScrollView* RV_TShrinkToFitWindow::stfScrollView() const {
    return _weakStfScrollView.Lock();
}

void RV_TShrinkToFitWindow::setStfScrollView(RV_TShrinkToFitScrollView* view) {
    _weakStfScrollView = TQOWeakPtr<RV_TShrinkToFitScrollView>(view);
}

RV_TShrinkToFitTextView* RV_TShrinkToFitWindow::stfTextView() const {
    return _weakStfTextView.Lock();
}

void RV_TShrinkToFitWindow::setStfTextView(RV_TShrinkToFitTextView* view) {
    _weakStfTextView = TQOWeakPtr<RV_TShrinkToFitTextView>(view);
}

void RV_TShrinkToFitWindow::sizeToFit() {
    setFrame_display(calcGlobalFrame(), true);
}

// Computes the panel's screen frame from the scroll view's present size, the alignment within the
// largest frame and the wanted baseline.
QORect RV_TShrinkToFitWindow::calcGlobalFrame() {
    TQORef<RV_TShrinkToFitTextView> text = _weakStfTextView.LockRef();
    TQORef<RV_TShrinkToFitScrollView> scroll = _weakStfScrollView.LockRef();
    if (!text || !scroll) return frame();
    long alignment = text->alignment();
    // Natural alignment is resolved to an edge first, through the text's writing direction or, if
    // that is natural too, the default one.
    if (alignment == kQOTextAlignmentNatural) {
        long direction = text->baseWritingDirection();
        if (direction == QOWritingDirectionNatural)
            direction = QOParagraphStyle::defaultWritingDirectionForLanguage(nullptr);
        alignment = direction == QOWritingDirectionRightToLeft ? kQOTextAlignmentRight : kQOTextAlignmentLeft;
    }
    QORect r = ConvertRectToScreen(scroll.get(), scroll->bounds());
    const QORect m = text->maxGlobalFrame();
    // For a largest frame at x 100 with width 300 and a box 120 wide, left gives 100, right 280
    // and centre 190.
    double x = m.origin.x;
    if (alignment == kQOTextAlignmentRight)
        x = m.origin.x + m.size.width - r.size.width;
    else if (alignment == kQOTextAlignmentCenter)
        x = m.origin.x + RoundHalfAway((m.size.width - r.size.width) * 0.5);
    double b = text->calcGlobalBaselineFromTop();
    // Allows for the part of the text that does not fit in the scroll view; the term is 0 when all
    // of it shows.
    if (text->textGrowsUpwards()) b += text->bounds().size.height - r.size.height;
    // Shifts the box by the distance between the two baselines: wanted 500, present 480 and a box
    // at y 470 give 490.
    const double y = RoundHalfAway(text->srcGlobalBaseline() - b + r.origin.y);
    r.origin = QOPoint{x, y};
    const double ring = kSTFFocusRingThickness;
    return QORect{{r.origin.x - ring, r.origin.y - ring},
                  {r.size.width + 2 * ring, r.size.height + 2 * ring}};
}

// Undo stays enabled when only the parent window can undo, since undo() passes the command on to
// it. Other items get the panel's own answer.
bool RV_TShrinkToFitWindow::validateMenuItem(QOMenuItem* item) {
    const bool own = QOPanel::validateMenuItem(item);
    if (!item || !(item->action() == QOSel("undo:")) || own) return own;
    RV_TShrinkToFitTextView* text = stfTextView();
    QOWindow* parent = text ? text->parentWindow() : nullptr;
    return parent ? parent->validateMenuItem(item) : false;
}

void RV_TShrinkToFitWindow::undo(QOObject* sender) {
    QOUndoManager* manager = undoManager();
    if (manager && manager->canUndo()) {
        QOPanel::undo(sender);
        return;
    }
    // The references are taken before stopEditing(), whose callbacks may release the text view or
    // the parent. The edit is cancelled first, then the parent performs the undo.
    TQORef<RV_TShrinkToFitTextView> text = _weakStfTextView.LockRef();
    TQORef<QOWindow> parent(text ? text->parentWindow() : nullptr);
    if (text) text->stopEditing(true);
    if (parent)
        parent->undo(sender);
    else
        QOPanel::undo(sender);
}

// -- RV_TShrinkToFitScrollView --------------------------------------------------------------------

QO_DEFINE_CLASS(RV_TShrinkToFitScrollView, RV_TScrollView)
QO_END_CLASS

RV_TShrinkToFitScrollView* RV_TShrinkToFitScrollView::initWithSTFTextView(RV_TShrinkToFitTextView* textView) {
    if (!RV_TScrollView::initWithFrame(textView ? textView->bounds() : QORect{})) return nullptr;
    if (!textView) return this;
    setDocumentView(textView);
    TQOWeakPtr<RV_TShrinkToFitScrollView> weakSelf(this);
    // First link of the sizing chain: a new text view frame resizes this view, and that in turn
    // resizes the panel.
    _stfTextViewFrameChangedObvserver.StartObservingPriv(
        TNotificationCenterObserver::CreateObserverGlue(rstd::unique_function<void()>([weakSelf] {
            if (TQORef<RV_TShrinkToFitScrollView> self = weakSelf.LockRef()) self->sizeToFit();
        })),
        TString(QOViewFrameDidChangeNotification), textView);
    return this;
}

void RV_TShrinkToFitScrollView::initCommon() {
    RV_TScrollView::initCommon();
    setBorderType(QONoBorder);
    setHasHorizontalScroller(false);
    setHasVerticalScroller(true);
    setAutohidesScrollers(true);
    setControlSize(kQOControlSizeMini);
    setFocusRingType(QOFocusRingTypeExterior);
}

void RV_TShrinkToFitScrollView::viewDidMoveToWindow() {
    RV_TScrollView::viewDidMoveToWindow();
    // The largest size is in screen units, and its conversion depends on the window, so it is
    // worked out again here.
    sizeToFit();
}

void RV_TShrinkToFitScrollView::sizeToFit() {
    auto* text = qo_cast<RV_TShrinkToFitTextView>(documentView());
    if (!text) return;
    const QOSize m = ConvertSizeFromScreen(text, text->maxGlobalFrame().size);
    const QOSize t = text->frame().size;
    double width = std::min(m.width, t.width);
    // A legacy scroller takes width away from the text, so the box is widened by it, but only when
    // the text is too tall. Text of 120 by 64 in a largest size of 300 by 48 gives 120 plus the
    // scroller's width, by 48. Overlay scrollers float above the text and add nothing.
    if (hasVerticalScroller() && t.height > m.height && scrollerStyle() == QOScrollerStyleLegacy) {
        const QOControlSize size =
            verticalScroller() ? verticalScroller()->controlSize() : kQOControlSizeMini;
        width += QOScroller::scrollerWidthForControlSize_scrollerStyle(size, QOScrollerStyleLegacy);
    }
    const QOSize wanted{width, std::min(m.height, t.height)};
    // An unchanged size is not set again, which spares the panel a needless resize.
    if (wanted.width != frame().size.width || wanted.height != frame().size.height) setFrameSize(wanted);
}

// -- RV_TShrinkToFitLayoutManager -----------------------------------------------------------------

QO_DEFINE_CLASS(RV_TShrinkToFitLayoutManager, QOLayoutManager)
QO_END_CLASS

QORect AdjustSTFSelectionRect(QORect rect, double padding, double containerWidth, double originX,
                              QORect viewBounds) {
    // Stretches a selection rectangle over the line padding to the edge it nearly touches. An
    // empty rectangle is returned unchanged.
    if (rect.size.width <= 0) return rect;
    double x = rect.origin.x, w = rect.size.width;
    const double right = x + w;
    // Start of the line: with padding 1, x 1 and width 50 become x 0 and width 51, and the right
    // edge stays at 51.
    if (std::floor(x) <= padding) {
        x = 0;
        w = right;
    } else if (std::floor(originX + x) <= padding + viewBounds.origin.x) {
        // Left edge of the visible part: with origin 0, padding 1 and a view starting at 30, x 31
        // moves to 30 and the width grows by 1.
        x = viewBounds.origin.x - originX;
        w = right - x;
    }
    const double r = x + w;
    // The container's edge is tested before the view's. For a container 200 wide and a view from 0
    // to 100, x 20 and width 79 end at 99; with the padding that reaches 100, so the width becomes
    // 80.
    if (std::ceil(padding + r) >= containerWidth)
        w = containerWidth - x;
    else if (std::ceil(r + originX + padding) >= viewBounds.origin.x + viewBounds.size.width)
        w = viewBounds.origin.x + viewBounds.size.width - originX - x;
    rect.origin.x = x;
    rect.size.width = w;
    return rect;
}

const QORect* RV_TShrinkToFitLayoutManager::
    rectArrayForCharacterRange_withinSelectedCharacterRange_inTextContainer_rectCount(
        QORange characterRange, QORange selectedCharacterRange, QOTextContainer* container,
        QOUInteger* rectCount) {
    // A local count is needed for the copy below, as the caller may pass a null rectCount.
    QOUInteger count = 0;
    const QORect* rects =
        QOLayoutManager::rectArrayForCharacterRange_withinSelectedCharacterRange_inTextContainer_rectCount(
            characterRange, selectedCharacterRange, container, &count);
    if (rectCount) *rectCount = count;
    QOTextView* view = container ? container->textView() : nullptr;
    if (!view || !rects) return rects;
    // The base class's array is not altered; the adjusted copy lives in fRects. The returned
    // pointer is therefore good only until the next call refills it.
    fRects.assign(rects, rects + count);
    for (QORect& rect : fRects)
        rect = AdjustSTFSelectionRect(rect, container->lineFragmentPadding(), container->size().width,
                                      view->textContainerOrigin().x, view->bounds());
    return fRects.data();
}
