// The host delegate of the embeddable view: the send rule (the delegate read anew, unanswered
// operations left to their defaults), the in-callback mark saved and put back around nested
// sends, a host that throws, the item records of the enable query and the reading of its answer.
#include "Browser/RVRovanViewDelegateSend.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOException.h"
#include "Platform/Object/QOValue.h"
#include "Shared/Casts.h"
#include "tests/Browser/RovanViewTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Selectors = std::vector<std::string>;
namespace Sel = RVRovanViewDelegateSelectors;

// Sends one notice by the rule, on the view's delegate, with `mark` as the in-callback mark.
bool SendSelectionNotice(RVRovanView* view, bool* mark) {
    return SendToRovanViewDelegate(
        view, mark, Sel::kSelectionDidChange, true,
        [](RVRovanViewDelegate& d, RVRovanView* v) { d.rovanViewSelectionDidChange(v); });
}

TEST(RovanViewDelegate, NestedMarkedSendsKeepTheMarkUntilTheOutermostEnds) {
    TQORef<RVRovanView> view = rovantest::MakeRovanView(nullptr);
    auto host = rovantest::MakeRecordingDelegate();
    view->setDelegate(host.get());
    host->calls.clear(); // the folder notice a new delegate gets at once
    bool mark = false;
    std::vector<bool> marks;
    host->during = [&](const std::string& selector) {
        marks.push_back(mark);
        if (selector == Sel::kDidChangeToDirectoryURL) {
            // The host reacts with a call that sends again, once marked and once not.
            SendSelectionNotice(view.get(), &mark);
            marks.push_back(mark);
            SendToRovanViewDelegate(
                view.get(), &mark, Sel::kHideExtension, false,
                [](RVRovanViewDelegate& d, RVRovanView* v) { d.rovanView_hideExtension(v, true); });
            marks.push_back(mark);
        }
    };
    EXPECT_TRUE(SendToRovanViewDelegate(
        view.get(), &mark, Sel::kDidChangeToDirectoryURL, true,
        [](RVRovanViewDelegate& d, RVRovanView* v) { d.rovanView_didChangeToDirectoryURL(v, nullptr); }));
    EXPECT_EQ(host->Selectors(),
              (Selectors{Sel::kDidChangeToDirectoryURL, Sel::kSelectionDidChange, Sel::kHideExtension}));
    // Outer, inner marked, after the inner, inside the unmarked one, after it: set throughout.
    EXPECT_EQ(marks, (std::vector<bool>{true, true, true, true, true}));
    EXPECT_FALSE(mark);

    // A mark already set by an outer caller stays set after an unmarked and a marked send.
    mark = true;
    host->during = nullptr;
    SendSelectionNotice(view.get(), &mark);
    EXPECT_TRUE(mark);
}

