// Error values: status codes of the platform's error domains (POSIX errors by name), the texts,
// and the alert each error asks for.
#include "Shared/TError.h"

#include "Nodes/TRENode.h"
#include "Operations/UAlerts.h"
#include "Platform/Object/QODictionary.h"
#include "support/AlertSupport.h"
#include "support/RunLoopSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace {

// Without userInfo the error carries no texts of its own, which is how the tests reach the
// fallback messages. Callers open an autorelease pool first.
QOError* Error(const QOString* domain, long code, QODictionary* userInfo = nullptr) {
    return QOError::errorWithDomain_code_userInfo(domain, code, userInfo);
}

TEST(ErrorValues, StatusCodesByDomain) {
    // Stays open for the whole test, since the table below holds bare pointers to the errors.
    QOAutoreleasePool pool;
    struct Case {
        const char* what;
        KFErrorRef error;
        OSStatus status;
    };
    // The status -50 is the general answer for no error, an unknown domain or an unmapped POSIX
    // number. In the row cut to 32 bits, 0x100000000 - 43 is 4294967253, whose low 32 bits read as
    // a signed number are -43.
    const Case cases[] = {
        {"no error object", nullptr, -50},
        {"a status code passes unchanged", Error(QOOSStatusErrorDomain, -8058), -8058},
        {"a status code is cut to 32 bits", Error(QOOSStatusErrorDomain, 0x100000000L - 43), -43},
        {"the preview service's codes are status codes", Error(QOSTR("OVSeamlessOpenerDomain"), -36), -36},
        {"an unrelated domain", Error(QOSTR("SomeOtherDomain"), -43), -50},
        {"POSIX: not empty (39 here, 66 where the table came from)", Error(QOPOSIXErrorDomain, ENOTEMPTY),
         -47},
        {"POSIX: no such file", Error(QOPOSIXErrorDomain, ENOENT), -43},
        {"POSIX: invalid argument is unmapped", Error(QOPOSIXErrorDomain, EINVAL), -50},
        {"POSIX: 11 is EAGAIN here, which is unmapped", Error(QOPOSIXErrorDomain, 11), -50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TError(c.error).AsOSStatus(), c.status);
    }
}

TEST(ErrorValues, POSIXErrorsByName) {
    // Holds no error, so each result below comes from the argument alone.
    const TError error;
    // The errors are given by name because their numbers differ between systems. Several share one
    // status, such as EPERM and EACCES with -5000, so the mapping cannot be reversed. Zero stays
    // zero, -1 gives the same status as EIO, and 9999 stands for numbers outside the table.
    const std::pair<long, OSStatus> table[] = {
        {-1, -36},           {0, 0},           {EPERM, -5000},
        {ENOENT, -43},       {EIO, -36},       {EBADF, -51},
        {EDEADLK, -8013},    {ENOMEM, -41},    {EACCES, -5000},
        {EBUSY, -47},        {EEXIST, -48},    {ENOTDIR, -1407},
        {EISDIR, -1407},     {ENFILE, -41},    {EMFILE, -42},
        {EFBIG, -1309},      {ENOSPC, -34},    {EROFS, -61},
        {ENAMETOOLONG, -37}, {ENOTEMPTY, -47}, {EDQUOT, -1425},
        {ECANCELED, -128},   {EAGAIN, -50},    {EINVAL, -50},
        {9999, -50},
    };
    for (const auto& [number, status] : table) {
        SCOPED_TRACE(number);
        EXPECT_EQ(error.TranslateRawPOSIXError(number), status);
    }
}

TEST(ErrorValues, TextsOfAnErrorAndOfNone) {
    QOAutoreleasePool pool;
    QODictionary* info =
        QODictionary::dictionaryWithPairs({{QOLocalizedDescriptionKey, QOSTR("The disk went away.")},
                                           {QOLocalizedFailureReasonErrorKey, QOSTR("Reconnect it.")}});
    const TError error(Error(QOOSStatusErrorDomain, -36, info));
    EXPECT_EQ(error.Description(), TString("The disk went away."));
    EXPECT_EQ(error.FailureReason(), TString("Reconnect it."));
    // Without an error both texts are empty strings, so callers need no null check before they
    // read them.
    EXPECT_EQ(TError().Description().Length(), 0);
    EXPECT_EQ(TError().FailureReason().Length(), 0);
    // An error that has no reason in its userInfo gives an empty one as well.
    EXPECT_EQ(TError(Error(QOOSStatusErrorDomain, -36)).FailureReason().Length(), 0);
    // Copies hold the same error object.
    TError copy;
    copy = error;
    EXPECT_EQ(copy.GetErrorRef(), error.GetErrorRef());
}

// Collects alerts in a recorder, so the tests can compare their texts in the order shown. The test
// framework builds a new fixture for each test, so the records start empty.
class ErrorAlerts : public ::testing::Test {
protected:
    // The texts of each alert shown.
    std::vector<std::pair<TString, TString>> Shown() const {
        std::vector<std::pair<TString, TString>> shown;
        for (const QOAlertRecord& r : fAlerts.Records())
            shown.emplace_back(TString(r.messageText.c_str()), TString(r.informativeText.c_str()));
        return shown;
    }
    rovantest::AlertRecorder fAlerts;
};

TEST_F(ErrorAlerts, ADescriptionIsShownWithItsReasonOtherwiseTheStandardMessage) {
    QOAutoreleasePool pool;
    QODictionary* info =
        QODictionary::dictionaryWithPairs({{QOLocalizedDescriptionKey, QOSTR("Could not copy.")},
                                           {QOLocalizedFailureReasonErrorKey, QOSTR("No room.")}});
    // Four cases in a row: an error with its own texts, one with only a status, no error at all,
    // which counts as status -50, and status -128, which shows no alert.
    TError(Error(QOOSStatusErrorDomain, -34, info)).DisplayStdError();
    TError(Error(QOOSStatusErrorDomain, -61)).DisplayStdError(TRENode::kNilNode);
    TError().DisplayStdError();
    TError(Error(QOOSStatusErrorDomain, -128)).DisplayStdError();
    // The alerts are counted only after the main run loop has handled whatever the calls queued
    // there.
    rovantest::DrainMainRunLoop();

    TString main61, sub61, main50, sub50;
    // The expected texts come from the same function that supplies the standard messages, so the
    // test does not depend on their wording.
    UAlerts::GetStandardErrorMessage(-61, TRENode::kNilNode, main61, sub61);
    UAlerts::GetStandardErrorMessage(-50, TRENode::kNilNode, main50, sub50);
    // The cancelled one shows nothing.
    const auto fShown = Shown();
    // Has to be fatal, because the lines below index the first three entries.
    ASSERT_EQ(fShown.size(), 3u);
    EXPECT_EQ(fShown[0], std::make_pair(TString("Could not copy."), TString("No room.")));
    EXPECT_EQ(fShown[1], std::make_pair(main61, sub61));
    EXPECT_EQ(fShown[2], std::make_pair(main50, sub50));
}

} // namespace
