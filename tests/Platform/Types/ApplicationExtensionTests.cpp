#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

QOString* S(const char* text) { return QOString::stringWithUTF8String(text); }

// Whether an application opens an extension: a desktop entry written to the test home's own data
// folder, listing one image type; answers for its type, a kind of a listed type, other types and
// names that cannot be entries.
TEST(ApplicationOpensExtension, AnswersFromTheDesktopEntrysTypes) {
    QOAutoreleasePool pool;
    namespace fs = std::filesystem;
    const fs::path apps = rovantest::TestHome() / ".local/share/applications";
    fs::create_directories(apps);
    std::ofstream(apps / "rovan-test-viewer.desktop") << "[Desktop Entry]\nType=Application\nName=Rovan Viewer\n"
                                                          "Exec=/bin/true %f\nMimeType=image/png;text/plain;\n";
    // The registry sees a new entry once its folder monitor reports it.
    bool opens = false;
    for (int i = 0; i < 100 && !opens; ++i) {
        opens = QOApplicationOpensFilenameExtension(S("rovan-test-viewer"), S("png"));
        if (!opens) usleep(20000);
    }
    EXPECT_TRUE(opens);

    struct Case {
        const char* identifier;
        const char* extension;
        bool opens;
    };
    for (const Case& c : {Case{"rovan-test-viewer", "PNG", true},  // extensions ignore case
                          Case{"rovan-test-viewer", "c", true},    // C source is a kind of plain text
                          Case{"rovan-test-viewer", "pdf", false}, // not listed
                          Case{"rovan-test-viewer", "", false},
                          Case{"rovan-test-viewer", "a/png", false},
                          Case{"no-such-entry", "png", false},
                          Case{"../applications/rovan-test-viewer", "png", false},
                          Case{"", "png", false}}) {
        EXPECT_EQ(QOApplicationOpensFilenameExtension(S(c.identifier), S(c.extension)), c.opens)
            << c.identifier << " / " << c.extension;
    }
    EXPECT_FALSE(QOApplicationOpensFilenameExtension(nullptr, S("png")));
    EXPECT_FALSE(QOApplicationOpensFilenameExtension(S("rovan-test-viewer"), nullptr));
}

} // namespace
