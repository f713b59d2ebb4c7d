// A host's delegate for the embeddable view's tests: it records every notice and question it
// receives, with whether the guts held the in-callback mark at that moment, and answers what the
// test sets. RVRecordingRovanViewDelegate implements every operation; RVQuietRovanViewDelegate
// none (a host that implements nothing).
#pragma once

#include "Browser/RVRovanViewGutsController.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Public/RVRovanView.h"
#include "Public/RVRovanViewDelegate.h"
#include "Shared/TRef.h"
#include "support/RunLoopSupport.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

class QOWindow;

namespace rovantest {

struct DelegateCall {
    std::string selector;
    std::string argument; // the URL's path, the bool as "1"/"0", or the file name
    bool marked = false;  // the guts' in-callback mark during the call
};

} // namespace rovantest

class RVRecordingRovanViewDelegate : public QOObject, public RVRovanViewDelegate {
    QO_CLASS(RVRecordingRovanViewDelegate, QOObject)
public:
    std::vector<rovantest::DelegateCall> calls;
    // Called inside each recorded call, after it is recorded (for nested sends and throws).
    std::function<void(const std::string& selector)> during;
    bool openSelectionAnswer = false;
    // Paths the one-argument select question refuses.
    std::set<std::string> unselectablePaths;

    std::vector<std::string> Selectors() const;
    size_t Count(const std::string& selector) const;

    void rovanViewDidFinishConfiguration(RVRovanView* view) override;
    void rovanView_didChangeToDirectoryURL(RVRovanView* view, QOURL* url) override;
    void rovanViewSelectionDidChange(RVRovanView* view) override;
    void rovanViewViewStyleChanged(RVRovanView* view) override;
    void rovanView_populationInProgress(RVRovanView* view, bool inProgress) override;
    void rovanView_clickedOnDisabledURL(RVRovanView* view, QOURL* url) override;
    void rovanView_hideExtension(RVRovanView* view, bool hide) override;
    void rovanView_configureForGotoWithFilename(RVRovanView* view, QOString* filename) override;
    void rovanViewCollapseSavePanel(RVRovanView* view) override;
    bool rovanViewOpenSelection(RVRovanView* view) override;
    bool rovanView_canSelectURL(RVRovanView* view, QOURL* url) override;

protected:
    ~RVRecordingRovanViewDelegate() override = default;

private:
    void Record(RVRovanView* view, const char* selector, std::string argument);
};

class RVQuietRovanViewDelegate : public QOObject, public RVRovanViewDelegate {
    QO_CLASS(RVQuietRovanViewDelegate, QOObject)
protected:
    ~RVQuietRovanViewDelegate() override = default;
};

namespace rovantest {
TQORef<RVRecordingRovanViewDelegate> MakeRecordingDelegate();
TQORef<RVQuietRovanViewDelegate> MakeQuietDelegate();
// A new embeddable view with the options (nil: none), owned by the test.
TQORef<RVRovanView> MakeRovanView(QODictionary* options, QORect frame = QORect{{0, 0}, {700, 450}});
// The host's window a test shows the view in: titled, resizable, 700 by 450 at (100, 100).
TQORef<QOWindow> MakeHostWindow();
// Whether the view answers the folder as its directory.
bool DirectoryIs(RVRovanView* view, const std::filesystem::path& folder);
// An autoreleased file URL of the path, and the paths of an array of URLs in its order.
QOURL* URLOf(const std::filesystem::path& path);
std::vector<std::string> PathsOf(QOArray* urls);
} // namespace rovantest
