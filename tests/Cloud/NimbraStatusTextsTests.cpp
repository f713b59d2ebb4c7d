// The words of cloud badges: the status texts of every state, the tooltips, the transfer error a
// failure reports, what is left to transfer, and the item-information lines.
#include "Browser/RV_TStandardViewSettings.h"
#include "Cloud/NimbraSharing.h"
#include "Cloud/NimbraStatusTexts.h"
#include "Cloud/StorlinkDomainPredicates.h"
#include "ItemInfo/RV_TFileSizeFormatter.h"
#include "ItemInfo/TBaseFormatter.h"
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOError.h"
#include "Platform/Object/QOValue.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Compares the cloud texts with expectations built from the string table and the shared size
// formatter, so that most checks hold whatever wording the table has. A badge state selects the
// long or short status text and the tooltip; for the item-information pair the state comes from a
// node's cloud flags, and only once a hook has placed the node in the drive. Amounts left to
// transfer are worked out from progress records filled by hand, without a node.
TString Key(const char* key) {
    return LocalizedStringOrKey(TString(key).StringRef());
}

// Expected amounts go through the shared formatter, so a case compares unit and rounding as the
// tested text shows them instead of fixing a spelling here.
TString Mini(int64_t bytes) {
    return TString(
        static_cast<KFStringRef>(RV_TMiniFileSizeFormatter::sharedFormatter()->stringForObjectValue(
            QONumber::numberWithLongLong(bytes))));
}

// The format call is given five arguments whatever the text uses, so the unused ones are passed
// empty. A text with a single amount leaves a1 empty too.
TString Filled(const char* key, const TString& a0, const TString& a1 = TString()) {
    return TString::WithFormat(Key(key), a0, a1, TString(), TString(), TString());
}

// Each direction is given as total, then done, with download before upload, although the long text
// names the upload first. The default state 2 lets amounts be reported; the case with state 0
// expects none despite unfinished sizes.
TNodeProgressStatus Transfer(int64_t downTotal, int64_t downDone, int64_t upTotal, int64_t upDone,
                             NodeProgressState state = 2) {
    TNodeProgressStatus s;
    s.fOperationState = state;
    s.fDownloadTotalSize = downTotal;
    s.fDownloadCompletedSize = downDone;
    s.fUploadTotalSize = upTotal;
    s.fUploadCompletedSize = upDone;
    return s;
}

TEST(NimbraStatusTexts, TheLongAndShortTextOfEveryState) {
    QOAutoreleasePool pool;
    // Indexed by badge state, with the long key first and the short key second. Only states 4, 5
    // and 6 have a short text of their own, and 13, 14 and 15 repeat the keys of 1, 7 and 8.
    const char* const keys[16][2] = {
        {"NE88.2.1", "NE88.2.1"}, {"NE86", "NE86"},       {"NE88.2", "NE88.2"},   {"NE88.3", "NE88.3"},
        {"NE88.4", "NE88.4.1"},   {"NE88.5", "NE88.5.1"}, {"NE88.8", "NE88.8.1"}, {"NE88.6", "NE88.6"},
        {"NE88.7", "NE88.7"},     {"NE88.9", "NE88.9"},   {"NE88.10", "NE88.10"}, {"NE88.3.1", "NE88.3.1"},
        {"NE88.2.2", "NE88.2.2"}, {"NE86", "NE86"},       {"NE88.6", "NE88.6"},   {"NE88.7", "NE88.7"},
    };
    for (TQuillfaneBadge state = 0; state <= 15; ++state) {
        SCOPED_TRACE(state);
        EXPECT_EQ(NimbraStatusTextForVTBadge(state, false), Key(keys[state][0]));
        EXPECT_EQ(NimbraStatusTextForVTBadge(state, true), Key(keys[state][1]));
        // The comparisons above would also hold if both sides were empty, so the long text is
        // checked to have content.
        EXPECT_GT(NimbraStatusTextForVTBadge(state, false).Length(), 0);
    }
    // Different keys could still resolve to the same words, so state 4 is checked to really read
    // differently in its two lengths.
    EXPECT_NE(NimbraStatusTextForVTBadge(4, false), NimbraStatusTextForVTBadge(4, true));
    EXPECT_EQ(NimbraStatusTextForVTBadge(1, false), NimbraStatusTextForVTBadge(13, false));
    // The states just outside 0 to 15 give an empty text, not a key or the text of a neighbouring
    // state.
    EXPECT_EQ(NimbraStatusTextForVTBadge(16, false), TString());
    EXPECT_EQ(NimbraStatusTextForVTBadge(-1, true), TString());
}

