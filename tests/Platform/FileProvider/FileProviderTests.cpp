// The storage-provider values: item decorations and the action controller's report to its
// delegate.
#include "Platform/FileProvider/SLItemDecoration.h"
#include "Platform/FileProvider/SLUIActionViewController.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOError.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Parts are read back through the accessors, then equality is tried against a decoration with
// equal parts, one with a single part changed and one with none.
TEST(FileProviderDecoration, KeepsItsPartsAndComparesByThem) {
    QOAutoreleasePool pool;
    QOMutableArray* labels = QOMutableArray::mutableArray();
    labels->addObject(QOSTR("Shared"));
    // The type comes from the accessor function here, while the later checks use
    // SLItemDecorationTypeBadge, so both spellings have to name equal text.
    SLItemDecoration* badge = SLItemDecoration::decorationWithType_imageType_labels(
        SL_ItemDecorationTypeBadge(), QOSTR("rovan.badge.shared"), labels);
    // Changing the caller's array later changes nothing in the decoration.
    labels->addObject(QOSTR("Later"));
    // This one asserts because the next line calls through the pointer.
    ASSERT_TRUE(badge->labels());
    EXPECT_EQ(badge->labels()->count(), 1u);
    EXPECT_TRUE(badge->type()->isEqual(SLItemDecorationTypeBadge));
    EXPECT_EQ(badge->imageType()->utf8(), "rovan.badge.shared");

    // Any part may be none.
    SLItemDecoration* bare = SLItemDecoration::decorationWithType_imageType_labels(nullptr, nullptr, nullptr);
    EXPECT_EQ(bare->type(), nullptr);
    EXPECT_EQ(bare->imageType(), nullptr);
    EXPECT_EQ(bare->labels(), nullptr);

    // The same parts are built from a run-time string and a separate array, so equality has to go
    // by content and not by pointer.
    SLItemDecoration* same = SLItemDecoration::decorationWithType_imageType_labels(
        SLItemDecorationTypeBadge, QOString::stringWithUTF8String("rovan.badge.shared"),
        QOArray::arrayWithObject(QOSTR("Shared")));
    // Image type and labels match the badge, which leaves the type as the one part that can make
    // these two unequal.
    SLItemDecoration* folder = SLItemDecoration::decorationWithType_imageType_labels(
        SL_ItemDecorationTypeFolderBadge(), QOSTR("rovan.badge.shared"), badge->labels());
    EXPECT_TRUE(badge->isEqual(same));
    // Equal objects must hash alike, or a hashed collection would miss one when asked for the
    // other.
    EXPECT_EQ(badge->hash(), same->hash());
    EXPECT_FALSE(badge->isEqual(folder));
    EXPECT_FALSE(badge->isEqual(bare));
    // Null equals null for each part, so two empty decorations are equal although they are
    // separate objects.
    EXPECT_TRUE(
        bare->isEqual(SLItemDecoration::decorationWithType_imageType_labels(nullptr, nullptr, nullptr)));
    // The three types are distinct texts, so a sharing decoration is never taken for a badge.
    QOString* const types[] = {SL_ItemDecorationTypeBadge(), SL_ItemDecorationTypeFolderBadge(),
                               SL_ItemDecorationTypeSharing()};
    // Of the nine pairs, three are a text with itself and are skipped. The other six cover each
    // pair in both orders.
    for (QOString* a : types)
        for (QOString* b : types)
            if (a != b) { EXPECT_FALSE(a->isEqual(b)) << a->utf8() << " and " << b->utf8(); }
    EXPECT_EQ(SL_ItemDecorationTypeSharing()->utf8(), "com.meridane.decoration.sharing");
}

// Writes down each report it gets in two parallel vectors: entry i of both belongs to the same
// call.
class FinishRecorder : public QOObject, public SLUIActionViewControllerDelegate {
    QO_CLASS(FinishRecorder, QOObject)
public:
    // The method is const but hands out a mutable object, hence the cast.
    QOObject* qoObject() const override { return const_cast<FinishRecorder*>(this); }
    void actionControllerDidFinishAction_error(SLUIActionViewController* controller,
                                               QOError* error) override {
        // The pointer is kept without a reference, so it is good for comparing while the test
        // still holds the controller.
        controllers.push_back(controller);
        // A finish without an error is stored as 0, which keeps both vectors the same length.
        errors.push_back(error ? error->code() : 0);
    }
    std::vector<SLUIActionViewController*> controllers;
    std::vector<long> errors;
};

