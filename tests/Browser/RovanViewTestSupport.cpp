/*
 * Gives the view tests a host to talk to: delegates that log what the view sends, and builders and
 * comparers for views, windows and URLs. Each notice or question goes through Record, which
 * appends to the shared call log and then runs the test's hook, so a question's answer is read
 * after the hook has had its turn. The Make functions hand back objects whose sole counted
 * reference from creation belongs to the returned ref.
 */
#include "tests/Browser/RovanViewTestSupport.h"

#include "Platform/Object/QODictionary.h"
#include "tests/support/RunLoopSupport.h"
#include "Nodes/TNodeEvent.h"
#include "Platform/Toolkit/QOWindow.h"

QO_DEFINE_CLASS(RVRecordingRovanViewDelegate, QOObject)
QO_ADOPTS(RVRovanViewDelegate)
QO_METHOD(rovanViewDidFinishConfiguration, "rovanViewDidFinishConfiguration:")
QO_METHOD(rovanView_didChangeToDirectoryURL, "rovanView:didChangeToDirectoryURL:")
QO_METHOD(rovanViewSelectionDidChange, "rovanViewSelectionDidChange:")
QO_METHOD(rovanViewViewStyleChanged, "rovanViewViewStyleChanged:")
QO_METHOD(rovanView_populationInProgress, "rovanView:populationInProgress:")
QO_METHOD(rovanView_clickedOnDisabledURL, "rovanView:clickedOnDisabledURL:")
QO_METHOD(rovanView_hideExtension, "rovanView:hideExtension:")
QO_METHOD(rovanView_configureForGotoWithFilename, "rovanView:configureForGotoWithFilename:")
QO_METHOD(rovanViewCollapseSavePanel, "rovanViewCollapseSavePanel:")
QO_METHOD(rovanViewOpenSelection, "rovanViewOpenSelection:")
QO_METHOD(rovanView_canSelectURL, "rovanView:canSelectURL:")
QO_END_CLASS

QO_DEFINE_CLASS(RVQuietRovanViewDelegate, QOObject)
QO_ADOPTS(RVRovanViewDelegate)
QO_END_CLASS

namespace {
// A nil URL and a URL without a path both become "(nil)", so a log entry can tell them from an
// empty path.
std::string PathOf(QOURL* url) {
    QOString* path = url ? url->path() : nullptr;
    return path ? path->utf8() : std::string("(nil)");
}
} // namespace

std::vector<std::string> RVRecordingRovanViewDelegate::Selectors() const {
    std::vector<std::string> result;
    for (const auto& call : calls)
        result.push_back(call.selector);
    return result;
}

// The comparison adds 1 or 0 and is exact, so the selector must be given with its colons, as in
// "rovanView:hideExtension:".
size_t RVRecordingRovanViewDelegate::Count(const std::string& selector) const {
    size_t n = 0;
    for (const auto& call : calls)
        n += call.selector == selector;
    return n;
}

void RVRecordingRovanViewDelegate::Record(RVRovanView* view, const char* selector, std::string argument) {
    RVRovanViewGutsController* guts = view ? view->controller() : nullptr;
    // The mark is read before the hook runs, so nothing the hook does can alter it. The entry is
    // also stored first: a hook that throws leaves its call in the log, and calls nested inside
    // the hook come after the outer one. A nil view or nil guts records false.
    calls.push_back({selector, std::move(argument), guts && guts->inDelegateCallback()});
    // Calling an empty std::function throws, so a test that sets no hook must skip this.
    if (during) during(selector);
}