TEST(NimbraStatusTexts, AFailureReportsTheUploadErrorOrABlockedDownload) {
    QOAutoreleasePool pool;
    // The code matters only for a download error: 3328 is reported and 3329 is not, while the
    // upload error is reported with its code 1.
    QOError* upload = QOError::errorWithDomain_code_userInfo(QOSTR("test"), 1, nullptr);
    QOError* blocked = QOError::errorWithDomain_code_userInfo(QOSTR("test"), 3328, nullptr);
    QOError* passing = QOError::errorWithDomain_code_userInfo(QOSTR("test"), 3329, nullptr);
    // The upload error wins even over a download error that would be reported on its own. The
    // comparisons are of pointers, so the very object passed in must come back.
    EXPECT_EQ(NimbraTransferErrorToReport(upload, blocked), upload);
    EXPECT_EQ(NimbraTransferErrorToReport(upload, nullptr), upload);
    EXPECT_EQ(NimbraTransferErrorToReport(nullptr, blocked), blocked);
    EXPECT_EQ(NimbraTransferErrorToReport(nullptr, passing), nullptr);
    EXPECT_EQ(NimbraTransferErrorToReport(nullptr, nullptr), nullptr);
}

TEST(NimbraStatusTexts, TooltipsOfFailuresWithoutAnErrorAreEmptyOthersTheLongText) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir("badges");
    const TRENode nodes[] = {
        TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(dir.file("a").c_str()))), TRENode()};
    for (const TRENode& node : nodes) {
        // States 1 and 13 do have a status text, but neither node carries an error, so the tooltip
        // stays empty instead of falling back to that text.
        for (TQuillfaneBadge state : {1, 13}) {
            EXPECT_EQ(NimbraLocalizedErrorForVTBadge(state, node), nullptr);
            EXPECT_EQ(NimbraTooltipForNode(state, node), TString());
        }
        // For these states the node plays no part: the nil node gets the same long text as the
        // file.
        for (TQuillfaneBadge state : {0, 4, 7, 15})
            EXPECT_EQ(NimbraTooltipForNode(state, node), NimbraStatusTextForVTBadge(state, false));
    }
}

TEST(NimbraStatusTexts, WhatIsLeftToTransfer) {
    QOAutoreleasePool pool;
    const TString none;
    // longText is expected for the argument false, shortText for true. In the case with both
    // directions, 2000000 - 1000000 leaves 1000000 to upload and 9000 - 0 leaves 9000 to download;
    // the long text names both, the short one only the 9000. A direction with 11 done of 10 counts
    // as finished and never yields a negative amount.
    struct Case {
        const char* what;
        TNodeProgressStatus status;
        TString longText, shortText;
    } const cases[] = {
        {"upload only", Transfer(0, 0, 10, 4), Filled("CS200.1", Mini(6)), Filled("CS200.1", Mini(6))},
        {"download only", Transfer(5000, 1000, -1, -1), Filled("CS200.2", Mini(4000)),
         Filled("CS200.2", Mini(4000))},
        {"both: upload first; short prefers the download", Transfer(9000, 0, 2000000, 1000000),
         Filled("CS200", Mini(1000000), Mini(9000)), Filled("CS200.2", Mini(9000))},
        {"totals not available", Transfer(-1, -1, -1, -1), none, none},
        {"all done", Transfer(10, 10, 20, 20), none, none},
        {"more done than the total", Transfer(10, 11, 0, 0), none, none},
        {"no operation", Transfer(10, 4, 10, 4, 0), none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NimbraThroughputTextForProgressStatus(c.status, false), c.longText);
        EXPECT_EQ(NimbraThroughputTextForProgressStatus(c.status, true), c.shortText);
    }
    // The two amounts stand in the order of the text's placeholders: upload, then download.
    const TString both = NimbraThroughputTextForProgressStatus(Transfer(9000, 0, 2000000, 1000000), false);
    // This check has to end the test when it fails: a negative index for a missing upload amount
    // would make the order check below hold without proving anything.
    ASSERT_GE(both.IndexOf(Mini(1000000), 0), 0);
    EXPECT_LT(both.IndexOf(Mini(1000000), 0), both.IndexOf(Mini(9000), 0));
}