// Ties the C++ method to its colon-separated name, with one colon for each argument, and declares
// the delegate protocol as adopted.
QO_DEFINE_CLASS(FinishRecorder, QOObject)
QO_METHOD(actionControllerDidFinishAction_error, "actionControllerDidFinishAction:error:")
QO_ADOPTS(SLUIActionViewControllerDelegate)
QO_END_CLASS

TEST(FileProviderActionController, ReportsTheEndToAWeakDelegate) {
    QOAutoreleasePool pool;
    // Adopt takes over the reference that new created, so the strong pointer is its one owner and
    // no release is written here.
    QOStrong<SLUIActionViewController> controller = QOStrong<SLUIActionViewController>::Adopt(
        (new SLUIActionViewController)
            ->initWithProviderIdentifier_domainIdentifier(QOSTR("com.meridane.provider"),
                                                          QOSTR("account-1")));
    EXPECT_EQ(controller->providerIdentifier()->utf8(), "com.meridane.provider");
    EXPECT_EQ(controller->domainIdentifier()->utf8(), "account-1");
    controller->finishActionWithError(nullptr); // no delegate: nothing

    // A plain pointer holds the single reference from new. The release further down must be the
    // last one, so no other owner may be added before it.
    FinishRecorder* recorder = new FinishRecorder;
    controller->setDelegate(recorder);
    // The recorder has two bases, so its delegate part may lie at another address than the object
    // itself. The cast selects that part.
    EXPECT_EQ(controller->delegate(), static_cast<SLUIActionViewControllerDelegate*>(recorder));
    controller->finishActionWithError(nullptr);
    controller->finishActionWithError(
        QOError::errorWithDomain_code_userInfo(QOPOSIXErrorDomain, SLUIUserCancelledErrorCode, nullptr));
    // Exactly two: the finish sent before a delegate was set is not delivered later. The assertion
    // also guards the indexing below.
    ASSERT_EQ(recorder->errors.size(), 2u);
    EXPECT_EQ(recorder->controllers[0], controller.get());
    EXPECT_EQ(recorder->errors[0], 0);
    // The number is written out so that a changed value of the constant is noticed here.
    EXPECT_EQ(recorder->errors[1], 3072);

    // The delegate is held weakly: once it is gone nothing is called.
    recorder->release();
    // The recorder is destroyed by now and its vectors may not be read. The null delegate is what
    // shows that the last call has nobody to reach.
    EXPECT_EQ(controller->delegate(), nullptr);
    controller->finishActionWithError(nullptr);

    // Either identifier may be none.
    QOStrong<SLUIActionViewController> bare = QOStrong<SLUIActionViewController>::Adopt(
        (new SLUIActionViewController)->initWithProviderIdentifier_domainIdentifier(nullptr, nullptr));
    EXPECT_EQ(bare->providerIdentifier(), nullptr);
    EXPECT_EQ(bare->domainIdentifier(), nullptr);
}

} // namespace

// -- Provider domains and the provider interface library.

#include "Platform/FileProvider/SLProviderDomain.h"
#include "Platform/FileProvider/SLUIManager.h"
#include "Platform/RunLoop/QOThread.h"
#include "support/TestSupport.h"

#include <atomic>
#include <mutex>