void RVRecordingRovanViewDelegate::rovanViewDidFinishConfiguration(RVRovanView* view) {
    Record(view, "rovanViewDidFinishConfiguration:", "");
}
void RVRecordingRovanViewDelegate::rovanView_didChangeToDirectoryURL(RVRovanView* view, QOURL* url) {
    Record(view, "rovanView:didChangeToDirectoryURL:", PathOf(url));
}
void RVRecordingRovanViewDelegate::rovanViewSelectionDidChange(RVRovanView* view) {
    Record(view, "rovanViewSelectionDidChange:", "");
}
void RVRecordingRovanViewDelegate::rovanViewViewStyleChanged(RVRovanView* view) {
    Record(view, "rovanViewViewStyleChanged:", "");
}
void RVRecordingRovanViewDelegate::rovanView_populationInProgress(RVRovanView* view, bool inProgress) {
    Record(view, "rovanView:populationInProgress:", inProgress ? "1" : "0");
}
void RVRecordingRovanViewDelegate::rovanView_clickedOnDisabledURL(RVRovanView* view, QOURL* url) {
    Record(view, "rovanView:clickedOnDisabledURL:", PathOf(url));
}
void RVRecordingRovanViewDelegate::rovanView_hideExtension(RVRovanView* view, bool hide) {
    Record(view, "rovanView:hideExtension:", hide ? "1" : "0");
}
void RVRecordingRovanViewDelegate::rovanView_configureForGotoWithFilename(RVRovanView* view,
                                                                          QOString* filename) {
    Record(view, "rovanView:configureForGotoWithFilename:", filename ? filename->utf8() : "(nil)");
}
void RVRecordingRovanViewDelegate::rovanViewCollapseSavePanel(RVRovanView* view) {
    Record(view, "rovanViewCollapseSavePanel:", "");
}
bool RVRecordingRovanViewDelegate::rovanViewOpenSelection(RVRovanView* view) {
    Record(view, "rovanViewOpenSelection:", "");
    // Read after Record, so the hook can still change the answer to the very call it is running
    // in.
    return openSelectionAnswer;
}
bool RVRecordingRovanViewDelegate::rovanView_canSelectURL(RVRovanView* view, QOURL* url) {
    const std::string path = PathOf(url);
    Record(view, "rovanView:canSelectURL:", path);
    // A refused path must match the URL's path character for character. A nil URL is looked up as
    // "(nil)" and can be selected unless the test lists that text.
    return unselectablePaths.count(path) == 0;
}

namespace rovantest {

TQORef<RVRecordingRovanViewDelegate> MakeRecordingDelegate() {
    auto* d = new RVRecordingRovanViewDelegate;
    TQORef<RVRecordingRovanViewDelegate> ref(d);
    // The ref holds a reference of its own, so the one from new is given up here; without this the
    // delegate would outlive the test.
    d->release();
    return ref;
}

TQORef<RVQuietRovanViewDelegate> MakeQuietDelegate() {
    auto* d = new RVQuietRovanViewDelegate;
    TQORef<RVQuietRovanViewDelegate> ref(d);
    d->release();
    return ref;
}

TQORef<RVRovanView> MakeRovanView(QODictionary* options, QORect frame) {
    auto* view = new RVRovanView;
    TQORef<RVRovanView> ref(view->initWithFrame_options(frame, options));
    view->release();
    return ref;
}

TQORef<QOWindow> MakeHostWindow() {
    // Adopting takes over the reference from new, so no release follows here, unlike in the
    // functions above.
    return AdoptQORef(static_cast<QOWindow*>(
        (new QOWindow)
            ->initWithContentRect_styleMask_backing_defer(QOMakeRect(100, 100, 700, 450),
                                                          QOWindowStyleMaskTitled | QOWindowStyleMaskResizable,
                                                          QOBackingStoreBuffered, false)));
}

bool DirectoryIs(RVRovanView* view, const std::filesystem::path& folder) {
    QOURL* url = view ? view->directoryURL() : nullptr;
    // This compares text, not files: the same folder reached through a symbolic link or written
    // with a trailing slash does not match. A nil view, URL or path answers false.
    return url && url->path() && url->path()->utf8() == folder.string();
}

QOURL* URLOf(const std::filesystem::path& path) {
    return QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str()));
}

std::vector<std::string> PathsOf(QOArray* urls) {
    std::vector<std::string> paths;
    // A nil array gives an empty list. The elements are cast unchecked, so the array must hold
    // URLs that have a path.
    for (QOUInteger i = 0; urls && i < urls->count(); ++i)
        paths.push_back(static_cast<QOURL*>(urls->objectAtIndex(i))->path()->utf8());
    return paths;
}

} // namespace rovantest