class NimbraItemInfo : public ::testing::Test {
protected:
    // The hooks are set through a static function and outlive the test object, so one left in
    // place would put the nodes of later tests into the drive.
    void TearDown() override { RVStandardViewSettingsSeams::SetNimbraTestHooks({}); }
    // A failed ASSERT leaves only this helper, not the test that called it; the failure is
    // recorded and the test goes on with the old flags.
    static void PutFlags(const TRENode& node, int64_t flags) {
        ASSERT_EQ(
            ns::WriteProperty(node.GetNodeRef(), kNodePropertyCloudFlags, ns::Value::Int(flags), nullptr),
            kNodeNoErr);
    }
};

TEST_F(NimbraItemInfo, TextsOnlyForItemsInTheCloudDrive) {
    QOAutoreleasePool pool;
    const TRENode node = nodetest::VirtualNode("cloud item");
    PutFlags(node, 0x200); // waiting: state 4 once inside the drive
    // The flags alone are not enough: while the node is outside the drive, both texts of the pair
    // are empty.
    EXPECT_EQ(NimbraItemInfoTextForNode(node), (std::pair<TString, TString>()));

    RVStandardViewSettingsSeams::NimbraTestHooks hooks;
    hooks.isInOriginal = [](const TRENode&) { return true; };
    RVStandardViewSettingsSeams::SetNimbraTestHooks(hooks);
    // Only the hook has changed since the previous expectation, so the same flags now give the
    // pair for state 4, long text first and short text second.
    EXPECT_EQ(NimbraItemInfoTextForNode(node),
              std::make_pair(NimbraStatusTextForVTBadge(4, false), NimbraStatusTextForVTBadge(4, true)));
    // States 0, 3 and 11 need no line; a transfer without a reported progress has nothing left to
    // tell.
    for (int64_t flags : {0x0, 0x1, 0x2, 0x8}) {
        SCOPED_TRACE(flags);
        PutFlags(node, flags);
        EXPECT_EQ(NimbraItemInfoTextForNode(node), (std::pair<TString, TString>()));
    }
    PutFlags(node, 0x10); // failed
    // Flag 0x10 leads to state 1. Its line appears here without any error object, unlike the
    // tooltip of that state, which stays empty without one.
    EXPECT_EQ(NimbraItemInfoTextForNode(node).first, NimbraStatusTextForVTBadge(1, false));
}

TEST(NimbraStandIns, NoSharerAndEveryDomainCanDownload) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir("standins");
    const TRENode nodes[] = {
        TRENode(QOURL::fileURLWithPath(QOString::stringWithUTF8String(dir.file("a").c_str()))), TRENode()};
    // Neither node is given a provider domain in this test, and a node without one counts as
    // downloadable, the nil node included.
    for (const TRENode& node : nodes) {
        EXPECT_EQ(NodeSharedByOrModifiedByString(node, 20), TString());
        EXPECT_TRUE(CanDownloadFromDomain(node));
    }
}

} // namespace
