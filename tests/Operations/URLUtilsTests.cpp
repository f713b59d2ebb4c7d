// The URL utilities: schemes by the untranslated table, loose text cleaned into URLs, URL file
// names, and opening a URL (the workspace's opener replaced by a recorder, so no application is
// started), with its retry as a web address and its mount of a file server's URL on the mounting
// layer's stand-in.
#include "Operations/URLUtils.h"

#include "Operations/TMountTask.h"
#include "Platform/Mounting/RemvaneMount.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Workspace/KRLaunch.h"
#include "Shared/TCountedSetUp.h"
#include "support/AlertSupport.h"
#include "support/ChildProcess.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gio/gio.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

std::string Utf8(const TString& text) {
    QOAutoreleasePool pool;
    return text.c_str();
}

std::string KindText(uint32_t kind) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>((kind >> (24 - 8 * i)) & 0xff);
    return text;
}

TEST(URLUtils, CleaningLooseTextIntoURLs) {
    struct Case {
        const char* text;
        bool cleaned;
        const char* kind;
        const char* url;
    };
    const Case cases[] = {
        {"jane@example.org", true, "ilma", "mailto:jane@example.org"},
        {"www.example.org/a/b", true, "ilht", "http://www.example.org/a/b"},
        {"example.com", true, "ilht", "http://example.com"},
        {"docs.example.org", true, "ilht", "http://docs.example.org"},
        {"smb://server/share", true, "ilaf", "smb://server/share"},
        {"nfs://server/export", true, "ilat", "nfs://server/export"},
        {"file:///tmp/a", true, "ilfi", "file:///tmp/a"},
        {"ftp://files.example.org", true, "ilft", "ftp://files.example.org"},
        {"https://example.org/", true, "ilht", "https://example.org/"},
        {"news:comp.lang", true, "ilnw", "news:comp.lang"},
        {"sftp://host/home", true, "unkn", "sftp://host/home"},
        // An ending is compared exactly, and only a text longer than it has it.
        {"example.COM", false, "unkn", ""},
        {".com", false, "unkn", ""},
        {"plain words", false, "unkn", ""},
        // Beyond ASCII without a recognized scheme: refused, also as a mail or web address.
        {"caf\xc3\xa9.com", false, "unkn", ""},
        {"j\xc3\xa4ne@example.org", false, "unkn", ""},
        // A recognized scheme goes straight to the URL, which must still be one.
        {"http://exa mple.org", false, "ilht", ""},
        {"", false, "unkn", ""},
        // Bytes the system encoding (UTF-8 here) cannot read are no text.
        {"\xff\xfe@x.org", false, "unkn", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t kind = 'none';
        TString url("kept:");
        EXPECT_EQ(URLUtils::GetCleanURLIfPossible(c.text, kind, url), c.cleaned);
        EXPECT_EQ(KindText(kind), *c.text ? c.kind : "none");
        // The clean URL is appended to what the string held.
        EXPECT_EQ(Utf8(url), std::string("kept:") + c.url);
    }
    uint32_t kind = 0;
    TString url;
    EXPECT_FALSE(URLUtils::GetCleanURLIfPossible(nullptr, kind, url));
}

TEST(URLUtils, SchemesAndFileServers) {
    struct Case {
        const char* text;
        bool recognized;
        const char* kind;
        bool mountable;
    };
    const Case cases[] = {
        {"smb://server/share", true, "ilaf", true},
        {"nfs://server/export", true, "ilat", true},
        {"file:///tmp", true, "ilfi", false},
        {"ftp://server", true, "ilft", true},
        {"http://example.org", true, "ilht", false},
        {"https://example.org", true, "ilht", false},
        {"mailto:jane@example.org", true, "ilma", false},
        {"news:comp.lang", true, "ilnw", false},
        {"sftp://host/home", true, "unkn", true},
        {"dav://host/dav", true, "unkn", true},
        {"davs://host/dav", true, "unkn", true},
        // Exact comparison: another case is another scheme.
        {"SMB://server/share", false, "unkn", false},
        // Not in the table and no application for it.
        {"x-rovan-nothing-opens-this:thing", false, "unkn", false},
        {"not a url", false, "unkn", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t kind = 0;
        EXPECT_EQ(URLUtils::IsRecognizedScheme(TString(c.text), kind), c.recognized);
        EXPECT_EQ(KindText(kind), c.kind);
        EXPECT_EQ(URLUtils::IsMountableScheme(TString(c.text)), c.mountable);
    }
}

TEST(URLUtils, FileNamesOfURLs) {
    const std::string sixty(60, 'a');
    const std::string longPath = "http://host.example.org/" + std::string(40, 'p') + "/page.html";
    struct Case {
        std::string text;
        std::string name;
    };
    const Case cases[] = {
        {"http://www.example.org/folder/", "www.example.org/folder"},
        {"folder/sub/", "folder/sub"},
        {"mailto:jane@example.org", "jane@example.org"},
        {"http://example.org/a%20b", "example.org/a b"},
        {sixty, std::string(50, 'a')},
        {longPath, "host.example.org"},
        {"http://" + sixty + "/x", std::string(50, 'a')},
        // Nothing after the colon: the scheme stays.
        {"abc:", "abc:"},
        // Nothing left: the text as given.
        {"///", "///"},
        {"http:/// /", "http:/// /"},
        // An escape that does not decode leaves the text as it is.
        {"a%zz/", "a%zz"},
        {"  /name", "name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utf8(URLUtils::GetCleanURLFileName(TString(c.text.c_str()))), c.name);
    }
}

// Under the C.UTF-8 locale (the system encoding read from it, in a second run of this program
// started before the test framework sets its own locale): the same bytes clean and name alike.
int CleanUnderTheChildsLocale() {
    int failures = 0;
    uint32_t kind = 0;
    TString url;
    failures += !URLUtils::GetCleanURLIfPossible("jane@example.org", kind, url) ||
                kind != URLUtils::kKindMail || Utf8(url) != "mailto:jane@example.org";
    TString refused;
    failures += URLUtils::GetCleanURLIfPossible("caf\xc3\xa9.com", kind, refused) || refused.Length() != 0;
    failures +=
        Utf8(URLUtils::GetCleanURLFileName(TString("http://example.org/a%20b/"))) != "example.org/a b";
    return failures;
}

struct URLUtilsRoleDispatch {
    URLUtilsRoleDispatch() {
        const char* role = std::getenv("ROVAN_URLUTILS_CHILD");
        if (role && std::string(role) == "clean") _exit(CleanUnderTheChildsLocale() ? 1 : 0);
    }
} gURLUtilsRoleDispatch;

TEST(URLUtils, CleaningUnderTheCUTF8Locale) {
    rovantest::ChildProcess child("ROVAN_URLUTILS_CHILD", "clean",
                                  {{"LC_ALL", "C.UTF-8"}, {"LANG", "C.UTF-8"}});
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.wait(60), 0);
}

// Opening URLs: the opener records and answers as the case says.
class OpeningURLs : public ::testing::Test {
protected:
    void SetUp() override {
        TCountedSetUp::Initialize();
        RemvaneUseStandInForTesting(true);
        KRSetOpenURLHandlerForTesting([this](const std::string& url) {
            fOpened.push_back(url);
            auto it = fAnswers.find(url);
            return it == fAnswers.end() ? 0 : it->second;
        });
    }
    void TearDown() override {
        KRSetOpenURLHandlerForTesting(nullptr);
        rovantest::SpinMainRunLoopUntil([] { return RemvanePendingRequestsForTesting() == 0; }, 30.0);
        rovantest::SpinMainRunLoopUntil(
            [] {
                TTask::ClearAnyExpiredInstances();
                return TTask::sTasks.empty();
            },
            30.0);
        rovantest::DrainMainRunLoop();
        RemvaneUseStandInForTesting(false);
        TCountedSetUp::Finalize();
    }
    static int32_t Open(const char* text) {
        QOAutoreleasePool pool;
        return URLUtils::OpenURL(QOURL::URLWithString(QOString::stringWithUTF8String(text)));
    }

    rovantest::AlertRecorder fAlerts;
    std::vector<std::string> fOpened;
    std::map<std::string, int32_t> fAnswers;
};

TEST_F(OpeningURLs, AURLWithoutASchemeIsTriedOnceAsAWebAddress) {
    EXPECT_EQ(Open("example.org/page"), 0);
    EXPECT_EQ(fOpened, std::vector<std::string>{"http://example.org/page"});

    fOpened.clear();
    fAnswers["http://example.org/gone"] = -10810;
    EXPECT_EQ(Open("example.org/gone"), -10810) << "the retry's answer is the answer";
    EXPECT_EQ(fOpened, std::vector<std::string>{"http://example.org/gone"});

    // With a scheme, -50 stays -50 and nothing is tried again.
    fOpened.clear();
    fAnswers["x-rovan:thing"] = -50;
    EXPECT_EQ(Open("x-rovan:thing"), -50);
    EXPECT_EQ(fOpened, std::vector<std::string>{"x-rovan:thing"});
    EXPECT_EQ(URLUtils::OpenURL(nullptr), -50);
    EXPECT_TRUE(RemvaneTakeRequestsForTesting().empty());
    EXPECT_EQ(fAlerts.Count(), 0u);
}

TEST_F(OpeningURLs, AFileServerNoApplicationOpensIsMounted) {
    rovantest::TempDir dir;
    dir.dir("share");
    RemvaneScriptedServer server;
    server.mountPoints = {(dir / "share").string()};
    RemvaneScriptServerForTesting("smb://server/share", server);
    fAnswers["smb://server/share"] = -10814;
    fAnswers["https://example.org/"] = -10814;
    fAnswers["mailto:jane@example.org"] = -10810;

    EXPECT_EQ(Open("smb://server/share"), 0) << "the mount request's status";
    const std::vector<RemvaneRecordedRequest> requests = RemvaneTakeRequestsForTesting();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, "smb://server/share");
    EXPECT_EQ(requests[0].mountFlags, 0u) << "the null descriptor: no quarantine";
    EXPECT_TRUE(requests[0].allowSubMounts);
    EXPECT_TRUE(requests[0].softMount);
    EXPECT_TRUE(requests[0].openURLMount);
    EXPECT_TRUE(requests[0].sourceIsRisky);
    EXPECT_FALSE(requests[0].hadMountOperation) << "no window backend: no mount operation";

    // Not a file server: the answer as it was, and no mount.
    EXPECT_EQ(Open("https://example.org/"), -10814);
    EXPECT_EQ(Open("mailto:jane@example.org"), -10810);
    EXPECT_TRUE(RemvaneTakeRequestsForTesting().empty());
    EXPECT_TRUE(
        rovantest::SpinMainRunLoopUntil([] { return RemvanePendingRequestsForTesting() == 0; }, 30.0));
    rovantest::DrainMainRunLoop();
    EXPECT_EQ(fAlerts.Count(), 0u);
}

} // namespace