namespace {

// The enable request completes on a work queue, never inside the call: with null and the domain
// switched, or with the provider's error and the state kept.
TEST(FileProviderDomain, EnablingCompletesOnAWorkQueueWithTheOutcome) {
    QOAutoreleasePool pool;
    QOStrong<SLProviderDomain> domain = QOStrong<SLProviderDomain>::Adopt(
        (new SLProviderDomain)->initWithIdentifier_displayName(QOSTR("acct"), QOSTR("Account")));
    // A new domain starts enabled, so it is switched off first; otherwise a successful enable
    // would change nothing visible.
    EXPECT_TRUE(domain->isEnabled());
    EXPECT_FALSE(domain->needsAuthentication());
    EXPECT_EQ(domain->disconnectionState(), 0);
    domain->setEnabled(false);

    // The failing case runs first and leaves the domain disabled, so the succeeding case also
    // starts from disabled and can show the switch.
    const struct {
        QOError* error;
        bool enabledAfter;
    } cases[] = {
        {QOError::errorWithDomain_code_userInfo(StorlinkErrorDomain, 7, nullptr), false},
        {nullptr, true},
    };
    for (const auto& c : cases) {
        // Chooses the outcome of the next request, so it has to be set before the request is made.
        domain->setEnableError(c.error);
        std::mutex lock;
        // The starting values are ones the checks reject: a handler that left onMain or code
        // untouched would fail the test.
        bool done = false, onMain = true;
        long code = -1;
        domain->setEnabled_completionHandler(true, [&](QOError* error) {
            // The handler runs on another thread and writes into this loop pass's locals, so it
            // shares the lock with the waiting side.
            std::lock_guard g(lock);
            onMain = QOIsMainThread();
            code = error ? error->code() : 0;
            done = true;
        });
        ASSERT_TRUE(rovantest::WaitUntil(
            [&] {
                // Seeing done under the lock means the other two values, written in the same
                // locked section, are complete as well.
                std::lock_guard g(lock);
                return done;
            },
            30));
        EXPECT_FALSE(onMain);
        EXPECT_EQ(code, c.error ? 7 : 0);
        // Error code 7 leaves the domain disabled; a null error is recorded as 0 and leaves it
        // enabled.
        EXPECT_EQ(domain->isEnabled(), c.enabledAfter);
    }
}

TEST(FileProviderInterface, AbsentUnlessATestInstallsTheStandInWhoseControllersLoadAndFinishWhenTold) {
    QOAutoreleasePool pool;
    EXPECT_EQ(SLUIManager(), nullptr);

    SLUIFakeProviderInterface fake;
    // The setter gets the address of a local, so it must be cleared again before the local goes
    // out of scope.
    SetSLUIProviderInterfaceForTesting(&fake);
    ASSERT_EQ(SLUIManager(), &fake);
    QOStrong<SLProviderDomain> domain = QOStrong<SLProviderDomain>::Adopt(
        (new SLProviderDomain)->initWithIdentifier_displayName(QOSTR("acct"), nullptr));
    EXPECT_EQ(fake.authenticationActionForProviderDomain(domain.get()), nullptr); // no action given
    // With an identifier set, the same request that just gave null now gives an action carrying
    // it.
    fake.setActionProviderIdentifier(QOSTR("com.example.provider.ui"));
    SLUIAction* action = fake.authenticationActionForProviderDomain(domain.get());
    ASSERT_TRUE(action);
    EXPECT_EQ(action->uiActionProviderIdentifier()->utf8(), "com.example.provider.ui");

    // Set before the controller is requested, as the size is expected on the controller that comes
    // back.
    fake.setPreferredContentSize(QOSize{320, 240});
    QOError* error = QOError::errorWithDomain_code_userInfo(StorlinkErrorDomain, -1000, nullptr);
    // Follows the path of a real caller: the domain gives the action, and the action's identifier
    // and the domain's own select the controller.
    SLUIActionViewController* controller =
        fake.actionControllerForError_extensionIdentifier_providerDomainIdentifier(
            error, action->uiActionProviderIdentifier(), domain->identifier());
    ASSERT_TRUE(controller);
    EXPECT_EQ(fake.lastController(), controller);
    EXPECT_EQ(fake.lastError(), error);
    EXPECT_EQ(controller->domainIdentifier()->utf8(), "acct");
    EXPECT_EQ(controller->preferredContentSize(), (QOSize{320, 240}));
    int loads = 0;
    // The handler is set before the load is announced; the test itself announces the load by
    // calling remoteViewControllerDidLoad.
    controller->setDidLoadRemoteViewControllerCompletionHandler([&] { ++loads; });
    controller->remoteViewControllerDidLoad();
    controller->remoteViewControllerDidLoad(); // the handler runs once
    EXPECT_EQ(loads, 1);

    // Takes the local fake out while it is still alive, so SLUIManager never returns a pointer to
    // a destroyed object.
    SetSLUIProviderInterfaceForTesting(nullptr);
    EXPECT_EQ(SLUIManager(), nullptr);
}

} // namespace
