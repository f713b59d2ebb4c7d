// A URL's default application through GIO: a handler of a private scheme, made in the test home
// (a desktop entry whose program writes the URL it is given to a file), is the URL's application
// and is started with the URL; no scheme is -50, a scheme nobody handles -10814.
#include "Platform/Workspace/KRLaunch.h"

#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

KFURLRef URLOf(const char* text) {
    return QOURL::URLWithString(QOString::stringWithUTF8String(text));
}

std::string Contents(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DefaultApplication, AURLOpensInTheHandlerOfItsScheme) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    const fs::path opened = dir / "opened.txt";
    const fs::path program = dir / "opener.sh";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    chmod(program.c_str(), 0755);
    const fs::path apps = rovantest::TestHome() / ".local/share/applications";
    fs::create_directories(apps);
    const fs::path entry = apps / "rovan-test-opener.desktop";
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Rovan Test Opener\nExec="
                         << program.string()
                         << " %u\nMimeType=x-scheme-handler/x-rovan-open;\nNoDisplay=true\n";
    // The registry finds handlers by type through the folder's association lists (or a cache a
    // desktop database tool writes), not by reading every entry.
    std::ofstream(apps / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/x-rovan-open=rovan-test-opener.desktop\n";

    KFURLRef url = URLOf("x-rovan-open:hello%20there");
    // The registry may have read the folders before the entry was written: it sees the new entry
    // once its folder monitor reports it.
    KFURLRef app = nullptr;
    ASSERT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] {
            int32_t error = 0;
            app = KRCopyDefaultApplicationURLForURL(url, kKRRolesAll, &error);
            return app != nullptr;
        },
        30.0));
    EXPECT_EQ(fs::path(app->path()->utf8()), entry);
    KFRelease(app);

    EXPECT_EQ(KROpenURL(url), 0);
    EXPECT_TRUE(rovantest::SpinMainRunLoopUntil(
        [&] { return Contents(opened) == "x-rovan-open:hello%20there\n"; }, 30.0))
        << Contents(opened);
    EXPECT_EQ(KRRegisterURL(URLOf(("file://" + entry.string()).c_str()), true), 0);
}

TEST(DefaultApplication, NoSchemeAndNoHandler) {
    QOAutoreleasePool pool;
    struct Case {
        KFURLRef url;
        int32_t status;
    };
    const Case cases[] = {
        {nullptr, -50},
        {URLOf("server/share"), -50},
        {URLOf("x-rovan-nobody-handles-this:thing"), -10814},
    };
    for (const Case& c : cases) {
        int32_t error = 0;
        EXPECT_EQ(KRCopyDefaultApplicationURLForURL(c.url, kKRRolesAll, &error), nullptr);
        EXPECT_EQ(error, c.status);
        EXPECT_EQ(KROpenURL(c.url), c.status);
    }
}

} // namespace