TEST(RovanViewDelegate, AThrowingHostIsStillToldTheNextNoticeAndTheMarkIsPutBack) {
    TQORef<RVRovanView> view = rovantest::MakeRovanView(nullptr);
    auto host = rovantest::MakeRecordingDelegate();
    view->setDelegate(host.get());
    struct Case {
        const char* what;
        std::function<void()> raise;
    } cases[] = {
        {"platform exception", [] { QOException::raise_reason("HostFailure", "thrown by the host"); }},
        {"std exception", [] { throw std::runtime_error("thrown by the host"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host->calls.clear();
        host->during = [&](const std::string& selector) {
            if (selector == Sel::kDidChangeToDirectoryURL) c.raise();
        };
        bool mark = false;
        EXPECT_FALSE(SendToRovanViewDelegate(
            view.get(), &mark, Sel::kDidChangeToDirectoryURL, true,
            [](RVRovanViewDelegate& d, RVRovanView* v) { d.rovanView_didChangeToDirectoryURL(v, nullptr); }));
        EXPECT_FALSE(mark);
        EXPECT_TRUE(SendSelectionNotice(view.get(), &mark));
        EXPECT_EQ(host->Selectors(), (Selectors{Sel::kDidChangeToDirectoryURL, Sel::kSelectionDidChange}));
    }
}

TEST(RovanViewDelegate, NothingIsSentWithoutADelegateOrToAHostThatImplementsNothing) {
    TQORef<RVRovanView> view = rovantest::MakeRovanView(nullptr);
    int sent = 0;
    auto send = [&](RVRovanViewDelegate&, RVRovanView*) { ++sent; };
    bool mark = false;
    EXPECT_FALSE(SendToRovanViewDelegate(nullptr, &mark, Sel::kOpenSelection, true, send));
    EXPECT_FALSE(SendToRovanViewDelegate(view.get(), &mark, Sel::kOpenSelection, true, send));

    auto quiet = rovantest::MakeQuietDelegate();
    view->setDelegate(quiet.get());
    for (const char* selector : {Sel::kDidChangeToDirectoryURL, Sel::kSelectionDidChange, Sel::kOpenSelection,
                                 Sel::kShouldEnableItems, Sel::kShouldEnableURL7, Sel::kCanSelectURL1,
                                 Sel::kAcceptsPreviewPanelControl}) {
        EXPECT_FALSE(RovanViewDelegateRespondsTo(view.get(), selector)) << selector;
        EXPECT_FALSE(SendToRovanViewDelegate(view.get(), &mark, selector, true, send)) << selector;
    }
    EXPECT_EQ(sent, 0);
    EXPECT_FALSE(mark);
    // The view's own question takes its default.
    EXPECT_TRUE(view->acceptsPreviewPanelControl(nullptr));

    // The delegate is read anew for each send: once it is gone, nothing is sent.
    {
        QOAutoreleasePool pool;
        auto host = rovantest::MakeRecordingDelegate();
        view->setDelegate(host.get());
        EXPECT_TRUE(SendSelectionNotice(view.get(), &mark));
    }
    EXPECT_EQ(view->delegate(), nullptr);
    EXPECT_FALSE(SendSelectionNotice(view.get(), &mark));
}

TEST(RovanViewDelegate, ItemRecordsHoldExactlyTheSixKeys) {
    TQORef<QOURL> url(QOURL::fileURLWithPath(QOSTR("/tmp/Report.pdf")));
    QODictionary* made =
        RVRovanViewItemRecord::copyRecord(url.get(), false, true, QOSTR("pdf"), 'PDF ', nullptr);
    TQORef<QODictionary> record(made);
    made->release();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->count(), 6u);
    EXPECT_EQ(record->objectForKey(QOSTR("url")), url.get());
    EXPECT_FALSE(qo_cast<QONumber>(record->objectForKey(QOSTR("cntr")))->boolValue());
    EXPECT_TRUE(qo_cast<QONumber>(record->objectForKey(QOSTR("pkg")))->boolValue());
    EXPECT_EQ(qo_cast<QOString>(record->objectForKey(QOSTR("ext")))->utf8(), "pdf");
    EXPECT_EQ(qo_cast<QONumber>(record->objectForKey(QOSTR("type")))->unsignedLongLongValue(),
              uint64_t('PDF '));
    // A missing type identifier or extension is the empty text.
    EXPECT_EQ(qo_cast<QOString>(record->objectForKey(QOSTR("uti")))->utf8(), "");
}

TEST(RovanViewDelegate, EnableAnswersAreReadOnePerRecordAndBoundsChecked) {
    auto T = QONumber::numberWithBool(true);
    auto F = QONumber::numberWithBool(false);
    using Answers = std::vector<std::optional<bool>>;
    struct Case {
        const char* what;
        QOArray* answers;
        size_t records;
        Answers expected;
    } cases[] = {
        {"one per record", QOArray::arrayWithObjects({T, F, T}), 3, {true, false, true}},
        {"short: the rest not known", QOArray::arrayWithObjects({F}), 3, {false, std::nullopt, std::nullopt}},
        {"extras ignored", QOArray::arrayWithObjects({T, T, F}), 1, {true}},
        {"nil answer", nullptr, 2, {std::nullopt, std::nullopt}},
        {"not a boolean",
         QOArray::arrayWithObjects({QOSTR("yes"), QONumber::numberWithLongLong(0)}),
         2,
         {std::nullopt, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RVRovanViewEnableAnswers::Read(c.answers, c.records), c.expected) << c.what;
    }
}

} // namespace
